// A worker process is a trust boundary: whatever an add-on or a child does inside it (frames of
// its own on the channel, a flood on standard error, writes to every handle, a thread that
// crashes later, registration values of other types, services called from many threads), the
// host names the culprit once, exits with the documented code, keeps every other category as a
// clean run collects it, writes only the result and only valid forms of it, and leaves no
// temporary file and no registry view behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>

#include "HostProcess.h"
#include "HostRegistration.h"
#include "support/TempFolder.h"
#include "veldrask/win32/RegistryKey.h"

namespace {

using nlohmann::json;

const int kSuccess = 0;
const int kFailed = 1;
const int kPartial = 3;
const char kHostile[] = "host_addon_hostile.dll";

// A folder of its own for a test's files, removed with everything in it.
class CScratchFolder : public CTempFolder {
public:
  std::vector<std::string> Files() const {
    std::set<std::string> names = FilesIn(Path());
    return std::vector<std::string>(names.begin(), names.end());
  }
};

// The registry views that workers left under the current user.
std::vector<std::string> WorkerViewsLeft() {
  std::vector<std::string> names;
  CRegistryKey parent;
  if (parent.Open(HKEY_CURRENT_USER, "Software\\VELDRASK-host") != ERROR_SUCCESS) return names;
  char name[256];
  for (DWORD index = 0;; ++index) {
    DWORD size = sizeof(name);
    if (parent.EnumKey(index, name, &size) != ERROR_SUCCESS) break;
    names.push_back(name);
  }
  return names;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The categories of a result without the one named ignored.
json CategoriesWithout(const json& categories, const std::string& ignored) {
  json kept = json::array();
  for (const json& category : categories) {
    if (category["name"] != ignored) kept.push_back(category);
  }
  return kept;
}

// An archive, read back by the host in every form: its JSON document, checked to parse, and its
// JSON lines and tree, checked to be written whole.
json DumpedDocument(const std::string& archive) {
  HostRun lines = RunHost({"dump", archive, "--format", "jsonl"});
  EXPECT_EQ(lines.exitCode, kSuccess) << lines.err;
  for (const std::string& line : SplitLines(lines.out)) EXPECT_NO_THROW(json::parse(line)) << line;
  HostRun tree = RunHost({"dump", archive});
  EXPECT_EQ(tree.exitCode, kSuccess) << tree.err;
  HostRun document = RunHost({"dump", archive, "--format", "json"});
  EXPECT_EQ(document.exitCode, kSuccess) << document.err;
  json doc;
  EXPECT_NO_THROW(doc = json::parse(document.out)) << document.out.substr(0, 400);
  return doc;
}

// What a collection gave, in its archive read back, with the run itself.
struct Collected {
  HostRun run;
  json doc;
  std::string log;
};

Collected CollectArchive(const std::vector<std::string>& options, const char* pause = "0") {
  CScratchFolder scratch;
  std::string archive = scratch.File("result.vla");
  std::string log = scratch.File("host.log");
  std::vector<std::string> args = {"collect", "--format", "archive", "--output", archive, "--log", log, "--quiet"};
  args.insert(args.end(), options.begin(), options.end());
  Collected collected;
  collected.run = RunHost(args, 300000, pause);
  collected.log = ReadFileBytes(log);
  EXPECT_EQ(collected.run.out, "") << "standard output holds only the result, which went to the file";
  EXPECT_EQ(scratch.Files(), (std::vector<std::string>{"host.log", "result.vla"})) << "no temporary file is left";
  EXPECT_EQ(WorkerViewsLeft(), std::vector<std::string>()) << "no registry view of a worker is left";
  collected.doc = DumpedDocument(archive);
  return collected;
}

json Baseline() {
  static json categories;
  if (categories.is_null()) {
    CHostRegistration registration;
    RegisterGoodAddOns(registration);
    RegisterLaterDisplay(registration);
    Collected clean = CollectArchive({});
    EXPECT_EQ(clean.run.exitCode, kSuccess) << clean.run.err;
    categories = clean.doc["categories"];
  }
  return categories;
}

struct HostileCase {
  const char* label;
  // Registers the hostile part, between the good add-ons and the later Display entry.
  std::function<void(CHostRegistration&)> registerHostile;
  std::vector<std::string> options;
  const char* pause;
  int exitCode;
  // Said exactly once on standard error; null: standard error says nothing.
  const char* culprit;
  // The category whose records may differ from the clean run's (the hostile library's own
  // records where it succeeded); "" when every category is the clean run's.
  const char* ownCategory;
  // Said nowhere on standard error.
  const char* neverNamed;
};

void Entry(CHostRegistration& registration, const char* category, const char* procedure) {
  registration.AddAddOn(kHostile, {{category, procedure, "", "", ""}});
}

TEST(HostHostile, NoAddOnOrChildGetsPastTheWorker) {
  const json baseline = Baseline();
  const HostileCase cases[] = {
      {"a forged collected frame", [](CHostRegistration& r) { Entry(r, "Printer", "HostileForgedCollected"); }, {},
       "0", kPartial, "Printer: TESTDIR\\host_addon_hostile.dll HostileForgedCollected: protocol violation: a collected frame",
       "", nullptr},
      {"300 MB on standard error", [](CHostRegistration& r) { Entry(r, "Printer", "HostileStderrFlood"); }, {}, "0",
       kSuccess, nullptr, "Printer", nullptr},
      {"a frame announcing 0x3FFFFFF0 bytes", [](CHostRegistration& r) { Entry(r, "Printer", "HostileGiantFrame"); }, {},
       "0", kPartial, "HostileGiantFrame: protocol violation: a records frame of 1073741808 bytes", "", nullptr},
      {"writes to every handle", [](CHostRegistration& r) { Entry(r, "Printer", "HostileEveryHandle"); }, {}, "0",
       kPartial, "HostileEveryHandle: protocol violation:", "", "HOSTILE BYTES"},
      {"records that announce children and send none",
       [](CHostRegistration& r) { Entry(r, "Printer", "HostileOpenChildren"); }, {}, "0", kPartial,
       "HostileOpenChildren: protocol violation: records of the entry", "", nullptr},
      {"records and a second completion for Windows",
       [](CHostRegistration& r) { Entry(r, "Printer", "HostileSecondCompletion"); }, {}, "0", kPartial,
       "HostileSecondCompletion: protocol violation: records of Windows", "", nullptr},
      {"forged log lines, then a crash", [](CHostRegistration& r) { Entry(r, "Printer", "HostileForgedLogThenCrash"); },
       {}, "0", kPartial, "HostileForgedLogThenCrash: crashed: access violation (0xC0000005)\n", "", "GhostEntry"},
      {"a child that logs the module's lines and crashes in INIT",
       [](CHostRegistration& r) { r.AddChild("CRASHKID", "host_child_crash.dll"); }, {}, "0", kPartial,
       "child: TESTDIR\\host_child_crash.dll CRASHKID: crashed: access violation (0xC0000005)\n", "", "Mine"},
      {"a thread that crashes after its entry, library released after use",
       [](CHostRegistration& r) { Entry(r, "Printer", "HostileLateThreadCrash"); }, {}, "100", kPartial,
       "TESTDIR\\host_addon_hostile.dll: crashed: access violation (0xC0000005) in a thread of host_addon_hostile.dll\n",
       "Printer", "HostDisks"},
      {"a thread that crashes after its entry, library kept loaded",
       [](CHostRegistration& r) { Entry(r, "CfgFile", "HostileLateThreadCrashKept"); }, {}, "100", kPartial,
       "TESTDIR\\host_addon_hostile.dll: crashed: access violation (0xC0000005) in a thread of host_addon_hostile.dll\n",
       "CfgFile", "HostWindows"},
      {"a crashing entry registered with REG_BINARY values",
       [](CHostRegistration& r) { r.AddAddOnTyped("host_addon_faulty.dll", "Printer", "FaultNullWrite", REG_BINARY); },
       {}, "0", kPartial, "FaultNullWrite: crashed: access violation (0xC0000005)\n", "", nullptr},
      {"a crashing entry registered with REG_MULTI_SZ values",
       [](CHostRegistration& r) { r.AddAddOnTyped("host_addon_faulty.dll", "Printer", "FaultNullWrite", REG_MULTI_SZ); },
       {}, "0", kPartial, "FaultNullWrite: crashed: access violation (0xC0000005)\n", "", nullptr},
  };
  std::string testDir = TestFile("x");
  testDir = testDir.substr(0, testDir.rfind('\\'));
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.label);
    CHostRegistration registration;
    RegisterGoodAddOns(registration);
    c.registerHostile(registration);
    RegisterLaterDisplay(registration);
    Collected collected = CollectArchive(c.options, c.pause);
    const HostRun& run = collected.run;
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.culprit == nullptr) {
      EXPECT_EQ(run.err, "");
    } else {
      std::string culprit = c.culprit;
      size_t at = culprit.find("TESTDIR");
      if (at != std::string::npos) culprit.replace(at, 7, testDir);
      EXPECT_EQ(Occurrences(run.err, culprit), 1u) << run.err;
      EXPECT_EQ(SplitLines(run.err).size(), 1u) << run.err;
    }
    if (c.neverNamed != nullptr) {
      EXPECT_EQ(run.err.find(c.neverNamed), std::string::npos) << run.err;
    }
    EXPECT_EQ(CategoriesWithout(collected.doc["categories"], c.ownCategory), CategoriesWithout(baseline, c.ownCategory));
  }
}

// The bounded tail of a flooded standard error says in the log how much it left out.
TEST(HostHostile, AFloodedStandardErrorReachesTheLogAsABoundedTail) {
  CHostRegistration registration;
  RegisterGoodAddOns(registration);
  Entry(registration, "Printer", "HostileStderrFlood");
  Collected collected = CollectArchive({});
  EXPECT_EQ(collected.run.exitCode, kSuccess) << collected.run.err;
  EXPECT_NE(collected.log.find("bytes of the standard error dropped)"), std::string::npos);
  EXPECT_LT(collected.log.size(), 1u << 20) << "the log holds the tail, not the flood";
}

// An entry that runs past its time is ended and named with the time it ran; a slow entry within
// its time before two short ones never makes one of those the culprit.
TEST(HostHostile, ATimeoutNamesTheStepThatRanTooLongWithItsTime) {
  {
    CHostRegistration registration;
    RegisterGoodAddOns(registration);
    registration.AddAddOn("host_addon_faulty.dll", {{"Display", "FaultSleepForever", "", "", ""}});
    Collected collected = CollectArchive({"--entry-timeout", "1"});
    EXPECT_EQ(collected.run.exitCode, kPartial) << collected.run.err;
    bool named = false;
    for (const json& row : collected.doc["entries"]) {
      if (row["entry"] != "FaultSleepForever") continue;
      named = true;
      EXPECT_EQ(row["outcome"], "timed out after 1 s");
      // The time it ran: its call, which began after its library's load within the step's second.
      EXPECT_GE(row["milliseconds"].get<double>(), 500.0) << row;
      EXPECT_LT(row["milliseconds"].get<double>(), 3000.0) << row;
    }
    EXPECT_TRUE(named);
  }
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    CHostRegistration registration;
    RegisterGoodAddOns(registration);
    registration.AddAddOn(kHostile, {{"Display", "HostileSlow996", "", "", ""},
                                     {"Others", "HostileSlow200", "", "", ""},
                                     {"Others", "HostileSlow200", "", "", ""}});
    Collected collected = CollectArchive({"--entry-timeout", "1"});
    EXPECT_EQ(collected.run.err.find("HostileSlow200"), std::string::npos) << collected.run.err;
    EXPECT_EQ(collected.run.err.find("no add-on entry ran"), std::string::npos) << collected.run.err;
    int others = 0;
    for (const json& category : collected.doc["categories"]) {
      if (category["name"] == "Others") others = static_cast<int>(category["records"].size());
    }
    EXPECT_EQ(others, 2) << "the short entries after a slow one are collected";
  }
}

// Services called from 8 threads at once answer each call once: 8 x 300 failed WMI queries are
// 2,400 notes, no more.
TEST(HostHostile, ServicesCalledFromManyThreadsAnswerEachCallOnce) {
  CHostRegistration registration;
  RegisterGoodAddOns(registration);
  Entry(registration, "Printer", "HostileWmiThreads");
  Collected collected = CollectArchive({});
  EXPECT_EQ(collected.run.exitCode, kSuccess) << collected.run.err.substr(0, 400);
  EXPECT_EQ(Occurrences(collected.log, "[veldrask-host] WMI: "), 2400u);
  EXPECT_EQ(SplitLines(collected.run.err).size(), 2400u);
}

// A library whose detach never returns, when the worker that checked it ends, changes nothing of
// the check: every library is reported, at once.
TEST(HostHostile, ACheckOfALibraryThatHangsInItsDetachEnds) {
  CHostRegistration registration;
  RegisterGoodAddOns(registration);
  registration.AddAddOn("host_addon_detach_hang.dll", {{"Printer", "HostileSlow200", "", "", ""}});
  DWORD started = GetTickCount();
  HostRun run = RunHost({"list", "--check", "--format", "json"});
  EXPECT_EQ(run.exitCode, kSuccess) << run.err;
  EXPECT_LT(GetTickCount() - started, 30000u);
  json doc;
  ASSERT_NO_THROW(doc = json::parse(run.out)) << run.out;
  EXPECT_EQ(doc["addOnLibraries"].size(), 3u);
  EXPECT_EQ(WorkerViewsLeft(), std::vector<std::string>());
}

// A child's answer whose record cannot be archived says why, in a worker as in one process.
TEST(HostHostile, AChildAnswerThatCannotBeTakenSaysWhy) {
  CHostRegistration registration;
  registration.AddChild("BADKID", "host_child_badanswer.dll");
  const char kWhy[] = "a record's Serialize wrote something else than its record";
  for (bool inProcess : {false, true}) {
    SCOPED_TRACE(inProcess ? "in one process" : "in a worker");
    std::vector<std::string> args = {"check", "--class-id", "0x80000200", "--quiet"};
    if (inProcess) args.push_back("--in-process");
    HostRun run = RunHost(args);
    EXPECT_EQ(run.exitCode, kFailed) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(kWhy), std::string::npos) << run.err;
    EXPECT_EQ(SplitLines(run.err).size(), 1u) << run.err;
  }
}

// An entry that changes the current folder does not move the output file named relative to it.
TEST(HostHostile, AnOutputNamedRelativeStaysWhereTheHostStarted) {
  CHostRegistration registration;
  RegisterGoodAddOns(registration);
  Entry(registration, "Printer", "HostileChangeFolder");
  CScratchFolder scratch;
  HostRun run = RunHostIn(scratch.Path(), {"collect", "--in-process", "--format", "json", "--output", "rel.json",
                                             "--quiet"});
  EXPECT_EQ(run.exitCode, kSuccess) << run.err;
  EXPECT_EQ(scratch.Files(), std::vector<std::string>{"rel.json"});
  EXPECT_NO_THROW(json::parse(ReadFileBytes(scratch.File("rel.json"))));
}

}  // namespace
