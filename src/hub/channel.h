// One open channel of a hub connection: a terminal or a remote screen.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "hub/pty.h"

namespace karu {

// What a screen channel contributes, behind one face: the screen capture and its WebRTC session
// (they arrive with the remote desktop). The session hands them the frames addressed to them.
class ChannelScreen {
 public:
  virtual ~ChannelScreen() = default;
  virtual void WriteInput(std::span<const uint8_t> payload) = 0;   // FrameScreenInput
  virtual void HandleAnswer(std::span<const uint8_t> payload) = 0;  // FrameWebRTCAnswer
  virtual void HandleICE(std::span<const uint8_t> payload) = 0;     // FrameWebRTCICE
  virtual void Close() = 0;
};

// A one-shot signal: fired once, never reset.
class Signal {
 public:
  void Fire() {
    {
      std::lock_guard lock(mu_);
      fired_ = true;
    }
    cv_.notify_all();
  }
  bool Fired() {
    std::lock_guard lock(mu_);
    return fired_;
  }
  // True when fired within the span.
  template <class Duration>
  bool WaitFor(Duration d) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, d, [this] { return fired_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool fired_ = false;
};

struct ptyChannel {
  explicit ptyChannel(uint32_t id) : id(id) {}

  const uint32_t id;
  // Set before starting is cleared; read only afterwards (or on the task that set them).
  std::shared_ptr<Pty> pty;
  std::shared_ptr<ChannelScreen> screen;
  std::once_flag closeOnce;
  Signal close;
  // Fired when the terminal's output reader has stopped.
  Signal readerDone;
  std::atomic<bool> starting{true};
};

}  // namespace karu
