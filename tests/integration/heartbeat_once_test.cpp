// One heartbeat end to end: the agent run with -once against a local server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/http_server.h"
#include "support/process.h"

namespace karu {
namespace {

const std::string kAgent = KARU_AGENT_BINARY;

struct Once {
  test::RunResult run;
  std::vector<test::RecordedRequest> requests;
};

Once runOnce(int status = 204, const std::string& body = "", const std::string& extraYaml = "") {
  test::TempDir dir;
  test::TestHttpServer server;
  server.Handle([&](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    if (!body.empty()) res.set_content(body, "text/plain");
  });
  std::string cfg = dir.Write("agent.yml", "server_url: " + server.url() + "\ntoken: s3cr3t\n" + extraYaml);
  Once o;
  o.run = test::Run({kAgent, "-config", cfg, "-once"});
  o.requests = server.Requests();
  return o;
}

std::vector<std::string> keys(const nlohmann::ordered_json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

TEST(HeartbeatOnce, PostsOneHeartbeatAndLogsTheSummary) {
  Once o = runOnce(204, "", "host_type: VM\n");
  ASSERT_EQ(o.run.status, 0) << o.run.err;
  ASSERT_EQ(o.requests.size(), 1u);
  const auto& r = o.requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/api/agent/heartbeat");
  EXPECT_EQ(r.headers.at("Authorization"), "Bearer s3cr3t");
  EXPECT_EQ(r.headers.at("Content-Type"), "application/json");
  EXPECT_EQ(r.headers.at("User-Agent"), "karu-monitor-agent/0.19.0");

  auto hb = nlohmann::ordered_json::parse(r.body);
  std::vector<std::string> want = {"hostname", "os", "os_version", "agent_version", "host_type"};
  if (hb.contains("local_ip")) want.push_back("local_ip");
  want.push_back("metrics");
  EXPECT_EQ(keys(hb), want);
  EXPECT_EQ(hb["host_type"], "VM");
  EXPECT_EQ(hb["agent_version"], "0.19.0");
  EXPECT_EQ(hb["os"], "linux");

  std::vector<std::string> names;
  for (const auto& m : hb["metrics"]) {
    if (names.empty() || names.back() != m["metric"]) names.push_back(m["metric"]);
  }
  std::vector<std::string> order = {"cpu.percent",     "mem.used_bytes",   "mem.total_bytes", "mem.percent",
                                    "disk.percent",    "disk.used_bytes",  "disk.total_bytes"};
  ASSERT_GE(names.size(), order.size());
  EXPECT_TRUE(std::equal(order.begin(), order.end(), names.begin()));
  EXPECT_EQ(names.back(), "host.uptime_seconds");

  std::string line = "heartbeat OK (" + std::to_string(hb["metrics"].size()) +
                     " Metriken, 0 VMs, 0 Veeam-Jobs, 0/0 NAS, 0/0 Drucker, 0/0 Dienste)\n";
  EXPECT_NE(o.run.err.find(line), std::string::npos) << o.run.err;
  EXPECT_EQ(o.run.err.find("s3cr3t"), std::string::npos);
}

TEST(HeartbeatOnce, RefusalIsLoggedAndOnceStillEndsWithZero) {
  Once o = runOnce(500, "interner Fehler\n");
  EXPECT_EQ(o.run.status, 0);
  EXPECT_NE(o.run.err.find(" send error: HTTP 500: interner Fehler\n"), std::string::npos) << o.run.err;
  EXPECT_EQ(o.run.err.find("heartbeat OK"), std::string::npos);
}

// Inside a network namespace with only loopback there is no default route: local_ip is left out.
TEST(HeartbeatOnce, NoDefaultRouteLeavesLocalIpOut) {
  if (!std::getenv("KARU_IN_NETNS")) {
    auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    auto r = test::Run({"unshare", "-n", "sh", "-c", "ip link set lo up && exec \"$0\" \"$@\"", self,
                        "--gtest_filter=HeartbeatOnce.NoDefaultRouteLeavesLocalIpOut"},
                       test::RunOptions::WithEnv({{"KARU_IN_NETNS", "1"}}));
    if (r.status != 0 && r.out.find("[ RUN") == std::string::npos) GTEST_SKIP() << "no network namespace: " << r.err;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return;
  }
  Once o = runOnce();
  ASSERT_EQ(o.run.status, 0) << o.run.err;
  ASSERT_EQ(o.requests.size(), 1u);
  auto hb = nlohmann::json::parse(o.requests[0].body);
  EXPECT_FALSE(hb.contains("local_ip")) << o.requests[0].body;
  EXPECT_TRUE(hb["metrics"].is_array());
}

}  // namespace
}  // namespace karu
