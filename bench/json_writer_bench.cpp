// Encoding a heartbeat of typical size: runs once per cycle, and in the footprint budget.
#include <benchmark/benchmark.h>

#include "report/heartbeat.h"

namespace {

karu::Heartbeat sample() {
  karu::Heartbeat hb;
  hb.hostname = "srv-01";
  hb.os = "windows";
  hb.osVersion = "Microsoft Windows Server 2022 Standard 10.0.20348.2340 Build 20348.2340";
  hb.agentVersion = "0.19.0";
  hb.localIP = "192.0.2.10";
  for (int i = 0; i < 40; ++i) {
    hb.metrics.push_back({"disk.used_bytes", 123456789.0 * i, {{"mount", "C:"}, {"fstype", "NTFS"}}});
  }
  return hb;
}

void BM_EncodeHeartbeat(benchmark::State& state) {
  auto hb = sample();
  for (auto _ : state) {
    auto s = karu::EncodeJson(hb);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_EncodeHeartbeat);

}  // namespace

BENCHMARK_MAIN();
