/*
 * Turns trees of Node into the byte form that a collected category holds. A record is its name and
 * value, each behind a one-byte length, then its attributes and child count as four-byte words;
 * its children follow depth first. Nothing marks where a record ends, so the counts must match
 * what follows.
 */
#include "RecordTrees.h"

namespace {

void PutWord(std::string* bytes, uint32_t value) {
  // Low byte first, whatever the machine: 0x46000000 becomes 00 00 00 46.
  for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<char>(value >> (8 * i)));
}

}  // namespace

void PutRecord(std::string* bytes, const std::string& name, const std::string& value, uint32_t attributes,
               uint32_t children) {
  bytes->push_back(static_cast<char>(name.size()));
  *bytes += name;
  bytes->push_back(static_cast<char>(value.size()));
  *bytes += value;
  PutWord(bytes, attributes);
  PutWord(bytes, children);
}

void PutTree(std::string* bytes, const Node& node) {
  PutRecord(bytes, node.name, node.value, node.attributes, static_cast<uint32_t>(node.children.size()));
  for (const Node& child : node.children) PutTree(bytes, child);
}

CollectedCategory Category(const std::string& name, const std::vector<Node>& records) {
  CollectedCategory category;
  category.name = name;
  category.classId = 0x80400000u;
  for (const Node& record : records) PutTree(&category.records, record);
  // Counts top records only; deeper ones are found through their parents' child counts.
  category.recordCount = static_cast<uint32_t>(records.size());
  return category;
}

CollectedResult Result(std::vector<CollectedCategory> categories, unsigned codePage) {
  CollectedResult result;
  result.hasIdentity = true;
  result.identity.codePage = codePage;
  result.categories = std::move(categories);
  return result;
}
