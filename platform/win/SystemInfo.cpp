/*
 * Answers questions about the process and the machine from what the kernel already knows. The
 * network answer sends no packet: it needs both an interface with an address and a default route,
 * so it tells that a way out is configured, not that a host answers.
 */
#include "platform/win/SystemInfo.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// A line of /proc/net/route whose destination and mask are both 0.
bool HasDefaultRoute() {
  std::ifstream in("/proc/net/route");
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags, refs, use, metric, mask;
    if (fields >> name >> destination >> gateway >> flags >> refs >> use >> metric >> mask)
      if (destination == "00000000" && mask == "00000000") return true;
  }
  return false;
}

}  // namespace

bool ProcessRunsAsRoot() { return ::geteuid() == 0; }

bool HasOutsideNetworkConnection() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool up = false;
  // Stops at the first interface that fits; entries without an address are passed over before
  // their family is read.
  for (const ifaddrs* a = list; a != nullptr && !up; a = a->ifa_next)
    up = a->ifa_addr != nullptr && (a->ifa_flags & IFF_UP) != 0 && (a->ifa_flags & IFF_LOOPBACK) == 0 &&
         (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6);
  ::freeifaddrs(list);
  return up && HasDefaultRoute();
}
