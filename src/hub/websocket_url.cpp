// URL and proxy choice for the WebSocket dial; kept apart from the Beast code so that it is
// cheap to build and to test.
#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include <openssl/evp.h>

#include "base/format.h"
#include "hub/websocket.h"

namespace karu {
namespace {

std::string lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// Splits "host:port", "[v6]:port", "host" or "v6" (bare IPv6 has more than one colon).
void splitHostPort(std::string_view hp, std::string& host, std::string& port) {
  port.clear();
  if (!hp.empty() && hp.front() == '[') {
    size_t close = hp.find(']');
    host = std::string(hp.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    if (close != std::string_view::npos && close + 1 < hp.size() && hp[close + 1] == ':')
      port = std::string(hp.substr(close + 2));
    return;
  }
  size_t colon = hp.rfind(':');
  if (colon != std::string_view::npos && hp.find(':') == colon) {
    host = std::string(hp.substr(0, colon));
    port = std::string(hp.substr(colon + 1));
  } else {
    host = std::string(hp);
  }
}

struct IP {
  int family = 0;
  unsigned char bytes[16] = {};
  int bits() const { return family == AF_INET ? 32 : 128; }
};

bool parseIP(const std::string& s, IP& ip) {
  if (inet_pton(AF_INET, s.c_str(), ip.bytes) == 1) {
    ip.family = AF_INET;
    return true;
  }
  if (inet_pton(AF_INET6, s.c_str(), ip.bytes) == 1) {
    ip.family = AF_INET6;
    return true;
  }
  return false;
}

bool inPrefix(const IP& ip, const IP& net, int prefix) {
  if (ip.family != net.family || prefix < 0 || prefix > net.bits()) return false;
  for (int i = 0; i < prefix; ++i) {
    int mask = 0x80 >> (i % 8);
    if ((ip.bytes[i / 8] & mask) != (net.bytes[i / 8] & mask)) return false;
  }
  return true;
}

// True when one NO_PROXY entry exempts host:port.
bool noProxyMatches(std::string entry, const std::string& host, const std::string& port) {
  entry = lower(trim(entry));
  if (entry.empty()) return false;
  if (entry == "*") return true;
  if (size_t slash = entry.find('/'); slash != std::string::npos) {
    IP net, ip;
    if (!parseIP(entry.substr(0, slash), net) || !parseIP(host, ip)) return false;
    return inPrefix(ip, net, std::atoi(entry.c_str() + slash + 1));
  }
  std::string eHost, ePort;
  splitHostPort(entry, eHost, ePort);
  if (!ePort.empty() && ePort != port) return false;
  IP eip, ip;
  if (parseIP(eHost, eip)) return parseIP(host, ip) && inPrefix(ip, eip, eip.bits());
  if (eHost.starts_with(".")) return host.ends_with(eHost);
  return host == eHost || host.ends_with("." + eHost);
}

std::string basicAuth(const std::string& userinfo) {
  std::string out(4 * ((userinfo.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(userinfo.data()), static_cast<int>(userinfo.size()));
  out.resize(n);
  return "Basic " + out;
}

// Undoes %XX escapes in the user info of a proxy URL.
std::string unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

Result<WebSocketURL> ParseWebSocketURL(const std::string& url) {
  WebSocketURL u;
  size_t sep = url.find("://");
  if (sep == std::string::npos) return Fail("malformed ws or wss URL " + Quote(url));
  std::string scheme = lower(url.substr(0, sep));
  if (scheme == "wss") {
    u.tls = true;
  } else if (scheme != "ws") {
    return Fail("bad scheme " + Quote(scheme) + " (want ws or wss)");
  }
  std::string_view rest(url);
  rest.remove_prefix(sep + 3);
  size_t pathAt = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, pathAt);
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  splitHostPort(authority, u.host, u.port);
  if (u.host.empty()) return Fail("malformed ws or wss URL " + Quote(url) + ": no host");
  if (u.port.empty()) u.port = u.tls ? "443" : "80";
  if (pathAt != std::string_view::npos) {
    std::string_view target = rest.substr(pathAt);
    target = target.substr(0, target.find('#'));
    u.target = std::string(target);
  }
  if (u.target.empty() || u.target.front() != '/') u.target = "/" + u.target;
  return u;
}

Result<std::optional<ProxyChoice>> ProxyForURL(const WebSocketURL& url, const EnvLookup& env) {
  auto get = [&](const char* upper, const char* low) {
    std::string v = env(upper);
    return v.empty() ? env(low) : v;
  };
  std::string proxy = url.tls ? get("HTTPS_PROXY", "https_proxy") : get("HTTP_PROXY", "http_proxy");
  if (proxy.empty()) return std::nullopt;
  std::string noProxy = get("NO_PROXY", "no_proxy");
  std::string host = lower(url.host);
  size_t start = 0;
  while (start <= noProxy.size()) {
    size_t comma = noProxy.find(',', start);
    if (comma == std::string::npos) comma = noProxy.size();
    if (noProxyMatches(noProxy.substr(start, comma - start), host, url.port)) return std::nullopt;
    start = comma + 1;
  }

  std::string_view rest(proxy);
  if (size_t sep = rest.find("://"); sep != std::string_view::npos) {
    std::string scheme = lower(std::string(rest.substr(0, sep)));
    if (scheme != "http") return Fail("proxy " + Quote(proxy) + ": unsupported scheme " + Quote(scheme));
    rest.remove_prefix(sep + 3);
  }
  rest = rest.substr(0, rest.find_first_of("/?#"));
  ProxyChoice p;
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) {
    p.authorization = basicAuth(unescape(rest.substr(0, at)));
    rest.remove_prefix(at + 1);
  }
  splitHostPort(rest, p.host, p.port);
  if (p.host.empty()) return Fail("proxy " + Quote(proxy) + ": no host");
  if (p.port.empty()) p.port = "80";
  return p;
}

}  // namespace karu
