// The collection's progress on standard error, driven by the progress reports that the module
// sends to MORLAPEX: a bar rewritten in place on a console, one plain line per change on a pipe
// or file (the same status is not written twice in a row), nothing when quiet; the category
// shown never goes back. Notes (log lines shown live, messages) go above the bar.
#pragma once

#include <stdint.h>

#include <string>

class CTextStream;

class CProgressDisplay {
public:
  enum class Mode { kOff, kLines, kBar };

  CProgressDisplay(CTextStream& stream, Mode mode) : m_stream(stream), m_mode(mode) {}
  CProgressDisplay(const CProgressDisplay&) = delete;
  CProgressDisplay& operator=(const CProgressDisplay&) = delete;

  // Counts only the categories of mask (the default: all thirteen); the others' reports, which
  // the module sends all the same, show nothing.
  void Select(uint32_t mask);
  // One progress report: total (or -1), step (or -1), text and detail as they came (the
  // module's code page 932; the detail of a "<NOCHANGE>" report is an add-on's description in
  // the ANSI code page).
  void OnReport(int total, int step, const std::string& text, const std::string& detail);
  // A line of UTF-8 text shown above the bar (or among the lines); nothing when quiet.
  void Note(const std::string& utf8Line);
  // The same for a warning, which is shown also when quiet.
  void Warn(const std::string& utf8Line);
  // Ends the bar's line, if one is shown.
  void Finish();

  // The display's mode for a stream: kOff when quiet, kBar on a console, else kLines.
  static Mode ModeFor(const CTextStream& stream, bool quiet);

private:
  std::string StatusText() const;
  int Ordinal(int category) const;
  void Show();
  void ClearBar();

  CTextStream& m_stream;
  Mode m_mode;
  uint32_t m_mask = 0xFFFFFFFFu;
  int m_category = 0;      // 1 to 13 while a category runs, 14 once finished
  int m_selected = 13;     // categories that mask selects
  std::string m_entry;     // description of the running entry, UTF-8
  std::string m_other;     // a report outside the known forms, UTF-8
  size_t m_barColumns = 0; // columns of the bar line last drawn
  std::string m_lastLine;  // the status of the line last written (lines mode)
};
