// The agent binary with every PowerShell collector on: one heartbeat to a local server, fed by
// stand-in PowerShell programs.

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "support/fake_powershell.h"
#include "support/http_server.h"
#include "support/process.h"

namespace karu {
namespace {

using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(WindowsInventory, OneHeartbeatCarriesEveryCollectorInKeyOrder) {
  test::TempDir dir;

  test::FakePowerShell ps;
  ps.AnswerCall(1, R"([{"name":"DC01","state":"Running","ram_assigned_bytes":1024}])");
  ps.AnswerCall(2, R"([{"name":"Backup","last_state":"Success","enabled":true}])");
  ps.AnswerCall(3, R"({"printers":[{"Name":"HP","PortName":"IP1","Shared":true}],"ports":[{"Name":"IP1","PrinterHostAddress":"127.0.0.1"}]})");
  ps.AnswerCall(4, R"([{"Name":"Spooler","Status":1,"DisplayName":"Druckwarteschlange"}])");
  ps.AnswerCall(5, R"({"available":2,"important":0,"last_check":""})");
  test::TestHttpServer server;
  server.Handle([](const httplib::Request&, httplib::Response& res) { res.status = 200; });
  std::string cfg = dir.Write("agent.yml", "server_url: " + server.url() +
                                               "\ntoken: t\nmodules:\n  hyperv: true\n  veeam: true\n"
                                               "  printserver: true\n  services:\n    - name: Drucker\n      service: spooler\n");

  auto run = test::Run({KARU_AGENT_BINARY, "-config", cfg, "-once"});
  EXPECT_EQ(run.status, 0) << run.err;

  auto calls = ps.Calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0][0], "powershell.exe");
  EXPECT_EQ(calls[1][0], "pwsh.exe");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/agent/heartbeat");
  EXPECT_THAT(requests[0].body,
              HasSubstr(R"(,"vms":[{"name":"DC01","state":"Running","cpu_percent":0,"ram_assigned_bytes":1024,"ram_demand_bytes":0,"uptime_seconds":0}],)"
                        R"("veeam_jobs":[{"name":"Backup","last_state":"Success","enabled":true}],)"
                        R"("printers":[{"name":"HP","host":"127.0.0.1","status":"online","shared":true}],)"
                        R"("services":[{"name":"Drucker","service":"spooler","status":"stopped","display_name":"Druckwarteschlange"}],)"
                        R"("update_status":{"available":2,"important":0}})"));
  const std::string& log = run.err;
  EXPECT_THAT(log, HasSubstr(" Windows Updates: 2 verfügbar (0 wichtig)\n"));
  EXPECT_THAT(log, ContainsRegex(R"( heartbeat OK \([0-9]+ Metriken, 1 VMs, 1 Veeam-Jobs, 0/0 NAS, 1/1 Drucker, 0/1 Dienste\))"));
}

}  // namespace
}  // namespace karu
