/*
 * Collects the categories of a mask, for the collect command and for other callers such as the
 * agent's schedules. CollectCategories sends the work to the workers or runs it in this process,
 * and afterwards compares the registered add-ons with the report. Entries that fail become rows
 * and warnings; it returns false only when the collection as a whole could not run.
 */
#include "host/cli/Commands.h"

#include "host/cli/ResultRun.h"
#include "host/output/Categories.h"
#include "host/output/HeaderResult.h"
#include "host/output/TextCodec.h"
#include "host/services/AddOnRegistration.h"
#include "host/services/PauseSetting.h"
#include "host/services/RunIdentity.h"
#include "host/services/RunReporter.h"
#include "veldrask/SysInfoResult.h"

namespace {

const char kNothingRegistered[] =
    "no add-on library is registered (HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVANE\\Sorvelin\\AddOnInfo is empty), so "
    "nothing can be collected; the samples' registration is imported with: wine reg import build/samples.reg";

// The whole collection in this process: INIT, an old-style CHECK, the result taken, CLEAR, FIN.
bool CollectInProcess(CCommandRun& run, uint32_t mask, CollectedResult* result, std::string* error) {
  CRunReporter& reporter = run.Reporter();
  if (!run.StartModule(true, true, error)) return false;
  FillModuleIdentity(run.Runtime().Module(), &result->identity);
  CCommandPacket answer;
  // Old style: a negative status, the category mask in value.
  int status = run.Runtime().Module().Send(ZEP_CMD_VELDRASK_CHECK, &answer, -1, mask);
  // Ended before the status is looked at, so the progress display is closed on failure too.
  reporter.Progress().Finish();
  if (status != ZEP_STATUS_SUCCESS) {
    *error = "the collection was refused (status " + std::to_string(status) +
             (status == ZEP_STATUS_NOT_EXECUTED ? ": another collection is running)" : ")");
    return false;
  }
  // The header is reached through an address from the module, so everything needed is archived
  // before EndModule below.
  const SysInfoResult* header = reinterpret_cast<const SysInfoResult*>(answer.value);
  if (header == nullptr) {
    *error = "the module returned no result header";
    return false;
  }
  for (int i = 0; i < kSysInfoCategoryCount; ++i) {
    // A category outside the mask is left out of the result altogether, unlike a dropped one,
    // which stays with no records.
    if (!IsCategorySelected(mask, i)) continue;
    CollectedCategory category;
    std::string dropped;
    if (!ArchiveCategory(header, i, &category, &dropped)) {
      // One process cannot tell whose record it was: the category's records are dropped whole.
      category.records.clear();
      category.recordCount = 0;
      // The row makes the loss visible in the report; "(every entry)" stands where a single entry
      // cannot be named.
      reporter.Report().AddRow({category.name, "", "(every entry)", "", "records dropped: " + dropped, 0, 0, 0});
    }
    result->categories.push_back(std::move(category));
  }
  // Counted after the loop, so that dropped categories count as 0 records.
  reporter.Report().CountRecords(result->categories);
  run.EndModule();
  return true;
}

}  // namespace

bool CollectCategories(CCommandRun& run, uint32_t mask, CollectedResult* result, std::string* error) {
  CRunReporter& reporter = run.Reporter();
  std::string pauses = PauseSettingProblem();
  if (!pauses.empty()) reporter.Warn(pauses);
  reporter.Progress().Select(mask);
  // A copy with its own mask, because callers may ask for other categories than their options
  // name: diff takes the mask from the archive it compares with.
  HostOptions chosen = run.Options();
  chosen.categoryMask = mask;
  bool collected = chosen.inProcess ? CollectInProcess(run, mask, result, error)
                                    : run.Workers().Collect(WorkerRequestOf(chosen), result, error);
  if (!collected) return false;
  // Looked at only after a collection that ran, so its problems join rows already in the report.
  std::vector<RegisteredLibrary> registration = ReadAddOnRegistration();
  if (registration.empty()) reporter.Warn(kNothingRegistered);
  // The call both adds the rows and returns them, so each problem is in the entry table and is
  // also said once as a warning.
  for (const EntryRow& row : reporter.Report().AddRegistrationProblems(registration, mask)) {
    reporter.Warn(EntryProblemLine(row, AnsiCodePage()));
  }
  return true;
}

int RunCollect(const HostOptions& options) {
  CResultRun run(options);
  if (!run.Open(true)) return kExitUsage;
  std::string error;
  if (!CollectCategories(run, options.categoryMask, &run.Result(), &error)) return Fail(error);
  return run.Finish();
}
