// Entry "GetNetworkInfo" (class Network, single record): host and domain name and one child per
// network adapter with its hardware address, addresses, gateway and DHCP state. The IP helper
// library is loaded for the call only (common/EntryLibrary.h).
#include <stdio.h>

#include <string>
#include <vector>

#include "common/EntryLibrary.h"
#include "common/KeptResults.h"
#include "common/RecordBuilder.h"
#include "veldrask/AddOnExports.h"
#include "veldrask/win32/WinApi.h"

#include <iphlpapi.h>

namespace {

const char kNotAvailable[] = "not available";

// Gives "not available" when the call fails, also when the name does not fit the buffer, and
// "none" when it succeeds with an empty name, as for the domain of a machine that is in none.
std::string ComputerNameText(COMPUTER_NAME_FORMAT format) {
  char name[256];
  DWORD size = sizeof(name);
  if (!GetComputerNameExA(format, name, &size)) return kNotAvailable;
  return name[0] ? std::string(name) : std::string("none");
}

const char* AdapterTypeText(UINT type) {
  switch (type) {
    case MIB_IF_TYPE_ETHERNET: return "Ethernet";
    case MIB_IF_TYPE_TOKENRING: return "Token ring";
    case MIB_IF_TYPE_PPP: return "PPP";
    case MIB_IF_TYPE_LOOPBACK: return "Loopback";
    case MIB_IF_TYPE_SLIP: return "SLIP";
    case IF_TYPE_IEEE80211: return "Wireless";
    default: return "Other";
  }
}

// Writes the address bytes as hexadecimal pairs joined by dashes: the bytes 0, 26, 43 give
// "00-1A-2B". An address of length 0 gives "none".
std::string HardwareAddressText(const IP_ADAPTER_INFO& adapter) {
  std::string text;
  // The second bound keeps the loop inside the fixed Address array whatever length is reported.
  for (UINT i = 0; i < adapter.AddressLength && i < MAX_ADAPTER_ADDRESS_LENGTH; ++i) {
    // Room for the dash, two digits and the NUL.
    char byte[4];
    snprintf(byte, sizeof(byte), i == 0 ? "%02X" : "-%02X", adapter.Address[i]);
    text += byte;
  }
  return text.empty() ? "none" : text;
}

// One child per address of the list; masks only where they belong to the address.
void AddAddresses(CSysInfoData* record, const char* name, const IP_ADDR_STRING* list, bool withMask) {
  for (const IP_ADDR_STRING* entry = list; entry != nullptr; entry = entry->Next) {
    CSysInfoData* address = AddChild(record, name, entry->IpAddress.String);
    if (withMask) AddChild(address, "Subnet mask", entry->IpMask.String);
  }
}

// Adds one adapter's subtree. The description names the record, or the adapter name if there is
// none; the adapter name is also its value.
void AddAdapter(CSysInfoData* adapters, const IP_ADAPTER_INFO& adapter) {
  CSysInfoData* record = AddChild(adapters, adapter.Description[0] ? adapter.Description : adapter.AdapterName,
                                  adapter.AdapterName);
  AddChild(record, "Type", AdapterTypeText(adapter.Type));
  AddChild(record, "Hardware address", HardwareAddressText(adapter));
  // The first entry of each list is a member of the adapter structure itself, so the walk starts
  // at a non-null pointer and adds at least one child; further entries follow through Next.
  AddAddresses(record, "IP address", &adapter.IpAddressList, true);
  AddAddresses(record, "Gateway", &adapter.GatewayList, false);
  AddChild(record, "DHCP", adapter.DhcpEnabled ? "enabled" : "disabled");
  const char* server = adapter.DhcpServer.IpAddress.String;
  // The server field means something only with DHCP on, so the child is left out otherwise.
  if (adapter.DhcpEnabled) AddChild(record, "DHCP server", server[0] ? server : "none");
}

}  // namespace

// Host and domain name are added before the library is needed, so they are reported even when the
// adapters cannot be read; "Adapters" then says "not available" and the record is still kept and
// returned.
VELDRASK_ADDON_EXPORT CSysInfoData* __cdecl GetNetworkInfo(void) {
  std::string hostName = ComputerNameText(ComputerNameDnsHostname);
  CSysInfoData* network = NewRecord("Network", hostName.c_str());
  AddChild(network, "Host name", hostName);
  AddChild(network, "Domain", ComputerNameText(ComputerNameDnsDomain));
  CSysInfoData* adapters = AddChild(network, "Adapters", "0");
  // The function pointer found below is valid only while this object keeps the library loaded, so
  // it has to live until the last call.
  CEntryLibrary library("iphlpapi.dll");
  auto getAdaptersInfo = library.Find<decltype(&GetAdaptersInfo)>("GetAdaptersInfo");
  if (getAdaptersInfo == nullptr) {
    adapters->value = kNotAvailable;
    return KeepResult(network);
  }
  ULONG size = 0;
  // With no buffer the call only reports the size needed and returns ERROR_BUFFER_OVERFLOW; the
  // second call fills the buffer. If the list grows between the two, the second fails too and the
  // adapters count as not available.
  DWORD rc = getAdaptersInfo(nullptr, &size);
  std::vector<BYTE> buffer(size);
  if (rc == ERROR_BUFFER_OVERFLOW) rc = getAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
  if (rc != ERROR_SUCCESS) {
    // ERROR_NO_DATA: the machine has no adapter, and the count stays 0.
    if (rc != ERROR_NO_DATA) adapters->value = kNotAvailable;
    return KeepResult(network);
  }
  uint64_t count = 0;
  // The entries and their Next links lie inside buffer, which must stay unchanged during the walk.
  for (const IP_ADAPTER_INFO* adapter = reinterpret_cast<const IP_ADAPTER_INFO*>(buffer.data()); adapter != nullptr;
       adapter = adapter->Next) {
    AddAdapter(adapters, *adapter);
    ++count;
  }
  adapters->value = NumberText(count).c_str();
  return KeepResult(network);
}
