// A posted agent body through everything the console does with it: the acceptance check, the
// summary, the dashboard pages and the JSON API.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/agent_body.h"
#include "console/api_json.h"
#include "console/dashboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace karu::console;
  std::string body(reinterpret_cast<const char*>(data), size);
  auto doc = ParseAgentBody(body);
  if (!doc) return 0;
  HostSummary s = Summarize(*doc);
  StoredHost host{s.hostname, 1'700'000'000'000, "127.0.0.1", body, 1};
  auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'100));
  (void)RenderIndex({host}, now);
  StoredUpdateReport report{1'700'000'000'000, "127.0.0.1", PendingUpdates(*doc), body};
  (void)RenderHostPage(host, {{1, s.cpuPercent, s.memPercent}, {2, 1, 2}}, {report}, now);
  (void)HostsJson({host});
  (void)HostJson(host, {}, {report});
  return 0;
}
