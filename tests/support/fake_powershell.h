// Stand-in powershell.exe and pwsh.exe for tests: shell scripts in a temporary directory put
// first on PATH. Each call records its arguments and prints the answer the test chose.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace karu::test {

class FakePowerShell {
 public:
  FakePowerShell() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "karu-fakeps-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    ::setenv("PATH", (dir_.string() + ":" + oldPath_).c_str(), 1);
    Install("powershell.exe");
    Install("pwsh.exe");
    Answer("");
  }
  ~FakePowerShell() {
    ::setenv("PATH", oldPath_.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  FakePowerShell(const FakePowerShell&) = delete;
  FakePowerShell& operator=(const FakePowerShell&) = delete;

  // What every call prints and its exit status, unless AnswerCall set one for that call.
  void Answer(const std::string& out, int status = 0) { write("out", out, status); }
  // The answer of the n-th call (1-based).
  void AnswerCall(int n, const std::string& out, int status = 0) { write("out." + std::to_string(n), out, status); }
  // Makes a program missing (as on a host without it).
  void Remove(const std::string& program) { std::filesystem::remove(dir_ / program); }
  void Install(const std::string& program) {
    auto p = dir_ / program;
    std::ofstream(p) << "#!/bin/bash\n"
                        "d='" << dir_.string() << "'\n"
                        "n=$(( $(cat \"$d/count\" 2>/dev/null || echo 0) + 1 ))\n"
                        "echo $n > \"$d/count\"\n"
                        "{ printf '%s\\0' \"$(basename \"$0\")\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; }"
                        " > \"$d/call.$n\"\n"
                        "o=\"$d/out\"; [ -f \"$d/out.$n\" ] && o=\"$d/out.$n\"\n"
                        "cat \"$o\"\n"
                        "echo 'noise on stderr' >&2\n"
                        "exit $(cat \"$o.status\")\n";
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
  }

  // The argument vectors of all calls so far, program name first.
  std::vector<std::vector<std::string>> Calls() const {
    std::vector<std::vector<std::string>> calls;
    for (int n = 1;; ++n) {
      std::ifstream in(dir_ / ("call." + std::to_string(n)), std::ios::binary);
      if (!in) break;
      std::stringstream ss;
      ss << in.rdbuf();
      std::string all = ss.str();
      std::vector<std::string> args;
      size_t start = 0;
      for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == '\0') {
          args.push_back(all.substr(start, i - start));
          start = i + 1;
        }
      }
      calls.push_back(args);
    }
    return calls;
  }
  // The -Command text of the n-th call (1-based).
  std::string Script(size_t n) const {
    auto calls = Calls();
    return n <= calls.size() && calls[n - 1].size() >= 5 ? calls[n - 1][4] : "";
  }

  const std::filesystem::path& Dir() const { return dir_; }

 private:
  void write(const std::string& name, const std::string& out, int status) {
    std::ofstream(dir_ / name, std::ios::binary) << out;
    std::ofstream(dir_ / (name + ".status")) << status;
  }

  std::filesystem::path dir_;
  std::string oldPath_;
};

}  // namespace karu::test
