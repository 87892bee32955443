// Captures the process-wide log for a test: the messages without their date and time.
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
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Every line so far, without the "2025/03/01 06:00:05 " stamp and the line break.
  std::vector<std::string> Lines() const {
    std::fflush(file_);
    std::rewind(file_);
    std::vector<std::string> lines;
    char buf[8192];
    std::string cur;
    while (std::fgets(buf, sizeof buf, file_)) {
      cur += buf;
      if (!cur.empty() && cur.back() == '\n') {
        cur.pop_back();
        lines.push_back(cur.size() >= 20 ? cur.substr(20) : cur);
        cur.clear();
      }
    }
    std::fseek(file_, 0, SEEK_END);
    return lines;
  }

 private:
  std::FILE* file_;
};

}  // namespace karu::testing
