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
