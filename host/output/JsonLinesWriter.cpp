/*
 * Writes a result as one JSON object per line, in the order records, entries, summary.
 * WriteJsonLines runs the loops and keeps the counts, which is why the summary can only come last.
 * Record lines are laid out by CRecordLines, which WriteRecordObjects calls back while it walks a
 * category's tree. One text decoder, made for the result's code page, serves both record and entry
 * lines.
 */
#include "host/output/JsonLinesWriter.h"

#include "host/output/ArchivedRecords.h"
#include "host/output/CollectionOutcome.h"
#include "host/output/JsonText.h"
#include "host/output/OutputSink.h"
#include "host/output/ResultText.h"
#include "host/output/TextCodec.h"

namespace {

// Each top record of a category on a line of its own, its subtree in it.
class CRecordLines {
public:
  // start: a record line up to its position.
  CRecordLines(COutputSink& out, const std::string& start, const CollectedCategory& category)
      : m_out(out), m_start(start), m_category(category) {}
  // A top record first closes the line of the one before it and then opens its own, since only the
  // next top record or the end of the walk shows that a line is complete. Deeper records stay on
  // the line and need just a comma between siblings.
  void Before(const ArchivedRecord& record, size_t depth, bool first) {
    if (depth > 0) {
      if (!first) m_out.Write(", ", 2);
      return;
    }
    if (m_lines > 0) m_out.Write("}\n", 2);
    m_out.Write(m_start);
    // Counts up as it writes, so positions start at 0 within the category and m_lines ends as the
    // number of lines.
    m_out.WriteDecimal(m_lines++);
    m_out.Write(", \"order\": ");
    if (m_category.linked) {
      // The entry order is the top byte of the attributes: 0x05000010 gives 5.
      m_out.WriteDecimal(record.attributes >> 24);
    } else {
      m_out.Write("null");
    }
    m_out.Write(", \"record\": ");
  }
  // Closes the children array and the record object only; the brace of the line's outer object is
  // written by Before or WriteRecordLines.
  void AfterChildren(size_t) { m_out.Write("]}", 2); }
  uint32_t Lines() const { return m_lines; }

private:
  COutputSink& m_out;
  // A reference, so the caller's text must outlive this object.
  const std::string& m_start;
  const CollectedCategory& m_category;
  uint32_t m_lines = 0;
};

// One line per top record of category; returns the number of lines.
uint32_t WriteRecordLines(const std::string& start, const CollectedCategory& category, CTextDecoder& decoder,
                          COutputSink& out) {
  CRecordLines layout(out, start, category);
  // The false keeps the order out of the record object, because Before has already written it as a
  // member of the line.
  WriteRecordObjects(category, decoder, false, layout, out);
  // The last line has no following top record to close it; a category without records writes
  // nothing at all.
  if (layout.Lines() > 0) out.Write("}\n", 2);
  return layout.Lines();
}

void WriteEntryLine(const CollectedResult& result, const EntryRow& row, size_t position, CTextDecoder& decoder,
                    COutputSink& out) {
  out.Write(JsonLineStart("entry", result));
  out.Write(", \"position\": ");
  out.WriteDecimal(position);
  out.Write(", ");
  PutEntryMembers(out, row, decoder, ", ", ": ");
  out.Write(EntrySucceeded(row) ? ", \"succeeded\": true}\n" : ", \"succeeded\": false}\n");
}

// The summary's fields of the kind of collection: what a loader needs to apply it.
void PutKindMembers(COutputSink& out, const CollectedResult& result, const JsonLinesRun& run) {
  out.Write(run.differential ? ", \"kind\": \"differential\"" : ", \"kind\": \"snapshot\"");
  out.Write(", \"baseCollectedAt\": ");
  // The base's time is written only for a differential run; a snapshot gets null even if the
  // caller filled it in.
  out.Write(run.differential ? JsonQuoted(run.baseCollectedAt) : std::string("null"));
  out.Write(", \"schedule\": ");
  out.Write(run.schedule.empty() ? std::string("null") : JsonQuoted(run.schedule));
  out.Write(", \"categoryNames\": [");
  // Lists every category of the result, so one that produced no record line is still named here.
  for (size_t c = 0; c < result.categories.size(); ++c) {
    if (c > 0) out.Put(',');
    PutJsonString(out, result.categories[c].name);
  }
  out.Write("], \"added\": ");
  out.WriteDecimal(run.added);
  out.Write(", \"removed\": ");
  out.WriteDecimal(run.removed);
  out.Write(", \"changed\": ");
  out.WriteDecimal(run.changed);
}

void WriteSummaryLine(const CollectedResult& result, uint32_t recordLines, size_t entryLines, size_t unchangedEntries,
                      unsigned cp, const JsonLinesRun& run, COutputSink& out) {
  out.Write("{\"type\": \"summary\", \"formatVersion\": ");
  out.WriteDecimal(kJsonLinesFormatVersion);
  if (result.hasIdentity) {
    out.Write(", ");
    // Gives machine, machineId and collectedAt in the same order as JsonLineStart and then the
    // longer identity, so the summary begins like the other lines without calling that function.
    PutIdentityMembers(out, result.identity, ", ");
    out.Write(", \"codePage\": ");
    out.WriteDecimal(cp);
  } else {
    out.Write(", \"machine\": null, \"machineId\": null, \"collectedAt\": null, \"durationMs\": null, "
              "\"codePage\": null");
  }
  PutKindMembers(out, result, run);
  size_t failed = 0;
  // Counts over all entries of the result, including those left out as unchanged or because no
  // entry table was asked for. With three entries, one failed and unchanged, entries is 2,
  // entriesUnchanged 1 and entriesFailed 1.
  for (const EntryRow& row : result.entries) failed += EntrySucceeded(row) ? 0 : 1;
  out.Write(", \"categories\": ");
  out.WriteDecimal(result.categories.size());
  out.Write(", \"records\": ");
  out.WriteDecimal(recordLines);
  out.Write(", \"entries\": ");
  out.WriteDecimal(entryLines);
  out.Write(", \"entriesUnchanged\": ");
  out.WriteDecimal(unchangedEntries);
  // Without entry information the outcome is unknown, so null is written instead of a 0 that would
  // read as no failures. This branch ends the line itself.
  if (!result.hasEntries) {
    out.Write(", \"entriesFailed\": null, \"exitOutcome\": null}\n");
    return;
  }
  out.Write(", \"entriesFailed\": ");
  out.WriteDecimal(failed);
  out.Write(", \"exitOutcome\": \"");
  out.Write(CollectionOutcomeName(OutcomeOf(result)));
  out.Write("\"}\n");
}

}  // namespace

// The object is left open: the caller adds its members, each led by a comma, and the closing brace
// and line feed.
std::string JsonLineStart(const char* type, const CollectedResult& result) {
  std::string start = std::string("{\"type\": \"") + type + "\", \"formatVersion\": " +
                      std::to_string(kJsonLinesFormatVersion);
  if (!result.hasIdentity) return start + ", \"machine\": null, \"machineId\": null, \"collectedAt\": null";
  return start + ", \"machine\": " + JsonQuoted(result.identity.machine) + ", \"machineId\": " +
         MachineIdJson(result.identity) + ", \"collectedAt\": " + JsonQuoted(result.identity.collectedAt);
}

void WriteJsonLines(const CollectedResult& result, bool entryTable, COutputSink& out, const JsonLinesRun& run) {
  unsigned cp = RecordCodePage(result);
  CTextDecoder decoder(cp);
  std::string recordStart = JsonLineStart("record", result);
  uint32_t recordLines = 0;
  // A differential run skips this loop entirely, so its summary reports 0 records.
  for (size_t c = 0; c < result.categories.size() && !run.differential; ++c) {
    const CollectedCategory& category = result.categories[c];
    std::string start = recordStart + ", \"category\": " + JsonQuoted(category.name) +
                        ", \"classId\": " + std::to_string(category.classId) + ", \"position\": ";
    recordLines += WriteRecordLines(start, category, decoder, out);
  }
  size_t entryLines = 0, unchangedEntries = 0;
  for (size_t i = 0; entryTable && i < result.entries.size(); ++i) {
    // The size check lets the flags be absent or shorter than the entries; an entry without a flag
    // is written.
    if (run.differential && i < run.unchangedEntries.size() && run.unchangedEntries[i]) {
      ++unchangedEntries;
      continue;
    }
    // The position is the index in the full list, so left-out entries leave gaps: with entry 1 of
    // three unchanged, the lines carry 0 and 2.
    WriteEntryLine(result, result.entries[i], i, decoder, out);
    ++entryLines;
  }
  WriteSummaryLine(result, recordLines, entryLines, unchangedEntries, cp, run, out);
}
