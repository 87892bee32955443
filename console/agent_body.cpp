#include "console/agent_body.h"

#include <cmath>

namespace karu::console {
namespace {

// The deepest nesting of arrays and objects outside strings. Scanning first keeps the parser
// from building (and later walking) a pathological tree at all.
int nestingDepth(std::string_view s) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"')
      inString = true;
    else if (c == '{' || c == '[')
      deepest = std::max(deepest, ++depth);
    else if (c == '}' || c == ']')
      --depth;
  }
  return deepest;
}

}  // namespace

Result<nlohmann::json> ParseAgentBody(std::string_view body) {
  if (nestingDepth(body) > kMaxBodyDepth) {
    return Fail("nested deeper than " + std::to_string(kMaxBodyDepth) + " levels");
  }
  auto doc = nlohmann::json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return Fail("not valid JSON");
  if (!doc.is_object()) return Fail("not a JSON object");
  return doc;
}

std::string StringAt(const nlohmann::json& obj, std::string_view key) {
  if (!obj.is_object()) return "";
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

std::optional<double> NumberAt(const nlohmann::json& obj, std::string_view key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  double v = it->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

HostSummary Summarize(const nlohmann::json& hb) {
  HostSummary s;
  s.hostname = StringAt(hb, "hostname");
  s.os = StringAt(hb, "os");
  s.osVersion = StringAt(hb, "os_version");
  s.agentVersion = StringAt(hb, "agent_version");
  s.hostType = StringAt(hb, "host_type");
  s.localIP = StringAt(hb, "local_ip");
  auto metrics = hb.is_object() ? hb.find("metrics") : hb.end();
  if (!hb.is_object() || metrics == hb.end() || !metrics->is_array()) return s;
  for (const auto& m : *metrics) {
    std::string name = StringAt(m, "metric");
    auto value = NumberAt(m, "value");
    if (!value) continue;
    if (name == "cpu.percent" && !s.cpuPercent) {
      s.cpuPercent = value;
    } else if (name == "mem.percent" && !s.memPercent) {
      s.memPercent = value;
    } else if (name == "disk.percent") {
      DiskUse d;
      d.percent = *value;
      auto labels = m.find("labels");
      if (labels != m.end()) {
        d.mount = StringAt(*labels, "mount");
        d.fstype = StringAt(*labels, "fstype");
      }
      s.disks.push_back(std::move(d));
    }
  }
  return s;
}

int64_t PendingUpdates(const nlohmann::json& report) {
  auto it = report.is_object() ? report.find("updates") : report.end();
  if (!report.is_object() || it == report.end() || !it->is_array()) return 0;
  return static_cast<int64_t>(it->size());
}

}  // namespace karu::console
