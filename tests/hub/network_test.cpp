#include "hub/fixture.hpp"

namespace velnor::hub {
namespace {

TEST(Addresses, AreClassifiedAtTheEdgesOfTheirRanges) {
  const std::pair<std::string, std::string_view> cases[] = {
      {"127.9.0.1", "loopback"},    {"10.0.0.5", "lan"},       {"172.15.255.255", "other"},
      {"172.16.0.0", "lan"},        {"172.31.255.255", "lan"}, {"172.32.0.1", "other"},
      {"192.168.1.2", "lan"},       {"192.169.1.2", "other"},  {"169.254.3.4", "linklocal"},
      {"100.101.102.103", "other"}, {"::1", "none"},
  };
  for (const auto& [ip, kind] : cases) {
    EXPECT_EQ(classify_address(ip).transform(name_of<InterfaceKind>).value_or("none"), kind) << ip;
  }
}

TEST(Addresses, TheSystemListsItsLoopback) {
  EXPECT_THAT(system_addresses(), Contains(::testing::Field(&InterfaceAddress::ip, "127.0.0.1")));
}

class NetworkTest : public HubTest {
 protected:
  NetworkTest() {
    network.addresses = {{"vpn0", "100.101.102.103"},
                         {"wlan0", "10.0.0.5"},
                         {"usb0", "169.254.3.4"},
                         {"eth0", "192.168.1.20"},
                         {"lo", "127.0.0.1"}};
  }

  Network& net = hub->network();
};

TEST_F(NetworkTest, ConnectionsArriveOnlyOnEnabledInterfaces) {
  EXPECT_TRUE(net.is_interface_allowed("10.0.0.5"));
  for (const char* ip : {"100.101.102.103", "10.0.0.6", "::1"}) EXPECT_FALSE(net.is_interface_allowed(ip)) << ip;

  must(net.set_interface_enabled("vpn0", true));
  sql("INSERT INTO settings VALUES ('iface_enabled:wlan0', 'TRUE')");
  EXPECT_TRUE(net.is_interface_allowed("100.101.102.103"));
  EXPECT_FALSE(net.is_interface_allowed("10.0.0.5"));
}

TEST_F(NetworkTest, TheSelectionFallsBackByKindButNeverOnAPublicAddress) {
  must(net.set_selected_interface("wlan0"));
  must(net.set_interface_enabled("vpn0", true));
  for (const std::string id : {"wlan0", "eth0", "usb0", "lo"}) {
    EXPECT_EQ(net.selected_interface_id(), id);
    must(net.set_interface_enabled(id, false));
  }
  EXPECT_FALSE(net.pairing_url());
  EXPECT_EQ(net.pairing_url("eth0"), "http://192.168.1.20:36400");
  must(net.set_selected_interface("vpn0"));
  EXPECT_EQ(net.pairing_url(), "http://100.101.102.103:36400");
}

TEST_F(NetworkTest, APrivateAddressIsAdvertisedBeforeALinkLocalOne) {
  EXPECT_THAT(net.urls(), ElementsAre("http://192.168.1.20:36400", "http://localhost:36400"));
  network.addresses = {{"lo", "127.0.0.1"}, {"eth0", "8.8.8.8"}, {"usb0", "169.254.3.4"}};
  EXPECT_THAT(net.urls(), ElementsAre("http://169.254.3.4:36400", "http://localhost:36400"));
  network.addresses.pop_back();
  EXPECT_THAT(net.urls(), ElementsAre("http://localhost:36400"));
}

TEST_F(NetworkTest, ConnectionsAreLabelledWithOneVpnProbeInTenSeconds) {
  network.vpn = {{"100.101.102.103"}, "home"};
  const std::pair<std::optional<std::string>, std::string_view> cases[] = {
      {std::nullopt, R"({"transport":"broker","label":"Cloud relay"})"},
      {"10.0.0.5", R"({"transport":"lan","label":"wlan0","ip":"10.0.0.5","kind":"lan"})"},
      {"100.101.102.103",
       R"({"transport":"lan","label":"Tailscale","ip":"100.101.102.103","kind":"other","provider":"tailscale"})"},
      {"10.9.9.9", R"({"transport":"lan","label":"10.9.9.9","ip":"10.9.9.9","kind":"lan"})"},
      {"::1", R"({"transport":"lan","label":"::1","ip":"::1"})"},
  };
  for (const auto& [ip, via] : cases) EXPECT_EQ(json::write(net.connection_via(ip)), via);
  EXPECT_EQ(network.vpn_probes, 1);

  clock.advance(10s);
  EXPECT_EQ(net.network_interfaces_labeled().back().detail, "home");
  clock.advance(10s);
  network.addresses = {{"lo", "127.0.0.1"}};
  net.network_interfaces_labeled();
  EXPECT_EQ(network.vpn_probes, 2);
}

class TailscaleTest : public ::testing::Test {
 protected:
  std::string tool(const std::string& name, std::string_view script) const {
    const fs::path file = dir_.path() / name;
    must(fsutil::write_atomic(file, fmt::format("#!/bin/sh\n[ \"$*\" = 'status --json' ] || exit\n{}\n", script)));
    fs::permissions(file, fs::perms::owner_all);
    return file;
  }

 private:
  fsutil::TempDir dir_ = temp_dir();
};

TEST_F(TailscaleTest, TheFirstToolThatAnswersWithJsonDecides) {
  const std::string good =
      tool("good", R"(echo '{"TailscaleIPs":["100.1.2.3",7,"bad","fd7a::1"],"CurrentTailnet":{"Name":"home"}}')");
  const auto snapshot = tailscale::snapshot({"/no/such/tool", tool("noise", "echo stopped"), good}, kPatience);
  EXPECT_THAT(snapshot.value().ips, ElementsAre("100.1.2.3", "fd7a::1"));
  EXPECT_EQ(snapshot->tailnet, "home");

  EXPECT_FALSE(tailscale::snapshot({tool("empty", R"(echo '{"TailscaleIPs":[]}')"), good}, kPatience));
  EXPECT_FALSE(tailscale::snapshot({tool("hung", "sleep 1000")}, 20ms));
}

}  // namespace
}  // namespace velnor::hub
