/*
 * Asks the system for an error code's message, trims its end, fills in the subject and appends the
 * code, or falls back to the bare number.
 */
#include "host/output/SystemText.h"

#include "host/output/TextCodec.h"

std::string SystemErrorText(DWORD code, const std::string& subject) {
  char* text = nullptr;
  // Inserts are ignored because no arguments are passed, so "%1" stays in the text for the loop
  // below.
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD n = FormatMessageA(flags, nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result;
  if (n > 0 && text != nullptr) {
    result = ToUtf8(text, n, AnsiCodePage());
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) {
      result.pop_back();
    }
  }
  LocalFree(text);
  if (result.empty()) return "error " + std::to_string(code);
  for (size_t at; (at = result.find("%1")) != std::string::npos;) result.replace(at, 2, subject.empty() ? "it" : subject);
  return result + " (code " + std::to_string(code) + ")";
}
