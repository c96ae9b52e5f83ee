// The text tables of the tree form and the listing: columns aligned by display width, and a
// table that would be too wide fits by breaking one column's cells into lines below them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/output/TextTable.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The wrapped column gets what the indent, the other columns and the two blanks between columns
// leave over. At a width of 30 that is 30 - (2 + 4 + 2 + 2 + 1) = 19, enough for "records dropped:
// a" but not for the next word. At 20 it is 12, so the long word is cut after 12 characters.
TEST(TextTable, ColumnsAlignAndALongCellGoesOnBelow) {
  // "情報" is two wide characters: four columns.
  const std::string wide = "\xe6\x83\x85\xe5\xa0\xb1";
  struct Case {
    const char* label;
    Rows rows;
    size_t width;
    std::string text;
  };
  const Case cases[] = {
      {"no width: as wide as the cells", {{"Name", "Outcome", "N"}, {"a", "crashed: access violation", "1"}}, 0,
       "  Name  Outcome                    N\n"
       "  a     crashed: access violation  1\n"},
      {"wide enough: unchanged", {{"Name", "Outcome", "N"}, {"a", "crashed: access violation", "1"}}, 40,
       "  Name  Outcome                    N\n"
       "  a     crashed: access violation  1\n"},
      {"too narrow: broken at blanks",
       {{"Name", "Outcome", "N"}, {"a", "records dropped: a record's Serialize wrote something else", "1"}, {"b", "ok", "2"}},
       30,
       "  Name  Outcome              N\n"
       "  a     records dropped: a   1\n"
       "        record's Serialize\n"
       "        wrote something\n"
       "        else\n"
       "  b     ok                   2\n"},
      {"a word wider than the column is cut", {{"N", "Outcome", "X"}, {"a", "0123456789abcdefghijklmnopqrstuv", "x"}}, 20,
       "  N  Outcome       X\n"
       "  a  0123456789ab  x\n"
       "     cdefghijklmn\n"
       "     opqrstuv\n"},
      {"wide characters count twice", {{"N", "Outcome", "X"}, {wide, "ok", "x"}}, 0,
       "  N     Outcome  X\n"
       "  " + wide + "  ok       x\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TableFit fit;
    fit.width = c.width;
    // Columns count from 0, so this is Outcome.
    fit.wrappedColumn = 1;
    // Less than the 19 and 12 columns left in the narrow cases, so the lower limit does not come
    // into play here.
    fit.narrowest = 10;
    EXPECT_EQ(TableText(c.rows, "  ", fit), c.text);
  }
}

// The first column alone takes the 20 columns allowed, so nothing is left for Outcome. It stays at
// its least width of 9, just enough for "four five", and the lines grow to 20 + 2 + 9 + 2 + 6 = 39
// columns: the least width wins over the table's width.
TEST(TextTable, TheWrappedColumnKeepsItsLeastWidth) {
  Rows rows = {{"A long category name", "Outcome", "Time"}, {"x", "one two three four five", "1.0 ms"}};
  TableFit fit;
  fit.width = 20;
  fit.wrappedColumn = 1;
  fit.narrowest = 9;
  EXPECT_EQ(TableText(rows, "", fit),
            "A long category name  Outcome    Time\n"
            "x                     one two    1.0 ms\n"
            "                      three\n"
            "                      four five\n");
}

}  // namespace
