// The junk tests against a real name server: dnsmasq on loopback serving
// the test zones (scripts/dns-test-server), whose query log shows what was
// asked.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "MailTestSupport.h"
#include "NetTestSupport.h"
#include "datamodule/TextLines.h"
#include "datamodule/uDM.h"
#include "platform/mime/IdMessage.h"
#include "platform/net/DnsLookup.h"
#include "platform/rtl/Lists.h"

namespace {

using mailtest::TMailDataModule;

std::string EnvValue(const std::string& Key) {
  const char* path = std::getenv("DNS_TEST_ENV");
  std::ifstream in(path != nullptr ? path : "");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(Key + "=", 0) == 0) return line.substr(Key.size() + 1);
  return std::string();
}

// The names asked of the server, in order, from its log.
std::vector<std::string> LoggedQueries() {
  std::ifstream in(EnvValue("DNS_LOG"));
  std::vector<std::string> names;
  std::string line;
  const std::string mark = "query[A] ";
  while (std::getline(in, line)) {
    const size_t at = line.find(mark);
    if (at == std::string::npos) continue;
    const std::string rest = line.substr(at + mark.size());
    names.push_back(rest.substr(0, rest.find(' ')));
  }
  return names;
}

class JunkMailDnsTest : public ::testing::Test {
protected:
  JunkMailDnsTest() {
    Server = EnvValue("DNS_HOST") + ":" + EnvValue("DNS_PORT");
    Dm.DnsServer = Server;
    std::filesystem::create_directories(Dm.Folders().DataFolder);
    SaveTextLines(Dm.Folders().DataFolder + "/dnsbl.txt", {u"dnsbl.test", u"second.test"});
    Dm.Settings.CheckReceivedMailAgainstDNSBL = true;
    Junk = Dm.GetTopFolderId(MailJunkFolderType);
    Sent = Dm.GetTopFolderId(MailSentFolderType);
    // One rule that files everything in Sent, so that the junk tests run.
    Dm.MailRules.emplace_back();
    Dm.MailRules.back().Active = true;
    Dm.MailRules.back().PutInFolder = true;
    Dm.MailRules.back().TargetFolder = Sent;
    Dm.MailRules.back().Conditions = std::make_unique<AnsiString>();
    Dm.ReplaceSenderList(true, {u"spam@example.test", WideString(100, u'x')});
    Dm.ReplaceSenderList(false, {u"Friend@Example.test"});
  }
  // What the server was asked while Work ran: a marker name asked after it
  // shows that the log holds everything before.
  std::vector<std::string> QueriesOf(const std::function<void()>& Work) {
    const size_t before = LoggedQueries().size();
    Work();
    const std::string marker = "marker" + std::to_string(++FMarkers) + ".dnsbl.test";
    ResolveIPv4(marker, Server, 5000);
    for (int i = 0; i < 500; ++i) {
      std::vector<std::string> all = LoggedQueries();
      for (size_t k = before; k < all.size(); ++k)
        if (all[k] == marker) return std::vector<std::string>(all.begin() + static_cast<long>(before), all.begin() + static_cast<long>(k));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the marker never reached the query log";
    return {};
  }
  Integer FolderOf(const WideString& Sender, const std::vector<AnsiString>& Headers) {
    TIdMessage m;
    m.From.Address = Sender;
    for (const AnsiString& line : Headers) m.Headers.Add(line);
    TMailRuleOutputs out;
    const Integer folder = Dm.ApplyMailRules(0, m, u"Account", u"host", out);
    EXPECT_EQ(out.Folder, folder);
    return folder;
  }

  TMailDataModule Mail;
  Tdm& Dm = Mail.Dm;
  std::string Server;
  Integer Junk = 0;
  Integer Sent = 0;
  int FMarkers = 0;
};

const AnsiString ListedRelay = "Received: from relay.example.test (relay.example.test [192.0.2.7])";

TEST_F(JunkMailDnsTest, TheSenderListsDecideWithoutAQuery) {
  Integer folder = 0;
  EXPECT_TRUE(QueriesOf([&] { folder = FolderOf(u"spam@example.test", {ListedRelay}); }).empty());
  EXPECT_EQ(folder, Junk) << "blacklisted, though a rule chose Sent";
  EXPECT_TRUE(QueriesOf([&] { folder = FolderOf(u"friend@example.test", {ListedRelay}); }).empty());
  EXPECT_EQ(folder, Sent) << "whitelisted (case folded): the rule's folder";
  // A blank line of the blacklist lists the message without a sender.
  Dm.ReplaceSenderList(true, {u"spam@example.test", u""});
  EXPECT_TRUE(QueriesOf([&] { folder = FolderOf(u"", {ListedRelay}); }).empty());
  EXPECT_EQ(folder, Junk);
}

TEST_F(JunkMailDnsTest, TheRelayIsAskedOfEveryZoneInOrder) {
  Integer folder = 0;
  EXPECT_EQ(QueriesOf([&] { folder = FolderOf(u"someone@example.test", {ListedRelay}); }),
            (std::vector<std::string>{"7.2.0.192.dnsbl.test"}));
  EXPECT_EQ(folder, Junk);
  TStringList lines;
  lines.Add(ListedRelay);
  EXPECT_EQ(Dm.CheckSenderIpAgainstBlocklists(lines), u"2");
  // Not listed in the first zone: the second is asked, and lists it.
  lines.Clear();
  lines.Add("received: FROM mx (mx.example.test [192.0.2.8])");
  EXPECT_EQ(Dm.CheckSenderIpAgainstBlocklists(lines), u"4");
  // Listed nowhere: both zones, in order; a refusal code and an answer
  // outside 127.0.0.0/8 are no listing.
  struct TCase {
    const char* Address;
    const char* Reversed;
  };
  for (const TCase& c : {TCase{"198.51.100.20", "20.100.51.198"}, TCase{"192.0.2.9", "9.2.0.192"},
                         TCase{"192.0.2.10", "10.2.0.192"}}) {
    SCOPED_TRACE(c.Address);
    const AnsiString header = AnsiString("Received: from a (b [") + c.Address + "])";
    EXPECT_EQ(QueriesOf([&] { folder = FolderOf(u"someone@example.test", {header}); }),
              (std::vector<std::string>{std::string(c.Reversed) + ".dnsbl.test", std::string(c.Reversed) + ".second.test"}));
    EXPECT_EQ(folder, Sent);
  }
}

TEST_F(JunkMailDnsTest, LongAddressesTabsAndTheSwitch) {
  // A 100-character address skips the lists (it is blacklisted) and is
  // judged by its relays alone.
  Integer folder = 0;
  EXPECT_EQ(QueriesOf([&] { folder = FolderOf(WideString(100, u'x'), {"Received: from a (b [198.51.100.20])"}); }).size(),
            2u);
  EXPECT_EQ(folder, Sent);
  EXPECT_EQ(FolderOf(WideString(100, u'x'), {ListedRelay}), Junk);
  // A tab-led line does not continue the "Received" line: its relay is
  // never seen.
  const std::vector<std::string> asked =
      QueriesOf([&] { folder = FolderOf(u"someone@example.test", {"Received: from relay.example.test", "\t(relay.example.test [192.0.2.7])"}); });
  for (const std::string& name : asked) EXPECT_EQ(name.find("192"), std::string::npos) << name;
  EXPECT_EQ(folder, Sent);
  // A blank-led line does.
  EXPECT_EQ(FolderOf(u"someone@example.test", {"Received: from relay.example.test", " (relay.example.test [192.0.2.7])"}),
            Junk);
  // Host names and private, loopback and link-local relays are never asked
  // (the lists know none, and asking would tell them about the networks the
  // message passed); the public relay after them is.
  EXPECT_EQ(QueriesOf([&] {
              folder = FolderOf(u"someone@example.test",
                                {"Received: from a (mx.example.test)", "Received: from b (b [10.0.0.7])",
                                 "Received: from c (c [192.168.1.2])", "Received: from d (d [172.16.0.9])",
                                 "Received: from e (e [127.0.0.1])", "Received: from f (f [169.254.1.1])",
                                 ListedRelay});
            }),
            (std::vector<std::string>{"7.2.0.192.dnsbl.test"}));
  EXPECT_EQ(folder, Junk);
  // Switched off: nothing is asked, the rules decide.
  Dm.Settings.CheckReceivedMailAgainstDNSBL = false;
  EXPECT_TRUE(QueriesOf([&] { folder = FolderOf(u"spam@example.test", {ListedRelay}); }).empty());
  EXPECT_EQ(folder, Sent);
}

// A name server that never answers costs the message its time-out, and the
// message is not junk.
TEST_F(JunkMailDnsTest, ASilentServerTimesOut) {
  const nettest::TSilentUdpPort silent;
  Dm.DnsServer = "127.0.0.1:" + std::to_string(silent.Port());
  Dm.BlocklistQueryTimeoutMs = 300;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(FolderOf(u"someone@example.test", {ListedRelay}), Sent);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(5)) << "each of the two zones waits its time-out only";
}

}  // namespace
