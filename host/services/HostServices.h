// What the host does with the records that reach its parent entry: log lines and progress
// reports go to the observer, "&PARENT" requests to MORLAPEX are answered from the machine.
#pragma once

#include <string>

#include "veldrask/CommandPacket.h"

class CCollectionObserver;
class CWmiService;

// The name under which the host answers requests to the core module.
extern const char kMorlapexName[];
// The sibling module that the host does not have.
extern const char kOvspmgrName[];

class CHostServices {
public:
  CHostServices(CCollectionObserver& observer, CWmiService& wmi) : m_observer(observer), m_wmi(wmi) {}
  CHostServices(const CHostServices&) = delete;
  CHostServices& operator=(const CHostServices&) = delete;

  // The parent entry's work: "&WRITELOG" records are logged, "&PARENT" wrappers answered.
  int Receive(CCommandPacket* request, CCommandPacket* reply);
  // A problem of a service the host answers, for the observer.
  void Note(const std::string& utf8Line);

private:
  void OnLogRecord(const CCommandPacket& record);
  // Answers the record inside a wrapper; relays are followed up to a fixed depth.
  int AnswerInner(CCommandPacket* inner, CCommandPacket* reply, int depth);
  int AnswerProgress(const CCommandPacket& request, CCommandPacket* reply);

  CCollectionObserver& m_observer;
  CWmiService& m_wmi;
};

// The host's parent entry, for ZEP_CMD_SET_PENTRY: hands every record to the services installed
// with InstallHostServices (null: every record is answered ZEP_STATUS_NOT_FOUND).
int HostParentEntry(CCommandPacket* request, CCommandPacket* reply);
void InstallHostServices(CHostServices* services);
