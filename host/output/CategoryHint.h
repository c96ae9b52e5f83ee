// The nearest category name to a text that names none: for an EntryClass in the wrong letter
// case or with a small typo ("others", "Windos", "Regsitry").
#pragma once

#include <string>

// The category of the table whose name is nearest to text, ignoring letter case, when it is
// near enough to be meant: at most two letters inserted, left out, replaced or swapped, and no
// more than a third of the name's length. Empty when none is.
std::string NearestCategoryName(const std::string& text);
