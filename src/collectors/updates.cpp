#include "collectors/updates.h"

#include "agent/config.h"
#include "agent/script_collector.h"
#include "agent/server_api.h"
#include "base/exe_path.h"

namespace karu {
namespace {

// Both scripts search through the Windows Update Agent and print UTF-8 without byte-order mark
// so that titles keep their non-ASCII characters.
constexpr std::string_view kSearchPrologue = R"ps($ErrorActionPreference = 'SilentlyContinue'
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8
$importantPattern = 'Security|Critical|Sicherheit|Kritisch'
)ps";

constexpr std::string_view kSummary = R"ps(try {
  $session = New-Object -ComObject 'Microsoft.Update.Session'
  $searcher = $session.CreateUpdateSearcher()
  $found = $searcher.Search('IsInstalled=0 AND IsHidden=0')
  $available = [int]$found.Updates.Count
  $important = 0
  foreach ($u in $found.Updates) {
    $isImportant = $false
    foreach ($c in $u.Categories) { if ([string]$c.Name -match $importantPattern) { $isImportant = $true } }
    if ($isImportant) { $important++ }
  }
  $lastCheck = ''
  if ($searcher.GetTotalHistoryCount() -gt 0) {
    $history = $searcher.QueryHistory(0, 1)
    if ($history.Count -gt 0) { $lastCheck = $history.Item(0).Date.ToString('o') }
  }
  [pscustomobject]@{ available = $available; important = $important; last_check = $lastCheck } | ConvertTo-Json -Compress
} catch {
  [pscustomobject]@{ available = -1; important = 0; last_check = '' } | ConvertTo-Json -Compress
}
)ps";

constexpr std::string_view kDetail = R"ps(try {
  $session = New-Object -ComObject 'Microsoft.Update.Session'
  $searcher = $session.CreateUpdateSearcher()
  $found = $searcher.Search('IsInstalled=0 AND IsHidden=0')
  $list = [System.Collections.Generic.List[object]]::new()
  foreach ($u in $found.Updates) {
    $class = ''; $isDriver = $false; $isSecurity = $false; $isDefinition = $false
    foreach ($c in $u.Categories) {
      $n = [string]$c.Name
      if ($n -match 'Drivers') { $isDriver = $true }
      elseif ($n -match $importantPattern) { $isSecurity = $true; $class = $n }
      elseif ($n -match 'Definition') { $isDefinition = $true }
      elseif (-not $class -and $n) { $class = $n }
    }
    # Definition updates arrive several times a day; only those that are also critical count.
    if ($isDefinition -and -not $isSecurity) { continue }
    if (-not $class) { $class = $(if ($isDriver) { 'Drivers' } else { 'Updates' }) }
    if ($isDriver -and -not $isSecurity) { $class = 'Drivers' }

    $kb = ''
    if ($u.KBArticleIDs.Count -gt 0) {
      $kb = 'KB' + $u.KBArticleIDs.Item(0)
    } else {
      try { $id = [string]$u.Identity.UpdateID; if ($id) { $kb = 'UID:' + $id } } catch { $kb = '' }
    }
    if (-not $kb) { continue }

    $size = 0
    try { $size = [int64][math]::Ceiling([double]$u.MaxDownloadSize / 1MB) } catch { $size = 0 }
    $severity = ''
    if ($u.MsrcSeverity) { $severity = [string]$u.MsrcSeverity }
    $reboot = $false
    try { $reboot = [bool]$u.RebootRequired } catch { $reboot = $false }

    $list.Add([pscustomobject]@{
      kb_id           = $kb
      title           = [string]$u.Title
      classification  = $class
      severity        = $severity
      size_mb         = $size
      reboot_required = $reboot
    })
  }
  Write-JsonArray $list 3
} catch {
  '[]'
}
)ps";

}  // namespace

const std::string& UpdateSummaryScript() {
  static const std::string script = std::string(kSearchPrologue) + std::string(kSummary);
  return script;
}

const std::string& UpdateDetailScript() {
  static const std::string script =
      std::string(kWriteJsonArrayFunction) + std::string(kSearchPrologue) + std::string(kDetail);
  return script;
}

std::optional<UpdateStatus> collectUpdateStatus() {
  auto out = RunPowerShell(kWindowsPowerShell, UpdateSummaryScript());
  if (!out) {
    log::Printf("updates collect error: {}", out.error());
    return std::nullopt;
  }
  std::string_view text = TrimOutput(*out);
  if (text.empty()) return std::nullopt;
  auto status = ReadJson<UpdateStatus>(text);
  if (!status) {
    log::Printf("updates parse error: {} (raw: {})", status.error(), text.substr(0, 200));
    return std::nullopt;
  }
  return *status;
}

std::optional<std::vector<UpdateDetail>> collectDetailedUpdates() {
  return CollectList<UpdateDetail>(kWindowsPowerShell, UpdateDetailScript(), "detailed updates", 400);
}

int runPushUpdates() {
  auto exe = ExecutablePath();
  if (!exe) {
    log::Printf("can't determine exe path: {}", exe.error());
    return 1;
  }
  auto cfg = loadConfig(exe->parent_path() / "agent.yml");
  if (!cfg) {
    log::Printf("config: {}", cfg.error());
    return 1;
  }
  auto list = collectDetailedUpdates();
  if (!list) {
    log::Printf("no details collected (PowerShell error?)");
    return 1;
  }
  if (auto st = pushUpdates(*cfg, *list); !st) {
    log::Printf("push error: {}", st.error());
    return 1;
  }
  log::Printf("pushed {} update entries", list->size());
  return 0;
}

}  // namespace karu
