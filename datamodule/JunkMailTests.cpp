// The junk tests of received mail: the sender against the black and white
// lists, then the relays of the "Received" lines against DNS blocklists.
// They run on the receive thread; the look-ups block it, never the windows.
#include "datamodule/Blocklists.h"
#include "datamodule/TextLines.h"
#include "datamodule/uDM.h"
#include "platform/mime/IdMessage.h"
#include "platform/net/DnsLookup.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/WideStrings.h"

namespace {

constexpr size_t MaxListedAddressLength = 100;
// A blocklist answers a query it refuses (an unpaid or over-used public
// resolver) from 127.255.255.0/24; that is no listing.
bool IsListingAnswer(const TIPv4Address& A) { return A[0] == 127 && !(A[1] == 255 && A[2] == 255); }

AnsiString TextAfter(const AnsiString& Text, const AnsiString& Mark) {
  const size_t at = Text.find(Mark);
  return at == AnsiString::npos ? AnsiString() : Text.substr(at + Mark.size());
}

// "a.b.c.d" to "d.c.b.a": the text split at its first three dots, the
// parts reversed (a text with fewer dots keeps its missing parts empty).
AnsiString ReversedAddress(const AnsiString& Address) {
  AnsiString parts[4];
  size_t from = 0;
  for (int i = 0; i < 3; ++i) {
    const size_t dot = Address.find('.', from);
    if (dot == AnsiString::npos) {
      parts[i] = Address.substr(from);
      from = Address.size();
      for (int k = i + 1; k < 3; ++k) parts[k].clear();
      break;
    }
    parts[i] = Address.substr(from, dot - from);
    from = dot + 1;
  }
  parts[3] = from < Address.size() ? Address.substr(from) : AnsiString();
  return parts[3] + "." + parts[2] + "." + parts[1] + "." + parts[0];
}

}  // namespace

const char* Tdm::BuiltInBlocklistZone() { return "zen.spamhaus.org"; }

const std::vector<const char*>& Tdm::DefaultBlocklistZones() {
  static const std::vector<const char*> zones = {"zen.spamhaus.org", "bl.spamcop.net", "b.barracudacentral.org",
                                                 "dnsbl.sorbs.net", "psbl.surriel.com"};
  return zones;
}

std::vector<AnsiString> Tdm::BlocklistZones() const {
  std::vector<WideString> lines;
  if (!LoadTextLines(Folders().DataFolder + "/dnsbl.txt", lines)) return {BuiltInBlocklistZone()};
  std::vector<AnsiString> zones;
  for (const WideString& line : lines)
    if (!line.empty()) zones.push_back(UTF8Encode(line));
  return zones;
}

void Tdm::ReplaceSenderList(bool Blacklist, const std::vector<WideString>& Lines) {
  auto list = std::make_unique<TWideStringList>();
  for (const WideString& line : Lines) list->Add(line);
  const std::lock_guard<std::mutex> lock(FSenderListsLock);
  (Blacklist ? SenderBlacklist : SenderWhitelist) = std::move(list);
}

WideString Tdm::QueryDnsBlocklists(const AnsiString& Address) { return ::QueryDnsBlocklists(*this, Address, BlocklistZones()); }

WideString QueryDnsBlocklists(Tdm& Dm, const AnsiString& Address, const std::vector<AnsiString>& Zones) {
  const AnsiString reversed = ReversedAddress(Address);
  for (const AnsiString& zone : Zones) {
    const AnsiString name = reversed + "." + zone;
    std::vector<TIPv4Address> answer = Dm.ResolveBlocklistName ? Dm.ResolveBlocklistName(name)
                                                               : ResolveIPv4(name, Dm.DnsServer, Dm.BlocklistQueryTimeoutMs);
    if (!answer.empty() && IsListingAnswer(answer.front())) return UTF8Decode(std::to_string(answer.front()[3]));
  }
  return WideString();
}

bool IsPublicIPv4Address(const AnsiString& Text) {
  unsigned parts[4] = {};
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (at >= Text.size() || Text[at] != '.') return false;
      ++at;
    }
    const std::size_t start = at;
    unsigned value = 0;
    while (at < Text.size() && Text[at] >= '0' && Text[at] <= '9' && at - start < 3)
      value = value * 10 + static_cast<unsigned>(Text[at++] - '0');
    if (at == start || value > 255) return false;
    parts[i] = value;
  }
  if (at != Text.size()) return false;
  const unsigned a = parts[0], b = parts[1];
  // This network, private (RFC 1918), loopback and link-local addresses
  // name no sender a blocklist can know.
  return !(a == 0 || a == 10 || a == 127 || (a == 169 && b == 254) || (a == 172 && b >= 16 && b <= 31) ||
           (a == 192 && b == 168));
}

// Only relays written as public dotted IPv4 addresses are asked: a host
// name or a private address names nothing a blocklist lists, and asking
// would tell the lists' servers the names and addresses of the networks the
// message passed through.
WideString Tdm::CheckSenderIpAgainstBlocklists(const TStrings& Lines) {
  return ::CheckSenderIpAgainstBlocklists(*this, Lines, BlocklistZones(), true);
}

WideString CheckSenderIpAgainstBlocklists(Tdm& Dm, const TStrings& Lines, const std::vector<AnsiString>& Zones,
                                          bool PublicIPv4Only) {
  for (Integer i = 0; i < Lines.Count(); ++i) {
    if (LowerCase(Lines.Strings(i)).compare(0, 10, "received: ") != 0) continue;
    AnsiString joined = Lines.Strings(i);
    // Only blank-led lines continue it here; a tab-led one does not.
    while (i + 1 < Lines.Count() && !Lines.Strings(i + 1).empty() && Lines.Strings(i + 1)[0] == ' ')
      joined += Lines.Strings(++i);
    AnsiString relay = TextAfter(LowerCase(joined), "from");
    relay = TextAfter(relay, "(");
    relay = relay.substr(0, relay.find(')'));
    if (const size_t open = relay.find('['); open != AnsiString::npos) {
      relay = relay.substr(open + 1);
      relay = relay.substr(0, relay.find(']'));
    }
    if (PublicIPv4Only && !IsPublicIPv4Address(relay)) continue;
    const WideString code = QueryDnsBlocklists(Dm, relay, Zones);
    if (!code.empty()) return code;
  }
  return WideString();
}

void Tdm::RunJunkTests(const TIdMessage& Message, TMailRuleOutputs& Out, Integer& Target) {
  if (!Settings.CheckReceivedMailAgainstDNSBL) return;
  Integer junk = FFixedFolders.Junk;
  if (junk <= 0) {
    SynchronizeMail([&] {
      if (FFixedFolders.Junk <= 0) FFixedFolders.Junk = GetTopFolderId(MailJunkFolderType);
      junk = FFixedFolders.Junk;
    });
  }
  const auto toJunk = [&] {
    Out.PutInFolder = true;
    Out.Folder = junk;
    Target = junk;
  };
  const WideString sender = WideLowerCase(Message.From.Address);
  if (sender.size() < MaxListedAddressLength) {
    const std::lock_guard<std::mutex> lock(FSenderListsLock);
    // Whole lines without regard to case; a blank line lists the empty
    // sender.
    if (SenderBlacklist && SenderBlacklist->IndexOf(sender) >= 0) {
      toJunk();
      return;
    }
    if (SenderWhitelist && SenderWhitelist->IndexOf(sender) >= 0) return;
  }
  if (!CheckSenderIpAgainstBlocklists(Message.Headers).empty()) toJunk();
}
