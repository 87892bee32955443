#include "hub/pty.h"

#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace karu {
namespace {

using namespace std::chrono_literals;

// Everything the terminal prints until it ends (or limit bytes).
std::string readAll(Pty& pty, size_t limit = 1 << 20) {
  std::string out;
  std::vector<uint8_t> buf(4096);
  while (out.size() < limit) {
    auto n = pty.Read(buf);
    if (!n) break;
    out.append(reinterpret_cast<char*>(buf.data()), *n);
  }
  return out;
}

bool isZombie(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  size_t close = stat.rfind(')');
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

TEST(SplitCommandLine, Cases) {
  struct Case {
    std::string line;
    std::vector<std::string> words;  // empty: an error
  };
  const Case cases[] = {
      {"/bin/sh -l", {"/bin/sh", "-l"}},
      {"  a \t b  ", {"a", "b"}},
      {R"(sh -c "echo 'x  y'; exit 3")", {"sh", "-c", "echo 'x  y'; exit 3"}},
      {R"('C:\Program Files\x.exe' -n)", {R"(C:\Program Files\x.exe)", "-n"}},
      {R"(a"b c"d '' e)", {"ab cd", "", "e"}},
      {"echo $HOME *", {"echo", "$HOME", "*"}},
      {"sh -c \"open", {}},
      {"   ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto w = SplitCommandLine(c.line);
    if (c.words.empty()) {
      EXPECT_FALSE(w);
    } else {
      ASSERT_TRUE(w) << w.error().Text();
      EXPECT_EQ(*w, c.words);
    }
  }
}

TEST(Pty, ExitCodes) {
  struct Case {
    std::string cmd;
    uint32_t code;
  };
  const Case cases[] = {
      {"/bin/sh -c 'exit 3'", 3},
      {"true", 0},
      {"/bin/sh -c 'kill -TERM $$'", 128 + SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    auto pty = Pty::Start(c.cmd, 80, 24);
    ASSERT_TRUE(pty) << pty.error().Text();
    readAll(**pty);
    auto [code, err] = (*pty)->Wait();
    EXPECT_FALSE(err);
    EXPECT_EQ(code, c.code);
  }
}

TEST(Pty, TerminalSizeAndControllingTerminal) {
  auto pty = Pty::Start("/bin/sh -c 'stty size; : </dev/tty && echo ctty-ok'", 80, 24);
  ASSERT_TRUE(pty) << pty.error().Text();
  std::string out = readAll(**pty);
  EXPECT_NE(out.find("24 80"), std::string::npos) << out;
  EXPECT_NE(out.find("ctty-ok"), std::string::npos) << out;
  (*pty)->Wait();
}

TEST(Pty, ResizeAndInput) {
  auto pty = Pty::Start("/bin/sh", 80, 24);
  ASSERT_TRUE(pty) << pty.error().Text();
  ASSERT_TRUE((*pty)->Resize(132, 50));
  std::string cmd = "stty size; exit 5\n";
  ASSERT_TRUE((*pty)->Write({reinterpret_cast<const uint8_t*>(cmd.data()), cmd.size()}));
  std::string out = readAll(**pty);
  EXPECT_NE(out.find("50 132"), std::string::npos) << out;
  EXPECT_EQ((*pty)->Wait().first, 5u);
}

TEST(Pty, StartFailures) {
  struct Case {
    std::string cmd;
    std::string error;
  };
  const Case cases[] = {
      {"no-such-program-xyz -l", "exec: \"no-such-program-xyz\": executable file not found in $PATH"},
      {"/nonexistent/shell", "fork/exec /nonexistent/shell: No such file or directory"},
      {"/etc/passwd", "fork/exec /etc/passwd: Permission denied"},
      {"sh -c 'unterminated", "command line \"sh -c 'unterminated\": unterminated quote"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    auto pty = Pty::Start(c.cmd, 80, 24);
    ASSERT_FALSE(pty);
    EXPECT_EQ(pty.error().Text(), c.error);
  }
}

// Close from another task while Read and Wait block: both return, the whole group is gone.
TEST(Pty, CloseEndsReadWaitAndProcessGroup) {
  auto started = Pty::Start("/bin/sh -c 'trap \"\" HUP; sleep 30 & echo $!; wait'", 80, 24);
  ASSERT_TRUE(started) << started.error().Text();
  std::shared_ptr<Pty> pty = std::move(*started);
  std::vector<uint8_t> buf(64);
  auto n = pty->Read(buf);
  ASSERT_TRUE(n);
  pid_t child = std::atoi(std::string(buf.begin(), buf.begin() + *n).c_str());
  ASSERT_GT(child, 0);

  std::string rest;
  std::thread reader([&] { rest = readAll(*pty); });
  uint32_t code = 0;
  std::thread waiter([&] { code = pty->Wait().first; });
  std::this_thread::sleep_for(50ms);
  auto t0 = std::chrono::steady_clock::now();
  pty->Close();
  reader.join();
  waiter.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
  EXPECT_EQ(code, 128u + SIGKILL);
  // The background job, which ignored the hangup, was ended with its group.
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = ::kill(child, 0) != 0 || isZombie(child);
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone);
  pty->Close();  // idempotent
}

TEST(Pty, DefaultShell) {
  std::string s = DefaultShell();
  EXPECT_TRUE(s == "/bin/sh" || s.ends_with(" -l")) << s;
}

}  // namespace
}  // namespace karu
