// The JSON-lines form of a result, for log shippers: one complete JSON object per line, UTF-8,
// each line carrying the machine and the time of collection so that it stands on its own.
//
//   {"type": "record", ...}   one per top record: category, classId, position (its place among
//                             the category's top records), order (null for a child's answer),
//                             record {name, value, attributes, children} with its whole subtree
//   {"type": "entry", ...}    one per add-on entry (or child asked): category, library (its file
//                             name), libraryPath (as registered), entry, description, outcome,
//                             succeeded, records, milliseconds, recordMilliseconds, position
//                             (its place in the order of running)
//   {"type": "summary", ...}  last: the identity (durationMs, module, host), codePage, the number
//                             of categories, of record lines and of entry lines, of the entries
//                             left out as unchanged (entriesUnchanged), how many entries failed,
//                             exitOutcome ("success" or "partial"), kind ("snapshot" or
//                             "differential"), baseCollectedAt, schedule, categoryNames and the
//                             number of added, removed and changed lines
//
// Every line begins with "type", "formatVersion", "machine", "machineId" and "collectedAt". A
// result without an identity (an archive of version 1) has null machine, machineId and
// collectedAt, and its summary has null exitOutcome, entriesFailed and codePage. A differential
// collection (an agent schedule's) has lines of its differences in place of the record lines
// (DifferentialLines.h) and entry lines only for the entries that differ from the base's
// (UnchangedEntries.h); entriesFailed and exitOutcome still count every entry that ran.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/output/ResultModel.h"

class COutputSink;

// The version of the line form, apart from the result format's.
const uint32_t kJsonLinesFormatVersion = 2;

// What the lines say of the collection beyond the result.
struct JsonLinesRun {
  std::string schedule;        // the agent schedule's name; "" (null) outside the agent
  bool differential = false;   // no record lines: the caller wrote the difference lines before
  std::string baseCollectedAt; // a differential collection's base
  uint64_t added = 0;          // the difference lines of each type written before
  uint64_t removed = 0;
  uint64_t changed = 0;
  // A differential collection's entries that are left out, each equal to the base's at its
  // place: one flag per entry of the result, or none.
  std::vector<bool> unchangedEntries;
};

// Writes result as JSON lines: the record lines (a snapshot) or none (differential), the entry
// lines when entryTable is set (in a differential collection those not unchanged), and the
// summary line.
void WriteJsonLines(const CollectedResult& result, bool entryTable, COutputSink& out,
                    const JsonLinesRun& run = JsonLinesRun());
// The members that begin every line of result, from its "{" to its collectedAt.
std::string JsonLineStart(const char* type, const CollectedResult& result);
