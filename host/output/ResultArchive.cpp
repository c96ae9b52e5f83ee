#include "host/output/ResultArchive.h"

#include <string.h>

#include <new>

#include "classlib/Archive.h"
#include "classlib/Exception.h"
#include "classlib/File.h"
#include "host/output/OutputFile.h"
#include "host/output/RecordRelease.h"
#include "host/output/SystemText.h"
#include "veldrask/SysInfoData.h"
#include "veldrask/win32/ScopedHandle.h"

namespace {

const char kMagic[8] = {'V', 'L', 'D', 'K', 'A', 'R', 'C', 'H'};
const uint32_t kVersion = 1;

// A file that never throws: records serialise themselves with the code of the module that made
// them, and an exception must not unwind through another module's frames. A failed write is
// remembered and every later write is dropped; the caller asks Failed() at the end.
class CNoThrowFile : public CFile {
public:
  bool Create(const std::string& path, std::string* error) { return CreateOutputFile(path, &m_handle, error); }
  unsigned int Read(void*, unsigned int) override { return 0; }
  void Write(const void* buffer, unsigned int count) override {
    if (m_error != 0 || count == 0) return;
    DWORD written = 0;
    if (!WriteFile(m_handle.Get(), buffer, count, &written, nullptr) || written != count) {
      m_error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    }
  }
  void Flush() override {}
  void Close() override { m_handle.Close(); }
  unsigned int GetLength() const override { return 0; }
  DWORD Error() const { return m_error; }

private:
  CScopedHandle m_handle;
  DWORD m_error = 0;
};

}  // namespace

bool WriteResultArchive(const ResultView& view, const std::string& path, std::string* error) {
  CNoThrowFile file;
  if (!file.Create(path, error)) return false;
  {
    CArchive ar(&file, CArchive::store);
    ar.Write(kMagic, sizeof(kMagic));
    ar << kVersion << static_cast<uint32_t>(view.size());
    for (const RecordGroup& group : view) {
      ar << CString(group.name.c_str()) << group.classId << static_cast<uint32_t>(group.records.size());
      for (const CSysInfoData* record : group.records) const_cast<CSysInfoData*>(record)->Serialize(ar);
    }
    ar.Close();
  }
  file.Close();
  if (file.Error() != 0) {
    *error = "cannot write " + path + ": " + SystemErrorText(file.Error());
    return false;
  }
  return true;
}

CLoadedArchive::~CLoadedArchive() {
  for (CSysInfoData* record : m_owned) ReleaseRecordTree(record);
}

namespace {

// Reads one record tree, without recursion; every record is linked to its parent as soon as it
// exists, so that the root owns whatever was read when the file ends early.
CSysInfoData* ReadRecordTree(CArchive& ar, std::vector<CSysInfoData*>& owned) {
  struct Frame {
    CSysInfoData* record;
    uint32_t childrenLeft;
  };
  std::vector<Frame> pending;
  CSysInfoData* root = nullptr;
  do {
    CSysInfoData* record = new CSysInfoData;
    if (pending.empty()) {
      root = record;
      owned.push_back(root);
    } else {
      pending.back().record->children.AddTail(record);
      --pending.back().childrenLeft;
    }
    uint32_t count = 0;
    ar >> record->name >> record->value >> record->attributes >> count;
    pending.push_back({record, count});
    while (!pending.empty() && pending.back().childrenLeft == 0) pending.pop_back();
  } while (!pending.empty());
  return root;
}

}  // namespace

bool CLoadedArchive::Read(const std::string& path, std::string* error) {
  CFile file;
  if (!file.Open(path.c_str(), CFile::modeRead)) {
    *error = "cannot read " + path;
    return false;
  }
  try {
    CArchive ar(&file, CArchive::load);
    char magic[sizeof(kMagic)];
    uint32_t version = 0, groups = 0;
    if (ar.Read(magic, sizeof(magic)) != sizeof(magic) || memcmp(magic, kMagic, sizeof(magic)) != 0) {
      *error = path + " is not a result archive of veldrask-host";
      return false;
    }
    ar >> version >> groups;
    if (version != kVersion) {
      *error = path + " is a result archive of version " + std::to_string(version) + ", not " +
               std::to_string(kVersion);
      return false;
    }
    for (uint32_t g = 0; g < groups; ++g) {
      RecordGroup group;
      CString name;
      uint32_t records = 0;
      ar >> name >> group.classId >> records;
      group.name = (const char*)name;
      for (uint32_t r = 0; r < records; ++r) group.records.push_back(ReadRecordTree(ar, m_owned));
      m_view.push_back(group);
    }
    char extra;
    if (ar.Read(&extra, 1) != 0) {
      *error = path + " holds more bytes after its last category";
      return false;
    }
  } catch (const CArchiveException& e) {
    *error = path + (e.m_cause == CArchiveException::endOfFile ? " ends inside a record (the archive is cut short)"
                                                                 : " holds a value that no archive holds");
    return false;
  } catch (const std::bad_alloc&) {
    *error = path + " holds more than this process can keep in memory";
    return false;
  } catch (const CFileException&) {
    *error = "cannot read " + path;
    return false;
  }
  return true;
}
