// The host's network interfaces and their addresses, as the NAS sweep needs them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace karu {

struct NetAddress {
  std::vector<uint8_t> ip;  // 4 bytes (IPv4) or 16 (IPv6)
  bool hasNetmask = false;
};

struct NetInterface {
  std::string name;
  bool up = false;
  bool loopback = false;
  std::vector<NetAddress> addresses;
};

// Every interface in the system's order, each with its IPv4 and IPv6 addresses.
Result<std::vector<NetInterface>> listInterfaces();

}  // namespace karu
