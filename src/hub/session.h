// The hub connector: one WebSocket connection to the remote-management hub at a time, its
// outgoing queue with one writer task, and the table of open channels; reconnects for ever.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "agent/config.h"
#include "base/error.h"
#include "hub/channel.h"
#include "hub/frame.h"
#include "hub/websocket.h"

namespace karu {

using namespace std::chrono_literals;

// The product's timing and size constants; tests construct shorter ones.
struct RMMTimings {
  std::chrono::nanoseconds handshakeTimeout = 10s;
  size_t maxMessage = 65801;  // 65536 payload + 9 header + 256 spare
  uint32_t maxPayload = 65536;
  std::chrono::nanoseconds readDeadline = 90s;  // renewed by every pong
  std::chrono::nanoseconds pingInterval = 30s;
  std::chrono::nanoseconds writeDeadline = 10s;
  size_t writeQueueCapacity = 128;
  std::chrono::nanoseconds sendTimeout = 3s;
  std::chrono::nanoseconds reconnectFirst = 1s;
  std::chrono::nanoseconds reconnectMax = 30s;
  // How long an ended shell's remaining output may take to drain before FrameExit is sent.
  std::chrono::nanoseconds exitDrain = 2s;
  // How long the end of a session waits for its channel tasks before reconnecting anyway.
  std::chrono::nanoseconds taskDrain = 5s;
};

class rmmSessionState;

// What the connector calls outside itself; tests replace parts.
struct RMMDeps {
  std::function<Result<std::unique_ptr<WebSocketConn>>(const std::string& url, const DialOptions&)> dial =
      DialWebSocket;
  // Waits out a reconnect pause; false when cancelled first.
  std::function<bool(std::stop_token, std::chrono::nanoseconds)> pause = waitOrStop;
  // Opens a screen channel for FrameOpenScreen; while none is registered the frame is ignored.
  std::function<void(const std::shared_ptr<rmmSessionState>&, const Frame&)> openScreen;

  static bool waitOrStop(std::stop_token st, std::chrono::nanoseconds d);
};

// Runs task under a guard: an escaping exception is logged as
// "rmm: PANIC in <name>: <what>\n<stack>" and the task ends normally.
void rmmPanicGuard(std::string_view name, const std::function<void()>& task);

// The connector loop, for the life of the process unless st is cancelled. Returns at once when
// the module is disabled or has no hub URL.
void runRMM(std::stop_token st, const Config& cfg, const RMMTimings& timings = {}, const RMMDeps& deps = {});

// One connection: dial, serve until it fails, tear down. Returns the error that ended it.
Error rmmSession(std::stop_token st, const Config& cfg, const RMMTimings& timings = {}, const RMMDeps& deps = {});

// The terminal command line: modules.rmm.shell trimmed, or the platform default when blank.
std::string rmmShell(const Config& cfg);

// The state of one connection. Shared by the reader, the writer and every channel task.
class rmmSessionState : public std::enable_shared_from_this<rmmSessionState> {
 public:
  rmmSessionState(std::shared_ptr<WebSocketConn> conn, std::string shell, const RMMTimings& timings,
                  std::function<void(const std::shared_ptr<rmmSessionState>&, const Frame&)> openScreen = {});

  // Encodes and queues one frame; the caller's payload may be reused afterwards. Waits up to
  // sendTimeout for room; then logs the time-out once and ends the session. After done has
  // fired every frame is dropped at once.
  void send(uint32_t channelID, FrameType type, std::span<const uint8_t> payload);
  // The writer task: frames from the queue and periodic pings, until done or a write fails.
  void writeLoop();
  // Dispatches one decoded frame; called on the reader task.
  void handle(const Frame& frame);
  void closeDone();
  bool isDone();
  // Tears the session down: no new channels, done fired, every channel closed, the network
  // connection closed without a close message. Idempotent; sends nothing.
  void shutdown();

  // Channel table (terminal.cpp). reserveChannel returns nullptr for a taken ID or a closed
  // session; unreserveChannel and closeChannel remove the entry only when it is this record.
  std::shared_ptr<ptyChannel> reserveChannel(uint32_t id);
  void unreserveChannel(uint32_t id, const std::shared_ptr<ptyChannel>& ch);
  void closeChannel(uint32_t id, const std::shared_ptr<ptyChannel>& ch, std::string_view reason);
  std::shared_ptr<ptyChannel> lookupChannel(uint32_t id);
  uint64_t nextSequence() { return ++chanSeq_; }

  void openTerminal(const Frame& frame);
  void readerLoop(const std::shared_ptr<ptyChannel>& ch, uint64_t seq);
  void waiter(const std::shared_ptr<ptyChannel>& ch, uint64_t seq);

  // Starts a task of this session under rmmPanicGuard; waitTasks waits up to limit for all.
  void startTask(std::string name, std::function<void()> body);
  bool waitTasks(std::chrono::nanoseconds limit);

  WebSocketConn& conn() { return *conn_; }
  const std::string& shell() const { return shell_; }
  const RMMTimings& timings() const { return timings_; }

 private:
  std::shared_ptr<WebSocketConn> conn_;
  const std::string shell_;
  const RMMTimings timings_;
  std::function<void(const std::shared_ptr<rmmSessionState>&, const Frame&)> openScreen_;

  // writeCh and done.
  std::mutex qmu_;
  std::condition_variable qcv_;
  std::deque<std::vector<uint8_t>> writeCh_;
  bool done_ = false;

  // closed and channels.
  std::mutex mu_;
  bool closed_ = false;
  std::map<uint32_t, std::shared_ptr<ptyChannel>> channels_;
  std::atomic<uint64_t> chanSeq_{0};

  std::mutex tmu_;
  std::condition_variable tcv_;
  int running_ = 0;
};

}  // namespace karu
