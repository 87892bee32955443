// The heartbeat cycle: one complete picture of the host and its devices per interval, posted
// as one Heartbeat, with the update summary refreshed every six hours and the detailed update
// report sent about once a day.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "agent/config.h"
#include "base/error.h"
#include "collectors/services.h"
#include "report/heartbeat.h"
#include "report/updates.h"

namespace karu {

// The two Windows Update collectors. nullopt means the collector failed (it logs why).
class UpdateCollectors {
 public:
  virtual ~UpdateCollectors() = default;
  virtual std::optional<UpdateStatus> collectUpdateStatus() = 0;
  virtual std::optional<std::vector<UpdateDetail>> collectDetailedUpdates() = 0;
};

// What a cycle calls outside itself; tests hand in fakes.
struct CycleDeps {
  std::function<Heartbeat()> collect;
  std::function<std::vector<NASDevice>(const std::string&, const std::vector<SNMPTarget>&)> collectSNMP;
  std::function<std::optional<std::vector<VM>>()> collectHyperV;
  std::function<std::optional<std::vector<VeeamJob>>()> collectVeeam;
  std::function<std::optional<std::vector<PrinterStatus>>()> collectPrintServer;
  std::function<std::optional<std::vector<ServiceStatus>>(const std::vector<ServiceConfig>&, bool,
                                                          ServiceDetectionCache&, std::chrono::steady_clock::time_point)>
      collectServices;
  UpdateCollectors* updates = nullptr;
  std::function<Status(const Config&, const Heartbeat&)> send;
  std::function<Status(const Config&, const std::vector<UpdateDetail>&)> pushUpdates;
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<int()> localHour;  // hour of the local wall clock, 0..23
};

// The real collectors and server calls.
CycleDeps DefaultCycleDeps();

struct CycleTiming {
  std::chrono::seconds updateSummaryPeriod{6 * 3600};
  std::chrono::seconds firstReportDelay{300};
  std::chrono::seconds reportDistance{23 * 3600};
  int reportEarliestHour = 6;
};

// Kept across cycles, touched only by the cycle.
struct CycleState {
  std::chrono::steady_clock::time_point startTime;
  std::optional<std::chrono::steady_clock::time_point> lastUpdateCheck;
  std::optional<UpdateStatus> cachedUpdateStatus;
  std::optional<std::chrono::steady_clock::time_point> lastDetailedPush;
  ServiceDetectionCache serviceDetection;
};

// Runs one cycle to completion; reports only through the log.
void runCycle(const Config& cfg, bool redfishAuto, CycleState& state, CycleDeps& deps,
              const CycleTiming& timing = {});

// Start-up from the cycle state on: one cycle at once, then (unless once) one per interval,
// never overlapping and never catching up on missed ticks. Returns only with once.
void RunAgent(const Config& cfg, bool once);

}  // namespace karu
