#include "agent/config.h"

#include <gtest/gtest.h>

#include "agent/settings_summary.h"
#include "support/process.h"

namespace karu {
namespace {

const char kMinimal[] = "server_url: https://mon.example\ntoken: t0k\n";

TEST(Config, Errors) {
  test::TempDir dir;
  struct Case {
    std::string yaml;
    std::string error;  // with PATH for the file's path
  } cases[] = {
      {"", "server_url und token in PATH erforderlich"},
      {"# only a comment\n", "server_url und token in PATH erforderlich"},
      {"server_url: https://x\n", "server_url und token in PATH erforderlich"},
      {std::string(kMinimal) + "interval_seconds: abc\n",
       "parse yaml: yaml: line 3: cannot unmarshal !!str `abc` into int"},
      {std::string(kMinimal) + "interval_seconds: 1.5\n",
       "parse yaml: yaml: line 3: cannot unmarshal !!float `1.5` into int"},
      {std::string(kMinimal) + "modules:\n  snmp:\n    targets:\n      - host: a\n        port: 70000\n",
       "parse yaml: yaml: line 7: cannot unmarshal !!int `70000` into uint16"},
      {std::string(kMinimal) + "modules:\n  hyperv: \"true\"\n",
       "parse yaml: yaml: line 4: cannot unmarshal !!str `true` into bool"},
      {std::string(kMinimal) + "modules:\n  redfish:\n    host: a\n",
       "parse yaml: yaml: line 5: cannot unmarshal !!map into []RedfishTarget"},
      {"server_url: [a\n", "parse yaml: yaml: line 2: end of sequence flow not found"},
      {"just text\n", "parse yaml: yaml: line 1: cannot unmarshal !!str `just text` into Config"},
  };
  for (const auto& c : cases) {
    std::string path = dir.Write("agent.yml", c.yaml);
    auto r = loadConfig(path);
    ASSERT_FALSE(r) << c.yaml;
    std::string want = c.error;
    if (auto p = want.find("PATH"); p != std::string::npos) want.replace(p, 4, path);
    EXPECT_EQ(r.error().Text(), want) << c.yaml;
  }
  auto missing = loadConfig(dir.path() + "/nope.yml");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "read " + dir.path() + "/nope.yml: No such file or directory");
}

TEST(Config, IntervalDefaults) {
  test::TempDir dir;
  struct Case {
    std::string line;
    int64_t want;
  } cases[] = {{"", 60}, {"interval_seconds: 0\n", 60}, {"interval_seconds: -5\n", 60},
               {"interval_seconds:\n", 60}, {"interval_seconds: 1\n", 1}, {"interval_seconds: 300\n", 300}};
  for (const auto& c : cases) {
    auto r = loadConfig(dir.Write("agent.yml", std::string(kMinimal) + c.line));
    ASSERT_TRUE(r) << r.error().Text();
    EXPECT_EQ(r->intervalSeconds, c.want) << c.line;
  }
}

TEST(Config, FullFileWithUnknownKeysIgnored) {
  test::TempDir dir;
  auto r = loadConfig(dir.Write("agent.yml", R"(server_url: https://mon.example/
token: "secret token"
host_name: srv01
host_type: VM
unknown_top: 1
modules:
  hyperv: true
  veeam: false
  hypervv: true
  snmp:
    community: pub
    targets:
      - host: 10.0.0.5
        type: Synology
        name: nas1
        port: 1161
        extra: ignored
      - host: nas2
  redfish:
    - host: 10.0.0.9:8443
      type: Dell
      user: root
      pass: calvin
  redfish_auto:
    user: admin
  printserver: true
  auto_detect_services: true
  services:
    - name: SQL
      service: MSSQLSERVER
  rmm:
    enabled: true
    hub_url: wss://hub.example/ws
    shell: "  bash  "
)"));
  ASSERT_TRUE(r) << r.error().Text();
  const Config& c = *r;
  EXPECT_EQ(c.serverUrl, "https://mon.example/");
  EXPECT_EQ(c.token, "secret token");
  EXPECT_EQ(c.hostName, "srv01");
  EXPECT_EQ(c.hostType, "VM");
  EXPECT_TRUE(c.modules.hyperv);
  ASSERT_EQ(c.modules.snmp.targets.size(), 2u);
  EXPECT_EQ(c.modules.snmp.targets[0].port, 1161);
  EXPECT_EQ(c.modules.snmp.targets[0].type, "Synology");
  EXPECT_EQ(c.modules.snmp.targets[1].port, 0);
  EXPECT_EQ(c.modules.snmp.targets[1].community, "");
  ASSERT_EQ(c.modules.redfish.size(), 1u);
  EXPECT_EQ(c.modules.redfish[0].pass, "calvin");
  EXPECT_EQ(c.modules.redfishAuto.user, "admin");
  EXPECT_EQ(c.modules.services.at(0).service, "MSSQLSERVER");
  EXPECT_TRUE(c.modules.rmm.enabled);
  EXPECT_EQ(c.modules.rmm.hubUrl, "wss://hub.example/ws");
  EXPECT_EQ(c.modules.rmm.shell, "  bash  ");
  // "VM" is not "vm": the own-BMC search stays on.
  EXPECT_TRUE(RedfishAutoEnabled(c));
  Config vm = c;
  vm.hostType = "vm";
  EXPECT_FALSE(RedfishAutoEnabled(vm));
}

TEST(SettingsSummary, MasksTheCommunity) {
  Config c;
  c.serverUrl = "https://mon";
  c.intervalSeconds = 60;
  EXPECT_EQ(SettingsSummary(c),
            "Server: https://mon | Intervall: 60s | HyperV: false | Veeam: false | SNMP: aus | PrintServer: false | "
            "Services: aus | RMM: false");
  c.modules.snmp.community = "s3cret";
  c.modules.autoDetectServices = true;
  c.modules.services = {{"a", "b"}, {"c", "d"}};
  std::string s = SettingsSummary(c);
  EXPECT_EQ(s.find("s3cret"), std::string::npos);
  EXPECT_NE(s.find("SNMP: Auto-Discovery (community: "), std::string::npos);
  EXPECT_NE(s.find("Services: Auto-Detect + 2 manuell"), std::string::npos);
  c.modules.snmp.targets.resize(3);
  c.modules.autoDetectServices = false;
  s = SettingsSummary(c);
  EXPECT_NE(s.find("SNMP: 3 manuelle Targets"), std::string::npos);
  EXPECT_NE(s.find("Services: 2 manuell"), std::string::npos);
}

}  // namespace
}  // namespace karu
