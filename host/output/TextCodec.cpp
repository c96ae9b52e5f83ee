#include "host/output/TextCodec.h"

#include "veldrask/win32/WinApi.h"

namespace {

const wchar_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, unsigned long code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Length of the UTF-8 sequence at text (at most length bytes) and its code point; 0 when the
// bytes there are not a well-formed sequence.
size_t DecodeUtf8(const unsigned char* text, size_t length, unsigned long* code) {
  unsigned char lead = text[0];
  size_t n;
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
  if (n > length) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((text[i] & 0xC0) != 0x80) return 0;
    *code = (*code << 6) | (text[i] & 0x3F);
  }
  if (*code < min || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF)) return 0;
  return n;
}

std::string ValidUtf8(const char* text, size_t length) {
  std::string out;
  out.reserve(length);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < length;) {
    unsigned long code;
    size_t n = DecodeUtf8(p + i, length - i, &code);
    if (n == 0) {
      AppendUtf8(out, kReplacement);
      ++i;
    } else {
      out.append(text + i, n);
      i += n;
    }
  }
  return out;
}

}  // namespace

std::string ToUtf8(const char* text, size_t length, unsigned codePage) {
  if (codePage == CP_UTF8) return ValidUtf8(text, length);
  // One character at a time, so that a byte the code page does not map cannot take its
  // neighbours with it, and so that the system's own substitute characters never appear.
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length;) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    int n = (IsDBCSLeadByteEx(codePage, byte) && i + 1 < length) ? 2 : 1;
    wchar_t wide[2];
    int got = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text + i, n, wide, 2);
    if (got == 1) {
      AppendUtf8(out, wide[0]);
      i += static_cast<size_t>(n);
    } else {
      AppendUtf8(out, kReplacement);
      ++i;
    }
  }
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
        AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, (c >= 0xD800 && c <= 0xDFFF) ? kReplacement : c);
  }
  return out;
}

std::wstring Utf8ToWide(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    unsigned long code;
    size_t n = DecodeUtf8(p + i, text.size() - i, &code);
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
  int n = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, "?", nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), &out[0], n, "?", nullptr);
  return out;
}
