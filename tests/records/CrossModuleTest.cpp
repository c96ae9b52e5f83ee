// Records made by one module and used by another: an add-on's records copied, archived and
// destroyed by this program, this program's records by the add-on, and a record that reaches the
// add-on through the module's WMIGetInfo.
#include <gtest/gtest.h>

#include <string.h>

#include "records/DebugStringCapture.h"
#include "records/RecordTrees.h"
#include "support/ExportedForwarders.h"
#include "support/RecordingParent.h"
#include "veldrask/win32/WinApi.h"

namespace {

typedef CSysInfoData*(__cdecl* PFN_CloneForeign)(const CSysInfoData*);
typedef unsigned int(__cdecl* PFN_SerializeForeign)(CSysInfoData*, char*, unsigned int);
typedef void(__cdecl* PFN_DestroyForeign)(CSysInfoData*);

// True when the object's virtual operations are code of module: its record type's dispatch table
// lies in that module's image.
bool MadeBy(const CSysInfoData* record, HMODULE module) {
  MEMORY_BASIC_INFORMATION info;
  // The record's first word is the pointer to its dispatch table. For an address inside a loaded
  // image, AllocationBase is the image's base, which is also the value of its HMODULE.
  if (VirtualQuery(*reinterpret_cast<void* const*>(record), &info, sizeof(info)) == 0) return false;
  return info.AllocationBase == module;
}

class CrossModule : public ::testing::Test {
protected:
  void SetUp() override {
    addOn = LoadLibraryA((TestBinDir() + "RecordsAddOn.dll").c_str());
    ASSERT_NE(addOn, nullptr);
    reinterpret_cast<PFN_StartDLL>(Proc("StartDLL"))();
  }
  void TearDown() override { Unload(); }

  FARPROC Proc(const char* name) const { return GetProcAddress(addOn, name); }
  // StopDLL has to run first, as it deletes the records the add-on kept, with code that
  // FreeLibrary may unmap. Clearing the handle lets a test unload early: TearDown then calls this
  // again and it returns at once.
  void Unload() {
    if (addOn == nullptr) return;
    reinterpret_cast<PFN_StopDLL>(Proc("StopDLL"))();
    FreeLibrary(addOn);
    addOn = nullptr;
  }

  HMODULE addOn = nullptr;
  const HMODULE program = GetModuleHandleA(nullptr);
};

const char kAddOnTree[] = "AddOn=made here#42(child1=v1#1(g=#2),child2=v2#3)";

std::string AddOnTreeBytes() {
  return RecordFields("AddOn", "made here", 0x42, 2) + RecordFields("child1", "v1", 1, 1) + RecordFields("g", "", 2, 0) +
         RecordFields("child2", "v2", 3, 0);
}

TEST_F(CrossModule, AddOnRecordsInThisProgram) {
  CSysInfoData* made = reinterpret_cast<ExInfoProc>(Proc("MakeRecords"))();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(MadeBy(made, addOn));
  EXPECT_EQ(Describe(made), kAddOnTree);
  EXPECT_EQ(SerializedBytes(made), AddOnTreeBytes()) << "the add-on's Serialize into this program's file";

  CSysInfoData* copy = made->Clone();
  EXPECT_TRUE(MadeBy(copy, program));
  EXPECT_TRUE(MadeBy(static_cast<CSysInfoData*>(copy->children.GetHead()), program));
  // StopDLL deletes made here, so only copy may be used from now on.
  Unload();
  EXPECT_EQ(Describe(copy), kAddOnTree) << "the copy outlives the add-on";
  EXPECT_EQ(SerializedBytes(copy), AddOnTreeBytes());
  CDebugStringCapture capture;
  delete copy;
  // Seven outputs go around each of the three records below the root: child1, g and child2, 21 in
  // all.
  EXPECT_EQ(capture.Count(), 3u * 7u);
}

TEST_F(CrossModule, ThisProgramsRecordsInTheAddOn) {
  // The middle record has neither name nor value and just one child, so a clone puts wrapped in
  // its place, while Serialize and the destruction trace still show it.
  CSysInfoData* mine = MakeRecord("mine", "here", 5, {MakeRecord("", "", 0, {MakeRecord("wrapped", "w", 6)}),
                                                      MakeRecord("plain", "p", 7)});
  CSysInfoData* copy = reinterpret_cast<PFN_CloneForeign>(Proc("CloneForeign"))(mine);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(MadeBy(copy, addOn));
  EXPECT_EQ(Describe(copy), "mine=here#5(wrapped=w#6,plain=p#7)");

  char bytes[256];
  // SerializeForeign returns the full archive length even when it copied less, so bytes must be
  // large enough before length is used. This tree takes 18 + 10 + 18 + 16 = 62 bytes.
  unsigned int length = reinterpret_cast<PFN_SerializeForeign>(Proc("SerializeForeign"))(mine, bytes, sizeof(bytes));
  EXPECT_EQ(std::string(bytes, length), SerializedBytes(mine)) << "this program's Serialize into the add-on's file";

  CDebugStringCapture capture;
  // mine is gone after this call. Its 21 pieces are 4 before the nameless child, 7 around wrapped
  // under empty texts, 3 after the nameless child and 7 around plain.
  reinterpret_cast<PFN_DestroyForeign>(Proc("DestroyForeign"))(mine);
  std::vector<std::string> expected = {"mine", "  ", "here", ">", "",     "  ", "",   ">", "<", "",  "\n",
                                       "<",    "mine", "\n", "mine", "  ", "here", ">", "<", "mine", "\n"};
  EXPECT_EQ(capture.Pieces(), expected);
}

TEST_F(CrossModule, RecordThroughTheModulesWmiGetInfo) {
  RecordingParent::Reset();
  CModuleUnderTest module;
  ExportedForwarders exports(module);
  ASSERT_TRUE(exports.AllFound());
  module.SetParentEntry(&RecordingParent::Entry);
  CSysInfoData* answer = MakeRecord("", "", 0, {MakeRecord("Caption", "Windows 7", 9)});
  std::vector<std::string> asked;
  // The packets are nested: the wrapper's value is the address of the request, whose value is the
  // address of the string array. The reply carries the address of answer itself, not of a copy.
  RecordingParent::SetHandler([&](CCommandPacket* wrapper, CCommandPacket* reply) {
    const CCommandPacket* request = reinterpret_cast<const CCommandPacket*>(wrapper->value);
    const CStringArray* texts = reinterpret_cast<const CStringArray*>(request->value);
    for (int i = 0; i < texts->GetSize(); ++i) asked.push_back(std::string(texts->GetAt(i)));
    return FillReply(reply, 0, reinterpret_cast<uintptr_t>(answer), nullptr, 0, "MORLAPEX"), 0;
  });
  // QueryWmiCopy returns null until this call has stored the wmiGetInfo pointer; the add-on
  // ignores the other five.
  reinterpret_cast<PFN_SetCTEntryPoint>(Proc("SetCTEntryPoint"))(
      exports.smbiosGetStaticInfo, exports.smbiosGetStaticInfoHandle, exports.smbiosGetVersion, exports.wmiGetInfo,
      exports.wmiGetVersion, exports.getOVDependInfo);

  CSysInfoData* copy = reinterpret_cast<ExInfoProc>(Proc("QueryWmiCopy"))();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(asked, (std::vector<std::string>{"Win32_OperatingSystem", "Caption"}));
  EXPECT_TRUE(MadeBy(copy, addOn));
  EXPECT_EQ(Describe(copy), "Caption=Windows 7#9");
  {
    CDebugStringCapture quiet;
    // The add-on keeps only its clone, so the test still owns answer.
    delete answer;
  }
  RecordingParent::Reset();
}

}  // namespace
