// The WebSocket client the hub session talks through. The interface keeps Boost.Beast out of
// every other file; one reader task and one writer task may use a connection at the same time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace karu {

struct WebSocketMessage {
  bool binary = false;
  std::vector<uint8_t> data;
};

class WebSocketConn {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~WebSocketConn() = default;

  // Incoming messages longer than this fail the read.
  virtual void SetReadLimit(size_t bytes) = 0;
  // A read still waiting at this moment fails with "i/o timeout" and closes the connection.
  // May be called from any task, also from the pong handler.
  virtual void SetReadDeadline(Clock::time_point deadline) = 0;
  // Called on the connection's own task for every pong received.
  virtual void SetPongHandler(std::function<void()> onPong) = 0;
  // The next data message. Pings are answered with pongs while a read waits.
  virtual Result<WebSocketMessage> ReadMessage() = 0;
  // One binary message, or a ping with an empty payload; failing when not done by the deadline.
  virtual Status WriteBinary(std::span<const uint8_t> data, Clock::time_point deadline) = 0;
  virtual Status WritePing(Clock::time_point deadline) = 0;
  // Closes the network connection underneath without a close message; waiting reads and writes
  // fail. Safe from any task, idempotent.
  virtual void CloseNow() = 0;
};

struct DialOptions {
  std::vector<std::pair<std::string, std::string>> headers;
  // The whole dial: TCP connect, proxy tunnel, TLS and the opening handshake.
  std::chrono::nanoseconds handshakeTimeout = std::chrono::seconds(10);
};

// Opens a ws:// or wss:// URL, used as given. The proxy comes from the environment
// (ProxyForURL); TLS verifies the hub against OpenSSL's default trust store (SSL_CERT_FILE,
// SSL_CERT_DIR) and its host name.
Result<std::unique_ptr<WebSocketConn>> DialWebSocket(const std::string& url, const DialOptions& options);

// Parts of a ws/wss URL.
struct WebSocketURL {
  bool tls = false;
  std::string host;  // without brackets for IPv6
  std::string port;  // explicit or the scheme's default
  std::string target;  // path and query, at least "/"
};
Result<WebSocketURL> ParseWebSocketURL(const std::string& url);

// The proxy for a connection to host:port: HTTPS_PROXY for TLS, HTTP_PROXY otherwise (upper
// case first, then lower case), unless NO_PROXY (or no_proxy) names the host. NO_PROXY is a
// comma-separated list of "*", host names (matching the host and its subdomains; with a leading
// dot only the subdomains), IP addresses or CIDR ranges, each optionally with ":port".
// nullopt: connect directly. Only http:// proxies (or host:port) are supported.
struct ProxyChoice {
  std::string host;
  std::string port;
  std::string authorization;  // "Basic ..." for credentials in the proxy URL, else empty
};
using EnvLookup = std::function<std::string(const char*)>;
Result<std::optional<ProxyChoice>> ProxyForURL(const WebSocketURL& url, const EnvLookup& env);

}  // namespace karu
