// Reading records in their archive form without building objects: a cursor over the values, a
// walk over whole trees without recursion, and a check of bytes that arrive in parts. Portable
// C++ (no system header), so that the readers can be fuzzed natively.
//
// One record: name and value as archive strings (a length of 1, 3 or 7 bytes, then the bytes),
// the attributes and the number of children as 32-bit little-endian integers, then each child
// the same way.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// The fields of one record read from its archive form; the texts point into the bytes read and
// are not NUL-terminated.
struct ArchivedRecord {
  size_t offset = 0;  // where the record begins in the bytes read
  const char* name = nullptr;
  uint32_t nameLength = 0;
  const char* value = nullptr;
  uint32_t valueLength = 0;
  uint32_t attributes = 0;
  uint32_t childCount = 0;
};

// Why reading archive bytes stopped.
enum class ArchiveFault {
  kNone,
  kCutShort,    // the bytes end inside a value
  kImpossible,  // a string longer than any string can be
};

// Reads the values of archive bytes one after the other.
class CArchiveCursor {
public:
  CArchiveCursor(const char* data, size_t size) : m_data(data), m_size(size) {}
  explicit CArchiveCursor(const std::string& bytes) : m_data(bytes.data()), m_size(bytes.size()) {}

  // Each reads one value and moves on; false (nothing moved, Fault() says why) when the bytes
  // do not hold one.
  bool Word(uint32_t* word);
  bool String(const char** text, uint32_t* length);
  bool String(std::string* text);
  bool Bytes(const char** bytes, size_t count);
  // The next record's fields.
  bool Record(ArchivedRecord* record);
  // Moves over count whole records with their children.
  bool SkipRecords(uint32_t count);

  size_t Offset() const { return m_offset; }
  const char* Data() const { return m_data; }
  bool AtEnd() const { return m_offset == m_size; }
  ArchiveFault Fault() const { return m_fault; }

private:
  bool Fail(ArchiveFault fault);

  const char* m_data;
  size_t m_size;
  size_t m_offset = 0;
  ArchiveFault m_fault = ArchiveFault::kNone;
};

// Calls enter(record, depth) for every record of a category's block, parents before children,
// and leave(depth) once the children of a record that has any are done, with that record's
// depth; count is the number of top records. Works with a stack of child counts, so no depth
// exhausts the program's stack. False when the block ends early or holds bytes after the last
// record: a caller must not take what it wrote for the whole block.
template <class Enter, class Leave>
bool WalkArchivedRecords(const std::string& bytes, uint32_t count, Enter enter, Leave leave) {
  CArchiveCursor reader(bytes);
  std::vector<uint32_t> childrenLeft;  // per open record that has children
  for (uint32_t top = 0; top < count; ++top) {
    do {
      ArchivedRecord record;
      if (!reader.Record(&record)) return false;
      if (!childrenLeft.empty()) --childrenLeft.back();
      enter(record, childrenLeft.size());
      if (record.childCount > 0) {
        childrenLeft.push_back(record.childCount);
        continue;
      }
      while (!childrenLeft.empty() && childrenLeft.back() == 0) {
        childrenLeft.pop_back();
        leave(childrenLeft.size());
      }
    } while (!childrenLeft.empty());
  }
  return reader.AtEnd();
}

// Checks bytes that arrive in parts against the record grammar before anybody walks them: every
// record whole, every child a record announced is there, every string inside the bytes. The
// bytes are kept by the caller, one after the other; each call looks at what came since the
// last whole record.
class CRecordGrammarCheck {
public:
  // Takes data[0, size), of which the bytes before the last call's size were taken already.
  // False when the bytes cannot be records whatever follows (a string no archive holds).
  bool Take(const char* data, size_t size);
  // True when the bytes taken end after a top record with all its children.
  bool Whole() const { return m_childrenLeft.empty() && m_checked == m_taken; }
  // Top records taken whole.
  uint32_t TopRecords() const { return m_topRecords; }
  // Records taken whole, at every depth.
  uint64_t Records() const { return m_records; }
  // Forgets everything taken: the next Take starts a new block at data[0].
  void Reset();

private:
  size_t m_checked = 0;  // bytes of whole records
  size_t m_taken = 0;    // bytes given so far
  uint32_t m_topRecords = 0;
  uint64_t m_records = 0;
  std::vector<uint32_t> m_childrenLeft;  // per open record
};
