// The command line of veldrask-host: one subcommand and its options.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

enum class OutputFormat { kTree, kJson, kJsonLines, kOpenMetrics, kArchive };

struct HostOptions {
  std::string command;       // collect, check, children, find, version, status, dump, list, diff, agent,
                             // service (worker)
  std::string operand;       // NAME of find, FILE of dump, FILE1 of diff, ACTION of service
  std::string secondOperand; // FILE2 of diff
  std::string modulePath;    // --module; empty: VELDRASK.dll beside the program
  std::string logPath;       // --log; empty: the default place
  bool quiet = false;        // --quiet: no progress and no notes on standard error
  bool verbose = false;      // --verbose: log lines shown live on standard error
  uint32_t categoryMask = 0; // --categories, as the mask of the category table
  OutputFormat format = OutputFormat::kTree;  // --format
  std::string outputPath;    // --output; empty: standard output
  bool stats = true;         // --no-stats turns the per-entry table off
  bool details = false;      // --details: entry orders and attribute bits in the tree
  double wmiTimeoutSeconds = 10.0;  // --wmi-timeout
  uint32_t classId = 0;      // --class-id of check
  int32_t checkStatus = 0;   // --sub-command of check
  bool inProcess = false;    // --in-process: the module in this process, no worker
  double entryTimeoutSeconds = 60.0;  // --entry-timeout
  bool registrationCheck = false;        // list --check
  bool diffCollect = false;              // diff --collect: FILE1 against a fresh collection
  std::vector<std::string> ignoredNames; // diff --ignore, each NAME as given (ANSI text)
  std::string configPath;    // --config of agent and service install
  uint32_t agentRuns = 0;    // agent --runs: each schedule's runs before it ends; 0: until stopped
  std::string serviceName;   // service --name; agent --service: started by the service manager as it
};

enum class CommandLineOutcome {
  kRun,      // *options hold what to do
  kHelp,     // *message holds the help text or the version asked for
  kRefused,  // *message holds a one-line reason
};

// Parses argv into options; what to do next is the outcome, with *message as it says.
CommandLineOutcome ParseCommandLine(int argc, const char* const* argv, HostOptions* options, std::string* message);
