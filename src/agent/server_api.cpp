#include "agent/server_api.h"

#include <cstdlib>
#include <string_view>

#include "agent/http_client.h"
#include "agent/version.h"
#include "base/format.h"

namespace karu {

Status postJSON(const Config& cfg, const std::string& path, const std::string& body,
                const PostTimeouts& timeouts) {
  HttpRequest req;
  req.url = cfg.serverUrl + path;
  req.body = body;
  req.headers = {{"Authorization", "Bearer " + cfg.token},
                 {"Content-Type", "application/json"},
                 {"User-Agent", kUserAgent}};
  req.timeout = timeouts.total;
  auto resp = PerformWithRedirects(std::move(req));
  if (!resp) return Fail(resp.error());
  if (resp->status >= 300) return Fail("HTTP " + std::to_string(resp->status) + ": " + resp->body);
  return {};
}

Status send(const Config& cfg, const Heartbeat& hb) {
  auto body = EncodeJson(hb);
  if (!body) return Fail(body.error());
  return postJSON(cfg, "/api/agent/heartbeat", *body);
}

Status pushUpdates(const Config& cfg, const std::vector<UpdateDetail>& updates) {
  UpdatesPushPayload payload{FormatRfc3339Local(std::chrono::system_clock::now()), updates};
  auto body = EncodeJson(payload);
  if (!body) return Fail(body.error());
  return postJSON(cfg, "/api/agent/updates", *body);
}

}  // namespace karu
