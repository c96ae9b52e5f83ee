// The module's children, read once from the registry under the module's own key, in registry
// order. The list owns its CCommandTarget records.
#pragma once

#include <atomic>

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

  // Marks a walk over the records for its lifetime. While one runs, the children's code is
  // called from inside the loop, and whatever destroys or rebuilds the list (FIN, INIT, CLEAR)
  // is refused (RefuseWhileWalked). Walks nest.
  class CWalk {
  public:
    explicit CWalk(CCommandTargetList& list) : m_list(list), m_outer(list.m_visited) { ++list.m_walks; }
    ~CWalk() {
      m_list.m_visited = m_outer;
      --m_list.m_walks;
    }
    CWalk(const CWalk&) = delete;
    CWalk& operator=(const CWalk&) = delete;
    // The record whose child the walk calls next; returns it.
    CCommandTarget* Visit(CCommandTarget* target) {
      m_list.m_visited = target;
      return target;
    }

  private:
    CCommandTargetList& m_list;
    CCommandTarget* m_outer;
  };

  bool IsWalked() const { return m_walks > 0; }
  // The name of the record that the innermost walk visits; empty before its first visit.
  CString VisitedName() const;

private:
  CObList m_targets;
  CString m_keyPath;
  std::atomic<int> m_walks{0};
  std::atomic<CCommandTarget*> m_visited{nullptr};
};

// For FIN, INIT and CLEAR (command: its name in the log): while a walk of list runs, logs
// "  ERROR : <command> REFUSED WHILE COMMAND TARGET (<name>) RUNS" and returns true; the caller
// then answers ZEP_STATUS_NOT_EXECUTED and changes nothing. False without a list or a walk.
bool RefuseWhileWalked(const CCommandTargetList* list, const char* command);
