#include "host/services/EntryReport.h"

#include <stdlib.h>
#include <string.h>

#include "veldrask/SysInfoResult.h"
#include "veldrask/win32/WinApi.h"

namespace {

// Lines of the collection driver that the report follows.
const char kCategoryStart[] = "Extended SYSTEM INFORMATION DLL : START";
const char kCategoryEnd[] = "Extended SYSTEM INFORMATION DLL : END";
const char kDllName[] = "  DLL Name    : ";
const char kEntryPoint[] = "  Entry Point : ";
const char kDescription[] = "  Description : ";
const char kLoadError[] = "Load Error:System Information DLL ";
const char kNoEntryPoint[] = "  Failure : Entry point is not found";
const char kNoData[] = "  Failure : No data";
const char kEnumData[] = "    ENUM DATA COMES...";
const char kSuccess[] = "  Success";
const char kHyphens56[] = "--------------------------------------------------------";
const char kNoChange[] = "<NOCHANGE>";

// Lines of a new-style CHECK.
const char kNewStyle[] = "==== GET NEW STYLE SYSTEM INFORMATIONS ====";
const char kClassId[] = "    CLASS ID = ";
const char kTarget[] = "    TARGET   = <";
const char kLoadTargetFailed[] = "====        LOAD COMMAND TARGET        ====";
const char kInitFailed[] = "====           INITIALIZED             ====";
const char kCheckFailed[] = "====      GET SYSTEM INFORMATION       ====";
const char kReturnedPtr[] = "         RETURNED  PTR = ";

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, strlen(prefix), prefix) == 0;
}

int64_t NowMicroseconds() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  int64_t seconds = now.QuadPart / frequency.QuadPart;
  return seconds * 1000000 + now.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart;
}

}  // namespace

void CEntryReport::OnProgress(int total, int step, const std::string& text, const std::string& detail) {
  if (text == kNoChange) {
    if (m_current.open) m_rows.back().description = detail;
  } else if (total == kSysInfoCategoryCount + 1 && step >= 1 && step <= kSysInfoCategoryCount) {
    m_categoryIndex = step - 1;
  }
}

void CEntryReport::Close(int64_t now) {
  m_rows.back().milliseconds = static_cast<double>(now - m_current.started) / 1000.0;
  if (m_rows.back().outcome.empty()) m_rows.back().outcome = "not run";
  m_current.open = false;
}

void CEntryReport::OnLogLine(const char* text) {
  std::string line = text ? text : "";
  int64_t now = NowMicroseconds();
  if (line == kCategoryStart) {
    m_inCategory = true;
    return;
  }
  if (line == kCategoryEnd) {
    if (m_current.open) Close(now);
    m_inCategory = false;
    return;
  }
  if (!m_inCategory) {
    OnNewStyleLine(line, now);
    return;
  }
  if (StartsWith(line, kDllName)) {
    m_library = line.substr(strlen(kDllName));
  } else if (StartsWith(line, kEntryPoint)) {
    if (m_current.open) Close(now);
    EntryRow row;
    if (m_categoryIndex >= 0) row.category = kSysInfoCategories[m_categoryIndex].name;
    row.library = m_library;
    row.entry = line.substr(strlen(kEntryPoint));
    m_rows.push_back(row);
    m_rowCategory.push_back(m_categoryIndex);
    m_rowEnum.push_back(false);
    m_current.open = true;
    m_current.started = now;
  } else if (!m_current.open) {
    return;
  } else if (StartsWith(line, kDescription)) {
    m_rows.back().description = line.substr(strlen(kDescription));
  } else if (StartsWith(line, kLoadError)) {
    m_rows.back().outcome = "load failed";
  } else if (line == kNoEntryPoint) {
    m_rows.back().outcome = "entry point not found";
  } else if (line == kNoData) {
    m_rows.back().outcome = "no data";
  } else if (line == kEnumData) {
    m_rowEnum.back() = true;
  } else if (line == kSuccess) {
    m_rows.back().outcome = "success";
  } else if (line == kHyphens56) {
    Close(now);
  }
}

void CEntryReport::OnNewStyleLine(const std::string& line, int64_t now) {
  if (line == kNewStyle) {
    if (m_inNewStyle) return;  // the banner opens and closes the header block
    m_inNewStyle = true;
    m_newStyleStart = now;
    EntryRow row;
    row.entry = "ZEP_CMD_VELDRASK_CHECK";
    row.records = 0;
    m_rows.push_back(row);
    m_rowCategory.push_back(-1);
    m_rowEnum.push_back(false);
    return;
  }
  if (!m_inNewStyle) return;
  EntryRow& row = m_rows.back();
  const char* outcome = nullptr;
  if (StartsWith(line, kClassId)) {
    row.category = "class " + line.substr(strlen(kClassId));
  } else if (StartsWith(line, kTarget)) {
    row.library = line.substr(strlen(kTarget));
    if (!row.library.empty() && row.library.back() == '>') row.library.pop_back();
  } else if (line == kLoadTargetFailed) {
    outcome = "load failed";
  } else if (line == kInitFailed) {
    outcome = "init failed";
  } else if (line == kCheckFailed) {
    outcome = "check failed";
  } else if (StartsWith(line, kReturnedPtr)) {
    outcome = strtoul(line.c_str() + strlen(kReturnedPtr), nullptr, 16) != 0 ? "success" : "no data";
  }
  if (outcome != nullptr) {
    row.outcome = outcome;
    row.milliseconds = static_cast<double>(now - m_newStyleStart) / 1000.0;
    m_inNewStyle = false;
  }
}

void CEntryReport::CountRecords(const SysInfoResult* header) {
  for (int c = 0; c < kSysInfoCategoryCount; ++c) {
    long chain = 0;
    if (header != nullptr) {
      for (const SysInfoItem* item = header->categories[c]; item != nullptr; item = item->next) ++chain;
    }
    long known = 0;
    int unknown = 0;
    size_t enumRow = 0;
    for (size_t r = 0; r < m_rows.size(); ++r) {
      if (m_rowCategory[r] != c) continue;
      EntryRow& row = m_rows[r];
      bool returned = row.outcome == "success";
      if (returned && m_rowEnum[r]) {
        ++unknown;
        enumRow = r;
        row.records = -1;
      } else {
        row.records = returned ? 1 : 0;
        known += row.records;
      }
    }
    if (unknown == 1) m_rows[enumRow].records = chain >= known ? chain - known : -1;
  }
}

void CEntryReport::SetChildRecords(long count) {
  for (size_t r = 0; r < m_rows.size(); ++r) {
    if (m_rowCategory[r] == -1 && m_rows[r].outcome == "success") m_rows[r].records = count;
  }
}
