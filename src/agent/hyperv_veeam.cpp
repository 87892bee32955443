#include "agent/hyperv_veeam.h"

#include "agent/script_collector.h"

namespace karu {
namespace {

// A disk whose Get-VHD fails is skipped, so one broken path does not hide the machine.
constexpr std::string_view kHyperV = R"ps($ErrorActionPreference = 'Stop'
try {
  $vms = foreach ($vm in @(Get-VM)) {
    $sum = (@(Get-VMHardDiskDrive -VM $vm) | ForEach-Object {
      try { Get-VHD -Path $_.Path } catch { }
    } | Measure-Object -Property FileSize -Sum).Sum
    [pscustomobject]@{
      name               = $vm.Name
      hypervisor_id      = $vm.Id.ToString()
      state              = $vm.State.ToString()
      cpu_percent        = [double]$vm.CPUUsage
      ram_assigned_bytes = [uint64]$vm.MemoryAssigned
      ram_demand_bytes   = [uint64]$vm.MemoryDemand
      uptime_seconds     = [double]$vm.Uptime.TotalSeconds
      vhd_total_bytes    = $(if ($sum) { [uint64]$sum } else { [uint64]0 })
    }
  }
  Write-JsonArray $vms 4
} catch {
  [Console]::Error.WriteLine($_.ToString())
  exit 1
}
)ps";

constexpr std::string_view kVeeam = R"ps($ErrorActionPreference = 'Stop'
try {
  Import-Module Veeam.Backup.PowerShell -ErrorAction SilentlyContinue -WarningAction SilentlyContinue
  if (-not (Get-Command Get-VBRJob -ErrorAction SilentlyContinue)) { '[]'; exit 0 }

  # Why the latest session did not succeed: its reason, else its failed or warning tasks.
  function Get-SessionMessage($session) {
    if ($null -eq $session -or "$($session.Result)" -eq 'Success') { return '' }
    $msg = ''
    if ($session.Info.Reason) {
      $msg = [string]$session.Info.Reason
    } else {
      try {
        $tasks = @($session.GetTaskSessions() | Where-Object { "$($_.Status)" -eq 'Failed' -or "$($_.Status)" -eq 'Warning' } | Select-Object -First 5)
        $msg = @($tasks | ForEach-Object {
          if ($_.Info.Reason) { '{0} [{1}]: {2}' -f $_.Name, $_.Status, $_.Info.Reason }
          else { '{0} [{1}]' -f $_.Name, $_.Status }
        }) -join ' | '
      } catch { $msg = '' }
    }
    if ($msg.Length -gt 1000) { $msg = $msg.Substring(0, 1000) + '...' }
    return $msg
  }

  function Get-LatestSession($sessions, $job) {
    $sessions | Where-Object { $_.JobId -eq $job.Id } | Sort-Object EndTime -Descending | Select-Object -First 1
  }

  $result = [System.Collections.Generic.List[object]]::new()
  $sessions = @(Get-VBRBackupSession -WarningAction SilentlyContinue -ErrorAction SilentlyContinue)
  $jobs = @(Get-VBRJob -WarningAction SilentlyContinue -ErrorAction SilentlyContinue | Where-Object { "$($_.JobType)" -ne 'SimpleBackupCopyPolicy' })
  foreach ($job in $jobs) {
    $last = Get-LatestSession $sessions $job
    $result.Add([pscustomobject]@{
      name         = $job.Name
      type         = "$($job.JobType)"
      last_state   = $(if ($last) { "$($last.Result)" } else { 'None' })
      last_run_at  = $(if ($last) { $last.EndTime.ToString('o') } else { '' })
      next_run_at  = ''
      last_message = Get-SessionMessage $last
      enabled      = [bool]$job.IsScheduleEnabled
    })
  }

  if (Get-Command Get-VBRBackupCopyJob -ErrorAction SilentlyContinue) {
    $copySessions = @()
    try { $copySessions = @(Get-VBRSession -Type SimpleBackupCopyPolicy -WarningAction SilentlyContinue) } catch { $copySessions = @() }
    foreach ($job in @(Get-VBRBackupCopyJob -WarningAction SilentlyContinue -ErrorAction SilentlyContinue)) {
      $last = Get-LatestSession $copySessions $job
      $result.Add([pscustomobject]@{
        name         = $job.Name
        type         = 'BackupCopy'
        last_state   = $(if ($last) { "$($last.Result)" } elseif ($job.LastResult) { "$($job.LastResult)" } else { 'None' })
        last_run_at  = $(if ($last) { $last.EndTime.ToString('o') } else { '' })
        next_run_at  = $(if ($job.NextRun) { $job.NextRun.ToString('o') } else { '' })
        last_message = Get-SessionMessage $last
        enabled      = [bool]$job.IsEnabled
      })
    }
  }

  Write-JsonArray $result 4
} catch {
  [Console]::Error.WriteLine($_.ToString())
  exit 1
}
)ps";

}  // namespace

const std::string& HyperVScript() {
  static const std::string script = std::string(kWriteJsonArrayFunction) + std::string(kHyperV);
  return script;
}

const std::string& VeeamScript() {
  static const std::string script = std::string(kWriteJsonArrayFunction) + std::string(kVeeam);
  return script;
}

std::optional<std::vector<VM>> collectHyperV() { return CollectList<VM>(kWindowsPowerShell, HyperVScript(), "hyperv"); }

std::optional<std::vector<VeeamJob>> collectVeeam() {
  return CollectList<VeeamJob>(kPowerShell7, VeeamScript(), "veeam");
}

}  // namespace karu
