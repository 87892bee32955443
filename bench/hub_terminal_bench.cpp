// Terminal figures through the whole road: shell -> PTY -> session queue -> WebSocket -> a local
// test hub. Throughput of 200 MB of output, and the echo latency of one keystroke.
#include <algorithm>
#include <chrono>
#include <thread>

#include <benchmark/benchmark.h>

#include "base/log.h"
#include "hub/session.h"
#include "test_hub.h"

namespace karu {
namespace {

using Clock = std::chrono::steady_clock;

struct Connected {
  explicit Connected(const std::string& shell) {
    log::SetTargets(false, nullptr);
    cfg.modules.rmm.enabled = true;
    cfg.modules.rmm.hubUrl = hub.URL();
    cfg.modules.rmm.shell = shell;
    agent = std::jthread([this](std::stop_token st) { runRMM(st, cfg); });
    conn = hub.Accept();
  }
  ~Connected() {
    conn.reset();
    agent.request_stop();
    agent.join();
    log::SetTargets(true, nullptr);
  }
  testhub::TestHub hub;
  Config cfg;
  std::jthread agent;
  std::shared_ptr<testhub::HubConn> conn;
};

void BM_TerminalThroughput(benchmark::State& state) {
  constexpr long kBytes = 200L * 1000 * 1000;
  Connected c("/bin/sh -c \"head -c " + std::to_string(kBytes) + " /dev/zero\"");
  if (!c.conn) {
    state.SkipWithError("no connection");
    return;
  }
  uint32_t id = 0;
  long total = 0;
  for (auto _ : state) {
    ++id;
    c.conn->Send({id, FrameType::FrameOpenTerminal, {0, 80, 0, 24}});
    while (auto f = c.conn->Next(std::chrono::seconds(30))) {
      if (f->Type == FrameType::FrameData) total += static_cast<long>(f->Payload.size());
      if (f->Type == FrameType::FrameClose) break;
    }
  }
  state.SetBytesProcessed(total);
  state.counters["MB"] = static_cast<double>(total) / 1e6;
}
BENCHMARK(BM_TerminalThroughput)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_KeystrokeEcho(benchmark::State& state) {
  // Raw mode without the terminal's own echo: the byte makes the whole trip through cat.
  Connected c("/bin/sh -c \"stty raw -echo; exec cat\"");
  if (!c.conn) {
    state.SkipWithError("no connection");
    return;
  }
  c.conn->Send({1, FrameType::FrameOpenTerminal, {0, 80, 0, 24}});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let stty run first
  std::vector<double> micros;
  for (auto _ : state) {
    auto t0 = Clock::now();
    c.conn->Send({1, FrameType::FrameData, {'a'}});
    auto echo = c.conn->NextWhere([](const Frame& f) { return f.Type == FrameType::FrameData; });
    if (!echo) {
      state.SkipWithError("no echo");
      return;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
BENCHMARK(BM_KeystrokeEcho)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace karu

BENCHMARK_MAIN();
