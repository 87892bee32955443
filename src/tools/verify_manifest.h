// The verify-manifest command: checks an Ed25519 signature over a manifest file.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace karu {

// args: everything after "verify-manifest". Writes "OK" to out on a valid signature, every
// other message to err. Returns 0 (valid), 1 (signature does not verify) or 2 (usage or
// input error, help request included).
int runVerifyManifest(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace karu
