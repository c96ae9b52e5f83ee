// Checks of the record trees and result headers that the sample libraries and the sample child
// produce.
#pragma once

#include <string>
#include <vector>

#include "veldrask/SysInfoData.h"
#include "veldrask/SysInfoResult.h"

// The first fault of a tree, or "" when it is well formed: no null child, every name non-empty,
// every text ASCII or valid in the process's ANSI code page, and not more records than a
// sample ever makes (a tree that loops shows as too many).
std::string TreeFault(const CSysInfoData* root);

std::vector<const CSysInfoData*> ChildrenOf(const CSysInfoData* record);
// The first child with that name, or null.
const CSysInfoData* ChildNamed(const CSysInfoData* record, const std::string& name);
// The text of the first child with that name, or "<missing name>".
std::string ChildValue(const CSysInfoData* record, const std::string& name);

// The items of the chain of category index (0 to 12), in order; stops after a bound that no
// collection reaches, so that a chain that loops ends the walk.
std::vector<const SysInfoItem*> ChainOf(const SysInfoResult* header, int index);
