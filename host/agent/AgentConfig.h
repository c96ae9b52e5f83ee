// The agent's configuration file: a JSON document that names the state folder, the machine's
// identity when it is not to be read from the system, the agent's own log, and the schedules,
// each with its categories, interval, splay, entry timeout and outputs. Read whole or refused
// with one line that names the field and why; a path that is not absolute is taken from the
// folder of the configuration file.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// A file that grows to rotateBytes, then is renamed NAME.1 (NAME.1 to NAME.2, ...); keep of
// them stay.
struct RotatedFile {
  std::string path;  // "" when the output is not wanted
  uint64_t rotateBytes = 0;
  uint32_t keep = 0;
};

struct ScheduleConfig {
  std::string name;             // letters, digits, "_" and "-": also a file name and a label value
  uint32_t categoryMask = 0;
  uint32_t intervalSeconds = 0;
  uint32_t splaySeconds = 0;    // each run starts up to this much later than due, at random
  double entryTimeoutSeconds = 60;
  std::string textfileFolder;   // OpenMetrics for a textfile collector; "" none
  RotatedFile jsonLines;        // JSON lines appended run by run; path "" none
  uint32_t snapshotEvery = 24;  // every Nth run of the lines is a snapshot, the others differential
  std::vector<std::string> ignoredNames;  // compared without their values in differential lines
  std::string archiveFolder;    // one archive per run; "" none
  uint32_t archivesKept = 0;
};

struct AgentConfig {
  std::string stateFolder;
  std::string machineId;  // "" to read it from the system
  RotatedFile log;        // the agent's own log
  std::vector<ScheduleConfig> schedules;
};

// Reads text, the configuration file at path (a full Windows path). False with one line
// "PATH: FIELD: why" in *error.
bool ParseAgentConfig(const std::string& text, const std::string& path, AgentConfig* config, std::string* error);
// Reads the file at path as ParseAgentConfig does; *text gets what was read. False with one
// line in *error.
bool ReadAgentConfig(const std::string& path, AgentConfig* config, std::string* text, std::string* error);
