/*
 * Carries out one schedule from collection to the closing log line. RunSchedule calls Run, which
 * collects through CollectCategories, writes the configured outputs one after another and then
 * moves the result into the ScheduleState and saves it. That state links the runs: the next run's
 * differential lines are computed against the collection kept there. An output that fails does not
 * stop the ones after it; its reason is gathered and logged, and the report then says that not
 * everything was written.
 */
#include "host/agent/ScheduleRun.h"

#include <stdio.h>

#include "host/agent/AgentLog.h"
#include "host/agent/AgentStop.h"
#include "host/agent/ArchiveFolder.h"
#include "host/agent/LinesFile.h"
#include "host/agent/ProcessUsage.h"
#include "host/cli/CommandRun.h"
#include "host/cli/Commands.h"
#include "host/output/CollectionOutcome.h"
#include "host/output/DifferentialLines.h"
#include "host/output/JsonLinesWriter.h"
#include "host/output/OpenMetricsWriter.h"
#include "host/output/OutputSink.h"
#include "host/output/ResultText.h"
#include "host/services/RunIdentity.h"

// The schedule's name is part of the file name, so schedules sharing one folder write different
// files: "nightly" gives veldrask-nightly.prom.
std::string TextfilePath(const ScheduleConfig& schedule) {
  return schedule.textfileFolder + "\\veldrask-" + schedule.name + ".prom";
}

namespace {

// The module is always the one beside the program: the service runs as the system, and a file
// that names a library to load would be a way to run any code as the system.
HostOptions CollectOptions(const ScheduleConfig& schedule) {
  HostOptions options;
  options.command = "collect";
  options.quiet = true;
  options.categoryMask = schedule.categoryMask;
  options.entryTimeoutSeconds = schedule.entryTimeoutSeconds;
  return options;
}

// Whether this run's lines may be differential: a base whose lines were written, of the same
// machine, and not yet snapshotEvery - 1 differential runs since the last snapshot.
bool MayBeDifferential(const ScheduleConfig& schedule, const ScheduleState& state, const CollectedResult& result) {
  // With snapshotEvery 4, counts of 0, 1 and 2 pass and 3 does not, so three differential runs
  // follow each snapshot; with 1 every run is a snapshot.
  return state.known && state.linesWritten && state.differentialRuns + 1 < schedule.snapshotEvery &&
         state.last.identity.machineId == result.identity.machineId;
}

// The schedule's JSON lines of result, appended to its file; *kind says what they were.
bool WriteLines(const ScheduleConfig& schedule, const ScheduleState& state, const CollectedResult& result,
                bool* differential, std::string* kind, std::string* error) {
  // The lines are gathered in memory, and the schedule's file is touched only by AppendLines at
  // the end, so a failure before that leaves the file as it was.
  std::string bytes;
  COutputSink lines(&bytes);
  JsonLinesRun run;
  run.schedule = schedule.name;
  *differential = false;
  if (MayBeDifferential(schedule, state, result)) {
    DiffOptions options;
    options.ignoredNames = schedule.ignoredNames;
    std::string problem;
    *differential = WriteDifferenceLines(state.last, result, options, lines, &run, &problem);
    // The reason is kept but does not end the function: it can still return true with *error set,
    // which Run reports as a problem beside the written lines.
    if (!problem.empty()) *error = problem;
  }
  WriteJsonLines(result, true, lines, run);
  if (!lines.Commit(error)) return false;
  *kind = *differential ? "differential (" + std::to_string(run.added) + " added, " + std::to_string(run.removed) +
                              " removed, " + std::to_string(run.changed) + " changed)"
                        : std::string("snapshot");
  return AppendLines(schedule.jsonLines, bytes, error);
}

// 1234567 microseconds give "1.23 s".
std::string Seconds(int64_t microseconds) {
  char text[32];
  snprintf(text, sizeof(text), "%.2f s", static_cast<double>(microseconds) / 1e6);
  return text;
}


// The run, up to its line in the log (*line), which the caller writes once everything of the
// run is released.
RunReport Run(const AgentConfig& config, const ScheduleConfig& schedule, ScheduleState* state, CAgentLog& log,
              std::string* line) {
  RunReport report;
  std::string who = "schedule " + schedule.name + ": ";
  CRunClock clock;
  // CCommandRun keeps a reference to its options, not a copy, so they need a variable that
  // outlives run.
  HostOptions options = CollectOptions(schedule);
  CCommandRun run(options);
  // The callback holds log and who by reference; who is declared before run and so is destroyed
  // after it.
  run.Reporter().SayWarningsWith([&log, &who](const std::string& line) { log.Write(who + line); });
  CollectedResult result;
  result.hasIdentity = result.hasEntries = true;
  result.identity = HostIdentity(clock);
  // Must be set before the lines are written: MayBeDifferential compares this id with the one in
  // the state, so a changed id makes the run a snapshot.
  if (!config.machineId.empty()) result.identity.machineId = config.machineId;
  std::string error;
  if (!CollectCategories(run, schedule.categoryMask, &result, &error)) {
    log.Write(who + "the run failed: " + error);
    // The report still has all its flags false and *line is empty, so RunSchedule adds no closing
    // line. The state is left untouched, and the next run compares against the same base.
    return report;
  }
  result.entries = run.Reporter().Report().TakeRows();
  // Covers the collection only; the time in the closing log line is taken again later and includes
  // the outputs and the release of the workers.
  result.identity.durationMicroseconds = clock.ElapsedMicroseconds();
  report.collected = true;
  unsigned cp = RecordCodePage(result);
  size_t failed = 0;
  for (const EntryRow& row : result.entries) {
    // A failed entry is logged and counted, but the run goes on and its outputs are written from
    // what was collected.
    if (EntrySucceeded(row)) continue;
    ++failed;
    log.Write(who + EntryProblemLine(row, cp));
  }
  report.partial = OutcomeOf(result) == CollectionOutcome::kPartial;

  std::vector<std::string> written, problems;
  {
    // Lives through the outputs and the saving of the state, and ends before the problems are
    // logged and the worker is released.
    CAgentCommit commit;
    if (!schedule.textfileFolder.empty()) {
      COutputSink out;
      if (out.Open(TextfilePath(schedule), &error)) WriteOpenMetrics(result, true, out, schedule.name);
      // An Open that failed has left its reason in error, which skips the commit. error is cleared
      // after each output so that one failure is not taken for the next one's.
      if (error.empty() && out.Commit(&error)) {
        written.push_back("textfile");
      } else {
        problems.push_back(error);
      }
      error.clear();
    }
    bool linesWritten = false, differential = false;
    if (!schedule.jsonLines.path.empty()) {
      std::string kind;
      linesWritten = WriteLines(schedule, *state, result, &differential, &kind, &error);
      if (linesWritten) {
        written.push_back("lines: " + kind);
        // The lines count as written and the failed comparison as a problem, so outputsWritten
        // becomes false although the file did grow.
        if (!error.empty()) problems.push_back(error + " (written as a snapshot)");
      } else {
        problems.push_back(error);
      }
      error.clear();
    }
    if (!schedule.archiveFolder.empty()) {
      if (WriteRunArchive(schedule.archiveFolder, schedule.name, schedule.archivesKept, result, &error)) {
        written.push_back("archive");
      } else {
        problems.push_back(error);
      }
      error.clear();
    }
    state->known = true;
    state->linesWritten = linesWritten;
    // A snapshot, lines that failed and a schedule without a lines file all set the count back to
    // 0; only differential lines that were written raise it.
    state->differentialRuns = linesWritten && differential ? state->differentialRuns + 1 : 0;
    // result is moved from here, so code below must read state->last, as the closing line does for
    // its number of entries.
    state->last = std::move(result);
    if (!SaveScheduleState(config.stateFolder, schedule.name, *state, &error)) {
      problems.push_back(error + " (the next run is a snapshot)");
      // Keeps the state in memory in step with the folder, where the failed save removed the note:
      // the next run is a snapshot whether or not the agent restarts in between.
      state->linesWritten = false;
    }
  }
  report.outputsWritten = problems.empty();
  for (const std::string& problem : problems) log.Write(who + problem);
  // Released before the closing line is built, because that line says whether the last worker
  // ended cleanly.
  bool released = run.Workers().Release();
  std::string outcome = report.partial ? "partial (" + std::to_string(failed) + " of " +
                                             std::to_string(state->last.entries.size()) + " entries failed)"
                                       : std::string("success");
  std::string outputs;
  for (const std::string& one : written) outputs += (outputs.empty() ? "" : ", ") + one;
  *line = who + "run " + outcome + " in " + Seconds(clock.ElapsedMicroseconds()) + "; written: " +
          (outputs.empty() ? std::string("nothing") : outputs) +
          (released ? std::string() : "; the last worker did not end cleanly");
  return report;
}

}  // namespace

RunReport RunSchedule(const AgentConfig& config, const ScheduleConfig& schedule, ScheduleState* state, CAgentLog& log) {
  std::string line;
  RunReport report = Run(config, schedule, state, log, &line);
  // Run has returned, so its workers and buffers are gone, and the usage shows what the process
  // still holds between runs rather than the peak of this one.
  if (!line.empty()) log.Write(line + "; " + ProcessUsageText());
  return report;
}
