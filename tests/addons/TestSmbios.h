// SMBIOS structures made up by the tests, in the form the SMBIOSGetStaticInfo service returns:
// a structure's formatted area followed by its strings, the set ending with two NULs.
#pragma once

#include <stdint.h>

#include <vector>

extern const char kTestBiosVendor[];
extern const char kTestBiosVersion[];
extern const char kTestBiosDate[];
extern const char kTestMaker[];
extern const char kTestModel[];

// BIOS information (type 0): vendor, version and release date strings.
std::vector<uint8_t> TestBiosStructure();
// System information (type 1): maker, model, version and serial number strings.
std::vector<uint8_t> TestSystemStructure();
// A type 0 structure whose string numbers point past its string set.
std::vector<uint8_t> DamagedBiosStructure();
// A type 1 structure whose string fields are all 0 (not set), as firmware without data has it.
std::vector<uint8_t> BlankSystemStructure();
