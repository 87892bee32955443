#include "base/base64.h"

#include <array>
#include <cstdint>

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

std::string EncodeBase64(std::string_view in) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    uint32_t v = static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8 |
                 static_cast<unsigned char>(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  if (size_t rest = in.size() - i; rest > 0) {
    uint32_t v = static_cast<unsigned char>(in[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace karu
