// The add-on libraries and children registered under HKEY_LOCAL_MACHINE, read as the module
// reads them: every value as text up to its first NUL in a buffer of 1024 bytes, whatever its
// type, a missing or longer value taking its default; keys in the registry's order.
#pragma once

#include "host/output/RegistrationModel.h"

// The registration as it is now. A key that does not exist lists nothing.
Registration ReadRegistration();
