#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "agent/powershell.h"

extern char** environ;

namespace karu {
namespace {

// The first executable regular file named program in a PATH directory (an empty entry is the
// current directory), as the shell would find it.
std::optional<std::string> findOnPath(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (true) {
    auto colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    std::string candidate = dir.empty() ? std::string(program) : std::string(dir) + "/" + std::string(program);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

std::string errnoText(int err) { return std::strerror(err); }

}  // namespace

std::string_view TrimOutput(std::string_view out) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  auto begin = out.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  auto end = out.find_last_not_of(kSpace);
  return out.substr(begin, end - begin + 1);
}

Result<std::string> RunPowerShell(std::string_view program, std::string_view script) {
  auto exe = findOnPath(program);
  if (!exe) return Fail(fmt::format("exec: \"{}\": executable file not found in PATH", program));

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return Fail("pipe: " + errnoText(errno));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  std::string name(program), script_(script);
  std::string a1 = "-NoProfile", a2 = "-NonInteractive", a3 = "-Command";
  std::vector<char*> argv = {name.data(), a1.data(), a2.data(), a3.data(), script_.data(), nullptr};

  pid_t pid = 0;
  int err = ::posix_spawn(&pid, exe->c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (err != 0) {
    ::close(out[0]);
    return Fail(fmt::format("fork/exec {}: {}", *exe, errnoText(err)));
  }

  std::string output;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n > 0) {
      output.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(out[0]);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Fail("wait: " + errnoText(errno));
  }
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return output;
    return Fail(fmt::format("exit status {}", WEXITSTATUS(status)));
  }
  return Fail(fmt::format("signal: {}", strsignal(WTERMSIG(status))));
}

}  // namespace karu
