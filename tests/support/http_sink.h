// A minimal HTTP/1.1 server on 127.0.0.1 with an ephemeral port that records each request and
// answers every one with the status and body the test chose.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace karu::testing {

class HttpSink {
 public:
  struct Request {
    std::string head;  // request line and headers
    std::string body;
  };

  HttpSink(int status = 200, std::string body = "") : status_(status), answer_(std::move(body)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~HttpSink() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Request> Requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string data;
      char buf[8192];
      size_t headEnd = std::string::npos, want = 0;
      while (true) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
        if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
          auto cl = data.find("Content-Length: ");
          if (cl == std::string::npos) cl = data.find("content-length: ");
          want = cl != std::string::npos && cl < headEnd ? std::stoul(data.substr(cl + 16)) : 0;
        }
        if (headEnd != std::string::npos && data.size() >= headEnd + 4 + want) break;
      }
      if (headEnd != std::string::npos) {
        std::lock_guard lock(mu_);
        requests_.push_back({data.substr(0, headEnd), data.substr(headEnd + 4)});
      }
      std::string reply = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Length: " +
                          std::to_string(answer_.size()) + "\r\nConnection: close\r\n\r\n" + answer_;
      (void)!::write(c, reply.data(), reply.size());
      ::close(c);
    }
  }

  int status_;
  std::string answer_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<Request> requests_;
  std::thread thread_;
};

}  // namespace karu::testing
