#include "host/output/ResultText.h"

#include <stdio.h>

#include "host/output/TextCodec.h"

unsigned RecordCodePage(const CollectedResult& result) {
  return result.hasIdentity && result.identity.codePage != 0 ? result.identity.codePage : AnsiCodePage();
}

std::string Hex32Text(uint32_t value) {
  char text[16];
  snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(value));
  return text;
}

std::string PrintableText(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      char escape[8];
      snprintf(escape, sizeof(escape), "\\x%02X", byte);
      out += escape;
    }
  }
  return out;
}

std::string SecondsText(int64_t microseconds) {
  char text[32];
  snprintf(text, sizeof(text), "%.2f s", static_cast<double>(microseconds) / 1e6);
  return text;
}

std::string CountText(uint64_t count, const char* singular, const char* plural) {
  return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

std::string LibraryFileName(const std::string& utf8Path) {
  // In UTF-8 neither byte is ever part of another character, as it can be in code page 932.
  size_t slash = utf8Path.find_last_of("\\/");
  return slash == std::string::npos ? utf8Path : utf8Path.substr(slash + 1);
}
