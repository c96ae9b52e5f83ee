/*
 * Turns a stream of log lines into rows about add-on entries and children. OnLogLine is a small
 * state machine: registration lines, the lines of a category block and the lines outside both go
 * to different handlers, which change the rows and the running step. m_rows, m_rowCategory and
 * m_rowEnum run in parallel and must grow and shrink together. Lines must come in the order they
 * were logged, since a line is read in the light of those before it. Record counts and
 * registration problems are put in by separate calls.
 */
#include "host/services/EntryReport.h"

#include <stdlib.h>
#include <string.h>

#include "host/output/Categories.h"
#include "host/output/SystemText.h"
#include "veldrask/SysInfoResult.h"

namespace {

// The banner before each category's entries, in the category table's order.
const char* const kCategoryBanners[kSysInfoCategoryCount] = {
    "<<<< GET WINDOWS INFORMATION >>>>",     "<<<< GET COMPUTER INFORMATION >>>>",
    "<<<< GET SYSTEM FILE INFORMATION >>>>", "<<<< GET EVENT LOG INFORMATION >>>>",
    "<<<< GET REGISTRY INFORMATION >>>>",    "<<<< GET PRINTER INFORMATION >>>>",
    "<<<< GET DISK INFORMATION >>>>",        "<<<< GET DISPLAY INFORMATION >>>>",
    "<<<< GET NETWORK INFORMATION >>>>",     "<<<< GET MODEM INFORMATION >>>>",
    "<<<< GET APPLICATIONS INFORMATION >>>>", "<<<< GET SETTING/LOG FILES INFORMATION >>>>",
    "<<<< GET MISC INFORMATION >>>>",
};

// Lines of the registration of the add-on libraries.
const char kRegistrationStart[] = "LoadExDLLs - START";
const char kRegistrationEnd[] = "LoadExDLLs - END";
const char kRegisteringName[] = " DLL NAME : ";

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
const char kSingleData[] = "     DATA COMES...";
const char kEnumDone[] = "    FIN...";
const char kSingleDone[] = "     FIN...";
const char kCallEntry[] = "    CALL PROCIDURE TO GET INFORMATION...";
const char kCallStop[] = "    CALL STOPDLL...";
const char kReturned[] = "    RETURNED...";
const char kSuccess[] = "  Success";
const char kHyphens56[] = "--------------------------------------------------------";
const char kNoChange[] = "<NOCHANGE>";

// Lines of a child's load.
const char kChildLoadPrefix[] = "CT:Try to load COMMAND TARGET (";
const char kChildLoadMiddle[] = ") is in ";
const char kChildLoadFail[] = "CT:Load fail:Code = ";
const char kChildUnloaded[] = "CT:Requested CT is unloaded";
const char kChildSetPrefix[] = "CT:Set COMMAND TARGET (";
const char kChildSetMiddle[] = "): Path = ";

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

// "Load Error:System Information DLL NAME. CODE = N": the code, or 0 when the line has none.
unsigned long LoadErrorCode(const std::string& line) {
  // The last match is taken, so the same words earlier in the line do not mislead it. The 9 is the
  // length of ". CODE = "; from "NAME. CODE = 126" strtoul reads 126.
  size_t at = line.rfind(". CODE = ");
  return at == std::string::npos ? 0 : strtoul(line.c_str() + at + 9, nullptr, 10);
}

}  // namespace

void CEntryReport::OnProgress(int, int, const std::string& text, const std::string& detail) {
  if (text == kNoChange && m_rowOpen) m_rows.back().description = detail;
}

// The index stays set until another banner comes, so the entry rows that follow take their
// category from it.
void CEntryReport::OnBanner(const std::string& line) {
  for (int i = 0; i < kSysInfoCategoryCount; ++i) {
    if (line == kCategoryBanners[i]) m_categoryIndex = i;
  }
}

// The new row must already be the last in m_rows, since the running step copies its names and
// index from there.
void CEntryReport::OpenRow() {
  m_rowOpen = true;
  m_timing = Timing::kNone;
  m_running.kind = RunningStep::kEntry;
  m_running.categoryIndex = m_categoryIndex;
  m_running.library = m_rows.back().library;
  m_running.entry = m_rows.back().entry;
  m_running.row = m_rows.size() - 1;
}

// Needs an open row. One that got neither a success nor a failure line before it ended is marked
// here, so a closed row has an outcome.
void CEntryReport::Close() {
  if (m_rows.back().outcome.empty()) m_rows.back().outcome = "not run";
  m_rowOpen = false;
  m_timing = Timing::kNone;
  m_running = RunningStep();
}

void CEntryReport::OnLogLine(const char* text, int64_t now) {
  std::string line = text ? text : "";
  if (line == kRegistrationStart) {
    m_registering = true;
    m_running = RunningStep();
    m_running.kind = RunningStep::kRegistration;
    return;
  }
  // While libraries are registered the other handlers see no line, so nothing in this block can
  // open a row or change the category.
  if (m_registering) {
    if (line == kRegistrationEnd) {
      m_registering = false;
      m_running = RunningStep();
    } else {
      OnRegistrationLine(line);
    }
    return;
  }
  if (line == kCategoryStart) {
    m_inCategory = m_categoryIndex >= 0;  // a category's block follows its banner
    return;
  }
  if (line == kCategoryEnd) {
    // An entry whose closing line did not come is closed here, or its row would stay open into the
    // next category.
    if (m_rowOpen) Close();
    m_inCategory = false;
    return;
  }
  if (m_inCategory) {
    OnEntryLine(line, now);
  } else {
    OnBanner(line);
    OnChildLine(line);
    OnNewStyleLine(line, now);
  }
}

// The error line is matched to the library named last, because m_running.library holds that name
// until the next one or the end of registration.
void CEntryReport::OnRegistrationLine(const std::string& line) {
  if (StartsWith(line, kRegisteringName)) {
    m_running.library = line.substr(strlen(kRegisteringName));
  } else if (StartsWith(line, kLoadError)) {
    unsigned long code = LoadErrorCode(line);
    AddFailedLibrary(m_running.library,
                     code != 0 ? "load failed: " + SystemErrorText(code, m_running.library) : "load failed");
  }
}

void CEntryReport::OnChildLine(const std::string& line) {
  if (StartsWith(line, kChildSetPrefix)) {
    size_t middle = line.find(kChildSetMiddle);
    if (middle == std::string::npos) return;
    // For "CT:Set COMMAND TARGET (ABC): Path = C:\x.dll" this stores C:\x.dll under ABC, to be
    // looked up when a CHECK names ABC as its target.
    m_childPaths[line.substr(strlen(kChildSetPrefix), middle - strlen(kChildSetPrefix))] =
        line.substr(middle + strlen(kChildSetMiddle));
  } else if (StartsWith(line, kChildLoadPrefix)) {
    size_t middle = line.find(kChildLoadMiddle);
    if (middle == std::string::npos) return;
    m_childName = line.substr(strlen(kChildLoadPrefix), middle - strlen(kChildLoadPrefix));
    m_childPath = line.substr(middle + strlen(kChildLoadMiddle));
    m_childPaths[m_childName] = m_childPath;
    // The child asked is loaded now: its row names its library.
    if (m_inNewStyle && m_rows.back().entry == m_childName) m_rows.back().library = m_childPath;
    if (!m_inNewStyle) {
      // Outside a new-style CHECK a child is loaded by INIT, for its class ids.
      m_running = RunningStep();
      m_running.kind = RunningStep::kChild;
      m_running.entry = m_childName;
      m_running.library = m_childPath;
    }
  } else if (line == kChildUnloaded && m_running.kind == RunningStep::kChild) {
    // The kind is tested first so that an unload during a new-style CHECK does not end that step.
    m_running = RunningStep();
  } else if (StartsWith(line, kChildLoadFail) && !m_childName.empty()) {
    if (m_running.kind == RunningStep::kChild) m_running = RunningStep();
    // "CT:Load fail:Code = 0x0000007E - text": the system's text, said with its code.
    unsigned long code = strtoul(line.c_str() + strlen(kChildLoadFail), nullptr, 16);
    // A child can fail with the same library more than once; the row from the first time is kept
    // and no second one is added.
    for (const EntryRow& row : m_rows) {
      if (row.category == "child" && row.entry == m_childName && row.library == m_childPath) return;
    }
    AddRow({"child", m_childPath, m_childName, "", "load failed: " + SystemErrorText(code, m_childPath), 0, 0, 0});
    m_childName.clear();
  }
}

// One library line can serve several entries: m_library stays until the next one, and each entry
// point line opens a row with it. Other lines that come while no row is open are dropped.
void CEntryReport::OnEntryLine(const std::string& line, int64_t now) {
  if (StartsWith(line, kDllName)) {
    m_library = line.substr(strlen(kDllName));
    return;
  }
  if (StartsWith(line, kEntryPoint)) {
    // An entry point line also ends an entry that has not been closed yet, which keeps at most one
    // row open.
    if (m_rowOpen) Close();
    EntryRow row;
    if (m_categoryIndex >= 0) row.category = kSysInfoCategories[m_categoryIndex].name;
    row.library = m_library;
    row.entry = line.substr(strlen(kEntryPoint));
    m_rows.push_back(row);
    m_rowCategory.push_back(m_categoryIndex);
    m_rowEnum.push_back(false);
    OpenRow();
    return;
  }
  if (!m_rowOpen) return;
  EntryRow& row = m_rows.back();
  // The time between the lines around a step is charged to it.
  double elapsed = static_cast<double>(now - m_timingSince) / 1000.0;
  // First a running step is ended, then a new one may begin, so the elapsed time is taken before
  // m_timingSince moves. The same returned line ends both the entry's call and the library's stop,
  // and m_timing tells which. A call line seen at 5000 and its return at 7500 add 2.5 milliseconds
  // to the row.
  if (line == kReturned && m_timing == Timing::kCall) {
    row.milliseconds += elapsed;
    m_timing = Timing::kNone;
  } else if (line == kReturned && m_timing == Timing::kStop) {
    row.recordMilliseconds += elapsed;
    m_timing = Timing::kNone;
  } else if ((line == kEnumDone || line == kSingleDone) && m_timing == Timing::kCopy) {
    row.recordMilliseconds += elapsed;
    m_timing = Timing::kNone;
  }
  if (line == kCallEntry) {
    m_timing = Timing::kCall;
    m_timingSince = now;
  } else if (line == kCallStop) {
    m_timing = Timing::kStop;
    m_timingSince = now;
  } else if (line == kEnumData || line == kSingleData) {
    // CountRecords reads this flag later: a single entry counts as one record, while the count of
    // an enum entry has to be worked out.
    m_rowEnum.back() = line == kEnumData;
    m_timing = Timing::kCopy;
    m_timingSince = now;
  } else if (StartsWith(line, kDescription)) {
    row.description = line.substr(strlen(kDescription));
  } else if (StartsWith(line, kLoadError)) {
    unsigned long code = LoadErrorCode(line);
    row.outcome = code != 0 ? "load failed: " + SystemErrorText(code, row.library) : "load failed";
  } else if (line == kNoEntryPoint) {
    row.outcome = "entry point not found";
  } else if (line == kNoData) {
    row.outcome = "no data";
  } else if (line == kSuccess) {
    row.outcome = "success";
  } else if (line == kHyphens56) {
    Close();
  }
}

// A CHECK runs from its banner to the first line that gives an outcome. Lines between them fill in
// the class and the target, and an outcome line closes it.
void CEntryReport::OnNewStyleLine(const std::string& line, int64_t now) {
  if (line == kNewStyle) {
    if (m_inNewStyle) return;  // the banner opens and closes the header block
    m_inNewStyle = true;
    m_newStyleStart = now;
    // The row names the child once the module says which one serves the class id.
    EntryRow row;
    row.records = 0;
    m_rows.push_back(row);
    // The -1 keeps this row out of CountRecords and out of the searches for the last category
    // entry.
    m_rowCategory.push_back(-1);
    m_rowEnum.push_back(false);
    m_running = RunningStep();
    m_running.kind = RunningStep::kNewStyle;
    m_running.row = m_rows.size() - 1;
    return;
  }
  if (!m_inNewStyle) return;
  EntryRow& row = m_rows.back();
  const char* outcome = nullptr;
  if (StartsWith(line, kClassId)) {
    row.category = "class " + line.substr(strlen(kClassId));
  } else if (StartsWith(line, kTarget)) {
    row.entry = line.substr(strlen(kTarget));
    if (!row.entry.empty() && row.entry.back() == '>') row.entry.pop_back();
    auto known = m_childPaths.find(row.entry);
    // Without a known path the library stays empty here; OnChildLine fills it in if the child's
    // load line comes later.
    if (known != m_childPaths.end()) row.library = known->second;
    m_running.entry = row.entry;
  } else if (line == kLoadTargetFailed) {
    outcome = "load failed";
  } else if (line == kInitFailed) {
    outcome = "init failed";
  } else if (line == kCheckFailed) {
    outcome = "check failed";
  } else if (StartsWith(line, kReturnedPtr)) {
    // Only zero or not matters here: a hexadecimal value too large for unsigned long makes strtoul
    // return ULONG_MAX, which still counts as success.
    outcome = strtoul(line.c_str() + strlen(kReturnedPtr), nullptr, 16) != 0 ? "success" : "no data";
  }
  if (outcome != nullptr) {
    row.outcome = outcome;
    row.milliseconds = static_cast<double>(now - m_newStyleStart) / 1000.0;
    m_inNewStyle = false;
    m_running = RunningStep();
  }
}

// Works one category at a time: single-record rows are counted first, and what remains of the
// category's total belongs to its only enum row. With 10 records in the total and two single rows
// that succeeded, the enum row gets 8. Rows that did not succeed get 0.
void CEntryReport::CountRecords(const std::vector<CollectedCategory>& categories) {
  for (int c = 0; c < kSysInfoCategoryCount; ++c) {
    long chain = 0;
    for (const CollectedCategory& category : categories) {
      if (category.classId == kSysInfoCategories[c].classId) chain = static_cast<long>(category.recordCount);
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
        // -1 stands for unknown; it stays when two or more enum rows returned data, since the
        // total cannot be split between them.
        row.records = -1;
      } else {
        row.records = returned ? 1 : 0;
        known += row.records;
      }
    }
    // A total below the known count does not fit the log, so the row is left unknown: 1 record
    // against 3 known gives -1, not -2.
    if (unknown == 1) m_rows[enumRow].records = chain >= known ? chain - known : -1;
  }
}

void CEntryReport::SetLastEntryRecords(long count) {
  // Testing r before it is lowered lets the unsigned index reach 0 and stop, also when there are
  // no rows.
  for (size_t r = m_rows.size(); r-- > 0;) {
    if (m_rowCategory[r] >= 0) {
      m_rows[r].records = count;
      return;
    }
  }
}

void CEntryReport::FailLastEntry(const std::string& outcome) {
  for (size_t r = m_rows.size(); r-- > 0;) {
    if (m_rowCategory[r] >= 0) {
      m_rows[r].outcome = outcome;
      return;
    }
  }
}

void CEntryReport::SetChildRecords(long count) {
  for (size_t r = 0; r < m_rows.size(); ++r) {
    // The -1 rows also hold failures the host added, so the outcome must be success before a count
    // is set.
    if (m_rowCategory[r] == -1 && m_rows[r].outcome == "success") m_rows[r].records = count;
  }
}

// The three lists are rebuilt together and swapped, so they still match. Later rows move down: if
// rows 2 and 3 go, row 4 becomes row 2, and an index taken earlier must not be used for it. A keep
// that is no row's index drops the whole category.
void CEntryReport::DiscardCategoryRows(int categoryIndex, size_t keep) {
  std::vector<EntryRow> rows;
  std::vector<int> categories;
  std::vector<bool> enums;
  for (size_t r = 0; r < m_rows.size(); ++r) {
    if (m_rowCategory[r] == categoryIndex && r != keep) continue;
    rows.push_back(m_rows[r]);
    categories.push_back(m_rowCategory[r]);
    enums.push_back(m_rowEnum[r]);
  }
  m_rows.swap(rows);
  m_rowCategory.swap(categories);
  m_rowEnum.swap(enums);
}

void CEntryReport::AddRow(const EntryRow& row) { AddStepRow(-1, row); }

size_t CEntryReport::AddStepRow(int categoryIndex, const EntryRow& row) {
  m_rows.push_back(row);
  m_rowCategory.push_back(categoryIndex);
  m_rowEnum.push_back(false);
  return m_rows.size() - 1;
}

void CEntryReport::AddFailedLibrary(const std::string& dllName, const std::string& outcome) {
  // The first outcome for a library is kept; a later failure of the same name is ignored.
  if (RegistrationOutcome(dllName).empty()) m_failedLibraries.emplace_back(dllName, outcome);
}

std::string CEntryReport::RegistrationOutcome(const std::string& dllName) const {
  for (const auto& failed : m_failedLibraries) {
    if (failed.first == dllName) return failed.second;
  }
  return std::string();
}

namespace {

// Whether the run would have run an entry whose class names no category: when it collects the
// category the class most likely means, or every category when it means none.
bool MeantForSelection(const std::string& nearest, uint32_t mask) {
  if (nearest.empty()) return mask == AllCategoriesMask();
  for (int c = 0; c < kSysInfoCategoryCount; ++c) {
    if (nearest == kSysInfoCategories[c].name) return IsCategorySelected(mask, c);
  }
  return false;
}

}  // namespace

// An entry is tested for its class name first and then for its library. One with an unknown class
// gets a class row even if its library failed too, and no second row for the failure.
std::vector<EntryRow> CEntryReport::AddRegistrationProblems(const std::vector<RegisteredLibrary>& libraries,
                                                            uint32_t mask) {
  std::vector<EntryRow> outside;
  for (const RegisteredLibrary& library : libraries) {
    std::string failed;
    for (const auto& f : m_failedLibraries) {
      if (f.first == library.dllName) failed = f.second;
    }
    for (const RegisteredEntry& entry : library.entries) {
      if (!IsCategoryName(entry.entryClass)) {
        std::string nearest = NearestCategory(entry.entryClass);
        EntryRow row{entry.entryClass, library.dllName, entry.name, entry.description,
                     "entry class '" + entry.entryClass + "' names no category" +
                         (nearest.empty() ? std::string() : " (did you mean '" + nearest + "'?)"),
                     0, 0, 0};
        if (MeantForSelection(nearest, mask)) {
          AddRow(row);
        } else {
          outside.push_back(row);
        }
        continue;
      }
      if (failed.empty()) continue;
      for (int c = 0; c < kSysInfoCategoryCount; ++c) {
        if (entry.entryClass == kSysInfoCategories[c].name && IsCategorySelected(mask, c)) {
          AddRow({entry.entryClass, library.dllName, entry.name, entry.description, failed, 0, 0, 0});
        }
      }
    }
  }
  return outside;
}
