// Captures the process log into a temporary file for the life of the object.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/log.h"

namespace karu::testing {

class LogCapture {
 public:
  LogCapture() : file_(std::tmpfile()) { log::SetTargets(false, file_); }
  ~LogCapture() {
    log::SetTargets(true, nullptr);
    std::fclose(file_);
  }

  // The messages logged so far, without the date and time.
  std::vector<std::string> Lines() const {
    std::fflush(file_);
    std::rewind(file_);
    std::vector<std::string> out;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, file_)) {
      std::string line(buf);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      out.push_back(line.size() > 20 ? line.substr(20) : line);  // "2025/03/01 06:00:05 "
    }
    std::fseek(file_, 0, SEEK_END);
    return out;
  }

 private:
  std::FILE* file_;
};

}  // namespace karu::testing
