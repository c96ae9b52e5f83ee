// Request and reply records for SendCommand built from every field's interesting values,
// reproducibly from a seed: the special targets and near misses of the module's name, every
// command code and random ones, relay chains and "&PARENT" wrappers (loops and deep ones
// included), data areas with and without a NUL. Every record lies against a no-access page, and
// every pointer in a record is a valid record or 0 (a parent entry or 0 for ZEP_CMD_SET_PENTRY,
// a text or 0 in a "&WRITELOG" record).
#pragma once

#include <stdint.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/GuardedPacket.h"

class CRecordGenerator {
public:
  // entry: the parent entry that ZEP_CMD_SET_PENTRY records install; children: the names listed
  // in the module's child list key.
  CRecordGenerator(uint32_t seed, ZEP_SENDCOMMAND entry, std::vector<std::string> children);

  // The next request (null now and then), built in the generator's own records.
  CCommandPacket* NextRequest();
  // reply, filled as a blank record, stale bytes or an earlier reply; null now and then.
  CCommandPacket* NextReply(CCommandPacket* reply);

private:
  uint32_t Pick(uint32_t n) { return m_random() % n; }
  CCommandPacket* Fresh();
  // A record at the end of a chain: any target and command; records that it may carry are
  // built up to depth levels further.
  CCommandPacket* Payload(int depth);
  // A chain of length carrying records (relays to the module, "&PARENT" wrappers around records
  // for the module) ending in end. *tail (when given) receives the field that holds end.
  CCommandPacket* Chain(int length, CCommandPacket* end, bool relaysOnly, uintptr_t** tail = nullptr);
  void FillTarget(CCommandPacket* record);
  void FillData(CCommandPacket* record);
  int32_t PickStatus();
  uint32_t PickCommand();

  std::mt19937 m_random;
  ZEP_SENDCOMMAND m_entry;
  std::vector<std::string> m_children;
  std::vector<std::unique_ptr<CGuardedPacket>> m_records;
  size_t m_used = 0;
};
