#include "common/KeptResults.h"

#include <memory>
#include <vector>

namespace {

// Static, so that trees still held when the library is freed without StopDLL go with it.
class CKeptResults {
public:
  ~CKeptResults() { m_trees.clear(); }
  void Keep(CSysInfoData* tree) { m_trees.emplace_back(tree); }
  void ReleaseAll() { m_trees.clear(); }

private:
  std::vector<std::unique_ptr<CSysInfoData>> m_trees;
};

CKeptResults g_kept;

}  // namespace

CSysInfoData* KeepResult(CSysInfoData* tree) {
  if (tree != nullptr) g_kept.Keep(tree);
  return tree;
}

void ReleaseKeptResults() { g_kept.ReleaseAll(); }
