#include "host/output/JsonText.h"

#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/output/ArchivedRecords.h"
#include "host/output/OutputSink.h"
#include "host/output/ResultText.h"
#include "host/output/TextCodec.h"

using nlohmann::json;

std::string JsonQuoted(const std::string& utf8) { return CompactJson(json(utf8)); }

std::string CompactJson(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string RecordJsonOpening(const ArchivedRecord& record, bool linked, unsigned cp) {
  std::string text = "{\"name\": " + JsonQuoted(ToUtf8(record.name, record.nameLength, cp)) +
                     ", \"value\": " + JsonQuoted(ToUtf8(record.value, record.valueLength, cp)) +
                     ", \"attributes\": " + std::to_string(record.attributes);
  if (linked) text += ", \"order\": " + std::to_string(record.attributes >> 24);
  return text + ", \"children\": [";
}

std::string MachineIdJson(const ResultIdentity& identity) {
  return identity.machineId.empty() ? std::string("null") : JsonQuoted(identity.machineId);
}

std::string IdentityJsonMembers(const ResultIdentity& identity, const std::string& separator) {
  json module = {{"name", identity.moduleName},
                 {"version", identity.moduleVersion},
                 {"description", identity.moduleDescription}};
  json host = {{"version", identity.hostVersion}};
  return "\"machine\": " + JsonQuoted(identity.machine) + separator + "\"machineId\": " +
         MachineIdJson(identity) + separator + "\"collectedAt\": " +
         JsonQuoted(identity.collectedAt) + separator + "\"durationMs\": " +
         CompactJson(json(static_cast<double>(identity.durationMicroseconds) / 1000.0)) + separator +
         "\"module\": " + CompactJson(module) + separator + "\"host\": " + CompactJson(host);
}

namespace {
// Times to the microsecond they are measured in, so that a sum of steps prints as 0.168, not
// 0.16799999999999998.
double Milliseconds(double value) { return std::round(value * 1000.0) / 1000.0; }
}  // namespace

json EntryJson(const EntryRow& row, unsigned cp) {
  json j;
  j["category"] = row.category;
  std::string path = ToUtf8(row.library, cp);
  j["library"] = LibraryFileName(path);
  j["libraryPath"] = path;
  j["entry"] = ToUtf8(row.entry, cp);
  j["description"] = ToUtf8(row.description, cp);
  j["outcome"] = row.outcome;
  j["records"] = row.records < 0 ? json(nullptr) : json(row.records);
  j["milliseconds"] = Milliseconds(row.milliseconds);
  j["recordMilliseconds"] = Milliseconds(row.recordMilliseconds);
  return j;
}

void WriteRecordObjects(const CollectedCategory& category, unsigned cp, bool orderInTop, const RecordJsonLayout& layout,
                        COutputSink& out) {
  std::vector<char> wroteChild;  // per open record that has children
  bool firstTop = true;
  WalkArchivedRecords(
      category.records, category.recordCount,
      [&](const ArchivedRecord& record, size_t depth) {
        bool first = depth == 0 ? firstTop : !wroteChild.back();
        if (depth == 0) {
          firstTop = false;
        } else {
          wroteChild.back() = 1;
        }
        out.Write(layout.before(record, depth, first));
        out.Write(RecordJsonOpening(record, orderInTop && category.linked && depth == 0, cp));
        if (record.childCount > 0) {
          wroteChild.push_back(0);
        } else {
          out.Write("]}");
        }
      },
      [&](size_t depth) {
        wroteChild.pop_back();
        out.Write(layout.afterChildren(depth));
      });
}
