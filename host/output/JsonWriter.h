// The JSON form of a result: one document with the result's identity, its categories with
// their records (each {"name", "value", "attributes", "children"}, top records also "order"),
// and the table of entries.
#pragma once

#include "host/output/ResultModel.h"

class COutputSink;

// Writes result as one JSON document; the entry table when entryTable is set.
void WriteJson(const CollectedResult& result, bool entryTable, COutputSink& out);
