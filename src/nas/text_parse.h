// Number parsing for the texts NAS devices put in OctetStrings ("38 C/100 F", "5.46 TB").
// Internal to the NAS code.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace karu::nas {

std::string_view TrimSpace(std::string_view s);
std::vector<std::string_view> SplitWords(std::string_view s);

// The whole text as a base-10 number (an optional leading sign), else nullopt.
std::optional<int64_t> ParseInt64(std::string_view s);
std::optional<uint64_t> ParseUint64(std::string_view s);
// Decimal or exponent form, also inf and nan.
std::optional<double> ParseDouble(std::string_view s);

// Truncation toward zero; NaN gives 0 and values beyond the range give its nearest end.
int64_t TruncToInt64(double v);
// As above; negative values give 0.
uint64_t TruncToUint64(double v);

}  // namespace karu::nas
