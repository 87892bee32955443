// The parts of Redfish resources the agent reads, and their decoding from a response body.
// A property that is missing or null leaves its field empty; a value of the wrong JSON type
// (text for a number, a fraction or negative number for an unsigned count) fails the decode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace karu {

struct rfRef {
  std::string odataId;  // "@odata.id"
};

struct rfCollection {
  std::vector<rfRef> members;
};

struct rfStatus {
  std::string health;
  std::string healthRollup;
  std::string state;

  // Health, else HealthRollup (State is never a fallback).
  const std::string& effectiveHealth() const { return health.empty() ? healthRollup : health; }
};

struct rfProcessorSummary {
  std::string model;
  int64_t count = 0;
  rfStatus status;
};

struct rfMemorySummary {
  double totalSystemMemoryGiB = 0;
  rfStatus status;
};

struct rfSystem {
  std::string model;
  std::string sku;
  std::string serialNumber;
  std::string manufacturer;
  std::string biosVersion;
  std::string powerState;
  rfStatus status;
  rfProcessorSummary processorSummary;
  rfMemorySummary memorySummary;
  rfRef storage;
};

struct rfChassis {
  rfRef thermal;
  rfRef power;
};

struct rfStorageController {
  rfStatus status;
};

struct rfStorage {
  std::string id;
  std::string name;
  rfStatus status;
  std::vector<rfStorageController> storageControllers;
  std::vector<rfRef> drives;
  rfRef volumes;
};

struct rfVolume {
  std::string name;
  std::string raidType;
  uint64_t capacityBytes = 0;
  rfStatus status;
};

struct rfDrive {
  std::string name;
  std::string model;
  std::string mediaType;
  uint64_t capacityBytes = 0;
  bool failurePredicted = false;
  std::optional<double> predictedMediaLifeLeftPercent;
  rfStatus status;
};

struct rfTemperature {
  std::string name;
  std::optional<double> readingCelsius;
  rfStatus status;
};

struct rfFan {
  std::string name;
  std::optional<double> reading;
  rfStatus status;
};

struct rfThermal {
  std::vector<rfTemperature> temperatures;
  std::vector<rfFan> fans;
};

struct rfPowerSupply {
  std::string name;
  rfStatus status;
  std::optional<double> lineInputVoltage;
  std::optional<double> powerInputWatts;
  std::optional<double> powerOutputWatts;
};

struct rfPower {
  std::vector<rfPowerSupply> powerSupplies;
};

// The service root, read before any credentials are sent.
struct rfServiceRoot {
  std::optional<std::string> redfishVersion;
};

// Decodes one JSON document into the record. A top-level null leaves the record as it is;
// any other non-object fails. Nesting deeper than 64 levels fails before parsing.
Status decodeRedfish(std::string_view body, rfCollection& out);
Status decodeRedfish(std::string_view body, rfSystem& out);
Status decodeRedfish(std::string_view body, rfChassis& out);
Status decodeRedfish(std::string_view body, rfStorage& out);
Status decodeRedfish(std::string_view body, rfVolume& out);
Status decodeRedfish(std::string_view body, rfDrive& out);
Status decodeRedfish(std::string_view body, rfThermal& out);
Status decodeRedfish(std::string_view body, rfPower& out);
Status decodeRedfish(std::string_view body, rfServiceRoot& out);

}  // namespace karu
