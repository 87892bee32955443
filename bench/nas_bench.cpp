// Wall time and CPU time of the NAS paths that cost the most: one poll pass of the 22-disk
// RS2212RP+ walk served by snmpd on 127.0.0.1, and one /24 sweep with the product's probe
// settings inside network namespaces built here (two devices, everything else silent).
// Needs root and ../shared/fixtures; prints one line per figure.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "nas/nas_discovery.h"
#include "nas/nas_poller.h"
#include "nas_support/snmpd_peer.h"

namespace {

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

template <class F>
void measure(const char* what, int runs, F f) {
  auto w0 = std::chrono::steady_clock::now();
  double c0 = cpuSeconds();
  for (int i = 0; i < runs; ++i) f();
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count() / runs;
  double cpu = (cpuSeconds() - c0) / runs;
  std::printf("%-44s wall %8.3f s   cpu (agent) %7.3f s   (mean of %d)\n", what, wall, cpu, runs);
}

bool run(const std::string& cmd) {
  return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

int main() {
  using namespace karu;
  if (auto why = testing::SnmpdMissing(); !why.empty()) {
    std::fprintf(stderr, "nas_bench: %s\n", why.c_str());
    return 1;
  }
  {
    uint16_t port = testing::FreeUdpPort();
    auto peer = testing::SnmpdPeer::Start(testing::FixturesDir() / "snmp/synology/librenms-dsm.snmprec", "127.0.0.1",
                                          port, "public");
    if (!peer) return 1;
    NasPoller poller;
    std::vector<SNMPTarget> targets = {
        {.host = "127.0.0.1", .community = "", .type = "synology", .name = "rs", .port = port}};
    poller.pollAllNAS("", targets);  // warm the agent's pass_persist process
    measure("poll pass, RS2212RP+ (22 disks)", 5, [&] { poller.pollAllNAS("", targets); });
  }

  if (geteuid() != 0) return 0;
  const std::string a = "karu-nas-bench-a", h = "karu-nas-bench-h";
  bool ok = run("ip netns add " + a) && run("ip netns add " + h) &&
            run("ip -n " + a + " link add veth0 type veth peer name veth1 netns " + h) &&
            run("ip -n " + a + " addr add 10.77.4.1/24 dev veth0") && run("ip -n " + a + " link set veth0 up") &&
            run("ip -n " + h + " addr add 10.77.4.10/24 dev veth1") &&
            run("ip -n " + h + " addr add 10.77.4.20/24 dev veth1") && run("ip -n " + h + " link set veth1 up") &&
            run("ip -n " + h + " link set lo up") && run("ip -n " + a + " link set lo up");
  if (ok) {
    auto dir = std::filesystem::path(KARU_SOURCE_DIR) / "tests/integration/nas";
    auto s = testing::SnmpdPeer::Start(dir / "synology-probe.snmprec", "10.77.4.10", 161, "public", h);
    auto q = testing::SnmpdPeer::Start(dir / "qnap-nas-mib.snmprec", "10.77.4.20", 161, "public", h);
    int self = open("/proc/thread-self/ns/net", O_RDONLY);
    int target = open(("/run/netns/" + a).c_str(), O_RDONLY);
    if (s && q && setns(target, CLONE_NEWNET) == 0) {
      size_t found = 0;
      measure("/24 sweep, 2 devices, product probe settings", 1, [&] { found = runDiscovery("public").size(); });
      std::printf("%-44s %zu\n", "devices found", found);
      setns(self, CLONE_NEWNET);
    }
  }
  run("ip netns del " + a);
  run("ip netns del " + h);
  return 0;
}
