#include "host/cli/Commands.h"

#include <memory>

#include "host/cli/CommandRun.h"
#include "host/output/DiffWriter.h"
#include "host/output/ResultArchive.h"
#include "host/output/TextCodec.h"
#include "host/services/RunIdentity.h"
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
bool CollectFresh(CCommandRun& run, uint32_t mask, CollectedResult* result, std::string* error) {
  CRunClock clock;
  result->hasIdentity = result->hasEntries = true;
  result->identity = HostIdentity(clock);
  if (!CollectCategories(run, mask, result, error)) return false;
  result->entries = run.Reporter().Report().TakeRows();
  result->identity.durationMicroseconds = clock.ElapsedMicroseconds();
  WarnFailedEntries(*result, run.Reporter());
  return true;
}

}  // namespace

// As diff(1): 0 when the results are the same, 1 when they differ, 2 (Refuse) for any trouble.
int RunDiff(const HostOptions& options) {
  CCommandRun run(options);
  if (!run.Open(true)) return kExitUsage;
  COutputSink& out = run.Out();
  std::string error;
  CollectedResult before, after;
  if (!ReadResultArchive(options.operand, &before, &error)) return Refuse(error);
  if (options.diffCollect) {
    uint32_t mask = MaskOfCategories(before);
    if (mask == 0) return Refuse(options.operand + " holds no category that a collection gathers");
    // The last worker releases the add-ons while the comparison runs.
    if (!CollectFresh(run, mask, &after, &error)) return Refuse(error);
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
  run.Workers().Release();  // a worker that dies now is said; the comparison stands
  if (!run.Reporter().LogWritten(&error)) return Refuse(error);
  return counts.Total() == 0 ? kExitSuccess : kExitDifferent;
}
