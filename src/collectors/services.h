// Service monitoring: the Windows services named in the configuration plus those of well-known
// server products found by a detection script, with their states read by one PowerShell run.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "agent/config.h"
#include "report/inventory.h"

namespace karu {

struct ServiceTiming {
  std::chrono::seconds detectionLifetime{1800};  // a non-empty detection is reused this long
};

// The detection result kept across heartbeat cycles (part of the cycle state).
struct ServiceDetectionCache {
  std::optional<std::chrono::steady_clock::time_point> lastDetection;
  std::vector<ServiceConfig> detected;
};

// The services of known products on this machine, from cache while a non-empty detection is
// younger than the lifetime. nullopt when nothing was found or detection failed (logged).
std::optional<std::vector<ServiceConfig>> autoDetectServices(ServiceDetectionCache& cache,
                                                             std::chrono::steady_clock::time_point now,
                                                             const ServiceTiming& timing = {});

// The states of the watched services: detected ones first (when autoDetect), then configured
// ones whose service was not detected. nullopt when nothing is watched, none of them exists, or
// the status script failed (logged).
std::optional<std::vector<ServiceStatus>> collectServices(const std::vector<ServiceConfig>& configured,
                                                          bool autoDetect, ServiceDetectionCache& cache,
                                                          std::chrono::steady_clock::time_point now,
                                                          const ServiceTiming& timing = {});

// The watch list: detected entries, then configured entries whose service name (ignoring
// case) was not detected.
std::vector<ServiceConfig> MergeWatchList(const std::vector<ServiceConfig>& detected,
                                          const std::vector<ServiceConfig>& configured);

// The status script for these service names, each single-quoted with inner quotes doubled.
std::string ServiceStatusScript(const std::vector<ServiceConfig>& watch);
const std::string& ServiceDetectionScript();

}  // namespace karu
