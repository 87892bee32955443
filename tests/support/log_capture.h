// Redirects the process-wide logger to a temporary file for the life of the object.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/log.h"

namespace karu::test {

class LogCapture {
 public:
  LogCapture() : file_(std::tmpfile()) { log::SetTargets(false, file_); }
  ~LogCapture() {
    log::SetTargets(true, nullptr);
    std::fclose(file_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The messages logged so far, without the time stamps.
  std::vector<std::string> Lines() const {
    std::fflush(file_);
    std::rewind(file_);
    std::vector<std::string> lines;
    char buf[8192];
    while (std::fgets(buf, sizeof buf, file_)) {
      std::string l = buf;
      if (!l.empty() && l.back() == '\n') l.pop_back();
      lines.push_back(l.size() > 20 ? l.substr(20) : l);  // "2025/03/01 06:00:05 "
    }
    std::fseek(file_, 0, SEEK_END);
    return lines;
  }

  // The messages logged so far, and forgets them.
  std::vector<std::string> Take() {
    std::vector<std::string> lines = Lines();
    std::fclose(file_);
    file_ = std::tmpfile();
    log::SetTargets(false, file_);
    return lines;
  }

 private:
  std::FILE* file_;
};

}  // namespace karu::test
