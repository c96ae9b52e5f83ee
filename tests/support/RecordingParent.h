// A parent entry that records what reaches it: the text and source of every "&WRITELOG" line,
// and a copy of every other record (with the record it carries, for "&PARENT" wrappers).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "veldrask/CommandPacket.h"

struct RecordedPacket {
  CCommandPacket record;
  bool hasInner = false;
  CCommandPacket inner;  // the record that a "&PARENT" wrapper's value points to
  const CCommandPacket* address = nullptr;
};

class RecordingParent {
public:
  // The entry to install with ZEP_CMD_SET_PENTRY.
  static int Entry(CCommandPacket* request, CCommandPacket* reply);

  // Clears what was recorded and the handler.
  static void Reset();
  // Answers upward (non-log) records; without one they are recorded and answered 0 untouched.
  static void SetHandler(std::function<int(CCommandPacket*, CCommandPacket*)> handler);

  static const std::vector<std::string>& Lines();
  static const std::vector<std::string>& Sources();
  static const std::vector<RecordedPacket>& Upward();
  // Index of the first line equal to text at or after from, or -1.
  static int Find(const std::string& text, size_t from = 0);
  // All lines joined with "\n", for failure messages.
  static std::string Dump();
};
