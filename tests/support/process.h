// Runs a program as a user would and captures what it prints.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace karu::test {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

struct RunOptions {
  std::map<std::string, std::string> setEnv;  // added to (or replacing in) the environment
  std::vector<std::string> unsetEnv;
  std::string cwd;
  int timeoutSeconds = 60;

  static RunOptions WithEnv(std::map<std::string, std::string> env) {
    RunOptions o;
    o.setEnv = std::move(env);
    return o;
  }
  static RunOptions WithoutEnv(std::vector<std::string> names) {
    RunOptions o;
    o.unsetEnv = std::move(names);
    return o;
  }
};

// argv[0] is the program path.
RunResult Run(const std::vector<std::string>& argv, const RunOptions& opts = {});

// A fresh directory under the system temp folder, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

}  // namespace karu::test
