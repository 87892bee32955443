// Collects the logger's lines for one test; the time stamps are cut off.
#pragma once

#include <cstdio>
#include <sstream>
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

  // Messages without the "yyyy/mm/dd hh:mm:ss " stamp.
  std::vector<std::string> lines() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string all;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) all.append(buf, n);
    std::vector<std::string> out;
    std::istringstream in(all);
    for (std::string l; std::getline(in, l);) out.push_back(l.size() > 20 ? l.substr(20) : l);
    return out;
  }

 private:
  std::FILE* file_;
};

}  // namespace karu::testing
