// The per-entry report of a collection, built from what reaches the parent entry while the
// module collects: its log lines and its progress reports. One row per add-on entry that ran
// (old style) or per child asked (new style).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/output/EntryRow.h"

struct SysInfoResult;

class CEntryReport {
public:
  // Feeds one log line of the module (old-style entries and new-style CHECKs).
  void OnLogLine(const char* text);
  // Feeds one progress report (category number, entry description).
  void OnProgress(int total, int step, const std::string& text, const std::string& detail);
  // Counts the records of an old-style result into the rows: one for each single-record entry,
  // and for an "ENUM" entry what its category's chain holds beyond the others' (unknown when a
  // category had more than one "ENUM" entry that returned data).
  void CountRecords(const SysInfoResult* header);
  // Sets the records of the new-style rows to count, once the child's answer is known.
  void SetChildRecords(long count);

  const std::vector<EntryRow>& Rows() const { return m_rows; }

private:
  struct OpenRow {
    bool open = false;
    bool isEnum = false;
    int categoryIndex = -1;
    int64_t started = 0;
  };
  void Close(int64_t now);
  void OnNewStyleLine(const std::string& line, int64_t now);

  std::vector<EntryRow> m_rows;
  std::vector<int> m_rowCategory;  // category index of each old-style row, -1 for a child row
  std::vector<bool> m_rowEnum;
  OpenRow m_current;
  bool m_inCategory = false;
  int m_categoryIndex = -1;  // 0 to 12, from the last progress report
  std::string m_library;
  bool m_inNewStyle = false;
  int64_t m_newStyleStart = 0;
};
