// The readable form of a result: each group, then its records as an indented tree, texts
// converted from the ANSI code page to UTF-8; then, when asked, the per-entry table.
#pragma once

#include <vector>

#include "host/output/ResultView.h"

class COutputSink;
struct EntryRow;

void WriteTree(const ResultView& view, COutputSink& out);
void WriteEntryTable(const std::vector<EntryRow>& rows, COutputSink& out);
