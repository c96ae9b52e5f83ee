/*
 * Takes one child library from registration to release. SetTarget fills an empty record, Load
 * brings the library in and hands it the parent's entry by way of Send, Send passes packets to the
 * child's exported SendCommand, and Unload frees the library again. They share the name, the path
 * and the module handle, and check these before acting, so SetTarget has to succeed before Load
 * can.
 */
#include "targets/CommandTarget.h"

#include <string.h>

#include "core/LogForwarding.h"

namespace {
// The log lines of a child record.
const char kSetTargetFormat[] = "CT:Set COMMAND TARGET (%s): Path = %s";
const char kRegisteredLine[] = "CT:Registerd...";
const char kInvalidDataLine[] = "CT:Pass invalid data";
const char kWillLoadFormat[] = "CT:COMMAND TARGET (%s) will be Loaded...";
const char kAlreadyLoadedFormat[] = "CT:COMMAND TARGET (%s) is already loaded(HANDEL:0x%08X).";
const char kInvalidTargetLine[] = "CT:Requested CT information(TargetName/Path) is invalid";
const char kTryLoadFormat[] = "CT:Try to load COMMAND TARGET (%s) is in %s";
const char kLoadFailFormat[] = "CT:Load fail:Code = 0x%08X - %s";
const char kLoadSuccessLine[] = "CT:Load success";
const char kHandleFormat[] = "CT:%s - HANDLE 0x%08X";
const char kSetParentFormat[] = "CT:Set Parent Entry (0x%08X)";
const char kSetSuccessLine[] = "CT:Set Success";
const char kSetParentFailFormat[] = "CT:Can not set Parent Entry ... CODE = 0x%08X";
const char kWillUnloadFormat[] = "CT:COMMAND TARGET (%s) will unload...";
const char kNotLoadedLine[] = "CT:Requested CT is not loaded...";
const char kUnloadedLine[] = "CT:Requested CT is unloaded";
const char kUnloadErrorFormat[] = "ERROR:0x%08X(%d) %s";
const char kSendToFormat[] = "CT:SendCommand to COMMAND TARGET (%s)";
const char kCommandNoneLine[] = "CT:Requeseted ZEP_CMD_NONE";
const char kSendCommandFormat[] = "CT:Send Command 0x%08X";
const char kNoEntryPointLine[] = "CT:Requested CT is no entry point";
const char kTargetNotLoadedLine[] = "CT:Requested CT is not Loaded";
}  // namespace

int CCommandTarget::SetTarget(const char* path, const char* name) {
  LogF(kSetTargetFormat, name, path);
  // An empty path or name is still accepted here; Load is what turns such a record down.
  if (m_path.IsEmpty() && m_name.IsEmpty() && !m_module.IsLoaded()) {
    m_path = path;
    m_name = name;
    Log(kRegisteredLine);
    return 1;
  }
  Log(kInvalidDataLine);
  return 0;
}

int CCommandTarget::Load(ZEP_SENDCOMMAND parentEntry) {
  LogF(kWillLoadFormat, (const char*)m_name);
  if (m_module.IsLoaded()) {
    LogF(kAlreadyLoadedFormat, (const char*)m_name, Hex32(m_module.Get()));
    return 0;
  }
  if (m_path.IsEmpty() || m_name.IsEmpty()) {
    Log(kInvalidTargetLine);
    return 0;
  }
  LogF(kTryLoadFormat, (const char*)m_name, (const char*)m_path);
  DWORD error = m_module.Load(m_path);
  if (error != ERROR_SUCCESS) {
    CSystemErrorText text(error);
    LogF(kLoadFailFormat, static_cast<unsigned>(error), text.Get());
    return 0;
  }
  Log(kLoadSuccessLine);
  LogF(kHandleFormat, (const char*)m_name, Hex32(m_module.Get()));

  CCommandPacket request;
  CCommandPacket reply;
  LogF(kSetParentFormat, Hex32(reinterpret_cast<const void*>(parentEntry)));
  FillPacket(&request, ZEP_CMD_SET_PENTRY, 0, reinterpret_cast<uintptr_t>(parentEntry), nullptr, 0, m_name);
  // The return value is dropped: what counts is the status found in reply afterwards.
  Send(&request, &reply);
  if (reply.status == ZEP_STATUS_SUCCESS) {
    Log(kSetSuccessLine);
    return 1;
  }
  // The library stays loaded after a refusal, so 0 from Load does not mean that there is nothing
  // to unload.
  LogF(kSetParentFailFormat, static_cast<unsigned>(reply.status));
  return 0;
}

int CCommandTarget::Unload() {
  LogF(kWillUnloadFormat, (const char*)m_name);
  if (!m_module.IsLoaded()) {
    Log(kNotLoadedLine);
    return 0;
  }
  DWORD error = m_module.Free();
  if (error == ERROR_SUCCESS) {
    Log(kUnloadedLine);
    return 1;
  }
  CSystemErrorText text(error);
  LogF(kUnloadErrorFormat, static_cast<unsigned>(error), static_cast<int>(error), text.Get());
  Log(kNotLoadedLine);
  return 0;
}

int CCommandTarget::Send(CCommandPacket* request, CCommandPacket* reply) {
  LogF(kSendToFormat, (const char*)m_name);
  // This only presets the answer, and the request still goes on below. If the child then writes
  // nothing, the caller reads "not executed".
  if (reply->command == ZEP_CMD_NONE) {
    FillReply(reply, ZEP_STATUS_NOT_EXECUTED, 0, nullptr, 0, "");
    Log(kCommandNoneLine);
  }
  if (m_module.IsLoaded()) {
    // Looked up again for every packet, so no pointer into the library is left over after Unload.
    ZEP_SENDCOMMAND entry = reinterpret_cast<ZEP_SENDCOMMAND>(m_module.Lookup("SendCommand"));
    if (entry != nullptr) {
      LogF(kSendCommandFormat, static_cast<unsigned>(request->command));
      return entry(request, reply);
    }
    FillReply(reply, ZEP_STATUS_NO_ENTRY_POINT, 0, nullptr, 0, m_name);
    Log(kNoEntryPointLine);
    return ZEP_STATUS_NO_ENTRY_POINT;
  }
  int result = ZEP_STATUS_NOT_FOUND;
  // Without a library the answer is NOT_FOUND, which lets the list ask its next record, unless the
  // request names this very record. strncmp stops after ZEP_TARGET_SIZE characters, so a longer
  // name could agree on its first part alone; the length test keeps such a name from matching.
  if (strncmp(m_name, request->target, ZEP_TARGET_SIZE) == 0 && m_name.GetLength() < ZEP_TARGET_SIZE) {
    Log(kTargetNotLoadedLine);
    result = ZEP_STATUS_NOT_LOADED;
  }
  FillReply(reply, result, 0, nullptr, 0, m_name);
  return result;
}
