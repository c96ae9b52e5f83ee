/*
 * Rebuilds in memory what a host collection holds, from its JSON lines. ParseJsonLines and
 * CollectionLines cut one collection out of the text, SnapshotRecords and EntryLines turn a
 * snapshot into a base, and ApplyDifferences and ApplyEntryLines bring that base up to a later
 * differential collection. Removed, changed and entry lines are compared with the base on the way,
 * so a line that does not belong to it ends in false with a reason. The base must be the one the
 * lines were written against, because their paths, occurrences and positions count in it.
 */
#include "LineRebuild.h"

using nlohmann::json;

namespace {

// The leading control byte keeps this temporary key apart from the plain field names used in the
// records.
const char kRemovedMark[] = "\x01removed";

// The children array of a record found by path (names and occurrences) from the top records,
// taking steps of the path; the top records' own list (of {"order", "record"}) for 0 steps.
json* FindRecord(std::vector<json>& tops, const json& path, const json& occurrences, size_t steps,
                 std::string* error) {
  json* node = nullptr;
  for (size_t s = 0; s < steps; ++s) {
    std::string name = path[s];
    int wanted = occurrences[s];
    int seen = 0;
    json* found = nullptr;
    if (node == nullptr) {
      for (json& top : tops) {
        // Occurrences count from 1 and only among siblings of the same name: for names A, B, A and
        // occurrence 2, seen goes 1, 1, 2 and the third record is taken.
        if (top["record"]["name"] == name && ++seen == wanted) found = &top["record"];
        if (found) break;
      }
    } else {
      for (json& child : (*node)["children"]) {
        if (child["name"] == name && ++seen == wanted) found = &child;
        if (found) break;
      }
    }
    if (found == nullptr) {
      *error = "no record " + name + "[" + std::to_string(wanted) + "] at step " + std::to_string(s + 1) + " of " +
               path.dump();
      return nullptr;
    }
    node = found;
  }
  return node;
}

// Takes the marked records out of children and every list below, with a worklist instead of
// recursion. A marked record goes with its whole subtree, since only the lists of kept records are
// queued.
void Sweep(json& children) {
  std::vector<json*> lists = {&children};
  while (!lists.empty()) {
    json* list = lists.back();
    lists.pop_back();
    json kept = json::array();
    for (json& child : *list) {
      if (!child.contains(kRemovedMark)) kept.push_back(std::move(child));
    }
    *list = std::move(kept);
    // Queued only once the kept records are in their final place; addresses taken before the move
    // would point into emptied values.
    for (json& child : *list) lists.push_back(&child["children"]);
  }
}

}  // namespace

std::vector<json> ParseJsonLines(const std::string& text) {
  std::vector<json> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // With exceptions off, bad JSON gives a discarded value, which is no object and so becomes
    // null. A blank line does the same, so line numbers still match.
    json line = json::parse(text.substr(start, end - start), nullptr, false);
    lines.push_back(line.is_object() ? line : json());
    start = end + 1;
  }
  return lines;
}

std::vector<json> CollectionLines(const std::vector<json>& lines, size_t index) {
  std::vector<json> collection;
  size_t summaries = 0;
  for (const json& line : lines) {
    // Pushed before the count goes up, so a summary closes its own collection. For index 1, the
    // first summary raises summaries to 1, the lines after it are taken and the second summary
    // ends the loop.
    if (summaries == index) collection.push_back(line);
    if (line.is_object() && line.value("type", "") == "summary" && ++summaries > index) break;
  }
  return collection;
}

LineRecords SnapshotRecords(const std::vector<json>& collection) {
  LineRecords records;
  for (const json& line : collection) {
    if (line.value("type", "") == "summary") {
      // The bare operator[] makes an empty list, so that a later added line finds a category that
      // had no records.
      for (const json& name : line["categoryNames"]) records[name];
    } else if (line.value("type", "") == "record") {
      records[line["category"]].push_back(json{{"order", line["order"]}, {"record", line["record"]}});
    }
  }
  return records;
}

bool ApplyDifferences(LineRecords* records, const std::vector<json>& collection, std::string* error) {
  // These point into records and hold only while no list is resized or moved. The first loop
  // therefore looks up and compares, and nothing is taken out until every path has been found in
  // the base.
  std::vector<json*> removed;
  std::vector<std::pair<json*, const json*>> changed;      // the record and its line
  std::vector<std::pair<json*, const json*>> changedTops;  // a top record's {"order", "record"}
  for (const json& line : collection) {
    std::string type = line.value("type", "");
    if (type != "removed" && type != "changed") continue;
    auto category = records->find(line["category"]);
    if (category == records->end()) {
      *error = "no category " + line["category"].dump();
      return false;
    }
    json* record = FindRecord(category->second, line["path"], line["occurrences"], line["path"].size(), error);
    if (record == nullptr) return false;
    if (type == "removed") {
      if ((*record)["value"] != line["before"]["value"] || (*record)["attributes"] != line["before"]["attributes"]) {
        *error = "the removed record " + line["path"].dump() + " is not the one the line says";
        return false;
      }
      removed.push_back(record);
    } else {
      if ((*record)["value"] != line["before"]["value"] || (*record)["attributes"] != line["before"]["attributes"]) {
        *error = "the changed record " + line["path"].dump() + " was not what the line says before";
        return false;
      }
      changed.emplace_back(record, &line);
      // A top record's order lies beside the record, not in it, so its wrapper is found by
      // address; names may repeat.
      for (json& top : category->second) {
        if (&top["record"] == record) changedTops.emplace_back(&top, &line);
      }
    }
  }
  for (auto& change : changed) {
    (*change.first)["value"] = (*change.second)["after"]["value"];
    (*change.first)["attributes"] = (*change.second)["after"]["attributes"];
  }
  for (auto& change : changedTops) (*change.first)["order"] = (*change.second)["order"];

  // Marked first and swept afterwards: erasing at once would shift siblings and leave the other
  // pointers in removed dangling.
  for (json* record : removed) (*record)[kRemovedMark] = true;
  for (auto& category : *records) {
    std::vector<json> kept;
    for (json& top : category.second) {
      if (top["record"].contains(kRemovedMark)) continue;
      Sweep(top["record"]["children"]);
      kept.push_back(std::move(top));
    }
    category.second = std::move(kept);
  }
  // Here paths, occurrences and indexes count in the lists as they stand after the removals and
  // the additions before this line. A false from this loop leaves records partly updated.
  for (const json& line : collection) {
    if (line.value("type", "") != "added") continue;
    auto category = records->find(line["category"]);
    if (category == records->end()) {
      *error = "no category " + line["category"].dump();
      return false;
    }
    size_t steps = line["path"].size();
    size_t index = line["index"];
    if (steps == 1) {
      if (index > category->second.size()) {
        *error = "index " + std::to_string(index) + " beyond the top records of " + line["category"].dump();
        return false;
      }
      // An index equal to the size appends.
      category->second.insert(category->second.begin() + static_cast<long>(index),
                              json{{"order", line["order"]}, {"record", line["record"]}});
      continue;
    }
    // The last step of the path is the new record itself, so the search stops at its parent.
    json* parent = FindRecord(category->second, line["path"], line["occurrences"], steps - 1, error);
    if (parent == nullptr) return false;
    json& children = (*parent)["children"];
    if (index > children.size()) {
      *error = "index " + std::to_string(index) + " beyond the children of " + line["path"].dump();
      return false;
    }
    children.insert(children.begin() + static_cast<long>(index), line["record"]);
  }
  return true;
}

namespace {

nlohmann::json EntryOf(const json& line) {
  json entry = json::object();
  for (const char* name :
       {"category", "library", "libraryPath", "entry", "description", "outcome", "succeeded", "records"}) {
    // An absent field becomes null, so two entries always have the same keys and compare with ==.
    entry[name] = line.contains(name) ? line[name] : json();
  }
  return entry;
}

// The entry lines of collection by their position; false when two have one.
bool PlacedEntries(const std::vector<json>& collection, std::map<size_t, json>* placed, std::string* error) {
  for (const json& line : collection) {
    if (line.value("type", "") != "entry") continue;
    size_t position = line["position"];
    if (!placed->emplace(position, EntryOf(line)).second) {
      *error = "two entry lines at position " + std::to_string(position);
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<json> EntryLines(const std::vector<json>& collection) {
  std::map<size_t, json> placed;
  std::string error;
  PlacedEntries(collection, &placed, &error);
  std::vector<json> entries;
  // The map is sorted by position, so the entries come out in running order whatever the order of
  // their lines.
  for (auto& entry : placed) entries.push_back(entry.second);
  return entries;
}

bool ApplyEntryLines(std::vector<json>* entries, const std::vector<json>& collection, std::string* error) {
  const json& summary = collection.back();
  // Written and unchanged entries together fill the positions: 2 written and 3 unchanged give 0 to
  // 4. The collection must end with its summary line.
  size_t count = summary["entries"].get<size_t>() + summary["entriesUnchanged"].get<size_t>();
  std::map<size_t, json> placed;
  if (!PlacedEntries(collection, &placed, error)) return false;
  // Built apart from entries, which stays as it was when a check fails. Base entries at positions
  // from count on are dropped.
  std::vector<json> rebuilt;
  for (size_t position = 0; position < count; ++position) {
    auto written = placed.find(position);
    bool inBase = position < entries->size();
    if (written == placed.end()) {
      if (!inBase) {
        *error = "no entry at position " + std::to_string(position) + ", and none in the base there";
        return false;
      }
      rebuilt.push_back((*entries)[position]);
      continue;
    }
    if (inBase) {
      const json& base = (*entries)[position];
      for (const char* key : {"category", "libraryPath", "entry"}) {
        if (base[key] != written->second[key]) {
          *error = "the entry at position " + std::to_string(position) + " is not the base's " + base.dump();
          return false;
        }
      }
      if (base == written->second) {
        *error = "the entry at position " + std::to_string(position) + " is written but unchanged";
        return false;
      }
    }
    rebuilt.push_back(written->second);
    // What is left in placed after the loop can only be positions of count or more.
    placed.erase(written);
  }
  if (!placed.empty()) {
    *error = "an entry line at position " + std::to_string(placed.begin()->first) + " beyond the collection's " +
             std::to_string(count);
    return false;
  }
  *entries = std::move(rebuilt);
  return true;
}
