/*
 * Loads the DLL beside the test program, resolves its SendCommand export and sends every command
 * through that pointer. The destructor unloads the module, so pointers taken from it must not be
 * used afterwards.
 */
#include "support/ModuleUnderTest.h"

#include <stdexcept>

std::string TestBinDir() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path, n);
  // Keeps the trailing backslash, so a file name can be appended directly.
  return dir.substr(0, dir.find_last_of('\\') + 1);
}

CModuleUnderTest::CModuleUnderTest() {
  // Loading it again would only raise the reference count and hand this test the state of an
  // earlier one.
  if (GetModuleHandleA("VELDRASK.dll") != nullptr) throw std::runtime_error("VELDRASK.dll is still loaded");
  m_module = LoadLibraryA((TestBinDir() + "VELDRASK.dll").c_str());
  if (m_module == nullptr) throw std::runtime_error("VELDRASK.dll does not load");
  m_sendCommand = reinterpret_cast<ZEP_SENDCOMMAND>(GetProcAddress(m_module, "SendCommand"));
  if (m_sendCommand == nullptr) throw std::runtime_error("SendCommand is not exported");
}

CModuleUnderTest::~CModuleUnderTest() { FreeLibrary(m_module); }

int CModuleUnderTest::Command(uint32_t command, CCommandPacket* reply, const char* target, int32_t status,
                              uintptr_t value, const void* data, int length) const {
  CCommandPacket request;
  FillPacket(&request, command, status, value, data, length, target);
  return Send(&request, reply);
}

int CModuleUnderTest::SetParentEntry(ZEP_SENDCOMMAND entry) const {
  CCommandPacket reply;
  // The entry's address travels as an integer in the packet's value.
  return Command(ZEP_CMD_SET_PENTRY, &reply, "VELDRASK", 0, reinterpret_cast<uintptr_t>(entry));
}
