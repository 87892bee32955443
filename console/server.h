// The console's HTTP server: the agent API (POST /api/agent/heartbeat and /api/agent/updates,
// bearer token required), the dashboard (GET /, /hosts/{name}) and its JSON API (GET
// /api/hosts, /api/hosts/{name}).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "console/store.h"

namespace httplib {
class Server;
}

namespace karu::console {

struct ServerOptions {
  std::string address = "127.0.0.1";
  int port = 8080;  // 0: any free port
  std::string token;
  size_t maxBody = 4 << 20;   // larger agent bodies are refused with 413
  int64_t chartPoints = 500;  // heartbeats drawn in a host's chart
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
};

class ConsoleServer {
 public:
  // store must outlive the server.
  ConsoleServer(Store& store, ServerOptions options);
  ~ConsoleServer();

  // Binds the listening socket; returns the port (useful with port 0).
  Result<int> Bind();
  // Serves until Stop(); returns false when serving failed.
  bool Run();
  // Safe from any thread and from a signal-waiting thread.
  void Stop();

 private:
  void routes();

  Store& store_;
  ServerOptions options_;
  std::unique_ptr<httplib::Server> http_;
};

}  // namespace karu::console
