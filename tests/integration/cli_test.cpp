// The executable run as a user runs it: modes, flags, exit statuses, config errors, log files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/http_server.h"
#include "support/process.h"

namespace karu {
namespace {

namespace fs = std::filesystem;

const std::string kAgent = KARU_AGENT_BINARY;

test::RunResult agent(std::vector<std::string> args, test::RunOptions opts = {}) {
  args.insert(args.begin(), kAgent);
  opts.timeoutSeconds = 60;
  return test::Run(args, opts);
}

TEST(Cli, VersionOnlyAsFirstArgument) {
  for (const char* mode : {"--version", "version"}) {
    auto r = agent({mode, "-bogus"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0.19.0\n");
    EXPECT_EQ(r.err, "");
  }
  // Later, "version" is an ordinary argument after which parsing stops: the agent runs.
  test::TempDir dir;
  test::TestHttpServer server;
  std::string cfg = dir.Write("agent.yml", "server_url: " + server.url() + "\ntoken: t\n");
  auto r = agent({"-config", cfg, "-once", "version", "-bogus"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("heartbeat OK ("), std::string::npos) << r.err;
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(Cli, FlagErrorsAndHelp) {
  auto bad = agent({"-bogus"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("flag provided but not defined: -bogus\nUsage of " + kAgent + ":\n"), std::string::npos);
  EXPECT_NE(bad.err.find("  -community string\n    \tSNMP Community String für Discovery (default \"public\")\n"),
            std::string::npos);
  EXPECT_NE(bad.err.find("  -once\n    \tNur einen Heartbeat senden und beenden\n"), std::string::npos);

  auto help = agent({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.err.find("Usage of "), std::string::npos);
  EXPECT_EQ(help.out, "");

  EXPECT_EQ(agent({"-once=maybe"}).status, 2);
  EXPECT_EQ(agent({"-config"}).status, 2);
}

TEST(Cli, ConfigErrorsStopWithStatusOne) {
  test::TempDir dir;
  std::string empty = dir.Write("empty.yml", "");
  std::string badInterval = dir.Write("bad.yml", "server_url: http://x\ntoken: t\ninterval_seconds: often\n");
  std::string missing = dir.path() + "/missing.yml";
  struct Case {
    std::string path;
    std::string line;
  } cases[] = {
      {missing, "config: read " + missing + ": No such file or directory\n"},
      {empty, "config: server_url und token in " + empty + " erforderlich\n"},
      {badInterval, "config: parse yaml: yaml: line 3: cannot unmarshal !!str `often` into int\n"},
  };
  for (const auto& c : cases) {
    auto r = agent({"--config=" + c.path});
    EXPECT_EQ(r.status, 1);
    ASSERT_GT(r.err.size(), 20u);
    EXPECT_EQ(r.err.substr(20), c.line);  // after "2025/03/01 06:00:05 "
  }
}

// A copy of the executable in its own folder, so its log file lands there.
struct AgentCopy {
  test::TempDir dir;
  std::string exe;
  AgentCopy() {
    exe = dir.path() + "/karu-monitor-agent";
    fs::copy_file(kAgent, exe);
  }
};

TEST(Cli, LogFileBesideTheExecutableElseInTemp) {
  test::TestHttpServer server;
  AgentCopy copy;
  copy.dir.Write("agent.yml", "server_url: " + server.url() + "\ntoken: t\n");
  test::TempDir temp;

  auto r = test::Run({copy.exe, "-once"}, test::RunOptions::WithEnv({{"TEMP", temp.path()}}));
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream besides(copy.dir.path() + "/agent.log");
  std::string logged((std::istreambuf_iterator<char>(besides)), {});
  EXPECT_EQ(logged, r.err);  // the same lines, stderr first
  EXPECT_NE(logged.find("KARU Monitoring Agent 0.19.0 gestartet\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(temp.path() + "/karu-agent.log"));
  EXPECT_EQ(fs::status(copy.dir.path() + "/agent.log").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

  // agent.log cannot be opened (a folder stands in its way): TEMP's file is used, appended to.
  fs::remove(copy.dir.path() + "/agent.log");
  fs::create_directory(copy.dir.path() + "/agent.log");
  temp.Write("karu-agent.log", "earlier line\n");
  r = test::Run({copy.exe, "-once"}, test::RunOptions::WithEnv({{"TEMP", temp.path()}}));
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream inTemp(temp.path() + "/karu-agent.log");
  std::string tempLog((std::istreambuf_iterator<char>(inTemp)), {});
  EXPECT_EQ(tempLog, "earlier line\n" + r.err);

  // Neither opens: standard error alone, and the agent runs normally.
  r = test::Run({copy.exe, "-once"}, test::RunOptions::WithoutEnv({"TEMP", "TMPDIR"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("heartbeat OK ("), std::string::npos);
}

}  // namespace
}  // namespace karu
