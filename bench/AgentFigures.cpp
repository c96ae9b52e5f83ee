// Figures of the collection agent, run as veldrask-host agent on the samples (pauses 0):
// - its private bytes and its handles after 10 and after 1,000 scheduled runs (100 with --quick),
//   as its log says them after each run: ten schedules of one category each, due every second,
//   so that the runs follow one another, each writing a textfile, JSON lines rotated at 64 KiB
//   and an archive: equal within 1 MiB and 0 handles;
// - the size of a differential run against the full snapshot before it, on a machine where
//   nothing changed: all thirteen categories, the samples' records whose values move from run
//   to run (free memory and disk space, process ids and threads) ignored, the entries that did
//   what they did before left out; target <= 5 %.
// It replaces the AddOnInfo key of the Wine prefix with the samples' registration and deletes it
// afterwards; its files are in a folder of the temporary folder, removed afterwards.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "bench/BenchProcess.h"
#include "bench/BenchRegistry.h"
#include "bench/Figures.h"
#include "support/TempFolder.h"

namespace {

const char kBytesFigure[] = "agent's private bytes after 1000 scheduled runs less after 10 (MiB)";
const char kHandlesFigure[] = "agent's handles after 1000 scheduled runs less after 10";
const char kDifferenceFigure[] = "differential run / full snapshot, nothing changed";
const double kMostGrowthMiB = 1.0;
const double kMostDifferential = 0.05;
const char* const kCategories[] = {"Windows", "Computer", "SystemFile", "EventLog", "Registry",
                                   "Printer", "Disk",     "Display",    "Network",  "Modem"};
// The samples' values that a machine changes by running: its free memory and disk space, and of
// its processes their ids and threads (the processes record each by its name, with its id as the
// value; the agent's own workers among them).
const char kMoving[] =
    R"x("Physical available (bytes)", "Virtual total (bytes)", "Free bytes", "Available bytes", "Threads",)x"
    R"x( "Process id", "Parent process id", "explorer.exe", "veldrask-host.exe")x";

std::string Read(const std::string& path) {
  std::string bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), file)) > 0;) bytes.append(buffer, n);
  fclose(file);
  return bytes;
}

bool Write(const std::string& path, const std::string& text) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
  return fclose(file) == 0 && written;
}

// Runs the agent on config for runs per schedule; false when it did not end with exit code 0.
bool RunAgent(const std::string& config, unsigned runs) {
  return RunProcess(Host() + " agent --quiet --config \"" + config + "\" --runs " + std::to_string(runs), 0).exitCode ==
         0;
}

struct Usage {
  double privateBytes = -1;
  long handles = -1;
};

// What the log's run lines say of the process, in their order.
std::vector<Usage> RunUsages(const std::string& log) {
  std::vector<Usage> usages;
  const std::string kMark = "; private bytes ";
  for (size_t at = log.find(kMark); at != std::string::npos; at = log.find(kMark, at + 1)) {
    Usage usage;
    unsigned long long bytes = 0;
    if (sscanf(log.c_str() + at + kMark.size(), "%llu (%*[^)]), %ld handles", &bytes, &usage.handles) == 2) {
      usage.privateBytes = static_cast<double>(bytes);
    }
    usages.push_back(usage);
  }
  return usages;
}

void UsageFigures(CFigureReport& report, bool quick) {
  CTempFolder folder;
  std::string schedules;
  for (size_t k = 0; k < sizeof(kCategories) / sizeof(kCategories[0]); ++k) {
    std::string name = "s" + std::to_string(k);
    schedules += std::string(k == 0 ? "" : ",\n") + R"({"name": ")" + name + R"(", "categories": [")" +
                 kCategories[k] + R"("], "interval": "1s", "outputs": {"textfile": {"folder": "textfile"},
        "jsonLines": {"file": "lines\\)" + name + R"(.jsonl", "rotateBytes": 65536, "keep": 1},
        "archives": {"folder": "archives", "keep": 2}}})";
  }
  std::string config = folder.File("agent.json");
  unsigned runs = quick ? 10 : 100;  // per schedule
  if (!Write(config, R"({"stateFolder": "state", "log": {"file": "agent.log", "rotateBytes": 104857600},
      "schedules": [)" + schedules + "]}") ||
      !RunAgent(config, runs)) {
    report.Failed(kBytesFigure, "the agent did not end with exit code 0");
    return;
  }
  std::vector<Usage> usages = RunUsages(Read(folder.File("agent.log")));
  size_t last = usages.size();
  if (last != runs * 10 || usages[9].handles < 0 || usages[last - 1].handles < 0) {
    report.Failed(kBytesFigure, "the agent's log does not say its private bytes and handles after every run");
    return;
  }
  char note[200];
  snprintf(note, sizeof(note),
           "  %zu runs of 10 schedules one second apart: after run 10 %.2f MiB and %ld handles, after run %zu "
           "%.2f MiB and %ld handles",
           last, usages[9].privateBytes / 1048576.0, usages[9].handles, last, usages[last - 1].privateBytes / 1048576.0,
           usages[last - 1].handles);
  report.Note(note);
  std::string bytesFigure = kBytesFigure, handlesFigure = kHandlesFigure;
  if (quick) {
    bytesFigure.replace(bytesFigure.find("1000"), 4, std::to_string(last));
    handlesFigure.replace(handlesFigure.find("1000"), 4, std::to_string(last));
  }
  report.AtMost(bytesFigure, (usages[last - 1].privateBytes - usages[9].privateBytes) / 1048576.0, kMostGrowthMiB);
  report.AtMost(handlesFigure, static_cast<double>(usages[last - 1].handles - usages[9].handles), 0);
}

void DifferenceFigure(CFigureReport& report) {
  CTempFolder folder;
  std::string config = folder.File("agent.json");
  if (!Write(config, std::string(R"({"stateFolder": "state", "log": {"file": "agent.log"}, "schedules": [
      {"name": "all", "interval": "1s", "outputs": {"jsonLines": {"file": "all.jsonl", "snapshotEvery": 100,
       "ignore": [)") + kMoving + "]}}}]}") ||
      !RunAgent(config, 3)) {
    report.Failed(kDifferenceFigure, "the agent did not end with exit code 0");
    return;
  }
  std::string lines = Read(folder.File("all.jsonl"));
  // Each collection's size and its entry lines' (a differential run has only those of entries
  // that did other than in its base).
  std::vector<size_t> sizes, entries;
  size_t start = 0, entryBytes = 0;
  for (size_t at = 0; at < lines.size();) {
    size_t end = lines.find('\n', at);
    if (end == std::string::npos) break;
    if (lines.compare(at, 16, "{\"type\": \"entry\"") == 0) entryBytes += end + 1 - at;
    if (lines.compare(at, 18, "{\"type\": \"summary\"") == 0) {
      sizes.push_back(end + 1 - start);
      entries.push_back(entryBytes);
      start = end + 1;
      entryBytes = 0;
    }
    at = end + 1;
  }
  if (sizes.size() != 3 || lines.find("\"kind\": \"differential\"") == std::string::npos) {
    report.Failed(kDifferenceFigure, "the agent did not write a snapshot and two differential runs");
    return;
  }
  size_t differential = sizes[1] > sizes[2] ? sizes[1] : sizes[2];
  char note[300];
  snprintf(note, sizeof(note),
           "  the samples, all categories: snapshot %zu bytes (entry lines %zu), differential runs %zu and %zu "
           "bytes (entry lines %zu and %zu: only the entries that changed)",
           sizes[0], entries[0], sizes[1], sizes[2], entries[1], entries[2]);
  report.Note(note);
  report.AtMost(kDifferenceFigure, static_cast<double>(differential) / static_cast<double>(sizes[0]),
                kMostDifferential);
}

}  // namespace

int RunAgentFigures(CFigureReport& report, bool quick) {
  int before = report.Count();
  if (!RegisterSamples(std::string())) {
    report.Failed(kBytesFigure, "samples.reg beside the bin folder does not read");
    return report.Count() - before;
  }
  SetEnvironmentVariableA("VELDRASK_PAUSE_MS", "0");
  UsageFigures(report, quick);
  DifferenceFigure(report);
  RemoveAddOnInfo();
  return report.Count() - before;
}
