#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "nas/udp_socket.h"

namespace karu {
namespace {

class PosixUdpSocket : public UdpSocket {
 public:
  explicit PosixUdpSocket(int fd) : fd_(fd) {}
  ~PosixUdpSocket() override { ::close(fd_); }

  Status Send(std::string_view datagram) override {
    if (::send(fd_, datagram.data(), datagram.size(), 0) < 0) return Fail(std::string("send: ") + std::strerror(errno));
    return {};
  }

  Result<std::optional<std::string>> Receive(std::chrono::steady_clock::time_point deadline) override {
    char buf[65536];
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() < 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      int n = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(std::string("poll: ") + std::strerror(errno));
      }
      if (n == 0) continue;  // re-check the deadline
      ssize_t got = ::recv(fd_, buf, sizeof buf, 0);
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return Fail(std::string("receive: ") + std::strerror(errno));
      }
      return std::string(buf, static_cast<size_t>(got));
    }
  }

 private:
  int fd_;
};

}  // namespace

Result<std::unique_ptr<UdpSocket>> UdpSocket::Connect(const std::string& host, uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res);
  if (rc != 0) return Fail("lookup " + host + ": " + ::gai_strerror(rc));
  std::string lastError = "no address";
  for (addrinfo* a = res; a; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      lastError = std::string("socket: ") + std::strerror(errno);
      continue;
    }
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      ::freeaddrinfo(res);
      return std::unique_ptr<UdpSocket>(new PosixUdpSocket(fd));
    }
    lastError = std::string("connect: ") + std::strerror(errno);
    ::close(fd);
  }
  ::freeaddrinfo(res);
  return Fail("dial " + host + ": " + lastError);
}

}  // namespace karu
