// The parsed agent.yml. Read once at start-up, then shared read-only (pass const Config&).
// Defaults other than interval_seconds are applied where values are used, not here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace karu {

struct SNMPTarget {
  std::string host;
  std::string community;  // empty: modules.snmp.community, else "public"
  std::string type;       // "synology", "qnap" (any case) or empty
  std::string name;
  uint16_t port = 0;      // 0: 161
};

struct SNMPConfig {
  std::string community;
  std::vector<SNMPTarget> targets;
};

struct RedfishTarget {
  std::string host;  // may carry :port
  std::string type;
  std::string user;
  std::string pass;
  std::string name;
};

struct RedfishAutoConfig {
  std::string user;
  std::string pass;
};

struct ServiceConfig {
  std::string name;
  std::string service;
};

struct RMMConfig {
  bool enabled = false;
  std::string hubUrl;
  std::string shell;  // empty: the platform's default shell
};

struct Modules {
  bool hyperv = false;
  bool veeam = false;
  SNMPConfig snmp;
  std::vector<RedfishTarget> redfish;
  RedfishAutoConfig redfishAuto;
  bool printserver = false;
  bool autoDetectServices = false;
  std::vector<ServiceConfig> services;
  RMMConfig rmm;
};

struct Config {
  std::string serverUrl;
  std::string token;
  std::string hostName;
  int64_t intervalSeconds = 60;
  std::string hostType;
  Modules modules;
};

// Reads and validates the file. Errors: "read <path>: <os error>", "parse yaml: <reader
// error>", "server_url und token in <path> erforderlich".
Result<Config> loadConfig(const std::filesystem::path& path);

// True when the own-BMC search runs: redfish_auto.user set and host_type not exactly "vm".
bool RedfishAutoEnabled(const Config& cfg);

}  // namespace karu
