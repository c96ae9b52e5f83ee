// The per-entry report of a collection, built from the module's own log lines (source VELDRASK)
// and its progress reports as they reach the parent entry, or from the steps a worker process
// said. One row per add-on entry that ran (old style) or per child asked (new style). Fed by the
// log, it also knows at every moment what the module is running: a worker says it to its parent
// step by step.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "host/output/EntryRow.h"
#include "host/output/ResultModel.h"
#include "host/services/AddOnRegistration.h"

// The name under which the module writes its own log lines.
// What the module is doing, as far as its log tells.
struct RunningStep {
  enum Kind {
    kIdle,
    kRegistration,  // LoadExDLLs: loading and starting library ("" before the first)
    kEntry,         // an add-on entry of category runs (row: its row)
    kNewStyle,      // a child is asked (row: its row; entry: the child's name, once known)
    kChild,         // INIT: the child entry (its target name) in library is loaded, asked and unloaded
  };
  Kind kind = kIdle;
  int categoryIndex = -1;  // 0 to 12 while a category runs
  std::string library;     // ANSI text
  std::string entry;       // ANSI text
  size_t row = 0;
};

class CEntryReport {
public:
  // Feeds one of the module's own log lines (old-style entries and new-style CHECKs), seen at
  // time now (SteadyMicroseconds).
  void OnLogLine(const char* text, int64_t now);
  // Feeds one progress report (category number, entry description).
  void OnProgress(int total, int step, const std::string& text, const std::string& detail);
  // Counts the records of an old-style result into the rows: one for each single-record entry,
  // and for an "ENUM" entry what its category's part of categories holds beyond the others'
  // (unknown when a category had more than one "ENUM" entry that returned data).
  void CountRecords(const std::vector<CollectedCategory>& categories);
  // Sets the records of the row of the entry that ran last.
  void SetLastEntryRecords(long count);
  // Gives the row of the entry that ran last the outcome of a failure that came after its call.
  void FailLastEntry(const std::string& outcome);
  // Sets the records of the new-style rows to count, once the child's answer is known.
  void SetChildRecords(long count);
  // A row of the host's own: a step that failed where no entry ran.
  void AddRow(const EntryRow& row);
  // A row of a worker's step, of the category at categoryIndex (-1: none); returns its index.
  size_t AddStepRow(int categoryIndex, const EntryRow& row);
  EntryRow& RowAt(size_t index) { return m_rows[index]; }
  // A library that did not load when it was registered, and why ("load failed: ...").
  void AddFailedLibrary(const std::string& dllName, const std::string& outcome);
  // Why the library did not load when it was registered; "" when it loaded.
  std::string RegistrationOutcome(const std::string& dllName) const;
  // Rows for what the registration holds that could not run: each entry of a selected category
  // (mask) whose library failed to load at registration, and each entry whose class names no
  // category (with the nearest name as a hint) when the selection holds the category it most
  // likely means (every category, when it means none). Returns the rows of the latter kind that
  // the selection leaves out: problems to say, which this run does not count.
  std::vector<EntryRow> AddRegistrationProblems(const std::vector<RegisteredLibrary>& libraries, uint32_t mask);
  // Drops the rows of the category at index but the row keep: the category runs again.
  void DiscardCategoryRows(int categoryIndex, size_t keep);

  const RunningStep& Running() const { return m_running; }
  // The category whose banner came last (0 to 12), -1 before the first.
  int CategoryIndex() const { return m_categoryIndex; }
  const std::vector<EntryRow>& Rows() const { return m_rows; }
  std::vector<EntryRow> TakeRows() { return std::move(m_rows); }

private:
  void OpenRow();
  void Close();
  void OnRegistrationLine(const std::string& line);
  void OnEntryLine(const std::string& line, int64_t now);
  void OnNewStyleLine(const std::string& line, int64_t now);
  void OnChildLine(const std::string& line);
  void OnBanner(const std::string& line);

  std::vector<EntryRow> m_rows;
  std::vector<int> m_rowCategory;  // category index of each old-style row, -1 for others
  std::vector<bool> m_rowEnum;
  RunningStep m_running;
  bool m_rowOpen = false;
  bool m_inCategory = false;
  bool m_registering = false;
  int m_categoryIndex = -1;  // 0 to 12, from the last category banner
  std::string m_library;     // the library of the entry lines that follow
  // Timing of the open row: the entry's own call, the copy of its records, the library's stop.
  enum class Timing { kNone, kCall, kCopy, kStop } m_timing = Timing::kNone;
  int64_t m_timingSince = 0;
  bool m_inNewStyle = false;
  int64_t m_newStyleStart = 0;
  // Libraries that failed to load while registered: DLLName and outcome.
  std::vector<std::pair<std::string, std::string>> m_failedLibraries;
  std::string m_childName;  // the child being loaded, and its library
  std::string m_childPath;
  std::map<std::string, std::string> m_childPaths;  // every child the log named, with its library
};
