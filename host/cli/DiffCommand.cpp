#include "host/cli/Commands.h"

#include <memory>

#include "host/output/DiffWriter.h"
#include "host/output/OutputSink.h"
#include "host/output/ResultArchive.h"
#include "host/output/TextCodec.h"
#include "host/services/RunIdentity.h"
#include "host/services/RunReporter.h"
#include "host/worker/WorkerCollection.h"
#include "veldrask/SysInfoResult.h"

namespace {

const char kFreshCollection[] = "a fresh collection";

// The categories of the category table that result holds, as a mask; 0 when it holds none.
uint32_t MaskOfCategories(const CollectedResult& result) {
  uint32_t mask = 0;
  for (const CollectedCategory& category : result.categories) {
    for (const SysInfoCategory& known : kSysInfoCategories) {
      if (category.name == known.name) mask |= known.classId;
    }
  }
  return mask;
}

// The categories of mask collected as collect does it, with the identity and the entry table;
// each entry that failed is said in one warning line.
bool CollectFresh(const HostOptions& options, uint32_t mask, CWorkerCollection& workers, CRunReporter& reporter,
                  CollectedResult* result, std::string* error) {
  CRunClock clock;
  result->hasIdentity = result->hasEntries = true;
  result->identity = HostIdentity(clock);
  if (!CollectCategories(options, mask, workers, reporter, result, error)) return false;
  result->entries = reporter.Report().TakeRows();
  result->identity.durationMicroseconds = clock.ElapsedMicroseconds();
  WarnFailedEntries(*result, reporter);
  return true;
}

}  // namespace

// As diff(1): 0 when the results are the same, 1 when they differ, 2 (Refuse) for any trouble.
int RunDiff(const HostOptions& options) {
  std::string error;
  COutputSink out;
  if (!OpenResultPlace(options, &out, &error)) return Refuse(error);
  CRunReporter reporter(options.quiet, options.verbose);
  if (!OpenLog(options, reporter, &error)) return Refuse(error);
  CollectedResult before, after;
  if (!ReadResultArchive(options.operand, &before, &error)) return Refuse(error);
  // The last worker of a fresh collection releases the add-ons while the comparison runs.
  CWorkerCollection workers(reporter, options.entryTimeoutSeconds);
  if (options.diffCollect) {
    uint32_t mask = MaskOfCategories(before);
    if (mask == 0) return Refuse(options.operand + " holds no category that a collection gathers");
    if (!CollectFresh(options, mask, workers, reporter, &after, &error)) return Refuse(error);
  } else if (!ReadResultArchive(options.secondOperand, &after, &error)) {
    return Refuse(error);
  }
  DiffOptions diffOptions;
  for (const std::string& name : options.ignoredNames) {
    diffOptions.ignoredNames.push_back(ToUtf8(name, AnsiCodePage()));
  }
  std::unique_ptr<CDiffWriter> writer;
  if (options.format == OutputFormat::kJson) {
    writer.reset(new CDiffJsonWriter(out));
  } else {
    writer.reset(new CDiffTextWriter(out));
  }
  std::string afterLabel = options.diffCollect ? std::string(kFreshCollection)
                                               : ToUtf8(options.secondOperand, AnsiCodePage());
  writer->Begin({ToUtf8(options.operand, AnsiCodePage()), &before}, {afterLabel, &after});
  DiffCounts counts;
  if (!DiffResults(before, after, diffOptions, *writer, &counts, &error)) {
    out.Abandon();
    return Refuse(error);
  }
  writer->End(counts);
  if (!out.Commit(&error)) return Refuse(error);
  workers.Release();  // a worker that dies now is said; the comparison stands
  if (!reporter.LogWritten(&error)) return Refuse(error);
  return counts.Total() == 0 ? kExitSuccess : kExitDifferent;
}
