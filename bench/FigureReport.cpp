/*
 * Prints benchmark results to standard output and keeps the tally: AtMost and AtLeast go through
 * Print to Figure, which counts, Failed counts a miss itself, and Note counts nothing.
 */
#include "bench/FigureReport.h"

#include <stdio.h>

void CFigureReport::Count(bool met) {
  ++m_count;
  if (!met) ++m_missed;
}

void CFigureReport::Print(const std::string& figure, double measured, const char* relation, double target,
                          bool met) {
  char measuredText[32];
  char targetText[40];
  snprintf(measuredText, sizeof(measuredText), "%.3f", measured);
  snprintf(targetText, sizeof(targetText), "%s %.3f", relation, target);
  // The verdict was taken on the unrounded value, so 1.5004 against <= 1.5 prints as 1.500 and
  // still missed.
  Figure(figure, measuredText, targetText, met);
}

void CFigureReport::Figure(const std::string& figure, const std::string& measured, const std::string& target,
                           bool met) {
  Count(met);
  printf("%s: %s (target %s) %s\n", figure.c_str(), measured.c_str(), target.c_str(), met ? "met" : "missed");
  // Flushed so that the line shows before the next, possibly long, figure even when stdout is a
  // buffered file or pipe.
  fflush(stdout);
}

void CFigureReport::AtMost(const std::string& figure, double measured, double target) {
  Print(figure, measured, "<=", target, measured <= target);
}

void CFigureReport::AtLeast(const std::string& figure, double measured, double target) {
  Print(figure, measured, ">=", target, measured >= target);
}

void CFigureReport::Failed(const std::string& figure, const std::string& reason) {
  Count(false);
  printf("%s: not measured (%s) missed\n", figure.c_str(), reason.c_str());
  fflush(stdout);
}

void CFigureReport::Note(const std::string& text) {
  printf("  %s\n", text.c_str());
  fflush(stdout);
}
