/*
 * Turns the text of the configuration file into an AgentConfig, or into one line that says which
 * field is refused and why. ReadAgentConfig loads the bytes and ParseAgentConfig parses them as
 * JSON; ReadConfig then walks the document from the top object down to the outputs of each
 * schedule. The readers check a value as they take it and throw a Refusal, which ParseAgentConfig
 * catches, so none of them returns an error. Rules that span several schedules are checked last,
 * and the caller's AgentConfig is written only when everything has passed.
 */
#include "host/agent/AgentConfig.h"

#include <nlohmann/json.hpp>

#include "host/agent/Durations.h"
#include "host/output/Categories.h"
#include "host/output/SystemText.h"
#include "veldrask/SysInfoResult.h"
#include "veldrask/win32/ScopedHandle.h"
#include "veldrask/win32/WinApi.h"

using nlohmann::json;

namespace {

// Intervals and timeouts are in seconds: seven days here, one day for the timeout.
const uint32_t kMostInterval = 7 * 86400;
const uint32_t kMostEntryTimeout = 86400;
const uint64_t kLeastRotateBytes = 4096;
const uint64_t kMostRotateBytes = 1ull << 40;
// These upper limits lie far below 2^32, so the casts of Whole's result to uint32_t lose nothing.
const uint32_t kMostKept = 1000;
const uint32_t kMostArchivesKept = 100000;
const uint32_t kMostSnapshotEvery = 1000000;
const size_t kMostNameLength = 64;
const size_t kMostMachineIdLength = 128;
// Used when the file leaves the field out: 1 MiB for the log here, 10 MiB for the JSON lines
// below.
const uint64_t kDefaultLogBytes = 1 << 20;
const uint32_t kDefaultLogKept = 5;
const uint64_t kDefaultLinesBytes = 10 << 20;
const uint32_t kDefaultLinesKept = 5;
const uint32_t kDefaultArchivesKept = 10;
const char kLogName[] = "agent.log";

// Why the file is refused; thrown from the depth of the reading, said as one line.
struct Refusal {
  // The path of the field within the file, such as "schedules[0].outputs.jsonLines.file"; empty
  // when the document as a whole is refused.
  std::string field;
  std::string why;
};

// A value as the refusal quotes it: its JSON text, cut short.
std::string Quoted(const json& value) {
  // The replace handler keeps dump from throwing on bytes that are not UTF-8. A text of 41 or more
  // bytes becomes its first 37 and "...", 40 in all.
  std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  return text.size() > 40 ? text.substr(0, 37) + "..." : text;
}

// The members of one object of the file; every member must be taken, or it is refused as a
// field this configuration does not have.
class CObjectFields {
public:
  // Keeps a pointer into the document, which must outlive this object. Anything but an object is
  // refused here, so the other methods can use m_object without a check.
  CObjectFields(const json& value, const std::string& where) : m_where(where) {
    if (!value.is_object()) throw Refusal{where, "needs an object {...}, not " + Quoted(value)};
    m_object = &value;
  }

  // The member name, or null when it is absent (a null member counts as absent).
  const json* Take(const char* name) {
    // The name is noted even when the member is absent, so that NoOthers can list each field that
    // was asked for, not just those present.
    m_known.push_back(name);
    auto found = m_object->find(name);
    return found == m_object->end() || found->is_null() ? nullptr : &*found;
  }
  // A member that is present but null is refused as missing too, since Take returns null for it.
  const json& Need(const char* name) {
    const json* value = Take(name);
    if (value == nullptr) throw Refusal{Field(name), "is missing"};
    return *value;
  }
  // The top object has an empty m_where, so its fields stand alone: "log" there, "log.file" one
  // level down.
  std::string Field(const char* name) const { return m_where.empty() ? name : m_where + "." + name; }

  // Refuses a member that was not taken.
  void NoOthers() const {
    // Must come after the last Take or Need on this object: a valid field that has not been asked
    // for yet would be refused as unknown. This is what catches a misspelt optional field, which
    // would otherwise silently get its default.
    for (auto member = m_object->begin(); member != m_object->end(); ++member) {
      bool known = false;
      for (const std::string& name : m_known) known = known || name == member.key();
      if (known) continue;
      std::string list;
      for (const std::string& name : m_known) list += (list.empty() ? "" : ", ") + name;
      throw Refusal{Field(member.key().c_str()), "is not a field of this configuration (known here: " + list + ")"};
    }
  }

private:
  const json* m_object = nullptr;
  std::string m_where;
  std::vector<std::string> m_known;
};

std::string Text(const json& value, const std::string& field) {
  // An empty text is refused like a wrong type, so an empty string in a ScheduleConfig can stand
  // for "not configured".
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
    throw Refusal{field, "needs a text, not " + Quoted(value)};
  }
  return value.get<std::string>();
}

uint64_t Whole(const json& value, const std::string& field, uint64_t least, uint64_t most) {
  // The parser stores only non-negative integers as unsigned, so -1, 5.0 and "5" fail the first
  // test, before get is called. Both limits are allowed values.
  if (!value.is_number_unsigned() || value.get<uint64_t>() < least || value.get<uint64_t>() > most) {
    throw Refusal{field, "needs a whole number from " + std::to_string(least) + " to " + std::to_string(most) +
                             ", not " + Quoted(value)};
  }
  return value.get<uint64_t>();
}

uint32_t Duration(const json& value, const std::string& field, uint32_t least, uint32_t most) {
  uint32_t seconds = 0;
  // The lower limit is checked here after parsing; the upper one is handed to ParseDuration.
  if (!value.is_string() || !ParseDuration(value.get<std::string>(), most, &seconds) || seconds < least) {
    throw Refusal{field, "needs a duration from " + DurationText(least) + " to " + DurationText(most) +
                             ", a whole number and its unit s, m, h or d such as \"15m\" or \"1h\", not " +
                             Quoted(value)};
  }
  return seconds;
}

// A path of the file as a full path: one that is not absolute is taken from base, the folder
// of the configuration file.
std::string Place(const json& value, const std::string& field, const std::string& base) {
  std::string path = Text(value, field);
  // Slashes are turned first, so the tests below need to look for backslashes only.
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  // Absolute means a drive with a backslash, as in "C:\logs", or a leading "\\". With base
  // "C:\agent", "logs/a.log" becomes "C:\agent\logs\a.log".
  bool absolute = (path.size() >= 3 && path[1] == ':' && path[2] == '\\') || path.compare(0, 2, "\\\\") == 0;
  if (!absolute) path = base + "\\" + path;
  char full[MAX_PATH];
  // Also resolves "." and ".." parts. When the buffer is too small the call returns the size it
  // needs, which is why a length of MAX_PATH or more is refused.
  DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) throw Refusal{field, "is not a path this system can use: " + Quoted(value)};
  return std::string(full, length);
}

bool SamePlace(const std::string& a, const std::string& b) {
  // Ignores case, as Windows file names do: "C:\Logs\a.log" and "c:\logs\A.LOG" are one file. An
  // empty path is an output that is off and matches nothing, not even another empty one.
  return !a.empty() && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

// A rotated file's members of fields: file, rotateBytes, keep.
RotatedFile ReadRotated(CObjectFields& fields, const std::string& base, uint64_t bytes, uint32_t kept) {
  // Leaves NoOthers to the caller, because jsonLines has more fields to take from the same object.
  RotatedFile file;
  file.path = Place(fields.Need("file"), fields.Field("file"), base);
  const json* rotate = fields.Take("rotateBytes");
  file.rotateBytes = rotate ? Whole(*rotate, fields.Field("rotateBytes"), kLeastRotateBytes, kMostRotateBytes) : bytes;
  const json* keep = fields.Take("keep");
  // 0 is allowed here, while the archives of a schedule need at least 1.
  file.keep = keep ? static_cast<uint32_t>(Whole(*keep, fields.Field("keep"), 0, kMostKept)) : kept;
  return file;
}

void ReadOutputs(const json& value, const std::string& where, const std::string& base, ScheduleConfig* schedule) {
  CObjectFields outputs(value, where);
  // An absent output leaves its path in the schedule empty, and that is how later code sees that
  // it is off.
  if (const json* textfile = outputs.Take("textfile")) {
    CObjectFields fields(*textfile, outputs.Field("textfile"));
    schedule->textfileFolder = Place(fields.Need("folder"), fields.Field("folder"), base);
    fields.NoOthers();
  }
  if (const json* lines = outputs.Take("jsonLines")) {
    CObjectFields fields(*lines, outputs.Field("jsonLines"));
    schedule->jsonLines = ReadRotated(fields, base, kDefaultLinesBytes, kDefaultLinesKept);
    if (const json* every = fields.Take("snapshotEvery")) {
      schedule->snapshotEvery = static_cast<uint32_t>(Whole(*every, fields.Field("snapshotEvery"), 1, kMostSnapshotEvery));
    }
    if (const json* ignore = fields.Take("ignore")) {
      if (!ignore->is_array()) throw Refusal{fields.Field("ignore"), "needs a list of record names, not " + Quoted(*ignore)};
      for (size_t i = 0; i < ignore->size(); ++i) {
        // The index goes into the field name, so a refusal points at the entry, such as
        // "ignore[2]".
        schedule->ignoredNames.push_back(Text((*ignore)[i], fields.Field("ignore") + "[" + std::to_string(i) + "]"));
      }
    }
    fields.NoOthers();
  }
  if (const json* archives = outputs.Take("archives")) {
    CObjectFields fields(*archives, outputs.Field("archives"));
    schedule->archiveFolder = Place(fields.Need("folder"), fields.Field("folder"), base);
    const json* keep = fields.Take("keep");
    schedule->archivesKept =
        keep ? static_cast<uint32_t>(Whole(*keep, fields.Field("keep"), 1, kMostArchivesKept)) : kDefaultArchivesKept;
    fields.NoOthers();
  }
  outputs.NoOthers();
  // A schedule without an output would collect for nothing. An empty "outputs" object passes
  // NoOthers and is caught here.
  if (schedule->textfileFolder.empty() && schedule->jsonLines.path.empty() && schedule->archiveFolder.empty()) {
    throw Refusal{where, "names no output (textfile, jsonLines or archives)"};
  }
}

uint32_t ReadCategories(const json& value, const std::string& field) {
  if (!value.is_array() || value.empty()) throw Refusal{field, "needs a list of category names, not " + Quoted(value)};
  std::string list;
  for (size_t i = 0; i < value.size(); ++i) {
    std::string name = Text(value[i], field + "[" + std::to_string(i) + "]");
    // The names are joined with commas for ParseCategoryList, so one entry "a,b" would otherwise
    // pass as two names.
    if (name.find(',') != std::string::npos) throw Refusal{field + "[" + std::to_string(i) + "]", "is one name, not a list"};
    list += (list.empty() ? "" : ",") + name;
  }
  uint32_t mask = 0;
  std::string error;
  // Unknown names come to light only here, so the refusal names the whole list and takes its
  // reason from ParseCategoryList.
  if (!ParseCategoryList(list, &mask, &error)) throw Refusal{field, error};
  return mask;
}

ScheduleConfig ReadSchedule(const json& value, const std::string& where, const std::string& base) {
  CObjectFields fields(value, where);
  ScheduleConfig schedule;
  schedule.name = Text(fields.Need("name"), fields.Field("name"));
  // Stays true only while the length and each character pass: 64 characters are accepted, 65 are
  // not. The name is later used together with the state folder and the archive folder.
  bool plain = schedule.name.size() <= kMostNameLength;
  for (char c : schedule.name) {
    plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-');
  }
  if (!plain) {
    throw Refusal{fields.Field("name"), "needs at most " + std::to_string(kMostNameLength) +
                                            " letters, digits, '_' and '-', not " + Quoted(fields.Need("name"))};
  }
  const json* categories = fields.Take("categories");
  // A list that is left out selects every category; an empty list is refused by ReadCategories.
  schedule.categoryMask = categories ? ReadCategories(*categories, fields.Field("categories")) : AllCategoriesMask();
  // Read before splay, whose upper limit it is: with an interval of 15m a splay of 15m is accepted
  // and one of 20m refused.
  schedule.intervalSeconds = Duration(fields.Need("interval"), fields.Field("interval"), 1, kMostInterval);
  const json* splay = fields.Take("splay");
  schedule.splaySeconds = splay ? Duration(*splay, fields.Field("splay"), 0, schedule.intervalSeconds) : 0;
  const json* timeout = fields.Take("entryTimeout");
  // When absent, the value that ScheduleConfig starts with stays.
  if (timeout) schedule.entryTimeoutSeconds = Duration(*timeout, fields.Field("entryTimeout"), 1, kMostEntryTimeout);
  ReadOutputs(fields.Need("outputs"), fields.Field("outputs"), base, &schedule);
  fields.NoOthers();
  return schedule;
}

std::string Where(size_t index) { return "schedules[" + std::to_string(index) + "]"; }

// What two schedules may not share.
void CheckTogether(const AgentConfig& config) {
  for (size_t a = 0; a < config.schedules.size(); ++a) {
    const ScheduleConfig& one = config.schedules[a];
    // Two writers that each rotate the same file would disturb one another. The same holds for the
    // JSON lines of two schedules below.
    if (SamePlace(one.jsonLines.path, config.log.path)) {
      throw Refusal{Where(a) + ".outputs.jsonLines.file", "is the agent's log file too"};
    }
    // Compares with earlier schedules only, so each pair is looked at once and the refusal names
    // the later one, with the earlier as the one it clashes with.
    for (size_t b = 0; b < a; ++b) {
      const ScheduleConfig& other = config.schedules[b];
      if (one.name == other.name) throw Refusal{Where(a) + ".name", "\"" + one.name + "\" is the name of " + Where(b) + " too"};
      if (SamePlace(one.jsonLines.path, other.jsonLines.path)) {
        throw Refusal{Where(a) + ".outputs.jsonLines.file", "is the file of " + Where(b) + " too"};
      }
      // A category's differential lines have one base: one schedule's previous collection.
      bool bothDifferential = !one.jsonLines.path.empty() && one.snapshotEvery > 1 && !other.jsonLines.path.empty() &&
                              other.snapshotEvery > 1;
      // Two schedules may share categories as long as one of them writes no JSON lines or has
      // snapshotEvery 1, where each run is a full snapshot.
      if (!bothDifferential) continue;
      std::string names;
      // Gathers all shared categories, so that the refusal names them at once instead of one per
      // attempt.
      for (int c = 0; c < kSysInfoCategoryCount; ++c) {
        if (IsCategorySelected(one.categoryMask, c) && IsCategorySelected(other.categoryMask, c)) {
          names += (names.empty() ? "" : ", ") + std::string(kSysInfoCategories[c].name);
        }
      }
      if (names.empty()) continue;
      throw Refusal{Where(a) + ".categories", "shares " + names + " with " + Where(b) + " (\"" + other.name +
                                                  "\"), and both write differential JSON lines (snapshotEvery above 1)"};
    }
  }
}

void ReadConfig(const json& document, const std::string& base, AgentConfig* config) {
  CObjectFields fields(document, "");
  // Read first, because the default log path below is built from it.
  config->stateFolder = Place(fields.Need("stateFolder"), "stateFolder", base);
  if (const json* id = fields.Take("machineId")) {
    std::string text = Text(*id, "machineId");
    bool printable = text.size() <= kMostMachineIdLength;
    // Accepts '!' to '~'. A byte of 0x80 or above fails whether char is signed (negative, so below
    // 0x20) or unsigned (above 0x7F).
    for (char c : text) printable = printable && c > 0x20 && c < 0x7F;
    if (!printable) {
      throw Refusal{"machineId", "needs at most " + std::to_string(kMostMachineIdLength) +
                                     " printable characters without blanks, not " + Quoted(*id)};
    }
    config->machineId = text;
  }
  if (const json* log = fields.Take("log")) {
    CObjectFields logFields(*log, "log");
    config->log = ReadRotated(logFields, base, kDefaultLogBytes, kDefaultLogKept);
    logFields.NoOthers();
  } else {
    // Without a "log" object the agent logs to agent.log in the state folder, with the same
    // defaults ReadRotated would use.
    config->log.path = config->stateFolder + "\\" + kLogName;
    config->log.rotateBytes = kDefaultLogBytes;
    config->log.keep = kDefaultLogKept;
  }
  const json& schedules = fields.Need("schedules");
  if (!schedules.is_array() || schedules.empty()) {
    throw Refusal{"schedules", "needs a list of at least one schedule, not " + Quoted(schedules)};
  }
  for (size_t i = 0; i < schedules.size(); ++i) config->schedules.push_back(ReadSchedule(schedules[i], Where(i), base));
  fields.NoOthers();
  // Needs the complete list of schedules and the final log path, so it comes last.
  CheckTogether(*config);
}

}  // namespace

bool ParseAgentConfig(const std::string& text, const std::string& path, AgentConfig* config, std::string* error) {
  json document;
  try {
    document = json::parse(text);
  } catch (const json::parse_error& problem) {
    std::string why = problem.what();
    // The library's message begins with an identifier in brackets, which is cut off up to "] ".
    size_t at = why.find("] ");
    if (at != std::string::npos) why = why.substr(at + 2);
    // Control characters, line breaks among them, become blanks, so the reason stays one line.
    for (char& c : why) {
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    *error = path + ": not JSON: " + why;
    return false;
  }
  size_t slash = path.find_last_of("\\/");
  // Relative paths start from the folder of the file: "C:\cfg\agent.json" gives "C:\cfg". A bare
  // file name gives ".", the current directory.
  std::string base = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  // Filled aside, so a refusal halfway leaves the caller's *config untouched.
  AgentConfig read;
  try {
    ReadConfig(document, base, &read);
  } catch (const Refusal& refusal) {
    *error = path + ": " + (refusal.field.empty() ? std::string() : refusal.field + ": ") + refusal.why;
    return false;
  }
  *config = std::move(read);
  return true;
}

bool ReadAgentConfig(const std::string& path, AgentConfig* config, std::string* text, std::string* error) {
  const DWORD kMostBytes = 1 << 20;
  // Full sharing lets an editor write, rename or delete the file while it is being read.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot read " + path + ": " + SystemErrorText(GetLastError());
    return false;
  }
  CScopedHandle held(file);
  // One byte more than allowed, so a file that is too large can be told from one of exactly 1 MiB:
  // 1048576 bytes pass, 1048577 do not.
  std::string bytes(kMostBytes + 1, '\0');
  DWORD got = 0, total = 0;
  // ReadFile may deliver less than was asked for, so it is repeated until it returns 0 bytes, the
  // end of the file. The condition leaves room for at least one byte, so that 0 cannot come from a
  // full buffer.
  while (total <= kMostBytes) {
    if (!ReadFile(file, &bytes[total], kMostBytes + 1 - total, &got, nullptr)) {
      *error = "cannot read " + path + ": " + SystemErrorText(GetLastError());
      return false;
    }
    if (got == 0) break;
    total += got;
  }
  if (total > kMostBytes) {
    *error = path + ": larger than a configuration file can be (1 MiB)";
    return false;
  }
  bytes.resize(total);
  // *text is set only for a file that was accepted; the agent compares it with the text in use to
  // notice a change.
  if (!ParseAgentConfig(bytes, path, config, error)) return false;
  *text = std::move(bytes);
  return true;
}
