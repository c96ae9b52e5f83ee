/*
 * Words a RegistrationListing as text or JSON and decides what counts as a failure.
 * LibraryProblems and EntryProblems are the one source of verdicts: the check lines, the table
 * cells, the JSON objects and CountFailures all ask them, so details and totals agree. A null
 * LibraryCheck pointer stands for "no check was made" throughout, and the writers then leave the
 * check's parts out. Registered strings are ANSI text and are converted to UTF-8 before they are
 * written.
 */
#include "host/cli/RegistrationListing.h"

#include <nlohmann/json.hpp>

#include "host/output/OutputSink.h"
#include "host/output/ResultText.h"
#include "host/output/SystemText.h"
#include "host/output/TextCodec.h"
#include "host/output/TextTable.h"
#include "veldrask/EntryOrder.h"
#include "veldrask/SysInfoResult.h"

using json = nlohmann::ordered_json;

namespace {

const char kRoot[] = "HKEY_LOCAL_MACHINE\\";

std::string Utf8(const std::string& ansi) { return ToUtf8(ansi, AnsiCodePage()); }

// Whether the check got as far as looking the entries' procedures up.
bool LookedUp(const LibraryCheck* check) { return check != nullptr && check->loaded && check->ended.empty(); }

// The separator depends on whether text is still empty, so it never leads: {"a", "b"} with "; "
// gives "a; b", and no parts give an empty string.
std::string Joined(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

// Child k's check lies behind those of all libraries: with 2 libraries, child 1 has checks[3].
// Null when nothing was checked.
const LibraryCheck* ChildCheck(const RegistrationListing& listing, size_t k) {
  return listing.checked ? &listing.checks[listing.libraries.size() + k] : nullptr;
}

// The libraries' checks come first, so k needs no offset here.
const LibraryCheck* AddOnCheck(const RegistrationListing& listing, size_t k) {
  return listing.checked ? &listing.checks[k] : nullptr;
}

// All problems share one line; the version is added only to a library that passed. The path is
// needed because the system's text of a load error may name it.
std::string CheckLine(const LibraryCheck& check, const std::string& path) {
  std::vector<std::string> problems = LibraryProblems(check, path);
  if (!problems.empty()) return "    check: FAILED: " + PrintableText(Joined(problems, "; ")) + "\n";
  std::string line = "    check: ok";
  if (check.hasVersion && !check.version.empty()) line += ", version " + PrintableText(Utf8(check.version));
  return line + "\n";
}

// A dash marks an empty value, so that a blank cell is not taken for a shift of the columns.
std::string Cell(const std::string& ansi) { return ansi.empty() ? std::string("-") : PrintableText(Utf8(ansi)); }

// The order as the module reads it, with the registered text when that says something else
// ("0 (first)", "255 (999)").
std::string OrderCell(const std::string& ansi) {
  // The comparison is of exact text: "5" read as 5 shows just "5", while any other spelling of the
  // same number is shown in brackets behind it. An empty text is shown as the word "empty".
  std::string order = std::to_string(ParseEntryOrder(ansi.c_str()));
  return ansi == order ? order : order + " (" + (ansi.empty() ? std::string("empty") : Cell(ansi)) + ")";
}

std::string EntryCheckCell(const RegisteredEntry& entry, const LibraryCheck* check, size_t k) {
  // Asked before LookedUp, because a wrong EntryClass can be told even when the library did not
  // load. "not checked" remains for an entry with no problem of its own whose procedure was never
  // looked up.
  std::vector<std::string> problems = EntryProblems(entry, check, k);
  if (!problems.empty()) return PrintableText(Joined(problems, "; "));
  return LookedUp(check) ? "ok" : "not checked";
}

void WriteLibraries(const RegistrationListing& listing, COutputSink& out) {
  out.Write(std::string("\nAdd-on libraries (") + kRoot + kAddOnInfoKeyPath + "):\n");
  if (listing.libraries.empty()) out.Write("  none registered\n");
  for (size_t k = 0; k < listing.libraries.size(); ++k) {
    const RegisteredLibrary& library = listing.libraries[k];
    const LibraryCheck* check = AddOnCheck(listing, k);
    out.Write("  " + Cell(library.key) + ": " + Cell(library.dllName) + ", " +
              (library.keptLoaded ? "kept loaded" : "released after each use") + "\n");
    if (check != nullptr) out.Write(CheckLine(*check, library.dllName));
    if (library.entries.empty()) {
      out.Write("    no entries\n");
      // Without entries the table would be a header alone, so it is skipped.
      continue;
    }
    std::vector<std::vector<std::string>> rows{{"Class", "Entry", "Order", "Type", "Description"}};
    // The header gets its extra column under the same condition as the rows below, which keeps all
    // rows equally long.
    if (check != nullptr) rows[0].push_back("Check");
    for (size_t e = 0; e < library.entries.size(); ++e) {
      const RegisteredEntry& entry = library.entries[e];
      rows.push_back({Cell(entry.entryClass), Cell(entry.name), OrderCell(entry.order), Cell(entry.type),
                      Cell(entry.description)});
      if (check != nullptr) rows.back().push_back(EntryCheckCell(entry, check, e));
    }
    out.Write(TableText(rows, "    "));
  }
}

void WriteChildren(const RegistrationListing& listing, COutputSink& out) {
  out.Write(std::string("\nChildren (") + kRoot + ChildListKeyPath() + "):\n");
  if (listing.children.empty()) out.Write("  none registered\n");
  for (size_t k = 0; k < listing.children.size(); ++k) {
    const RegisteredChild& child = listing.children[k];
    out.Write("  " + Cell(child.name) + ": " + Cell(child.path) + "\n");
    // The condition doubles as the test for --check: ChildCheck gives null without one, and only
    // the path is shown.
    if (const LibraryCheck* check = ChildCheck(listing, k)) out.Write(CheckLine(*check, child.path));
  }
}

std::string Summary(const RegistrationListing& listing) {
  size_t entries = 0;
  for (const RegisteredLibrary& library : listing.libraries) entries += library.entries.size();
  std::string summary = CountText(listing.libraries.size(), "add-on library", "add-on libraries") + " with " +
                        CountText(entries, "entry", "entries") + ", " +
                        CountText(listing.children.size(), "child", "children");
  // Without a check the summary ends at the counts, since nothing can be said to have passed.
  if (!listing.checked) return summary + "\n";
  CheckFailures failures = CountFailures(listing);
  if (!failures.Any()) return summary + ": every check passed\n";
  return summary + ": " + CountText(failures.libraries, "library", "libraries") + ", " +
         CountText(failures.entries, "entry", "entries") + " and " +
         CountText(failures.children, "child", "children") + " failed the check\n";
}

// The JSON form of one check, which uses null for what is not known or does not apply, as distinct
// from false.
json CheckJson(const LibraryCheck& check, const std::string& path) {
  json j;
  std::vector<std::string> problems = LibraryProblems(check, path);
  j["passed"] = problems.empty();
  // When the check itself ended early, whether the library loads is unknown, so this is null and
  // "ended" carries the reason.
  j["loads"] = check.ended.empty() ? json(check.loaded) : json(nullptr);
  // The || binds before the ?, so the error is null both for a library that loaded and for a check
  // that ended early; it is text only for a load that was tried and failed.
  j["loadError"] = check.loaded || !check.ended.empty() ? json(nullptr) : json(SystemErrorText(check.loadError, Utf8(path)));
  j["missingExports"] = check.missingExports;
  j["ended"] = check.ended.empty() ? json(nullptr) : json(check.ended);
  j["problems"] = problems;
  return j;
}

// k is the entry's position in its library, which must match the order of proceduresFound.
json EntryJson(const RegisteredEntry& entry, const LibraryCheck* check, size_t k) {
  json j;
  j["key"] = Utf8(entry.key);
  j["class"] = Utf8(entry.entryClass);
  j["name"] = Utf8(entry.name);
  j["description"] = Utf8(entry.description);
  j["type"] = Utf8(entry.type);
  // The order goes out as the number the module reads; the registered text, which the table shows
  // when it differs, is not kept here.
  j["order"] = ParseEntryOrder(entry.order.c_str());
  if (check != nullptr) {
    std::vector<std::string> problems = EntryProblems(entry, check, k);
    json c;
    c["passed"] = problems.empty();
    c["categoryKnown"] = IsCategoryName(entry.entryClass);
    // A near name is sought only for an unknown class. If none is found the empty string becomes
    // null below.
    std::string nearest = IsCategoryName(entry.entryClass) ? std::string() : NearestCategory(entry.entryClass);
    c["nearestCategory"] = nearest.empty() ? json(nullptr) : json(nearest);
    // Null means that the lookup never took place, because the library did not load or the check
    // ended early; false means that it took place and found nothing.
    c["procedureFound"] = LookedUp(check) ? json(static_cast<bool>(check->proceduresFound[k])) : json(nullptr);
    c["problems"] = problems;
    j["check"] = c;
  }
  return j;
}

// -1 puts the value on one line, and false leaves non-ASCII characters unescaped. With the replace
// handler, bytes that are not valid UTF-8 become a replacement character; the default handler
// would throw.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

// Returns at most one problem, the earliest that stopped the check. Each test makes the later ones
// pointless: after an early end the load state means nothing, and without a load no exports could
// be looked at. Several missing exports still form one problem, as in "lacks A, B".
std::vector<std::string> LibraryProblems(const LibraryCheck& check, const std::string& path) {
  if (!check.ended.empty()) return {check.ended};
  if (!check.loaded) return {"cannot load: " + SystemErrorText(check.loadError, Utf8(path))};
  if (check.missingExports.empty()) return {};
  return {"lacks " + Joined(check.missingExports, ", ")};
}

// The class and the procedure are judged apart, so one entry can have two problems: an empty
// EntryClass and a missing procedure give both "no EntryClass" and "procedure not found". With a
// null check only the class is judged.
std::vector<std::string> EntryProblems(const RegisteredEntry& entry, const LibraryCheck* check, size_t k) {
  std::vector<std::string> problems;
  if (entry.entryClass.empty()) {
    problems.push_back("no EntryClass");
  } else if (!IsCategoryName(entry.entryClass)) {
    std::string nearest = NearestCategory(entry.entryClass);
    problems.push_back("no category '" + Utf8(entry.entryClass) + "'" +
                       (nearest.empty() ? std::string() : " (did you mean '" + nearest + "'?)"));
  }
  // LookedUp comes first because it is false for a null check. The size test keeps k in range, so
  // an entry without a result is not called missing.
  if (LookedUp(check) && k < check->proceduresFound.size() && !check->proceduresFound[k]) {
    problems.push_back("procedure not found");
  }
  return problems;
}

// Counts failed items, not problems: an entry with two problems adds 1. A library that cannot load
// adds 1 to libraries, while its entries count only if their EntryClass is wrong, since their
// procedures were not looked up.
CheckFailures CountFailures(const RegistrationListing& listing) {
  CheckFailures failures;
  // This return also guards the dereferences below, as AddOnCheck and ChildCheck give null only
  // for an unchecked listing.
  if (!listing.checked) return failures;
  for (size_t k = 0; k < listing.libraries.size(); ++k) {
    const LibraryCheck* check = AddOnCheck(listing, k);
    if (!LibraryProblems(*check, listing.libraries[k].dllName).empty()) ++failures.libraries;
    const std::vector<RegisteredEntry>& entries = listing.libraries[k].entries;
    for (size_t e = 0; e < entries.size(); ++e) {
      if (!EntryProblems(entries[e], check, e).empty()) ++failures.entries;
    }
  }
  for (size_t k = 0; k < listing.children.size(); ++k) {
    if (!LibraryProblems(*ChildCheck(listing, k), listing.children[k].path).empty()) ++failures.children;
  }
  return failures;
}

// The categories come from the built-in table, not the registry, so they are shown even when
// nothing is registered.
void WriteListingText(const RegistrationListing& listing, COutputSink& out) {
  std::vector<std::vector<std::string>> rows;
  for (const SysInfoCategory& category : kSysInfoCategories) rows.push_back({category.name, Hex32Text(category.classId)});
  out.Write("Categories:\n" + TableText(rows, "  "));
  WriteLibraries(listing, out);
  WriteChildren(listing, out);
  out.Write("\n" + Summary(listing));
}

// Builds the parts as JSON values but writes the outer object by hand, which gives each library a
// line of its own while everything inside it stays compact. The hand-written brackets and commas
// must therefore be kept valid when a key is added.
void WriteListingJson(const RegistrationListing& listing, COutputSink& out) {
  json categories = json::array();
  for (const SysInfoCategory& category : kSysInfoCategories) {
    categories.push_back({{"name", category.name}, {"classId", category.classId}});
  }
  json libraries = json::array();
  for (size_t k = 0; k < listing.libraries.size(); ++k) {
    const RegisteredLibrary& library = listing.libraries[k];
    const LibraryCheck* check = AddOnCheck(listing, k);
    json j;
    j["key"] = Utf8(library.key);
    j["dllName"] = Utf8(library.dllName);
    j["releasedAfterUse"] = !library.keptLoaded;
    json entries = json::array();
    for (size_t e = 0; e < library.entries.size(); ++e) entries.push_back(EntryJson(library.entries[e], check, e));
    j["entries"] = entries;
    if (check != nullptr) {
      j["check"] = CheckJson(*check, library.dllName);
      // hasVersion alone decides here, so an empty version is written as "" and a missing one as
      // null; the text form shows neither.
      j["check"]["version"] = check->hasVersion ? json(Utf8(check->version)) : json(nullptr);
    }
    libraries.push_back(j);
  }
  json children = json::array();
  for (size_t k = 0; k < listing.children.size(); ++k) {
    json j;
    j["name"] = Utf8(listing.children[k].name);
    j["path"] = Utf8(listing.children[k].path);
    if (const LibraryCheck* check = ChildCheck(listing, k)) {
      j["check"] = CheckJson(*check, listing.children[k].path);
    }
    children.push_back(j);
  }
  out.Write("{\n  \"categories\": " + Dump(categories) + ",\n  \"addOnLibraries\": [");
  // The comma goes before each library but the first, so none is left trailing.
  for (size_t k = 0; k < libraries.size(); ++k) out.Write((k == 0 ? "\n    " : ",\n    ") + Dump(libraries[k]));
  // With no libraries the bracket closes at once, giving "[]" without a line break inside.
  out.Write(std::string(libraries.empty() ? "]" : "\n  ]") + ",\n  \"children\": " + Dump(children));
  if (listing.checked) {
    CheckFailures failures = CountFailures(listing);
    json check = {{"passed", !failures.Any()},
                  {"failedLibraries", failures.libraries},
                  {"failedEntries", failures.entries},
                  {"failedChildren", failures.children}};
    // Written with a leading comma, so the object stays valid whether or not this last key is
    // there.
    out.Write(",\n  \"check\": " + Dump(check));
  }
  out.Write("\n}\n");
}
