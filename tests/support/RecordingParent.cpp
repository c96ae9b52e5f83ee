/*
 * Acts as a parent entry that sorts incoming requests into log lines and upward records, which
 * tests then read through the static accessors. The entry is a plain function without an object,
 * so the recordings and the handler live in file-level variables shared by all tests. Reset must
 * therefore run between tests, or old records and an old handler carry over.
 */
#include "support/RecordingParent.h"

#include <string.h>

namespace {
std::vector<std::string> g_lines;
std::vector<std::string> g_sources;
std::vector<RecordedPacket> g_upward;
std::function<int(CCommandPacket*, CCommandPacket*)> g_handler;
}  // namespace

int RecordingParent::Entry(CCommandPacket* request, CCommandPacket* reply) {
  if (strncmp(request->target, ZEP_TARGET_WRITELOG, ZEP_TARGET_SIZE) == 0) {
    const char* text = reinterpret_cast<const char*>(request->value);
    g_lines.push_back(text ? text : "");
    // The source text may fill the whole data field without a terminator, so its length is
    // bounded.
    g_sources.push_back(std::string(request->data, strnlen(request->data, ZEP_DATA_SIZE)));
    return 0;
  }
  RecordedPacket recorded;
  // Copies the contents, because the sender may reuse or release its packet after the call; the
  // address kept below serves for comparing identity.
  memcpy(static_cast<void*>(&recorded.record), request, sizeof(CCommandPacket));
  recorded.address = request;
  // A wrapper's value is a pointer to another packet, which is copied now while it is still valid.
  if (strncmp(request->target, ZEP_TARGET_PARENT, ZEP_TARGET_SIZE) == 0 && request->value != 0) {
    recorded.hasInner = true;
    memcpy(static_cast<void*>(&recorded.inner), reinterpret_cast<const void*>(request->value), sizeof(CCommandPacket));
  }
  g_upward.push_back(recorded);
  // Recording comes first, so the handler already finds this request in the list.
  return g_handler ? g_handler(request, reply) : 0;
}

void RecordingParent::Reset() {
  g_lines.clear();
  g_sources.clear();
  g_upward.clear();
  g_handler = nullptr;
}

void RecordingParent::SetHandler(std::function<int(CCommandPacket*, CCommandPacket*)> handler) {
  g_handler = std::move(handler);
}

const std::vector<std::string>& RecordingParent::Lines() { return g_lines; }
const std::vector<std::string>& RecordingParent::Sources() { return g_sources; }
const std::vector<RecordedPacket>& RecordingParent::Upward() { return g_upward; }

int RecordingParent::Find(const std::string& text, size_t from) {
  for (size_t i = from; i < g_lines.size(); ++i) {
    if (g_lines[i] == text) return static_cast<int>(i);
  }
  return -1;
}

std::string RecordingParent::Dump() {
  std::string all;
  for (const std::string& line : g_lines) all += line + "\n";
  return all;
}
