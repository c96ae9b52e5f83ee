// Registration, loading and release of add-on information libraries, with real fixture
// libraries listed in the registry.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/addons/FixtureProbe.h"
#include "support/RecordingParent.h"
#include "sysinfo/SysInfoTestSupport.h"

namespace {
// Bit 21 selects the printer category. Counted from bit 16, the first category bit, it is number
// 5, which is also the index of its chain in the header, so the two constants have to change
// together.
const uint32_t kPrinter = 0x80200000;
const int kPrinterChain = 5;
const char kEquals78[] = "==============================================================================";

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::string CurrentDirectory() {
  char buffer[MAX_PATH + 1];
  // On success the call returns the length without the terminator, but for a buffer that is too
  // small it returns the size needed. A result of sizeof(buffer) or more is therefore a failure
  // just as 0 is, and both give an empty string.
  DWORD n = GetCurrentDirectoryA(sizeof(buffer), buffer);
  return n > 0 && n < sizeof(buffer) ? std::string(buffer) : std::string();
}

// Makes a directory current for one test and the previous one current again afterwards.
class CWorkingDirectory {
public:
  // The initializer reads the old directory before the body changes it; the other way round the
  // destructor would go back to the new one.
  explicit CWorkingDirectory(const std::string& directory) : m_previous(CurrentDirectory()) {
    EXPECT_TRUE(SetCurrentDirectoryA(directory.c_str())) << directory;
  }
  ~CWorkingDirectory() { SetCurrentDirectoryA(m_previous.c_str()); }

private:
  std::string m_previous;
};

// GetModuleHandleA takes no reference, so asking does not itself keep the library loaded.
bool IsLoaded(const std::string& path) { return GetModuleHandleA(path.c_str()) != nullptr; }

TEST(AddOnLibrary, ReleasedAfterUseIsStartedAndStoppedPerUseAndItsRecordsAreCopied) {
  CAddOnRegistry registry;
  std::string path = AddOnPath("full");
  std::vector<AddOnEntry> entries = {{"Printer", "GetSingle", "one record", "", "1"}};
  registry.AddLibrary("LIB", path.c_str(), entries);
  CCollectingModule module;

  SysInfoResult* header = module.CheckOld(kPrinter);
  ASSERT_NE(header, nullptr);

  // None of the entries has a kept class, so the registration pass unloads the library again
  // before it logs its END line.
  ExpectLinesFrom(LineIndex("LoadExDLLs - START"),
                  Concat({{"LoadExDLLs - START"}, RegistrationLines(path, entries), LoadLines(path),
                          UnloadLines(path), {"LoadExDLLs - END"}}));
  EXPECT_FALSE(IsLoaded(path));
  for (const char* call : {"StartDLL", "SetCTEntryPoint", "GetExtDLLVersion", "StopDLL"}) {
    EXPECT_EQ(ProbeCount("full", call), 2) << call << ": once at registration, once for the entry";
  }
  // Registration starts the library but calls none of its entries, so this one call comes from the
  // collection.
  EXPECT_EQ(ProbeCount("full", "GetSingle"), 1);
  // SetCTEntryPoint got the module's own exports, in the order of the contract.
  std::string services;
  for (const char* name : {"SMBIOSGetStaticInfo", "SMBIOSGetStaticInfoHandle", "SMBIOSGetVersion",
                           "_Z10WMIGetInfoPKcS0_P12CStringArray", "_Z13WMIGetVersionPiS_S_S_P11HINSTANCE__",
                           "_Z15GetOVDependInfommPmPci"}) {
    void* address = reinterpret_cast<void*>(module.Module().Proc(name));
    ASSERT_NE(address, nullptr) << name;
    // The addresses are joined with one blank between them, so the comparison below checks their
    // order as well as their values.
    services += (services.empty() ? "" : " ") + ProbeHex(address);
  }
  EXPECT_EQ(ProbeText("full", "Services"), services);

  // The library is gone; the copy lives in the module.
  std::vector<const SysInfoItem*> items = Chain(header, kPrinterChain);
  ASSERT_EQ(items.size(), 1u);
  const CSysInfoData* record = items[0]->record;
  // Just the address is compared: the library's own record went away with the library and must not
  // be read here.
  EXPECT_NE(record, ProbeRecord("full", "GetSingle"));
  EXPECT_STREQ(record->name, "single");
  EXPECT_STREQ(record->value, "1");
  // The order value "1" goes into the top byte and the record keeps its low 24 bits: 1 << 24 |
  // 0x00ABCDEF is 0x01ABCDEF.
  EXPECT_EQ(record->attributes, 0x01ABCDEFu);
  ASSERT_EQ(record->children.GetCount(), 1);
  EXPECT_STREQ(static_cast<const CSysInfoData*>(record->children.GetHead())->name, "kid");

  RecordingParent::Reset();
  EXPECT_EQ(module.Clear(), ZEP_STATUS_SUCCESS);
  // The library was already freed after its entry ran, so no unload lines stand between the
  // attempt and the total, and StopDLL stays at 2. A listed library counts in the total all the
  // same.
  ExpectLinesFrom(LineIndex("UnloadExDlls....."),
                  {"UnloadExDlls.....", "Trying to unload " + path, "Total 1 DLL(s) was unloaded!"});
  EXPECT_EQ(ProbeCount("full", "StopDLL"), 2);
}

TEST(AddOnLibrary, KeptLibraryStaysLoadedWithItsRecordsLinkedInPlaceUntilClear) {
  CAddOnRegistry registry;
  std::string path = AddOnPath("full");
  // The EventLog entry makes this a kept library, which also decides how the records of its
  // Printer entry are linked.
  registry.AddLibrary("LIB", path.c_str(), {{"EventLog", "GetSingle"}, {"Printer", "GetEnum3", "", "ENUM"}});
  CCollectingModule module;

  SysInfoResult* header = module.CheckOld(0x80080000 | kPrinter);
  ASSERT_NE(header, nullptr);
  EXPECT_TRUE(IsLoaded(path));
  // One start serves the registration and both entries, because the library is not unloaded in
  // between.
  EXPECT_EQ(ProbeCount("full", "StartDLL"), 1);
  EXPECT_EQ(ProbeCount("full", "StopDLL"), 0);
  EXPECT_EQ(ProbeText("full", "GetExtDLLVersionDir"), ProbeText("full", "StartDLLDir"));

  std::vector<const SysInfoItem*> eventLog = Chain(header, 3);
  ASSERT_EQ(eventLog.size(), 1u);
  EXPECT_EQ(eventLog[0]->record, ProbeRecord("full", "GetSingle"));
  EXPECT_EQ(eventLog[0]->record->attributes, 0x80ABCDEFu);  // default order 128
  const CSysInfoData* container = ProbeRecord("full", "GetEnum3");
  ASSERT_NE(container, nullptr);
  std::vector<const SysInfoItem*> printer = Chain(header, kPrinterChain);
  ASSERT_EQ(printer.size(), 3u);
  // The chain and the container's child list are walked in step, comparing addresses. The size
  // check above comes first because GetNext must not be called past the third child.
  POSITION pos = container->children.GetHeadPosition();
  for (const SysInfoItem* item : printer) EXPECT_EQ(item->record, container->children.GetNext(pos));

  RecordingParent::Reset();
  EXPECT_EQ(module.Clear(), ZEP_STATUS_SUCCESS);
  ExpectLinesFrom(LineIndex("UnloadExDlls....."),
                  Concat({{"UnloadExDlls.....", "Trying to unload " + path}, UnloadLines(path),
                          {"Total 1 DLL(s) was unloaded!"}}));
  EXPECT_FALSE(IsLoaded(path));
  EXPECT_EQ(ProbeCount("full", "StopDLL"), 1);
}

// Each library lacks one export of the contract; it loads all the same.
TEST(AddOnLibrary, MissingExportsAreLoggedAndTheLibraryStillServes) {
  // A leading "~" marks an expected line as a regular expression, needed here because handles and
  // entry points differ from run to run. Lines without it are literal text.
  const std::string kHandle = "~  HANDLE: 0x[0-9A-F]{8}";
  const std::vector<std::string> kStarted = {"~  StartDLL Entry Point : 0x[0-9A-F]{8}", "    CALL STARTDLL...",
                                             "    RETURNED..."};
  struct Row {
    const char* variant;
    std::vector<std::string> afterHandle;  // LoadExDll's lines between the handle and "  LOAD SUCCESS!!"
  };
  // The rows follow the order in which the exports are looked up: without StartDLL its call lines
  // are absent, while the other two errors come after StartDLL has returned. A missing StopDLL
  // leaves no trace at load time, so that row is examined again at unload.
  const Row rows[] = {
      {"nostart", {"ERROR:Can not get entrypoint ; StartDLL"}},
      {"noset", Concat({kStarted, {"ERROR:Can not get entrypoint ; SetCTEntryPoint"}})},
      {"noversion", Concat({kStarted, {"ERROR:Can not get entrypoint ; GetExtDLLVersion"}})},
      {"nostop", kStarted},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.variant);
    CAddOnRegistry registry;
    std::string path = AddOnPath(row.variant);
    registry.AddLibrary("LIB", path.c_str(), {{"Printer", "GetSingle"}});
    CCollectingModule module;

    SysInfoResult* header = module.CheckOld(kPrinter);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(Chain(header, kPrinterChain).size(), 1u);
    EXPECT_FALSE(IsLoaded(path));
    // The name is the third line of the load block, after the rule and the title, so the block
    // starts two lines earlier.
    ExpectLinesFrom(LineIndex(" DLL NAME : " + path) - 2,
                    Concat({{kEquals78, "                              LOAD EX. INFO DLL", " DLL NAME : " + path, kHandle},
                            row.afterHandle,
                            {"  LOAD SUCCESS!!", kEquals78}}));
    if (std::string(row.variant) == "nostop") {
      size_t at = LineIndex("    TRY TO UNLOAD LIBRALY...");
      ASSERT_GT(at, 0u);
      // rfind with position 0 tests for a prefix. The handle line directly before the unload
      // attempt shows that no lines of a StopDLL call come between them.
      EXPECT_EQ(RecordingParent::Lines()[at - 1].rfind("    HANDLE = ", 0), 0u) << RecordingParent::Dump();
    }
    // SetCTEntryPoint is what hands the library its services, so the text is empty for the variant
    // without that export and for no other.
    EXPECT_EQ(ProbeText(row.variant, "Services").empty(), std::string(row.variant) == "noset");
  }
}

// A library stays loaded exactly when one of its entries names a kept category, byte for byte.
TEST(AddOnLibrary, KeptCategoriesDecideWhetherTheLibraryStaysLoaded) {
  const struct {
    const char* entryClass;
    bool kept;
  } rows[] = {{"SystemFile", true}, {"Registry", true}, {"EventLog", true}, {"CfgFile", true},
              {"eventlog", false}, {"EventLog ", false}, {"Printer", false},  {"", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.entryClass);
    CAddOnRegistry registry;
    std::string path = AddOnPath("full");
    // The Printer entry is the same in each row and is not a kept class, so the second entry alone
    // decides the outcome.
    registry.AddLibrary("LIB", path.c_str(), {{"Printer", "GetSingle"}, {row.entryClass, "GetSingle"}});
    CCollectingModule module;

    // A mask of 0 collects no category, so the start and stop counts below come from registration
    // alone.
    ASSERT_NE(module.CheckOld(0), nullptr);
    EXPECT_EQ(IsLoaded(path), row.kept);
    EXPECT_EQ(ProbeCount("full", "StartDLL"), 1);
    EXPECT_EQ(ProbeCount("full", "StopDLL"), row.kept ? 0 : 1);
    EXPECT_EQ(module.Clear(), ZEP_STATUS_SUCCESS);
    EXPECT_FALSE(IsLoaded(path));
    // The total is one stop either way: a released library was stopped at registration and Clear
    // does not stop it again, while a kept one is stopped by Clear.
    EXPECT_EQ(ProbeCount("full", "StopDLL"), 1);
  }
}

// The start calls run in the folder of "DLLName" when it has one; the directory from before is
// current again after every load, and StopDLL runs in it.
TEST(AddOnLibrary, StartCallsRunInTheLibraryFolderAndTheCurrentDirectoryComesBack) {
  const std::string bin = TestBinDir();
  // TestBinDir ends in a backslash, which is cut off because the directories the library reports
  // have none.
  const std::string binFolder = bin.substr(0, bin.size() - 1);
  const std::string kCurrent = "C:\\windows";
  // The only backslash of "\fx_rooted.dll" is its first character, so there is no folder text
  // before it and the start calls stay in the current directory. The copy reports to the same
  // "full" probe.
  const std::string rooted = "C:\\fx_rooted.dll";
  ASSERT_TRUE(CopyFileA(AddOnPath("full").c_str(), rooted.c_str(), FALSE));
  const struct {
    const char* label;
    std::string dllName;
    std::string startFolder;
  } rows[] = {
      {"full path", AddOnPath("full"), binFolder},
      {"bare name", "fx_addon_full.dll", kCurrent},
      {"only a leading backslash", "\\fx_rooted.dll", kCurrent},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    CAddOnRegistry registry;
    registry.AddLibrary("LIB", row.dllName.c_str(), {{"Printer", "GetSingle"}});
    CCollectingModule module;
    // Declared after the module and so destroyed before it: the old directory is current again
    // when the module goes away.
    CWorkingDirectory current(kCurrent);

    SysInfoResult* header = module.CheckOld(kPrinter);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(Chain(header, kPrinterChain).size(), 1u);
    EXPECT_EQ(ProbeCount("full", "StartDLL"), 2);
    for (const char* call : {"StartDLLDir", "SetCTEntryPointDir", "GetExtDLLVersionDir"}) {
      EXPECT_STRCASEEQ(ProbeText("full", call).c_str(), row.startFolder.c_str()) << call;
    }
    // Even for the full path, whose start calls ran in the library folder, the stop call sees the
    // directory from before.
    EXPECT_STRCASEEQ(ProbeText("full", "StopDLLDir").c_str(), kCurrent.c_str());
    EXPECT_STRCASEEQ(CurrentDirectory().c_str(), kCurrent.c_str());
  }
  EXPECT_TRUE(DeleteFileA(rooted.c_str()));
}

// A library that does not load is logged with the loader's code and not listed.
TEST(AddOnLibrary, LibraryThatDoesNotLoadIsNotListed) {
  // Code 126 is the loader's "module not found". Without a DLLName value the name is empty, so the
  // full stop follows "DLL " directly, and the pattern accepts whatever number the loader gives.
  const struct {
    const char* label;
    const char* dllName;
    std::string errorLine;
  } rows[] = {
      {"missing file", "fx_not_there.dll", "Load Error:System Information DLL fx_not_there.dll. CODE = 126"},
      {"no DLLName value", nullptr, "~Load Error:System Information DLL \\. CODE = [0-9]+"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    CAddOnRegistry registry;
    registry.AddLibrary("LIB", row.dllName, {{"EventLog", "GetSingle"}});
    CCollectingModule module;

    ASSERT_NE(module.CheckOld(0x80080000), nullptr);
    std::string name = row.dllName ? row.dllName : "";
    ExpectLinesFrom(LineIndex(" DLL NAME : " + name) - 2,
                    {kEquals78, "                              LOAD EX. INFO DLL", " DLL NAME : " + name,
                     "  HANDLE: 0x00000000", row.errorLine, kEquals78, "LoadExDLLs - END"});
    // The mask selects EventLog, so a listed library would have its entry class logged here.
    EXPECT_EQ(RecordingParent::Find("  Entry Class : EventLog"), -1) << "an unlisted library has no entries";
    RecordingParent::Reset();
    module.Clear();
    LineIndex("Total 0 DLL(s) was unloaded!");
  }
}

// Values are text whatever their type; a missing value, or one whose text does not end within
// 1024 bytes, takes its default.
TEST(AddOnLibrary, RegistryValuesTakeTheirDefaultsWhenMissingOrTooLong) {
  CAddOnRegistry registry;
  std::string path = AddOnPath("full");
  // With its terminator this text takes exactly 1024 bytes and is kept; one character more takes
  // 1025 and gives way to the default.
  std::string fits(1023, 'd');
  std::string tooLong(1024, 'd');
  registry.AddLibrary("LIB", path.c_str(),
                      {{"Printer", "GetSingle", fits.c_str(), "", nullptr},
                       {"Printer", "GetSingle", tooLong.c_str(), "", "7"},
                       {"Printer", "GetSingle", nullptr, nullptr, nullptr}});
  CTestRegistryKey binary(std::string(kAddOnInfoKey) + "\\LIB\\E03");
  binary.SetString("EntryClass", "Printer");
  // The nine characters are stored without a terminator, yet the text ends within the limit and is
  // read as "GetSingle".
  binary.SetBinary("EntryName", "GetSingle", 9);  // stored without a terminator
  // These 1024 bytes hold no terminator within the limit, so the order falls back to 128 rather
  // than being read as a large number.
  binary.SetBinary("EntryOrder", std::string(1024, '9').data(), 1024);
  CCollectingModule module;

  SysInfoResult* header = module.CheckOld(kPrinter);
  ASSERT_NE(header, nullptr);
  ExpectLinesFrom(LineIndex("LoadExDLLs - START") + 1,
                  RegistrationLines(path, {{"Printer", "GetSingle", fits.c_str(), "", "128"},
                                           {"Printer", "GetSingle", "", "", "7"},
                                           {"Printer", "GetSingle", "", "", "128"},
                                           {"Printer", "GetSingle", "", "", "128"}}));
  EXPECT_EQ(Chain(header, kPrinterChain).size(), 4u);
}

TEST(AddOnLibrary, WithoutTheAddOnInfoKeyNothingIsRegistered) {
  CTestRegistryKey addOns(kAddOnInfoKey);
  addOns.Remove();
  CCollectingModule module;

  // All mask bits are set, so the empty chains below come from the missing key and not from an
  // unselected category.
  SysInfoResult* header = module.CheckOld(0xFFFFFFFF);
  ASSERT_NE(header, nullptr);
  size_t start = LineIndex("LoadExDLLs - START");
  ExpectLinesFrom(start, {"LoadExDLLs - START", "LoadExDLLs - END"});
  for (int i = 0; i < kSysInfoCategoryCount; ++i) EXPECT_EQ(header->categories[i], nullptr);
}

}  // namespace
