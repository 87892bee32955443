// The console as the agent and a browser meet it: real HTTP on 127.0.0.1, a real SQLite file,
// and the agent binary sending its heartbeat with --once.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "console/server.h"
#include "console/store.h"
#include "support/process.h"

namespace karu::console {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kToken = "t0ken-for-tests";
constexpr size_t kMaxBody = 64 * 1024;

// A console on an ephemeral port with its database in a fresh folder; Restart() keeps the folder.
class Console {
 public:
  explicit Console(int64_t keep = 1000) : keep_(keep) { start(); }
  ~Console() { stop(); }

  void Restart() {
    stop();
    start();
  }

  int port() const { return port_; }
  fs::path dir() const { return dir_.path(); }

  httplib::Result Post(const std::string& path, const std::string& body, const std::string& token = kToken) {
    httplib::Client c("127.0.0.1", port_);
    httplib::Headers h;
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    return c.Post(path.c_str(), h, body, "application/json");
  }
  httplib::Result Get(const std::string& path) { return httplib::Client("127.0.0.1", port_).Get(path.c_str()); }
  json GetJson(const std::string& path) {
    auto r = Get(path);
    if (!r || r->status != 200) {
      ADD_FAILURE() << "GET " << path << " failed";
      return json();
    }
    return json::parse(r->body);
  }

 private:
  void start() {
    auto store = Store::Open(dir() / "console.db", keep_);
    ASSERT_TRUE(store) << store.error().Text();
    store_ = std::move(*store);
    ServerOptions o;
    o.port = 0;
    o.token = kToken;
    o.maxBody = kMaxBody;
    server_ = std::make_unique<ConsoleServer>(*store_, o);
    auto port = server_->Bind();
    ASSERT_TRUE(port) << port.error().Text();
    port_ = *port;
    thread_ = std::jthread([this] { server_->Run(); });
  }
  void stop() {
    if (!server_) return;
    server_->Stop();
    thread_.join();
    server_.reset();
    store_.reset();
  }

  int64_t keep_;
  test::TempDir dir_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<ConsoleServer> server_;
  std::jthread thread_;
  int port_ = 0;
};

// Runs the agent once against the console; returns its exit status.
int runAgentOnce(const Console& console) {
  fs::path cfg = console.dir() / "agent.yml";
  std::ofstream(cfg) << "server_url: \"http://127.0.0.1:" << console.port() << "\"\ntoken: \"" << kToken
                     << "\"\ninterval_seconds: 10\n";
  return test::Run({KARU_AGENT_BINARY, "-config", cfg.string(), "-once"}).status;
}

std::string localHostname() {
  char buf[256] = {};
  gethostname(buf, sizeof buf - 1);
  std::string name = buf;
  return name.substr(0, name.find('.'));
}

std::string heartbeat(const std::string& host, double cpu, const std::string& extra = "") {
  return json{{"hostname", host},
              {"os", "linux"},
              {"os_version", "Test 1"},
              {"agent_version", "0.19.0"},
              {"metrics",
               json::array({{{"metric", "cpu.percent"}, {"value", cpu}}, {{"metric", "mem.percent"}, {"value", 40}}})}}
             .dump() +
         extra;  // trailing blanks keep the body valid JSON
}

TEST(ConsoleServer, AgentOnceHeartbeatIsStoredAndListed) {
  Console console;
  ASSERT_EQ(runAgentOnce(console), 0);

  json hosts = console.GetJson("/api/hosts");
  ASSERT_EQ(hosts.size(), 1u) << hosts.dump();
  const json& h = hosts[0];
  EXPECT_EQ(h["hostname"], localHostname());
  EXPECT_EQ(h["os"], "linux");
  EXPECT_EQ(h["agent_version"], "0.19.0");
  EXPECT_EQ(h["peer"], "127.0.0.1");
  EXPECT_EQ(h["heartbeats"], 1);
  ASSERT_TRUE(h["cpu_percent"].is_number());
  EXPECT_GE(h["cpu_percent"].get<double>(), 0.0);
  EXPECT_LE(h["cpu_percent"].get<double>(), 100.0);

  json one = console.GetJson("/api/hosts/" + localHostname());
  EXPECT_EQ(one["last_heartbeat"]["agent_version"], "0.19.0");
  EXPECT_TRUE(one["last_heartbeat"]["metrics"].is_array());
  EXPECT_EQ(one["history"].size(), 1u);

  auto page = console.Get("/");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("data-host=\"" + localHostname() + "\""), std::string::npos);
}

TEST(ConsoleServer, RejectedBodiesStoreNothing) {
  Console console;
  std::string deep(100, '[');
  struct Case {
    const char* what;
    std::string path, body, token;
    int status;
  } cases[] = {
      {"wrong token", "/api/agent/heartbeat", heartbeat("a", 1), "wrong", 401},
      {"token prefix", "/api/agent/heartbeat", heartbeat("a", 1), std::string(kToken).substr(0, 5), 401},
      {"no token", "/api/agent/heartbeat", heartbeat("a", 1), "", 401},
      {"updates, wrong token", "/api/agent/updates", R"({"scanned_at":"x","updates":[]})", "wrong", 401},
      {"invalid JSON", "/api/agent/heartbeat", R"({"hostname":"a",)", kToken, 400},
      {"array", "/api/agent/heartbeat", "[1,2]", kToken, 400},
      {"empty", "/api/agent/heartbeat", "", kToken, 400},
      {"too deep", "/api/agent/heartbeat", R"({"hostname":"a","x":)" + deep, kToken, 400},
      {"updates, invalid", "/api/agent/updates", "nope", kToken, 400},
      {"over the cap", "/api/agent/heartbeat", heartbeat("a", 1, std::string(kMaxBody, ' ')), kToken, 413},
  };
  for (const auto& c : cases) {
    auto r = console.Post(c.path, c.body, c.token);
    ASSERT_TRUE(r) << c.what << ": " << httplib::to_string(r.error());
    EXPECT_EQ(r->status, c.status) << c.what;
  }
  EXPECT_EQ(console.GetJson("/api/hosts"), json::array());

  // The same bodies with the right token and within bounds are accepted.
  auto ok = console.Post("/api/agent/heartbeat", heartbeat("a", 1));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 204);
  auto rep =
      console.Post("/api/agent/updates", R"({"scanned_at":"2025-03-01T06:00:05+01:00","updates":[{"kb_id":"KB1"}]})");
  ASSERT_TRUE(rep);
  EXPECT_EQ(rep->status, 204);
  json a = console.GetJson("/api/hosts/a");
  ASSERT_EQ(a["update_reports"].size(), 1u) << a.dump();
  EXPECT_EQ(a["update_reports"][0]["pending"], 1);
  EXPECT_EQ(a["update_reports"][0]["report"]["updates"][0]["kb_id"], "KB1");
}

TEST(ConsoleServer, HeartbeatsSurviveRestartAndOnlyTheNewestAreKept) {
  Console console(/*keep=*/3);
  for (int i = 1; i <= 5; ++i) {
    auto r = console.Post("/api/agent/heartbeat", heartbeat("web-1", i * 10));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 204);
  }
  ASSERT_EQ(console.Post("/api/agent/heartbeat", heartbeat("db-1", 5))->status, 204);

  console.Restart();

  json hosts = console.GetJson("/api/hosts");
  ASSERT_EQ(hosts.size(), 2u) << hosts.dump();
  EXPECT_EQ(hosts[0]["hostname"], "db-1");
  EXPECT_EQ(hosts[1]["hostname"], "web-1");
  EXPECT_EQ(hosts[1]["heartbeats"], 3);
  EXPECT_EQ(hosts[1]["cpu_percent"], 50);
  json history = console.GetJson("/api/hosts/web-1")["history"];
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0]["cpu_percent"], 30);  // oldest kept first
  EXPECT_EQ(history[2]["cpu_percent"], 50);
}

TEST(ConsoleServer, HostPagesAndUnknownHosts) {
  Console console;
  ASSERT_EQ(console.Post("/api/agent/heartbeat", heartbeat("srv 1/ä", 12))->status, 204);
  ASSERT_EQ(console.Post("/api/agent/heartbeat", heartbeat("srv 1/ä", 14))->status, 204);

  auto page = console.Get("/hosts/srv%201%2F%C3%A4");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<svg class=\"chart\""), std::string::npos);
  EXPECT_NE(page->body.find("<polyline class=\"cpu\""), std::string::npos);

  auto missing = console.Get("/api/hosts/nobody");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  auto missingPage = console.Get("/hosts/nobody");
  ASSERT_TRUE(missingPage);
  EXPECT_EQ(missingPage->status, 404);
}

}  // namespace
}  // namespace karu::console
