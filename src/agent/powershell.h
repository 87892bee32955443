// Running the built-in PowerShell scripts of the inventory collectors.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace karu {

inline constexpr std::string_view kWindowsPowerShell = "powershell.exe";
inline constexpr std::string_view kPowerShell7 = "pwsh.exe";

// Runs program (found on the executable search path) with "-NoProfile", "-NonInteractive",
// "-Command" and script as one argument; standard input is the null device and standard
// error is discarded. Waits without time-out and returns the whole standard output when the
// program exits with status 0. Errors: the system's text when it cannot be started (not found
// included), "exit status <n>" for any other exit.
Result<std::string> RunPowerShell(std::string_view program, std::string_view script);

// The output without leading and trailing white space.
std::string_view TrimOutput(std::string_view out);

}  // namespace karu
