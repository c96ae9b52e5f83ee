// Texts shared by the output forms.
#pragma once

#include <stdint.h>

#include <string>

#include "host/output/ResultModel.h"

// The code page of the result's record texts: the collecting system's ANSI code page when the
// result says it, else this system's.
unsigned RecordCodePage(const CollectedResult& result);
// "0x0000ABCD".
std::string Hex32Text(uint32_t value);
