// The agent with fixed BMC targets: the poller's first pass is done before its start-up line,
// and the first heartbeat carries the controllers in bmc_devices, the dead one as offline.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>

#include "integration/bmc/redfish_server.h"

namespace karu {
namespace {

using testing::RedfishFixtures;
using testing::RedfishServer;

TEST(AgentBMC, FixedTargetReachesTheHeartbeat) {
  if (RedfishFixtures().empty()) GTEST_SKIP() << "Redfish fixtures not present";
  RedfishServer bmc(RedfishFixtures() / "cray-hpe-gigabyte");
  ASSERT_TRUE(bmc.ok());

  httplib::Server monitor;
  std::mutex mu;
  std::vector<std::string> bodies;
  monitor.Post("/api/agent/heartbeat", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu);
    bodies.push_back(req.body);
    res.status = 200;
  });
  int port = monitor.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serve([&] { monitor.listen_after_bind(); });

  auto dir = std::filesystem::temp_directory_path() / ("karu-bmc-agent-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream yml(dir / "agent.yml");
    yml << "server_url: http://127.0.0.1:" << port << "\ntoken: t\ninterval_seconds: 300\n"
        << "modules:\n  redfish:\n    - host: " << bmc.hostPort() << "\n      type: Redfish\n      name: gb\n"
        << "      user: u\n      pass: p\n"
        << "    - host: 127.0.0.1:1\n      name: dead\n";
  }
  std::string cmd = std::string(KARU_AGENT_BINARY) + " -once -config " + (dir / "agent.yml").string() + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int status = pclose(p);
  monitor.stop();
  serve.join();
  std::filesystem::remove_all(dir);

  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  // The first pass, with the dead controller's line, is complete before the start-up line.
  auto dead = out.find(
      " redfish dead (127.0.0.1:1): Systems-Collection Fehler: Get \"https://127.0.0.1:1/redfish/v1/Systems\": ");
  auto started = out.find(" Redfish Background-Poller gestartet (2 feste BMC-Target(s))\n");
  ASSERT_NE(dead, std::string::npos) << out;
  ASSERT_NE(started, std::string::npos) << out;
  EXPECT_LT(dead, started);
  EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("Auto-Discovery")));
  ASSERT_EQ(bodies.size(), 1u) << out;
  EXPECT_THAT(bodies[0], ::testing::HasSubstr(R"("bmc_devices":[{"name":"gb","type":"redfish","host":")" +
                                              bmc.hostPort() + R"(","status":"online","model":"H262-Z63-00",)"));
  EXPECT_THAT(bodies[0], ::testing::HasSubstr(R"({"name":"dead","type":"","host":"127.0.0.1:1","status":"offline"}])"));
}

}  // namespace
}  // namespace karu
