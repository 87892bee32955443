// The cycle's BMC step: the poller's list goes into bmc_devices only when a BMC poller runs.
#include <gtest/gtest.h>

#include "agent/heartbeat.h"
#include "base/json_writer.h"

namespace karu {
namespace {

TEST(HeartbeatBMC, BmcDevicesOnlyWithPollerRunning) {
  struct Case {
    bool fixedTarget;
    bool redfishAuto;
    bool devices;  // the poller's list is not empty
    bool called;
    bool key;
  };
  const Case cases[] = {
      {true, false, true, true, true},    {false, true, true, true, true},   {true, true, true, true, true},
      {false, false, true, false, false}, {true, false, false, true, false},
  };
  for (const auto& c : cases) {
    Config cfg;
    if (c.fixedTarget) cfg.modules.redfish.push_back({"10.0.0.9", "Dell", "u", "p", "idrac"});
    int calls = 0;
    std::string body;
    CycleDeps deps;
    deps.collect = [] { return Heartbeat{}; };
    deps.collectRedfish = [&] {
      ++calls;
      std::vector<BMCDevice> list;
      if (c.devices) {
        BMCDevice d;
        d.name = "idrac";
        d.type = "dell";
        d.host = "10.0.0.9";
        d.status = "offline";
        list.push_back(d);
      }
      return list;
    };
    deps.send = [&](const Config&, const Heartbeat& hb) -> Status {
      body = EncodeJson(hb).value();
      return {};
    };
    CycleState state;
    state.startTime = std::chrono::steady_clock::now();
    runCycle(cfg, c.redfishAuto, state, deps);
    EXPECT_EQ(calls, c.called ? 1 : 0);
    bool hasKey = body.find(R"("bmc_devices":[{"name":"idrac","type":"dell","host":"10.0.0.9","status":"offline"}])") !=
                  std::string::npos;
    EXPECT_EQ(hasKey, c.key) << body;
    if (!c.key) {
      EXPECT_EQ(body.find("bmc_devices"), std::string::npos) << body;
    }
  }
}

}  // namespace
}  // namespace karu
