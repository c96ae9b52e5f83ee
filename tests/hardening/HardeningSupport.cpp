/*
 * Sends one GET_VERSION and compares the reply, data area included, with fixed expected values.
 */
#include "HardeningSupport.h"

#include <gtest/gtest.h>
#include <string.h>

#include "support/GuardedPacket.h"

namespace {
// "システム情報取得サブシステム マネージメントモジュール" in code page 932.
const char kDescription[] =
    "\x83\x56\x83\x58\x83\x65\x83\x80\x8F\xEE\x95\xF1\x8E\xE6\x93\xBE\x83\x54\x83\x75\x83\x56"
    "\x83\x58\x83\x65\x83\x80\x20\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x81\x83\x93\x83\x67\x83"
    "\x82\x83\x57\x83\x85\x81\x5B\x83\x8B";
}  // namespace

// sizeof(kDescription) counts the closing NUL, so memcmp checks that too and the loop starts right
// behind it. A failed ASSERT leaves only this function; the calling test goes on.
void ExpectVersionReply(const CModuleUnderTest& module) {
  CGuardedPacket reply;
  ASSERT_EQ(module.Command(ZEP_CMD_GET_VERSION, reply.get()), 0);
  EXPECT_EQ(reply->command, ZEP_CMD_REPLY);
  EXPECT_EQ(reply->status, 0);
  EXPECT_EQ(reply->value, 0x00030000u);
  EXPECT_STREQ(reply->target, "VELDRASK");
  EXPECT_EQ(memcmp(reply->data, kDescription, sizeof(kDescription)), 0);
  for (size_t i = sizeof(kDescription); i < ZEP_DATA_SIZE; ++i) ASSERT_EQ(reply->data[i], 0) << i;
}
