// Entry "GetDisplayInfo" (class Display, single record): the screen, the number of monitors and
// one child per display device with its current mode and monitors.
#include <string>

#include "common/KeptResults.h"
#include "common/RecordBuilder.h"
#include "veldrask/AddOnExports.h"
#include "veldrask/win32/WinApi.h"

namespace {

// Display devices are numbered from 0 until the system reports none; this bounds the walk.
const DWORD kMaxDevices = 32;

// Width before height in pixels, for example "1920 x 1080".
std::string ModeText(const DEVMODEA& mode) {
  return NumberText(mode.dmPelsWidth) + " x " + NumberText(mode.dmPelsHeight);
}

// Adds the mode in use now to record. A null deviceName means the display device that the calling
// thread runs on. On failure one "Resolution" child says so, and depth and rate are left out.
void AddCurrentMode(CSysInfoData* record, const char* deviceName) {
  DEVMODEA mode = {};
  mode.dmSize = sizeof(mode);
  if (!EnumDisplaySettingsA(deviceName, ENUM_CURRENT_SETTINGS, &mode)) {
    AddChild(record, "Resolution", "not available");
    return;
  }
  AddChild(record, "Resolution", ModeText(mode));
  AddChildNumber(record, "Colour depth (bits)", mode.dmBitsPerPel);
  AddChildNumber(record, "Refresh rate (Hz)", mode.dmDisplayFrequency);
}

// Given an adapter's name, EnumDisplayDevicesA lists the monitors attached to it instead of the
// adapters; it returns zero past the last one, which ends the loop.
void AddMonitors(CSysInfoData* device, const char* deviceName) {
  DISPLAY_DEVICEA monitor = {};
  monitor.cb = sizeof(monitor);
  for (DWORD i = 0; i < kMaxDevices && EnumDisplayDevicesA(deviceName, i, &monitor, 0); ++i) {
    // The readable description is preferred; the device name stands in when it is empty.
    AddChild(device, "Monitor", monitor.DeviceString[0] ? monitor.DeviceString : monitor.DeviceName);
    monitor.cb = sizeof(monitor);
  }
}

// Builds one device's subtree. The device name is the record's value as well as a child, so it is
// shown even where the description serves as the record's name.
void AddDevice(CSysInfoData* display, const DISPLAY_DEVICEA& device) {
  CSysInfoData* record = AddChild(display, device.DeviceString[0] ? device.DeviceString : device.DeviceName,
                                  device.DeviceName);
  AddChild(record, "Device name", device.DeviceName);
  AddChild(record, "Attached to desktop", device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP ? "yes" : "no");
  AddChild(record, "Primary", device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE ? "yes" : "no");
  // A device outside the desktop has no current mode to ask for, so it gets no "Resolution" child
  // at all.
  if (device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) AddCurrentMode(record, device.DeviceName);
  AddMonitors(record, device.DeviceName);
}

}  // namespace

VELDRASK_ADDON_EXPORT CSysInfoData* __cdecl GetDisplayInfo(void) {
  CSysInfoData* display = NewRecord("Display", "");
  CSysInfoData* screen = AddChild(display, "Screen",
                                  NumberText(GetSystemMetrics(SM_CXSCREEN)) + " x " +
                                      NumberText(GetSystemMetrics(SM_CYSCREEN)));
  AddCurrentMode(screen, nullptr);
  // This metric counts the monitors on the desktop, so it can differ from the number of "Monitor"
  // children below.
  AddChildNumber(display, "Monitors", GetSystemMetrics(SM_CMONITORS));
  DISPLAY_DEVICEA device = {};
  device.cb = sizeof(device);
  uint64_t count = 0;
  for (DWORD i = 0; i < kMaxDevices && EnumDisplayDevicesA(nullptr, i, &device, 0); ++i) {
    AddDevice(display, device);
    ++count;
    // The system reads cb on entry to each call, so it is set again before the next one.
    device.cb = sizeof(device);
  }
  // Known only after the walk, so the empty value from the start is replaced here.
  display->value = (NumberText(count) + " display devices").c_str();
  return KeepResult(display);
}
