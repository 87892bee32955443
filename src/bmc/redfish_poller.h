// The BMC poller: one pass over all controllers per interval in its own task, published as
// an immutable list that the heartbeat reads without waiting for network traffic.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "agent/config.h"
#include "bmc/redfish_client.h"
#include "report/bmc.h"

namespace karu {

using BMCList = std::shared_ptr<const std::vector<BMCDevice>>;

// One controller: "online" once its first computer system was read, else "offline" with
// name, type (lower case) and host. Logs only the failures before the system was read.
BMCDevice pollBMC(const RedfishTarget& target, const RedfishClientOptions& options = {});

// One pass: the fixed targets, then the auto-discovered ones, one after the other.
std::vector<BMCDevice> pollAllBMC(const std::vector<RedfishTarget>& fixed, const RedfishClientOptions& options = {});

// Runs one pass and publishes it, then starts the process-wide poller task (first tick one
// interval later, at most one waiting tick) and returns. Call once.
void startRedfishPoller(const std::vector<RedfishTarget>& fixed, std::chrono::steady_clock::duration interval);

// The list last published by the process-wide poller; empty before the first publish.
std::vector<BMCDevice> collectRedfish();

// A poller with its own cache; startRedfishPoller runs one for the life of the process,
// tests run short-lived ones. The destructor stops the task and waits for it.
class RedfishPoller {
 public:
  using Pass = std::function<std::vector<BMCDevice>()>;

  RedfishPoller();
  ~RedfishPoller();

  // One pass in the caller's task, published, then the periodic task.
  void start(Pass pass, std::chrono::steady_clock::duration interval);
  BMCList latest() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace karu
