#include "nas/nas_discovery.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "agent/settings_summary.h"
#include "base/guard.h"
#include "base/log.h"
#include "nas/snmp_read.h"

namespace karu {
namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool contains(const std::string& s, std::string_view part) {
  return s.find(part) != std::string::npos;
}

}  // namespace

std::vector<std::string> subnetsOf(const std::vector<NetInterface>& interfaces) {
  static constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  std::vector<std::string> out;
  for (const auto& itf : interfaces) {
    if (!itf.up || itf.loopback) continue;
    for (const auto& a : itf.addresses) {
      if (!a.hasNetmask) continue;
      const uint8_t* v4 = nullptr;
      if (a.ip.size() == 4) {
        v4 = a.ip.data();
      } else if (a.ip.size() == 16 && std::equal(kMappedPrefix, kMappedPrefix + 12, a.ip.begin())) {
        v4 = a.ip.data() + 12;
      } else {
        continue;
      }
      if ((v4[0] == 169 && v4[1] == 254) || v4[0] == 127) continue;
      std::string prefix = fmt::format("{}.{}.{}", v4[0], v4[1], v4[2]);
      if (std::find(out.begin(), out.end(), prefix) == out.end()) out.push_back(prefix);
    }
  }
  return out;
}

std::vector<std::string> getLocalSubnets() {
  auto itfs = listInterfaces();
  if (!itfs) return {};
  return subnetsOf(*itfs);
}

std::vector<std::string> generateIPs(const std::string& prefix) {
  std::vector<std::string> ips;
  ips.reserve(254);
  for (int n = 1; n <= 254; ++n) ips.push_back(fmt::format("{}.{}", prefix, n));
  return ips;
}

std::optional<SNMPTarget> probeForNAS(const std::string& ip, const std::string& community,
                                      const DiscoverySettings& settings) {
  snmp::ClientSettings cs;
  cs.host = ip;
  cs.port = settings.port;
  cs.community = community;
  cs.timeout = settings.timeout;
  cs.retries = settings.retries;
  auto client = snmp::Client::Open(cs);
  if (!client) return std::nullopt;
  auto got = (*client)->Get({".1.3.6.1.2.1.1.1.0", ".1.3.6.1.2.1.1.5.0"});
  if (!got || got->empty()) return std::nullopt;

  std::string descr, name;
  for (const auto& vb : *got) {
    if (vb.type != snmp::kOctetString) continue;
    if (contains(vb.oid, "1.1.0")) {
      descr = vb.bytes;
    } else if (contains(vb.oid, "1.5.0")) {
      name = vb.bytes;
    }
  }
  if (descr.empty()) return std::nullopt;

  std::string d = lower(descr), n = lower(name);
  std::string type, modelOid, fallback;
  if (contains(d, "synology") || contains(n, "synology") || contains(d, "diskstation") || contains(d, "rackstation")) {
    type = "synology";
    modelOid = ".1.3.6.1.4.1.6574.1.5.1.0";
    fallback = "Synology-";
  } else if (contains(d, "qnap") || contains(n, "qnap") || contains(d, "turbonas")) {
    type = "qnap";
    modelOid = ".1.3.6.1.4.1.24681.1.2.12.0";
    fallback = "QNAP-";
  } else {
    return std::nullopt;
  }
  std::string model = snmpGetString(**client, modelOid);
  SNMPTarget t;
  t.host = ip;
  t.community = community;
  t.type = type;
  t.name = !name.empty() ? name : !model.empty() ? model : fallback + ip;
  t.port = 0;
  return t;
}

std::vector<SNMPTarget> runDiscovery(const std::string& community, const DiscoverySettings& settings) {
  std::vector<std::string> prefixes = settings.subnets ? settings.subnets() : getLocalSubnets();
  std::vector<SNMPTarget> found;
  std::mutex mu;
  std::condition_variable slotFree;
  int inFlight = 0;
  const int limit = std::max(1, settings.maxInFlight);

  for (const auto& prefix : prefixes) {
    std::vector<std::thread> probes;
    for (const auto& ip : generateIPs(prefix)) {
      {
        std::unique_lock lk(mu);
        slotFree.wait(lk, [&] { return inFlight < limit; });
        ++inFlight;
      }
      auto probe = [&, ip] {
        RunGuarded(
            [&] {
              if (auto t = probeForNAS(ip, community, settings)) {
                std::lock_guard lk(mu);
                found.push_back(std::move(*t));
              }
            },
            [&](const std::string& what, const std::string& stack) {
              log::Printf("nas: PANIC in probeForNAS: {}\n{}", what, stack);
            });
        std::lock_guard lk(mu);
        --inFlight;
        slotFree.notify_all();
      };
      try {
        probes.emplace_back(probe);
      } catch (const std::system_error& e) {
        // No thread to be had: this address goes unprobed rather than the sweep failing.
        log::Printf("nas: probe of {} not started: {}", ip, e.what());
        std::lock_guard lk(mu);
        --inFlight;
      }
    }
    for (auto& t : probes) t.join();
  }
  return found;
}

void printDiscoveryResults(const std::vector<SNMPTarget>& found, std::ostream& out) {
  if (found.empty()) {
    out << "\nKeine NAS-Geräte (Synology/QNAP) gefunden.\n"
        << "Tipp: Ist SNMP auf den NAS-Geräten aktiviert? Stimmt der Community String?\n";
    return;
  }
  out << fmt::format("\n=== {} NAS-Geräte gefunden ===\n\n", found.size());
  for (const auto& t : found) out << fmt::format("  {:<15}  {:<10}  {}\n", t.host, t.type, t.name);
  out << "\n--- Für agent.yml: ---\n"
      << "modules:\n"
      << "  snmp:\n"
      << fmt::format("    community: \"{}\"\n", found.front().community) << "\n"
      << "Das reicht! Auto-Discovery findet die Geräte automatisch.\n";
}

void runCLIDiscovery(const std::string& community, std::ostream& out, const DiscoverySettings& settings) {
  out << "=== KARU SNMP Discovery ===\n" << fmt::format("Community: {}\n", community) << "Scanne lokale Subnetze...\n";
  out.flush();
  printDiscoveryResults(runDiscovery(community, settings), out);
  out.flush();
}

DiscoveryCache::DiscoveryCache(DiscoverySettings settings, std::chrono::seconds maxAge,
                               std::function<Clock::time_point()> now)
    : settings_(std::move(settings)), maxAge_(maxAge), now_(std::move(now)) {}

std::vector<SNMPTarget> DiscoveryCache::targets(const std::string& community) {
  if (community.empty()) return {};
  {
    std::shared_lock lk(mu_);
    if (sweptAt_ && now_() - *sweptAt_ <= maxAge_) return list_;
  }
  log::Printf("SNMP Auto-Discovery gestartet (Community: {})...", MaskSecret(community));
  std::vector<SNMPTarget> found = runDiscovery(community, settings_);
  {
    std::unique_lock lk(mu_);
    list_ = found;
    sweptAt_ = now_();
  }
  if (found.empty()) {
    log::Line("  Keine NAS-Geräte gefunden");
  } else {
    for (const auto& t : found) log::Printf("  NAS: {} ({}) @ {}", t.name, t.type, t.host);
  }
  return found;
}

}  // namespace karu
