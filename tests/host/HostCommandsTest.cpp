// The subcommands that do not collect, and the command lines that must be refused.
#include <gtest/gtest.h>

#include <string.h>

#include "HostProcess.h"
#include "HostRegistration.h"
#include "support/TempFolder.h"

namespace {

// Starts veldrask-host with one command line after another and compares what it prints and the
// exit code it ends with. Most cases stand in tables whose rows hold the arguments and the
// expected results, and a single loop runs each table, with the row's label or subcommand as the
// trace. Exit code 2 stands for a command line that is refused, and 1 for a module, archive, name
// or class id that could not be used or found. The commands that need a child use a fixture that
// registers one before the run and keeps it registered until the test ends.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HostCommands, VersionReportsTheModulesIdentity) {
  // Quiet keeps progress and log lines away, so that standard error can be required to be empty.
  HostRun run = RunHost({"version", "--quiet"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The description arrives in code page 932 and is printed in UTF-8.
  EXPECT_EQ(run.out,
            "name: VELDRASK\nversion: 3.0\ndescription: "
            "\xe3\x82\xb7\xe3\x82\xb9\xe3\x83\x86\xe3\x83\xa0\xe6\x83\x85\xe5\xa0\xb1\xe5\x8f\x96\xe5\xbe\x97"
            "\xe3\x82\xb5\xe3\x83\x96\xe3\x82\xb7\xe3\x82\xb9\xe3\x83\x86\xe3\x83\xa0 "
            "\xe3\x83\x9e\xe3\x83\x8d\xe3\x83\xbc\xe3\x82\xb8\xe3\x83\xa1\xe3\x83\xb3\xe3\x83\x88"
            "\xe3\x83\xa2\xe3\x82\xb8\xe3\x83\xa5\xe3\x83\xbc\xe3\x83\xab\n");
  EXPECT_EQ(run.err, "");
}

TEST(HostCommands, StatusReportsTheStatusValue) {
  HostRun run = RunHost({"status", "--quiet"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "status: 0\n");
}

TEST(HostCommands, LogLinesGoToTheLogFileAndLiveWithVerbose) {
  std::string log = TempPath("status.log");
  HostRun run = RunHost({"status", "--verbose", "--log", log});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The whole file is compared, not searched: status causes this one log line and no other, and it
  // ends in a bare line feed.
  EXPECT_EQ(ReadFileBytes(log), "[VELDRASK]   COMMAND : ZEP_CMD_GET_STATUS\n");
  // With --verbose the same line also goes to standard error, while the file still receives it.
  EXPECT_EQ(run.err, "[VELDRASK]   COMMAND : ZEP_CMD_GET_STATUS\n");
}

TEST(HostCommands, EverySubcommandHasItsHelp) {
  for (const char* sub : {"collect", "check", "children", "find", "version", "status", "dump"}) {
    SCOPED_TRACE(sub);
    // No other argument is given. check and find are refused without a class id or a name, but
    // --help has to be answered before that is checked.
    HostRun run = RunHost({sub, "--help"});
    EXPECT_EQ(run.exitCode, 0);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix: 0 when the text begins with the usage line, npos otherwise.
    EXPECT_EQ(run.out.rfind(std::string("usage: veldrask-host ") + sub, 0), 0u) << run.out;
  }
  HostRun run = RunHost({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(Contains(run.out, "  dump FILE [OPTIONS]\n")) << run.out;
}

TEST(HostCommands, BadCommandLinesGiveOneLineAndAFailingExit) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    int exitCode;
    // When left empty, the wording is not compared, but the exit code and the single line on
    // standard error still are.
    std::string error;
  };
  // The missing module and the missing archive end with 1, because their command lines are well
  // formed and the failure comes when the file is opened. The other rows end with 2. A number must
  // be used up completely, so "12x" is refused and not read as 12.
  const Case cases[] = {
      {"no subcommand", {}, 2, "veldrask-host: no subcommand given (see --help)\n"},
      {"unknown subcommand", {"frob"}, 2, "veldrask-host: unknown subcommand 'frob' (see --help)\n"},
      {"unknown category",
       {"collect", "--categories", "Windows,Bogus"},
       2,
       "veldrask-host: --categories: unknown category 'Bogus' (known: Windows, Computer, SystemFile, EventLog, Registry, "
       "Printer, Disk, Display, Network, Modem, Application, CfgFile, Others)\n"},
      {"empty category", {"collect", "--categories", "Disk,"}, 2, ""},
      {"option of another subcommand", {"collect", "--class-id", "1"}, 2,
       "veldrask-host: 'collect' takes no option --class-id (see 'veldrask-host collect --help')\n"},
      {"check without class id", {"check"}, 2, "veldrask-host: --class-id is required\n"},
      {"bad class id", {"check", "--class-id", "12x"}, 2, "veldrask-host: --class-id: needs a 32-bit number, not '12x'\n"},
      {"archive without file", {"collect", "--format", "archive"}, 2,
       "veldrask-host: --format archive needs --output FILE\n"},
      {"unknown format", {"dump", "x", "--format", "archive"}, 2, "veldrask-host: --format: unknown format 'archive' for 'dump' (known: tree, json, jsonl, openmetrics)\n"},
      {"find without name", {"find"}, 2, "veldrask-host: 'find' needs a NAME\n"},
      {"missing value", {"collect", "--output"}, 2, "veldrask-host: option --output needs a value\n"},
      {"missing module", {"version", "--module", "Z:\\nowhere\\VELDRASK.dll"}, 1,
       "veldrask-host: cannot load Z:\\nowhere\\VELDRASK.dll: Module not found. (code 126)\n"},
      {"worker without its handles", {"worker"}, 2, "veldrask-host: worker: --channel and --parent are needed\n"},
      {"worker with a bad handle", {"worker", "--channel", "5", "--parent", "-1"}, 2,
       "veldrask-host: worker: --parent needs a number, not '-1'\n"},
      {"worker with a value missing", {"worker", "--parent", "5", "--channel"}, 2,
       "veldrask-host: worker: --channel needs a number\n"},
      {"worker with an option of a subcommand", {"worker", "--channel", "5", "--parent", "6", "--quiet"}, 2,
       "veldrask-host: worker: no option '--quiet' (the parent starts workers)\n"},
      {"missing archive", {"dump", "Z:\\nowhere\\result.arc"}, 1, "veldrask-host: cannot read Z:\\nowhere\\result.arc: Path not found. (code 3)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HostRun run = RunHost(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    // A refused command line must leave standard output empty, so that a caller who redirects it
    // does not take a message for a result.
    EXPECT_EQ(run.out, "");
    // Holds for all rows, including the one without an expected text.
    EXPECT_EQ(SplitLines(run.err).size(), 1u) << run.err;
    if (!c.error.empty()) {
      EXPECT_EQ(run.err, c.error);
    }
  }
}

// Command lines that name files, streams and subcommands, run for real: what each does, with
// its exit code and its one line on standard error.
TEST(HostCommands, NamedPlacesAndWordsGiveTheirExitCodeAndOneLine) {
  CTempFolder folder;
  std::string archive = folder.File("result.vla");
  std::string log = folder.File("same.txt");
  {
    // The add-ons are needed just to make the archive. The block ends their registration before
    // the cases run, and the dump and diff rows get by with the archive alone.
    CHostRegistration registration;
    RegisterBasicAddOns(registration);
    // Only Windows is collected, so the missing Network procedure of the basic add-ons plays no
    // part and the exit code is 0 instead of 3.
    ASSERT_EQ(RunHost({"collect", "--categories", "Windows", "--format", "archive", "--output", archive, "--quiet"}).exitCode,
              0);
  }
  std::string unixArchive = UnixPathOf(archive);
  // The cases below rely on this path starting with a slash, since they show that such an argument
  // is taken as a file and not as an option.
  ASSERT_EQ(unixArchive.compare(0, 1, "/"), 0) << unixArchive;
  // The shared middle of the messages about descriptors. Each row adds the option and path before
  // it and its own advice after it.
  const std::string descriptor =
      ": names a descriptor of the process that opens it, and under Wine that is the wineserver, not this program; "
      "name a file";
  struct Case {
    const char* label;
    std::vector<std::string> args;
    int exitCode;
    const char* out;  // how standard output begins
    std::string err;  // all of standard error
  };
  // Where the archive is both FILE and output, one is given as a Windows path and the other as a
  // Unix path, so the host has to recognise the same file behind two spellings. In the row with
  // --log for dump, the unknown option is reported first, before the two equal names matter.
  const Case cases[] = {
      {"a Unix path as dump's FILE", {"dump", unixArchive, "--format", "json"}, 0, "{\n", ""},
      {"Unix paths as diff's files", {"diff", unixArchive, unixArchive}, 0, "--- ", ""},
      {"a missing Unix path is a path, not an option", {"dump", "/nowhere/result.vla"}, 1, "",
       "veldrask-host: cannot read /nowhere/result.vla: Path not found. (code 3)\n"},
      {"/dev/stdout is standard output", {"dump", archive, "--format", "json", "--output", "/dev/stdout"}, 0, "{\n",
       ""},
      {"/proc/self/fd/1 is standard output", {"dump", archive, "--format", "json", "--output", "/proc/self/fd/1"}, 0,
       "{\n", ""},
      {"another descriptor of the host", {"dump", archive, "--output", "/proc/self/fd/7"}, 2, "",
       "veldrask-host: --output /proc/self/fd/7" + descriptor + ", or - for standard output\n"},
      {"standard error as the output", {"dump", archive, "--output", "/dev/stderr"}, 2, "",
       "veldrask-host: --output /dev/stderr" + descriptor + ", or - for standard output\n"},
      {"standard output as the log", {"status", "--log", "/dev/stdout"}, 2, "",
       "veldrask-host: --log /dev/stdout" + descriptor + " (--verbose shows the log lines on standard error)\n"},
      {"standard input as the archive", {"dump", "/dev/stdin"}, 2, "", "veldrask-host: FILE /dev/stdin" + descriptor + "\n"},
      {"one file as log and output", {"dump", archive, "--log", log, "--output", log}, 2, "",
       "veldrask-host: 'dump' takes no option --log (see 'veldrask-host dump --help')\n"},
      {"one file as log and result", {"list", "--check", "--log", log, "--output", log}, 2, "",
       "veldrask-host: --log and --output both name " + log + ": one file cannot take two roles\n"},
      {"the archive read as the output", {"dump", archive, "--output", unixArchive}, 2, "",
       "veldrask-host: FILE and --output both name " + unixArchive + ": one file cannot take two roles\n"},
      {"a folder as the output", {"dump", archive, "--output", folder.Path()}, 2, "",
       "veldrask-host: cannot write " + folder.Path() + ": it is a folder\n"},
      {"a folder as the log", {"status", "--log", folder.Path()}, 2, "",
       "veldrask-host: cannot write " + folder.Path() + ": it is a folder\n"},
      {"help of an unknown subcommand", {"nosuch", "--help"}, 2, "",
       "veldrask-host: unknown subcommand 'nosuch' (see --help)\n"},
      {"the host's own version", {"--version"}, 0, "veldrask-host 2.0\n", ""},
      {"quiet and verbose at once", {"status", "--quiet", "--verbose"}, 2, "",
       "veldrask-host: --quiet and --verbose contradict each other: give one of them\n"},
      {"a module for a dump", {"dump", archive, "--module", "VELDRASK.dll"}, 2, "",
       "veldrask-host: 'dump' takes no option --module (see 'veldrask-host dump --help')\n"},
      {"a module for a diff of two archives", {"diff", archive, archive, "--module", "VELDRASK.dll"}, 2, "",
       "veldrask-host: --module is used only with --collect\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HostRun run = RunHost(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // Compares just the beginning, as long as c.out is. An empty c.out matches any output here,
    // which is why the next check is needed.
    EXPECT_EQ(run.out.compare(0, strlen(c.out), c.out), 0) << run.out;
    if (c.out[0] == '\0') {
      EXPECT_EQ(run.out, "");
    }
    // The full text is compared, so an accepted command with an empty err must also be silent on
    // standard error.
    EXPECT_EQ(run.err, c.err);
  }
  // Nothing refused made a file.
  EXPECT_EQ(GetFileAttributesA(log.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(HostCommands, EachSubcommandsHelpGivesItsOwnExitCodes) {
  struct Case {
    const char* sub;
    const char* has;     // in its exit codes
    const char* hasNot;  // a code of another subcommand
  };
  // The third column holds words that belong to another subcommand's exit codes. They would turn
  // up if all subcommands printed one common list.
  const Case cases[] = {
      {"collect", "3 the result was written, but an add-on entry crashed", "they differ"},
      {"check", "3 the result was written, but the child crashed or timed out", "add-on entry"},
      {"children", "0 done; 1 the module could not be loaded or did not answer", "crashed"},
      {"version", "0 done; 1 the module could not be loaded or did not answer", "crashed"},
      {"find", "1 no command target of that name", "crashed"},
      {"dump", "1 the archive cannot be read", "crashed"},
      {"list", "3 with --check: a library, an entry or a child failed its check", "crashed"},
      {"diff", "0 the results are the same; 1 they differ; 2 they cannot be compared", "crashed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sub);
    HostRun run = RunHost({c.sub, "--help"});
    EXPECT_EQ(run.exitCode, 0);
    // The footer's lines are joined: the help breaks them at 80 columns.
    std::string help;
    // The space put in for each line break lets a phrase that was split over two lines be found
    // again. This works as long as the continued lines are not indented.
    for (const std::string& line : SplitLines(run.out)) help += line + " ";
    size_t codes = help.find("Exit codes");
    // Has to hold before the two searches: with npos as their starting point neither could find
    // anything, and the check for absent words would pass without having looked.
    ASSERT_NE(codes, std::string::npos) << run.out;
    EXPECT_NE(help.find(c.has, codes), std::string::npos) << run.out;
    // The search starts at the exit codes, so the same words in the description or the options
    // above them do no harm.
    EXPECT_EQ(help.find(c.hasNot, codes), std::string::npos) << run.out;
  }
}

class HostChildCommands : public ::testing::Test {
protected:
  // One child is registered under a name in capitals, which the find test uses to show that letter
  // case matters.
  void SetUp() override { registration.AddChild("HOSTKID", "host_child.dll"); }
  CHostRegistration registration;
};

TEST_F(HostChildCommands, ChildrenListsTheRegisteredChildren) {
  HostRun run = RunHost({"children", "--quiet"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The whole output is compared, so a second child or a heading would fail the test.
  EXPECT_EQ(run.out, "HOSTKID\n");
}

TEST_F(HostChildCommands, FindPrintsThePathFromTheModule) {
  HostRun run = RunHost({"find", "HOSTKID", "--quiet"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "VELDRASK > HOSTKID\n");
  // The module is a command target itself, so its own name is found and the path has a single
  // step.
  run = RunHost({"find", "VELDRASK", "--quiet"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "VELDRASK\n");
  run = RunHost({"find", "NOBODY", "--quiet"});
  // The command line is correct and the search merely found nothing, hence 1 and not 2.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "veldrask-host: no command target named 'NOBODY' below VELDRASK\n");
  // The module compares names exactly; the name in another letter case is hinted at.
  run = RunHost({"find", "HostKid", "--quiet"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "veldrask-host: no command target named 'HostKid' below VELDRASK (did you mean 'HOSTKID'?)\n");
}

TEST_F(HostChildCommands, CheckAsksTheChildThatServesTheClassId) {
  std::string log = TempPath("check.log");
  // The class id selects the child, and the sub-command is handed on to it: the 5 given here comes
  // back in the child's answer as "sub-command: 5".
  HostRun run = RunHost({"check", "--class-id", "0x80000100", "--sub-command", "5", "--log", log, "--quiet"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The answer and its row name the child that gave it.
  EXPECT_TRUE(Contains(run.out, "HOSTKID (0x80000100)\n"
                                "  Kid information: from HOSTKID\n"
                                "    sub-command: 5\n"))
      << run.out;
  std::vector<std::string> lines = SplitLines(run.out);
  bool row = false;
  for (const std::string& line : lines) {
    // Once a line has matched, row stays true and later lines are not searched. The text has
    // exactly two spaces between the cells, so it matches only while no cell in this row is padded
    // further.
    row = row || (Contains(line, "class 0x80000100  host_child.dll  HOSTKID  success"));
  }
  EXPECT_TRUE(row) << run.out;
  // The child's own log line arrives with its name as source.
  EXPECT_TRUE(Contains(ReadFileBytes(log), "[HOSTKID] HOSTKID: CHECK\n"));
}

TEST_F(HostChildCommands, CheckOfAClassIdThatNoChildServesFails) {
  HostRun run = RunHost({"check", "--class-id", "0x12345", "--quiet"});
  // The class id is a valid number, so this is a failed request with 1, unlike the missing or
  // malformed ids above, which give 2.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  // The number is reported with eight digits whatever form it was typed in: 0x12345 becomes
  // 0x00012345.
  EXPECT_EQ(run.err, "veldrask-host: no child command target answered class id 0x00012345 (no child serves it)\n");
}

}  // namespace
