#include "bmc/bmc_discovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "support/log_capture.h"

namespace karu {
namespace {

using ::testing::ElementsAre;
using test::LogCapture;

DiscoveryDeps fakeNetwork(std::string tag, std::vector<std::pair<std::string, RedfishIdentity>> hosts,
                          int* scans = nullptr) {
  DiscoveryDeps d;
  d.serviceTag = [tag] { return tag; };
  d.subnets = [] { return std::vector<std::string>{"10.1.2"}; };
  d.scan = [hosts, scans](const std::vector<std::string>&) {
    if (scans) ++*scans;
    std::vector<std::string> open;
    for (const auto& h : hosts) open.push_back(h.first);
    return open;
  };
  d.identify = [hosts](const std::string& host, const std::string&, const std::string&) {
    for (const auto& h : hosts) {
      if (h.first == host) return h.second;
    }
    return RedfishIdentity{};
  };
  return d;
}

TEST(OwnBMC, UnusableServiceTagsStopBeforeAnyTraffic) {
  for (std::string tag : {"", "   ", "0", " 0 ", "None", "NONE", "Default string", "\tTo Be Filled By O.E.M.\n",
                          "System Serial Number"}) {
    LogCapture log;
    int scans = 0;
    auto deps = fakeNetwork(tag, {{"10.1.2.3", {tag, "Dell Inc.", "R750"}}}, &scans);
    EXPECT_FALSE(discoverOwnBMC("u", "p", "srv", deps)) << tag;
    EXPECT_EQ(scans, 0) << tag;
    auto lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], ::testing::StartsWith("Redfish Auto-Discovery: eigener Service-Tag nicht verwertbar ('"));
  }
  LogCapture log;
  discoverOwnBMC("u", "p", "srv", fakeNetwork(" to be filled by o.e.m. ", {}));
  EXPECT_THAT(log.Take(),
              ElementsAre("Redfish Auto-Discovery: eigener Service-Tag nicht verwertbar ('TO BE FILLED BY O.E.M.')"));
}

TEST(OwnBMC, MatchesTagAndNamesTheTarget) {
  struct Case {
    RedfishIdentity id;
    std::string hostName;
    std::string type;
    std::string name;
  };
  const Case cases[] = {
      {{"ABC1234 ", "Dell Inc.", "PowerEdge R750"}, "srv01", "dell", "srv01-iDRAC"},
      {{"abc1234", "HPE", "ProLiant"}, "srv01", "hp", "srv01-iDRAC"},
      {{"ABC1234", "Hewlett Packard Enterprise", ""}, "", "hp", "-iDRAC"},
      {{"ABC1234", "HP", "ProLiant DL380"}, "x", "hp", "x-iDRAC"},
      {{"ABC1234", "", "hp thing"}, "x", "redfish", "x-iDRAC"},  // joined text starts with a blank
      {{"ABC1234", "Supermicro", "SYS-821GE-TNHR"}, "x", "redfish", "x-iDRAC"},
      {{"ABC1234", "GIGABYTE", "H262-Z63-00"}, "x", "redfish", "x-iDRAC"},
  };
  for (const auto& c : cases) {
    auto t = discoverOwnBMC("admin", "secret", c.hostName, fakeNetwork(" abc1234 ", {{"10.1.2.7", c.id}}));
    ASSERT_TRUE(t) << c.id.manufacturer;
    EXPECT_EQ(t->host, "10.1.2.7");
    EXPECT_EQ(t->type, c.type) << c.id.manufacturer;
    EXPECT_EQ(t->name, c.name);
    EXPECT_EQ(t->user, "admin");
    EXPECT_EQ(t->pass, "secret");
  }
}

TEST(OwnBMC, FirstMatchingHostInScanOrderWins) {
  auto deps = fakeNetwork("TAG1", {{"10.1.2.9", {"OTHER", "Dell Inc.", ""}},
                                   {"10.1.2.4", {"", "Dell Inc.", ""}},
                                   {"10.1.2.8", {"tag1", "HPE", ""}},
                                   {"10.1.2.2", {"TAG1", "Dell Inc.", ""}}});
  auto t = discoverOwnBMC("u", "p", "h", deps);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->host, "10.1.2.8");
  EXPECT_EQ(t->type, "hp");

  auto none = fakeNetwork("TAG1", {});
  none.subnets = [] { return std::vector<std::string>{}; };
  int scans = 0;
  none.scan = [&](const std::vector<std::string>&) {
    ++scans;
    return std::vector<std::string>{};
  };
  LogCapture log;
  EXPECT_FALSE(discoverOwnBMC("u", "p", "h", none));
  EXPECT_EQ(scans, 0);
  EXPECT_TRUE(log.Take().empty());
}

TEST(OwnBMC, SearchTaskPausesGrowThenPublishes) {
  setAutoTargets({});
  int searches = 0;
  auto deps = fakeNetwork("TAG1", {{"10.1.2.5", {"TAG1", "Dell Inc.", ""}}});
  auto real = deps.scan;
  deps.scan = [&](const std::vector<std::string>& p) { return ++searches <= 5 ? std::vector<std::string>{} : real(p); };
  std::vector<std::chrono::seconds> slept;
  LogCapture log;
  runAutoDiscovery("u", "p", "srv01", deps, SearchTiming{}, [&](std::chrono::seconds d) {
    slept.push_back(d);
    EXPECT_TRUE(getAutoTargets().empty());
    return true;
  });
  using std::chrono::seconds;
  EXPECT_THAT(slept, ElementsAre(seconds(120), seconds(600), seconds(1800), seconds(43200), seconds(43200)));
  const std::string pause = "Redfish Auto-Discovery: kein eigenes BMC gefunden, naechster Versuch in ";
  EXPECT_THAT(log.Take(),
              ElementsAre(pause + "2m0s", pause + "10m0s", pause + "30m0s", pause + "12h0m0s", pause + "12h0m0s",
                          "Redfish Auto-Discovery: eigenes BMC gefunden -> 10.1.2.5 (type=dell, "
                          "name=srv01-iDRAC)"));
  auto targets = getAutoTargets();
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].host, "10.1.2.5");
  EXPECT_EQ(targets[0].user, "u");
  setAutoTargets({});
}

TEST(DiscoverBMCTool, WithoutUserPrintsOneLine) {
  Config cfg;
  std::ostringstream out;
  int scans = 0;
  runCLIDiscoverBMC(cfg, out, fakeNetwork("TAG1", {}, &scans));
  EXPECT_EQ(out.str(), "redfish_auto nicht konfiguriert (modules.redfish_auto.user fehlt)\n");
  EXPECT_EQ(scans, 0);
}

TEST(DiscoverBMCTool, ResultComesFromTheSecondSearch) {
  Config cfg;
  cfg.hostName = "srv01";
  cfg.modules.redfishAuto = {"admin", "pw"};
  // The marked host matches the unusable tag, but the final search refuses the tag.
  auto deps = fakeNetwork("none", {{"10.1.2.3", {"NONE", "Dell Inc.", "R750"}},
                                   {
                                       "10.1.2.4",
                                       {},
                                   }});
  std::ostringstream out;
  LogCapture log;
  runCLIDiscoverBMC(cfg, out, deps);
  EXPECT_EQ(out.str(),
            "Eigener Service-Tag: 'NONE'\n"
            "Lokale Subnetze: [10.1.2]\n"
            "443-offen: 2 Hosts\n"
            "  Redfish 10.1.2.3: tag=NONE mfr=Dell Inc. model=R750   <== EIGENES BMC\n"
            "ERGEBNIS: kein eigenes BMC gefunden\n");
  EXPECT_THAT(log.Take(), ElementsAre("Redfish Auto-Discovery: eigener Service-Tag nicht verwertbar ('NONE')"));
}

}  // namespace
}  // namespace karu
