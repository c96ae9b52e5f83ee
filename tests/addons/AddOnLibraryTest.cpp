// The sample add-on libraries driven directly through the add-on contract, as the module does:
// load, StartDLL, SetCTEntryPoint, GetExtDLLVersion, entry procedures, StopDLL, release.
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "addons/RecordChecks.h"
#include "addons/SampleRegistration.h"
#include "addons/TestSmbios.h"
#include "veldrask/AddOn.h"
#include "veldrask/win32/WinApi.h"

namespace {

// Each library must export these four besides its entry procedures.
const char* const kContractExports[] = {"StartDLL", "SetCTEntryPoint", "GetExtDLLVersion", "StopDLL"};
const char* const kCategoryNames[] = {"Windows", "Computer", "SystemFile", "EventLog", "Registry",
                                      "Printer", "Disk",     "Display",    "Network",  "Modem",
                                      "Application", "CfgFile", "Others"};

// What the test's SMBIOS service answers: one structure per type, or nothing.
std::vector<uint8_t> g_biosStructure;
// An empty vector means that the service has no such structure.
std::vector<uint8_t> g_systemStructure;

// Gives null for a type other than 0 and 1, an index above 0 or an empty structure. Otherwise the
// pointer leads into the vector itself, so the vectors must not change while a started library may
// still read them.
void* TestSmbiosGetStaticInfo(unsigned int type, unsigned int index) {
  std::vector<uint8_t>* structure = type == 0 ? &g_biosStructure : type == 1 ? &g_systemStructure : nullptr;
  return structure != nullptr && index == 0 && !structure->empty() ? structure->data() : nullptr;
}

int TestSmbiosGetVersion(unsigned char* major, unsigned char* minor) {
  // Without a BIOS structure the service reports failure and leaves both outputs untouched, so one
  // empty vector also takes away the version.
  if (g_biosStructure.empty()) return 0;
  *major = 2;
  *minor = 8;
  return 1;
}

// One add-on library, loaded and started as the module does it, stopped and freed at the end.
class CStartedAddOn {
public:
  // A library that cannot be loaded leaves m_module null; the rest is then skipped, and IsLoaded
  // tells the test.
  CStartedAddOn(const std::string& dllName, bool withServices) : m_module(LoadLibraryA(dllName.c_str())) {
    if (m_module == nullptr) return;
    Proc<PFN_StartDLL>("StartDLL")();
    // Only the first and third of the six slots are ever filled. Without services all six are
    // null, and the library has to cope with that.
    Proc<PFN_SetCTEntryPoint>("SetCTEntryPoint")(withServices ? TestSmbiosGetStaticInfo : nullptr, nullptr,
                                                  withServices ? TestSmbiosGetVersion : nullptr, nullptr, nullptr,
                                                  nullptr);
    const char* version = Proc<PFN_GetExtDLLVersion>("GetExtDLLVersion")();
    // Copied, so that the text does not depend on the library's memory; a null answer becomes the
    // empty string.
    m_version = version ? version : "";
  }
  ~CStartedAddOn() {
    if (m_module == nullptr) return;
    // StopDLL has to run while the library is still mapped. Records obtained through Call must not
    // be used after this point.
    Proc<PFN_StopDLL>("StopDLL")();
    FreeLibrary(m_module);
  }
  // A copy would stop and free the same library a second time.
  CStartedAddOn(const CStartedAddOn&) = delete;
  CStartedAddOn& operator=(const CStartedAddOn&) = delete;

  bool IsLoaded() const { return m_module != nullptr; }
  const std::string& Version() const { return m_version; }
  FARPROC Export(const char* name) const { return GetProcAddress(m_module, name); }
  // Needs a loaded library that exports entryName, because the pointer is called without a test.
  CSysInfoData* Call(const std::string& entryName) const { return Proc<ExInfoProc>(entryName.c_str())(); }

private:
  template <typename F>
  F Proc(const char* name) const {
    return reinterpret_cast<F>(GetProcAddress(m_module, name));
  }
  HMODULE m_module;
  std::string m_version;
};

class AddOnLibrary : public ::testing::Test {
protected:
  void SetUp() override {
    // The structures are globals and outlast a test, so each test starts without SMBIOS data.
    g_biosStructure.clear();
    g_systemStructure.clear();
  }
  CSampleRegistration m_registration;
};

TEST_F(AddOnLibrary, RegistrationGivesOneEntryPerCategoryWithItsExports) {
  std::vector<SampleEntry> entries = RegisteredEntries();
  // A multiset keeps duplicates, so a category registered twice counts 2 and fails; a plain set
  // would hide it.
  std::multiset<std::string> classes;
  for (const SampleEntry& entry : entries) classes.insert(entry.entryClass);
  for (const char* category : kCategoryNames) EXPECT_EQ(classes.count(category), 1u) << category;
  // Together with the loop above this also rules out entries of an unknown class: 13 categories
  // once each leave no room for another.
  EXPECT_EQ(entries.size(), 13u);

  for (const SampleEntry& entry : entries) {
    SCOPED_TRACE(entry.entryName);
    CStartedAddOn addOn(entry.dllName, false);
    ASSERT_TRUE(addOn.IsLoaded()) << entry.dllName;
    for (const char* name : kContractExports) EXPECT_NE(addOn.Export(name), nullptr) << name;
    EXPECT_NE(addOn.Export(entry.entryName.c_str()), nullptr);
    EXPECT_EQ(addOn.Version(), "1.0.0.0");
    EXPECT_FALSE(entry.entryDescription.empty());
    // The order has to fit into one byte, because collected records carry it in the top 8 bits of
    // their attributes.
    EXPECT_GE(entry.entryOrder, 0);
    EXPECT_LE(entry.entryOrder, 255);
  }
}

TEST_F(AddOnLibrary, EveryEntryReturnsAWellFormedTree) {
  for (const SampleEntry& entry : RegisteredEntries()) {
    SCOPED_TRACE(entry.entryName);
    CStartedAddOn addOn(entry.dllName, false);
    ASSERT_TRUE(addOn.IsLoaded());
    const CSysInfoData* first = addOn.Call(entry.entryName);
    // The first tree is checked only after this second call, which would spoil it if the library
    // reused its records.
    const CSysInfoData* second = addOn.Call(entry.entryName);
    // The earlier result stays valid while the library is started.
    EXPECT_EQ(TreeFault(first), "");
    EXPECT_EQ(TreeFault(second), "");
    // Only an ENUM entry returns a container whose children are results in their own right, so the
    // check below applies to those alone.
    if (entry.entryType != "ENUM") continue;
    for (const CSysInfoData* result : ChildrenOf(first)) {
      EXPECT_FALSE(result->name.IsEmpty() && result->value.IsEmpty() && result->children.GetCount() == 1)
          << "an empty single-child wrapper would be replaced by its child when copied";
    }
  }
}

struct SmbiosCase {
  const char* label;
  bool withServices;
  // Functions instead of ready data, so each case builds its own structure just before it runs.
  std::vector<uint8_t> (*bios)();
  std::vector<uint8_t> (*system)();
  // This and the next two are the texts that the entry is expected to report.
  std::string biosValue;
  std::string systemValue;
  std::string smbiosVersion;
};

// Stands for a service that is there but finds nothing.
std::vector<uint8_t> None() { return {}; }

TEST_F(AddOnLibrary, ComputerEntryTakesMakerAndModelFromTheSmbiosService) {
  const std::string maker = std::string(kTestMaker) + " " + kTestModel;
  // The rows keep two kinds of absence apart: "not available" when no structure could be had at
  // all, and "not set" when the structure is there but its text is missing or blank.
  const SmbiosCase cases[] = {
      {"service answers", true, TestBiosStructure, TestSystemStructure, kTestBiosVendor, maker, "2.8"},
      {"no service handed over", false, TestBiosStructure, TestSystemStructure, "not available", "not available",
       "not available"},
      {"service finds nothing", true, None, None, "not available", "not available", "not available"},
      {"strings missing", true, DamagedBiosStructure, TestSystemStructure, "not set", maker, "2.8"},
      {"strings not set", true, TestBiosStructure, BlankSystemStructure, kTestBiosVendor, "not set", "2.8"},
  };
  SampleEntry computer = EntryOfClass("Computer");
  for (const SmbiosCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Both are set before the library starts. The one from the previous case was stopped at the
    // end of its round, so nothing reads the vectors while they are replaced.
    g_biosStructure = c.bios();
    g_systemStructure = c.system();
    CStartedAddOn addOn(computer.dllName, c.withServices);
    const CSysInfoData* record = addOn.Call(computer.entryName);
    ASSERT_EQ(TreeFault(record), "");
    const CSysInfoData* bios = ChildNamed(record, "BIOS");
    const CSysInfoData* system = ChildNamed(record, "System");
    ASSERT_NE(bios, nullptr);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(std::string(bios->value), c.biosValue);
    EXPECT_EQ(std::string(system->value), c.systemValue);
    EXPECT_EQ(ChildValue(record, "SMBIOS version"), c.smbiosVersion);
    // The details exist only where real strings were served. In the row "strings missing", for
    // example, the System details are checked and the BIOS details are not.
    if (c.systemValue == maker) {
      EXPECT_EQ(ChildValue(system, "Manufacturer"), kTestMaker);
      EXPECT_EQ(ChildValue(system, "Product name"), kTestModel);
    }
    if (c.biosValue == kTestBiosVendor) {
      EXPECT_EQ(ChildValue(bios, "Version"), kTestBiosVersion);
      EXPECT_EQ(ChildValue(bios, "Release date"), kTestBiosDate);
    }
    // An entry without data has to say why.
    if (c.biosValue == "not available") {
      EXPECT_NE(ChildNamed(bios, "Reason"), nullptr);
    }
  }
}

// SampleDevInfo is released after each use, so it is loaded once per category it serves: it
// loads the printing and IP helper libraries, which set themselves up at every load, only in the
// entries that use them, and frees them again before they return.
TEST_F(AddOnLibrary, DevInfoLoadsThePrintingAndIpHelperLibrariesOnlyInItsEntries) {
  const char* const libraries[] = {"winspool.drv", "iphlpapi.dll"};
  // If something else had already loaded one of these, the later checks would say nothing about
  // the add-on, so the test stops here.
  for (const char* library : libraries) ASSERT_EQ(GetModuleHandleA(library), nullptr) << library;
  SampleEntry printer = EntryOfClass("Printer");
  SampleEntry network = EntryOfClass("Network");
  // One library serves both classes, so the single instance below can run both entries.
  ASSERT_EQ(printer.dllName, network.dllName);
  CStartedAddOn addOn(printer.dllName, false);
  ASSERT_TRUE(addOn.IsLoaded());
  for (const char* library : libraries) EXPECT_EQ(GetModuleHandleA(library), nullptr) << library << " at load";

  const CSysInfoData* printers = addOn.Call(printer.entryName);
  ASSERT_EQ(TreeFault(printers), "");
  EXPECT_NE(std::string(printers->value), "not available") << "the entry found the printing library";
  // The result of the first call is not needed any more, but both entries have to run before the
  // final check.
  const CSysInfoData* adapters = ChildNamed(addOn.Call(network.entryName), "Adapters");
  ASSERT_NE(adapters, nullptr);
  EXPECT_NE(std::string(adapters->value), "not available") << "the entry found the IP helper library";
  for (const char* library : libraries) {
    // A null handle shows that each load inside the entries was matched by a release.
    EXPECT_EQ(GetModuleHandleA(library), nullptr) << library << " after the entries";
  }
}

TEST_F(AddOnLibrary, ApplicationEntryListsAProgramOfTheUninstallKey) {
  CTestRegistryKey program("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VeldraskSampleTest");
  program.SetString("DisplayName", "VELDRASK sample test program");
  program.SetString("DisplayVersion", "1.2.3");
  program.SetString("Publisher", "Test publisher");
  // This key has no DisplayName, so the entry must leave it out.
  CTestRegistryKey part("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VeldraskSampleTestPart");
  part.SetString("Publisher", "no display name: part of another program");

  SampleEntry application = EntryOfClass("Application");
  CStartedAddOn addOn(application.dllName, false);
  const CSysInfoData* container = addOn.Call(application.entryName);
  ASSERT_EQ(TreeFault(container), "");
  const CSysInfoData* found = ChildNamed(container, "VELDRASK sample test program");
  ASSERT_NE(found, nullptr);
  // The program's version is the value of its record, while the publisher is a child.
  EXPECT_EQ(std::string(found->value), "1.2.3");
  EXPECT_EQ(ChildValue(found, "Publisher"), "Test publisher");
  for (const CSysInfoData* program : ChildrenOf(container)) {
    // The key left out has no display name to search for, so its publisher text serves as the
    // mark.
    EXPECT_EQ(ChildValue(program, "Publisher").find("no display name"), std::string::npos);
  }
}

TEST_F(AddOnLibrary, RegistryEntryCopiesTheRunKeysWithTheirSubkeys) {
  // The values sit one level below Run, so they turn up only if the copy goes down into subkeys.
  CTestRegistryKey key("Software\\Microsoft\\Windows\\CurrentVersion\\Run\\VeldraskSampleTest");
  key.SetString("Starter", "C:\\Tools\\starter.exe /quiet");
  key.SetDword("Delay", 30);

  SampleEntry registry = EntryOfClass("Registry");
  CStartedAddOn addOn(registry.dllName, false);
  const CSysInfoData* copy = addOn.Call(registry.entryName);
  ASSERT_EQ(TreeFault(copy), "");
  // The copied key appears as a child named by its full path, root included.
  const CSysInfoData* run =
      ChildNamed(copy, "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
  ASSERT_NE(run, nullptr);
  const CSysInfoData* subkey = ChildNamed(run, "VeldraskSampleTest");
  ASSERT_NE(subkey, nullptr);
  EXPECT_EQ(ChildValue(subkey, "Starter"), "C:\\Tools\\starter.exe /quiet");
  // A DWORD is shown as decimal text, so 30 must not come out as 0x1E.
  EXPECT_EQ(ChildValue(subkey, "Delay"), "30");
}

}  // namespace
