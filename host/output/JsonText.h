// Pieces of the JSON forms, shared by the document and the line forms.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "host/output/ResultModel.h"

struct ArchivedRecord;

// utf8 as a JSON string; bytes that are not UTF-8 become U+FFFD.
std::string JsonQuoted(const std::string& utf8);
// A record's object up to its children array's "[": name, value (from code page cp),
// attributes, and for a top record that a chain links, its entry order.
std::string RecordJsonOpening(const ArchivedRecord& record, bool linked, unsigned cp);
// The identity's members, each on a line of its own starting with indent, without a comma after
// the last: machine, collectedAt, durationMs, module {name, version, description}, host {version}.
std::string IdentityJsonMembers(const ResultIdentity& identity, const std::string& indent);
// One row of the entry table; library, entry and description from code page cp.
nlohmann::json EntryJson(const EntryRow& row, unsigned cp);
