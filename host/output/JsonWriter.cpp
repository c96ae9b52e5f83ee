#include "host/output/JsonWriter.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "host/output/ArchivedRecords.h"
#include "host/output/JsonText.h"
#include "host/output/OutputSink.h"
#include "host/output/ResultText.h"

namespace {

// Indentation stops growing at this depth (the document stays valid JSON).
const size_t kMaxIndentDepth = 32;

std::string Indent(size_t level) { return std::string(2 * std::min(level, kMaxIndentDepth), ' '); }

// The records of one category, each on a line of its own indented by its depth; base is the
// indentation level of the top records' braces.
void WriteRecords(const CollectedCategory& category, unsigned cp, size_t base, COutputSink& out) {
  RecordJsonLayout layout;
  layout.before = [base](const ArchivedRecord&, size_t depth, bool first) {
    return (first ? "\n" : ",\n") + Indent(base + depth);
  };
  layout.afterChildren = [base](size_t depth) { return "\n" + Indent(base + depth) + "]}"; };
  WriteRecordObjects(category, cp, true, layout, out);
}

}  // namespace

void WriteJson(const CollectedResult& result, bool entryTable, COutputSink& out) {
  unsigned cp = RecordCodePage(result);
  out.Write("{\n  \"formatVersion\": " + std::to_string(kResultFormatVersion) + ",\n");
  if (result.hasIdentity) out.Write("  " + IdentityJsonMembers(result.identity, ",\n  ") + ",\n");
  out.Write("  \"categories\": [");
  for (size_t g = 0; g < result.categories.size(); ++g) {
    const CollectedCategory& category = result.categories[g];
    out.Write(std::string(g == 0 ? "\n" : ",\n") + "    {\"name\": " + JsonQuoted(category.name) +
              ", \"classId\": " + std::to_string(category.classId) + ", \"records\": [");
    WriteRecords(category, cp, 3, out);
    out.Write(category.recordCount == 0 ? "]}" : "\n    ]}");
  }
  out.Write(result.categories.empty() ? "]" : "\n  ]");
  if (entryTable) {
    out.Write(",\n  \"entries\": [");
    for (size_t i = 0; i < result.entries.size(); ++i) {
      out.Write((i == 0 ? "\n    " : ",\n    ") + CompactJson(EntryJson(result.entries[i], cp)));
    }
    out.Write(result.entries.empty() ? "]" : "\n  ]");
  }
  out.Write("\n}\n");
}
