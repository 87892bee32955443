// The test proxy: plain POSIX sockets, one thread per tunnel relaying both ways with poll.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "test_hub.h"

namespace karu::testhub {

struct TestProxy::Impl {
  int listener = -1;
  uint16_t port = 0;
  std::atomic<bool> stop{false};
  std::thread acceptor;
  mutable std::mutex mu;
  std::vector<std::string> requests, auths;
  std::vector<std::thread> tunnels;

  void serve(int client) {
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::read(client, &c, 1) == 1) head += c;
    std::string line = head.substr(0, head.find("\r\n"));
    std::string auth;
    if (size_t at = head.find("Proxy-Authorization: "); at != std::string::npos) {
      at += 21;
      auth = head.substr(at, head.find("\r\n", at) - at);
    }
    {
      std::lock_guard lock(mu);
      requests.push_back(line.substr(0, line.rfind(' ')));
      auths.push_back(auth);
    }
    // "CONNECT host:port HTTP/1.1"
    std::string target = line.substr(8, line.rfind(' ') - 8);
    std::string host = target.substr(0, target.rfind(':')), port = target.substr(target.rfind(':') + 1);
    if (host.size() > 1 && host.front() == '[') host = host.substr(1, host.size() - 2);
    addrinfo hints{}, *res = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    int upstream = -1;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &res) == 0) {
      upstream = ::socket(res->ai_family, SOCK_STREAM, 0);
      if (::connect(upstream, res->ai_addr, res->ai_addrlen) != 0) {
        ::close(upstream);
        upstream = -1;
      }
      ::freeaddrinfo(res);
    }
    std::string answer = upstream < 0 ? "HTTP/1.1 502 Bad Gateway\r\n\r\n" : "HTTP/1.1 200 Connection established\r\n\r\n";
    [[maybe_unused]] auto w = ::write(client, answer.data(), answer.size());
    if (upstream >= 0) {
      char buf[16384];
      for (;;) {
        pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        if (::poll(fds, 2, 100) < 0 || stop) break;
        bool ended = false;
        for (int i = 0; i < 2 && !ended; ++i) {
          if (!fds[i].revents) continue;
          ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
          if (n <= 0 || ::write(fds[1 - i].fd, buf, n) != n) ended = true;
        }
        if (ended) break;
      }
      ::close(upstream);
    }
    ::close(client);
  }
};

TestProxy::TestProxy() : impl_(std::make_unique<Impl>()) {
  impl_->listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(impl_->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(impl_->listener, 16);
  socklen_t len = sizeof addr;
  ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&addr), &len);
  impl_->port = ntohs(addr.sin_port);
  impl_->acceptor = std::thread([impl = impl_.get()] {
    for (;;) {
      pollfd p{impl->listener, POLLIN, 0};
      if (::poll(&p, 1, 100) < 0 || impl->stop) return;
      if (!p.revents) continue;
      int client = ::accept(impl->listener, nullptr, nullptr);
      if (client < 0) continue;
      std::lock_guard lock(impl->mu);
      impl->tunnels.emplace_back([impl, client] { impl->serve(client); });
    }
  });
}

TestProxy::~TestProxy() {
  impl_->stop = true;
  impl_->acceptor.join();
  for (auto& t : impl_->tunnels) t.join();
  ::close(impl_->listener);
}

uint16_t TestProxy::Port() const { return impl_->port; }

std::vector<std::string> TestProxy::Requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests;
}

std::vector<std::string> TestProxy::Authorizations() const {
  std::lock_guard lock(impl_->mu);
  return impl_->auths;
}

}  // namespace karu::testhub
