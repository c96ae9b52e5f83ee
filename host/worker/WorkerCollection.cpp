#include "host/worker/WorkerCollection.h"

#include "host/output/Categories.h"
#include "host/output/ResultText.h"
#include "host/services/RunIdentity.h"
#include "host/services/RunReporter.h"
#include "host/worker/CollectionFrames.h"
#include "host/worker/CrashNames.h"
#include "host/worker/WorkerProcess.h"
#include "veldrask/CommandPacket.h"
#include "veldrask/SysInfoResult.h"

namespace {

const char kProtocolViolation[] = "protocol violation: ";

// The file name of a library's path, for an outcome: "SampleDevInfo.dll".
std::string FileNameOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a crash happened when that is the code of another library than the running step's.
std::string CulpritText(const WorkerCrash& crash) {
  return (crash.mainThread ? " in " : " in a thread of ") + FileNameOf(crash.culprit);
}

// How one worker ended.
struct WorkerEnd {
  enum Kind {
    kCollected,  // the CHECK is over and everything it collected was sent
    kReleased,   // CLEAR and FIN are over too, and the worker ended as it should
    kRefused,    // the module refused the collection (reason)
    kDied,       // it died (outcome)
    kTimedOut,   // a step ran too long and the worker was ended (outcome)
    kViolation,  // it sent what no worker sends and was ended (outcome)
  };
  Kind kind = kDied;
  std::string outcome;
  std::string reason;
};

// What the next worker must leave out, and the row that says why.
struct Blame {
  bool found = false;
  ExcludedEntry excluded;
};

}  // namespace

// One worker's run, from its start to its end: its frames, checked, go to the reporter and
// the parts.
class CWorkerRun : public CCollectionFrameListener {
public:
  CWorkerRun(CRunReporter& reporter, double entryTimeoutSeconds, const WorkerRequest& request,
             CollectedResult* result)
      : m_reporter(reporter), m_timeoutSeconds(entryTimeoutSeconds), m_request(request), m_result(result),
        m_frames(m_request, *this) {}

  // Takes the worker's frames until its CHECK is over (kCollected, kRefused) or it ended.
  WorkerEnd Collect(CWorkerProcess& worker) {
    worker.TimeSteps(m_timeoutSeconds);
    WorkerEnd end = Run(worker, [this] { return m_frames.Collected(); });
    // While the parent writes the result it reads nothing: the worker's steps wait for it.
    worker.TimeSteps(0);
    return end;
  }
  // Takes the rest, until the worker ended: kReleased, or how it ended.
  WorkerEnd Release(CWorkerProcess& worker) {
    worker.TimeSteps(m_timeoutSeconds);
    return Run(worker, [this] { return m_frames.Released(); });
  }

  CCollectionFrames& Frames() { return m_frames; }

  // The step a worker that ended with end was running, and the culprit: its outcome in the
  // report, and what the next worker leaves out. Not found when no add-on's or child's code can
  // be blamed.
  Blame BlameFor(const WorkerEnd& end, CWorkerProcess& worker);

  // The step the worker ran when it ended: from its frames, or the shared record when the
  // record is ahead of them (a step whose frame never came).
  bool StepAtEnd(const WorkerEnd& end, CWorkerProcess& worker, WorkerStep* step, SharedStepRecord* record) {
    bool recorded = true;
    if (end.kind == WorkerEnd::kTimedOut) {
      *record = worker.TimedOutRecord();
    } else {
      recorded = worker.StepRecord(record);
    }
    WorkerStep fromRecord;
    bool recordStep = recorded && StepOfRecord(*record, &fromRecord);
    const WorkerStep* running = m_frames.Running();
    if (end.kind == WorkerEnd::kViolation && running != nullptr) {
      *step = *running;
    } else if (recordStep && (fromRecord.id > m_frames.LastStepId() ||
                              (running != nullptr && fromRecord.id == running->id))) {
      *step = running != nullptr && fromRecord.id == running->id ? *running : fromRecord;
      if (step->kind == StepKind::kNewStyle) step->classId = m_request.classId;
    } else if (running != nullptr && end.kind != WorkerEnd::kTimedOut) {
      *step = *running;
    } else {
      return false;
    }
    if (!recorded || record->id != step->id) *record = SharedStepRecord();
    return true;
  }

private:
  template <class Over>
  WorkerEnd Run(CWorkerProcess& worker, Over over) {
    FrameView frame;
    while (!over()) {
      CWorkerProcess::Read read = worker.Next(&frame);
      if (read == CWorkerProcess::Read::kEnded) return Ended(worker);
      if (read == CWorkerProcess::Read::kViolation) return Violation(worker, worker.Violation());
      if (!m_frames.Take(frame)) {
        worker.Kill();
        return Violation(worker, m_frames.Violation());
      }
      if (frame.type == static_cast<uint32_t>(FrameType::kLog)) TakeErrorLines(worker, false);
    }
    WorkerEnd end;
    if (m_frames.Released()) {
      // Everything is said; the worker's own ending (its libraries' detach) is not waited for.
      TakeErrorLines(worker, false);
      worker.LetEnd();
      end.kind = WorkerEnd::kReleased;
      return end;
    }
    end.kind = m_frames.Status() == ZEP_STATUS_SUCCESS ? WorkerEnd::kCollected : WorkerEnd::kRefused;
    int status = static_cast<int32_t>(m_frames.Status());
    end.reason = m_frames.Reason().empty() ? "the collection was refused (status " + std::to_string(status) + ")"
                                           : m_frames.Reason();
    if (m_frames.HasModule()) {
      m_result->identity.moduleName = m_frames.ModuleName();
      m_result->identity.moduleVersion = m_frames.ModuleVersion();
      m_result->identity.moduleDescription = m_frames.ModuleDescription();
    }
    return end;
  }

  WorkerEnd Violation(CWorkerProcess& worker, const std::string& what) {
    TakeErrorLines(worker, true);
    WorkerEnd end;
    end.kind = WorkerEnd::kViolation;
    end.outcome = kProtocolViolation + what;
    return end;
  }

  // How a worker whose channel has ended ended.
  WorkerEnd Ended(CWorkerProcess& worker) {
    TakeErrorLines(worker, true);
    WorkerEnd end;
    if (worker.TimedOut()) {
      end.kind = WorkerEnd::kTimedOut;
      end.outcome = TimeoutOutcome(m_timeoutSeconds);
    } else {
      end.kind = WorkerEnd::kDied;
      end.outcome = CrashOutcome(m_frames.Crashed() ? m_frames.Crash().code : worker.ExitCode());
    }
    return end;
  }

  // What the worker wrote on its standard error, into the log.
  void TakeErrorLines(CWorkerProcess& worker, bool ended) {
    uint64_t dropped = 0;
    std::vector<std::string> lines = worker.TakeErrorLines(&dropped);
    if (dropped > 0) {
      m_reporter.OnWorkerOutput("(" + std::to_string(dropped) + " bytes of the standard error dropped)");
    }
    for (const std::string& line : lines) m_reporter.OnWorkerOutput(line);
    (void)ended;
  }

  std::string CategoryName(uint32_t index) const override { return kSysInfoCategories[index].name; }
  void OnLog(const std::string& source, const std::string& text, int64_t) override {
    m_reporter.ShowLogLine(source, text);
  }
  void OnProgress(int total, int step, const std::string& text, const std::string& detail) override {
    m_reporter.ShowProgress(total, step, text, detail);
  }
  void OnNote(const std::string& text) override { m_reporter.OnProblem(PrintableText(text)); }

  void OnStepBegin(const WorkerStep& step) override {
    EntryRow row;
    if (step.kind == StepKind::kEntry) {
      row.category = kSysInfoCategories[step.category].name;
      row.library = step.library;
      row.entry = step.entry;
      m_row = m_reporter.Report().AddStepRow(static_cast<int>(step.category), row);
      m_rowOpen = true;
    } else if (step.kind == StepKind::kNewStyle) {
      row.category = "class " + Hex32Text(step.classId);
      row.library = step.library;
      row.entry = step.entry;
      m_row = m_reporter.Report().AddStepRow(-1, row);
      m_rowOpen = true;
    }
  }

  void OnStepEnd(const WorkerStep& step, const StepEnd& end, uint32_t records) override {
    CEntryReport& report = m_reporter.Report();
    if (m_rowOpen) {
      EntryRow& row = report.RowAt(m_row);
      row.outcome = end.outcome;
      if (step.kind == StepKind::kEntry) row.description = end.description;
      row.records = static_cast<long>(records);
      row.milliseconds = static_cast<double>(end.microseconds) / 1000.0;
      row.recordMilliseconds = static_cast<double>(end.recordMicroseconds) / 1000.0;
      m_rowOpen = false;
    } else if (step.kind == StepKind::kRegistration && !end.outcome.empty()) {
      report.AddFailedLibrary(step.library, end.outcome);
    } else if (step.kind == StepKind::kChild && !end.outcome.empty()) {
      report.AddRow({"child", step.library, step.entry, "", end.outcome, 0, 0, 0});
    }
  }

  CRunReporter& m_reporter;
  double m_timeoutSeconds;
  const WorkerRequest& m_request;
  CollectedResult* m_result;
  CCollectionFrames m_frames;
  size_t m_row = 0;  // the open step's row
  bool m_rowOpen = false;
};

Blame CWorkerRun::BlameFor(const WorkerEnd& end, CWorkerProcess& worker) {
  Blame blame;
  CEntryReport& report = m_reporter.Report();
  WorkerStep step;
  SharedStepRecord record = {};
  bool stepKnown = StepAtEnd(end, worker, &step, &record);
  // The time the step ran until it ended: its procedure's call when that began, else the step.
  int64_t since = record.callAt != 0 ? record.callAt : record.startedAt;
  double milliseconds = since > 0 && worker.EndedAt() > since ? static_cast<double>(worker.EndedAt() - since) / 1000.0 : 0;
  const WorkerCrash& crash = m_frames.Crash();
  bool crashed = end.kind == WorkerEnd::kDied && m_frames.Crashed();
  if (crashed && crash.culpritKind != WorkerCrash::Culprit::kNone) {
    bool childCulprit = crash.culpritKind == WorkerCrash::Culprit::kChild;
    bool stepsOwn = stepKnown && crash.mainThread &&
                    (childCulprit ? (step.kind == StepKind::kChild || step.kind == StepKind::kNewStyle) &&
                                        crash.culprit == step.entry
                                  : (step.kind == StepKind::kEntry || step.kind == StepKind::kRegistration) &&
                                        crash.culprit == step.library);
    if (!stepsOwn) {
      // Another library's code failed, or a thread of one: that library is blamed, not the step.
      std::string outcome = end.outcome + CulpritText(crash);
      if (childCulprit) {
        report.AddRow({"child", "", crash.culprit, "", outcome, 0, 0, 0});
        blame.excluded = {ExcludedEntry::Kind::kChild, crash.culprit, "", ""};
      } else {
        report.AddRow({"", crash.culprit, "", "", outcome, 0, 0, 0});
        blame.excluded = {ExcludedEntry::Kind::kLibrary, crash.culprit, "", ""};
      }
      if (m_rowOpen && stepKnown && step.kind == StepKind::kEntry) {
        report.DiscardCategoryRows(static_cast<int>(step.category), static_cast<size_t>(-1));
      }
      m_rowOpen = false;
      blame.found = true;
      return blame;
    }
  }
  if (!stepKnown) return blame;
  switch (step.kind) {
    case StepKind::kEntry: {
      if (!m_rowOpen) {
        // Its frame never came: the shared record names it.
        EntryRow row{kSysInfoCategories[step.category].name, step.library, step.entry, "", "", 0, 0, 0};
        m_row = report.AddStepRow(static_cast<int>(step.category), row);
      }
      EntryRow& row = report.RowAt(m_row);
      row.outcome = end.outcome;
      row.records = 0;
      row.milliseconds = milliseconds;
      row.recordMilliseconds = 0;
      report.DiscardCategoryRows(static_cast<int>(step.category), m_row);
      blame.excluded = {ExcludedEntry::Kind::kEntry, step.library, kSysInfoCategories[step.category].name, step.entry};
      blame.found = true;
      break;
    }
    case StepKind::kRegistration:
      // A library that dies while it is registered has no entry running: its row names it alone.
      report.AddRow({"", step.library, "StartDLL", "", end.outcome, 0, milliseconds, 0});
      blame.excluded = {ExcludedEntry::Kind::kLibrary, step.library, "", ""};
      blame.found = true;
      break;
    case StepKind::kChild:
      report.AddRow({"child", step.library, step.entry, "", end.outcome, 0, milliseconds, 0});
      blame.excluded = {ExcludedEntry::Kind::kChild, step.entry, "", ""};
      blame.found = true;
      break;
    case StepKind::kNewStyle: {
      if (!m_rowOpen) {
        EntryRow row{"class " + Hex32Text(m_request.classId), step.library, step.entry, "", "", 0, 0, 0};
        m_row = report.AddStepRow(-1, row);
      }
      EntryRow& row = report.RowAt(m_row);
      row.outcome = end.outcome;
      row.records = 0;
      row.milliseconds = milliseconds;
      blame.excluded = {ExcludedEntry::Kind::kChild, step.entry, "", ""};
      blame.found = true;
      break;
    }
    case StepKind::kIdle:
    case StepKind::kInit:
    case StepKind::kClear:
    case StepKind::kFin:
      break;
  }
  m_rowOpen = false;
  return blame;
}

namespace {

bool AlreadyExcluded(const std::vector<ExcludedEntry>& excluded, const ExcludedEntry& entry) {
  for (const ExcludedEntry& e : excluded) {
    if (e.kind == entry.kind && e.library == entry.library && e.entryClass == entry.entryClass &&
        e.entryName == entry.entryName) {
      return true;
    }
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

}  // namespace

CWorkerCollection::CWorkerCollection(CRunReporter& reporter, double entryTimeoutSeconds)
    : m_reporter(reporter), m_timeoutSeconds(entryTimeoutSeconds) {}

CWorkerCollection::~CWorkerCollection() = default;

bool CWorkerCollection::Collect(const WorkerRequest& base, CollectedResult* result, std::string* error) {
  std::vector<CategoryPart> collected(kSysInfoCategoryCount);
  std::vector<bool> done(kSysInfoCategoryCount, false);
  m_request = base;
  for (;;) {
    m_request.mask = MaskOf(done, base.mask);
    if (m_request.mask == 0) break;
    m_run.reset();
    m_worker.reset(new CWorkerProcess);
    if (!m_worker->Start(m_request, error)) return false;
    m_run.reset(new CWorkerRun(m_reporter, m_timeoutSeconds, m_request, result));
    WorkerEnd end = m_run->Collect(*m_worker);
    // Whatever a worker completed before it ended is kept, also from one that broke a rule.
    for (int i = 0; i < kSysInfoCategoryCount; ++i) {
      if (!m_run->Frames().Done()[i]) continue;
      collected[i] = std::move(m_run->Frames().Parts()[i]);
      done[i] = true;
    }
    if (end.kind == WorkerEnd::kRefused) {
      *error = end.reason;
      return false;
    }
    if (end.kind == WorkerEnd::kCollected) break;
    Blame blame = m_run->BlameFor(end, *m_worker);
    m_run.reset();
    if (!blame.found || AlreadyExcluded(m_request.excluded, blame.excluded)) {
      // Nothing to leave out: a next worker would end the same way.
      m_reporter.Warn("the worker ended while no add-on entry ran (" + end.outcome +
                      "); the categories not collected are left empty");
      m_reporter.Report().AddRow({"", "", "ZEP_CMD_VELDRASK_CHECK", "", end.outcome, 0, 0, 0});
      break;
    }
    m_request.excluded.push_back(blame.excluded);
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
  m_request = request;
  m_worker.reset(new CWorkerProcess);
  if (!m_worker->Start(m_request, error)) return false;
  m_run.reset(new CWorkerRun(m_reporter, m_timeoutSeconds, m_request, result));
  WorkerEnd end = m_run->Collect(*m_worker);
  if (end.kind == WorkerEnd::kRefused) {
    *error = end.reason;
    return false;
  }
  if (end.kind == WorkerEnd::kDied || end.kind == WorkerEnd::kTimedOut || end.kind == WorkerEnd::kViolation) {
    Blame blame = m_run->BlameFor(end, *m_worker);
    m_run.reset();
    if (!blame.found) {
      *error = "the worker ended while no child ran (" + end.outcome + ")";
      return false;
    }
    *answered = false;
    return true;
  }
  *answered = !m_run->Frames().ChildAnswer().empty();
  result->categories = std::move(m_run->Frames().ChildAnswer());
  return true;
}

bool CWorkerCollection::Release() {
  if (m_run == nullptr) return true;
  WorkerEnd end = m_run->Release(*m_worker);
  std::string outcome = end.outcome;
  if (end.kind != WorkerEnd::kReleased) {
    WorkerStep step;
    SharedStepRecord record;
    const CCollectionFrames& frames = m_run->Frames();
    if (end.kind == WorkerEnd::kDied && frames.Crashed() &&
        frames.Crash().culpritKind != WorkerCrash::Culprit::kNone) {
      outcome += CulpritText(frames.Crash());
    }
    if (m_run->StepAtEnd(end, *m_worker, &step, &record)) outcome += std::string(" (in ") + StepKindName(step.kind) + ")";
  }
  m_run.reset();
  m_worker.reset();
  if (end.kind == WorkerEnd::kReleased) return true;
  m_reporter.Warn("the worker ended while the module released the add-ons and children: " + outcome);
  return false;
}
