// What the host writes where: no subcommand creates a file that its command line does not
// name, and a result identifies itself: the machine, the time of collection within the run,
// its duration, the module's and the host's versions.
#include <gtest/gtest.h>

#include <stdio.h>
#include <time.h>

#include <nlohmann/json.hpp>

#include <set>

#include "HostProcess.h"
#include "HostRegistration.h"
#include "support/TempFolder.h"
#include "veldrask/win32/WinApi.h"

namespace {

using nlohmann::json;

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

class HostResultPlaces : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterBasicAddOns(registration);
    registration.AddChild("HOSTKID", "host_child.dll");
  }
  CHostRegistration registration;
};

TEST_F(HostResultPlaces, OnlyTheFilesTheCommandLineNames) {
  std::string folder = FolderOf(TempPath("marker"));
  std::string archive = folder + "\\result.vla";
  ASSERT_EQ(RunHost({"collect", "--format", "archive", "--output", archive, "--quiet"}).exitCode, 3);
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::set<std::string> created;  // in the host's current folder, beside the archive
  };
  const Case cases[] = {
      {"version", {"version"}, {}},
      {"status", {"status", "--verbose"}, {}},
      {"children", {"children"}, {}},
      {"find", {"find", "HOSTKID"}, {}},
      {"collect", {"collect", "--categories", "Windows"}, {}},
      {"collect in one process", {"collect", "--categories", "Windows", "--in-process"}, {}},
      {"check", {"check", "--class-id", "0x80000100"}, {}},
      {"dump", {"dump", archive}, {}},
      {"collect to a file", {"collect", "--categories", "Windows", "--output", "r.json", "--format", "json"},
       {"r.json"}},
      {"collect with a log", {"collect", "--categories", "Windows", "--log", "run.log"}, {"run.log"}},
      {"output as standard output", {"collect", "--categories", "Windows", "--output", "-"}, {}},
      {"output to a device", {"collect", "--categories", "Windows", "--output", "Z:\\dev\\null"}, {}},
      {"a refused command line", {"collect", "--output", "x.json", "--bogus"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string here = FolderOf(TempPath("marker"));
    DeleteFileA((here + "\\marker").c_str());
    HostRun run = RunHostIn(here, c.args);
    EXPECT_LE(run.exitCode, 3) << run.err;
    EXPECT_EQ(FilesIn(here), c.created);
  }
  EXPECT_EQ(FilesIn(folder), std::set<std::string>{"result.vla"});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

TEST_F(HostResultPlaces, AReplacedFileKeepsItsAttributesAndAReadOnlyOneIsLeftAlone) {
  CTempFolder folder;
  const DWORD kMarked = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  std::string marked = folder.File("marked.json");
  WriteBytes(marked, "before\n");
  ASSERT_TRUE(SetFileAttributesA(marked.c_str(), kMarked));
  HostRun run = RunHost({"collect", "--categories", "Windows", "--format", "json", "--quiet", "--output", marked});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NO_THROW(json::parse(ReadFileBytes(marked)));
  EXPECT_EQ(GetFileAttributesA(marked.c_str()) & (kMarked | FILE_ATTRIBUTE_READONLY), kMarked);

  // Windows refuses to replace a read-only file, and so does the host, before it collects.
  std::string locked = folder.File("locked.json");
  WriteBytes(locked, "before\n");
  ASSERT_TRUE(SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY));
  run = RunHost({"collect", "--categories", "Windows", "--format", "json", "--quiet", "--output", locked});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "veldrask-host: cannot write " + locked + ": the file is read-only\n");
  EXPECT_EQ(ReadFileBytes(locked), "before\n");
  EXPECT_NE(GetFileAttributesA(locked.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(FilesIn(folder.Path()), (std::set<std::string>{"locked.json", "marked.json"}));
}

// Seconds since 1970 of "2026-12-24T07:30:00.125Z"; -1 when the text is not of that form.
double UtcSeconds(const std::string& text) {
  int year, month, day, hour, minute, second, millisecond;
  char zone;
  if (sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c", &year, &month, &day, &hour, &minute, &second,
             &millisecond, &zone) != 8 ||
      zone != 'Z' || text.size() != 24) {
    return -1;
  }
  SYSTEMTIME t = {};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(minute);
  t.wSecond = static_cast<WORD>(second);
  t.wMilliseconds = static_cast<WORD>(millisecond);
  FILETIME f;
  if (!SystemTimeToFileTime(&t, &f)) return -1;
  ULARGE_INTEGER ticks;
  ticks.LowPart = f.dwLowDateTime;
  ticks.HighPart = f.dwHighDateTime;
  return static_cast<double>(ticks.QuadPart) / 1e7 - 11644473600.0;
}

double NowSeconds() {
  FILETIME f;
  GetSystemTimeAsFileTime(&f);
  ULARGE_INTEGER ticks;
  ticks.LowPart = f.dwLowDateTime;
  ticks.HighPart = f.dwHighDateTime;
  return static_cast<double>(ticks.QuadPart) / 1e7 - 11644473600.0;
}

TEST_F(HostResultPlaces, EveryFormOfAResultIdentifiesIt) {
  std::string archive = TempPath("identity.vla");
  double before = NowSeconds();
  HostRun run = RunHost({"collect", "--format", "json", "--quiet"});
  double after = NowSeconds();
  json doc = json::parse(run.out);
  EXPECT_EQ(doc["formatVersion"], 2);
  char name[256];
  DWORD size = sizeof(name);
  ASSERT_TRUE(GetComputerNameExA(ComputerNameDnsHostname, name, &size));
  EXPECT_EQ(doc["machine"], name);
  double at = UtcSeconds(doc["collectedAt"]);
  EXPECT_GE(at, before - 0.002) << doc["collectedAt"];
  EXPECT_LE(at, after) << doc["collectedAt"];
  EXPECT_GT(doc["durationMs"].get<double>(), 0);
  EXPECT_LE(doc["durationMs"].get<double>(), (after - before) * 1000);
  EXPECT_EQ(doc["module"], json({{"name", "VELDRASK"}, {"version", "3.0"}, {"description", doc["module"]["description"]}}));
  EXPECT_FALSE(doc["module"]["description"].get<std::string>().empty());
  EXPECT_EQ(doc["host"]["version"], "2.0");

  // The archive keeps the identity; a dump of it gives it back.
  RunHost({"collect", "--format", "archive", "--output", archive, "--quiet"});
  json dumped = json::parse(RunHost({"dump", archive, "--format", "json"}).out);
  for (const char* member : {"formatVersion", "machine", "module", "host"}) EXPECT_EQ(dumped[member], doc[member]);
  EXPECT_GE(UtcSeconds(dumped["collectedAt"]), at);
}

}  // namespace
