// NAS devices as the heartbeat reports them, with their disks and volumes.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "base/json_writer.h"

namespace karu {

struct NASDisk {
  std::string name;
  std::string model;
  int64_t temperature = 0;
  std::string status;  // normal, initializing, warning or critical

  static constexpr auto jsonFields() {
    return std::tuple{JsonField("name", &NASDisk::name), JsonField("model", &NASDisk::model, Presence::OmitEmpty),
                      JsonField("temperature", &NASDisk::temperature), JsonField("status", &NASDisk::status)};
  }
};

struct NASVolume {
  std::string name;
  uint64_t totalBytes = 0;
  uint64_t usedBytes = 0;
  double percent = 0;
  std::string status;

  static constexpr auto jsonFields() {
    return std::tuple{JsonField("name", &NASVolume::name), JsonField("total_bytes", &NASVolume::totalBytes),
                      JsonField("used_bytes", &NASVolume::usedBytes), JsonField("percent", &NASVolume::percent),
                      JsonField("status", &NASVolume::status, Presence::OmitEmpty)};
  }
};

struct NASDevice {
  std::string name;
  std::string type;
  std::string host;
  std::string status;  // online or offline
  std::string model;
  std::string firmware;
  double cpuPercent = 0;
  double ramPercent = 0;
  double ramUsedMB = 0;
  double ramTotalMB = 0;
  int64_t temperature = 0;
  uint64_t uptime = 0;  // seconds
  bool updateAvailable = false;
  std::string newVersion;
  std::vector<NASDisk> disks;
  std::vector<NASVolume> volumes;

  static constexpr auto jsonFields() {
    return std::tuple{JsonField("name", &NASDevice::name),
                      JsonField("type", &NASDevice::type),
                      JsonField("host", &NASDevice::host),
                      JsonField("status", &NASDevice::status),
                      JsonField("model", &NASDevice::model, Presence::OmitEmpty),
                      JsonField("firmware", &NASDevice::firmware, Presence::OmitEmpty),
                      JsonField("cpu_percent", &NASDevice::cpuPercent),
                      JsonField("ram_percent", &NASDevice::ramPercent),
                      JsonField("ram_used_mb", &NASDevice::ramUsedMB),
                      JsonField("ram_total_mb", &NASDevice::ramTotalMB),
                      JsonField("temperature", &NASDevice::temperature),
                      JsonField("uptime_seconds", &NASDevice::uptime),
                      JsonField("update_available", &NASDevice::updateAvailable),
                      JsonField("new_version", &NASDevice::newVersion, Presence::OmitEmpty),
                      JsonField("disks", &NASDevice::disks, Presence::OmitEmpty),
                      JsonField("volumes", &NASDevice::volumes, Presence::OmitEmpty)};
  }
};

}  // namespace karu
