#include "nas/nas_vendors.h"

#include <gtest/gtest.h>

#include "base/json_writer.h"

namespace karu {
namespace {

TEST(NasParsers, Tables) {
  const std::pair<std::string, double> mb[] = {
      {"16 GB", 16384},       {"512 KB", 0.5}, {"2 TB", 2097152}, {"7862.5 MB", 7862.5}, {"7862.5", 7862.5},
      {"7862.5 MiB", 7862.5}, {"abc", 0},      {"", 0},           {"  1 gb  ", 1024},
  };
  for (const auto& [in, want] : mb) EXPECT_DOUBLE_EQ(parseMB(in), want) << in;

  const std::pair<std::string, uint64_t> size[] = {
      {"1.5 KB", 1536},
      {"1.79 TB", 1968125813719},
      {"2 PB", 2251799813685248},
      {"100", 100},
      {"", 0},
      {"3.5 GiB", 3},
      {"5.46 TB", 6003333487656},
      {"-4 GB", 0},
      {"x TB", 0},
  };
  for (const auto& [in, want] : size) EXPECT_EQ(parseSizeString(in), want) << in;

  const std::pair<std::string, uint64_t> bytes[] = {
      {"123", 123},
      {" 42 ", 42},
      {"1.5e3", 1500},
      {"x", 0},
      {"18446744073709551615", 18446744073709551615ull},
      {"-5", 0},
      {"nan", 0},
      {"1e30", 18446744073709551615ull},
  };
  for (const auto& [in, want] : bytes) EXPECT_EQ(parseBytes(in), want) << in;
}

TEST(NasStatus, DiskStatusMappings) {
  const std::pair<std::optional<std::string>, std::string> synology[] = {
      {"1", "normal"},   {"2", "initializing"}, {"3", "critical"}, {"4", "critical"},
      {"5", "critical"}, {"7", "normal"},       {"x", "normal"},   {std::nullopt, "normal"},
  };
  for (const auto& [cell, want] : synology) EXPECT_EQ(synologyDiskStatus(cell), want) << cell.value_or("<none>");

  const std::pair<std::optional<std::string>, std::string> qnap[] = {
      {"GOOD", "normal"}, {"  good ", "normal"}, {"Ok", "normal"},         {"Warning", "warning"},
      {"", "critical"},   {"--", "critical"},    {"Abnormal", "critical"}, {std::nullopt, "normal"},
  };
  for (const auto& [cell, want] : qnap) EXPECT_EQ(qnapDiskStatus(cell), want) << cell.value_or("<none>");
}

TEST(NasStatus, SynologyMemory) {
  struct Case {
    double buffers;
    double total, used, percent;
  };
  const Case cases[] = {
      {500000, 3906.25, 1464.84375, 37.5},
      {2500000, 3906.25, 2929.6875, 75},
      {2000000, 3906.25, 0, 0},
  };
  for (const auto& c : cases) {
    NASDevice d;
    applySynologyMemory(d, 4000000, 1000000, c.buffers, 1000000);
    EXPECT_DOUBLE_EQ(d.ramTotalMB, c.total);
    EXPECT_DOUBLE_EQ(d.ramUsedMB, c.used);
    EXPECT_DOUBLE_EQ(d.ramPercent, c.percent);
  }
  NASDevice none;
  applySynologyMemory(none, 0, 1000, 0, 0);
  EXPECT_EQ(none.ramTotalMB, 0);
  EXPECT_EQ(none.ramPercent, 0);
}

TEST(NasRecords, JsonLeavesOutEmptyFields) {
  NASDevice d{.name = "NAS",
              .type = "qnap",
              .host = "10.0.0.5",
              .status = "online",
              .cpuPercent = 5.2,
              .ramTotalMB = 16384,
              .temperature = 40,
              .uptime = 123};
  d.disks.push_back({.name = "HDD1", .model = "", .temperature = 38, .status = "normal"});
  d.volumes.push_back({.name = "DataVol1", .totalBytes = 100, .usedBytes = 25, .percent = 25, .status = ""});
  EXPECT_EQ(*EncodeJson(d),
            R"({"name":"NAS","type":"qnap","host":"10.0.0.5","status":"online","cpu_percent":5.2,"ram_percent":0,)"
            R"("ram_used_mb":0,"ram_total_mb":16384,"temperature":40,"uptime_seconds":123,"update_available":false,)"
            R"("disks":[{"name":"HDD1","temperature":38,"status":"normal"}],)"
            R"("volumes":[{"name":"DataVol1","total_bytes":100,"used_bytes":25,"percent":25}]})");
}

}  // namespace
}  // namespace karu
