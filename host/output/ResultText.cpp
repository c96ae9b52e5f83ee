#include "host/output/ResultText.h"

#include <stdio.h>

#include "host/output/OutputSink.h"
#include "host/output/TextCodec.h"

unsigned RecordCodePage(const CollectedResult& result) {
  return result.hasIdentity && result.identity.codePage != 0 ? result.identity.codePage : AnsiCodePage();
}

std::string Hex32Text(uint32_t value) {
  char text[16];
  snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(value));
  return text;
}

namespace {

// What stands for a byte of UTF-8 text in the text forms; returns its size (1 for the byte
// itself, from 0x20 but 0x7F, and for every byte of a character beyond ASCII).
size_t PrintableByte(unsigned char byte, char* printable) {
  if (byte >= 0x20 && byte != 0x7F) {
    printable[0] = static_cast<char>(byte);
    return 1;
  }
  printable[0] = '\\';
  if (byte == '\n' || byte == '\r' || byte == '\t') {
    printable[1] = byte == '\n' ? 'n' : byte == '\r' ? 'r' : 't';
    return 2;
  }
  static const char kHex[] = "0123456789ABCDEF";
  printable[1] = 'x';
  printable[2] = kHex[byte >> 4];
  printable[3] = kHex[byte & 0xF];
  return 4;
}

}  // namespace

std::string PrintableText(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    char printable[4];
    out.append(printable, PrintableByte(static_cast<unsigned char>(c), printable));
  }
  return out;
}

void PutPrintableText(COutputSink& out, const char* text, size_t length, CTextDecoder& decoder) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    size_t run = i;
    while (run < length && p[run] >= 0x20 && p[run] < 0x7F) ++run;
    if (run > i) {
      out.Write(text + i, run - i);
      i = run;
      continue;
    }
    char utf8[CTextDecoder::kLongest];
    size_t size = 0;
    i += decoder.Next(text + i, length - i, utf8, &size);
    for (size_t k = 0; k < size; ++k) {
      char* at = out.Room(4);
      out.Advance(PrintableByte(static_cast<unsigned char>(utf8[k]), at));
    }
  }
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
