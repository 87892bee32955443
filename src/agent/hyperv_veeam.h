// The Hyper-V and Veeam collectors: the local host's virtual machines and backup jobs, read by
// built-in PowerShell scripts. Both log their own failures.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/inventory.h"

namespace karu {

// Virtual machines of the local Hyper-V host ("powershell.exe"); empty without machines,
// nullopt on failure.
std::optional<std::vector<VM>> collectHyperV();

// Backup and backup copy jobs of the local Veeam server ("pwsh.exe"); empty when Veeam is not
// installed or has no jobs, nullopt on failure.
std::optional<std::vector<VeeamJob>> collectVeeam();

// The script texts, exposed so tests can see what reaches PowerShell.
const std::string& HyperVScript();
const std::string& VeeamScript();

}  // namespace karu
