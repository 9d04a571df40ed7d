// Name look-ups for the junk tests' blocklists: the IPv4 addresses of a host
// name, asked of the system's name servers or of one server given as
// "host:port", backed by c-ares. Only DNS is asked (never the hosts file)
// and the name is taken as it stands (no search domains).
#pragma once

#include <array>
#include <vector>

#include "platform/rtl/Types.h"

using TIPv4Address = std::array<Byte, 4>;

// The addresses of Name in the answer's order; empty when the name does not
// resolve, no server answers within TimeoutMs or Server cannot be used.
std::vector<TIPv4Address> ResolveIPv4(const AnsiString& Name, const AnsiString& Server, Integer TimeoutMs);
