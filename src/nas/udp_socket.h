// A connected UDP socket: the only operating-system facility the SNMP client needs.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace karu {

class UdpSocket {
 public:
  virtual ~UdpSocket() = default;

  // Resolves host (IPv4 address or name) and connects a UDP socket to it and port.
  static Result<std::unique_ptr<UdpSocket>> Connect(const std::string& host, uint16_t port);

  virtual Status Send(std::string_view datagram) = 0;

  // The next datagram, or nullopt when none arrived by deadline. An ICMP refusal of an
  // earlier send surfaces as an error.
  virtual Result<std::optional<std::string>> Receive(std::chrono::steady_clock::time_point deadline) = 0;
};

}  // namespace karu
