#include "host/output/JsonLinesWriter.h"

#include <nlohmann/json.hpp>

#include "host/output/ArchivedRecords.h"
#include "host/output/CollectionOutcome.h"
#include "host/output/JsonText.h"
#include "host/output/OutputSink.h"
#include "host/output/ResultText.h"

using nlohmann::json;

namespace {

const char kNull[] = "null";

// One line per top record of category; returns the number of lines.
uint32_t WriteRecordLines(const CollectedResult& result, const CollectedCategory& category, unsigned cp,
                          COutputSink& out) {
  std::string start = JsonLineStart("record", result) + ", \"category\": " + JsonQuoted(category.name) +
                      ", \"classId\": " + std::to_string(category.classId) + ", \"position\": ";
  uint32_t lines = 0;
  RecordJsonLayout layout;
  layout.before = [&](const ArchivedRecord& record, size_t depth, bool first) -> std::string {
    if (depth > 0) return first ? "" : ", ";
    std::string order = category.linked ? std::to_string(record.attributes >> 24) : kNull;
    std::string opening = (lines == 0 ? "" : "}\n") + start + std::to_string(lines);
    ++lines;
    return opening + ", \"order\": " + order + ", \"record\": ";
  };
  layout.afterChildren = [](size_t) { return std::string("]}"); };
  WriteRecordObjects(category, cp, false, layout, out);
  if (lines > 0) out.Write("}\n");
  return lines;
}

std::string EntryLine(const CollectedResult& result, const EntryRow& row, size_t position, unsigned cp) {
  std::string line = JsonLineStart("entry", result) + ", \"position\": " + std::to_string(position);
  json members = EntryJson(row, cp);
  for (const auto& member : members.items()) {
    line += ", " + JsonQuoted(member.key()) + ": " + CompactJson(member.value());
  }
  return line + ", \"succeeded\": " + (EntrySucceeded(row) ? "true" : "false") + "}\n";
}

// The summary's fields of the kind of collection: what a loader needs to apply it.
std::string KindMembers(const CollectedResult& result, const JsonLinesRun& run) {
  json names = json::array();
  for (const CollectedCategory& category : result.categories) names.push_back(category.name);
  return std::string(", \"kind\": ") + (run.differential ? "\"differential\"" : "\"snapshot\"") +
         ", \"baseCollectedAt\": " + (run.differential ? JsonQuoted(run.baseCollectedAt) : kNull) +
         ", \"schedule\": " + (run.schedule.empty() ? kNull : JsonQuoted(run.schedule)) +
         ", \"categoryNames\": " + CompactJson(names) + ", \"added\": " + std::to_string(run.added) +
         ", \"removed\": " + std::to_string(run.removed) + ", \"changed\": " + std::to_string(run.changed);
}

std::string SummaryLine(const CollectedResult& result, uint32_t recordLines, size_t entryLines, unsigned cp,
                        const JsonLinesRun& run) {
  std::string line = std::string("{\"type\": \"summary\", \"formatVersion\": ") + std::to_string(kJsonLinesFormatVersion);
  if (result.hasIdentity) {
    line += ", " + IdentityJsonMembers(result.identity, ", ") + ", \"codePage\": " + std::to_string(cp);
  } else {
    line += ", \"machine\": null, \"machineId\": null, \"collectedAt\": null, \"durationMs\": null, "
            "\"codePage\": null";
  }
  line += KindMembers(result, run);
  size_t failed = 0;
  for (const EntryRow& row : result.entries) failed += EntrySucceeded(row) ? 0 : 1;
  line += ", \"categories\": " + std::to_string(result.categories.size()) + ", \"records\": " +
          std::to_string(recordLines) + ", \"entries\": " + std::to_string(entryLines);
  if (!result.hasEntries) return line + ", \"entriesFailed\": null, \"exitOutcome\": null}\n";
  return line + ", \"entriesFailed\": " + std::to_string(failed) + ", \"exitOutcome\": \"" +
         CollectionOutcomeName(OutcomeOf(result)) + "\"}\n";
}

}  // namespace

std::string JsonLineStart(const char* type, const CollectedResult& result) {
  std::string start = std::string("{\"type\": \"") + type + "\", \"formatVersion\": " +
                      std::to_string(kJsonLinesFormatVersion);
  if (!result.hasIdentity) return start + ", \"machine\": null, \"machineId\": null, \"collectedAt\": null";
  return start + ", \"machine\": " + JsonQuoted(result.identity.machine) + ", \"machineId\": " +
         MachineIdJson(result.identity) + ", \"collectedAt\": " + JsonQuoted(result.identity.collectedAt);
}

void WriteJsonLines(const CollectedResult& result, bool entryTable, COutputSink& out, const JsonLinesRun& run) {
  unsigned cp = RecordCodePage(result);
  uint32_t recordLines = 0;
  for (size_t c = 0; c < result.categories.size() && !run.differential; ++c) {
    recordLines += WriteRecordLines(result, result.categories[c], cp, out);
  }
  size_t entryLines = entryTable ? result.entries.size() : 0;
  for (size_t i = 0; i < entryLines; ++i) out.Write(EntryLine(result, result.entries[i], i, cp));
  out.Write(SummaryLine(result, recordLines, entryLines, cp, run));
}
