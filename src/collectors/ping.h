// Reachability of a network device by the system's ping command.
#pragma once

#include <string>

namespace karu {

// True when one echo request to host got its reply within one second (exit status 0 of the
// system's ping); false on any other outcome, a failure to start ping included.
bool pingHost(const std::string& host);

}  // namespace karu
