#include "host/HostOptions.h"

#include <stdlib.h>
#include <string.h>

#include "host/Categories.h"

namespace {

// Options that every subcommand takes.
const char kCommonOptions[] =
    "  --module PATH      load the module from PATH (default: VELDRASK.dll beside the program)\n"
    "  --log FILE         write the module's log lines to FILE (default: veldrask-host.log beside\n"
    "                     the output file, or in the current folder)\n"
    "  --verbose          also show the log lines on standard error as they arrive\n"
    "  --quiet            no progress and no notes on standard error\n"
    "  --help             show this text\n";

struct SubcommandInfo {
  const char* name;
  const char* synopsis;
  const char* description;
  const char* options;  // beyond the common ones
  bool takesOperand;
  bool writesArchive;  // takes --format archive
};

const SubcommandInfo kSubcommands[] = {
    {"collect", "collect [OPTIONS]",
     "Collects the system information of the chosen categories through the registered add-on\n"
     "libraries, shows the progress on standard error and prints the result.\n",
     "  --categories LIST  comma-separated category names (default: all thirteen): Windows,\n"
     "                     Computer, SystemFile, EventLog, Registry, Printer, Disk, Display,\n"
     "                     Network, Modem, Application, CfgFile, Others\n"
     "  --format FORMAT    tree (default), json, or archive (needs --output)\n"
     "  --output FILE      write the result to FILE instead of standard output\n"
     "  --no-stats         leave out the table of add-on entries\n"
     "  --wmi-timeout SEC  time allowed to each WMI query of an add-on (default 10)\n",
     false, true},
    {"check", "check --class-id ID [OPTIONS]",
     "Asks the child command target that serves class id ID for its information (new style).\n",
     "  --class-id ID      the class id, decimal or 0x-hexadecimal\n"
     "  --sub-command N    the sub-command passed to the child (default 0)\n"
     "  --format FORMAT    tree (default) or json\n"
     "  --output FILE      write the result to FILE instead of standard output\n"
     "  --no-stats         leave out the table of the child's answer\n"
     "  --wmi-timeout SEC  time allowed to each WMI query (default 10)\n",
     false, false},
    {"children", "children [OPTIONS]", "Lists the module's child command targets.\n", "", false, false},
    {"find", "find NAME [OPTIONS]",
     "Finds the command target NAME below the module and prints the path of names to it.\n", "", true, false},
    {"version", "version [OPTIONS]", "Prints the module's version and description.\n", "", false, false},
    {"status", "status [OPTIONS]", "Prints the module's status value.\n", "", false, false},
    {"dump", "dump FILE [OPTIONS]",
     "Reads a result archive written by 'collect --format archive' and prints it.\n",
     "  --format FORMAT    tree (default) or json\n"
     "  --output FILE      write to FILE instead of standard output\n",
     true, false},
};

const SubcommandInfo* FindSubcommand(const std::string& name) {
  for (const SubcommandInfo& info : kSubcommands) {
    if (name == info.name) return &info;
  }
  return nullptr;
}

// True when the subcommand's option text lists the option (or, for a format, the word).
bool Allows(const SubcommandInfo& info, const std::string& word) {
  return strstr(info.options, (word + " ").c_str()) != nullptr;
}

bool ParseUnsigned(const char* text, uint32_t* value) {
  char* end = nullptr;
  if (*text == '\0' || *text == '-') return false;
  unsigned long long v = strtoull(text, &end, 0);
  if (*end != '\0' || v > 0xFFFFFFFFull) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

bool ParseFormat(const std::string& text, OutputFormat* format) {
  if (text == "tree") *format = OutputFormat::kTree;
  else if (text == "json") *format = OutputFormat::kJson;
  else if (text == "archive") *format = OutputFormat::kArchive;
  else return false;
  return true;
}

}  // namespace

bool ParseHostOptions(int argc, char** argv, HostOptions* options, std::string* error) {
  options->categoryMask = AllCategoriesMask();
  const SubcommandInfo* sub = nullptr;
  bool operandSeen = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        *error = "option " + arg + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      options->help = true;
    } else if (arg == "--quiet") {
      options->quiet = true;
    } else if (arg == "--verbose") {
      options->verbose = true;
    } else if (arg == "--module") {
      if (!value(&options->modulePath)) return false;
    } else if (arg == "--log") {
      if (!value(&options->logPath)) return false;
    } else if (arg.compare(0, 2, "--") == 0 && sub == nullptr) {
      *error = "option " + arg + " comes before the subcommand or is unknown";
      return false;
    } else if (arg.compare(0, 2, "--") == 0) {
      if (!Allows(*sub, arg)) {
        *error = "'" + options->command + "' takes no option " + arg;
        return false;
      }
      if (arg == "--no-stats") {
        options->stats = false;
      } else if (!value(&text)) {
        return false;
      } else if (arg == "--categories") {
        if (!ParseCategoryList(text, &options->categoryMask, error)) return false;
      } else if (arg == "--format") {
        if (!ParseFormat(text, &options->format) ||
            (options->format == OutputFormat::kArchive && !sub->writesArchive)) {
          *error = "unknown format '" + text + "' for '" + options->command + "'";
          return false;
        }
      } else if (arg == "--output") {
        options->outputPath = text;
      } else if (arg == "--wmi-timeout") {
        char* end = nullptr;
        options->wmiTimeoutSeconds = strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || !(options->wmiTimeoutSeconds > 0) ||
            options->wmiTimeoutSeconds > 86400) {
          *error = "--wmi-timeout needs a number of seconds above 0, not '" + text + "'";
          return false;
        }
      } else if (arg == "--class-id") {
        if (!ParseUnsigned(text.c_str(), &options->classId)) {
          *error = "--class-id needs a 32-bit number, not '" + text + "'";
          return false;
        }
        options->classIdGiven = true;
      } else if (arg == "--sub-command") {
        char* end = nullptr;
        long n = strtol(text.c_str(), &end, 0);
        if (text.empty() || *end != '\0' || n < 0) {
          *error = "--sub-command needs a number of 0 or more, not '" + text + "'";
          return false;
        }
        options->checkStatus = static_cast<int32_t>(n);
      }
    } else if (sub == nullptr) {
      sub = FindSubcommand(arg);
      if (sub == nullptr) {
        *error = "unknown subcommand '" + arg + "' (see --help)";
        return false;
      }
      options->command = arg;
    } else if (sub->takesOperand && !operandSeen) {
      options->operand = arg;
      operandSeen = true;
    } else {
      *error = "unexpected argument '" + arg + "'";
      return false;
    }
  }
  if (options->help) return true;
  if (sub == nullptr) {
    *error = "no subcommand given (see --help)";
    return false;
  }
  if (sub->takesOperand && !operandSeen) {
    *error = "'" + options->command + "' needs " + (options->command == "find" ? "a NAME" : "a FILE");
    return false;
  }
  if (options->command == "check" && !options->classIdGiven) {
    *error = "'check' needs --class-id ID";
    return false;
  }
  if (options->format == OutputFormat::kArchive && options->outputPath.empty()) {
    *error = "--format archive needs --output FILE";
    return false;
  }
  return true;
}

std::string UsageText(const std::string& command) {
  const SubcommandInfo* sub = FindSubcommand(command);
  if (sub != nullptr) {
    return std::string("usage: veldrask-host ") + sub->synopsis + "\n" + sub->description + "Options:\n" +
           sub->options + kCommonOptions;
  }
  std::string text =
      "usage: veldrask-host SUBCOMMAND [OPTIONS]\n"
      "Loads VELDRASK.dll, answers its services and sends it commands.\n"
      "Subcommands:\n";
  for (const SubcommandInfo& info : kSubcommands) {
    text += std::string("  ") + info.synopsis + "\n";
  }
  text += "Options of every subcommand:\n";
  text += kCommonOptions;
  text += "'veldrask-host SUBCOMMAND --help' shows the options of one subcommand.\n";
  return text;
}
