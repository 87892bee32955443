// Windows Update reporting: the summary carried by heartbeats, the detailed list of pending
// updates, and the push-updates command that sends that list once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/updates.h"

namespace karu {

// The pending-update summary; a search that failed inside the script is a summary with
// available -1. nullopt when PowerShell failed, printed nothing or printed something
// unreadable (logged, except for nothing).
std::optional<UpdateStatus> collectUpdateStatus();

// The pending updates (empty when none); nullopt when PowerShell failed or its output was
// unreadable (logged).
std::optional<std::vector<UpdateDetail>> collectDetailedUpdates();

// The push-updates command: loads agent.yml beside the executable, collects the detailed list
// and posts it. Returns the exit status: 0 when the server accepted it, 1 otherwise.
int runPushUpdates();

// The script texts, exposed for tests.
const std::string& UpdateSummaryScript();
const std::string& UpdateDetailScript();

}  // namespace karu
