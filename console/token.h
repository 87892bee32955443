// Checking the agent's bearer token.
#pragma once

#include <string_view>

namespace karu::console {

// True when header is exactly "Bearer <token>". The comparison takes the same time wherever the
// first difference lies and whatever the lengths, so timing reveals nothing about the token.
bool BearerMatches(std::string_view header, std::string_view token);

}  // namespace karu::console
