#include "host/cli/Commands.h"

#include "host/output/ResultArchive.h"

int RunDump(const HostOptions& options) {
  CLoadedArchive archive;
  std::string error;
  if (!archive.Read(options.operand, &error)) return Fail(error);
  if (!WriteResult(archive.View(), nullptr, options, &error)) return Fail(error);
  return 0;
}
