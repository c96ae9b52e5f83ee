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
    WorkerFrame frame;
    while (worker.Next(&frame)) {
      for (const std::string& line : worker.TakeErrorLines()) reporter.OnWorkerOutput(line);
      if (Take(frame)) worker.SetDeadline(Deadline());
    }
    for (const std::string& line : worker.TakeErrorLines()) reporter.OnWorkerOutput(line);
    if (!worker.TimedOut() && !m_stepRunning && m_done == m_checks.size()) return m_done;
    size_t blamed = m_stepRunning ? m_current : m_done;
    std::string how = worker.TimedOut() ? TimeoutOutcome(m_timeoutSeconds)
                                        : CrashOutcome(m_crashReported ? m_crashCode : worker.ExitCode());
    m_checks[blamed].ended = how + " " + (m_stepRunning ? m_step : std::string(kBeforeItsCheck));
    return blamed + 1;
  }

private:
  // Takes one frame; true when a step began or ended, which starts the time allowed anew.
  bool Take(const WorkerFrame& frame) {
    CFrameReader in(frame.payload);
    uint32_t index = 0;
    switch (frame.type) {
      case FrameType::kCheckStep:
        if (!in.Word(&index) || !in.Text(&m_step) || m_first + index >= m_checks.size()) return false;
        m_current = m_first + index;
        m_stepRunning = true;
        return true;
      case FrameType::kCheckDone: {
        LibraryCheck check;
        if (!in.Word(&index) || m_first + index >= m_checks.size() || !DecodeLibraryCheck(in, &check)) return false;
        m_checks[m_first + index] = check;
        m_done = m_first + index + 1;
        m_stepRunning = false;
        return true;
      }
      case FrameType::kCrash:
        m_crashReported = in.Word(&m_crashCode);
        return false;
      default:
        return false;  // the frames of a collection
    }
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
