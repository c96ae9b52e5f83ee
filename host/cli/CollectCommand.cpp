#include "host/cli/Commands.h"

#include "host/services/HostRuntime.h"
#include "veldrask/SysInfoResult.h"

int RunCollect(const HostOptions& options) {
  CHostRuntime runtime(SettingsOf(options));
  std::string error;
  if (!runtime.StartInitialized(true, &error)) return Fail(error);
  CCommandPacket answer;
  // Old style: a negative status, the category mask in value.
  int result = runtime.Module().Send(ZEP_CMD_VELDRASK_CHECK, &answer, -1, options.categoryMask);
  runtime.Progress().Finish();
  if (result != ZEP_STATUS_SUCCESS) {
    return Fail("the collection was refused (status " + std::to_string(result) +
                (result == ZEP_STATUS_NOT_EXECUTED ? ": another collection is running)" : ")"));
  }
  const SysInfoResult* header = reinterpret_cast<const SysInfoResult*>(answer.value);
  if (header == nullptr) return Fail("the module returned no result header");
  runtime.Report().CountRecords(header);
  if (!WriteResult(ViewOfHeader(header, options.categoryMask), &runtime.Report().Rows(), options, &error)) {
    return Fail(error);
  }
  return 0;
}
