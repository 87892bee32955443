// Where the running executable lives.
#pragma once

#include <filesystem>

#include "base/error.h"

namespace karu {

// The absolute path of the running executable.
Result<std::filesystem::path> ExecutablePath();

}  // namespace karu
