// The system-information manager's part of the module-wide state: what the private commands and
// the class-id enumeration keep from one command to the next. Members are constructed in
// declaration order at load and destroyed in reverse order at unload.
#pragma once

#include <atomic>

#include "classlib/String.h"
#include "core/ClassIdDirectory.h"
#include "sysinfo/ExInfoDllList.h"
#include "veldrask/SysInfoResult.h"

class CCommandTargetList;

struct CSysInfoState {
  // children: the module-wide state's child target list, which INIT creates and FIN destroys.
  explicit CSysInfoState(CCommandTargetList* const& children) : children(children) {}
  CSysInfoState(const CSysInfoState&) = delete;
  CSysInfoState& operator=(const CSysInfoState&) = delete;

  // The module's child target list, read where it is used; null while not initialised.
  CCommandTargetList* const& children;
  CString exePath;
  CClassIdDirectory classIds;
  CExInfoDllList exInfoDlls;
  // Owned: created by the first CHECK, released by CLEAR and FIN.
  SysInfoResult* resultHeader = nullptr;
  // The last item of each chain of the header, so that appending takes constant time.
  SysInfoItem* resultTails[kSysInfoCategoryCount] = {};
  // True while this module's CHECK collects; CLEAR and FIN are refused meanwhile.
  std::atomic<bool> collecting{false};
};
