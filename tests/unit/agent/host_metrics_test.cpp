#include "agent/host_metrics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace karu {
namespace {

double metric(const Heartbeat& hb, const std::string& name) {
  for (const auto& m : hb.metrics) {
    if (m.metric == name) return m.value;
  }
  ADD_FAILURE() << "missing metric " << name;
  return -1;
}

std::string rootFsType() {
  std::ifstream in("/proc/self/mounts");
  std::string dev, mnt, type, rest, found;
  while (in >> dev >> mnt >> type && std::getline(in, rest)) {
    if (mnt == "/") found = type;
  }
  return found;
}

TEST(HostMetrics, ReadsThisMachine) {
  Heartbeat a = collect();
  EXPECT_EQ(a.agentVersion, "0.19.0");
  EXPECT_EQ(a.os, "linux");
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(a.hostname, std::string(host).substr(0, std::string(host).find('.')));
  EXPECT_FALSE(a.osVersion.empty());

  double cpu = metric(a, "cpu.percent");
  EXPECT_GE(cpu, 0);
  EXPECT_LE(cpu, 100);

  std::ifstream mi("/proc/meminfo");
  std::string key;
  double kb = 0;
  mi >> key >> kb;
  ASSERT_EQ(key, "MemTotal:");
  EXPECT_EQ(metric(a, "mem.total_bytes"), kb * 1024);
  EXPECT_LE(metric(a, "mem.used_bytes"), kb * 1024);

  bool rootSeen = false;
  for (const auto& m : a.metrics) {
    if (m.metric == "disk.total_bytes" && m.labels.at("mount") == "/") {
      rootSeen = true;
      EXPECT_EQ(m.labels.at("fstype"), rootFsType());
    }
  }
  EXPECT_TRUE(rootSeen);

  // Fixed order: each name's first appearance follows the table.
  const std::vector<std::string> order = {"cpu.percent",      "mem.used_bytes",  "mem.total_bytes",
                                          "mem.percent",      "disk.percent",    "disk.used_bytes",
                                          "disk.total_bytes", "net.bytes_sent",  "net.bytes_recv",
                                          "host.uptime_seconds"};
  std::vector<std::string> seen;
  for (const auto& m : a.metrics) {
    if (std::find(seen.begin(), seen.end(), m.metric) == seen.end()) seen.push_back(m.metric);
  }
  EXPECT_EQ(seen, order);

  Heartbeat b = collect();
  EXPECT_GE(metric(b, "net.bytes_sent"), metric(a, "net.bytes_sent"));
  EXPECT_GE(metric(b, "net.bytes_recv"), metric(a, "net.bytes_recv"));
  EXPECT_GE(metric(b, "host.uptime_seconds"), metric(a, "host.uptime_seconds"));
}

}  // namespace
}  // namespace karu
