// One heartbeat cycle with the real collectors, but without the host-metrics sample and with
// the heartbeat captured as its JSON body instead of being posted.
#pragma once

#include <string>

#include "agent/heartbeat.h"

namespace karu::test {

struct CycleCapture {
  CycleCapture() : deps(DefaultCycleDeps()) {
    deps.collect = [] {
      Heartbeat hb;
      hb.hostname = "srv01";
      hb.os = "windows";
      hb.agentVersion = "0.19.0";
      return hb;
    };
    deps.send = [this](const Config&, const Heartbeat& hb) -> Status {
      body = EncodeJson(hb).value_or("encode failed");
      return {};
    };
    deps.updates = nullptr;  // tests of the update collectors turn them back on
    state.startTime = std::chrono::steady_clock::now();
  }

  // The heartbeat body of one cycle.
  std::string Run(const Config& cfg) {
    body.clear();
    runCycle(cfg, false, state, deps);
    return body;
  }

  CycleDeps deps;
  CycleState state;
  std::string body;
};

}  // namespace karu::test
