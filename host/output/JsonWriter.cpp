/*
 * Writes a result as a single indented JSON document, straight into the sink from top to bottom.
 * WriteJson lays down the outer members and hands each category to WriteRecordObjects, which calls
 * CIndentedRecords for the commas, line breaks and indentation around the records. Optional parts
 * bring their own commas, so leaving one out keeps the document valid.
 */
#include "host/output/JsonWriter.h"

#include <algorithm>

#include "host/output/ArchivedRecords.h"
#include "host/output/JsonText.h"
#include "host/output/OutputSink.h"
#include "host/output/ResultText.h"
#include "host/output/TextCodec.h"

namespace {

// Indentation stops growing at this depth (the document stays valid JSON).
const size_t kMaxIndentDepth = 32;
// Must hold 2 * kMaxIndentDepth blanks, here 64, because PutIndent writes a leading part of it by
// length alone.
const char kBlanks[2 * kMaxIndentDepth + 1] = "                                                                ";

void PutIndent(COutputSink& out, size_t level) { out.Write(kBlanks, 2 * std::min(level, kMaxIndentDepth)); }

// The records of one category, each on a line of its own indented by its depth; base is the
// indentation level of the top records' braces.
class CIndentedRecords {
public:
  CIndentedRecords(COutputSink& out, size_t base) : m_out(out), m_base(base) {}
  void Before(const ArchivedRecord&, size_t depth, bool first) {
    // The comma belongs to the previous sibling and is written only once another record is known
    // to follow.
    if (!first) m_out.Put(',');
    m_out.Put('\n');
    PutIndent(m_out, m_base + depth);
  }
  // Reached only for records that have children, and puts the bracket under the start of that
  // record; a childless one is closed on its own line by WriteRecordObjects.
  void AfterChildren(size_t depth) {
    m_out.Put('\n');
    PutIndent(m_out, m_base + depth);
    m_out.Write("]}", 2);
  }

private:
  COutputSink& m_out;
  size_t m_base;
};

}  // namespace

void WriteJson(const CollectedResult& result, bool entryTable, COutputSink& out) {
  CTextDecoder decoder(RecordCodePage(result));
  out.Write("{\n  \"formatVersion\": ");
  out.WriteDecimal(kResultFormatVersion);
  out.Write(",\n");
  if (result.hasIdentity) {
    out.Write("  ");
    // The separator carries the line break and two blanks, which puts each identity member on its
    // own line.
    PutIdentityMembers(out, result.identity, ",\n  ");
    out.Write(",\n");
  }
  out.Write("  \"categories\": [");
  for (size_t g = 0; g < result.categories.size(); ++g) {
    const CollectedCategory& category = result.categories[g];
    out.Write(g == 0 ? "\n    {\"name\": " : ",\n    {\"name\": ");
    PutJsonString(out, category.name);
    out.Write(", \"classId\": ");
    out.WriteDecimal(category.classId);
    out.Write(", \"records\": [");
    // Level 3 is 6 blanks, one step inside the category's 4; a child of a top record gets 8.
    CIndentedRecords layout(out, 3);
    WriteRecordObjects(category, decoder, true, layout, out);
    // An empty category closes right after its opening bracket, as no record has started a new
    // line.
    out.Write(category.recordCount == 0 ? "]}" : "\n    ]}");
  }
  out.Write(result.categories.empty() ? "]" : "\n  ]");
  if (entryTable) {
    out.Write(",\n  \"entries\": [");
    for (size_t i = 0; i < result.entries.size(); ++i) {
      out.Write(i == 0 ? "\n    {" : ",\n    {");
      PutEntryMembers(out, result.entries[i], decoder, ",", ":");
      out.Put('}');
    }
    out.Write(result.entries.empty() ? "]" : "\n  ]");
  }
  out.Write("\n}\n");
}
