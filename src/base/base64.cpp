#include "base/base64.h"

#include <array>

namespace karu {
namespace {

constexpr std::array<int8_t, 256> makeTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr auto kTable = makeTable();

Error corrupt(size_t offset) { return Error("illegal base64 data at input byte " + std::to_string(offset)); }

bool isNewline(char c) { return c == '\r' || c == '\n'; }

}  // namespace

Result<std::string> DecodeBase64(std::string_view in) {
  std::string out;
  out.reserve(in.size() / 4 * 3);
  size_t i = 0;
  while (true) {
    // One quantum of four symbols; quantumStart is where its first symbol sits.
    uint32_t acc = 0;
    int n = 0;
    size_t quantumStart = i;
    bool padded = false;
    while (n < 4) {
      while (i < in.size() && isNewline(in[i])) ++i;
      if (n == 0) quantumStart = i;
      if (i == in.size()) {
        if (n == 0) return out;
        return Fail(corrupt(quantumStart));  // input ends inside a quantum: padding missing
      }
      char c = in[i];
      if (c == '=') {
        if (n < 2) return Fail(corrupt(i));
        ++i;
        if (n == 2) {
          // "xx=" must be followed by a second "=".
          while (i < in.size() && isNewline(in[i])) ++i;
          if (i == in.size()) return Fail(corrupt(in.size()));
          if (in[i] != '=') return Fail(corrupt(i));
          ++i;
        }
        while (i < in.size() && isNewline(in[i])) ++i;
        if (i < in.size()) return Fail(corrupt(i));  // data after the padding
        padded = true;
        break;
      }
      int8_t v = kTable[static_cast<unsigned char>(c)];
      if (v < 0) return Fail(corrupt(i));
      acc = (acc << 6) | static_cast<uint32_t>(v);
      ++n;
      ++i;
    }
    if (padded) {
      if (n == 2) {
        out.push_back(static_cast<char>(acc >> 4));
      } else {
        out.push_back(static_cast<char>(acc >> 10));
        out.push_back(static_cast<char>((acc >> 2) & 0xff));
      }
      return out;
    }
    out.push_back(static_cast<char>(acc >> 16));
    out.push_back(static_cast<char>((acc >> 8) & 0xff));
    out.push_back(static_cast<char>(acc & 0xff));
  }
}

}  // namespace karu
