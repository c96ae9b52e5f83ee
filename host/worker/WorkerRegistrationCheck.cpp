#include "host/worker/WorkerRegistrationCheck.h"

#include "host/services/RunIdentity.h"
#include "host/services/RunReporter.h"
#include "host/worker/CrashNames.h"
#include "host/worker/WorkerProcess.h"

namespace {

// The words for a library blamed while no step of its own had begun.
const char kBeforeItsCheck[] = "before its check began";

// One worker's run over the subjects from first on: which subject it is at and in which step.
// Each step, and the wait for the next one, has the same time allowed.
class CCheckRun {
public:
  CCheckRun(size_t first, double timeoutSeconds, std::vector<LibraryCheck>& checks)
      : m_first(first), m_current(first), m_done(first), m_timeoutSeconds(timeoutSeconds), m_checks(checks) {}

  // Runs the worker to its end; returns the index of the subject to go on with.
  size_t Run(CWorkerProcess& worker, CRunReporter& reporter) {
    worker.SetDeadline(Deadline());
    FrameView frame;
    std::string violation;
    for (;;) {
      CWorkerProcess::Read read = worker.Next(&frame);
      TakeErrorLines(worker, reporter);
      if (read == CWorkerProcess::Read::kEnded) break;
      if (read == CWorkerProcess::Read::kViolation || !Take(frame, &violation)) {
        if (violation.empty()) violation = worker.Violation();
        worker.Kill();
        break;
      }
      if (m_done == m_checks.size()) {
        // Everything is said: how the worker ends (a library's detach that hangs at its exit)
        // changes nothing of the checks.
        worker.Kill();
        break;
      }
      if (frame.type == static_cast<uint32_t>(FrameType::kCheckStep) ||
          frame.type == static_cast<uint32_t>(FrameType::kCheckDone)) {
        worker.SetDeadline(Deadline());
      }
    }
    TakeErrorLines(worker, reporter);
    if (m_done == m_checks.size()) return m_done;
    size_t blamed = m_stepRunning ? m_current : m_done;
    std::string how = !violation.empty() ? "protocol violation: " + violation
                      : worker.TimedOut() ? TimeoutOutcome(m_timeoutSeconds)
                                          : CrashOutcome(m_crashReported ? m_crashCode : worker.ExitCode());
    m_checks[blamed].ended = how + " " + (m_stepRunning ? m_step : std::string(kBeforeItsCheck));
    return blamed + 1;
  }

private:
  // Takes one frame; false with *violation when it is none that a check's worker sends where it
  // came: a step or a finding only for the subject being checked or the next one.
  bool Take(const FrameView& frame, std::string* violation) {
    CFrameReader in(frame.payload, frame.length);
    uint32_t index = 0;
    switch (static_cast<FrameType>(frame.type)) {
      case FrameType::kCheckStep: {
        std::string step;
        if (!in.Word(&index) || !in.Text(&step) || !in.Done()) break;
        if (!Expected(index)) return Unexpected(frame, index, violation);
        m_step = step;
        m_current = m_first + index;
        m_stepRunning = true;
        return true;
      }
      case FrameType::kCheckDone: {
        LibraryCheck check;
        if (!in.Word(&index) || !DecodeLibraryCheck(in, &check) || !in.Done()) break;
        if (!Expected(index)) return Unexpected(frame, index, violation);
        m_checks[m_first + index] = check;
        m_done = m_first + index + 1;
        m_current = m_done;
        m_stepRunning = false;
        return true;
      }
      case FrameType::kCrash: {
        WorkerCrash crash;
        if (!DecodeCrash(frame.payload, frame.length, &crash)) break;
        m_crashReported = true;
        m_crashCode = crash.code;
        return true;
      }
      default:
        *violation = "a " + FrameTypeName(frame.type) + " in a registration check";
        return false;
    }
    *violation = "a malformed " + FrameTypeName(frame.type);
    return false;
  }

  // The subject being checked, or the next one when the last was done.
  bool Expected(uint32_t index) const {
    size_t subject = m_first + static_cast<size_t>(index);
    return index < m_checks.size() && subject < m_checks.size() && (subject == m_current || subject == m_done);
  }

  bool Unexpected(const FrameView& frame, uint32_t index, std::string* violation) const {
    *violation = "a " + FrameTypeName(frame.type) + " of library " + std::to_string(index) + " out of its order";
    return false;
  }

  void TakeErrorLines(CWorkerProcess& worker, CRunReporter& reporter) {
    uint64_t dropped = 0;
    std::vector<std::string> lines = worker.TakeErrorLines(&dropped);
    if (dropped > 0) reporter.OnWorkerOutput("(" + std::to_string(dropped) + " bytes of the standard error dropped)");
    for (const std::string& line : lines) reporter.OnWorkerOutput(line);
  }

  int64_t Deadline() const { return SteadyMicroseconds() + static_cast<int64_t>(m_timeoutSeconds * 1e6); }

  size_t m_first;    // the worker's first subject: the frames count from it
  size_t m_current;  // the subject whose step runs
  size_t m_done;     // the subjects before this one are done
  double m_timeoutSeconds;
  std::vector<LibraryCheck>& m_checks;
  std::string m_step;
  bool m_stepRunning = false;
  uint32_t m_crashCode = 0;
  bool m_crashReported = false;
};

}  // namespace

bool CheckInWorkers(const std::vector<CheckSubject>& subjects, double stepTimeoutSeconds, CRunReporter& reporter,
                    std::vector<LibraryCheck>* checks, std::string* error) {
  checks->assign(subjects.size(), LibraryCheck());
  size_t next = 0;
  while (next < subjects.size()) {
    WorkerRequest request;
    request.task = WorkerTask::kCheckRegistration;
    request.subjects = EncodeCheckSubjects(std::vector<CheckSubject>(subjects.begin() + next, subjects.end()));
    CWorkerProcess worker;
    if (!worker.Start(request, error)) return false;
    size_t resume = CCheckRun(next, stepTimeoutSeconds, *checks).Run(worker, reporter);
    next = resume;
  }
  return true;
}
