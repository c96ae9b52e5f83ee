// What the agent says of its own process after each run: its handles follow what it opens and
// closes, and its private bytes what it commits.
#include <gtest/gtest.h>

#include <stdio.h>

#include <vector>

#include "host/agent/ProcessUsage.h"
#include "veldrask/win32/ScopedHandle.h"
#include "veldrask/win32/WinApi.h"

namespace {

struct Usage {
  unsigned long long bytes = 0;
  long handles = -1;
};

Usage Read() {
  Usage usage;
  std::string text = ProcessUsageText();
  EXPECT_EQ(sscanf(text.c_str(), "private bytes %llu (%*[^)]), %ld handles", &usage.bytes, &usage.handles), 2) << text;
  return usage;
}

TEST(ProcessUsage, HandlesAndBytesFollowWhatTheProcessHolds) {
  Usage before = Read();
  ASSERT_GT(before.handles, 0);
  {
    std::vector<CScopedHandle> events;
    for (int i = 0; i < 300; ++i) events.emplace_back(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    // The middle ones closed: a gap of free values does not end the count of those above it.
    for (int i = 50; i < 250; ++i) events[i].Close();
    Usage holding = Read();
    EXPECT_EQ(holding.handles, before.handles + 100);
  }
  EXPECT_EQ(Read().handles, before.handles);

  void* block = VirtualAlloc(nullptr, 16 << 20, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  ASSERT_NE(block, nullptr);
  EXPECT_GE(Read().bytes, before.bytes + (16u << 20));
  VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace
