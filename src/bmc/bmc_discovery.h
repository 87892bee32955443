// The own-BMC search: the BIOS serial number matched against the systems of the Redfish
// services on the local /24 networks, retried with growing pauses until it succeeds; and the
// discover-bmc tool that runs the same search by hand.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "agent/config.h"
#include "bmc/redfish_client.h"

namespace karu {

// The targets the search found (at most one), copied under the read lock.
std::vector<RedfishTarget> getAutoTargets();
// Replaces them under the write lock.
void setAutoTargets(std::vector<RedfishTarget> targets);

struct RedfishIdentity {
  std::string id;  // SKU, else SerialNumber
  std::string manufacturer;
  std::string model;
};

struct ScanOptions {
  int port = 443;
  std::chrono::milliseconds connectTimeout{400};
  int inFlight = 48;
};

// Hosts .1 to .254 of every prefix that accept a TCP connection, in the order the
// connections succeeded.
std::vector<std::string> scan443(const std::vector<std::string>& prefixes, const ScanOptions& options = {});

// The identity of the first computer system of host; all empty on any failure. The
// credentials go out only after the host proved to be a Redfish service (isRedfishService).
RedfishIdentity redfishIdentify(const std::string& host, const std::string& user, const std::string& pass,
                                const RedfishClientOptions& options = {});

// True for the serial numbers that identify nothing ("", "0", "NONE", "DEFAULT STRING", ...);
// tag is already trimmed and upper case.
bool unusableServiceTag(const std::string& tag);

// "dell", "hp" or "redfish" from the manufacturer and model.
std::string bmcTypeFor(const std::string& manufacturer, const std::string& model);

// What one search asks of the host and the network; tests replace parts.
struct DiscoveryDeps {
  std::function<std::string()> serviceTag = ownServiceTag_;
  std::function<std::vector<std::string>()> subnets = localV4Subnets_;
  std::function<std::vector<std::string>(const std::vector<std::string>&)> scan = scan_;
  std::function<RedfishIdentity(const std::string&, const std::string&, const std::string&)> identify = identify_;

 private:
  static std::string ownServiceTag_();
  static std::vector<std::string> localV4Subnets_();
  static std::vector<std::string> scan_(const std::vector<std::string>& prefixes);
  static RedfishIdentity identify_(const std::string& host, const std::string& user, const std::string& pass);
};

// One search: the matching controller as a target named "<hostName>-iDRAC", or nothing.
std::optional<RedfishTarget> discoverOwnBMC(const std::string& user, const std::string& pass,
                                            const std::string& hostName, const DiscoveryDeps& deps = {});

// Pauses after the 1st, 2nd, 3rd and every later failed search.
struct SearchTiming {
  std::vector<std::chrono::seconds> pauses{std::chrono::seconds(120), std::chrono::seconds(600),
                                           std::chrono::seconds(1800), std::chrono::seconds(43200)};
};

// Starts the process-wide search task and returns at once.
void startRedfishAutoDiscovery(const std::string& user, const std::string& pass, const std::string& hostName);

// The search task's body: searches until one succeeds, publishing the target through
// setAutoTargets. sleep returns false when the task is to end early.
void runAutoDiscovery(const std::string& user, const std::string& pass, const std::string& hostName,
                      const DiscoveryDeps& deps, const SearchTiming& timing,
                      const std::function<bool(std::chrono::seconds)>& sleep);

// The discover-bmc tool's report on out.
void runCLIDiscoverBMC(const Config& cfg, std::ostream& out, const DiscoveryDeps& deps = {});

}  // namespace karu
