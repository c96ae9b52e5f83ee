// diff through the real host: two collections of an add-on that reports registry values, with
// one value changed between them, as text and JSON, with --ignore, and against a fresh
// collection; the exit codes of diff(1).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "HostProcess.h"
#include "HostRegistration.h"

namespace {

using nlohmann::json;

// Drives the host as a separate run per step and checks its exit code, standard output and
// standard error. The fixture registers one add-on entry and fills a registry key before each
// test. Collect then freezes the current values in an archive, so a test edits the key only after
// its first Collect and compares that archive with a later state. Exit code 0 means no differences
// remain, 1 that some do, and 2 that no comparison could be made.
const char kSettingsKey[] = "SOFTWARE\\VELDRASK host test settings";

class HostDiff : public ::testing::Test {
protected:
  // Size is never changed by a test, so its absence from the expected differences shows that equal
  // values are not reported.
  void SetUp() override {
    registration.AddAddOn("host_addon_settings.dll", {{"Others", "HostSettings", "Settings", "", ""}});
    settings.SetString("Colour", "blue");
    settings.SetString("Size", "10");
  }

  // A collection of the Others category as an archive.
  std::string Collect(const std::string& name) {
    // The check below is an EXPECT because a fatal ASSERT needs a function returning void. After a
    // failed collection the path is still returned, and the test goes on to fail at its diff.
    std::string path = TempPath(name);
    HostRun run = RunHost({"collect", "--categories", "Others", "--format", "archive", "--output", path, "--quiet"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return path;
  }

  CHostRegistration registration;
  CTestRegistryKey settings{kSettingsKey};
};

// The lines of a text diff after its two heading lines.
std::vector<std::string> Differences(const std::string& out) {
  // Output of fewer than two lines is returned whole, which keeps begin() + 2 within the vector
  // and lets the failed comparison show what was printed.
  std::vector<std::string> lines = SplitLines(out);
  return lines.size() < 2 ? lines : std::vector<std::string>(lines.begin() + 2, lines.end());
}

TEST_F(HostDiff, OneRegistryValueChangedBetweenTwoCollections) {
  std::string before = Collect("before.vla");
  // The edit has to fall between the two collections, since each archive keeps the values of its
  // own run.
  settings.SetString("Colour", "green");
  std::string after = Collect("after.vla");

  HostRun run = RunHost({"diff", before, after});
  ASSERT_EQ(run.exitCode, 1) << run.err;
  std::vector<std::string> lines = SplitLines(run.out);
  // Seven lines are two headings, the category, two changes, a blank line and the summary. The
  // check is fatal because the indexing below relies on it.
  ASSERT_EQ(lines.size(), 7u) << run.out;
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
  // rest of the heading open.
  EXPECT_EQ(lines[0].rfind("--- " + before + ": ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("+++ " + after + ": ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], "Others (0x90000000)");
  EXPECT_EQ(lines[3], "  ~ Settings > Colour: \"blue\" -> \"green\"");
  // The test never sets Stamp, yet it differs between the collections, so only its start is
  // compared. It is the second of the 2 changes counted below.
  EXPECT_EQ(lines[4].rfind("  ~ Settings > Stamp: \"", 0), 0u) << lines[4];
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], "2 differences: 2 changed, 0 added, 0 removed");
  EXPECT_EQ(run.err, "");

  struct Case {
    const char* label;
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> differences;
  };
  // Ignoring Stamp takes the count from 2 to 1, and ignoring Colour as well takes it to 0, which
  // also turns the exit code to 0. The last case swaps the archives, so blue and green trade
  // sides, and joins the option to its value with an equals sign.
  const Case cases[] = {
      {"the changing value left out",
       {"diff", before, after, "--ignore", "Stamp"},
       1,
       {"Others (0x90000000)", "  ~ Settings > Colour: \"blue\" -> \"green\"", "",
        "1 difference: 1 changed, 0 added, 0 removed"}},
      {"both values left out",
       {"diff", before, after, "--ignore", "Stamp", "--ignore", "Colour"},
       0,
       {"", "no differences"}},
      {"an archive against itself", {"diff", before, before}, 0, {"", "no differences"}},
      {"the other way round",
       {"diff", after, before, "--ignore=Stamp"},
       1,
       {"Others (0x90000000)", "  ~ Settings > Colour: \"green\" -> \"blue\"", "",
        "1 difference: 1 changed, 0 added, 0 removed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    run = RunHost(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(Differences(run.out), c.differences) << run.out;
  }

  run = RunHost({"diff", before, after, "--ignore", "Stamp", "--format", "json"});
  ASSERT_EQ(run.exitCode, 1) << run.err;
  json doc = json::parse(run.out);
  EXPECT_EQ(doc["before"]["source"], before);
  EXPECT_EQ(doc["after"]["source"], after);
  EXPECT_TRUE(doc["after"]["collectedAt"].is_string());
  // With Stamp ignored just one difference is left, and element 0 may be read only once that is
  // certain.
  ASSERT_EQ(doc["differences"].size(), 1u) << run.out;
  const json& difference = doc["differences"][0];
  EXPECT_EQ(difference["category"], "Others");
  // JSON carries the class as a plain number, 2415919104, where the text form prints 0x90000000.
  EXPECT_EQ(difference["classId"], 0x90000000u);
  EXPECT_EQ(difference["change"], "changed");
  // A braced pair of plain strings builds a JSON array, not an object, so the path is compared as
  // a list from the record down.
  EXPECT_EQ(difference["path"], json({"Settings", "Colour"}));
  EXPECT_EQ(difference["occurrences"], json({1, 1}));
  EXPECT_EQ(difference["before"]["value"], "blue");
  EXPECT_EQ(difference["after"]["value"], "green");
  EXPECT_EQ(doc["changed"], 1);
  EXPECT_EQ(doc["added"], 0);
  EXPECT_EQ(doc["removed"], 0);
}

TEST_F(HostDiff, AgainstAFreshCollectionOfTheArchivesCategories) {
  std::string before = Collect("before.vla");
  // Colour exists in the archive and counts as changed, while Shape is new and counts as added,
  // giving 1 + 1 = 2 differences.
  settings.SetString("Colour", "red");
  settings.SetString("Shape", "round");
  HostRun run = RunHost({"diff", before, "--collect", "--ignore", "Stamp", "--quiet"});
  ASSERT_EQ(run.exitCode, 1) << run.err;
  std::vector<std::string> lines = SplitLines(run.out);
  ASSERT_GE(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[1].rfind("+++ a fresh collection: ", 0), 0u) << lines[1];
  // Only Others: the archive holds no other category.
  EXPECT_EQ(Differences(run.out),
            (std::vector<std::string>{"Others (0x90000000)", "  ~ Settings > Colour: \"blue\" -> \"red\"",
                                      "  + Settings > Shape: \"round\"", "",
                                      "2 differences: 1 changed, 1 added, 0 removed"}))
      << run.out;
  EXPECT_EQ(run.err, "");
}

TEST_F(HostDiff, TroubleExitsTwo) {
  // A valid archive is needed so that each failure comes from the fault its case names, not from
  // an unreadable FILE1.
  std::string before = Collect("before.vla");
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string error;
  };
  // The missing archive case expects code 3, the Windows error for a path not found, because the
  // folder itself is absent; a missing file in an existing folder would give code 2.
  const Case cases[] = {
      {"no second result", {"diff", before}, "veldrask-host: 'diff' needs FILE2 or --collect\n"},
      {"two second results", {"diff", before, before, "--collect"},
       "veldrask-host: 'diff' compares FILE1 with FILE2 or with a fresh collection, not both\n"},
      {"no result at all", {"diff"}, "veldrask-host: 'diff' needs a FILE1\n"},
      {"a missing archive", {"diff", before, "Z:\\nowhere\\after.vla"},
       "veldrask-host: cannot read Z:\\nowhere\\after.vla: Path not found. (code 3)\n"},
      {"not an archive", {"diff", TestFile("host_child.dll"), before},
       "veldrask-host: " + TestFile("host_child.dll") + " is not a result archive of veldrask-host\n"},
      {"an option of collect", {"diff", before, "--collect", "--categories", "Disk"},
       "veldrask-host: 'diff' takes no option --categories (see 'veldrask-host diff --help')\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HostRun run = RunHost(c.args);
    EXPECT_EQ(run.exitCode, 2);
    // Not even the heading lines may appear when the comparison fails.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.error);
  }
}

}  // namespace
