// Which record names say bytes, and how a byte count reads in binary units.
#include <gtest/gtest.h>

#include "host/output/ByteCount.h"

namespace {

// Letter case is ignored, but the word must stand alone: a letter or an underscore next to it, as
// in "BytesPerSector" and "bytes_free", makes it part of another word, and so does a letter
// outside ASCII.
TEST(ByteCount, TheWordBytesStandingOnItsOwn) {
  struct Case {
    const char* name;
    bool bytes;
  };
  // The last name is split into two literals because \xa9 would otherwise take the following b as
  // a hex digit.
  const Case cases[] = {
      {"Size (bytes)", true},     {"Total bytes", true},    {"Free bytes", true},
      {"BYTES SENT", true},       {"bytes", true},          {"Bytes/sector", true},
      {"Kilobytes", false},       {"BytesPerSector", false}, {"bytes_free", false},
      {"PYTHONDONTWRITEBYTECODE", false}, {"Memory", false}, {"byte", false},
      {"", false},                {"\xc3\xa9" "bytes", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NamesByteCount(c.name), c.bytes);
  }
}

TEST(ByteCount, BinaryUnitsWithOneDecimal) {
  struct Case {
    const char* value;
    const char* units;
  };
  // Empty units mean that no text is offered: below 1024, past 64 bits, or not plain decimal
  // digits without a leading zero. 3006059 / 1048576 is 2.87, hence 2.9 MiB.
  const Case cases[] = {
      {"0", ""},
      {"1023", ""},
      {"1024", "1.0 KiB"},
      {"1536", "1.5 KiB"},
      {"1048575", "1.0 MiB"},  // 1023.999 KiB would round to 1024.0 KiB
      {"1048576", "1.0 MiB"},
      {"3006059", "2.9 MiB"},
      {"25270337536", "23.5 GiB"},
      {"270553174016", "252.0 GiB"},
      {"1099511627776", "1.0 TiB"},
      {"18446744073709551615", "16.0 EiB"},
      {"18446744073709551616", ""},  // past 64 bits
      {"99999999999999999999999", ""},
      {"", ""},
      {"-2048", ""},
      {"+2048", ""},
      {" 2048", ""},
      {"2048 ", ""},
      {"02048", ""},
      {"2,048", ""},
      {"2048.5", ""},
      {"0x800", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(BinaryUnitsText(c.value), c.units);
  }
}

}  // namespace
