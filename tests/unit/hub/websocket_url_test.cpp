#include <map>

#include <gtest/gtest.h>

#include "hub/websocket.h"

namespace karu {
namespace {

TEST(ParseWebSocketURL, Cases) {
  struct Case {
    std::string url;
    bool tls;
    std::string host, port, target;
  };
  const Case cases[] = {
      {"ws://hub.example:8080/agent?x=1", false, "hub.example", "8080", "/agent?x=1"},
      {"wss://hub.example/ws", true, "hub.example", "443", "/ws"},
      {"ws://hub.example", false, "hub.example", "80", "/"},
      {"WSS://[::1]:9443/a#frag", true, "::1", "9443", "/a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto u = ParseWebSocketURL(c.url);
    ASSERT_TRUE(u) << u.error().Text();
    EXPECT_EQ(u->tls, c.tls);
    EXPECT_EQ(u->host, c.host);
    EXPECT_EQ(u->port, c.port);
    EXPECT_EQ(u->target, c.target);
  }
  EXPECT_EQ(ParseWebSocketURL("https://hub/x").error().Text(), "bad scheme \"https\" (want ws or wss)");
  EXPECT_FALSE(ParseWebSocketURL("hub:80"));
  EXPECT_FALSE(ParseWebSocketURL("ws:///path"));
}

TEST(ProxyForURL, Cases) {
  struct Case {
    const char* name;
    std::string url;
    std::map<std::string, std::string> env;
    std::string want;  // "host:port|authorization", or "" for a direct connection
  };
  const Case cases[] = {
      {"none set", "wss://hub.example/", {}, ""},
      {"https proxy for wss", "wss://hub.example/", {{"HTTPS_PROXY", "http://proxy:3128"}}, "proxy:3128|"},
      {"http proxy not used for wss", "wss://hub.example/", {{"HTTP_PROXY", "http://proxy:3128"}}, ""},
      {"http proxy for ws", "ws://hub.example/", {{"http_proxy", "proxy:8080"}}, "proxy:8080|"},
      {"upper case first", "ws://h/", {{"HTTP_PROXY", "a:1"}, {"http_proxy", "b:2"}}, "a:1|"},
      {"default port", "ws://h/", {{"HTTP_PROXY", "http://p"}}, "p:80|"},
      {"credentials", "ws://h/", {{"HTTP_PROXY", "http://us%40r:pw@p:1"}}, "p:1|Basic dXNAcjpwdw=="},
      {"no_proxy star", "ws://h/", {{"HTTP_PROXY", "p:1"}, {"NO_PROXY", "*"}}, ""},
      {"no_proxy domain and subdomain", "ws://a.corp.example/", {{"HTTP_PROXY", "p:1"}, {"NO_PROXY", "x, corp.example"}}, ""},
      {"no_proxy leading dot: subdomains only", "ws://corp.example/", {{"HTTP_PROXY", "p:1"}, {"no_proxy", ".corp.example"}}, "p:1|"},
      {"no_proxy suffix is not a domain", "ws://notcorp.example/", {{"HTTP_PROXY", "p:1"}, {"NO_PROXY", "corp.example"}}, "p:1|"},
      {"no_proxy port must match", "ws://h:81/", {{"HTTP_PROXY", "p:1"}, {"NO_PROXY", "h:80"}}, "p:1|"},
      {"no_proxy with port", "ws://h/", {{"HTTP_PROXY", "p:1"}, {"NO_PROXY", "h:80"}}, ""},
      {"no_proxy cidr", "ws://10.1.2.3/", {{"HTTP_PROXY", "p:1"}, {"NO_PROXY", "10.0.0.0/8"}}, ""},
      {"no_proxy cidr miss", "ws://11.1.2.3/", {{"HTTP_PROXY", "p:1"}, {"NO_PROXY", "10.0.0.0/8"}}, "p:1|"},
      {"no_proxy ip", "ws://[::1]:9/", {{"HTTP_PROXY", "p:1"}, {"NO_PROXY", "::1"}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto u = ParseWebSocketURL(c.url);
    ASSERT_TRUE(u);
    auto p = ProxyForURL(*u, [&](const char* name) {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    });
    ASSERT_TRUE(p) << p.error().Text();
    std::string got = *p ? (*p)->host + ":" + (*p)->port + "|" + (*p)->authorization : "";
    EXPECT_EQ(got, c.want);
  }
  auto u = ParseWebSocketURL("ws://h/");
  auto p = ProxyForURL(*u, [](const char* n) { return std::string(n) == "HTTP_PROXY" ? "socks5://p:1" : ""; });
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().Text(), "proxy \"socks5://p:1\": unsupported scheme \"socks5\"");
}

}  // namespace
}  // namespace karu
