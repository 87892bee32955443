// A hub for tests: a WebSocket server (plain or TLS) on 127.0.0.1 with an ephemeral port that
// records what the agent sends and lets a test send frames, stall reading, or cut the line.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hub/frame.h"

namespace karu::testhub {

using namespace std::chrono_literals;

struct Message {
  bool binary = true;
  std::vector<uint8_t> data;
};

class HubConn {
 public:
  virtual ~HubConn() = default;
  // The opening request: its target and headers (names in lower case).
  virtual std::string Target() const = 0;
  virtual std::string Header(const std::string& lowerName) const = 0;

  virtual void Send(const Frame& f) = 0;
  virtual void SendRaw(std::vector<uint8_t> bytes, bool binary = true) = 0;
  // The next message the agent sent, or nullopt after the timeout or the connection's end.
  virtual std::optional<Message> NextMessage(std::chrono::milliseconds timeout) = 0;
  // The next frame; messages that do not decode are skipped.
  std::optional<Frame> Next(std::chrono::milliseconds timeout = 5s);
  // The next frame for which pred holds, skipping others.
  std::optional<Frame> NextWhere(const std::function<bool(const Frame&)>& pred, std::chrono::milliseconds timeout = 5s);
  // While paused the hub reads nothing, so the agent's pings go unanswered.
  virtual void PauseReading(bool paused) = 0;
  virtual int PingsReceived() const = 0;
  // True once the connection has ended (read failed or closed).
  virtual bool WaitEnded(std::chrono::milliseconds timeout) = 0;
  // Closes the TCP connection without a close message.
  virtual void Cut() = 0;
};

struct HubOptions {
  // TLS with this certificate and key (PEM files); plain WebSocket when empty.
  std::string certFile, keyFile;
  // Refuse the opening handshake with this HTTP status (0: accept).
  int rejectStatus = 0;
};

class TestHub {
 public:
  explicit TestHub(HubOptions options = {});
  ~TestHub();
  uint16_t Port() const;
  // ws://127.0.0.1:port/agent or wss://host:port/agent.
  std::string URL(const std::string& host = "127.0.0.1") const;
  // The next connection accepted (oldest first), waiting up to timeout.
  std::shared_ptr<HubConn> Accept(std::chrono::milliseconds timeout = 5s);
  int Accepted() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// An HTTP CONNECT proxy on 127.0.0.1 that tunnels to whatever it is asked for and records the
// requests it saw ("CONNECT host:port" and the Proxy-Authorization value).
class TestProxy {
 public:
  TestProxy();
  ~TestProxy();
  uint16_t Port() const;
  std::vector<std::string> Requests() const;
  std::vector<std::string> Authorizations() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace karu::testhub
