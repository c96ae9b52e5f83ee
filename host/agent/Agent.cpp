/*
 * Keeps a list of schedules, waits until the earliest is due, runs it and sets its next time.
 * CAgentLoop::Run first reads the configuration, makes the folders and opens the log; only then
 * does Apply turn the configuration into runtime entries. Later the file is read again before a
 * run or on the reload signal, and Apply rebuilds the list, so no pointer into it may be kept
 * across that call. Due times are UTC milliseconds compared with the system clock.
 */
#include "host/agent/Agent.h"

#include <stdio.h>

#include <random>
#include <vector>

#include "host/agent/AgentConfig.h"
#include "host/agent/AgentLog.h"
#include "host/agent/AgentStop.h"
#include "host/agent/ArchiveFolder.h"
#include "host/agent/Durations.h"
#include "host/agent/ScheduleRun.h"
#include "host/cli/ExitCodes.h"
#include "host/output/SystemText.h"
#include "host/output/TemporaryFile.h"
#include "host/services/MachineIdentity.h"
#include "host/services/RunIdentity.h"

namespace {

struct ScheduleRuntime {
  ScheduleConfig config;
  ScheduleState state;
  int64_t dueMs = 0;  // the next run, in milliseconds since 1970 (UTC)
  // Runs finished so far, compared with AgentOptions::runs. Apply carries the count over for a
  // schedule that stays, so a changed configuration does not restart it.
  uint32_t runs = 0;
};

int64_t NowMs() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // FILETIME counts 100-nanosecond ticks from 1601: dividing by 10000 gives milliseconds, and the
  // subtraction moves the start to 1970.
  int64_t ticks = (static_cast<int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return ticks / 10000 - 11644473600000LL;
}

// "2026-12-24T07:30:00.125Z" in milliseconds since 1970; 0 for another text.
int64_t UtcMs(const std::string& text) {
  SYSTEMTIME t = {};
  // All seven numbers must be read: "1970-01-01T00:00:01.500Z" gives 1500. Arrange takes the 0 for
  // other text as no known last collection.
  if (sscanf(text.c_str(), "%4hu-%2hu-%2huT%2hu:%2hu:%2hu.%3huZ", &t.wYear, &t.wMonth, &t.wDay, &t.wHour, &t.wMinute,
             &t.wSecond, &t.wMilliseconds) != 7) {
    return 0;
  }
  FILETIME file;
  if (!SystemTimeToFileTime(&t, &file)) return 0;
  int64_t ticks = (static_cast<int64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
  return ticks / 10000 - 11644473600000LL;
}

// Creates path and the folders above it that are missing. False with the system's reason.
bool MakeFolder(const std::string& path, std::string* error) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  size_t slash = path.find_last_of('\\');
  // CreateDirectoryA makes one level only, so the parent goes first. For "C:\a\b" the last
  // backslash is at 4 and "C:\a" is made first; there it is at 2, which ends the recursion before
  // the drive itself.
  if (slash != std::string::npos && slash > 2 && !MakeFolder(path.substr(0, slash), error)) return false;
  if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    *error = "cannot create the folder " + path + ": " + SystemErrorText(GetLastError());
    return false;
  }
  return true;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

// Every folder the configuration writes into, made when missing.
bool MakeFolders(const AgentConfig& config, std::string* error) {
  if (!MakeFolder(config.stateFolder, error) || !MakeFolder(FolderOf(config.log.path), error)) return false;
  for (const ScheduleConfig& schedule : config.schedules) {
    // An output that is not configured has an empty path and is skipped.
    if ((!schedule.textfileFolder.empty() && !MakeFolder(schedule.textfileFolder, error)) ||
        (!schedule.jsonLines.path.empty() && !MakeFolder(FolderOf(schedule.jsonLines.path), error)) ||
        (!schedule.archiveFolder.empty() && !MakeFolder(schedule.archiveFolder, error))) {
      return false;
    }
  }
  return true;
}

class CAgentLoop {
public:
  explicit CAgentLoop(const AgentOptions& options) : m_options(options), m_random(std::random_device()()) {}

  AgentEnd Run() {
    AgentEnd end;
    AgentConfig config;
    if (!ReadAgentConfig(m_options.configPath, &config, &m_configText, &end.reason)) {
      end.exitCode = kExitUsage;
      return end;
    }
    if (!MakeFolders(config, &end.reason) || !m_log.Open(config.log, m_options.echo, &end.reason)) {
      end.exitCode = kExitFailed;
      return end;
    }
    // Registered once the log is open and withdrawn before Run returns, because m_log is destroyed
    // with this object.
    SetLogOfEnd(&m_log);
    Apply(config);
    std::string id = m_config.machineId.empty() ? ReadMachineId() : m_config.machineId;
    m_log.Write("start: veldrask-host " + std::string(kHostVersion) + ", configuration " + m_options.configPath +
                ", machine id " + (id.empty() ? std::string("unknown") : id) + "; " + ScheduleList());
    bool partial = false, failed = false;
    for (;;) {
      ScheduleRuntime* next = Next();
      if (next == nullptr) break;
      int64_t wait = next->dueMs - NowMs();
      // A wait can end early, by the signal or by the cap of 0x7FFFFFFF ms (about 24.8 days), so
      // the loop then picks the schedule and its time afresh instead of running it.
      if (wait > 0) {
        HANDLE reload = m_options.reload;
        DWORD ms = wait > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(wait);
        // Without a reload handle the comma expression sleeps and yields false, so only a signal
        // leads to TakeConfiguration here.
        if (reload != nullptr ? WaitForSingleObject(reload, ms) == WAIT_OBJECT_0 : (Sleep(ms), false)) {
          TakeConfiguration("the service was told the configuration changed");
        }
        continue;
      }
      TakeConfiguration("the configuration file changed");
      // Apply may have replaced m_schedules, which leaves the old pointer dangling, and may have
      // dropped or postponed the schedule; so it is looked up and its time checked again.
      next = Next();
      if (next == nullptr || next->dueMs > NowMs()) continue;
      RunReport report = RunSchedule(m_config, next->config, &next->state, m_log);
      // Both flags stay set once raised, so one bad run decides the exit code; a failure outranks
      // a partial run.
      partial = partial || report.partial;
      failed = failed || !report.collected || !report.outputsWritten;
      ++next->runs;
      // Counts from the due time, not from the end of the run, and does not make up for missed
      // times. With a 60 s interval, no splay and a run due at 100 s, ending at 130 s gives 160 s,
      // ending at 250 s gives 250 s.
      next->dueMs = std::max(next->dueMs + static_cast<int64_t>(next->config.intervalSeconds) * 1000, NowMs()) +
                    Splay(next->config);
    }
    std::string logProblem;
    bool logWritten = m_log.Written(&logProblem);
    m_log.Write("stop: every schedule ran " + std::to_string(m_options.runs) + " times");
    SetLogOfEnd(nullptr);
    if (!logWritten) end.reason = logProblem;
    end.exitCode = failed || !logWritten ? kExitFailed : partial ? kExitPartial : kExitSuccess;
    return end;
  }

private:
  // The schedule due first among those that may still run; null when none may.
  ScheduleRuntime* Next() {
    ScheduleRuntime* next = nullptr;
    for (ScheduleRuntime& schedule : m_schedules) {
      if (m_options.runs != 0 && schedule.runs >= m_options.runs) continue;
      // On equal times the earlier entry of the list wins.
      if (next == nullptr || schedule.dueMs < next->dueMs) next = &schedule;
    }
    return next;
  }

  int64_t Splay(const ScheduleConfig& schedule) {
    if (schedule.splaySeconds == 0) return 0;
    // Both ends are included: a splay of 10 s adds 0 to 10000 ms.
    return std::uniform_int_distribution<int64_t>(0, static_cast<int64_t>(schedule.splaySeconds) * 1000)(m_random);
  }

  std::string ScheduleList() const {
    std::string list = "schedules:";
    for (const ScheduleRuntime& schedule : m_schedules) {
      list += " " + schedule.config.name + " (every " + DurationText(schedule.config.intervalSeconds) + ")";
    }
    return list;
  }

  // Takes config in place of the one in use: a schedule that stays (same name, same state
  // folder) keeps its state and, at the same interval, its time; a new one takes its state from
  // the state folder and is due its interval after its last collection there, or now.
  void Apply(const AgentConfig& config) {
    // Built aside, because the old entries and the old m_config are still needed to tell which
    // schedules stay.
    std::vector<ScheduleRuntime> schedules;
    for (const ScheduleConfig& schedule : config.schedules) {
      ScheduleRuntime runtime;
      runtime.config = schedule;
      bool kept = false;
      for (ScheduleRuntime& old : m_schedules) {
        if (old.config.name != schedule.name || config.stateFolder != m_config.stateFolder) continue;
        // The state can be moved out because names are unique within a configuration, so an old
        // entry is matched at most once.
        runtime.state = std::move(old.state);
        runtime.runs = old.runs;
        runtime.dueMs = old.dueMs;
        kept = old.config.intervalSeconds == schedule.intervalSeconds;
      }
      // A changed interval sets the time anew from the state in memory. Last collected at 10:00
      // and now every 15 minutes: at 10:05 it is due at 10:15, at 10:40 at once, plus splay.
      if (!kept) Arrange(&runtime, config.stateFolder, !runtime.state.known);
      schedules.push_back(std::move(runtime));
    }
    m_schedules = std::move(schedules);
    m_config = config;
  }

  // Removes what an earlier start left, reads the state if needed, and sets when it is due.
  void Arrange(ScheduleRuntime* runtime, const std::string& stateFolder, bool loadState) {
    const ScheduleConfig& schedule = runtime->config;
    if (loadState) {
      if (!schedule.textfileFolder.empty()) RemoveStaleTemporaryFiles(TextfilePath(schedule));
      if (!schedule.archiveFolder.empty()) RemoveStaleRunArchives(schedule.archiveFolder, schedule.name);
      std::string why;
      runtime->state = LoadScheduleState(stateFolder, schedule.name, &why);
      if (!why.empty()) m_log.Write("schedule " + schedule.name + ": its state is lost (" + why + "): its next lines are a snapshot");
    }
    int64_t last = runtime->state.known ? UtcMs(runtime->state.last.identity.collectedAt) : 0;
    // An unknown last collection leaves due at 0, which the maximum below turns into now.
    int64_t due = last != 0 ? last + static_cast<int64_t>(schedule.intervalSeconds) * 1000 : 0;
    runtime->dueMs = std::max(due, NowMs()) + Splay(schedule);
  }

  // Reads the configuration file again; a change is taken, or said once when it cannot be.
  void TakeConfiguration(const char* why) {
    AgentConfig config;
    std::string text, error;
    bool read = ReadAgentConfig(m_options.configPath, &config, &text, &error);
    if (read && text == m_configText) return;
    if (!read) {
      // The file is read before every run, so an unchanged reason would otherwise fill the log.
      if (error != m_refusal) m_log.Write("configuration not taken, the one before stays in use: " + error);
      m_refusal = error;
      return;
    }
    if (!MakeFolders(config, &error)) {
      if (error != m_refusal) m_log.Write("configuration not taken, the one before stays in use: " + error);
      m_refusal = error;
      return;
    }
    if (config.log.path != m_config.log.path || config.log.rotateBytes != m_config.log.rotateBytes ||
        config.log.keep != m_config.log.keep) {
      if (!m_log.Open(config.log, m_options.echo, &error)) {
        m_log.Write("configuration not taken, the one before stays in use: " + error);
        m_refusal = error;
        return;
      }
    }
    // Reached only when each step that can fail has passed. A refused file leaves m_configText as
    // it was, so it is tried again at the next reading.
    m_refusal.clear();
    m_configText = text;
    Apply(config);
    m_log.Write(std::string("configuration taken (") + why + "); " + ScheduleList());
  }

  // Held by reference: the caller's options must outlive the loop.
  const AgentOptions& m_options;
  AgentConfig m_config;
  std::string m_configText;
  std::string m_refusal;  // the last reason a changed file was not taken
  std::vector<ScheduleRuntime> m_schedules;
  CAgentLog m_log;
  std::mt19937 m_random;
};

}  // namespace

AgentEnd RunAgent(const AgentOptions& options) { return CAgentLoop(options).Run(); }
