// Real collections for the fleet tests on the Linux side: the samples' collection and a partial
// one of the host tests' add-ons (an entry point that is missing, and one procedure registered
// twice), each as JSON lines and as metrics, written into the folder that
// VELDRASK_FLEET_COLLECTIONS names.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "addons/SampleRegistration.h"
#include "host/HostProcess.h"
#include "host/HostRegistration.h"
#include "veldrask/win32/WinApi.h"

namespace {

const int kSuccess = 0;
const int kPartial = 3;

std::string Folder() {
  const char* folder = getenv("VELDRASK_FLEET_COLLECTIONS");
  return folder != nullptr ? folder : "";
}

// Writes the collection as name.jsonl and name.prom; both runs must end with exitCode.
void Collect(const std::string& name, int exitCode) {
  for (const char* format : {"jsonl", "openmetrics"}) {
    SCOPED_TRACE(format);
    std::string path = Folder() + "\\" + name + (std::string(format) == "jsonl" ? ".jsonl" : ".prom");
    HostRun run = RunHost({"collect", "--format", format, "--output", path, "--quiet"});
    EXPECT_EQ(run.exitCode, exitCode) << run.err;
    EXPECT_FALSE(ReadFileBytes(path).empty());
  }
}

TEST(FleetCollections, TheSamplesAndAPartialCollection) {
  ASSERT_FALSE(Folder().empty()) << "VELDRASK_FLEET_COLLECTIONS names no folder";
  CreateDirectoryA(Folder().c_str(), nullptr);
  SetEnvironmentVariableA("VELDRASK_PAUSE_MS", "0");
  {
    CSampleRegistration samples;
    Collect("samples", kSuccess);
  }
  CHostRegistration registration;
  RegisterBasicAddOns(registration);
  registration.AddAddOn("host_addon_basic.dll", {{"Disk", "HostDisks", "Disk drives again", "ENUM", ""}});
  Collect("partial", kPartial);
}

}  // namespace
