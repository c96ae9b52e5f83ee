// Records whose texts are in the ANSI code page of a Japanese system (932) arrive intact in the
// tree and in the JSON document, as UTF-8; a byte that does not convert becomes U+FFFD. Run with
// LC_ALL=ja_JP.UTF-8, under which Wine's ANSI code page is 932.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "HostProcess.h"
#include "HostRegistration.h"
#include "veldrask/win32/WinApi.h"

namespace {

using nlohmann::json;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// "日本語の名前", "値 αβγ Привет", "ΑΒΓ", "表示装置" in UTF-8.
const char kName[] = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe5\x90\x8d\xe5\x89\x8d";
const char kValue[] =
    "\xe5\x80\xa4 \xce\xb1\xce\xb2\xce\xb3 \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";
const char kBroken[] = "\xce\x91\xce\x92\xce\x93 \xef\xbf\xbd end";
const char kDescription[] = "\xe8\xa1\xa8\xe7\xa4\xba\xe8\xa3\x85\xe7\xbd\xae";

class HostText : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(GetACP(), 932u) << "run with LC_ALL=ja_JP.UTF-8";
    // "表示装置" in code page 932, the registry's ANSI text.
    registration.AddAddOn("host_addon_text.dll", {{"Display", "HostText", "\x95\x5c\x8e\xa6\x91\x95\x92\x75", "", ""}});
  }
  CHostRegistration registration;
};

TEST_F(HostText, TreeShowsTheTextsInUtf8) {
  HostRun run = RunHost({"collect", "--categories", "Display"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, std::string("Display (0x80800000)\n  ") + kName + ": " + kValue +
                                    "\n    broken: " + kBroken + "\n"))
      << run.out;
  EXPECT_TRUE(Contains(run.err, std::string("progress: 1/1 Display: ") + kDescription + "\n")) << run.err;
}

TEST_F(HostText, JsonIsValidUtf8WithTheSameTexts) {
  HostRun run = RunHost({"collect", "--categories", "Display", "--format", "json", "--quiet"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The parser refuses text that is not valid UTF-8.
  json doc = json::parse(run.out);
  const json& record = doc["categories"][0]["records"][0];
  EXPECT_EQ(record["name"], kName);
  EXPECT_EQ(record["value"], kValue);
  EXPECT_EQ(record["children"][0]["value"], kBroken);
  EXPECT_EQ(doc["entries"][0]["description"], kDescription);
}

TEST_F(HostText, JsonLinesCarryTheSameTexts) {
  HostRun run = RunHost({"collect", "--categories", "Display", "--format", "jsonl", "--quiet"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines = SplitLines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  json record = json::parse(lines[0]);
  EXPECT_EQ(record["record"]["name"], kName);
  EXPECT_EQ(record["record"]["value"], kValue);
  EXPECT_EQ(record["record"]["children"][0]["value"], kBroken);
  EXPECT_EQ(json::parse(lines[1])["description"], kDescription);
  EXPECT_EQ(json::parse(lines[2])["codePage"], 932);
}

}  // namespace
