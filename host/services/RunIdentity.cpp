/*
 * Gathers what identifies a run: names from the system, a start time, and version data asked from
 * the module. CRunClock takes the wall clock once for the text and a steady counter for durations.
 * HostIdentity creates the record, and FillModuleIdentity adds to it through an open module
 * session.
 */
#include "host/services/RunIdentity.h"

#include <stdio.h>
#include <string.h>

#include "host/output/TextCodec.h"
#include "host/services/MachineIdentity.h"
#include "host/services/ModuleSession.h"
#include "veldrask/win32/WinApi.h"

const char kHostVersion[] = "2.0";

namespace {

std::string UtcText(const SYSTEMTIME& t) {
  char text[32];
  snprintf(text, sizeof(text), "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
           t.wSecond, t.wMilliseconds);
  return text;
}

std::string ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 64];
  DWORD size = sizeof(name) / sizeof(name[0]);
  if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size) || size == 0) {
    // The failed call may have changed size, so it is set back to the full buffer before the
    // fallback.
    size = sizeof(name) / sizeof(name[0]);
    if (!GetComputerNameW(name, &size)) return std::string();
  }
  return WideToUtf8(name, size);
}

}  // namespace

int64_t SteadyMicroseconds() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  int64_t seconds = now.QuadPart / frequency.QuadPart;
  // Whole seconds and the remainder are scaled apart, because multiplying the full counter by
  // 1000000 could overflow. With a frequency of 10000000, a count of 25000000 gives 2 seconds and
  // a remainder of 5000000, together 2500000.
  return seconds * 1000000 + now.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart;
}

CRunClock::CRunClock() : m_start(SteadyMicroseconds()) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  m_startedAt = UtcText(now);
}

// Setting the system time during a run does not disturb this, as both readings come from the
// performance counter.
int64_t CRunClock::ElapsedMicroseconds() const { return SteadyMicroseconds() - m_start; }

ResultIdentity HostIdentity(const CRunClock& clock) {
  ResultIdentity identity;
  identity.machine = ComputerName();
  identity.machineId = ReadMachineId();
  identity.collectedAt = clock.StartedAt();
  identity.hostVersion = kHostVersion;
  identity.codePage = AnsiCodePage();
  return identity;
}

bool FillModuleIdentity(const CModuleSession& module, ResultIdentity* identity) {
  CCommandPacket reply;
  // On failure *identity is left as it was.
  if (module.Send(ZEP_CMD_GET_VERSION, &reply) != ZEP_STATUS_SUCCESS) return false;
  uint32_t version = static_cast<uint32_t>(reply.value);
  // strnlen stops at the field's size, so a name that fills it without a terminator is not read
  // past its end.
  identity->moduleName.assign(reply.target, strnlen(reply.target, ZEP_TARGET_SIZE));
  // The high 16 bits are the major number: 0x00020005 becomes "2.5".
  identity->moduleVersion = std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF);
  identity->moduleDescription = ToUtf8(std::string(reply.data, strnlen(reply.data, ZEP_DATA_SIZE)), kModuleCodePage);
  return true;
}
