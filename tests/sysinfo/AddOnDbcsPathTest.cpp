// Splitting "DLLName" under the Japanese ANSI code page: a double-byte character whose second
// byte is 0x5C is not a backslash. Runs with LC_ALL=ja_JP.UTF-8, which gives code page 932.
#include <string>

#include <gtest/gtest.h>

#include "fixtures/addons/FixtureProbe.h"
#include "sysinfo/SysInfoTestSupport.h"

namespace {
const char kFolder[] = "\x83\x5C";    // ソ, second byte 0x5C
const char kFile[] = "x\x95\x5C.dll";  // x表.dll: the last 0x5C byte is a second byte

TEST(AddOnDbcsPath, TrailBytesOfDoubleByteCharactersAreNotBackslashes) {
  ASSERT_EQ(GetACP(), 932u) << "run with LC_ALL=ja_JP.UTF-8";
  ASSERT_TRUE(IsDBCSLeadByte(0x83));
  std::string bin = TestBinDir();
  std::string folder = bin + kFolder;
  std::string dllName = folder + "\\" + kFile;
  CreateDirectoryA(folder.c_str(), nullptr);
  ASSERT_TRUE(CopyFileA(AddOnPath("full").c_str(), dllName.c_str(), FALSE)) << GetLastError();
  {
    CAddOnRegistry registry;
    registry.AddLibrary("LIB", dllName.c_str(), {{"Printer", "GetSingle"}});
    CCollectingModule module;
    const std::string before = bin.substr(0, bin.size() - 1);
    SetCurrentDirectoryA(before.c_str());

    SysInfoResult* header = module.CheckOld(0x80200000);
    ASSERT_NE(header, nullptr);
    EXPECT_NE(header->categories[5], nullptr);
    EXPECT_EQ(ProbeCount("full", "StartDLL"), 2);
    EXPECT_EQ(ProbeText("full", "StartDLLDir"), folder);
    EXPECT_EQ(ProbeText("full", "GetExtDLLVersionDir"), folder);
    char current[MAX_PATH + 1];
    GetCurrentDirectoryA(sizeof(current), current);
    EXPECT_EQ(std::string(current), before);
  }
  EXPECT_TRUE(DeleteFileA(dllName.c_str()));
  EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
}

}  // namespace
