// Conversion of the texts that reach the host: every result is valid UTF-8, what a code page
// maps arrives intact, and whatever it does not map becomes U+FFFD one byte at a time.
#include <gtest/gtest.h>

#include <string>

#include "host/output/TextCodec.h"

namespace {

// The three UTF-8 bytes of U+FFFD. The expected texts repeat it once for each byte that could not
// be mapped.
const std::string kReplacement = "\xef\xbf\xbd";

// A bad lead byte must not swallow what follows it: 0x81 before a blank gives one replacement, and
// the blank and the x survive. The malformed UTF-8 cases count bytes, not sequences, so the three
// bytes ED A0 80 give three replacements.
TEST(TextCodec, EightBitTextsBecomeUtf8) {
  struct Case {
    const char* label;
    std::string text;
    unsigned codePage;
    std::string utf8;
  };
  const Case cases[] = {
      {"ASCII is unchanged", "Disk C: 12%", 932, "Disk C: 12%"},
      {"Shift-JIS pair", "\x95\x5c\x8e\xa6", 932, "\xe8\xa1\xa8\xe7\xa4\xba"},  // 表示
      {"half-width katakana", "\xb6\xc0", 932, "\xef\xbd\xb6\xef\xbe\x80"},      // ｶﾀ
      {"lead byte at the end", "ab\x83", 932, "ab" + kReplacement},
      {"lead byte before a blank", "\x81 x", 932, kReplacement + " x"},
      {"unmapped single byte", "\xa0", 932, kReplacement},
      {"Latin-1 letters", "caf\xe9", 1252, "caf\xc3\xa9"},
      {"the euro sign of 1252", "\x80", 1252, "\xe2\x82\xac"},
      {"NUL inside the text", std::string("a\0b", 3), 1252, std::string("a\0b", 3)},
      {"valid UTF-8 is kept", "\xe6\x97\xa5", 65001, "\xe6\x97\xa5"},
      {"overlong UTF-8", "\xc0\xaf", 65001, kReplacement + kReplacement},
      {"UTF-8 surrogate", "\xed\xa0\x80", 65001, kReplacement + kReplacement + kReplacement},
      {"cut UTF-8 sequence", "a\xe6\x97", 65001, "a" + kReplacement + kReplacement},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ToUtf8(c.text, c.codePage), c.utf8);
  }
}

TEST(TextCodec, WideTextsBothWays) {
  struct Case {
    const char* label;
    std::wstring wide;
    std::string utf8;
  };
  const Case cases[] = {
      {"ASCII", L"WMI", "WMI"},
      {"BMP characters", L"\x65e5\x672c", "\xe6\x97\xa5\xe6\x9c\xac"},
      {"surrogate pair", L"\xd83d\xde00", "\xf0\x9f\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The length is passed along, so the conversion does not rest on a terminator.
    EXPECT_EQ(WideToUtf8(c.wide.data(), c.wide.size()), c.utf8);
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
  }
  // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
  // the escape. The high surrogate is followed by b and the low one follows b, so neither has a
  // partner and each becomes one U+FFFD.
  std::wstring lone = L"a\xd800" L"b\xdc00";
  EXPECT_EQ(WideToUtf8(lone.data(), lone.size()), "a" + kReplacement + "b" + kReplacement);
  EXPECT_EQ(Utf8ToWide("x\xff"), L"x\xfffd");
}

}  // namespace
