#include "host/output/JsonText.h"

#include <nlohmann/json.hpp>

#include "host/output/ArchivedRecords.h"
#include "host/output/TextCodec.h"

using nlohmann::json;

std::string JsonQuoted(const std::string& utf8) {
  return json(utf8).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string RecordJsonOpening(const ArchivedRecord& record, bool linked, unsigned cp) {
  std::string text = "{\"name\": " + JsonQuoted(ToUtf8(record.name, record.nameLength, cp)) +
                     ", \"value\": " + JsonQuoted(ToUtf8(record.value, record.valueLength, cp)) +
                     ", \"attributes\": " + std::to_string(record.attributes);
  if (linked) text += ", \"order\": " + std::to_string(record.attributes >> 24);
  return text + ", \"children\": [";
}

std::string IdentityJsonMembers(const ResultIdentity& identity, const std::string& indent) {
  json module = {{"name", identity.moduleName},
                 {"version", identity.moduleVersion},
                 {"description", identity.moduleDescription}};
  json host = {{"version", identity.hostVersion}};
  auto dump = [](const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); };
  return indent + "\"machine\": " + JsonQuoted(identity.machine) + ",\n" + indent +
         "\"collectedAt\": " + JsonQuoted(identity.collectedAt) + ",\n" + indent +
         "\"durationMs\": " + dump(json(static_cast<double>(identity.durationMicroseconds) / 1000.0)) + ",\n" +
         indent + "\"module\": " + dump(module) + ",\n" + indent + "\"host\": " + dump(host);
}

json EntryJson(const EntryRow& row, unsigned cp) {
  json j;
  j["category"] = row.category;
  j["library"] = ToUtf8(row.library, cp);
  j["entry"] = ToUtf8(row.entry, cp);
  j["description"] = ToUtf8(row.description, cp);
  j["outcome"] = row.outcome;
  j["records"] = row.records < 0 ? json(nullptr) : json(row.records);
  j["milliseconds"] = row.milliseconds;
  j["recordMilliseconds"] = row.recordMilliseconds;
  return j;
}
