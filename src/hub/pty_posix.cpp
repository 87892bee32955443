// POSIX pseudo terminal: posix_openpt, a child in its own session with the terminal as its
// controlling terminal, and a close-on-exec pipe that carries a failed exec's errno back.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/format.h"
#include "hub/pty.h"

extern char** environ;

namespace karu {
namespace {

constexpr int kInputWaitMs = 2000;

std::string errnoText(int err) { return std::strerror(err); }

// The executable for argv[0]: a name with a slash as given, else the first match in PATH.
Result<std::string> lookPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* env = std::getenv("PATH");
  std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t colon = path.find(':', start);
    if (colon == std::string::npos) colon = path.size();
    std::string dir = path.substr(start, colon - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = colon + 1;
  }
  return Fail("exec: " + Quote(name) + ": executable file not found in $PATH");
}

class PosixPty final : public Pty {
 public:
  PosixPty(int master, int wake, pid_t pid) : master_(master), wake_(wake), pid_(pid) {}

  ~PosixPty() override {
    Close();
    ::close(master_);
    ::close(wake_);
  }

  Result<size_t> Read(std::span<uint8_t> buf) override {
    for (;;) {
      if (closed_) return Fail("read: terminal closed");
      pollfd fds[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return Fail("read: " + errnoText(errno));
      }
      if (fds[1].revents) return Fail("read: terminal closed");
      ssize_t n = ::read(master_, buf.data(), buf.size());
      if (n > 0) return static_cast<size_t>(n);
      if (n == 0) return Fail("read: EOF");
      if (errno == EINTR || errno == EAGAIN) continue;
      // EIO: every holder of the terminal's other side is gone.
      if (errno == EIO) return Fail("read: EOF");
      return Fail("read: " + errnoText(errno));
    }
  }

  Status Write(std::span<const uint8_t> data) override {
    size_t done = 0;
    while (done < data.size()) {
      if (closed_) return Fail("write: terminal closed");
      ssize_t n = ::write(master_, data.data() + done, data.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        // The program is not reading its input. Waiting for room is bounded: the caller is the
        // session's reader, which must not stall behind one terminal.
        pollfd fds[2] = {{master_, POLLOUT, 0}, {wake_, POLLIN, 0}};
        int r = ::poll(fds, 2, kInputWaitMs);
        if (r == 0) return Fail("write: terminal input full");
        if (r < 0 && errno != EINTR) return Fail("write: " + errnoText(errno));
        continue;
      }
      return Fail("write: " + errnoText(errno));
    }
    return {};
  }

  Status Resize(uint16_t cols, uint16_t rows) override {
    winsize ws{};
    ws.ws_col = cols;
    ws.ws_row = rows;
    if (::ioctl(master_, TIOCSWINSZ, &ws) != 0) return Fail("resize: " + errnoText(errno));
    return {};
  }

  std::pair<uint32_t, std::optional<Error>> Wait() override {
    // Wait without reaping first, so Close can still signal the group while the pid is ours.
    siginfo_t info{};
    while (::waitid(P_PID, pid_, &info, WEXITED | WNOWAIT) != 0) {
      if (errno != EINTR) return {kExitCodeUnknown, Error("wait: " + errnoText(errno))};
    }
    int status = 0;
    pid_t r;
    {
      std::lock_guard lock(mu_);
      do {
        r = ::waitpid(pid_, &status, 0);
      } while (r < 0 && errno == EINTR);
      reaped_ = true;
    }
    if (r < 0) return {kExitCodeUnknown, Error("wait: " + errnoText(errno))};
    if (WIFEXITED(status)) return {static_cast<uint32_t>(WEXITSTATUS(status)), std::nullopt};
    if (WIFSIGNALED(status)) return {128u + static_cast<uint32_t>(WTERMSIG(status)), std::nullopt};
    return {kExitCodeUnknown, Error("wait: unexpected status")};
  }

  void Close() override {
    if (closed_.exchange(true)) return;
    uint64_t one = 1;
    [[maybe_unused]] auto w = ::write(wake_, &one, sizeof one);
    // Replace the master by /dev/null: the terminal is hung up while the descriptor number stays
    // valid for a Read or Write still using it on another task.
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
      ::dup3(null, master_, O_CLOEXEC);
      ::close(null);
    }
    signalGroup(SIGHUP);
    signalGroup(SIGCONT);
    // A short grace for a clean exit, then the group is ended for certain.
    for (int i = 0; i < 20 && alive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    signalGroup(SIGKILL);
  }

 private:
  // Only while the process is not reaped: until then its pid (and group id) cannot be reused.
  void signalGroup(int sig) {
    std::lock_guard lock(mu_);
    if (!reaped_) ::kill(-pid_, sig);
  }

  bool alive() {
    siginfo_t info{};
    info.si_pid = 0;
    if (::waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    return info.si_pid == 0;
  }

  int master_;
  int wake_;
  pid_t pid_;
  std::atomic<bool> closed_{false};
  std::mutex mu_;
  bool reaped_ = false;
};

struct Fds {
  int master = -1, slave = -1, wake = -1, errRead = -1, errWrite = -1;
  ~Fds() {
    for (int fd : {master, slave, wake, errRead, errWrite})
      if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Result<std::vector<std::string>> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (char c : commandLine) {
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
      inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quote) return Fail("command line " + Quote(commandLine) + ": unterminated quote");
  if (inWord) words.push_back(std::move(word));
  if (words.empty()) return Fail("empty command line");
  return words;
}

std::string DefaultShell() {
  char buf[4096];
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_shell &&
      *found->pw_shell) {
    std::string shell = found->pw_shell;
    if (shell.find_first_of(" \t") != std::string::npos) shell = "\"" + shell + "\"";
    return shell + " -l";
  }
  return "/bin/sh";
}

Result<std::unique_ptr<Pty>> Pty::Start(const std::string& commandLine, uint16_t cols, uint16_t rows) {
  auto words = SplitCommandLine(commandLine);
  if (!words) return Fail(words.error());
  auto path = lookPath((*words)[0]);
  if (!path) return Fail(path.error());

  // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
  std::vector<char*> argv;
  for (auto& w : *words) argv.push_back(w.data());
  argv.push_back(nullptr);

  Fds fds;
  fds.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fds.master < 0) return Fail("open pty: " + errnoText(errno));
  char name[128];
  if (::grantpt(fds.master) != 0 || ::unlockpt(fds.master) != 0 || ::ptsname_r(fds.master, name, sizeof name) != 0)
    return Fail("open pty: " + errnoText(errno));
  winsize ws{};
  ws.ws_col = cols;
  ws.ws_row = rows;
  if (::ioctl(fds.master, TIOCSWINSZ, &ws) != 0) return Fail("pty size: " + errnoText(errno));
  // Held until the child has its own copy, so the terminal is never without its other side.
  fds.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fds.slave < 0) return Fail("open " + std::string(name) + ": " + errnoText(errno));
  fds.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fds.wake < 0) return Fail("eventfd: " + errnoText(errno));
  int errPipe[2];
  if (::pipe2(errPipe, O_CLOEXEC) != 0) return Fail("pipe: " + errnoText(errno));
  fds.errRead = errPipe[0];
  fds.errWrite = errPipe[1];

  pid_t pid = ::fork();
  if (pid < 0) return Fail("fork: " + errnoText(errno));
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD}) ::signal(sig, SIG_DFL);
    int err = 0;
    if (::setsid() < 0 || ::ioctl(fds.slave, TIOCSCTTY, 0) != 0 || ::dup2(fds.slave, 0) < 0 ||
        ::dup2(fds.slave, 1) < 0 || ::dup2(fds.slave, 2) < 0) {
      err = errno;
    } else {
      ::execve(path->c_str(), argv.data(), environ);
      err = errno;
    }
    [[maybe_unused]] auto w = ::write(fds.errWrite, &err, sizeof err);
    ::_exit(127);
  }

  ::close(fds.errWrite);
  fds.errWrite = -1;
  int childErr = 0;
  ssize_t n;
  do {
    n = ::read(fds.errRead, &childErr, sizeof childErr);
  } while (n < 0 && errno == EINTR);
  if (n == sizeof childErr) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return Fail("fork/exec " + *path + ": " + errnoText(childErr));
  }

  int flags = ::fcntl(fds.master, F_GETFL);
  ::fcntl(fds.master, F_SETFL, flags | O_NONBLOCK);
  auto pty = std::make_unique<PosixPty>(fds.master, fds.wake, pid);
  fds.master = fds.wake = -1;
  return std::unique_ptr<Pty>(std::move(pty));
}

}  // namespace karu
