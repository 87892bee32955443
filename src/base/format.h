// Text forms shared by log lines and messages.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace karu {

// The string in double quotes with backslash escapes for quotes, backslashes, control
// characters, invalid UTF-8 bytes and non-printing code points ("a\"b\n" -> "\"a\\\"b\\n\"").
std::string Quote(std::string_view s);

// A span as 1s, 30s, 2m0s, 12h0m0s, 1.5s, 250ms, 0s.
std::string FormatDuration(std::chrono::nanoseconds d);

// RFC 3339 local time with whole seconds and the zone offset, or Z when the offset is zero.
std::string FormatRfc3339Local(std::chrono::system_clock::time_point t);

}  // namespace karu
