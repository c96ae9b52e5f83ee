// CEventLogHandle::Open against the system's event log service.
#include <gtest/gtest.h>

#include "veldrask/win32/EventLogHandle.h"

namespace {

// Opens the system's Application log and checks that a later failed Open leaves the handle already
// held in place.
TEST(EventLogHandle, OpensTheApplicationLog) {
  CEventLogHandle log;
  ASSERT_EQ(log.Open("Application"), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(log.IsValid());
}

TEST(EventLogHandle, FailedOpenKeepsTheHeldLogAndReturnsTheCode) {
  CEventLogHandle log;
  ASSERT_EQ(log.Open("Application"), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE held = log.Get();
  // The null name is refused with a code, and Get must still return the earlier handle.
  EXPECT_EQ(log.Open(nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "a log needs a name";
  EXPECT_EQ(log.Get(), held);
}

}  // namespace
