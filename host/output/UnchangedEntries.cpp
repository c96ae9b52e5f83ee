#include "host/output/UnchangedEntries.h"

namespace {

// Whether a and b are one registered entry: the k-th of a key in one collection is matched with
// the k-th of it in the other, which for entries at the same place means the same key.
bool SameEntry(const EntryRow& a, const EntryRow& b) {
  return a.category == b.category && a.library == b.library && a.entry == b.entry;
}

bool SameWork(const EntryRow& a, const EntryRow& b) {
  return a.outcome == b.outcome && a.records == b.records && a.description == b.description;
}

}  // namespace

bool FindUnchangedEntries(const std::vector<EntryRow>& base, const std::vector<EntryRow>& now,
                          std::vector<bool>* unchanged) {
  unchanged->clear();
  if (now.size() < base.size()) return false;
  for (size_t i = 0; i < base.size(); ++i) {
    if (!SameEntry(base[i], now[i])) return false;
  }
  unchanged->assign(now.size(), false);
  for (size_t i = 0; i < base.size(); ++i) (*unchanged)[i] = SameWork(base[i], now[i]);
  return true;
}
