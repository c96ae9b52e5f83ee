/*
 * Writes the comparison of two results as readable text or as one JSON document. Both writers
 * expect the same order of calls: Begin once, OnDifference for each difference, then End with the
 * counts. The text writer remembers the last category and prints a heading only when it changes,
 * so differences must arrive grouped by category. The JSON writer remembers whether the array has
 * an element yet, which decides the commas and the closing bracket; its document is complete only
 * after End.
 */
#include "host/output/DiffWriter.h"

#include "host/output/JsonText.h"
#include "host/output/OutputSink.h"
#include "host/output/ResultText.h"

namespace {

std::string StepText(const DiffStep& step) {
  std::string text = PrintableText(step.name);
  // The first sibling of a name stays bare and the second becomes "notepad.exe[2]".
  if (step.occurrence > 1) text += "[" + std::to_string(step.occurrence) + "]";
  return text;
}

// "Processes > notepad.exe[2] > Threads"; a shortened path says how many steps it leaves out.
std::string PathText(const DiffPath& path) {
  std::string text;
  for (const DiffStep& step : path.head) text += (text.empty() ? "" : " > ") + StepText(step);
  // With head A, three steps left out and tail Z the text is "A > ... (3 more) ... > Z". The tail
  // steps add their separator unconditionally, which relies on a head that is not empty.
  if (path.omitted > 0) text += " > ... (" + std::to_string(path.omitted) + " more) ...";
  for (const DiffStep& step : path.tail) text += " > " + StepText(step);
  return text;
}

std::string Quoted(const std::string& utf8) { return "\"" + PrintableText(utf8) + "\""; }

std::string RecordsNote(uint64_t records) {
  // A count above one shows that the line stands for a record together with those below it; a lone
  // record needs no note.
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
  // A whole category has no path or value to print, so the line gives the record count from the
  // side that has the category.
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
  // Value and attributes are compared separately because either can change alone. When both did,
  // the two parts share one line, joined by a comma.
  if (difference.before.value != difference.after.value) {
    change = Quoted(difference.before.value) + " -> " + Quoted(difference.after.value);
  }
  if (difference.before.attributes != difference.after.attributes) {
    change += (change.empty() ? "" : ", ") + std::string("attributes ") + Hex32Text(difference.before.attributes) +
              " -> " + Hex32Text(difference.after.attributes);
  }
  return "  ~ " + path + ": " + change + "\n";
}

void PutSource(COutputSink& out, const DiffSource& source) {
  const CollectedResult& result = *source.result;
  out.Write("{\"source\":");
  PutJsonString(out, source.label);
  out.Write(",\"machine\":");
  // null lets a reader tell an identity that was not recorded from one that is an empty string.
  if (result.hasIdentity) {
    PutJsonString(out, result.identity.machine);
  } else {
    out.Write("null");
  }
  out.Write(",\"collectedAt\":");
  if (result.hasIdentity) {
    PutJsonString(out, result.identity.collectedAt);
  } else {
    out.Write("null");
  }
  out.Put('}');
}

// A side of a difference: its value and attributes unless it is a whole category, and the
// number of records it covers.
void PutRecord(COutputSink& out, const DiffRecord& record, bool whole) {
  out.Put('{');
  if (!whole) {
    out.Write("\"value\":");
    PutJsonString(out, record.value);
    out.Write(",\"attributes\":");
    out.WriteDecimal(record.attributes);
    out.Put(',');
  }
  out.Write("\"records\":");
  out.WriteDecimal(record.records);
  out.Put('}');
}

const char* ChangeName(RecordDifference::Kind kind) {
  switch (kind) {
    case RecordDifference::Kind::kAdded: return "added";
    case RecordDifference::Kind::kRemoved: return "removed";
    // Leaves the switch for the return below, so every path returns a string. Without a default
    // label a compiler can warn when a new kind is not handled.
    case RecordDifference::Kind::kChanged: break;
  }
  return "changed";
}

}  // namespace

void CDiffTextWriter::Begin(const DiffSource& before, const DiffSource& after) {
  m_out.Write(SourceLine("---", before) + SourceLine("+++", after));
}

void CDiffTextWriter::OnDifference(const RecordDifference& difference) {
  // m_anyCategory forces the first heading, even if the first difference has an empty name and
  // class id 0, the values the members start with. The class id is compared too, so equal names
  // with different ids get separate headings.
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
  m_out.Write("{\n  \"before\": ");
  PutSource(m_out, before);
  m_out.Write(",\n  \"after\": ");
  PutSource(m_out, after);
  // The array stays open here; OnDifference fills it and End closes it.
  m_out.Write(",\n  \"differences\": [");
}

void CDiffJsonWriter::OnDifference(const RecordDifference& difference) {
  m_out.Write(m_first ? "\n    {\"category\":" : ",\n    {\"category\":");
  m_first = false;
  PutJsonString(m_out, difference.category);
  m_out.Write(",\"classId\":");
  m_out.WriteDecimal(difference.classId);
  m_out.Write(",\"change\":\"");
  m_out.Write(ChangeName(difference.kind));
  m_out.Write("\",\"path\":[");
  bool first = true;
  // Head and tail go into one flat array. The flag first spans both parts, so a comma also falls
  // between the last head step and the first tail step.
  for (const std::vector<DiffStep>* part : {&difference.path.head, &difference.path.tail}) {
    for (const DiffStep& step : *part) {
      if (!first) m_out.Put(',');
      first = false;
      PutJsonString(m_out, step.name);
    }
  }
  m_out.Write("],\"occurrences\":[");
  first = true;
  // The same walk as for the names, so that the number at each position belongs to the name at
  // that position in path. Changing one loop means changing the other.
  for (const std::vector<DiffStep>* part : {&difference.path.head, &difference.path.tail}) {
    for (const DiffStep& step : *part) {
      if (!first) m_out.Put(',');
      first = false;
      m_out.WriteDecimal(step.occurrence);
    }
  }
  m_out.Put(']');
  // Written only for a shortened path, so a reader can take a path without this member as whole.
  if (difference.path.omitted > 0) {
    m_out.Write(",\"omittedSteps\":");
    m_out.WriteDecimal(difference.path.omitted);
  }
  bool whole = difference.path.IsCategory();
  // An added record has no earlier side and a removed one no later side; a changed one passes both
  // tests and gets both.
  if (difference.kind != RecordDifference::Kind::kAdded) {
    m_out.Write(",\"before\":");
    PutRecord(m_out, difference.before, whole);
  }
  if (difference.kind != RecordDifference::Kind::kRemoved) {
    m_out.Write(",\"after\":");
    PutRecord(m_out, difference.after, whole);
  }
  m_out.Put('}');
}

void CDiffJsonWriter::End(const DiffCounts& counts) {
  // If no difference came, the bracket closes on the same line as "[]"; otherwise it goes on a
  // line of its own after the last element.
  m_out.Write(std::string(m_first ? "]" : "\n  ]") + ",\n  \"changed\": " + std::to_string(counts.changed) +
              ",\n  \"added\": " + std::to_string(counts.added) + ",\n  \"removed\": " +
              std::to_string(counts.removed) + "\n}\n");
}
