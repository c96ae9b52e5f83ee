// collect with the basic add-ons: the tree, the JSON document against the module's own result
// header, the per-entry table, progress, logging, category selection and the archive form.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "HostProcess.h"
#include "HostRegistration.h"
#include "support/ModuleUnderTest.h"
#include "support/RecordingParent.h"
#include "veldrask/SysInfoData.h"
#include "veldrask/SysInfoResult.h"

namespace {

using nlohmann::json;

// Runs veldrask-host in each test and compares its exit code, standard output and standard error
// with fixed text, with parsed JSON or with a collection made in the test's own process. Add-ons
// have to be registered before a run, so the registration is a fixture member or a local that
// lives until the test ends. One helper cuts the printed entry table into cells, and another walks
// a JSON record and the module's record side by side. A run ends with 3 when a failing entry is
// among those collected, and with 0 when the chosen categories leave it out.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The basic add-ons register one entry whose procedure does not exist: the result is partial.
const int kPartial = 3;

// A new fixture object is made for each TEST_F, so a test starts with its own registration of the
// basic add-ons and shares none with another. Tests that need other add-ons are plain TESTs with a
// local registration.
class HostCollect : public ::testing::Test {
protected:
  void SetUp() override {
    // Set in the test's own process, because the JSON test also loads the module here and not just
    // through the host.
    SetEnvironmentVariableA("VELDRASK_PAUSE_MS", "0");
    RegisterBasicAddOns(registration);
  }
  CHostRegistration registration;
};

// The row of the entry table that names procedure, split into its cells.
std::vector<std::string> TableRow(const std::string& out, const std::string& procedure) {
  // The first line that matches wins. When none does the result is empty, which the callers' check
  // for seven cells turns into a failure.
  for (const std::string& line : SplitLines(out)) {
    // The spaces on both sides demand the whole name as a cell of its own, with another cell
    // before and after it, so a longer name that merely contains this one does not match.
    if (!Contains(line, " " + procedure + " ")) continue;
    std::vector<std::string> cells;
    size_t start = 0;
    while (start < line.size()) {
      size_t at = line.find_first_not_of(' ', start);
      if (at == std::string::npos) break;
      // A cell ends at two spaces, so single spaces stay inside it: in "Network  a.dll
      // HostMissing  entry point not found  0" the fourth cell is "entry point not found", not
      // four cells.
      size_t end = line.find("  ", at);
      cells.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
      // The next round skips the padding from here, however wide it is. The last cell has no two
      // spaces after it, and setting start to the line's size ends the loop.
      start = end == std::string::npos ? line.size() : end;
    }
    return cells;
  }
  return {};
}

TEST_F(HostCollect, TreeShowsEveryCategoryRecordAndEntry) {
  HostRun run = RunHost({"collect", "--quiet", "--details"});
  // Partial and not 0, since HostMissing belongs to Network and all categories are collected here.
  ASSERT_EQ(run.exitCode, kPartial) << run.err;
  // The entry that failed is said on standard error, also when quiet.
  EXPECT_EQ(run.err, "veldrask-host: Network: " + TestFile("host_addon_basic.dll") +
                         " HostMissing: entry point not found\n");
  // One contiguous piece of text, so it also proves the order of the lines and that nothing stands
  // between them. The order shown is the top byte of the attributes: 0x07000005 gives 7. A line
  // break inside a value is printed as the characters \r\n, which keeps the record on one line.
  EXPECT_TRUE(Contains(run.out,
                       "Windows (0x80010000)\n"
                       "  Operating system: Test OS 1.0  [order 7, attributes 0x07000005]\n"
                       "    Version: 1.0\n"
                       "    Build: 42\n"
                       "    Notes: first line\\r\\nsecond line\n"
                       "Computer (0x80020000): no records\n"))
      << run.out;
  // Here 0x80010000 has 0x80 as its top byte, hence order 128. The piece runs from Registry to
  // Display, so empty categories must keep their place among the filled ones.
  EXPECT_TRUE(Contains(run.out, "Registry (0x80100000)\n  Run key: C:\\tools\\tool.exe  [order 128, attributes 0x80010000]\n"
                                "Printer (0x80200000): no records\n"
                                "Disk (0x80400000)\n"
                                "  Disk: C:  [order 128]\n    Size: 100\n"
                                "  Disk: D:  [order 128]\n    Size: 100\n"
                                "  Disk: E:  [order 128]\n    Size: 100\n"
                                "Display (0x80800000): no records\n"))
      << run.out;
  // The blank line and the table's heading follow directly, which fixes Others as the last
  // category of the tree.
  EXPECT_TRUE(Contains(run.out, "Others (0x90000000): no records\n\nAdd-on entries:\n")) << run.out;
  struct Row {
    const char* procedure;
    const char* category;
    const char* outcome;
    const char* records;
  };
  // Two entries have no records for different reasons: HostNoPrinter ran and had no data, while
  // HostMissing could not be found. The outcome column must keep them apart.
  const Row rows[] = {
      {"HostWindows", "Windows", "success", "1"},
      {"HostRegistry", "Registry", "success", "1"},
      {"HostNoPrinter", "Printer", "no data", "0"},
      {"HostDisks", "Disk", "success", "3"},
      {"HostMissing", "Network", "entry point not found", "0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.procedure);
    std::vector<std::string> cells = TableRow(run.out, row.procedure);
    // Asserted before the cells are indexed, as a missing row comes back with no cells at all.
    ASSERT_EQ(cells.size(), 7u) << run.out;
    EXPECT_EQ(cells[0], row.category);
    EXPECT_EQ(cells[2], row.procedure);
    EXPECT_EQ(cells[3], row.outcome);
    EXPECT_EQ(cells[4], row.records);
    // The times differ from run to run, so just their unit is checked.
    EXPECT_TRUE(Contains(cells[5], " ms"));
    EXPECT_TRUE(Contains(cells[6], " ms"));
  }
  EXPECT_TRUE(Contains(TableRow(run.out, "HostWindows")[1], "host_addon_basic.dll"));
}

// Compares one record and, by calling itself, the whole tree below it. The flag linked is true for
// a record that hangs in a category's chain and false for children, whose JSON must have no order.
void ExpectSameRecord(const json& j, const CSysInfoData* record, bool linked) {
  EXPECT_EQ(j.at("name").get<std::string>(), (const char*)record->name);
  EXPECT_EQ(j.at("value").get<std::string>(), (const char*)record->value);
  EXPECT_EQ(j.at("attributes").get<uint32_t>(), record->attributes);
  EXPECT_EQ(j.contains("order"), linked);
  if (linked) {
    // The order is not stored separately in the record: it is the top byte of the attributes, so
    // 0x07000005 >> 24 is 7.
    EXPECT_EQ(j.at("order").get<uint32_t>(), record->attributes >> 24);
  }
  const json& children = j.at("children");
  // Must hold before the loop, which takes one list element for each JSON child: with more
  // children in the JSON than in the list, GetNext would be called past the end. A failed ASSERT
  // leaves this call alone, and the caller goes on.
  ASSERT_EQ(children.size(), static_cast<size_t>(record->children.GetCount()));
  POSITION pos = record->children.GetHeadPosition();
  for (const json& child : children) {
    // GetNext returns the element at pos and moves pos on, so the list and the JSON array advance
    // together and a difference in order shows up as different names or values.
    ExpectSameRecord(child, static_cast<const CSysInfoData*>(record->children.GetNext(pos)), false);
  }
}

TEST_F(HostCollect, JsonDocumentHoldsWhatTheResultHeaderHolds) {
  HostRun run = RunHost({"collect", "--format", "json", "--quiet"});
  ASSERT_EQ(run.exitCode, kPartial) << run.err;
  json doc = json::parse(run.out);

  // The same collection made here, in this process, gives the header to compare with.
  RecordingParent::Reset();
  CModuleUnderTest module;
  module.SetParentEntry(RecordingParent::Entry);
  CCommandPacket reply;
  // INIT comes before CHECK and FIN after CLEAR, the same sequence that the log test expects from
  // the host.
  ASSERT_EQ(module.Command(ZEP_CMD_INIT, &reply), 0);
  // 0x9FFF0000 sets bit 31 and the thirteen bits 16 to 28. The class ids in the tree lie in that
  // range, from Windows at 0x80010000 to Others at 0x90000000, so the whole set is asked for at
  // once.
  ASSERT_EQ(module.Command(ZEP_CMD_VELDRASK_CHECK, &reply, "VELDRASK", -1, 0x9FFF0000u), 0);
  // The reply carries the header's address as a number, which has to be turned back into a
  // pointer.
  const SysInfoResult* header = reinterpret_cast<const SysInfoResult*>(reply.value);
  ASSERT_NE(header, nullptr);

  const json& categories = doc.at("categories");
  ASSERT_EQ(categories.size(), 13u);
  for (int i = 0; i < kSysInfoCategoryCount; ++i) {
    SCOPED_TRACE(kSysInfoCategories[i].name);
    const json& category = categories[i];
    EXPECT_EQ(category.at("name").get<std::string>(), kSysInfoCategories[i].name);
    EXPECT_EQ(category.at("classId").get<uint32_t>(), kSysInfoCategories[i].classId);
    const json& records = category.at("records");
    size_t n = 0;
    for (const SysInfoItem* item = header->categories[i]; item != nullptr; item = item->next, ++n) {
      // Checked before records[n], because indexing a constant JSON array past its end is
      // undefined. It also catches a chain that is longer than the array.
      ASSERT_LT(n, records.size());
      ExpectSameRecord(records[n], item->record, true);
    }
    // The opposite case: the chain has ended at n, and the array must not hold more. For an empty
    // category both are 0.
    EXPECT_EQ(records.size(), n);
  }
  // The comparison above reads the header and its records, so CLEAR may be sent no earlier than
  // here.
  module.Command(ZEP_CMD_VELDRASK_CLEAR, &reply);
  module.Command(ZEP_CMD_FIN, &reply);

  const json& entries = doc.at("entries");
  // Five entries for four that worked: the one whose procedure is missing is listed too.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].at("entry"), "HostWindows");
  EXPECT_EQ(entries[0].at("category"), "Windows");
  EXPECT_EQ(entries[0].at("description"), "Operating system");
  EXPECT_EQ(entries[0].at("outcome"), "success");
  EXPECT_EQ(entries[0].at("records"), 1);
  EXPECT_TRUE(entries[0].at("milliseconds").is_number());
}

TEST_F(HostCollect, SelectedCategoriesOnlyInTableOrder) {
  // The names are given in reverse order and one in lower case. The result must still follow the
  // category table, with Registry before Disk, and use the table's spelling.
  HostRun run = RunHost({"collect", "--categories", "disk,Registry", "--format", "json", "--quiet"});
  // The missing procedure belongs to Network, which is not chosen, so this run is complete and not
  // partial.
  ASSERT_EQ(run.exitCode, 0) << run.err;
  json doc = json::parse(run.out);
  ASSERT_EQ(doc.at("categories").size(), 2u);
  EXPECT_EQ(doc["categories"][0]["name"], "Registry");
  EXPECT_EQ(doc["categories"][0]["records"].size(), 1u);
  EXPECT_EQ(doc["categories"][1]["name"], "Disk");
  EXPECT_EQ(doc["categories"][1]["records"].size(), 3u);
  ASSERT_EQ(doc.at("entries").size(), 2u);
  EXPECT_EQ(doc["entries"][0]["entry"], "HostRegistry");
  EXPECT_EQ(doc["entries"][1]["entry"], "HostDisks");
  EXPECT_FALSE(RunHost({"collect", "--categories", "Disk", "--format", "json", "--no-stats", "--quiet"}).out.find(
                   "\"entries\"") != std::string::npos);
}

TEST_F(HostCollect, ProgressLinesWhenStandardErrorIsAPipe) {
  // Only the chosen categories are counted and shown.
  HostRun run = RunHost({"collect", "--categories", "Windows,Disk", "--log", TempPath("progress.log")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // A category is announced first by its name alone and then with the description of the entry
  // being run. The total is 2, the number of chosen categories, not 13.
  std::vector<std::string> expected = {"progress: 1/2 Windows", "progress: 1/2 Windows: Operating system",
                                       "progress: 2/2 Disk", "progress: 2/2 Disk: Disk drives", "progress: done"};
  EXPECT_EQ(SplitLines(run.err), expected) << run.err;
  std::vector<std::string> all = SplitLines(RunHost({"collect"}).err);
  EXPECT_EQ(all.front(), "progress: 1/13 Windows");
  EXPECT_NE(std::find(all.begin(), all.end(), "progress: 13/13 Others"), all.end());

  // No chosen entry fails and the pause setting is usable, so a quiet run has nothing to say.
  run = RunHost({"collect", "--categories", "Windows", "--quiet"});
  EXPECT_EQ(run.err, "");
  // A pause setting the module cannot use is said, also when quiet.
  run = RunHost({"collect", "--categories", "Windows", "--quiet"}, 300000, "abc");
  // The last argument of RunHost is the pause setting of that run, as the message shows. It is
  // reported, but the collection still goes on with the module's 500 ms.
  EXPECT_EQ(run.err, "veldrask-host: VELDRASK_PAUSE_MS=abc is not a number of milliseconds from 0 to 60000: the "
                     "module pauses 500 ms\n");
}

// A worker that dies is followed by a fresh one, whose module reports the categories from the
// first again: the progress shown stays where it was, and no line is written twice in a row.
TEST(HostProgress, NeverGoesBackWhenAWorkerIsRestarted) {
  CHostRegistration registration;
  registration.AddAddOn("host_addon_basic.dll", {{"Windows", "HostWindows", "Operating system", "", ""},
                                                 {"Disk", "HostDisks", "Disk drives", "ENUM", ""}});
  // The crash lies between two good entries, and Display comes after it, so 3/3 can be reached
  // only if the run goes on past the dead worker.
  registration.AddAddOn("host_addon_faulty.dll", {{"Disk", "FaultNullWrite", "Crashing", "", ""}});
  registration.AddAddOn("host_addon_basic.dll", {{"Display", "HostWindows", "Display adapters", "", ""}});
  HostRun run = RunHost({"collect", "--categories", "Windows,Disk,Display"});
  EXPECT_EQ(run.exitCode, 3) << run.err;
  std::vector<std::string> lines = SplitLines(run.err);
  int shown = 0;
  std::string last;
  for (const std::string& line : lines) {
    int ordinal = 0, total = 0;
    // Both numbers must be read for a line to count, so "progress: done" and messages about the
    // crash are passed over. After 2/3, a line with 1/3 from the fresh worker would fail the
    // comparison with shown.
    if (sscanf(line.c_str(), "progress: %d/%d", &ordinal, &total) == 2) {
      EXPECT_GE(ordinal, shown) << run.err;
      EXPECT_EQ(total, 3);
      shown = ordinal;
    }
    // Compares with the line directly before, so the same text may come again later, but not twice
    // in a row.
    EXPECT_NE(line, last) << run.err;
    last = line;
  }
  EXPECT_EQ(shown, 3) << run.err;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "progress: 2/3 Disk: Crashing"), lines.end()) << run.err;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "progress: done"), lines.end()) << run.err;
}

TEST_F(HostCollect, LogFileKeepsEveryLineByteForByte) {
  std::string log = TempPath("collect.log");
  HostRun run = RunHost({"collect", "--categories", "Windows", "--verbose", "--log", log});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string bytes = ReadFileBytes(log);
  // Each text is looked for by itself, so their order in the file is not checked. The bare \n
  // directly after the text would not be found if the file had a carriage return there.
  for (const char* line : {"[VELDRASK]   COMMAND : ZEP_CMD_INIT\n", "[VELDRASK]   COMMAND : ZEP_CMD_VELDRASK_CHECK\n",
                           "[VELDRASK] <<<< GET WINDOWS INFORMATION >>>>\n", "[VELDRASK]   Entry Point : HostWindows\n",
                           "[VELDRASK]   Success\n", "[VELDRASK]   COMMAND : ZEP_CMD_VELDRASK_CLEAR\n",
                           "[VELDRASK]   COMMAND : ZEP_CMD_FIN\n",
                           // LoadExDLLs logs a line that is a single line feed.
                           "[VELDRASK] \n\n"}) {
    EXPECT_TRUE(Contains(bytes, line)) << line;
  }
  // --verbose shows the same lines live, among the progress lines.
  EXPECT_TRUE(Contains(run.err, "\n[VELDRASK]   Entry Point : HostWindows\n")) << run.err;
}

TEST_F(HostCollect, ArchiveDumpsBackToTheSameResult) {
  std::string archive = TempPath("result.arc");
  HostRun json1 = RunHost({"collect", "--format", "json", "--no-stats", "--quiet"});
  HostRun tree1 = RunHost({"collect", "--no-stats", "--quiet"});
  HostRun write = RunHost({"collect", "--format", "archive", "--output", archive, "--quiet"});
  // The archive keeps the result of a partial collection. Writing it ends with 3, while dumping it
  // later ends with 0, since the dump itself succeeds.
  ASSERT_EQ(write.exitCode, kPartial) << write.err;
  HostRun json2 = RunHost({"dump", archive, "--format", "json", "--no-stats"});
  HostRun tree2 = RunHost({"dump", archive, "--no-stats"});
  ASSERT_EQ(json2.exitCode, 0) << json2.err;
  // The same records; the identity says when each was collected.
  EXPECT_EQ(json::parse(json2.out)["categories"], json::parse(json1.out)["categories"]);
  EXPECT_EQ(TreeBody(tree2.out), TreeBody(tree1.out));
  // Two empty bodies would be equal as well, so this makes sure that the comparison above compared
  // something.
  EXPECT_NE(TreeBody(tree1.out), "");
  // The entry table travels in the archive too.
  HostRun withTable = RunHost({"dump", archive, "--format", "json"});
  // Only the number of entries is compared, because their times differ between two collections.
  EXPECT_EQ(json::parse(withTable.out)["entries"].size(), json::parse(RunHost({"collect", "--format", "json", "--quiet"}).out)["entries"].size());

  // A cut archive and a file of another kind are refused with a reason.
  std::string bytes = ReadFileBytes(archive);
  std::string cut = TempPath("cut.arc");
  FILE* file = fopen(cut.c_str(), "wb");
  // Leaves out the last three bytes, so the header is still intact and the reader fails at the end
  // of the file. Binary mode keeps the other bytes as they are.
  fwrite(bytes.data(), 1, bytes.size() - 3, file);
  fclose(file);
  HostRun bad = RunHost({"dump", cut});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.err, "veldrask-host: " + cut + " ends inside a record (the archive is cut short)\n");
  // A category name whose length no string can have.
  std::string impossible = TempPath("impossible.arc");
  file = fopen(impossible.c_str(), "wb");
  const unsigned char bytesOfIt[] = {'V', 'L', 'D', 'K', 'A', 'R', 'C', 'H', 1, 0, 0, 0, 1, 0, 0, 0,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // sizeof covers the whole array, including the zero bytes within it, where a string length would
  // stop.
  fwrite(bytesOfIt, 1, sizeof(bytesOfIt), file);
  fclose(file);
  bad = RunHost({"dump", impossible});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.err, "veldrask-host: " + impossible + " holds a value that no archive holds\n");
  bad = RunHost({"dump", TestFile("host_child.dll")});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.err, "veldrask-host: " + TestFile("host_child.dll") + " is not a result archive of veldrask-host\n");
}

}  // namespace

namespace {

// The log does not say how many records an "ENUM" entry linked: in one process, with two of
// them in one category the chain's length cannot be split between them, and the table says so.
// A worker sends each entry's records as the entry ends, so there every count is known.
TEST(HostCollectCounts, TwoEnumEntriesOfOneCategoryAreCountedApartOnlyByAWorker) {
  // Set here because this test does not use the fixture.
  SetEnvironmentVariableA("VELDRASK_PAUSE_MS", "0");
  CHostRegistration registration;
  registration.AddAddOn("host_addon_basic.dll", {{"Disk", "HostDisks", "first", "ENUM", ""},
                                                 {"Disk", "HostDisks", "second", "ENUM", ""},
                                                 {"Disk", "HostWindows", "third", "", ""}});
  HostRun run = RunHost({"collect", "--categories", "Disk", "--format", "json", "--quiet", "--in-process"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  json doc = json::parse(run.out);
  // The chain holds 3 + 3 + 1 = 7 records. The total is known even where the shares of the two
  // "ENUM" entries are not, so those are null in the JSON and not 0.
  EXPECT_EQ(doc["categories"][0]["records"].size(), 7u);
  ASSERT_EQ(doc["entries"].size(), 3u);
  EXPECT_TRUE(doc["entries"][0]["records"].is_null());
  EXPECT_TRUE(doc["entries"][1]["records"].is_null());
  EXPECT_EQ(doc["entries"][2]["records"], 1);

  run = RunHost({"collect", "--categories", "Disk", "--format", "json", "--quiet"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  doc = json::parse(run.out);
  EXPECT_EQ(doc["categories"][0]["records"].size(), 7u);
  ASSERT_EQ(doc["entries"].size(), 3u);
  // The same registration without --in-process: now 3, 3 and 1 are given separately, and they add
  // up to the same 7.
  EXPECT_EQ(doc["entries"][0]["records"], 3);
  EXPECT_EQ(doc["entries"][1]["records"], 3);
  EXPECT_EQ(doc["entries"][2]["records"], 1);
}

}  // namespace
