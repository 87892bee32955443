#include "bmc/redfish_records.h"

#include <gtest/gtest.h>

#include <string>

namespace karu {
namespace {

// What a controller may send in one property, and whether the resource still decodes.
TEST(RedfishDecode, PropertyTypes) {
  struct Case {
    const char* body;
    bool ok;
  };
  const Case cases[] = {
      {R"({"CapacityBytes": 1920383410176})", true},
      {R"({"CapacityBytes": null})", true},
      {R"({"CapacityBytes": "1920383410176"})", false},
      {R"({"CapacityBytes": 1.5})", false},
      {R"({"CapacityBytes": 100.0})", false},
      {R"({"CapacityBytes": -1})", false},
      {R"({"CapacityBytes": 1e30})", false},
      {R"({"FailurePredicted": "false"})", false},
      {R"({"FailurePredicted": 0})", false},
      {R"({"Model": 42})", false},
      {R"({"Status": "OK"})", false},
      {R"({"Status": {"Health": ["OK"]}})", false},
      {R"({"Status": null, "Model": null})", true},
      {R"({"PredictedMediaLifeLeftPercent": "99"})", false},
      {R"({"Unknown": {"deep": [1, "x", null]}})", true},
      {R"([])", false},
      {R"("text")", false},
      {R"(null)", true},
      {R"({"Model": "x")", false},
      {R"()", false},
  };
  for (const auto& c : cases) {
    rfDrive d;
    EXPECT_EQ(decodeRedfish(c.body, d).has_value(), c.ok) << c.body;
  }
}

TEST(RedfishDecode, ListsAndLinks) {
  rfCollection coll;
  ASSERT_TRUE(decodeRedfish(R"({"Members":[{"@odata.id":"/a"},null,{"@odata.id":"/b"}]})", coll));
  ASSERT_EQ(coll.members.size(), 3u);
  EXPECT_EQ(coll.members[0].odataId, "/a");
  EXPECT_EQ(coll.members[1].odataId, "");
  EXPECT_FALSE(decodeRedfish(R"({"Members":["/a"]})", coll));
  EXPECT_FALSE(decodeRedfish(R"({"Members":{"@odata.id":"/a"}})", coll));
  EXPECT_FALSE(decodeRedfish(R"({"Members":[{"@odata.id":7}]})", coll));

  rfSystem sys;
  EXPECT_FALSE(decodeRedfish(R"({"ProcessorSummary":{"Count":2.5}})", sys));
  EXPECT_FALSE(decodeRedfish(R"({"MemorySummary":{"TotalSystemMemoryGiB":"512"}})", sys));
  ASSERT_TRUE(decodeRedfish(
      R"({"SKU":"F54P1G3","MemorySummary":{"TotalSystemMemoryGiB":511.5,"Status":{"HealthRollup":"OK"}},"Storage":{"@odata.id":"/s"}})",
      sys));
  EXPECT_EQ(sys.sku, "F54P1G3");
  EXPECT_EQ(sys.memorySummary.totalSystemMemoryGiB, 511.5);
  EXPECT_EQ(sys.memorySummary.status.effectiveHealth(), "OK");
  EXPECT_EQ(sys.storage.odataId, "/s");

  rfThermal th;
  ASSERT_TRUE(
      decodeRedfish(R"({"Temperatures":[{"Name":"a","ReadingCelsius":null},{"Name":"b","ReadingCelsius":0}]})", th));
  EXPECT_FALSE(th.temperatures[0].readingCelsius.has_value());
  EXPECT_EQ(th.temperatures[1].readingCelsius, 0.0);
}

TEST(RedfishDecode, HostileNestingFailsWithoutParsing) {
  std::string deep(100000, '[');
  rfPower p;
  EXPECT_FALSE(decodeRedfish("{\"PowerSupplies\":" + deep, p));
  // Brackets inside strings do not count.
  EXPECT_TRUE(decodeRedfish("{\"Name\":\"" + deep + "\"}", p));
}

TEST(RedfishDecode, ServiceRootNeedsVersionString) {
  struct Case {
    const char* body;
    bool redfish;
  };
  const Case cases[] = {
      {R"({"RedfishVersion":"1.13.1","Systems":{"@odata.id":"/redfish/v1/Systems"}})", true},
      {R"({"RedfishVersion":null})", false},
      {R"({"RedfishVersion":1})", false},
      {R"({"Name":"printer"})", false},
      {R"(null)", false},
  };
  for (const auto& c : cases) {
    rfServiceRoot root;
    bool ok = decodeRedfish(c.body, root).has_value() && root.redfishVersion.has_value();
    EXPECT_EQ(ok, c.redfish) << c.body;
  }
}

}  // namespace
}  // namespace karu
