// The JSON lines of a differential collection: instead of a record line per top record, one
// line per record that was added, removed or changed against a base collection (the matching of
// ResultDiff, moves included), so that a collection that changed little is a few lines. Every
// line begins as every JSON line does (JsonLineStart), then:
//
//   {"type": "added", ...}    category, classId, path, occurrences, index, order (a top record's
//                             entry order, else null), record {name, value, attributes,
//                             children} with everything below it
//   {"type": "removed", ...}  category, classId, path, occurrences, before {value, attributes,
//                             records (the record and everything below it)}
//   {"type": "changed", ...}  category, classId, path, occurrences, before {value, attributes},
//                             after {value, attributes}, order (a top record's entry order now,
//                             else null); its children have lines of their own
//
// path holds the names from the category's top record down to the record, occurrences which of
// its siblings of that name each step is (from 1). Lines come by the length of their path (top
// records first), and within one length in the order the comparison finds them. Applied to the
// base they give the collection exactly: find the record of every removed and changed line in
// the base, then delete those subtrees and set those values and attributes; then, line by line,
// insert each added record at index among the children of the record that its path without its
// last step names (for a top record: among the category's top records). The entry lines that
// follow are only those of entries that differ from the base's (UnchangedEntries.h).
#pragma once

#include <string>

#include "host/output/JsonLinesWriter.h"
#include "host/output/ResultDiff.h"

class COutputSink;

// Writes the difference lines of result against base to out, counts them in *run and sets its
// entries left out as unchanged. False with nothing written when they cannot give the
// collection: the two cover other categories, an entry of base is not matched at its place, or
// a path is longer than the comparison keeps whole; a snapshot is then written instead. *error
// is set when a category's records are not whole.
bool WriteDifferenceLines(const CollectedResult& base, const CollectedResult& result, const DiffOptions& options,
                          COutputSink& out, JsonLinesRun* run, std::string* error);
