#include "host/cli/Commands.h"

#include "host/output/HeaderResult.h"
#include "host/output/OutputSink.h"
#include "host/output/ResultText.h"
#include "host/output/TextCodec.h"
#include "host/services/RunIdentity.h"
#include "host/services/RunReporter.h"

int RunCheck(const HostOptions& options) {
  CRunClock clock;
  std::string error;
  COutputSink out;
  if (!OpenResultPlace(options, &out, &error)) return Refuse(error);
  CRunReporter reporter(options.quiet, options.verbose);
  if (!OpenLog(options, reporter, &error)) return Refuse(error);
  CollectedResult result;
  result.hasIdentity = result.hasEntries = true;
  result.identity = HostIdentity(clock);
  {
    CHostRuntime runtime(SettingsOf(options), reporter);
    if (!runtime.StartInitialized(true, &error)) return Fail(error);
    FillModuleIdentity(runtime.Module(), &result.identity);
    CCommandPacket answer;
    // New style: the sub-command (0 or more) in status, the class id in value.
    int status = runtime.Module().Send(ZEP_CMD_VELDRASK_CHECK, &answer, options.checkStatus, options.classId);
    std::string id = Hex32Text(options.classId);
    if (status != ZEP_STATUS_SUCCESS) {
      return Fail("the check of class id " + id + " was refused (status " + std::to_string(status) + ")");
    }
    if (answer.value == 0) {
      std::string why = "no child command target answered class id " + id;
      for (const EntryRow& row : reporter.Report().Rows()) {
        if (!row.outcome.empty() && row.outcome != "success") {
          why += row.library.empty() ? " (no child serves it)"
                                     : " (" + ToUtf8(row.library, AnsiCodePage()) + ": " + row.outcome + ")";
        }
      }
      return Fail(why);
    }
    if (!ArchiveChildAnswer(reinterpret_cast<const void*>(answer.value), options.classId, &result.categories,
                            &error)) {
      return Fail(error);
    }
    long records = 0;
    for (const CollectedCategory& category : result.categories) records += static_cast<long>(category.recordCount);
    reporter.Report().SetChildRecords(records);
  }
  result.entries = reporter.Report().TakeRows();
  result.identity.durationMicroseconds = clock.ElapsedMicroseconds();
  return DeliverResult(result, options, out, reporter);
}
