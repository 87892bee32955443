#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/ticker.h"

namespace karu {
namespace {

using namespace std::chrono_literals;
using TP = Ticker::Clock::time_point;

TEST(Ticker, KeepsAtMostOnePendingTick) {
  TP t0{};
  Ticker t(10s, t0);
  // On time: waits for the tick.
  EXPECT_EQ(t.Next(t0 + 1s), t0 + 10s);
  // A cycle of 2.5 intervals started at 10s ends at 35s: one cycle at once, then back on the grid.
  EXPECT_EQ(t.Next(t0 + 35s), t0 + 35s);
  EXPECT_EQ(t.Next(t0 + 36s), t0 + 40s);
  // Exactly on a tick: due now.
  EXPECT_EQ(t.Next(t0 + 50s), t0 + 50s);
  EXPECT_EQ(t.Next(t0 + 50s), t0 + 60s);
}

TEST(Logger, WholeLinesFromManyThreads) {
  char path[] = "/tmp/karu-log-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::FILE* f = log::OpenAppend(path);
  ASSERT_NE(f, nullptr);
  log::SetTargets(false, f);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([i] {
      for (int k = 0; k < 200; ++k) log::Printf("thread {} line {}", i, k);
    });
  }
  for (auto& t : threads) t.join();
  log::Line("ends with newline\n");
  log::SetTargets(true, nullptr);
  std::fclose(f);

  std::ifstream in(path);
  std::string line;
  int n = 0;
  std::regex shape(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (thread \d line \d+|ends with newline))");
  while (std::getline(in, line)) {
    EXPECT_TRUE(std::regex_match(line, shape)) << line;
    ++n;
  }
  EXPECT_EQ(n, 801);
  unlink(path);
}

}  // namespace
}  // namespace karu
