#include <gtest/gtest.h>

#include "agent/heartbeat.h"
#include "support/log_capture.h"

namespace karu {
namespace {

using namespace std::chrono_literals;
using TP = std::chrono::steady_clock::time_point;

// Scripted update collectors: each call takes the next outcome.
class FakeUpdates : public UpdateCollectors {
 public:
  std::vector<std::optional<UpdateStatus>> statuses;
  std::vector<std::optional<std::vector<UpdateDetail>>> details;
  int statusCalls = 0, detailCalls = 0;

  std::optional<UpdateStatus> collectUpdateStatus() override {
    auto r = statusCalls < int(statuses.size()) ? statuses[statusCalls] : std::nullopt;
    ++statusCalls;
    return r;
  }
  std::optional<std::vector<UpdateDetail>> collectDetailedUpdates() override {
    auto r = detailCalls < int(details.size()) ? details[detailCalls] : std::nullopt;
    ++detailCalls;
    return r;
  }
};

struct Harness {
  Config cfg;
  FakeUpdates updates;
  CycleState state;
  CycleDeps deps;
  TP now{};
  int hour = 10;
  std::vector<Heartbeat> sent;
  std::vector<size_t> pushed;
  bool pushOK = true, sendOK = true;

  Harness() {
    cfg.serverUrl = "http://x";
    cfg.token = "t";
    state.startTime = now;
    deps.collect = [] {
      Heartbeat hb;
      hb.metrics = {{"cpu.percent", 1, {}}};
      return hb;
    };
    deps.updates = &updates;
    deps.send = [this](const Config&, const Heartbeat& hb) -> Status {
      sent.push_back(hb);
      if (!sendOK) return Fail("HTTP 500: boom\n");
      return {};
    };
    deps.pushUpdates = [this](const Config&, const std::vector<UpdateDetail>& u) -> Status {
      pushed.push_back(u.size());
      if (!pushOK) return Fail("HTTP 503: busy");
      return {};
    };
    deps.now = [this] { return now; };
    deps.localHour = [this] { return hour; };
  }
  void cycle() { runCycle(cfg, false, state, deps); }
};

TEST(HeartbeatCycle, UpdateSummaryCadence) {
  test::LogCapture logs;
  Harness h;
  h.updates.statuses = {std::nullopt, UpdateStatus{3, 1, "2025-03-01"}, UpdateStatus{-1, 0, ""}};

  h.cycle();  // first cycle: collected, fails -> no update_status, retried next cycle
  EXPECT_EQ(h.updates.statusCalls, 1);
  EXPECT_FALSE(h.sent.back().updateStatus);

  h.now += 60s;
  h.cycle();  // succeeds: cached and logged
  EXPECT_EQ(h.updates.statusCalls, 2);
  ASSERT_TRUE(h.sent.back().updateStatus);
  EXPECT_EQ(h.sent.back().updateStatus->available, 3);

  h.now += 6h;  // exactly six hours: not yet
  h.cycle();
  EXPECT_EQ(h.updates.statusCalls, 2);
  EXPECT_EQ(h.sent.back().updateStatus->available, 3);

  h.now += 1s;
  h.cycle();  // -1 counts as a successful check, cached without the "Windows Updates" line
  EXPECT_EQ(h.updates.statusCalls, 3);
  EXPECT_EQ(h.sent.back().updateStatus->available, -1);

  auto lines = logs.Take();
  int updateLines = 0;
  for (const auto& l : lines) updateLines += l.starts_with("Windows Updates:");
  EXPECT_EQ(updateLines, 1);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Windows Updates: 3 verfügbar (1 wichtig)"), lines.end());
}

TEST(HeartbeatCycle, DetailedReportCadence) {
  test::LogCapture logs;
  Harness h;
  h.updates.statuses = {UpdateStatus{}};
  std::vector<UpdateDetail> two(2);
  h.updates.details = {std::nullopt, two, two, std::vector<UpdateDetail>{}, two};

  struct Step {
    std::chrono::seconds advance;
    int hour;
    bool pushOK;
    int wantDetailCalls;  // cumulative
    std::vector<size_t> wantPushed;
    const char* wantLine;  // a line the step logs, or ""
  } steps[] = {
      {0s, 10, true, 0, {}, ""},                 // first cycle: not due
      {300s, 10, true, 0, {}, ""},               // exactly 5 min: not due
      {1s, 10, true, 1, {}, ""},                 // due; collector fails: stays due
      {60s, 10, false, 2, {2}, "detailed updates push error: HTTP 503: busy"},
      {60s, 10, true, 3, {2, 2}, "detailed updates pushed: 2 KBs"},
      {23h, 10, true, 3, {2, 2}, ""},            // exactly 23 h: not due
      {1s, 5, true, 3, {2, 2}, ""},              // past 23 h but before 06:00
      {1h, 6, true, 4, {2, 2, 0}, "detailed updates pushed: 0 KBs"},  // empty list is pushed
      {1h, 7, true, 4, {2, 2, 0}, ""},           // next report a day later
  };
  int i = 0;
  for (const auto& s : steps) {
    h.now += s.advance;
    h.hour = s.hour;
    h.pushOK = s.pushOK;
    h.cycle();
    EXPECT_EQ(h.updates.detailCalls, s.wantDetailCalls) << "step " << i;
    EXPECT_EQ(h.pushed, s.wantPushed) << "step " << i;
    auto lines = logs.Take();
    if (*s.wantLine) EXPECT_NE(std::find(lines.begin(), lines.end(), s.wantLine), lines.end()) << "step " << i;
    ++i;
  }
}

TEST(HeartbeatCycle, SendFailureLogsAndKeepsReportRecorded) {
  test::LogCapture logs;
  Harness h;
  h.cfg.hostType = "vm";
  h.updates.details = {std::vector<UpdateDetail>(1)};
  h.now += 301s;
  h.sendOK = false;
  h.cycle();
  auto lines = logs.Take();
  EXPECT_EQ(h.sent.back().hostType, "vm");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "detailed updates pushed: 1 KBs");
  EXPECT_EQ(lines[1], "send error: HTTP 500: boom");  // the body's line break ends the line
  h.now += 60s;
  h.sendOK = true;
  h.cycle();
  EXPECT_EQ(h.pushed.size(), 1u);
  lines = logs.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "heartbeat OK (1 Metriken, 0 VMs, 0 Veeam-Jobs, 0/0 NAS, 0/0 Drucker, 0/0 Dienste)");
}

}  // namespace
}  // namespace karu
