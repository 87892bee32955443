// The heartbeat posted every cycle and the records it carries, each declaring its JSON fields
// once, in wire order, with its omit rule.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json_writer.h"
#include "report/inventory.h"
#include "report/nas.h"
#include "report/updates.h"

namespace karu {

struct Metric {
  std::string metric;
  double value = 0;
  std::map<std::string, std::string> labels;

  static constexpr auto jsonFields() {
    return std::tuple{JsonField("metric", &Metric::metric), JsonField("value", &Metric::value),
                      JsonField("labels", &Metric::labels, Presence::OmitEmpty)};
  }
};

struct Heartbeat {
  std::string hostname;
  std::string os;
  std::string osVersion;
  std::string agentVersion;
  std::string hostType;
  std::string localIP;
  std::vector<Metric> metrics;  // written as null when not one metric could be read
  std::vector<VM> vms;
  std::vector<VeeamJob> veeamJobs;
  std::vector<NASDevice> nasDevices;
  std::vector<PrinterStatus> printers;
  std::vector<ServiceStatus> services;
  std::optional<UpdateStatus> updateStatus;

  static constexpr auto jsonFields() {
    return std::tuple{
        JsonField("hostname", &Heartbeat::hostname),
        JsonField("os", &Heartbeat::os),
        JsonField("os_version", &Heartbeat::osVersion),
        JsonField("agent_version", &Heartbeat::agentVersion),
        JsonField("host_type", &Heartbeat::hostType, Presence::OmitEmpty),
        JsonField("local_ip", &Heartbeat::localIP, Presence::OmitEmpty),
        JsonField("metrics", &Heartbeat::metrics, Presence::NullIfEmpty),
        JsonField("vms", &Heartbeat::vms, Presence::OmitEmpty),
        JsonField("veeam_jobs", &Heartbeat::veeamJobs, Presence::OmitEmpty),
        JsonField("nas_devices", &Heartbeat::nasDevices, Presence::OmitEmpty),
        JsonField("printers", &Heartbeat::printers, Presence::OmitEmpty),
        JsonField("services", &Heartbeat::services, Presence::OmitEmpty),
        JsonField("update_status", &Heartbeat::updateStatus, Presence::OmitEmpty),
    };
  }
};

}  // namespace karu
