// The forms of list: the categories with their class ids, the registered add-on libraries with
// their entries and the registered children, and with --check what loading each of them found.
#pragma once

#include <string>
#include <vector>

#include "host/worker/RegistrationCheck.h"

class COutputSink;

struct RegistrationListing {
  std::vector<RegisteredLibrary> libraries;
  std::vector<RegisteredChild> children;
  bool checked = false;
  // When checked: one per add-on library, then one per child, in the registration's order.
  std::vector<LibraryCheck> checks;
};

// What a check found wrong, in words (UTF-8): with a library or a child itself (path: its
// library as registered, which the system's text of a load error may name), and with entry k of
// a library (its EntryClass names no category, its procedure is not exported).
std::vector<std::string> LibraryProblems(const LibraryCheck& check, const std::string& path);
std::vector<std::string> EntryProblems(const RegisteredEntry& entry, const LibraryCheck* check, size_t k);

struct CheckFailures {
  size_t libraries = 0;
  size_t entries = 0;
  size_t children = 0;
  bool Any() const { return libraries + entries + children > 0; }
};
CheckFailures CountFailures(const RegistrationListing& listing);

// "Categories:", "Add-on libraries (KEY):" with a table of entries per library, "Children
// (KEY):", and a summary line.
void WriteListingText(const RegistrationListing& listing, COutputSink& out);
// {"categories": [{name, classId}], "addOnLibraries": [{key, dllName, releasedAfterUse,
// entries: [{key, class, name, description, type, order, check?}], check?}], "children":
// [{name, path, check?}], "check"?: {passed, failedLibraries, failedEntries, failedChildren}}.
void WriteListingJson(const RegistrationListing& listing, COutputSink& out);
