// Counts the calls of the global operator new in this program, which links the SDK and the class
// library statically: the standard containers that their code allocates are counted; records
// (CObject's own operator new) and texts (malloc) are not.
#pragma once

#include <stddef.h>

size_t OperatorNewCalls();
