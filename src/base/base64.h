// Strict base64: the standard alphabet, "=" padding required, CR and LF skipped anywhere.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace karu {

// Standard alphabet with "=" padding (used for HTTP basic credentials).
std::string EncodeBase64(std::string_view bytes);

// The decoded bytes, or "illegal base64 data at input byte N" naming the offending offset.
Result<std::string> DecodeBase64(std::string_view text);

}  // namespace karu
