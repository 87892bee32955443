// Discovery and the discover tool inside network namespaces built here: the agent's side
// (10.77.3.1/24) joined by a veth pair to a lab with a Synology-like host (10.77.3.10), a
// QNAP-like host (10.77.3.20), both snmpd, and an address without an agent (10.77.3.30).
// Nothing here touches the machine's own interfaces.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "nas/nas_discovery.h"
#include "nas/nas_poller.h"
#include "support/log_capture.h"
#include "nas_support/snmpd_peer.h"

namespace karu {
namespace {

using namespace std::chrono_literals;

const std::string kAgentNs = "karu-nas-a-" + std::to_string(::getpid());
const std::string kLabNs = "karu-nas-h-" + std::to_string(::getpid());

bool run(const std::string& cmd) {
  return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

std::filesystem::path own(const char* f) {
  return std::filesystem::path(KARU_SOURCE_DIR) / "tests/integration/nas" / f;
}

// Moves the calling thread (and the threads it starts) into a named namespace for a scope.
class InNetns {
 public:
  explicit InNetns(const std::string& name) {
    self_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    int target = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    ok_ = self_ >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) ::close(target);
  }
  ~InNetns() {
    if (ok_) ::setns(self_, CLONE_NEWNET);
    if (self_ >= 0) ::close(self_);
  }
  bool ok() const { return ok_; }

 private:
  int self_ = -1;
  bool ok_ = false;
};

class NasDiscoveryLab : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (::geteuid() != 0) {
      skip_ = "needs root for network namespaces";
      return;
    }
    if (auto why = testing::SnmpdMissing(); !why.empty()) {
      skip_ = why;
      return;
    }
    bool ok = run("ip netns add " + kAgentNs) && run("ip netns add " + kLabNs) &&
              run("ip -n " + kAgentNs + " link add veth0 type veth peer name veth1 netns " + kLabNs) &&
              run("ip -n " + kAgentNs + " addr add 10.77.3.1/24 dev veth0") &&
              run("ip -n " + kAgentNs + " link set veth0 up") && run("ip -n " + kAgentNs + " link set lo up") &&
              run("ip -n " + kLabNs + " addr add 10.77.3.10/24 dev veth1") &&
              run("ip -n " + kLabNs + " addr add 10.77.3.20/24 dev veth1") &&
              run("ip -n " + kLabNs + " addr add 10.77.3.30/24 dev veth1") &&
              run("ip -n " + kLabNs + " link set veth1 up") && run("ip -n " + kLabNs + " link set lo up");
    if (!ok) {
      skip_ = "cannot build the network namespaces";
      return;
    }
    synology_ = testing::SnmpdPeer::Start(own("synology-probe.snmprec"), "10.77.3.10", 161, "lab", kLabNs).release();
    qnap_ = testing::SnmpdPeer::Start(own("qnap-nas-mib.snmprec"), "10.77.3.20", 161, "lab", kLabNs).release();
    if (!synology_ || !qnap_) skip_ = "snmpd did not start in the lab namespace";
  }
  static void TearDownTestSuite() {
    delete synology_;
    delete qnap_;
    run("ip netns del " + kAgentNs);
    run("ip netns del " + kLabNs);
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
  }

  static DiscoverySettings quick() {
    DiscoverySettings s;
    s.timeout = 300ms;
    return s;
  }

  static inline std::string skip_;
  static inline testing::SnmpdPeer* synology_ = nullptr;
  static inline testing::SnmpdPeer* qnap_ = nullptr;
};

TEST_F(NasDiscoveryLab, DiscoverToolPrintsBothDevices) {
  InNetns ns(kAgentNs);
  ASSERT_TRUE(ns.ok());
  EXPECT_EQ(getLocalSubnets(), std::vector<std::string>{"10.77.3"});
  std::ostringstream out;
  runCLIDiscovery("lab", out, quick());

  const std::string head =
      "=== KARU SNMP Discovery ===\nCommunity: lab\nScanne lokale Subnetze...\n"
      "\n=== 2 NAS-Geräte gefunden ===\n\n";
  const std::string syn = "  10.77.3.10       synology    DS920+\n";
  const std::string qn = "  10.77.3.20       qnap        storage01\n";
  const std::string tail =
      "\n--- Für agent.yml: ---\nmodules:\n  snmp:\n    community: \"lab\"\n\n"
      "Das reicht! Auto-Discovery findet die Geräte automatisch.\n";
  // The order is the order in which the probes ended.
  EXPECT_TRUE(out.str() == head + syn + qn + tail || out.str() == head + qn + syn + tail) << out.str();
}

TEST_F(NasDiscoveryLab, PollerSweepsOnceAndPollsWhatItFound) {
  InNetns ns(kAgentNs);
  ASSERT_TRUE(ns.ok());
  PollerSettings s;
  s.timeout = 1000ms;
  s.discovery = quick();
  NasPoller poller(s);
  test::LogCapture log;

  auto first = poller.pollAllNAS("lab", {});
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "SNMP Auto-Discovery gestartet (Community: ***)...");
  std::sort(lines.begin() + 1, lines.end());
  EXPECT_EQ(lines[1], "  NAS: DS920+ (synology) @ 10.77.3.10");
  EXPECT_EQ(lines[2], "  NAS: storage01 (qnap) @ 10.77.3.20");

  ASSERT_EQ(first.size(), 2u);
  std::sort(first.begin(), first.end(), [](auto& a, auto& b) { return a.host < b.host; });
  EXPECT_EQ(first[0].status, "online");
  EXPECT_EQ(first[0].type, "synology");
  EXPECT_EQ(first[0].model, "DS920+");
  EXPECT_EQ(first[0].firmware, "DSM 7.2-64570");
  EXPECT_EQ(first[0].temperature, 41);
  EXPECT_EQ(first[1].status, "online");
  EXPECT_EQ(first[1].name, "storage01");
  EXPECT_EQ(first[1].disks.size(), 4u);

  // Within 600 s the sweep's result is reused: no new sweep, the same devices.
  auto second = poller.pollAllNAS("lab", {});
  EXPECT_EQ(log.Lines().size(), 3u);
  EXPECT_EQ(second.size(), 2u);
}

TEST_F(NasDiscoveryLab, WrongCommunityFindsNothing) {
  InNetns ns(kAgentNs);
  ASSERT_TRUE(ns.ok());
  std::ostringstream out;
  runCLIDiscovery("nope", out, quick());
  EXPECT_EQ(out.str(),
            "=== KARU SNMP Discovery ===\nCommunity: nope\nScanne lokale Subnetze...\n"
            "\nKeine NAS-Geräte (Synology/QNAP) gefunden.\n"
            "Tipp: Ist SNMP auf den NAS-Geräten aktiviert? Stimmt der Community String?\n");
}

// The real executable in a namespace of its own with only a loopback interface: the tool
// runs before any configuration is read (the path given does not exist) and wins over
// discover-bmc.
TEST(NasDiscoverTool, RunsWithoutConfigurationAndExitsZero) {
  if (::geteuid() != 0 || !run("unshare -n true")) GTEST_SKIP() << "cannot create a network namespace";
  std::string cmd = std::string("unshare -n ") + KARU_AGENT_BINARY +
                    " --discover --discover-bmc -community=x -config /nonexistent/agent.yml 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int status = ::pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(out,
            "=== KARU SNMP Discovery ===\nCommunity: x\nScanne lokale Subnetze...\n"
            "\nKeine NAS-Geräte (Synology/QNAP) gefunden.\n"
            "Tipp: Ist SNMP auf den NAS-Geräten aktiviert? Stimmt der Community String?\n");
}

}  // namespace
}  // namespace karu
