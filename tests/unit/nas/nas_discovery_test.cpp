#include "nas/nas_discovery.h"

#include <gtest/gtest.h>

#include <sstream>

#include "nas/nas_poller.h"
#include "support/log_capture.h"

namespace karu {
namespace {

NetAddress v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, bool mask = true) {
  return {{a, b, c, d}, mask};
}
NetAddress mapped(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, a, b, c, d}, true};
}
NetAddress v6() {
  return {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, true};
}

TEST(NasDiscovery, SubnetsOfTheInterfaces) {
  std::vector<NetInterface> itfs = {
      {"lo", true, true, {v4(127, 0, 0, 1)}},
      {"eth0", true, false, {v6(), v4(192, 168, 1, 20), v4(192, 168, 1, 21)}},
      {"eth1", true, false, {v4(10, 1, 2, 3), v4(169, 254, 10, 20), v4(127, 5, 5, 5)}},
      {"eth2", false, false, {v4(172, 16, 0, 1)}},
      {"eth3", true, false, {v6()}},
      {"eth4", true, false, {mapped(192, 168, 7, 1), v4(192, 168, 1, 99), v4(10, 9, 9, 9, false)}},
  };
  EXPECT_EQ(subnetsOf(itfs), (std::vector<std::string>{"192.168.1", "10.1.2", "192.168.7"}));
  EXPECT_TRUE(subnetsOf({}).empty());
}

TEST(NasDiscovery, GeneratesTheHostAddressesOfAPrefix) {
  auto ips = generateIPs("10.1.2");
  ASSERT_EQ(ips.size(), 254u);
  EXPECT_EQ(ips.front(), "10.1.2.1");
  EXPECT_EQ(ips[9], "10.1.2.10");
  EXPECT_EQ(ips.back(), "10.1.2.254");
}

TEST(NasDiscovery, PrintsTheResultBlock) {
  std::ostringstream none;
  printDiscoveryResults({}, none);
  EXPECT_EQ(none.str(),
            "\nKeine NAS-Geräte (Synology/QNAP) gefunden.\n"
            "Tipp: Ist SNMP auf den NAS-Geräten aktiviert? Stimmt der Community String?\n");

  std::ostringstream two;
  printDiscoveryResults({{.host = "192.168.1.20", .community = "geheim", .type = "synology", .name = "DS918"},
                         {.host = "192.168.100.200", .community = "other", .type = "qnap", .name = "QNAP-x"}},
                        two);
  EXPECT_EQ(two.str(),
            "\n=== 2 NAS-Geräte gefunden ===\n\n"
            "  192.168.1.20     synology    DS918\n"
            "  192.168.100.200  qnap        QNAP-x\n"
            "\n--- Für agent.yml: ---\n"
            "modules:\n"
            "  snmp:\n"
            "    community: \"geheim\"\n"
            "\n"
            "Das reicht! Auto-Discovery findet die Geräte automatisch.\n");
}

TEST(NasDiscovery, CacheSweepsAgainOnlyAfterItsMaxAge) {
  int sweeps = 0;
  auto t = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  DiscoverySettings s;
  s.subnets = [&] {
    ++sweeps;
    return std::vector<std::string>{};
  };
  DiscoveryCache cache(s, std::chrono::seconds(600), [&] { return t; });
  test::LogCapture log;

  EXPECT_TRUE(cache.targets("").empty());
  EXPECT_EQ(sweeps, 0);
  EXPECT_TRUE(log.Lines().empty()) << "no community: nothing swept, nothing logged";

  EXPECT_TRUE(cache.targets("s3cret").empty());
  EXPECT_EQ(sweeps, 1);
  t += std::chrono::seconds(600);
  cache.targets("s3cret");
  EXPECT_EQ(sweeps, 1) << "an empty result is reused for 600 s too";
  t += std::chrono::seconds(1);
  cache.targets("s3cret");
  EXPECT_EQ(sweeps, 2);
  auto lines = log.Lines();
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "SNMP Auto-Discovery gestartet (Community: ***)...", "  Keine NAS-Geräte gefunden",
                       "SNMP Auto-Discovery gestartet (Community: ***)...", "  Keine NAS-Geräte gefunden"}));
}

TEST(NasPoller, ManualTargetsTakeTheSharedCommunityAndNeverSweep) {
  int sweeps = 0;
  PollerSettings s;
  s.discovery.subnets = [&] {
    ++sweeps;
    return std::vector<std::string>{};
  };
  NasPoller poller(s);
  auto got = poller.getEffectiveTargets("shared", {{.host = "a", .community = ""}, {.host = "b", .community = "own"}});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].community, "shared");
  EXPECT_EQ(got[1].community, "own");
  EXPECT_EQ(sweeps, 0);
  EXPECT_TRUE(poller.pollAllNAS("", {}).empty());
  EXPECT_EQ(sweeps, 0);
}

}  // namespace
}  // namespace karu
