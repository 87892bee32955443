// Plain Ed25519 (RFC 8032: no pre-hashing, no context).
#pragma once

#include <string_view>

namespace karu {

// True when signature (64 bytes) is valid for message under publicKey (32 bytes).
bool VerifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature);

}  // namespace karu
