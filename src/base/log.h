// The process-wide logger. Every line is "2025/03/01 06:00:05 message" in local time, with a
// line break added only when the message lacks one. Lines are written whole, safe from any thread.
#pragma once

#include <cstdio>
#include <string_view>

#include <fmt/format.h>

namespace karu::log {

// Where lines go: standard error when toStderr, and the file when not null (stderr first).
// The logger does not take ownership of the file.
void SetTargets(bool toStderr, std::FILE* file);

// Opens path for appending (created 0644 when missing). Returns nullptr when it cannot.
std::FILE* OpenAppend(const char* path);

void Line(std::string_view message);

template <class... Args>
void Printf(fmt::format_string<Args...> format, Args&&... args) {
  Line(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace karu::log
