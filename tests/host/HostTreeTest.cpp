// The tree form as people read it: a heading with the result's identity, records without tags
// unless --details asks for them, byte counts also in binary units, and a summary at the end.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <regex>

#include "HostProcess.h"
#include "HostRegistration.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The basic add-ons register one entry whose procedure does not exist: the result is partial.
const int kPartial = 3;

TEST(HostTree, HeadingAndSummaryFrameTheRecordsAndTagsNeedDetails) {
  CHostRegistration registration;
  RegisterBasicAddOns(registration);
  HostRun run = RunHost({"collect", "--categories", "Windows,Disk,Network", "--quiet"});
  ASSERT_EQ(run.exitCode, kPartial) << run.err;
  std::vector<std::string> lines = SplitLines(run.out);
  ASSERT_GE(lines.size(), 4u) << run.out;
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(".+ \\(machine id " + MachineGuid() +
                                                    "\\), collected at \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z "
                                                    "in \\d+\\.\\d\\d s")))
      << lines[0];
  EXPECT_EQ(lines[1].rfind("VELDRASK 3.0 (", 0), 0u) << lines[1];
  EXPECT_TRUE(std::regex_search(lines[1], std::regex("\\), veldrask-host \\d+\\.\\d+, result format 3$"))) << lines[1];
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "Windows (0x80010000)");
  // Windows: a record and three children; Disk: three records with a child each.
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex("3 categories, 10 records, 1 of 3 entries failed, "
                                                        "collected in \\d+\\.\\d\\d s")))
      << lines.back();
  EXPECT_EQ(lines[lines.size() - 2], "");

  struct Case {
    const char* label;
    std::vector<std::string> extra;
    std::string windows;
    std::string disk;
  };
  const Case cases[] = {
      {"plain", {}, "  Operating system: Test OS 1.0\n    Version: 1.0\n", "  Disk: C:\n    Size: 100\n"},
      {"details",
       {"--details"},
       "  Operating system: Test OS 1.0  [order 7, attributes 0x07000005]\n    Version: 1.0\n",
       "  Disk: C:  [order 128]\n    Size: 100\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args = {"collect", "--categories", "Windows,Disk", "--quiet", "--no-stats"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    run = RunHost(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string body = TreeBody(run.out);
    EXPECT_TRUE(Contains(body, "Windows (0x80010000)\n" + c.windows)) << body;
    EXPECT_TRUE(Contains(body, "Disk (0x80400000)\n" + c.disk)) << body;
    EXPECT_FALSE(Contains(body, "Add-on entries:")) << body;
    // Without the table the summary still counts the entries.
    EXPECT_TRUE(Contains(run.out, "\n\n2 categories, 10 records, 0 of 2 entries failed, collected in ")) << run.out;
  }
}

// An archive of the first layout: magic, version 1, one category "Disk" with one record.
std::string VersionOneArchive(const std::string& name, const std::string& value) {
  std::string bytes = "VLDKARCH";
  auto word = [&bytes](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i));
  };
  auto text = [&bytes](const std::string& s) {
    bytes += static_cast<char>(s.size());
    bytes += s;
  };
  word(1);
  word(1);
  text("Disk");
  word(0x80400000u);
  word(1);
  text(name);
  text(value);
  word(0);
  word(0);
  return bytes;
}

// A long outcome keeps the entry table within 80 columns (standard output is no console here),
// as far as the names leave room: it goes on in lines of its own in the outcome's column. The
// JSON form keeps it whole.
TEST(HostTree, ALongOutcomeGoesOnBelowWithinEightyColumns) {
  CHostRegistration registration;
  // The library stays loaded for its CfgFile entry, so the module links the stray record in place.
  registration.AddAddOn("host_addon_faulty.dll", {{"Display", "FaultStraySerialize", "Stray records", "", ""},
                                                  {"CfgFile", "FaultNothing", "Nothing", "", ""}});
  HostRun run = RunHost({"collect", "--categories", "Display,CfgFile", "--quiet"});
  ASSERT_EQ(run.exitCode, kPartial) << run.err;
  const std::string outcome = "records dropped: a record's Serialize wrote something else than its record";
  std::vector<std::string> lines = SplitLines(run.out);
  size_t heading = 0;
  while (heading < lines.size() && lines[heading].find("  Category  ") != 0) ++heading;
  ASSERT_LT(heading, lines.size()) << run.out;
  const std::string& header = lines[heading];
  size_t column = header.find("Outcome");
  // The outcome's column is as wide as 80 columns leave, or 24 when the names take more.
  size_t outcomeWidth = header.find("Records") - 2 - column;
  size_t others = header.size() - outcomeWidth;
  EXPECT_EQ(header.size(), std::max<size_t>(80, others + 24)) << run.out;
  for (size_t i = heading; i < lines.size() && !lines[i].empty(); ++i) EXPECT_LE(lines[i].size(), header.size()) << lines[i];
  size_t row = heading;
  while (row < lines.size() && lines[row].find("FaultStraySerialize") == std::string::npos) ++row;
  ASSERT_LT(row, lines.size()) << run.out;
  // The row holds the outcome's first words; the lines below it, blank up to the outcome's
  // column, the rest.
  size_t end = lines[row].find("  ", column);
  std::string joined = lines[row].substr(column, end - column);
  for (size_t i = row + 1; i < lines.size() && lines[i].find_first_not_of(' ') == column; ++i) {
    joined += " " + lines[i].substr(column);
  }
  EXPECT_EQ(joined, outcome) << run.out;
  EXPECT_NE(lines[row + 1].find_first_not_of(' '), 2u) << run.out;

  HostRun json = RunHost({"collect", "--categories", "Display,CfgFile", "--quiet", "--format", "json"});
  EXPECT_TRUE(Contains(json.out, "\"outcome\":\"" + outcome + "\"")) << json.out;
}

TEST(HostTree, ByteCountsAlsoInBinaryUnitsAndAnArchiveWithoutIdentitySaysSo) {
  struct Case {
    const char* label;
    std::string name;
    std::string value;
    std::string line;
  };
  const Case cases[] = {
      {"named bytes", "Total bytes", "25270337536", "  Total bytes: 25270337536 (23.5 GiB)"},
      {"bytes in brackets", "Size (bytes)", "3006059", "  Size (bytes): 3006059 (2.9 MiB)"},
      {"below a KiB", "Size (bytes)", "512", "  Size (bytes): 512"},
      {"not a plain number", "Free bytes", "1,024", "  Free bytes: 1,024"},
      {"name without bytes", "Memory", "25270337536", "  Memory: 25270337536"},
      {"bytes inside a word", "Kilobytes", "4096", "  Kilobytes: 4096"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = TempPath("v1.arc");
    std::string bytes = VersionOneArchive(c.name, c.value);
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    HostRun run = RunHost({"dump", path});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Result format 1: no machine, time or versions recorded\n\nDisk (0x80400000)\n" + c.line +
                           "\n\n1 category, 1 record\n");
  }
}

}  // namespace
