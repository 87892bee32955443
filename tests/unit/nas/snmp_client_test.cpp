// The client and the read functions against a scripted peer on 127.0.0.1.
#include "nas/snmp_client.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/json_writer.h"
#include "nas/nas_poller.h"
#include "nas/snmp_read.h"
#include "nas_support/ber_build.h"
#include "nas_support/fake_agent.h"
#include "support/log_capture.h"

namespace karu {
namespace {

namespace ber = testing::ber;
using testing::FakeAgent;
using test::LogCapture;
using namespace std::chrono_literals;

std::unique_ptr<snmp::Client> open(uint16_t port, std::chrono::milliseconds timeout = 200ms, int retries = 2) {
  snmp::ClientSettings s;
  s.host = "127.0.0.1";
  s.port = port;
  s.timeout = timeout;
  s.retries = retries;
  auto c = snmp::Client::Open(s);
  EXPECT_TRUE(c);
  return std::move(*c);
}

snmp::Response decodeRequest(const std::string& req) {
  auto r = snmp::DecodeResponse(req);  // requests share the layout
  EXPECT_TRUE(r);
  return r ? *r : snmp::Response{};
}

// Answers every Get with one binding holding value.
FakeAgent::Handler answerWith(std::string value) {
  return [value](const std::string& req) -> std::vector<std::string> {
    auto r = decodeRequest(req);
    return {ber::response(r.requestId, {ber::vb(r.varBinds.at(0).oid, value)})};
  };
}

TEST(SnmpClient, SilentDeviceIsTriedThreeTimesThenOffline) {
  FakeAgent silent([](const std::string&) { return std::vector<std::string>{}; });
  LogCapture log;
  NasPoller poller(PollerSettings{.timeout = 100ms});
  NASDevice dev =
      poller.pollNAS({.host = "127.0.0.1", .community = "", .type = "synology", .name = "nas1", .port = silent.port()});
  auto reqs = silent.requests();
  ASSERT_EQ(reqs.size(), 3u);
  std::set<int32_t> ids;
  for (const auto& r : reqs) {
    auto d = decodeRequest(r);
    EXPECT_EQ(d.community, "public");
    EXPECT_EQ(d.pduType, snmp::kGetRequest);
    ids.insert(d.requestId);
  }
  EXPECT_EQ(ids.size(), 3u) << "each attempt has its own request id";
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"snmp nas1 (127.0.0.1): keine Antwort auf sysDescr"});
  EXPECT_EQ(*EncodeJson(dev),
            R"({"name":"nas1","type":"synology","host":"127.0.0.1","status":"offline","cpu_percent":0,)"
            R"("ram_percent":0,"ram_used_mb":0,"ram_total_mb":0,"temperature":0,"uptime_seconds":0,)"
            R"("update_available":false})");
}

TEST(SnmpClient, UnresolvableHostIsOfflineWithConnectError) {
  LogCapture log;
  NasPoller poller(PollerSettings{.timeout = 100ms});
  NASDevice dev = poller.pollNAS({.host = "no-such-host.invalid", .name = "x"});
  EXPECT_EQ(dev.status, "offline");
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Lines()[0].starts_with("snmp connect x (no-such-host.invalid) error: lookup no-such-host.invalid: "))
      << log.Lines()[0];
}

TEST(SnmpClient, IgnoresAnswersToOtherRequestIds) {
  FakeAgent agent([](const std::string& req) -> std::vector<std::string> {
    auto r = decodeRequest(req);
    return {ber::response(r.requestId - 1, {ber::vb(".1.3.6.1.2.1.1.5.0", ber::str("stale"))}),
            ber::response(r.requestId, {ber::vb(".1.3.6.1.2.1.1.5.0", ber::str("fresh"))})};
  });
  auto c = open(agent.port());
  EXPECT_EQ(snmpGetString(*c, ".1.3.6.1.2.1.1.5.0"), "fresh");
  EXPECT_EQ(agent.requests().size(), 1u);
}

TEST(SnmpClient, MalformedOrErrorResponsesFailTheRequest) {
  const std::pair<const char*, FakeAgent::Handler> cases[] = {
      {"garbage", [](const std::string&) { return std::vector<std::string>{"\x30\x03\x02\x01"}; }},
      {"error-status",
       [](const std::string& req) {
         auto r = decodeRequest(req);
         return std::vector<std::string>{ber::response(r.requestId, {}, 2)};
       }},
      {"no binding",
       [](const std::string& req) {
         return std::vector<std::string>{ber::response(decodeRequest(req).requestId, {})};
       }},
  };
  for (const auto& [name, handler] : cases) {
    FakeAgent agent(handler);
    auto c = open(agent.port());
    EXPECT_EQ(snmpGetString(*c, ".1.3.6.1.2.1.1.1.0"), "") << name;
    EXPECT_EQ(snmpGetInt(*c, ".1.3.6.1.2.1.1.1.0"), 0) << name;
    EXPECT_EQ(agent.requests().size(), 2u) << name << ": one request each, no retry after an answer";
  }
}

TEST(SnmpRead, ConversionsOfEachValueType) {
  struct Case {
    std::string value;
    std::string asString;
    int64_t asInt;
    double asFloat;
  };
  const Case cases[] = {
      {ber::integer(-3), "-3", -3, -3},
      {ber::tlv(0x43, ber::uintBytes(12345)), "12345", 12345, 12345},
      {ber::tlv(0x46, ber::uintBytes(5801746014208ull)), "5801746014208", 5801746014208, 5801746014208.0},
      {ber::str(" 41 "), " 41 ", 41, 41},
      {ber::str("abc"), "abc", 0, 0},
      {ber::str("7.9 GB"), "7.9 GB", 7, 7.9},
      {ber::str("38 C/100 F"), "38 C/100 F", 38, 38},
      {ber::str("5.7 %"), "5.7 %", 5, 5.7},
      {ber::str(""), "", 0, 0},
      {ber::tlv(0x40, std::string("\x0a\x00\x00\x01", 4)), "10.0.0.1", 0, 0},
      {ber::oid(".1.3.6.1.4.1.24681"), ".1.3.6.1.4.1.24681", 0, 0},
      {ber::tlv(0x81, ""), "<nil>", 0, 0},
      {ber::tlv(0x80, ""), "<nil>", 0, 0},
  };
  for (const auto& c : cases) {
    FakeAgent agent(answerWith(c.value));
    auto client = open(agent.port());
    EXPECT_EQ(snmpGetString(*client, ".1.3.6.1.2.1.1.1.0"), c.asString);
    EXPECT_EQ(snmpGetInt(*client, ".1.3.6.1.2.1.1.1.0"), c.asInt) << c.asString;
    EXPECT_DOUBLE_EQ(snmpGetFloat(*client, ".1.3.6.1.2.1.1.1.0"), c.asFloat) << c.asString;
  }
}

// Serves a table from a sorted map, two bindings per GETBULK answer, so walks take pages.
FakeAgent::Handler tableAgent(std::map<std::vector<uint32_t>, std::string> rows, size_t page = 2) {
  return [rows, page](const std::string& req) -> std::vector<std::string> {
    auto r = decodeRequest(req);
    EXPECT_EQ(r.pduType, snmp::kGetBulkRequest);
    EXPECT_EQ(r.errorStatus, 0) << "non-repeaters";
    EXPECT_EQ(r.errorIndex, 50) << "max-repetitions";
    auto from = *snmp::ParseOid(r.varBinds.at(0).oid);
    std::vector<std::string> vbs;
    for (auto it = rows.upper_bound(from); it != rows.end() && vbs.size() < page; ++it) {
      vbs.push_back(ber::vb(snmp::FormatOid(it->first), it->second));
    }
    if (vbs.empty()) vbs.push_back(ber::vb(snmp::FormatOid(from), ber::tlv(0x82, "")));
    return {ber::response(r.requestId, vbs)};
  };
}

TEST(SnmpWalk, PagesThroughTheColumnAndStopsAtItsEnd) {
  FakeAgent agent(tableAgent({
      {{1, 3, 6, 1, 4, 1, 9, 1, 0}, ber::str("before")},
      {{1, 3, 6, 1, 4, 1, 9, 2, 1}, ber::str("Disk 1")},
      {{1, 3, 6, 1, 4, 1, 9, 2, 2}, ber::str("Disk 2")},
      {{1, 3, 6, 1, 4, 1, 9, 2, 3}, ber::tlv(0x46, ber::uintBytes(5801746014208ull))},
      {{1, 3, 6, 1, 4, 1, 9, 2, 10}, ber::integer(-1)},
      {{1, 3, 6, 1, 4, 1, 9, 3, 1}, ber::str("next column")},
  }));
  LogCapture log;
  auto c = open(agent.port());
  auto col = snmpWalkColumn(*c, ".1.3.6.1.4.1.9.2");
  EXPECT_EQ(col, (std::map<int64_t, std::string>{{1, "Disk 1"}, {2, "Disk 2"}, {3, "5801746014208"}, {10, "-1"}}));
  EXPECT_EQ(agent.requests().size(), 3u);
  EXPECT_TRUE(log.Lines().empty());

  // A column past the end of the MIB, and one the device does not have.
  EXPECT_TRUE(snmpWalkColumn(*c, ".1.3.6.1.4.1.9.4").empty());
  EXPECT_TRUE(snmpWalkColumn(*c, ".1.3.6.1.4.1.9.2.5").empty());
  EXPECT_TRUE(log.Lines().empty());
}

TEST(SnmpWalk, NonIncreasingOidEndsTheWalkWithAnErrorKeepingTheRows) {
  FakeAgent agent([](const std::string& req) -> std::vector<std::string> {
    auto r = decodeRequest(req);
    return {ber::response(r.requestId,
                          {ber::vb(".1.3.6.1.4.1.9.2.1", ber::str("a")), ber::vb(".1.3.6.1.4.1.9.2.2", ber::str("b")),
                           ber::vb(".1.3.6.1.4.1.9.2.2", ber::str("again"))})};
  });
  LogCapture log;
  auto c = open(agent.port());
  EXPECT_EQ(snmpWalkColumn(*c, ".1.3.6.1.4.1.9.2"), (std::map<int64_t, std::string>{{1, "a"}, {2, "b"}}));
  EXPECT_EQ(log.Lines(),
            std::vector<std::string>{"snmp walk .1.3.6.1.4.1.9.2 error: OID not increasing: .1.3.6.1.4.1.9.2.2"});
}

TEST(SnmpWalk, TimeoutMidWalkKeepsTheRowsReadSoFar) {
  int calls = 0;
  FakeAgent agent([&calls, inner = tableAgent({{{1, 3, 6, 1, 4, 1, 9, 2, 1}, ber::str("a")},
                                               {{1, 3, 6, 1, 4, 1, 9, 2, 2}, ber::str("b")},
                                               {{1, 3, 6, 1, 4, 1, 9, 2, 3}, ber::str("c")}})](const std::string& req) {
    return ++calls == 1 ? inner(req) : std::vector<std::string>{};
  });
  LogCapture log;
  auto c = open(agent.port(), 50ms, 1);
  EXPECT_EQ(snmpWalkColumn(*c, ".1.3.6.1.4.1.9.2"), (std::map<int64_t, std::string>{{1, "a"}, {2, "b"}}));
  EXPECT_EQ(log.Lines(),
            std::vector<std::string>{"snmp walk .1.3.6.1.4.1.9.2 error: request timeout (after 2 attempts)"});
}

}  // namespace
}  // namespace karu
