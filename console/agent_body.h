// Reading the bodies the agent posts. Everything here treats the body as untrusted: a body is
// accepted only as a JSON object of bounded nesting, and every later read checks the type of
// each value it takes, so a record with missing, extra or oddly typed keys renders as far as it
// can instead of failing.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace karu::console {

// Deeper bodies are refused: nothing the agent sends nests beyond a handful of levels, and a
// bound keeps every recursive walk over a stored body shallow.
inline constexpr int kMaxBodyDepth = 32;

// The body as a JSON object, or an error naming why it is not one ("not valid JSON", "not a
// JSON object", "nested deeper than 32 levels").
Result<nlohmann::json> ParseAgentBody(std::string_view body);

// The string at key, or "" when the key is absent or holds another type.
std::string StringAt(const nlohmann::json& obj, std::string_view key);
// The number at key, or nullopt when absent or not a number.
std::optional<double> NumberAt(const nlohmann::json& obj, std::string_view key);

struct DiskUse {
  std::string mount;
  std::string fstype;
  double percent = 0;
};

// What the host table shows, taken from one heartbeat.
struct HostSummary {
  std::string hostname;
  std::string os;
  std::string osVersion;
  std::string agentVersion;
  std::string hostType;
  std::string localIP;
  std::optional<double> cpuPercent;  // "cpu.percent"
  std::optional<double> memPercent;  // "mem.percent"
  std::vector<DiskUse> disks;        // one per "disk.percent", in metric order
};

HostSummary Summarize(const nlohmann::json& heartbeat);

// The number of entries of an update report's "updates" array; 0 when it has none.
int64_t PendingUpdates(const nlohmann::json& report);

}  // namespace karu::console
