// Storage, thermal and power details of a controller being polled. Each follows one link,
// appends to the device's lists and never logs: a failure only means fewer elements.
#pragma once

#include <string_view>

#include "agent/config.h"
#include "bmc/redfish_client.h"
#include "report/bmc.h"

namespace karu {

// Storage collection -> controllers (one per storage member), volumes, drives.
void collectRedfishStorage(RedfishClient& client, std::string_view link, BMCDevice& dev, const RedfishTarget& target);

// Thermal resource -> temps and fans that are enabled (or stateless) and carry a reading.
void collectRedfishThermal(RedfishClient& client, std::string_view link, BMCDevice& dev, const RedfishTarget& target);

// Power resource -> every power supply that is not Absent.
void collectRedfishPower(RedfishClient& client, std::string_view link, BMCDevice& dev, const RedfishTarget& target);

}  // namespace karu
