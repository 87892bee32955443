// Whole-file reads.
#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

namespace karu {

// The file's bytes. The error is the operating system's own text ("No such file or
// directory"); callers add the step and the path.
Result<std::string> ReadFile(const std::filesystem::path& path);

}  // namespace karu
