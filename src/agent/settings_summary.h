// The start-up settings line. The SNMP community is never shown in plain.
#pragma once

#include <string>

#include "agent/config.h"

namespace karu {

// "Server: ... | Intervall: ...s | HyperV: ... | ... | RMM: ..."
std::string SettingsSummary(const Config& cfg);

// A community as shown in logs: its length hidden too.
std::string MaskSecret(const std::string& secret);

}  // namespace karu
