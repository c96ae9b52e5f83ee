#include "host/output/DiffWriter.h"

#include <nlohmann/json.hpp>

#include "host/output/OutputSink.h"
#include "host/output/ResultText.h"

using json = nlohmann::ordered_json;

namespace {

std::string StepText(const DiffStep& step) {
  std::string text = PrintableText(step.name);
  if (step.occurrence > 1) text += "[" + std::to_string(step.occurrence) + "]";
  return text;
}

// "Processes > notepad.exe[2] > Threads"; a shortened path says how many steps it leaves out.
std::string PathText(const DiffPath& path) {
  std::string text;
  for (const DiffStep& step : path.head) text += (text.empty() ? "" : " > ") + StepText(step);
  if (path.omitted > 0) text += " > ... (" + std::to_string(path.omitted) + " more) ...";
  for (const DiffStep& step : path.tail) text += " > " + StepText(step);
  return text;
}

std::string Quoted(const std::string& utf8) { return "\"" + PrintableText(utf8) + "\""; }

std::string RecordsNote(uint64_t records) {
  return records > 1 ? "  (" + CountText(records, "record", "records") + ")" : std::string();
}

std::string SourceLine(const char* mark, const DiffSource& source) {
  std::string line = std::string(mark) + " " + PrintableText(source.label) + ": ";
  const CollectedResult& result = *source.result;
  if (!result.hasIdentity) return line + "result format 1, no machine or time recorded\n";
  return line + PrintableText(result.identity.machine) + ", collected at " +
         PrintableText(result.identity.collectedAt) + "\n";
}

std::string DifferenceLine(const RecordDifference& difference) {
  bool added = difference.kind == RecordDifference::Kind::kAdded;
  if (difference.path.IsCategory()) {
    const DiffRecord& side = added ? difference.after : difference.before;
    return std::string("  ") + (added ? "+" : "-") + " the whole category (" +
           CountText(side.records, "record", "records") + ")\n";
  }
  std::string path = PathText(difference.path);
  if (difference.kind != RecordDifference::Kind::kChanged) {
    const DiffRecord& side = added ? difference.after : difference.before;
    return std::string("  ") + (added ? "+ " : "- ") + path + (side.value.empty() ? "" : ": " + Quoted(side.value)) +
           RecordsNote(side.records) + "\n";
  }
  std::string change;
  if (difference.before.value != difference.after.value) {
    change = Quoted(difference.before.value) + " -> " + Quoted(difference.after.value);
  }
  if (difference.before.attributes != difference.after.attributes) {
    change += (change.empty() ? "" : ", ") + std::string("attributes ") + Hex32Text(difference.before.attributes) +
              " -> " + Hex32Text(difference.after.attributes);
  }
  return "  ~ " + path + ": " + change + "\n";
}

json SourceJson(const DiffSource& source) {
  const CollectedResult& result = *source.result;
  json j;
  j["source"] = source.label;
  j["machine"] = result.hasIdentity ? json(result.identity.machine) : json(nullptr);
  j["collectedAt"] = result.hasIdentity ? json(result.identity.collectedAt) : json(nullptr);
  return j;
}

json RecordJson(const DiffRecord& record, bool whole) {
  json j;
  if (!whole) {
    j["value"] = record.value;
    j["attributes"] = record.attributes;
  }
  j["records"] = record.records;
  return j;
}

const char* ChangeName(RecordDifference::Kind kind) {
  switch (kind) {
    case RecordDifference::Kind::kAdded: return "added";
    case RecordDifference::Kind::kRemoved: return "removed";
    case RecordDifference::Kind::kChanged: break;
  }
  return "changed";
}

std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

void CDiffTextWriter::Begin(const DiffSource& before, const DiffSource& after) {
  m_out.Write(SourceLine("---", before) + SourceLine("+++", after));
}

void CDiffTextWriter::OnDifference(const RecordDifference& difference) {
  if (!m_anyCategory || difference.category != m_category || difference.classId != m_classId) {
    m_out.Write(PrintableText(difference.category) + " (" + Hex32Text(difference.classId) + ")\n");
    m_category = difference.category;
    m_classId = difference.classId;
    m_anyCategory = true;
  }
  m_out.Write(DifferenceLine(difference));
}

void CDiffTextWriter::End(const DiffCounts& counts) {
  if (counts.Total() == 0) {
    m_out.Write("\nno differences\n");
    return;
  }
  m_out.Write("\n" + CountText(counts.Total(), "difference", "differences") + ": " + std::to_string(counts.changed) +
              " changed, " + std::to_string(counts.added) + " added, " + std::to_string(counts.removed) +
              " removed\n");
}

void CDiffJsonWriter::Begin(const DiffSource& before, const DiffSource& after) {
  m_out.Write("{\n  \"before\": " + Dump(SourceJson(before)) + ",\n  \"after\": " + Dump(SourceJson(after)) +
              ",\n  \"differences\": [");
}

void CDiffJsonWriter::OnDifference(const RecordDifference& difference) {
  json j;
  j["category"] = difference.category;
  j["classId"] = difference.classId;
  j["change"] = ChangeName(difference.kind);
  json path = json::array(), occurrences = json::array();
  for (const std::vector<DiffStep>* part : {&difference.path.head, &difference.path.tail}) {
    for (const DiffStep& step : *part) {
      path.push_back(step.name);
      occurrences.push_back(step.occurrence);
    }
  }
  j["path"] = path;
  j["occurrences"] = occurrences;
  if (difference.path.omitted > 0) j["omittedSteps"] = difference.path.omitted;
  bool whole = difference.path.IsCategory();
  if (difference.kind != RecordDifference::Kind::kAdded) j["before"] = RecordJson(difference.before, whole);
  if (difference.kind != RecordDifference::Kind::kRemoved) j["after"] = RecordJson(difference.after, whole);
  m_out.Write((m_first ? "\n    " : ",\n    ") + Dump(j));
  m_first = false;
}

void CDiffJsonWriter::End(const DiffCounts& counts) {
  m_out.Write(std::string(m_first ? "]" : "\n  ]") + ",\n  \"changed\": " + std::to_string(counts.changed) +
              ",\n  \"added\": " + std::to_string(counts.added) + ",\n  \"removed\": " +
              std::to_string(counts.removed) + "\n}\n");
}
