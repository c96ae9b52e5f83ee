// The JSON-lines form of a result, for log shippers: one complete JSON object per line, UTF-8,
// each line carrying the machine and the time of collection so that it stands on its own.
//
//   {"type": "record", ...}   one per top record: category, classId, position (its place among
//                             the category's top records), order (null for a child's answer),
//                             record {name, value, attributes, children} with its whole subtree
//   {"type": "entry", ...}    one per add-on entry (or child asked): category, library, entry,
//                             description, outcome, succeeded, records, milliseconds,
//                             recordMilliseconds, position
//   {"type": "summary", ...}  last: the identity (durationMs, module, host), codePage, the number
//                             of categories, of record lines and of entry lines, how many
//                             entries failed, and exitOutcome ("success" or "partial")
//
// Every line begins with "type", "formatVersion", "machine" and "collectedAt". A result without
// an identity (an archive of version 1) has null machine and collectedAt, and its summary has
// null exitOutcome, entriesFailed and codePage.
#pragma once

#include <stdint.h>

#include "host/output/ResultModel.h"

class COutputSink;

// The version of the line form, apart from the result format's.
const uint32_t kJsonLinesFormatVersion = 1;

// Writes result as JSON lines; the entry lines when entryTable is set.
void WriteJsonLines(const CollectedResult& result, bool entryTable, COutputSink& out);
