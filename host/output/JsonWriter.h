// The JSON form of a result: one document
//   {"categories": [{"name", "classId", "records": [record...]}...], "entries": [row...]}
// with each record {"name", "value", "attributes", "children": [record...]} (the records a
// chain links also carry "order", the top byte of their attributes). Texts are converted from
// the ANSI code page to UTF-8. Written as a stream, without recursion, whatever the depth.
#pragma once

#include <vector>

#include "host/output/ResultView.h"

class COutputSink;
struct EntryRow;

// rows is left out of the document when null.
void WriteJson(const ResultView& view, const std::vector<EntryRow>* rows, COutputSink& out);
