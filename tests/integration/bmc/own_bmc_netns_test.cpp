// The own-BMC search on a network of its own: the test process moves into a new network
// namespace with two veth pairs, so the sweep can never reach the machine's networks.
// Controllers are HTTPS servers on addresses of the interface that is up; other addresses of
// its /24 do not answer, and the second pair stays down.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "bmc/bmc_discovery.h"
#include "bmc/host_identity.h"
#include "integration/bmc/redfish_server.h"
#include "support/log_capture.h"

namespace karu {
namespace {

using ::testing::ElementsAre;
using testing::RedfishFixtures;
using testing::RedfishServer;
using ::testing::UnorderedElementsAre;

class OwnBMCNetns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (RedfishFixtures().empty()) {
      skip_ = "Redfish fixtures not present";
      return;
    }
    // Only this thread and what it starts afterwards live in the new namespace.
    if (unshare(CLONE_NEWNET) != 0) {
      skip_ = "cannot create a network namespace (needs root or CAP_SYS_ADMIN)";
      return;
    }
    const char* setup =
        "ip link set lo up && ip link add bmc0 type veth peer name bmc1 && ip link set bmc0 up && "
        "ip link set bmc1 up && ip addr add 10.77.1.1/24 dev bmc0 && ip addr add 169.254.7.7/16 dev bmc0 && "
        "for h in 10 11 12 13; do ip addr add 10.77.1.$h/24 dev bmc0 || exit 1; done && "
        "ip link add bmc2 type veth peer name bmc3 && ip addr add 10.77.2.1/24 dev bmc2";
    if (std::system(setup) != 0) {
      skip_ = "cannot set up the test interface";
      return;
    }
    dell_ = new RedfishServer(RedfishFixtures() / "libredfish-dell", "10.77.1.10", 443);
    dell_->requireAuth("admin", "pw");
    hpe_ = new RedfishServer(RedfishFixtures() / "libredfish-hpe", "10.77.1.11", 443);
    // An HTTPS device that is no Redfish service, such as a printer's web page.
    plain_ = new RedfishServer("", "10.77.1.12", 443);
    plain_->set("/redfish/v1/", {200, "<html>printer</html>"});
    plain_->set("/redfish/v1/Systems", {200, R"({"Members":[{"@odata.id":"/x"}]})"});
    // 10.77.1.13 exists but nothing listens on its port 443.
  }
  static void TearDownTestSuite() {
    delete dell_;
    delete hpe_;
    delete plain_;
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_TRUE(dell_->ok() && hpe_->ok() && plain_->ok());
  }

  static DiscoveryDeps deps(std::string tag) {
    DiscoveryDeps d;
    d.serviceTag = [tag] { return tag; };
    d.scan = [](const std::vector<std::string>& p) { return scan443(p, {443, std::chrono::milliseconds(150), 48}); };
    return d;
  }

  static void expectNoCredentialsAtPlainServer() {
    auto reqs = plain_->requests();
    ASSERT_FALSE(reqs.empty());
    for (const auto& r : reqs) {
      EXPECT_FALSE(r.hasAuth()) << r.path;
      EXPECT_EQ(r.path, "/redfish/v1/");
    }
  }

  static inline std::string skip_;
  static inline RedfishServer* dell_ = nullptr;
  static inline RedfishServer* hpe_ = nullptr;
  static inline RedfishServer* plain_ = nullptr;
};

TEST_F(OwnBMCNetns, SeesOnlyItsOwnNetwork) {
  // The down interface counts; loopback and link-local addresses do not.
  EXPECT_THAT(localV4Subnets(), ElementsAre("10.77.1", "10.77.2"));
  EXPECT_THAT(scan443({"10.77.1", "10.77.2"}), UnorderedElementsAre("10.77.1.10", "10.77.1.11", "10.77.1.12"));
}

TEST_F(OwnBMCNetns, FindsTheMatchingControllerOnly) {
  test::LogCapture log;
  auto t = discoverOwnBMC("admin", "pw", "srv01", deps(" f54p1g3\n"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->host, "10.77.1.10");
  EXPECT_EQ(t->type, "dell");
  EXPECT_EQ(t->name, "srv01-iDRAC");
  EXPECT_EQ(t->user, "admin");
  EXPECT_EQ(t->pass, "pw");
  EXPECT_TRUE(log.Take().empty());
  // The service root was asked without credentials before they went to the controller.
  auto reqs = dell_->requests();
  ASSERT_GE(reqs.size(), 3u);
  EXPECT_EQ(reqs[reqs.size() - 3].path, "/redfish/v1/");
  EXPECT_FALSE(reqs[reqs.size() - 3].hasAuth());
  EXPECT_TRUE(reqs.back().hasAuth());

  // Without a match every open host is asked; the plain server never sees the credentials.
  EXPECT_FALSE(discoverOwnBMC("admin", "pw", "srv01", deps("NOSUCHTAG")));
  expectNoCredentialsAtPlainServer();
  EXPECT_FALSE(discoverOwnBMC("admin", "wrong", "srv01", deps("F54P1G3")));
}

TEST_F(OwnBMCNetns, DiscoverBMCToolReport) {
  Config cfg;
  cfg.hostName = "srv01";
  cfg.modules.redfishAuto = {"admin", "pw"};
  std::ostringstream out;
  runCLIDiscoverBMC(cfg, out, deps("f54p1g3"));
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 6u) << out.str();
  EXPECT_EQ(lines[0], "Eigener Service-Tag: 'F54P1G3'");
  EXPECT_EQ(lines[1], "Lokale Subnetze: [10.77.1 10.77.2]");
  EXPECT_EQ(lines[2], "443-offen: 3 Hosts");
  // The two controllers in the order their connections succeeded.
  EXPECT_THAT(
      std::vector<std::string>(lines.begin() + 3, lines.begin() + 5),
      UnorderedElementsAre("  Redfish 10.77.1.10: tag=F54P1G3 mfr=Dell Inc. model=PowerEdge R750   <== EIGENES BMC",
                           "  Redfish 10.77.1.11: tag=P38411-B21 mfr=HPE model=ProLiant DL385 Gen10 Plus v2"));
  EXPECT_EQ(lines[5], "ERGEBNIS: gewaehlt 10.77.1.10 (type=dell, name=srv01-iDRAC)");
  expectNoCredentialsAtPlainServer();
}

// The agent's -discover-bmc flag: the report on standard output after the configuration is
// loaded, exit status 0, and no agent start-up.
TEST_F(OwnBMCNetns, DiscoverBMCFlagOfTheAgent) {
  auto dir = std::filesystem::temp_directory_path() / ("karu-bmc-cli-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream yml(dir / "agent.yml");
    yml << "server_url: https://127.0.0.1:1\ntoken: t\nhost_name: srv01\n"
           "modules:\n  redfish_auto:\n    user: admin\n    pass: pw\n";
  }
  std::string cmd = std::string(KARU_AGENT_BINARY) + " -discover-bmc -config " + (dir / "agent.yml").string() + " 2>" +
                    (dir / "stderr").string();
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int status = pclose(p);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_GE(lines.size(), 6u) << out;
  EXPECT_THAT(lines[0], ::testing::StartsWith("Eigener Service-Tag: '"));
  EXPECT_EQ(lines[1], "Lokale Subnetze: [10.77.1 10.77.2]");
  EXPECT_EQ(lines[2], "443-offen: 3 Hosts");
  EXPECT_THAT(lines.back(), ::testing::StartsWith("ERGEBNIS: "));
  std::ifstream err(dir / "stderr");
  std::string errText((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_EQ(errText.find("gestartet"), std::string::npos) << errText;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace karu
