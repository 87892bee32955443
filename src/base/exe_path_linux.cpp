#include <system_error>

#include "base/exe_path.h"

namespace karu {

Result<std::filesystem::path> ExecutablePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Fail("readlink /proc/self/exe: " + ec.message());
  return p;
}

}  // namespace karu
