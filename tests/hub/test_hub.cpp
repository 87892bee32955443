// The test hub's server side on Boost.Beast. One io thread runs every socket, so no stream is
// touched from two threads; the test's calls post their work there.
#include "test_hub.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace karu::testhub {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

std::optional<Frame> HubConn::Next(std::chrono::milliseconds timeout) {
  return NextWhere([](const Frame&) { return true; }, timeout);
}

std::optional<Frame> HubConn::NextWhere(const std::function<bool(const Frame&)>& pred,
                                        std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto m = NextMessage(left);
    if (!m) return std::nullopt;
    if (!m->binary) continue;
    auto f = DecodeFrame(m->data, 0xFFFFFFFF);
    if (f && pred(*f)) return *f;
  }
}

namespace {

template <class Stream>
class Conn final : public HubConn, public std::enable_shared_from_this<Conn<Stream>> {
 public:
  static constexpr bool kTLS = !std::is_same_v<Stream, beast::tcp_stream>;

  template <class... Args>
  explicit Conn(Args&&... args) : ws_(std::forward<Args>(args)...) {}

  // TLS handshake when TLS, reads the upgrade request, then accepts or refuses it.
  void Start(int rejectStatus, std::function<void(std::shared_ptr<HubConn>)> onAccepted) {
    auto self = this->shared_from_this();
    if constexpr (kTLS) {
      ws_.next_layer().async_handshake(asio::ssl::stream_base::server, [self, rejectStatus, onAccepted](error_code ec) {
        if (!ec) self->readRequest(rejectStatus, onAccepted);
      });
    } else {
      readRequest(rejectStatus, onAccepted);
    }
  }

  void readRequest(int rejectStatus, std::function<void(std::shared_ptr<HubConn>)> onAccepted) {
    auto self = this->shared_from_this();
    http::async_read(ws_.next_layer(), buffer_, req_, [self, rejectStatus, onAccepted](error_code ec, size_t) {
      if (ec) return;
      for (const auto& field : self->req_) {
        std::string name(field.name_string());
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        self->headers_[name] = std::string(field.value());
      }
      if (rejectStatus) {
        auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(rejectStatus), 11);
        res->body() = "refused";
        res->prepare_payload();
        http::async_write(self->ws_.next_layer(), *res, [self, res](error_code, size_t) { self->closeSocket(); });
        return;
      }
      // The stream owns the callback, so it must not own the connection.
      self->ws_.control_callback([me = self.get()](ws::frame_type kind, beast::string_view) {
        if (kind == ws::frame_type::ping) {
          std::lock_guard lock(me->mu_);
          ++me->pings_;
        }
      });
      self->ws_.read_message_max(0);
      self->ws_.async_accept(self->req_, [self, onAccepted](error_code ec) {
        if (ec) return;
        onAccepted(self);
        self->readOne();
      });
    });
  }

  std::string Target() const override { return std::string(req_.target()); }
  std::string Header(const std::string& lowerName) const override {
    auto it = headers_.find(lowerName);
    return it == headers_.end() ? "" : it->second;
  }

  void Send(const Frame& f) override { SendRaw(EncodeFrame(f), true); }

  void SendRaw(std::vector<uint8_t> bytes, bool binary) override {
    auto self = this->shared_from_this();
    asio::post(ws_.get_executor(), [self, bytes = std::move(bytes), binary]() mutable {
      self->out_.push_back({binary, std::move(bytes)});
      if (self->out_.size() == 1) self->writeNext();
    });
  }

  std::optional<Message> NextMessage(std::chrono::milliseconds timeout) override {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, timeout, [&] { return !in_.empty() || ended_; });
    if (in_.empty()) return std::nullopt;
    Message m = std::move(in_.front());
    in_.pop_front();
    return m;
  }

  void PauseReading(bool paused) override {
    auto self = this->shared_from_this();
    asio::post(ws_.get_executor(), [self, paused] {
      bool wasPaused = self->paused_;
      self->paused_ = paused;
      if (wasPaused && !paused && !self->reading_) self->readOne();
    });
  }

  int PingsReceived() const override {
    std::lock_guard lock(mu_);
    return pings_;
  }

  bool WaitEnded(std::chrono::milliseconds timeout) override {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return ended_; });
  }

  void Cut() override {
    auto self = this->shared_from_this();
    asio::post(ws_.get_executor(), [self] { self->closeSocket(); });
  }

 private:
  void readOne() {
    if (paused_) return;
    reading_ = true;
    auto self = this->shared_from_this();
    ws_.async_read(rbuf_, [self](error_code ec, size_t) {
      self->reading_ = false;
      if (ec) {
        self->end();
        return;
      }
      auto d = self->rbuf_.cdata();
      auto* p = static_cast<const uint8_t*>(d.data());
      {
        std::lock_guard lock(self->mu_);
        self->in_.push_back({self->ws_.got_binary(), std::vector<uint8_t>(p, p + d.size())});
      }
      self->cv_.notify_all();
      self->rbuf_.consume(self->rbuf_.size());
      self->readOne();
    });
  }

  void writeNext() {
    auto self = this->shared_from_this();
    ws_.binary(out_.front().binary);
    ws_.async_write(asio::buffer(out_.front().data), [self](error_code ec, size_t) {
      self->out_.pop_front();
      if (ec) {
        self->out_.clear();
        return;
      }
      if (!self->out_.empty()) self->writeNext();
    });
  }

  void end() {
    {
      std::lock_guard lock(mu_);
      ended_ = true;
    }
    cv_.notify_all();
  }

  void closeSocket() {
    error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
    end();
  }

  ws::stream<Stream> ws_;
  beast::flat_buffer buffer_, rbuf_;
  http::request<http::string_body> req_;
  std::map<std::string, std::string> headers_;  // written before the connection is handed out
  std::deque<Message> out_;                      // io thread only
  bool paused_ = false, reading_ = false;        // io thread only

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Message> in_;
  bool ended_ = false;
  int pings_ = 0;
};

}  // namespace

struct TestHub::Impl {
  HubOptions options;
  asio::io_context ioc;
  std::optional<asio::ssl::context> ssl;
  tcp::acceptor acceptor{ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  std::thread io;

  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::shared_ptr<HubConn>> pending;
  std::vector<std::shared_ptr<HubConn>> all;
  int accepted = 0;

  void acceptOne() {
    acceptor.async_accept([this](error_code ec, tcp::socket sock) {
      if (ec) return;
      auto onAccepted = [this](std::shared_ptr<HubConn> c) {
        {
          std::lock_guard lock(mu);
          pending.push_back(c);
          all.push_back(c);
          ++accepted;
        }
        cv.notify_all();
      };
      if (ssl) {
        auto c = std::make_shared<Conn<beast::ssl_stream<beast::tcp_stream>>>(std::move(sock), *ssl);
        c->Start(options.rejectStatus, onAccepted);
      } else {
        std::make_shared<Conn<beast::tcp_stream>>(std::move(sock))->Start(options.rejectStatus, onAccepted);
      }
      acceptOne();
    });
  }
};

TestHub::TestHub(HubOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  if (!impl_->options.certFile.empty()) {
    impl_->ssl.emplace(asio::ssl::context::tls_server);
    impl_->ssl->use_certificate_chain_file(impl_->options.certFile);
    impl_->ssl->use_private_key_file(impl_->options.keyFile, asio::ssl::context::pem);
  }
  impl_->acceptOne();
  impl_->io = std::thread([this] { impl_->ioc.run(); });
}

TestHub::~TestHub() {
  impl_->ioc.stop();
  impl_->io.join();
}

uint16_t TestHub::Port() const { return impl_->acceptor.local_endpoint().port(); }

std::string TestHub::URL(const std::string& host) const {
  return std::string(impl_->ssl ? "wss://" : "ws://") + host + ":" + std::to_string(Port()) + "/agent";
}

std::shared_ptr<HubConn> TestHub::Accept(std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mu);
  if (!impl_->cv.wait_for(lock, timeout, [&] { return !impl_->pending.empty(); })) return nullptr;
  auto c = impl_->pending.front();
  impl_->pending.pop_front();
  return c;
}

int TestHub::Accepted() const {
  std::lock_guard lock(impl_->mu);
  return impl_->accepted;
}

}  // namespace karu::testhub
