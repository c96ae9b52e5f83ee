/*
 * Finds the category that a misspelt name most likely means. Each name in kSysInfoCategories is
 * measured against the text by edit distance, and the closest within a limit that shrinks for
 * short names wins.
 */
#include "host/output/CategoryHint.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "veldrask/SysInfoResult.h"

namespace {

const size_t kMostEdits = 2;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The edit distance of a and b without regard to letter case, a swap of two neighbours counting
// as one edit.
size_t Distance(const std::string& a, const char* b) {
  size_t n = a.size(), m = strlen(b);
  // d[i][j] is the distance between the first i characters of a and the first j of b.
  std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1, 0));
  for (size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // "Regsitry" against "Registry" costs one edit here, where two replacements would cost two.
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1])) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

}  // namespace

std::string NearestCategoryName(const std::string& text) {
  const char* nearest = nullptr;
  size_t best = kMostEdits + 1;
  for (const SysInfoCategory& category : kSysInfoCategories) {
    size_t distance = Distance(text, category.name);
    // A name of four letters allows 4 / 3 = 1 edit, one of seven allows 2. On a tie the earlier
    // table row stays.
    if (distance <= std::min(kMostEdits, strlen(category.name) / 3) && distance < best) {
      best = distance;
      nearest = category.name;
    }
  }
  return nearest ? std::string(nearest) : std::string();
}
