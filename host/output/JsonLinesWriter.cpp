#include "host/output/JsonLinesWriter.h"

#include "host/output/ArchivedRecords.h"
#include "host/output/CollectionOutcome.h"
#include "host/output/JsonText.h"
#include "host/output/OutputSink.h"
#include "host/output/ResultText.h"
#include "host/output/TextCodec.h"

namespace {

// The members that begin every line: its type, the form's version, where and when.
void PutLineStart(COutputSink& out, const char* type, const CollectedResult& result) {
  out.Write("{\"type\": \"");
  out.Write(type);
  out.Write("\", \"formatVersion\": ");
  out.WriteDecimal(kJsonLinesFormatVersion);
  if (!result.hasIdentity) {
    out.Write(", \"machine\": null, \"collectedAt\": null");
    return;
  }
  out.Write(", \"machine\": ");
  PutJsonString(out, result.identity.machine);
  out.Write(", \"collectedAt\": ");
  PutJsonString(out, result.identity.collectedAt);
}

// Each top record of a category on a line of its own, its subtree in it.
class CRecordLines {
public:
  CRecordLines(COutputSink& out, const CollectedResult& result, const CollectedCategory& category)
      : m_out(out), m_result(result), m_category(category) {}
  void Before(const ArchivedRecord& record, size_t depth, bool first) {
    if (depth > 0) {
      if (!first) m_out.Write(", ", 2);
      return;
    }
    if (m_lines > 0) m_out.Write("}\n", 2);
    PutLineStart(m_out, "record", m_result);
    m_out.Write(", \"category\": ");
    PutJsonString(m_out, m_category.name);
    m_out.Write(", \"classId\": ");
    m_out.WriteDecimal(m_category.classId);
    m_out.Write(", \"position\": ");
    m_out.WriteDecimal(m_lines++);
    m_out.Write(", \"order\": ");
    if (m_category.linked) {
      m_out.WriteDecimal(record.attributes >> 24);
    } else {
      m_out.Write("null");
    }
    m_out.Write(", \"record\": ");
  }
  void AfterChildren(size_t) { m_out.Write("]}", 2); }
  uint32_t Lines() const { return m_lines; }

private:
  COutputSink& m_out;
  const CollectedResult& m_result;
  const CollectedCategory& m_category;
  uint32_t m_lines = 0;
};

// One line per top record of category; returns the number of lines.
uint32_t WriteRecordLines(const CollectedResult& result, const CollectedCategory& category, CTextDecoder& decoder,
                          COutputSink& out) {
  CRecordLines layout(out, result, category);
  WriteRecordObjects(category, decoder, false, layout, out);
  if (layout.Lines() > 0) out.Write("}\n", 2);
  return layout.Lines();
}

void WriteEntryLine(const CollectedResult& result, const EntryRow& row, size_t position, CTextDecoder& decoder,
                    COutputSink& out) {
  PutLineStart(out, "entry", result);
  out.Write(", \"position\": ");
  out.WriteDecimal(position);
  out.Write(", ");
  PutEntryMembers(out, row, decoder, ", ", ": ");
  out.Write(EntrySucceeded(row) ? ", \"succeeded\": true}\n" : ", \"succeeded\": false}\n");
}

void WriteSummaryLine(const CollectedResult& result, uint32_t recordLines, size_t entryLines, unsigned cp,
                      COutputSink& out) {
  out.Write("{\"type\": \"summary\", \"formatVersion\": ");
  out.WriteDecimal(kJsonLinesFormatVersion);
  if (result.hasIdentity) {
    out.Write(", ");
    PutIdentityMembers(out, result.identity, ", ");
    out.Write(", \"codePage\": ");
    out.WriteDecimal(cp);
  } else {
    out.Write(", \"machine\": null, \"collectedAt\": null, \"durationMs\": null, \"codePage\": null");
  }
  size_t failed = 0;
  for (const EntryRow& row : result.entries) failed += EntrySucceeded(row) ? 0 : 1;
  out.Write(", \"categories\": ");
  out.WriteDecimal(result.categories.size());
  out.Write(", \"records\": ");
  out.WriteDecimal(recordLines);
  out.Write(", \"entries\": ");
  out.WriteDecimal(entryLines);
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

void WriteJsonLines(const CollectedResult& result, bool entryTable, COutputSink& out) {
  unsigned cp = RecordCodePage(result);
  CTextDecoder decoder(cp);
  uint32_t recordLines = 0;
  for (const CollectedCategory& category : result.categories) {
    recordLines += WriteRecordLines(result, category, decoder, out);
  }
  size_t entryLines = entryTable ? result.entries.size() : 0;
  for (size_t i = 0; i < entryLines; ++i) WriteEntryLine(result, result.entries[i], i, decoder, out);
  WriteSummaryLine(result, recordLines, entryLines, cp, out);
}
