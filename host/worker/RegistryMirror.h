// The module's view of the registration, for one worker process. After a library, an entry or a
// child brought a worker down, the next worker shows the module a copy of the add-on key and of
// the child list key without it: the copy lives in a volatile key of the current user, and
// HKEY_LOCAL_MACHINE points at it for this process only while the module opens one of the two
// keys (RegOverridePredefKey). The module reads everything else below a key through the handle it
// opened, so no other read of the machine's registry, the add-ons' own included, ever sees the
// copy. Which libraries and entries are left out is decided on the registration as the module
// reads it (every value type it takes for text).
#pragma once

#include <string>
#include <vector>

#include "host/worker/WorkerProtocol.h"
#include "veldrask/win32/RegistryKey.h"

class CRegistryMirror {
public:
  CRegistryMirror() = default;
  // Deletes the copy and gives HKEY_LOCAL_MACHINE back.
  ~CRegistryMirror();
  CRegistryMirror(const CRegistryMirror&) = delete;
  CRegistryMirror& operator=(const CRegistryMirror&) = delete;

  // A view that holds no add-on key and no child list key at all, with nothing to create or
  // delete: the key that holds the workers' views. False with a one-line reason.
  bool CreateEmpty(std::string* error);
  // A view of the machine's add-on key and child list key without what is excluded.
  bool CreateWithout(const std::vector<ExcludedEntry>& excluded, std::string* error);
  // Points HKEY_LOCAL_MACHINE of this process at the view, or back at the machine's.
  void Apply();
  void Remove();
  bool Applied() const { return m_applied; }

  // Deletes the view that the worker process processId made, however it ended.
  static void RemoveViewOf(unsigned long processId);
  // Deletes the views of worker processes that no longer run.
  static void RemoveViewsOfEndedProcesses();

private:
  // The view's key, named name below the process's own key.
  bool CreateRoot(const char* name, std::string* error);

  std::string m_rootPath;  // below HKEY_CURRENT_USER
  CRegistryKey m_root;
  bool m_applied = false;
};
