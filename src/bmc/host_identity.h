// Facts about this host that the own-BMC search needs; one implementation file per platform.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace karu {

// The BIOS serial number as the platform reports it, trimmed; empty when it cannot be read.
std::string ownServiceTag();

// The /24 prefixes ("192.168.1") of every IPv4 address of every interface, whatever its
// state, without loopback and link-local addresses, in order of first appearance.
std::vector<std::string> localV4Subnets();

// True when a TCP connection to host:port opens within timeout; it is closed at once.
bool tcpConnect(const std::string& host, int port, std::chrono::milliseconds timeout);

}  // namespace karu
