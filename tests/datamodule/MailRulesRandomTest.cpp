// Random rules and messages against a plain model of the evaluation, and
// random "Received" headers against a model of the relay look-ups. Fixed
// seeds here; scripts/fuzz runs them long (VX_MAIL_RULES_FUZZ_SEED,
// VX_MAIL_RULES_FUZZ_ROUNDS).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "MailTestSupport.h"
#include "datamodule/MailData.h"
#include "datamodule/uDM.h"
#include "platform/mime/IdMessage.h"
#include "platform/rtl/Lists.h"

namespace {

using mailtest::TMailDataModule;

// The seed for both tests, read from the environment or taken from Default. Text without leading
// digits parses to 0, which is a usable seed too.
unsigned FuzzSeed(unsigned Default) {
  const char* text = std::getenv("VX_MAIL_RULES_FUZZ_SEED");
  return text != nullptr ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : Default;
}
// The environment's round count replaces both tests' default. Text without leading digits gives 0,
// and then the loops run no round at all.
int FuzzRounds(int Default) {
  const char* text = std::getenv("VX_MAIL_RULES_FUZZ_ROUNDS");
  return text != nullptr ? std::atoi(text) : Default;
}

// ---- the model of the evaluation (ASCII texts only) ----

std::string Lower(std::string s) {
  // Works on its own copy and folds A to Z only, so the bytes of a multi-byte UTF-8 character pass
  // unchanged.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Operators 0 and 1 ignore case and are exact opposites: an empty Value is never contained, so 0
// fails and 1 holds. Operators 2 and 3 compare case as well: "AB" against "ab" holds for 0 and 3
// and fails for 1 and 2. Any other operator never holds.
bool ModelMatch(const std::string& Text, int Operator, const std::string& Value) {
  const bool contains = !Value.empty() && Lower(Text).find(Lower(Value)) != std::string::npos;
  if (Operator == 0) return contains;
  if (Operator == 1) return Value.empty() || Lower(Text).find(Lower(Value)) == std::string::npos;
  if (Operator == 2) return Text == Value;
  if (Operator == 3) return Text != Value;
  return false;
}

// Field 0 to 5 is an index into the message texts, 6 is the account name and 7 the host; 8 is
// drawn too, as a field that never holds.
struct TModelCondition {
  int Field;
  int Operator;
  std::string Value;
};

// HasStream false leaves the stored rule's Conditions null, and such a rule is skipped. HasStream
// true with no Conditions stores an empty stream, and that rule matches every message.
struct TModelRule {
  bool Active;
  bool HasStream;
  int MatchAny;
  int Target;
  std::vector<TModelCondition> Conditions;
  size_t CutBytes;  // bytes missing at the end of the stream
};

// Choices must not be empty, since size() - 1 would wrap. Each call advances the shared generator,
// so adding or moving a draw changes everything a seed produces after it.
std::string Pick(std::mt19937& R, const std::vector<std::string>& Choices) {
  return Choices[std::uniform_int_distribution<size_t>(0, Choices.size() - 1)(R)];
}

TEST(MailRulesRandomTest, TheEvaluationFollowsTheModel) {
  TMailDataModule mail;
  Tdm& dm = mail.Dm;
  const Integer inbox = dm.GetTopFolderId(MailInboxFolderType);
  // 987654 stands for a folder that does not exist; the model expects the inbox for it.
  const std::vector<int> folders = {dm.GetTopFolderId(MailSentFolderType), dm.GetTopFolderId(MailJunkFolderType),
                                    987654, inbox};
  const unsigned seed = FuzzSeed(7314);
  // A failure prints the seed and the round, which is enough to repeat the run through the
  // environment variables.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 r(seed);
  // Short, overlapping words make matches frequent, and "ab" beside "AB" separates the operators
  // that ignore case from those that do not.
  const std::vector<std::string> words = {"", "a", "ab", "AB", "Inv", "x y", "invoice 12", "b"};
  const int rounds = FuzzRounds(300);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The message's eight texts.
    std::vector<std::string> texts(8);
    // Joining two words gives texts that equal a word ("a" + "b" is "ab"), only contain one ("x y"
    // + "Inv"), or are empty.
    for (std::string& t : texts) t = Pick(r, words) + Pick(r, words);
    TIdMessage m;
    // The order of the texts must follow the Field numbers: 0 sender, 1 recipients, 2 copies, 3
    // subject, 4 body, 5 headers.
    m.From.Address = UTF8Decode(texts[0]);
    m.Recipients.Add(u"", UTF8Decode(texts[1]));
    m.CCList.Add(u"", UTF8Decode(texts[2]));
    m.Subject = UTF8Decode(texts[3]);
    m.Body.Add(texts[4]);
    m.Headers.Add(texts[5]);
    // What the rules compare for the address lists is their header text.
    texts[0] = UTF8Encode(m.From.Text());
    texts[1] = UTF8Encode(m.Recipients.Text());
    texts[2] = UTF8Encode(m.CCList.Text());

    std::vector<TModelRule> model;
    dm.MailRules.clear();
    const int ruleCount = std::uniform_int_distribution<int>(0, 4)(r);
    for (int i = 0; i < ruleCount; ++i) {
      // Braces evaluate from left to right, so the draws keep a fixed order. About one rule in
      // five is inactive and one in eight has no stream. MatchAny also takes 2, to show that every
      // value but 0 means "any".
      TModelRule rule{r() % 5 != 0, r() % 8 != 0, static_cast<int>(r() % 3),
                      folders[r() % folders.size()], {}, 0};
      const int conditions = std::uniform_int_distribution<int>(0, 3)(r);
      for (int k = 0; k < conditions; ++k)
        rule.Conditions.push_back({static_cast<int>(r() % 9), static_cast<int>(r() % 5), Pick(r, words)});
      // Only a rule with conditions is cut; taking bytes from an empty stream would wrap the size
      // in the resize below.
      if (!rule.Conditions.empty() && r() % 6 == 0) rule.CutBytes = 1 + r() % 20;
      model.push_back(rule);
      TMailRule stored;
      stored.Active = rule.Active;
      stored.MatchAny = rule.MatchAny;
      stored.PutInFolder = true;
      stored.TargetFolder = rule.Target;
      // The colour marks the rule by its position, so the test can tell which rule won even when
      // two share a target folder. 0 remains for "no rule".
      stored.Colour = i + 1;
      if (rule.HasStream) {
        AnsiString bytes;
        for (const TModelCondition& c : rule.Conditions) {
          TMailRuleCondition condition;
          condition.Field = c.Field;
          condition.Operator = c.Operator;
          condition.Value = c.Value;
          bytes += condition.ToBytes();
        }
        // All records are joined before the cut, so only the end of the last one is missing.
        bytes.resize(bytes.size() - rule.CutBytes);
        stored.Conditions = std::make_unique<AnsiString>(bytes);
      }
      dm.MailRules.push_back(std::move(stored));
    }

    // The model: the first active rule with a stream whose conditions hold
    // (all, or any when MatchAny is not 0; none at all holds). The cut
    // bytes lie past the value, so they read as zeros: the same condition.
    int expected = inbox;
    int colour = 0;
    for (size_t i = 0; i < model.size(); ++i) {
      const TModelRule& rule = model[i];
      if (!rule.Active || !rule.HasStream) continue;
      // The starting values are the neutral ones for "and" and "or". With no conditions any would
      // stay false, which is why the match below asks for an empty list first.
      bool all = true, any = false;
      for (const TModelCondition& c : rule.Conditions) {
        // The texts for 6 and 7 must be the same as the account and host arguments handed to
        // ApplyMailRules below.
        const std::string text = c.Field <= 5 ? texts[static_cast<size_t>(c.Field)]
                                 : c.Field == 6 ? std::string("Account")
                                 : c.Field == 7 ? std::string("host.example.test")
                                                : std::string();
        // The field is tested apart from the text: for field 8 the text is empty, and operators 1
        // and 3 could otherwise hold on it.
        const bool holds = c.Field <= 7 && ModelMatch(text, c.Operator, c.Value);
        all = all && holds;
        any = any || holds;
      }
      const bool matched = rule.Conditions.empty() || (rule.MatchAny == 0 ? all : any);
      if (matched) {
        // A missing target folder still counts as a match: the message goes to the inbox, the
        // rule's colour is reported and no later rule is tried.
        expected = rule.Target == 987654 ? inbox : rule.Target;
        colour = static_cast<int>(i) + 1;
        break;
      }
    }
    TMailRuleOutputs out;
    EXPECT_EQ(dm.ApplyMailRules(0, m, u"Account", u"host.example.test", out), expected);
    EXPECT_EQ(out.Colour, colour);
    EXPECT_EQ(out.Folder, expected);
  }
}

// ---- the relay look-ups ----

// The model: each "Received: " line (any case) with the blank-led lines
// after it; the relay between "from", "(" and ")", inside "[...]" when
// there is one; its query names are the reversed address plus each zone.
std::vector<std::string> ModelQueries(const std::vector<std::string>& Lines, const std::vector<std::string>& Zones,
                                      const std::vector<std::string>& Listed, std::string& Code) {
  std::vector<std::string> queries;
  Code.clear();
  for (size_t i = 0; i < Lines.size(); ++i) {
    // rfind with position 0 is a prefix test. The blank after the colon is part of the prefix, so
    // "Received:from" is not read.
    if (Lower(Lines[i]).rfind("received: ", 0) != 0) continue;
    // Following lines are appended as they are and i moves past them. A line led by a tab or an
    // empty line ends the header.
    std::string text = Lines[i];
    while (i + 1 < Lines.size() && !Lines[i + 1].empty() && Lines[i + 1][0] == ' ') text += Lines[++i];
    text = Lower(text);
    auto after = [](const std::string& s, const std::string& mark) {
      const size_t at = s.find(mark);
      return at == std::string::npos ? std::string() : s.substr(at + mark.size());
    };
    std::string relay = after(after(text, "from"), "(");
    relay = relay.substr(0, relay.find(')'));
    if (relay.find('[') != std::string::npos) {
      relay = after(relay, "[");
      relay = relay.substr(0, relay.find(']'));
    }
    // Only public dotted IPv4 relays are asked.
    static const std::regex dotted(R"(^([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})$)");
    std::smatch m;
    // The whole text must match, so "10.1", "1.2.3.4.5" and an empty relay are passed over. The
    // match refers into relay, which must therefore stay unchanged while m is read.
    if (!std::regex_match(relay, m, dotted)) continue;
    int octet[4];
    bool inRange = true;
    for (int k = 0; k < 4; ++k) {
      // At most three digits reach stoi, so it cannot overflow; 300 is caught by the range test.
      octet[k] = std::stoi(m[k + 1].str());
      inRange = inRange && octet[k] <= 255;
    }
    if (!inRange) continue;
    const bool privateOrLocal = octet[0] == 0 || octet[0] == 10 || octet[0] == 127 ||
                                (octet[0] == 169 && octet[1] == 254) ||
                                (octet[0] == 172 && octet[1] >= 16 && octet[1] <= 31) ||
                                (octet[0] == 192 && octet[1] == 168);
    if (privateOrLocal) continue;
    std::vector<std::string> parts;
    std::string rest = relay;
    for (int k = 0; k < 3; ++k) {
      const size_t dot = rest.find('.');
      if (dot == std::string::npos) {
        parts.push_back(rest);
        rest.clear();
        while (parts.size() < 3) parts.push_back("");
        break;
      }
      parts.push_back(rest.substr(0, dot));
      rest = rest.substr(dot + 1);
    }
    parts.push_back(rest);
    const std::string reversed = parts[3] + "." + parts[2] + "." + parts[1] + "." + parts[0];
    for (const std::string& zone : Zones) {
      queries.push_back(reversed + "." + zone);
      for (const std::string& listed : Listed)
        if (listed == reversed + "." + zone) {
          Code = "2";
          return queries;
        }
    }
  }
  return queries;
}

TEST(MailRulesRandomTest, TheRelayLookUpsFollowTheModel) {
  TMailDataModule mail;
  Tdm& dm = mail.Dm;
  const std::vector<std::string> zones = {"dnsbl.test", "second.test"};
  {
    // The inner block closes the stream, so the zone list is completely written before the first
    // check. The zones stand in the file in the order the model asks them.
    std::filesystem::create_directories(dm.Folders().DataFolder);
    std::ofstream out(dm.Folders().DataFolder + "/dnsbl.txt", std::ios::binary);
    for (const std::string& zone : zones) out << zone << "\n";
  }
  const unsigned seed = FuzzSeed(7315);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 r(seed);
  const std::vector<std::string> hosts = {"relay.example.test", "", "mx", "a.b"};
  const std::vector<std::string> addresses = {"192.0.2.7",  "198.51.100.20", "10.1",        "",         "203.0.113.5",
                                              "10.0.0.1",   "192.168.1.9",   "172.20.1.1",  "172.32.0.1", "169.254.3.4",
                                              "127.0.0.1",  "0.1.2.3",       "300.1.2.3",   "1.2.3.4.5",  "01.2.3.4"};
  const int rounds = FuzzRounds(300);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::string> lines;
    const int count = std::uniform_int_distribution<int>(0, 6)(r);
    for (int i = 0; i < count; ++i) {
      const std::string host = Pick(r, hosts);
      const std::string address = Pick(r, addresses);
      // The shapes cover a bracketed relay, a bare one in capitals, a header without the blank, a
      // continuation line, a tab-led line that does not continue, a header without "from", and
      // another header altogether.
      switch (r() % 7) {
        case 0: lines.push_back("Received: from " + host + " (" + host + " [" + address + "])"); break;
        case 1: lines.push_back("RECEIVED: FROM x (" + address + ")"); break;
        case 2: lines.push_back("Received:from y (" + host + " [" + address + "])"); break;
        case 3: lines.push_back(" by mail.example.test (" + host + " [" + address + "])"); break;
        case 4: lines.push_back("\t(" + address + ")"); break;
        case 5: lines.push_back("Received: by local; Tue, 3 Mar 2026"); break;
        default: lines.push_back("Subject: from (" + address + ")"); break;
      }
      // The prefix can turn one shape into another: "Received: " before the Subject line makes it
      // a relay header, and " from " makes a line a continuation.
      if (r() % 3 == 0) lines.back() = Pick(r, {"Received: ", " from ", "\tfrom (", ""}) + lines.back();
    }
    std::vector<std::string> listed;
    if (r() % 2 == 0) listed.push_back("7.2.0.192." + zones[r() % 2]);
    std::vector<std::string> asked;
    dm.ResolveBlocklistName = [&](const AnsiString& Name) {
      asked.push_back(Name);
      for (const std::string& l : listed)
        if (l == Name) return std::vector<TIPv4Address>{{127, 0, 0, 2}};
      return std::vector<TIPv4Address>();
    };
    TStringList headerLines;
    for (const std::string& line : lines) headerLines.Add(line);
    std::string code;
    const std::vector<std::string> expected = ModelQueries(lines, zones, listed, code);
    EXPECT_EQ(UTF8Encode(dm.CheckSenderIpAgainstBlocklists(headerLines)), code);
    // Order and repeats count: a relay that appears in two headers is expected to be asked twice.
    EXPECT_EQ(asked, expected);
  }
}

}  // namespace
