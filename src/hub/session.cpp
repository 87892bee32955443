#include "hub/session.h"

#include <algorithm>
#include <thread>

#include "agent/version.h"
#include "base/format.h"
#include "base/guard.h"
#include "base/log.h"

namespace karu {

bool RMMDeps::waitOrStop(std::stop_token st, std::chrono::nanoseconds d) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  return !cv.wait_for(lock, st, d, [] { return false; }) && !st.stop_requested();
}

void rmmPanicGuard(std::string_view name, const std::function<void()>& task) {
  RunGuarded(task, [&](const std::string& what, const std::string& stack) {
    log::Printf("rmm: PANIC in {}: {}\n{}", name, what, stack);
  });
}

std::string rmmShell(const Config& cfg) {
  const std::string& s = cfg.modules.rmm.shell;
  size_t b = s.find_first_not_of(" \t\r\n\v\f"), e = s.find_last_not_of(" \t\r\n\v\f");
  if (b == std::string::npos) return DefaultShell();
  return s.substr(b, e - b + 1);
}

rmmSessionState::rmmSessionState(std::shared_ptr<WebSocketConn> conn, std::string shell, const RMMTimings& timings,
                                 std::function<void(const std::shared_ptr<rmmSessionState>&, const Frame&)> openScreen)
    : conn_(std::move(conn)), shell_(std::move(shell)), timings_(timings), openScreen_(std::move(openScreen)) {}

void rmmSessionState::send(uint32_t channelID, FrameType type, std::span<const uint8_t> payload) {
  auto bytes = EncodeFrame(channelID, type, payload);
  {
    std::unique_lock lock(qmu_);
    bool room = qcv_.wait_for(lock, timings_.sendTimeout,
                              [&] { return done_ || writeCh_.size() < timings_.writeQueueCapacity; });
    if (done_) return;
    if (room) {
      writeCh_.push_back(std::move(bytes));
      lock.unlock();
      qcv_.notify_all();
      return;
    }
    // Fired here, under the same lock as the check, so only one sender logs the time-out.
    done_ = true;
  }
  qcv_.notify_all();
  log::Line("rmm: send timeout (writeCh full or stuck), closing session");
}

void rmmSessionState::writeLoop() {
  rmmPanicGuard("writeLoop", [&] {
    using Clock = WebSocketConn::Clock;
    auto nextPing = Clock::now() + timings_.pingInterval;
    for (;;) {
      std::vector<uint8_t> frame;
      {
        std::unique_lock lock(qmu_);
        qcv_.wait_until(lock, nextPing, [&] { return done_ || !writeCh_.empty(); });
        if (done_) return;
        // A due ping goes first, so a queue that never empties cannot starve the pings.
        if (Clock::now() < nextPing) {
          frame = std::move(writeCh_.front());
          writeCh_.pop_front();
        }
      }
      qcv_.notify_all();
      if (frame.empty()) {
        if (!conn_->WritePing(Clock::now() + timings_.writeDeadline)) return;
        nextPing = Clock::now() + timings_.pingInterval;
      } else if (!conn_->WriteBinary(frame, Clock::now() + timings_.writeDeadline)) {
        return;
      }
    }
  });
  closeDone();
}

void rmmSessionState::closeDone() {
  {
    std::lock_guard lock(qmu_);
    done_ = true;
  }
  qcv_.notify_all();
}

bool rmmSessionState::isDone() {
  std::lock_guard lock(qmu_);
  return done_;
}

void rmmSessionState::handle(const Frame& frame) {
  switch (frame.Type) {
    case FrameType::FrameOpenTerminal:
      openTerminal(frame);
      return;
    case FrameType::FrameOpenScreen:
      if (openScreen_) openScreen_(shared_from_this(), frame);
      return;
    case FrameType::FramePing:
      send(frame.ChannelID, FrameType::FramePong, {});
      return;
    case FrameType::FramePong:
      return;
    default:
      break;
  }
  auto ch = lookupChannel(frame.ChannelID);
  if (!ch || ch->starting.load()) return;
  std::span<const uint8_t> payload = frame.Payload;
  switch (frame.Type) {
    case FrameType::FrameData:
      if (ch->pty) (void)ch->pty->Write(payload);
      break;
    case FrameType::FrameResize:
      if (ch->pty && payload.size() >= 4) (void)ch->pty->Resize(ReadBE16(payload, 0), ReadBE16(payload, 2));
      break;
    case FrameType::FrameClose:
      closeChannel(frame.ChannelID, ch, "peer_close");
      break;
    case FrameType::FrameScreenInput:
      if (ch->screen) ch->screen->WriteInput(payload);
      break;
    case FrameType::FrameWebRTCAnswer:
      if (ch->screen) ch->screen->HandleAnswer(payload);
      break;
    case FrameType::FrameWebRTCICE:
      if (ch->screen) ch->screen->HandleICE(payload);
      break;
    default:
      break;
  }
}

void rmmSessionState::shutdown() {
  std::map<uint32_t, std::shared_ptr<ptyChannel>> taken;
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    taken.swap(channels_);
  }
  closeDone();
  for (auto& [id, ch] : taken) closeChannel(id, ch, "");
  conn_->CloseNow();
}

void rmmSessionState::startTask(std::string name, std::function<void()> body) {
  {
    std::lock_guard lock(tmu_);
    ++running_;
  }
  std::thread([self = shared_from_this(), name = std::move(name), body = std::move(body)] {
    rmmPanicGuard(name, body);
    {
      std::lock_guard lock(self->tmu_);
      --self->running_;
    }
    self->tcv_.notify_all();
  }).detach();
}

bool rmmSessionState::waitTasks(std::chrono::nanoseconds limit) {
  std::unique_lock lock(tmu_);
  return tcv_.wait_for(lock, limit, [&] { return running_ == 0; });
}

Error rmmSession(std::stop_token st, const Config& cfg, const RMMTimings& timings, const RMMDeps& deps) {
  const std::string& url = cfg.modules.rmm.hubUrl;
  DialOptions opt;
  opt.headers = {{"Authorization", "Bearer " + cfg.token}, {"User-Agent", std::string(kUserAgent) + " rmm"}};
  opt.handshakeTimeout = timings.handshakeTimeout;
  auto dialed = deps.dial(url, opt);
  if (!dialed) return dialed.error();
  std::shared_ptr<WebSocketConn> conn = std::move(*dialed);
  log::Printf("rmm: connected to {}", url);

  auto state = std::make_shared<rmmSessionState>(conn, rmmShell(cfg), timings, deps.openScreen);
  WebSocketConn* raw = conn.get();
  conn->SetReadLimit(timings.maxMessage);
  conn->SetReadDeadline(WebSocketConn::Clock::now() + timings.readDeadline);
  conn->SetPongHandler(
      [raw, d = timings.readDeadline] { raw->SetReadDeadline(WebSocketConn::Clock::now() + d); });

  std::thread writer([state] { state->writeLoop(); });
  std::stop_callback onCancel(st, [state] {
    state->closeDone();
    state->conn().CloseNow();
  });

  Error ended("session ended");
  try {
    for (;;) {
      if (st.stop_requested()) {
        ended = Error("context canceled");
        break;
      }
      auto msg = conn->ReadMessage();
      if (!msg) {
        ended = msg.error();
        break;
      }
      if (!msg->binary) continue;
      auto frame = DecodeFrame(msg->data, timings.maxPayload);
      if (!frame) {
        ended = frame.error();
        break;
      }
      state->handle(*frame);
    }
  } catch (const std::exception& e) {
    log::Printf("rmm: session panic: {}\n{}", e.what(), StackTrace());
    ended = Error(std::string("panic: ") + e.what());
  } catch (...) {
    log::Printf("rmm: session panic: {}\n{}", "unknown exception", StackTrace());
    ended = Error("panic: unknown exception");
  }

  state->shutdown();
  writer.join();
  state->waitTasks(timings.taskDrain);
  return ended;
}

void runRMM(std::stop_token st, const Config& cfg, const RMMTimings& timings, const RMMDeps& deps) {
  rmmPanicGuard("runRMM", [&] {
    if (!cfg.modules.rmm.enabled) return;
    if (cfg.modules.rmm.hubUrl.empty()) {
      log::Line("rmm: enabled but hub_url empty — module disabled");
      return;
    }
    auto pause = timings.reconnectFirst;
    while (!st.stop_requested()) {
      Error err = rmmSession(st, cfg, timings, deps);
      if (st.stop_requested()) return;
      // Never reset: the pause only grows over the life of the process.
      log::Printf("rmm: session ended: {} (reconnect in {})", err, FormatDuration(pause));
      if (!deps.pause(st, pause)) return;
      pause = std::min(pause * 2, timings.reconnectMax);
    }
  });
}

}  // namespace karu
