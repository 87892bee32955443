#include "collectors/services.h"

#include <algorithm>
#include <map>

#include "agent/script_collector.h"

namespace karu {
namespace {

constexpr std::string_view kDetection = R"ps($ErrorActionPreference = 'SilentlyContinue'
$found = [System.Collections.Generic.List[object]]::new()
Get-Service | Where-Object { $_.Name -like 'MSSQL$*' -or $_.Name -eq 'MSSQLSERVER' } | ForEach-Object {
  $found.Add([pscustomobject]@{ name = "SQL Server ($($_.DisplayName -replace 'SQL Server \(|\)','' ))"; service = $_.Name })
}
Get-Service | Where-Object { $_.Name -like 'SQLAgent$*' -or $_.Name -eq 'SQLSERVERAGENT' } | ForEach-Object {
  $found.Add([pscustomobject]@{ name = "SQL Agent ($($_.DisplayName -replace 'SQL Server.Agent \(|\)',''))"; service = $_.Name })
}
Get-Service | Where-Object { $_.Name -like 'Firebird*' -or $_.Name -like '*lexware*' } | ForEach-Object {
  $found.Add([pscustomobject]@{ name = $_.DisplayName; service = $_.Name })
}
Get-Service | Where-Object { $_.Name -like '*datev*' -or $_.Name -like '*DATEV*' } | ForEach-Object {
  $found.Add([pscustomobject]@{ name = $_.DisplayName; service = $_.Name })
}
Get-Service | Where-Object { $_.Name -eq 'VeeamBackupSvc' } | ForEach-Object {
  $found.Add([pscustomobject]@{ name = 'Veeam Backup Service'; service = $_.Name })
}
Get-Service | Where-Object { $_.Name -eq 'MSExchangeIS' } | ForEach-Object {
  $found.Add([pscustomobject]@{ name = 'Exchange Information Store'; service = $_.Name })
}
Get-Service | Where-Object { $_.Name -eq 'NTDS' } | ForEach-Object {
  $found.Add([pscustomobject]@{ name = 'Active Directory'; service = $_.Name })
}
Get-Service | Where-Object { $_.Name -eq 'DNS' } | ForEach-Object {
  $found.Add([pscustomobject]@{ name = 'DNS Server'; service = $_.Name })
}
Get-Service | Where-Object { $_.Name -eq 'DHCPServer' } | ForEach-Object {
  $found.Add([pscustomobject]@{ name = 'DHCP Server'; service = $_.Name })
}
Get-Service | Where-Object { $_.Name -like 'hsfb_*' } | ForEach-Object {
  $found.Add([pscustomobject]@{ name = $_.DisplayName; service = $_.Name })
}
Write-JsonArray $found 2
)ps";

constexpr std::string_view kStatusBody = R"ps($ErrorActionPreference = 'SilentlyContinue'
$result = [System.Collections.Generic.List[object]]::new()
foreach ($n in $names) {
  foreach ($s in @(Get-Service -Name $n -ErrorAction SilentlyContinue)) {
    $result.Add([pscustomobject]@{ Name = $s.Name; Status = [int]$s.Status; DisplayName = $s.DisplayName })
  }
}
Write-JsonArray $result 2
)ps";

struct psService {
  std::string name;
  int64_t status = 0;
  std::string displayName;
  static constexpr auto jsonFields() {
    return std::tuple{JsonField("Name", &psService::name), JsonField("Status", &psService::status),
                      JsonField("DisplayName", &psService::displayName)};
  }
};

// The detection script's records use the configuration's keys.
struct detectedService {
  std::string name, service;
  static constexpr auto jsonFields() {
    return std::tuple{JsonField("name", &detectedService::name), JsonField("service", &detectedService::service)};
  }
};

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string stateWord(int64_t code) {
  switch (code) {
    case 1: return "stopped";
    case 2: return "start_pending";
    case 3: return "stop_pending";
    case 4: return "running";
    default: return "unknown";
  }
}

}  // namespace

const std::string& ServiceDetectionScript() {
  static const std::string script = std::string(kWriteJsonArrayFunction) + std::string(kDetection);
  return script;
}

std::string ServiceStatusScript(const std::vector<ServiceConfig>& watch) {
  // PowerShell also ends a single-quoted string at the typographic quotes U+2018..U+201B, so
  // those are doubled as well; otherwise a name could close the string and run as code.
  std::string names;
  for (const auto& s : watch) {
    if (!names.empty()) names += ',';
    names += '\'';
    std::string_view n = s.service;
    for (size_t i = 0; i < n.size(); ++i) {
      if (n[i] == '\'') {
        names += "''";
      } else if (n.substr(i, 2) == "\xE2\x80" && i + 2 < n.size() &&
                 static_cast<unsigned char>(n[i + 2]) >= 0x98 && static_cast<unsigned char>(n[i + 2]) <= 0x9B) {
        names.append(n.substr(i, 3)).append(n.substr(i, 3));
        i += 2;
      } else {
        names += n[i];
      }
    }
    names += '\'';
  }
  return std::string(kWriteJsonArrayFunction) + "$names = @(" + names + "); " + std::string(kStatusBody);
}

std::optional<std::vector<ServiceConfig>> autoDetectServices(ServiceDetectionCache& cache,
                                                             std::chrono::steady_clock::time_point now,
                                                             const ServiceTiming& timing) {
  if (!cache.detected.empty() && cache.lastDetection && now - *cache.lastDetection < timing.detectionLifetime) {
    return cache.detected;
  }
  auto out = RunPowerShell(kWindowsPowerShell, ServiceDetectionScript());
  if (!out) {
    log::Printf("services auto-detect error: {}", out.error());
    return std::nullopt;
  }
  std::string_view text = TrimOutput(*out);
  if (text.empty() || text == "[]") {
    cache.detected.clear();
    return std::nullopt;
  }
  auto parsed = ReadJson<std::vector<detectedService>>(text);
  if (!parsed) {
    log::Printf("services auto-detect parse error: {}", parsed.error());
    return std::nullopt;
  }
  std::vector<ServiceConfig> list;
  for (auto& d : *parsed) list.push_back(ServiceConfig{.name = std::move(d.name), .service = std::move(d.service)});
  cache.detected = list;
  cache.lastDetection = now;
  if (!list.empty()) {
    log::Printf("Services Auto-Detect: {} Dienste gefunden", list.size());
    for (const auto& s : list) log::Printf("  {} ({})", s.name, s.service);
  }
  return list;
}

std::vector<ServiceConfig> MergeWatchList(const std::vector<ServiceConfig>& detected,
                                          const std::vector<ServiceConfig>& configured) {
  std::vector<ServiceConfig> watch = detected;
  std::vector<std::string> seen;
  for (const auto& d : detected) seen.push_back(lower(d.service));
  for (const auto& c : configured) {
    if (std::find(seen.begin(), seen.end(), lower(c.service)) == seen.end()) watch.push_back(c);
  }
  return watch;
}

std::optional<std::vector<ServiceStatus>> collectServices(const std::vector<ServiceConfig>& configured,
                                                          bool autoDetect, ServiceDetectionCache& cache,
                                                          std::chrono::steady_clock::time_point now,
                                                          const ServiceTiming& timing) {
  std::vector<ServiceConfig> detected;
  if (autoDetect) {
    if (auto d = autoDetectServices(cache, now, timing)) detected = std::move(*d);
  }
  std::vector<ServiceConfig> watch = MergeWatchList(detected, configured);
  if (watch.empty()) return std::nullopt;

  auto out = RunPowerShell(kWindowsPowerShell, ServiceStatusScript(watch));
  if (!out) {
    log::Printf("services collect error: {}", out.error());
    return std::nullopt;
  }
  std::string_view text = TrimOutput(*out);
  if (text.empty() || text == "[]") return std::nullopt;
  auto parsed = ReadJson<std::vector<psService>>(text);
  if (!parsed) {
    log::Printf("services parse error: {} (raw: {})", parsed.error(), text.substr(0, 200));
    return std::nullopt;
  }

  std::map<std::string, const psService*> byName;
  for (const auto& s : *parsed) byName[lower(s.name)] = &s;

  std::vector<ServiceStatus> result;
  for (const auto& w : watch) {
    auto it = byName.find(lower(w.service));
    if (it == byName.end()) {
      log::Printf("services: {} ({}) nicht installiert, skip", w.name, w.service);
      continue;
    }
    result.push_back(ServiceStatus{.name = w.name,
                                   .service = w.service,
                                   .status = stateWord(it->second->status),
                                   .displayName = it->second->displayName});
  }
  return result;
}

}  // namespace karu
