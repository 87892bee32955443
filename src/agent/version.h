#pragma once

namespace karu {

inline constexpr const char kAgentVersion[] = "0.19.0";
inline constexpr const char kUserAgent[] = "karu-monitor-agent/0.19.0";

}  // namespace karu
