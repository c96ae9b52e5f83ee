// The module's children, read once from the registry under the module's own key, in registry
// order. The list owns its CCommandTarget records.
#pragma once

#include "classlib/ObList.h"
#include "classlib/String.h"
#include "targets/CommandTarget.h"

// Writes "Software\Orvane\Sorvelin\CMModule\<moduleName>" into buffer, cut to size - 1
// characters and terminated. Returns 1.
int BuildModuleKeyPath(const char* moduleName, char* buffer, int size);

class CCommandTargetList : public CObject {
public:
  CCommandTargetList() : m_targets(10) {}
  // Destroys every record; a record still loaded is logged and its library left loaded.
  ~CCommandTargetList() override;

  void SetModuleName(const char* moduleName);
  // Appends one record per value of the child list key; returns the number added.
  int ReadRegistry();
  // Counts of records that Load (Unload) returned 1 for.
  int LoadAll(ZEP_SENDCOMMAND parentEntry);
  int UnloadAll();
  // 1 when the record of that name was loaded (unloaded) by this call, else 0.
  int LoadTarget(ZEP_SENDCOMMAND parentEntry, const char* name);
  int UnloadTarget(const char* name);
  // Offers the records to the children in order until one answers other than 2.
  int SendToTargets(CCommandPacket* request, CCommandPacket* reply);

  int GetCount() const { return m_targets.GetCount(); }
  // Copy of the name at index, or the empty string.
  CString GetNameAt(int index) const;
  POSITION GetHeadPosition() const { return m_targets.GetHeadPosition(); }
  CCommandTarget* GetNext(POSITION& position) const {
    return static_cast<CCommandTarget*>(m_targets.GetNext(position));
  }

private:
  CObList m_targets;
  CString m_keyPath;
};
