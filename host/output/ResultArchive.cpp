#include "host/output/ResultArchive.h"

#include <string.h>

#include <new>

#include "host/output/ArchivedRecords.h"
#include "host/output/OutputSink.h"
#include "host/output/SystemText.h"
#include "veldrask/win32/ScopedHandle.h"

namespace {

const char kMagic[8] = {'V', 'L', 'D', 'K', 'A', 'R', 'C', 'H'};
const uint32_t kLinkedFlag = 1;

void PutWord(std::string* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<char>(value >> (8 * i)));
}

// The class library's string form: the length in 1, 3 or 7 bytes, then the bytes.
void PutString(std::string* bytes, const std::string& text) {
  uint32_t length = static_cast<uint32_t>(text.size());
  if (length < 0xFF) {
    bytes->push_back(static_cast<char>(length));
  } else if (length < 0xFFFE) {
    bytes->push_back('\xFF');
    bytes->push_back(static_cast<char>(length));
    bytes->push_back(static_cast<char>(length >> 8));
  } else {
    bytes->append(3, '\xFF');
    PutWord(bytes, length);
  }
  bytes->append(text);
}

void PutMicroseconds(std::string* bytes, int64_t microseconds) {
  uint64_t value = microseconds < 0 ? 0 : static_cast<uint64_t>(microseconds);
  PutWord(bytes, static_cast<uint32_t>(value));
  PutWord(bytes, static_cast<uint32_t>(value >> 32));
}

// A category's fields before its records.
void PutCategoryHeading(std::string* bytes, const CollectedCategory& category) {
  PutString(bytes, category.name);
  PutWord(bytes, category.classId);
  PutWord(bytes, category.linked ? kLinkedFlag : 0);
  PutWord(bytes, category.recordCount);
}

bool GetMicroseconds(CArchiveCursor& in, int64_t* microseconds) {
  uint32_t low = 0, high = 0;
  if (!in.Word(&low) || !in.Word(&high)) return false;
  *microseconds = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
  return true;
}

int64_t ToMicroseconds(double milliseconds) { return static_cast<int64_t>(milliseconds * 1000.0 + 0.5); }

// Version 2 has no machine identity.
bool ReadIdentity(CArchiveCursor& in, uint32_t version, ResultIdentity* identity) {
  return in.String(&identity->machine) && (version < 3 || in.String(&identity->machineId)) &&
         in.String(&identity->collectedAt) &&
         GetMicroseconds(in, &identity->durationMicroseconds) && in.String(&identity->moduleName) &&
         in.String(&identity->moduleVersion) && in.String(&identity->moduleDescription) &&
         in.String(&identity->hostVersion) && in.Word(&identity->codePage);
}

// Version 1 has no flags: its categories were linked, a child's answer ("class 0x...") not.
bool ReadVersion1Category(CArchiveCursor& in, CollectedCategory* category) {
  size_t start = 0;
  if (!in.String(&category->name) || !in.Word(&category->classId) || !in.Word(&category->recordCount)) return false;
  category->linked = category->name.compare(0, 6, "class ") != 0;
  start = in.Offset();
  if (!in.SkipRecords(category->recordCount)) return false;
  category->records.assign(in.Data() + start, in.Offset() - start);
  return true;
}

// The whole file; false with the system's reason.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = "cannot read " + path + ": " + SystemErrorText(GetLastError());
    return false;
  }
  CScopedHandle file(handle);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle, &size)) {
    *error = "cannot read " + path + ": " + SystemErrorText(GetLastError());
    return false;
  }
  if (size.QuadPart > 0x7FFFFFFF) {
    *error = path + " is larger than this program can read";
    return false;
  }
  bytes->resize(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  while (done < bytes->size()) {
    DWORD chunk = bytes->size() - done > 0x100000 ? 0x100000 : static_cast<DWORD>(bytes->size() - done);
    DWORD got = 0;
    if (!ReadFile(handle, &(*bytes)[done], chunk, &got, nullptr)) {
      *error = "cannot read " + path + ": " + SystemErrorText(GetLastError());
      return false;
    }
    if (got == 0) break;
    done += got;
  }
  bytes->resize(done);
  return true;
}

}  // namespace

void AppendArchivedCategory(const CollectedCategory& category, std::string* bytes) {
  PutCategoryHeading(bytes, category);
  bytes->append(category.records);
}

bool ReadArchivedCategory(CArchiveCursor& in, CollectedCategory* category) {
  uint32_t flags = 0;
  if (!in.String(&category->name) || !in.Word(&category->classId) || !in.Word(&flags) ||
      !in.Word(&category->recordCount)) {
    return false;
  }
  category->linked = (flags & kLinkedFlag) != 0;
  size_t start = in.Offset();
  if (!in.SkipRecords(category->recordCount)) return false;
  category->records.assign(in.Data() + start, in.Offset() - start);
  return true;
}

void AppendArchivedEntry(const EntryRow& row, std::string* bytes) {
  PutString(bytes, row.category);
  PutString(bytes, row.library);
  PutString(bytes, row.entry);
  PutString(bytes, row.description);
  PutString(bytes, row.outcome);
  PutWord(bytes, static_cast<uint32_t>(static_cast<int32_t>(row.records)));
  PutMicroseconds(bytes, ToMicroseconds(row.milliseconds));
  PutMicroseconds(bytes, ToMicroseconds(row.recordMilliseconds));
}

bool ReadArchivedEntry(CArchiveCursor& in, EntryRow* row) {
  uint32_t records = 0;
  int64_t own = 0, copying = 0;
  if (!in.String(&row->category) || !in.String(&row->library) || !in.String(&row->entry) ||
      !in.String(&row->description) || !in.String(&row->outcome) || !in.Word(&records) ||
      !GetMicroseconds(in, &own) || !GetMicroseconds(in, &copying)) {
    return false;
  }
  row->records = static_cast<int32_t>(records);
  row->milliseconds = static_cast<double>(own) / 1000.0;
  row->recordMilliseconds = static_cast<double>(copying) / 1000.0;
  return true;
}

void WriteResultArchive(const CollectedResult& result, COutputSink& out) {
  std::string bytes(kMagic, sizeof(kMagic));
  PutWord(&bytes, kResultFormatVersion);
  const ResultIdentity& identity = result.identity;
  PutString(&bytes, identity.machine);
  PutString(&bytes, identity.machineId);
  PutString(&bytes, identity.collectedAt);
  PutMicroseconds(&bytes, identity.durationMicroseconds);
  PutString(&bytes, identity.moduleName);
  PutString(&bytes, identity.moduleVersion);
  PutString(&bytes, identity.moduleDescription);
  PutString(&bytes, identity.hostVersion);
  PutWord(&bytes, identity.codePage);
  PutWord(&bytes, static_cast<uint32_t>(result.categories.size()));
  out.Write(bytes);
  for (const CollectedCategory& category : result.categories) {
    bytes.clear();
    PutCategoryHeading(&bytes, category);
    out.Write(bytes);
    out.Write(category.records);
  }
  bytes.clear();
  PutWord(&bytes, static_cast<uint32_t>(result.entries.size()));
  for (const EntryRow& row : result.entries) AppendArchivedEntry(row, &bytes);
  out.Write(bytes);
}

bool ReadResultArchive(const std::string& path, CollectedResult* result, std::string* error) {
  std::string bytes;
  try {
    if (!ReadWholeFile(path, &bytes, error)) return false;
    if (bytes.size() < sizeof(kMagic) || memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0) {
      *error = path + " is not a result archive of veldrask-host";
      return false;
    }
    CArchiveCursor in(bytes.data() + sizeof(kMagic), bytes.size() - sizeof(kMagic));
    uint32_t version = 0, count = 0;
    bool whole = in.Word(&version);
    if (whole && (version < 1 || version > kResultFormatVersion)) {
      *error = path + " is a result archive of version " + std::to_string(version) + ", which this program " +
               "does not read (it reads versions 1 to " + std::to_string(kResultFormatVersion) + ")";
      return false;
    }
    if (whole && version >= 2) {
      result->hasIdentity = whole = ReadIdentity(in, version, &result->identity);
    }
    whole = whole && in.Word(&count);
    for (uint32_t i = 0; whole && i < count; ++i) {
      CollectedCategory category;
      whole = version == 1 ? ReadVersion1Category(in, &category) : ReadArchivedCategory(in, &category);
      if (whole) result->categories.push_back(std::move(category));
    }
    if (whole && version >= 2) {
      result->hasEntries = whole = in.Word(&count);
      for (uint32_t i = 0; whole && i < count; ++i) {
        EntryRow row;
        whole = ReadArchivedEntry(in, &row);
        if (whole) result->entries.push_back(row);
      }
    }
    if (!whole) {
      *error = path + (in.Fault() == ArchiveFault::kImpossible ? " holds a value that no archive holds"
                                                                 : " ends inside a record (the archive is cut short)");
      return false;
    }
    if (!in.AtEnd()) {
      *error = path + " holds more bytes after its last category";
      return false;
    }
  } catch (const std::bad_alloc&) {
    *error = "not enough memory to read " + path;
    return false;
  }
  return true;
}
