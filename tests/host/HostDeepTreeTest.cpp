// A record a million levels deep goes through every output form of the host without exhausting
// its stack: tree, JSON, the archive written and dumped back, and two archives compared.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "HostProcess.h"
#include "HostRegistration.h"

namespace {

using nlohmann::json;

const int kDepth = 1000000;

// Counts the deepest nesting of objects of a document, without building it.
struct DepthCounter : nlohmann::json_sax<json> {
  int depth = 0;
  int deepest = 0;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    deepest = std::max(deepest, ++depth);
    return true;
  }
  bool key(string_t&) override { return true; }
  bool end_object() override {
    --depth;
    return true;
  }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// The last line of a text that is not empty.
std::string LastLine(const std::string& text) {
  size_t end = text.find_last_not_of('\n');
  size_t start = text.rfind('\n', end);
  return text.substr(start + 1, end - start);
}

class HostDeepTree : public ::testing::Test {
protected:
  // The CfgFile entry keeps the library loaded, so the module links its record in place.
  void SetUp() override {
    registration.AddAddOn("host_addon_deep.dll",
                          {{"Application", "HostDeep", "deep", "", ""}, {"CfgFile", "HostNotCalled", "", "", ""}});
  }
  CHostRegistration registration;
};

TEST_F(HostDeepTree, EveryFormCarriesTheWholeDepth) {
  std::string tree = TempPath("deep.txt");
  HostRun run = RunHost({"collect", "--categories", "Application", "--no-stats", "--quiet", "--output", tree});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string treeBytes = ReadFileBytes(tree);
  EXPECT_EQ(LastLine(TreeBody(treeBytes)), std::string(64, ' ') + "(depth 999999) level: 999999");

  std::string document = TempPath("deep.json");
  run = RunHost({"collect", "--categories", "Application", "--format", "json", "--quiet", "--output", document});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  DepthCounter counter;
  EXPECT_TRUE(json::sax_parse(ReadFileBytes(document), &counter));
  // The document, its category and the million records.
  EXPECT_EQ(counter.deepest, kDepth + 2);

  std::string archive = TempPath("deep.arc");
  run = RunHost({"collect", "--categories", "Application", "--format", "archive", "--output", archive, "--quiet"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string dumped = TempPath("dumped.txt");
  run = RunHost({"dump", archive, "--no-stats", "--output", dumped});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(TreeBody(ReadFileBytes(dumped)) == TreeBody(treeBytes));

  // Two collections of the same million levels compare equal.
  std::string second = TempPath("deep2.arc");
  run = RunHost({"collect", "--categories", "Application", "--format", "archive", "--output", second, "--quiet"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  run = RunHost({"diff", archive, second});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(LastLine(run.out), "no differences");
}

}  // namespace
