// The NAS list in the heartbeat cycle and the poller publishing it from its own task.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "agent/heartbeat.h"
#include "base/json_writer.h"
#include "nas/nas_poller.h"
#include "nas/snmp_ber.h"
#include "nas_support/ber_build.h"
#include "nas_support/fake_agent.h"
#include "support/log_capture.h"

namespace karu {
namespace {

using namespace std::chrono_literals;
namespace ber = testing::ber;

struct CycleRun {
  std::string body;
  std::vector<std::string> log;
  int nasCalls = 0;
};

CycleRun runWith(const Config& cfg) {
  CycleRun r;
  CycleDeps deps;
  deps.collect = [] { return Heartbeat{.hostname = "h", .os = "windows", .agentVersion = "0.19.0"}; };
  deps.collectSNMP = [&](const std::string& community, const std::vector<SNMPTarget>&) {
    ++r.nasCalls;
    EXPECT_EQ(community, cfg.modules.snmp.community);
    return std::vector<NASDevice>{{.name = "a", .type = "synology", .host = "10.0.0.1", .status = "online"},
                                  {.name = "b", .type = "qnap", .host = "10.0.0.2", .status = "offline"}};
  };
  deps.send = [&](const Config&, const Heartbeat& hb) -> Status {
    r.body = *EncodeJson(hb);
    return {};
  };
  deps.localHour = [] { return 12; };
  CycleState state;
  state.startTime = std::chrono::steady_clock::now();
  test::LogCapture log;
  runCycle(cfg, false, state, deps);
  r.log = log.Lines();
  return r;
}

TEST(NasHeartbeat, DevicesAreSentAndCountedWhenSnmpIsConfigured) {
  Config cfg;
  cfg.modules.snmp.community = "c";
  CycleRun r = runWith(cfg);
  EXPECT_EQ(r.nasCalls, 1);
  EXPECT_NE(r.body.find(R"("metrics":null,"nas_devices":[{"name":"a","type":"synology","host":"10.0.0.1",)"
                        R"("status":"online","cpu_percent":0,)"),
            std::string::npos)
      << r.body;
  EXPECT_EQ(r.log.back(), "heartbeat OK (0 Metriken, 0 VMs, 0 Veeam-Jobs, 1/2 NAS, 0/0 Drucker, 0/0 Dienste)");

  Config targetsOnly;
  targetsOnly.modules.snmp.targets = {{.host = "10.0.0.1"}};
  EXPECT_EQ(runWith(targetsOnly).nasCalls, 1);
}

TEST(NasHeartbeat, NoSnmpConfigurationMeansNoNasKey) {
  CycleRun r = runWith(Config{});
  EXPECT_EQ(r.nasCalls, 0);
  EXPECT_EQ(r.body.find("nas_devices"), std::string::npos) << r.body;
  EXPECT_EQ(r.log.back(), "heartbeat OK (0 Metriken, 0 VMs, 0 Veeam-Jobs, 0/0 NAS, 0/0 Drucker, 0/0 Dienste)");
}

// A device that answers every request: sysDescr names Synology, everything else is absent.
testing::FakeAgent::Handler tinySynology(std::atomic<int>& sysDescrs) {
  return [&sysDescrs](const std::string& req) -> std::vector<std::string> {
    auto r = snmp::DecodeResponse(req);
    if (!r || r->varBinds.empty()) return {};
    const std::string& oid = r->varBinds[0].oid;
    if (r->pduType == snmp::kGetBulkRequest) return {ber::response(r->requestId, {ber::vb(oid, ber::tlv(0x82, ""))})};
    if (oid == ".1.3.6.1.2.1.1.1.0") {
      ++sysDescrs;
      return {ber::response(r->requestId, {ber::vb(oid, ber::str("Synology DiskStation"))})};
    }
    return {ber::response(r->requestId, {ber::vb(oid, ber::tlv(0x81, ""))})};
  };
}

TEST(NasPollerTask, FirstPassBeforeStartReturnsThenOnePerInterval) {
  std::atomic<int> passes{0};
  testing::FakeAgent agent(tinySynology(passes));
  NasPoller poller(PollerSettings{.timeout = 500ms});
  EXPECT_TRUE(poller.latest()->empty());
  poller.start("", {{.host = "127.0.0.1", .name = "ds", .port = agent.port()}}, 30ms);
  EXPECT_EQ(passes.load(), 1);
  auto first = poller.latest();
  ASSERT_EQ(first->size(), 1u);
  EXPECT_EQ((*first)[0].status, "online");
  EXPECT_EQ((*first)[0].type, "synology");

  // Readers on other tasks while the poller replaces the list; a list once taken never changes.
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 2; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        auto l = poller.latest();
        ASSERT_EQ(l->size(), 1u);
        EXPECT_EQ((*l)[0].name, "ds");
      }
    });
  }
  std::this_thread::sleep_for(400ms);
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(first->size(), 1u);
  EXPECT_GE(passes.load(), 4);
  EXPECT_LE(passes.load(), 15);
}

}  // namespace
}  // namespace karu
