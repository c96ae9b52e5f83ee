// Pieces of the JSON forms, shared by the document and the line forms, so that both escape and
// lay out records alike.
#pragma once

#include <stddef.h>

#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "host/output/ResultModel.h"

class COutputSink;
struct ArchivedRecord;

// utf8 as a JSON string; bytes that are not UTF-8 become U+FFFD.
std::string JsonQuoted(const std::string& utf8);
// value as compact JSON text; bytes of its strings that are not UTF-8 become U+FFFD.
std::string CompactJson(const nlohmann::json& value);
// A record's object up to its children array's "[": name, value (from code page cp),
// attributes, and for a top record that a chain links, its entry order.
std::string RecordJsonOpening(const ArchivedRecord& record, bool linked, unsigned cp);
// The machine's identity as a JSON value: its text, or null when it is not known.
std::string MachineIdJson(const ResultIdentity& identity);
// The identity's members, separator between one and the next: machine, machineId,
// collectedAt, durationMs, module {name, version, description}, host {version}.
std::string IdentityJsonMembers(const ResultIdentity& identity, const std::string& separator);
// One row of the entry table; library (its file name), libraryPath (as registered), entry and
// description from code page cp.
nlohmann::json EntryJson(const EntryRow& row, unsigned cp);

// What a form writes around the records' objects.
struct RecordJsonLayout {
  // Before the record at depth (0: a top record); first: the first top record of the category,
  // or the first child of its parent.
  std::function<std::string(const ArchivedRecord& record, size_t depth, bool first)> before;
  // After the last child of a record at depth, closing that record.
  std::function<std::string(size_t depth)> afterChildren;
};
// Writes the records of category as JSON objects, each opened by RecordJsonOpening (the top
// records with their entry order when orderInTop and the category is linked), walked without
// recursion. A record without children is closed right after its opening.
void WriteRecordObjects(const CollectedCategory& category, unsigned cp, bool orderInTop, const RecordJsonLayout& layout,
                        COutputSink& out);
