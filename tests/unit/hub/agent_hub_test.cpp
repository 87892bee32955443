// The agent executable with the hub connector enabled connects to a hub and logs its start.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "test_hub.h"

namespace karu {
namespace {

using namespace std::chrono_literals;

TEST(AgentHub, StartsConnectorAndServesTerminal) {
  testhub::TestHub hub;
  auto dir = std::filesystem::temp_directory_path() / ("agent-hub-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The monitoring server is a closed loopback port: heartbeats fail, the hub is unaffected.
  std::ofstream(dir / "agent.yml") << "server_url: http://127.0.0.1:9/\n"
                                   << "token: tok\n"
                                   << "interval_seconds: 3600\n"
                                   << "modules:\n  rmm:\n    enabled: true\n"
                                   << "    hub_url: " << hub.URL() << "\n    shell: /bin/sh\n";
  std::string errPath = (dir / "stderr").string();
  std::string cfgPath = (dir / "agent.yml").string();
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 2);
    ::setenv("TEMP", "", 1);
    ::execl(KARU_AGENT_BINARY, KARU_AGENT_BINARY, "-config", cfgPath.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  auto conn = hub.Accept(10s);
  ASSERT_TRUE(conn);
  EXPECT_EQ(conn->Header("authorization"), "Bearer tok");
  conn->Send({1, FrameType::FrameOpenTerminal, {0, 80, 0, 24}});
  conn->Send({1, FrameType::FrameData, {'e', 'x', 'i', 't', ' ', '7', '\n'}});
  auto exit = conn->NextWhere([](const Frame& f) { return f.Type == FrameType::FrameExit; });
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->Payload, (std::vector<uint8_t>{0, 0, 0, 7}));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  std::ifstream in(errPath);
  std::string err((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(err.find(" RMM Hub-Connector gestartet (hub: " + hub.URL() + ")\n"), std::string::npos) << err;
  EXPECT_NE(err.find(" rmm: connected to " + hub.URL() + "\n"), std::string::npos) << err;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace karu
