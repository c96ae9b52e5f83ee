// The foreground agent run for a number of scheduled runs, one second apart and without the
// module's pauses, with an entry that crashes in every run and one whose records change every
// second: every output whole after every run, the lines file rotated within its bounds, the
// differential lines applied to the first snapshot giving exactly each later collection (its
// entries, of which only those that changed are written, apart from their times), the
// state kept across a restart (and a lost state healed by a snapshot), a changed configuration
// taken at the next run, and no temporary file left.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <regex>
#include <thread>

#include "HostProcess.h"
#include "HostRegistration.h"
#include "LineRebuild.h"
#include "support/TempFolder.h"
#include "veldrask/win32/WinApi.h"

namespace {

using nlohmann::json;

const int kPartial = 3;
const int kRuns = 6;
const int kSnapshotEvery = 4;
const uint64_t kRotateBytes = 4096;

void WriteText(const std::string& path, const std::string& text) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  fwrite(text.data(), 1, text.size(), file);
  fclose(file);
}

// Every file below folder, with its path from folder.
std::vector<std::string> FilesBelow(const std::string& folder, const std::string& prefix = "") {
  std::vector<std::string> files;
  for (const std::string& name : FilesIn(folder)) {
    std::string path = folder + "\\" + name;
    if (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
      for (const std::string& inner : FilesBelow(path, prefix + name + "\\")) files.push_back(inner);
    } else {
      files.push_back(prefix + name);
    }
  }
  return files;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The collections of a lines file, each its lines with the summary last.
std::vector<std::vector<json>> Collections(const std::string& text) {
  std::vector<json> lines = ParseJsonLines(text);
  std::vector<std::vector<json>> collections(1);
  for (const json& line : lines) {
    EXPECT_TRUE(line.is_object()) << "a line that is not one JSON object";
    collections.back().push_back(line);
    if (line.value("type", "") == "summary") collections.emplace_back();
  }
  EXPECT_TRUE(collections.back().empty()) << "lines after the last summary";
  collections.pop_back();
  return collections;
}

// The lines of a collection agree with its summary: counts of each type, one machine and time.
void CheckWhole(const std::vector<json>& collection) {
  const json& summary = collection.back();
  std::map<std::string, int> types;
  for (const json& line : collection) {
    ++types[line["type"].get<std::string>()];
    EXPECT_EQ(line["formatVersion"], 2);
    EXPECT_EQ(line["collectedAt"], summary["collectedAt"]);
    EXPECT_EQ(line["machineId"], summary["machineId"]);
  }
  EXPECT_EQ(types["summary"], 1);
  EXPECT_EQ(types["record"], summary["records"]);
  EXPECT_EQ(types["entry"], summary["entries"]);
  EXPECT_EQ(types["added"], summary["added"]);
  EXPECT_EQ(types["removed"], summary["removed"]);
  EXPECT_EQ(types["changed"], summary["changed"]);
}

class AgentRuns : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterBasicAddOns(registration);
    registration.AddAddOn("agent_addon_changing.dll", {{"Others", "AgentChanging", "changing", "ENUM", ""}});
    registration.AddAddOn("host_addon_faulty.dll", {{"Modem", "FaultNullWrite", "crashes every run", "", ""}});
    WriteConfig("");
  }

  // The configuration: "inventory" (every category but those of inventoryLeavesOut, differential
  // lines with a snapshot every fourth run, textfile, archives) and "rotated" (snapshots into a
  // small rotated file).
  void WriteConfig(const std::string& inventoryLeavesOut) {
    std::string categories;
    for (const char* name : {"Windows", "Registry", "Disk", "Printer", "Network", "Modem", "Others"}) {
      if (inventoryLeavesOut != name) categories += std::string(categories.empty() ? "" : ", ") + "\"" + name + "\"";
    }
    json config = json::parse(R"({
      "stateFolder": "state",
      "log": {"file": "agent.log"},
      "schedules": [
        {"name": "inventory", "categories": [)" + categories + R"(], "interval": "1s", "splay": "0s",
         "entryTimeout": "60s",
         "outputs": {"textfile": {"folder": "textfile"},
                     "jsonLines": {"file": "lines\\inventory.jsonl", "snapshotEvery": 4},
                     "archives": {"folder": "archives", "keep": 100}}},
        {"name": "rotated", "categories": ["Windows", "Registry", "Disk", "Others"], "interval": "1s",
         "outputs": {"textfile": {"folder": "textfile"},
                     "jsonLines": {"file": "lines\\rotated.jsonl", "rotateBytes": 4096, "keep": 2,
                                   "snapshotEvery": 1}}}
      ]})");
    WriteText(folder.File("agent.json"), config.dump(2));
  }

  HostRun Agent(int runs) {
    return RunHost({"agent", "--config", folder.File("agent.json"), "--runs", std::to_string(runs), "--quiet"});
  }

  std::vector<std::string> Archives() {
    std::vector<std::string> archives;
    for (const std::string& name : FilesIn(folder.File("archives"))) archives.push_back(folder.File("archives\\" + name));
    std::sort(archives.begin(), archives.end());
    return archives;
  }

  // The JSON lines of an archive: its snapshot, every entry in it.
  std::vector<json> ArchiveLines(const std::string& archive) {
    HostRun dumped = RunHost({"dump", archive, "--format", "jsonl"});
    EXPECT_EQ(dumped.exitCode, 0) << dumped.err;
    return ParseJsonLines(dumped.out);
  }

  // Rebuilds every collection of the inventory's lines, records and entries, from the first
  // snapshot and compares it with the archive of the same run, its entries apart from their
  // times; returns the kinds of the collections and counts in *unchangedEntries the entries left
  // out of differential collections.
  std::vector<std::string> CheckRebuilds(size_t* unchangedEntries = nullptr) {
    std::vector<std::vector<json>> collections = Collections(ReadFileBytes(folder.File("lines\\inventory.jsonl")));
    std::vector<std::string> archives = Archives();
    EXPECT_EQ(collections.size(), archives.size());
    std::vector<std::string> kinds;
    LineRecords rebuilt;
    std::vector<json> entries;
    for (size_t k = 0; k < collections.size() && k < archives.size(); ++k) {
      SCOPED_TRACE("collection " + std::to_string(k));
      const std::vector<json>& collection = collections[k];
      CheckWhole(collection);
      const json& summary = collection.back();
      kinds.push_back(summary["kind"]);
      EXPECT_EQ(summary["schedule"], "inventory");
      if (summary["kind"] == "snapshot") {
        EXPECT_EQ(summary["entriesUnchanged"], 0);
        rebuilt = SnapshotRecords(collection);
        entries = EntryLines(collection);
      } else {
        EXPECT_EQ(summary["baseCollectedAt"], collections[k - 1].back()["collectedAt"]);
        std::string error;
        EXPECT_TRUE(ApplyDifferences(&rebuilt, collection, &error)) << error;
        EXPECT_TRUE(ApplyEntryLines(&entries, collection, &error)) << error;
        if (unchangedEntries != nullptr) *unchangedEntries += summary["entriesUnchanged"].get<size_t>();
      }
      std::vector<json> archived = ArchiveLines(archives[k]);
      EXPECT_EQ(rebuilt, SnapshotRecords(archived));
      EXPECT_EQ(entries, EntryLines(archived));
      EXPECT_EQ(archived.empty() ? json() : archived.back()["collectedAt"], summary["collectedAt"]);
      // Every entry that ran counts, written or not.
      size_t failed = 0;
      for (const json& entry : entries) failed += entry["succeeded"] ? 0 : 1;
      EXPECT_EQ(summary["entriesFailed"], failed);
      EXPECT_EQ(summary["exitOutcome"], failed > 0 ? "partial" : "success");
    }
    return kinds;
  }

  CHostRegistration registration;
  CTempFolder folder;
};

TEST_F(AgentRuns, RunsOutputsStateAndRestart) {
  HostRun run = Agent(kRuns);
  // The crashing entry makes every run partial.
  EXPECT_EQ(run.exitCode, kPartial) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "");

  // Every differential collection rebuilds, a snapshot every fourth run.
  size_t unchangedEntries = 0;
  std::vector<std::string> kinds = CheckRebuilds(&unchangedEntries);
  EXPECT_EQ(kinds, (std::vector<std::string>{"snapshot", "differential", "differential", "differential", "snapshot",
                                             "differential"}));
  // The changing add-on made every kind of line; the entries that did what they did before (the
  // crash included) were left out, and the changing one's records made it written again.
  std::map<std::string, int> types;
  std::vector<std::vector<json>> collections = Collections(ReadFileBytes(folder.File("lines\\inventory.jsonl")));
  for (const std::vector<json>& collection : collections) {
    for (const json& line : collection) ++types[line["type"].get<std::string>()];
  }
  EXPECT_GT(types["added"], 0);
  EXPECT_GT(types["removed"], 0);
  EXPECT_GT(types["changed"], 0);
  EXPECT_GT(unchangedEntries, 0u);
  int changingWritten = 0;
  for (size_t k = 0; k < collections.size(); ++k) {
    if (collections[k].back()["kind"] != "differential") continue;
    for (const json& line : collections[k]) {
      EXPECT_NE(line.value("entry", ""), "FaultNullWrite") << "an unchanged crash written again";
      changingWritten += line.value("entry", "") == "AgentChanging";
    }
  }
  EXPECT_GT(changingWritten, 0);

  // The rotated file and its older ones: at most keep of them, each within its size unless one
  // collection alone is larger, each holding whole collections; the newest hold the last runs.
  std::set<std::string> lineFiles = FilesIn(folder.File("lines"));
  EXPECT_EQ(lineFiles, (std::set<std::string>{"inventory.jsonl", "rotated.jsonl", "rotated.jsonl.1", "rotated.jsonl.2"}));
  size_t rotatedCollections = 0;
  for (const char* name : {"rotated.jsonl", "rotated.jsonl.1", "rotated.jsonl.2"}) {
    SCOPED_TRACE(name);
    std::string text = ReadFileBytes(folder.File(std::string("lines\\") + name));
    std::vector<std::vector<json>> collections = Collections(text);
    ASSERT_FALSE(collections.empty());
    EXPECT_TRUE(text.size() <= kRotateBytes || collections.size() == 1) << text.size();
    for (const std::vector<json>& collection : collections) {
      CheckWhole(collection);
      EXPECT_EQ(collection.back()["kind"], "snapshot");
      EXPECT_EQ(collection.back()["schedule"], "rotated");
    }
    rotatedCollections += collections.size();
  }
  EXPECT_LT(rotatedCollections, static_cast<size_t>(kRuns));

  // One textfile per schedule, each series with its schedule.
  EXPECT_EQ(FilesIn(folder.File("textfile")),
            (std::set<std::string>{"veldrask-inventory.prom", "veldrask-rotated.prom"}));
  for (const char* schedule : {"inventory", "rotated"}) {
    std::string text = ReadFileBytes(folder.File(std::string("textfile\\veldrask-") + schedule + ".prom"));
    EXPECT_TRUE(EndsWith(text, "\n# EOF\n")) << text;
    for (const std::string& line : SplitLines(text)) {
      if (line.empty() || line[0] == '#') continue;
      EXPECT_NE(line.find(std::string("{schedule=\"") + schedule + "\""), std::string::npos) << line;
    }
  }

  // The log: a line for the start, each run, each failed entry and the stop, each with its time.
  std::vector<std::string> log = SplitLines(ReadFileBytes(folder.File("agent.log")));
  ASSERT_FALSE(log.empty());
  std::regex stamped("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z .+");
  int runLines = 0, crashLines = 0;
  for (const std::string& line : log) {
    EXPECT_TRUE(std::regex_match(line, stamped)) << line;
    runLines += line.find("schedule inventory: run partial (") != std::string::npos ||
                line.find("schedule rotated: run success in ") != std::string::npos;
    crashLines += line.find("Modem: " + TestFile("host_addon_faulty.dll") +
                            " FaultNullWrite: crashed: access violation (0xC0000005)") != std::string::npos;
  }
  EXPECT_NE(log.front().find(" start: veldrask-host "), std::string::npos) << log.front();
  EXPECT_NE(log.back().find(" stop: every schedule ran 6 times"), std::string::npos) << log.back();
  EXPECT_EQ(runLines, 2 * kRuns);
  EXPECT_EQ(crashLines, kRuns);

  // A restart goes on where the agent stopped: differential against its last collection.
  run = Agent(2);
  EXPECT_EQ(run.exitCode, kPartial) << run.err;
  kinds = CheckRebuilds();
  ASSERT_EQ(kinds.size(), static_cast<size_t>(kRuns + 2));
  EXPECT_EQ(kinds[kRuns], "differential");
  EXPECT_EQ(kinds[kRuns + 1], "differential");

  // A state that is lost (its note gone) is said, and healed by a snapshot.
  ASSERT_TRUE(DeleteFileA(folder.File("state\\inventory.state").c_str()));
  run = Agent(1);
  EXPECT_EQ(run.exitCode, kPartial) << run.err;
  kinds = CheckRebuilds();
  EXPECT_EQ(kinds.back(), "snapshot");
  EXPECT_NE(ReadFileBytes(folder.File("agent.log")).find("schedule inventory: its state is lost ("), std::string::npos);

  // Nothing else was made, no temporary file above all.
  for (const std::string& file : FilesBelow(folder.Path())) {
    EXPECT_FALSE(EndsWith(file, ".tmp")) << file;
    bool known = file == "agent.json" || file == "agent.log" || file.rfind("lines\\", 0) == 0 ||
                 file.rfind("textfile\\", 0) == 0 || file.rfind("archives\\inventory.", 0) == 0 ||
                 file == "state\\inventory.vla" || file == "state\\inventory.state" || file == "state\\rotated.vla" ||
                 file == "state\\rotated.state";
    EXPECT_TRUE(known) << file;
  }
}

TEST_F(AgentRuns, AChangedConfigurationIsTakenAtTheNextRun) {
  HostRun run;
  std::thread agent([&] { run = Agent(4); });
  // Once the first run of the inventory was written, its categories change.
  for (int waited = 0; waited < 600; ++waited) {
    if (ReadFileBytes(folder.File("agent.log")).find("schedule inventory: run ") != std::string::npos) break;
    Sleep(100);
  }
  WriteConfig("Network");
  agent.join();
  EXPECT_EQ(run.exitCode, kPartial) << run.err;
  EXPECT_NE(ReadFileBytes(folder.File("agent.log")).find("configuration taken (the configuration file changed)"),
            std::string::npos);
  std::vector<std::vector<json>> collections = Collections(ReadFileBytes(folder.File("lines\\inventory.jsonl")));
  ASSERT_EQ(collections.size(), 4u);
  // The run after the change covers other categories than its base: a snapshot, then
  // differential lines again.
  size_t changed = 0;
  while (changed < collections.size() &&
         std::find(collections[changed].back()["categoryNames"].begin(),
                   collections[changed].back()["categoryNames"].end(), "Network") !=
             collections[changed].back()["categoryNames"].end()) {
    ++changed;
  }
  ASSERT_GT(changed, 0u);
  ASSERT_LT(changed, collections.size());
  EXPECT_EQ(collections[changed].back()["kind"], "snapshot");
  for (size_t k = changed; k < collections.size(); ++k) {
    EXPECT_EQ(collections[k].back()["categoryNames"],
              json::parse(R"(["Windows", "Registry", "Printer", "Disk", "Modem", "Others"])"));
  }
  if (changed + 1 < collections.size()) {
    EXPECT_EQ(collections[changed + 1].back()["kind"], "differential");
  }
  CheckRebuilds();
}

}  // namespace
