/*
 * Moves a result to and from its archive form. Writing sends the identity, the categories and then
 * the entry table to the sink, whose Commit reports any failure. Reading loads the whole file into
 * memory before ParseResultArchive sees it, and every failure comes back as false with a reason.
 */
#include "host/output/ResultArchive.h"

#include <new>

#include "host/output/ArchiveForm.h"
#include "host/output/LittleEndian.h"
#include "host/output/OutputSink.h"
#include "host/output/SystemText.h"
#include "veldrask/win32/ScopedHandle.h"

namespace {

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
    // Reads at most 1 MiB a call: 2,500,000 bytes arrive as 1,048,576, 1,048,576 and 402,848 when
    // each read is filled.
    DWORD chunk = bytes->size() - done > 0x100000 ? 0x100000 : static_cast<DWORD>(bytes->size() - done);
    DWORD got = 0;
    if (!ReadFile(handle, &(*bytes)[done], chunk, &got, nullptr)) {
      *error = "cannot read " + path + ": " + SystemErrorText(GetLastError());
      return false;
    }
    // Others may write the file meanwhile, so it can end before the size taken above; without this
    // the loop would never finish.
    if (got == 0) break;
    done += got;
  }
  bytes->resize(done);
  return true;
}

}  // namespace

void WriteResultArchive(const CollectedResult& result, COutputSink& out) {
  std::string bytes(kArchiveMagic, sizeof(kArchiveMagic));
  AppendArchiveIdentity(&bytes, result.identity, static_cast<uint32_t>(result.categories.size()));
  out.Write(bytes);
  for (const CollectedCategory& category : result.categories) {
    bytes.clear();
    AppendArchivedCategoryHeading(&bytes, category);
    out.Write(bytes);
    // The records are held in archive form already and go out unchanged, straight after their
    // heading.
    out.Write(category.records);
  }
  bytes.clear();
  // The count is written even when it is 0.
  AppendLittleEndian32(&bytes, static_cast<uint32_t>(result.entries.size()));
  for (const EntryRow& row : result.entries) AppendArchivedEntry(row, &bytes);
  out.Write(bytes);
}

bool ReadResultArchive(const std::string& path, CollectedResult* result, std::string* error) {
  try {
    std::string bytes;
    // Parsing runs only after a successful read, so the reader's reason in *error is kept.
    return ReadWholeFile(path, &bytes, error) && ParseResultArchive(bytes.data(), bytes.size(), path, result, error);
  } catch (const std::bad_alloc&) {
    *error = "not enough memory to read " + path;
    return false;
  }
}
