/*
 * Loads the module's library, finds its SendCommand export and passes every request through that
 * pointer. Open has to succeed before Send, which calls the pointer unchecked. The parent entry is
 * set by Open and taken back by the destructor.
 */
#include "host/services/ModuleSession.h"

#include "host/services/HostServices.h"
#include "host/output/SystemText.h"

const char kModuleName[] = "VELDRASK";

namespace {

std::string ProgramFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path, n);
  // Keeps the trailing backslash: "C:\app\host.exe" gives "C:\app\". Without a backslash npos + 1
  // wraps to 0 and the folder is empty.
  return dir.substr(0, dir.find_last_of('\\') + 1);
}

}  // namespace

bool CModuleSession::Open(const std::string& path, std::string* error) {
  std::string file = path.empty() ? ProgramFolder() + "VELDRASK.dll" : path;
  // The module's own imports (the shared C++ runtime beside it) are looked for in its folder,
  // wherever this program is.
  bool inFolder = file.find_first_of("\\/") != std::string::npos;
  DWORD code = m_library.Load(file.c_str(), inFolder ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
  if (code != ERROR_SUCCESS) {
    *error = "cannot load " + file + ": " + SystemErrorText(code, file);
    return false;
  }
  m_sendCommand = reinterpret_cast<ZEP_SENDCOMMAND>(m_library.Lookup("SendCommand"));
  if (m_sendCommand == nullptr) {
    *error = file + " exports no SendCommand";
    return false;
  }
  CCommandPacket reply;
  Send(ZEP_CMD_SET_PENTRY, &reply, 0, reinterpret_cast<uintptr_t>(&HostParentEntry));
  return true;
}

CModuleSession::~CModuleSession() {
  // m_sendCommand points into the library, so the entry is cleared before Free. It is null when
  // Open failed early.
  if (m_sendCommand != nullptr) {
    CCommandPacket reply;
    Send(ZEP_CMD_SET_PENTRY, &reply, 0, 0);
  }
  if (m_library.IsLoaded()) (void)m_library.Free();  // a module that cannot be freed stays loaded
}

int CModuleSession::Send(uint32_t command, CCommandPacket* reply, int32_t status, uintptr_t value, const void* data,
                         int length) const {
  CCommandPacket request;
  FillPacket(&request, command, status, value, data, length, kModuleName);
  return m_sendCommand(&request, reply);
}
