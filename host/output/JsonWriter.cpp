#include "host/output/JsonWriter.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/output/EntryRow.h"
#include "host/output/OutputSink.h"
#include "host/output/TextCodec.h"
#include "veldrask/SysInfoData.h"

namespace {

using nlohmann::json;

// Indentation stops growing at this depth (the document stays valid JSON).
const size_t kMaxIndentDepth = 32;

std::string Quoted(const std::string& utf8) {
  return json(utf8).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string AnsiQuoted(const CString& text) { return Quoted(ToUtf8(text, text.GetLength(), AnsiCodePage())); }

std::string Indent(size_t level) { return std::string(2 * std::min(level, kMaxIndentDepth), ' '); }

// The opening of a record's object, up to its children array's "[".
std::string OpenRecord(const CSysInfoData* r, bool linked) {
  std::string text = "{\"name\": " + AnsiQuoted(r->name) + ", \"value\": " + AnsiQuoted(r->value) +
                     ", \"attributes\": " + std::to_string(r->attributes);
  if (linked) text += ", \"order\": " + std::to_string(r->attributes >> 24);
  return text + ", \"children\": [";
}

// A record tree as JSON, without recursion; base is the indentation level of the root's braces
// and every level of the tree adds one.
void WriteRecord(const CSysInfoData* root, bool linked, size_t base, COutputSink& out) {
  struct Frame {
    const CSysInfoData* record;
    POSITION next;
    bool wroteChild;
  };
  std::vector<Frame> pending;
  out.Write(OpenRecord(root, linked));
  pending.push_back({root, root->children.GetHeadPosition(), false});
  while (!pending.empty()) {
    Frame& top = pending.back();
    size_t level = base + pending.size() - 1;
    if (top.next == nullptr) {
      out.Write(top.wroteChild ? "\n" + Indent(level) + "]}" : "]}");
      pending.pop_back();
      continue;
    }
    const CSysInfoData* child = static_cast<const CSysInfoData*>(top.record->children.GetNext(top.next));
    if (child == nullptr) continue;
    out.Write((top.wroteChild ? ",\n" : "\n") + Indent(level + 1) + OpenRecord(child, false));
    top.wroteChild = true;
    pending.push_back({child, child->children.GetHeadPosition(), false});
  }
}

json RowJson(const EntryRow& row) {
  unsigned cp = AnsiCodePage();
  json j;
  j["category"] = row.category;
  j["library"] = ToUtf8(row.library, cp);
  j["entry"] = ToUtf8(row.entry, cp);
  j["description"] = ToUtf8(row.description, cp);
  j["outcome"] = row.outcome;
  j["records"] = row.records < 0 ? json(nullptr) : json(row.records);
  j["milliseconds"] = row.milliseconds;
  return j;
}

}  // namespace

void WriteJson(const ResultView& view, const std::vector<EntryRow>* rows, COutputSink& out) {
  out.Write("{\n  \"categories\": [");
  for (size_t g = 0; g < view.size(); ++g) {
    const RecordGroup& group = view[g];
    out.Write(std::string(g == 0 ? "\n" : ",\n") + "    {\"name\": " + Quoted(group.name) +
              ", \"classId\": " + std::to_string(group.classId) + ", \"records\": [");
    for (size_t r = 0; r < group.records.size(); ++r) {
      out.Write((r == 0 ? "\n" : ",\n") + Indent(3));
      WriteRecord(group.records[r], group.linked, 3, out);
    }
    out.Write(group.records.empty() ? "]}" : "\n    ]}");
  }
  out.Write(view.empty() ? "]" : "\n  ]");
  if (rows != nullptr) {
    out.Write(",\n  \"entries\": [");
    for (size_t i = 0; i < rows->size(); ++i) {
      std::string row = RowJson((*rows)[i]).dump(-1, ' ', false, json::error_handler_t::replace);
      out.Write((i == 0 ? "\n    " : ",\n    ") + row);
    }
    out.Write(rows->empty() ? "]" : "\n  ]");
  }
  out.Write("\n}\n");
}
