#include "base/log.h"

#include <ctime>
#include <mutex>
#include <string>

namespace karu::log {
namespace {

struct Targets {
  std::mutex mu;
  bool toStderr = true;
  std::FILE* file = nullptr;
};

Targets& targets() {
  static Targets t;
  return t;
}

std::string stamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S ", &tm);
  return buf;
}

}  // namespace

void SetTargets(bool toStderr, std::FILE* file) {
  auto& t = targets();
  std::lock_guard lock(t.mu);
  t.toStderr = toStderr;
  t.file = file;
}

void Line(std::string_view message) {
  std::string line = stamp();
  line.append(message);
  if (line.back() != '\n') line.push_back('\n');
  auto& t = targets();
  std::lock_guard lock(t.mu);
  if (t.toStderr) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
  if (t.file) {
    std::fwrite(line.data(), 1, line.size(), t.file);
    std::fflush(t.file);
  }
}

}  // namespace karu::log
