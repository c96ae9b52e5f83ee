#include "host/output/TreeWriter.h"

#include <stdio.h>

#include <algorithm>

#include "host/output/ArchivedRecords.h"
#include "host/output/OutputSink.h"
#include "host/output/ResultText.h"
#include "host/output/TextCodec.h"

namespace {

// Indentation stops growing here; deeper records say their depth instead, so that a very deep
// tree does not write a line of megabytes of blanks.
const size_t kMaxIndentDepth = 32;

// The marks after a record: the entry order (top byte) for the records a chain links, and
// the producer's own attribute bits when there are any.
std::string Marks(const ArchivedRecord& record, bool linked) {
  std::string marks;
  if (linked) marks = "order " + std::to_string(record.attributes >> 24);
  uint32_t own = linked ? (record.attributes & 0x00FFFFFFu) : record.attributes;
  if (own != 0) marks += (marks.empty() ? "" : ", ") + std::string("attributes ") + Hex32Text(record.attributes);
  return marks.empty() ? marks : "  [" + marks + "]";
}

// Control characters written as escapes, so that a text holding a line break cannot break the
// tree's lines.
std::string Printable(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      char escape[8];
      snprintf(escape, sizeof(escape), "\\x%02X", byte);
      out += escape;
    }
  }
  return out;
}

std::string Line(const ArchivedRecord& record, size_t depth, bool linked, unsigned cp) {
  size_t level = depth + 1;
  std::string line(2 * std::min(level, kMaxIndentDepth), ' ');
  if (level > kMaxIndentDepth) line += "(depth " + std::to_string(depth) + ") ";
  line += Printable(ToUtf8(record.name, record.nameLength, cp));
  if (record.valueLength != 0) {
    line += ": ";
    line += Printable(ToUtf8(record.value, record.valueLength, cp));
  }
  line += Marks(record, linked && depth == 0);
  line += '\n';
  return line;
}

// The file name of a library path: the table stays narrow, the JSON form keeps the whole path.
std::string FileName(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

size_t Width(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

std::string Pad(const std::string& text, size_t width) {
  size_t w = Width(text);
  return text + std::string(w < width ? width - w : 0, ' ');
}

void WriteEntryTable(const std::vector<EntryRow>& rows, unsigned cp, COutputSink& out) {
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
    cells.push_back({Printable(row.category), Printable(ToUtf8(FileName(row.library), cp)),
                     Printable(ToUtf8(row.entry, cp)), Printable(row.outcome),
                     row.records < 0 ? "?" : std::to_string(row.records), ms, recordMs});
  }
  std::vector<size_t> widths(cells[0].size(), 0);
  for (const auto& line : cells) {
    for (size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], Width(line[c]));
  }
  for (const auto& line : cells) {
    std::string text = "  ";
    for (size_t c = 0; c < line.size(); ++c) {
      text += (c == 0 ? "" : "  ") + (c + 1 < line.size() ? Pad(line[c], widths[c]) : line[c]);
    }
    out.Write(text + "\n");
  }
}

}  // namespace

void WriteTree(const CollectedResult& result, bool entryTable, COutputSink& out) {
  unsigned cp = RecordCodePage(result);
  for (const CollectedCategory& category : result.categories) {
    std::string name = Printable(ToUtf8(category.name, kUtf8CodePage));
    out.Write(name + " (" + Hex32Text(category.classId) + ")" + (category.recordCount == 0 ? ": no records\n" : "\n"));
    WalkArchivedRecords(
        category.records, category.recordCount,
        [&](const ArchivedRecord& record, size_t depth) { out.Write(Line(record, depth, category.linked, cp)); },
        [](size_t) {});
  }
  if (entryTable) WriteEntryTable(result.entries, cp, out);
}
