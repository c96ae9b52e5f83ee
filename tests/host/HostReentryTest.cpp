// A child that sends FIN, INIT and CLEAR back to the module whenever the module sends it INIT or
// FIN (INIT's class-id run, a new-style CHECK, CLEAR's FIN to the loaded children): the module
// refuses them, the result is the one a well-behaved child gives, and each refused command is
// said once on standard error with the child's name; in a worker and in one process.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "HostProcess.h"
#include "HostRegistration.h"

namespace {

using nlohmann::json;

const char* const kRefusals[] = {
    "veldrask-host: child HOSTKID: sent ZEP_CMD_FIN while the module called it; refused",
    "veldrask-host: child HOSTKID: sent ZEP_CMD_INIT while the module called it; refused",
    "veldrask-host: child HOSTKID: sent ZEP_CMD_VELDRASK_CLEAR while the module called it; refused",
};

HostRun RunWithChild(const char* dll, const std::vector<std::string>& args) {
  CHostRegistration registration;
  registration.AddAddOn("host_addon_basic.dll", {{"Windows", "HostWindows", "Operating system", "", ""},
                                                 {"Disk", "HostDisks", "Disk drives", "ENUM", ""}});
  registration.AddAddOn("host_addon_kept.dll", {{"Registry", "HostRegistry", "Run keys", "", ""}});
  registration.AddChild("HOSTKID", dll);
  return RunHost(args);
}

TEST(HostReentry, ACommandSentBackByAChildIsRefusedAndTheChildNamed) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
  } cases[] = {
      {"collect in a worker", {"collect", "--format", "json", "--quiet"}},
      {"collect in one process", {"collect", "--format", "json", "--quiet", "--in-process"}},
      {"check in a worker", {"check", "--class-id", "0x80000100", "--format", "json", "--quiet"}},
      {"check in one process", {"check", "--class-id", "0x80000100", "--format", "json", "--quiet", "--in-process"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HostRun clean = RunWithChild("host_child.dll", c.args);
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    ASSERT_EQ(clean.err, "");
    HostRun run = RunWithChild("host_child_reenter.dll", c.args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> expected(std::begin(kRefusals), std::end(kRefusals));
    EXPECT_EQ(SplitLines(run.err), expected) << "no crash dump, no stack overflow, each refusal once";
    json doc = json::parse(run.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << run.out;
    EXPECT_EQ(doc["categories"], json::parse(clean.out)["categories"]);
  }
}

}  // namespace
