// Entry "GetWindowsInfo" (class Windows, single record): version and build, product name, the
// system and Windows folders, locale and time zone.
#include <string>

#include "common/KeptResults.h"
#include "common/RecordBuilder.h"
#include "common/RegistryText.h"
#include "veldrask/AddOnExports.h"
#include "veldrask/win32/WinApi.h"

namespace {

const char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const char kNotAvailable[] = "not available";

const char* PlatformText(DWORD platformId) {
  switch (platformId) {
    case VER_PLATFORM_WIN32s: return "Win32s";
    case VER_PLATFORM_WIN32_WINDOWS: return "Windows 9x";
    case VER_PLATFORM_WIN32_NT: return "Windows NT";
    default: return "unknown";
  }
}

const char* ProductTypeText(BYTE productType) {
  switch (productType) {
    case VER_NT_WORKSTATION: return "Workstation";
    case VER_NT_DOMAIN_CONTROLLER: return "Domain controller";
    case VER_NT_SERVER: return "Server";
    default: return "unknown";
  }
}

// Both folder functions return the length without the NUL on success, the size they need when the
// buffer is too small, and 0 on failure. So only 0 < n < MAX_PATH means that folder holds a path:
// "C:\Windows" gives n = 10.
std::string FolderText(UINT (WINAPI* query)(LPSTR, UINT)) {
  char folder[MAX_PATH];
  UINT n = query(folder, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(folder, n) : kNotAvailable;
}

// GetLocaleInfoA counts the closing NUL in its result and returns 0 on failure, so a text that
// does not exist or fit becomes kNotAvailable and the other locale lines are still added.
std::string LocaleText(LCID locale, LCTYPE type) {
  char text[128];
  return GetLocaleInfoA(locale, type, text, sizeof(text)) > 0 ? std::string(text) : kNotAvailable;
}

void AddVersion(CSysInfoData* windows) {
  OSVERSIONINFOEXA version = {};
  // Must be set before the call: the size tells GetVersionExA that this is the longer EX
  // structure, without which it would not fill wProductType.
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) {
    AddChild(windows, "Version", kNotAvailable);
    return;
  }
  AddChild(windows, "Version", NumberText(version.dwMajorVersion) + "." + NumberText(version.dwMinorVersion));
  AddChildNumber(windows, "Build", version.dwBuildNumber);
  AddChild(windows, "Platform", PlatformText(version.dwPlatformId));
  // szCSDVersion is an empty string when no service pack is installed.
  AddChild(windows, "Service pack", version.szCSDVersion[0] ? version.szCSDVersion : "none");
  AddChild(windows, "Product type", ProductTypeText(version.wProductType));
}

void AddLocale(CSysInfoData* windows) {
  LCID locale = GetUserDefaultLCID();
  CSysInfoData* record = AddChild(windows, "Locale", LocaleText(locale, LOCALE_SNAME));
  AddChild(record, "Identifier", HexText(locale));
  AddChild(record, "Language", LocaleText(locale, LOCALE_SENGLANGUAGE));
  AddChild(record, "Country", LocaleText(locale, LOCALE_SENGCOUNTRY));
  AddChildNumber(record, "ANSI code page", GetACP());
  AddChildNumber(record, "OEM code page", GetOEMCP());
}

void AddTimeZone(CSysInfoData* windows) {
  TIME_ZONE_INFORMATION zone = {};
  // The return value also says which part of the year applies. Besides standard and daylight it
  // can be TIME_ZONE_ID_UNKNOWN, for a zone that does not switch, which ends as "none" below.
  DWORD state = GetTimeZoneInformation(&zone);
  if (state == TIME_ZONE_ID_INVALID) {
    AddChild(windows, "Time zone", kNotAvailable);
    return;
  }
  CSysInfoData* record = AddChild(windows, "Time zone", AnsiText(zone.StandardName));
  // Bias is signed, with UTC = local time + Bias, so a zone one hour ahead of UTC gives -60.
  // AddChildNumber takes a uint64_t and would print that as 18446744073709551556, hence
  // std::to_string.
  AddChild(record, "Bias (minutes)", std::to_string(zone.Bias));
  AddChild(record, "Daylight name", AnsiText(zone.DaylightName));
  AddChild(record, "Daylight saving",
           state == TIME_ZONE_ID_DAYLIGHT ? "in effect" : state == TIME_ZONE_ID_STANDARD ? "not in effect" : "none");
}

}  // namespace

VELDRASK_ADDON_EXPORT CSysInfoData* __cdecl GetWindowsInfo(void) {
  CRegistryKey key;
  (void)key.Open(HKEY_LOCAL_MACHINE, kCurrentVersionKey);  // without it the product name is kNotAvailable
  // The root has to exist before the Add functions run, since each of them appends its child to it
  // at once. A part that fails adds its own kNotAvailable line, so the record always comes back
  // with the remaining parts.
  CSysInfoData* windows = NewRecord("Windows", ValueTextOr(key, "ProductName", kNotAvailable).c_str());
  AddChild(windows, "Product name", windows->value);
  AddVersion(windows);
  AddChild(windows, "System folder", FolderText(GetSystemDirectoryA));
  AddChild(windows, "Windows folder", FolderText(GetWindowsDirectoryA));
  AddLocale(windows);
  AddTimeZone(windows);
  return KeepResult(windows);
}
