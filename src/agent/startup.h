// Process entry: turns one process start into exactly one mode, tool or the long-running agent.
#pragma once

#include <string>
#include <vector>

namespace karu {

// argv as the process received it, program name first. Returns the exit status; the
// long-running agent returns only with the once flag.
int agentMain(const std::vector<std::string>& argv);

}  // namespace karu
