// The forms for other programs: JSON lines for log shippers and the metrics text for a
// textfile collector, from a collection and from archives of both versions.
#include <gtest/gtest.h>

#include <stdio.h>

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "HostProcess.h"
#include "HostRegistration.h"
#include "veldrask/win32/WinApi.h"

namespace {

using nlohmann::json;

// The basic add-ons register one entry whose procedure does not exist: the result is partial.
const int kPartial = 3;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each line of text parsed on its own; fails the test for a line that is not one JSON object.
std::vector<json> ParseLines(const std::string& text) {
  // Malformed text is reported line by line instead of stopping at the first bad line. The checks
  // are EXPECT ones because gtest's ASSERT macros return without a value and so cannot stand in a
  // function that returns a vector.
  std::vector<json> lines;
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // The closing newline adds no empty line at the end, since start then equals the size and the
  // loop stops. An empty line in the middle does reach the parser and fails the test.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // The third argument turns exceptions off: bad text gives a discarded value, which is not an
    // object, so the next check reports it together with the text.
    json line = json::parse(text.substr(start, end - start), nullptr, false);
    EXPECT_TRUE(line.is_object()) << text.substr(start, end - start);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Keeps the order of the lines, which the tests rely on when they compare the result with a table
// or a JSON document by index. A line without a "type" counts as having an empty one and matches
// no type asked for here.
std::vector<json> OfType(const std::vector<json>& lines, const std::string& type) {
  std::vector<json> found;
  for (const json& line : lines) {
    if (line.value("type", "") == type) found.push_back(line);
  }
  return found;
}

// The samples of a metrics text: "name{labels}" to value.
std::map<std::string, std::string> Samples(const std::string& text) {
  // Keys keep their labels exactly as written, so a lookup must give the labels in the order the
  // host writes them. Comment lines, "# EOF" among them, are left out. A second sample with the
  // same name and labels fails the test, since a map alone would hide it.
  std::map<std::string, std::string> samples;
  for (const std::string& line : SplitLines(text)) {
    if (line.empty() || line[0] == '#') continue;
    // The last blank splits the line, because a label's value may hold blanks itself. The line
    // veldrask_category_records{category="Disk"} 1 gives the part up to the closing brace as the
    // key and "1" as the value.
    size_t blank = line.rfind(' ');
    EXPECT_TRUE(samples.emplace(line.substr(0, blank), line.substr(blank + 1)).second) << "twice: " << line;
  }
  return samples;
}

// Binary mode matters: in text mode Windows would write each line feed byte as two bytes and
// change the archive. A failed open ends only this function, with the failure recorded, and the
// calling test goes on.
void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

// An archive of version 1, as the first hosts wrote it: no identity and no entry table. One
// Disk record "C:" = "Fixed" (entry order 70) with one child "Size" = "100".
std::string Version1Archive() {
  const unsigned char bytes[] = {'V', 'L', 'D', 'K', 'A', 'R', 'C', 'H', 1, 0, 0, 0, 1, 0, 0, 0,
                                 4, 'D', 'i', 's', 'k', 0, 0, 0x40, 0x80, 1, 0, 0, 0,
                                 2, 'C', ':', 5, 'F', 'i', 'x', 'e', 'd', 0, 0, 0, 0x46, 1, 0, 0, 0,
                                 4, 'S', 'i', 'z', 'e', 3, '1', '0', '0', 0, 0, 0, 0, 0, 0, 0, 0};
  // The length is passed because the array holds zero bytes; built from the pointer alone, the
  // string would end at the first of them.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

// gtest makes a new fixture object for each test, so every test starts with its own registration,
// filled before its body runs and destroyed after it.
class HostLineForms : public ::testing::Test {
protected:
  void SetUp() override {
    SetEnvironmentVariableA("VELDRASK_PAUSE_MS", "0");
    RegisterBasicAddOns(registration);
  }
  CHostRegistration registration;
};

TEST_F(HostLineForms, JsonLinesCarryEveryTopRecordAndEntryEachOnALineOfItsOwn) {
  HostRun run = RunHost({"collect", "--format", "jsonl", "--quiet"});
  ASSERT_EQ(run.exitCode, kPartial) << run.err;
  // The record whose value holds CR LF stays on its line.
  EXPECT_TRUE(Contains(run.out, "\"value\": \"first line\\r\\nsecond line\"")) << run.out;
  std::vector<json> lines = ParseLines(run.out);
  ASSERT_FALSE(lines.empty());
  const json& summary = lines.back();
  ASSERT_EQ(summary["type"], "summary");
  std::vector<json> records = OfType(lines, "record");
  std::vector<json> entries = OfType(lines, "entry");
  // The three counts adding up shows that no line has a type other than these and that the summary
  // comes once. It also keeps the index below in range: without entries it would point at the
  // summary, and the check would fail without reading past the end.
  ASSERT_EQ(records.size() + entries.size() + 1, lines.size());
  // Records first, then entries.
  EXPECT_EQ(lines[records.size()]["type"], "entry");

  // Every line begins with the same five members, in this order.
  for (const json& line : lines) {
    EXPECT_EQ(line["formatVersion"], 2);
    EXPECT_EQ(line["machine"], summary["machine"]);
    EXPECT_EQ(line["machineId"], summary["machineId"]);
    EXPECT_EQ(line["collectedAt"], summary["collectedAt"]);
  }
  // The order of members has to be looked for in the text itself, since the parsed objects sort
  // their members by name. Position 1 is the place right after the opening brace.
  for (const std::string& text : SplitLines(run.out)) {
    EXPECT_EQ(text.find("\"type\": "), 1u) << text;
    size_t version = text.find(", \"formatVersion\": "), machine = text.find(", \"machine\": ");
    size_t machineId = text.find(", \"machineId\": "), at = text.find(", \"collectedAt\": ");
    EXPECT_TRUE(version < machine && machine < machineId && machineId < at) << text;
  }
  EXPECT_FALSE(summary["machine"].get<std::string>().empty());
  // The prefix's MachineGuid, as the registry holds it.
  ASSERT_TRUE(summary["machineId"].is_string()) << summary;
  EXPECT_EQ(summary["machineId"], MachineGuid());
  EXPECT_EQ(summary["kind"], "snapshot");
  EXPECT_TRUE(summary["baseCollectedAt"].is_null());
  EXPECT_TRUE(summary["schedule"].is_null());
  // Arrays compare in order, so this fixes the sequence of the names too. There are 13 of them,
  // the number the summary gives as "categories", although the basic add-ons register only five
  // entries.
  EXPECT_EQ(summary["categoryNames"],
            json::parse(R"(["Windows", "Computer", "SystemFile", "EventLog", "Registry", "Printer", "Disk",
                            "Display", "Network", "Modem", "Application", "CfgFile", "Others"])"));
  EXPECT_EQ(summary["added"], 0);
  EXPECT_EQ(summary["removed"], 0);
  EXPECT_EQ(summary["changed"], 0);
  EXPECT_EQ(summary["module"]["name"], "VELDRASK");
  EXPECT_EQ(summary["records"], records.size());
  EXPECT_EQ(summary["entries"], 5);
  EXPECT_EQ(summary["entriesUnchanged"], 0);
  // The one failure is HostMissing. HostNoPrinter ends with "no data", which counts as succeeded,
  // so it does not add to this number. One failure among five is enough for the outcome "partial".
  EXPECT_EQ(summary["entriesFailed"], 1);
  EXPECT_EQ(summary["exitOutcome"], "partial");
  EXPECT_EQ(summary["categories"], 13);

  // The records are those of the JSON document, the order beside each rather than in it.
  json doc = json::parse(RunHost({"collect", "--format", "json", "--quiet"}).out);
  // n counts through the lines of all categories while i starts again at 0 in each, so "position"
  // is the place within the category and not within the output.
  size_t n = 0;
  for (const json& category : doc["categories"]) {
    for (size_t i = 0; i < category["records"].size(); ++i, ++n) {
      ASSERT_LT(n, records.size());
      // A copy, because the order is taken out of it for the comparison, while the original still
      // supplies the order that the line must carry beside its record.
      json expected = category["records"][i];
      expected.erase("order");
      EXPECT_EQ(records[n]["category"], category["name"]);
      EXPECT_EQ(records[n]["classId"], category["classId"]);
      EXPECT_EQ(records[n]["position"], i);
      EXPECT_EQ(records[n]["order"], category["records"][i]["order"]);
      EXPECT_EQ(records[n]["record"], expected);
    }
  }
  // Catches record lines left over at the end, which the loop alone would not notice.
  EXPECT_EQ(n, records.size());

  // The rows stand in the order in which the host reports the entries; the size check after the
  // table keeps rows[i] in range.
  struct Row {
    const char* entry;
    const char* outcome;
    bool succeeded;
  };
  const Row rows[] = {{"HostWindows", "success", true},    {"HostRegistry", "success", true},
                      {"HostNoPrinter", "no data", true}, {"HostDisks", "success", true},
                      {"HostMissing", "entry point not found", false}};
  ASSERT_EQ(entries.size(), 5u);
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(rows[i].entry);
    EXPECT_EQ(entries[i]["position"], i);
    EXPECT_EQ(entries[i]["entry"], rows[i].entry);
    EXPECT_EQ(entries[i]["outcome"], rows[i].outcome);
    EXPECT_EQ(entries[i]["succeeded"], rows[i].succeeded);
    EXPECT_EQ(entries[i]["category"], doc["entries"][i]["category"]);
    EXPECT_EQ(entries[i]["library"], doc["entries"][i]["library"]);
    EXPECT_EQ(entries[i]["libraryPath"], doc["entries"][i]["libraryPath"]);
    // Only the type is checked here: the document comes from another run, where the entry may have
    // taken another time.
    EXPECT_TRUE(entries[i]["milliseconds"].is_number());
  }
}

TEST_F(HostLineForms, JsonLinesWithoutTheTableAndOfACollectionThatSucceeded) {
  // Leaving out the Network category leaves out HostMissing, the entry that fails, so this
  // collection ends with 0 and "success" where the full one ends with 3.
  HostRun run = RunHost({"collect", "--categories", "Windows,Disk", "--format", "jsonl", "--no-stats", "--quiet"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<json> lines = ParseLines(run.out);
  EXPECT_TRUE(OfType(lines, "entry").empty());
  ASSERT_EQ(OfType(lines, "record").size(), 4u);
  // With --no-stats the summary counts no entries, although entries ran and gave the four records.
  // The outcome is still reported.
  EXPECT_EQ(lines.back()["entries"], 0);
  EXPECT_EQ(lines.back()["categories"], 2);
  EXPECT_EQ(lines.back()["categoryNames"], json::parse(R"(["Windows", "Disk"])"));
  EXPECT_EQ(lines.back()["exitOutcome"], "success");
}

TEST_F(HostLineForms, DumpGivesTheLinesOfBothArchiveVersions) {
  std::string archive = TempPath("result.arc");
  ASSERT_EQ(RunHost({"collect", "--format", "archive", "--output", archive, "--quiet"}).exitCode, kPartial);
  HostRun dumped = RunHost({"dump", archive, "--format", "jsonl"});
  // Dumping succeeds even though the archived collection was partial; that result shows in the
  // summary's "exitOutcome" and not in the exit code.
  ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
  // Both dumps read one archive, so times and durations must agree exactly here, which two
  // separate collections could not promise.
  json doc = json::parse(RunHost({"dump", archive, "--format", "json"}).out);
  std::vector<json> lines = ParseLines(dumped.out);
  EXPECT_EQ(lines.back()["collectedAt"], doc["collectedAt"]);
  EXPECT_EQ(lines.back()["durationMs"], doc["durationMs"]);
  EXPECT_EQ(lines.back()["exitOutcome"], "partial");
  std::vector<json> entries = OfType(lines, "entry");
  ASSERT_EQ(entries.size(), doc["entries"].size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // Goes through the document's members, so a line may carry more than these, such as its type
    // and position, but must lack none of them.
    for (const auto& member : doc["entries"][i].items()) EXPECT_EQ(entries[i][member.key()], member.value());
  }

  // Version 1 knows neither machine nor time nor the entries' outcomes: the lines say null.
  std::string old = TempPath("old.arc");
  WriteBytes(old, Version1Archive());
  dumped = RunHost({"dump", old, "--format", "jsonl"});
  ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
  lines = ParseLines(dumped.out);
  ASSERT_EQ(lines.size(), 2u);
  // Whole objects are compared, so a member too many fails as well as one missing. The attributes
  // hold the order in their top byte: 1174405120 is 70 times 16777216, which gives "order" 70.
  EXPECT_EQ(lines[0], json::parse(R"({"type": "record", "formatVersion": 2, "machine": null, "machineId": null,
      "collectedAt": null, "category": "Disk", "classId": 2151677952, "position": 0, "order": 70,
      "record": {"name": "C:", "value": "Fixed", "attributes": 1174405120,
                 "children": [{"name": "Size", "value": "100", "attributes": 0, "children": []}]}})"));
  // "entries" is 0 because no entry lines are written, while "entriesFailed" is null: without a
  // table the number of failures is unknown, and 0 would claim that none failed.
  EXPECT_EQ(lines[1], json::parse(R"({"type": "summary", "formatVersion": 2, "machine": null, "machineId": null,
      "collectedAt": null, "durationMs": null, "codePage": null, "kind": "snapshot", "baseCollectedAt": null,
      "schedule": null, "categoryNames": ["Disk"], "added": 0, "removed": 0, "changed": 0, "categories": 1,
      "records": 1, "entries": 0, "entriesUnchanged": 0, "entriesFailed": null, "exitOutcome": null})"));
  dumped = RunHost({"dump", old, "--format", "openmetrics"});
  ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
  // The full text is compared to show that a family without known values is left out altogether,
  // with its HELP and TYPE lines, rather than written with an invented value such as success 0.
  EXPECT_EQ(dumped.out,
            "# HELP veldrask_category_records Top records collected per category\n"
            "# TYPE veldrask_category_records gauge\n"
            "veldrask_category_records{category=\"Disk\"} 1\n"
            "# EOF\n");
}

TEST_F(HostLineForms, MetricsSayTheCollectionAndEachEntry) {
  std::string folder = TempPath("");
  std::string prom = folder + "veldrask.prom";
  HostRun run = RunHost({"collect", "--format", "openmetrics", "--output", prom, "--quiet"});
  ASSERT_EQ(run.exitCode, kPartial) << run.err;
  std::string text = ReadFileBytes(prom);
  // The file alone is left in its folder: the temporary one was renamed into place.
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::set<std::string> names;
  // FindFirstFileA has already delivered the first name, so it is stored before the next one is
  // asked for.
  do {
    names.insert(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  // Windows lists "." and ".." in a folder like this as well, so they belong to the expected set.
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "veldrask.prom"}));

  std::vector<std::string> lines = SplitLines(text);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "# EOF");
  std::map<std::string, std::string> samples = Samples(text);
  // A partial collection counts as not successful. Looking up a name that is absent from the map
  // gives an empty string, which differs from "0", so a missing sample fails these checks too.
  EXPECT_EQ(samples["veldrask_collection_success"], "0");
  EXPECT_EQ(samples["veldrask_category_records{category=\"Disk\"}"], "3");
  // A category that was collected without any record still gets a sample, with the value 0.
  EXPECT_EQ(samples["veldrask_category_records{category=\"Computer\"}"], "0");
  // The library by its file name: machines with other install folders give the same series.
  std::string basic = "library=\"host_addon_basic.dll\"";
  EXPECT_EQ(samples["veldrask_entry_success{category=\"Network\"," + basic + ",entry=\"HostMissing\"}"], "0");
  EXPECT_EQ(samples["veldrask_entry_success{category=\"Printer\"," + basic + ",entry=\"HostNoPrinter\"}"], "1");
  EXPECT_EQ(samples["veldrask_entry_records{category=\"Disk\"," + basic + ",entry=\"HostDisks\"}"], "3");
  // Only the presence is checked, since the duration differs from run to run.
  EXPECT_EQ(samples.count("veldrask_entry_duration_seconds{category=\"Windows\"," + basic + ",entry=\"HostWindows\"}"), 1u);
  // Every family is announced once, before its samples.
  std::set<std::string> families;
  for (const std::string& line : lines) {
    if (line.compare(0, 7, "# TYPE ") == 0) {
      // Cuts the family's name out between the prefix and the next blank: in "# TYPE
      // veldrask_category_records gauge" the name starts at 7 and the blank is at 32, so 25
      // characters are taken. The insertion fails for a family announced twice.
      EXPECT_TRUE(families.insert(line.substr(7, line.find(' ', 7) - 7)).second) << line;
      EXPECT_EQ(line.substr(line.rfind(' ') + 1), "gauge");
    }
  }
  // The families looked up in this test and in MetricsTimeIsTheTimeOfCollection add up to these
  // eight; a new family changes the number.
  EXPECT_EQ(families.size(), 8u) << text;

  std::string jsonl = RunHost({"collect", "--format", "jsonl", "--quiet"}).out;
  std::string machine = ParseLines(jsonl).back()["machine"];
  bool info = false;
  // Searches by the start of the name instead of looking up the full key, so a wrong label shows
  // up as a readable difference between the two texts.
  for (const auto& sample : samples) {
    if (sample.first.compare(0, 14, "veldrask_info{") != 0) continue;
    info = true;
    EXPECT_EQ(sample.first, "veldrask_info{machine=\"" + machine + "\",machine_id=\"" + MachineGuid() +
                                "\",module=\"VELDRASK\",module_version=\"3.0\",host_version=\"2.0\"}");
    EXPECT_EQ(sample.second, "1");
  }
  EXPECT_TRUE(info) << text;
}

TEST_F(HostLineForms, MetricsTimeIsTheTimeOfCollection) {
  std::string archive = TempPath("result.arc");
  ASSERT_EQ(RunHost({"collect", "--categories", "Windows", "--format", "archive", "--output", archive, "--quiet"}).exitCode,
            0);
  json doc = json::parse(RunHost({"dump", archive, "--format", "json"}).out);
  std::map<std::string, std::string> samples = Samples(RunHost({"dump", archive, "--format", "openmetrics"}).out);
  EXPECT_EQ(samples["veldrask_collection_success"], "1");

  SYSTEMTIME when = {};
  std::string at = doc["collectedAt"];
  // %hu matches the 16-bit fields of SYSTEMTIME. All seven numbers must be read; text after the
  // milliseconds is not looked at. The weekday stays 0, which SystemTimeToFileTime ignores. That
  // call converts no time zone, so the text is taken as UTC.
  ASSERT_EQ(sscanf(at.c_str(), "%hu-%hu-%huT%hu:%hu:%hu.%hu", &when.wYear, &when.wMonth, &when.wDay, &when.wHour,
                   &when.wMinute, &when.wSecond, &when.wMilliseconds),
            7);
  FILETIME file;
  ASSERT_TRUE(SystemTimeToFileTime(&when, &file));
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  ULONGLONG ticks = (static_cast<ULONGLONG>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
  // From 1601 in 100 ns ticks to 1970 in milliseconds.
  ULONGLONG unixMs = (ticks - 116444736000000000ull) / 10000;
  char expected[32];
  // The padding to three digits matters: 1005 ms must read "1.005", and without it would read
  // "1.5".
  snprintf(expected, sizeof(expected), "%llu.%03llu", unixMs / 1000, unixMs % 1000);
  EXPECT_EQ(samples["veldrask_collection_timestamp_seconds"], expected);
  char duration[32];
  // Samples are compared as text, so the six decimals are part of what is tested: 12.5 ms becomes
  // "0.012500".
  snprintf(duration, sizeof(duration), "%.6f", doc["durationMs"].get<double>() / 1000.0);
  EXPECT_EQ(samples["veldrask_collection_duration_seconds"], duration);
}

// A child's answer is not linked by chain items: its records have no entry order.
TEST(HostLineFormsCheck, TheChildsAnswerAsLinesAndMetrics) {
  SetEnvironmentVariableA("VELDRASK_PAUSE_MS", "0");
  CHostRegistration registration;
  registration.AddChild("HOSTKID", "host_child.dll");
  HostRun run = RunHost({"check", "--class-id", "0x80000100", "--format", "jsonl", "--quiet"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<json> lines = ParseLines(run.out);
  std::vector<json> records = OfType(lines, "record");
  ASSERT_EQ(records.size(), 1u) << run.out;
  EXPECT_EQ(records[0]["category"], "HOSTKID");
  EXPECT_TRUE(records[0]["order"].is_null());
  EXPECT_EQ(records[0]["record"]["value"], "from HOSTKID");
  ASSERT_EQ(OfType(lines, "entry").size(), 1u);
  // The entry is filed under the class ID that was asked for, while the record above is filed
  // under the child's own name.
  EXPECT_EQ(OfType(lines, "entry")[0]["category"], "class 0x80000100");
  EXPECT_EQ(OfType(lines, "entry")[0]["library"], "host_child.dll");
  EXPECT_EQ(OfType(lines, "entry")[0]["entry"], "HOSTKID");
  EXPECT_EQ(lines.back()["exitOutcome"], "success");

  run = RunHost({"check", "--class-id", "0x80000100", "--format", "openmetrics", "--quiet"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::map<std::string, std::string> samples = Samples(run.out);
  EXPECT_EQ(samples["veldrask_category_records{category=\"HOSTKID\"}"], "1");
  EXPECT_EQ(samples["veldrask_collection_success"], "1");
}

// A record a million levels deep is one line, written without exhausting the stack.
TEST(HostLineFormsDeep, ADeepRecordIsOneLine) {
  SetEnvironmentVariableA("VELDRASK_PAUSE_MS", "0");
  CHostRegistration registration;
  // The CfgFile entry keeps the library loaded, so the module links its record in place.
  registration.AddAddOn("host_addon_deep.dll",
                        {{"Application", "HostDeep", "deep", "", ""}, {"CfgFile", "HostNotCalled", "", "", ""}});
  std::string lines = TempPath("deep.jsonl");
  HostRun run = RunHost({"collect", "--categories", "Application", "--format", "jsonl", "--quiet", "--output", lines});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> split = SplitLines(ReadFileBytes(lines));
  // One record, one entry and the summary. The CfgFile entry adds no line, because only the
  // Application category is collected.
  ASSERT_EQ(split.size(), 3u);
  // accept checks the syntax without building a value, so no tree of a million levels has to be
  // held in memory.
  EXPECT_TRUE(json::accept(split[0]));
  size_t levels = 0;
  // Counts the levels by searching the text, one hit for each quoted "level".
  for (size_t at = split[0].find("\"level\""); at != std::string::npos; at = split[0].find("\"level\"", at + 1)) ++levels;
  EXPECT_EQ(levels, 1000000u);
  // Only top records are counted, so the whole nest is 1.
  EXPECT_EQ(json::parse(split[2])["records"], 1);
}

// Two entries of one procedure in one category would be two series with the same labels, which
// a textfile collector refuses: they are one series.
TEST(HostLineFormsTwice, OneProcedureRegisteredTwiceIsOneSeries) {
  SetEnvironmentVariableA("VELDRASK_PAUSE_MS", "0");
  CHostRegistration registration;
  // The first two entries differ only in their description, which is not among the labels. The
  // third fails, to show that its result stays out of their series and still makes the collection
  // partial.
  registration.AddAddOn("host_addon_basic.dll", {{"Disk", "HostDisks", "first", "ENUM", ""},
                                                 {"Disk", "HostDisks", "second", "ENUM", ""},
                                                 {"Disk", "HostMissing", "missing", "", ""}});
  HostRun run = RunHost({"collect", "--categories", "Disk", "--format", "openmetrics", "--quiet"});
  ASSERT_EQ(run.exitCode, kPartial) << run.err;
  // Samples itself fails the test if the same series appears twice.
  std::map<std::string, std::string> samples = Samples(run.out);
  std::string labels = "{category=\"Disk\",library=\"host_addon_basic.dll\",entry=\"HostDisks\"}";
  EXPECT_EQ(samples["veldrask_entry_success" + labels], "1");
  // HostDisks gives three records a call, and the two calls are added up: 3 + 3 = 6.
  EXPECT_EQ(samples["veldrask_entry_records" + labels], "6");
  EXPECT_EQ(samples["veldrask_category_records{category=\"Disk\"}"], "6");
  EXPECT_EQ(samples["veldrask_collection_success"], "0");
}

}  // namespace
