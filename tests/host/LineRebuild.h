// What a loader does with the host's JSON lines, done by the tests: the records and entries of a
// snapshot, and a differential collection applied to them by the rule its lines promise.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Per category name, its top records in their order, each {"order", "record"} as a record line
// gives them.
using LineRecords = std::map<std::string, std::vector<nlohmann::json>>;

// Each line of text parsed on its own; a line that is not one JSON object is a null value.
std::vector<nlohmann::json> ParseJsonLines(const std::string& text);
// The lines of one collection of text: the lines of the collection that ends with the
// summary line number index (0 for the first summary), from the summary before it.
std::vector<nlohmann::json> CollectionLines(const std::vector<nlohmann::json>& lines, size_t index);
// The records of a snapshot's record lines; every category its summary names is there.
LineRecords SnapshotRecords(const std::vector<nlohmann::json>& collection);
// Applies a differential collection's added, removed and changed lines to records: the record
// of every removed and changed line found first, then removed and changed, then each added
// record inserted in the order of the lines. False with the reason when a line does not fit.
bool ApplyDifferences(LineRecords* records, const std::vector<nlohmann::json>& collection, std::string* error);
// The entries of a collection's entry lines in their order of running, each without what only
// its line says (its place, its times and the fields every line begins with): category, library,
// libraryPath, entry, description, outcome, succeeded, records.
std::vector<nlohmann::json> EntryLines(const std::vector<nlohmann::json>& collection);
// Makes entries, the entries of a differential collection's base (as EntryLines gives them),
// those of the collection: each written entry at its place, every other place the base's entry
// there. False with the reason when the lines do not fit the base: a place written twice or not
// at all, an entry matched with one of another key, or one written that equals its base.
bool ApplyEntryLines(std::vector<nlohmann::json>* entries, const std::vector<nlohmann::json>& collection,
                     std::string* error);
