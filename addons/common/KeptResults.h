// The record trees that this library's entries returned. The module reads them in place (a
// library that stays loaded) or copies them (a library released after each use), so they must
// stay valid until StopDLL: every tree is kept until then, not only the latest one, because a
// later collection leaves the items of an earlier one in the result header.
#pragma once

#include "veldrask/SysInfoData.h"

// Takes ownership of tree (null is allowed) and returns it, for an entry's return statement.
CSysInfoData* KeepResult(CSysInfoData* tree);
// Destroys every kept tree; called by StopDLL, and at library detach for trees left over.
void ReleaseKeptResults();
