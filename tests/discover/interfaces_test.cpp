// Which interfaces a search uses, and the subnet test of a reply's sender.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "discover/interfaces.h"

namespace {

using namespace discover;

NetworkInterface Nic(const char* name, unsigned index, bool up, bool loopback, std::vector<const char*> addresses) {
  NetworkInterface nic;
  nic.name = name;
  nic.index = index;
  nic.up = up;
  nic.loopback = loopback;
  for (const char* a : addresses) {
    InterfaceAddress address{};
    const std::string text = a;
    inet_pton(AF_INET, text.substr(0, text.find('/')).c_str(), &address.address);
    address.prefixLength = std::stoi(text.substr(text.find('/') + 1));
    nic.addresses.push_back(address);
  }
  return nic;
}

// Each entry stands for one case of the choice: a loopback, an interface with two subnets, one
// that has an address but is down, one that is up without an address, and a plain one. The subnet
// test takes eth0 by its position, so the order matters.
std::vector<NetworkInterface> Host() {
  return {Nic("lo", 1, true, true, {"127.0.0.1/8"}), Nic("eth0", 2, true, false, {"10.77.0.1/16", "192.168.5.1/24"}),
          Nic("eth1", 3, false, false, {"10.78.0.1/16"}), Nic("wg0", 4, true, false, {}),
          Nic("eth2", 5, true, false, {"10.79.0.1/16"})};
}

std::vector<std::string> Names(const InterfaceChoice& c) {
  std::vector<std::string> names;
  for (const auto& nic : c.chosen) names.push_back(nic.name);
  return names;
}

// Of the five, lo, eth1 and wg0 drop out, each for a different reason. A host with only a loopback
// yields an error and not just an empty choice.
TEST(Interfaces, ByDefaultEveryUpInterfaceWithIpv4ButTheLoopback) {
  const InterfaceChoice c = ChooseInterfaces(Host(), {});
  EXPECT_EQ(c.error, "");
  EXPECT_EQ(Names(c), (std::vector<std::string>{"eth0", "eth2"}));
  const InterfaceChoice none = ChooseInterfaces({Nic("lo", 1, true, true, {"127.0.0.1/8"})}, {});
  EXPECT_TRUE(none.chosen.empty());
  EXPECT_NE(none.error.find("no interface to search"), std::string::npos);
}

TEST(Interfaces, ByNameInTheOrderGivenEachOnce) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> chosen;
    const char* error;
  };
  // A repeated name keeps its first place, and the loopback is allowed once it is named. One bad
  // name empties the whole choice: eth0 is usable, yet {"eth0", "eth9"} chooses nothing.
  const Case cases[] = {
      {{"eth2", "eth0", "eth2"}, {"eth2", "eth0"}, ""},   {{"lo"}, {"lo"}, ""},
      {{"eth0", "eth9"}, {}, "no interface named eth9"},  {{"eth1"}, {}, "interface eth1 is down"},
      {{"wg0"}, {}, "interface wg0 has no IPv4 address"},
  };
  for (const Case& c : cases) {
    const InterfaceChoice choice = ChooseInterfaces(Host(), c.names);
    EXPECT_EQ(Names(choice), c.chosen);
    EXPECT_EQ(choice.error, c.error);
  }
}

TEST(Interfaces, SubnetOfAnyOfTheAddresses) {
  const NetworkInterface eth0 = Host()[1];
  struct Case {
    const char* sender;
    bool inside;
  };
  const Case cases[] = {{"10.77.255.254", true},
                        {"10.78.0.1", false},
                        {"192.168.5.77", true},
                        {"192.168.6.1", false},
                        {"203.0.113.7", false}};
  for (const Case& c : cases) {
    in_addr a{};
    inet_pton(AF_INET, c.sender, &a);
    EXPECT_EQ(InSubnetOf(eth0, a), c.inside) << c.sender;
  }
  EXPECT_EQ(FirstAddressText(eth0), "10.77.0.1/16");
}

}  // namespace
