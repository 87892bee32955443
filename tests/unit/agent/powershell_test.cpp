#include "agent/powershell.h"

#include <gtest/gtest.h>

#include "support/fake_powershell.h"

namespace karu {
namespace {

using test::FakePowerShell;

TEST(RunPowerShell, PassesTheScriptAsOneArgumentAndReturnsStdoutWhole) {
  FakePowerShell ps;
  std::string big(300000, 'x');  // more than a pipe holds
  ps.Answer("  [1]\n" + big + "\n");
  const std::string script = "$names = @('O''Brien', \"a b\"); \\\\server\\share \"\\\"\n  Write-Output $names\n";
  auto out = RunPowerShell("powershell.exe", script);
  ASSERT_TRUE(out) << out.error().Text();
  EXPECT_EQ(*out, "  [1]\n" + big + "\n");  // standard error ("noise on stderr") is not mixed in
  EXPECT_EQ(TrimOutput(*out).substr(0, 3), "[1]");
  ASSERT_EQ(ps.Calls().size(), 1u);
  EXPECT_EQ(ps.Calls()[0],
            (std::vector<std::string>{"powershell.exe", "-NoProfile", "-NonInteractive", "-Command", script}));
}

TEST(RunPowerShell, Failures) {
  FakePowerShell ps;
  ps.Answer("partial output", 1);
  auto r = RunPowerShell("pwsh.exe", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "exit status 1");

  ps.Answer("", 3);
  r = RunPowerShell("powershell.exe", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "exit status 3");

  ps.Remove("pwsh.exe");
  ::setenv("PATH", ps.Dir().c_str(), 1);  // and no real one further down the path
  r = RunPowerShell("pwsh.exe", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "exec: \"pwsh.exe\": executable file not found in PATH");
}

TEST(TrimOutput, StripsWhiteSpaceOnBothEnds) {
  EXPECT_EQ(TrimOutput(" \r\n\t[]\r\n"), "[]");
  EXPECT_EQ(TrimOutput(" \r\n"), "");
}

}  // namespace
}  // namespace karu
