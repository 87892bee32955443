#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "agent/http_client.h"

namespace karu {
namespace {

std::string envAny(std::initializer_list<const char*> names) {
  for (const char* n : names) {
    const char* v = std::getenv(n);
    if (v && *v) return v;
  }
  return "";
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

struct UrlParts {
  std::string scheme;
  std::string host;
};

UrlParts urlParts(const std::string& url) {
  UrlParts p;
  CURLU* h = curl_url();
  if (curl_url_set(h, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* part = nullptr;
    if (curl_url_get(h, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) p.scheme = lower(part);
    curl_free(part);
    part = nullptr;
    if (curl_url_get(h, CURLUPART_HOST, &part, 0) == CURLUE_OK) p.host = lower(part);
    curl_free(part);
  }
  curl_url_cleanup(h);
  return p;
}

bool isDomainOrSubdomain(const std::string& sub, const std::string& parent) {
  if (sub == parent) return true;
  if (parent.empty() || parent.find(':') != std::string::npos || parent.front() == '[') return false;
  // IP addresses have no subdomains.
  if (std::all_of(parent.begin(), parent.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; })) {
    return false;
  }
  return sub.size() > parent.size() && sub.ends_with(parent) && sub[sub.size() - parent.size() - 1] == '.';
}

size_t collect(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

std::string opName(const std::string& method) {
  std::string op = lower(method);
  op[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(op[0])));
  return op;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

void EnsureCurlInit() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

Result<HttpResponse> PerformWithRedirects(HttpRequest req) {
  EnsureCurlInit();
  const auto deadline = std::chrono::steady_clock::now() + req.timeout;
  const std::string initialHost = urlParts(req.url).host;
  std::string method = "POST";
  bool withBody = true;
  std::string url = req.url;

  for (int redirects = 0;; ++redirects) {
    std::unique_ptr<CURL, CurlDeleter> c(curl_easy_init());
    if (!c) return Fail(opName(method) + " \"" + url + "\": cannot create HTTP client");
    UrlParts parts = urlParts(url);
    char errbuf[CURL_ERROR_SIZE] = {};
    std::string body;

    curl_slist* raw = nullptr;
    for (const auto& [name, value] : req.headers) {
      if (name == "Authorization" && !isDomainOrSubdomain(parts.host, initialHost)) continue;
      if (name == "Content-Type" && !withBody) continue;
      raw = curl_slist_append(raw, (name + ": " + value).c_str());
    }
    raw = curl_slist_append(raw, "Expect:");  // send the body at once, no 100-continue round
    std::unique_ptr<curl_slist, SlistDeleter> headers(raw);

    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (remaining.count() <= 0) remaining = std::chrono::milliseconds(1);

    CURL* h = c.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    if (withBody) {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    } else {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    // The system roots, or the bundle named the way OpenSSL tools name it.
    if (const char* f = std::getenv("SSL_CERT_FILE"); f && *f) curl_easy_setopt(h, CURLOPT_CAINFO, f);
    if (const char* d = std::getenv("SSL_CERT_DIR"); d && *d) curl_easy_setopt(h, CURLOPT_CAPATH, d);
    // The proxy is chosen here so that the upper-case names count too; "" means none.
    std::string proxy = parts.scheme == "https" ? envAny({"HTTPS_PROXY", "https_proxy"})
                                                : envAny({"HTTP_PROXY", "http_proxy"});
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    std::string noProxy = envAny({"NO_PROXY", "no_proxy"});
    if (!noProxy.empty()) curl_easy_setopt(h, CURLOPT_NOPROXY, noProxy.c_str());

    CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
      std::string reason = errbuf[0] ? errbuf : curl_easy_strerror(rc);
      return Fail(opName(method) + " \"" + url + "\": " + reason);
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    char* location = nullptr;
    if (redirect) curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if (!redirect || !location) return HttpResponse{status, std::move(body)};
    if (redirects + 1 > 10) return Fail(opName(method) + " \"" + url + "\": stopped after 10 redirects");
    if (status != 307 && status != 308) {
      method = "GET";
      withBody = false;
    }
    url = location;
  }
}

}  // namespace karu
