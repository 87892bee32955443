// The JSON answers of GET /api/hosts and GET /api/hosts/{name}.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "console/store.h"

namespace karu::console {

// [{"hostname","last_seen","peer","os","os_version","agent_version","host_type","local_ip",
//   "cpu_percent","mem_percent","heartbeats"}...]; percentages are null when not reported.
Result<std::string> HostsJson(const std::vector<StoredHost>& hosts);

// {"hostname","last_seen","peer","heartbeats","last_heartbeat":<as posted>,
//  "history":[{"received_at","cpu_percent","mem_percent"}...],
//  "update_reports":[{"received_at","pending","report":<as posted>}...]}
Result<std::string> HostJson(const StoredHost& host, const std::vector<HistoryPoint>& history,
                             const std::vector<StoredUpdateReport>& reports);

}  // namespace karu::console
