// An HTTPS server on a local address that serves a recorded Redfish tree
// (<root>/redfish/v1/.../index.json) and answers chosen paths with chosen replies; it records
// every request it receives, headers included.
#pragma once

#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.h"

namespace karu::testing {

// The recorded trees, or empty when they are not on this machine.
inline std::filesystem::path RedfishFixtures() {
  std::filesystem::path p = std::filesystem::path(KARU_SOURCE_DIR) / "../shared/fixtures/redfish";
  if (std::filesystem::is_directory(p)) return std::filesystem::canonical(p);
  p = "/work/shared/fixtures/redfish";
  return std::filesystem::is_directory(p) ? p : std::filesystem::path();
}

// A self-signed certificate and key, made once per test process.
inline std::pair<std::string, std::string> TestCertificate() {
  static const std::pair<std::string, std::string> files = [] {
    auto dir = std::filesystem::temp_directory_path() / ("karu-bmc-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    std::string cmd =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 "
        "-subj /CN=bmc.test -keyout " +
        key + " -out " + cert + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return std::pair<std::string, std::string>();
    return std::pair{cert, key};
  }();
  // Removes the files when the test process ends.
  static const struct Cleanup {
    ~Cleanup() {
      std::error_code ec;
      if (!files.first.empty()) std::filesystem::remove_all(std::filesystem::path(files.first).parent_path(), ec);
    }
  } cleanup;
  return files;
}

struct RecordedRequest {
  std::string path;
  std::multimap<std::string, std::string, httplib::detail::ci> headers;
  bool hasAuth() const { return headers.count("Authorization") > 0; }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

class RedfishServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
  };

  // Serves root (may be empty: only the replies) on host; port 0 picks a free one.
  RedfishServer(std::filesystem::path root, std::string host = "127.0.0.1", int port = 0)
      : root_(std::move(root)), server_(TestCertificate().first.c_str(), TestCertificate().second.c_str()) {
    server_.set_keep_alive_max_count(100000);
    server_.set_tcp_nodelay(true);
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
    if (port == 0) {
      port_ = server_.bind_to_any_port(host);
    } else if (server_.bind_to_port(host, port)) {
      port_ = port;
    }
    host_ = host;
    if (port_ > 0) {
      thread_ = std::thread([this] { server_.listen_after_bind(); });
      for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~RedfishServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  bool ok() const { return port_ > 0 && server_.is_valid(); }
  // "127.0.0.1:port", as a target's host.
  std::string hostPort() const { return host_ + ":" + std::to_string(port_); }

  // Answers path (exact, without query) with reply instead of the tree.
  void set(const std::string& path, Reply reply) {
    std::lock_guard lock(mu_);
    replies_[path] = std::move(reply);
  }
  // Demands these basic credentials on every path but the service root.
  void requireAuth(const std::string& user, const std::string& pass) {
    std::lock_guard lock(mu_);
    auth_ = "Basic " + karu::EncodeBase64(user + ":" + pass);
  }
  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  void handle(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mu_);
    requests_.push_back({req.path, {req.headers.begin(), req.headers.end()}});
    std::string path = req.path;
    bool root = path == "/redfish/v1" || path == "/redfish/v1/";
    if (!auth_.empty() && !root && req.get_header_value("Authorization") != auth_) {
      res.status = 401;
      res.set_content(R"({"error":"unauthorized"})", "application/json");
      return;
    }
    if (auto it = replies_.find(path); it != replies_.end()) {
      res.status = it->second.status;
      if (!it->second.body.empty()) res.set_content(it->second.body, "application/json");
      return;
    }
    lock.unlock();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::ifstream in(root_ / path.substr(1) / "index.json", std::ios::binary);
    if (root_.empty() || path.find("..") != std::string::npos || !in) {
      res.status = 404;
      res.set_content(R"({"error":"not found"})", "application/json");
      return;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    res.status = 200;
    res.set_content(ss.str(), "application/json; charset=utf-8");
  }

  std::filesystem::path root_;
  httplib::SSLServer server_;
  std::string host_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mu_;
  std::map<std::string, Reply> replies_;
  std::string auth_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace karu::testing
