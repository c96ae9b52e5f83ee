// The check of one registered library, as a worker process carries it out: an add-on library
// is loaded as the module loads it (with the current folder at its own folder), its four
// exports looked up, StartDLL, SetCTEntryPoint and GetExtDLLVersion called as at every
// registration (the services it is handed answer nothing), each entry's procedure looked up,
// then StopDLL called and the library freed. A child is loaded, its SendCommand looked up, and
// freed; nothing is sent to it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/services/AddOnRegistration.h"
#include "host/services/ChildRegistration.h"
#include "host/worker/WorkerProtocol.h"

// One library to check.
struct CheckSubject {
  bool child = false;                   // a child command target, else an add-on library
  std::string path;                     // DLLName, or the child's library (ANSI text)
  std::vector<std::string> procedures;  // an add-on's: the EntryName of each entry
};

// What checking one library found.
struct LibraryCheck {
  bool loaded = false;
  uint32_t loadError = 0;                   // the system's code when it did not load
  std::vector<std::string> missingExports;  // required exports it lacks, in the contract's order
  bool hasVersion = false;                  // an add-on's GetExtDLLVersion ran
  std::string version;                      // and returned this (ANSI text)
  std::vector<bool> proceduresFound;        // an add-on's: per entry, its EntryName is exported
  // How the worker ended before the check was done ("crashed: access violation (0xC0000005)
  // in StartDLL", "timed out after 60 s in StartDLL"); empty when it was done.
  std::string ended;
};

// The subjects of a registration: every add-on library, then every child.
std::vector<CheckSubject> CheckSubjectsOf(const std::vector<RegisteredLibrary>& libraries,
                                          const std::vector<RegisteredChild>& children);

std::string EncodeCheckSubjects(const std::vector<CheckSubject>& subjects);
bool DecodeCheckSubjects(const std::string& bytes, std::vector<CheckSubject>* subjects);
void EncodeLibraryCheck(const LibraryCheck& check, CFrameWriter& out);
bool DecodeLibraryCheck(CFrameReader& in, LibraryCheck* check);

// Checks subject in this process. step is told each step before it is taken, in words that
// follow how a check ended: "while loading", "in StartDLL", ..., "while unloading".
LibraryCheck CheckLibrary(const CheckSubject& subject, const std::function<void(const char* step)>& step);
