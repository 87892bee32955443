// The dashboard's server-rendered pages. Hosts and their devices are drawn from each host's
// newest heartbeat; every value taken from a heartbeat is HTML-escaped.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "console/store.h"

namespace karu::console {

// The overview: one row per host (last seen, OS, agent version, CPU, memory and disk bars) and
// per host the devices, services and update status of its newest heartbeat. Reloads itself
// every 10 seconds.
std::string RenderIndex(const std::vector<StoredHost>& hosts, std::chrono::system_clock::time_point now);

// One host: its summary, a chart of CPU and memory over the history, its devices and the update
// reports received from its address.
std::string RenderHostPage(const StoredHost& host, const std::vector<HistoryPoint>& history,
                           const std::vector<StoredUpdateReport>& reports, std::chrono::system_clock::time_point now);

// The inline SVG line chart of CPU and memory percent (0..100) over receive time.
std::string RenderChart(const std::vector<HistoryPoint>& history);

// A small page for errors and unknown hosts.
std::string RenderMessagePage(const std::string& title, const std::string& message);

}  // namespace karu::console
