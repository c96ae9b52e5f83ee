// A fresh copy of VELDRASK.dll loaded for one test and freed afterwards.
#pragma once

#include <string>

#include "veldrask/CommandPacket.h"
#include "veldrask/win32/WinApi.h"

// Folder of the running test program, with a trailing backslash.
std::string TestBinDir();

class CModuleUnderTest {
public:
  // Loads the module from the test program's folder; the module must not be loaded already.
  CModuleUnderTest();
  ~CModuleUnderTest();
  CModuleUnderTest(const CModuleUnderTest&) = delete;
  CModuleUnderTest& operator=(const CModuleUnderTest&) = delete;

  int Send(CCommandPacket* request, CCommandPacket* reply) const { return m_sendCommand(request, reply); }
  // Sends command to target with status and value; the reply is written into *reply.
  int Command(uint32_t command, CCommandPacket* reply, const char* target = "VELDRASK", int32_t status = 0,
              uintptr_t value = 0, const void* data = nullptr, int length = 0) const;
  // Installs (or with null removes) the parent entry.
  int SetParentEntry(ZEP_SENDCOMMAND entry) const;

  ZEP_SENDCOMMAND SendCommandEntry() const { return m_sendCommand; }
  FARPROC Proc(const char* name) const { return GetProcAddress(m_module, name); }
  HMODULE Handle() const { return m_module; }

private:
  HMODULE m_module = nullptr;
  ZEP_SENDCOMMAND m_sendCommand = nullptr;
};
