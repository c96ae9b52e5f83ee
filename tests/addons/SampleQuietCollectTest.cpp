// A default collect of the samples through veldrask-host, as ./scripts/run.sh runs it, says
// nothing on standard error. The host's own lines are read through its pipe here; Wine's own
// lines bypass every pipe, so CTest runs this program under CheckQuietStderr.sh, which fails
// when anything reached the Linux standard error of the process tree.
#include <gtest/gtest.h>

#include "addons/SampleRegistration.h"
#include "host/HostProcess.h"
#include "veldrask/win32/WinApi.h"

namespace {

TEST(SampleQuietCollect, DefaultCollectOfTheSamplesWritesNothingToStandardError) {
  CSampleRegistration registration;
  std::string log = TempPath("collect.log");
  HostRun run = RunHost({"collect", "--quiet", "--log", log});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("\nDisk (0x80400000)\n  C:\\: Fixed"), std::string::npos) << run.out;
  DeleteFileA(log.c_str());
  RemoveDirectoryA(log.substr(0, log.rfind('\\')).c_str());
}

}  // namespace
