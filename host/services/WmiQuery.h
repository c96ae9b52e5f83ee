// WMI queries made through COM (IWbemLocator, IWbemServices on ROOT\CIMV2), each on a thread of
// its own and bounded by a timeout, so that a provider that hangs cannot hang its caller.
#pragma once

#include <string>
#include <vector>

struct WmiQuery {
  std::string className;                // a WMI class, such as Win32_OperatingSystem
  std::string properties;               // comma-separated property names, or "*"
  std::vector<std::string> conditions;  // further WQL conditions, all of which must hold
};

struct WmiProperty {
  std::string name;   // ANSI code page
  std::string value;  // ANSI code page; arrays as their elements joined by ","
};

struct WmiResult {
  std::vector<std::vector<WmiProperty>> instances;  // one per instance, properties in order
  std::string error;                                // why the query failed, when it did
};

// The WQL text of a query, or "" when the class or the property list holds characters that a
// class or property name cannot have.
std::string BuildWql(const WmiQuery& query);
// Runs the query; true with the instances in *result, false with result->error when the query
// failed or did not finish within timeoutMs (its thread is then left to end on its own).
bool RunWmiQuery(const WmiQuery& query, unsigned long timeoutMs, WmiResult* result);
