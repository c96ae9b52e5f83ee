// At INIT, asks every child for the class ids it serves and fills the class-id directory.
#pragma once

#include "sysinfo/SysInfoState.h"

// Queries per child at the most: a child that never ends its list cannot hang INIT.
const int kMaxClassIdQueries = 65536;

// Loads, initialises, queries, finishes and unloads each child of state's child target list in
// turn, and adds what they answer to state's class-id directory. Returns 0, or 11 when there is
// no child target list.
int EnumClassIds(CSysInfoState& state);
