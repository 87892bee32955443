#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include "support/process.h"

namespace karu::test {

TestCert MakeTestCert(const std::string& dir) {
  TestCert c{dir + "/cert.pem", dir + "/key.pem"};
  Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       c.keyFile, "-out", c.certFile, "-days", "2", "-subj", "/CN=localhost", "-addext",
       "subjectAltName=DNS:localhost,IP:127.0.0.1"});
  return c;
}

TestHttpServer::TestHttpServer(const TestCert* cert) : tls_(cert != nullptr) {
  if (cert) {
    server_ = std::make_unique<httplib::SSLServer>(cert->certFile.c_str(), cert->keyFile.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  handler_ = [](const httplib::Request&, httplib::Response& res) { res.status = 204; };
  auto route = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r{req.method, req.path, {}, req.body};
    for (const auto& [k, v] : req.headers) r.headers.try_emplace(k, v);
    Handler h;
    {
      std::lock_guard lock(mu_);
      requests_.push_back(std::move(r));
      h = handler_;
    }
    h(req, res);
  };
  server_->Post(".*", route);
  server_->Get(".*", route);
  server_->Put(".*", route);
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestHttpServer::~TestHttpServer() {
  server_->stop();
  thread_.join();
}

void TestHttpServer::Handle(Handler handler) {
  std::lock_guard lock(mu_);
  handler_ = std::move(handler);
}

std::string TestHttpServer::url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<RecordedRequest> TestHttpServer::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

SilentServer::SilentServer() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(fd_, 16);
  socklen_t len = sizeof a;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

SilentServer::~SilentServer() { close(fd_); }

}  // namespace karu::test
