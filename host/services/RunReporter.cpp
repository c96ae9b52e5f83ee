/*
 * Fans each log line, progress report and message out to the log file, the entry report and the
 * display. The On... methods for lines and progress feed the entry report as well, while their
 * Show... counterparts leave it out. m_lock guards these shared parts and is taken again by nested
 * calls on the same thread, so it must stay a recursive lock.
 */
#include "host/services/RunReporter.h"

#include "host/output/ConsoleOutput.h"
#include "host/output/ResultText.h"
#include "host/output/TextCodec.h"
#include "host/services/ModuleSession.h"
#include "host/services/RefusedCommand.h"

namespace {
const char kHostSource[] = "veldrask-host";
}  // namespace


// quiet wins over verbose: with both set, no log lines are shown live.
CRunReporter::CRunReporter(bool quiet, bool verbose)
    : m_progress(StdErr(), CProgressDisplay::ModeFor(StdErr(), quiet)), m_verbose(verbose && !quiet) {}

bool CRunReporter::OpenLog(const std::string& path, std::string* error) { return m_log.Open(path, error); }

void CRunReporter::OnLogLine(const std::string& source, const std::string& text, int64_t at) {
  std::lock_guard<CCriticalSection> hold(m_lock);
  ShowLogLine(source, text);
  // Lines from other sources are logged and shown but do not reach the entry report.
  if (source == kModuleName) m_report.OnLogLine(text.c_str(), at);
}

void CRunReporter::ShowLogLine(const std::string& source, const std::string& text) {
  std::lock_guard<CCriticalSection> hold(m_lock);
  m_log.Write(source.c_str(), text.c_str());
  if (m_verbose) m_progress.Note(PrintableText(ToUtf8("[" + source + "] " + text, AnsiCodePage())));
  std::string refused = RefusedCommandProblem(source, text);
  // insert().second is true only for a text not seen before, so a repeated refusal warns once
  // although each line is logged.
  if (!refused.empty() && m_refusals.insert(refused).second) Warn(refused);  // once per child and command
}

void CRunReporter::OnProgress(int total, int step, const std::string& text, const std::string& detail) {
  std::lock_guard<CCriticalSection> hold(m_lock);
  m_report.OnProgress(total, step, text, detail);
  m_progress.OnReport(total, step, text, detail);
}

void CRunReporter::ShowProgress(int total, int step, const std::string& text, const std::string& detail) {
  std::lock_guard<CCriticalSection> hold(m_lock);
  m_progress.OnReport(total, step, text, detail);
}

void CRunReporter::OnProblem(const std::string& utf8Line) { Warn(utf8Line); }

void CRunReporter::Note(const std::string& utf8Line) {
  std::lock_guard<CCriticalSection> hold(m_lock);
  // The log gets the line even when the display is off and drops it.
  m_log.Write(kHostSource, utf8Line.c_str());
  m_progress.Note("veldrask-host: " + utf8Line);
}

void CRunReporter::OnWorkerOutput(const std::string& line) {
  std::lock_guard<CCriticalSection> hold(m_lock);
  m_log.Write("worker", line.c_str());
}

void CRunReporter::Warn(const std::string& utf8Line) {
  std::lock_guard<CCriticalSection> hold(m_lock);
  m_log.Write(kHostSource, utf8Line.c_str());
  if (m_sayWarning) {
    // Runs with m_lock held: a callback that waits for another thread which is itself reporting
    // would deadlock.
    m_sayWarning(utf8Line);
  } else {
    m_progress.Warn("veldrask-host: " + utf8Line);
  }
}
