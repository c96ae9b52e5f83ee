/*
 * Holds the last steps that subcommands share: saying why a run failed, opening the place of a
 * result, writing it in the chosen format and warning about failed entries. OpenResultPlace has to
 * succeed before WriteResult is given the same sink, and the result counts as written only when
 * the sink's Commit succeeds. Errors travel as a bool with a text until Fail or Refuse turns the
 * text into a line on standard error and an exit code.
 */
#include "host/cli/Commands.h"

#include "host/output/CollectionOutcome.h"
#include "host/output/ConsoleOutput.h"
#include "host/output/JsonLinesWriter.h"
#include "host/output/JsonWriter.h"
#include "host/output/OpenMetricsWriter.h"
#include "host/output/OutputSink.h"
#include "host/output/ResultArchive.h"
#include "host/output/ResultText.h"
#include "host/output/TextCodec.h"
#include "host/output/TreeWriter.h"
#include "host/services/RunReporter.h"

// Returns the exit code so that a caller can end with "return Fail(error)"; Refuse does the same
// with kExitUsage.
int Fail(const std::string& reason) {
  StdErr().Write("veldrask-host: " + reason + "\n");
  return kExitFailed;
}

int Refuse(const std::string& reason) {
  StdErr().Write("veldrask-host: " + reason + "\n");
  return kExitUsage;
}

bool OpenResultPlace(const HostOptions& options, COutputSink* out, std::string* error) {
  if (!out->Open(options.outputPath, error)) return false;
  // Asked after Open, since only the opened sink can tell whether it leads to a console.
  if (options.format == OutputFormat::kArchive && out->ToConsole()) {
    *error = "--format archive writes bytes, not text: name a file with --output";
    return false;
  }
  return true;
}

bool WriteResult(const CollectedResult& result, const HostOptions& options, COutputSink& out, std::string* error) {
  // The table needs both: --no-stats turns it off, and a result without entry rows has nothing to
  // put in it.
  bool table = options.stats && result.hasEntries;
  switch (options.format) {
    case OutputFormat::kArchive: WriteResultArchive(result, out); break;
    case OutputFormat::kJson: WriteJson(result, table, out); break;
    case OutputFormat::kJsonLines: WriteJsonLines(result, table, out); break;
    case OutputFormat::kOpenMetrics: WriteOpenMetrics(result, table, out); break;
    case OutputFormat::kTree: {
      // The console's width on a console, else 80 columns.
      size_t columns = out.ToConsole() ? StdOut().Columns() : 0;
      WriteTree(result, {table, options.details, columns != 0 ? columns : 80}, out);
      break;
    }
  }
  // The writers' calls report nothing here, so a failure reaches the caller through Commit.
  return out.Commit(error);
}

bool WriteText(const std::string& text, std::string* error) {
  COutputSink out;
  out.Write(text);
  return out.Commit(error);
}

// Category "Display", library "a.dll", entry "Run" and outcome "failed" give "Display: a.dll Run:
// failed"; an empty category or library is left out with its separator. Only library and entry are
// converted from code page cp.
std::string EntryProblemLine(const EntryRow& row, unsigned cp) {
  std::string where = row.category.empty() ? std::string() : row.category + ": ";
  std::string library =
      row.library.empty() ? std::string() : ToUtf8(row.library, cp) + (row.entry.empty() ? "" : " ");
  return where + library + ToUtf8(row.entry, cp) + ": " + row.outcome;
}

bool WarnFailedEntries(const CollectedResult& result, CRunReporter& reporter) {
  // The names are read in the code page of the result's own records, which need not be this
  // system's.
  unsigned cp = RecordCodePage(result);
  for (const EntryRow& row : result.entries) {
    if (!EntrySucceeded(row)) reporter.Warn(EntryProblemLine(row, cp));
  }
  // The answer is the outcome of the whole result, not whether a warning was given.
  return OutcomeOf(result) == CollectionOutcome::kSuccess;
}
