// Local HTTP and HTTPS servers on 127.0.0.1 with an ephemeral port, recording what arrives.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace karu::test {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // first value of each header
  std::string body;
};

// A key pair and self-signed certificate for localhost and 127.0.0.1, written to dir.
struct TestCert {
  std::string certFile;
  std::string keyFile;
};
TestCert MakeTestCert(const std::string& dir);

class TestHttpServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // Plain HTTP, or HTTPS when cert is given.
  explicit TestHttpServer(const TestCert* cert = nullptr);
  ~TestHttpServer();

  // Answers every request (any method, any path) with handler; requests are recorded first.
  void Handle(Handler handler);
  int port() const { return port_; }
  std::string url() const;  // scheme://127.0.0.1:port
  std::vector<RecordedRequest> Requests() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool tls_ = false;
  mutable std::mutex mu_;
  std::vector<RecordedRequest> requests_;
  Handler handler_;
};

// Accepts TCP connections on 127.0.0.1 and never answers.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace karu::test
