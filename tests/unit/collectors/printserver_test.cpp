#include "collectors/printserver.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "collectors/ping.h"
#include "support/cycle_capture.h"
#include "support/fake_powershell.h"
#include "support/log_capture.h"

namespace karu {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::CycleCapture;
using test::FakePowerShell;
using test::LogCapture;

// Two printers share the loopback port; one prints over USB, one to a port without address.
constexpr std::string_view kLoopbackServer =
    R"({"printers":[{"Name":"HP Buero","PortName":"IP_127.0.0.1","DriverName":"HP Universal","Location":"1. OG","Shared":true},)"
    R"({"Name":"Etiketten","PortName":"USB001","DriverName":"Zebra","Location":"","Shared":false},)"
    R"({"Name":"Kyocera","PortName":"IP_127.0.0.1","DriverName":"","Location":null,"Shared":false},)"
    R"({"Name":"Leer","PortName":"WSD-1","DriverName":"X","Location":"","Shared":false}],)"
    R"("ports":[{"Name":"IP_127.0.0.1","PrinterHostAddress":"127.0.0.1"},{"Name":"WSD-1","PrinterHostAddress":""}]})";

TEST(PrintServer, NetworkPrintersWithTheirPing) {
  FakePowerShell ps;
  ps.Answer("\r\n" + std::string(kLoopbackServer) + "\r\n");
  LogCapture log;
  CycleCapture cycle;
  Config cfg;
  cfg.modules.printserver = true;
  std::string body = cycle.Run(cfg);
  EXPECT_NE(body.find(R"(,"printers":[{"name":"HP Buero","host":"127.0.0.1","status":"online","driver":"HP Universal",)"
                      R"("location":"1. OG","shared":true},{"name":"Kyocera","host":"127.0.0.1","status":"online","shared":false}]})"),
            std::string::npos)
      << body;
  EXPECT_THAT(log.Take(), ElementsAre("heartbeat OK (0 Metriken, 0 VMs, 0 Veeam-Jobs, 0/0 NAS, 2/2 Drucker, 0/0 Dienste)"));
  ASSERT_EQ(ps.Calls().size(), 1u);
  EXPECT_EQ(ps.Calls()[0][0], "powershell.exe");
  EXPECT_EQ(ps.Script(1), PrintServerScript());
}

TEST(PrintServer, NothingToReport) {
  struct Case {
    std::string name, out;
    int status;
    std::vector<std::string> log;
  } cases[] = {
      {"no printers", R"({"printers":[],"ports":[]})", 0, {}},
      {"only local printers", R"({"printers":[{"Name":"L","PortName":"LPT1:"}],"ports":[]})", 0, {}},
      {"no output", "", 0, {}},
      {"spooler stopped", "", 1, {"printserver collect error: exit status 1"}},
      {"not an object", "[" + std::string(250, ' ') + "1]", 0,
       {"printserver parse error: expected object, got array (raw: [" + std::string(199, ' ') + ")"}},
      {"shared as text", R"({"printers":[{"Name":"P","Shared":"True"}],"ports":[]})", 0,
       {R"(printserver parse error: printers[0].Shared: expected boolean, got string (raw: {"printers":[{"Name":"P","Shared":"True"}],"ports":[]}))"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePowerShell ps;
    ps.Answer(c.out, c.status);
    LogCapture log;
    EXPECT_FALSE(collectPrintServer());
    EXPECT_EQ(log.Take(), c.log);
  }
}

TEST(PingHost, RejectsHostsThatWouldBeOptions) { EXPECT_FALSE(pingHost("-c")); }

// Runs fn in a child process inside a new, empty network namespace with only loopback up, so
// that pings to any other address go nowhere. Returns what fn wrote, or nullopt without the
// privilege to create the namespace.
std::optional<std::string> inEmptyNetworkNamespace(const std::function<std::string()>& fn) {
  int p[2];
  if (::pipe(p) != 0) return std::nullopt;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(p[0]);
    if (::unshare(CLONE_NEWNET) != 0) _exit(77);
    int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    std::strcpy(ifr.ifr_name, "lo");
    if (s < 0 || ::ioctl(s, SIOCGIFFLAGS, &ifr) != 0) _exit(78);
    ifr.ifr_flags |= IFF_UP;
    if (::ioctl(s, SIOCSIFFLAGS, &ifr) != 0) _exit(78);
    std::string out = fn();
    if (::write(p[1], out.data(), out.size()) != static_cast<ssize_t>(out.size())) _exit(79);
    _exit(0);
  }
  ::close(p[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(p[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return out;
}

TEST(PrintServer, UnreachablePrinterIsOffline) {
  FakePowerShell ps;
  ps.Answer(R"({"printers":[{"Name":"Aus","PortName":"P1","Shared":true},{"Name":"An","PortName":"P2"}],)"
            R"("ports":[{"Name":"P1","PrinterHostAddress":"192.0.2.10"},{"Name":"P2","PrinterHostAddress":"127.0.0.1"}]})");
  auto out = inEmptyNetworkNamespace([] {
    auto list = collectPrintServer();
    return list ? EncodeJson(*list).value_or("encode failed") : "no list";
  });
  if (!out) GTEST_SKIP() << "no privilege to create a network namespace";
  EXPECT_EQ(*out, R"([{"name":"Aus","host":"192.0.2.10","status":"offline","shared":true},)"
                  R"({"name":"An","host":"127.0.0.1","status":"online","shared":false}])");
}

}  // namespace
}  // namespace karu
