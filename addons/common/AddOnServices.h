// The module's six service functions, as SetCTEntryPoint handed them to this add-on library.
#pragma once

#include "veldrask/AddOn.h"

// The addresses stored by the last SetCTEntryPoint; every one is null before the first call.
const AddOnServices& Services();
