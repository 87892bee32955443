#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

#include "nas/net_interfaces.h"

namespace karu {

Result<std::vector<NetInterface>> listInterfaces() {
  ifaddrs* head = nullptr;
  if (::getifaddrs(&head) != 0) return Fail(std::string("getifaddrs: ") + std::strerror(errno));
  std::vector<NetInterface> out;
  for (ifaddrs* a = head; a; a = a->ifa_next) {
    NetInterface* itf = nullptr;
    for (auto& i : out) {
      if (i.name == a->ifa_name) itf = &i;
    }
    if (!itf) {
      out.push_back(NetInterface{a->ifa_name, (a->ifa_flags & IFF_UP) != 0, (a->ifa_flags & IFF_LOOPBACK) != 0, {}});
      itf = &out.back();
    }
    if (!a->ifa_addr) continue;
    NetAddress addr;
    addr.hasNetmask = a->ifa_netmask != nullptr;
    if (a->ifa_addr->sa_family == AF_INET) {
      auto* sin = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      auto* b = reinterpret_cast<const uint8_t*>(&sin->sin_addr);
      addr.ip.assign(b, b + 4);
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      auto* sin6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
      auto* b = reinterpret_cast<const uint8_t*>(&sin6->sin6_addr);
      addr.ip.assign(b, b + 16);
    } else {
      continue;
    }
    itf->addresses.push_back(std::move(addr));
  }
  ::freeifaddrs(head);
  return out;
}

}  // namespace karu
