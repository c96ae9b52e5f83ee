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

// Runs the host with many command lines and checks the files it leaves behind and how its results
// identify themselves. The fixture registers the basic add-ons and a child library before a test
// body starts, since the runs collect from that registration. Tests then compare folder listings,
// file attributes and parsed JSON with what the test process sees itself. Two small clock helpers
// put the host's timestamp text and the system time on one scale, so that a collection can be
// placed between the start and the end of its run.
std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

// The registration is a member, so every test gets its own, filled by SetUp before the body runs
// its first host.
class HostResultPlaces : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterBasicAddOns(registration);
    registration.AddChild("HOSTKID", "host_child.dll");
  }
  CHostRegistration registration;
};

// The first run collects every category into an archive that the dump case reads later. It ends
// with 3, the code of a partial result, because one basic entry names a procedure that does not
// exist.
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
    // Each case needs an empty current folder of its own, or a file of an earlier case would count
    // as created by this one. The marker serves only to get a folder name and is deleted in case
    // it exists.
    std::string here = FolderOf(TempPath("marker"));
    DeleteFileA((here + "\\marker").c_str());
    HostRun run = RunHostIn(here, c.args);
    // The cases end differently, from success to a refused command line, so any code up to 3 is
    // accepted here; the list of files is the real check.
    EXPECT_LE(run.exitCode, 3) << run.err;
    EXPECT_EQ(FilesIn(here), c.created);
  }
  // The archive's folder is looked at last, after the dump case has read from it: reading leaves
  // nothing beside the archive either.
  EXPECT_EQ(FilesIn(folder), std::set<std::string>{"result.vla"});
}

// Binary mode keeps "\n" one byte, so a later comparison with the same text holds. The function
// returns void because ASSERT_NE needs that; a failure ends this function but not the calling
// test.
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
  // The old content "before\n" is not JSON, so parsing succeeds only if the whole file was
  // replaced.
  EXPECT_NO_THROW(json::parse(ReadFileBytes(marked)));
  // The mask ignores attributes the test does not care about, but includes read-only, so the check
  // also fails if the host had added that one.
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
  // Neither the replaced file nor the refused one leaves a temporary file in the folder.
  EXPECT_EQ(FilesIn(folder.Path()), (std::set<std::string>{"locked.json", "marked.json"}));
}

// Seconds since 1970 of "2026-12-24T07:30:00.125Z"; -1 when the text is not of that form.
double UtcSeconds(const std::string& text) {
  int year, month, day, hour, minute, second, millisecond;
  char zone;
  // The fields accept fewer digits than their width, so eight conversions alone are not enough:
  // "2026-12-24T7:30:00.125Z" yields all eight but has 23 characters, and the length check refuses
  // it. The same check refuses text after the zone.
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
  // The range of the fields is checked here: a month of 13 passes the scan, but the conversion
  // fails.
  if (!SystemTimeToFileTime(&t, &f)) return -1;
  ULARGE_INTEGER ticks;
  ticks.LowPart = f.dwLowDateTime;
  ticks.HighPart = f.dwHighDateTime;
  // A FILETIME counts 100 ns steps from 1601, and 11644473600 is the number of seconds from then
  // to 1970. A double rounds such a large count by about a microsecond, which does not matter for
  // times given in milliseconds.
  return static_cast<double>(ticks.QuadPart) / 1e7 - 11644473600.0;
}

// Uses the same scale and the same arithmetic as UtcSeconds, so the two results can be compared
// directly.
double NowSeconds() {
  FILETIME f;
  GetSystemTimeAsFileTime(&f);
  ULARGE_INTEGER ticks;
  ticks.LowPart = f.dwLowDateTime;
  ticks.HighPart = f.dwHighDateTime;
  return static_cast<double>(ticks.QuadPart) / 1e7 - 11644473600.0;
}

// A run that was ended before it put its result in place (a crash of the system) leaves its
// temporary file NAME.PID.tmp; the next run that writes NAME removes it when its process is
// gone and nobody holds it open, and leaves every other file alone.
TEST_F(HostResultPlaces, TheTemporaryFilesOfEndedRunsAreRemovedByTheNext) {
  std::string folder = FolderOf(TempPath("marker"));
  std::string result = folder + "\\result.json";
  const std::string gone = "2147483640";  // no process has this id
  // The test's own process id: it surely runs for as long as the host does, so its file must stay.
  const std::string alive = std::to_string(GetCurrentProcessId());
  struct Leftover {
    std::string name;
    bool removed;
  };
  const Leftover leftovers[] = {
      {"result.json." + gone + ".tmp", true},    {"result.json." + alive + ".tmp", false},
      {"result.json.2147483644.tmp", false},     // held open below
      {"result.json.x" + gone + ".tmp", false},  {"other.json." + gone + ".tmp", false},
      {"result.json." + gone + ".tmp.keep", false},
  };
  for (const Leftover& leftover : leftovers) {
    FILE* file = fopen((folder + "\\" + leftover.name).c_str(), "wb");
    ASSERT_NE(file, nullptr) << leftover.name;
    fputs("cut short", file);
    fclose(file);
  }
  // Sharing includes deletion, so Windows would accept a delete and carry it out when the handle
  // closes. The file's survival therefore shows that the host noticed the open handle, not that
  // the system refused.
  HANDLE held = CreateFileA((folder + "\\result.json.2147483644.tmp").c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  HostRun run = RunHost({"collect", "--categories", "Windows", "--format", "json", "--output", result, "--quiet"});
  // Closed before the folder is listed, so a delete still pending would show as a missing file.
  CloseHandle(held);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::set<std::string> expected = {"result.json"};
  for (const Leftover& leftover : leftovers) {
    if (!leftover.removed) expected.insert(leftover.name);
  }
  EXPECT_EQ(FilesIn(folder), expected);
  for (const Leftover& leftover : leftovers) DeleteFileA((folder + "\\" + leftover.name).c_str());
  DeleteFileA(result.c_str());
}

TEST_F(HostResultPlaces, EveryFormOfAResultIdentifiesIt) {
  std::string archive = TempPath("identity.vla");
  double before = NowSeconds();
  HostRun run = RunHost({"collect", "--format", "json", "--quiet"});
  double after = NowSeconds();
  json doc = json::parse(run.out);
  EXPECT_EQ(doc["formatVersion"], 3);
  char name[256];
  DWORD size = sizeof(name);
  ASSERT_TRUE(GetComputerNameExA(ComputerNameDnsHostname, name, &size));
  EXPECT_EQ(doc["machine"], name);
  EXPECT_EQ(doc["machineId"], MachineGuid());
  EXPECT_FALSE(MachineGuid().empty());
  double at = UtcSeconds(doc["collectedAt"]);
  // The text has whole milliseconds, so the time may appear slightly earlier than the start: a run
  // begun at .1259 can print .125. Hence the 2 ms of slack on this side.
  EXPECT_GE(at, before - 0.002) << doc["collectedAt"];
  EXPECT_LE(at, after) << doc["collectedAt"];
  EXPECT_GT(doc["durationMs"].get<double>(), 0);
  EXPECT_LE(doc["durationMs"].get<double>(), (after - before) * 1000);
  // The description is copied from the document itself, so this comparison fixes the name, the
  // version and the absence of further members; the next line requires the description not to be
  // empty.
  EXPECT_EQ(doc["module"], json({{"name", "VELDRASK"}, {"version", "3.0"}, {"description", doc["module"]["description"]}}));
  EXPECT_FALSE(doc["module"]["description"].get<std::string>().empty());
  EXPECT_EQ(doc["host"]["version"], "2.0");

  // The archive keeps the identity; a dump of it gives it back.
  RunHost({"collect", "--format", "archive", "--output", archive, "--quiet"});
  json dumped = json::parse(RunHost({"dump", archive, "--format", "json"}).out);
  // This is a second collection, so the time and the duration are left out of the comparison; the
  // time is checked below to be no earlier than the first.
  for (const char* member : {"formatVersion", "machine", "machineId", "module", "host"}) {
    EXPECT_EQ(dumped[member], doc[member]);
  }
  EXPECT_GE(UtcSeconds(dumped["collectedAt"]), at);
  // An entry's library by its file name, its whole path beside it, also from the archive.
  ASSERT_FALSE(dumped["entries"].empty());
  for (const json& entry : dumped["entries"]) {
    std::string path = entry["libraryPath"];
    EXPECT_EQ(path.find(TestFile("")), 0u) << entry;
    EXPECT_EQ(entry["library"], path.substr(path.rfind('\\') + 1)) << entry;
    EXPECT_EQ(entry["library"].get<std::string>().find('\\'), std::string::npos) << entry;
  }

  // An archive of version 2, which has no machine identity: the same without it.
  std::string bytes = ReadFileBytes(archive);
  ASSERT_GT(bytes.size(), 16u);
  ASSERT_EQ(bytes[8], 3);
  size_t machineLength = static_cast<unsigned char>(bytes[12]);
  ASSERT_LT(machineLength, 0xFFu);
  // Byte 12 holds the length of the machine name and the name follows it, so a name of 5
  // characters puts the length byte of the machine id at 18.
  size_t idAt = 13 + machineLength;
  ASSERT_EQ(static_cast<unsigned char>(bytes[idAt]), MachineGuid().size());
  // Keeps the first 8 bytes, writes version 2, keeps the machine name with its length byte and
  // skips the id with its own. The explicit length 4 is needed because the literal contains zero
  // bytes and would otherwise end after the first byte.
  std::string version2 = bytes.substr(0, 8) + std::string("\x02\0\0\0", 4) + bytes.substr(12, idAt - 12) +
                         bytes.substr(idAt + 1 + MachineGuid().size());
  std::string older = TempPath("version2.vla");
  FILE* file = fopen(older.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  fwrite(version2.data(), 1, version2.size(), file);
  fclose(file);
  HostRun read = RunHost({"dump", older, "--format", "json"});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  json fromVersion2 = json::parse(read.out);
  EXPECT_TRUE(fromVersion2["machineId"].is_null());
  // Everything after the removed id must still be read from the right place, which equal
  // categories and entries show.
  EXPECT_EQ(fromVersion2["machine"], dumped["machine"]);
  EXPECT_EQ(fromVersion2["categories"], dumped["categories"]);
  EXPECT_EQ(fromVersion2["entries"], dumped["entries"]);
}

}  // namespace
