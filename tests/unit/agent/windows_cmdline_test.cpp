#include "agent/windows_cmdline.h"

#include <gtest/gtest.h>

namespace karu {
namespace {

TEST(QuoteWindowsArg, Table) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"", R"("")"},
      {"Get-VM | ConvertTo-Json", R"("Get-VM | ConvertTo-Json")"},
      {R"(Write-Output "a b")", R"("Write-Output \"a b\"")"},
      {R"(\\server\share\)", R"("\\server\share\\")"},   // trailing run doubled before the closing quote
      {R"(a\"b)", R"("a\\\"b")"},                        // run before an inner quote doubled, quote escaped
      {R"(C:\Temp\x.txt)", R"("C:\Temp\x.txt")"},         // other backslashes stay as they are
      {"$names = @('O''Brien');\r\n", "\"$names = @('O''Brien');\r\n\""},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteWindowsArg(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace karu
