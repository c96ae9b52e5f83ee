// The add-on libraries that the collection figures register. Each call replaces the AddOnInfo
// key of the Wine prefix; RemoveAddOnInfo deletes it at the end, and CKeptAddOnInfo puts back
// what it held before the run.
#pragma once

#include <string>

// Makes the benchmark's add-on library the only registered one, with one ENUM entry.
void RegisterBenchLibrary(const char* category, const char* entry);

// Registers the samples as the build's samples.reg lists them (its add-on libraries only), with
// devInfoPath in place of SampleDevInfo's library when it is not empty. False when samples.reg
// does not read.
bool RegisterSamples(const std::string& devInfoPath);

void RemoveAddOnInfo();

// What the AddOnInfo key held when the benchmark started, kept aside for its whole run and put
// back at its end.
class CKeptAddOnInfo {
public:
  CKeptAddOnInfo();
  ~CKeptAddOnInfo();
  CKeptAddOnInfo(const CKeptAddOnInfo&) = delete;
  CKeptAddOnInfo& operator=(const CKeptAddOnInfo&) = delete;

private:
  bool m_kept = false;
};
