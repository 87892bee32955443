#include "console/dashboard.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/format.h"
#include "console/agent_body.h"
#include "console/html.h"

namespace karu::console {
namespace {

using nlohmann::json;
using std::chrono::system_clock;

constexpr const char* kStyle = R"css(
body{font:14px/1.4 system-ui,sans-serif;margin:1.5em;color:#222;background:#fafafa}
h1{font-size:1.4em;margin:0 0 .2em}h2{font-size:1.15em;margin:1.4em 0 .4em}h3{font-size:1em;margin:1em 0 .3em}
table{border-collapse:collapse;background:#fff;margin-bottom:.6em}
th,td{border:1px solid #ddd;padding:.25em .55em;text-align:left;vertical-align:top}
th{background:#f0f0f0;font-weight:600}
.muted{color:#777}.stale td.seen{color:#b00}
.bar{display:inline-block;width:90px;height:10px;background:#e6e6e6;border-radius:3px;margin-right:.4em;vertical-align:middle}
.bar>span{display:block;height:100%;border-radius:3px;background:#3a8f3a}.bar>span.warn{background:#d9a400}.bar>span.bad{background:#c33}
.disk,td.cpu,td.mem{white-space:nowrap}.ok{color:#2a7a2a}.warn{color:#a77d00}.bad{color:#b00;font-weight:600}
section.host{border-top:2px solid #ddd;margin-top:1.2em}
svg text{font-size:11px;fill:#555}
)css";

// Hosts not heard from for this long are marked stale.
constexpr auto kStaleAfter = std::chrono::minutes(3);

std::string page(const std::string& title, const std::string& body, bool refresh) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">";
  if (refresh) out += "<meta http-equiv=\"refresh\" content=\"10\">";
  out += "<title>" + HtmlEscape(title) + "</title><style>" + kStyle + "</style></head><body>\n";
  out += body;
  out += "</body></html>\n";
  return out;
}

system_clock::time_point fromMs(int64_t ms) {
  return system_clock::time_point(std::chrono::milliseconds(ms));
}

std::string percentText(double v) {
  return fmt::format("{:.1f} %", v);
}

std::string bar(double percent) {
  double width = std::clamp(percent, 0.0, 100.0);
  const char* level = percent > 90 ? "bad" : percent > 75 ? "warn" : "ok";
  return fmt::format("<span class=\"bar\"><span class=\"{}\" style=\"width:{:.0f}%\"></span></span>", level, width);
}

std::string seenText(int64_t lastSeenMs, system_clock::time_point now) {
  auto ago = std::chrono::duration_cast<std::chrono::seconds>(now - fromMs(lastSeenMs));
  if (ago.count() < 0) ago = std::chrono::seconds(0);
  return HtmlEscape(FormatRfc3339Local(fromMs(lastSeenMs))) + " <span class=\"muted\">(" + FormatDuration(ago) +
         " ago)</span>";
}

std::string hostLabel(const std::string& name) {
  return name.empty() ? "(no host name)" : name;
}
std::string hostLink(const std::string& name) {
  return "<a href=\"/hosts/" + PathSegment(name) + "\">" + HtmlEscape(hostLabel(name)) + "</a>";
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A state word's colour class, or "" for words of no known meaning.
std::string stateClass(const std::string& value) {
  static const char* good[] = {"online", "running", "ok", "healthy", "success", "on", "enabled", "idle", "normal"};
  static const char* warn[] = {"warning", "degraded", "paused", "unknown"};
  static const char* bad[] = {"offline", "stopped", "critical", "failed", "error", "unreachable", "off", "disabled"};
  std::string v = lower(value);
  for (auto w : good)
    if (v == w) return "ok";
  for (auto w : warn)
    if (v == w) return "warn";
  for (auto w : bad)
    if (v == w) return "bad";
  return "";
}

bool isStateKey(const std::string& key) {
  return key == "status" || key == "health" || key == "state" || key == "power_state" || key == "last_state" ||
         key.ends_with("_health");
}

std::string numberText(const json& v) {
  if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  double d = v.get<double>();
  if (!std::isfinite(d)) return "";
  std::string s = fmt::format("{:.2f}", d);
  while (s.ends_with('0')) s.pop_back();
  if (s.ends_with('.')) s.pop_back();
  return s;
}

std::string cellText(const std::string& key, const json& v) {
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    std::string cls = isStateKey(key) ? stateClass(s) : "";
    if (cls.empty()) return HtmlEscape(s);
    return "<span class=\"" + cls + "\">" + HtmlEscape(s) + "</span>";
  }
  if (v.is_number()) return numberText(v);
  if (v.is_boolean()) return v.get<bool>() ? "yes" : "no";
  if (v.is_array()) return fmt::format("{} {}", v.size(), v.size() == 1 ? "entry" : "entries");
  if (v.is_object()) return fmt::format("{} fields", v.size());
  return "";
}

// An array of records as a table whose columns are the keys the records carry, in the order
// they first appear; whatever shape the records have, each shows what it holds.
std::string recordTable(const json& list) {
  std::vector<std::string> columns;
  for (const auto& rec : list) {
    if (!rec.is_object()) continue;
    for (const auto& [k, v] : rec.items()) {
      if (std::find(columns.begin(), columns.end(), k) == columns.end()) columns.push_back(k);
    }
  }
  if (columns.empty()) return "<p class=\"muted\">No readable entries.</p>\n";
  std::string out = "<table><tr>";
  for (const auto& c : columns) out += "<th>" + HtmlEscape(c) + "</th>";
  out += "</tr>\n";
  for (const auto& rec : list) {
    if (!rec.is_object()) continue;
    out += "<tr>";
    for (const auto& c : columns) {
      auto it = rec.find(c);
      out += "<td>" + (it == rec.end() ? std::string() : cellText(c, *it)) + "</td>";
    }
    out += "</tr>\n";
  }
  out += "</table>\n";
  return out;
}

std::string fieldTable(const json& obj) {
  std::string out = "<table>";
  for (const auto& [k, v] : obj.items()) {
    out += "<tr><th>" + HtmlEscape(k) + "</th><td>" + cellText(k, v) + "</td></tr>";
  }
  out += "</table>\n";
  return out;
}

// The devices, services and update status of one heartbeat; sections without data are left out.
std::string detailSections(const json& hb) {
  static const std::pair<const char*, const char*> lists[] = {
      {"nas_devices", "NAS devices"}, {"bmc_devices", "BMCs"},     {"printers", "Printers"},
      {"services", "Services"},       {"vms", "Virtual machines"}, {"veeam_jobs", "Veeam jobs"},
  };
  std::string out;
  if (!hb.is_object()) return out;
  for (const auto& [key, title] : lists) {
    auto it = hb.find(key);
    if (it == hb.end() || !it->is_array() || it->empty()) continue;
    out += fmt::format("<h3 class=\"{}\">{} ({})</h3>\n", key, title, it->size());
    out += recordTable(*it);
  }
  auto us = hb.find("update_status");
  if (us != hb.end() && us->is_object()) {
    out += "<h3 class=\"update_status\">Windows updates</h3>\n" + fieldTable(*us);
  }
  if (out.empty()) out = "<p class=\"muted\">No devices, services or update status reported.</p>\n";
  return out;
}

json parsedBody(const std::string& body) {
  auto doc = ParseAgentBody(body);
  return doc ? std::move(*doc) : json::object();
}

std::string summaryRow(const StoredHost& h, const HostSummary& s, system_clock::time_point now) {
  bool stale = now - fromMs(h.lastSeenMs) > kStaleAfter;
  std::string out = fmt::format("<tr class=\"host{}\" data-host=\"{}\">", stale ? " stale" : "", HtmlEscape(h.name));
  out += "<td class=\"name\">" + hostLink(h.name) + "</td>";
  out += "<td class=\"seen\">" + seenText(h.lastSeenMs, now) + "</td>";
  std::string os = s.osVersion.empty() ? s.os : s.osVersion + " (" + s.os + ")";
  out += "<td class=\"os\">" + HtmlEscape(os) + "</td>";
  out += "<td class=\"agent\">" + HtmlEscape(s.agentVersion) + "</td>";
  out += "<td class=\"ip\">" + HtmlEscape(s.localIP) + "</td>";
  auto pct = [](const char* cls, const std::optional<double>& v) {
    if (!v) return fmt::format("<td class=\"{}\"><span class=\"muted\">n/a</span></td>", cls);
    return fmt::format("<td class=\"{}\">{}<span class=\"num\">{}</span></td>", cls, bar(*v), percentText(*v));
  };
  out += pct("cpu", s.cpuPercent);
  out += pct("mem", s.memPercent);
  out += "<td class=\"disks\">";
  for (const auto& d : s.disks) {
    out += "<div class=\"disk\">" + bar(d.percent) + HtmlEscape(d.mount.empty() ? "?" : d.mount) + " " +
           percentText(d.percent) + "</div>";
  }
  out += "</td></tr>\n";
  return out;
}

constexpr const char* kSummaryHeader =
    "<table class=\"hosts\"><tr><th>Host</th><th>Last seen</th><th>OS</th><th>Agent</th><th>IP</th>"
    "<th>CPU</th><th>Memory</th><th>Disks</th></tr>\n";

}  // namespace

std::string RenderIndex(const std::vector<StoredHost>& hosts, system_clock::time_point now) {
  std::string body = "<h1>Karu console</h1>\n";
  body += fmt::format("<p class=\"muted\">{} {} &middot; {}</p>\n", hosts.size(), hosts.size() == 1 ? "host" : "hosts",
                      HtmlEscape(FormatRfc3339Local(now)));
  if (hosts.empty()) {
    body += "<p>No heartbeat received yet. Point an agent's <code>server_url</code> at this console.</p>\n";
    return page("Karu console", body, true);
  }
  std::vector<json> docs;
  body += kSummaryHeader;
  for (const auto& h : hosts) {
    docs.push_back(parsedBody(h.lastBody));
    body += summaryRow(h, Summarize(docs.back()), now);
  }
  body += "</table>\n";
  for (size_t i = 0; i < hosts.size(); ++i) {
    body += "<section class=\"host\" data-host=\"" + HtmlEscape(hosts[i].name) + "\"><h2>" + hostLink(hosts[i].name) +
            "</h2>\n" + detailSections(docs[i]) + "</section>\n";
  }
  return page("Karu console", body, true);
}

std::string RenderHostPage(const StoredHost& host, const std::vector<HistoryPoint>& history,
                           const std::vector<StoredUpdateReport>& reports, system_clock::time_point now) {
  json doc = parsedBody(host.lastBody);
  HostSummary s = Summarize(doc);
  std::string body = "<p><a href=\"/\">&larr; all hosts</a></p>\n<h1>" + HtmlEscape(hostLabel(host.name)) + "</h1>\n";
  body += fmt::format("<p class=\"muted\">{} heartbeats kept &middot; last from {}</p>\n", host.heartbeats,
                      HtmlEscape(host.peer));
  body += kSummaryHeader + summaryRow(host, s, now) + "</table>\n";
  body += "<h2>CPU and memory</h2>\n" + RenderChart(history);
  body += "<h2>Devices and services</h2>\n" + detailSections(doc);
  body += "<h2>Update reports from " + HtmlEscape(host.peer) + "</h2>\n";
  if (reports.empty()) {
    body += "<p class=\"muted\">None received.</p>\n";
  } else {
    body += "<table class=\"update-reports\"><tr><th>Received</th><th>Scanned at</th><th>Pending</th></tr>\n";
    for (const auto& r : reports) {
      json rd = parsedBody(r.body);
      body += "<tr><td>" + HtmlEscape(FormatRfc3339Local(fromMs(r.receivedMs))) + "</td><td>" +
              HtmlEscape(StringAt(rd, "scanned_at")) + "</td><td>" + std::to_string(r.pending) + "</td></tr>\n";
    }
    body += "</table>\n";
    json latest = parsedBody(reports.front().body);
    auto updates = latest.find("updates");
    if (updates != latest.end() && updates->is_array() && !updates->empty()) {
      body += "<h3>Pending in the newest report</h3>\n" + recordTable(*updates);
    }
  }
  return page("Karu console: " + hostLabel(host.name), body, true);
}

std::string RenderChart(const std::vector<HistoryPoint>& history) {
  if (history.size() < 2) return "<p class=\"muted\">Not enough heartbeats for a chart yet.</p>\n";
  constexpr double kW = 720, kH = 200, kLeft = 40, kTop = 10, kBottom = 20;
  const double plotW = kW - kLeft - 10, plotH = kH - kTop - kBottom;
  int64_t t0 = history.front().receivedMs, t1 = history.back().receivedMs;
  double span = t1 > t0 ? static_cast<double>(t1 - t0) : 1.0;
  auto x = [&](int64_t t) { return kLeft + plotW * static_cast<double>(t - t0) / span; };
  auto y = [&](double v) { return kTop + plotH * (1.0 - std::clamp(v, 0.0, 100.0) / 100.0); };
  auto line = [&](auto pick, const char* cls, const char* colour) {
    std::string pts;
    for (const auto& p : history) {
      auto v = pick(p);
      if (v) pts += fmt::format("{:.1f},{:.1f} ", x(p.receivedMs), y(*v));
    }
    return fmt::format("<polyline class=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1.5\" points=\"{}\"/>\n", cls,
                       colour, pts);
  };
  std::string svg = fmt::format(
      "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} "
      "{1}\">\n",
      kW, kH);
  for (int pct : {0, 50, 100}) {
    svg += fmt::format(
        "<line x1=\"{0}\" x2=\"{1}\" y1=\"{2:.1f}\" y2=\"{2:.1f}\" stroke=\"#ddd\"/><text x=\"4\" "
        "y=\"{3:.1f}\">{4}%</text>\n",
        kLeft, kLeft + plotW, y(pct), y(pct) + 4, pct);
  }
  svg += line([](const HistoryPoint& p) { return p.cpuPercent; }, "cpu", "#1f6fd1");
  svg += line([](const HistoryPoint& p) { return p.memPercent; }, "mem", "#d1491f");
  svg += fmt::format("<text x=\"{}\" y=\"{}\">{}</text>", kLeft, kH - 4, HtmlEscape(FormatRfc3339Local(fromMs(t0))));
  svg += fmt::format("<text x=\"{}\" y=\"{}\" text-anchor=\"end\">{}</text>\n", kLeft + plotW, kH - 4,
                     HtmlEscape(FormatRfc3339Local(fromMs(t1))));
  svg +=
      "</svg>\n<p><span style=\"color:#1f6fd1\">&#9644; CPU</span> &nbsp; "
      "<span style=\"color:#d1491f\">&#9644; memory</span></p>\n";
  return svg;
}

std::string RenderMessagePage(const std::string& title, const std::string& message) {
  return page(title,
              "<p><a href=\"/\">&larr; all hosts</a></p>\n<h1>" + HtmlEscape(title) + "</h1>\n<p>" +
                  HtmlEscape(message) + "</p>\n",
              false);
}

}  // namespace karu::console
