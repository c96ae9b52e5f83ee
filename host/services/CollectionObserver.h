// Where what reaches the host's parent entry goes: the module's log lines, its progress reports
// and the problems of the services the host answers. In one process they are reported
// at once; in a worker process they travel to the parent, which reports them.
#pragma once

#include <stdint.h>

#include <string>

class CCollectionObserver {
public:
  virtual ~CCollectionObserver() = default;
  // One "&WRITELOG" record: its source (the sender's name) and text, bytes as sent; at is the
  // time it arrived (SteadyMicroseconds).
  virtual void OnLogLine(const std::string& source, const std::string& text, int64_t at) = 0;
  // One progress report: total (or -1), step (or -1), text and detail as they came.
  virtual void OnProgress(int total, int step, const std::string& text, const std::string& detail) = 0;
  // A problem of the host's own services (UTF-8), such as a WMI query that failed.
  virtual void OnProblem(const std::string& utf8Line) = 0;
};
