#include "base/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "report/heartbeat.h"

namespace karu {
namespace {

std::string encodeDouble(double v) { return *EncodeJson(v); }

TEST(JsonWriter, FloatsShortestPlainOrExponent) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {0, "0"},           {5, "5"},          {-0.0, "-0"},        {0.1, "0.1"},          {12.5, "12.5"},
      {1e-6, "0.000001"}, {1e-7, "1e-7"},    {1.5e-10, "1.5e-10"}, {1e20, "100000000000000000000"},
      {1e21, "1e+21"},    {123456789012.0, "123456789012"},   {33.333333333333336, "33.333333333333336"},
      {1.8446744073709552e19, "18446744073709552000"},         {-2.5e-300, "-2.5e-300"},
  };
  for (const auto& c : cases) EXPECT_EQ(encodeDouble(c.in), c.out) << c.in;
}

TEST(JsonWriter, StringEscapes) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"<tag>&", R"("\u003ctag\u003e\u0026")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"Grüße €", "\"Grüße €\""},
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"bad\xff", R"("bad\ufffd")"},
      {"\xc3", R"("\ufffd")"},
  };
  for (const auto& c : cases) EXPECT_EQ(*EncodeJson(c.in), c.out) << c.in;
}

TEST(JsonWriter, NonFiniteFloatFailsTheDocument) {
  for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    Heartbeat hb;
    hb.metrics.push_back({"cpu.percent", v, {}});
    auto r = EncodeJson(hb);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Text().starts_with("json: unsupported value: ")) << r.error().Text();
  }
}

TEST(JsonWriter, HeartbeatKeyOrderAndOmitRules) {
  Heartbeat hb;
  hb.hostname = "srv";
  hb.os = "linux";
  hb.agentVersion = "0.19.0";
  EXPECT_EQ(*EncodeJson(hb), R"({"hostname":"srv","os":"linux","os_version":"","agent_version":"0.19.0","metrics":null})");

  hb.hostType = "vm";
  hb.localIP = "10.0.0.5";
  hb.metrics = {{"cpu.percent", 12.5, {}}, {"disk.percent", 50, {{"mount", "/"}, {"fstype", "ext4"}}}};
  hb.updateStatus = UpdateStatus{-1, 0, ""};
  EXPECT_EQ(*EncodeJson(hb),
            R"({"hostname":"srv","os":"linux","os_version":"","agent_version":"0.19.0","host_type":"vm",)"
            R"("local_ip":"10.0.0.5","metrics":[{"metric":"cpu.percent","value":12.5},)"
            R"({"metric":"disk.percent","value":50,"labels":{"fstype":"ext4","mount":"/"}}],)"
            R"("update_status":{"available":-1,"important":0}})");
}

TEST(JsonWriter, UpdateReportKeepsEmptyListAndOmitsZeroSize) {
  UpdatesPushPayload p{"2025-03-01T06:00:05+01:00", {}};
  EXPECT_EQ(*EncodeJson(p), R"({"scanned_at":"2025-03-01T06:00:05+01:00","updates":[]})");
  p.updates.push_back({"KB5034441", "Update", "", "", 0, true});
  p.updates.push_back({"KB1", "T", "Security", "Critical", 3, false});
  EXPECT_EQ(*EncodeJson(p),
            R"({"scanned_at":"2025-03-01T06:00:05+01:00","updates":[{"kb_id":"KB5034441","title":"Update",)"
            R"("reboot_required":true},{"kb_id":"KB1","title":"T","classification":"Security",)"
            R"("severity":"Critical","size_mb":3,"reboot_required":false}]})");
}

}  // namespace
}  // namespace karu
