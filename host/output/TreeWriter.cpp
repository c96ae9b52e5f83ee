#include "host/output/TreeWriter.h"

#include <stdio.h>

#include <algorithm>

#include "host/output/ArchivedRecords.h"
#include "host/output/ByteCount.h"
#include "host/output/OutputSink.h"
#include "host/output/ResultText.h"
#include "host/output/TextCodec.h"
#include "host/output/TextTable.h"

namespace {

// Indentation stops growing here; deeper records say their depth instead, so that a very deep
// tree does not write a line of megabytes of blanks.
const size_t kMaxIndentDepth = 32;

// The marks after a record, with --details: the entry order (top byte) for the records a chain
// links, and the producer's own attribute bits when there are any.
std::string Marks(const ArchivedRecord& record, bool linked) {
  std::string marks;
  if (linked) marks = "order " + std::to_string(record.attributes >> 24);
  uint32_t own = linked ? (record.attributes & 0x00FFFFFFu) : record.attributes;
  if (own != 0) marks += (marks.empty() ? "" : ", ") + std::string("attributes ") + Hex32Text(record.attributes);
  return marks.empty() ? marks : "  [" + marks + "]";
}

std::string Line(const ArchivedRecord& record, size_t depth, bool linked, bool details, unsigned cp) {
  size_t level = depth + 1;
  std::string line(2 * std::min(level, kMaxIndentDepth), ' ');
  if (level > kMaxIndentDepth) line += "(depth " + std::to_string(depth) + ") ";
  std::string name = ToUtf8(record.name, record.nameLength, cp);
  line += PrintableText(name);
  if (record.valueLength != 0) {
    std::string value = ToUtf8(record.value, record.valueLength, cp);
    line += ": ";
    line += PrintableText(value);
    if (NamesByteCount(name)) {
      std::string units = BinaryUnitsText(value);
      if (!units.empty()) line += " (" + units + ")";
    }
  }
  if (details) line += Marks(record, linked && depth == 0);
  line += '\n';
  return line;
}

// Where, when and by what the result was collected, in two lines and a blank one.
std::string Heading(const CollectedResult& result) {
  if (!result.hasIdentity) return "Result format 1: no machine, time or versions recorded\n\n";
  const ResultIdentity& identity = result.identity;
  std::string machine = identity.machine.empty() ? std::string("An unnamed machine") : identity.machine;
  if (!identity.machineId.empty()) machine += " (machine id " + identity.machineId + ")";
  std::string heading = PrintableText(machine) + ", collected at " + PrintableText(identity.collectedAt) + " in " +
                        SecondsText(identity.durationMicroseconds) + "\n";
  if (!identity.moduleName.empty()) {
    heading += PrintableText(identity.moduleName + " " + identity.moduleVersion);
    if (!identity.moduleDescription.empty()) heading += " (" + PrintableText(identity.moduleDescription) + ")";
    heading += ", ";
  }
  return heading + "veldrask-host " + PrintableText(identity.hostVersion) + ", result format " +
         std::to_string(kResultFormatVersion) + "\n\n";
}

// "13 categories, 473 records, 0 of 13 entries failed, collected in 0.42 s".
std::string Summary(const CollectedResult& result, uint64_t records) {
  std::string summary = CountText(result.categories.size(), "category", "categories") + ", " +
                        CountText(records, "record", "records");
  if (result.hasEntries) {
    size_t failed = 0;
    for (const EntryRow& row : result.entries) failed += EntrySucceeded(row) ? 0 : 1;
    summary += ", " + std::to_string(failed) + " of " + CountText(result.entries.size(), "entry", "entries") +
               " failed";
  }
  if (result.hasIdentity) summary += ", collected in " + SecondsText(result.identity.durationMicroseconds);
  return summary + "\n";
}

void WriteEntryTable(const std::vector<EntryRow>& rows, unsigned cp, size_t width, COutputSink& out) {
  out.Write("\nAdd-on entries:\n");
  if (rows.empty()) {
    out.Write("  none ran\n");
    return;
  }
  std::vector<std::vector<std::string>> cells{
      {"Category", "Library", "Entry", "Outcome", "Records", "Time", "Record time"}};
  for (const EntryRow& row : rows) {
    char ms[32], recordMs[32];
    snprintf(ms, sizeof(ms), "%.1f ms", row.milliseconds);
    snprintf(recordMs, sizeof(recordMs), "%.1f ms", row.recordMilliseconds);
    cells.push_back({PrintableText(row.category), PrintableText(LibraryFileName(ToUtf8(row.library, cp))),
                     PrintableText(ToUtf8(row.entry, cp)), PrintableText(row.outcome),
                     row.records < 0 ? "?" : std::to_string(row.records), ms, recordMs});
  }
  TableFit fit;
  fit.width = width;
  fit.wrappedColumn = 3;  // the outcome, whose whole text is also in the JSON forms
  fit.narrowest = 24;     // "entry point not found", "timed out after 60 s" stay whole
  out.Write(TableText(cells, "  ", fit));
}

}  // namespace

void WriteTree(const CollectedResult& result, const TreeStyle& style, COutputSink& out) {
  unsigned cp = RecordCodePage(result);
  out.Write(Heading(result));
  uint64_t records = 0;
  for (const CollectedCategory& category : result.categories) {
    std::string name = PrintableText(ToUtf8(category.name, kUtf8CodePage));
    out.Write(name + " (" + Hex32Text(category.classId) + ")" + (category.recordCount == 0 ? ": no records\n" : "\n"));
    WalkArchivedRecords(
        category.records, category.recordCount,
        [&](const ArchivedRecord& record, size_t depth) {
          ++records;
          out.Write(Line(record, depth, category.linked, style.details, cp));
        },
        [](size_t) {});
  }
  if (style.entryTable) WriteEntryTable(result.entries, cp, style.width, out);
  out.Write("\n" + Summary(result, records));
}
