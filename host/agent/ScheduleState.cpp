/*
 * Keeps a schedule's state as two files, an archive of the last collection and a small JSON note.
 * The note repeats the collection's collectedAt, and loading accepts the pair only when both
 * values agree. Each doubt while loading ends in a default state, which is not known and so leads
 * the next run to a snapshot.
 */
#include "host/agent/ScheduleState.h"

#include <nlohmann/json.hpp>

#include "host/output/OutputSink.h"
#include "host/output/ResultArchive.h"
#include "veldrask/win32/WinApi.h"

using nlohmann::json;

namespace {

const uint32_t kNoteVersion = 1;

}  // namespace

std::string StateArchivePath(const std::string& folder, const std::string& name) { return folder + "\\" + name + ".vla"; }

std::string StateNotePath(const std::string& folder, const std::string& name) {
  return folder + "\\" + name + ".state";
}

ScheduleState LoadScheduleState(const std::string& folder, const std::string& name, std::string* why) {
  ScheduleState state;
  std::string notePath = StateNotePath(folder, name), archivePath = StateArchivePath(folder, name);
  bool noteThere = GetFileAttributesA(notePath.c_str()) != INVALID_FILE_ATTRIBUTES;
  bool archiveThere = GetFileAttributesA(archivePath.c_str()) != INVALID_FILE_ATTRIBUTES;
  // With neither file there, nothing was lost: this is a schedule's first run, and *why stays
  // untouched.
  if (!noteThere && !archiveThere) return state;
  CollectedResult last;
  std::string error;
  // An archive without its note is what a failed SaveScheduleState can leave behind.
  if (!noteThere) {
    *why = notePath + " is missing";
    return state;
  }
  if (!ReadResultArchive(archivePath, &last, &error)) {
    *why = error;
    return state;
  }
  std::string text;
  HANDLE file = CreateFileA(notePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    char buffer[4096];
    DWORD got = 0;
    // A failed open or read leaves text empty, which the parse below turns into a refused note.
    if (ReadFile(file, buffer, sizeof(buffer), &got, nullptr)) text.assign(buffer, got);
    CloseHandle(file);
  }
  // With exceptions off, bad text gives a discarded value, for which is_object() is false.
  json note = json::parse(text, nullptr, false);
  // Indexing a missing key adds it as null, so an absent field fails its type test just as one of
  // the wrong type does.
  if (!note.is_object() || note.value("formatVersion", 0u) != kNoteVersion || !note["collectedAt"].is_string() ||
      !note["differentialRuns"].is_number_unsigned() || !note["linesWritten"].is_boolean()) {
    *why = notePath + " is not a state note of this program";
    return state;
  }
  if (!last.hasIdentity || note["collectedAt"] != last.identity.collectedAt) {
    *why = notePath + " belongs to another collection than " + archivePath;
    return state;
  }
  state.known = true;
  state.last = std::move(last);
  state.linesWritten = note["linesWritten"];
  state.differentialRuns = note["differentialRuns"];
  return state;
}

bool SaveScheduleState(const std::string& folder, const std::string& name, const ScheduleState& state,
                       std::string* error) {
  std::string notePath = StateNotePath(folder, name);
  json note = {{"formatVersion", kNoteVersion},
               {"collectedAt", state.last.identity.collectedAt},
               {"differentialRuns", state.differentialRuns},
               {"linesWritten", state.linesWritten}};
  // The note goes first, so that a note and an archive that do not match are found at the start.
  COutputSink archive, noteFile;
  bool saved = noteFile.Open(notePath, error) && archive.Open(StateArchivePath(folder, name), error);
  if (saved) {
    noteFile.Write(note.dump() + "\n");
    WriteResultArchive(state.last, archive);
    // If the archive's commit fails after the note's, the new note stands beside an older archive,
    // whose collectedAt differs.
    saved = noteFile.Commit(error) && archive.Commit(error);
  }
  // This also removes the note of an earlier save when an open failed and nothing new was written.
  if (!saved) DeleteFileA(notePath.c_str());
  return saved;
}
