// What the host does with the records that reach its parent entry: log lines go to the log
// writer (and the entry report), "&PARENT" requests to MORLAPEX are answered from the machine.
#pragma once

#include <string>

#include "veldrask/CommandPacket.h"

class CLogWriter;
class CProgressDisplay;
class CEntryReport;
class CWmiService;

// The name under which the host answers requests to the core module.
extern const char kMorlapexName[];
// The sibling module that the host does not have.
extern const char kOvspmgrName[];

class CHostServices {
public:
  CHostServices(CLogWriter& log, CProgressDisplay& progress, CEntryReport& report, CWmiService& wmi, bool verbose)
      : m_log(log), m_progress(progress), m_report(report), m_wmi(wmi), m_verbose(verbose) {}
  CHostServices(const CHostServices&) = delete;
  CHostServices& operator=(const CHostServices&) = delete;

  // The parent entry's work: "&WRITELOG" records are logged, "&PARENT" wrappers answered.
  int Receive(CCommandPacket* request, CCommandPacket* reply);
  // A line of the host's own, shown on standard error (unless quiet) and kept in the log.
  void Note(const std::string& utf8Line);

private:
  void OnLogRecord(const CCommandPacket& record);
  // Answers the record inside a wrapper; relays are followed up to a fixed depth.
  int AnswerInner(CCommandPacket* inner, CCommandPacket* reply, int depth);
  int AnswerProgress(const CCommandPacket& request, CCommandPacket* reply);

  CLogWriter& m_log;
  CProgressDisplay& m_progress;
  CEntryReport& m_report;
  CWmiService& m_wmi;
  bool m_verbose;
};

// The host's parent entry, for ZEP_CMD_SET_PENTRY: hands every record to the services installed
// with InstallHostServices (null: every record is answered ZEP_STATUS_NOT_FOUND).
int HostParentEntry(CCommandPacket* request, CCommandPacket* reply);
void InstallHostServices(CHostServices* services);
