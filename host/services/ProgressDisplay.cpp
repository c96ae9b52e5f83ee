/*
 * Turns progress reports into a small state (category, running entry, other text) and draws it as
 * a bar or as lines. OnReport changes the state and Show renders it through StatusText.
 * m_barColumns, the width last drawn, is shared by the drawing, clearing and note code; 0 means
 * that no bar stands on the line.
 */
#include "host/services/ProgressDisplay.h"

#include "host/output/ConsoleOutput.h"
#include "host/output/Categories.h"
#include "host/output/TextCodec.h"
#include "host/output/TextTable.h"
#include "veldrask/SysInfoResult.h"

namespace {

const char kNoChange[] = "<NOCHANGE>";
const int kSteps = kSysInfoCategoryCount;
const size_t kBarWidth = 26;
// Fits one row of an 80-column console; "\r" could not rewrite a line that had wrapped.
const size_t kLineColumns = 79;

}  // namespace

void CProgressDisplay::Select(uint32_t mask) {
  m_mask = mask;
  m_selected = 0;
  for (int i = 0; i < kSteps; ++i) m_selected += IsCategorySelected(mask, i) ? 1 : 0;
}

// The place of category number (1 to 13) among the selected ones, from 1.
int CProgressDisplay::Ordinal(int category) const {
  int ordinal = 0;
  // Category numbers start at 1 and mask indexes at 0, so the count includes the category itself:
  // with 1, 3 and 5 selected, category 5 is number 3.
  for (int i = 0; i < category && i < kSteps; ++i) ordinal += IsCategorySelected(m_mask, i) ? 1 : 0;
  return ordinal;
}

CProgressDisplay::Mode CProgressDisplay::ModeFor(const CTextStream& stream, bool quiet) {
  if (quiet) return Mode::kOff;
  return stream.IsConsole() ? Mode::kBar : Mode::kLines;
}

// Three forms are told apart: "<NOCHANGE>" replaces only the entry, a total of 14 with a step from
// 1 to 14 moves the category, and anything else becomes the free text after the status.
void CProgressDisplay::OnReport(int total, int step, const std::string& text, const std::string& detail) {
  if (text == kNoChange) {
    m_entry = ToUtf8(detail, AnsiCodePage());
  } else if (total == kSteps + 1 && step >= 1 && step <= kSteps + 1) {
    if (step <= kSteps && !IsCategorySelected(m_mask, step - 1)) return;  // not collected: nothing to show
    // A fresh worker after a crash reports the categories before the one it goes on with: the
    // progress never goes back.
    if (step < m_category) return;
    m_category = step;
    // Entry and free text belong to the category before, so a new one starts without them.
    m_entry.clear();
    m_other.clear();
  } else {
    m_other = ToUtf8(text, kModuleCodePage);
    if (!detail.empty()) m_other += " " + ToUtf8(detail, kModuleCodePage);
  }
  Show();
}

std::string CProgressDisplay::StatusText() const {
  std::string status;
  if (m_category > kSteps) {
    status = "done";
  } else if (m_category >= 1) {
    status = std::to_string(Ordinal(m_category)) + "/" + std::to_string(m_selected) + " " +
             kSysInfoCategories[m_category - 1].name;
    if (!m_entry.empty()) status += ": " + m_entry;
  }
  if (!m_other.empty()) status += (status.empty() ? "" : " ") + m_other;
  return status;
}

void CProgressDisplay::Show() {
  if (m_mode == Mode::kOff) return;
  std::string status = StatusText();
  if (m_mode == Mode::kLines) {
    // m_lastLine starts empty, so an empty status at the start writes nothing.
    if (status != m_lastLine) m_stream.Write("progress: " + status + "\n");
    m_lastLine = status;
    return;
  }
  // The running category does not count as done: the 5th of 13 gives done 4 and 26 * 4 / 13 = 8
  // filled places.
  int done = m_category > kSteps ? m_selected : (m_category > 0 ? Ordinal(m_category) - 1 : 0);
  size_t filled = m_selected == 0 ? kBarWidth : kBarWidth * static_cast<size_t>(done) / m_selected;
  std::string line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] ";
  size_t used = 0;
  // The bar takes 29 columns, which leaves 50 for the status.
  line += ClipToColumns(status, kLineColumns - line.size(), &used);
  size_t columns = kBarWidth + 3 + used;
  // Spaces cover the tail of a longer line drawn before.
  if (columns < m_barColumns) line += std::string(m_barColumns - columns, ' ');
  m_barColumns = columns;
  m_stream.Write("\r" + line);
}

void CProgressDisplay::ClearBar() {
  if (m_mode != Mode::kBar || m_barColumns == 0) return;
  // m_barColumns is kept here, because Note reads it afterwards to decide whether to redraw.
  m_stream.Write("\r" + std::string(m_barColumns, ' ') + "\r");
}

void CProgressDisplay::Note(const std::string& utf8Line) {
  if (m_mode == Mode::kOff) return;
  ClearBar();
  m_stream.Write(utf8Line + "\n");
  if (m_mode == Mode::kBar && m_barColumns != 0) {
    // The redrawn bar starts on a fresh line, so there is no old tail to pad over.
    m_barColumns = 0;
    Show();
  }
}

void CProgressDisplay::Warn(const std::string& utf8Line) {
  if (m_mode == Mode::kOff) {
    m_stream.Write(utf8Line + "\n");
    return;
  }
  Note(utf8Line);
}

void CProgressDisplay::Finish() {
  if (m_mode == Mode::kBar && m_barColumns != 0) m_stream.Write("\n");
  m_barColumns = 0;
}
