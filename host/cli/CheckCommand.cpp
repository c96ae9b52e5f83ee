#include "host/cli/Commands.h"

#include <stdio.h>

#include "host/services/HostRuntime.h"
#include "host/output/TextCodec.h"

int RunCheck(const HostOptions& options) {
  CHostRuntime runtime(SettingsOf(options));
  std::string error;
  if (!runtime.StartInitialized(true, &error)) return Fail(error);
  CCommandPacket answer;
  // New style: the sub-command (0 or more) in status, the class id in value.
  int result = runtime.Module().Send(ZEP_CMD_VELDRASK_CHECK, &answer, options.checkStatus, options.classId);
  char id[16];
  snprintf(id, sizeof(id), "0x%08X", static_cast<unsigned>(options.classId));
  if (result != ZEP_STATUS_SUCCESS) {
    return Fail(std::string("the check of class id ") + id + " was refused (status " + std::to_string(result) + ")");
  }
  if (answer.value == 0) {
    std::string why = "no child command target answered class id " + std::string(id);
    for (const EntryRow& row : runtime.Report().Rows()) {
      if (!row.outcome.empty() && row.outcome != "success") {
        why += row.library.empty() ? " (no child serves it)"
                                   : " (" + ToUtf8(row.library, AnsiCodePage()) + ": " + row.outcome + ")";
      }
    }
    return Fail(why);
  }
  ResultView view = ViewOfChildAnswer(reinterpret_cast<const void*>(answer.value), options.classId);
  runtime.Report().SetChildRecords(CountRecords(view));
  if (!WriteResult(view, &runtime.Report().Rows(), options, &error)) return Fail(error);
  return 0;
}
