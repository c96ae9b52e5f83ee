// What a schedule keeps between its runs, and across restarts of the agent, in the state
// folder: its last collection (NAME.vla, an archive) and a small note beside it (NAME.state:
// when that collection was made, how many runs its lines have been differential since the last
// snapshot, and whether its lines were written, so that it may be the base of the next
// differential lines). A state whose two files do not belong together is lost: the next run
// then writes a snapshot.
#pragma once

#include <stdint.h>

#include <string>

#include "host/output/ResultModel.h"

struct ScheduleState {
  bool known = false;           // a last collection is there
  CollectedResult last;         // the schedule's last collection
  bool linesWritten = false;    // its JSON lines were written whole: it is the base of the next
  uint32_t differentialRuns = 0;  // runs with differential lines since the last snapshot
};

// Reads the state of schedule name from folder. A state that is not there is not known; one
// that cannot be read or does not belong together is not known either, and *why says so.
ScheduleState LoadScheduleState(const std::string& folder, const std::string& name, std::string* why);
// Writes the state (its last collection and the note), each file whole or not at all. False
// with a one-line reason; the note is then removed, so that the state is lost rather than
// wrong.
bool SaveScheduleState(const std::string& folder, const std::string& name, const ScheduleState& state,
                       std::string* error);
// The files of a schedule's state, which its start checks for temporary files left behind.
std::string StateArchivePath(const std::string& folder, const std::string& name);
std::string StateNotePath(const std::string& folder, const std::string& name);
