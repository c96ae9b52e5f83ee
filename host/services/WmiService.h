// MORLAPEX's WMI service (ZEP_CMD_MORLAPEX_WMI). Sub-code in status: 1 the version numbers
// (four 32-bit integers at the start of data: the major, minor and build number of the system
// whose WMI answers, and its service pack's major number); 2 a query: value is the address of a
// CStringArray holding the class, the property list ("*" for all) and further WQL conditions;
// the answer's value is a CSysInfoData tree (name = class, value = the WQL text; one child per
// instance, named by the class with its number from 1 as value; one grandchild per property).
// Answered trees belong to the host and stay valid until it exits. Answers requests from
// several threads at once, as the add-on contract allows.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "veldrask/CommandPacket.h"

class CSysInfoData;
class CHostServices;

class CWmiService {
public:
  explicit CWmiService(unsigned long timeoutMs) : m_timeoutMs(timeoutMs) {}
  ~CWmiService();
  CWmiService(const CWmiService&) = delete;
  CWmiService& operator=(const CWmiService&) = delete;

  // Where failures are reported (a note each); may stay unset.
  void SetServices(CHostServices* services) { m_services = services; }
  // Statuses: 0 answered; 3 the query failed or timed out (the reason is noted); 0x7fffffff an
  // unknown sub-code or a query without class and property list. The reply is written always.
  int Answer(const CCommandPacket& request, CCommandPacket* reply);

private:
  int AnswerVersion(CCommandPacket* reply);
  int AnswerQuery(const CCommandPacket& request, CCommandPacket* reply);
  int Fail(int status, const std::string& reason, CCommandPacket* reply);

  unsigned long m_timeoutMs;
  CHostServices* m_services = nullptr;
  std::mutex m_lock;                     // of m_answers
  std::vector<CSysInfoData*> m_answers;  // owned
};
