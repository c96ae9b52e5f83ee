#include "host/worker/WorkerCollection.h"

#include "host/output/ArchivedRecords.h"
#include "host/output/Categories.h"
#include "host/output/ResultArchive.h"
#include "host/services/RunIdentity.h"
#include "host/services/RunReporter.h"
#include "host/worker/CrashNames.h"
#include "host/worker/WorkerProcess.h"
#include "veldrask/CommandPacket.h"
#include "veldrask/SysInfoResult.h"

namespace {

// How one worker ended.
struct WorkerEnd {
  enum Kind {
    kCollected,  // the CHECK is over and everything it collected was sent
    kReleased,   // CLEAR and FIN are over too, and the worker ended as it should
    kRefused,    // the module refused the collection (reason)
    kDied,       // it died (outcome)
    kTimedOut,   // a step ran too long and the worker was ended (outcome)
  };
  Kind kind = kDied;
  std::string outcome;
  std::string reason;
};

struct CategoryPart {
  std::string records;
  uint32_t count = 0;
};

}  // namespace

// One worker's run, from its start to its end: its frames go to the reporter and the parts.
class CWorkerRun {
public:
  CWorkerRun(CRunReporter& reporter, double entryTimeoutSeconds, CollectedResult* result)
      : m_reporter(reporter), m_timeoutSeconds(entryTimeoutSeconds), m_result(result), m_parts(kSysInfoCategoryCount) {}

  // Takes the worker's frames until its CHECK is over (kCollected, kRefused) or it ended.
  WorkerEnd Collect(CWorkerProcess& worker);
  // Takes the rest, until the worker ended: kReleased, or how it died.
  WorkerEnd Release(CWorkerProcess& worker);

  // Per category index: the records of the categories this run completed, and which they are.
  std::vector<CategoryPart> parts;
  std::vector<bool> done = std::vector<bool>(kSysInfoCategoryCount, false);
  std::vector<CollectedCategory> childAnswer;

private:
  void Take(const WorkerFrame& frame);
  // How a worker whose channel has ended ended.
  WorkerEnd Ended(CWorkerProcess& worker);
  // Restarts the step's deadline when the module moved on to another step.
  void WatchStep(CWorkerProcess& worker);

  CRunReporter& m_reporter;
  double m_timeoutSeconds;
  CollectedResult* m_result;
  std::vector<CategoryPart> m_parts;  // what the running category has sent so far
  bool m_collected = false;
  bool m_released = false;
  int m_status = 0;
  std::string m_reason;
  uint32_t m_crashCode = 0;
  bool m_crashReported = false;
  RunningStep m_step;
};

namespace {

bool SameStep(const RunningStep& a, const RunningStep& b) {
  return a.kind == b.kind && a.row == b.row && a.library == b.library && a.categoryIndex == b.categoryIndex;
}

}  // namespace

void CWorkerRun::WatchStep(CWorkerProcess& worker) {
  const RunningStep& now = m_reporter.Report().Running();
  if (SameStep(now, m_step)) return;
  m_step = now;
  worker.SetDeadline(now.kind == RunningStep::kIdle
                         ? 0
                         : SteadyMicroseconds() + static_cast<int64_t>(m_timeoutSeconds * 1e6));
}

void CWorkerRun::Take(const WorkerFrame& frame) {
  CFrameReader in(frame.payload);
  switch (frame.type) {
    case FrameType::kLog: {
      int64_t at = 0;
      std::string source, text;
      if (in.Long(&at) && in.Text(&source) && in.Text(&text)) m_reporter.OnLogLine(source, text, at);
      break;
    }
    case FrameType::kProgress: {
      uint32_t total = 0, step = 0;
      std::string text, detail;
      if (in.Word(&total) && in.Word(&step) && in.Text(&text) && in.Text(&detail)) {
        m_reporter.OnProgress(static_cast<int32_t>(total), static_cast<int32_t>(step), text, detail);
      }
      break;
    }
    case FrameType::kNote: {
      std::string text;
      if (in.Text(&text)) m_reporter.OnProblem(text);
      break;
    }
    case FrameType::kModule: {
      ResultIdentity& identity = m_result->identity;
      in.Text(&identity.moduleName);
      in.Text(&identity.moduleVersion);
      in.Text(&identity.moduleDescription);
      break;
    }
    case FrameType::kEntryRecords: {
      uint32_t category = 0, count = 0;
      std::string dropped;
      if (!in.Word(&category) || !in.Word(&count) || !in.Text(&dropped) || category >= kSysInfoCategoryCount) break;
      m_parts[category].records += in.Rest();
      m_parts[category].count += count;
      m_reporter.Report().SetLastEntryRecords(static_cast<long>(count));
      if (!dropped.empty()) m_reporter.Report().FailLastEntry("records dropped: " + dropped);
      break;
    }
    case FrameType::kCategoryDone: {
      uint32_t category = 0;
      if (!in.Word(&category) || category >= kSysInfoCategoryCount) break;
      parts[category] = std::move(m_parts[category]);
      m_parts[category] = CategoryPart();
      done[category] = true;
      break;
    }
    case FrameType::kChildAnswer: {
      uint32_t count = 0;
      in.Word(&count);
      std::string bytes = in.Rest();
      CArchiveCursor cursor(bytes);
      for (uint32_t i = 0; i < count; ++i) {
        CollectedCategory category;
        if (!ReadArchivedCategory(cursor, &category)) break;
        childAnswer.push_back(std::move(category));
      }
      break;
    }
    case FrameType::kCollected: {
      uint32_t status = 0;
      in.Word(&status);
      in.Text(&m_reason);
      m_status = static_cast<int32_t>(status);
      m_collected = true;
      break;
    }
    case FrameType::kReleased:
      m_released = true;
      break;
    case FrameType::kCrash:
      m_crashReported = in.Word(&m_crashCode);
      break;
    case FrameType::kCheckStep:
    case FrameType::kCheckDone:
      break;  // a registration check's, not a collection's
  }
}

WorkerEnd CWorkerRun::Collect(CWorkerProcess& worker) {
  parts.assign(kSysInfoCategoryCount, CategoryPart());
  WorkerEnd end;
  WorkerFrame frame;
  while (!m_collected && worker.Next(&frame)) {
    Take(frame);
    WatchStep(worker);
    if (frame.type == FrameType::kLog) {
      for (const std::string& line : worker.TakeErrorLines()) m_reporter.OnWorkerOutput(line);
    }
  }
  if (m_collected) {
    end.kind = m_status == ZEP_STATUS_SUCCESS ? WorkerEnd::kCollected : WorkerEnd::kRefused;
    end.reason = m_reason.empty() ? "the collection was refused (status " + std::to_string(m_status) + ")" : m_reason;
    return end;
  }
  return Ended(worker);
}

WorkerEnd CWorkerRun::Release(CWorkerProcess& worker) {
  worker.SetDeadline(SteadyMicroseconds() + static_cast<int64_t>(m_timeoutSeconds * 1e6));
  WorkerFrame frame;
  while (!m_released && worker.Next(&frame)) {
    Take(frame);
    if (frame.type == FrameType::kLog) {
      for (const std::string& line : worker.TakeErrorLines()) m_reporter.OnWorkerOutput(line);
    }
  }
  if (m_released) {
    // Everything is said; the worker's own ending (its libraries' detach) is not waited for.
    for (const std::string& line : worker.TakeErrorLines()) m_reporter.OnWorkerOutput(line);
    worker.LetEnd();
    WorkerEnd end;
    end.kind = WorkerEnd::kReleased;
    return end;
  }
  return Ended(worker);
}

WorkerEnd CWorkerRun::Ended(CWorkerProcess& worker) {
  for (const std::string& line : worker.TakeErrorLines()) m_reporter.OnWorkerOutput(line);
  WorkerEnd end;
  if (worker.TimedOut()) {
    end.kind = WorkerEnd::kTimedOut;
    end.outcome = TimeoutOutcome(m_timeoutSeconds);
  } else {
    end.kind = WorkerEnd::kDied;
    end.outcome = CrashOutcome(m_crashReported ? m_crashCode : worker.ExitCode());
  }
  return end;
}

namespace {

bool AlreadyExcluded(const std::vector<ExcludedEntry>& excluded, const ExcludedEntry& entry) {
  for (const ExcludedEntry& e : excluded) {
    if (e.library == entry.library && e.entryClass == entry.entryClass && e.entryName == entry.entryName) return true;
  }
  return false;
}

uint32_t MaskOf(const std::vector<bool>& done, uint32_t selected) {
  uint32_t mask = 0;
  for (int i = 0; i < kSysInfoCategoryCount; ++i) {
    if (IsCategorySelected(selected, i) && !done[i]) mask |= kSysInfoCategories[i].classId;
  }
  return mask;
}

// The step that a dead worker was running, ended with outcome; what the next worker must leave
// out to get past it. False when no entry or library can be blamed.
bool BlameRunningStep(CRunReporter& reporter, const std::string& outcome, ExcludedEntry* blamed) {
  RunningStep step = reporter.Report().Running();
  if (step.kind == RunningStep::kEntry) {
    *blamed = {step.library, kSysInfoCategories[step.categoryIndex].name, step.entry};
    reporter.Report().EndRunningStep(outcome, SteadyMicroseconds());
    reporter.Report().DiscardCategoryRows(step.categoryIndex, step.row);
    return true;
  }
  if (step.kind == RunningStep::kRegistration && !step.library.empty()) {
    *blamed = {step.library, std::string(), std::string()};
    reporter.Report().EndRunningStep(outcome, SteadyMicroseconds());
    return true;
  }
  return false;
}

}  // namespace

CWorkerCollection::CWorkerCollection(CRunReporter& reporter, double entryTimeoutSeconds)
    : m_reporter(reporter), m_timeoutSeconds(entryTimeoutSeconds) {}

CWorkerCollection::~CWorkerCollection() = default;

bool CWorkerCollection::Collect(const WorkerRequest& base, CollectedResult* result, std::string* error) {
  std::vector<CategoryPart> collected(kSysInfoCategoryCount);
  std::vector<bool> done(kSysInfoCategoryCount, false);
  WorkerRequest request = base;
  for (;;) {
    request.mask = MaskOf(done, base.mask);
    if (request.mask == 0) break;
    m_worker.reset(new CWorkerProcess);
    if (!m_worker->Start(request, error)) return false;
    m_run.reset(new CWorkerRun(m_reporter, m_timeoutSeconds, result));
    WorkerEnd end = m_run->Collect(*m_worker);
    for (int i = 0; i < kSysInfoCategoryCount; ++i) {
      if (!m_run->done[i]) continue;
      collected[i] = std::move(m_run->parts[i]);
      done[i] = true;
    }
    if (end.kind == WorkerEnd::kRefused) {
      *error = end.reason;
      return false;
    }
    if (end.kind == WorkerEnd::kCollected) break;
    m_run.reset();
    ExcludedEntry blamed;
    if (!BlameRunningStep(m_reporter, end.outcome, &blamed) || AlreadyExcluded(request.excluded, blamed)) {
      // Nothing to leave out: a next worker would end the same way.
      m_reporter.Warn("the worker ended while no add-on entry ran (" + end.outcome +
                      "); the categories not collected are left empty");
      m_reporter.Report().AddRow({"", "", "ZEP_CMD_VELDRASK_CHECK", "", end.outcome, 0, 0, 0});
      break;
    }
    request.excluded.push_back(blamed);
  }
  m_reporter.Progress().Finish();
  for (int i = 0; i < kSysInfoCategoryCount; ++i) {
    if (!IsCategorySelected(base.mask, i)) continue;
    CollectedCategory category;
    category.name = kSysInfoCategories[i].name;
    category.classId = kSysInfoCategories[i].classId;
    category.records = std::move(collected[i].records);
    category.recordCount = collected[i].count;
    result->categories.push_back(std::move(category));
  }
  return true;
}

bool CWorkerCollection::Check(const WorkerRequest& request, CollectedResult* result, bool* answered,
                              std::string* error) {
  m_worker.reset(new CWorkerProcess);
  if (!m_worker->Start(request, error)) return false;
  m_run.reset(new CWorkerRun(m_reporter, m_timeoutSeconds, result));
  WorkerEnd end = m_run->Collect(*m_worker);
  if (end.kind == WorkerEnd::kRefused) {
    *error = end.reason;
    return false;
  }
  if (end.kind == WorkerEnd::kDied || end.kind == WorkerEnd::kTimedOut) {
    m_run.reset();
    ExcludedEntry ignored;
    if (!BlameRunningStep(m_reporter, end.outcome, &ignored)) {
      *error = "the worker ended while no child ran (" + end.outcome + ")";
      return false;
    }
    *answered = false;
    return true;
  }
  *answered = !m_run->childAnswer.empty();
  result->categories = std::move(m_run->childAnswer);
  return true;
}

bool CWorkerCollection::Release() {
  if (m_run == nullptr) return true;
  WorkerEnd end = m_run->Release(*m_worker);
  m_run.reset();
  m_worker.reset();
  if (end.kind == WorkerEnd::kReleased) return true;
  m_reporter.Warn("the worker ended while the module released the add-ons and children: " + end.outcome);
  return false;
}
