// A small, independent BER builder for hand-made SNMP responses in tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace karu::testing::ber {

inline std::string len(size_t n) {
  if (n < 128) return std::string(1, static_cast<char>(n));
  std::string b;
  while (n) {
    b.insert(b.begin(), static_cast<char>(n & 0xFF));
    n >>= 8;
  }
  return std::string(1, static_cast<char>(0x80 | b.size())) + b;
}
inline std::string tlv(uint8_t tag, const std::string& content) {
  return std::string(1, static_cast<char>(tag)) + len(content.size()) + content;
}
inline std::string seq(const std::string& content) {
  return tlv(0x30, content);
}
// Big-endian two's complement, minimal.
inline std::string intBytes(int64_t v) {
  std::string b;
  for (int i = 7; i >= 0; --i) b.push_back(static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF));
  while (b.size() > 1 && ((b[0] == 0 && !(b[1] & 0x80)) || (b[0] == '\xFF' && (b[1] & 0x80)))) b.erase(0, 1);
  return b;
}
inline std::string uintBytes(uint64_t v) {
  std::string b;
  do {
    b.insert(b.begin(), static_cast<char>(v & 0xFF));
    v >>= 8;
  } while (v);
  if (b[0] & 0x80) b.insert(b.begin(), '\0');
  return b;
}
inline std::string integer(int64_t v) {
  return tlv(0x02, intBytes(v));
}
inline std::string oidBytes(const std::string& dotted) {
  std::vector<uint64_t> arcs;
  std::stringstream ss(dotted[0] == '.' ? dotted.substr(1) : dotted);
  for (std::string part; std::getline(ss, part, '.');) arcs.push_back(std::stoull(part));
  std::string out;
  auto put = [&](uint64_t v) {
    std::string b(1, static_cast<char>(v & 0x7F));
    while (v >>= 7) b.insert(b.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    out += b;
  };
  put(arcs[0] * 40 + arcs[1]);
  for (size_t i = 2; i < arcs.size(); ++i) put(arcs[i]);
  return out;
}
inline std::string oid(const std::string& dotted) {
  return tlv(0x06, oidBytes(dotted));
}
inline std::string vb(const std::string& name, const std::string& value) {
  return seq(oid(name) + value);
}
inline std::string str(const std::string& s) {
  return tlv(0x04, s);
}

inline std::string response(int64_t requestId, const std::vector<std::string>& vbs, int64_t errorStatus = 0,
                            const std::string& community = "public") {
  std::string list;
  for (const auto& v : vbs) list += v;
  std::string pdu = integer(requestId) + integer(errorStatus) + integer(0) + seq(list);
  return seq(integer(1) + str(community) + tlv(0xA2, pdu));
}

}  // namespace karu::testing::ber
