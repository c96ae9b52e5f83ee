// The module's result header of the last old-style collection.
#pragma once

// Frees the result header, if any, and clears the module-wide pointer to it.
void ReleaseResultHeader();
