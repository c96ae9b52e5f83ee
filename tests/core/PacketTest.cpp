// The command record's layout, its constructor and the four fill routines.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "support/GuardedPacket.h"
#include "veldrask/CommandPacket.h"

// Pins the command record to fixed byte positions at compile time, then checks at run time what
// the constructor and each fill routine write and what they leave alone. The tests first fill
// memory with a marker byte, so an untouched byte can be told from one that was set to zero.
// Requests and replies differ in two ways that run through the tests: how many data bytes they
// accept, and whether the rest of the data is cleared.
static_assert(sizeof(CCommandPacket) == 1060, "record size");
// Target takes bytes 4 to 19, so a name has 16 bytes with its terminator. Data starts at 36, and
// 36 + 1024 gives the 1060 bytes asserted above.
static_assert(offsetof(CCommandPacket, target) == 4 && offsetof(CCommandPacket, reserved) == 20 &&
                  offsetof(CCommandPacket, command) == 24 && offsetof(CCommandPacket, status) == 28 &&
                  offsetof(CCommandPacket, value) == 32 && offsetof(CCommandPacket, data) == 36,
              "record field offsets");

namespace {

// A count of 0 gives true, which the cases that fill all 1024 bytes rely on.
bool AllBytes(const char* p, size_t n, char byte) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != byte) return false;
  }
  return true;
}

}  // namespace

TEST(CommandPacket, ConstructorDefaultsLeaveTheRestOfTargetAndReserved) {
  alignas(CCommandPacket) unsigned char storage[sizeof(CCommandPacket)];
  memset(storage, 0xAB, sizeof(storage));
  // The record is built over the 0xAB bytes, so a field the constructor does not write still shows
  // them.
  CCommandPacket* p = new (storage) CCommandPacket;
  EXPECT_EQ(p->target[0], '\0');
  EXPECT_TRUE(AllBytes(p->target + 1, 15, static_cast<char>(0xAB)));
  EXPECT_EQ(p->reserved, 0xABABABABu);
  EXPECT_EQ(p->command, 0x7ffffffeu);
  EXPECT_EQ(p->status, 0x7ffffffe);
  EXPECT_EQ(p->value, 0u);
  EXPECT_TRUE(AllBytes(p->data, 1024, 0));
  p->~CCommandPacket();
}

TEST(CommandPacket, FillRoutinesRefuseANullRecord) {
  // The other arguments are usable, so the 0 can only come from the null record.
  EXPECT_EQ(FillPacket(nullptr, 1, 2, 3, "x", 1, "N"), 0);
  EXPECT_EQ(FillReply(nullptr, 1, 2, "x", 1, "N"), 0);
  EXPECT_EQ(FillValueReply(nullptr, 1, "N"), 0);
  EXPECT_EQ(FillVersionReply(nullptr, 3, 0, "N", "d"), 0);
}

// A request may fill all 1024 bytes, while a reply stops at 1023. A negative length copies nothing
// and still counts as success.
TEST(CommandPacket, DataLengthLimits) {
  char source[2000];
  for (size_t i = 0; i < sizeof(source); ++i) source[i] = static_cast<char>('a' + i % 26);
  struct Case {
    const char* label;
    bool reply;
    int length;
    size_t copied;
  } cases[] = {
      {"packet 2000", false, 2000, 1024}, {"packet 1024", false, 1024, 1024}, {"packet 5", false, 5, 5},
      {"packet 0", false, 0, 0},          {"packet -1", false, -1, 0},        {"packet -5000", false, -5000, 0},
      {"reply 2000", true, 2000, 1023},   {"reply 1023", true, 1023, 1023},   {"reply 5", true, 5, 5},
      {"reply 0", true, 0, 0},            {"reply -1", true, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CGuardedPacket p;
    memset(p->data, '#', sizeof(p->data));
    int ok = c.reply ? FillReply(p.get(), 0, 0, source, c.length, "N")
                     : FillPacket(p.get(), 0, 0, 0, source, c.length, "N");
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(memcmp(p->data, source, c.copied), 0);
    // A request's data is cleared first; a reply keeps every byte it does not copy over.
    char rest = c.reply ? '#' : '\0';
    // For "reply 2000" this checks one byte: data[1023] must still be '#'.
    EXPECT_TRUE(AllBytes(p->data + c.copied, 1024 - c.copied, rest));
  }
}

TEST(CommandPacket, NamesAreCutToFifteenCharacters) {
  const char* longName = "ABCDEFGHIJKLMNOPQRST";  // 20 characters
  CGuardedPacket p;
  memset(p->target, '#', sizeof(p->target));
  struct Case {
    const char* label;
    // The lambdas capture nothing, so they convert to this plain function pointer and give the
    // four routines one signature.
    int (*fill)(CCommandPacket*, const char*);
  } cases[] = {
      {"FillPacket", [](CCommandPacket* r, const char* n) { return FillPacket(r, 0, 0, 0, nullptr, 0, n); }},
      {"FillReply", [](CCommandPacket* r, const char* n) { return FillReply(r, 0, 0, nullptr, 0, n); }},
      {"FillValueReply", [](CCommandPacket* r, const char* n) { return FillValueReply(r, 0, n); }},
      {"FillVersionReply", [](CCommandPacket* r, const char* n) { return FillVersionReply(r, 3, 0, n, ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(c.fill(p.get(), longName), 1);
    EXPECT_EQ(std::string(p->target), "ABCDEFGHIJKLMNO");
  }
}

TEST(CommandPacket, ReplyRoutinesWriteTheirFields) {
  CGuardedPacket p;
  memset(p->data, '#', sizeof(p->data));
  FillReply(p.get(), 14, 77, "abc", 3, "ME");
  EXPECT_EQ(p->command, ZEP_CMD_REPLY);
  EXPECT_EQ(p->status, 14);
  EXPECT_EQ(p->value, 77u);
  EXPECT_EQ(std::string(p->data, 4), "abc#");  // no terminator added

  // The same record is used again without clearing, so "abc#" must survive from the reply above.
  FillValueReply(p.get(), 0xFFFFFFFFu, "VAL");
  EXPECT_EQ(p->status, 0);
  EXPECT_EQ(p->value, 0xFFFFFFFFu);
  EXPECT_EQ(std::string(p->target), "VAL");
  EXPECT_EQ(std::string(p->data, 4), "abc#");  // data untouched

  // 0x12345 keeps 0x2345 for the high half and 0xABCDE keeps 0xBCDE for the low half.
  FillVersionReply(p.get(), 0x12345, 0xABCDE, "V", "desc");
  EXPECT_EQ(p->value, 0x2345BCDEu);  // only the low 16 bits of each number
  EXPECT_EQ(std::string(p->data), "desc");
  // Unlike FillReply, the version reply clears the data behind its text: the '#' bytes are gone.
  EXPECT_TRUE(AllBytes(p->data + 4, 1020, 0));
  FillVersionReply(p.get(), 3, 0, "V", "");
  EXPECT_EQ(p->value, 0x00030000u);
}

TEST(CommandPacket, FillPacketSetsEveryRequestField) {
  CGuardedPacket p;
  // The length 7 leaves out the terminator, so reading data as a string below depends on the
  // cleared rest.
  FillPacket(p.get(), 0x80000001u, -1, 0x1234, "payload", 7, "TARGET");
  EXPECT_EQ(std::string(p->target), "TARGET");
  EXPECT_EQ(p->command, 0x80000001u);
  EXPECT_EQ(p->status, -1);
  EXPECT_EQ(p->value, 0x1234u);
  EXPECT_EQ(std::string(p->data), "payload");
}
