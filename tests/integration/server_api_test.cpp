// The server client against local HTTP and HTTPS servers.
#include "agent/server_api.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <regex>

#include "support/http_server.h"
#include "support/process.h"

namespace karu {
namespace {

Config configFor(const std::string& url) {
  Config c;
  c.serverUrl = url;
  c.token = "tok-123";
  return c;
}

Heartbeat sample() {
  Heartbeat hb;
  hb.hostname = "srv";
  hb.os = "linux";
  hb.agentVersion = "0.19.0";
  return hb;
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ServerApi, HeartbeatRequestOnTheWire) {
  test::TestHttpServer server;
  ASSERT_TRUE(send(configFor(server.url()), sample()));
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  const auto& r = reqs[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/api/agent/heartbeat");
  EXPECT_EQ(r.headers.at("Authorization"), "Bearer tok-123");
  EXPECT_EQ(r.headers.at("Content-Type"), "application/json");
  EXPECT_EQ(r.headers.at("User-Agent"), "karu-monitor-agent/0.19.0");
  EXPECT_EQ(r.headers.count("Expect"), 0u);
  EXPECT_EQ(r.body, R"({"hostname":"srv","os":"linux","os_version":"","agent_version":"0.19.0","metrics":null})");
}

TEST(ServerApi, StatusAndUrlCases) {
  struct Case {
    int status;
    std::string body;
    std::string suffix;  // appended to server_url
    std::string wantPath;
    std::string wantError;  // "" for success
  } cases[] = {
      {204, "", "", "/api/agent/heartbeat", ""},
      {200, "ignored", "", "/api/agent/heartbeat", ""},
      {401, "unauthorized", "", "/api/agent/heartbeat", "HTTP 401: unauthorized"},
      {500, "kaputt\n", "", "/api/agent/heartbeat", "HTTP 500: kaputt\n"},
      {204, "", "/", "//api/agent/heartbeat", ""},
      {204, "", "/prefix", "/prefix/api/agent/heartbeat", ""},
  };
  for (const auto& c : cases) {
    test::TestHttpServer server;
    server.Handle([&](const httplib::Request&, httplib::Response& res) {
      res.status = c.status;
      if (!c.body.empty()) res.set_content(c.body, "text/plain");
    });
    auto st = send(configFor(server.url() + c.suffix), sample());
    if (c.wantError.empty()) {
      EXPECT_TRUE(st) << st.error().Text();
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().Text(), c.wantError);
    }
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].path, c.wantPath);
  }
}

TEST(ServerApi, Redirects) {
  test::TestHttpServer target;
  struct Case {
    int code;
    std::string host;  // the redirect target's host name
    std::string wantMethod;
    bool wantBody;
    bool wantAuth;
  } cases[] = {
      {302, "127.0.0.1", "GET", false, true},
      {301, "127.0.0.1", "GET", false, true},
      {303, "127.0.0.1", "GET", false, true},
      {307, "127.0.0.1", "POST", true, true},
      {308, "localhost", "POST", true, false},  // another host: no Authorization
      {302, "localhost", "GET", false, false},
  };
  for (const auto& c : cases) {
    test::TestHttpServer origin;
    std::string location = "http://" + c.host + ":" + std::to_string(target.port()) + "/moved";
    origin.Handle([&](const httplib::Request&, httplib::Response& res) {
      res.status = c.code;
      res.set_header("Location", location);
    });
    size_t before = target.Requests().size();
    auto st = send(configFor(origin.url()), sample());
    EXPECT_TRUE(st) << c.code << " " << st.error().Text();
    auto reqs = target.Requests();
    ASSERT_EQ(reqs.size(), before + 1);
    const auto& r = reqs.back();
    EXPECT_EQ(r.method, c.wantMethod) << c.code;
    EXPECT_EQ(r.path, "/moved");
    EXPECT_EQ(!r.body.empty(), c.wantBody) << c.code;
    EXPECT_EQ(r.headers.count("Authorization") == 1, c.wantAuth) << c.code << " " << c.host;
    EXPECT_EQ(r.headers.at("User-Agent"), "karu-monitor-agent/0.19.0");
  }
}

// The client offers compressed answers and decodes them, and it is built with HTTP/2 for servers
// that offer it over TLS.
TEST(ServerApi, CompressedAnswersAndHttp2) {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  EXPECT_TRUE(info->features & CURL_VERSION_HTTP2);
  EXPECT_TRUE(info->features & CURL_VERSION_SSL);

  static const char kGzipped[] =  // "kaputt\n"
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x4e\x2c\x28\x2d\x29\xe1\x02\x00\x9f\x3e\x38\x8a\x07\x00\x00\x00";
  test::TestHttpServer server;
  server.Handle([&](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_header("Content-Encoding", "gzip");
    res.set_content(std::string(kGzipped, sizeof kGzipped - 1), "text/plain");
  });
  auto st = send(configFor(server.url()), sample());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "HTTP 500: kaputt\n");
  std::string offered = server.Requests().at(0).headers.at("Accept-Encoding");
  for (const char* coding : {"gzip", "deflate", "br", "zstd"}) {
    EXPECT_NE(offered.find(coding), std::string::npos) << offered;
  }
}

// Only http and https are spoken: other schemes, given directly or as a redirect target, fail the
// call without reaching the libraries behind them.
TEST(ServerApi, OtherSchemesFail) {
  for (std::string scheme : {"ldap", "ldaps", "rtmp", "scp", "sftp", "ftp", "file"}) {
    std::string url = scheme + "://127.0.0.1:1/x";
    auto direct = send(configFor(url), sample());
    ASSERT_FALSE(direct) << url;

    test::TestHttpServer origin;
    origin.Handle([&](const httplib::Request&, httplib::Response& res) {
      res.status = 307;
      res.set_header("Location", url);
    });
    auto redirected = send(configFor(origin.url()), sample());
    ASSERT_FALSE(redirected) << url;
    EXPECT_EQ(origin.Requests().size(), 1u);
  }
}

TEST(ServerApi, TlsVerifiedAgainstTrustedRoots) {
  test::TempDir dir;
  auto cert = test::MakeTestCert(dir.path());
  test::TestHttpServer server(&cert);
  {
    // Not trusted: the system roots do not know the test certificate.
    ScopedEnv roots("SSL_CERT_FILE", "/dev/null");
    auto st = send(configFor(server.url()), sample());
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().Text().starts_with("Post \"" + server.url() + "/api/agent/heartbeat\": ")) << st.error().Text();
  }
  ScopedEnv roots("SSL_CERT_FILE", cert.certFile);
  auto st = send(configFor(server.url()), sample());
  EXPECT_TRUE(st) << st.error().Text();
  // The certificate names localhost and 127.0.0.1, not this name.
  st = send(configFor("https://127.0.0.2:" + std::to_string(server.port())), sample());
  EXPECT_FALSE(st);
}

TEST(ServerApi, ProxyFromEnvironment) {
  test::TestHttpServer proxy;
  ScopedEnv p("HTTP_PROXY", proxy.url());
  ScopedEnv n("NO_PROXY", "");
  auto st = send(configFor("http://monitoring.karu.invalid"), sample());
  EXPECT_TRUE(st) << st.error().Text();
  auto reqs = proxy.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].headers.at("Host"), "monitoring.karu.invalid");
  EXPECT_EQ(reqs[0].headers.at("Authorization"), "Bearer tok-123");

  // NO_PROXY names the host: straight to it (and it does not resolve).
  ScopedEnv n2("NO_PROXY", "karu.invalid");
  EXPECT_FALSE(send(configFor("http://monitoring.karu.invalid"), sample()));
  EXPECT_EQ(proxy.Requests().size(), 1u);
}

TEST(ServerApi, UpdateReportCarriesEmptyListAndLocalTime) {
  test::TestHttpServer server;
  ASSERT_TRUE(pushUpdates(configFor(server.url()), {}));
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, "/api/agent/updates");
  std::regex shape(R"re(\{"scanned_at":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)","updates":\[\]\})re");
  EXPECT_TRUE(std::regex_match(reqs[0].body, shape)) << reqs[0].body;
}

TEST(ServerApi, ServerThatNeverAnswersTimesOutAfter30Seconds) {
  test::SilentServer silent;
  auto start = std::chrono::steady_clock::now();
  auto st = send(configFor("http://127.0.0.1:" + std::to_string(silent.port())), sample());
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().Text().find("timed out"), std::string::npos) << st.error().Text();
  EXPECT_GE(took, std::chrono::seconds(29));
  EXPECT_LT(took, std::chrono::seconds(40));
}

}  // namespace
}  // namespace karu
