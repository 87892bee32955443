#include "console/server.h"

#include <httplib.h>

#include "base/format.h"
#include "base/guard.h"
#include "base/log.h"
#include "console/agent_body.h"
#include "console/api_json.h"
#include "console/dashboard.h"
#include "console/token.h"

namespace karu::console {
namespace {

using httplib::Request;
using httplib::Response;

int64_t toMs(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

void plain(Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

// Runs a handler so that an exception answers 500 and is logged instead of ending a worker.
httplib::Server::Handler guarded(const char* what, std::function<void(const Request&, Response&)> fn) {
  return [what, fn = std::move(fn)](const Request& req, Response& res) {
    bool ok = RunGuarded(
        [&] { fn(req, res); },
        [&](const std::string& e, const std::string& stack) { log::Printf("{} failed: {}\n{}", what, e, stack); });
    if (!ok) plain(res, 500, "internal error");
  };
}

}  // namespace

ConsoleServer::ConsoleServer(Store& store, ServerOptions options)
    : store_(store), options_(std::move(options)), http_(std::make_unique<httplib::Server>()) {
  // httplib answers 413 to a declared length over the cap; the handlers check chunked bodies.
  http_->set_payload_max_length(options_.maxBody);
  http_->set_read_timeout(std::chrono::seconds(30));
  routes();
}

ConsoleServer::~ConsoleServer() = default;

Result<int> ConsoleServer::Bind() {
  int port = options_.port == 0 ? http_->bind_to_any_port(options_.address)
                                : (http_->bind_to_port(options_.address, options_.port) ? options_.port : -1);
  if (port < 0) return Fail("listen on " + options_.address + ":" + std::to_string(options_.port) + ": cannot bind");
  return port;
}

bool ConsoleServer::Run() {
  return http_->listen_after_bind();
}

void ConsoleServer::Stop() {
  http_->stop();
}

void ConsoleServer::routes() {
  // The two agent calls share everything but what they store.
  auto agentPost = [this](const char* kind, auto store) {
    return [this, kind, store](const Request& req, Response& res) {
      if (!BearerMatches(req.get_header_value("Authorization"), options_.token)) {
        log::Printf("rejected {} from {}: missing or wrong token", kind, req.remote_addr);
        plain(res, 401, "unauthorized");
        return;
      }
      if (req.body.size() > options_.maxBody) {
        plain(res, 413, "body larger than " + std::to_string(options_.maxBody) + " bytes");
        return;
      }
      auto doc = ParseAgentBody(req.body);
      if (!doc) {
        log::Printf("rejected {} from {}: {}", kind, req.remote_addr, doc.error());
        plain(res, 400, "body is " + doc.error().Text());
        return;
      }
      if (auto s = store(req, *doc); !s) {
        log::Printf("storing {} from {}: {}", kind, req.remote_addr, s.error());
        plain(res, 500, "cannot store");
        return;
      }
      res.status = 204;
    };
  };

  http_->Post("/api/agent/heartbeat",
              guarded("heartbeat", agentPost("heartbeat", [this](const Request& req, const nlohmann::json& doc) {
                        HostSummary s = Summarize(doc);
                        NewHeartbeat hb{s.hostname, toMs(options_.now()), req.remote_addr,
                                        req.body,   s.cpuPercent,         s.memPercent};
                        return store_.AddHeartbeat(hb);
                      })));
  http_->Post(
      "/api/agent/updates",
      guarded("update report", agentPost("update report", [this](const Request& req, const nlohmann::json& doc) {
                return store_.AddUpdateReport({toMs(options_.now()), req.remote_addr, PendingUpdates(doc), req.body});
              })));

  http_->Get("/api/hosts", guarded("GET /api/hosts", [this](const Request&, Response& res) {
               auto hosts = store_.Hosts();
               auto body = hosts ? HostsJson(*hosts) : Result<std::string>(std::unexpected(hosts.error()));
               if (!body) {
                 log::Printf("GET /api/hosts: {}", body.error());
                 return plain(res, 500, "cannot read hosts");
               }
               res.set_content(*body, "application/json");
             }));

  // A host: its JSON with ?json, or its page. Names arrive percent-decoded.
  auto hostHandler = [this](bool asJson) {
    return [this, asJson](const Request& req, Response& res) {
      std::string name = req.matches[1];
      auto host = store_.Host(name);
      if (!host) {
        log::Printf("read host {}: {}", Quote(name), host.error());
        return plain(res, 500, "cannot read host");
      }
      if (!*host) {
        if (asJson) return plain(res, 404, "no such host");
        res.status = 404;
        return res.set_content(RenderMessagePage("Unknown host", "No heartbeat from " + name + " is stored."),
                               "text/html; charset=utf-8");
      }
      auto history = store_.History(name, options_.chartPoints);
      auto reports = store_.UpdateReports((*host)->peer, 20);
      if (!history || !reports) {
        log::Printf("read host {}: {}", Quote(name), history ? reports.error() : history.error());
        return plain(res, 500, "cannot read host");
      }
      if (asJson) {
        auto body = HostJson(**host, *history, *reports);
        if (!body) return plain(res, 500, "cannot encode host");
        return res.set_content(*body, "application/json");
      }
      res.set_content(RenderHostPage(**host, *history, *reports, options_.now()), "text/html; charset=utf-8");
    };
  };
  http_->Get(R"(/api/hosts/(.*))", guarded("GET /api/hosts/{name}", hostHandler(true)));
  http_->Get(R"(/hosts/(.*))", guarded("GET /hosts/{name}", hostHandler(false)));

  http_->Get("/", guarded("GET /", [this](const Request&, Response& res) {
               auto hosts = store_.Hosts();
               if (!hosts) {
                 log::Printf("GET /: {}", hosts.error());
                 return plain(res, 500, "cannot read hosts");
               }
               res.set_content(RenderIndex(*hosts, options_.now()), "text/html; charset=utf-8");
             }));
}

}  // namespace karu::console
