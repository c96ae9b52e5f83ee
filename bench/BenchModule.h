// VELDRASK.dll as the collection figures drive it: loaded from the benchmark's folder, with a
// parent entry that answers nothing and collections without pauses, initialised for the figures
// and finished afterwards.
#pragma once

#include <stdint.h>

#include "veldrask/CommandPacket.h"
#include "veldrask/win32/WinApi.h"

class CBenchModule {
public:
  // Sets the collection pauses to 0 ms, loads the module, installs the parent entry and sends INIT.
  CBenchModule();
  // Sends FIN and frees the module.
  ~CBenchModule();
  CBenchModule(const CBenchModule&) = delete;
  CBenchModule& operator=(const CBenchModule&) = delete;

  bool IsLoaded() const { return m_send != nullptr; }
  // Sends command to VELDRASK with status and value; the reply's value.
  uintptr_t Command(uint32_t command, int32_t status = 0, uintptr_t value = 0);

private:
  HMODULE m_handle;
  ZEP_SENDCOMMAND m_send;
};
