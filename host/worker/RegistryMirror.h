// The module's view of the add-on registration, for one worker process. After a library or an
// entry brought a worker down, the next worker shows the module a copy of the add-on key without
// it: the copy lives in a volatile key of the current user, and HKEY_LOCAL_MACHINE points at it
// for this process only while the module opens the add-on key (RegOverridePredefKey). The
// module reads everything else below the key through the handle it opened, so no other read of
// the machine's registry, the add-ons' own included, ever sees the copy.
#pragma once

#include <string>
#include <vector>

#include "host/services/AddOnRegistration.h"
#include "host/worker/WorkerProtocol.h"
#include "veldrask/win32/RegistryKey.h"

class CRegistryMirror {
public:
  CRegistryMirror() = default;
  // Deletes the copy and gives HKEY_LOCAL_MACHINE back.
  ~CRegistryMirror();
  CRegistryMirror(const CRegistryMirror&) = delete;
  CRegistryMirror& operator=(const CRegistryMirror&) = delete;

  // A view that holds no add-on key at all. False with a one-line reason.
  bool CreateEmpty(std::string* error);
  // A view of the machine's add-on key without the excluded libraries and entries.
  bool CreateWithout(const std::vector<ExcludedEntry>& excluded, std::string* error);
  // Points HKEY_LOCAL_MACHINE of this process at the view, or back at the machine's.
  void Apply();
  void Remove();
  bool Applied() const { return m_applied; }

private:
  bool CreateRoot(std::string* error);

  std::string m_rootPath;  // below HKEY_CURRENT_USER
  CRegistryKey m_root;
  bool m_applied = false;
};
