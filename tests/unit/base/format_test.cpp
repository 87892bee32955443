#include "base/format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace karu {
namespace {

using namespace std::chrono_literals;

TEST(Format, Durations) {
  struct Case {
    std::chrono::nanoseconds in;
    const char* out;
  } cases[] = {
      {0s, "0s"},       {1s, "1s"},        {30s, "30s"},        {2min, "2m0s"},       {10min, "10m0s"},
      {12h, "12h0m0s"}, {90s, "1m30s"},    {1500ms, "1.5s"},    {250ms, "250ms"},     {1h + 1ms, "1h0m0.001s"},
      {-2s, "-2s"},     {1500ns, "1.5µs"}, {999ns, "999ns"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.in), c.out);
}

TEST(Format, Quote) {
  EXPECT_EQ(Quote("plain"), "\"plain\"");
  EXPECT_EQ(Quote("a\"b\\c\n\t"), R"("a\"b\\c\n\t")");
  EXPECT_EQ(Quote(std::string("\x01\x7f", 2)), R"("\x01\x7f")");
  EXPECT_EQ(Quote("bad\xff"), R"("bad\xff")");
  EXPECT_EQ(Quote("Grüße"), "\"Grüße\"");
}

TEST(Format, Rfc3339LocalTime) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  auto t = std::chrono::system_clock::from_time_t(1740805205);  // 2025-03-01T05:00:05Z
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(FormatRfc3339Local(t), "2025-03-01T05:00:05Z");
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  EXPECT_EQ(FormatRfc3339Local(t), "2025-03-01T06:00:05+01:00");
  setenv("TZ", "America/St_Johns", 1);
  tzset();
  EXPECT_EQ(FormatRfc3339Local(t), "2025-03-01T01:30:05-03:30");
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace karu
