// The client, the poller and the vendor collectors against Net-SNMP's snmpd serving recorded
// device walks on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "base/json_writer.h"
#include "nas/nas_poller.h"
#include "nas/nas_vendors.h"
#include "nas/snmp_read.h"
#include "support/log_capture.h"
#include "nas_support/snmpd_peer.h"

namespace karu {
namespace {

using namespace std::chrono_literals;
using testing::FixturesDir;
using testing::SnmpdPeer;

class NasSnmpd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::SnmpdMissing(); !why.empty()) GTEST_SKIP() << why;
  }

  // Serves file on a fresh loopback port; the target polls it.
  SNMPTarget serve(const std::filesystem::path& file, std::string type, std::string name) {
    uint16_t port = testing::FreeUdpPort();
    peers_.push_back(SnmpdPeer::Start(file, "127.0.0.1", port, "s3cret"));
    EXPECT_TRUE(peers_.back()) << "snmpd did not start for " << file;
    return SNMPTarget{.host = "127.0.0.1", .community = "s3cret", .type = type, .name = name, .port = port};
  }

  NasPoller poller_{PollerSettings{.timeout = 2000ms, .retries = 1}};
  std::vector<std::unique_ptr<SnmpdPeer>> peers_;
};

std::filesystem::path synology(const char* f) {
  return FixturesDir() / "snmp" / "synology" / f;
}
std::filesystem::path qnap(const char* f) {
  return FixturesDir() / "snmp" / "qnap" / f;
}
std::filesystem::path own(const char* f) {
  return std::filesystem::path(KARU_SOURCE_DIR) / "tests/integration/nas" / f;
}

TEST_F(NasSnmpd, DS214seOnDSM7) {
  // Typed with a capital S: read as a Synology, the type reported as configured. CPU is
  // ssCpuUser 26 + ssCpuSystem 5; the walk has no UCD memory and no sysUpTime.
  NASDevice d = poller_.pollNAS(serve(synology("librenms-dsm_ds214se-dsm7.snmprec"), "Synology", "ds214se"));
  EXPECT_EQ(
      *EncodeJson(d),
      R"({"name":"ds214se","type":"Synology","host":"127.0.0.1","status":"online","model":"DS214se",)"
      R"("firmware":"DSM 7.1-42962","cpu_percent":31,"ram_percent":0,"ram_used_mb":0,"ram_total_mb":0,"temperature":34,"uptime_seconds":0,)"
      R"("update_available":false,)"
      R"("disks":[{"name":"Disk 1","model":"DT01ACA300","temperature":31,"status":"normal"},)"
      R"({"name":"Disk 2","model":"DT01ACA300","temperature":33,"status":"normal"}],)"
      R"("volumes":[{"name":"Volume 1","total_bytes":5943208427520,"used_bytes":141462413312,)"
      R"("percent":2.3802364503482485,"status":"normal"},)"
      R"({"name":"Storage Pool 1","total_bytes":5991307411456,"used_bytes":5990418219008,)"
      R"("percent":99.98515862420446,"status":"normal"}]})");
}

TEST_F(NasSnmpd, RS2212RPPlusWith22Disks) {
  NASDevice d = poller_.pollNAS(serve(synology("librenms-dsm.snmprec"), "synology", "rs"));
  EXPECT_EQ(d.status, "online");
  EXPECT_EQ(d.model, "RS2212RP+");
  EXPECT_EQ(d.firmware, "DSM 6.1-15217");
  EXPECT_EQ(d.temperature, 48);
  EXPECT_EQ(d.cpuPercent, 12);
  EXPECT_EQ(d.uptime, 42157224u);
  EXPECT_TRUE(d.updateAvailable);
  EXPECT_EQ(d.newVersion, "<nil>") << "the walk has no version object";
  // used = 1012408 - 117032 - 56456 - 222376 kB
  EXPECT_DOUBLE_EQ(d.ramTotalMB, 1012408 / 1024.0);
  EXPECT_DOUBLE_EQ(d.ramUsedMB, 616544 / 1024.0);
  EXPECT_DOUBLE_EQ(d.ramPercent, 616544.0 / 1012408 * 100);
  ASSERT_EQ(d.disks.size(), 22u);
  EXPECT_EQ(d.disks[0].name, "Disk 1");
  EXPECT_EQ(d.disks[0].status, "initializing");
  EXPECT_EQ(d.disks[0].temperature, 42);
  EXPECT_EQ(d.disks[21].name, "Disk 12 (RX1214rp-1)");
  EXPECT_EQ(d.disks[21].temperature, 35);
  EXPECT_EQ(std::count_if(d.disks.begin(), d.disks.end(), [](auto& k) { return k.status == "normal"; }), 21);
  // The raid table has names but no size columns.
  ASSERT_EQ(d.volumes.size(), 1u);
  EXPECT_EQ(*EncodeJson(d.volumes[0]),
            R"({"name":"Volume 1","total_bytes":0,"used_bytes":0,"percent":0,"status":"normal"})");
}

TEST_F(NasSnmpd, UnknownVendorIsOnlineWithUptimeOnly) {
  // sysDescr "Linux hostname ..." names no vendor.
  NASDevice d = poller_.pollNAS(serve(synology("librenms-dsm.snmprec"), "nas", "box"));
  EXPECT_EQ(*EncodeJson(d),
            R"({"name":"box","type":"nas","host":"127.0.0.1","status":"online","cpu_percent":0,"ram_percent":0,)"
            R"("ram_used_mb":0,"ram_total_mb":0,"temperature":0,"uptime_seconds":42157224,"update_available":false})");
}

TEST_F(NasSnmpd, DiskHealthWalks) {
  auto dir = testing::TempDir("walks");
  for (const char* health : {"ok", "warning", "critical", "failing"}) {
    auto rec =
        testing::ToSnmprec(synology(("centreon-synology-disk-" + std::string(health) + ".snmpwalk").c_str()), dir);
    ASSERT_FALSE(rec.empty());
    SNMPTarget t = serve(rec, "synology", health);
    auto client = snmp::Client::Open({.host = t.host, .port = t.port, .community = t.community, .timeout = 2000ms});
    ASSERT_TRUE(client);
    NASDevice d;
    collectSynology(**client, d);
    // These walks carry no sysDescr (the poller would call them offline) and differ only in
    // the disk health column, which the status code does not reflect.
    EXPECT_EQ(snmpGetString(**client, ".1.3.6.1.2.1.1.1.0"), "<nil>");
    EXPECT_EQ(d.model, "<nil>") << health;
    EXPECT_EQ(d.firmware, "<nil>");
    ASSERT_EQ(d.disks.size(), 2u) << health;
    EXPECT_EQ(*EncodeJson(d.disks), R"([{"name":"Disk 1","temperature":0,"status":"normal"},)"
                                    R"({"name":"Disk 2","temperature":0,"status":"normal"}])");
    EXPECT_EQ(*EncodeJson(d.volumes),
              R"([{"name":"Volume 1","total_bytes":0,"used_bytes":0,"percent":0,"status":"normal"},)"
              R"({"name":"Storage Pool 1","total_bytes":0,"used_bytes":0,"percent":0,"status":"normal"}])");
  }
  std::filesystem::remove_all(dir);
}

TEST_F(NasSnmpd, TVS871URecordedQnapWalk) {
  NASDevice d = poller_.pollNAS(serve(qnap("librenms-qnap.snmprec"), "qnap", "tvs"));
  EXPECT_EQ(d.status, "online");
  EXPECT_EQ(d.model, "<nil>") << "the walk has no NAS-MIB scalars";
  ASSERT_EQ(d.disks.size(), 8u);
  const int temps[] = {28, 30, 30, 30, 27, 28, 28, 28};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(d.disks[i].name, "HDD" + std::to_string(i + 1));
    EXPECT_EQ(d.disks[i].temperature, temps[i]);
    EXPECT_EQ(d.disks[i].status, "normal");
    EXPECT_EQ(d.disks[i].model, i < 2 ? "WD6003FFBX-68MU3N0" : "WD6001FFWX-68Z39N0");
  }
  EXPECT_TRUE(d.volumes.empty());
}

TEST_F(NasSnmpd, QnapScalarsDisksAndVolumes) {
  // Untyped: recognised from sysDescr.
  NASDevice d = poller_.pollNAS(serve(own("qnap-nas-mib.snmprec"), "", "ts"));
  EXPECT_EQ(
      *EncodeJson(d),
      R"({"name":"ts","type":"qnap","host":"127.0.0.1","status":"online","model":"TS-453D","firmware":"\u003cnil\u003e",)"
      R"("cpu_percent":5.2,"ram_percent":50,"ram_used_mb":3931.25,"ram_total_mb":7862.5,"temperature":40,)"
      R"("uptime_seconds":123,"update_available":false,"disks":[)"
      R"({"name":"HDD1","model":"WD40EFRX-68N32N0","temperature":38,"status":"normal"},)"
      R"({"name":"HDD2","model":"WD40EFRX-68N32N0","temperature":41,"status":"warning"},)"
      R"({"name":"HDD3","model":"ST4000VN008-2DR166","temperature":0,"status":"critical"},)"
      R"({"name":"HDD4","temperature":0,"status":"normal"}],"volumes":[)"
      R"({"name":"DataVol1","total_bytes":1968125813719,"used_bytes":648711860388,)"
      R"("percent":32.9608938547574,"status":"Ready"},)"
      R"({"name":"DataVol2","total_bytes":549755813888,"used_bytes":0,"percent":0}]})");
}

TEST_F(NasSnmpd, WrongVendorCollectorGivesNilsAndZeros) {
  NASDevice d = poller_.pollNAS(serve(own("qnap-nas-mib.snmprec"), "synology", "typo"));
  EXPECT_EQ(*EncodeJson(d),
            R"({"name":"typo","type":"synology","host":"127.0.0.1","status":"online","model":"\u003cnil\u003e",)"
            R"("firmware":"\u003cnil\u003e","cpu_percent":0,"ram_percent":0,"ram_used_mb":0,"ram_total_mb":0,)"
            R"("temperature":0,"uptime_seconds":123,"update_available":false})");
}

TEST_F(NasSnmpd, WrongCommunityIsOffline) {
  SNMPTarget t = serve(own("qnap-nas-mib.snmprec"), "qnap", "q");
  t.community = "wrong";
  NasPoller quick(PollerSettings{.timeout = 100ms});
  test::LogCapture log;
  EXPECT_EQ(quick.pollNAS(t).status, "offline");
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"snmp q (127.0.0.1): keine Antwort auf sysDescr"});
}

// The agent itself: the poller's first pass completes before its start-up line, and the
// community shows up in no log line.
TEST_F(NasSnmpd, AgentStartsThePollerBeforeTheFirstCycle) {
  SNMPTarget t = serve(synology("librenms-dsm_ds214se-dsm7.snmprec"), "synology", "ds");
  auto dir = testing::TempDir("agent");
  {
    std::ofstream conf(dir / "agent.yml");
    conf << "server_url: \"http://127.0.0.1:1\"\ntoken: \"t\"\ninterval_seconds: 60\nmodules:\n  snmp:\n"
         << "    community: \"s3cret\"\n    targets:\n      - host: \"127.0.0.1\"\n        name: \"ds\"\n"
         << "        type: \"synology\"\n        port: " << t.port << "\n";
  }
  std::string cmd =
      std::string(KARU_AGENT_BINARY) + " --once -config " + (dir / "agent.yml").string() + " 2>&1 >/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  std::vector<std::string> lines;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) {
    std::string l(buf);
    EXPECT_EQ(l.find("s3cret"), std::string::npos) << l;
    lines.push_back(l.substr(20, l.size() - 21));
  }
  EXPECT_EQ(::pclose(p), 0);
  std::filesystem::remove_all(dir);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "KARU Monitoring Agent 0.19.0 gestartet");
  EXPECT_NE(lines[1].find("SNMP: 1 manuelle Targets"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], "SNMP Background-Poller gestartet (Intervall: 60s)");
  EXPECT_TRUE(lines.back().starts_with("send error: ")) << lines.back();
}

}  // namespace
}  // namespace karu
