// Real collections for the fleet tests on the Linux side: the samples' collection and a partial
// one of the host tests' add-ons (an entry point that is missing, and one procedure registered
// twice), each as JSON lines and as metrics, and the textfiles of an agent's two schedules,
// written into the folder that VELDRASK_FLEET_COLLECTIONS names.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <set>
#include <string>

#include "addons/SampleRegistration.h"
#include "host/HostProcess.h"
#include "host/HostRegistration.h"
#include "support/TempFolder.h"
#include "veldrask/win32/WinApi.h"

namespace {

const int kSuccess = 0;
const int kPartial = 3;

// text with its backslashes doubled, for a JSON string.
std::string Escaped(const std::string& text) {
  std::string escaped;
  for (char c : text) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return escaped;
}

std::string Folder() {
  const char* folder = getenv("VELDRASK_FLEET_COLLECTIONS");
  return folder != nullptr ? folder : "";
}

// Writes the collection as name.jsonl and name.prom; both runs must end with exitCode.
void Collect(const std::string& name, int exitCode) {
  for (const char* format : {"jsonl", "openmetrics"}) {
    SCOPED_TRACE(format);
    std::string path = Folder() + "\\" + name + (std::string(format) == "jsonl" ? ".jsonl" : ".prom");
    HostRun run = RunHost({"collect", "--format", format, "--output", path, "--quiet"});
    EXPECT_EQ(run.exitCode, exitCode) << run.err;
    EXPECT_FALSE(ReadFileBytes(path).empty());
  }
}

TEST(FleetCollections, TheSamplesAndAPartialCollection) {
  ASSERT_FALSE(Folder().empty()) << "VELDRASK_FLEET_COLLECTIONS names no folder";
  CreateDirectoryA(Folder().c_str(), nullptr);
  SetEnvironmentVariableA("VELDRASK_PAUSE_MS", "0");
  {
    CSampleRegistration samples;
    Collect("samples", kSuccess);
  }
  CHostRegistration registration;
  RegisterBasicAddOns(registration);
  registration.AddAddOn("host_addon_basic.dll", {{"Disk", "HostDisks", "Disk drives again", "ENUM", ""}});
  Collect("partial", kPartial);
}

// An agent's two schedules that share categories and entries, their textfiles written into one
// folder (agent-textfile) as a node exporter's textfile collector reads it.
TEST(FleetCollections, TwoSchedulesOfAnAgentInOneTextfileFolder) {
  ASSERT_FALSE(Folder().empty()) << "VELDRASK_FLEET_COLLECTIONS names no folder";
  CreateDirectoryA(Folder().c_str(), nullptr);
  std::string textfile = Folder() + "\\agent-textfile";
  CreateDirectoryA(textfile.c_str(), nullptr);
  CTempFolder work;
  CHostRegistration registration;
  RegisterBasicAddOns(registration);
  std::string config = work.File("agent.json");
  FILE* file = fopen(config.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  fprintf(file, R"({"stateFolder": "state", "schedules": [
      {"name": "inventory", "categories": ["Windows", "Disk", "Network"], "interval": "1h",
       "outputs": {"textfile": {"folder": "%s"}}},
      {"name": "health", "categories": ["Windows", "Disk"], "interval": "1h",
       "outputs": {"textfile": {"folder": "%s"}}}]})",
          Escaped(textfile).c_str(), Escaped(textfile).c_str());
  fclose(file);
  HostRun run = RunHost({"agent", "--config", config, "--runs", "1", "--quiet"});
  // The inventory's Network has the entry that is not exported.
  EXPECT_EQ(run.exitCode, kPartial) << run.err;
  EXPECT_FALSE(ReadFileBytes(textfile + "\\veldrask-inventory.prom").empty());
  EXPECT_FALSE(ReadFileBytes(textfile + "\\veldrask-health.prom").empty());
}

// An agent's schedule run five times one second apart, with an add-on whose records change every
// second and one that crashes every run: its JSON lines (a snapshot, then differential runs that
// write what changed, entries included, and a snapshot again) as agent-lines\lines.jsonl, and
// each run's archive dumped whole as agent-lines\run-N.jsonl.
TEST(FleetCollections, AnAgentsLinesAndEachOfItsRunsWhole) {
  ASSERT_FALSE(Folder().empty()) << "VELDRASK_FLEET_COLLECTIONS names no folder";
  CreateDirectoryA(Folder().c_str(), nullptr);
  std::string lines = Folder() + "\\agent-lines";
  RemoveTree(lines);  // what an earlier run of the suite left
  ASSERT_TRUE(CreateDirectoryA(lines.c_str(), nullptr));
  CTempFolder work;
  CHostRegistration registration;
  RegisterBasicAddOns(registration);
  registration.AddAddOn("agent_addon_changing.dll", {{"Others", "AgentChanging", "changing", "ENUM", ""}});
  registration.AddAddOn("host_addon_faulty.dll", {{"Modem", "FaultNullWrite", "crashes every run", "", ""}});
  std::string config = work.File("agent.json");
  FILE* file = fopen(config.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  fprintf(file, R"({"stateFolder": "state", "schedules": [
      {"name": "inventory", "categories": ["Windows", "Registry", "Disk", "Printer", "Network", "Modem", "Others"],
       "interval": "1s", "splay": "0s",
       "outputs": {"jsonLines": {"file": "%s", "snapshotEvery": 4}, "archives": {"folder": "archives", "keep": 100}}}]})",
          Escaped(lines + "\\lines.jsonl").c_str());
  fclose(file);
  const int runs = 5;
  HostRun run = RunHost({"agent", "--config", config, "--runs", std::to_string(runs), "--quiet"});
  EXPECT_EQ(run.exitCode, kPartial) << run.err;
  std::set<std::string> archives = FilesIn(work.File("archives"));
  ASSERT_EQ(archives.size(), static_cast<size_t>(runs));
  int number = 0;
  for (const std::string& archive : archives) {  // by their names: in the order of the runs
    std::string whole = lines + "\\run-" + std::to_string(++number) + ".jsonl";
    HostRun dumped = RunHost({"dump", work.File("archives\\" + archive), "--format", "jsonl", "--output", whole});
    EXPECT_EQ(dumped.exitCode, kSuccess) << dumped.err;
    EXPECT_FALSE(ReadFileBytes(whole).empty());
  }
}

}  // namespace
