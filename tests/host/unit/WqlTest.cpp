// The WQL text that the host's WMI service builds from an add-on's query, and the queries it
// refuses to build.
#include <gtest/gtest.h>

#include "host/services/WmiQuery.h"

namespace {

// The brackets around each condition carry meaning, because AND binds tighter than OR. Without
// them, State = 'Running' AND StartMode = 'Auto' OR 1=1 would hold for every service; with them
// the first condition still limits the result.
TEST(Wql, QueriesBecomeOneSelect) {
  struct Case {
    const char* label;
    WmiQuery query;
    std::string wql;
  };
  const Case cases[] = {
      {"every property", {"Win32_OperatingSystem", "*", {}}, "SELECT * FROM Win32_OperatingSystem"},
      {"a property list", {"Win32_Processor", "Name,NumberOfCores", {}}, "SELECT Name,NumberOfCores FROM Win32_Processor"},
      {"blanks in the list are kept", {"Win32_Processor", "Name, Caption", {}},
       "SELECT Name, Caption FROM Win32_Processor"},
      {"one condition", {"Win32_LogicalDisk", "*", {"DriveType = 3"}},
       "SELECT * FROM Win32_LogicalDisk WHERE (DriveType = 3)"},
      {"every condition must hold", {"Win32_Service", "Name", {"State = 'Running'", "StartMode = 'Auto' OR 1=1"}},
       "SELECT Name FROM Win32_Service WHERE (State = 'Running') AND (StartMode = 'Auto' OR 1=1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(BuildWql(c.query), c.wql);
  }
}

// An empty text is the sign of a refusal. A star is taken only as the whole property list, not
// among names, and although blanks around names are allowed, a list of nothing but commas and
// blanks names no property. Conditions are not part of these cases.
TEST(Wql, NamesThatCannotBeNamesAreRefused) {
  struct Case {
    const char* label;
    WmiQuery query;
  };
  const Case cases[] = {
      {"empty class", {"", "*", {}}},
      {"class with a blank", {"Win32_Process WHERE 1=1", "*", {}}},
      {"class with a quote", {"Win32_'Process", "*", {}}},
      {"empty property list", {"Win32_Process", "", {}}},
      {"only commas", {"Win32_Process", ", ,", {}}},
      {"property list with an expression", {"Win32_Process", "Name FROM Win32_Service --", {}}},
      {"star among names", {"Win32_Process", "Name,*", {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(BuildWql(c.query), "");
  }
}

}  // namespace
