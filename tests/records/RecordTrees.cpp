/*
 * Builds record trees and gives two views of them: readable text from Describe, and archive bytes,
 * which SerializedBytes takes from the real Serialize and RecordFields composes independently
 * through ArchiveString and U32. Tests compare the two byte strings; a tree's expected bytes are
 * its records' fields joined, each record before its children.
 */
#include "records/RecordTrees.h"

#include "classlib/Archive.h"
#include "classlib/MemFile.h"

CSysInfoData* MakeRecord(const std::string& name, const std::string& value, uint32_t attributes,
                         std::initializer_list<CSysInfoData*> children) {
  CSysInfoData* record = new CSysInfoData;
  record->Set(name.c_str(), value.c_str());
  record->attributes = attributes;
  for (CSysInfoData* child : children) record->children.AddTail(child);
  return record;
}

std::string Describe(const CSysInfoData* record) {
  char attributes[16];
  snprintf(attributes, sizeof(attributes), "%x", static_cast<unsigned>(record->attributes));
  std::string text = std::string(record->name) + "=" + std::string(record->value) + "#" + attributes;
  if (record->children.IsEmpty()) return text;
  text += "(";
  POSITION position = record->children.GetHeadPosition();
  while (position) {
    text += Describe(static_cast<const CSysInfoData*>(record->children.GetNext(position)));
    // GetNext has already moved position on, so it is null after the last child and no comma
    // follows.
    if (position) text += ",";
  }
  return text + ")";
}

std::string SerializedBytes(CSysInfoData* record, int bufferSize) {
  CMemFile file;
  CArchive archive(&file, CArchive::store, bufferSize);
  record->Serialize(archive);
  // Close comes before file is read, since bytes may still sit in the archive's buffer.
  archive.Close();
  return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetLength());
}

std::string U32(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

std::string ArchiveString(const std::string& text) {
  uint32_t length = static_cast<uint32_t>(text.size());
  std::string prefix;
  // 254 bytes take the prefix FE, 255 take FF FF 00, 65,533 take FF FD FF, and 65,534 take FF FF
  // FF FE FF 00 00.
  if (length < 0xFF) {
    prefix = std::string(1, static_cast<char>(length));
  } else if (length < 0xFFFE) {
    prefix = "\xFF" + U32(length).substr(0, 2);
  } else {
    prefix = "\xFF\xFF\xFF" + U32(length);
  }
  return prefix + text;
}

std::string RecordFields(const std::string& name, const std::string& value, uint32_t attributes, uint32_t children) {
  return ArchiveString(name) + ArchiveString(value) + U32(attributes) + U32(children);
}
