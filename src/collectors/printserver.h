// The print server collector: network printers of this Windows print server, each with a
// ping to its address.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "report/inventory.h"

namespace karu {

// The printers on a network port, in the script's order, "online" when their address
// answered one ping. nullopt when nothing is to be reported or something failed (logged).
std::optional<std::vector<PrinterStatus>> collectPrintServer();

// The script text, exposed for tests.
const std::string& PrintServerScript();

}  // namespace karu
