#include "targets/CommandTarget.h"

#include <string.h>

#include "core/LogForwarding.h"

namespace {
// The handle and entry addresses are logged as 32-bit numbers.
unsigned Hex32(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }
}  // namespace

int CCommandTarget::SetTarget(const char* path, const char* name) {
  LogF("CT:Set COMMAND TARGET (%s): Path = %s", name, path);
  if (m_path.IsEmpty() && m_name.IsEmpty() && !m_module.IsLoaded()) {
    m_path = path;
    m_name = name;
    Log("CT:Registerd...");
    return 1;
  }
  Log("CT:Pass invalid data");
  return 0;
}

int CCommandTarget::Load(ZEP_SENDCOMMAND parentEntry) {
  LogF("CT:COMMAND TARGET (%s) will be Loaded...", (const char*)m_name);
  if (m_module.IsLoaded()) {
    LogF("CT:COMMAND TARGET (%s) is already loaded(HANDEL:0x%08X).", (const char*)m_name, Hex32(m_module.Get()));
    return 0;
  }
  if (m_path.IsEmpty() || m_name.IsEmpty()) {
    Log("CT:Requested CT information(TargetName/Path) is invalid");
    return 0;
  }
  LogF("CT:Try to load COMMAND TARGET (%s) is in %s", (const char*)m_name, (const char*)m_path);
  DWORD error = 0;
  if (m_module.Load(m_path, &error) == nullptr) {
    CSystemErrorText text(error);
    LogF("CT:Load fail:Code = 0x%08X - %s", static_cast<unsigned>(error), text.Get());
    return 0;
  }
  Log("CT:Load success");
  LogF("CT:%s - HANDLE 0x%08X", (const char*)m_name, Hex32(m_module.Get()));

  CCommandPacket request;
  CCommandPacket reply;
  LogF("CT:Set Parent Entry (0x%08X)", Hex32(reinterpret_cast<const void*>(parentEntry)));
  FillPacket(&request, ZEP_CMD_SET_PENTRY, 0, reinterpret_cast<uintptr_t>(parentEntry), nullptr, 0, m_name);
  Send(&request, &reply);
  if (reply.status == ZEP_STATUS_SUCCESS) {
    Log("CT:Set Success");
    return 1;
  }
  LogF("CT:Can not set Parent Entry ... CODE = 0x%08X", static_cast<unsigned>(reply.status));
  return 0;
}

int CCommandTarget::Unload() {
  LogF("CT:COMMAND TARGET (%s) will unload...", (const char*)m_name);
  if (!m_module.IsLoaded()) {
    Log("CT:Requested CT is not loaded...");
    return 0;
  }
  DWORD error = 0;
  if (m_module.Free(&error)) {
    Log("CT:Requested CT is unloaded");
    return 1;
  }
  CSystemErrorText text(error);
  LogF("ERROR:0x%08X(%d) %s", static_cast<unsigned>(error), static_cast<int>(error), text.Get());
  Log("CT:Requested CT is not loaded...");
  return 0;
}

int CCommandTarget::Send(CCommandPacket* request, CCommandPacket* reply) {
  LogF("CT:SendCommand to COMMAND TARGET (%s)", (const char*)m_name);
  if (reply->command == ZEP_CMD_NONE) {
    FillReply(reply, ZEP_STATUS_NOT_EXECUTED, 0, nullptr, 0, "");
    Log("CT:Requeseted ZEP_CMD_NONE");
  }
  if (m_module.IsLoaded()) {
    ZEP_SENDCOMMAND entry = reinterpret_cast<ZEP_SENDCOMMAND>(m_module.Lookup("SendCommand"));
    if (entry != nullptr) {
      LogF("CT:Send Command 0x%08X", static_cast<unsigned>(request->command));
      return entry(request, reply);
    }
    FillReply(reply, ZEP_STATUS_NO_ENTRY_POINT, 0, nullptr, 0, m_name);
    Log("CT:Requested CT is no entry point");
    return ZEP_STATUS_NO_ENTRY_POINT;
  }
  int result = ZEP_STATUS_NOT_FOUND;
  if (strncmp(m_name, request->target, ZEP_TARGET_SIZE) == 0 && m_name.GetLength() < ZEP_TARGET_SIZE) {
    Log("CT:Requested CT is not Loaded");
    result = ZEP_STATUS_NOT_LOADED;
  }
  FillReply(reply, result, 0, nullptr, 0, m_name);
  return result;
}
