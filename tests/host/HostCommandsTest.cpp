// The subcommands that do not collect, and the command lines that must be refused.
#include <gtest/gtest.h>

#include "HostProcess.h"
#include "HostRegistration.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HostCommands, VersionReportsTheModulesIdentity) {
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
  EXPECT_EQ(ReadFileBytes(log), "[VELDRASK]   COMMAND : ZEP_CMD_GET_STATUS\n");
  EXPECT_EQ(run.err, "[VELDRASK]   COMMAND : ZEP_CMD_GET_STATUS\n");
}

TEST(HostCommands, EverySubcommandHasItsHelp) {
  for (const char* sub : {"collect", "check", "children", "find", "version", "status", "dump"}) {
    SCOPED_TRACE(sub);
    HostRun run = RunHost({sub, "--help"});
    EXPECT_EQ(run.exitCode, 0);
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
    std::string error;
  };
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
      {"missing archive", {"dump", "Z:\\nowhere\\result.arc"}, 1, "veldrask-host: cannot read Z:\\nowhere\\result.arc: Path not found. (code 3)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HostRun run = RunHost(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(SplitLines(run.err).size(), 1u) << run.err;
    if (!c.error.empty()) {
      EXPECT_EQ(run.err, c.error);
    }
  }
}

class HostChildCommands : public ::testing::Test {
protected:
  void SetUp() override { registration.AddChild("HOSTKID", "host_child.dll"); }
  CHostRegistration registration;
};

TEST_F(HostChildCommands, ChildrenListsTheRegisteredChildren) {
  HostRun run = RunHost({"children", "--quiet"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "HOSTKID\n");
}

TEST_F(HostChildCommands, FindPrintsThePathFromTheModule) {
  HostRun run = RunHost({"find", "HOSTKID", "--quiet"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "VELDRASK > HOSTKID\n");
  run = RunHost({"find", "VELDRASK", "--quiet"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "VELDRASK\n");
  run = RunHost({"find", "NOBODY", "--quiet"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "veldrask-host: no command target named 'NOBODY' below VELDRASK\n");
}

TEST_F(HostChildCommands, CheckAsksTheChildThatServesTheClassId) {
  std::string log = TempPath("check.log");
  HostRun run = RunHost({"check", "--class-id", "0x80000100", "--sub-command", "5", "--log", log, "--quiet"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "class 0x80000100 (0x80000100)\n"
                                "  Kid information: from HOSTKID\n"
                                "    sub-command: 5\n"))
      << run.out;
  std::vector<std::string> lines = SplitLines(run.out);
  bool row = false;
  for (const std::string& line : lines) {
    row = row || (Contains(line, "class 0x80000100") && Contains(line, "HOSTKID") && Contains(line, "success"));
  }
  EXPECT_TRUE(row) << run.out;
  // The child's own log line arrives with its name as source.
  EXPECT_TRUE(Contains(ReadFileBytes(log), "[HOSTKID] HOSTKID: CHECK\n"));
}

TEST_F(HostChildCommands, CheckOfAClassIdThatNoChildServesFails) {
  HostRun run = RunHost({"check", "--class-id", "0x12345", "--quiet"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "veldrask-host: no child command target answered class id 0x00012345 (no child serves it)\n");
}

}  // namespace
