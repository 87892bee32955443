// Net-SNMP's snmpd serving a recorded walk (snmprec) through the fixtures' pass_persist
// script, on an address and port of a network namespace (or of this one).
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace karu::testing {

inline std::filesystem::path FixturesDir() {
  return std::filesystem::path(KARU_SOURCE_DIR) / ".." / "shared" / "fixtures";
}

// Why the snmpd peers cannot run here, or "" when they can.
inline std::string SnmpdMissing() {
  if (!std::filesystem::exists(FixturesDir() / "tools" / "snmprec_pass_persist.py")) return "fixtures absent";
  if (!std::filesystem::exists("/usr/sbin/snmpd")) return "snmpd not installed";
  return "";
}

inline std::filesystem::path TempDir(const std::string& tag) {
  std::string tmpl = (std::filesystem::temp_directory_path() / ("karu-" + tag + ".XXXXXX")).string();
  return mkdtemp(tmpl.data());
}

// A port no one uses on 127.0.0.1 right now.
inline uint16_t FreeUdpPort() {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// A .snmpwalk converted with the fixtures' script into dir; returns the new file.
inline std::filesystem::path ToSnmprec(const std::filesystem::path& walk, const std::filesystem::path& dir) {
  auto out = dir / (walk.stem().string() + ".snmprec");
  std::string cmd = "python3 " + (FixturesDir() / "tools" / "snmpwalk2snmprec.py").string() + " " + walk.string() +
                    " > " + out.string() + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  return out;
}

class SnmpdPeer {
 public:
  // Serves file on addr:port, inside netns when not empty. nullptr when it does not answer.
  static std::unique_ptr<SnmpdPeer> Start(const std::filesystem::path& file, const std::string& addr, uint16_t port,
                                          const std::string& community = "public", const std::string& netns = "") {
    auto dir = TempDir("snmpd");
    std::filesystem::create_directories(dir / "persist");
    {
      std::ofstream conf(dir / "snmpd.conf");
      conf << "agentaddress udp:" << addr << ":" << port << "\n"
           << "rocommunity " << community << " default\n"
           << "pass_persist .1.3.6.1 /usr/bin/python3 "
           << std::filesystem::absolute(FixturesDir() / "tools" / "snmprec_pass_persist.py").string() << " "
           << std::filesystem::absolute(file).string() << "\n";
    }
    std::vector<std::string> args;
    if (!netns.empty()) args = {"/usr/sbin/ip", "netns", "exec", netns};
    const std::string conf = (dir / "snmpd.conf").string(), log = (dir / "snmpd.log").string();
    args.insert(args.end(), {"/usr/sbin/snmpd", "-f", "-C", "-c", conf, "-I", "pass_persist,vacm_conf", "-M",
                             "/dev/null", "-m", "", "-Lf", log});
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("SNMP_PERSISTENT_DIR=" + (dir / "persist").string());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // a crashed test leaves no agent behind
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    auto peer = std::unique_ptr<SnmpdPeer>(new SnmpdPeer(pid, dir));
    std::string probe = (netns.empty() ? "" : "ip netns exec " + netns + " ") +
                        "env SNMP_PERSISTENT_DIR=" + (dir / "client").string() + " snmpgetnext -v2c -c " + community +
                        " -On -m '' -t 0.2 -r 0 " + addr + ":" + std::to_string(port) + " .1.3.6.1 >/dev/null 2>&1";
    for (int i = 0; i < 100; ++i) {
      if (std::system(probe.c_str()) == 0) return peer;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
  }

  ~SnmpdPeer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  SnmpdPeer(pid_t pid, std::filesystem::path dir) : pid_(pid), dir_(std::move(dir)) {}
  pid_t pid_;
  std::filesystem::path dir_;
};

}  // namespace karu::testing
