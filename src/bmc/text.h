// Small text helpers of the Redfish code.
#pragma once

#include <string>
#include <string_view>

namespace karu {

// Without leading and trailing white space (blank, tab, CR, LF, VT, FF).
std::string TrimSpace(std::string_view s);

// ASCII letters in upper or lower case; other bytes unchanged.
std::string ToUpperAscii(std::string_view s);
std::string ToLowerAscii(std::string_view s);

}  // namespace karu
