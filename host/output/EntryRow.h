// One row of the table of add-on entries (or children asked) that a result carries.
#pragma once

#include <string>

struct EntryRow {
  std::string category;     // category name, or the class id for a child
  std::string library;      // DLLName of the add-on, or the child's library (ANSI text)
  std::string entry;        // the entry's procedure name, or the child's name
  std::string description;  // the entry's description (ANSI text)
  std::string outcome;      // success, no data, entry point not found, load failed, ...
  long records = 0;         // records contributed; -1 when the log does not tell
  double milliseconds = 0;        // the entry's own work: its procedure's call
  double recordMilliseconds = 0;  // copying its records and its library's release of them
};

// True for the outcomes of entries that did their work ("success", "no data"); every other
// outcome is a failure.
inline bool EntrySucceeded(const EntryRow& row) { return row.outcome == "success" || row.outcome == "no data"; }
