/*
 * Decodes archive values from a byte buffer with bounds checks, and follows record trees with a
 * vector of child counts instead of recursion. Record is built from String and Word; SkipRecords
 * and CRecordGrammarCheck::Take are built from Record. m_offset stays at or below m_size
 * throughout, which keeps m_size - m_offset from wrapping.
 */
#include "host/output/ArchiveCursor.h"

#include "host/output/LittleEndian.h"

namespace {

// The longest string the class library reads back.
const uint32_t kMaxArchivedStringLength = 0x7FFFFFF0u;

}  // namespace

// Nothing clears a fault once it is set, not even a later read that succeeds. Take makes a new
// cursor per call and so starts without one.
bool CArchiveCursor::Fail(ArchiveFault fault) {
  m_fault = fault;
  return false;
}

bool CArchiveCursor::Word(uint32_t* word) {
  if (m_size - m_offset < 4) return Fail(ArchiveFault::kCutShort);
  *word = LoadLittleEndian32(m_data + m_offset);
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
  // Length 5 is the byte 05, length 300 is FF 2C 01, and length 65536 is FF FF FF 00 00 01 00.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(m_data + m_offset);
  size_t left = m_size - m_offset;
  size_t prefix;
  uint32_t announced;
  if (left >= 1 && p[0] != 0xFF) {
    announced = p[0];
    prefix = 1;
  } else if (left >= 3 && LoadLittleEndian(p + 1, 2) != 0xFFFF) {
    announced = static_cast<uint32_t>(LoadLittleEndian(p + 1, 2));
    prefix = 3;
  } else if (left >= 7) {
    announced = LoadLittleEndian32(p + 3);
    prefix = 7;
  } else {
    return Fail(ArchiveFault::kCutShort);
  }
  // This comes before the test of the bytes left, so an impossible length is reported as such even
  // when the text itself has not arrived. Take needs that to tell it from a part still to come.
  if (announced > kMaxArchivedStringLength) return Fail(ArchiveFault::kImpossible);
  if (left - prefix < announced) return Fail(ArchiveFault::kCutShort);
  *length = announced;
  *text = m_data + m_offset + prefix;
  m_offset += prefix + announced;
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
  // Going back to the start lets Take read the same record again once more bytes are there.
  // *record may be partly filled by now.
  m_offset = start;
  return false;
}

bool CArchiveCursor::SkipRecords(uint32_t count) {
  std::vector<uint32_t> childrenLeft;
  for (uint32_t top = 0; top < count; ++top) {
    do {
      ArchivedRecord record;
      if (!Record(&record)) return false;
      // A record is taken off its parent's count before its own count is pushed. A root with two
      // leaves goes [2], [1], empty: the last leaf closes the root as well.
      if (!childrenLeft.empty()) --childrenLeft.back();
      childrenLeft.push_back(record.childCount);
      while (!childrenLeft.empty() && childrenLeft.back() == 0) childrenLeft.pop_back();
    } while (!childrenLeft.empty());
  }
  return true;
}

bool CRecordGrammarCheck::Take(const char* data, size_t size) {
  m_taken = size;
  CArchiveCursor cursor(data + m_checked, size - m_checked);
  ArchivedRecord record;
  while (cursor.Record(&record)) {
    ++m_records;
    if (!m_childrenLeft.empty()) --m_childrenLeft.back();
    if (record.childCount > 0) m_childrenLeft.push_back(record.childCount);
    while (!m_childrenLeft.empty() && m_childrenLeft.back() == 0) m_childrenLeft.pop_back();
    if (m_childrenLeft.empty()) ++m_topRecords;
  }
  m_checked += cursor.Offset();
  // The loop ends when Record fails, so a fault is set by now. kCutShort still returns true: the
  // next call reads again from m_checked, with the open child counts carried over.
  return cursor.Fault() != ArchiveFault::kImpossible;
}

void CRecordGrammarCheck::Reset() { *this = CRecordGrammarCheck(); }
