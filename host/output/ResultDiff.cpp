#include "host/output/ResultDiff.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "host/output/ArchivedRecords.h"
#include "host/output/ResultText.h"
#include "host/output/TextCodec.h"

namespace {

const uint32_t kNone = 0xFFFFFFFFu;

// Sibling lists up to this length are paired by looking through them; longer ones by a map.
const size_t kShortList = 16;

// One record of a category, in the order the archive holds them (parents before children).
struct FlatRecord {
  size_t byteOffset;  // where the record begins in the category's bytes
  size_t nameOffset;
  uint32_t nameLength;
  size_t valueOffset;
  uint32_t valueLength;
  uint32_t attributes;
  uint32_t childCount;
  uint32_t size;  // the record and every record below it
};

// The records of one category of one result. The children of record i are i + 1 and each next
// sibling j + size(j); the top records start at 0 the same way.
class CFlatCategory {
public:
  // Reads the records of category, whose texts are in code page cp; when toUtf8, the texts are
  // kept converted to UTF-8 (the other result was written in another code page). False when the
  // records are not whole.
  bool Read(const CollectedCategory& category, unsigned cp, bool toUtf8) {
    m_cp = toUtf8 ? kUtf8CodePage : cp;
    m_topCount = category.recordCount;
    const char* bytes = category.records.data();
    m_bytes = std::string_view(category.records);
    std::vector<uint32_t> open;  // records whose children are being read
    bool whole = WalkArchivedRecords(
        category.records, category.recordCount,
        [&](const ArchivedRecord& record, size_t) {
          FlatRecord flat;
          flat.byteOffset = record.offset;
          flat.attributes = record.attributes;
          flat.childCount = record.childCount;
          flat.size = 1;
          if (toUtf8) {
            Keep(ToUtf8(record.name, record.nameLength, cp), &flat.nameOffset, &flat.nameLength);
            Keep(ToUtf8(record.value, record.valueLength, cp), &flat.valueOffset, &flat.valueLength);
          } else {
            flat.nameOffset = static_cast<size_t>(record.name - bytes);
            flat.nameLength = record.nameLength;
            flat.valueOffset = static_cast<size_t>(record.value - bytes);
            flat.valueLength = record.valueLength;
          }
          if (record.childCount > 0) open.push_back(static_cast<uint32_t>(m_records.size()));
          m_records.push_back(flat);
        },
        [&](size_t) {
          uint32_t parent = open.back();
          open.pop_back();
          m_records[parent].size = static_cast<uint32_t>(m_records.size() - parent);
        });
    m_base = toUtf8 ? m_converted.data() : bytes;
    return whole;
  }

  std::string_view Name(uint32_t i) const { return {m_base + m_records[i].nameOffset, m_records[i].nameLength}; }
  std::string_view Value(uint32_t i) const { return {m_base + m_records[i].valueOffset, m_records[i].valueLength}; }
  std::string NameText(uint32_t i) const { return ToUtf8(Name(i).data(), Name(i).size(), m_cp); }
  const FlatRecord& operator[](uint32_t i) const { return m_records[i]; }

  // The archive form of record i with everything below it.
  std::string_view Archived(uint32_t i) const {
    uint32_t next = i + m_records[i].size;
    size_t end = next < m_records.size() ? m_records[next].byteOffset : m_bytes.size();
    return m_bytes.substr(m_records[i].byteOffset, end - m_records[i].byteOffset);
  }

  DiffRecord Describe(uint32_t i) const {
    DiffRecord record;
    record.value = ToUtf8(Value(i).data(), Value(i).size(), m_cp);
    record.attributes = m_records[i].attributes;
    record.records = m_records[i].size;
    return record;
  }

  // The children of record parent, or the top records for kNone.
  std::vector<uint32_t> Children(uint32_t parent) const {
    uint32_t count = parent == kNone ? m_topCount : m_records[parent].childCount;
    std::vector<uint32_t> children;
    children.reserve(count);
    uint32_t child = parent == kNone ? 0 : parent + 1;
    for (uint32_t k = 0; k < count; ++k) {
      children.push_back(child);
      child += m_records[child].size;
    }
    return children;
  }

private:
  void Keep(const std::string& text, size_t* offset, uint32_t* length) {
    *offset = m_converted.size();
    *length = static_cast<uint32_t>(text.size());
    m_converted += text;
  }

  std::vector<FlatRecord> m_records;
  std::string_view m_bytes;
  std::string m_converted;
  const char* m_base = nullptr;
  unsigned m_cp = kUtf8CodePage;
  uint32_t m_topCount = 0;
};

// Two sibling records paired up, or one without a partner (kNone on the other side).
struct Pair {
  uint32_t before;
  uint32_t after;
  uint32_t occurrence;
  uint32_t afterIndex;  // the place of after among its siblings, kNone without one
};

// Which of the matched pairs keep their order: the longest run of pairs whose places in after
// increase with their places in before (a longest increasing subsequence); the others moved.
std::vector<bool> KeptInOrder(const std::vector<Pair>& pairs) {
  std::vector<size_t> matched;
  for (size_t k = 0; k < pairs.size(); ++k) {
    if (pairs[k].before != kNone && pairs[k].after != kNone) matched.push_back(k);
  }
  std::vector<size_t> tails;                            // per length, the matched index ending the best run
  std::vector<size_t> previous(matched.size(), SIZE_MAX);  // the run's element before each
  for (size_t m = 0; m < matched.size(); ++m) {
    uint32_t place = pairs[matched[m]].afterIndex;
    size_t low = 0, high = tails.size();
    while (low < high) {
      size_t mid = (low + high) / 2;
      if (pairs[matched[tails[mid]]].afterIndex < place) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    if (low > 0) previous[m] = tails[low - 1];
    if (low == tails.size()) {
      tails.push_back(m);
    } else {
      tails[low] = m;
    }
  }
  std::vector<bool> kept(pairs.size(), false);
  for (size_t m = tails.empty() ? SIZE_MAX : tails.back(); m != SIZE_MAX; m = previous[m]) kept[matched[m]] = true;
  return kept;
}

// For each sibling, its number among the siblings of its name, from 1.
std::vector<uint32_t> Occurrences(const CFlatCategory& side, const std::vector<uint32_t>& siblings) {
  std::vector<uint32_t> occurrences(siblings.size(), 1);
  if (siblings.size() <= kShortList) {
    for (size_t k = 0; k < siblings.size(); ++k) {
      for (size_t j = 0; j < k; ++j) occurrences[k] += side.Name(siblings[j]) == side.Name(siblings[k]) ? 1 : 0;
    }
    return occurrences;
  }
  std::unordered_map<std::string_view, uint32_t> seen;
  for (size_t k = 0; k < siblings.size(); ++k) occurrences[k] = ++seen[side.Name(siblings[k])];
  return occurrences;
}

struct StepKey {
  std::string_view name;
  uint32_t occurrence;
  bool operator==(const StepKey& other) const { return occurrence == other.occurrence && name == other.name; }
};
struct StepKeyHash {
  size_t operator()(const StepKey& key) const { return std::hash<std::string_view>()(key.name) * 31u + key.occurrence; }
};

// The siblings of both results paired by name and occurrence: those of before in their order
// (with their partners, or none), then those only in after, in their order. With moves, a pair
// whose order among the others changed is split into one only in before and one only in after.
std::vector<Pair> PairSiblings(const CFlatCategory& before, const std::vector<uint32_t>& beforeSiblings,
                               const CFlatCategory& after, const std::vector<uint32_t>& afterSiblings,
                               bool moves) {
  std::vector<uint32_t> beforeOccurrences = Occurrences(before, beforeSiblings);
  std::vector<uint32_t> afterOccurrences = Occurrences(after, afterSiblings);
  std::vector<bool> taken(afterSiblings.size(), false);
  std::vector<Pair> pairs;
  pairs.reserve(beforeSiblings.size() + afterSiblings.size());
  std::unordered_map<StepKey, size_t, StepKeyHash> afterIndex;
  bool shortLists = beforeSiblings.size() <= kShortList && afterSiblings.size() <= kShortList;
  if (!shortLists) {
    for (size_t k = 0; k < afterSiblings.size(); ++k) {
      afterIndex.emplace(StepKey{after.Name(afterSiblings[k]), afterOccurrences[k]}, k);
    }
  }
  for (size_t k = 0; k < beforeSiblings.size(); ++k) {
    StepKey key{before.Name(beforeSiblings[k]), beforeOccurrences[k]};
    size_t partner = afterSiblings.size();
    if (shortLists) {
      for (size_t j = 0; j < afterSiblings.size() && partner == afterSiblings.size(); ++j) {
        if (StepKey{after.Name(afterSiblings[j]), afterOccurrences[j]} == key) partner = j;
      }
    } else {
      auto found = afterIndex.find(key);
      if (found != afterIndex.end()) partner = found->second;
    }
    if (partner < afterSiblings.size()) {
      taken[partner] = true;
      pairs.push_back({beforeSiblings[k], afterSiblings[partner], key.occurrence, static_cast<uint32_t>(partner)});
    } else {
      pairs.push_back({beforeSiblings[k], kNone, key.occurrence, kNone});
    }
  }
  if (moves) {
    std::vector<bool> kept = KeptInOrder(pairs);
    for (size_t k = 0; k < pairs.size(); ++k) {
      if (pairs[k].before == kNone || pairs[k].after == kNone || kept[k]) continue;
      taken[pairs[k].afterIndex] = false;
      pairs[k].after = pairs[k].afterIndex = kNone;
    }
  }
  for (size_t j = 0; j < afterSiblings.size(); ++j) {
    if (!taken[j]) pairs.push_back({kNone, afterSiblings[j], afterOccurrences[j], static_cast<uint32_t>(j)});
  }
  return pairs;
}

// Compares the records of one category present in both results.
class CCategoryDiff {
public:
  CCategoryDiff(const CollectedCategory& category, bool linked, const CFlatCategory& before,
                const CFlatCategory& after, const std::unordered_set<std::string>& ignored, bool moves,
                CDifferenceSink& sink, DiffCounts& counts)
      : m_before(before), m_after(after), m_ignored(ignored), m_moves(moves), m_sink(sink), m_counts(counts) {
    m_difference.category = category.name;
    m_difference.classId = category.classId;
    m_difference.linked = linked;
  }

  void Run() {
    // One frame per sibling list still being compared; a list is dropped as soon as its last
    // pair is taken, so that a chain of single children needs one frame whatever its depth.
    struct Frame {
      size_t depth;
      std::vector<Pair> pairs;
      size_t next;
    };
    std::vector<Frame> frames;
    frames.push_back(
        {0, PairSiblings(m_before, m_before.Children(kNone), m_after, m_after.Children(kNone), m_moves), 0});
    while (!frames.empty()) {
      Frame& frame = frames.back();
      if (frame.next == frame.pairs.size()) {
        frames.pop_back();
        continue;
      }
      Pair pair = frame.pairs[frame.next++];
      size_t depth = frame.depth;
      bool lastOfList = frame.next == frame.pairs.size();
      m_path.resize(depth);
      m_path.push_back(pair);
      if (pair.after == kNone) {
        Report(RecordDifference::Kind::kRemoved, pair);
        continue;
      }
      if (pair.before == kNone) {
        Report(RecordDifference::Kind::kAdded, pair);
        continue;
      }
      if (Changed(pair)) Report(RecordDifference::Kind::kChanged, pair);
      if (m_before[pair.before].childCount == 0 && m_after[pair.after].childCount == 0) continue;
      std::vector<Pair> children = PairSiblings(m_before, m_before.Children(pair.before), m_after,
                                                m_after.Children(pair.after), m_moves);
      if (lastOfList) frames.pop_back();
      frames.push_back({depth + 1, std::move(children), 0});
    }
  }

private:
  bool Changed(const Pair& pair) const {
    if (m_before[pair.before].attributes != m_after[pair.after].attributes) return true;
    if (m_before.Value(pair.before) == m_after.Value(pair.after)) return false;
    return m_ignored.empty() || m_ignored.count(m_before.NameText(pair.before)) == 0;
  }

  DiffStep Step(const Pair& pair) const {
    DiffStep step;
    step.name = pair.before != kNone ? m_before.NameText(pair.before) : m_after.NameText(pair.after);
    step.occurrence = pair.occurrence;
    return step;
  }

  void Report(RecordDifference::Kind kind, const Pair& pair) {
    RecordDifference& difference = m_difference;
    difference.kind = kind;
    difference.path = DiffPath();
    size_t steps = m_path.size();
    bool shortened = steps > 2 * kDiffPathEdge;
    for (size_t s = 0; s < (shortened ? kDiffPathEdge : steps); ++s) difference.path.head.push_back(Step(m_path[s]));
    if (shortened) {
      difference.path.omitted = steps - 2 * kDiffPathEdge;
      for (size_t s = steps - kDiffPathEdge; s < steps; ++s) difference.path.tail.push_back(Step(m_path[s]));
    }
    difference.before = pair.before != kNone ? m_before.Describe(pair.before) : DiffRecord();
    difference.after = pair.after != kNone ? m_after.Describe(pair.after) : DiffRecord();
    difference.index = pair.afterIndex == kNone ? 0 : pair.afterIndex;
    difference.archived = kind == RecordDifference::Kind::kAdded ? m_after.Archived(pair.after) : std::string_view();
    switch (kind) {
      case RecordDifference::Kind::kAdded: ++m_counts.added; break;
      case RecordDifference::Kind::kRemoved: ++m_counts.removed; break;
      case RecordDifference::Kind::kChanged: ++m_counts.changed; break;
    }
    m_sink.OnDifference(difference);
  }

  const CFlatCategory& m_before;
  const CFlatCategory& m_after;
  const std::unordered_set<std::string>& m_ignored;
  bool m_moves;
  RecordDifference m_difference;  // the category's, filled anew for each difference
  CDifferenceSink& m_sink;
  DiffCounts& m_counts;
  std::vector<Pair> m_path;  // the pair at each depth of the record being compared
};

bool CountRecords(const CollectedCategory& category, uint64_t* records) {
  *records = 0;
  return WalkArchivedRecords(
      category.records, category.recordCount, [records](const ArchivedRecord&, size_t) { ++*records; },
      [](size_t) {});
}

std::string NotWhole(const CollectedCategory& category) {
  return "the records of category " + category.name + " are not whole";
}

// Reports a category that only one result holds, as one difference.
bool ReportWholeCategory(const CollectedCategory& category, RecordDifference::Kind kind, CDifferenceSink& sink,
                         DiffCounts* counts, std::string* error) {
  RecordDifference difference;
  difference.kind = kind;
  difference.category = category.name;
  difference.classId = category.classId;
  difference.linked = category.linked;
  DiffRecord& side = kind == RecordDifference::Kind::kAdded ? difference.after : difference.before;
  if (!CountRecords(category, &side.records)) {
    *error = NotWhole(category);
    return false;
  }
  ++(kind == RecordDifference::Kind::kAdded ? counts->added : counts->removed);
  sink.OnDifference(difference);
  return true;
}

}  // namespace

bool DiffResults(const CollectedResult& before, const CollectedResult& after, const DiffOptions& options,
                 CDifferenceSink& sink, DiffCounts* counts, std::string* error) {
  *counts = DiffCounts();
  unsigned beforeCp = RecordCodePage(before), afterCp = RecordCodePage(after);
  bool toUtf8 = beforeCp != afterCp;
  std::unordered_set<std::string> ignored(options.ignoredNames.begin(), options.ignoredNames.end());
  std::vector<bool> matched(after.categories.size(), false);
  for (const CollectedCategory& category : before.categories) {
    size_t partner = 0;
    while (partner < after.categories.size() &&
           (matched[partner] || after.categories[partner].name != category.name)) {
      ++partner;
    }
    if (partner == after.categories.size()) {
      if (!ReportWholeCategory(category, RecordDifference::Kind::kRemoved, sink, counts, error)) return false;
      continue;
    }
    matched[partner] = true;
    CFlatCategory beforeRecords, afterRecords;
    if (!beforeRecords.Read(category, beforeCp, toUtf8)) {
      *error = NotWhole(category);
      return false;
    }
    if (!afterRecords.Read(after.categories[partner], afterCp, toUtf8)) {
      *error = NotWhole(after.categories[partner]);
      return false;
    }
    CCategoryDiff(category, after.categories[partner].linked, beforeRecords, afterRecords, ignored,
                  options.reportMoves, sink, *counts)
        .Run();
  }
  for (size_t k = 0; k < after.categories.size(); ++k) {
    if (matched[k]) continue;
    if (!ReportWholeCategory(after.categories[k], RecordDifference::Kind::kAdded, sink, counts, error)) return false;
  }
  return true;
}
