/*
 * Builds the record trees that entries return and turns numbers, wide strings and file times into
 * the text they hold. The AddChild forms end in NewRecord and append the new node to the parent at
 * once, returning it so that callers can nest further. A root is the caller's until KeepResult
 * takes it.
 */
#include "common/RecordBuilder.h"

#include <stdio.h>

#include "veldrask/win32/WinApi.h"

CSysInfoData* NewRecord(const char* name, const char* value) {
  CSysInfoData* record = new CSysInfoData;
  record->Set(name, value);
  return record;
}

CSysInfoData* AddChild(CSysInfoData* parent, const char* name, const char* value) {
  CSysInfoData* child = NewRecord(name, value);
  parent->children.AddTail(child);
  return child;
}

CSysInfoData* AddChild(CSysInfoData* parent, const char* name, const std::string& value) {
  return AddChild(parent, name, value.c_str());
}

CSysInfoData* AddChildNumber(CSysInfoData* parent, const char* name, uint64_t number) {
  return AddChild(parent, name, NumberText(number));
}

std::string AnsiText(const wchar_t* text) {
  // Length -1 makes both calls count the NUL: "abc" gives 4, and the resize below cuts the string
  // back to 3.
  int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string ansi(static_cast<size_t>(size), '\0');
  int n = WideCharToMultiByte(CP_ACP, 0, text, -1, &ansi[0], size, nullptr, nullptr);
  ansi.resize(n > 0 ? static_cast<size_t>(n) - 1 : 0);
  return ansi;
}

std::string NumberText(uint64_t number) { return std::to_string(number); }

std::string HexText(uint32_t number) {
  // "0x", eight digits and the NUL: 0x409 becomes "0x00000409".
  char text[11];
  snprintf(text, sizeof(text), "0x%08X", number);
  return text;
}

std::string FileTimeText(uint32_t lowDateTime, uint32_t highDateTime) {
  FILETIME fileTime = {lowDateTime, highDateTime};
  SYSTEMTIME time;
  if (!FileTimeToSystemTime(&fileTime, &time)) return "not available";
  char text[20];
  snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u", time.wYear, time.wMonth, time.wDay, time.wHour,
           time.wMinute, time.wSecond);
  return text;
}
