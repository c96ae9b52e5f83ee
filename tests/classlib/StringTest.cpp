// CString::GetAt over empty strings, every kind of index and the string's own storage forms.
#include <gtest/gtest.h>

#include "classlib/String.h"

namespace {

struct GetAtCase {
  const char* label;
  CString text;
  int index;
  char expected;
};

// The text is there before Empty runs, so the table also covers a string that became empty, not
// just ones that were empty from the start.
CString Emptied() {
  CString text("was not empty");
  text.Empty();
  return text;
}

TEST(String, GetAtIsDefinedForEveryIndex) {
  // Two buffers, because both rows built in storage are alive at once and would overwrite each
  // other in one. Declared before the table, they also outlive the strings that use them, as
  // locals are destroyed in reverse order.
  alignas(int) char storage[2][CString::StorageSize(3)];
  const GetAtCase cases[] = {
      {"empty, index 0", CString(), 0, '\0'},
      {"empty, index -1", CString(), -1, '\0'},
      {"empty, index 5", CString(), 5, '\0'},
      {"emptied, index 0", Emptied(), 0, '\0'},
      {"from \"\", index 0", CString(""), 0, '\0'},
      {"abc, first", CString("abc"), 0, 'a'},
      {"abc, last", CString("abc"), 2, 'c'},
      {"abc, at its length", CString("abc"), 3, '\0'},
      {"abc, past its length", CString("abc"), 4, '\0'},
      {"abc, index -1", CString("abc"), -1, '\0'},
      {"in storage, last", CString("xyz", 3, storage[0]), 2, 'z'},
      {"in storage, at its length", CString("xyz", 3, storage[1]), 3, '\0'},
  };
  for (const GetAtCase& row : cases) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.text.GetAt(row.index), row.expected);
  }
}

}  // namespace
