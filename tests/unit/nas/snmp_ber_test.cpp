#include "nas/snmp_ber.h"

#include <gtest/gtest.h>

#include "nas_support/ber_build.h"

namespace karu::snmp {
namespace {

namespace ber = testing::ber;

std::string hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

TEST(SnmpBer, EncodesGetAndGetBulkAsNetSnmpDoes) {
  Request get;
  get.community = "public";
  get.requestId = 1;
  get.oids = {".1.3.6.1.2.1.1.1.0"};
  auto bytes = EncodeRequest(get);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(hex(*bytes), "302602010104067075626c6963a019020101020100020100300e300c06082b060102010101000500");

  Request bulk;
  bulk.pduType = kGetBulkRequest;
  bulk.community = "c";
  bulk.requestId = 0x12345678;
  bulk.maxRepetitions = 50;
  bulk.oids = {".1.3.6.1.4.1.24681.1.2.11.1.2"};
  bytes = EncodeRequest(bulk);
  ASSERT_TRUE(bytes);
  // 24681 needs two base-128 bytes: 0x81 0xc0 0x69.
  EXPECT_EQ(hex(*bytes), "3029020101040163a52102041234567802010002013230133011060d2b0601040181c06901020b01020500");
  EXPECT_FALSE(EncodeRequest(Request{.oids = {".1.x.3"}}));
}

TEST(SnmpBer, DecodesEveryValueType) {
  struct Case {
    std::string value;
    uint8_t type;
    std::string text;
    int64_t signedValue;
  };
  const Case cases[] = {
      {ber::integer(-5), kInteger, "-5", -5},
      {ber::integer(2147483647), kInteger, "2147483647", 2147483647},
      {ber::str("Disk 1"), kOctetString, "Disk 1", 0},
      {ber::str(""), kOctetString, "", 0},
      {ber::tlv(0x05, ""), kNull, "<nil>", 0},
      {ber::oid(".1.3.6.1.4.1.8072.3.2.10"), kObjectIdentifier, ".1.3.6.1.4.1.8072.3.2.10", 0},
      {ber::tlv(0x40, std::string("\xc0\xa8\x01\x14", 4)), kIpAddress, "192.168.1.20", 0},
      {ber::tlv(0x41, ber::uintBytes(4294967295u)), kCounter32, "4294967295", 4294967295},
      {ber::tlv(0x41, "\xff\xff\xff\xff"), kCounter32, "4294967295", 4294967295},  // missing leading zero
      {ber::tlv(0x42, ber::uintBytes(7)), kGauge32, "7", 7},
      {ber::tlv(0x43, ber::uintBytes(4215722485u)), kTimeTicks, "4215722485", 4215722485},
      {ber::tlv(0x46, ber::uintBytes(5943208427520ull)), kCounter64, "5943208427520", 5943208427520},
      {ber::tlv(0x46, ber::uintBytes(18446744073709551615ull)), kCounter64, "18446744073709551615", -1},
      {ber::tlv(0x47, ber::uintBytes(3)), kUinteger32, "3", 3},
      {ber::tlv(0x80, ""), kNoSuchObject, "<nil>", 0},
      {ber::tlv(0x81, ""), kNoSuchInstance, "<nil>", 0},
      {ber::tlv(0x82, ""), kEndOfMibView, "<nil>", 0},
  };
  for (const auto& c : cases) {
    auto r = DecodeResponse(ber::response(77, {ber::vb(".1.3.6.1.2.1.1.1.0", c.value)}));
    ASSERT_TRUE(r) << c.text << ": " << r.error().Text();
    EXPECT_EQ(r->requestId, 77);
    EXPECT_EQ(r->pduType, kResponse);
    ASSERT_EQ(r->varBinds.size(), 1u);
    EXPECT_EQ(r->varBinds[0].oid, ".1.3.6.1.2.1.1.1.0");
    EXPECT_EQ(r->varBinds[0].type, c.type) << c.text;
    EXPECT_EQ(DefaultText(r->varBinds[0]), c.text);
    EXPECT_EQ(SignedValue(r->varBinds[0]), c.signedValue) << c.text;
  }
}

TEST(SnmpBer, MalformedResponsesAreErrors) {
  std::string good = ber::response(9, {ber::vb(".1.3.6.1.2.1.1.5.0", ber::str("nas0")),
                                       ber::vb(".1.3.6.1.2.1.1.3.0", ber::tlv(0x43, ber::uintBytes(12345)))});
  ASSERT_TRUE(DecodeResponse(good));
  // Every truncation, and the message with a byte too many.
  for (size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(DecodeResponse(good.substr(0, n))) << n;
  EXPECT_FALSE(DecodeResponse(good + '\0'));

  const std::string pduHead = ber::integer(1) + ber::integer(0) + ber::integer(0);
  auto wrap = [&](const std::string& list) {
    return ber::seq(ber::integer(1) + ber::str("public") + ber::tlv(0xA2, pduHead + ber::seq(list)));
  };
  const std::pair<const char*, std::string> cases[] = {
      {"indefinite length", std::string("\x30\x80\x00\x00", 4)},
      {"length beyond the data", std::string("\x30\x84\x7f\xff\xff\xff\x02\x01\x01", 9)},
      {"five length bytes", std::string("\x30\x85\x00\x00\x00\x00\x03\x02\x01\x01", 10)},
      {"not a sequence", ber::integer(1)},
      {"pdu not a context tag", ber::seq(ber::integer(1) + ber::str("public") + ber::seq(pduHead))},
      {"integer of nine bytes", wrap(ber::vb(".1.3.6.1", ber::tlv(0x02, std::string(9, '\x01'))))},
      {"empty integer", wrap(ber::vb(".1.3.6.1", ber::tlv(0x02, "")))},
      {"counter of ten bytes", wrap(ber::vb(".1.3.6.1", ber::tlv(0x46, std::string(10, '\x01'))))},
      {"IpAddress of three bytes", wrap(ber::vb(".1.3.6.1", ber::tlv(0x40, "abc")))},
      {"OID ending inside an arc", wrap(ber::seq(ber::tlv(0x06, "\x2b\x86") + ber::tlv(0x05, "")))},
      {"OID arc beyond 32 bits", wrap(ber::seq(ber::tlv(0x06, "\x2b\x9f\xff\xff\xff\x7f") + ber::tlv(0x05, "")))},
      {"empty OID", wrap(ber::seq(ber::tlv(0x06, "") + ber::tlv(0x05, "")))},
      {"binding without value", wrap(ber::seq(ber::oid(".1.3.6.1")))},
      {"binding with two values", wrap(ber::seq(ber::oid(".1.3.6.1") + ber::integer(1) + ber::integer(2)))},
      {"list element not a sequence", wrap(ber::integer(5))},
      {"multi-byte tag", wrap(ber::vb(".1.3.6.1", std::string("\x5f\x01\x00", 3)))},
  };
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(DecodeResponse(bytes)) << name;
}

TEST(SnmpBer, OidTextForms) {
  EXPECT_EQ(FormatOid(*ParseOid(".1.3.6.1.4.1.6574.2.1.1.2")), ".1.3.6.1.4.1.6574.2.1.1.2");
  EXPECT_EQ(FormatOid(*ParseOid("1.3.6")), ".1.3.6");
  for (const char* bad : {"", ".", "1", ".1.3.", "1..3", "1.3.a", "3.1", "1.40", "1.3.99999999999"}) {
    EXPECT_FALSE(ParseOid(bad)) << bad;
  }
}

}  // namespace
}  // namespace karu::snmp
