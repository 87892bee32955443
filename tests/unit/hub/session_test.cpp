// The hub connector against a real WebSocket hub on 127.0.0.1.
#include "hub/session.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/log.h"
#include "test_hub.h"

namespace karu {
namespace {

using namespace std::chrono_literals;
using testhub::HubConn;
using testhub::TestHub;
using Clock = std::chrono::steady_clock;

// Sends log lines to a file for the life of the object.
class LogCapture {
 public:
  LogCapture() {
    path_ = std::filesystem::temp_directory_path() / ("hub-session-test-" + std::to_string(::getpid()) + ".log");
    std::filesystem::remove(path_);
    file_ = log::OpenAppend(path_.c_str());
    log::SetTargets(false, file_);
  }
  ~LogCapture() {
    log::SetTargets(true, nullptr);
    std::fclose(file_);
    std::filesystem::remove(path_);
  }
  std::string Text() const {
    std::ifstream in(path_);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  int Count(const std::string& s) const {
    std::string t = Text();
    int n = 0;
    for (size_t at = t.find(s); at != std::string::npos; at = t.find(s, at + 1)) ++n;
    return n;
  }
  bool WaitFor(const std::string& s, std::chrono::milliseconds timeout = 5s, int times = 1) const {
    auto until = Clock::now() + timeout;
    while (Count(s) < times) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

 private:
  std::filesystem::path path_;
  std::FILE* file_;
};

// runRMM on its own task, cancelled and joined at the end.
class Agent {
 public:
  Agent(std::string url, std::string shell, RMMTimings timings = shortTimings(), RMMDeps deps = {}) {
    cfg_.token = "s3cret";
    cfg_.modules.rmm.enabled = true;
    cfg_.modules.rmm.hubUrl = std::move(url);
    cfg_.modules.rmm.shell = std::move(shell);
    task_ = std::jthread([this, timings, deps = std::move(deps)](std::stop_token st) { runRMM(st, cfg_, timings, deps); });
  }

  static RMMTimings shortTimings() {
    RMMTimings t;
    t.reconnectFirst = 20ms;
    t.reconnectMax = 40ms;
    return t;
  }

 private:
  Config cfg_;
  std::jthread task_;
};

// The tests talk to loopback peers only; a proxy set in the environment must not interfere.
const bool kProxyCleared = [] {
  for (const char* v : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "NO_PROXY", "no_proxy"})
    ::unsetenv(v);
  return true;
}();

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::vector<uint8_t> size(uint16_t cols, uint16_t rows) {
  return {uint8_t(cols >> 8), uint8_t(cols), uint8_t(rows >> 8), uint8_t(rows)};
}
std::string text(const Frame& f) { return std::string(f.Payload.begin(), f.Payload.end()); }

// Terminal output of channel id until it contains want; "" when it never does.
std::string outputUntil(HubConn& hub, uint32_t id, const std::string& want, std::chrono::milliseconds timeout = 5s) {
  std::string out;
  auto until = Clock::now() + timeout;
  while (out.find(want) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    auto f = hub.NextWhere([&](const Frame& f) { return f.ChannelID == id && f.Type == FrameType::FrameData; },
                           std::max(left, 1ms));
    if (!f) return "";
    out += text(*f);
  }
  return out;
}

bool isExitThenClose(HubConn& hub, uint32_t id, std::vector<uint8_t> code) {
  auto exit = hub.NextWhere([&](const Frame& f) { return f.ChannelID == id && f.Type != FrameType::FrameData; });
  auto close = hub.Next();
  return exit && exit->Type == FrameType::FrameExit && exit->Payload == code && close &&
         close->ChannelID == id && close->Type == FrameType::FrameClose && close->Payload.empty();
}

TEST(RMMSession, HeadersAndPing) {
  LogCapture log;
  TestHub hub;
  Agent agent(hub.URL(), "/bin/sh");
  auto conn = hub.Accept();
  ASSERT_TRUE(conn);
  EXPECT_EQ(conn->Target(), "/agent");
  EXPECT_EQ(conn->Header("authorization"), "Bearer s3cret");
  EXPECT_EQ(conn->Header("user-agent"), "karu-monitor-agent/0.19.0 rmm");
  EXPECT_TRUE(log.WaitFor("rmm: connected to " + hub.URL() + "\n"));

  conn->SendRaw(EncodeFrame(0, FrameType::FramePing, bytes("ignored")));
  auto m = conn->NextMessage(5s);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->binary);
  EXPECT_EQ(m->data, (std::vector<uint8_t>{0, 0, 0, 0, 0x11, 0, 0, 0, 0}));

  // Text messages, pongs, unknown types and frames for unknown channels are ignored silently.
  conn->SendRaw(bytes("hello"), false);
  conn->Send({3, FrameType::FramePong, {}});
  conn->Send({3, static_cast<FrameType>(200), {1}});
  conn->Send({42, FrameType::FrameData, bytes("ls\n")});
  conn->Send({42, FrameType::FrameClose, {}});
  conn->Send({258, FrameType::FramePing, {}});
  auto pong = conn->Next();
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->ChannelID, 258u);
  EXPECT_EQ(pong->Type, FrameType::FramePong);
  EXPECT_EQ(log.Count("rmm: ch="), 0);
  EXPECT_EQ(hub.Accepted(), 1);
}

TEST(RMMSession, TerminalSizeResizeAndExitCode) {
  LogCapture log;
  TestHub hub;
  Agent agent(hub.URL(), " /bin/sh ");
  auto conn = hub.Accept();
  ASSERT_TRUE(conn);

  conn->Send({5, FrameType::FrameOpenTerminal, {0x00, 0x50, 0x00, 0x18}});
  ASSERT_TRUE(log.WaitFor("rmm: ch=5 seq=1 opened (80x24, shell=\"/bin/sh\")\n"));
  conn->Send({5, FrameType::FrameData, bytes("echo hel''lo; stty size\n")});
  std::string out = outputUntil(*conn, 5, "24 80");
  EXPECT_NE(out.find("hello"), std::string::npos) << out;

  conn->Send({5, FrameType::FrameResize, {0x00, 0x64}});  // too short: ignored
  conn->Send({5, FrameType::FrameResize, size(100, 40)});
  conn->Send({5, FrameType::FrameData, bytes("stty size\n")});
  EXPECT_NE(outputUntil(*conn, 5, "40 100"), "");

  conn->Send({5, FrameType::FrameData, bytes("exit 3\n")});
  EXPECT_TRUE(isExitThenClose(*conn, 5, {0, 0, 0, 3}));
  EXPECT_TRUE(log.WaitFor("rmm: ch=5 closed (exit)\n"));
  EXPECT_TRUE(log.WaitFor("rmm: ch=5 closed (reader_eof)\n"));
}

TEST(RMMSession, OpenRequestsThatAreIgnored) {
  LogCapture log;
  TestHub hub;
  Agent agent(hub.URL(), "/bin/sh");
  auto conn = hub.Accept();
  ASSERT_TRUE(conn);

  conn->Send({1, FrameType::FrameOpenTerminal, {0x00, 0x50, 0x00}});  // 3 bytes
  conn->Send({1, FrameType::FrameOpenScreen, {}});                    // no screen component
  conn->Send({2, FrameType::FrameOpenTerminal, size(80, 24)});
  ASSERT_TRUE(log.WaitFor("rmm: ch=2 seq=1 opened (80x24"));
  conn->Send({2, FrameType::FrameOpenTerminal, size(132, 50)});  // duplicate ID
  conn->Send({2, FrameType::FrameData, bytes("stty size\n")});
  EXPECT_NE(outputUntil(*conn, 2, "24 80"), "");
  EXPECT_EQ(log.Count("opened"), 1);
  EXPECT_EQ(log.Count("rmm: ch=1 "), 0);
}

TEST(RMMSession, ShellThatCannotStart) {
  LogCapture log;
  TestHub hub;
  Agent agent(hub.URL(), "/nonexistent/shell -l");
  auto conn = hub.Accept();
  ASSERT_TRUE(conn);
  for (int seq = 1; seq <= 2; ++seq) {
    // The second open of the same ID is served again: the failed start freed it.
    conn->Send({9, FrameType::FrameOpenTerminal, size(80, 24)});
    EXPECT_TRUE(isExitThenClose(*conn, 9, {0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(log.WaitFor("rmm: pty start for ch=9 seq=" + std::to_string(seq) +
                            " failed: fork/exec /nonexistent/shell: No such file or directory\n"));
  }
}

TEST(RMMSession, OutputInChunksInOrderBeforeExit) {
  LogCapture log;
  TestHub hub;
  // 10000 distinct bytes: a counter, so that reordering or loss shows.
  Agent agent(hub.URL(), "/bin/sh -c \"seq 1 5000 | tr -d '\\n' | head -c 10000; exit 0\"");
  auto conn = hub.Accept();
  ASSERT_TRUE(conn);
  conn->Send({4, FrameType::FrameOpenTerminal, size(80, 24)});
  std::string out;
  std::optional<Frame> f;
  while ((f = conn->Next()) && f->Type == FrameType::FrameData) {
    EXPECT_LE(f->Payload.size(), 4096u);
    EXPECT_GE(f->Payload.size(), 1u);
    out += text(*f);
  }
  std::string want;
  for (int i = 1; want.size() < 10000; ++i) want += std::to_string(i);
  want.resize(10000);
  EXPECT_EQ(out.size(), want.size());
  EXPECT_TRUE(out == want) << "output differs";
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Type, FrameType::FrameExit);
  EXPECT_EQ(f->Payload, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(RMMSession, HubClosesTerminal) {
  LogCapture log;
  TestHub hub;
  Agent agent(hub.URL(), "/bin/sh");
  auto conn = hub.Accept();
  ASSERT_TRUE(conn);
  conn->Send({6, FrameType::FrameOpenTerminal, size(80, 24)});
  ASSERT_TRUE(log.WaitFor("rmm: ch=6 seq=1 opened"));
  conn->Send({6, FrameType::FrameClose, {}});
  EXPECT_TRUE(log.WaitFor("rmm: ch=6 closed (peer_close)\n"));
  auto exit = conn->NextWhere([](const Frame& f) { return f.Type == FrameType::FrameExit; });
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->ChannelID, 6u);
  auto close = conn->Next();
  ASSERT_TRUE(close);
  EXPECT_EQ(close->Type, FrameType::FrameClose);
  EXPECT_TRUE(log.WaitFor("rmm: ch=6 closed (exit)\n"));
  EXPECT_TRUE(log.WaitFor("rmm: ch=6 closed (reader_eof)\n"));
  // The ID is free for a new terminal.
  conn->Send({6, FrameType::FrameOpenTerminal, size(80, 24)});
  EXPECT_TRUE(log.WaitFor("rmm: ch=6 seq=2 opened"));
}

TEST(RMMSession, MessageSizeLimit) {
  LogCapture log;
  TestHub hub;
  Agent agent(hub.URL(), "/bin/sh");
  auto conn = hub.Accept();
  ASSERT_TRUE(conn);
  // A full payload with 256 spare bytes after it: 65801 bytes, read and handled.
  auto atLimit = EncodeFrame(0, FrameType::FramePing, std::vector<uint8_t>(65536, 7));
  atLimit.resize(65801, 0);
  conn->SendRaw(atLimit);
  auto pong = conn->Next();
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->Type, FrameType::FramePong);
  atLimit.push_back(0);
  conn->SendRaw(atLimit);
  EXPECT_TRUE(log.WaitFor("rmm: session ended: websocket: read limit exceeded (reconnect in 20ms)\n"));
  EXPECT_TRUE(hub.Accept());
}

TEST(RMMSession, UndecodableFrameEndsSession) {
  LogCapture log;
  TestHub hub;
  Agent agent(hub.URL(), "/bin/sh");
  auto conn = hub.Accept();
  ASSERT_TRUE(conn);
  auto over = EncodeFrame(0, FrameType::FrameData, std::vector<uint8_t>(65537, 1));
  conn->SendRaw(over);
  EXPECT_TRUE(log.WaitFor("rmm: session ended: frame payload 65537 exceeds max 65536 (reconnect in 20ms)\n"));
  auto again = hub.Accept();
  ASSERT_TRUE(again);
  again->SendRaw({1, 2, 3});
  EXPECT_TRUE(log.WaitFor("rmm: session ended: unexpected EOF (reconnect in 40ms)\n"));
}

TEST(RMMSession, PingsKeepTheConnectionUntilTheHubStopsAnswering) {
  LogCapture log;
  TestHub hub;
  RMMTimings t = Agent::shortTimings();
  t.pingInterval = 50ms;
  t.readDeadline = 400ms;
  Agent agent(hub.URL(), "/bin/sh", t);
  auto conn = hub.Accept();
  ASSERT_TRUE(conn);
  EXPECT_FALSE(conn->WaitEnded(1200ms));  // three read deadlines, kept alive by pongs
  EXPECT_GE(conn->PingsReceived(), 5);
  EXPECT_EQ(log.Count("session ended"), 0);

  conn->PauseReading(true);
  auto paused = Clock::now();
  // Frames from the hub do not renew the deadline.
  for (int i = 0; i < 20 && log.Count("session ended") == 0; ++i) {
    conn->Send({0, FrameType::FramePing, {}});
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(log.WaitFor("rmm: session ended: read: i/o timeout (reconnect in 20ms)\n"));
  auto took = Clock::now() - paused;
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 1500ms);
}

TEST(RMMConnector, ReconnectPausesGrowAndAreCapped) {
  LogCapture log;
  // A port that refuses: bound, then closed.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(s);
  std::string url = "ws://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/agent";

  std::vector<std::chrono::nanoseconds> pauses;
  RMMDeps deps;
  deps.pause = [&](std::stop_token, std::chrono::nanoseconds d) {
    pauses.push_back(d);
    return pauses.size() < 8;
  };
  Config cfg;
  cfg.modules.rmm.enabled = true;
  cfg.modules.rmm.hubUrl = url;
  runRMM(std::stop_token{}, cfg, RMMTimings{}, deps);  // the pause ends the loop
  std::string logged = log.Text();
  for (const char* p : {"1s", "2s", "4s", "8s", "16s", "30s"}) {
    EXPECT_NE(logged.find(fmt::format("rmm: session ended: dial tcp 127.0.0.1:{}: Connection refused (reconnect in {})\n",
                                      ntohs(addr.sin_port), p)),
              std::string::npos)
        << p << "\n" << logged;
  }
  EXPECT_EQ(log.Count("(reconnect in 30s)"), 3);
  EXPECT_EQ(pauses.size(), 8u);
}

TEST(RMMConnector, DisabledOrWithoutHub) {
  LogCapture log;
  Config cfg;
  runRMM({}, cfg);
  cfg.modules.rmm.enabled = true;
  runRMM({}, cfg);
  EXPECT_EQ(log.Text().substr(20), "rmm: enabled but hub_url empty — module disabled\n");
}

TEST(RMMConnector, RefusedHandshake) {
  LogCapture log;
  testhub::HubOptions refusing;
  refusing.rejectStatus = 401;
  TestHub hub(refusing);
  Agent agent(hub.URL(), "/bin/sh");
  EXPECT_TRUE(log.WaitFor("rmm: session ended: websocket: bad handshake (HTTP 401 Unauthorized) (reconnect in 20ms)\n"));
}

TEST(RMMConnector, ThroughConnectProxy) {
  LogCapture log;
  TestHub hub;
  testhub::TestProxy proxy;
  ::setenv("HTTP_PROXY", ("http://agent:pw@127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
  {
    Agent agent(hub.URL(), "/bin/sh");
    auto conn = hub.Accept();
    ASSERT_TRUE(conn);
    conn->Send({1, FrameType::FramePing, {}});
    auto pong = conn->Next();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->Type, FrameType::FramePong);
  }
  ::unsetenv("HTTP_PROXY");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0], "CONNECT 127.0.0.1:" + std::to_string(hub.Port()));
  EXPECT_EQ(proxy.Authorizations()[0], "Basic YWdlbnQ6cHc=");
}

// A self-signed certificate for localhost and 127.0.0.1, made with the openssl tool.
bool makeCert(const std::filesystem::path& dir, const std::string& name) {
  std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=localhost"
                    " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
                    (dir / (name + ".key")).string() + " -out " + (dir / (name + ".pem")).string() + " 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

TEST(RMMConnector, TLSVerifiesTheHubAgainstTheTrustStore) {
  LogCapture log;
  auto dir = std::filesystem::temp_directory_path() / ("hub-tls-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(makeCert(dir, "hub") && makeCert(dir, "other"));
  testhub::HubOptions tls;
  tls.certFile = (dir / "hub.pem").string();
  tls.keyFile = (dir / "hub.key").string();
  TestHub hub(tls);

  ::setenv("SSL_CERT_FILE", (dir / "other.pem").string().c_str(), 1);
  {
    Agent agent(hub.URL("localhost"), "/bin/sh");
    EXPECT_TRUE(log.WaitFor("rmm: session ended: tls: certificate verify failed"));
  }
  ::setenv("SSL_CERT_FILE", (dir / "hub.pem").string().c_str(), 1);
  {
    Agent agent(hub.URL("localhost"), "/bin/sh");
    auto conn = hub.Accept();
    ASSERT_TRUE(conn);
    EXPECT_TRUE(log.WaitFor("rmm: connected to wss://localhost:" + std::to_string(hub.Port()) + "/agent\n"));
    conn->Send({2, FrameType::FrameOpenTerminal, size(80, 24)});
    conn->Send({2, FrameType::FrameData, bytes("stty size\n")});
    EXPECT_NE(outputUntil(*conn, 2, "24 80"), "");
  }
  ::unsetenv("SSL_CERT_FILE");
  EXPECT_EQ(hub.Accepted(), 1);
  std::filesystem::remove_all(dir);
}

// A writer that never finishes: the queue fills, one time-out is logged, later sends return at once.
class StuckConn : public WebSocketConn {
 public:
  void SetReadLimit(size_t) override {}
  void SetReadDeadline(Clock::time_point) override {}
  void SetPongHandler(std::function<void()>) override {}
  Result<WebSocketMessage> ReadMessage() override { return Fail("unused"); }
  Status WriteBinary(std::span<const uint8_t>, Clock::time_point) override { return block(); }
  Status WritePing(Clock::time_point) override { return block(); }
  void CloseNow() override { released.Fire(); }
  Signal released;

 private:
  Status block() {
    released.WaitFor(1h);
    return Fail("write: use of closed network connection");
  }
};

TEST(RMMSessionState, FullQueueTimesOutOnce) {
  LogCapture log;
  RMMTimings t;
  t.sendTimeout = 300ms;
  t.writeQueueCapacity = 4;
  auto conn = std::make_shared<StuckConn>();
  auto state = std::make_shared<rmmSessionState>(conn, "/bin/sh", t);
  std::thread writer([&] { state->writeLoop(); });
  std::vector<uint8_t> payload = {1, 2, 3};
  for (int i = 0; i < 5; ++i) state->send(1, FrameType::FrameData, payload);  // one taken by the writer
  std::vector<std::thread> senders;
  auto t0 = Clock::now();
  for (int i = 0; i < 3; ++i) senders.emplace_back([&] { state->send(1, FrameType::FrameData, payload); });
  for (auto& s : senders) s.join();
  auto took = Clock::now() - t0;
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 2s);
  EXPECT_EQ(log.Count("rmm: send timeout (writeCh full or stuck), closing session\n"), 1);
  EXPECT_TRUE(state->isDone());
  t0 = Clock::now();
  state->send(1, FrameType::FrameData, payload);
  EXPECT_LT(Clock::now() - t0, 100ms);
  state->shutdown();
  writer.join();
  EXPECT_EQ(log.Count("send timeout"), 1);
}

}  // namespace
}  // namespace karu
