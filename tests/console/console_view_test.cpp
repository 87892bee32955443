// The dashboard and the JSON API drawn from heartbeats of any shape: records from newer or
// older agents, missing keys, odd types and hostile text.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "console/agent_body.h"
#include "console/api_json.h"
#include "console/dashboard.h"

namespace karu::console {
namespace {

using nlohmann::json;

StoredHost hostWith(const std::string& name, const std::string& body) {
  return StoredHost{name, 1'700'000'000'000, "127.0.0.1", body, 1};
}

std::string render(const std::string& body) {
  return RenderIndex({hostWith("h", body)}, std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'010)));
}

TEST(ConsoleView, ParseAgentBodyAcceptsOnlyBoundedObjects) {
  struct Case {
    std::string body;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {R"({"hostname":"a"})", nullptr},
      {R"({"s":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})", nullptr},  // brackets inside strings do not nest
      {"", "not valid JSON"},
      {"{", "not valid JSON"},
      {R"({"a":NaN})", "not valid JSON"},
      {"[]", "not a JSON object"},
      {"\"x\"", "not a JSON object"},
      {"{\"a\":" + std::string(40, '[') + std::string(40, ']') + "}", "nested deeper than 32 levels"},
  };
  for (const auto& c : cases) {
    auto r = ParseAgentBody(c.body);
    if (!c.error) {
      EXPECT_TRUE(r) << c.body;
    } else {
      ASSERT_FALSE(r) << c.body;
      EXPECT_EQ(r.error().Text(), c.error) << c.body;
    }
  }
}

TEST(ConsoleView, SummaryTakesWhatIsThereAndSkipsTheRest) {
  auto doc = ParseAgentBody(R"({"hostname":"h","os":7,"metrics":[
      {"metric":"cpu.percent","value":"high"},{"metric":"cpu.percent","value":12.5},
      {"metric":"mem.percent"},{"value":3},"junk",
      {"metric":"disk.percent","value":55,"labels":{"mount":"C:","fstype":"NTFS"}},
      {"metric":"disk.percent","value":80,"labels":"none"}]})");
  ASSERT_TRUE(doc);
  HostSummary s = Summarize(*doc);
  EXPECT_EQ(s.hostname, "h");
  EXPECT_EQ(s.os, "");
  EXPECT_EQ(s.cpuPercent, 12.5);
  EXPECT_FALSE(s.memPercent);
  ASSERT_EQ(s.disks.size(), 2u);
  EXPECT_EQ(s.disks[0].mount, "C:");
  EXPECT_EQ(s.disks[1].mount, "");

  auto nullMetrics = ParseAgentBody(R"({"hostname":"h","metrics":null})");
  ASSERT_TRUE(nullMetrics);
  EXPECT_FALSE(Summarize(*nullMetrics).cpuPercent);
}

TEST(ConsoleView, DashboardRendersDeviceSectionsWhateverTheirShape) {
  std::string page = render(R"({"hostname":"h","os":"windows","metrics":[{"metric":"cpu.percent","value":42.25}],
      "nas_devices":[{"name":"nas1","status":"online","disks":[{"name":"d1"},{"name":"d2"}],"temperature":41},
                     {"status":12,"new_key":true}, 5],
      "bmc_devices":[{"name":"idrac","health":"Critical","power_state":"On"}],
      "printers":[],
      "services":[{"name":"Spooler","status":"stopped"}],
      "update_status":{"available":3,"important":1,"last_check":"2025-03-01T06:00:05+01:00"}})");
  EXPECT_NE(page.find("<td class=\"cpu\">"), std::string::npos);
  EXPECT_NE(page.find("42.2 %"), std::string::npos);
  EXPECT_NE(page.find("NAS devices (3)"), std::string::npos);
  EXPECT_NE(page.find("<th>new_key</th>"), std::string::npos);
  EXPECT_NE(page.find("2 entries"), std::string::npos);
  EXPECT_NE(page.find("<span class=\"bad\">Critical</span>"), std::string::npos);
  EXPECT_NE(page.find("<span class=\"ok\">online</span>"), std::string::npos);
  EXPECT_NE(page.find("<span class=\"bad\">stopped</span>"), std::string::npos);
  EXPECT_NE(page.find("Windows updates"), std::string::npos);
  EXPECT_EQ(page.find("Printers"), std::string::npos);  // empty lists get no section

  std::string bare = render(R"({"hostname":"h"})");
  EXPECT_NE(bare.find("No devices, services or update status reported."), std::string::npos);
  EXPECT_NE(bare.find("n/a"), std::string::npos);
  std::string odd = render(R"({"nas_devices":{"not":"a list"},"update_status":[1],"services":"x"})");
  EXPECT_NE(odd.find("No devices, services or update status reported."), std::string::npos);
}

TEST(ConsoleView, TextFromHeartbeatsIsEscaped) {
  const std::string evil = "<script>alert(1)</script>";
  std::string body = json{{"hostname", evil}, {"os_version", evil}, {"services", json::array({{{evil, evil}}})}}.dump();
  std::string page = RenderIndex({hostWith(evil, body)}, std::chrono::system_clock::now());
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("href=\"/hosts/%3Cscript%3Ealert%281%29%3C%2Fscript%3E\""), std::string::npos);
}

TEST(ConsoleView, ChartNeedsTwoPointsAndClampsValues) {
  EXPECT_EQ(RenderChart({{1000, 10, 20}}).find("<svg"), std::string::npos);
  std::string svg = RenderChart({{1000, 10, 20}, {2000, 150, std::nullopt}, {3000, -5, 30}});
  EXPECT_NE(svg.find("<polyline class=\"cpu\""), std::string::npos);
  // CPU runs from the left edge to the right one; out-of-range values stay inside the plot.
  EXPECT_NE(svg.find("points=\"40.0,163.0 375.0,10.0 710.0,180.0 \""), std::string::npos) << svg;
  EXPECT_NE(svg.find("points=\"40.0,146.0 710.0,129.0 \""), std::string::npos) << svg;
}

TEST(ConsoleView, HostJsonCarriesTheHeartbeatAsPosted) {
  StoredHost h = hostWith("h", R"({"hostname":"h","x":[1,2.5,"<",true,null,{"y":18446744073709551615}]})");
  auto doc = HostJson(h, {{1000, 1.5, std::nullopt}}, {});
  ASSERT_TRUE(doc);
  json j = json::parse(*doc);
  EXPECT_EQ(j["last_heartbeat"]["x"], json::parse(R"([1,2.5,"<",true,null,{"y":18446744073709551615}])"));
  EXPECT_EQ(j["history"][0]["cpu_percent"], 1.5);
  EXPECT_TRUE(j["history"][0]["mem_percent"].is_null());
  EXPECT_NE(doc->find("\\u003c"), std::string::npos);  // the shared writer's escaping
}

}  // namespace
}  // namespace karu::console
