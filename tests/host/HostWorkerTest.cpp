// A collection survives its add-ons: an entry that crashes, aborts, ends the process, overflows
// its stack or never returns is named with its outcome, and every other category of the result
// is what a run without it gives, in valid JSON on standard output.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "HostProcess.h"
#include "HostRegistration.h"

namespace {

using nlohmann::json;

const int kPartial = 3;

// The rows of a JSON entry table without their times, which differ from run to run.
json RowsWithoutTimes(const json& entries) {
  json rows = json::array();
  for (json row : entries) {
    row.erase("milliseconds");
    row.erase("recordMilliseconds");
    rows.push_back(row);
  }
  return rows;
}

struct FaultCase {
  const char* label;
  const char* dll;
  std::vector<AddOnEntry> entries;
  const char* failingEntry;  // the row that names the fault
  const char* outcome;
  std::vector<std::string> options;
};

TEST(HostWorker, EveryFaultOfAnAddOnLeavesTheRestOfTheResult) {
  json baseline;
  json baselineRows;
  {
    CHostRegistration registration;
    RegisterGoodAddOns(registration);
    RegisterLaterDisplay(registration);
    HostRun run = RunHost({"collect", "--format", "json", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json doc = json::parse(run.out);
    baseline = doc["categories"];
    baselineRows = RowsWithoutTimes(doc["entries"]);
  }
  const std::string accessViolation = "crashed: access violation (0xC0000005)";
  const FaultCase cases[] = {
      {"null write", "host_addon_faulty.dll", {{"Display", "FaultNullWrite", "", "", ""}}, "FaultNullWrite",
       accessViolation.c_str(), {}},
      {"junk pointer copied by the module", "host_addon_faulty.dll", {{"Display", "FaultJunkPointer", "", "", ""}},
       "FaultJunkPointer", accessViolation.c_str(), {}},
      {"junk pointer linked in place",
       "host_addon_faulty.dll",
       {{"Display", "FaultJunkPointer", "", "", ""}, {"CfgFile", "FaultNothing", "", "", ""}},
       "FaultJunkPointer",
       accessViolation.c_str(),
       {}},
      {"C++ exception out of the entry", "host_addon_faulty.dll", {{"Display", "FaultThrow", "", "", ""}},
       "FaultThrow", "crashed: abort (exit code 3)", {}},
      {"abort", "host_addon_faulty.dll", {{"Display", "FaultAbort", "", "", ""}}, "FaultAbort",
       "crashed: abort (exit code 3)", {}},
      {"ExitProcess(7)", "host_addon_faulty.dll", {{"Display", "FaultExitProcess", "", "", ""}}, "FaultExitProcess",
       "crashed: the process ended with exit code 7", {}},
      {"stack overflow", "host_addon_faulty.dll", {{"Display", "FaultStackOverflow", "", "", ""}},
       "FaultStackOverflow", "crashed: stack overflow (0xC00000FD)", {}},
      {"sleeps for ever", "host_addon_faulty.dll", {{"Display", "FaultSleepForever", "", "", ""}},
       "FaultSleepForever", "timed out after 2 s", {"--entry-timeout", "2"}},
      {"a record whose Serialize writes something else",
       "host_addon_faulty.dll",
       {{"Display", "FaultStraySerialize", "", "", ""}, {"CfgFile", "FaultNothing", "", "", ""}},
       "FaultStraySerialize",
       "records dropped: a record's Serialize wrote something else than its record",
       {}},
      {"StartDLL crashes", "host_addon_bad_start.dll", {{"Display", "FaultNothing", "", "", ""}}, "StartDLL",
       accessViolation.c_str(), {}},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.label);
    CHostRegistration registration;
    RegisterGoodAddOns(registration);
    registration.AddAddOn(c.dll, c.entries);
    RegisterLaterDisplay(registration);
    std::vector<std::string> args = {"collect", "--format", "json", "--quiet"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    HostRun run = RunHost(args);
    EXPECT_EQ(run.exitCode, kPartial) << run.err;
    json doc;
    ASSERT_NO_THROW(doc = json::parse(run.out)) << run.out;
    EXPECT_EQ(doc["categories"], baseline);
    // The failing entry's row, said on standard error too; every row of the run without the
    // fault is there as it was.
    json rows = RowsWithoutTimes(doc["entries"]);
    bool named = false;
    for (const json& row : rows) {
      if (row["entry"] != c.failingEntry) continue;
      named = true;
      EXPECT_EQ(row["outcome"], c.outcome);
      EXPECT_NE(row["library"].get<std::string>().find(c.dll), std::string::npos) << row;
    }
    EXPECT_TRUE(named) << doc["entries"];
    for (const json& row : baselineRows) {
      EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << row;
    }
    EXPECT_NE(run.err.find(std::string(c.failingEntry) + ": " + c.outcome + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(SplitLines(run.err).size(), 1u) << run.err;
  }
}

}  // namespace
