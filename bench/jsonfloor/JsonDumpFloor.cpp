// The floor of the JSON dump figure: builds the JSON document of the big-tree result (see
// DumpResult.h) as a value of the JSON library, then times only the library's compact dump of it
// into a string, the best of three. Writes "<seconds> <bytes>" into the file RESULT.
//
// bench_json_floor ITEMS CHILDREN RESULT
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include <nlohmann/json.hpp>

#include "bench/DumpResult.h"
#include "bench/Timing.h"
#include "host/output/ResultModel.h"

namespace {

using nlohmann::ordered_json;
using namespace dump_result;

// The members in the order the host writes them.
ordered_json Document(unsigned items, unsigned children) {
  ordered_json document;
  document["formatVersion"] = kResultFormatVersion;
  document["machine"] = kMachine;
  document["machineId"] = kMachineId;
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
  entry["library"] = kLibraryFile;
  entry["libraryPath"] = kLibraryPath;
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
  if (argc != 4) {
    fprintf(stderr, "usage: bench_json_floor ITEMS CHILDREN RESULT\n");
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
  FILE* result = fopen(argv[3], "w");
  bool written = result != nullptr && fprintf(result, "%.6f %lu\n", best, static_cast<unsigned long>(bytes)) > 0;
  written = result != nullptr && fclose(result) == 0 && written;
  _Exit(written ? 0 : 1);
}
