// The floor of the JSON dump figure: builds the JSON document of the big-tree result (see
// BigTreeResult.h) as a value of the JSON library, then times only the library's compact dump
// of it into a string, the best of three. Prints "<seconds> <bytes>" on standard output.
//
// bench_json_floor ITEMS CHILDREN
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include <nlohmann/json.hpp>

#include "bench/BigTreeResult.h"
#include "bench/Timing.h"

namespace {

using nlohmann::ordered_json;
using namespace big_tree;

// The members in the order the host writes them.
ordered_json Document(unsigned items, unsigned children) {
  ordered_json document;
  document["formatVersion"] = 2;
  document["machine"] = kMachine;
  document["collectedAt"] = kCollectedAt;
  document["durationMs"] = kDurationMicroseconds / 1000.0;
  document["module"] = {{"description", kModuleDescription}, {"name", kModuleName}, {"version", kModuleVersion}};
  document["host"] = {{"version", kHostVersion}};
  ordered_json records = ordered_json::array();
  records.get_ref<ordered_json::array_t&>().reserve(items);
  for (unsigned i = 0; i < items; ++i) {
    ordered_json top;
    top["name"] = kTopName;
    top["value"] = kValue;
    top["attributes"] = kTopAttributes;
    top["order"] = kTopAttributes >> 24;
    ordered_json& kids = top["children"] = ordered_json::array();
    for (unsigned k = 0; k < children; ++k) {
      ordered_json child;
      child["name"] = kChildName;
      child["value"] = kValue;
      child["attributes"] = 0;
      child["children"] = ordered_json::array();
      kids.push_back(std::move(child));
    }
    records.push_back(std::move(top));
  }
  ordered_json category;
  category["name"] = kCategory;
  category["classId"] = kClassId;
  category["records"] = std::move(records);
  ordered_json categories = ordered_json::array();
  categories.push_back(std::move(category));
  document["categories"] = std::move(categories);
  ordered_json entry;
  entry["category"] = kCategory;
  entry["description"] = kEntryDescription;
  entry["entry"] = kEntry;
  entry["library"] = kLibrary;
  entry["milliseconds"] = kEntryMicroseconds / 1000.0;
  entry["outcome"] = kOutcome;
  entry["recordMilliseconds"] = kRecordMicroseconds / 1000.0;
  entry["records"] = items;
  ordered_json entries = ordered_json::array();
  entries.push_back(std::move(entry));
  document["entries"] = std::move(entries);
  return document;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: bench_json_floor ITEMS CHILDREN\n");
    return 2;
  }
  // Left to the end of the process: freeing millions of values is no part of the floor.
  ordered_json* document = new ordered_json(Document(static_cast<unsigned>(atoi(argv[1])),
                                                     static_cast<unsigned>(atoi(argv[2]))));
  double best = 1e30;
  size_t bytes = 0;
  for (int round = 0; round < 3; ++round) {
    double start = NowSeconds();
    std::string text = document->dump();
    double took = NowSeconds() - start;
    if (took < best) best = took;
    bytes = text.size();
  }
  printf("%.6f %lu\n", best, static_cast<unsigned long>(bytes));
  fflush(stdout);
  _Exit(0);
}
