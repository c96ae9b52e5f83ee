#include "host/output/ArchivedRecords.h"

#include <new>
#include <stdexcept>

#include "classlib/Archive.h"
#include "classlib/File.h"
#include "veldrask/SysInfoData.h"

namespace {

// A file in memory that never throws: records serialise themselves with the code of the module
// that made them, and an exception must not unwind through another module's frames. When memory
// runs out, later writes are dropped and Failed() says so.
class CStringFile : public CFile {
public:
  explicit CStringFile(std::string* bytes) : m_bytes(bytes) {}
  unsigned int Read(void*, unsigned int) override { return 0; }
  void Write(const void* buffer, unsigned int count) override {
    if (m_failed) return;
    try {
      m_bytes->append(static_cast<const char*>(buffer), count);
    } catch (const std::bad_alloc&) {
      m_failed = true;
    } catch (const std::length_error&) {
      m_failed = true;
    }
  }
  void Flush() override {}
  void Close() override {}
  unsigned int GetLength() const override { return static_cast<unsigned int>(m_bytes->size()); }
  bool Failed() const { return m_failed; }

private:
  std::string* m_bytes;
  bool m_failed = false;
};

// The longest string the class library reads back.
const uint32_t kMaxArchivedStringLength = 0x7FFFFFF0u;

uint32_t LittleEndian(const unsigned char* bytes, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return value;
}

}  // namespace

bool ArchiveRecords(const std::vector<const CSysInfoData*>& records, std::string* bytes, std::string* error) {
  size_t start = bytes->size();
  uint32_t count = 0;
  CStringFile file(bytes);
  {
    CArchive ar(&file, CArchive::store, 1 << 16);
    for (const CSysInfoData* record : records) {
      if (record == nullptr) continue;
      const_cast<CSysInfoData*>(record)->Serialize(ar);
      ++count;
    }
    ar.Close();
  }
  if (file.Failed()) {
    *error = "the records did not fit into memory";
    return false;
  }
  // A record's Serialize is its maker's code: what it wrote must be whole records, one each.
  CArchiveCursor written(bytes->data() + start, bytes->size() - start);
  if (!written.SkipRecords(count) || !written.AtEnd()) {
    *error = "a record's Serialize wrote something else than its record";
    return false;
  }
  return true;
}

bool CArchiveCursor::Fail(ArchiveFault fault) {
  m_fault = fault;
  return false;
}

bool CArchiveCursor::Word(uint32_t* word) {
  if (m_size - m_offset < 4) return Fail(ArchiveFault::kCutShort);
  *word = LittleEndian(reinterpret_cast<const unsigned char*>(m_data + m_offset), 4);
  m_offset += 4;
  return true;
}

bool CArchiveCursor::Bytes(const char** bytes, size_t count) {
  if (m_size - m_offset < count) return Fail(ArchiveFault::kCutShort);
  *bytes = m_data + m_offset;
  m_offset += count;
  return true;
}

// The length is one byte below 0xFF, else 0xFF and two bytes, and when those are 0xFFFF, four
// more; no string is longer than the class library lets a string be.
bool CArchiveCursor::String(const char** text, uint32_t* length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(m_data + m_offset);
  size_t left = m_size - m_offset;
  size_t prefix;
  if (left >= 1 && p[0] != 0xFF) {
    *length = p[0];
    prefix = 1;
  } else if (left >= 3 && LittleEndian(p + 1, 2) != 0xFFFF) {
    *length = LittleEndian(p + 1, 2);
    prefix = 3;
  } else if (left >= 7) {
    *length = LittleEndian(p + 3, 4);
    prefix = 7;
  } else {
    return Fail(ArchiveFault::kCutShort);
  }
  if (*length > kMaxArchivedStringLength) return Fail(ArchiveFault::kImpossible);
  if (left - prefix < *length) return Fail(ArchiveFault::kCutShort);
  *text = m_data + m_offset + prefix;
  m_offset += prefix + *length;
  return true;
}

bool CArchiveCursor::String(std::string* text) {
  const char* bytes = nullptr;
  uint32_t length = 0;
  if (!String(&bytes, &length)) return false;
  text->assign(bytes, length);
  return true;
}

bool CArchiveCursor::Record(ArchivedRecord* record) {
  size_t start = m_offset;
  if (String(&record->name, &record->nameLength) && String(&record->value, &record->valueLength) &&
      Word(&record->attributes) && Word(&record->childCount)) {
    record->offset = start;
    return true;
  }
  m_offset = start;
  return false;
}

bool CArchiveCursor::SkipRecords(uint32_t count) {
  std::vector<uint32_t> childrenLeft;
  for (uint32_t top = 0; top < count; ++top) {
    do {
      ArchivedRecord record;
      if (!Record(&record)) return false;
      if (!childrenLeft.empty()) --childrenLeft.back();
      childrenLeft.push_back(record.childCount);
      while (!childrenLeft.empty() && childrenLeft.back() == 0) childrenLeft.pop_back();
    } while (!childrenLeft.empty());
  }
  return true;
}
