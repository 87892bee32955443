#include <curl/curl.h>

#include "agent/http_client.h"
#include "base/base64.h"
#include "bmc/redfish_client.h"

namespace karu {
namespace {

struct Sink {
  std::string* body;
  size_t limit;
  bool overLimit = false;
};

size_t collect(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t len = size * n;
  if (sink->body->size() + len > sink->limit) {
    sink->overLimit = true;
    return 0;  // aborts the transfer
  }
  sink->body->append(data, len);
  return len;
}

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

struct RedfishClient::Impl {
  RedfishClientOptions options;
  CURL* curl = nullptr;
};

RedfishClient::RedfishClient(RedfishClientOptions options) : impl_(std::make_unique<Impl>()) {
  EnsureCurlInit();
  impl_->options = options;
  impl_->curl = curl_easy_init();
}

RedfishClient::~RedfishClient() {
  if (impl_->curl) curl_easy_cleanup(impl_->curl);
}

Result<RedfishResponse> RedfishClient::get(const std::string& url, const std::string* user, const std::string* pass) {
  CURL* h = impl_->curl;
  if (!h) return Fail("Get \"" + url + "\": cannot create HTTP client");
  // Reset clears the options but keeps the connection cache, so the poll reuses its connection.
  curl_easy_reset(h);

  curl_slist* raw = curl_slist_append(nullptr, "Accept: application/json");
  if (user && pass) {
    raw = curl_slist_append(raw, ("Authorization: Basic " + EncodeBase64(*user + ":" + *pass)).c_str());
  }
  std::unique_ptr<curl_slist, SlistDeleter> headers(raw);

  RedfishResponse resp;
  Sink sink{&resp.body, impl_->options.maxBodyBytes};
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(impl_->options.requestTimeout.count()));
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(impl_->options.maxBodyBytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

  CURLcode rc = curl_easy_perform(h);
  if (sink.overLimit || rc == CURLE_FILESIZE_EXCEEDED) {
    return Fail(fmt::format("Get \"{}\": response body larger than {} bytes", url, impl_->options.maxBodyBytes));
  }
  if (rc != CURLE_OK) {
    std::string reason = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    return Fail("Get \"" + url + "\": " + reason);
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &resp.status);
  return resp;
}

bool isRedfishService(RedfishClient& client, const std::string& host) {
  auto resp = client.get("https://" + host + "/redfish/v1/", nullptr, nullptr);
  if (!resp || resp->status != 200) return false;
  rfServiceRoot root;
  return decodeRedfish(resp->body, root) && root.redfishVersion.has_value();
}

}  // namespace karu
