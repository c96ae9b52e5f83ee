// The tree form of a result: each category with its records indented under their parents,
// "name: value", then the table of the add-on entries.
#pragma once

#include "host/output/ResultModel.h"

class COutputSink;

// Writes the categories of result, and its entry table when entryTable is set.
void WriteTree(const CollectedResult& result, bool entryTable, COutputSink& out);
