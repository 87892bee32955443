#include "agent/settings_summary.h"

#include <fmt/format.h>

namespace karu {

std::string MaskSecret(const std::string& secret) { return secret.empty() ? "" : "***"; }

std::string SettingsSummary(const Config& cfg) {
  const Modules& m = cfg.modules;
  std::string snmp = "aus";
  if (!m.snmp.targets.empty()) {
    snmp = fmt::format("{} manuelle Targets", m.snmp.targets.size());
  } else if (!m.snmp.community.empty()) {
    snmp = fmt::format("Auto-Discovery (community: {})", MaskSecret(m.snmp.community));
  }
  std::string services = m.autoDetectServices ? "Auto-Detect" : "aus";
  if (!m.services.empty()) {
    services = m.autoDetectServices ? fmt::format("Auto-Detect + {} manuell", m.services.size())
                                    : fmt::format("{} manuell", m.services.size());
  }
  return fmt::format("Server: {} | Intervall: {}s | HyperV: {} | Veeam: {} | SNMP: {} | PrintServer: {} | "
                     "Services: {} | RMM: {}",
                     cfg.serverUrl, cfg.intervalSeconds, m.hyperv, m.veeam, snmp, m.printserver, services,
                     m.rmm.enabled);
}

}  // namespace karu
