// Checks shared by the hardening tests.
#pragma once

#include "support/ModuleUnderTest.h"

// GET_VERSION answers exactly: status 0, value 0x00030000, VELDRASK, the description and zeros.
void ExpectVersionReply(const CModuleUnderTest& module);
