// Columns of text aligned for the text forms.
#pragma once

#include <string>
#include <vector>

// The display columns of a UTF-8 text: one per character, two for an East Asian wide one.
size_t DisplayColumns(const std::string& utf8);
// utf8 (valid UTF-8) cut to at most columns display columns, at a character's end; *used gets
// the columns kept.
std::string ClipToColumns(const std::string& utf8, size_t columns, size_t* used);

// How wide a table may be. With a width of 0 the table takes what its cells need.
struct TableFit {
  size_t width = 0;          // display columns of a line, indent included
  size_t wrappedColumn = 0;  // the column whose cells are broken into lines to fit
  size_t narrowest = 20;     // the least width that column is given
};

// The rows (UTF-8 cells; the first row is usually the heading) as lines that start with indent,
// each column as wide as its widest cell plus two blanks, the last column not padded. When the
// lines would be wider than fit.width, the wrapped column is made narrower and its longer
// cells go on in lines of their own below, at its place, broken at blanks.
std::string TableText(const std::vector<std::vector<std::string>>& rows, const std::string& indent,
                      const TableFit& fit = TableFit());
