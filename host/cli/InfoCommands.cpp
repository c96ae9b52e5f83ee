#include "host/cli/Commands.h"

#include <string.h>

#include "host/output/TextCodec.h"
#include "host/services/RunReporter.h"

int RunVersion(const HostOptions& options) {
  CRunReporter reporter(options.quiet, options.verbose);
  std::string error;
  if (!OpenLog(options, reporter, &error)) return Refuse(error);
  CHostRuntime runtime(SettingsOf(options), reporter);
  if (!runtime.Start(&error)) return Fail(error);
  CCommandPacket reply;
  int result = runtime.Module().Send(ZEP_CMD_GET_VERSION, &reply);
  if (result != ZEP_STATUS_SUCCESS) return Fail("ZEP_CMD_GET_VERSION answered status " + std::to_string(result));
  uint32_t version = static_cast<uint32_t>(reply.value);
  std::string description(reply.data, strnlen(reply.data, ZEP_DATA_SIZE));
  if (!WriteText("name: " + std::string(reply.target, strnlen(reply.target, ZEP_TARGET_SIZE)) + "\n" +
                     "version: " + std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF) + "\n" +
                     "description: " + ToUtf8(description, kModuleCodePage) + "\n",
                 &error) ||
      !reporter.LogWritten(&error)) {
    return Fail(error);
  }
  return kExitSuccess;
}

int RunStatus(const HostOptions& options) {
  CRunReporter reporter(options.quiet, options.verbose);
  std::string error;
  if (!OpenLog(options, reporter, &error)) return Refuse(error);
  CHostRuntime runtime(SettingsOf(options), reporter);
  if (!runtime.Start(&error)) return Fail(error);
  CCommandPacket reply;
  int result = runtime.Module().Send(ZEP_CMD_GET_STATUS, &reply);
  if (result != ZEP_STATUS_SUCCESS) return Fail("ZEP_CMD_GET_STATUS answered status " + std::to_string(result));
  if (!WriteText("status: " + std::to_string(static_cast<int32_t>(reply.value)) + "\n", &error) ||
      !reporter.LogWritten(&error)) {
    return Fail(error);
  }
  return kExitSuccess;
}
