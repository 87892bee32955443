// A POST with the HTTP client conventions of the server calls: one fresh client per call,
// TLS verified against the system roots (SSL_CERT_FILE / SSL_CERT_DIR honoured), proxy from
// HTTPS_PROXY / HTTP_PROXY / NO_PROXY (upper or lower case), compressed answers decoded, HTTP/2
// over TLS when offered, and redirects followed by the usual browser rules.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace karu {

struct HttpRequest {
  std::string url;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds timeout{30'000};
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// Initialises libcurl once per process, before the first handle of any client.
void EnsureCurlInit();

// Up to 10 redirects: after 301, 302 or 303 the next request is a GET without body, after 307
// or 308 the POST is repeated; Authorization goes along only to the same host or its
// subdomains. The time-out covers the whole exchange. Transport errors read
// `Post "<url>": <reason>`.
Result<HttpResponse> PerformWithRedirects(HttpRequest req);

}  // namespace karu
