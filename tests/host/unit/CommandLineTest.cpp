// The host's command line, parsed in process: what is accepted and how, what is refused and
// with which one-line reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cli/HostOptions.h"
#include "veldrask/SysInfoResult.h"

namespace {

// The result of one ParseCommandLine call. After kRun the options count; after kRefused message is
// the reason, and after kHelp it is the text to print.
struct Parsed {
  CommandLineOutcome outcome;
  HostOptions options;
  std::string message;
};

// Runs the parser on args as a program would get them, with the program's name put in front as
// argv[0]. args is taken by value so that this insertion stays local.
Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "veldrask-host");
  std::vector<const char*> argv;
  // These pointers borrow from the strings in args, so args must not change after this loop. No
  // closing null pointer is added; the parser has to go by the count it is given.
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  Parsed parsed;
  parsed.outcome = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &parsed.options, &parsed.message);
  return parsed;
}

// The expected mask for some category names, made by joining their classId bits with OR. Names
// must match the table's letter case exactly; one that matches nothing adds no bit, so a misspelt
// name shows up as a failing comparison.
uint32_t MaskOf(std::initializer_list<const char*> names) {
  uint32_t mask = 0;
  for (const char* name : names) {
    for (const SysInfoCategory& category : kSysInfoCategories) {
      // Made a std::string so that the text is compared and not the two pointers.
      if (std::string(name) == category.name) mask |= category.classId;
    }
  }
  return mask;
}

// Each row holds a command line that must be accepted and a check of the options it sets. Options
// a row does not mention are tested only where its check names them, so a new default belongs in
// one of these checks.
TEST(CommandLine, AcceptedCommandLinesSetTheirOptions) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    // A plain function pointer, so the lambdas in the table cannot capture anything; whatever a
    // check needs must be inside it or global.
    void (*check)(const HostOptions&);
  };
  const Case cases[] = {
      {"collect with its defaults", {"collect"},
       [](const HostOptions& o) {
         EXPECT_EQ(o.command, "collect");
         EXPECT_EQ(o.format, OutputFormat::kTree);
         EXPECT_TRUE(o.stats);
         EXPECT_EQ(o.wmiTimeoutSeconds, 10.0);
         // The default is every category. The mask is built from the table and not written as a
         // number, so a category added to the table is expected here without an edit.
         uint32_t all = 0;
         for (const SysInfoCategory& category : kSysInfoCategories) all |= category.classId;
         EXPECT_EQ(o.categoryMask, all);
       }},
      {"categories in any letter case, with blanks", {"collect", "--categories", "windows, DISK ,Others"},
       [](const HostOptions& o) { EXPECT_EQ(o.categoryMask, MaskOf({"Windows", "Disk", "Others"})); }},
      {"categories as name=value", {"collect", "--categories=Registry"},
       [](const HostOptions& o) { EXPECT_EQ(o.categoryMask, MaskOf({"Registry"})); }},
      {"json to a file without the table", {"collect", "--format", "json", "--output", "r.json", "--no-stats"},
       [](const HostOptions& o) {
         // A file name after --output is kept as given, while "-" and the Unix names of standard
         // output, such as /dev/stdout, all end up as "-" in the rows for standard output.
         EXPECT_EQ(o.format, OutputFormat::kJson);
         EXPECT_EQ(o.outputPath, "r.json");
         EXPECT_FALSE(o.stats);
       }},
      {"standard output named", {"collect", "--output", "-"},
       [](const HostOptions& o) { EXPECT_EQ(o.outputPath, "-"); }},
      {"archive with an output", {"collect", "--format", "archive", "--output", "r.vla"},
       [](const HostOptions& o) { EXPECT_EQ(o.format, OutputFormat::kArchive); }},
      {"smallest and largest WMI timeouts", {"collect", "--wmi-timeout", "0.001"},
       [](const HostOptions& o) { EXPECT_EQ(o.wmiTimeoutSeconds, 0.001); }},
      {"a day of WMI timeout", {"collect", "--wmi-timeout", "86400"},
       [](const HostOptions& o) { EXPECT_EQ(o.wmiTimeoutSeconds, 86400.0); }},
      {"common options after the subcommand", {"status", "--module", "M.dll", "--log", "l.txt", "--verbose"},
       [](const HostOptions& o) {
         // Options common to the subcommands are read after the subcommand; in front of it they
         // are refused, as the "--quiet collect" row of the next test shows.
         EXPECT_EQ(o.command, "status");
         EXPECT_EQ(o.modulePath, "M.dll");
         EXPECT_EQ(o.logPath, "l.txt");
         EXPECT_TRUE(o.verbose);
         EXPECT_FALSE(o.quiet);
       }},
      {"quiet alone", {"status", "--quiet"},
       [](const HostOptions& o) {
         // quiet and verbose are separate flags. At most one can be set in an accepted line,
         // because giving both is refused.
         EXPECT_TRUE(o.quiet);
         EXPECT_FALSE(o.verbose);
       }},
      {"a Unix path as dump's FILE", {"dump", "/home/me/a.vla"},
       [](const HostOptions& o) { EXPECT_EQ(o.operand, "/home/me/a.vla"); }},
      {"paths from the drive's root as diff's files", {"diff", "/a.vla", "\\b.vla"},
       [](const HostOptions& o) {
         // A leading slash or backslash does not make an argument an option. Both paths come
         // through unchanged, and their order on the line decides which is operand and which is
         // secondOperand.
         EXPECT_EQ(o.operand, "/a.vla");
         EXPECT_EQ(o.secondOperand, "\\b.vla");
       }},
      {"standard output by its Unix name", {"collect", "--output", "/dev/stdout"},
       [](const HostOptions& o) { EXPECT_EQ(o.outputPath, "-"); }},
      {"standard output by the descriptor's name", {"collect", "--output", "/proc/self/fd/1"},
       [](const HostOptions& o) { EXPECT_EQ(o.outputPath, "-"); }},
      {"a device for output and log", {"collect", "--output", "/dev/null", "--log", "/dev/null"},
       [](const HostOptions& o) { EXPECT_EQ(o.outputPath, "/dev/null"); }},
      {"diff --collect with an entry timeout", {"diff", "a.vla", "--collect", "--entry-timeout", "5"},
       [](const HostOptions& o) { EXPECT_EQ(o.entryTimeoutSeconds, 5.0); }},
      {"list --check with an entry timeout", {"list", "--check", "--entry-timeout", "5"},
       [](const HostOptions& o) { EXPECT_EQ(o.entryTimeoutSeconds, 5.0); }},
      {"list --check with the default entry timeout", {"list", "--check"},
       [](const HostOptions& o) { EXPECT_EQ(o.entryTimeoutSeconds, 60.0); }},
      {"hexadecimal class id and the largest sub-command",
       {"check", "--class-id", "0xFFFFFFFF", "--sub-command", "2147483647"},
       [](const HostOptions& o) {
         // Both values are the top of their range: a class id is an unsigned 32-bit number, while
         // --sub-command, which lands in checkStatus, ends at 2147483647, the largest signed one.
         // The decimal row after this reads 1048577, which is 0x00100001, so both notations give
         // the same kind of id.
         EXPECT_EQ(o.classId, 0xFFFFFFFFu);
         EXPECT_EQ(o.checkStatus, 2147483647);
       }},
      {"decimal class id", {"check", "--class-id", "1048577"},
       [](const HostOptions& o) { EXPECT_EQ(o.classId, 0x00100001u); }},
      {"find takes its name", {"find", "HOSTKID"}, [](const HostOptions& o) { EXPECT_EQ(o.operand, "HOSTKID"); }},
      {"dump takes its file and json", {"dump", "r.vla", "--format", "json"},
       [](const HostOptions& o) {
         // The operand may come before the options, and the format option still applies.
         EXPECT_EQ(o.operand, "r.vla");
         EXPECT_EQ(o.format, OutputFormat::kJson);
       }},
      {"JSON lines from a dump", {"dump", "r.vla", "--format", "jsonl"},
       [](const HostOptions& o) { EXPECT_EQ(o.format, OutputFormat::kJsonLines); }},
      {"metrics into a textfile collector's folder",
       {"collect", "--format", "openmetrics", "--output", "textfile/veldrask.prom"},
       [](const HostOptions& o) {
         EXPECT_EQ(o.format, OutputFormat::kOpenMetrics);
         EXPECT_EQ(o.outputPath, "textfile/veldrask.prom");
       }},
      {"JSON lines of a check", {"check", "--class-id", "1", "--format", "jsonl"},
       [](const HostOptions& o) { EXPECT_EQ(o.format, OutputFormat::kJsonLines); }},
      {"the agent in the foreground", {"agent", "--config", "agent.json"},
       [](const HostOptions& o) {
         EXPECT_EQ(o.command, "agent");
         EXPECT_EQ(o.configPath, "agent.json");
         // 0 is what agentRuns holds when --runs is not given. It cannot be asked for on the
         // command line, since "--runs 0" is refused.
         EXPECT_EQ(o.agentRuns, 0u);
         // For agent an absent --service leaves the name empty, whereas service install falls back
         // to "veldrask" when --name is absent.
         EXPECT_TRUE(o.serviceName.empty());
         EXPECT_FALSE(o.quiet);
       }},
      {"the agent for a few runs, quietly", {"agent", "--config", "a.json", "--runs", "3", "--quiet"},
       [](const HostOptions& o) {
         EXPECT_EQ(o.agentRuns, 3u);
         EXPECT_TRUE(o.quiet);
       }},
      {"the agent as the service manager starts it", {"agent", "--config", "a.json", "--service", "veldrask"},
       [](const HostOptions& o) { EXPECT_EQ(o.serviceName, "veldrask"); }},
      {"a service installed by its default name", {"service", "install", "--config", "a.json"},
       [](const HostOptions& o) {
         EXPECT_EQ(o.command, "service");
         // The action of service is its operand, not a subcommand of its own, so install and
         // uninstall are told apart by this text.
         EXPECT_EQ(o.operand, "install");
         EXPECT_EQ(o.serviceName, "veldrask");
       }},
      {"a service removed by its name", {"service", "uninstall", "--name", "veldrask-2"},
       [](const HostOptions& o) {
         EXPECT_EQ(o.operand, "uninstall");
         EXPECT_EQ(o.serviceName, "veldrask-2");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Parsed parsed = Parse(c.args);
    // ASSERT and not EXPECT, because the options of a refused line say nothing. A failure here
    // ends the whole test, so the rows after it do not run.
    ASSERT_EQ(parsed.outcome, CommandLineOutcome::kRun) << parsed.message;
    c.check(parsed.options);
  }
}

// Each row must be refused with exactly this message, so changing the wording of a reason means
// changing its row here too. Rows with several possible complaints also fix which one is reported.
TEST(CommandLine, RefusedCommandLinesSayWhyInOneLine) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    // A std::string because the category rows append known to their text.
    std::string message;
  };
  // Written out by hand in the order the message lists them, unlike the mask in the test above: a
  // category added, renamed or moved in the message needs an edit here.
  const std::string known =
      " (known: Windows, Computer, SystemFile, EventLog, Registry, Printer, Disk, Display, Network, Modem, "
      "Application, CfgFile, Others)";
  // Many rows sit just outside a limit. 0x100000000 is 2^32, one past the largest class id, and
  // 86401 is one second more than a day. "Disk," splits into "Disk" and an empty name, which is
  // refused like a blank one. An unknown subcommand is reported even with --help, although help
  // otherwise wins. File names are compared without letter case, and the clash of r.txt and R.TXT
  // is reported with the spelling given to --output.
  const Case cases[] = {
      {"nothing", {}, "no subcommand given (see --help)"},
      {"unknown subcommand", {"frob"}, "unknown subcommand 'frob' (see --help)"},
      {"option before the subcommand", {"--quiet", "collect"},
       "option --quiet comes before the subcommand or is unknown"},
      {"unknown option", {"collect", "--bogus"}, "'collect' takes no option --bogus (see 'veldrask-host collect --help')"},
      {"option of another subcommand", {"status", "--categories", "Disk"},
       "'status' takes no option --categories (see 'veldrask-host status --help')"},
      {"stray argument", {"version", "extra"}, "unexpected argument 'extra' for 'version'"},
      {"second operand", {"dump", "a.vla", "b.vla"}, "unexpected argument 'b.vla' for 'dump'"},
      {"unknown category", {"collect", "--categories", "Windows,Bogus"}, "--categories: unknown category 'Bogus'" + known},
      {"empty category", {"collect", "--categories", "Disk,"}, "--categories: empty category name in 'Disk,'" + known},
      {"blank category", {"collect", "--categories", " "}, "--categories: empty category name in ' '" + known},
      {"repeated value option", {"collect", "--output", "a", "--output", "b"}, "option --output is given more than once"},
      {"repeated categories", {"collect", "--categories", "Disk", "--categories", "Modem"},
       "option --categories is given more than once"},
      {"missing value", {"collect", "--output"}, "option --output needs a value"},
      {"option as a value", {"collect", "--output", "--quiet"}, "--output: needs a FILE, not the option-like '--quiet'"},
      {"option as a value with =", {"collect", "--log=--quiet"}, "--log: needs a FILE, not the option-like '--quiet'"},
      {"standard output is no log", {"collect", "--log", "-"}, "--log: needs a FILE, not the option-like '-'"},
      {"archive without a file", {"collect", "--format", "archive"}, "--format archive needs --output FILE"},
      {"archive from dump", {"dump", "x", "--format", "archive"},
       "--format: unknown format 'archive' for 'dump' (known: tree, json, jsonl, openmetrics)"},
      {"unknown format", {"collect", "--format", "xml"},
       "--format: unknown format 'xml' for 'collect' (known: tree, json, jsonl, openmetrics, archive)"},
      {"WMI timeout of zero", {"collect", "--wmi-timeout", "0"},
       "--wmi-timeout: needs a number of seconds from 0.001 to 86400, not '0'"},
      {"WMI timeout beyond a day", {"collect", "--wmi-timeout", "1e9"},
       "--wmi-timeout: needs a number of seconds from 0.001 to 86400, not '1e9'"},
      {"WMI timeout not a number", {"collect", "--wmi-timeout", "soon"},
       "--wmi-timeout: needs a number of seconds from 0.001 to 86400, not 'soon'"},
      {"check without class id", {"check"}, "--class-id is required"},
      {"class id with junk", {"check", "--class-id", "12x"}, "--class-id: needs a 32-bit number, not '12x'"},
      {"class id beyond 32 bits", {"check", "--class-id", "0x100000000"},
       "--class-id: needs a 32-bit number, not '0x100000000'"},
      {"negative class id", {"check", "--class-id", "-1"}, "--class-id: needs a 32-bit number, not '-1'"},
      {"sub-command beyond 32 bits", {"check", "--class-id", "1", "--sub-command", "99999999999"},
       "--sub-command: needs a number from 0 to 2147483647, not '99999999999'"},
      {"negative sub-command", {"check", "--class-id", "1", "--sub-command", "-3"},
       "--sub-command: needs a number from 0 to 2147483647, not '-3'"},
      {"find without a name", {"find"}, "'find' needs a NAME"},
      {"dump without a file", {"dump"}, "'dump' needs a FILE"},
      {"unknown subcommand asking for help", {"frob", "--help"}, "unknown subcommand 'frob' (see --help)"},
      {"quiet and verbose", {"collect", "--quiet", "--verbose"},
       "--quiet and --verbose contradict each other: give one of them"},
      {"an entry timeout in one process", {"collect", "--in-process", "--entry-timeout", "5"},
       "--entry-timeout bounds the worker processes, which --in-process does without"},
      {"details of a JSON result", {"collect", "--details", "--format", "json"}, "--details is for the tree form only"},
      {"an archive without the entry table", {"collect", "--format", "archive", "--output", "r.vla", "--no-stats"},
       "--no-stats does not apply to an archive, which always keeps the entry table"},
      {"a module for a dump", {"dump", "x", "--module", "M.dll"},
       "'dump' takes no option --module (see 'veldrask-host dump --help')"},
      {"a log of a list without its check", {"list", "--log", "l.txt"}, "--log is used only with --check"},
      {"an entry timeout of a list without its check", {"list", "--entry-timeout", "5"},
       "--entry-timeout is used only with --check"},
      {"an entry timeout of a check beyond a day", {"list", "--check", "--entry-timeout", "86401"},
       "--entry-timeout: needs a number of seconds from 1 to 86400, not '86401'"},
      {"a WMI timeout of a diff of two archives", {"diff", "a", "b", "--wmi-timeout", "2"},
       "--wmi-timeout is used only with --collect"},
      {"an entry timeout of a diff of two archives", {"diff", "a", "b", "--entry-timeout", "2"},
       "--entry-timeout is used only with --collect"},
      {"one file for the log and the result, in two letter cases", {"collect", "--log", "r.txt", "--output", "R.TXT"},
       "--log and --output both name R.TXT: one file cannot take two roles"},
      {"the agent without its configuration", {"agent"}, "--config is required"},
      {"the agent for no runs", {"agent", "--config", "a.json", "--runs", "0"},
       "--runs: needs a number of runs from 1, not '0'"},
      {"the agent with a module", {"agent", "--config", "a.json", "--module", "M.dll"},
       "'agent' takes no option --module (see 'veldrask-host agent --help')"},
      {"a service without its action", {"service"}, "'service' needs an ACTION"},
      {"a service started", {"service", "start"}, "'service' needs install or uninstall, not 'start'"},
      {"a service installed without its configuration", {"service", "install"}, "'service install' needs --config FILE"},
      {"a service removed with a configuration", {"service", "uninstall", "--config", "a.json"},
       "'service uninstall' takes no --config"},
      {"a service name with a blank", {"service", "uninstall", "--name", "my agent"},
       "a service name needs 1 to 64 letters, digits, '_' and '-', not 'my agent'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Parsed parsed = Parse(c.args);
    // EXPECT lets the remaining rows run, so one run shows all the messages that differ.
    EXPECT_EQ(parsed.outcome, CommandLineOutcome::kRefused);
    EXPECT_EQ(parsed.message, c.message);
    // This guards the table as well: a row whose expected text held a line break would pass the
    // comparison above and fail here.
    EXPECT_EQ(parsed.message.find('\n'), std::string::npos);
  }
}

TEST(CommandLine, HelpIsTheSubcommandsOwn) {
  // --version is answered through the same outcome as help: the parser supplies the whole text,
  // closing line break included, and no subcommand is run.
  Parsed version = Parse({"--version"});
  ASSERT_EQ(version.outcome, CommandLineOutcome::kHelp);
  EXPECT_EQ(version.message, "veldrask-host 2.0\n");
  Parsed program = Parse({"--help"});
  ASSERT_EQ(program.outcome, CommandLineOutcome::kHelp);
  // rfind from position 0 can only match at the very start, so this tests for a prefix without
  // searching the rest of the text.
  EXPECT_EQ(program.message.rfind("usage: veldrask-host SUBCOMMAND [OPTIONS]\n", 0), 0u) << program.message;
  for (const char* sub : {"collect", "check", "children", "find", "version", "status", "dump"}) {
    SCOPED_TRACE(sub);
    // Help wins over whatever else the line holds, even what would be refused.
    Parsed parsed = Parse({sub, "--help", "--bogus"});
    ASSERT_EQ(parsed.outcome, CommandLineOutcome::kHelp);
    EXPECT_EQ(parsed.message.rfind(std::string("usage: veldrask-host ") + sub, 0), 0u) << parsed.message;
    // The program's own help must list the subcommand too, set in by at least two blanks.
    EXPECT_NE(program.message.find(std::string("  ") + sub), std::string::npos);
    size_t start = 0;
    // Walks the help line by line. end - start is the length without the line break, so a break at
    // offset 80 of a line passes and one at 81 fails. Text after the last line break is not
    // measured.
    for (size_t end; (end = parsed.message.find('\n', start)) != std::string::npos; start = end + 1) {
      EXPECT_LE(end - start, 80u) << parsed.message.substr(start, end - start);
    }
  }
}

// Covers what sets these two subcommands apart: the check of list, the two ways to name the second
// side of diff, and the names diff ignores.
TEST(CommandLine, ListAndDiffTakeTheirOwnOptions) {
  Parsed parsed = Parse({"list", "--check", "--format", "json"});
  ASSERT_EQ(parsed.outcome, CommandLineOutcome::kRun) << parsed.message;
  EXPECT_EQ(parsed.options.command, "list");
  EXPECT_TRUE(parsed.options.registrationCheck);
  EXPECT_EQ(parsed.options.format, OutputFormat::kJson);
  // Shows that the check is off unless asked for, so the true value above comes from --check.
  EXPECT_FALSE(Parse({"list"}).options.registrationCheck);

  // Operands and options may be mixed: the two files are found around an --ignore. Unlike
  // --output, --ignore may be repeated, and its names are gathered in their order from both the
  // separate form and the one with =.
  parsed = Parse({"diff", "a.vla", "--ignore", "Process id", "b.vla", "--ignore=Stamp"});
  ASSERT_EQ(parsed.outcome, CommandLineOutcome::kRun) << parsed.message;
  EXPECT_EQ(parsed.options.operand, "a.vla");
  EXPECT_EQ(parsed.options.secondOperand, "b.vla");
  EXPECT_FALSE(parsed.options.diffCollect);
  EXPECT_EQ(parsed.options.ignoredNames, (std::vector<std::string>{"Process id", "Stamp"}));
  // --collect takes the place of the second file. It is also what makes --wmi-timeout acceptable
  // here; with two archives that option is refused.
  parsed = Parse({"diff", "a.vla", "--collect", "--wmi-timeout", "2"});
  ASSERT_EQ(parsed.outcome, CommandLineOutcome::kRun) << parsed.message;
  EXPECT_TRUE(parsed.options.diffCollect);
  // Parse starts from a fresh HostOptions, so the "b.vla" of the call before cannot linger here.
  EXPECT_EQ(parsed.options.secondOperand, "");

  struct Refused {
    const char* label;
    std::vector<std::string> args;
    std::string message;
  };
  // diff needs one file and then exactly one of a second file and --collect; the first three rows
  // give too little, too little and too much. The known formats in the messages are shorter than
  // those of collect, because list and diff accept only tree and json.
  const Refused refused[] = {
      {"diff of nothing", {"diff"}, "'diff' needs a FILE1"},
      {"diff of one archive", {"diff", "a.vla"}, "'diff' needs FILE2 or --collect"},
      {"diff of three", {"diff", "a.vla", "b.vla", "--collect"},
       "'diff' compares FILE1 with FILE2 or with a fresh collection, not both"},
      {"diff into an archive", {"diff", "a.vla", "b.vla", "--format", "archive"},
       "--format: unknown format 'archive' for 'diff' (known: tree, json)"},
      {"JSON lines are a result's", {"list", "--format", "jsonl"},
       "--format: unknown format 'jsonl' for 'list' (known: tree, json)"},
      {"metrics are a result's", {"diff", "a.vla", "b.vla", "--format", "openmetrics"},
       "--format: unknown format 'openmetrics' for 'diff' (known: tree, json)"},
      {"ignore without a name", {"diff", "a.vla", "b.vla", "--ignore"}, "option --ignore needs a value"},
      {"check is list's", {"collect", "--check"}, "'collect' takes no option --check (see 'veldrask-host collect --help')"},
      {"list takes no operand", {"list", "x"}, "unexpected argument 'x' for 'list'"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.label);
    parsed = Parse(c.args);
    // The outcome is checked apart from the text, since a message alone does not tell a refusal
    // from help.
    EXPECT_EQ(parsed.outcome, CommandLineOutcome::kRefused);
    EXPECT_EQ(parsed.message, c.message);
  }

  for (const char* sub : {"list", "diff"}) {
    SCOPED_TRACE(sub);
    parsed = Parse({sub, "--help"});
    ASSERT_EQ(parsed.outcome, CommandLineOutcome::kHelp);
    EXPECT_EQ(parsed.message.rfind(std::string("usage: veldrask-host ") + sub, 0), 0u) << parsed.message;
    // Both subcommands take this option only together with another one, --check for list and
    // --collect for diff, but their help must show it all the same.
    EXPECT_NE(parsed.message.find("--entry-timeout SEC"), std::string::npos) << parsed.message;
    size_t start = 0;
    // The same limit of 80 characters a line as for the other subcommands' help, measured without
    // the line break.
    for (size_t end; (end = parsed.message.find('\n', start)) != std::string::npos; start = end + 1) {
      EXPECT_LE(end - start, 80u) << parsed.message.substr(start, end - start);
    }
  }
}

}  // namespace
