#include "bmc/bmc_discovery.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "base/format.h"
#include "base/guard.h"
#include "base/log.h"
#include "bmc/host_identity.h"
#include "bmc/text.h"

namespace karu {
namespace {

std::shared_mutex autoMu;
std::vector<RedfishTarget>& autoTargets() {
  static auto* list = new std::vector<RedfishTarget>();
  return *list;
}

bool equalFold(const std::string& a, const std::string& b) {
  return ToUpperAscii(a) == ToUpperAscii(b);
}

}  // namespace

std::vector<RedfishTarget> getAutoTargets() {
  std::shared_lock lock(autoMu);
  return autoTargets();
}

void setAutoTargets(std::vector<RedfishTarget> targets) {
  std::unique_lock lock(autoMu);
  autoTargets() = std::move(targets);
}

std::vector<std::string> scan443(const std::vector<std::string>& prefixes, const ScanOptions& options) {
  std::vector<std::string> addrs;
  for (const auto& p : prefixes) {
    for (int n = 1; n <= 254; ++n) addrs.push_back(p + "." + std::to_string(n));
  }
  // Workers take the addresses in order, so at most inFlight attempts run at a time.
  std::atomic<size_t> next{0};
  std::mutex mu;
  std::vector<std::string> open;
  {
    std::vector<std::jthread> workers;
    int n = std::max(1, std::min<int>(options.inFlight, static_cast<int>(addrs.size())));
    for (int i = 0; i < n; ++i) {
      workers.emplace_back([&] {
        for (size_t k; (k = next.fetch_add(1)) < addrs.size();) {
          if (tcpConnect(addrs[k], options.port, options.connectTimeout)) {
            std::lock_guard lock(mu);
            open.push_back(addrs[k]);
          }
        }
      });
    }
  }
  return open;
}

RedfishIdentity redfishIdentify(const std::string& host, const std::string& user, const std::string& pass,
                                const RedfishClientOptions& options) {
  RedfishClient client(options);
  if (!isRedfishService(client, host)) return {};
  RedfishTarget target{host, "", user, pass, ""};
  rfCollection systems;
  if (!rfGet(client, "/redfish/v1/Systems", systems, target) || systems.members.empty()) return {};
  rfSystem sys;
  if (!rfGet(client, systems.members.front().odataId, sys, target)) return {};
  return {sys.sku.empty() ? sys.serialNumber : sys.sku, sys.manufacturer, sys.model};
}

bool unusableServiceTag(const std::string& tag) {
  return tag.empty() || tag == "0" || tag == "NONE" || tag == "DEFAULT STRING" || tag == "SYSTEM SERIAL NUMBER" ||
         tag == "TO BE FILLED BY O.E.M.";
}

std::string bmcTypeFor(const std::string& manufacturer, const std::string& model) {
  std::string s = ToLowerAscii(manufacturer + " " + model);
  if (s.find("dell") != std::string::npos) return "dell";
  if (s.find("hpe") != std::string::npos || s.find("hewlett") != std::string::npos || s.starts_with("hp")) return "hp";
  return "redfish";
}

std::string DiscoveryDeps::ownServiceTag_() {
  return ownServiceTag();
}
std::vector<std::string> DiscoveryDeps::localV4Subnets_() {
  return localV4Subnets();
}
std::vector<std::string> DiscoveryDeps::scan_(const std::vector<std::string>& prefixes) {
  return scan443(prefixes);
}
RedfishIdentity DiscoveryDeps::identify_(const std::string& host, const std::string& user, const std::string& pass) {
  return redfishIdentify(host, user, pass);
}

std::optional<RedfishTarget> discoverOwnBMC(const std::string& user, const std::string& pass,
                                            const std::string& hostName, const DiscoveryDeps& deps) {
  std::string tag = ToUpperAscii(TrimSpace(deps.serviceTag()));
  if (unusableServiceTag(tag)) {
    log::Printf("Redfish Auto-Discovery: eigener Service-Tag nicht verwertbar ('{}')", tag);
    return std::nullopt;
  }
  auto prefixes = deps.subnets();
  if (prefixes.empty()) return std::nullopt;
  for (const auto& host : deps.scan(prefixes)) {
    RedfishIdentity id = deps.identify(host, user, pass);
    if (id.id.empty() || !equalFold(TrimSpace(id.id), tag)) continue;
    return RedfishTarget{host, bmcTypeFor(id.manufacturer, id.model), user, pass, hostName + "-iDRAC"};
  }
  return std::nullopt;
}

void runAutoDiscovery(const std::string& user, const std::string& pass, const std::string& hostName,
                      const DiscoveryDeps& deps, const SearchTiming& timing,
                      const std::function<bool(std::chrono::seconds)>& sleep) {
  for (size_t failures = 0;; ++failures) {
    if (auto target = discoverOwnBMC(user, pass, hostName, deps)) {
      setAutoTargets({*target});
      log::Printf("Redfish Auto-Discovery: eigenes BMC gefunden -> {} (type={}, name={})", target->host, target->type,
                  target->name);
      return;
    }
    auto pause = timing.pauses[std::min(failures, timing.pauses.size() - 1)];
    log::Printf("Redfish Auto-Discovery: kein eigenes BMC gefunden, naechster Versuch in {}", FormatDuration(pause));
    if (!sleep(pause)) return;
  }
}

void startRedfishAutoDiscovery(const std::string& user, const std::string& pass, const std::string& hostName) {
  // Detached: the search belongs to the process and ends only when it has found the BMC.
  std::thread([user, pass, hostName] {
    RunGuarded(
        [&] {
          runAutoDiscovery(user, pass, hostName, DiscoveryDeps{}, SearchTiming{}, [](std::chrono::seconds d) {
            std::this_thread::sleep_for(d);
            return true;
          });
        },
        [](const std::string& what, const std::string& stack) {
          log::Printf("redfish auto-discovery panic: {}\n{}", what, stack);
        });
  }).detach();
}

void runCLIDiscoverBMC(const Config& cfg, std::ostream& out, const DiscoveryDeps& deps) {
  const auto& ra = cfg.modules.redfishAuto;
  if (ra.user.empty()) {
    out << "redfish_auto nicht konfiguriert (modules.redfish_auto.user fehlt)\n";
    return;
  }
  std::string tag = ToUpperAscii(TrimSpace(deps.serviceTag()));
  out << "Eigener Service-Tag: '" << tag << "'\n";
  auto prefixes = deps.subnets();
  out << "Lokale Subnetze: [";
  for (size_t i = 0; i < prefixes.size(); ++i) out << (i ? " " : "") << prefixes[i];
  out << "]\n";
  auto hosts = deps.scan(prefixes);
  out << "443-offen: " << hosts.size() << " Hosts\n";
  for (const auto& host : hosts) {
    RedfishIdentity id = deps.identify(host, ra.user, ra.pass);
    if (id.id.empty()) continue;
    out << "  Redfish " << host << ": tag=" << id.id << " mfr=" << id.manufacturer << " model=" << id.model
        << (equalFold(TrimSpace(id.id), tag) ? "   <== EIGENES BMC" : "") << "\n";
  }
  out.flush();
  if (auto target = discoverOwnBMC(ra.user, ra.pass, cfg.hostName, deps)) {
    out << "ERGEBNIS: gewaehlt " << target->host << " (type=" << target->type << ", name=" << target->name << ")\n";
  } else {
    out << "ERGEBNIS: kein eigenes BMC gefunden\n";
  }
  out.flush();
}

}  // namespace karu
