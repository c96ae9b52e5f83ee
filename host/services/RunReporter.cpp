#include "host/services/RunReporter.h"

#include "host/output/ConsoleOutput.h"
#include "host/output/TextCodec.h"
#include "host/services/RefusedCommand.h"

namespace {
const char kHostSource[] = "veldrask-host";
}  // namespace


CRunReporter::CRunReporter(bool quiet, bool verbose)
    : m_progress(StdErr(), CProgressDisplay::ModeFor(StdErr(), quiet)), m_verbose(verbose && !quiet) {}

bool CRunReporter::OpenLog(const std::string& path, std::string* error) { return m_log.Open(path, error); }

void CRunReporter::OnLogLine(const std::string& source, const std::string& text, int64_t at) {
  m_log.Write(source.c_str(), text.c_str());
  m_report.OnLogLine(text.c_str(), at);
  if (m_verbose) m_progress.Note(ToUtf8("[" + source + "] " + text, AnsiCodePage()));
  std::string refused = RefusedCommandProblem(source, text);
  if (!refused.empty() && m_refusals.insert(refused).second) Warn(refused);  // once per child and command
}

void CRunReporter::OnProgress(int total, int step, const std::string& text, const std::string& detail) {
  m_report.OnProgress(total, step, text, detail);
  m_progress.OnReport(total, step, text, detail);
}

void CRunReporter::OnProblem(const std::string& utf8Line) { Warn(utf8Line); }

void CRunReporter::Note(const std::string& utf8Line) {
  m_log.Write(kHostSource, utf8Line.c_str());
  m_progress.Note("veldrask-host: " + utf8Line);
}

void CRunReporter::OnWorkerOutput(const std::string& line) {
  m_log.Write("worker", line.c_str());
  if (m_verbose) m_progress.Note("[worker] " + ToUtf8(line, AnsiCodePage()));
}

void CRunReporter::Warn(const std::string& utf8Line) {
  m_log.Write(kHostSource, utf8Line.c_str());
  if (m_sayWarning) {
    m_sayWarning(utf8Line);
  } else {
    m_progress.Warn("veldrask-host: " + utf8Line);
  }
}
