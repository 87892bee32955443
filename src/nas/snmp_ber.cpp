#include "nas/snmp_ber.h"

#include <fmt/format.h>

#include <charconv>

#include "base/format.h"

namespace karu::snmp {
namespace {

constexpr uint8_t kSequence = 0x30;

// ---- encoding ----

void putLength(std::string& out, size_t n) {
  if (n < 0x80) {
    out.push_back(static_cast<char>(n));
    return;
  }
  char buf[8];
  int len = 0;
  while (n > 0) {
    buf[len++] = static_cast<char>(n & 0xFF);
    n >>= 8;
  }
  out.push_back(static_cast<char>(0x80 | len));
  while (len > 0) out.push_back(buf[--len]);
}

void putTlv(std::string& out, uint8_t tag, std::string_view content) {
  out.push_back(static_cast<char>(tag));
  putLength(out, content.size());
  out.append(content);
}

std::string encodeInt(int64_t v) {
  // Minimal two's complement: drop leading bytes that only repeat the sign.
  std::string bytes;
  for (int i = 7; i >= 0; --i) bytes.push_back(static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF));
  size_t start = 0;
  while (start + 1 < bytes.size()) {
    uint8_t b0 = static_cast<uint8_t>(bytes[start]), b1 = static_cast<uint8_t>(bytes[start + 1]);
    if ((b0 == 0x00 && !(b1 & 0x80)) || (b0 == 0xFF && (b1 & 0x80))) {
      ++start;
    } else {
      break;
    }
  }
  return bytes.substr(start);
}

std::string encodeOid(const std::vector<uint32_t>& arcs) {
  std::string out;
  auto putArc = [&](uint64_t v) {
    char buf[10];
    int n = 0;
    do {
      buf[n++] = static_cast<char>(v & 0x7F);
      v >>= 7;
    } while (v > 0);
    while (n > 0) {
      --n;
      out.push_back(static_cast<char>(buf[n] | (n > 0 ? 0x80 : 0)));
    }
  };
  putArc(static_cast<uint64_t>(arcs[0]) * 40 + arcs[1]);
  for (size_t i = 2; i < arcs.size(); ++i) putArc(arcs[i]);
  return out;
}

// ---- decoding ----

class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}

  bool done() const { return pos_ == data_.size(); }

  // One tag-length-value; the content stays a view into the input.
  Result<std::pair<uint8_t, std::string_view>> next(std::string_view what) {
    if (pos_ >= data_.size()) return Fail(fmt::format("{}: truncated", what));
    uint8_t tag = static_cast<uint8_t>(data_[pos_++]);
    if ((tag & 0x1F) == 0x1F) return Fail(fmt::format("{}: multi-byte tag", what));
    if (pos_ >= data_.size()) return Fail(fmt::format("{}: truncated length", what));
    uint8_t first = static_cast<uint8_t>(data_[pos_++]);
    size_t len = 0;
    if (first < 0x80) {
      len = first;
    } else {
      int n = first & 0x7F;
      if (n == 0) return Fail(fmt::format("{}: indefinite length", what));
      if (n > 4) return Fail(fmt::format("{}: length of {} bytes", what, n));
      if (data_.size() - pos_ < static_cast<size_t>(n)) return Fail(fmt::format("{}: truncated length", what));
      for (int i = 0; i < n; ++i) len = (len << 8) | static_cast<uint8_t>(data_[pos_++]);
    }
    if (len > data_.size() - pos_)
      return Fail(fmt::format("{}: length {} exceeds the {} bytes left", what, len, data_.size() - pos_));
    std::string_view content = data_.substr(pos_, len);
    pos_ += len;
    return std::pair{tag, content};
  }

  Result<std::string_view> expect(uint8_t tag, std::string_view what) {
    auto tlv = next(what);
    if (!tlv) return std::unexpected(tlv.error());
    if (tlv->first != tag) return Fail(fmt::format("{}: tag 0x{:02x}, want 0x{:02x}", what, tlv->first, tag));
    return tlv->second;
  }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

Result<int64_t> decodeSigned(std::string_view c, std::string_view what) {
  if (c.empty() || c.size() > 8) return Fail(fmt::format("{}: integer of {} bytes", what, c.size()));
  uint64_t v = static_cast<uint8_t>(c[0]) & 0x80 ? ~uint64_t{0} : 0;
  for (char ch : c) v = (v << 8) | static_cast<uint8_t>(ch);
  return static_cast<int64_t>(v);
}

// Counters and gauges: the content read as an unsigned magnitude. Agents that forget the
// leading zero byte of a value with the top bit set are read as they mean it.
Result<uint64_t> decodeUnsigned(std::string_view c, std::string_view what) {
  if (c.size() == 9 && c[0] == 0) c.remove_prefix(1);
  if (c.empty() || c.size() > 8) return Fail(fmt::format("{}: unsigned of {} bytes", what, c.size()));
  uint64_t v = 0;
  for (char ch : c) v = (v << 8) | static_cast<uint8_t>(ch);
  return v;
}

Result<std::vector<uint32_t>> decodeOid(std::string_view c, std::string_view what) {
  if (c.empty()) return Fail(fmt::format("{}: empty OID", what));
  std::vector<uint32_t> arcs;
  uint64_t v = 0;
  bool first = true;
  for (size_t i = 0; i < c.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(c[i]);
    v = (v << 7) | (b & 0x7F);
    if (v > 0xFFFFFFFFull + 80) return Fail(fmt::format("{}: OID arc too large", what));
    if (b & 0x80) {
      if (i + 1 == c.size()) return Fail(fmt::format("{}: OID ends inside an arc", what));
      continue;
    }
    if (first) {
      if (v < 40) {
        arcs.push_back(0);
        arcs.push_back(static_cast<uint32_t>(v));
      } else if (v < 80) {
        arcs.push_back(1);
        arcs.push_back(static_cast<uint32_t>(v - 40));
      } else {
        arcs.push_back(2);
        arcs.push_back(static_cast<uint32_t>(v - 80));
      }
      first = false;
    } else {
      if (v > 0xFFFFFFFFull) return Fail(fmt::format("{}: OID arc too large", what));
      arcs.push_back(static_cast<uint32_t>(v));
    }
    v = 0;
  }
  return arcs;
}

Result<VarBind> decodeVarBind(std::string_view content) {
  Reader r(content);
  auto name = r.expect(kObjectIdentifier, "varbind name");
  if (!name) return std::unexpected(name.error());
  auto arcs = decodeOid(*name, "varbind name");
  if (!arcs) return std::unexpected(arcs.error());
  auto value = r.next("varbind value");
  if (!value) return std::unexpected(value.error());
  if (!r.done()) return Fail("varbind: trailing bytes");

  VarBind vb;
  vb.oid = FormatOid(*arcs);
  vb.type = value->first;
  std::string_view c = value->second;
  switch (vb.type) {
    case kInteger: {
      auto v = decodeSigned(c, "Integer");
      if (!v) return std::unexpected(v.error());
      vb.intValue = *v;
      break;
    }
    case kCounter32:
    case kGauge32:
    case kTimeTicks:
    case kCounter64:
    case kUinteger32: {
      auto v = decodeUnsigned(c, "unsigned value");
      if (!v) return std::unexpected(v.error());
      vb.uintValue = *v;
      break;
    }
    case kOctetString:
      vb.bytes.assign(c);
      break;
    case kIpAddress:
      if (c.size() != 4) return Fail(fmt::format("IpAddress of {} bytes", c.size()));
      vb.bytes.assign(c);
      break;
    case kObjectIdentifier: {
      auto v = decodeOid(c, "OID value");
      if (!v) return std::unexpected(v.error());
      vb.bytes = FormatOid(*v);
      break;
    }
    case kNull:
    case kNoSuchObject:
    case kNoSuchInstance:
    case kEndOfMibView:
      break;
    default:
      // Opaque and other application types: kept as raw octets.
      vb.bytes.assign(c);
      break;
  }
  return vb;
}

}  // namespace

bool IsNumeric(uint8_t type) {
  switch (type) {
    case kInteger:
    case kCounter32:
    case kGauge32:
    case kTimeTicks:
    case kCounter64:
    case kUinteger32:
      return true;
    default:
      return false;
  }
}

int64_t SignedValue(const VarBind& vb) {
  if (vb.type == kInteger) return vb.intValue;
  if (IsNumeric(vb.type)) return static_cast<int64_t>(vb.uintValue);
  return 0;
}

std::string DefaultText(const VarBind& vb) {
  switch (vb.type) {
    case kInteger:
      return std::to_string(vb.intValue);
    case kCounter32:
    case kGauge32:
    case kTimeTicks:
    case kCounter64:
    case kUinteger32:
      return std::to_string(vb.uintValue);
    case kOctetString:
    case kObjectIdentifier:
      return vb.bytes;
    case kIpAddress:
      return fmt::format("{}.{}.{}.{}", static_cast<uint8_t>(vb.bytes[0]), static_cast<uint8_t>(vb.bytes[1]),
                         static_cast<uint8_t>(vb.bytes[2]), static_cast<uint8_t>(vb.bytes[3]));
    case kNull:
    case kNoSuchObject:
    case kNoSuchInstance:
    case kEndOfMibView:
      return "<nil>";
    default:
      return vb.bytes;
  }
}

Result<std::vector<uint32_t>> ParseOid(std::string_view dotted) {
  if (!dotted.empty() && dotted[0] == '.') dotted.remove_prefix(1);
  std::vector<uint32_t> arcs;
  while (!dotted.empty()) {
    size_t dot = dotted.find('.');
    std::string_view part = dotted.substr(0, dot);
    uint32_t v = 0;
    auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    if (part.empty() || ec != std::errc() || p != part.data() + part.size()) {
      return Fail(fmt::format("bad OID arc {}", Quote(part)));
    }
    arcs.push_back(v);
    if (dot == std::string_view::npos) break;
    dotted.remove_prefix(dot + 1);
    if (dotted.empty()) return Fail("bad OID: trailing dot");
  }
  if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40)) return Fail("bad OID: too short or bad root");
  return arcs;
}

std::string FormatOid(const std::vector<uint32_t>& arcs) {
  std::string out;
  for (uint32_t a : arcs) {
    out.push_back('.');
    out += std::to_string(a);
  }
  return out;
}

Result<std::string> EncodeRequest(const Request& req) {
  std::string list;
  for (const auto& oid : req.oids) {
    auto arcs = ParseOid(oid);
    if (!arcs) return FailWrap("encode " + oid, arcs.error());
    std::string vb;
    putTlv(vb, kObjectIdentifier, encodeOid(*arcs));
    putTlv(vb, kNull, "");
    putTlv(list, kSequence, vb);
  }
  std::string pdu;
  putTlv(pdu, kInteger, encodeInt(req.requestId));
  putTlv(pdu, kInteger, encodeInt(req.nonRepeaters));
  putTlv(pdu, kInteger, encodeInt(req.maxRepetitions));
  putTlv(pdu, kSequence, list);
  std::string msg;
  putTlv(msg, kInteger, encodeInt(1));  // version 2c
  putTlv(msg, kOctetString, req.community);
  putTlv(msg, req.pduType, pdu);
  std::string out;
  putTlv(out, kSequence, msg);
  return out;
}

Result<Response> DecodeResponse(std::string_view data) {
  Reader top(data);
  auto msg = top.expect(kSequence, "message");
  if (!msg) return std::unexpected(msg.error());
  if (!top.done()) return Fail("message: trailing bytes");

  Response resp;
  Reader m(*msg);
  auto version = m.expect(kInteger, "version");
  if (!version) return std::unexpected(version.error());
  auto v = decodeSigned(*version, "version");
  if (!v) return std::unexpected(v.error());
  resp.version = *v;
  auto community = m.expect(kOctetString, "community");
  if (!community) return std::unexpected(community.error());
  resp.community.assign(*community);
  auto pdu = m.next("pdu");
  if (!pdu) return std::unexpected(pdu.error());
  if ((pdu->first & 0xE0) != 0xA0) return Fail(fmt::format("pdu: tag 0x{:02x}", pdu->first));
  if (!m.done()) return Fail("message: bytes after the pdu");
  resp.pduType = pdu->first;

  Reader p(pdu->second);
  int64_t fields[3];
  const char* names[3] = {"request-id", "error-status", "error-index"};
  for (int i = 0; i < 3; ++i) {
    auto c = p.expect(kInteger, names[i]);
    if (!c) return std::unexpected(c.error());
    auto n = decodeSigned(*c, names[i]);
    if (!n) return std::unexpected(n.error());
    fields[i] = *n;
  }
  if (fields[0] < INT32_MIN || fields[0] > INT32_MAX) return Fail("request-id out of range");
  resp.requestId = static_cast<int32_t>(fields[0]);
  resp.errorStatus = fields[1];
  resp.errorIndex = fields[2];
  auto list = p.expect(kSequence, "varbind list");
  if (!list) return std::unexpected(list.error());
  if (!p.done()) return Fail("pdu: trailing bytes");

  Reader l(*list);
  while (!l.done()) {
    auto one = l.expect(kSequence, "varbind");
    if (!one) return std::unexpected(one.error());
    auto vb = decodeVarBind(*one);
    if (!vb) return std::unexpected(vb.error());
    resp.varBinds.push_back(std::move(*vb));
  }
  return resp;
}

}  // namespace karu::snmp
