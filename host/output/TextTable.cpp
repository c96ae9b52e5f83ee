/*
 * Lays out rows of UTF-8 cells as aligned lines of text. TableText first measures the widest cell
 * of each column, then narrows one column if the whole line would be too wide, and only then
 * writes the rows, with Broken splitting the cells that no longer fit. Cell widths are display
 * columns counted by ClipToColumns, not bytes, so padding and cutting agree.
 */
#include "host/output/TextTable.h"

#include <algorithm>

namespace {

const size_t kGap = 2;

size_t CharacterLength(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// Display columns of a code point: East Asian wide characters take two.
size_t CodeColumns(unsigned long code) { return code >= 0x1100 ? 2 : 1; }

// text broken into lines of at most width columns at its blanks; a word wider than that is cut.
std::vector<std::string> Broken(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t used = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    size_t columns = DisplayColumns(word);
    if (used > 0 && used + 1 + columns > width) {
      lines.push_back(line);
      line.clear();
      used = 0;
    }
    while (columns > width) {
      size_t kept = 0;
      std::string head = ClipToColumns(word, width, &kept);
      // With a width too small for even one character nothing can be cut off; without this exit
      // the loop would never end.
      if (head.empty()) break;
      lines.push_back(head);
      word.erase(0, head.size());
      columns -= kept;
    }
    if (used > 0) {
      line += ' ';
      ++used;
    }
    line += word;
    used += columns;
    start = end + 1;
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

size_t DisplayColumns(const std::string& utf8) {
  size_t used = 0;
  // The largest size_t as the limit means nothing is cut, so used covers the whole text.
  ClipToColumns(utf8, static_cast<size_t>(-1), &used);
  return used;
}

std::string ClipToColumns(const std::string& utf8, size_t columns, size_t* used) {
  size_t width = 0;
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    size_t n = CharacterLength(lead);
    // The mask drops the length bits of the lead byte: for n = 3, 0x7F >> 3 is 0x0F.
    unsigned long code = n == 1 ? lead : lead & (0x7F >> n);
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    size_t w = CodeColumns(code);
    if (width + w > columns) break;
    width += w;
    i += n;
  }
  *used = width;
  return utf8.substr(0, i);
}

std::string TableText(const std::vector<std::vector<std::string>>& rows, const std::string& indent,
                      const TableFit& fit) {
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], DisplayColumns(row[c]));
  }
  size_t total = indent.size();
  for (size_t c = 0; c < widths.size(); ++c) total += widths[c] + (c + 1 < widths.size() ? kGap : 0);
  const size_t wrapped = fit.wrappedColumn;
  if (fit.width > 0 && total > fit.width && wrapped < widths.size()) {
    // With indent 2, widths 10, 50 and 8 and fit.width 60, total is 74, others 24 and room 36, so
    // the middle column shrinks from 50 to 36. If narrowest is larger than room, it takes
    // precedence and lines run past fit.width.
    size_t others = total - widths[wrapped];
    size_t room = fit.width > others ? fit.width - others : 0;
    widths[wrapped] = std::min(widths[wrapped], std::max(room, fit.narrowest));
  }
  std::string text;
  for (const auto& row : rows) {
    // A row too short to have the wrapped column still gets one part, so that it is written once.
    std::vector<std::string> parts(1, wrapped < row.size() ? row[wrapped] : std::string());
    if (wrapped < row.size() && DisplayColumns(row[wrapped]) > widths[wrapped]) parts = Broken(row[wrapped], widths[wrapped]);
    for (size_t part = 0; part < parts.size(); ++part) {
      std::string line = indent;
      size_t last = row.size();
      // A continuation line holds only the wrapped column's text.
      if (part > 0) last = wrapped + 1;
      for (size_t c = 0; c < last; ++c) {
        const std::string& cell = c == wrapped ? parts[part] : (part > 0 ? std::string() : row[c]);
        line += cell;
        if (c + 1 < last) line += std::string(widths[c] - DisplayColumns(cell) + kGap, ' ');
      }
      while (part > 0 && !line.empty() && line.back() == ' ') line.pop_back();
      text += line + '\n';
    }
  }
  return text;
}
