/*
 * Builds SMBIOS structures byte by byte: the formatted area is written out by hand and Structure
 * appends the strings. String numbers count from 1 in list order, with 0 for no string, so the
 * lists must keep the order that the bytes refer to. The second byte must equal the size of the
 * formatted area, 0x12 for 18 bytes.
 */
#include "addons/TestSmbios.h"

#include <string.h>

const char kTestBiosVendor[] = "Test BIOS Vendor";
const char kTestBiosVersion[] = "T1.23";
const char kTestBiosDate[] = "01/02/2026";
const char kTestMaker[] = "Test Maker";
const char kTestModel[] = "Test Model 7";

namespace {

std::vector<uint8_t> Structure(std::vector<uint8_t> formatted, const std::vector<const char*>& strings) {
  for (const char* text : strings) formatted.insert(formatted.end(), text, text + strlen(text) + 1);
  // The closing needs two NULs: the last string brings one of them, and without strings it is
  // added here.
  if (strings.empty()) formatted.push_back(0);
  formatted.push_back(0);
  return formatted;
}

}  // namespace

std::vector<uint8_t> TestBiosStructure() {
  // type, length 0x12, handle 0, vendor 1, version 2, segment, date 3, ROM size, characteristics
  return Structure({0, 0x12, 0, 0, 1, 2, 0x00, 0xE0, 3, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0},
                   {kTestBiosVendor, kTestBiosVersion, kTestBiosDate});
}

std::vector<uint8_t> TestSystemStructure() {
  // type, length 8, handle 1, maker 1, model 2, version 3, serial 4
  return Structure({1, 0x08, 1, 0, 1, 2, 3, 4}, {kTestMaker, kTestModel, "V1", "SN-0001"});
}

std::vector<uint8_t> DamagedBiosStructure() {
  // Strings 7, 8 and 9 are asked for, but only number 1 exists.
  return Structure({0, 0x12, 0, 0, 7, 8, 0x00, 0xE0, 9, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0}, {"only one string"});
}

std::vector<uint8_t> BlankSystemStructure() { return Structure({1, 0x08, 1, 0, 0, 0, 0, 0}, {}); }
