// The blocklist walk of the junk tests over a chosen list of zones, for the
// messages window's folder check (the data module's own check of received
// mail uses its zones through Tdm::CheckSenderIpAgainstBlocklists).
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

class TStrings;
class Tdm;

// The first relay of the "Received" lines that one of the zones lists: its
// listing code ("2" for 127.0.0.2); empty when none. PublicIPv4Only asks
// only relays that are dotted public IPv4 addresses.
WideString CheckSenderIpAgainstBlocklists(Tdm& Dm, const TStrings& Lines, const std::vector<AnsiString>& Zones,
                                          bool PublicIPv4Only);
// The listing code of the address in the first zone that lists it (only
// answers in 127.0.0.0/8 outside 127.255.255.0/24 count); empty when none.
WideString QueryDnsBlocklists(Tdm& Dm, const AnsiString& Address, const std::vector<AnsiString>& Zones);
// A dotted IPv4 address outside this network and the private, loopback and
// link-local ranges.
bool IsPublicIPv4Address(const AnsiString& Text);
