#include "bmc/redfish_poller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "bmc/bmc_discovery.h"

namespace karu {
namespace {

using namespace std::chrono_literals;

// The first pass is published before start returns; a target that the search publishes later
// appears from a later pass on, while readers keep reading whole lists.
TEST(RedfishPoller, PublishesPassesAndPicksUpAutoTargets) {
  setAutoTargets({});
  std::atomic<int> passes{0};
  auto device = [](std::string name, std::string host) {
    BMCDevice d;
    d.name = std::move(name);
    d.host = std::move(host);
    return d;
  };
  auto pass = [&] {
    ++passes;
    std::vector<BMCDevice> out;
    for (const auto& t : getAutoTargets()) out.push_back(device(t.name, t.host));
    out.push_back(device("fixed", ""));
    return out;
  };
  RedfishPoller poller;
  poller.start(pass, 20ms);
  EXPECT_EQ(passes.load(), 1);
  ASSERT_EQ(poller.latest()->size(), 1u);

  std::jthread reader([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      auto list = poller.latest();
      EXPECT_TRUE(list->size() == 1 || list->size() == 2);
      EXPECT_EQ(list->back().name, "fixed");
    }
  });
  setAutoTargets({RedfishTarget{"10.0.0.5", "dell", "u", "p", "srv-iDRAC"}});
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (poller.latest()->size() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  reader.request_stop();
  reader.join();
  auto list = poller.latest();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].host, "10.0.0.5");
  EXPECT_GE(passes.load(), 2);
  setAutoTargets({});
}

// A pass longer than the interval is followed by one more pass at once, not by a backlog.
TEST(RedfishPoller, SlowPassesDoNotPileUp) {
  std::atomic<int> passes{0};
  RedfishPoller poller;
  poller.start(
      [&] {
        if (++passes > 1) std::this_thread::sleep_for(60ms);
        return std::vector<BMCDevice>{};
      },
      10ms);
  std::this_thread::sleep_for(250ms);
  int n = passes.load();
  // 250 ms hold at most one pass per 60 ms plus the first; catching up would exceed it.
  EXPECT_LE(n, 1 + 250 / 60 + 1);
  EXPECT_GE(n, 3);
}

}  // namespace
}  // namespace karu
