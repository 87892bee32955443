#include "console/api_json.h"

#include <chrono>
#include <optional>
#include <tuple>

#include "base/format.h"
#include "base/json_writer.h"
#include "console/agent_body.h"

namespace karu::console {
namespace {

using nlohmann::json;

std::string timeText(int64_t ms) {
  return FormatRfc3339Local(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
}

struct HostEntry {
  std::string hostname;
  std::string lastSeen;
  std::string peer;
  std::string os;
  std::string osVersion;
  std::string agentVersion;
  std::string hostType;
  std::string localIP;
  std::optional<double> cpuPercent;
  std::optional<double> memPercent;
  int64_t heartbeats = 0;

  static constexpr auto jsonFields() {
    return std::tuple{JsonField("hostname", &HostEntry::hostname),
                      JsonField("last_seen", &HostEntry::lastSeen),
                      JsonField("peer", &HostEntry::peer),
                      JsonField("os", &HostEntry::os),
                      JsonField("os_version", &HostEntry::osVersion),
                      JsonField("agent_version", &HostEntry::agentVersion),
                      JsonField("host_type", &HostEntry::hostType, Presence::OmitEmpty),
                      JsonField("local_ip", &HostEntry::localIP, Presence::OmitEmpty),
                      JsonField("cpu_percent", &HostEntry::cpuPercent),
                      JsonField("mem_percent", &HostEntry::memPercent),
                      JsonField("heartbeats", &HostEntry::heartbeats)};
  }
};

struct HistoryEntry {
  std::string receivedAt;
  std::optional<double> cpuPercent;
  std::optional<double> memPercent;

  static constexpr auto jsonFields() {
    return std::tuple{JsonField("received_at", &HistoryEntry::receivedAt),
                      JsonField("cpu_percent", &HistoryEntry::cpuPercent),
                      JsonField("mem_percent", &HistoryEntry::memPercent)};
  }
};

HostEntry entryOf(const StoredHost& h) {
  HostEntry e;
  HostSummary s;
  if (auto doc = ParseAgentBody(h.lastBody)) s = Summarize(*doc);
  e.hostname = h.name;
  e.lastSeen = timeText(h.lastSeenMs);
  e.peer = h.peer;
  e.os = s.os;
  e.osVersion = s.osVersion;
  e.agentVersion = s.agentVersion;
  e.hostType = s.hostType;
  e.localIP = s.localIP;
  e.cpuPercent = s.cpuPercent;
  e.memPercent = s.memPercent;
  e.heartbeats = h.heartbeats;
  return e;
}

// Re-emits a stored body through the writer. Stored bodies passed the depth check on arrival
// and pass it again here, so the recursion stays shallow.
void writeValue(JsonWriter& w, const json& v) {
  switch (v.type()) {
    case json::value_t::object:
      w.BeginObject();
      for (const auto& [k, e] : v.items()) {
        w.Key(k);
        writeValue(w, e);
      }
      w.EndObject();
      break;
    case json::value_t::array:
      w.BeginArray();
      for (const auto& e : v) writeValue(w, e);
      w.EndArray();
      break;
    case json::value_t::string:
      w.String(v.get_ref<const std::string&>());
      break;
    case json::value_t::boolean:
      w.Bool(v.get<bool>());
      break;
    case json::value_t::number_integer:
      w.Int(v.get<int64_t>());
      break;
    case json::value_t::number_unsigned:
      w.Uint(v.get<uint64_t>());
      break;
    case json::value_t::number_float:
      w.Double(v.get<double>());
      break;
    default:
      w.Null();
      break;
  }
}

void writeBody(JsonWriter& w, const std::string& body) {
  auto doc = ParseAgentBody(body);
  if (doc)
    writeValue(w, *doc);
  else
    w.Null();
}

}  // namespace

Result<std::string> HostsJson(const std::vector<StoredHost>& hosts) {
  std::vector<HostEntry> entries;
  for (const auto& h : hosts) entries.push_back(entryOf(h));
  return EncodeJson(entries);
}

Result<std::string> HostJson(const StoredHost& host, const std::vector<HistoryPoint>& history,
                             const std::vector<StoredUpdateReport>& reports) {
  JsonWriter w;
  w.BeginObject();
  w.Key("hostname");
  w.String(host.name);
  w.Key("last_seen");
  w.String(timeText(host.lastSeenMs));
  w.Key("peer");
  w.String(host.peer);
  w.Key("heartbeats");
  w.Int(host.heartbeats);
  w.Key("last_heartbeat");
  writeBody(w, host.lastBody);
  w.Key("history");
  std::vector<HistoryEntry> points;
  for (const auto& p : history) points.push_back({timeText(p.receivedMs), p.cpuPercent, p.memPercent});
  WriteJson(w, points);
  w.Key("update_reports");
  w.BeginArray();
  for (const auto& r : reports) {
    w.BeginObject();
    w.Key("received_at");
    w.String(timeText(r.receivedMs));
    w.Key("pending");
    w.Int(r.pending);
    w.Key("report");
    writeBody(w, r.body);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return std::move(w).Finish();
}

}  // namespace karu::console
