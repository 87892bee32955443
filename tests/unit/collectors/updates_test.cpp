#include "collectors/updates.h"


#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <httplib.h>
#include <gtest/gtest.h>

#include "support/cycle_capture.h"
#include "support/fake_powershell.h"
#include "support/http_server.h"
#include "support/process.h"
#include "support/log_capture.h"

namespace karu {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using test::CycleCapture;
using test::FakePowerShell;
using test::LogCapture;

// A cycle with the real update collectors; the detailed report is pushed into `pushed`.
struct UpdateCycle : CycleCapture {
  UpdateCycle() {
    deps.updates = DefaultCycleDeps().updates;
    deps.pushUpdates = [this](const Config&, const std::vector<UpdateDetail>& list) -> Status {
      pushed.push_back(EncodeJson(list).value_or("encode failed"));
      return {};
    };
  }
  std::vector<std::string> pushed;
};

TEST(UpdateSummary, FailedSearchIsCachedWithoutLogLine) {
  FakePowerShell ps;
  ps.Answer("{\"available\":-1,\"important\":0,\"last_check\":\"\"}\r\n");
  LogCapture log;
  UpdateCycle cycle;
  Config cfg;
  std::string body = cycle.Run(cfg);
  EXPECT_THAT(body, HasSubstr(R"(,"update_status":{"available":-1,"important":0}})"));
  body = cycle.Run(cfg);  // within six hours: from cache
  EXPECT_THAT(body, HasSubstr(R"(,"update_status":{"available":-1,"important":0}})"));
  EXPECT_EQ(ps.Calls().size(), 1u);
  EXPECT_EQ(ps.Script(1), UpdateSummaryScript());
  EXPECT_THAT(log.Take(), ElementsAre("heartbeat OK (0 Metriken, 0 VMs, 0 Veeam-Jobs, 0/0 NAS, 0/0 Drucker, 0/0 Dienste)",
                                       "heartbeat OK (0 Metriken, 0 VMs, 0 Veeam-Jobs, 0/0 NAS, 0/0 Drucker, 0/0 Dienste)"));
}

TEST(UpdateSummary, PendingUpdatesAreLogged) {
  FakePowerShell ps;
  ps.Answer(R"({"available":3,"important":1,"last_check":"2025-03-01T06:00:05.1234567+01:00"})");
  LogCapture log;
  UpdateCycle cycle;
  EXPECT_THAT(cycle.Run(Config{}),
              HasSubstr(R"(,"update_status":{"available":3,"important":1,"last_check":"2025-03-01T06:00:05.1234567+01:00"}})"));
  EXPECT_THAT(log.Take(), ElementsAre("Windows Updates: 3 verfügbar (1 wichtig)",
                                       "heartbeat OK (0 Metriken, 0 VMs, 0 Veeam-Jobs, 0/0 NAS, 0/0 Drucker, 0/0 Dienste)"));
}

TEST(UpdateSummary, FailuresAreRetriedEveryCycle) {
  struct Case {
    std::string out;
    int status;
    std::vector<std::string> log;
  } cases[] = {
      {"", 0, {}},
      {"", 1, {"updates collect error: exit status 1"}},
      {R"({"available":2.5})", 0, {R"(updates parse error: available: number 2.5 is fractional for an integer field (raw: {"available":2.5}))"}},
      {"[" + std::string(300, '1'), 0,
       {"updates parse error: parse error at line 1, column 302: syntax error while parsing array - unexpected end of input; "
        "expected ']' (raw: [" + std::string(199, '1') + ")"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    FakePowerShell ps;
    ps.Answer(c.out, c.status);
    LogCapture log;
    UpdateCycle cycle;
    EXPECT_THAT(cycle.Run(Config{}), ::testing::Not(HasSubstr("update_status")));
    EXPECT_THAT(cycle.Run(Config{}), ::testing::Not(HasSubstr("update_status")));
    EXPECT_EQ(ps.Calls().size(), 2u);
    std::vector<std::string> want;
    for (int i = 0; i < 2; ++i) {
      want.insert(want.end(), c.log.begin(), c.log.end());
      want.push_back("heartbeat OK (0 Metriken, 0 VMs, 0 Veeam-Jobs, 0/0 NAS, 0/0 Drucker, 0/0 Dienste)");
    }
    EXPECT_EQ(log.Take(), want);
  }
}

TEST(DetailedUpdates, EmptyListIsPushedAndSizesOmittedWhenZero) {
  FakePowerShell ps;
  ps.AnswerCall(1, R"({"available":0,"important":0})");
  ps.AnswerCall(2, "[]\r\n");
  LogCapture log;
  UpdateCycle cycle;
  cycle.state.startTime -= std::chrono::minutes(6);  // the first report is due five minutes after start
  cycle.Run(Config{});
  EXPECT_THAT(cycle.pushed, ElementsAre("[]"));
  EXPECT_EQ(ps.Script(2), UpdateDetailScript());
  EXPECT_THAT(log.Take(), ElementsAre("detailed updates pushed: 0 KBs",
                                       "heartbeat OK (0 Metriken, 0 VMs, 0 Veeam-Jobs, 0/0 NAS, 0/0 Drucker, 0/0 Dienste)"));

  ps.Answer(R"([{"kb_id":"KB5034441","title":"Sicherheitsupdate für Windows","classification":"Sicherheitsupdates",)"
            R"("severity":"Critical","size_mb":1,"reboot_required":true},)"
            R"({"kb_id":"UID:3f1c0a2e-1111-2222-3333-444455556666","title":"Intel Display","classification":"Drivers","severity":"","size_mb":0,"reboot_required":false}])");
  auto list = collectDetailedUpdates();
  ASSERT_TRUE(list);
  EXPECT_EQ(*EncodeJson(*list),
            R"([{"kb_id":"KB5034441","title":"Sicherheitsupdate für Windows","classification":"Sicherheitsupdates",)"
            R"("severity":"Critical","size_mb":1,"reboot_required":true},)"
            R"({"kb_id":"UID:3f1c0a2e-1111-2222-3333-444455556666","title":"Intel Display","classification":"Drivers","reboot_required":false}])");
}

TEST(DetailedUpdates, FailuresReturnNoList) {
  FakePowerShell ps;
  LogCapture log;
  ps.Answer("", 1);
  EXPECT_FALSE(collectDetailedUpdates());
  ps.Answer(R"([{"kb_id":"KB1","size_mb":-2}])" + std::string(500, ' ') + "x");
  EXPECT_FALSE(collectDetailedUpdates());
  auto lines = log.Take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "detailed updates collect error: exit status 1");
  EXPECT_THAT(lines[1], HasSubstr("detailed updates parse error: parse error at line 1, column "));
  EXPECT_THAT(lines[1], ::testing::EndsWith(R"((raw: [{"kb_id":"KB1","size_mb":-2}])" + std::string(400 - 30, ' ') + ")"));
}

// The push-updates command: the agent binary copied beside its own agent.yml, since it reads
// no flags and finds its configuration through its own path.
class PushUpdates : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(KARU_AGENT_BINARY, std::filesystem::path(dir_.path()) / "karu-monitor-agent");
  }

  // Exit status and standard error lines without their time stamps.
  std::pair<int, std::vector<std::string>> run() {
    auto r = test::Run({dir_.path() + "/karu-monitor-agent", "push-updates"});
    std::vector<std::string> lines;
    std::istringstream in(r.err);
    for (std::string line; std::getline(in, line);) lines.push_back(line.size() >= 20 ? line.substr(20) : line);
    return {r.status, lines};
  }

  test::TempDir dir_;
};

TEST_F(PushUpdates, ExitStatuses) {
  constexpr std::string_view kTwo =
      R"([{"kb_id":"KB1","title":"A","size_mb":0,"reboot_required":false},{"kb_id":"KB2","title":"B","size_mb":3,"reboot_required":true}])";
  struct Case {
    std::string name;
    std::string out;
    int psStatus;
    int httpStatus;
    std::string httpBody;
    int want;
    std::vector<std::string> log;
    std::string updates;  // the posted "updates" array, empty when nothing is posted
  } cases[] = {
      {"accepted", std::string(kTwo), 0, 200, "", 0, {"pushed 2 update entries"},
       R"([{"kb_id":"KB1","title":"A","reboot_required":false},{"kb_id":"KB2","title":"B","size_mb":3,"reboot_required":true}])"},
      {"nothing pending", "[]", 0, 204, "", 0, {"pushed 0 update entries"}, "[]"},
      {"rejected", "", 0, 500, "boom\n", 1, {"push error: HTTP 500: boom"}, "[]"},
      {"PowerShell failed", "", 1, 200, "", 1,
       {"detailed updates collect error: exit status 1", "no details collected (PowerShell error?)"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePowerShell ps;
    ps.Answer(c.out, c.psStatus);
    test::TestHttpServer server;
    server.Handle([&](const httplib::Request&, httplib::Response& res) {
      res.status = c.httpStatus;
      if (!c.httpBody.empty()) res.set_content(c.httpBody, "text/plain");
    });
    dir_.Write("agent.yml", "server_url: " + server.url() + "\ntoken: geheim\n");
    auto [status, log] = run();
    EXPECT_EQ(status, c.want);
    EXPECT_EQ(log, c.log);
    auto requests = server.Requests();
    if (c.updates.empty()) {
      EXPECT_THAT(requests, IsEmpty());
      continue;
    }
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/agent/updates");
    EXPECT_EQ(requests[0].headers.at("Authorization"), "Bearer geheim");
    EXPECT_THAT(requests[0].body, ::testing::MatchesRegex(R"(\{"scanned_at":"[-0-9T:+Z]+","updates":.*\})"));
    EXPECT_THAT(requests[0].body, ::testing::EndsWith(",\"updates\":" + c.updates + "}"));
  }
}

TEST_F(PushUpdates, ConfigWithoutToken) {
  FakePowerShell ps;
  dir_.Write("agent.yml", "server_url: http://127.0.0.1:9\n");
  auto [status, log] = run();
  EXPECT_EQ(status, 1);
  EXPECT_THAT(log, ElementsAre("config: server_url und token in " + dir_.path() + "/agent.yml erforderlich"));
  EXPECT_THAT(ps.Calls(), IsEmpty());
}

}  // namespace
}  // namespace karu
