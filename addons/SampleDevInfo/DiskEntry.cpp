// Entry "GetDiskInfo" (class Disk, ENUM): one result per drive with its type, volume, file
// system and space.
#include <string.h>

#include <string>

#include "common/KeptResults.h"
#include "common/RecordBuilder.h"
#include "veldrask/AddOnExports.h"
#include "veldrask/win32/ScopedHandle.h"
#include "veldrask/win32/WinApi.h"

namespace {

const char kNotAvailable[] = "not available";

const char* DriveTypeText(UINT type) {
  switch (type) {
    case DRIVE_REMOVABLE: return "Removable";
    case DRIVE_FIXED: return "Fixed";
    case DRIVE_REMOTE: return "Network";
    case DRIVE_CDROM: return "CD-ROM";
    case DRIVE_RAMDISK: return "RAM disk";
    case DRIVE_NO_ROOT_DIR: return "No root folder";
    default: return "Unknown";
  }
}

// Keeps the system from asking the user to insert a medium while an empty drive is examined.
class CNoCriticalErrorBox {
public:
  CNoCriticalErrorBox() : m_previous(SetErrorMode(SEM_FAILCRITICALERRORS)) {}
  ~CNoCriticalErrorBox() { SetErrorMode(m_previous); }
  CNoCriticalErrorBox(const CNoCriticalErrorBox&) = delete;
  CNoCriticalErrorBox& operator=(const CNoCriticalErrorBox&) = delete;

private:
  UINT m_previous;
};

// Asks the file system of the open root folder. Asked by the root's path instead, Wine opens the
// drive's device to read its label, which a drive mapped to a Linux folder refuses, and says so
// in a line of its own on standard error; the folder needs no access to the device, here or on
// Windows.
void AddVolume(CSysInfoData* drive, const char* root) {
  CScopedHandle folder(CreateFileA(root, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  WCHAR volumeName[MAX_PATH + 1] = L"", fileSystem[MAX_PATH + 1] = L"";
  DWORD serial = 0, maxComponent = 0, flags = 0;
  if (!folder.IsValid() || !GetVolumeInformationByHandleW(folder.Get(), volumeName, MAX_PATH + 1, &serial,
                                                          &maxComponent, &flags, fileSystem, MAX_PATH + 1)) {
    AddChild(drive, "Volume", kNotAvailable);
    return;
  }
  AddChild(drive, "Volume name", volumeName[0] ? AnsiText(volumeName) : "none");
  AddChild(drive, "File system", fileSystem[0] ? AnsiText(fileSystem) : "unknown");
  AddChild(drive, "Serial number", HexText(serial));
}

void AddSpace(CSysInfoData* drive, const char* root) {
  ULARGE_INTEGER available, total, free;
  if (!GetDiskFreeSpaceExA(root, &available, &total, &free)) {
    AddChild(drive, "Space", kNotAvailable);
    return;
  }
  AddChildNumber(drive, "Total bytes", total.QuadPart);
  AddChildNumber(drive, "Free bytes", free.QuadPart);
  AddChildNumber(drive, "Available bytes", available.QuadPart);
}

CSysInfoData* DriveRecord(const char* root) {
  UINT type = GetDriveTypeA(root);
  CSysInfoData* drive = NewRecord(root, DriveTypeText(type));
  AddChild(drive, "Type", DriveTypeText(type));
  if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) return drive;
  AddVolume(drive, root);
  AddSpace(drive, root);
  return drive;
}

}  // namespace

VELDRASK_ADDON_EXPORT CSysInfoData* __cdecl GetDiskInfo(void) {
  CSysInfoData* container = NewRecord("Drives", "");
  char roots[26 * 4 + 1] = {};
  DWORD length = GetLogicalDriveStringsA(sizeof(roots) - 1, roots);
  if (length == 0 || length >= sizeof(roots)) {
    container->children.AddTail(NewRecord("Drives", kNotAvailable));
    return KeepResult(container);
  }
  CNoCriticalErrorBox quiet;
  for (const char* root = roots; *root != 0; root += strlen(root) + 1) container->children.AddTail(DriveRecord(root));
  return KeepResult(container);
}
