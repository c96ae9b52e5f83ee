/*
 * Converts text between 8-bit code pages, UTF-8 and UTF-16. ToUtf8 makes a decoder for one call
 * and lets Append walk the text, copying runs of ASCII whole and passing what lies between to
 * Next. For UTF-8 input Next checks the sequence with DecodeUtf8; for other code pages it uses the
 * tables of Single and Pair, which Convert fills through Windows on first use. Those tables belong
 * to the decoder's one code page and fill up as it works, so even reading through a shared decoder
 * changes its state.
 */
#include "host/output/TextCodec.h"

#include "veldrask/win32/WinApi.h"

namespace {

const wchar_t kReplacement = 0xFFFD;

// The UTF-8 form of code in utf8 (surrogates as they are); returns its size.
size_t EncodeUtf8(unsigned long code, char* utf8) {
  if (code < 0x80) {
    utf8[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    utf8[0] = static_cast<char>(0xC0 | (code >> 6));
    utf8[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  // Three bytes carry 4, 6 and 6 bits: 0x3042 becomes E3 81 82. Code points from 0x10000 take four
  // bytes, so utf8 needs room for four.
  if (code < 0x10000) {
    utf8[0] = static_cast<char>(0xE0 | (code >> 12));
    utf8[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    utf8[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  utf8[0] = static_cast<char>(0xF0 | (code >> 18));
  utf8[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  utf8[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  utf8[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

void AppendUtf8(std::string& out, unsigned long code) {
  char utf8[4];
  out.append(utf8, EncodeUtf8(code, utf8));
}

// Length of the UTF-8 sequence at text (at most length bytes) and its code point; 0 when the
// bytes there are not a well-formed sequence.
size_t DecodeUtf8(const unsigned char* text, size_t length, unsigned long* code) {
  unsigned char lead = text[0];
  size_t n;
  // The smallest code point that needs n bytes; the last check uses it to refuse overlong forms.
  // C0 80 decodes to 0, which is below 0x80, so it is rejected.
  unsigned long min;
  if (lead < 0x80) {
    *code = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    n = 2, min = 0x80, *code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    n = 3, min = 0x800, *code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    n = 4, min = 0x10000, *code = lead & 0x07;
  } else {
    return 0;
  }
  // Must come before the loop, which reads up to text[n - 1]; a sequence cut off by the end of the
  // text counts as malformed.
  if (n > length) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((text[i] & 0xC0) != 0x80) return 0;
    *code = (*code << 6) | (text[i] & 0x3F);
  }
  if (*code < min || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

CTextDecoder::CTextDecoder(unsigned codePage) : m_codePage(codePage) {}

// n bytes of text converted on their own: the character they make, taking n bytes; or U+FFFD
// taking one byte when the code page does not map them (the next byte is then read anew).
CTextDecoder::Conversion CTextDecoder::Convert(unsigned codePage, const char* text, int n) {
  Conversion c = {};
  wchar_t wide[2];
  // Only a result of exactly one UTF-16 unit counts as mapped; 0 (failure) and 2 both lead to
  // U+FFFD. One unit needs at most three UTF-8 bytes, so it fits Conversion::utf8.
  int got = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, n, wide, 2);
  char utf8[4];
  c.size = static_cast<uint8_t>(EncodeUtf8(static_cast<unsigned short>(got == 1 ? wide[0] : kReplacement), utf8));
  for (size_t i = 0; i < c.size; ++i) c.utf8[i] = utf8[i];
  c.taken = static_cast<uint8_t>(got == 1 ? n : 1);
  c.known = true;
  return c;
}

const CTextDecoder::Conversion& CTextDecoder::Single(unsigned char byte) {
  // byte must be 0x80 or above to index the table; Next answers ASCII before it gets here.
  Conversion& c = m_single[byte - 0x80];
  if (!c.known) {
    char text = static_cast<char>(byte);
    c = Convert(m_codePage, &text, 1);
    // Convert returns a whole new Conversion with lead false, so lead is set after the assignment.
    c.lead = IsDBCSLeadByteEx(m_codePage, byte) != 0;
  }
  return c;
}

const CTextDecoder::Conversion& CTextDecoder::Pair(unsigned char lead, unsigned char trail) {
  std::unique_ptr<Conversion[]>& pairs = m_pairs[lead - 0x80];
  // The parentheses zero the 256 entries, so known starts false in each; only lead bytes that
  // occur get a block.
  if (!pairs) pairs.reset(new Conversion[256]());
  Conversion& c = pairs[trail];
  if (!c.known) {
    char text[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    c = Convert(m_codePage, text, 2);
  }
  return c;
}

size_t CTextDecoder::Next(const char* text, size_t left, char* utf8, size_t* size) {
  unsigned char byte = static_cast<unsigned char>(text[0]);
  if (m_codePage == CP_UTF8) {
    unsigned long code;
    size_t n = DecodeUtf8(reinterpret_cast<const unsigned char*>(text), left, &code);
    if (n == 0) {
      *size = EncodeUtf8(kReplacement, utf8);
      return 1;
    }
    for (size_t i = 0; i < n; ++i) utf8[i] = text[i];
    *size = n;
    return n;
  }
  if (byte < 0x80) {
    utf8[0] = static_cast<char>(byte);
    *size = 1;
    return 1;
  }
  // One character at a time, so that a byte the code page does not map cannot take its
  // neighbours with it, and so that the system's own substitute characters never appear.
  const Conversion* c = &Single(byte);
  // A lead byte at the very end of the text has no partner and keeps its single-byte conversion.
  // An unmapped pair has taken 1, so its second byte starts the next call.
  if (c->lead && left > 1) c = &Pair(byte, static_cast<unsigned char>(text[1]));
  for (size_t i = 0; i < c->size; ++i) utf8[i] = c->utf8[i];
  *size = c->size;
  return c->taken;
}

void CTextDecoder::Append(const char* text, size_t length, std::string* out) {
  for (size_t i = 0; i < length;) {
    // A run cannot start inside a pair: Next has already stepped over the second byte, even one
    // below 0x80, such as 5C in the Shift-JIS pair 83 5C.
    size_t ascii = i;
    while (ascii < length && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
    out->append(text + i, ascii - i);
    i = ascii;
    if (i == length) break;
    char utf8[kLongest];
    size_t size = 0;
    i += Next(text + i, length - i, utf8, &size);
    out->append(utf8, size);
  }
}

std::string ToUtf8(const char* text, size_t length, unsigned codePage) {
  std::string out;
  out.reserve(length);
  CTextDecoder decoder(codePage);
  decoder.Append(text, length, &out);
  return out;
}

std::string ToUtf8(const std::string& text, unsigned codePage) { return ToUtf8(text.data(), text.size(), codePage); }

unsigned AnsiCodePage() { return GetACP(); }

std::string WideToUtf8(const wchar_t* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    unsigned long c = static_cast<unsigned short>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
      unsigned long low = static_cast<unsigned short>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++i skips the low
        // half, which would otherwise come out as U+FFFD.
        AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, (c >= 0xD800 && c <= 0xDFFF) ? kReplacement : c);
  }
  return out;
}

std::wstring Utf8ToWide(const std::string& text) { return Utf8ToWide(text.data(), text.size()); }

std::wstring Utf8ToWide(const char* text, size_t length) {
  std::wstring out;
  out.reserve(length);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < length;) {
    unsigned long code;
    size_t n = DecodeUtf8(p + i, length - i, &code);
    if (n == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      out += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<wchar_t>(code);
    }
    i += n;
  }
  return out;
}

std::string WideToAnsi(const wchar_t* text, size_t length) {
  if (length == 0) return std::string();
  // The first call only measures; with an explicit length no terminating NUL is counted, so out
  // holds just the text.
  int n = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, "?", nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), &out[0], n, "?", nullptr);
  return out;
}
