// The category name offered for an EntryClass that names none.
#include <gtest/gtest.h>

#include "host/output/CategoryHint.h"

namespace {

// Apart from letter case, the accepted texts are one edit from their name: a letter added, left
// out, replaced or swapped with its neighbour, as in "Dsik".
TEST(CategoryHint, NearOnlyWhenMeant) {
  struct Case {
    const char* text;
    const char* nearest;
  };
  // An empty nearest means no offer: "Dk" lacks two of the four letters of Disk, and "Net" four of
  // Network.
  const Case cases[] = {
      {"others", "Others"},         {"printer", "Printer"},         {"WINDOWS", "Windows"},
      {"cfgfile", "CfgFile"},       {"Windos", "Windows"},          {"Regsitry", "Registry"},
      {"EventLogs", "EventLog"},    {"Systemfiles", "SystemFile"},  {"Disc", "Disk"},
      {"Modems", "Modem"},          {"Applicaton", "Application"},  {"Netwrk", "Network"},
      {"Bogus", ""},                {"", ""},                       {"Di", ""},
      {"Net", ""},                  {"Dsik", "Disk"},               {"Dusk", "Disk"},
      {"Dk", ""},                   {"Windows Disk", ""},           {"Others\t", "Others"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NearestCategoryName(c.text), c.nearest);
  }
}

}  // namespace
