#include "host/output/DifferentialLines.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/output/JsonText.h"
#include "host/output/OutputSink.h"
#include "host/output/ResultText.h"
#include "host/output/TextCodec.h"
#include "host/output/UnchangedEntries.h"

using nlohmann::json;

namespace {

// A line, with the record of an added line still to be written after its text: the records
// stay where the result holds them until the lines are in their order.
struct DifferenceLine {
  size_t depth;
  std::string text;
  std::string_view archived;
};

// Siblings separated as in a record line.
class CRecordObject {
public:
  explicit CRecordObject(COutputSink& out) : m_out(out) {}
  void Before(const ArchivedRecord&, size_t depth, bool first) {
    if (depth > 0 && !first) m_out.Write(", ", 2);
  }
  void AfterChildren(size_t) { m_out.Write("]}", 2); }

private:
  COutputSink& m_out;
};

// The record and everything below it as the object of a record line.
void WriteRecordObject(std::string_view archived, CTextDecoder& decoder, COutputSink& out) {
  CollectedCategory one;
  one.records.assign(archived.data(), archived.size());
  one.recordCount = 1;
  one.linked = false;
  CRecordObject layout(out);
  WriteRecordObjects(one, decoder, false, layout, out);
}

// Collects the lines of the differences; refuses what lines cannot say.
class CDifferenceLines : public CDifferenceSink {
public:
  CDifferenceLines(const CollectedResult& result, JsonLinesRun* run)
      : m_result(result), m_decoder(RecordCodePage(result)), m_run(run) {}

  void OnDifference(const RecordDifference& d) override {
    if (d.path.IsCategory() || d.path.omitted > 0) {
      m_sayable = false;
      return;
    }
    json names = json::array(), occurrences = json::array();
    for (const DiffStep& step : d.path.head) {
      names.push_back(step.name);
      occurrences.push_back(step.occurrence);
    }
    const char* type = d.kind == RecordDifference::Kind::kAdded     ? "added"
                       : d.kind == RecordDifference::Kind::kRemoved ? "removed"
                                                                    : "changed";
    std::string line = JsonLineStart(type, m_result) + ", \"category\": " + JsonQuoted(d.category) +
                       ", \"classId\": " + std::to_string(d.classId) + ", \"path\": " + CompactJson(names) +
                       ", \"occurrences\": " + CompactJson(occurrences);
    switch (d.kind) {
      case RecordDifference::Kind::kAdded:
        line += ", \"index\": " + std::to_string(d.index) + ", \"order\": " + Order(d) + ", \"record\": ";
        ++m_run->added;
        m_lines.push_back({d.path.head.size(), line, d.archived});
        return;
      case RecordDifference::Kind::kRemoved:
        line += ", \"before\": " + CompactJson(json{{"value", d.before.value},
                                                    {"attributes", d.before.attributes},
                                                    {"records", d.before.records}});
        ++m_run->removed;
        break;
      case RecordDifference::Kind::kChanged:
        line += ", \"before\": " + CompactJson(json{{"value", d.before.value}, {"attributes", d.before.attributes}}) +
                ", \"after\": " + CompactJson(json{{"value", d.after.value}, {"attributes", d.after.attributes}}) +
                ", \"order\": " + Order(d);
        ++m_run->changed;
        break;
    }
    m_lines.push_back({d.path.head.size(), line, std::string_view()});
  }

  bool Sayable() const { return m_sayable; }
  // The lines by the length of their path, each length in the order found.
  void WriteTo(COutputSink& out) {
    std::stable_sort(m_lines.begin(), m_lines.end(),
                     [](const DifferenceLine& a, const DifferenceLine& b) { return a.depth < b.depth; });
    for (const DifferenceLine& line : m_lines) {
      out.Write(line.text);
      if (!line.archived.empty()) WriteRecordObject(line.archived, m_decoder, out);
      out.Write("}\n");
    }
  }

private:
  // The entry order of a top record as after has it (the top byte of its attributes in a
  // category that chain items link), else null.
  static std::string Order(const RecordDifference& d) {
    return d.path.head.size() == 1 && d.linked ? std::to_string(d.after.attributes >> 24) : std::string("null");
  }

  const CollectedResult& m_result;
  CTextDecoder m_decoder;
  JsonLinesRun* m_run;
  std::vector<DifferenceLine> m_lines;
  bool m_sayable = true;
};

bool SameCategories(const CollectedResult& a, const CollectedResult& b) {
  if (a.categories.size() != b.categories.size()) return false;
  for (size_t c = 0; c < a.categories.size(); ++c) {
    if (a.categories[c].name != b.categories[c].name) return false;
  }
  return true;
}

}  // namespace

bool WriteDifferenceLines(const CollectedResult& base, const CollectedResult& result, const DiffOptions& options,
                          COutputSink& out, JsonLinesRun* run, std::string* error) {
  if (!SameCategories(base, result)) return false;
  std::vector<bool> unchangedEntries;
  if (!FindUnchangedEntries(base.entries, result.entries, &unchangedEntries)) return false;
  DiffOptions moves = options;
  moves.reportMoves = true;
  JsonLinesRun counted = *run;
  counted.added = counted.removed = counted.changed = 0;
  CDifferenceLines lines(result, &counted);
  DiffCounts counts;
  if (!DiffResults(base, result, moves, lines, &counts, error) || !lines.Sayable()) return false;
  lines.WriteTo(out);
  counted.differential = true;
  counted.baseCollectedAt = base.identity.collectedAt;
  counted.unchangedEntries = std::move(unchangedEntries);
  *run = counted;
  return true;
}
