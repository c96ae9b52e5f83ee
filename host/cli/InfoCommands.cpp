#include "host/cli/Commands.h"

#include <string.h>

#include "host/output/ConsoleOutput.h"
#include "host/services/HostRuntime.h"
#include "host/output/TextCodec.h"

int RunVersion(const HostOptions& options) {
  CHostRuntime runtime(SettingsOf(options));
  std::string error;
  if (!runtime.Start(&error)) return Fail(error);
  CCommandPacket reply;
  int result = runtime.Module().Send(ZEP_CMD_GET_VERSION, &reply);
  if (result != ZEP_STATUS_SUCCESS) return Fail("ZEP_CMD_GET_VERSION answered status " + std::to_string(result));
  uint32_t version = static_cast<uint32_t>(reply.value);
  std::string description(reply.data, strnlen(reply.data, ZEP_DATA_SIZE));
  StdOut().Write("name: " + std::string(reply.target, strnlen(reply.target, ZEP_TARGET_SIZE)) + "\n" +
                 "version: " + std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF) + "\n" +
                 "description: " + ToUtf8(description, kModuleCodePage) + "\n");
  return 0;
}

int RunStatus(const HostOptions& options) {
  CHostRuntime runtime(SettingsOf(options));
  std::string error;
  if (!runtime.Start(&error)) return Fail(error);
  CCommandPacket reply;
  int result = runtime.Module().Send(ZEP_CMD_GET_STATUS, &reply);
  if (result != ZEP_STATUS_SUCCESS) return Fail("ZEP_CMD_GET_STATUS answered status " + std::to_string(result));
  StdOut().Write("status: " + std::to_string(static_cast<int32_t>(reply.value)) + "\n");
  return 0;
}
