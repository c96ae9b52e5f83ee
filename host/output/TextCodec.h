// Conversion of the 8-bit texts that reach the host into UTF-8 for display and JSON.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

// The code page of the module's own texts (Shift-JIS).
const unsigned kModuleCodePage = 932;
// UTF-8 as a code page: text that is already meant to be UTF-8 is only checked.
const unsigned kUtf8CodePage = 65001;

// text (length bytes) in codePage as UTF-8. Every byte or byte pair that the code page does not
// map becomes U+FFFD; the result is always valid UTF-8.
std::string ToUtf8(const char* text, size_t length, unsigned codePage);
std::string ToUtf8(const std::string& text, unsigned codePage);

// The conversion of ToUtf8 one character at a time, for texts of one code page written straight
// into a form: it remembers what the system made of each byte and byte pair, so that a large
// result asks the system once per distinct character.
class CTextDecoder {
public:
  // The most bytes one character takes in UTF-8.
  static const size_t kLongest = 4;

  explicit CTextDecoder(unsigned codePage);
  CTextDecoder(const CTextDecoder&) = delete;
  CTextDecoder& operator=(const CTextDecoder&) = delete;

  // The character at text (left > 0 bytes) as UTF-8 in utf8 (*size bytes, at most kLongest);
  // returns the number of bytes of text it took. A byte below 0x80 is itself.
  size_t Next(const char* text, size_t left, char* utf8, size_t* size);
  // Appends text as UTF-8 to *out.
  void Append(const char* text, size_t length, std::string* out);
  unsigned CodePage() const { return m_codePage; }

private:
  // One conversion: its UTF-8 bytes, how many there are, how many bytes of text it took, and
  // (for a single byte) whether the code page reads the byte as the first of a pair.
  struct Conversion {
    char utf8[3];
    uint8_t size;
    uint8_t taken;
    bool lead;
    bool known;
  };
  static Conversion Convert(unsigned codePage, const char* text, int n);
  const Conversion& Single(unsigned char byte);
  const Conversion& Pair(unsigned char lead, unsigned char trail);

  unsigned m_codePage;
  Conversion m_single[128] = {};                 // the bytes from 0x80
  std::unique_ptr<Conversion[]> m_pairs[128];    // per lead byte from 0x80, by second byte
};
// The system's ANSI code page, in which records and registry texts are written.
unsigned AnsiCodePage();
// UTF-16 text as UTF-8 (unpaired surrogates become U+FFFD).
std::string WideToUtf8(const wchar_t* text, size_t length);
// UTF-8 text as UTF-16 (invalid sequences become U+FFFD).
std::wstring Utf8ToWide(const char* text, size_t length);
std::wstring Utf8ToWide(const std::string& text);
// UTF-16 text in the ANSI code page; characters it lacks become '?'.
std::string WideToAnsi(const wchar_t* text, size_t length);
