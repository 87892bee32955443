#include "bmc/redfish_poller.h"

#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "base/guard.h"
#include "base/log.h"
#include "base/ticker.h"
#include "bmc/bmc_discovery.h"
#include "bmc/redfish_details.h"
#include "bmc/text.h"

namespace karu {

BMCDevice pollBMC(const RedfishTarget& target, const RedfishClientOptions& options) {
  BMCDevice dev;
  dev.name = target.name;
  dev.type = ToLowerAscii(target.type);
  dev.host = target.host;
  dev.status = "offline";

  RedfishClient client(options);
  rfCollection systems;
  if (auto st = rfGet(client, "/redfish/v1/Systems", systems, target); !st) {
    log::Printf("redfish {} ({}): Systems-Collection Fehler: {}", target.name, target.host, st.error());
    return dev;
  }
  if (systems.members.empty()) {
    log::Printf("redfish {}: keine Systems gefunden", target.name);
    return dev;
  }
  rfSystem sys;
  if (auto st = rfGet(client, systems.members.front().odataId, sys, target); !st) {
    log::Printf("redfish {}: System-Objekt Fehler: {}", target.name, st.error());
    return dev;
  }

  dev.status = "online";
  dev.model = sys.model;
  dev.serviceTag = sys.sku.empty() ? sys.serialNumber : sys.sku;
  dev.biosVersion = sys.biosVersion;
  dev.powerState = sys.powerState;
  dev.health = sys.status.effectiveHealth();
  dev.cpuModel = TrimSpace(sys.processorSummary.model);
  dev.cpuHealth = sys.processorSummary.status.effectiveHealth();
  dev.ramTotalGiB = sys.memorySummary.totalSystemMemoryGiB;
  dev.ramHealth = sys.memorySummary.status.effectiveHealth();

  if (!sys.storage.odataId.empty()) collectRedfishStorage(client, sys.storage.odataId, dev, target);

  rfCollection chassis;
  if (rfGet(client, "/redfish/v1/Chassis", chassis, target) && !chassis.members.empty()) {
    rfChassis ch;
    if (rfGet(client, chassis.members.front().odataId, ch, target)) {
      if (!ch.thermal.odataId.empty()) collectRedfishThermal(client, ch.thermal.odataId, dev, target);
      if (!ch.power.odataId.empty()) collectRedfishPower(client, ch.power.odataId, dev, target);
    }
  }
  return dev;
}

std::vector<BMCDevice> pollAllBMC(const std::vector<RedfishTarget>& fixed, const RedfishClientOptions& options) {
  std::vector<RedfishTarget> targets = fixed;
  for (auto& t : getAutoTargets()) targets.push_back(std::move(t));
  std::vector<BMCDevice> out;
  out.reserve(targets.size());
  for (const auto& t : targets) out.push_back(pollBMC(t, options));
  return out;
}

struct RedfishPoller::State {
  mutable std::shared_mutex mu;
  BMCList list = std::make_shared<const std::vector<BMCDevice>>();
  bool inProgress = false;

  std::mutex sleepMu;
  std::condition_variable_any sleepCv;
  std::jthread task;
};

RedfishPoller::RedfishPoller() : state_(std::make_shared<State>()) {}

RedfishPoller::~RedfishPoller() {
  if (state_->task.joinable()) {
    state_->task.request_stop();
    state_->task.join();
  }
}

void RedfishPoller::start(Pass pass, std::chrono::steady_clock::duration interval) {
  auto first = std::make_shared<const std::vector<BMCDevice>>(pass());
  {
    std::unique_lock lock(state_->mu);
    state_->list = std::move(first);
  }
  State* s = state_.get();
  s->task = std::jthread([s, pass = std::move(pass), interval](std::stop_token stop) {
    RunGuarded(
        [&] {
          Ticker ticker(interval, std::chrono::steady_clock::now());
          while (!stop.stop_requested()) {
            auto at = ticker.Next(std::chrono::steady_clock::now());
            {
              std::unique_lock lock(s->sleepMu);
              if (s->sleepCv.wait_until(lock, stop, at, [] { return false; }) || stop.stop_requested()) return;
            }
            {
              std::unique_lock lock(s->mu);
              if (s->inProgress) continue;
              s->inProgress = true;
            }
            auto next = std::make_shared<const std::vector<BMCDevice>>(pass());
            std::unique_lock lock(s->mu);
            s->list = std::move(next);
            s->inProgress = false;
          }
        },
        [](const std::string& what, const std::string& stack) {
          log::Printf("redfish poller panic: {}\n{}", what, stack);
        });
  });
}

BMCList RedfishPoller::latest() const {
  std::shared_lock lock(state_->mu);
  return state_->list;
}

namespace {

// Lives for the whole process: never destroyed, so its task is never joined at exit.
RedfishPoller& processPoller() {
  static RedfishPoller* poller = new RedfishPoller();
  return *poller;
}

}  // namespace

void startRedfishPoller(const std::vector<RedfishTarget>& fixed, std::chrono::steady_clock::duration interval) {
  processPoller().start([fixed] { return pollAllBMC(fixed); }, interval);
}

std::vector<BMCDevice> collectRedfish() {
  return *processPoller().latest();
}

}  // namespace karu
