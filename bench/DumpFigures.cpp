// Figures of dump writing a large result: an archive of the big-tree result (DumpResult.h;
// 1,000,000 items of 5 children each, 6,000,000 records, or 100,000 items with --quick) dumped
// to NUL as JSON by veldrask-host, whole process, best of three, against the JSON library's
// compact dump of the same document built in a floor program under the same Wine
// (bench_json_floor, which times only the dump). The JSON lines and tree forms of the same
// archive are timed alike and shown beside it. The archive is written to the temporary folder
// and deleted afterwards.
#include <stdio.h>

#include <string>

#include "bench/BenchFiles.h"
#include "bench/BenchProcess.h"
#include "bench/DumpResult.h"
#include "bench/Figures.h"
#include "bench/Timing.h"
#include "host/output/ResultModel.h"

namespace {

using namespace dump_result;

const double kJsonTarget = 1.5;
const unsigned kChildren = 5;
const int kRounds = 3;

void PutWord(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void PutText(std::string& out, const char* text) {
  std::string bytes(text);
  out.push_back(static_cast<char>(bytes.size()));  // all shorter than 255
  out += bytes;
}

void PutRecord(std::string& out, const char* name, uint32_t attributes, uint32_t children) {
  PutText(out, name);
  PutText(out, kValue);
  PutWord(out, attributes);
  PutWord(out, children);
}

// The big-tree result as an archive; false when the file cannot be written.
bool WriteBigTreeArchive(const std::string& path, unsigned items, double* bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::string chunk = "VLDKARCH";
  PutWord(chunk, kResultFormatVersion);
  PutText(chunk, kMachine);
  PutText(chunk, kMachineId);
  PutText(chunk, kCollectedAt);
  PutWord(chunk, kDurationMicroseconds);
  PutWord(chunk, 0);
  PutText(chunk, kModuleName);
  PutText(chunk, kModuleVersion);
  PutText(chunk, kModuleDescription);
  PutText(chunk, kHostVersion);
  PutWord(chunk, kCodePage);
  PutWord(chunk, 1);
  PutText(chunk, kCategory);
  PutWord(chunk, kClassId);
  PutWord(chunk, 1);  // linked
  PutWord(chunk, items);
  std::string item;
  PutRecord(item, kTopName, kTopAttributes, kChildren);
  for (unsigned k = 0; k < kChildren; ++k) PutRecord(item, kChildName, 0, 0);
  bool ok = true;
  *bytes = 0;
  for (unsigned i = 0; i < items && ok; ++i) {
    chunk += item;
    if (chunk.size() > (1 << 20) || i + 1 == items) {
      ok = fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
      *bytes += static_cast<double>(chunk.size());
      chunk.clear();
    }
  }
  PutWord(chunk, 1);
  PutText(chunk, kCategory);
  PutText(chunk, kLibraryPath);
  PutText(chunk, kEntry);
  PutText(chunk, kEntryDescription);
  PutText(chunk, kOutcome);
  PutWord(chunk, items);
  PutWord(chunk, kEntryMicroseconds);
  PutWord(chunk, 0);
  PutWord(chunk, kRecordMicroseconds);
  PutWord(chunk, 0);
  ok = ok && fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
  *bytes += static_cast<double>(chunk.size());
  return fclose(file) == 0 && ok;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The best whole-process time of dump --format form over rounds; negative when a run failed.
double BestDump(const std::string& archive, const char* form) {
  double best = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    ProcessRun run = RunProcess(Host() + " dump " + Quoted(archive) + " --format " + form + " --output NUL", 0);
    if (run.exitCode != 0) return -1;
    if (run.seconds < best) best = run.seconds;
  }
  return best;
}

// The floor's dump time and document size; false when it did not run.
bool FloorDump(unsigned items, const std::string& output, double* seconds, double* bytes) {
  std::string command = Quoted(BinDir() + "bench_json_floor.exe") + " " + std::to_string(items) + " " +
                        std::to_string(kChildren) + " " + Quoted(output);
  bool ran = RunProcess(command, 0).exitCode == 0;
  FILE* file = fopen(output.c_str(), "rb");
  bool read = file != nullptr && fscanf(file, "%lf %lf", seconds, bytes) == 2;
  if (file != nullptr) fclose(file);
  DeleteFileA(output.c_str());
  return ran && read;
}

}  // namespace

int RunDumpFigures(CFigureReport& report, bool quick) {
  unsigned items = quick ? 100000 : 1000000;
  unsigned records = items * (kChildren + 1);
  const std::string figure = "dump --format json of " + std::to_string(records) + " records / the JSON library's " +
                             "compact dump of the same document";
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  std::string archive = std::string(folder) + "veldrask-bench-big-tree.vla";
  std::string floorOutput = std::string(folder) + "veldrask-bench-json-floor.txt";
  double archiveBytes = 0;
  if (!WriteBigTreeArchive(archive, items, &archiveBytes)) {
    DeleteFileA(archive.c_str());
    report.Failed(figure, "the archive cannot be written to " + archive);
    return 1;
  }
  double floorSeconds = 0, documentBytes = 0;
  bool floorRan = FloorDump(items, floorOutput, &floorSeconds, &documentBytes);
  double json = BestDump(archive, "json");
  double lines = BestDump(archive, "jsonl");
  double tree = BestDump(archive, "tree");
  DeleteFileA(archive.c_str());
  if (!floorRan) {
    report.Failed(figure, "bench_json_floor did not run");
    return 1;
  }
  if (json < 0 || lines < 0 || tree < 0) {
    report.Failed(figure, "a dump did not end with exit code 0");
    return 1;
  }
  char note[200];
  snprintf(note, sizeof(note), "  archive %.0f MB; the floor's compact dump: %.0f MB in %.0f ms", archiveBytes / 1e6,
           documentBytes / 1e6, floorSeconds * 1e3);
  report.Note(note);
  const struct {
    const char* form;
    double seconds;
  } forms[] = {{"json", json}, {"jsonl", lines}, {"tree", tree}};
  for (const auto& one : forms) {
    snprintf(note, sizeof(note), "  dump --format %s to NUL, whole process, best of %d: %.0f ms (%.2f x the floor)",
             one.form, kRounds, one.seconds * 1e3, one.seconds / floorSeconds);
    report.Note(note);
  }
  report.AtMost(figure, json / floorSeconds, kJsonTarget);
  return 1;
}
