// Results built by hand for the tests of the host's pieces: records in their archive form, as
// their Serialize writes them.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/output/ResultModel.h"

struct Node {
  std::string name;
  std::string value;
  std::vector<Node> children;
  uint32_t attributes = 0;
};

// One record's fields (texts shorter than 255 bytes), its children to follow.
void PutRecord(std::string* bytes, const std::string& name, const std::string& value, uint32_t attributes,
               uint32_t children);
// A record with everything below it.
void PutTree(std::string* bytes, const Node& node);
// A linked category of records (class id of Disk).
CollectedCategory Category(const std::string& name, const std::vector<Node>& records);
// A result with an identity whose records are in codePage.
CollectedResult Result(std::vector<CollectedCategory> categories, unsigned codePage = 1252);
