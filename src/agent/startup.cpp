#include "agent/startup.h"

#include <cstdlib>
#include <iostream>
#include <thread>

#include "agent/config.h"
#include "agent/heartbeat.h"
#include "agent/settings_summary.h"
#include "agent/version.h"
#include "base/exe_path.h"
#include "base/flags.h"
#include "base/log.h"
#include "collectors/updates.h"
#include "nas/nas_discovery.h"
#include "nas/nas_poller.h"
#include "bmc/bmc_discovery.h"
#include "bmc/redfish_poller.h"
#include "hub/session.h"
#include "tools/verify_manifest.h"

namespace karu {
namespace {

// stderr plus the first log file that opens: agent.log beside the executable, else
// karu-agent.log in TEMP (TMPDIR when TEMP is unset).
void setUpLog() {
  std::FILE* file = nullptr;
  if (auto exe = ExecutablePath()) {
    file = log::OpenAppend((exe->parent_path() / "agent.log").c_str());
  }
  if (!file) {
    const char* temp = std::getenv("TEMP");
    if (!temp) temp = std::getenv("TMPDIR");
    if (temp && *temp) file = log::OpenAppend((std::filesystem::path(temp) / "karu-agent.log").c_str());
  }
  log::SetTargets(true, file);
}

}  // namespace

int agentMain(const std::vector<std::string>& argv) {
  std::vector<std::string> args(argv.size() > 1 ? argv.begin() + 1 : argv.end(), argv.end());

  // Mode words: only the first argument counts, before logging and flags.
  if (!args.empty()) {
    const std::string& mode = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (mode == "verify-manifest") return runVerifyManifest(rest, std::cout, std::cerr);
    if (mode == "--version" || mode == "version") {
      std::cout << kAgentVersion << "\n";
      return 0;
    }
    if (mode == "push-updates") return runPushUpdates();
    // rmm-helper.
  }

  setUpLog();

  std::string configPath;
  bool once = false, discover = false, discoverBMC = false;
  std::string community;
  FlagSet flags(argv.empty() ? "karu-monitor-agent" : argv[0]);
  flags.String("config", &configPath, "", "Pfad zur agent.yml (default: agent.yml neben der EXE)");
  flags.Bool("once", &once, false, "Nur einen Heartbeat senden und beenden");
  flags.Bool("discover", &discover, false, "Lokales Netz nach SNMP-Geräten (NAS) scannen");
  flags.String("community", &community, "public", "SNMP Community String für Discovery");
  flags.Bool("discover-bmc", &discoverBMC, false, "Eigenes iDRAC/iLO im lokalen Netz suchen (Test) und beenden");
  switch (flags.Parse(args, std::cerr)) {
    case FlagSet::Outcome::kOk: break;
    case FlagSet::Outcome::kHelp: return 0;
    case FlagSet::Outcome::kError: return 2;
  }

  // The discover tool runs before any configuration is read.
  if (discover) {
    runCLIDiscovery(community);
    return 0;
  }

  std::filesystem::path path = configPath;
  if (configPath.empty()) {
    auto exe = ExecutablePath();
    if (!exe) {
      log::Printf("can't determine exe path: {}", exe.error());
      return 1;
    }
    path = exe->parent_path() / "agent.yml";
  }
  auto cfg = loadConfig(path);
  if (!cfg) {
    log::Printf("config: {}", cfg.error());
    return 1;
  }

  // The discover-bmc tool runs with the configuration, before the banner.
  if (discoverBMC) {
    runCLIDiscoverBMC(*cfg, std::cout);
    return 0;
  }

  log::Printf("KARU Monitoring Agent {} gestartet", kAgentVersion);
  log::Line(SettingsSummary(*cfg));

  // Background tasks, in this order: NAS poller, BMC poller, own-BMC search, hub connector.
  if (!cfg->modules.snmp.community.empty() || !cfg->modules.snmp.targets.empty()) {
    startSNMPPoller(cfg->modules.snmp.community, cfg->modules.snmp.targets,
                    std::chrono::seconds(cfg->intervalSeconds));
    log::Printf("SNMP Background-Poller gestartet (Intervall: {}s)", cfg->intervalSeconds);
  }
  const bool redfishAuto = RedfishAutoEnabled(*cfg);
  if (!cfg->modules.redfish.empty() || redfishAuto) {
    startRedfishPoller(cfg->modules.redfish, std::chrono::seconds(cfg->intervalSeconds));
    log::Printf("Redfish Background-Poller gestartet ({} feste BMC-Target(s))", cfg->modules.redfish.size());
  }
  if (redfishAuto) {
    startRedfishAutoDiscovery(cfg->modules.redfishAuto.user, cfg->modules.redfishAuto.pass, cfg->hostName);
    log::Printf("Redfish Auto-Discovery aktiv (eigenes BMC wird im lokalen Netz gesucht)");
  }
  if (cfg->modules.rmm.enabled) {
    // The task keeps its own copy: with once the entry task returns while it still runs.
    std::thread([rmmCfg = *cfg] { runRMM(std::stop_token{}, rmmCfg); }).detach();
    log::Printf("RMM Hub-Connector gestartet (hub: {})", cfg->modules.rmm.hubUrl);
  }

  RunAgent(*cfg, once);
  return 0;
}

}  // namespace karu
