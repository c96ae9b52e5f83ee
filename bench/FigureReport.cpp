#include "bench/FigureReport.h"

#include <stdio.h>

void CFigureReport::Print(const std::string& figure, double measured, const char* relation, double target,
                          bool met) {
  ++m_count;
  if (!met) ++m_missed;
  printf("%s: %.3f (target %s %.3f) %s\n", figure.c_str(), measured, relation, target, met ? "met" : "missed");
  fflush(stdout);
}

void CFigureReport::AtMost(const std::string& figure, double measured, double target) {
  Print(figure, measured, "<=", target, measured <= target);
}

void CFigureReport::AtLeast(const std::string& figure, double measured, double target) {
  Print(figure, measured, ">=", target, measured >= target);
}

void CFigureReport::Failed(const std::string& figure, const std::string& reason) {
  ++m_count;
  ++m_missed;
  printf("%s: not measured (%s) missed\n", figure.c_str(), reason.c_str());
  fflush(stdout);
}

void CFigureReport::Note(const std::string& text) {
  printf("  %s\n", text.c_str());
  fflush(stdout);
}
