#include <fcntl.h>
#include <unistd.h>

#include "base/log.h"

namespace karu::log {

std::FILE* OpenAppend(const char* path) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "a");
  if (!f) ::close(fd);
  return f;
}

}  // namespace karu::log
