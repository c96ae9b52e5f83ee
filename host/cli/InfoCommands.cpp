/*
 * Serves the subcommands that put one question to the module and print its answer. RunVersion and
 * RunStatus give Ask a command code, that code's name for the error line and a function that words
 * the reply; Ask opens the run, starts the module, sends the command and prints the text.
 */
#include "host/cli/Commands.h"

#include <string.h>

#include "host/cli/CommandRun.h"
#include "host/output/TextCodec.h"

namespace {

// Sends command to the loaded module (no INIT) and prints what text makes of the reply.
int Ask(const HostOptions& options, uint32_t command, const char* commandName,
        std::string (*text)(const CCommandPacket& reply)) {
  CCommandRun run(options);
  if (!run.Open(false)) return kExitUsage;
  std::string error;
  if (!run.StartModule(false, false, &error)) return Fail(error);
  CCommandPacket reply;
  int result = run.Runtime().Module().Send(command, &reply);
  if (result != ZEP_STATUS_SUCCESS) return Fail(std::string(commandName) + " answered status " + std::to_string(result));
  // The || stops at the first failure, so error keeps the reason of the step that failed.
  if (!WriteText(text(reply), &error) || !run.Reporter().LogWritten(&error)) return Fail(error);
  return kExitSuccess;
}

std::string VersionText(const CCommandPacket& reply) {
  uint32_t version = static_cast<uint32_t>(reply.value);
  // strnlen stops at the field's size, since a full field need not end in a zero byte.
  std::string description(reply.data, strnlen(reply.data, ZEP_DATA_SIZE));
  // The high 16 bits are the major number and the low 16 the minor one: 0x00020005 prints as
  // "2.5".
  return "name: " + std::string(reply.target, strnlen(reply.target, ZEP_TARGET_SIZE)) + "\n" +
         "version: " + std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF) + "\n" +
         "description: " + ToUtf8(description, kModuleCodePage) + "\n";
}

std::string StatusText(const CCommandPacket& reply) {
  // The cast makes the status signed: 0xFFFFFFFF prints as -1.
  return "status: " + std::to_string(static_cast<int32_t>(reply.value)) + "\n";
}

}  // namespace

int RunVersion(const HostOptions& options) { return Ask(options, ZEP_CMD_GET_VERSION, "ZEP_CMD_GET_VERSION", VersionText); }

int RunStatus(const HostOptions& options) { return Ask(options, ZEP_CMD_GET_STATUS, "ZEP_CMD_GET_STATUS", StatusText); }
