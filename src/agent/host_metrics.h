// Host fields and metrics of the machine the agent runs on. Every source is read on its own;
// one that fails contributes nothing, and collect never fails.
#pragma once

#include <string>

#include "report/heartbeat.h"

namespace karu {

// A fresh heartbeat with agent_version, os, local_ip, hostname, os_version and the metrics in
// fixed order: cpu.percent (a one-second sample), mem.*, disk.* per volume, net.*,
// host.uptime_seconds. Blocks for the CPU sample.
Heartbeat collect();

// The address of the interface that carries the default route, or "" (a UDP "connect" that
// sends no packet).
std::string localIPv4();

}  // namespace karu
