// list and list --check through the real host: the samples' registration as the registry holds
// it, and a registration broken in every way a new user breaks one, each way named on its own.
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "HostProcess.h"
#include "HostRegistration.h"
#include "addons/SampleRegistration.h"
#include "veldrask/SysInfoResult.h"

namespace {

using nlohmann::json;

// A check found a failure.
const int kCheckFailed = 3;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The pointer leads into doc, so it is valid only while doc lives unchanged; null means that no
// library matches. The name must match exactly, including its folder and letter case.
const json* LibraryOf(const json& doc, const std::string& dllName) {
  for (const json& library : doc["addOnLibraries"]) {
    if (library["dllName"] == dllName) return &library;
  }
  return nullptr;
}

TEST(HostList, TheSamplesAsRegisteredAndEveryCheckPassing) {
  CSampleRegistration samples;
  HostRun run = RunHost({"list", "--format", "json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  json doc = json::parse(run.out);
  // Categories are listed whether or not something is registered for them, in the order of the
  // module's own table, which the loop checks by index.
  ASSERT_EQ(doc["categories"].size(), static_cast<size_t>(kSysInfoCategoryCount));
  for (int i = 0; i < kSysInfoCategoryCount; ++i) {
    EXPECT_EQ(doc["categories"][i]["name"], kSysInfoCategories[i].name);
    EXPECT_EQ(doc["categories"][i]["classId"], kSysInfoCategories[i].classId);
  }
  std::vector<SampleEntry> registered = RegisteredEntries();
  ASSERT_FALSE(registered.empty());
  size_t listedEntries = 0;
  for (const json& library : doc["addOnLibraries"]) listedEntries += library["entries"].size();
  // The equal totals complete the search below: that finds every registered entry in the listing,
  // and this shows that the listing has no additional ones.
  EXPECT_EQ(listedEntries, registered.size());
  for (const SampleEntry& entry : registered) {
    SCOPED_TRACE(entry.entryName);
    const json* library = LibraryOf(doc, entry.dllName);
    ASSERT_NE(library, nullptr) << run.out;
    const json* listed = nullptr;
    for (const json& e : (*library)["entries"]) {
      // Points into doc rather than copying. There is no early exit, so with two entries of one
      // name in a library the last would be taken.
      if (e["name"] == entry.entryName) listed = &e;
    }
    ASSERT_NE(listed, nullptr) << run.out;
    EXPECT_EQ((*listed)["class"], entry.entryClass);
    EXPECT_EQ((*listed)["description"], entry.entryDescription);
    EXPECT_EQ((*listed)["type"], entry.entryType);
    EXPECT_EQ((*listed)["order"], entry.entryOrder);
    // The "check" member appears only when --check was given, here for an entry and further down
    // for the whole document.
    EXPECT_FALSE(listed->contains("check"));
    // Only the library with the system file, registry, event log and settings entries stays loaded.
    bool kept = entry.dllName.find("SampleSysInfo") != std::string::npos;
    EXPECT_EQ((*library)["releasedAfterUse"], !kept);
  }
  ASSERT_EQ(doc["children"].size(), 1u);
  EXPECT_EQ(doc["children"][0]["name"], "SAMPLECHILD");
  EXPECT_FALSE(doc.contains("check"));

  run = RunHost({"list", "--check"});
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> lines = SplitLines(run.out);
  ASSERT_FALSE(lines.empty());
  // The number of entries is taken from the registration, so adding a sample entry does not break
  // this line, while adding a library does. The singular "1 child" is part of the expected
  // wording.
  EXPECT_EQ(lines.back(), "4 add-on libraries with " + std::to_string(registered.size()) +
                              " entries, 1 child: every check passed");
  EXPECT_TRUE(Contains(run.out, "\n  SAMPLECHILD: ")) << run.out;
  EXPECT_TRUE(Contains(run.out, "\n    check: ok, version ")) << run.out;
}

// EntryOrder is text in the registry; the listing gives the number the module makes of it, and
// the tree form also the text where that says something else.
TEST(HostList, EntryOrdersAsTheModuleReadsThem) {
  CHostRegistration registration;
  registration.AddAddOn("host_addon_basic.dll", {{"Windows", "HostWindows", "plain", "", "7"},
                                                 {"Disk", "HostDisks", "leading zeros", "ENUM", "007"},
                                                 {"Printer", "HostNoPrinter", "too large", "", "999"},
                                                 {"Network", "HostMissing", "no number", "", "soon"},
                                                 {"Modem", "HostMissing", "not registered", "", ""}});
  HostRun run = RunHost({"list", "--format", "json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  json entries = json::parse(run.out)["addOnLibraries"][0]["entries"];
  ASSERT_EQ(entries.size(), 5u) << run.out;
  // Keyed by description, because HostMissing is registered twice and its name would not tell the
  // two entries apart.
  std::map<std::string, json> orders;
  for (const json& entry : entries) orders[entry["description"]] = entry["order"];
  EXPECT_EQ(orders["plain"], 7);
  EXPECT_EQ(orders["leading zeros"], 7);
  // Numbers above the range are cut to 255, text that is no number counts as 0, and an entry
  // without an order gets 128, the middle of the range.
  EXPECT_EQ(orders["too large"], 255);
  EXPECT_EQ(orders["no number"], 0);
  EXPECT_EQ(orders["not registered"], 128);

  run = RunHost({"list"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The blanks are part of the check: each column is as wide as its longest cell plus two.
  // HostNoPrinter has 13 characters, so the order starts 15 after the name does; "255 (999)" has
  // 9, so that column takes 11. Plain 7 and the 128 of a missing order get no text in parentheses.
  EXPECT_TRUE(Contains(run.out, "  HostWindows    7    ")) << run.out;
  EXPECT_TRUE(Contains(run.out, "  HostDisks      7 (007)    ")) << run.out;
  EXPECT_TRUE(Contains(run.out, "  HostNoPrinter  255 (999)  ")) << run.out;
  EXPECT_TRUE(Contains(run.out, "  HostMissing    0 (soon)   ")) << run.out;
  EXPECT_TRUE(Contains(run.out, "  HostMissing    128        ")) << run.out;
}

TEST(HostList, EachBrokenRegistrationIsNamedAndTheCheckExitsThree) {
  const std::string missing = "Z:\\nowhere\\missing.dll";
  const std::string folder = Folder();
  const std::string text = TextFile();
  const std::string x64 = SixtyFourBitCopy();
  CHostRegistration registration;
  // The paths are kept in variables because the same strings are needed again to find each library
  // in the listing.
  registration.AddAddOn(missing, {{"Windows", "HostWindows", "gone", "", ""}});
  registration.AddAddOn(folder, {{"Windows", "HostWindows", "a folder", "", ""}});
  registration.AddAddOn(text, {{"Windows", "HostWindows", "a text", "", ""}});
  registration.AddAddOn(x64, {{"Windows", "HostWindows", "for x64", "", ""}});
  registration.AddAddOn("host_addon_nostop.dll", {{"Registry", "HostRegistry", "no StopDLL", "", ""}});
  registration.AddAddOn("host_addon_basic.dll", {{"Windows", "HostWindows", "fine", "", ""},
                                                 {"Network", "HostMissing", "not exported", "", ""},
                                                 {"others", "HostDisks", "letter case", "ENUM", ""},
                                                 {"Windos", "HostNoPrinter", "typo", "", ""},
                                                 {"Bogus", "HostDisks", "nothing near", "", ""},
                                                 {"", "HostDisks", "no class", "", ""}});
  // A library that crashes comes before one that is fine, to show that the check goes on after the
  // crash.
  registration.AddAddOn("host_addon_bad_start.dll", {{"Disk", "FaultNothing", "crashes", "", ""}});
  registration.AddAddOn("host_addon_kept.dll", {{"Registry", "HostRegistry", "fine after a crash", "", ""}});
  registration.AddChild("BADKID", "Z:\\nowhere\\kid.dll");
  // An add-on library registered as a child: it loads, so the problem is the missing export and
  // not the loading.
  registration.AddChild("NOSEND", "host_addon_basic.dll");
  registration.AddChild("HOSTKID", "host_child.dll");

  // --quiet does not silence the warnings, which the checks on standard error below depend on.
  HostRun run = RunHost({"list", "--check", "--format", "json", "--quiet"});
  ASSERT_EQ(run.exitCode, kCheckFailed) << run.err;
  json doc = json::parse(run.out);

  struct LibraryCase {
    const char* label;
    std::string dllName;
    std::string problemStart;  // the one problem begins with this; empty: it passes
    std::string problemEnd;
  };
  // The texts in front of the codes are Wine's messages for the system errors 126, 5 and 193.
  // Libraries registered by file name alone are listed with the path that TestFile gives.
  const LibraryCase libraries[] = {
      {"a missing file", missing, "cannot load: Module not found. (code 126)", ""},
      {"a folder", folder, "cannot load: Access denied. (code 5)", ""},
      {"a text file", text, "cannot load: Bad EXE format for " + text + ". (code 193)", ""},
      {"a library for x64", x64, "cannot load: Bad EXE format for " + x64 + ". (code 193)", ""},
      {"an export missing", TestFile("host_addon_nostop.dll"), "lacks StopDLL", ""},
      {"entries wrong, the library fine", TestFile("host_addon_basic.dll"), "", ""},
      {"a crash while it starts", TestFile("host_addon_bad_start.dll"),
       "crashed: access violation (0xC0000005) in StartDLL", ""},
      {"a library checked after the crash", TestFile("host_addon_kept.dll"), "", ""},
  };
  for (const LibraryCase& c : libraries) {
    SCOPED_TRACE(c.label);
    const json* library = LibraryOf(doc, c.dllName);
    ASSERT_NE(library, nullptr) << run.out;
    const json& check = (*library)["check"];
    // A library is judged apart from its entries: host_addon_basic.dll passes here although five
    // of its six entries fail.
    EXPECT_EQ(check["passed"], c.problemStart.empty()) << check.dump();
    if (c.problemStart.empty()) {
      EXPECT_EQ(check["problems"].size(), 0u);
      EXPECT_EQ(check["version"], "1.0.0.0");
      continue;
    }
    ASSERT_EQ(check["problems"].size(), 1u) << check.dump();
    std::string problem = check["problems"][0];
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the problem begins with the expected text.
    EXPECT_EQ(problem.rfind(c.problemStart, 0), 0u) << problem;
    EXPECT_EQ(problem.size() >= c.problemEnd.size() &&
                  problem.compare(problem.size() - c.problemEnd.size(), c.problemEnd.size(), c.problemEnd) == 0,
              true)
        << problem;
    // Each problem is also said in one warning line, with the library's key and DLLName.
    EXPECT_TRUE(Contains(run.err, " (" + c.dllName + "): " + problem + "\n")) << run.err;
  }
  const json* entries = &(*LibraryOf(doc, missing))["entries"];
  // With the library not loaded nobody can say whether the procedure exists, so the answer is null
  // and not false.
  EXPECT_TRUE((*entries)[0]["check"]["procedureFound"].is_null()) << entries->dump();

  struct EntryCase {
    const char* description;
    std::vector<std::string> problems;
    const char* nearest;  // null: none
  };
  // Each row breaks one thing only: the misspelt categories name procedures that exist, and the
  // missing procedure has a valid category. Category names are case-sensitive, yet "others" is
  // near enough for a suggestion, while "Bogus" resembles none. The rows are matched by
  // description, as HostDisks occurs three times.
  const EntryCase entryCases[] = {
      {"fine", {}, nullptr},
      {"not exported", {"procedure not found"}, nullptr},
      {"letter case", {"no category 'others' (did you mean 'Others'?)"}, "Others"},
      {"typo", {"no category 'Windos' (did you mean 'Windows'?)"}, "Windows"},
      {"nothing near", {"no category 'Bogus'"}, nullptr},
      {"no class", {"no EntryClass"}, nullptr},
  };
  entries = &(*LibraryOf(doc, TestFile("host_addon_basic.dll")))["entries"];
  ASSERT_EQ(entries->size(), 6u);
  for (const EntryCase& c : entryCases) {
    SCOPED_TRACE(c.description);
    const json* entry = nullptr;
    for (const json& e : *entries) {
      if (e["description"] == c.description) entry = &e;
    }
    ASSERT_NE(entry, nullptr);
    const json& check = (*entry)["check"];
    EXPECT_EQ(check["problems"], json(c.problems));
    EXPECT_EQ(check["passed"], c.problems.empty());
    // The null pointer is turned into a JSON null explicitly, since building a JSON string from it
    // would read through it.
    EXPECT_EQ(check["nearestCategory"], c.nearest ? json(c.nearest) : json(nullptr));
    for (const std::string& problem : c.problems) {
      EXPECT_TRUE(Contains(run.err, "(" + std::string((*entry)["name"]) + "): " + problem + "\n")) << run.err;
    }
  }

  struct ChildCase {
    const char* name;
    std::string problem;
  };
  const ChildCase children[] = {
      {"BADKID", "cannot load: Module not found. (code 126)"},
      {"NOSEND", "lacks SendCommand"},
      {"HOSTKID", ""},
  };
  ASSERT_EQ(doc["children"].size(), 3u);
  for (const ChildCase& c : children) {
    SCOPED_TRACE(c.name);
    const json* child = nullptr;
    for (const json& listed : doc["children"]) {
      if (listed["name"] == c.name) child = &listed;
    }
    ASSERT_NE(child, nullptr);
    // The empty case needs json::array(), because a default json value is null and would not equal
    // an empty list.
    EXPECT_EQ((*child)["check"]["problems"], c.problem.empty() ? json::array() : json({c.problem}));
    if (!c.problem.empty()) {
      EXPECT_TRUE(Contains(run.err, "veldrask-host: child " + std::string(c.name))) << run.err;
    }
  }
  // Entries of a library that failed are not counted as failed themselves: the five are all from
  // host_addon_basic.dll. The six libraries are the four that cannot be loaded, the one without
  // StopDLL and the one that crashes.
  EXPECT_EQ(doc["check"], json({{"passed", false}, {"failedLibraries", 6}, {"failedEntries", 5}, {"failedChildren", 2}}));
  // One warning line per problem: six libraries, five entries, two children.
  EXPECT_EQ(SplitLines(run.err).size(), 13u) << run.err;

  run = RunHost({"list", "--check", "--quiet"});
  ASSERT_EQ(run.exitCode, kCheckFailed) << run.err;
  // The tree form of the same results. The 13 entries are the six of host_addon_basic.dll and one
  // from each of the other seven libraries.
  for (const char* part : {"    check: FAILED: lacks StopDLL\n", "    check: FAILED: crashed: access violation (0xC0000005) in StartDLL\n",
                           "  no category 'others' (did you mean 'Others'?)\n", "  procedure not found\n", "  not checked\n",
                           "\n8 add-on libraries with 13 entries, 3 children: 6 libraries, 5 entries and 2 children "
                           "failed the check\n"}) {
    EXPECT_TRUE(Contains(run.out, part)) << part << "\n" << run.out;
  }
  // Without --check nothing is loaded and nothing fails.
  run = RunHost({"list"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(SplitLines(run.out).back(), "8 add-on libraries with 13 entries, 3 children");
}

// --entry-timeout bounds each step of the check: a library whose StartDLL never returns is ended
// and named, and the check goes on with the next library.
TEST(HostList, TheCheckOfALibraryThatHangsIsEndedAfterTheEntryTimeout) {
  CHostRegistration registration;
  registration.AddAddOn("host_addon_hang_start.dll", {{"Disk", "FaultNothing", "hangs", "", ""}});
  // Registered after the library that hangs, so its passing shows that the check carried on.
  registration.AddAddOn("host_addon_kept.dll", {{"Registry", "HostRegistry", "fine after a hang", "", ""}});
  HostRun run = RunHost({"list", "--check", "--entry-timeout", "1", "--format", "json", "--quiet"});
  ASSERT_EQ(run.exitCode, kCheckFailed) << run.err;
  json doc = json::parse(run.out);
  const json* hung = LibraryOf(doc, TestFile("host_addon_hang_start.dll"));
  ASSERT_NE(hung, nullptr) << run.out;
  // The time in the message is the value given to --entry-timeout, and the step that was running
  // is named as it is for a crash.
  EXPECT_EQ((*hung)["check"]["problems"], json({"timed out after 1 s in StartDLL"}));
  const json* next = LibraryOf(doc, TestFile("host_addon_kept.dll"));
  ASSERT_NE(next, nullptr) << run.out;
  EXPECT_EQ((*next)["check"]["passed"], true) << next->dump();
  EXPECT_TRUE(Contains(run.err, "): timed out after 1 s in StartDLL\n")) << run.err;
}

TEST(HostList, NothingRegistered) {
  CHostRegistration registration;
  HostRun run = RunHost({"list", "--check"});
  // An empty registration is not a failure: with nothing to check, the check passes and exits with
  // 0.
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The text runs from the end of one heading to the start of the next, so it also shows that
  // nothing else is printed between them; what the headings say in their parentheses is left open.
  EXPECT_TRUE(Contains(run.out, "):\n  none registered\n\nChildren (")) << run.out;
  EXPECT_EQ(SplitLines(run.out).back(), "0 add-on libraries with 0 entries, 0 children: every check passed");
}

}  // namespace
