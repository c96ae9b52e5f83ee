// The tree form of a result: a short heading that says where, when and by what it was
// collected, each category with its records indented under their parents, "name: value", the
// table of the add-on entries, and a one-line summary.
#pragma once

#include "host/output/ResultModel.h"

class COutputSink;

struct TreeStyle {
  bool entryTable = true;  // the table of add-on entries (or children asked)
  bool details = false;    // each top record's entry order and every record's attribute bits
  size_t width = 80;       // columns the entry table fits in: a long outcome goes on below
};

// Writes result in the tree form.
void WriteTree(const CollectedResult& result, const TreeStyle& style, COutputSink& out);
