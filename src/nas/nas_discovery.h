// NAS discovery: a short SNMP probe of every host address of each local /24 network, keeping
// the Synology and QNAP devices it recognises; and the discover tool that prints them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "agent/config.h"
#include "nas/net_interfaces.h"

namespace karu {

struct DiscoverySettings {
  uint16_t port = 161;
  std::chrono::milliseconds timeout{3000};  // for each probe attempt
  int retries = 1;
  int maxInFlight = 50;  // probes at a time within one prefix
  // Where the /24 prefixes come from; unset: getLocalSubnets.
  std::function<std::vector<std::string>()> subnets;
};

// "a.b.c" prefixes of the up, non-loopback interfaces' IPv4 (or IPv4-mapped) addresses,
// without 127.x and 169.254.x, each once, in order of first appearance. Every address
// stands for its /24 whatever its real mask.
std::vector<std::string> getLocalSubnets();
std::vector<std::string> subnetsOf(const std::vector<NetInterface>& interfaces);

// prefix.1 to prefix.254.
std::vector<std::string> generateIPs(const std::string& prefix);

// Asks ip for sysDescr and sysName; a recognised Synology or QNAP gives its target.
std::optional<SNMPTarget> probeForNAS(const std::string& ip, const std::string& community,
                                      const DiscoverySettings& settings = {});

// Probes every prefix in turn, at most maxInFlight probes at once. The targets come in the
// order their probes ended.
std::vector<SNMPTarget> runDiscovery(const std::string& community, const DiscoverySettings& settings = {});

// The result block of the discover tool.
void printDiscoveryResults(const std::vector<SNMPTarget>& found, std::ostream& out = std::cout);

// The discover tool: header, sweep, results. Touches neither the discovery cache nor the log.
void runCLIDiscovery(const std::string& community, std::ostream& out = std::cout,
                     const DiscoverySettings& settings = {});

// The targets of a poll pass when none are configured: the last sweep's while it is at most
// maxAge old (an empty one too), else a new sweep, logged.
class DiscoveryCache {
 public:
  using Clock = std::chrono::steady_clock;

  explicit DiscoveryCache(DiscoverySettings settings = {}, std::chrono::seconds maxAge = std::chrono::seconds(600),
                          std::function<Clock::time_point()> now = Clock::now);

  std::vector<SNMPTarget> targets(const std::string& community);

 private:
  DiscoverySettings settings_;
  std::chrono::seconds maxAge_;
  std::function<Clock::time_point()> now_;
  std::shared_mutex mu_;
  std::vector<SNMPTarget> list_;
  std::optional<Clock::time_point> sweptAt_;
};

}  // namespace karu
