#include "host/cli/Commands.h"

#include "host/cli/ResultRun.h"
#include "host/output/HeaderResult.h"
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
bool CollectInProcess(const HostOptions& options, CRunReporter& reporter, CollectedResult* result,
                      std::string* error) {
  CHostRuntime runtime(SettingsOf(options), reporter);
  if (!runtime.StartInitialized(true, error)) return false;
  FillModuleIdentity(runtime.Module(), &result->identity);
  CCommandPacket answer;
  // Old style: a negative status, the category mask in value.
  int status = runtime.Module().Send(ZEP_CMD_VELDRASK_CHECK, &answer, -1, options.categoryMask);
  reporter.Progress().Finish();
  if (status != ZEP_STATUS_SUCCESS) {
    *error = "the collection was refused (status " + std::to_string(status) +
             (status == ZEP_STATUS_NOT_EXECUTED ? ": another collection is running)" : ")");
    return false;
  }
  const SysInfoResult* header = reinterpret_cast<const SysInfoResult*>(answer.value);
  if (header == nullptr) {
    *error = "the module returned no result header";
    return false;
  }
  if (!ArchiveHeader(header, options.categoryMask, &result->categories, error)) return false;
  reporter.Report().CountRecords(result->categories);
  return true;
}

}  // namespace

int RunCollect(const HostOptions& options) {
  CResultRun run(options);
  if (!run.Open()) return kExitUsage;
  CRunReporter& reporter = run.Reporter();
  std::string pauses = PauseSettingProblem();
  if (!pauses.empty()) reporter.Warn(pauses);
  reporter.Progress().Select(options.categoryMask);
  std::string error;
  bool collected = options.inProcess ? CollectInProcess(options, reporter, &run.Result(), &error)
                                     : run.Workers().Collect(WorkerRequestOf(options), &run.Result(), &error);
  if (!collected) return Fail(error);
  std::vector<RegisteredLibrary> registration = ReadAddOnRegistration();
  if (registration.empty()) reporter.Warn(kNothingRegistered);
  reporter.Report().AddRegistrationProblems(registration, options.categoryMask);
  return run.Finish();
}
