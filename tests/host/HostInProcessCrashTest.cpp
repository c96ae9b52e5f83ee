// With the module in the host's own process (--in-process), an add-on that crashes ends the host:
// one line on standard error names the entry that ran and how it ended (after what the add-on's
// own runtime says, which shares the host's standard error in one process), the exit code is 1,
// standard output stays empty (nothing of Wine's crash report reaches it) and no output file or
// temporary file is left.
#include <gtest/gtest.h>

#include <set>

#include "HostProcess.h"
#include "HostRegistration.h"
#include "support/TempFolder.h"

namespace {

const char kEnds[] = "; with the module in this process the host ends with it\n";

TEST(HostInProcessCrash, TheEntryThatRanIsNamedInOneLine) {
  struct Case {
    const char* label;
    const char* dll;
    const char* procedure;
    std::string line;  // standard error, after "veldrask-host: "
    bool runtimeSpeaks;  // the add-on's C++ runtime says its own words first ("terminate called ...")
  };
  const std::string faulty = TestFile("host_addon_faulty.dll");
  const Case cases[] = {
      {"null write", "host_addon_faulty.dll", "FaultNullWrite",
       "Display: " + faulty + " FaultNullWrite: crashed: access violation (0xC0000005)", false},
      {"stack overflow", "host_addon_faulty.dll", "FaultStackOverflow",
       "Display: " + faulty + " FaultStackOverflow: crashed: stack overflow (0xC00000FD)", false},
      {"abort", "host_addon_faulty.dll", "FaultAbort", "Display: " + faulty + " FaultAbort: crashed: abort (exit code 3)",
       false},
      {"C++ exception out of the entry", "host_addon_faulty.dll", "FaultThrow",
       "Display: " + faulty + " FaultThrow: crashed: abort (exit code 3)", true},
      {"StartDLL crashes", "host_addon_bad_start.dll", "FaultNothing",
       TestFile("host_addon_bad_start.dll") + " StartDLL: crashed: access violation (0xC0000005)", false},
  };
  for (const Case& c : cases) {
    for (bool toFile : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (toFile ? ", into a file" : ", on standard output"));
      CHostRegistration registration;
      registration.AddAddOn("host_addon_basic.dll", {{"Windows", "HostWindows", "Operating system", "", ""}});
      registration.AddAddOn(c.dll, {{"Display", c.procedure, "", "", ""}});
      CTempFolder folder;
      std::vector<std::string> args = {"collect", "--in-process", "--format", "json"};
      if (toFile) args.insert(args.end(), {"--output", folder.File("result.json"), "--quiet"});
      HostRun run = RunHost(args);
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.out, "");
      // Without --quiet the progress lines come first; the last line is the crash's.
      std::vector<std::string> lines = SplitLines(run.err);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back() + "\n", "veldrask-host: " + c.line + kEnds) << run.err;
      for (size_t i = 0; i + 1 < lines.size() && !c.runtimeSpeaks; ++i) {
        EXPECT_EQ(lines[i].compare(0, 10, "progress: "), 0) << lines[i];
      }
      EXPECT_TRUE(FilesIn(folder.Path()).empty());
    }
  }
}

}  // namespace
