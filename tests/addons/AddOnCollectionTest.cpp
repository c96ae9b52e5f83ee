// Old-style collections through the module over the sample add-on libraries as samples.reg
// registers them: every category's chain, its trees, and checks of the real data against the
// system's own answers.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "addons/RecordChecks.h"
#include "addons/SampleRegistration.h"
#include "addons/TestSmbios.h"
#include "support/ModuleUnderTest.h"
#include "support/RecordingParent.h"
#include "veldrask/SysInfoResult.h"

namespace {

// A key of the test's own, so that the check of the program list does not depend on what is
// installed on the machine.
const char kUninstallTestKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VeldraskCollectionTest";
const char kTestProgram[] = "VELDRASK collection test program";
// The libraries that are released after each use, and the one that stays loaded.
const char* const kReleasedLibraries[] = {"SampleOsInfo.dll", "SampleDevInfo.dll", "SampleAppInfo.dll"};
const char kKeptLibrary[] = "SampleSysInfo.dll";

// Held at file level because AnswerMorlapex hands out addresses inside them, which must stay valid
// after it has returned.
std::vector<uint8_t> g_bios = TestBiosStructure();
std::vector<uint8_t> g_system = TestSystemStructure();

// The parent entry's MORLAPEX: answers SMBIOS requests from the test's own structures and leaves
// every other request (progress reports among them) unanswered.
int AnswerMorlapex(CCommandPacket* wrapper, CCommandPacket* reply) {
  // The outer packet is only an envelope: its value holds the address of the inner packet, which
  // names the service and the command.
  const CCommandPacket* inner = reinterpret_cast<const CCommandPacket*>(wrapper->value);
  if (inner == nullptr || strcmp(inner->target, "MORLAPEX") != 0 || inner->command != ZEP_CMD_MORLAPEX_SMBIOS) return 0;
  // Bits 16 to 23 hold the structure type and the low 16 bits its index, so 0x00010000 asks for
  // type 1, index 0. The shift binds tighter than the mask and is done first.
  uint32_t type = static_cast<uint32_t>(inner->value) >> 16 & 0xFF;
  uint32_t index = static_cast<uint32_t>(inner->value) & 0xFFFF;
  // The inner status says what is asked for: 1 the SMBIOS version, 2 the address of a structure.
  // Only index 0 of types 0 and 1 exists here; other requests get NOT_FOUND.
  if (inner->status == 1) {
    FillReply(reply, ZEP_STATUS_SUCCESS, 0x00020008, nullptr, 0, "MORLAPEX");
  } else if (inner->status == 2 && index == 0 && (type == 0 || type == 1)) {
    FillReply(reply, ZEP_STATUS_SUCCESS, reinterpret_cast<uintptr_t>(type == 0 ? g_bios.data() : g_system.data()),
              nullptr, 0, "MORLAPEX");
  } else {
    FillReply(reply, ZEP_STATUS_NOT_FOUND, 0, nullptr, 0, "MORLAPEX");
  }
  return reply->status;
}

// Joins the class bits from the category table itself, so a category added there is collected
// without a change here.
uint32_t AllCategories() {
  uint32_t mask = 0;
  for (const SysInfoCategory& category : kSysInfoCategories) mask |= category.classId;
  return mask;
}

// The index is the category's position in kSysInfoCategories, for example 0 for Windows, 1 for
// Computer and 12 for Others. An empty chain gives null, which the callers assert against.
const CSysInfoData* FirstRecordOf(const SysInfoResult* header, int index) {
  std::vector<const SysInfoItem*> items = ChainOf(header, index);
  return items.empty() ? nullptr : items.front()->record;
}

// The Disk entry's record of the drive with that root, or null.
const CSysInfoData* DiskRecordOf(const SysInfoResult* header, const char* root) {
  for (const SysInfoItem* item : ChainOf(header, 6)) {
    if (item->record->name == root) return item->record;
  }
  return nullptr;
}

// Disk sizes need all 64 bits. Text that does not start with a number gives 0, so a worded answer
// fails the comparison with a real size.
uint64_t Number(const std::string& text) { return strtoull(text.c_str(), nullptr, 10); }

// Environment variables set in the test's own process for one test; each gets back the value
// it had (or its absence) afterwards.
class CTestEnvironment {
public:
  CTestEnvironment() = default;
  ~CTestEnvironment() {
    // Values are put back in the order they were saved, so a name may be set only once per object:
    // with two saves, the later one, holding the test's own first value, would win.
    for (const Saved& saved : m_saved) {
      // A null value removes the variable, which is how one that did not exist before goes away
      // again.
      SetEnvironmentVariableA(saved.name.c_str(), saved.existed ? saved.value.c_str() : nullptr);
    }
  }
  CTestEnvironment(const CTestEnvironment&) = delete;
  CTestEnvironment& operator=(const CTestEnvironment&) = delete;

  bool Set(const char* name, const std::string& value) {
    char before[32767];
    DWORD n = GetEnvironmentVariableA(name, before, sizeof(before));
    // The length is 0 when the variable is missing, and at least the buffer size when the value
    // does not fit. Neither counts as existing, and in the second case nothing is taken from the
    // buffer.
    m_saved.push_back({name, n > 0 && n < sizeof(before), std::string(before, n < sizeof(before) ? n : 0)});
    return SetEnvironmentVariableA(name, value.c_str()) != FALSE;
  }

private:
  struct Saved {
    std::string name;
    bool existed;
    std::string value;
  };
  std::vector<Saved> m_saved;
};

// Environment variables for the Others entry: whether the name looks secret, so that its value
// must be hidden.
struct EnvironmentCase {
  const char* label;
  const char* name;
  bool hidden;
};
// The rows cover both sides of the rule: some fragments hide a value wherever they stand and in
// either letter case, while _KEY does so only at the end. The last three rows must stay visible;
// MONKEY ends in KEY without the underscore, so a looser comparison would fail on it.
const EnvironmentCase kEnvironmentCases[] = {
    {"contains TOKEN", "VELDRASK_TEST_API_TOKEN", true},
    {"contains token in small letters", "veldrask_test_github_token", true},
    {"contains SECRET in mixed case", "VeldraskTestClientSecretValue", true},
    {"contains PASSWORD", "VELDRASK_TEST_DB_PASSWORD", true},
    {"contains PASSWD", "VELDRASK_TEST_PASSWD_FILE", true},
    {"contains CREDENTIAL", "VELDRASK_TEST_CREDENTIALS", true},
    {"contains APIKEY", "VELDRASK_TEST_MAPS_APIKEY_2", true},
    {"contains API_KEY", "VELDRASK_TEST_API_KEY_FILE", true},
    {"ends in _KEY", "VELDRASK_TEST_SSH_PRIVATE_KEY", true},
    {"ends in _key", "veldrask_test_access_key", true},
    {"KEY not after an underscore", "VELDRASK_TEST_MONKEY", false},
    {"_KEY not at the end", "VELDRASK_TEST_KEY_PATH", false},
    {"nothing secret", "VELDRASK_TEST_COLOUR", false},
};

class AddOnCollection : public ::testing::Test {
protected:
  void SetUp() override {
    m_program.SetString("DisplayName", kTestProgram);
    RecordingParent::Reset();
    RecordingParent::SetHandler(AnswerMorlapex);
    m_module.SetParentEntry(RecordingParent::Entry);
    CCommandPacket reply;
    // A fatal failure here makes gtest skip the test body, while TearDown still runs.
    ASSERT_EQ(m_module.Command(ZEP_CMD_INIT, &reply), 0);
  }
  void TearDown() override {
    CCommandPacket reply;
    // The results are ignored, since a test may have sent CLEAR itself already.
    m_module.Command(ZEP_CMD_VELDRASK_CLEAR, &reply);
    m_module.Command(ZEP_CMD_FIN, &reply);
  }

  // An old-style CHECK of every category; the header, or null (the test has failed then).
  const SysInfoResult* Collect() {
    CCommandPacket reply;
    // EXPECT is used because the ASSERT macros need a function that returns void. That is why each
    // test asserts on the returned pointer before it reads through it.
    EXPECT_EQ(m_module.Command(ZEP_CMD_VELDRASK_CHECK, &reply, "VELDRASK", -1, AllCategories()), 0);
    EXPECT_EQ(reply.status, 0);
    // The reply carries the address of the module's own header, not a copy, so the tests only read
    // it.
    const SysInfoResult* header = reinterpret_cast<const SysInfoResult*>(reply.value);
    EXPECT_NE(header, nullptr) << RecordingParent::Dump();
    return header;
  }

  // Members are built from top to bottom and destroyed in reverse, so the registration and the
  // program key are there before the module and outlast it.
  CSampleRegistration m_registration;
  CTestRegistryKey m_program{kUninstallTestKey};
  CModuleUnderTest m_module;
};

TEST_F(AddOnCollection, EveryCategoryGetsWellFormedTreesFromItsEntry) {
  const SysInfoResult* header = Collect();
  ASSERT_NE(header, nullptr);
  // Compared with plain numbers instead of sizeof, so a change in the structure's layout shows up
  // here.
  EXPECT_EQ(header->size, 76u);
  EXPECT_EQ(header->classId, kSysInfoResultClassId);
  for (int i = 0; i < kSysInfoCategoryCount; ++i) {
    const SysInfoCategory& category = kSysInfoCategories[i];
    SCOPED_TRACE(category.name);
    SampleEntry entry = EntryOfClass(category.name);
    std::vector<const SysInfoItem*> items = ChainOf(header, i);
    EXPECT_FALSE(items.empty()) << "every sample entry reports something, if only that there is nothing";
    for (const SysInfoItem* item : items) {
      EXPECT_EQ(item->size, 28u);
      EXPECT_EQ(item->classId, category.classId);
      ASSERT_NE(item->record, nullptr);
      // The top byte of the attributes carries the entry's order: 0x05000000 stands for order 5.
      EXPECT_EQ(item->record->attributes >> 24, static_cast<uint32_t>(entry.entryOrder));
      EXPECT_EQ(TreeFault(item->record), "");
    }
  }
  std::vector<const SysInfoItem*> others = ChainOf(header, 12);
  // This has to be fatal, because the lines below index both items.
  ASSERT_EQ(others.size(), 2u) << "the ENUM container's two children, not the container";
  EXPECT_EQ(std::string(others[0]->record->name), "Environment");
  EXPECT_EQ(std::string(others[1]->record->name), "Processes");
  bool listed = false;
  for (const SysInfoItem* item : ChainOf(header, 10)) listed = listed || item->record->name == kTestProgram;
  EXPECT_TRUE(listed) << "the program of the test's Uninstall key";
}

TEST_F(AddOnCollection, WindowsVersionMatchesGetVersionExA) {
  const SysInfoResult* header = Collect();
  ASSERT_NE(header, nullptr);
  const CSysInfoData* windows = FirstRecordOf(header, 0);
  ASSERT_NE(windows, nullptr);
  OSVERSIONINFOA version = {};
  // The call fails unless the structure states its own size first.
  version.dwOSVersionInfoSize = sizeof(version);
  ASSERT_TRUE(GetVersionExA(&version));
  // The version text holds major and minor only, such as "5.1" for 5 and 1; the build number is a
  // child of its own.
  EXPECT_EQ(ChildValue(windows, "Version"),
            std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion));
  EXPECT_EQ(ChildValue(windows, "Build"), std::to_string(version.dwBuildNumber));
  char folder[MAX_PATH];
  GetWindowsDirectoryA(folder, MAX_PATH);
  EXPECT_EQ(ChildValue(windows, "Windows folder"), folder);
}

TEST_F(AddOnCollection, DiskSpaceMatchesGetDiskFreeSpaceExA) {
  const SysInfoResult* header = Collect();
  ASSERT_NE(header, nullptr);
  const CSysInfoData* drive = DiskRecordOf(header, "C:\\");
  ASSERT_NE(drive, nullptr) << "drive C:";
  // With disk quotas the caller's available bytes can be fewer than the free bytes of the whole
  // disk; the entry is compared with the latter.
  ULARGE_INTEGER available, total, free;
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &available, &total, &free));
  EXPECT_EQ(Number(ChildValue(drive, "Total bytes")), total.QuadPart);
  // Other programs write to the disk meanwhile: free space agrees within 1 GiB or 2 per cent.
  uint64_t margin = total.QuadPart / 50 > (1ull << 30) ? total.QuadPart / 50 : 1ull << 30;
  uint64_t reported = Number(ChildValue(drive, "Free bytes"));
  // Subtracts the smaller from the larger, because an unsigned difference would wrap round to a
  // huge number.
  uint64_t difference = reported > free.QuadPart ? reported - free.QuadPart : free.QuadPart - reported;
  // On a disk of 500 GiB the margin is 2 per cent, or 10 GiB; on one of 20 GiB that would be only
  // 0.4 GiB, so 1 GiB applies.
  EXPECT_LE(difference, margin) << "reported " << reported << ", now " << free.QuadPart;
}

// The entry asks the open root folder; the system's answer by path must be the same.
TEST_F(AddOnCollection, DiskVolumeMatchesGetVolumeInformationA) {
  const SysInfoResult* header = Collect();
  ASSERT_NE(header, nullptr);
  const CSysInfoData* drive = DiskRecordOf(header, "C:\\");
  ASSERT_NE(drive, nullptr) << "drive C:";
  char volumeName[MAX_PATH + 1] = "", fileSystem[MAX_PATH + 1] = "";
  DWORD serial = 0, maxComponent = 0, flags = 0;
  ASSERT_TRUE(GetVolumeInformationA("C:\\", volumeName, sizeof(volumeName), &serial, &maxComponent, &flags,
                                    fileSystem, sizeof(fileSystem)));
  // A drive without a label gives an empty string here, which the entry reports as "none".
  EXPECT_EQ(ChildValue(drive, "Volume name"), volumeName[0] ? volumeName : "none");
  EXPECT_EQ(ChildValue(drive, "File system"), fileSystem);
  // Exactly enough for "0x", eight digits and the terminator; a serial number of 0x1A2B is padded
  // to 0x00001A2B.
  char serialText[11];
  snprintf(serialText, sizeof(serialText), "0x%08lX", static_cast<unsigned long>(serial));
  EXPECT_EQ(ChildValue(drive, "Serial number"), serialText);
}

TEST_F(AddOnCollection, OthersHidesTheValuesOfNamesThatLookSecret) {
  CTestEnvironment environment;
  std::vector<std::string> values;
  for (const EnvironmentCase& row : kEnvironmentCases) {
    // The running number makes each value different, so one variable's value cannot pass for
    // another's. All are set before Collect, which is when the entry reads the environment.
    values.push_back("s3cr3t-" + std::to_string(values.size()) + "-value");
    ASSERT_TRUE(environment.Set(row.name, values.back())) << row.name;
  }
  const SysInfoResult* header = Collect();
  ASSERT_NE(header, nullptr);
  const CSysInfoData* variables = FirstRecordOf(header, 12);
  ASSERT_NE(variables, nullptr);
  ASSERT_EQ(std::string(variables->name), "Environment");
  for (size_t i = 0; i < std::size(kEnvironmentCases); ++i) {
    const EnvironmentCase& row = kEnvironmentCases[i];
    SCOPED_TRACE(row.label);
    EXPECT_EQ(ChildValue(variables, row.name), row.hidden ? "(hidden)" : values[i]);
  }
  // No hidden value shows anywhere else in the environment either.
  for (const CSysInfoData* variable : ChildrenOf(variables)) {
    for (size_t i = 0; i < std::size(kEnvironmentCases); ++i) {
      if (!kEnvironmentCases[i].hidden) continue;
      // Looks for the value as a part of the text, so a hidden value embedded in a longer one is
      // caught too.
      EXPECT_EQ(std::string(variable->value).find(values[i]), std::string::npos) << variable->name;
    }
  }
}

TEST_F(AddOnCollection, ComputerShowsTheMakerThatTheParentEntryAnswersForSmbios) {
  const SysInfoResult* header = Collect();
  ASSERT_NE(header, nullptr);
  const CSysInfoData* computer = FirstRecordOf(header, 1);
  ASSERT_NE(computer, nullptr);
  EXPECT_EQ(ChildValue(computer, "System"), std::string(kTestMaker) + " " + kTestModel);
  EXPECT_EQ(ChildValue(computer, "BIOS"), kTestBiosVendor);
  // Comes from the parent's answer 0x00020008: major 2 in the upper half, minor 8 in the lower.
  EXPECT_EQ(ChildValue(computer, "SMBIOS version"), "2.8");
}

TEST_F(AddOnCollection, OnlyTheLibraryOfTheFourClassesStaysLoadedUntilClear) {
  ASSERT_NE(Collect(), nullptr);
  // GetModuleHandleA does not raise the library's reference count, so asking does not keep it
  // loaded.
  EXPECT_NE(GetModuleHandleA(kKeptLibrary), nullptr);
  for (const char* library : kReleasedLibraries) EXPECT_EQ(GetModuleHandleA(library), nullptr) << library;
  CCommandPacket reply;
  EXPECT_EQ(m_module.Command(ZEP_CMD_VELDRASK_CLEAR, &reply), 0);
  EXPECT_EQ(GetModuleHandleA(kKeptLibrary), nullptr);
}

// A second CHECK without CLEAR appends to the same header: the records of the library that
// stays loaded are linked in place, so the first collection's must still be valid.
TEST_F(AddOnCollection, ASecondCollectionKeepsTheFirstOnesTreesValid) {
  const SysInfoResult* first = Collect();
  ASSERT_NE(first, nullptr);
  std::vector<size_t> firstCounts;
  // Only the lengths are noted, because the second collection extends these same chains and the
  // old state cannot be read from them later.
  for (int i = 0; i < kSysInfoCategoryCount; ++i) firstCounts.push_back(ChainOf(first, i).size());
  const SysInfoResult* second = Collect();
  ASSERT_EQ(second, first);
  for (int i = 0; i < kSysInfoCategoryCount; ++i) {
    SCOPED_TRACE(kSysInfoCategories[i].name);
    std::vector<const SysInfoItem*> items = ChainOf(second, i);
    // Strictly more, since each category must have gained records. The loop below then walks old
    // and new items alike, which is what shows that the first trees survived.
    EXPECT_GT(items.size(), firstCounts[i]);
    for (const SysInfoItem* item : items) EXPECT_EQ(TreeFault(item->record), "");
  }
}

}  // namespace
