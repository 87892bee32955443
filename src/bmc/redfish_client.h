// The HTTPS client of one controller for one poll, and rfGet, the one Redfish request.
// Controllers use self-signed certificates, so nothing is verified; requests go directly (no
// proxy) over HTTP/1.1 and reuse the client's connection within the poll.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "agent/config.h"
#include "base/error.h"
#include "bmc/redfish_records.h"

namespace karu {

struct RedfishClientOptions {
  // Covers connecting, the TLS handshake, sending and reading the whole response.
  std::chrono::milliseconds requestTimeout{12'000};
  // A controller sending more than this is cut off: the request fails.
  size_t maxBodyBytes = 4 * 1024 * 1024;
};

struct RedfishResponse {
  long status = 0;
  std::string body;
};

class RedfishClient {
 public:
  explicit RedfishClient(RedfishClientOptions options = {});
  ~RedfishClient();
  RedfishClient(const RedfishClient&) = delete;
  RedfishClient& operator=(const RedfishClient&) = delete;

  // GET url with only "Accept: application/json" added, plus basic credentials when given.
  // Errors are transport failures (connection, TLS, time-out, body over the cap).
  Result<RedfishResponse> get(const std::string& url, const std::string* user, const std::string* pass);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Fetches https://<target.host><path> with the target's credentials and decodes the body
// into out. A status other than 200 fails with "HTTP <code> fuer <path>".
template <class Record>
Status rfGet(RedfishClient& client, std::string_view path, Record& out, const RedfishTarget& target) {
  auto resp = client.get("https://" + target.host + std::string(path), &target.user, &target.pass);
  if (!resp) return Fail(resp.error());
  if (resp->status != 200) return Fail(fmt::format("HTTP {} fuer {}", resp->status, path));
  return decodeRedfish(resp->body, out);
}

// True when host answers "/redfish/v1/" without credentials with 200 and a JSON object that
// carries a string "RedfishVersion": the proof that it is a Redfish service, asked before any
// credentials go to a host that only happened to accept a connection on port 443.
bool isRedfishService(RedfishClient& client, const std::string& host);

}  // namespace karu
