// Selection of categories by name on the command line.
#pragma once

#include <stdint.h>

#include <string>

// The mask that selects all thirteen categories.
uint32_t AllCategoriesMask();
// A comma-separated list of category names ("Windows, Disk"; letter case and blanks around a
// name are free) as the mask of their class ids. False with a one-line reason for an unknown or empty name.
bool ParseCategoryList(const std::string& list, uint32_t* mask, std::string* error);
// True when mask selects the category at index i (0 to 12) of the table.
bool IsCategorySelected(uint32_t mask, int index);
