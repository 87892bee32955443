// The WebSocket client on Boost.Beast. Each connection runs its own io_context on one thread;
// the blocking calls of the interface post their operation there and wait for its result, so
// the stream is only ever touched by that thread.
#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <fmt/format.h>

#include "hub/websocket.h"

namespace karu {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// Raised inside the dial coroutine; turned into an Error at its end.
struct DialFailure {
  std::string text;
};

std::string hostHeader(const WebSocketURL& u) {
  std::string h = u.host.find(':') != std::string::npos ? "[" + u.host + "]" : u.host;
  bool defaultPort = (u.tls && u.port == "443") || (!u.tls && u.port == "80");
  return defaultPort ? h : h + ":" + u.port;
}

template <bool kTLS>
class BeastConn final : public WebSocketConn {
 public:
  using Lowest = beast::tcp_stream;
  using Stream = std::conditional_t<kTLS, ws::stream<beast::ssl_stream<Lowest>>, ws::stream<Lowest>>;

  BeastConn() : guard_(asio::make_work_guard(ioc_)), readTimer_(ioc_), writeTimer_(ioc_), dialTimer_(ioc_) {
    if constexpr (kTLS) {
      ssl_.emplace(asio::ssl::context::tls_client);
      ssl_->set_default_verify_paths();
      ssl_->set_verify_mode(asio::ssl::verify_peer);
      ws_.emplace(ioc_, *ssl_);
    } else {
      ws_.emplace(ioc_);
    }
    io_ = std::thread([this] { ioc_.run(); });
  }

  ~BeastConn() override {
    CloseNow();
    guard_.reset();
    ioc_.stop();
    io_.join();
  }

  Status Dial(const WebSocketURL& u, const std::optional<ProxyChoice>& proxy, const DialOptions& opt) {
    std::promise<Status> done;
    auto result = done.get_future();
    asio::co_spawn(ioc_, dial(u, proxy, opt), [&](std::exception_ptr e, Status s) {
      dialTimer_.cancel();
      if (e) s = Fail("websocket: dial failed");
      done.set_value(std::move(s));
    });
    return result.get();
  }

  void SetReadLimit(size_t bytes) override {
    asio::post(ioc_, [this, bytes] { ws_->read_message_max(bytes); });
  }

  void SetReadDeadline(Clock::time_point deadline) override {
    readDeadline_.store(deadline.time_since_epoch().count());
    asio::post(ioc_, [this] { armReadTimer(); });
  }

  void SetPongHandler(std::function<void()> onPong) override {
    asio::post(ioc_, [this, f = std::move(onPong)]() mutable {
      onPong_ = std::move(f);
      ws_->control_callback([this](ws::frame_type kind, beast::string_view) {
        if (kind == ws::frame_type::pong && onPong_) onPong_();
      });
    });
  }

  Result<WebSocketMessage> ReadMessage() override {
    std::promise<Result<WebSocketMessage>> done;
    auto result = done.get_future();
    beast::flat_buffer buffer;
    asio::post(ioc_, [&] {
      ws_->async_read(buffer, [&](error_code ec, size_t) {
        if (ec) {
          done.set_value(Fail(readError(ec)));
          return;
        }
        auto data = buffer.cdata();
        auto* p = static_cast<const uint8_t*>(data.data());
        done.set_value(WebSocketMessage{ws_->got_binary(), std::vector<uint8_t>(p, p + data.size())});
      });
    });
    return result.get();
  }

  Status WriteBinary(std::span<const uint8_t> data, Clock::time_point deadline) override {
    return write(deadline, [&](auto handler) {
      ws_->binary(true);
      ws_->async_write(asio::buffer(data.data(), data.size()), std::move(handler));
    });
  }

  Status WritePing(Clock::time_point deadline) override {
    return write(deadline, [&](auto handler) { ws_->async_ping({}, std::move(handler)); });
  }

  void CloseNow() override {
    if (closed_.exchange(true)) return;
    asio::post(ioc_, [this] { closeSocket(); });
  }

 private:
  asio::awaitable<Status> dial(WebSocketURL u, std::optional<ProxyChoice> proxy, DialOptions opt) {
    // One deadline covers every step; on expiry the socket is closed under the waiting step.
    dialTimer_.expires_after(opt.handshakeTimeout);
    dialTimer_.async_wait([this](error_code ec) {
      if (ec) return;
      dialTimedOut_ = true;
      resolver_.cancel();
      closeSocket();
    });
    try {
      co_await dialSteps(u, proxy, opt);
    } catch (const DialFailure& f) {
      if (dialTimedOut_) co_return Fail("websocket: handshake timeout");
      co_return Fail(f.text);
    }
    if (dialTimedOut_) co_return Fail("websocket: handshake timeout");
    co_return Status{};
  }

  asio::awaitable<void> dialSteps(const WebSocketURL& u, const std::optional<ProxyChoice>& proxy,
                                  const DialOptions& opt) {
    const std::string& host = proxy ? proxy->host : u.host;
    const std::string& port = proxy ? proxy->port : u.port;
    std::string addr = fmt::format("{}:{}", host, port);
    auto [rec, endpoints] = co_await resolver_.async_resolve(host, port, kTuple);
    if (rec) throw DialFailure{fmt::format("dial tcp {}: {}", addr, rec.message())};
    auto& lowest = beast::get_lowest_layer(*ws_);
    auto [cec, ep] = co_await lowest.async_connect(endpoints, kTuple);
    if (cec) throw DialFailure{fmt::format("dial tcp {}: {}", addr, cec.message())};

    if (proxy) co_await connectTunnel(lowest, u, *proxy);

    if constexpr (kTLS) {
      auto& tls = ws_->next_layer();
      if (!SSL_set_tlsext_host_name(tls.native_handle(), u.host.c_str()))
        throw DialFailure{"tls: cannot set server name"};
      tls.set_verify_callback(asio::ssl::host_name_verification(u.host));
      auto [tec] = co_await tls.async_handshake(asio::ssl::stream_base::client, kTuple);
      if (tec) throw DialFailure{"tls: " + tec.message()};
    }

    ws_->set_option(ws::stream_base::decorator([headers = opt.headers](ws::request_type& req) {
      for (const auto& [name, value] : headers) req.set(name, value);
    }));
    ws::response_type res;
    auto [hec] = co_await ws_->async_handshake(res, hostHeader(u), u.target, kTuple);
    if (hec == ws::error::upgrade_declined || (hec && res.result_int() != 0 && res.result() != http::status::switching_protocols))
      throw DialFailure{fmt::format("websocket: bad handshake (HTTP {} {})", res.result_int(), std::string(res.reason()))};
    if (hec) throw DialFailure{"websocket: handshake: " + hec.message()};
  }

  // HTTP CONNECT through the proxy; the hub's bytes flow through the tunnel afterwards.
  asio::awaitable<void> connectTunnel(Lowest& stream, const WebSocketURL& u, const ProxyChoice& proxy) {
    std::string authority = u.host.find(':') != std::string::npos ? "[" + u.host + "]:" + u.port : u.host + ":" + u.port;
    http::request<http::empty_body> req{http::verb::connect, authority, 11};
    req.set(http::field::host, authority);
    if (!proxy.authorization.empty()) req.set(http::field::proxy_authorization, proxy.authorization);
    auto [wec, wn] = co_await http::async_write(stream, req, kTuple);
    if (wec) throw DialFailure{"proxy: " + wec.message()};
    beast::flat_buffer buffer;
    http::response_parser<http::empty_body> parser;
    parser.skip(true);  // a CONNECT answer has no body
    auto [rec, rn] = co_await http::async_read_header(stream, buffer, parser, kTuple);
    if (rec) throw DialFailure{"proxy: " + rec.message()};
    auto& res = parser.get();
    if (res.result_int() != 200)
      throw DialFailure{fmt::format("proxy: CONNECT {}: {} {}", authority, res.result_int(), std::string(res.reason()))};
    if (buffer.size() != 0) throw DialFailure{"proxy: unexpected data after CONNECT answer"};
  }

  template <class Start>
  Status write(Clock::time_point deadline, Start start) {
    std::promise<Status> done;
    auto result = done.get_future();
    asio::post(ioc_, [&] {
      writeTimer_.expires_at(deadline);
      writeTimer_.async_wait([this](error_code ec) {
        if (ec) return;
        writeTimedOut_ = true;
        closeSocket();
      });
      start([&](error_code ec, auto&&...) {
        writeTimer_.cancel();
        if (!ec) {
          done.set_value(Status{});
        } else if (writeTimedOut_) {
          done.set_value(Fail("write: i/o timeout"));
        } else {
          done.set_value(Fail("write: " + ec.message()));
        }
      });
    });
    return result.get();
  }

  void armReadTimer() {
    readTimer_.expires_at(Clock::time_point(Clock::duration(readDeadline_.load())));
    readTimer_.async_wait([this](error_code ec) {
      if (ec) return;  // re-armed or cancelled
      if (Clock::now().time_since_epoch().count() < readDeadline_.load()) {
        armReadTimer();
        return;
      }
      readTimedOut_ = true;
      closeSocket();
    });
  }

  std::string readError(error_code ec) const {
    if (readTimedOut_) return "read: i/o timeout";
    if (ec == ws::error::message_too_big) return "websocket: read limit exceeded";
    if (ec == ws::error::closed) {
      auto r = ws_->reason();
      return fmt::format("websocket: close {} {}", static_cast<int>(r.code), std::string(r.reason.data(), r.reason.size()));
    }
    if (closed_) return "read: use of closed network connection";
    if (ec == asio::error::eof) return "read: unexpected EOF";
    return "read: " + ec.message();
  }

  void closeSocket() {
    readTimer_.cancel();
    error_code ignored;
    auto& sock = beast::get_lowest_layer(*ws_).socket();
    sock.shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(*ws_).close();
  }

  asio::io_context ioc_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::optional<asio::ssl::context> ssl_;
  std::optional<Stream> ws_;
  tcp::resolver resolver_{ioc_};
  asio::steady_timer readTimer_, writeTimer_, dialTimer_;
  std::atomic<Clock::rep> readDeadline_{Clock::time_point::max().time_since_epoch().count()};
  std::function<void()> onPong_;  // io thread only
  bool readTimedOut_ = false, writeTimedOut_ = false, dialTimedOut_ = false;  // io thread only
  std::atomic<bool> closed_{false};
  std::thread io_;
};

template <bool kTLS>
Result<std::unique_ptr<WebSocketConn>> dialWith(const WebSocketURL& u, const std::optional<ProxyChoice>& proxy,
                                                const DialOptions& opt) {
  auto conn = std::make_unique<BeastConn<kTLS>>();
  if (auto s = conn->Dial(u, proxy, opt); !s) return Fail(s.error());
  return std::unique_ptr<WebSocketConn>(std::move(conn));
}

}  // namespace

Result<std::unique_ptr<WebSocketConn>> DialWebSocket(const std::string& url, const DialOptions& options) {
  auto u = ParseWebSocketURL(url);
  if (!u) return Fail(u.error());
  auto proxy = ProxyForURL(*u, [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  });
  if (!proxy) return Fail(proxy.error());
  return u->tls ? dialWith<true>(*u, *proxy, options) : dialWith<false>(*u, *proxy, options);
}

}  // namespace karu
