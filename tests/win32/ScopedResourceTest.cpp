// The owner template's lifecycle with traits that record every free, and CScopedHandle over real
// kernel handles.
#include <vector>

#include <gtest/gtest.h>

#include "veldrask/win32/ScopedHandle.h"
#include "veldrask/win32/ScopedResource.h"

namespace {

// Checks ownership through a list of freed values: the traits append to it, the fixture empties it
// before each of its tests, and the tests compare its content and order. Plain ints stand for
// resources there, so a double free shows up as an extra entry. The last two tests use
// CScopedHandle instead and ask Windows whether the handle is still open.
std::vector<int> g_freed;

// Null is -1, yet every negative value counts as invalid, while 0 is a valid resource.
struct RecordingTraits {
  using Type = int;
  static Type Null() { return -1; }
  static bool IsValid(Type value) { return value >= 0; }
  static void Free(Type value) { g_freed.push_back(value); }
};

// An owner of a kind, as the SDK's owners are made: an Open that replaces only on success.
class CRecordingOwner : public CScopedResource<RecordingTraits> {
public:
  using CScopedResource::CScopedResource;
  // A negative value plays the failed system call: returning before Replace leaves the held value
  // alone, so Open(-5) on an owner of 2 keeps 2.
  bool Open(int value) {
    if (value < 0) return false;
    Replace(value);
    return true;
  }
};

class ScopedResource : public ::testing::Test {
protected:
  void SetUp() override { g_freed.clear(); }
};

TEST_F(ScopedResource, FreesWhatItHoldsOnceWhenItEnds) {
  { CRecordingOwner owner(7); }
  // The inner block has ended here, so the destructor has already run.
  EXPECT_EQ(g_freed, std::vector<int>{7});
  { CRecordingOwner empty; }
  EXPECT_EQ(g_freed, std::vector<int>{7}) << "an owner that holds nothing frees nothing";
}

TEST_F(ScopedResource, MovingHandsOverWithoutFreeing) {
  {
    CRecordingOwner first(1);
    CRecordingOwner second(std::move(first));
    EXPECT_FALSE(first.IsValid());
    EXPECT_EQ(second.Get(), 1);
    EXPECT_TRUE(g_freed.empty());
    CRecordingOwner third(3);
    third = std::move(second);
    EXPECT_EQ(g_freed, std::vector<int>{3}) << "the value the target held before";
    EXPECT_EQ(third.Get(), 1);
    // The alias makes source and target the same object; an assignment that freed its target first
    // would add 1 to the list.
    CRecordingOwner& alias = third;
    third = std::move(alias);
    EXPECT_EQ(third.Get(), 1) << "moving into itself keeps the value";
    EXPECT_EQ(g_freed, std::vector<int>{3});
  }
  // Only third still held a value when the block ended; first and second were emptied by the moves
  // and add nothing.
  EXPECT_EQ(g_freed, (std::vector<int>{3, 1}));
}

TEST_F(ScopedResource, DetachGivesUpAndCloseFrees) {
  CRecordingOwner owner(5);
  // The detached 5 is the caller's from here on, so it must not appear in the list checked at the
  // end.
  EXPECT_EQ(owner.Detach(), 5);
  EXPECT_FALSE(owner.IsValid());
  EXPECT_EQ(owner.Get(), -1);
  ASSERT_TRUE(owner.Open(6));
  owner.Close();
  EXPECT_FALSE(owner.IsValid());
  owner.Close();
  EXPECT_EQ(g_freed, std::vector<int>{6}) << "a second Close frees nothing";
}

TEST_F(ScopedResource, OpenReplacesOnlyOnSuccess) {
  CRecordingOwner owner(2);
  EXPECT_FALSE(owner.Open(-5));
  EXPECT_EQ(owner.Get(), 2);
  EXPECT_TRUE(g_freed.empty());
  EXPECT_TRUE(owner.Open(4));
  EXPECT_EQ(owner.Get(), 4);
  EXPECT_EQ(g_freed, std::vector<int>{2});
}

bool IsOpenHandle(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != FALSE;
}

TEST(ScopedHandle, ClosesTheKernelHandleWhenItEnds) {
  HANDLE raw = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(raw, nullptr);
  {
    CScopedHandle event(raw);
    EXPECT_TRUE(event.IsValid());
    EXPECT_TRUE(IsOpenHandle(raw));
  }
  // Overwrites the last error, so the code compared below must come from the probe and not from an
  // earlier call.
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(IsOpenHandle(raw));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(ScopedHandle, HoldsNothingForEitherFailureValue) {
  EXPECT_FALSE(CScopedHandle(nullptr).IsValid());
  // INVALID_HANDLE_VALUE is also the current process's pseudo handle: it must never be closed.
  EXPECT_FALSE(CScopedHandle(INVALID_HANDLE_VALUE).IsValid());
}

}  // namespace
