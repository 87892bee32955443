// UTF-8 decoding shared by the quoting helper and the JSON writer.
#pragma once

#include <string_view>
#include <utility>

namespace karu {

// Decodes the code point at s[i]. Returns {code point, byte length}, or {-1, 1} for a byte
// that does not start a valid, shortest-form UTF-8 sequence (surrogates included).
std::pair<int, size_t> DecodeUtf8(std::string_view s, size_t i);

}  // namespace karu
