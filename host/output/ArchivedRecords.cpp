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

