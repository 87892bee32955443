#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "agent/host_metrics.h"
#include "agent/version.h"

namespace karu {
namespace {

struct CpuTimes {
  uint64_t busy = 0;
  uint64_t total = 0;
};

std::optional<CpuTimes> readCpu() {
  std::ifstream in("/proc/stat");
  std::string label;
  if (!(in >> label) || label != "cpu") return std::nullopt;
  // user nice system idle iowait irq softirq steal (guest time is already in user)
  uint64_t v[8] = {};
  for (auto& x : v) {
    if (!(in >> x)) return std::nullopt;
  }
  CpuTimes t;
  for (auto x : v) t.total += x;
  t.busy = t.total - v[3] - v[4];
  return t;
}

std::optional<double> cpuPercent() {
  auto a = readCpu();
  if (!a) return std::nullopt;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  auto b = readCpu();
  if (!b || b->total <= a->total) return std::nullopt;
  double pct = double(b->busy - std::min(b->busy, a->busy)) / double(b->total - a->total) * 100.0;
  return std::clamp(pct, 0.0, 100.0);
}

std::map<std::string, uint64_t> readMeminfo() {
  std::map<std::string, uint64_t> out;
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string key;
    uint64_t kb;
    if (ls >> key >> kb && key.size() > 1 && key.back() == ':') out[key.substr(0, key.size() - 1)] = kb * 1024;
  }
  return out;
}

// Mount points in /proc/self/mounts escape blanks and the like as \040.
std::string unescapeMount(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool isNetworkFs(const std::string& fstype) {
  static const std::set<std::string> kNet = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ceph", "glusterfs", "9p", "afs"};
  return kNet.count(fstype) || fstype.starts_with("fuse.sshfs");
}

struct Volume {
  std::string mount;
  std::string fstype;
};

std::vector<Volume> listVolumes() {
  std::map<std::string, std::string> byMount;  // ordered by mount point
  std::ifstream in("/proc/self/mounts");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string dev, mnt, fstype;
    if (!(ls >> dev >> mnt >> fstype)) continue;
    mnt = unescapeMount(mnt);
    if (mnt == "/" || dev.starts_with("/dev/") || isNetworkFs(fstype)) {
      byMount.try_emplace(mnt, fstype);
      if (mnt == "/") byMount[mnt] = fstype;  // the last mount over / is the one in use
    }
  }
  std::vector<Volume> out;
  for (auto& [m, f] : byMount) out.push_back({m, f});
  return out;
}

std::string osRelease() {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("PRETTY_NAME=")) continue;
    std::string v = line.substr(12);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return v;
  }
  return "";
}

void addHostInfo(Heartbeat& hb) {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return;
  std::string host = name;
  host = host.substr(0, host.find('.'));
  utsname u{};
  std::string pretty = osRelease();
  if (uname(&u) != 0 || pretty.empty()) return;
  hb.hostname = host;
  hb.osVersion = pretty + " " + u.release;
}

}  // namespace

std::string localIPv4() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  sockaddr_in dst{};
  dst.sin_family = AF_INET;
  dst.sin_port = htons(80);
  inet_pton(AF_INET, "8.8.8.8", &dst.sin_addr);
  std::string out;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) == 0) {
    sockaddr_in local{};
    socklen_t len = sizeof local;
    char buf[INET_ADDRSTRLEN];
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
        inet_ntop(AF_INET, &local.sin_addr, buf, sizeof buf)) {
      out = buf;
    }
  }
  ::close(fd);
  return out;
}

Heartbeat collect() {
  Heartbeat hb;
  hb.agentVersion = kAgentVersion;
  hb.os = "linux";
  hb.localIP = localIPv4();
  addHostInfo(hb);

  auto add = [&](const char* name, double value, std::map<std::string, std::string> labels = {}) {
    hb.metrics.push_back(Metric{name, value, std::move(labels)});
  };

  if (auto cpu = cpuPercent()) add("cpu.percent", *cpu);

  auto mem = readMeminfo();
  if (mem.count("MemTotal") && mem.count("MemAvailable") && mem["MemTotal"] > 0) {
    uint64_t total = mem["MemTotal"], avail = std::min(mem["MemAvailable"], total);
    add("mem.used_bytes", double(total - avail));
    add("mem.total_bytes", double(total));
    add("mem.percent", double((total - avail) * 100 / total));
  }

  for (const auto& v : listVolumes()) {
    struct statvfs st{};
    if (::statvfs(v.mount.c_str(), &st) != 0) continue;
    uint64_t total = uint64_t(st.f_blocks) * st.f_frsize;
    uint64_t free = std::min<uint64_t>(uint64_t(st.f_bfree) * st.f_frsize, total);
    uint64_t used = total - free;
    std::map<std::string, std::string> labels = {{"mount", v.mount}, {"fstype", v.fstype}};
    add("disk.percent", total == 0 ? 0.0 : double(used) / double(total) * 100.0, labels);
    add("disk.used_bytes", double(used), labels);
    add("disk.total_bytes", double(total), labels);
  }

  {
    std::ifstream in("/proc/net/dev");
    std::string line;
    uint64_t sent = 0, recv = 0;
    bool any = false;
    while (std::getline(in, line)) {
      auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::istringstream ls(line.substr(colon + 1));
      uint64_t f[9];
      bool ok = true;
      for (auto& x : f) ok = ok && static_cast<bool>(ls >> x);
      if (!ok) continue;
      recv += f[0];
      sent += f[8];
      any = true;
    }
    if (any) {
      add("net.bytes_sent", double(sent));
      add("net.bytes_recv", double(recv));
    }
  }

  {
    std::ifstream in("/proc/uptime");
    double up;
    // Whole seconds; the conversion truncates, which for a non-negative value is floor.
    if (in >> up && up >= 0 && up < 0x1p63) add("host.uptime_seconds", static_cast<double>(static_cast<int64_t>(up)));
  }
  return hb;
}

}  // namespace karu
