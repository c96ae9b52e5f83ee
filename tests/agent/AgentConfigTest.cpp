// The agent's configuration file: what a complete file gives, the defaults of what it leaves
// out, and a table of files that are refused, each in one line that names the field and why,
// with exit code 2, through the program itself.
#include <gtest/gtest.h>

#include <stdio.h>

#include "HostProcess.h"
#include "host/agent/AgentConfig.h"
#include "host/output/Categories.h"
#include "support/TempFolder.h"

namespace {

const int kUsage = 2;

// Binary mode keeps line ends as given, and opening for writing drops the old content, so each
// row's file fully replaces the one before. The ASSERT leaves only this function, not the test
// that called it.
void WriteText(const std::string& path, const std::string& text) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  fwrite(text.data(), 1, text.size(), file);
  fclose(file);
}

TEST(AgentConfig, ACompleteFileAndTheDefaults) {
  // The raw string leaves the backslashes to the JSON parser, which turns each pair into one.
  // Sizes, counts and times here differ from the defaults checked further down (keep 2 against 5,
  // snapshotEvery 12 against 24, entryTimeout 90s against 60), so a field that was ignored would
  // show.
  const std::string text = R"({
    "stateFolder": "state",
    "machineId": "the-machine",
    "log": {"file": "Z:\\var\\agent.log", "rotateBytes": 65536, "keep": 2},
    "schedules": [
      {"name": "inventory", "categories": ["windows", " Disk "], "interval": "1h", "splay": "5m",
       "entryTimeout": "90s",
       "outputs": {"textfile": {"folder": "textfile"},
                   "jsonLines": {"file": "lines/inventory.jsonl", "rotateBytes": 1048576, "keep": 3,
                                 "snapshotEvery": 12, "ignore": ["Process id"]},
                   "archives": {"folder": "archives", "keep": 7}}},
      {"name": "quick", "categories": ["Others"], "interval": "30s", "outputs": {"jsonLines": {"file": "quick.jsonl"}}}
    ]})";
  AgentConfig config;
  std::string error;
  ASSERT_TRUE(ParseAgentConfig(text, "C:\\conf\\agent.json", &config, &error)) << error;
  // Relative paths are resolved against the folder of the configuration file, here C:\conf, and
  // the slash in "lines/inventory.jsonl" becomes a backslash. The log's path has a drive of its
  // own and stays as it is.
  EXPECT_EQ(config.stateFolder, "C:\\conf\\state");
  EXPECT_EQ(config.machineId, "the-machine");
  EXPECT_EQ(config.log.path, "Z:\\var\\agent.log");
  EXPECT_EQ(config.log.rotateBytes, 65536u);
  EXPECT_EQ(config.log.keep, 2u);
  // Stops the test on a wrong count, since both schedules are taken by index below.
  ASSERT_EQ(config.schedules.size(), 2u);
  const ScheduleConfig& inventory = config.schedules[0];
  uint32_t mask = 0;
  // The expected mask comes from the list parser, given clean names. The file has "windows" in
  // lower case and " Disk " with blanks, so equal masks show that case and surrounding blanks do
  // not matter.
  ASSERT_TRUE(ParseCategoryList("Windows,Disk", &mask, &error));
  EXPECT_EQ(inventory.categoryMask, mask);
  // Durations are kept in seconds: 1h is 3600, and the splay of 5m is 300.
  EXPECT_EQ(inventory.intervalSeconds, 3600u);
  EXPECT_EQ(inventory.splaySeconds, 300u);
  EXPECT_EQ(inventory.entryTimeoutSeconds, 90);
  EXPECT_EQ(inventory.textfileFolder, "C:\\conf\\textfile");
  EXPECT_EQ(inventory.jsonLines.path, "C:\\conf\\lines\\inventory.jsonl");
  EXPECT_EQ(inventory.jsonLines.rotateBytes, 1048576u);
  EXPECT_EQ(inventory.jsonLines.keep, 3u);
  EXPECT_EQ(inventory.snapshotEvery, 12u);
  EXPECT_EQ(inventory.ignoredNames, std::vector<std::string>{"Process id"});
  EXPECT_EQ(inventory.archiveFolder, "C:\\conf\\archives");
  EXPECT_EQ(inventory.archivesKept, 7u);
  // What the second leaves out.
  const ScheduleConfig& quick = config.schedules[1];
  EXPECT_EQ(quick.splaySeconds, 0u);
  EXPECT_EQ(quick.entryTimeoutSeconds, 60);
  EXPECT_EQ(quick.snapshotEvery, 24u);
  // 10 MiB, 10485760 bytes; the agent's own log, checked below, defaults to 1 MiB.
  EXPECT_EQ(quick.jsonLines.rotateBytes, 10u << 20);
  EXPECT_EQ(quick.jsonLines.keep, 5u);
  EXPECT_TRUE(quick.textfileFolder.empty());
  EXPECT_TRUE(quick.archiveFolder.empty());

  // Parsed into the same config on purpose or not, the effect is that values of the first file
  // must not survive: machineId was "the-machine" and has to be empty afterwards, and schedules[0]
  // has to be the new one.
  ASSERT_TRUE(ParseAgentConfig(R"({"stateFolder": "C:\\s", "schedules": [{"name": "a", "interval": "1d",
      "outputs": {"archives": {"folder": "a"}}}]})", "C:\\conf\\agent.json", &config, &error)) << error;
  // With no log given, the file goes into the state folder, not beside the configuration file.
  EXPECT_EQ(config.log.path, "C:\\s\\agent.log");
  EXPECT_EQ(config.log.rotateBytes, 1u << 20);
  EXPECT_EQ(config.log.keep, 5u);
  EXPECT_TRUE(config.machineId.empty());
  EXPECT_EQ(config.schedules[0].archivesKept, 10u);
  // A schedule that names no categories collects all of them.
  EXPECT_EQ(config.schedules[0].categoryMask, AllCategoriesMask());
}

TEST(AgentConfig, EachBadFileIsOneLineNamingTheFieldAndExitCode2) {
  // A good schedule, to which each row does one thing wrong.
  const std::string good = R"({"name": "a", "interval": "1h", "outputs": {"jsonLines": {"file": "a.jsonl"}}})";
  // Puts a list of schedules into an otherwise valid file, so schedules[0] in a message is the
  // first one in the argument, and an empty argument gives an empty list.
  auto with = [&](const std::string& schedules) {
    return R"({"stateFolder": "state", "schedules": [)" + schedules + "]}";
  };
  struct Case {
    const char* label;
    std::string text;
    // Compared word for word, so a changed message in the program needs the same change here. A
    // refused value is quoted as JSON: the text "15" keeps its quotes, the number 60 has none.
    std::string why;  // after "veldrask-host: PATH: "
  };
  // Some rows fix limits and the order of checks. The text that is not JSON has 16 characters, so
  // its error is at column 17. The upper limit of a splay is the interval itself, hence "0s to 1m"
  // for an interval of 1m. The repeated schedule also shares its file and categories, yet the name
  // is reported; the pair with a.jsonl and A.JSONL also shares all categories, yet the file is
  // reported, with case ignored. In the row about shared categories, Disk is the only one in both
  // lists.
  const Case cases[] = {
      {"not JSON", "{\"stateFolder\": ", "not JSON: parse error at line 1, column 17: syntax error while parsing value "
                                          "- unexpected end of input; expected '[', '{', or a literal"},
      {"not an object", "[1]", "needs an object {...}, not [1]"},
      {"no state folder", R"({"schedules": [)" + good + "]}", "stateFolder: is missing"},
      {"no schedules", R"({"stateFolder": "s"})", "schedules: is missing"},
      {"an empty list of schedules", with(""), "schedules: needs a list of at least one schedule, not []"},
      {"an unknown field", R"({"stateFolder": "s", "schedule": [], "schedules": [)" + good + "]}",
       "schedule: is not a field of this configuration (known here: stateFolder, machineId, log, schedules)"},
      {"an unknown field of a schedule",
       with(R"({"name": "a", "interval": "1h", "every": "1h", "outputs": {"archives": {"folder": "x"}}})"),
       "schedules[0].every: is not a field of this configuration (known here: name, categories, interval, splay, "
       "entryTimeout, outputs)"},
      {"a name with a blank", with(R"({"name": "a b", "interval": "1h", "outputs": {"archives": {"folder": "x"}}})"),
       "schedules[0].name: needs at most 64 letters, digits, '_' and '-', not \"a b\""},
      {"a name twice", with(good + ", " + good), "schedules[1].name: \"a\" is the name of schedules[0] too"},
      {"no interval", with(R"({"name": "a", "outputs": {"archives": {"folder": "x"}}})"),
       "schedules[0].interval: is missing"},
      {"an interval without unit", with(R"({"name": "a", "interval": "15", "outputs": {"archives": {"folder": "x"}}})"),
       "schedules[0].interval: needs a duration from 1s to 7d, a whole number and its unit s, m, h or d such as "
       "\"15m\" or \"1h\", not \"15\""},
      {"an interval as a number", with(R"({"name": "a", "interval": 60, "outputs": {"archives": {"folder": "x"}}})"),
       "schedules[0].interval: needs a duration from 1s to 7d, a whole number and its unit s, m, h or d such as "
       "\"15m\" or \"1h\", not 60"},
      {"an interval of no time", with(R"({"name": "a", "interval": "0s", "outputs": {"archives": {"folder": "x"}}})"),
       "schedules[0].interval: needs a duration from 1s to 7d, a whole number and its unit s, m, h or d such as "
       "\"15m\" or \"1h\", not \"0s\""},
      {"a splay longer than the interval",
       with(R"({"name": "a", "interval": "1m", "splay": "2m", "outputs": {"archives": {"folder": "x"}}})"),
       "schedules[0].splay: needs a duration from 0s to 1m, a whole number and its unit s, m, h or d such as "
       "\"15m\" or \"1h\", not \"2m\""},
      {"an entry timeout beyond a day",
       with(R"({"name": "a", "interval": "1h", "entryTimeout": "2d", "outputs": {"archives": {"folder": "x"}}})"),
       "schedules[0].entryTimeout: needs a duration from 1s to 1d, a whole number and its unit s, m, h or d such as "
       "\"15m\" or \"1h\", not \"2d\""},
      {"an unknown category",
       with(R"({"name": "a", "interval": "1h", "categories": ["Disk", "Floppy"], "outputs": {"archives": {"folder": "x"}}})"),
       "schedules[0].categories: unknown category 'Floppy' (known: Windows, Computer, SystemFile, EventLog, "
       "Registry, Printer, Disk, Display, Network, Modem, Application, CfgFile, Others)"},
      {"categories as one text",
       with(R"({"name": "a", "interval": "1h", "categories": "Disk", "outputs": {"archives": {"folder": "x"}}})"),
       "schedules[0].categories: needs a list of category names, not \"Disk\""},
      {"no output", with(R"({"name": "a", "interval": "1h", "outputs": {}})"),
       "schedules[0].outputs: names no output (textfile, jsonLines or archives)"},
      {"a textfile without its folder", with(R"({"name": "a", "interval": "1h", "outputs": {"textfile": {}}})"),
       "schedules[0].outputs.textfile.folder: is missing"},
      {"rotation too small",
       with(R"({"name": "a", "interval": "1h", "outputs": {"jsonLines": {"file": "a", "rotateBytes": 100}}})"),
       "schedules[0].outputs.jsonLines.rotateBytes: needs a whole number from 4096 to 1099511627776, not 100"},
      {"a negative keep",
       with(R"({"name": "a", "interval": "1h", "outputs": {"archives": {"folder": "x", "keep": -1}}})"),
       "schedules[0].outputs.archives.keep: needs a whole number from 1 to 100000, not -1"},
      {"snapshots every 0 runs",
       with(R"({"name": "a", "interval": "1h", "outputs": {"jsonLines": {"file": "a", "snapshotEvery": 0}}})"),
       "schedules[0].outputs.jsonLines.snapshotEvery: needs a whole number from 1 to 1000000, not 0"},
      {"an ignored name that is no text",
       with(R"({"name": "a", "interval": "1h", "outputs": {"jsonLines": {"file": "a", "ignore": ["x", 3]}}})"),
       "schedules[0].outputs.jsonLines.ignore[1]: needs a text, not 3"},
      {"one lines file for two schedules",
       with(good + R"(, {"name": "b", "interval": "1h", "outputs": {"jsonLines": {"file": "A.JSONL"}}})"),
       "schedules[1].outputs.jsonLines.file: is the file of schedules[0] too"},
      {"lines into the agent's log",
       R"({"stateFolder": "s", "log": {"file": "a.jsonl"}, "schedules": [)" + good + "]}",
       "schedules[0].outputs.jsonLines.file: is the agent's log file too"},
      {"two differential schedules share a category",
       with(R"({"name": "a", "interval": "1h", "categories": ["Disk", "Windows"], "outputs": {"jsonLines": {"file": "a"}}},
               {"name": "b", "interval": "1m", "categories": ["Others", "Disk"], "outputs": {"jsonLines": {"file": "b"}}})"),
       "schedules[1].categories: shares Disk with schedules[0] (\"a\"), and both write differential JSON lines "
       "(snapshotEvery above 1)"},
      {"a machine identity with a blank", R"({"stateFolder": "s", "machineId": "my pc", "schedules": [)" + good + "]}",
       "machineId: needs at most 128 printable characters without blanks, not \"my pc\""},
  };
  CTempFolder folder;
  // One path serves all rows, because it is part of each expected message and the folder must hold
  // just this file at the end.
  std::string path = folder.File("agent.json");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteText(path, c.text);
    // Goes through the real program, so the exit code and both output streams are checked along
    // with the parser's message.
    HostRun run = RunHost({"agent", "--config", path, "--runs", "1"});
    EXPECT_EQ(run.exitCode, kUsage);
    // The whole of standard error is compared, up to the final newline, so a second line or a
    // second reported fault fails the row.
    EXPECT_EQ(run.err, "veldrask-host: " + path + ": " + c.why + "\n");
    EXPECT_EQ(run.out, "");
  }
  // Nothing was made of any of them.
  EXPECT_EQ(FilesIn(folder.Path()), std::set<std::string>{"agent.json"});
  HostRun missing = RunHost({"agent", "--config", folder.File("none.json")});
  EXPECT_EQ(missing.exitCode, kUsage);
  // An unreadable file has another form of message, with the path inside the sentence and the
  // system's text and code at the end, but the same exit code as bad content.
  EXPECT_EQ(missing.err, "veldrask-host: cannot read " + folder.File("none.json") + ": File not found. (code 2)\n");
}

}  // namespace
