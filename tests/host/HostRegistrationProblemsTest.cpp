// A registration that cannot work is said at once: each problem the module's log reports
// becomes a warning line on standard error, a row of the entry table with its outcome, and exit
// code 3; a registry without any add-on library says so and how to import the samples.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "HostProcess.h"
#include "HostRegistration.h"
#include "veldrask/win32/WinApi.h"

namespace {

using nlohmann::json;

const int kPartial = 3;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct ProblemCase {
  const char* label;
  std::string dll;            // the library registered with the problem
  std::string entryClass;
  std::string outcome;        // of its row
};

TEST(HostRegistrationProblems, EachProblemIsAWarningARowAndExitCode3) {
  const std::string x64 = SixtyFourBitCopy();
  const std::string text = TextFile();
  const ProblemCase cases[] = {
      {"missing file", "Z:\\nowhere\\addon.dll", "Display", "load failed: Module not found. (code 126)"},
      {"a folder", Folder(), "Display", "load failed: Access denied. (code 5)"},
      {"a library for x64", x64, "Display", "load failed: Bad EXE format for " + x64 + ". (code 193)"},
      {"a text file", text, "Display", "load failed: Bad EXE format for " + text + ". (code 193)"},
      {"class in the wrong letter case", TestFile("host_addon_basic.dll"), "others",
       "entry class 'others' names no category (did you mean 'Others'?)"},
      {"class with a typo", TestFile("host_addon_basic.dll"), "Printr",
       "entry class 'Printr' names no category (did you mean 'Printer'?)"},
      {"class far from any", TestFile("host_addon_basic.dll"), "Bluetooth", "entry class 'Bluetooth' names no category"},
  };
  for (const ProblemCase& c : cases) {
    SCOPED_TRACE(c.label);
    CHostRegistration registration;
    registration.AddAddOn("host_addon_basic.dll", {{"Windows", "HostWindows", "Operating system", "", ""}});
    registration.AddAddOn(c.dll, {{c.entryClass, "HostWindows", "Problem entry", "", ""}});
    HostRun run = RunHost({"collect", "--format", "json", "--quiet"});
    EXPECT_EQ(run.exitCode, kPartial) << run.err;
    json doc = json::parse(run.out);
    const json* row = nullptr;
    for (const json& r : doc["entries"]) {
      if (r["description"] == "Problem entry") row = &r;
    }
    ASSERT_NE(row, nullptr) << doc["entries"];
    EXPECT_EQ((*row)["libraryPath"], c.dll);
    EXPECT_EQ((*row)["library"], c.dll.substr(c.dll.rfind('\\') + 1));
    EXPECT_EQ((*row)["category"], c.entryClass);
    EXPECT_EQ((*row)["outcome"], c.outcome);
    EXPECT_EQ(run.err, "veldrask-host: " + c.entryClass + ": " + c.dll + " HostWindows: " +
                           (*row)["outcome"].get<std::string>() + "\n");
    // The good library's category is there all the same.
    EXPECT_EQ(doc["categories"][0]["records"].size(), 1u);
  }
}

// A run counts only what it ran: an entry whose class names no category counts where the run
// collects the category the class most likely means (every category, when it means none).
// Elsewhere it is the same one warning line, no row, and no reason for exit code 3.
TEST(HostRegistrationProblems, AProblemOutsideTheChosenCategoriesIsSaidButNotCounted) {
  struct SelectionCase {
    const char* label;
    const char* entryClass;
    const char* categories;  // nullptr: all
    bool counted;
  };
  const SelectionCase cases[] = {
      {"meant category left out", "computer", "Windows", false},
      {"meant category chosen", "computer", "Windows,Computer", true},
      {"meant category only chosen", "Printr", "Printer", true},
      {"no category meant, some chosen", "Bluetooth", "Windows,Disk", false},
      {"no category meant, all chosen", "Bluetooth", nullptr, true},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.label);
    CHostRegistration registration;
    registration.AddAddOn("host_addon_basic.dll", {{"Windows", "HostWindows", "Operating system", "", ""}});
    registration.AddAddOn("host_addon_basic.dll", {{c.entryClass, "HostWindows", "Problem entry", "", ""}});
    std::vector<std::string> args = {"collect", "--format", "json", "--quiet"};
    if (c.categories != nullptr) args.insert(args.end(), {"--categories", c.categories});
    HostRun run = RunHost(args);
    EXPECT_EQ(run.exitCode, c.counted ? kPartial : 0) << run.err;
    std::string nearest = std::string(c.entryClass) == "Bluetooth" ? ""
                          : std::string(c.entryClass) == "computer" ? " (did you mean 'Computer'?)"
                                                                    : " (did you mean 'Printer'?)";
    EXPECT_EQ(run.err, "veldrask-host: " + std::string(c.entryClass) + ": " + TestFile("host_addon_basic.dll") +
                           " HostWindows: entry class '" + c.entryClass + "' names no category" + nearest + "\n");
    json doc = json::parse(run.out);
    size_t rows = 0;
    for (const json& r : doc["entries"]) rows += r["description"] == "Problem entry" ? 1 : 0;
    EXPECT_EQ(rows, c.counted ? 1u : 0u) << doc["entries"];
  }
}

TEST(HostRegistrationProblems, AChildThatCannotBeLoadedIsARow) {
  CHostRegistration registration;
  registration.AddAddOn("host_addon_basic.dll", {{"Windows", "HostWindows", "Operating system", "", ""}});
  registration.AddChild("NOKID", "Z:\\nowhere\\kid.dll");
  HostRun run = RunHost({"collect", "--categories", "Windows", "--format", "json", "--quiet"});
  EXPECT_EQ(run.exitCode, kPartial) << run.err;
  json rows = json::parse(run.out)["entries"];
  bool found = false;
  for (const json& row : rows) {
    found = found || (row["category"] == "child" && row["entry"] == "NOKID" &&
                      row["outcome"] == "load failed: Module not found. (code 126)");
  }
  EXPECT_TRUE(found) << rows;
  EXPECT_TRUE(Contains(run.err, "veldrask-host: child: Z:\\nowhere\\kid.dll NOKID: load failed")) << run.err;
}

TEST(HostRegistrationProblems, NoAddOnLibraryAtAllIsSaid) {
  CHostRegistration registration;  // empties the add-on list for the test
  HostRun run = RunHost({"collect", "--categories", "Windows", "--quiet"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "veldrask-host: no add-on library is registered")) << run.err;
  EXPECT_TRUE(Contains(run.err, "reg import")) << run.err;
}

}  // namespace
