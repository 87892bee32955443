#include "collectors/services.h"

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
using Clock = std::chrono::steady_clock;

std::string show(const std::vector<ServiceConfig>& list) {
  std::string s;
  for (const auto& e : list) s += (s.empty() ? "" : ", ") + e.name + "=" + e.service;
  return s;
}

TEST(Services, WatchListMerge) {
  struct Case {
    std::string name;
    std::vector<ServiceConfig> detected, configured;
    std::string want;
  } cases[] = {
      {"nothing", {}, {}, ""},
      {"configured only, in order", {}, {{"Spooler", "spooler"}, {"W32", "W32Time"}}, "Spooler=spooler, W32=W32Time"},
      {"detected first, then configured",
       {{"SQL Server (MSSQLSERVER)", "MSSQLSERVER"}},
       {{"Druck", "Spooler"}},
       "SQL Server (MSSQLSERVER)=MSSQLSERVER, Druck=Spooler"},
      {"configured entry of a detected service is dropped, ignoring case",
       {{"SQL Server (MSSQLSERVER)", "MSSQLSERVER"}},
       {{"Mein SQL", "mssqlserver"}, {"Druck", "Spooler"}},
       "SQL Server (MSSQLSERVER)=MSSQLSERVER, Druck=Spooler"},
      {"configured twice stays twice", {}, {{"A", "Spooler"}, {"B", "spooler"}}, "A=Spooler, B=spooler"},
      {"detected duplicates stay", {{"X", "DNS"}, {"Y", "DNS"}}, {{"Z", "dns"}}, "X=DNS, Y=DNS"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(MergeWatchList(c.detected, c.configured)), c.want) << c.name;
}

TEST(Services, StatusScriptQuotesNamesLiterally) {
  std::string script = ServiceStatusScript({{"a", "O'Brien's"}, {"b", "SQL*"}, {"c", "x\xE2\x80\x99y"}});
  EXPECT_NE(script.find("$names = @('O''Brien''s','SQL*','x\xE2\x80\x99\xE2\x80\x99y'); "), std::string::npos) << script;
  EXPECT_NE(script.find("Get-Service -Name $n -ErrorAction SilentlyContinue"), std::string::npos);
  EXPECT_NE(script.find("[pscustomobject]@{ Name = $s.Name; Status = [int]$s.Status; DisplayName = $s.DisplayName }"),
            std::string::npos);
}

TEST(Services, StatesAndMissingServices) {
  FakePowerShell ps;
  // The system spells names its own way; a wildcard brought two; Paused is 7.
  ps.Answer(R"([{"Name":"Spooler","Status":4,"DisplayName":"Druckwarteschlange"},)"
            R"({"Name":"W32Time","Status":1,"DisplayName":"Windows-Zeitgeber"},)"
            R"({"Name":"wuauserv","Status":7,"DisplayName":"Windows Update"},)"
            R"({"Name":"SQLWriter","Status":2,"DisplayName":"SQL Writer"},{"Name":"SQLBrowser","Status":3,"DisplayName":"SQL Browser"}])");
  LogCapture log;
  CycleCapture cycle;
  Config cfg;
  cfg.modules.services = {{"Drucker", "spooler"}, {"Zeit", "W32Time"}, {"Fehlt", "NoSuch'Svc"},
                          {"Update", "wuauserv"}, {"Writer", "sqlwriter"}, {"Browser", "SQLBrowser"}, {"Drucker 2", "SPOOLER"}};
  std::string body = cycle.Run(cfg);
  EXPECT_NE(body.find(R"(,"services":[{"name":"Drucker","service":"spooler","status":"running","display_name":"Druckwarteschlange"},)"
                      R"({"name":"Zeit","service":"W32Time","status":"stopped","display_name":"Windows-Zeitgeber"},)"
                      R"({"name":"Update","service":"wuauserv","status":"unknown","display_name":"Windows Update"},)"
                      R"({"name":"Writer","service":"sqlwriter","status":"start_pending","display_name":"SQL Writer"},)"
                      R"({"name":"Browser","service":"SQLBrowser","status":"stop_pending","display_name":"SQL Browser"},)"
                      R"({"name":"Drucker 2","service":"SPOOLER","status":"running","display_name":"Druckwarteschlange"}]})"),
            std::string::npos)
      << body;
  EXPECT_THAT(log.Take(), ElementsAre("services: Fehlt (NoSuch'Svc) nicht installiert, skip",
                                       "heartbeat OK (0 Metriken, 0 VMs, 0 Veeam-Jobs, 0/0 NAS, 0/0 Drucker, 2/6 Dienste)"));
  ASSERT_EQ(ps.Calls().size(), 1u);
  EXPECT_NE(ps.Script(1).find("$names = @('spooler','W32Time','NoSuch''Svc','wuauserv','sqlwriter','SQLBrowser','SPOOLER'); "),
            std::string::npos);
}

TEST(Services, FailuresLeaveNoServices) {
  struct Case {
    std::string name, out;
    int status;
    std::vector<std::string> log;
  } cases[] = {
      {"none installed", "[]", 0, {}},
      {"no output", "\r\n", 0, {}},
      {"exit status", "", 1, {"services collect error: exit status 1"}},
      {"garbage", std::string(300, 'x'), 0,
       {"services parse error: parse error at line 1, column 1: syntax error while parsing value - invalid literal; "
        "last read: 'x' (raw: " + std::string(200, 'x') + ")"}},
      {"status as text", R"([{"Name":"Spooler","Status":"Running"}])", 0,
       {R"(services parse error: [0].Status: expected integer, got string (raw: [{"Name":"Spooler","Status":"Running"}]))"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePowerShell ps;
    ps.Answer(c.out, c.status);
    LogCapture log;
    ServiceDetectionCache cache;
    EXPECT_FALSE(collectServices({{"A", "Spooler"}, {"B", "W32Time"}}, false, cache, Clock::now()));
    EXPECT_EQ(log.Take(), c.log);
  }
}

TEST(Services, DetectionIsCachedForThirtyMinutes) {
  FakePowerShell ps;
  ps.AnswerCall(1, R"j([{"name":"SQL Server (MSSQLSERVER)","service":"MSSQLSERVER"},{"name":"DNS Server","service":"DNS"}])j");
  ps.Answer(R"j([{"Name":"MSSQLSERVER","Status":4,"DisplayName":"SQL Server (MSSQLSERVER)"}])j");
  ps.AnswerCall(4, R"([{"name":"DNS Server","service":"DNS"}])");
  LogCapture log;
  ServiceDetectionCache cache;
  auto t0 = Clock::now();
  const std::vector<ServiceConfig> configured = {{"Mein SQL", "mssqlserver"}};

  auto first = collectServices(configured, true, cache, t0);  // calls 1 (detect) and 2 (status)
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 1u);
  EXPECT_EQ((*first)[0].name, "SQL Server (MSSQLSERVER)");
  EXPECT_EQ((*first)[0].service, "MSSQLSERVER");
  collectServices(configured, true, cache, t0 + std::chrono::minutes(29));  // call 3 (status only)
  // Calls 4 (detect) and 5; the configured name comes back once its service is no longer detected.
  auto third = collectServices(configured, true, cache, t0 + std::chrono::minutes(31));
  ASSERT_TRUE(third);
  ASSERT_EQ(third->size(), 1u);
  EXPECT_EQ((*third)[0].name, "Mein SQL");

  auto calls = ps.Calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(ps.Script(1), ServiceDetectionScript());
  EXPECT_NE(ps.Script(2).find("$names = @('MSSQLSERVER','DNS'); "), std::string::npos);
  EXPECT_NE(ps.Script(3).find("$names = @('MSSQLSERVER','DNS'); "), std::string::npos);
  EXPECT_EQ(ps.Script(4), ServiceDetectionScript());
  EXPECT_NE(ps.Script(5).find("$names = @('DNS','mssqlserver'); "), std::string::npos);
  EXPECT_THAT(log.Take(), ElementsAre("Services Auto-Detect: 2 Dienste gefunden", "  SQL Server (MSSQLSERVER) (MSSQLSERVER)",
                                       "  DNS Server (DNS)", "services: DNS Server (DNS) nicht installiert, skip",
                                       "services: DNS Server (DNS) nicht installiert, skip",
                                       "Services Auto-Detect: 1 Dienste gefunden", "  DNS Server (DNS)",
                                       "services: DNS Server (DNS) nicht installiert, skip"));
}

TEST(Services, NothingDetectedDetectsEveryCycleAndRunsNoStatusScript) {
  FakePowerShell ps;
  ps.Answer("[]");
  LogCapture log;
  CycleCapture cycle;
  Config cfg;
  cfg.modules.autoDetectServices = true;
  cycle.Run(cfg);
  std::string body = cycle.Run(cfg);
  EXPECT_EQ(body.find("services"), std::string::npos);
  ASSERT_EQ(ps.Calls().size(), 2u);
  EXPECT_EQ(ps.Script(1), ServiceDetectionScript());
  EXPECT_EQ(ps.Script(2), ServiceDetectionScript());
}

TEST(Services, DetectionFailuresKeepTheConfiguredServices) {
  struct Case {
    std::string out;
    int status;
    std::string line;
  } cases[] = {
      {"", 1, "services auto-detect error: exit status 1"},
      {R"([{"name":1}])", 0, "services auto-detect parse error: [0].name: expected string, got number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    FakePowerShell ps;
    ps.AnswerCall(1, c.out, c.status);
    ps.Answer(R"([{"Name":"Spooler","Status":4,"DisplayName":"Druckwarteschlange"}])");
    LogCapture log;
    ServiceDetectionCache cache;
    auto got = collectServices({{"Druck", "Spooler"}}, true, cache, Clock::now());
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ((*got)[0].name, "Druck");
    EXPECT_THAT(log.Take(), ElementsAre(c.line));
    EXPECT_FALSE(cache.lastDetection);
  }
}

}  // namespace
}  // namespace karu
