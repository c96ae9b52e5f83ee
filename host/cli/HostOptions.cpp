/*
 * Turns the command line into a filled HostOptions and an outcome: run, show a text (help or
 * version), or refuse with a reason. The table kSubcommands drives it: each row becomes a CLI11
 * subcommand, its takes bits decide which options are added, and the help formatter reads the same
 * row again for the usage line. While CLI11 parses, validators judge single values and the
 * accepted ones are written straight into HostOptions. Only after that are the values judged
 * together, since a rule such as "archive needs --output" can't be decided until the whole line
 * has been read.
 */
#include "host/cli/HostOptions.h"

#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <memory>

#include <CLI/CLI.hpp>

#include "host/agent/AgentService.h"
#include "host/cli/NamedFiles.h"
#include "host/output/Categories.h"
#include "host/services/RunIdentity.h"

namespace {

const char kProgram[] = "veldrask-host";

// What a subcommand takes beyond the options every subcommand has.
enum : unsigned {
  // The bits are only tested with &, so their values must be distinct but need not follow the
  // order of the list. kFormat is what adds --format; kResultFormats and kArchiveFormat merely
  // widen the names it accepts, so a row that has one of them needs kFormat as well.
  kCategories = 1u << 0,
  kFormat = 1u << 1,         // tree or json
  kArchiveFormat = 1u << 2,  // also archive
  kResultFormats = 1u << 11, // also jsonl and openmetrics, a result's forms for other programs
  kOutput = 1u << 3,
  kStats = 1u << 4,
  kWmiTimeout = 1u << 5,
  kClassId = 1u << 6,
  kInProcess = 1u << 7,  // runs the module in a worker process unless --in-process
  kDetails = 1u << 8, // --details of the tree form
  kRegistrationCheck = 1u << 9,  // list --check
  kDiff = 1u << 10,              // diff --collect, --ignore
  kEntryTimeout = 1u << 12,      // --entry-timeout of the workers
  kModule = 1u << 13,            // loads the module: --module
  kLog = 1u << 14,               // has log lines to show or keep: --log, --verbose, --quiet
  kAgent = 1u << 15,             // agent --config, --runs, --quiet (and the manager's --service)
  kService = 1u << 16,           // service --config, --name
};

// One subcommand as both the parser and the help see it. The last two members have defaults, so a
// row without a second operand ends after operandDescription.
struct SubcommandRow {
  const char* name;
  const char* synopsis;
  const char* description;
  const char* exitCodes;  // the footer of its help
  // An OR of the bits above; an option whose bit is missing here is unknown to the subcommand and
  // is refused by the parser.
  unsigned takes;
  const char* operand;             // name of the operand, or null
  const char* operandDescription;
  const char* secondOperand = nullptr;  // name of an optional second operand, or null
  const char* secondOperandDescription = nullptr;
};

// Shared by children, version and status, which print what the module answers and have no --output
// and no partial result, hence no code 3.
const char kReadOnlyCodes[] =
    "Exit codes: 0 done; 1 the module could not be loaded or did not answer; 2 a bad command line; "
    "130 interrupted.";

// Adding a row is enough for parsing and help, but not for the rules between options:
// CheckCombinations, CheckAgentOptions and ParseCommandLine compare against "diff", "list",
// "agent" and "service" literally, so a renamed row must be renamed there too.
const SubcommandRow kSubcommands[] = {
    {"collect", "collect [OPTIONS]",
     "Collects the system information of the chosen categories through the registered add-on libraries, "
     "shows the progress on standard error and prints the result.",
     "Exit codes: 0 everything selected was collected and every add-on entry succeeded (or had no data); "
     "1 the work failed (the module could not be loaded or refused, a write failed; with --in-process, an add-on "
     "crashed); 2 a bad command line or an output place that cannot be written; 3 the result was written, but an "
     "add-on entry crashed, timed out, could not be loaded or has no procedure; 130 interrupted.",
     kCategories | kFormat | kResultFormats | kArchiveFormat | kOutput | kStats | kDetails | kWmiTimeout | kInProcess |
         kEntryTimeout | kModule | kLog,
     nullptr, nullptr},
    {"check", "check --class-id ID [OPTIONS]",
     "Asks the child command target that serves class id ID for its information (new style).",
     "Exit codes: 0 the child answered; 1 the work failed (no child answered, the module could not be loaded, a "
     "write failed; with --in-process, the child crashed); 2 a bad command line or an output place that cannot be "
     "written; 3 the result was written, but the child crashed or timed out; 130 interrupted.",
     kFormat | kResultFormats | kOutput | kStats | kDetails | kWmiTimeout | kClassId | kInProcess | kEntryTimeout |
         kModule | kLog,
     nullptr, nullptr},
    {"children", "children [OPTIONS]", "Lists the module's child command targets.", kReadOnlyCodes, kModule | kLog,
     nullptr, nullptr},
    {"find", "find NAME [OPTIONS]", "Finds the command target NAME below the module and prints the path of names to it.",
     "Exit codes: 0 found, the path printed; 1 no command target of that name, or the module could not be loaded; "
     "2 a bad command line; 130 interrupted.",
     kModule | kLog, "NAME", "the target name to find"},
    {"version", "version [OPTIONS]",
     "Prints the module's version and description ('veldrask-host --version' prints the host's).", kReadOnlyCodes,
     kModule | kLog, nullptr, nullptr},
    {"status", "status [OPTIONS]", "Prints the module's status value.", kReadOnlyCodes, kModule | kLog, nullptr,
     nullptr},
    {"dump", "dump FILE [OPTIONS]", "Reads a result archive written by 'collect --format archive' and prints it.",
     "Exit codes: 0 printed; 1 the archive cannot be read, or the result cannot be written; 2 a bad command line or "
     "an output place that cannot be written; 130 interrupted.",
     kFormat | kResultFormats | kOutput | kStats | kDetails, "FILE", "the result archive"},
    {"list", "list [--check] [OPTIONS]",
     "Lists the categories with their class ids, the registered add-on libraries with their entries and the "
     "registered children. With --check, loads each library and child in a worker process and says whether it "
     "loads and has its exports and entry procedures.",
     "Exit codes: 0 listed (with --check: every check passed); 1 the work failed; 2 a bad command line or an output "
     "place that cannot be written; 3 with --check: a library, an entry or a child failed its check; "
     "130 interrupted.",
     kFormat | kOutput | kRegistrationCheck | kEntryTimeout | kLog, nullptr, nullptr},
    {"diff", "diff FILE1 (FILE2 | --collect) [OPTIONS]",
     "Compares the result archive FILE1 with the archive FILE2, or with a fresh collection of FILE1's categories "
     "(--collect, in worker processes as collect makes it): the records added, removed and changed.",
     "Exit codes (those of diff): 0 the results are the same; 1 they differ; 2 they cannot be compared (a bad "
     "command line, an archive that cannot be read, a collection that could not run, a result that cannot be "
     "written); 130 interrupted.",
     kFormat | kOutput | kDiff | kWmiTimeout | kEntryTimeout | kModule | kLog, "FILE1", "the result archive to compare",
     "FILE2", "the result archive to compare it with"},
    {"agent", "agent --config FILE [OPTIONS]",
     "Runs the collection agent in the foreground: each schedule of the configuration file FILE is collected "
     "when it is due and written to its outputs (OpenMetrics textfile, JSON lines, archives), until Ctrl-C. Its "
     "log lines are also shown on standard error.",
     "Exit codes: 0 every schedule ran --runs times and every run succeeded; 1 a run or an output failed, or the "
     "agent could not start (its state folder or log cannot be written); 2 a bad command line or configuration "
     "file; 3 a run was partial (an add-on entry failed); 130 interrupted.",
     kAgent, nullptr, nullptr},
    {"service", "service (install --config FILE | uninstall) [--name NAME]",
     "Installs the collection agent on the configuration file FILE as a Windows service that starts with the "
     "system (start it with: sc start NAME), or stops it and removes it.",
     "Exit codes: 0 done; 1 the service control manager refused (not an administrator, a service of that name "
     "installed already or not installed); 2 a bad command line or configuration file.",
     kService, "ACTION", "install or uninstall"},
};

// The names of --format, each with the flag of the subcommands that take it and its help text.
const struct {
  const char* name;
  OutputFormat format;
  // A format is offered if the subcommand's takes share a bit with this. list has kFormat alone,
  // so it gets tree and json; dump adds kResultFormats and so gets jsonl and openmetrics as well.
  unsigned takenWith;
  const char* help;
} kFormats[] = {{"tree", OutputFormat::kTree, kFormat, "tree (default)"},
                {"json", OutputFormat::kJson, kFormat, "json"},
                {"jsonl", OutputFormat::kJsonLines, kResultFormats, "jsonl (JSON lines)"},
                {"openmetrics", OutputFormat::kOpenMetrics, kResultFormats, "openmetrics (a textfile collector's .prom)"},
                {"archive", OutputFormat::kArchive, kArchiveFormat, "archive (needs --output)"}};

// The form that --format names, if a subcommand that takes these takes it.
bool FindFormat(const std::string& name, unsigned takes, OutputFormat* format) {
  // A format that exists but isn't taken by this subcommand is treated like an unknown name:
  // "archive" with the takes of dump gives false. *format is written only on a match.
  for (const auto& known : kFormats) {
    if (name == known.name && (takes & known.takenWith) != 0) {
      *format = known.format;
      return true;
    }
  }
  return false;
}

// The formats a subcommand takes, by name or by help text: "tree, json, archive" or
// "tree (default) or json".
std::string FormatList(unsigned takes, bool help) {
  // The names are gathered first because the separator before an entry depends on how many there
  // are and on whether it is the last.
  std::vector<std::string> names;
  for (const auto& known : kFormats) {
    if ((takes & known.takenWith) != 0) names.push_back(help ? known.help : known.name);
  }
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    // The plain list uses commas throughout. In the help text the last entry gets "or", with a
    // comma before it only when there are more than two: two entries give "tree (default) or
    // json", five end in ", or archive (needs --output)".
    if (i > 0) list += !help ? ", " : i + 1 < names.size() ? ", " : names.size() > 2 ? ", or " : " or ";
    list += names[i];
  }
  return list;
}

// The match is exact and case-sensitive. Null is a normal answer: the formatter also asks with the
// program's own name, which has no row.
const SubcommandRow* FindSubcommand(const std::string& name) {
  for (const SubcommandRow& row : kSubcommands) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

// Texts are wrapped two columns short of this. Option descriptions begin at kOptionColumn, which
// leaves them 80 - 22 - 2 = 56 columns.
const size_t kHelpColumns = 80;
const size_t kOptionColumn = 22;

// text broken into lines of at most width columns at its blanks.
std::string Wrap(const std::string& text, size_t width) {
  std::string out;
  // Index in out where the current line begins, so out.size() - lineStart is the length of that
  // line so far.
  size_t lineStart = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    // The 1 counts the blank before the word. With width 10, "alpha beta gamma" keeps "beta" on
    // the first line (5 + 1 + 4 = 10) and moves "gamma" to the next (10 + 1 + 5 = 16). The first
    // test keeps a word longer than the width from causing an empty line; such a word stays whole
    // and sticks out.
    if (out.size() > lineStart && out.size() - lineStart + 1 + (end - start) > width) {
      out += '\n';
      lineStart = out.size();
    } else if (out.size() > lineStart) {
      out += ' ';
    }
    out.append(text, start, end - start);
    // Skips the blank just used as a break. After the last word start passes text.size() and the
    // loop ends.
    start = end + 1;
  }
  return out;
}

// The help texts: "usage: veldrask-host SYNOPSIS", the description, the options, and for the
// program the list of subcommands by their synopses; lines fit 80 columns.
class CHostHelpFormatter : public CLI::Formatter {
public:
  // Replaces CLI11's default labels. The column width set here must stay the one that
  // make_option_desc subtracts, or the wrapped descriptions no longer fit the line.
  CHostHelpFormatter() {
    label("OPTIONS", "Options");
    label("SUBCOMMANDS", "Subcommands");
    label("REQUIRED", "(required)");
    column_width(kOptionColumn);
  }
  // CLI11 calls this for the help of one app. The pieces are joined in a fixed order, and the "\n"
  // before the footer is the blank line that make_footer doesn't supply itself.
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
    return make_usage(app, name) + make_description(app) + make_positionals(app) + make_groups(app, mode) +
           make_subcommands(app, mode) + "\n" + make_footer(app);
  }
  // The name that CLI11 passes is ignored, because the synopsis already starts with the
  // subcommand. The program itself has no row and gets the general "SUBCOMMAND [OPTIONS]".
  std::string make_usage(const CLI::App* app, std::string) const override {
    const SubcommandRow* row = FindSubcommand(app->get_name());
    return std::string("usage: ") + kProgram + " " + (row ? row->synopsis : "SUBCOMMAND [OPTIONS]") + "\n";
  }
  std::string make_description(const CLI::App* app) const override {
    return Wrap(app->get_description(), kHelpColumns - 2) + "\n";
  }
  // Wrap breaks only at blanks and would count a '\n' as an ordinary character of a word, so each
  // line is cut out and wrapped by itself. The program's footer has two such lines; an empty
  // footer gives an empty text.
  std::string make_footer(const CLI::App* app) const override {
    std::string text = app->get_footer();
    std::string out;
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      out += Wrap(text.substr(start, end - start), kHelpColumns - 2) + "\n";
      start = end + 1;
    }
    return out;
  }
  std::string make_option_desc(const CLI::Option* option) const override {
    return Wrap(option->get_description(), kHelpColumns - kOptionColumn - 2);
  }
  // Lists a subcommand by its synopsis alone; its description is shown only in its own help.
  std::string make_subcommand(const CLI::App* sub) const override {
    const SubcommandRow* row = FindSubcommand(sub->get_name());
    return std::string("  ") + (row ? row->synopsis : sub->get_name()) + "\n";
  }
};

// A validator whose check returns "" or the reason, spoken after the option's name.
CLI::Validator Check(std::function<std::string(const std::string&)> check) {
  // A CLI11 validator may change the text it is given. check takes it as const, so the option
  // receives the value just as it was typed. The empty description adds nothing to the option's
  // help line.
  return CLI::Validator([check](std::string& text) { return check(text); }, "", "");
}

// Reads a whole text as a 32-bit number; on false *value is left alone. Signs are refused here
// because strtoull would accept them and negate the number after a '-' in unsigned arithmetic.
bool ParseUnsigned(const std::string& text, uint32_t* value) {
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  char* end = nullptr;
  // Base 0 lets the prefix choose: "31" and "0x1F" are both 31, and a leading 0 means octal, so
  // "010" is 8. A number too large even for 64 bits comes back as the largest value and fails the
  // range test below.
  unsigned long long v = strtoull(text.c_str(), &end, 0);
  // end must have reached the end of the text, so "12ab" is refused as a whole and not read as 12.
  // 0xFFFFFFFF is the last number taken; 4294967296 is refused.
  if (*end != '\0' || v > 0xFFFFFFFFull) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// A place named on the command line: a value that looks like an option is the option's
// neighbour, not a file (`--output --quiet`); "-" alone is standard output where allowed.
CLI::Validator PlaceCheck(const char* what, bool dashMeansStdout) {
  // The validator runs later, during the parse, and keeps only the pointer what, so callers must
  // pass a text that lives that long, such as a literal.
  return Check([what, dashMeansStdout](const std::string& text) -> std::string {
    if (text.empty()) return std::string("needs a ") + what + ", not an empty text";
    // With dashMeansStdout a lone "-" passes, but "-x" doesn't. A file whose name really begins
    // with '-' can still be named as "./-x".
    if (text[0] == '-' && !(dashMeansStdout && text == "-")) {
      return std::string("needs a ") + what + ", not the option-like '" + text + "'";
    }
    return std::string();
  });
}

// A number of seconds from least to most.
CLI::Validator SecondsCheck(double least, double most) {
  return Check([least, most](const std::string& text) -> std::string {
    char* end = nullptr;
    double seconds = strtod(text.c_str(), &end);
    // The range is tested as a negated "inside", not as two "outside" comparisons, because "nan"
    // fails every comparison and is refused this way. The test for an empty text is needed since
    // strtod then leaves end on the terminating '\0', as if all had been read.
    if (text.empty() || *end != '\0' || !(seconds >= least && seconds <= most)) {
      char range[64];
      // %g prints the limits without trailing zeros, as in "1 to 86400" or "0.001 to 86400". It
      // keeps six significant digits, so a longer limit would be shown rounded.
      snprintf(range, sizeof(range), "%g to %g", least, most);
      return "needs a number of seconds from " + std::string(range) + ", not '" + text + "'";
    }
    return std::string();
  });
}

// CLI11 keeps the addresses of the members of options and writes to them during the parse, so
// options must outlive the CLI::App.
void AddCommonOptions(CLI::App* sub, unsigned takes, HostOptions* options) {
  if (takes & kModule) {
    sub->add_option("--module", options->modulePath,
                    "load the module from PATH (default: VELDRASK.dll beside the program)")
        ->type_name("PATH")
        ->check(PlaceCheck("PATH", false));
  }
  if (takes & kLog) {
    sub->add_option("--log", options->logPath, "write the module's log lines to FILE")
        ->type_name("FILE")
        ->check(PlaceCheck("FILE", false));
    sub->add_flag("--verbose", options->verbose, "also show the log lines on standard error as they arrive");
    sub->add_flag("--quiet", options->quiet, "no progress and no notes on standard error (problems are still said)");
  }
}

// The options of agent and service.
void AddAgentOptions(CLI::App* sub, const SubcommandRow& row, HostOptions* options) {
  // Not required for both: uninstall has no use for a configuration file, so whether service needs
  // it is decided in CheckAgentOptions once the action is known.
  CLI::Option* config = sub->add_option("--config", options->configPath, "the agent's configuration file")
                            ->type_name("FILE")
                            ->check(PlaceCheck("FILE", false));
  if (row.takes & kAgent) {
    config->required();
    // The result of ParseUnsigned can be dropped here because CLI11 runs the check below before
    // this callback, so only a number from 1 gets this far. Without --runs, agentRuns keeps the
    // value it had.
    sub->add_option_function<std::string>(
           "--runs", [options](const std::string& text) { ParseUnsigned(text, &options->agentRuns); },
           "end once each schedule ran N times (for a trial of a configuration)")
        ->type_name("N")
        ->check(Check([](const std::string& text) -> std::string {
          uint32_t value = 0;
          return ParseUnsigned(text, &value) && value >= 1 ? std::string()
                                                           : "needs a number of runs from 1, not '" + text + "'";
        }));
    sub->add_flag("--quiet", options->quiet, "the log lines only in the log, not on standard error");
    // The command line of the installed service (not for users: no help).
    sub->add_option("--service", options->serviceName)->group("");
    return;
  }
  // Fills the same member as the agent's --service, so one test in CheckAgentOptions covers both
  // names.
  sub->add_option("--name", options->serviceName, std::string("the service's name (default ") + kDefaultServiceName + ")")
      ->type_name("NAME");
}

// Turns the bits of row.takes into options of sub. The order of the blocks matters for
// positionals: CLI11 fills them in the order they were added, so operand must come before
// secondOperand.
void AddSubcommandOptions(CLI::App* sub, const SubcommandRow& row, HostOptions* options) {
  // Agent and service return early with a set of their own: --config differs between them, and the
  // agent's --quiet has another help text than the one AddCommonOptions gives it.
  if (row.takes & (kAgent | kService)) {
    if (row.operand != nullptr) {
      sub->add_option(row.operand, options->operand, row.operandDescription)->required()->type_name("");
    }
    AddAgentOptions(sub, row, options);
    return;
  }
  if (row.operand != nullptr) {
    sub->add_option(row.operand, options->operand, row.operandDescription)->required()->type_name("");
  }
  // Left optional for CLI11, since diff takes either FILE2 or --collect; ParseCommandLine tests
  // that choice after the parse.
  if (row.secondOperand != nullptr) {
    sub->add_option(row.secondOperand, options->secondOperand, row.secondOperandDescription)->type_name("");
  }
  if (row.takes & kCategories) {
    sub->add_option_function<std::string>(
           "--categories",
           [options](const std::string& list) {
             // The list has already passed the check below, which calls the same function, so no
             // error can be left to report here. Without --categories this doesn't run and the
             // mask that ParseCommandLine set at its start stays.
             std::string ignored;
             ParseCategoryList(list, &options->categoryMask, &ignored);
           },
           "comma-separated category names (default: all thirteen): Windows, Computer, SystemFile, EventLog, "
           "Registry, Printer, Disk, Display, Network, Modem, Application, CfgFile, Others")
        ->type_name("LIST")
        ->check(Check([](const std::string& list) {
          // Only scratch: a validator judges the text, and the mask proper is stored by the
          // callback above.
          uint32_t mask = 0;
          std::string error;
          return ParseCategoryList(list, &mask, &error) ? std::string() : error;
        }));
  }
  if (row.takes & kFormat) {
    // Copied so that the lambdas hold the value itself; they run during the parse, after this
    // function has returned.
    unsigned takes = row.takes;
    sub->add_option_function<std::string>(
           "--format", [options, takes](const std::string& text) { FindFormat(text, takes, &options->format); },
           FormatList(takes, true))
        ->type_name("FORMAT")
        ->check(Check([takes, name = std::string(row.name)](const std::string& text) -> std::string {
          // Filled and dropped; the callback above looks the name up again to store it. The
          // refusal lists only the formats of this subcommand, for list "known: tree, json".
          OutputFormat format;
          if (FindFormat(text, takes, &format)) return std::string();
          return "unknown format '" + text + "' for '" + name + "' (known: " + FormatList(takes, false) + ")";
        }));
  }
  if (row.takes & kOutput) {
    sub->add_option("--output", options->outputPath, "write the result to FILE (written whole or not at all) instead of standard output; - is standard output")
        ->type_name("FILE")
        ->check(PlaceCheck("FILE", true));
  }
  if (row.takes & kStats) {
    // A callback instead of a bound flag, because the option is a negative: giving it clears
    // stats, leaving it out changes nothing.
    sub->add_flag_callback(
        "--no-stats", [options] { options->stats = false; },
        row.takes & kClassId ? "leave out the table of the child's answer" : "leave out the table of add-on entries");
  }
  if (row.takes & kDetails) {
    sub->add_flag("--details", options->details,
                  "show each top record's entry order and the attribute bits of the records in the tree");
  }
  if (row.takes & kRegistrationCheck) {
    sub->add_flag("--check", options->registrationCheck,
                  "load each add-on library and child in a worker process and check it");
  }
  if (row.takes & kDiff) {
    sub->add_flag("--collect", options->diffCollect,
                  "compare FILE1 with a fresh collection of its categories instead of FILE2");
    // With extra arguments allowed, one --ignore would go on taking the words after it: in "diff
    // --ignore NAME a b" the two files would become names. TakeAll keeps the value of each
    // --ignore, where the default policy set in ParseCommandLine is to refuse a repetition.
    sub->add_option("--ignore", options->ignoredNames,
                    "leave out the values of the records named NAME (times, process ids); repeatable")
        ->type_name("NAME")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  }
  if (row.takes & kInProcess) {
    sub->add_flag("--in-process", options->inProcess,
                  "run the module in this process instead of a worker process (to debug an add-on)");
  }
  if (row.takes & kEntryTimeout) {
    // The help text follows kRegistrationCheck, because for list the time bounds one step of a
    // check and elsewhere a whole entry. The least is a full second, while --wmi-timeout goes down
    // to a millisecond.
    sub->add_option("--entry-timeout", options->entryTimeoutSeconds,
                    row.takes & kRegistrationCheck
                        ? "with --check: time allowed to each step of a library's or child's check in a worker "
                          "(StartDLL, ..., StopDLL), in seconds (default 60); one that takes longer is ended and the "
                          "check goes on with the next"
                        : "time allowed to each add-on entry (or child) in a worker, in seconds (default 60); one "
                          "that takes longer is ended and the collection goes on")
        ->type_name("SEC")
        ->check(SecondsCheck(1, 86400));
  }
  if (row.takes & kWmiTimeout) {
    sub->add_option("--wmi-timeout", options->wmiTimeoutSeconds,
                    "time allowed to each WMI query of an add-on, in seconds (default 10)")
        ->type_name("SEC")
        ->check(SecondsCheck(0.001, 86400));
  }
  if (row.takes & kClassId) {
    // As with --runs, the check has already accepted the text when this callback stores it, so the
    // result isn't looked at again. "0x10" and "16" name the same id.
    sub->add_option_function<std::string>(
           "--class-id", [options](const std::string& text) { ParseUnsigned(text, &options->classId); },
           "the class id, decimal or 0x-hexadecimal")
        ->type_name("ID")
        ->required()
        ->check(Check([](const std::string& text) -> std::string {
          uint32_t value = 0;
          return ParseUnsigned(text, &value) ? std::string() : "needs a 32-bit number, not '" + text + "'";
        }));
    // The check only judges the text; CLI11 then converts it into checkStatus by itself.
    sub->add_option("--sub-command", options->checkStatus, "the sub-command passed to the child (default 0)")
        ->type_name("N")
        ->check(Check([](const std::string& text) -> std::string {
          char* end = nullptr;
          long long n = strtoll(text.c_str(), &end, 0);
          // The upper limit is the largest 32-bit signed number. A text beyond 64 bits is clamped
          // by strtoll to its largest or smallest value, so it fails the range test too and needs
          // no look at errno.
          if (text.empty() || *end != '\0' || n < 0 || n > 0x7FFFFFFF) {
            return "needs a number from 0 to 2147483647, not '" + text + "'";
          }
          return std::string();
        }));
  }
  // Added last, after the options that are particular to the subcommand.
  AddCommonOptions(sub, row.takes, options);
}

// CLI11's reasons are kept, but a few are said in the terms of this program; always one line.
std::string Reason(const CLI::App& app, const CLI::ParseError& error) {
  // The subcommands found in this command line, not those defined; empty when the parse met none.
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  // Words were left over. CLI11 keeps them with the app that couldn't use them, so the program's
  // own leftovers are looked at first: in "veldrask-host --quiet collect" the option stays with
  // the program, not with collect.
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    std::vector<std::string> extras = app.remaining();
    if (!extras.empty() && extras[0].compare(0, 1, "-") == 0) {
      return "option " + extras[0] + " comes before the subcommand or is unknown";
    }
    if (chosen.empty()) {
      return extras.empty() ? "no subcommand given (see --help)" : "unknown subcommand '" + extras[0] + "' (see --help)";
    }
    // From here the leftovers are those of the chosen subcommand, split into options it doesn't
    // take and surplus operands.
    extras = chosen[0]->remaining();
    const std::string& name = chosen[0]->get_name();
    if (!extras.empty() && extras[0].compare(0, 1, "-") == 0) {
      return "'" + name + "' takes no option " + extras[0] + " (see '" + kProgram + " " + name + " --help')";
    }
    if (!extras.empty()) return "unexpected argument '" + extras[0] + "' for '" + name + "'";
  }
  std::string text = error.what();
  // These are pieces of CLI11's own messages, for example "--output: At Most 1 required but
  // received 2" and "--output: 1 required FILE missing"; the option's name is what stands before
  // them. If the library's wording differs, nothing matches and its text is passed on as it is.
  const std::string kGivenTwice = ": At Most 1 required but received";
  const std::string kNoValue = ": 1 required ";
  size_t at = text.find(kGivenTwice);
  if (at != std::string::npos) return "option " + text.substr(0, at) + " is given more than once";
  at = text.find(kNoValue);
  // The find must come first: a text that holds kNoValue is longer than 8 characters, so the
  // subtraction can't wrap around.
  if (at != std::string::npos && text.compare(text.size() - 8, 8, " missing") == 0) {
    return "option " + text.substr(0, at) + " needs a value";
  }
  if (!chosen.empty() && dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    const SubcommandRow* row = FindSubcommand(chosen[0]->get_name());
    // Picks out a missing operand from a missing option: "FILE is required" becomes "'dump' needs
    // a FILE", and service gets "an ACTION". A missing --class-id doesn't equal the operand text
    // and keeps CLI11's sentence.
    if (row != nullptr && row->operand != nullptr && text == std::string(row->operand) + " is required") {
      bool vowel = std::string("AEIOU").find(row->operand[0]) != std::string::npos;
      return "'" + chosen[0]->get_name() + "' needs " + (vowel ? "an " : "a ") + row->operand;
    }
  }
  // Keeps the promise of one line for the texts taken over from CLI11.
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// False also when the subcommand has no such option at all, which lets CheckCombinations ask about
// every option without knowing which ones sub was given.
bool Given(const CLI::App& sub, const char* option) {
  const CLI::Option* given = sub.get_option_no_throw(option);
  return given != nullptr && given->count() > 0;
}

// Options that this command line would ignore are refused, and so are options that contradict
// each other; false with the reason.
bool CheckCombinations(const CLI::App& sub, const HostOptions& options, std::string* message) {
  if (options.quiet && options.verbose) {
    *message = "--quiet and --verbose contradict each other: give one of them";
    return false;
  }
  struct Dependence {
    const char* command;      // the subcommand, or null for any
    const char* option;
    bool applies;             // the option is used in this command line
    const char* otherwise;    // said after "OPTION ": why it is not
  };
  // True as well when --format isn't given and format still has the value kTree.
  const bool tree = options.format == OutputFormat::kTree;
  // Each row reads: for this command, the option makes sense only if applies holds. "diff --module
  // m.dll a b" has diffCollect false, so the first row answers "--module is used only with
  // --collect". Rows with a null command may name options that only some subcommands have, because
  // Given is false for the rest.
  const Dependence dependences[] = {
      {"diff", "--module", options.diffCollect, "is used only with --collect"},
      {"diff", "--log", options.diffCollect, "is used only with --collect"},
      {"diff", "--verbose", options.diffCollect, "is used only with --collect"},
      {"diff", "--wmi-timeout", options.diffCollect, "is used only with --collect"},
      {"diff", "--entry-timeout", options.diffCollect, "is used only with --collect"},
      {"list", "--log", options.registrationCheck, "is used only with --check"},
      {"list", "--verbose", options.registrationCheck, "is used only with --check"},
      {"list", "--entry-timeout", options.registrationCheck, "is used only with --check"},
      {nullptr, "--entry-timeout", !options.inProcess, "bounds the worker processes, which --in-process does without"},
      {nullptr, "--details", tree, "is for the tree form only"},
      {nullptr, "--no-stats", options.format != OutputFormat::kArchive,
       "does not apply to an archive, which always keeps the entry table"},
  };
  for (const Dependence& d : dependences) {
    // The null test must precede the comparison, as a std::string can't be compared with a null
    // pointer. The first row that is violated gives the message; later ones aren't reported.
    if (d.applies || (d.command != nullptr && options.command != d.command) || !Given(sub, d.option)) continue;
    *message = std::string(d.option) + " " + d.otherwise;
    return false;
  }
  return true;
}

// What CLI11 cannot check of agent and service.
CommandLineOutcome CheckAgentOptions(HostOptions* options, std::string* message) {
  if (options->command == "service") {
    if (options->operand != "install" && options->operand != "uninstall") {
      *message = "'service' needs install or uninstall, not '" + options->operand + "'";
      return CommandLineOutcome::kRefused;
    }
    // Both sides equal means trouble: install with an empty configPath is true == true, uninstall
    // with a configPath is false == false.
    if ((options->operand == "install") == options->configPath.empty()) {
      *message = options->operand == "install" ? "'service install' needs --config FILE"
                                               : "'service uninstall' takes no --config";
      return CommandLineOutcome::kRefused;
    }
    // Only service gets the default. For agent an empty name must remain empty, since it shows
    // that --service wasn't given.
    if (options->serviceName.empty()) options->serviceName = kDefaultServiceName;
  }
  // Runs after the default is filled in, so service is tested in every case and agent only when it
  // has a name.
  if (!options->serviceName.empty() && !IsServiceName(options->serviceName)) {
    *message = "a service name needs 1 to 64 letters, digits, '_' and '-', not '" + options->serviceName + "'";
    return CommandLineOutcome::kRefused;
  }
  return CommandLineOutcome::kRun;
}

}  // namespace

// *message receives the text to show for kHelp and the reason for kRefused. options should come in
// fresh: an empty command is later taken to mean that no subcommand was given, and members without
// an option on the line keep their values. After a refusal options may be partly filled.
CommandLineOutcome ParseCommandLine(int argc, const char* const* argv, HostOptions* options, std::string* message) {
  // Set before the parse, so that --categories replaces it and its absence means every category.
  options->categoryMask = AllCategoriesMask();
  CLI::App app("Loads VELDRASK.dll, answers its services and sends it commands.", kProgram);
  app.formatter(std::make_shared<CHostHelpFormatter>());
  app.footer(std::string("Exit codes: 0 done; 1 the work failed; 2 a bad command line or an output place that ") +
             "cannot be written; 3 a result was written, but a part of it failed; 130 interrupted; diff has those " +
             "of diff.\n'" + kProgram + " SUBCOMMAND --help' shows the options and the exit codes of one subcommand.");
  app.set_version_flag("--version", std::string(kProgram) + " " + kHostVersion, "print the host's version and exit");
  // A value option given twice is refused rather than the later one silently winning.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  // Zero is allowed on purpose: the missing subcommand is then found below and told in this
  // program's words. More than one is not.
  app.require_subcommand(0, 1);
  // A path that begins with / (a Unix path under Wine, a path from the current drive's root on
  // Windows) is a path, not a Windows-style option; the subcommands inherit this.
  app.allow_windows_style_options(false);
  // Must come after the settings above: CLI11 copies the formatter, the option defaults and the
  // option style into a subcommand when it is added, so a later change would miss those already
  // there.
  for (const SubcommandRow& row : kSubcommands) {
    CLI::App* sub = app.add_subcommand(row.name, row.description);
    sub->footer(row.exitCodes);
    // Runs only for the subcommand that was given, which makes command the record of the choice.
    // The name is copied because the lambda outlives this pass of the loop.
    sub->callback([options, name = std::string(row.name)] { options->command = name; });
    AddSubcommandOptions(sub, row, options);
  }
  // The program takes no option with a value: its first word that is no option names the
  // subcommand, which must be known even when help is asked for.
  for (int i = 1; i < argc; ++i) {
    // Only the first word without a leading '-' is tested. "--help colect" is thus refused instead
    // of showing the general help, while in "dump colect" the second word is an operand and is
    // left to CLI11.
    if (argv[i][0] == '-') continue;
    if (FindSubcommand(argv[i]) == nullptr) {
      *message = std::string("unknown subcommand '") + argv[i] + "' (see --help)";
      return CommandLineOutcome::kRefused;
    }
    break;
  }
  try {
    // CLI11 reports help and version by exceptions that derive from ParseError, so their handlers
    // must stand before the general one, or a request for help would be refused as an error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    *message = app.help();
    // If a subcommand was chosen, app.help() returns its help instead of the program's, so
    // "collect --help" needs no case of its own.
    return CommandLineOutcome::kHelp;
  } catch (const CLI::CallForVersion& version) {
    *message = version.what() + std::string("\n");
    // Shares kHelp with the help text, since in both cases the message is all there is to show.
    return CommandLineOutcome::kHelp;
  } catch (const CLI::ParseError& error) {
    *message = Reason(app, error);
    return CommandLineOutcome::kRefused;
  }
  if (options->command.empty()) {
    *message = "no subcommand given (see --help)";
    return CommandLineOutcome::kRefused;
  }
  // An empty outputPath means that --output was left out, as its check refuses an empty value.
  if (options->format == OutputFormat::kArchive && options->outputPath.empty()) {
    *message = "--format archive needs --output FILE";
    return CommandLineOutcome::kRefused;
  }
  // These two share few options with the rest and have checks of their own; neither
  // CheckCombinations nor CheckNamedFiles runs for them.
  if (options->command == "agent" || options->command == "service") return CheckAgentOptions(options, message);
  // Exactly one of the two must be given. The sides are equal when both are (true == true) or
  // neither is (false == false), and diffCollect then tells which of the two messages fits.
  if (options->command == "diff" && options->diffCollect == !options->secondOperand.empty()) {
    *message = options->diffCollect ? "'diff' compares FILE1 with FILE2 or with a fresh collection, not both"
                                    : "'diff' needs FILE2 or --collect";
    return CommandLineOutcome::kRefused;
  }
  // front() is valid because command is no longer empty here, so one subcommand was parsed. The
  // named files are looked at last, and only if the options agree with each other; otherwise the
  // first reason stays in *message.
  if (!CheckCombinations(*app.get_subcommands().front(), *options, message) || !CheckNamedFiles(options, message)) {
    return CommandLineOutcome::kRefused;
  }
  return CommandLineOutcome::kRun;
}
