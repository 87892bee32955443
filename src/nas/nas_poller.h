// The NAS poller: reads every NAS once per interval on its own task and publishes the
// results as an immutable list, so the heartbeat takes the latest list without waiting for
// any device.
#pragma once

#include <chrono>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/config.h"
#include "nas/nas_discovery.h"
#include "report/nas.h"

namespace karu {

struct PollerSettings {
  std::chrono::milliseconds timeout{10000};  // for each attempt of a request
  int retries = 2;
  int maxRepetitions = 50;
  DiscoverySettings discovery;
  std::chrono::seconds discoveryMaxAge{600};
};

class NasPoller {
 public:
  explicit NasPoller(PollerSettings settings = {});
  // Stops the poller task; the process-wide poller is never destroyed.
  ~NasPoller();

  // One pass in the caller's task, published; then a pass per interval on the poller task.
  void start(const std::string& community, const std::vector<SNMPTarget>& targets,
             std::chrono::steady_clock::duration interval);

  // The list last published; empty before the first.
  std::shared_ptr<const std::vector<NASDevice>> latest() const;

  // One pass: every effective target in order, one after the other.
  std::vector<NASDevice> pollAllNAS(const std::string& community, const std::vector<SNMPTarget>& targets);

  // The configured targets (each with the shared community when it has none), or when there
  // are none the discovered ones.
  std::vector<SNMPTarget> getEffectiveTargets(const std::string& community, const std::vector<SNMPTarget>& targets);

  // One device: "offline" with zeros when it cannot be reached, else online with its vendor's
  // metrics (chosen by type, else by sysDescr).
  NASDevice pollNAS(const SNMPTarget& target);

 private:
  void publish(std::vector<NASDevice> list);

  PollerSettings settings_;
  DiscoveryCache discovery_;
  mutable std::shared_mutex mu_;  // guards list_ and pollInProgress_
  std::shared_ptr<const std::vector<NASDevice>> list_;
  bool pollInProgress_ = false;
  std::jthread task_;
};

// The process-wide poller, for the agent's start-up and heartbeat cycle.
void startSNMPPoller(const std::string& community, const std::vector<SNMPTarget>& targets,
                     std::chrono::steady_clock::duration interval);
// The latest published list; the arguments are not used.
std::vector<NASDevice> collectSNMP(const std::string& community, const std::vector<SNMPTarget>& targets);

}  // namespace karu
