// One child command target: its name, the path of its library and, while loaded, the library.
#pragma once

#include "classlib/Object.h"
#include "classlib/String.h"
#include "veldrask/CommandPacket.h"
#include "veldrask/win32/KeptLibrary.h"

class CCommandTarget : public CObject {
public:
  CCommandTarget() = default;
  // Leaves a loaded library loaded; the list reports such records when it is destroyed.
  ~CCommandTarget() override = default;

  // Registers path and name once, on an empty record: 1 registered, 0 refused.
  int SetTarget(const char* path, const char* name);
  // Loads the library and installs parentEntry in the child: 1 when loaded and accepted.
  int Load(ZEP_SENDCOMMAND parentEntry);
  // Frees the library: 1 freed, 0 not loaded or FreeLibrary failed (then it stays loaded).
  int Unload();
  // Passes the records to the child's SendCommand, or answers 2, 9 or 10 itself.
  int Send(CCommandPacket* request, CCommandPacket* reply);

  HMODULE IsLoaded() const { return m_module.Get(); }
  CString GetName() const { return m_name; }
  CString GetPath() const { return m_path; }

private:
  CKeptLibrary m_module;
  CString m_name;
  CString m_path;
};
