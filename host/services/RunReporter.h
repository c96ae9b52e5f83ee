// What the host does with a run's log lines, progress reports and notes: the log file, the
// entry report, the progress display and, with --verbose, the log lines shown live. Safe to
// call from several threads: an add-on's threads log through the module too.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "host/services/CollectionObserver.h"
#include "host/services/EntryReport.h"
#include "host/services/LogWriter.h"
#include "host/services/ProgressDisplay.h"
#include "veldrask/win32/CriticalSection.h"

class CRunReporter : public CCollectionObserver {
public:
  // quiet: no progress and no notes; verbose: log lines shown as they arrive.
  CRunReporter(bool quiet, bool verbose);
  CRunReporter(const CRunReporter&) = delete;
  CRunReporter& operator=(const CRunReporter&) = delete;

  // Starts writing the log lines to path. False with a one-line reason.
  bool OpenLog(const std::string& path, std::string* error);
  // True when the log file is written whole so far; *error says why not.
  bool LogWritten(std::string* error) const { return m_log.Written(error); }

  // A log line of the module in this process: the module's own lines feed the entry report.
  void OnLogLine(const std::string& source, const std::string& text, int64_t at) override;
  void OnProgress(int total, int step, const std::string& text, const std::string& detail) override;
  // A log line or a progress report that a worker sent: logged and shown, not reported (the
  // worker says its steps itself).
  void ShowLogLine(const std::string& source, const std::string& text);
  void ShowProgress(int total, int step, const std::string& text, const std::string& detail);
  // Said like a warning: a problem is said also when quiet.
  void OnProblem(const std::string& utf8Line) override;
  // A line of the host's own that is not a problem: shown unless quiet, kept in the log.
  void Note(const std::string& utf8Line);
  // A line that a worker process wrote on its standard error (the system's or an add-on's own
  // words): kept in the log only, so that nothing of a worker reaches the host's output.
  void OnWorkerOutput(const std::string& line);
  // A warning of the host's own: said on standard error even when quiet, kept in the log.
  void Warn(const std::string& utf8Line);
  // Warnings go to sayWarning instead of standard error (the agent's log says them).
  void SayWarningsWith(std::function<void(const std::string& utf8Line)> sayWarning) {
    m_sayWarning = std::move(sayWarning);
  }

  CEntryReport& Report() { return m_report; }
  CProgressDisplay& Progress() { return m_progress; }

private:
  CLogWriter m_log;
  CProgressDisplay m_progress;
  CEntryReport m_report;
  bool m_verbose;
  CCriticalSection m_lock;
  std::function<void(const std::string&)> m_sayWarning;
  std::set<std::string> m_refusals;  // the refused commands of children said so far
};
