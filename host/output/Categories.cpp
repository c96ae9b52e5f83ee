/*
 * Turns a list of category names into a bit mask of class ids and tests that mask. The parser cuts
 * the list at its commas, looks up each name in kSysInfoCategories, ORs the class ids together and
 * stops at the first bad name. The same table supplies the known names quoted in its error texts.
 */
#include "host/output/Categories.h"

#include <string.h>

#include "veldrask/SysInfoResult.h"

namespace {

// Only A to Z are folded, so the result does not depend on the locale. Comparing the lengths first
// keeps b[i] inside its string.
bool EqualsIgnoringCase(const std::string& a, const char* b) {
  if (a.size() != strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string KnownNames() {
  std::string names;
  for (const SysInfoCategory& category : kSysInfoCategories) {
    if (!names.empty()) names += ", ";
    names += category.name;
  }
  return names;
}

}  // namespace

uint32_t AllCategoriesMask() {
  uint32_t mask = 0;
  for (const SysInfoCategory& category : kSysInfoCategories) mask |= category.classId;
  return mask;
}

bool ParseCategoryList(const std::string& list, uint32_t* mask, std::string* error) {
  // Gathered in a local so that *mask keeps its old value when a later name fails.
  uint32_t result = 0;
  size_t start = 0;
  for (;;) {
    size_t comma = list.find(',', start);
    std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Blanks around a name are the user's layout ("Windows, Disk"), not part of it.
    size_t first = name.find_first_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
    // An empty list, a doubled comma and a trailing comma all end here, as each leaves a piece
    // without a name.
    if (name.empty()) {
      *error = "empty category name in '" + list + "' (known: " + KnownNames() + ")";
      return false;
    }
    bool known = false;
    for (const SysInfoCategory& category : kSysInfoCategories) {
      if (EqualsIgnoringCase(name, category.name)) {
        result |= category.classId;
        known = true;
      }
    }
    if (!known) {
      *error = "unknown category '" + name + "' (known: " + KnownNames() + ")";
      return false;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  *mask = result;
  return true;
}

bool IsCategorySelected(uint32_t mask, int index) {
  return (mask & kSysInfoCategories[index].classId & 0x7FFFFFFFu) != 0;
}
