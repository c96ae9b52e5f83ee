// The command line of veldrask-host: one subcommand and its options.
#pragma once

#include <stdint.h>

#include <string>

enum class OutputFormat { kTree, kJson, kArchive };

struct HostOptions {
  std::string command;       // collect, check, children, find, version, status, dump
  std::string operand;       // NAME of find, FILE of dump
  std::string modulePath;    // --module; empty: VELDRASK.dll beside the program
  std::string logPath;       // --log; empty: the default place
  bool quiet = false;        // --quiet: no progress and no notes on standard error
  bool verbose = false;      // --verbose: log lines shown live on standard error
  bool help = false;         // --help: the subcommand's usage, nothing else
  uint32_t categoryMask = 0; // --categories, as the mask of the category table
  OutputFormat format = OutputFormat::kTree;  // --format
  std::string outputPath;    // --output; empty: standard output
  bool stats = true;         // --no-stats turns the per-entry table off
  double wmiTimeoutSeconds = 10.0;  // --wmi-timeout
  uint32_t classId = 0;      // --class-id of check
  bool classIdGiven = false;
  int32_t checkStatus = 0;   // --sub-command of check
};

// Parses argv into options. On an error returns false with a one-line reason in *error.
bool ParseHostOptions(int argc, char** argv, HostOptions* options, std::string* error);
// The usage text of a subcommand, or of the program when command is empty or unknown.
std::string UsageText(const std::string& command);
