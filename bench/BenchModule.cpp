/*
 * Loads the module and drives it through SendCommand, in a fixed order: pauses set before loading,
 * parent entry before INIT, FIN before unloading.
 */
#include "bench/BenchModule.h"

#include "bench/BenchFiles.h"

namespace {
int Silent(CCommandPacket*, CCommandPacket*) { return 0; }
}  // namespace

CBenchModule::CBenchModule() : m_handle(nullptr), m_send(nullptr) {
  SetEnvironmentVariableA("VELDRASK_PAUSE_MS", "0");
  m_handle = LoadLibraryA((BinDir() + "VELDRASK.dll").c_str());
  if (m_handle == nullptr) return;
  m_send = reinterpret_cast<ZEP_SENDCOMMAND>(GetProcAddress(m_handle, "SendCommand"));
  // m_handle stays set here, so the destructor still frees the library but sends no FIN.
  if (m_send == nullptr) return;
  Command(ZEP_CMD_SET_PENTRY, 0, reinterpret_cast<uintptr_t>(&Silent));
  Command(ZEP_CMD_INIT);
}

CBenchModule::~CBenchModule() {
  if (m_send != nullptr) Command(ZEP_CMD_FIN);
  if (m_handle != nullptr) FreeLibrary(m_handle);
}

// Needs IsLoaded: m_send is called as it stands.
uintptr_t CBenchModule::Command(uint32_t command, int32_t status, uintptr_t value) {
  CCommandPacket request;
  CCommandPacket reply;
  FillPacket(&request, command, status, value, nullptr, 0, "VELDRASK");
  m_send(&request, &reply);
  return reply.value;
}
