// CKeptLibrary with a real fixture library: what each call does to the library held and to the
// library's reference count.
#include <string>

#include <gtest/gtest.h>

#include "support/ModuleUnderTest.h"
#include "veldrask/win32/KeptLibrary.h"

namespace {

// Loads one real library through CKeptLibrary and asks Windows with GetModuleHandleA whether it is
// still in the process. Since the holder never frees by itself, each test must start with the
// library absent, which SetUp asserts, and TearDown removes what is left.
const char kFixture[] = "child_leaf.dll";

std::string FixturePath() { return TestBinDir() + kFixture; }
bool FixtureIsLoaded() { return GetModuleHandleA(kFixture) != nullptr; }

class KeptLibrary : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_FALSE(FixtureIsLoaded()); }
  // FreeLibrary drops one reference at a time, so the loop goes on until the library is gone.
  void TearDown() override {
    while (HMODULE left = GetModuleHandleA(kFixture)) FreeLibrary(left);
  }
};

TEST_F(KeptLibrary, LoadAndFreeReturnTheCodes) {
  CKeptLibrary library;
  ASSERT_EQ(library.Load(FixturePath().c_str()), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(library.IsLoaded());
  EXPECT_EQ(library.Get(), GetModuleHandleA(kFixture));
  EXPECT_NE(library.Lookup("SendCommand"), nullptr);
  EXPECT_EQ(library.Free(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_FALSE(FixtureIsLoaded());
  EXPECT_EQ(library.Free(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << "nothing held";
}

TEST_F(KeptLibrary, SecondLoadKeepsTheHeldLibraryAndTakesNoReference) {
  CKeptLibrary library;
  ASSERT_EQ(library.Load(FixturePath().c_str()), static_cast<DWORD>(ERROR_SUCCESS));
  HMODULE held = library.Get();
  EXPECT_EQ(library.Load(FixturePath().c_str()), static_cast<DWORD>(ERROR_ALREADY_INITIALIZED));
  // The path does not exist, yet the code is the one for a library already held: that check comes
  // before any attempt to load.
  EXPECT_EQ(library.Load("no-such-library.dll"), static_cast<DWORD>(ERROR_ALREADY_INITIALIZED));
  EXPECT_EQ(library.Get(), held);
  ASSERT_EQ(library.Free(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(FixtureIsLoaded()) << "one Free undoes the one reference taken";
}

TEST_F(KeptLibrary, FailedLoadLeavesTheHolderEmpty) {
  CKeptLibrary library;
  EXPECT_EQ(library.Load((TestBinDir() + "no-such-library.dll").c_str()), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_EQ(library.Lookup("SendCommand"), nullptr);
}

TEST_F(KeptLibrary, NeitherForgetNorTheDestructorFreesTheLibrary) {
  {
    CKeptLibrary library;
    ASSERT_EQ(library.Load(FixturePath().c_str()), static_cast<DWORD>(ERROR_SUCCESS));
  }
  EXPECT_TRUE(FixtureIsLoaded()) << "destroying the holder leaves the library loaded";
  // The first holder's reference is still there, so this Load adds a second one, and Forget gives
  // up the handle without releasing it.
  CKeptLibrary forgetting;
  ASSERT_EQ(forgetting.Load(FixturePath().c_str()), static_cast<DWORD>(ERROR_SUCCESS));
  forgetting.Forget();
  EXPECT_FALSE(forgetting.IsLoaded());
  EXPECT_TRUE(FixtureIsLoaded());
  // TearDown frees both references.
}

}  // namespace
