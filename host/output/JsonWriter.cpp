#include "host/output/JsonWriter.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/output/ArchivedRecords.h"
#include "host/output/JsonText.h"
#include "host/output/OutputSink.h"
#include "host/output/ResultText.h"

namespace {

// Indentation stops growing at this depth (the document stays valid JSON).
const size_t kMaxIndentDepth = 32;

std::string Indent(size_t level) { return std::string(2 * std::min(level, kMaxIndentDepth), ' '); }

// The records of one category, without recursion; base is the indentation level of the top
// records' braces.
void WriteRecords(const CollectedCategory& category, unsigned cp, size_t base, COutputSink& out) {
  std::vector<char> wroteChild;  // per open record that has children
  size_t top = 0;
  WalkArchivedRecords(
      category.records, category.recordCount,
      [&](const ArchivedRecord& record, size_t depth) {
        if (depth == 0) {
          out.Write((top++ == 0 ? "\n" : ",\n") + Indent(base));
        } else {
          out.Write((wroteChild.back() ? ",\n" : "\n") + Indent(base + depth));
          wroteChild.back() = 1;
        }
        out.Write(RecordJsonOpening(record, category.linked && depth == 0, cp));
        if (record.childCount > 0) {
          wroteChild.push_back(0);
        } else {
          out.Write("]}");
        }
      },
      [&](size_t depth) {
        wroteChild.pop_back();
        out.Write("\n" + Indent(base + depth) + "]}");
      });
}

}  // namespace

void WriteJson(const CollectedResult& result, bool entryTable, COutputSink& out) {
  unsigned cp = RecordCodePage(result);
  out.Write("{\n  \"formatVersion\": " + std::to_string(kResultFormatVersion) + ",\n");
  if (result.hasIdentity) out.Write(IdentityJsonMembers(result.identity, "  ") + ",\n");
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
      out.Write((i == 0 ? "\n    " : ",\n    ") + EntryJson(result.entries[i], cp).dump(-1, ' ', false,
                                                                                     nlohmann::json::error_handler_t::replace));
    }
    out.Write(result.entries.empty() ? "]" : "\n  ]");
  }
  out.Write("\n}\n");
}
