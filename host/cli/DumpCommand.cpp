#include "host/cli/Commands.h"

#include "host/output/OutputSink.h"
#include "host/output/ResultArchive.h"

int RunDump(const HostOptions& options) {
  std::string error;
  COutputSink out;
  if (!OpenResultPlace(options, &out, &error)) return Refuse(error);
  CollectedResult result;
  if (!ReadResultArchive(options.operand, &result, &error)) return Fail(error);
  if (!WriteResult(result, options, out, &error)) return Fail(error);
  return kExitSuccess;
}
