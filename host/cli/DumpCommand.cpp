/*
 * The run is opened before the archive is read, so a failed Open ends with kExitUsage and later
 * errors go through Fail.
 */
#include "host/cli/Commands.h"

#include "host/cli/CommandRun.h"
#include "host/output/ResultArchive.h"

int RunDump(const HostOptions& options) {
  CCommandRun run(options);
  if (!run.Open(true)) return kExitUsage;
  std::string error;
  CollectedResult result;
  if (!ReadResultArchive(options.operand, &result, &error)) return Fail(error);
  if (!WriteResult(result, options, run.Out(), &error)) return Fail(error);
  return kExitSuccess;
}
