#include "agent/heartbeat.h"

#include <ctime>
#include <thread>

#include "agent/host_metrics.h"
#include "agent/server_api.h"
#include "bmc/redfish_poller.h"
#include "base/log.h"
#include "base/ticker.h"

namespace karu {
namespace {

// Stand-in until the PowerShell collectors exist on this platform: always fails silently.
class NoUpdateCollectors : public UpdateCollectors {
 public:
  std::optional<UpdateStatus> collectUpdateStatus() override { return std::nullopt; }
  std::optional<std::vector<UpdateDetail>> collectDetailedUpdates() override { return std::nullopt; }
};

int currentLocalHour() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_hour;
}

template <class T, class Pred>
size_t countIf(const std::vector<T>& v, Pred p) {
  size_t n = 0;
  for (const auto& e : v) n += p(e) ? 1 : 0;
  return n;
}

}  // namespace

CycleDeps DefaultCycleDeps() {
  static NoUpdateCollectors none;
  CycleDeps d;
  d.collect = collect;
  d.collectRedfish = collectRedfish;
  d.updates = &none;
  d.send = send;
  d.pushUpdates = pushUpdates;
  d.localHour = currentLocalHour;
  return d;
}

void runCycle(const Config& cfg, bool redfishAuto, CycleState& state, CycleDeps& deps, const CycleTiming& timing) {
  Heartbeat hb = deps.collect();
  if (!cfg.hostType.empty()) hb.hostType = cfg.hostType;

  // Collectors, in their fixed order.
  // Hyper-V (modules.hyperv) and Veeam (modules.veeam).
  // NAS devices (modules.snmp community or targets): the poller's latest list.
  // BMCs (modules.redfish or redfishAuto): the poller's latest list.
  if ((!cfg.modules.redfish.empty() || redfishAuto) && deps.collectRedfish) hb.bmcDevices = deps.collectRedfish();
  // Printers (modules.printserver).
  // Services (modules.auto_detect_services or modules.services).

  // Update summary, every six hours; retried each cycle while it fails.
  if (deps.updates) {
    auto now = deps.now();
    if (!state.lastUpdateCheck || now - *state.lastUpdateCheck > timing.updateSummaryPeriod) {
      if (auto status = deps.updates->collectUpdateStatus()) {
        state.cachedUpdateStatus = *status;
        state.lastUpdateCheck = now;
        if (status->available > 0) {
          log::Printf("Windows Updates: {} verfügbar ({} wichtig)", status->available, status->important);
        }
      }
    }
  }
  hb.updateStatus = state.cachedUpdateStatus;

  // Detailed update report: first after five minutes, then from 06:00 and 23 h after the last.
  auto now = deps.now();
  bool due = state.lastDetailedPush
                 ? deps.localHour() >= timing.reportEarliestHour && now - *state.lastDetailedPush > timing.reportDistance
                 : now - state.startTime > timing.firstReportDelay;
  if (due && deps.updates) {
    if (auto list = deps.updates->collectDetailedUpdates()) {
      if (auto st = deps.pushUpdates(cfg, *list); !st) {
        log::Printf("detailed updates push error: {}", st.error());
      } else {
        state.lastDetailedPush = now;
        log::Printf("detailed updates pushed: {} KBs", list->size());
      }
    }
  }

  if (auto st = deps.send(cfg, hb); !st) {
    log::Printf("send error: {}", st.error());
    return;
  }
  log::Printf("heartbeat OK ({} Metriken, {} VMs, {} Veeam-Jobs, {}/{} NAS, {}/{} Drucker, {}/{} Dienste)",
              hb.metrics.size(), 0, 0, 0, 0, 0, 0, 0, 0);
}

void RunAgent(const Config& cfg, bool once) {
  const bool redfishAuto = RedfishAutoEnabled(cfg);
  CycleDeps deps = DefaultCycleDeps();
  CycleState state;
  state.startTime = std::chrono::steady_clock::now();

  runCycle(cfg, redfishAuto, state, deps);
  if (once) return;

  Ticker ticker(std::chrono::seconds(cfg.intervalSeconds), std::chrono::steady_clock::now());
  while (true) {
    std::this_thread::sleep_until(ticker.Next(std::chrono::steady_clock::now()));
    runCycle(cfg, redfishAuto, state, deps);
  }
}

}  // namespace karu
