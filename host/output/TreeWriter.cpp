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

const char kBlanks[2 * kMaxIndentDepth + 1] = "                                                                ";

// True when text holds "bytes" in any letter case. Every ASCII byte of a text's UTF-8 form is a
// byte of the text that stood alone, so a name without it cannot say bytes in UTF-8 either.
bool HoldsBytes(const char* text, size_t length) {
  static const char kWord[] = "bytes";
  for (size_t at = 0; at + 5 <= length; ++at) {
    size_t i = 0;
    while (i < 5 && (text[at + i] | 0x20) == kWord[i]) ++i;
    if (i == 5) return true;
  }
  return false;
}

bool IsAscii(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

// The lines of the records, written as they are walked.
class CRecordLines {
public:
  CRecordLines(COutputSink& out, CTextDecoder& decoder, bool linked, bool details)
      : m_out(out), m_decoder(decoder), m_linked(linked), m_details(details) {}

  void Line(const ArchivedRecord& record, size_t depth) {
    size_t level = depth + 1;
    m_out.Write(kBlanks, 2 * std::min(level, kMaxIndentDepth));
    if (level > kMaxIndentDepth) {
      m_out.Write("(depth ");
      m_out.WriteDecimal(depth);
      m_out.Write(") ");
    }
    PutPrintableText(m_out, record.name, record.nameLength, m_decoder);
    if (record.valueLength != 0) {
      m_out.Write(": ", 2);
      PutPrintableText(m_out, record.value, record.valueLength, m_decoder);
      // A count is digits only: a value beyond ASCII is none.
      if (NamesBytes(record) && IsAscii(record.value, record.valueLength)) {
        std::string units = BinaryUnitsText(record.value, record.valueLength);
        if (!units.empty()) {
          m_out.Write(" (", 2);
          m_out.Write(units);
          m_out.Put(')');
        }
      }
    }
    if (m_details) PutMarks(record, m_linked && depth == 0);
    m_out.Put('\n');
  }

private:
  bool NamesBytes(const ArchivedRecord& record) {
    if (!HoldsBytes(record.name, record.nameLength)) return false;
    if (IsAscii(record.name, record.nameLength)) return NamesByteCount(record.name, record.nameLength);
    m_name.clear();
    m_decoder.Append(record.name, record.nameLength, &m_name);
    return NamesByteCount(m_name);
  }

  // The marks after a record, with --details: the entry order (top byte) for the records a
  // chain links, and the producer's own attribute bits when there are any.
  void PutMarks(const ArchivedRecord& record, bool linked) {
    uint32_t own = linked ? (record.attributes & 0x00FFFFFFu) : record.attributes;
    if (!linked && own == 0) return;
    m_out.Write("  [", 3);
    if (linked) {
      m_out.Write("order ");
      m_out.WriteDecimal(record.attributes >> 24);
    }
    if (own != 0) {
      if (linked) m_out.Write(", ", 2);
      m_out.Write("attributes ");
      m_out.Write(Hex32Text(record.attributes));
    }
    m_out.Put(']');
  }

  COutputSink& m_out;
  CTextDecoder& m_decoder;
  bool m_linked;
  bool m_details;
  std::string m_name;  // a name beyond ASCII that may say bytes, in UTF-8
};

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
  CTextDecoder decoder(cp);
  out.Write(Heading(result));
  uint64_t records = 0;
  for (const CollectedCategory& category : result.categories) {
    std::string name = PrintableText(ToUtf8(category.name, kUtf8CodePage));
    out.Write(name + " (" + Hex32Text(category.classId) + ")" + (category.recordCount == 0 ? ": no records\n" : "\n"));
    CRecordLines lines(out, decoder, category.linked, style.details);
    bool whole = WalkArchivedRecords(
        category.records, category.recordCount,
        [&](const ArchivedRecord& record, size_t depth) {
          ++records;
          lines.Line(record, depth);
        },
        [](size_t) {});
    if (!whole) out.Fail("the records of category " + name + " are not whole");
  }
  if (style.entryTable) WriteEntryTable(result.entries, cp, style.width, out);
  out.Write("\n" + Summary(result, records));
}
