// Management controllers read over Redfish: one BMCDevice per controller with its storage,
// thermal and power details, as sent in the heartbeat's bmc_devices.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "base/json_writer.h"

namespace karu {

struct BMCController {
  std::string name;
  std::string health;
  std::string state;

  static constexpr auto jsonFields() {
    return std::tuple{JsonField("name", &BMCController::name), JsonField("health", &BMCController::health),
                      JsonField("state", &BMCController::state, Presence::OmitEmpty)};
  }
};

struct BMCVolume {
  std::string name;
  std::string raidType;
  std::string health;
  uint64_t capacityBytes = 0;

  static constexpr auto jsonFields() {
    return std::tuple{JsonField("name", &BMCVolume::name),
                      JsonField("raid_type", &BMCVolume::raidType, Presence::OmitEmpty),
                      JsonField("health", &BMCVolume::health),
                      JsonField("capacity_bytes", &BMCVolume::capacityBytes, Presence::OmitEmpty)};
  }
};

struct BMCDrive {
  std::string name;
  std::string model;
  std::string mediaType;
  std::string health;
  uint64_t capacityBytes = 0;
  bool failurePredicted = false;
  int64_t lifeLeftPercent = 0;

  static constexpr auto jsonFields() {
    return std::tuple{JsonField("name", &BMCDrive::name),
                      JsonField("model", &BMCDrive::model, Presence::OmitEmpty),
                      JsonField("media_type", &BMCDrive::mediaType, Presence::OmitEmpty),
                      JsonField("health", &BMCDrive::health),
                      JsonField("capacity_bytes", &BMCDrive::capacityBytes, Presence::OmitEmpty),
                      JsonField("failure_predicted", &BMCDrive::failurePredicted),
                      JsonField("life_left_percent", &BMCDrive::lifeLeftPercent, Presence::OmitEmpty)};
  }
};

struct BMCTemp {
  std::string name;
  double readingCelsius = 0;
  std::string health;

  static constexpr auto jsonFields() {
    return std::tuple{JsonField("name", &BMCTemp::name), JsonField("reading_celsius", &BMCTemp::readingCelsius),
                      JsonField("health", &BMCTemp::health, Presence::OmitEmpty)};
  }
};

struct BMCFan {
  std::string name;
  int64_t readingRPM = 0;
  std::string health;

  static constexpr auto jsonFields() {
    return std::tuple{JsonField("name", &BMCFan::name), JsonField("reading_rpm", &BMCFan::readingRPM),
                      JsonField("health", &BMCFan::health, Presence::OmitEmpty)};
  }
};

struct BMCPSU {
  std::string name;
  std::string health;
  double inputWatts = 0;
  double lineInputVoltage = 0;

  static constexpr auto jsonFields() {
    return std::tuple{JsonField("name", &BMCPSU::name), JsonField("health", &BMCPSU::health),
                      JsonField("input_watts", &BMCPSU::inputWatts, Presence::OmitEmpty),
                      JsonField("line_input_voltage", &BMCPSU::lineInputVoltage, Presence::OmitEmpty)};
  }
};

struct BMCDevice {
  std::string name;
  std::string type;
  std::string host;
  std::string status;
  std::string model;
  std::string serviceTag;
  std::string powerState;
  std::string health;
  std::string biosVersion;
  std::string cpuModel;
  std::string cpuHealth;
  double ramTotalGiB = 0;
  std::string ramHealth;
  std::vector<BMCController> controllers;
  std::vector<BMCVolume> volumes;
  std::vector<BMCDrive> drives;
  std::vector<BMCTemp> temps;
  std::vector<BMCFan> fans;
  std::vector<BMCPSU> psus;

  static constexpr auto jsonFields() {
    using D = BMCDevice;
    constexpr auto omit = Presence::OmitEmpty;
    return std::tuple{JsonField("name", &D::name),
                      JsonField("type", &D::type),
                      JsonField("host", &D::host),
                      JsonField("status", &D::status),
                      JsonField("model", &D::model, omit),
                      JsonField("service_tag", &D::serviceTag, omit),
                      JsonField("power_state", &D::powerState, omit),
                      JsonField("health", &D::health, omit),
                      JsonField("bios_version", &D::biosVersion, omit),
                      JsonField("cpu_model", &D::cpuModel, omit),
                      JsonField("cpu_health", &D::cpuHealth, omit),
                      JsonField("ram_total_gib", &D::ramTotalGiB, omit),
                      JsonField("ram_health", &D::ramHealth, omit),
                      JsonField("controllers", &D::controllers, omit),
                      JsonField("volumes", &D::volumes, omit),
                      JsonField("drives", &D::drives, omit),
                      JsonField("temps", &D::temps, omit),
                      JsonField("fans", &D::fans, omit),
                      JsonField("psus", &D::psus, omit)};
  }
};

}  // namespace karu
