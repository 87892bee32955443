// Records of the Windows inventory collectors carried by the heartbeat: Hyper-V machines,
// Veeam jobs, printers and watched services. The collectors read them from their scripts'
// JSON with the same field declarations, so the agent passes the values through unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "base/json_writer.h"

namespace karu {

struct VM {
  std::string name;
  std::string hypervisorID;
  std::string state;
  double cpuPercent = 0;
  uint64_t ramAssignedBytes = 0;
  uint64_t ramDemandBytes = 0;
  double uptimeSeconds = 0;
  uint64_t vhdTotalBytes = 0;

  static constexpr auto jsonFields() {
    return std::tuple{JsonField("name", &VM::name),
                      JsonField("hypervisor_id", &VM::hypervisorID, Presence::OmitEmpty),
                      JsonField("state", &VM::state, Presence::OmitEmpty),
                      JsonField("cpu_percent", &VM::cpuPercent),
                      JsonField("ram_assigned_bytes", &VM::ramAssignedBytes),
                      JsonField("ram_demand_bytes", &VM::ramDemandBytes),
                      JsonField("uptime_seconds", &VM::uptimeSeconds),
                      JsonField("vhd_total_bytes", &VM::vhdTotalBytes, Presence::OmitEmpty)};
  }
};

struct VeeamJob {
  std::string name;
  std::string type;
  std::string lastState;
  std::string lastRunAt;
  std::string nextRunAt;
  std::string lastMessage;
  bool enabled = false;

  static constexpr auto jsonFields() {
    return std::tuple{JsonField("name", &VeeamJob::name),
                      JsonField("type", &VeeamJob::type, Presence::OmitEmpty),
                      JsonField("last_state", &VeeamJob::lastState, Presence::OmitEmpty),
                      JsonField("last_run_at", &VeeamJob::lastRunAt, Presence::OmitEmpty),
                      JsonField("next_run_at", &VeeamJob::nextRunAt, Presence::OmitEmpty),
                      JsonField("last_message", &VeeamJob::lastMessage, Presence::OmitEmpty),
                      JsonField("enabled", &VeeamJob::enabled)};
  }
};

struct PrinterStatus {
  std::string name;
  std::string host;
  std::string status;  // "online" or "offline"
  std::string driver;
  std::string location;
  bool shared = false;

  static constexpr auto jsonFields() {
    return std::tuple{JsonField("name", &PrinterStatus::name),
                      JsonField("host", &PrinterStatus::host),
                      JsonField("status", &PrinterStatus::status),
                      JsonField("driver", &PrinterStatus::driver, Presence::OmitEmpty),
                      JsonField("location", &PrinterStatus::location, Presence::OmitEmpty),
                      JsonField("shared", &PrinterStatus::shared)};
  }
};

struct ServiceStatus {
  std::string name;
  std::string service;
  std::string status;  // stopped, start_pending, stop_pending, running or unknown
  std::string displayName;

  static constexpr auto jsonFields() {
    return std::tuple{JsonField("name", &ServiceStatus::name), JsonField("service", &ServiceStatus::service),
                      JsonField("status", &ServiceStatus::status),
                      JsonField("display_name", &ServiceStatus::displayName)};
  }
};

}  // namespace karu
