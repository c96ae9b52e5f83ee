// The records of a live result, the module's result header or a child's answer, taken into the
// archive form in which the output forms read them.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/output/ResultModel.h"

struct SysInfoResult;

// The category at index (0 to 12) of the category table, with the records that header's chain
// links. False with a one-line reason when memory ran out.
bool ArchiveCategory(const SysInfoResult* header, int index, CollectedCategory* category, std::string* error);
// The categories that mask selects, in table order.
bool ArchiveHeader(const SysInfoResult* header, uint32_t mask, std::vector<CollectedCategory>* categories,
                   std::string* error);
// A child's answer to a new-style CHECK at address: a result header (all of its categories) or
// one record tree, told apart by the header's size and class id at the start.
bool ArchiveChildAnswer(const void* address, uint32_t classId, std::vector<CollectedCategory>* categories,
                        std::string* error);
