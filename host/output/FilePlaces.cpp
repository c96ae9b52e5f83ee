/*
 * Works out what a file name reaches: a standard stream, a device, or a file that another name
 * reaches too. Names come in as ANSI text and become full UTF-16 paths, which under Wine are
 * mapped on to Unix paths to recognise descriptor names. Two names are compared by file identity
 * when both can be opened, and by their paths otherwise.
 */
#include "host/output/FilePlaces.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "veldrask/win32/ScopedHandle.h"

namespace {

std::wstring Wide(const std::string& ansi) {
  // The first call only measures. The length is passed explicitly, so no terminator is counted,
  // and an empty name gives 0 and an empty result.
  int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0], n);
  return wide;
}

// The Unix path that Wine maps path to; "" elsewhere, or when Wine cannot map it (its folder
// does not exist).
std::string UnixPath(const std::string& path) {
  typedef char*(CDECL * UnixFileName)(const wchar_t*);
  // Looked up at run time because only Wine's kernel32 exports this function; linking to it would
  // keep the program from starting on Windows.
  static const UnixFileName convert = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return std::string();
  char* unixName = convert(FullWidePath(path).c_str());
  if (unixName == nullptr) return std::string();
  std::string name = unixName;
  // Wine allocates the name on the process heap and leaves it to the caller to free, hence the
  // copy first.
  HeapFree(GetProcessHeap(), 0, unixName);
  return name;
}

// The descriptor number after prefix in name, or -1 when name is not prefix followed by digits.
long DescriptorAfter(const std::string& name, const char* prefix) {
  size_t length = strlen(prefix);
  // At most nine digits are accepted, so the number fits a 32-bit long: 999999999 is below
  // 2147483647.
  if (name.compare(0, length, prefix) != 0 || name.size() == length || name.size() - length > 9) return -1;
  for (size_t i = length; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
  }
  return strtol(name.c_str() + length, nullptr, 10);
}

bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // Attribute access with full sharing gets along with other users of the file, and the backup
  // flag is what allows a folder to be opened.
  CScopedHandle file(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return file.IsValid() && GetFileInformationByHandle(file.Get(), info) != 0;
}

bool SameLetters(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace

std::wstring FullWidePath(const std::string& path) {
  std::wstring wide = Wide(path);
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return wide;
  std::vector<wchar_t> full(n);
  // The first call returned a size with the terminator, this one returns a length without it. A
  // result not below the buffer size means the path grew in between, and the unexpanded name is
  // returned.
  n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  return n == 0 || n >= full.size() ? wide : std::wstring(full.data(), n);
}

PlaceKind KindOfPlace(const std::string& path) {
  std::string name = UnixPath(path);
  if (name.empty()) return PlaceKind::kFile;
  long descriptor = -1;
  if (name == "/dev/stdin") descriptor = 0;
  if (name == "/dev/stdout") descriptor = 1;
  if (name == "/dev/stderr") descriptor = 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
    // Once a descriptor is found the remaining prefixes are skipped. "/proc/self/fd/1" gives 1,
    // standard output; "/dev/fd/2" gives 2, an opener's stream.
    if (descriptor < 0) descriptor = DescriptorAfter(name, prefix);
  }
  if (descriptor < 0) return PlaceKind::kFile;
  return descriptor == 1 ? PlaceKind::kStandardOutput : PlaceKind::kOpenersStream;
}

bool SameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION infoA, infoB;
  // Volume serial number and file index together identify a file, so hard links and different
  // spellings of one path match.
  if (FileIdentity(a, &infoA) && FileIdentity(b, &infoB)) {
    return infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber && infoA.nFileIndexHigh == infoB.nFileIndexHigh &&
           infoA.nFileIndexLow == infoB.nFileIndexLow;
  }
  // A name that is not there yet reaches whatever file of that name regardless of letter case
  // exists when it is opened, under Wine as on Windows.
  std::wstring fullA = FullWidePath(a), fullB = FullWidePath(b);
  if (SameLetters(fullA, fullB)) return true;
  std::string unixA = UnixPath(a), unixB = UnixPath(b);
  return !unixA.empty() && SameLetters(Wide(unixA), Wide(unixB));
}

bool IsDevice(const std::string& path) {
  // No access rights are requested, as asking for the file type needs none. A missing file gives
  // an invalid handle and so false.
  CScopedHandle file(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return file.IsValid() && GetFileType(file.Get()) != FILE_TYPE_DISK;
}
