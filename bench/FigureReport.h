// The figures of one benchmark run: each is printed as it is measured, in the form
// "<figure>: <measured> (target <target>) met" or "... missed".
#pragma once

#include <string>
#include <vector>

class CFigureReport {
public:
  // A figure that meets its target when measured <= target.
  void AtMost(const std::string& figure, double measured, double target);
  // A figure that meets its target when measured >= target.
  void AtLeast(const std::string& figure, double measured, double target);
  // A figure with its own texts for what was measured and what the target is.
  void Figure(const std::string& figure, const std::string& measured, const std::string& target, bool met);
  // A figure that could not be measured (a setup step failed): printed and counted as missed.
  void Failed(const std::string& figure, const std::string& reason);
  // A line of context printed between figures (the floors behind the ratios).
  void Note(const std::string& text);

  bool AllMet() const { return m_missed == 0; }
  int Count() const { return m_count; }

private:
  void Print(const std::string& figure, double measured, const char* relation, double target, bool met);
  void Count(bool met);

  int m_count = 0;
  int m_missed = 0;
};
