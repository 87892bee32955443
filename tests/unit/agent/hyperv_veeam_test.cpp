// The Hyper-V and Veeam collectors as the heartbeat shows them, fed by stand-in PowerShell.
#include "agent/hyperv_veeam.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/cycle_capture.h"
#include "support/fake_powershell.h"
#include "support/log_capture.h"

namespace karu {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::CycleCapture;
using test::FakePowerShell;
using test::LogCapture;

constexpr std::string_view kBase = R"({"hostname":"srv01","os":"windows","os_version":"","agent_version":"0.19.0","metrics":null)";

constexpr std::string_view kOneVM =
    R"([{"Name":"DC01","hypervisor_id":"6f1c2a9e-0d4b-4e7a-9c1e-2b3d4f5a6b7c","state":"Running","cpu_percent":3,)"
    R"("ram_assigned_bytes":4294967296,"ram_demand_bytes":2147483648,"uptime_seconds":86400.5,"vhd_total_bytes":0}])";

TEST(HyperV, HeartbeatFieldsAndLogLines) {
  struct Case {
    std::string name;
    std::string out;
    int status;
    bool missing;
    std::string vms;  // the heartbeat's text between metrics and its end
    std::vector<std::string> log;
  } cases[] = {
      {"one element; zero disk size left out", std::string(kOneVM), 0, false,
       R"(,"vms":[{"name":"DC01","hypervisor_id":"6f1c2a9e-0d4b-4e7a-9c1e-2b3d4f5a6b7c","state":"Running",)"
       R"("cpu_percent":3,"ram_assigned_bytes":4294967296,"ram_demand_bytes":2147483648,"uptime_seconds":86400.5}])",
       {"heartbeat OK (0 Metriken, 1 VMs, 0 Veeam-Jobs, 0/0 NAS, 0/0 Drucker, 0/0 Dienste)"}},
      {"several", "\r\n" R"([{"name":"a","vhd_total_bytes":1073741824,"unknown":{"x":1}},{"name":"b<&>","cpu_percent":0.25}])" "\r\n", 0, false,
       R"(,"vms":[{"name":"a","cpu_percent":0,"ram_assigned_bytes":0,"ram_demand_bytes":0,"uptime_seconds":0,"vhd_total_bytes":1073741824},)"
       R"({"name":"b\u003c\u0026\u003e","cpu_percent":0.25,"ram_assigned_bytes":0,"ram_demand_bytes":0,"uptime_seconds":0}])",
       {"heartbeat OK (0 Metriken, 2 VMs, 0 Veeam-Jobs, 0/0 NAS, 0/0 Drucker, 0/0 Dienste)"}},
      {"no machines", "[]\r\n", 0, false, "",
       {"heartbeat OK (0 Metriken, 0 VMs, 0 Veeam-Jobs, 0/0 NAS, 0/0 Drucker, 0/0 Dienste)"}},
      {"no output", "", 0, false, "", {"heartbeat OK (0 Metriken, 0 VMs, 0 Veeam-Jobs, 0/0 NAS, 0/0 Drucker, 0/0 Dienste)"}},
      {"garbage", "  Get-VM : not recognized\r\n", 0, false, "",
       {"hyperv parse error: parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: "
        "'G' (raw: Get-VM : not recognized)",
        "heartbeat OK (0 Metriken, 0 VMs, 0 Veeam-Jobs, 0/0 NAS, 0/0 Drucker, 0/0 Dienste)"}},
      {"negative memory", R"([{"name":"a","ram_assigned_bytes":-1}])", 0, false, "",
       {R"(hyperv parse error: [0].ram_assigned_bytes: number -1 is negative for an unsigned field (raw: [{"name":"a","ram_assigned_bytes":-1}]))",
        "heartbeat OK (0 Metriken, 0 VMs, 0 Veeam-Jobs, 0/0 NAS, 0/0 Drucker, 0/0 Dienste)"}},
      {"exit status 1", "[]", 1, false, "",
       {"hyperv collect error: exit status 1",
        "heartbeat OK (0 Metriken, 0 VMs, 0 Veeam-Jobs, 0/0 NAS, 0/0 Drucker, 0/0 Dienste)"}},
      {"program missing", "[]", 0, true, "",
       {"hyperv collect error: exec: \"powershell.exe\": executable file not found in PATH",
        "heartbeat OK (0 Metriken, 0 VMs, 0 Veeam-Jobs, 0/0 NAS, 0/0 Drucker, 0/0 Dienste)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePowerShell ps;
    ps.Answer(c.out, c.status);
    if (c.missing) {
      ps.Remove("powershell.exe");
      ::setenv("PATH", ps.Dir().c_str(), 1);
    }
    LogCapture log;
    CycleCapture cycle;
    Config cfg;
    cfg.modules.hyperv = true;
    EXPECT_EQ(cycle.Run(cfg), std::string(kBase) + c.vms + "}");
    EXPECT_EQ(log.Take(), c.log);
    if (!c.missing) {
      ASSERT_EQ(ps.Calls().size(), 1u);
      EXPECT_EQ(ps.Calls()[0][0], "powershell.exe");
      EXPECT_EQ(ps.Script(1), HyperVScript());
    }
  }
}

TEST(Veeam, RunsPwshAndReportsJobs) {
  FakePowerShell ps;
  ps.Answer(R"([{"name":"Backup DC","type":"Backup","last_state":"Failed","last_run_at":"2025-03-01T02:00:12.1234567+01:00",)"
            R"("next_run_at":"","last_message":"DC01 [Failed]: disk full","enabled":true},)"
            R"({"name":"Copy","type":"BackupCopy","last_state":"None","last_run_at":"","next_run_at":"2025-03-02T02:00:00.0000000+01:00","last_message":"","enabled":false}])");
  LogCapture log;
  CycleCapture cycle;
  Config cfg;
  cfg.modules.veeam = true;
  EXPECT_EQ(cycle.Run(cfg),
            std::string(kBase) +
                R"(,"veeam_jobs":[{"name":"Backup DC","type":"Backup","last_state":"Failed","last_run_at":"2025-03-01T02:00:12.1234567+01:00",)"
                R"("last_message":"DC01 [Failed]: disk full","enabled":true},)"
                R"({"name":"Copy","type":"BackupCopy","last_state":"None","next_run_at":"2025-03-02T02:00:00.0000000+01:00","enabled":false}]})");
  EXPECT_THAT(log.Take(), ElementsAre("heartbeat OK (0 Metriken, 0 VMs, 2 Veeam-Jobs, 0/0 NAS, 0/0 Drucker, 0/0 Dienste)"));
  ASSERT_EQ(ps.Calls().size(), 1u);
  EXPECT_EQ(ps.Calls()[0][0], "pwsh.exe");
  EXPECT_EQ(ps.Script(1), VeeamScript());
}

TEST(Veeam, WithoutPowerShell7EveryCycleLogsTheError) {
  FakePowerShell ps;  // powershell.exe stays; only PowerShell 7 is missing
  ps.Remove("pwsh.exe");
  ::setenv("PATH", ps.Dir().c_str(), 1);
  LogCapture log;
  CycleCapture cycle;
  Config cfg;
  cfg.modules.veeam = true;
  cycle.Run(cfg);
  cycle.Run(cfg);
  EXPECT_THAT(log.Take(), ElementsAre("veeam collect error: exec: \"pwsh.exe\": executable file not found in PATH",
                                       "heartbeat OK (0 Metriken, 0 VMs, 0 Veeam-Jobs, 0/0 NAS, 0/0 Drucker, 0/0 Dienste)",
                                       "veeam collect error: exec: \"pwsh.exe\": executable file not found in PATH",
                                       "heartbeat OK (0 Metriken, 0 VMs, 0 Veeam-Jobs, 0/0 NAS, 0/0 Drucker, 0/0 Dienste)"));
  EXPECT_THAT(ps.Calls(), IsEmpty());
}

TEST(HyperVVeeam, ModulesOffRunNothing) {
  FakePowerShell ps;
  ps.Answer(std::string(kOneVM));
  CycleCapture cycle;
  LogCapture log;
  EXPECT_EQ(cycle.Run(Config{}), std::string(kBase) + "}");
  EXPECT_THAT(ps.Calls(), IsEmpty());
}

}  // namespace
}  // namespace karu
