// CLEAR releases the module's copies of add-on records with the records' debug-string trace when
// somebody can hear it, as a real reader in another process receives it, and without any trace
// while nobody listens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/DebugStringCapture.h"
#include "sysinfo/SysInfoTestSupport.h"
#include "tools/DebugStringReaderProcess.h"

namespace {

const uint32_t kPrinterAndDisk = 0x80600000;

// Two copies, single=1(kid=k) in the Printer chain and single=2(kid=k) in the Disk chain: the
// library is released after each use, so the module copies what GetSingle returns.
class ResultRelease : public ::testing::Test {
protected:
  void SetUp() override {
    registry.AddLibrary("FULL", AddOnPath("full").c_str(),
                        {{"Printer", "GetSingle", "", "SINGLE"}, {"Disk", "GetSingle", "", "SINGLE"}});
    ASSERT_NE(module.CheckOld(kPrinterAndDisk), nullptr);
  }

  CAddOnRegistry registry;
  CCollectingModule module;
};

TEST_F(ResultRelease, AReaderReceivesTheCopiesTraceInChainOrder) {
  CDebugStringReaderProcess reader;
  ASSERT_TRUE(reader.IsListening()) << reader.Failure();
  EXPECT_EQ(module.Clear(), 0);
  std::vector<std::string> pieces;
  ASSERT_TRUE(reader.Stop(&pieces)) << reader.Failure();
  std::vector<std::string> expected = {
      "single", "  ", "1", ">", "<", "single", "\n",  // the Printer copy around its kid
      "single", "  ", "2", ">", "<", "single", "\n",  // the Disk copy around its kid
  };
  EXPECT_EQ(pieces, expected);
}

TEST_F(ResultRelease, NothingIsWrittenWhileNobodyListens) {
  CDebugStringCapture watching(CDebugStringCapture::Mode::kWatching);
  EXPECT_EQ(module.Clear(), 0);
  EXPECT_EQ(watching.Count(), 0u);
}

}  // namespace
