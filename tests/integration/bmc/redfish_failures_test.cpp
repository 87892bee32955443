// How pollBMC and the detail walks treat failing and unusual controllers, against a local
// HTTPS server answering chosen paths.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "base/json_writer.h"
#include "bmc/redfish_poller.h"
#include "integration/bmc/redfish_server.h"
#include "support/log_capture.h"

namespace karu {
namespace {

using ::testing::ElementsAre;
using test::LogCapture;
using testing::RedfishFixtures;
using testing::RedfishServer;

constexpr const char* kSystem = "/redfish/v1/Systems/System.Embedded.1";
constexpr const char* kDrive1 =
    "/redfish/v1/Systems/System.Embedded.1/Storage/CPU.1/Drives/Disk.Bay.1:Enclosure.Internal.0-1";

TEST(RedfishPollFailures, OneTable) {
  if (RedfishFixtures().empty()) GTEST_SKIP() << "Redfish fixtures not present";
  // A valid system resource that only its size makes unacceptable.
  std::string huge = R"({"Model":"x","Pad":")" + std::string(5 * 1024 * 1024, 'a') + "\"}";

  struct Case {
    std::string name;
    std::string path;
    int code;
    std::string body;
    std::string status;
    std::vector<std::string> log;  // "{host}" stands for the server's host:port
    std::function<void(const BMCDevice&)> check;
  };
  const Case cases[] = {
      {"401 on the systems collection",
       "/redfish/v1/Systems",
       401,
       R"({"error":"auth"})",
       "offline",
       {"redfish dev ({host}): Systems-Collection Fehler: HTTP 401 fuer /redfish/v1/Systems"},
       nullptr},
      {"204 on the systems collection",
       "/redfish/v1/Systems",
       204,
       "",
       "offline",
       {"redfish dev ({host}): Systems-Collection Fehler: HTTP 204 fuer /redfish/v1/Systems"},
       nullptr},
      {"systems collection not JSON",
       "/redfish/v1/Systems",
       200,
       "<html>",
       "offline",
       {"redfish dev ({host}): Systems-Collection Fehler: decode: invalid JSON"},
       nullptr},
      {"empty member list",
       "/redfish/v1/Systems",
       200,
       R"({"Members":[]})",
       "offline",
       {"redfish dev: keine Systems gefunden"},
       nullptr},
      {"system resource fails",
       kSystem,
       500,
       "{}",
       "offline",
       {"redfish dev: System-Objekt Fehler: HTTP 500 fuer /redfish/v1/Systems/System.Embedded.1"},
       nullptr},
      {"system body over the cap",
       kSystem,
       200,
       huge,
       "offline",
       {"redfish dev: System-Objekt Fehler: Get \"https://{host}/redfish/v1/Systems/System.Embedded.1\": response "
        "body larger than 4194304 bytes"},
       nullptr},
      {"wrong JSON type in a drive",
       kDrive1,
       200,
       R"({"Name":"bad","CapacityBytes":"1920383410176","Status":{"Health":"OK"}})",
       "online",
       {},
       [](const BMCDevice& d) {
         ASSERT_EQ(d.drives.size(), 2u);
         EXPECT_EQ(d.drives[0].name, "PCIe SSD in Slot 2 in Bay 1");
         EXPECT_EQ(d.drives[1].name, "PCIe SSD in Slot 0 in Bay 1");
         EXPECT_EQ(d.volumes.size(), 3u);
       }},
      {"thermal resource fails",
       "/redfish/v1/Chassis/System.Embedded.1/Thermal",
       503,
       "",
       "online",
       {},
       [](const BMCDevice& d) {
         EXPECT_TRUE(d.temps.empty());
         EXPECT_TRUE(d.fans.empty());
         EXPECT_EQ(d.psus.size(), 2u);
       }},
      {"volume collection fails",
       "/redfish/v1/Systems/System.Embedded.1/Storage/CPU.1/Volumes",
       404,
       "",
       "online",
       {},
       [](const BMCDevice& d) {
         EXPECT_TRUE(d.volumes.empty());
         EXPECT_EQ(d.drives.size(), 3u);
         EXPECT_EQ(d.controllers.size(), 3u);
       }},
      {"chassis collection fails",
       "/redfish/v1/Chassis",
       500,
       "",
       "online",
       {},
       [](const BMCDevice& d) {
         EXPECT_EQ(d.drives.size(), 3u);
         auto json = EncodeJson(d);
         ASSERT_TRUE(json);
         for (const char* key : {"\"temps\"", "\"fans\"", "\"psus\""}) EXPECT_EQ(json->find(key), std::string::npos);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RedfishServer server(RedfishFixtures() / "libredfish-dell");
    ASSERT_TRUE(server.ok());
    server.set(c.path, {c.code, c.body});
    LogCapture log;
    BMCDevice d = pollBMC(RedfishTarget{server.hostPort(), "Dell", "u", "p", "dev"});
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.name, "dev");
    EXPECT_EQ(d.type, "dell");
    EXPECT_EQ(d.host, server.hostPort());
    std::vector<std::string> want;
    for (std::string l : c.log) {
      if (auto at = l.find("{host}"); at != std::string::npos) l.replace(at, 6, server.hostPort());
      want.push_back(l);
    }
    EXPECT_EQ(log.Take(), want);
    if (c.status == "offline") {
      auto json = EncodeJson(d);
      ASSERT_TRUE(json);
      EXPECT_EQ(*json, R"({"name":"dev","type":"dell","host":")" + server.hostPort() + R"(","status":"offline"})");
    }
    if (c.check) c.check(d);
  }
}

// A controller that accepts the connection and never answers costs one time-out.
TEST(RedfishPollFailures, SilentControllerTimesOut) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  std::string host = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));

  LogCapture log;
  auto start = std::chrono::steady_clock::now();
  BMCDevice d =
      pollBMC(RedfishTarget{host, "", "u", "p", "mute"}, RedfishClientOptions{std::chrono::milliseconds(300)});
  auto took = std::chrono::steady_clock::now() - start;
  close(fd);
  EXPECT_EQ(d.status, "offline");
  EXPECT_LT(took, std::chrono::seconds(3));
  auto lines = log.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], ::testing::StartsWith("redfish mute (" + host + "): Systems-Collection Fehler: Get \"https://" +
                                              host + "/redfish/v1/Systems\": "));
}

// The storage, thermal and power rules on a small made-up controller, checked on the wire.
TEST(RedfishDetails, RulesOnTheWire) {
  RedfishServer server("");
  ASSERT_TRUE(server.ok());
  server.set("/redfish/v1/Systems", {200, R"({"Members":[{"@odata.id":"/s/1"},{"@odata.id":"/s/2"}]})"});
  server.set("/s/1", {200, R"({"SKU":"","SerialNumber":"SN1","Status":{"HealthRollup":"Warning"},
      "ProcessorSummary":{"Model":" Xeon  \t","Count":2},"Storage":{"@odata.id":"/st"}})"});
  server.set("/st", {200, R"({"Members":[{"@odata.id":"/st/a"},{"@odata.id":"/st/missing"},{"@odata.id":"/st/b"}]})"});
  server.set("/st/a", {200, R"({"Id":"RAID.1","Status":{"Health":"OK","State":"Enabled"},
      "StorageControllers":[{"Status":{"Health":"Warning"}},{"Status":{"Health":"Critical"}}],
      "Volumes":{"@odata.id":"/st/a/v"},
      "Drives":[{"@odata.id":"/d/1"},{"@odata.id":"/d/2"},{"@odata.id":"/d/3"}]})"});
  server.set("/st/a/v", {200, R"({"Members":[{"@odata.id":"/v/1"},{"@odata.id":"/v/gone"}]})"});
  server.set("/v/1", {200, R"({"Name":"VD0","RAIDType":"RAID5","CapacityBytes":0,"Status":{}})"});
  server.set("/d/1", {200, R"({"Name":"d1","Model":"ST4000  ","PredictedMediaLifeLeftPercent":99.6,
      "CapacityBytes":4000787030016,"FailurePredicted":true,"Status":{"HealthRollup":"OK"}})"});
  server.set("/d/2", {200, R"({"Name":"d2","PredictedMediaLifeLeftPercent":0})"});
  server.set("/d/3", {200, R"({"Name":"d3","PredictedMediaLifeLeftPercent":null})"});
  server.set("/st/b", {200, R"({"Name":"Second","Id":"X","StorageControllers":[{"Status":{}}],
      "Status":{"Health":"OK"}})"});
  server.set("/redfish/v1/Chassis", {200, R"({"Members":[{"@odata.id":"/c/1"}]})"});
  server.set("/c/1", {200, R"({"Thermal":{"@odata.id":"/c/1/t"},"Power":{"@odata.id":"/c/1/p"}})"});
  server.set("/c/1/t", {200, R"({"Temperatures":[
      {"Name":"t-enabled","ReadingCelsius":41.5,"Status":{"State":"Enabled","Health":"OK"}},
      {"Name":"t-disabled","ReadingCelsius":30,"Status":{"State":"Disabled"}},
      {"Name":"t-absent","ReadingCelsius":30,"Status":{"State":"Absent"}},
      {"Name":"t-lower","ReadingCelsius":30,"Status":{"State":"enabled"}},
      {"Name":"t-nostate","ReadingCelsius":0},
      {"Name":"t-null","ReadingCelsius":null,"Status":{"State":"Enabled"}}],
    "Fans":[{"Name":"f1","Reading":5400.9,"Status":{"State":"Enabled","HealthRollup":"OK"}},
      {"Name":"f-off","Reading":100,"Status":{"State":"StandbyOffline"}},{"Name":"f-none"}]})"});
  server.set("/c/1/p", {200, R"({"PowerSupplies":[
      {"Name":"p-absent","Status":{"State":"Absent"},"PowerInputWatts":1},
      {"Name":"p-disabled","Status":{"State":"Disabled"},"PowerOutputWatts":450,"LineInputVoltage":230},
      {"Name":"p-in","PowerInputWatts":500.5,"PowerOutputWatts":450,"Status":{"Health":"OK"}},
      {"Name":"p-none"}]})"});

  BMCDevice d = pollBMC(RedfishTarget{server.hostPort(), "Redfish", "u", "p", "made-up"});
  auto json = EncodeJson(d);
  ASSERT_TRUE(json);
  EXPECT_EQ(
      *json,
      R"({"name":"made-up","type":"redfish","host":")" + server.hostPort() +
          R"(","status":"online","service_tag":"SN1","health":"Warning","cpu_model":"Xeon",)"
          R"("controllers":[{"name":"RAID.1","health":"Warning","state":"Enabled"},{"name":"Second","health":"OK"}],)"
          R"("volumes":[{"name":"VD0","raid_type":"RAID5","health":""}],)"
          R"("drives":[{"name":"d1","model":"ST4000","health":"OK","capacity_bytes":4000787030016,)"
          R"("failure_predicted":true,"life_left_percent":99},)"
          R"({"name":"d2","health":"","failure_predicted":false},{"name":"d3","health":"","failure_predicted":false}],)"
          R"("temps":[{"name":"t-enabled","reading_celsius":41.5,"health":"OK"},{"name":"t-nostate","reading_celsius":0}],)"
          R"("fans":[{"name":"f1","reading_rpm":5400,"health":"OK"}],)"
          R"("psus":[{"name":"p-disabled","health":"","input_watts":450,"line_input_voltage":230},)"
          R"({"name":"p-in","health":"OK","input_watts":500.5},{"name":"p-none","health":""}]})");
}

}  // namespace
}  // namespace karu
