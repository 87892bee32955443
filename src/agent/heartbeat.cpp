#include "agent/heartbeat.h"

#include <ctime>
#include <thread>

#include "agent/host_metrics.h"
#include "agent/hyperv_veeam.h"
#include "agent/server_api.h"
#include "base/log.h"
#include "base/ticker.h"
#include "collectors/printserver.h"
#include "collectors/updates.h"
#include "nas/nas_poller.h"

namespace karu {
namespace {

class PowerShellUpdateCollectors : public UpdateCollectors {
 public:
  std::optional<UpdateStatus> collectUpdateStatus() override { return karu::collectUpdateStatus(); }
  std::optional<std::vector<UpdateDetail>> collectDetailedUpdates() override {
    return karu::collectDetailedUpdates();
  }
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
  static PowerShellUpdateCollectors updates;
  CycleDeps d;
  d.collect = collect;
  d.collectSNMP = collectSNMP;
  d.collectHyperV = collectHyperV;
  d.collectVeeam = collectVeeam;
  d.collectPrintServer = collectPrintServer;
  d.collectServices = [](const std::vector<ServiceConfig>& configured, bool autoDetect, ServiceDetectionCache& cache,
                         std::chrono::steady_clock::time_point now) {
    return collectServices(configured, autoDetect, cache, now);
  };
  d.updates = &updates;
  d.send = send;
  d.pushUpdates = pushUpdates;
  d.localHour = currentLocalHour;
  return d;
}

void runCycle(const Config& cfg, bool redfishAuto, CycleState& state, CycleDeps& deps, const CycleTiming& timing) {
  (void)redfishAuto;
  Heartbeat hb = deps.collect();
  if (!cfg.hostType.empty()) hb.hostType = cfg.hostType;

  // Collectors, in their fixed order.
  // Hyper-V (modules.hyperv) and Veeam (modules.veeam).
  if (cfg.modules.hyperv && deps.collectHyperV) {
    if (auto vms = deps.collectHyperV()) hb.vms = std::move(*vms);
  }
  if (cfg.modules.veeam && deps.collectVeeam) {
    if (auto jobs = deps.collectVeeam()) hb.veeamJobs = std::move(*jobs);
  }
  // NAS devices (modules.snmp community or targets): the poller's latest list.
  if ((!cfg.modules.snmp.community.empty() || !cfg.modules.snmp.targets.empty()) && deps.collectSNMP) {
    hb.nasDevices = deps.collectSNMP(cfg.modules.snmp.community, cfg.modules.snmp.targets);
  }
  // BMCs (modules.redfish or redfishAuto): the poller's latest list.
  // Printers (modules.printserver).
  if (cfg.modules.printserver && deps.collectPrintServer) {
    if (auto printers = deps.collectPrintServer()) hb.printers = std::move(*printers);
  }
  // Services (modules.auto_detect_services or modules.services).
  if ((cfg.modules.autoDetectServices || !cfg.modules.services.empty()) && deps.collectServices) {
    if (auto services = deps.collectServices(cfg.modules.services, cfg.modules.autoDetectServices,
                                             state.serviceDetection, deps.now())) {
      hb.services = std::move(*services);
    }
  }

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
              hb.metrics.size(), hb.vms.size(), hb.veeamJobs.size(),
              countIf(hb.nasDevices, [](const NASDevice& d) { return d.status == "online"; }), hb.nasDevices.size(),
              countIf(hb.printers, [](const PrinterStatus& p) { return p.status == "online"; }), hb.printers.size(),
              countIf(hb.services, [](const ServiceStatus& s) { return s.status == "running"; }), hb.services.size());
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
