// The built DLL's outer face as the loader and the version API see it.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/ModuleUnderTest.h"

namespace {

const char kDescription[] =
    "\x83\x56\x83\x58\x83\x65\x83\x80\x8F\xEE\x95\xF1\x8E\xE6\x93\xBE\x83\x54\x83\x75\x83\x56"
    "\x83\x58\x83\x65\x83\x80\x20\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x81\x83\x93\x83\x67\x83"
    "\x82\x83\x57\x83\x85\x81\x5B\x83\x8B";

TEST(ModuleFile, VersionResourceSaysThreePointZeroAndTheDescription) {
  std::string path = TestBinDir() + "VELDRASK.dll";
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00030000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00030000u);

  // The wide text of the resource, converted back to code page 932, is the description's bytes.
  wchar_t* description = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\041103a4\\FileDescription",
                             reinterpret_cast<void**>(&description), &length));
  char bytes[256] = {};
  WideCharToMultiByte(932, 0, description, -1, bytes, sizeof(bytes), nullptr, nullptr);
  EXPECT_STREQ(bytes, kDescription);
}

TEST(ModuleFile, GetVersionRightAfterLoad) {
  CModuleUnderTest module;
  CCommandPacket reply;
  EXPECT_EQ(module.Command(ZEP_CMD_GET_VERSION, &reply), 0);
  EXPECT_EQ(memcmp(reply.data, kDescription, sizeof(kDescription)), 0);  // 53 bytes and a zero
}

}  // namespace
