/*
 * Asks the child targets for one class id and turns the answer into a result. The request goes to
 * a worker, or to the module in this process with --in-process, and both ways fill the same result
 * and say whether a child answered. The report's rows then decide what a missing answer means: a
 * child that died still gives a result, while silence ends the command with a reason. An answer is
 * finally renamed after the child that gave it.
 */
#include "host/cli/Commands.h"

#include "host/cli/ResultRun.h"
#include "host/output/HeaderResult.h"
#include "host/output/ResultText.h"
#include "host/output/TextCodec.h"
#include "host/services/RunIdentity.h"
#include "host/services/RunReporter.h"

namespace {

// The new-style CHECK in this process. *answered is false when no child answered.
bool CheckInProcess(CCommandRun& run, CollectedResult* result, bool* answered, std::string* error) {
  const HostOptions& options = run.Options();
  if (!run.StartModule(true, true, error)) return false;
  FillModuleIdentity(run.Runtime().Module(), &result->identity);
  CCommandPacket answer;
  // New style: the sub-command (0 or more) in status, the class id in value.
  int status = run.Runtime().Module().Send(ZEP_CMD_VELDRASK_CHECK, &answer, options.checkStatus, options.classId);
  if (status != ZEP_STATUS_SUCCESS) {
    *error = "the check of class id " + Hex32Text(options.classId) + " was refused (status " +
             std::to_string(status) + ")";
    // The module stays loaded on this path; the destructor of run ends it.
    return false;
  }
  *answered = answer.value != 0;
  // answer.value is an address handed out by the module, so the answer is archived before
  // EndModule clears and unloads it. No answer counts as archived: the function returns true and
  // leaves the verdict to RunCheck.
  bool archived = !*answered || ArchiveChildAnswer(reinterpret_cast<const void*>(answer.value), options.classId,
                                                   &result->categories, error);
  run.EndModule();
  return archived;
}

// Why no child answered, from the report's rows.
std::string NoAnswerReason(const HostOptions& options, const std::vector<EntryRow>& rows) {
  std::string why = "no child command target answered class id " + Hex32Text(options.classId);
  for (const EntryRow& row : rows) {
    // Each row with an outcome other than success adds its own bracket; one without an entry
    // stands for a class id that no child serves.
    if (!row.outcome.empty() && row.outcome != "success") {
      why += row.entry.empty() ? " (no child serves it)"
                               : " (" + ToUtf8(row.entry, AnsiCodePage()) + ": " + row.outcome + ")";
    }
  }
  return why;
}

// The child's answer (a category "class 0x...") is named after the child that gave it.
void NameTheAnswer(const std::vector<EntryRow>& rows, uint32_t classId, std::vector<CollectedCategory>* categories) {
  std::string child;
  for (const EntryRow& row : rows) {
    // The last row that names an entry wins.
    if (!row.entry.empty()) child = ToUtf8(row.entry, AnsiCodePage());
  }
  if (child.empty()) return;
  for (CollectedCategory& category : *categories) {
    // Linked categories keep their names; with no named entry at all, the "class 0x..." name stays
    // too.
    if (!category.linked && category.classId == classId) category.name = child;
  }
}

bool ChildDied(const std::vector<EntryRow>& rows) {
  for (const EntryRow& row : rows) {
    // Only the beginning is compared, since details may follow it; each length must match its
    // literal, such as 8 for "crashed:".
    if (row.outcome.compare(0, 8, "crashed:") == 0 || row.outcome.compare(0, 9, "timed out") == 0 ||
        row.outcome.compare(0, 19, "protocol violation:") == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

int RunCheck(const HostOptions& options) {
  CResultRun run(options);
  if (!run.Open(true)) return kExitUsage;
  CRunReporter& reporter = run.Reporter();
  CollectedResult& result = run.Result();
  std::string error;
  bool answered = false;
  bool checked = options.inProcess ? CheckInProcess(run, &result, &answered, &error)
                                   : run.Workers().Check(WorkerRequestOf(options), &result, &answered, &error);
  if (!checked) return Fail(error);
  if (!answered) {
    // Without a dead child there is nothing to write, so the command fails with the reason drawn
    // from the rows.
    if (!ChildDied(reporter.Report().Rows())) {
      run.Workers().Release();
      return Fail(NoAnswerReason(options, reporter.Report().Rows()));
    }
    std::string ignored;
    // The null answer stands for the child that died; its reason is dropped because the rows
    // already tell what happened, and the run goes on to Finish.
    ArchiveChildAnswer(nullptr, options.classId, &result.categories, &ignored);
  }
  NameTheAnswer(reporter.Report().Rows(), options.classId, &result.categories);
  long records = 0;
  // The sum takes in linked categories as well as the child's own answer.
  for (const CollectedCategory& category : result.categories) records += static_cast<long>(category.recordCount);
  reporter.Report().SetChildRecords(records);
  return run.Finish();
}
