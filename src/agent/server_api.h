// The two calls to the monitoring server: the heartbeat and the detailed update report.
// Both POST compact JSON with the bearer token; a status below 300 is success, anything else
// is "HTTP <code>: <whole body>". Neither retries.
#pragma once

#include <chrono>
#include <vector>

#include "agent/config.h"
#include "base/error.h"
#include "report/heartbeat.h"
#include "report/updates.h"

namespace karu {

// POSTs hb to server_url + "/api/agent/heartbeat".
Status send(const Config& cfg, const Heartbeat& hb);

// POSTs the pending updates, stamped with the current local time, to
// server_url + "/api/agent/updates".
Status pushUpdates(const Config& cfg, const std::vector<UpdateDetail>& updates);

// The HTTP exchange both calls share; exposed for tests.
struct PostTimeouts {
  std::chrono::milliseconds total{30'000};  // connect, TLS, send, wait and read, redirects included
};
Status postJSON(const Config& cfg, const std::string& path, const std::string& body,
                const PostTimeouts& timeouts = {});

}  // namespace karu
