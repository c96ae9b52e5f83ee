// The MORLAPEX services that the host answers, as an add-on sees them, checked against the
// firmware table and WMI queried here directly.
#include <gtest/gtest.h>

#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "veldrask/win32/WinApi.h"

#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>

#include "HostProcess.h"
#include "HostRegistration.h"

namespace {

using nlohmann::json;

// Compares what a test add-on receives from the host's SMBIOS and WMI services with the same data
// read in the test process. The add-on's answers travel through a collection into the host's
// output, where most checks read them from the JSON document. Helpers on one side walk the raw
// firmware table and run WQL queries; helpers on the other turn nested records into maps by name.
// The last test reads the text output instead, since it is about a query that hangs and what the
// host says of it.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The raw SMBIOS data as the system gives it: 8 header bytes, then the structures.
std::vector<unsigned char> FirmwareTable() {
  // The first call has no buffer and returns the size needed. On failure that is 0 and the result
  // stays empty, which the caller must check before it reads the header.
  UINT size = GetSystemFirmwareTable(0x52534D42, 0, nullptr, 0);
  std::vector<unsigned char> raw(size);
  if (size != 0) GetSystemFirmwareTable(0x52534D42, 0, raw.data(), size);
  return raw;
}

// Hexadecimal of the first 256 bytes at most of the index-th structure of type, or "null".
std::string StructureHex(const std::vector<unsigned char>& raw, int type, int index) {
  size_t pos = 8;
  while (pos + 4 <= raw.size()) {
    // The second byte of a structure is the length of its formatted part; its strings follow,
    // ended by two zero bytes. With a length of 27 at position 8 the search starts at 35; without
    // strings the zeros are at 35 and 36, so the next structure begins at 37.
    size_t end = pos + raw[pos + 1];
    while (end + 1 < raw.size() && !(raw[end] == 0 && raw[end + 1] == 0)) ++end;
    end += 2;
    // The index is lowered only when the type matches, so it counts structures of that type and
    // not all of them.
    if (raw[pos] == type && index-- == 0) {
      std::string hex;
      char byte[3];
      for (size_t i = pos; i < end && i < pos + 256; ++i) {
        snprintf(byte, sizeof(byte), "%02x", raw[i]);
        hex += byte;
      }
      return hex;
    }
    // Type 127 marks the end of the table, so bytes behind it are not read as structures. The
    // match comes first, so that one can itself be asked for.
    if (raw[pos] == 127) break;
    pos = end;
  }
  // The same text that the add-on reports for a structure that does not exist, so both sides can
  // be compared without a special case.
  return "null";
}

// Rows of a WQL query made here: per instance, the named properties as text.
std::vector<std::vector<std::string>> QueryWmi(const wchar_t* wql, const std::vector<const wchar_t*>& properties) {
  std::vector<std::vector<std::string>> rows;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;
  IEnumWbemClassObject* found = nullptr;
  // COM expects these arguments as BSTR, which carry their length in front of the text; a plain
  // wide literal would not do.
  BSTR ns = SysAllocString(L"ROOT\\CIMV2"), language = SysAllocString(L"WQL"), text = SysAllocString(wql);
  // Each step needs the pointer the one before it delivered, and the chain stops at the first
  // failure. The result is then no rows, which the callers' checks of the row count report.
  if (SUCCEEDED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                 reinterpret_cast<void**>(&locator))) &&
      SUCCEEDED(locator->ConnectServer(ns, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services)) &&
      SUCCEEDED(services->ExecQuery(language, text, WBEM_FLAG_FORWARD_ONLY, nullptr, &found))) {
    IWbemClassObject* object = nullptr;
    ULONG n = 0;
    while (found->Next(WBEM_INFINITE, 1, &object, &n) == S_OK && n == 1) {
      std::vector<std::string> row;
      for (const wchar_t* property : properties) {
        VARIANT v;
        VariantInit(&v);
        // If the property cannot be read, the variant stays empty and the row gets an empty text,
        // so columns keep the order of the requested properties.
        object->Get(property, 0, &v, nullptr, nullptr);
        VARIANT s;
        VariantInit(&s);
        // Numbers become decimal text here, so a service pack of 0 arrives as "0" and can be
        // compared with the add-on's text.
        VariantChangeType(&s, &v, 0, VT_BSTR);
        char ansi[1024] = "";
        if (V_VT(&s) == VT_BSTR) WideCharToMultiByte(CP_ACP, 0, V_BSTR(&s), -1, ansi, sizeof(ansi), "?", nullptr);
        row.push_back(ansi);
        VariantClear(&s);
        VariantClear(&v);
      }
      rows.push_back(row);
      object->Release();
    }
    found->Release();
  }
  // The interfaces must be released before CoUninitialize; those never obtained are still null.
  if (services) services->Release();
  if (locator) locator->Release();
  SysFreeString(ns);
  SysFreeString(language);
  SysFreeString(text);
  CoUninitialize();
  return rows;
}

// The children of the record named name among records, by name.
std::map<std::string, json> ChildrenOf(const json& records, const std::string& name) {
  // A missing record gives an empty map, and of children with the same name the last one stays.
  std::map<std::string, json> children;
  for (const json& record : records) {
    if (record.at("name") != name) continue;
    for (const json& child : record.at("children")) children[child.at("name").get<std::string>()] = child;
  }
  return children;
}

// The instances of a copied WMI answer: per instance, property name to value.
std::vector<std::map<std::string, std::string>> Instances(const json& holder) {
  std::vector<std::map<std::string, std::string>> instances;
  // A query without an answer has no child. Otherwise the first child stands for the answer, its
  // children are the instances and theirs the properties.
  if (holder.at("children").empty()) return instances;
  for (const json& instance : holder["children"][0].at("children")) {
    std::map<std::string, std::string> properties;
    for (const json& property : instance.at("children")) {
      properties[property.at("name").get<std::string>()] = property.at("value").get<std::string>();
    }
    instances.push_back(properties);
  }
  return instances;
}

class HostServices : public ::testing::Test {
protected:
  // The slow query has a category of its own, so the tests that collect only Computer do not wait
  // for it.
  void SetUp() override {
    registration.AddAddOn("host_addon_services.dll", {
                                                         {"Computer", "HostSmbios", "SMBIOS", "", ""},
                                                         {"Computer", "HostWmi", "WMI", "", ""},
                                                         {"Others", "HostWmiSlow", "slow WMI", "", ""},
                                                     });
  }
  CHostRegistration registration;
};

TEST_F(HostServices, SmbiosAnswersAreTheFirmwareTablesStructures) {
  std::vector<unsigned char> raw = FirmwareTable();
  // More than the 8 header bytes must be there, since the version is read from bytes 1 and 2:
  // values 2 and 8 give "2.8".
  ASSERT_GT(raw.size(), 8u);
  HostRun run = RunHost({"collect", "--categories", "Computer", "--format", "json", "--quiet"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  json doc = json::parse(run.out);
  std::map<std::string, json> smbios = ChildrenOf(doc["categories"][0]["records"], "SMBIOS");
  EXPECT_EQ(smbios["version"]["value"], std::to_string(raw[1]) + "." + std::to_string(raw[2]));
  EXPECT_EQ(smbios["type 0 #0"]["value"], StructureHex(raw, 0, 0));
  // Without this check, two answers of "null" would be equal and the next line would pass with no
  // structure found.
  EXPECT_NE(smbios["type 1 #0"]["value"], "null");
  EXPECT_EQ(smbios["type 1 #0"]["value"], StructureHex(raw, 1, 0));
  EXPECT_EQ(smbios["handle of type 1 #0"]["value"], StructureHex(raw, 1, 0));
  EXPECT_EQ(smbios["type 200 #5"]["value"], "null");
}

TEST_F(HostServices, WmiAnswersAreWhatWmiAnswersDirectly) {
  HostRun run = RunHost({"collect", "--categories", "Computer", "--format", "json", "--quiet"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  json doc = json::parse(run.out);
  std::map<std::string, json> wmi = ChildrenOf(doc["categories"][0]["records"], "WMI");

  auto os = QueryWmi(L"SELECT Caption,Version FROM Win32_OperatingSystem", {L"Caption", L"Version"});
  ASSERT_EQ(os.size(), 1u);
  EXPECT_EQ(wmi["operating system"]["value"], "answered");
  // The answer's record is named after the class and has the query text as its value.
  const json& osAnswer = wmi["operating system"]["children"][0];
  EXPECT_EQ(osAnswer["name"], "Win32_OperatingSystem");
  EXPECT_EQ(osAnswer["value"], "SELECT Caption,Version FROM Win32_OperatingSystem");
  auto osInstances = Instances(wmi["operating system"]);
  ASSERT_EQ(osInstances.size(), 1u);
  EXPECT_EQ(osInstances[0]["Caption"], os[0][0]);
  EXPECT_EQ(osInstances[0]["Version"], os[0][1]);

  // The condition limits the answer to one processor, so the counts do not depend on how many the
  // machine has.
  auto cpu = QueryWmi(L"SELECT Name,DeviceID FROM Win32_Processor WHERE (DeviceID = 'CPU0')", {L"Name", L"DeviceID"});
  ASSERT_EQ(cpu.size(), 1u);
  auto cpuInstances = Instances(wmi["processor"]);
  ASSERT_EQ(cpuInstances.size(), 1u);
  EXPECT_EQ(cpuInstances[0]["Name"], cpu[0][0]);
  EXPECT_EQ(cpuInstances[0]["DeviceID"], "CPU0");

  EXPECT_EQ(wmi["bad class"]["value"], "null");

  // The version numbers are those of the system whose WMI answers.
  auto version = QueryWmi(L"SELECT Version,ServicePackMajorVersion FROM Win32_OperatingSystem",
                          {L"Version", L"ServicePackMajorVersion"});
  ASSERT_EQ(version.size(), 1u);
  // The leading 1 tells that the request succeeded, as the 0 below tells that it failed. Version
  // 10.0.19041 with service pack 0 gives "1 10.0.19041.0".
  EXPECT_EQ(wmi["version"]["value"], "1 " + version[0][0] + "." + version[0][1]);

  // OVSPMGR is not part of this host: the request fails and leaves the caller's text alone.
  EXPECT_EQ(wmi["OVSPMGR"]["value"], "0 untouched");
}

// The timeout is given in seconds and reported in milliseconds. Both categories are collected in
// one run, so the WMI record of Computer shows that the hanging query cost only its own answer.
TEST_F(HostServices, AWmiQueryThatHangsTimesOutAndTheCollectionGoesOn) {
  DWORD start = GetTickCount();
  HostRun run = RunHost({"collect", "--categories", "Computer,Others", "--wmi-timeout", "1"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The unsigned difference stays right even if the tick count wraps during the run. The limit is
  // far above the timeout, so a slow machine does not fail the test but an endless wait does.
  EXPECT_LT(GetTickCount() - start, 60000u);
  EXPECT_TRUE(Contains(run.out, "  slow query: null\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "  WMI\n")) << run.out;
  EXPECT_TRUE(Contains(run.err, "veldrask-host: WMI: query of CIM_DataFile did not finish within 1000 ms\n")) << run.err;
  EXPECT_TRUE(Contains(run.err, "progress: done\n")) << run.err;
  // A problem is said also when quiet.
  run = RunHost({"collect", "--categories", "Others", "--wmi-timeout", "1", "--quiet"});
  EXPECT_TRUE(Contains(run.err, "veldrask-host: WMI: query of CIM_DataFile did not finish within 1000 ms\n")) << run.err;
}

}  // namespace
