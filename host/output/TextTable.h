// Columns of text aligned for the text forms.
#pragma once

#include <string>
#include <vector>

// The rows (UTF-8 cells; the first row is usually the heading) as lines that start with indent,
// each column as wide as its widest cell plus two blanks, the last column not padded.
std::string TableText(const std::vector<std::vector<std::string>>& rows, const std::string& indent);
