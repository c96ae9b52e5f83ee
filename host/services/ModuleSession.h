// VELDRASK.dll loaded into the host, with the host's parent entry installed.
#pragma once

#include <string>

#include "veldrask/CommandPacket.h"
#include "veldrask/win32/KeptLibrary.h"

// The module's own target name.
extern const char kModuleName[];

class CModuleSession {
public:
  CModuleSession() = default;
  // Removes the parent entry and frees the library.
  ~CModuleSession();
  CModuleSession(const CModuleSession&) = delete;
  CModuleSession& operator=(const CModuleSession&) = delete;

  // Loads the module from path (empty: VELDRASK.dll beside the program) and installs
  // HostParentEntry. False with a one-line reason in *error.
  bool Open(const std::string& path, std::string* error);
  // Sends one request to the module by its name; the reply is written into *reply.
  int Send(uint32_t command, CCommandPacket* reply, int32_t status = 0, uintptr_t value = 0,
           const void* data = nullptr, int length = 0) const;

private:
  CKeptLibrary m_library;
  ZEP_SENDCOMMAND m_sendCommand = nullptr;
};
