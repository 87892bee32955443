// pollBMC against recorded Redfish trees of real servers, served over HTTPS on 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "base/base64.h"
#include "base/json_writer.h"
#include "bmc/redfish_poller.h"
#include "integration/bmc/redfish_server.h"

namespace karu {
namespace {

using testing::RedfishFixtures;
using testing::RedfishServer;

class RedfishFixtureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RedfishFixtures().empty()) GTEST_SKIP() << "Redfish fixtures not present";
  }

  // Polls the tree with credentials the server demands.
  BMCDevice poll(const std::string& tree, const std::string& type) {
    server_ = std::make_unique<RedfishServer>(RedfishFixtures() / tree);
    EXPECT_TRUE(server_->ok());
    server_->requireAuth("monitor", "s3cret:x");
    return pollBMC(RedfishTarget{server_->hostPort(), type, "monitor", "s3cret:x", "bmc-" + tree});
  }

  std::unique_ptr<RedfishServer> server_;
};

TEST_F(RedfishFixtureTest, DellPowerEdgeR750) {
  BMCDevice d = poll("libredfish-dell", "Dell");
  EXPECT_EQ(d.name, "bmc-libredfish-dell");
  EXPECT_EQ(d.type, "dell");
  EXPECT_EQ(d.host, server_->hostPort());
  EXPECT_EQ(d.status, "online");
  EXPECT_EQ(d.model, "PowerEdge R750");
  EXPECT_EQ(d.serviceTag, "F54P1G3");  // SKU wins over SerialNumber CNIVC0014M0388
  EXPECT_EQ(d.powerState, "On");
  EXPECT_EQ(d.health, "OK");
  EXPECT_EQ(d.biosVersion, "1.8.2");
  EXPECT_EQ(d.cpuModel, "Intel(R) Xeon(R) Gold 6354 CPU @ 3.00GHz");
  EXPECT_EQ(d.cpuHealth, "OK");
  EXPECT_EQ(d.ramTotalGiB, 512);
  EXPECT_EQ(d.ramHealth, "OK");

  ASSERT_EQ(d.controllers.size(), 3u);
  EXPECT_EQ(d.controllers[0].name, "CPU.1");
  EXPECT_EQ(d.controllers[0].health, "OK");
  EXPECT_EQ(d.controllers[0].state, "Enabled");
  EXPECT_EQ(d.controllers[1].name, "C620 Series Chipset Family SSATA Controller [AHCI mode]");
  EXPECT_EQ(d.controllers[1].health, "");  // null health on the controller and the storage
  EXPECT_EQ(d.controllers[2].name, "C620 Series Chipset Family SATA Controller [AHCI mode]");

  ASSERT_EQ(d.volumes.size(), 3u);
  EXPECT_EQ(d.volumes[0].name, "PCIe SSD in Slot 2 in Bay 1");
  EXPECT_EQ(d.volumes[0].raidType, "");
  EXPECT_EQ(d.volumes[0].health, "OK");
  EXPECT_EQ(d.volumes[0].capacityBytes, 1920383410176u);
  EXPECT_EQ(d.volumes[2].name, "PCIe SSD in Slot 0 in Bay 1");

  // Drive links carry ':' and are used unchanged.
  ASSERT_EQ(d.drives.size(), 3u);
  EXPECT_EQ(d.drives[0].name, "PCIe SSD in Slot 2 in Bay 1");
  EXPECT_EQ(d.drives[0].model, "Dell Ent NVMe CM6 RI 1.92TB");
  EXPECT_EQ(d.drives[0].mediaType, "SSD");
  EXPECT_EQ(d.drives[0].health, "OK");
  EXPECT_EQ(d.drives[0].capacityBytes, 1920383410176u);
  EXPECT_FALSE(d.drives[0].failurePredicted);
  EXPECT_EQ(d.drives[0].lifeLeftPercent, 100);

  ASSERT_EQ(d.temps.size(), 5u);
  EXPECT_EQ(d.temps[0].name, "CPU1 Temp");
  EXPECT_EQ(d.temps[0].readingCelsius, 37);
  EXPECT_EQ(d.temps[0].health, "OK");
  EXPECT_EQ(d.temps[4].name, "System Board Exhaust Temp");
  EXPECT_EQ(d.temps[4].readingCelsius, 31);
  ASSERT_EQ(d.fans.size(), 6u);
  EXPECT_EQ(d.fans[0].name, "System Board Fan1A");
  EXPECT_EQ(d.fans[0].readingRPM, 18600);
  EXPECT_EQ(d.fans[4].readingRPM, 18720);
  ASSERT_EQ(d.psus.size(), 2u);
  EXPECT_EQ(d.psus[0].name, "PS1 Status");
  EXPECT_EQ(d.psus[0].health, "OK");
  EXPECT_EQ(d.psus[0].inputWatts, 303.0);
  EXPECT_EQ(d.psus[0].lineInputVoltage, 240);
  EXPECT_EQ(d.psus[1].inputWatts, 309.5);

  // Every request: basic credentials, only the Accept header added, one reused connection.
  auto reqs = server_->requests();
  // Two for the system, 1 + 3 storage, 3 + 3 volumes, 3 drives, two for the chassis, thermal, power.
  ASSERT_EQ(reqs.size(), 19u);
  std::set<std::string> ports;
  for (const auto& r : reqs) {
    EXPECT_EQ(r.header("Authorization"), "Basic " + EncodeBase64("monitor:s3cret:x")) << r.path;
    EXPECT_EQ(r.header("Accept"), "application/json");
    std::set<std::string> names;
    for (const auto& [k, v] : r.headers) {
      if (!k.starts_with("REMOTE_") && !k.starts_with("LOCAL_")) names.insert(k);
    }
    EXPECT_EQ(names, (std::set<std::string>{"Accept", "Authorization", "Host"})) << r.path;
    ports.insert(r.header("REMOTE_PORT"));
  }
  EXPECT_EQ(ports.size(), 1u);
}

TEST_F(RedfishFixtureTest, HpeProLiantDL385) {
  BMCDevice d = poll("libredfish-hpe", "HP");
  EXPECT_EQ(d.type, "hp");
  EXPECT_EQ(d.status, "online");
  EXPECT_EQ(d.model, "ProLiant DL385 Gen10 Plus v2");
  EXPECT_EQ(d.serviceTag, "P38411-B21");
  EXPECT_EQ(d.powerState, "On");
  EXPECT_EQ(d.health, "Critical");
  EXPECT_EQ(d.biosVersion, "A42 v2.60 (08/11/2022)");
  EXPECT_EQ(d.cpuModel, "AMD EPYC 7763 64-Core Processor");  // trailing blanks trimmed
  EXPECT_EQ(d.cpuHealth, "OK");                              // only HealthRollup given
  EXPECT_EQ(d.ramTotalGiB, 1024);
  EXPECT_EQ(d.ramHealth, "OK");

  ASSERT_EQ(d.controllers.size(), 17u);
  EXPECT_EQ(d.controllers[0].name, "NVMe Storage System");
  EXPECT_EQ(d.controllers[13].health, "OK");        // DA000019
  EXPECT_EQ(d.controllers[14].health, "Critical");  // DA00001C
  EXPECT_EQ(d.controllers[16].name, "HPE Smart Array P408i-p SR Gen10");
  ASSERT_EQ(d.volumes.size(), 1u);
  EXPECT_EQ(d.volumes[0].name, "SR Volume 1");
  EXPECT_EQ(d.volumes[0].raidType, "RAID1");
  EXPECT_EQ(d.volumes[0].capacityBytes, 480070426624u);
  ASSERT_EQ(d.drives.size(), 18u);
  EXPECT_EQ(d.drives[14].health, "Critical");
  EXPECT_TRUE(d.drives[14].failurePredicted);
  EXPECT_EQ(d.drives[14].capacityBytes, 6401252745216u);
  EXPECT_EQ(d.drives[17].name, "480GB 6G SATA SSD");
  EXPECT_EQ(d.drives[17].model, "VK000480GZXRF");
  EXPECT_EQ(d.drives[17].lifeLeftPercent, 100);  // 100.0 in the file

  EXPECT_EQ(d.temps.size(), 47u);  // 53 sensors, 6 of them Absent
  EXPECT_EQ(d.temps[0].name, "01-Inlet Ambient");
  EXPECT_EQ(d.temps[0].readingCelsius, 20);
  EXPECT_EQ(d.temps.back().name, "38-PCI 5-I/O module");
  ASSERT_EQ(d.fans.size(), 6u);
  EXPECT_EQ(d.fans[5].name, "Fan 6");
  EXPECT_EQ(d.fans[5].readingRPM, 51);
  ASSERT_EQ(d.psus.size(), 2u);
  EXPECT_EQ(d.psus[0].name, "HpeServerPowerSupply");
  EXPECT_EQ(d.psus[0].inputWatts, 0);  // neither input nor output watts given
  EXPECT_EQ(d.psus[0].lineInputVoltage, 239);
  EXPECT_EQ(d.psus[1].lineInputVoltage, 238);
}

TEST_F(RedfishFixtureTest, SupermicroDrivesUnderChassis) {
  BMCDevice d = poll("libredfish-supermicro", "");
  EXPECT_EQ(d.type, "");
  EXPECT_EQ(d.status, "online");
  EXPECT_EQ(d.model, "SYS-821GE-TNHR");
  EXPECT_EQ(d.serviceTag, "0x1D1415D9");
  EXPECT_EQ(d.biosVersion, "1.4");
  EXPECT_EQ(d.cpuModel, "Intel(R) Xeon(R) processor");
  EXPECT_EQ(d.ramTotalGiB, 2048);
  ASSERT_EQ(d.controllers.size(), 1u);
  EXPECT_EQ(d.controllers[0].name, "NVMe Storage System");
  EXPECT_EQ(d.controllers[0].health, "OK");
  EXPECT_TRUE(d.volumes.empty());
  ASSERT_EQ(d.drives.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(d.drives[i].name, "Disk.Bay." + std::to_string(i));
    EXPECT_EQ(d.drives[i].model, "MZQL27T6HBLA-00A07");
    EXPECT_EQ(d.drives[i].mediaType, "");
    EXPECT_EQ(d.drives[i].capacityBytes, 7681501126656u);
    EXPECT_EQ(d.drives[i].lifeLeftPercent, 0);
  }
  EXPECT_EQ(d.temps.size(), 36u);  // 38 sensors, 2 Absent
  EXPECT_EQ(d.temps.back().name, "U2_SSDA Temp");
  ASSERT_EQ(d.fans.size(), 6u);
  EXPECT_EQ(d.fans[2].name, "FrontFan RPM");
  EXPECT_EQ(d.fans[2].readingRPM, 4400);
  ASSERT_EQ(d.psus.size(), 8u);
  EXPECT_EQ(d.psus[0].name, "Power Supply Bay 1");
  EXPECT_EQ(d.psus[0].inputWatts, 361);
  EXPECT_EQ(d.psus[0].lineInputVoltage, 240);
  EXPECT_EQ(d.psus[5].inputWatts, 0);
  EXPECT_EQ(d.psus[5].lineInputVoltage, 0);
}

TEST_F(RedfishFixtureTest, GigabyteWithoutFansOnTheWire) {
  BMCDevice d = poll("cray-hpe-gigabyte", "redfish");
  EXPECT_EQ(d.status, "online");
  EXPECT_EQ(d.temps.size(), 17u);  // 20 sensors, 3 Absent without reading
  auto json = EncodeJson(d);
  ASSERT_TRUE(json);
  std::string host = server_->hostPort();
  std::string head = R"({"name":"bmc-cray-hpe-gigabyte","type":"redfish","host":")" + host +
                     R"(","status":"online","model":"H262-Z63-00","service_tag":"01234567890123456789AB",)"
                     R"("power_state":"On","health":"OK","bios_version":"C27",)"
                     R"("cpu_model":"AMD EPYC 7702 64-Core Processor","ram_total_gib":244,)"
                     R"("controllers":[{"name":"Storage","health":""}],)"
                     R"("drives":[{"name":"SAMSUNG MZ7LH1T9HMLT-00005","model":"SAMSUNG MZ7LH1T9HMLT-00005",)"
                     R"("health":"OK","capacity_bytes":2013667524608,"failure_predicted":false}],)"
                     R"("temps":[{"name":"CPU0_TEMP","reading_celsius":40,"health":"OK"},)";
  EXPECT_EQ(json->substr(0, head.size()), head);
  EXPECT_TRUE(json->ends_with(R"(],"psus":[{"name":"nil","health":""},{"name":"nil","health":""}]})")) << *json;
  EXPECT_EQ(json->find("\"fans\""), std::string::npos);
  EXPECT_EQ(json->find("\"volumes\""), std::string::npos);
}

TEST_F(RedfishFixtureTest, SystemWithoutStorageLink) {
  BMCDevice d = poll("dmtf-public-rackmount1", "");
  EXPECT_EQ(d.status, "online");
  EXPECT_EQ(d.health, "OK");  // Health wins over HealthRollup Warning
  EXPECT_EQ(d.serviceTag, "8675309");
  EXPECT_TRUE(d.controllers.empty());
  EXPECT_TRUE(d.drives.empty());
  ASSERT_EQ(d.temps.size(), 2u);  // CPU2 Temp is Disabled without reading
  EXPECT_EQ(d.temps[1].name, "Chassis Intake Temp");
  EXPECT_EQ(d.fans.size(), 2u);
  ASSERT_EQ(d.psus.size(), 1u);
  EXPECT_EQ(d.psus[0].health, "Warning");
  EXPECT_EQ(d.psus[0].lineInputVoltage, 120);
}

}  // namespace
}  // namespace karu
