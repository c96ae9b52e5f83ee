// CFindHandle::Open over a folder of the test's own: the held search changes only on success.
#include <string>

#include <gtest/gtest.h>

#include "support/ModuleUnderTest.h"
#include "support/TempFolder.h"
#include "veldrask/win32/FindHandle.h"

namespace {

// Runs CFindHandle over a folder holding exactly two files, a.txt and b.txt, on which the expected
// counts rest. Open delivers the first match itself and Next the ones after it; a failed Open
// leaves the held search usable, while a successful one closes it.
class FindHandle : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : {"a.txt", "b.txt"}) {
      HANDLE file = CreateFileA(m_folder.File(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
      ASSERT_NE(file, INVALID_HANDLE_VALUE);
      CloseHandle(file);
    }
  }
  std::string Pattern(const char* pattern) const { return m_folder.File(pattern); }

  CTempFolder m_folder;
};

TEST_F(FindHandle, OpenFindsTheFirstMatchAndNextTheRest) {
  CFindHandle search;
  WIN32_FIND_DATAA found = {};
  ASSERT_EQ(search.Open(Pattern("*.txt").c_str(), &found), static_cast<DWORD>(ERROR_SUCCESS));
  // Starts at 1 because Open has already delivered the first file.
  int count = 1;
  while (search.Next(&found)) ++count;
  EXPECT_EQ(count, 2);
}

TEST_F(FindHandle, FailedOpenKeepsTheHeldSearch) {
  CFindHandle search;
  WIN32_FIND_DATAA found = {};
  ASSERT_EQ(search.Open(Pattern("*.txt").c_str(), &found), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE held = search.Get();
  WIN32_FIND_DATAA untouched = {};
  EXPECT_EQ(search.Open(Pattern("*.none").c_str(), &untouched), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(search.Get(), held);
  // Next has not been called since the first Open, so one of the two files is still to come.
  EXPECT_TRUE(search.Next(&found)) << "the second match of the search held before";
}

TEST_F(FindHandle, OpenReplacesAndClosesTheHeldSearch) {
  CFindHandle search;
  WIN32_FIND_DATAA found = {};
  ASSERT_EQ(search.Open(Pattern("a.txt").c_str(), &found), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE before = search.Get();
  ASSERT_EQ(search.Open(Pattern("*.txt").c_str(), &found), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_NE(search.Get(), before);
  // Sets a code that differs from the expected one, so that ERROR_INVALID_HANDLE can only come
  // from the FindNextFileA call.
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(FindNextFileA(before, &found)) << "the search held before is closed";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FindHandle, NextWithoutASearchIsTheEnd) {
  CFindHandle search;
  WIN32_FIND_DATAA found = {};
  EXPECT_FALSE(search.Next(&found));
}

}  // namespace
