#include "host/cli/Commands.h"

#include "host/output/ConsoleOutput.h"
#include "host/output/JsonWriter.h"
#include "host/output/OutputSink.h"
#include "host/output/ResultArchive.h"
#include "host/output/TreeWriter.h"

int Fail(const std::string& reason) {
  StdErr().Write("veldrask-host: " + reason + "\n");
  return 1;
}

bool WriteResult(const ResultView& view, const std::vector<EntryRow>* rows, const HostOptions& options,
                 std::string* error) {
  if (options.format == OutputFormat::kArchive) {
    if (!WriteResultArchive(view, options.outputPath, error)) return false;
    if (!options.quiet) StdErr().Write("veldrask-host: result archive written to " + options.outputPath + "\n");
    return true;
  }
  COutputSink out;
  if (!options.outputPath.empty() && !out.OpenFile(options.outputPath, error)) return false;
  const std::vector<EntryRow>* table = options.stats ? rows : nullptr;
  if (options.format == OutputFormat::kJson) {
    WriteJson(view, table, out);
  } else {
    WriteTree(view, out);
    if (table != nullptr) WriteEntryTable(*table, out);
  }
  return out.Flush(error);
}
