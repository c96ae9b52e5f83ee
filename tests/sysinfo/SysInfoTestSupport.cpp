/*
 * Builds registry fixtures for a real module, sends it commands and compares its log with expected
 * text. Two stores are shared by the whole process, the probes in environment variables and the
 * lines in RecordingParent, and constructing a CCollectingModule empties both before INIT is sent.
 * The line builders return vectors for ExpectLinesFrom, in which a leading tilde marks a pattern.
 * Failures are recorded without leaving the test, so each helper still returns something its
 * caller can go on with.
 */
#include "sysinfo/SysInfoTestSupport.h"

#include <stdio.h>
#include <string.h>

#include <regex>

#include <gtest/gtest.h>

#include "fixtures/addons/FixtureProbe.h"
#include "support/RecordingParent.h"

namespace {
const char kEquals78[] = "==============================================================================";
const char kHyphens56[] = "--------------------------------------------------------";
// Has to match the prefix of the fixtures' variables, or ClearProbes would leave old counts
// behind.
const char kProbePrefix[] = "VELDRASK_FX_";

void CreateKey(const std::string& path) {
  HKEY key = nullptr;
  // Opens the key if it already exists, so repeating a path is no error. Writing below
  // HKEY_LOCAL_MACHINE needs the rights for it, and a refusal is reported as a test failure.
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot create registry key " << path;
    return;
  }
  RegCloseKey(key);
}
}  // namespace

// Keeps the low 32 bits and pads to eight upper-case digits, as the module's log does: 5 becomes
// 0x00000005.
std::string Hex32(uintptr_t value) {
  char text[16];
  snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(value));
  return text;
}

// Turns the address that the fixture left as hex text back into a pointer. Text without hex digits
// gives null, and the record can be read only while its owner keeps it alive. On Windows strtoul
// yields 32 bits, so the address has to fit in them.
const CSysInfoData* ProbeRecord(const char* tag, const char* entry) {
  std::string text = ProbeText(tag, (std::string(entry) + "Record").c_str());
  return reinterpret_cast<const CSysInfoData*>(strtoul(text.c_str(), nullptr, 16));
}

std::string AddOnPath(const std::string& variant) { return TestBinDir() + "fx_addon_" + variant + ".dll"; }

CAddOnRegistry::CAddOnRegistry() : m_root(kAddOnInfoKey) {}

void CAddOnRegistry::AddLibrary(const std::string& subkey, const char* dllName, const std::vector<AddOnEntry>& entries) {
  std::string library = m_root.Path() + "\\" + subkey;
  CreateKey(library);
  if (dllName != nullptr) CTestRegistryKey::SetStringAt(library, "DLLName", dllName);
  for (size_t k = 0; k < entries.size(); ++k) {
    char name[8];
    // Padding keeps name order equal to list order, E02 before E10. This holds for up to 100
    // entries, as E100 would sort before E11.
    snprintf(name, sizeof(name), "E%02u", static_cast<unsigned>(k));
    std::string entry = library + "\\" + name;
    const AddOnEntry& e = entries[k];
    const char* values[][2] = {{"EntryClass", e.entryClass}, {"EntryName", e.entryName},
                               {"EntryDescription", e.description}, {"EntryType", e.type},
                               {"EntryOrder", e.order}};
    CreateKey(entry);
    for (const auto& value : values) {
      // Null leaves the value out, while an empty string is written as an empty value, so tests
      // can tell missing from empty.
      if (value[1] != nullptr) CTestRegistryKey::SetStringAt(entry, value[0], value[1]);
    }
  }
}

void ClearProbes() {
  std::vector<std::string> names;
  char* block = GetEnvironmentStringsA();
  // The block is a run of NAME=value strings, each ended by a NUL, with an empty string after the
  // last. Names are collected first and deleted once the block has been freed.
  for (const char* p = block; *p != '\0'; p += strlen(p) + 1) {
    if (strncmp(p, kProbePrefix, strlen(kProbePrefix)) == 0) {
      const char* equals = strchr(p, '=');
      if (equals != nullptr) names.emplace_back(p, equals);
    }
  }
  FreeEnvironmentStringsA(block);
  // A null value deletes the variable instead of setting it to empty text.
  for (const std::string& name : names) SetEnvironmentVariableA(name.c_str(), nullptr);
}

CCollectingModule::CCollectingModule(const std::vector<ChildTarget>& children, bool initialise)
    : m_children(kCommandTargetKey) {
  // Comes before INIT, because enumerating the children already makes them write probes.
  ClearProbes();
  RecordingParent::Reset();
  // INIT enumerates this list, so a child added after it would be missed.
  for (const ChildTarget& child : children) m_children.SetString(child.name, child.path);
  // Set before INIT so that INIT's own lines are recorded too. Tests that count lines from 0
  // therefore call Reset first.
  m_module.SetParentEntry(RecordingParent::Entry);
  if (initialise) {
    CCommandPacket reply;
    m_module.Command(ZEP_CMD_INIT, &reply);
  }
}

// Runs before the members are destroyed, so the module is still loaded when it gets FIN. It is
// then freed, and the child list's key goes last.
CCollectingModule::~CCollectingModule() { Fin(); }

SysInfoResult* CCollectingModule::CheckOld(uint32_t mask, int* status) {
  CCommandPacket reply;
  // Status -1 has bit 31 set, which selects the old style. The header returned belongs to the
  // module and is gone after CLEAR or FIN.
  int result = m_module.Command(ZEP_CMD_VELDRASK_CHECK, &reply, "VELDRASK", -1, mask);
  if (status != nullptr) *status = result;
  return result == ZEP_STATUS_SUCCESS ? reinterpret_cast<SysInfoResult*>(reply.value) : nullptr;
}

int CCollectingModule::Clear(int32_t status, uintptr_t value) {
  CCommandPacket reply;
  return m_module.Command(ZEP_CMD_VELDRASK_CLEAR, &reply, "VELDRASK", status, value);
}

int CCollectingModule::Fin() {
  CCommandPacket reply;
  return m_module.Command(ZEP_CMD_FIN, &reply);
}

std::vector<const SysInfoItem*> Chain(const SysInfoResult* header, int i) {
  std::vector<const SysInfoItem*> items;
  // Collects pointers to the module's own items, not copies, so the vector is of no use after
  // CLEAR. The header must not be null.
  for (const SysInfoItem* item = header->categories[i]; item != nullptr; item = item->next) items.push_back(item);
  return items;
}

size_t ExpectLinesFrom(size_t from, const std::vector<std::string>& expected) {
  const std::vector<std::string>& lines = RecordingParent::Lines();
  for (size_t k = 0; k < expected.size(); ++k) {
    size_t at = from + k;
    if (at >= lines.size()) {
      ADD_FAILURE() << "log ends before expected line " << k << ": " << expected[k] << "\n" << RecordingParent::Dump();
      // Stops at the first difference, since later lines would mostly repeat it. After a full
      // match the result is from plus the count: three lines from 4 give 7.
      return at;
    }
    const std::string& want = expected[k];
    // The tilde is cut off and the pattern must cover the whole line, so leading spaces count as
    // well.
    bool same = !want.empty() && want[0] == '~' ? std::regex_match(lines[at], std::regex(want.substr(1)))
                                                : lines[at] == want;
    if (!same) {
      ADD_FAILURE() << "line " << at << " is \"" << lines[at] << "\", expected \"" << want << "\"\n"
                    << RecordingParent::Dump();
      return at;
    }
  }
  return from + expected.size();
}

size_t LineIndex(const std::string& text, size_t from) {
  int at = RecordingParent::Find(text, from);
  if (at < 0) {
    ADD_FAILURE() << "no line \"" << text << "\" from line " << from << "\n" << RecordingParent::Dump();
    // One past the last line, so an ExpectLinesFrom that starts there reports the end of the log
    // instead of reading beyond it.
    return RecordingParent::Lines().size();
  }
  return static_cast<size_t>(at);
}

std::vector<std::string> RegistrationLines(const std::string& dllName, const std::vector<AddOnEntry>& entries) {
  std::vector<std::string> lines = {kHyphens56, "  DLL Name    : " + dllName, "\n"};
  for (const AddOnEntry& e : entries) {
    lines.push_back(std::string("  Entry Point : ") + (e.entryName ? e.entryName : ""));
    lines.push_back(std::string("  Description : ") + (e.description ? e.description : ""));
    // An entry without EntryOrder is expected to be logged with 128.
    lines.push_back(std::string("  Order       : ") + (e.order ? e.order : "128"));
    lines.push_back(std::string("  Entry Type  : ") + (e.type ? e.type : ""));
  }
  lines.push_back(kHyphens56);
  return lines;
}

// Handle and entry address change from run to run, so those two lines are patterns and the rest is
// fixed text.
std::vector<std::string> LoadLines(const std::string& dllName) {
  return {kEquals78,
          "                              LOAD EX. INFO DLL",
          " DLL NAME : " + dllName,
          "~  HANDLE: 0x[0-9A-F]{8}",
          "~  StartDLL Entry Point : 0x[0-9A-F]{8}",
          "    CALL STARTDLL...",
          "    RETURNED...",
          "  LOAD SUCCESS!!",
          kEquals78};
}

// Here the handle is a signed decimal: 0x10000000 reads 268435456, and from 0x80000000 up it turns
// negative, hence the optional minus. The fixed texts keep the module's spelling, since they are
// compared letter by letter.
std::vector<std::string> UnloadLines(const std::string& dllName) {
  return {kEquals78,
          "                              UNLOAD EX. INFO DLL",
          dllName,
          "~    HANDLE = -?[0-9]+",
          "    CALL STOPDLL...",
          "    RETURNED...",
          "    TRY TO UNLOAD LIBRALY...",
          "    -> SUCCESS!",
          "    RETURNED...",
          kEquals78};
}
