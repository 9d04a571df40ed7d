// Mail rules: the stored conditions and the rules file of an earlier
// version, both written by an independent writer (Python's struct), the
// import into EmailRules, and the evaluation's truth table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "MailTestSupport.h"
#include "datamodule/MailData.h"
#include "datamodule/uDM.h"
#include "engine/components/ZDRTable.h"
#include "platform/mime/IdMessage.h"
#include "platform/rtl/Exception.h"

namespace {

using mailtest::TMailDataModule;

// The fixtures, made once per process by the Python writer.
const std::string& FixtureFolder() {
  // The lambda runs at the first call only, and its result is kept, even a failure: an empty
  // string, which SetUp turns into a failed test.
  static const std::string folder = [] {
    const char* script = std::getenv("VX_MAIL_RULE_FIXTURES");
    const std::string out = TTestFolder("mailrules").Path() + "fixtures";
    const std::string command = std::string("python3 '") + (script ? script : "") + "' '" + out + "'";
    // The null test comes first, so no command is run when the variable is not set.
    if (script == nullptr || std::system(command.c_str()) != 0) return std::string();
    return out + "/";
  }();
  return folder;
}

// A name without a file reads as an empty string. Used as a rule's conditions, that would match
// every message, so a misspelt name shows up as an unexpected match.
AnsiString Fixture(const std::string& Name) {
  std::ifstream in(FixtureFolder() + Name, std::ios::binary);
  return AnsiString((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ConditionFile is the fixture's name without ".cond". The rule owns its copy of the bytes, and
// whatever is not set here keeps the defaults of TMailRule.
TMailRule RuleOf(const std::string& ConditionFile, Integer MatchAny, Integer Target) {
  TMailRule rule;
  rule.Active = true;
  rule.MatchAny = MatchAny;
  rule.PutInFolder = true;
  rule.TargetFolder = Target;
  rule.Conditions = std::make_unique<AnsiString>(Fixture(ConditionFile + ".cond"));
  return rule;
}

// M should be a new message, since the recipient, body line and header are added to what it
// already holds. The sender's address is the one the junk test below puts on its list.
void MakeMessage(TIdMessage& M, const WideString& Subject) {
  M.From.Name = u"Alice Example";
  M.From.Address = u"alice@example.test";
  M.Recipients.Add(u"Bob", u"bob@example.test");
  M.Subject = Subject;
  M.Body.Add("Hello there");
  M.Headers.Add("Subject: " + UTF8Encode(Subject));
}

// The test framework builds a new object for each test, so rules, settings and tables do not carry
// over from one test to the next.
class MailRulesTest : public ::testing::Test {
protected:
  // A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_FALSE(FixtureFolder().empty()) << "the Python fixture writer did not run";
    Inbox = Dm.GetTopFolderId(MailInboxFolderType);
    Sent = Dm.GetTopFolderId(MailSentFolderType);
    ASSERT_GT(Inbox, 0);
    ASSERT_GT(Sent, 0);
  }
  // The folder the rules give a message of that subject (kind 0, no
  // account).
  Integer FolderFor(const WideString& Subject, TMailRuleOutputs* Outputs = nullptr) {
    // Message and outputs are new at each call, so Outputs is replaced as a whole and nothing
    // remains from an earlier call.
    TIdMessage m;
    MakeMessage(m, Subject);
    TMailRuleOutputs out;
    const Integer folder = Dm.ApplyMailRules(0, m, u"Account", u"pop.example.test", out);
    if (Outputs != nullptr) *Outputs = out;
    return folder;
  }
  AnsiString RulesFile() const { return Dm.Folders().SystemFolder + "System/rules.vxb"; }
  // Overwriting is needed because a refused file stays in place, and the next fixture goes to the
  // same path.
  void PlaceRulesFile(const std::string& Fixture) {
    std::filesystem::create_directories(Dm.Folders().SystemFolder + "System");
    std::filesystem::copy_file(FixtureFolder() + Fixture, RulesFile(),
                               std::filesystem::copy_options::overwrite_existing);
  }

  // Mail must be declared before Dm, which is bound to its member during construction.
  TMailDataModule Mail;
  Tdm& Dm = Mail.Dm;
  Integer Inbox = 0;
  Integer Sent = 0;
};

TEST_F(MailRulesTest, TheConditionRecordsReadAsWritten) {
  const TMailRuleCondition c = TMailRuleCondition::FromBytes(Fixture("subject_contains_invoice.cond"));
  EXPECT_EQ(c.Field, 3);
  EXPECT_EQ(c.Operator, 0);
  EXPECT_EQ(c.Value, "invoice");
  EXPECT_EQ(c.ToBytes(), Fixture("subject_contains_invoice.cond")) << "written back byte for byte";
  // The record lacks bytes at its end, yet the value is read in full.
  const TMailRuleCondition cut = TMailRuleCondition::FromBytes(Fixture("cut_record.cond"));
  EXPECT_EQ(cut.Value, "invoice");
}

TEST_F(MailRulesTest, TheTruthTable) {
  // Condition names a fixture without its ending; Matches tells whether the rule's folder or the
  // inbox is expected.
  struct TCase {
    const char* Condition;
    Integer MatchAny;
    const char16_t* Subject;
    bool Matches;
  };
  // The pairs differ in one point each: "INVOICE 12" contains "invoice" but does not equal it, and
  // the same two conditions, one false and one true, fail with MatchAny 0 and hold with 1.
  const TCase cases[] = {
      {"subject_contains_invoice", 0, u"INVOICE 12", true},
      {"subject_equals_invoice", 0, u"INVOICE 12", false},
      {"subject_equals_invoice", 0, u"invoice", true},
      {"body_contains_empty", 0, u"anything", false},
      {"body_not_contains_empty", 0, u"anything", true},
      {"a_false_b_true", 0, u"Hello", false},
      {"a_false_b_true", 1, u"Hello", true},
      {"cut_record", 0, u"Your Invoice", true},
      {"unknown_field", 0, u"x", false},
      {"unknown_operator", 0, u"invoice", false},
      {"account_host_is", 0, u"whatever", true},
      {"umlaut_subject", 0, u"\u00dcBER alles", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Condition) + " " + std::to_string(c.MatchAny));
    Dm.MailRules.clear();
    Dm.MailRules.push_back(RuleOf(c.Condition, c.MatchAny, Sent));
    // The rule's target is Sent because a message without a match goes to the inbox; with Inbox as
    // target the two results would look alike.
    EXPECT_EQ(FolderFor(c.Subject), c.Matches ? Sent : Inbox);
  }
}

TEST_F(MailRulesTest, TheFirstMatchingRuleWinsAndAGoneFolderGivesTheDefault) {
  const Integer junk = Dm.GetTopFolderId(MailJunkFolderType);
  // This rule would match any message and, its folder being absent, give the inbox. The Sent
  // expected below shows that it was passed over.
  Dm.MailRules.push_back(RuleOf("body_not_contains_empty", 0, 987654));
  Dm.MailRules.back().Active = false;  // skipped
  Dm.MailRules.push_back(RuleOf("subject_contains_invoice", 0, Sent));
  Dm.MailRules.back().SetFlag = true;
  Dm.MailRules.back().FlagId = 4;
  Dm.MailRules.back().Colour = 255;
  Dm.MailRules.back().ShowInAlert = true;
  // This rule matches "Invoice 7" as well, so only its place after the invoice rule keeps that
  // message out of junk.
  Dm.MailRules.push_back(RuleOf("body_not_contains_empty", 0, junk));
  TMailRuleOutputs out;
  EXPECT_EQ(FolderFor(u"Invoice 7", &out), Sent);
  EXPECT_TRUE(out.PutInFolder);
  EXPECT_EQ(out.Folder, Sent);
  EXPECT_TRUE(out.SetFlag);
  EXPECT_EQ(out.FlagId, 4);
  EXPECT_EQ(out.Colour, 255);
  EXPECT_TRUE(out.ShowInAlert);
  EXPECT_EQ(FolderFor(u"Other"), junk) << "the next matching rule";
  // A rule whose folder was deleted files into the default folder.
  Dm.MailRules.clear();
  Dm.MailRules.push_back(RuleOf("subject_contains_invoice", 0, 987654));
  EXPECT_EQ(FolderFor(u"invoice", &out), Inbox);
  // The outputs carry the folder really used, not the rule's 987654.
  EXPECT_EQ(out.Folder, Inbox);
  // A rule without a stream is skipped; an empty stream matches.
  Dm.MailRules.clear();
  // A rule made this way has null Conditions, which is different from the empty stream it gets
  // below.
  Dm.MailRules.emplace_back();
  Dm.MailRules.back().Active = true;
  Dm.MailRules.back().TargetFolder = Sent;
  EXPECT_EQ(FolderFor(u"x"), Inbox);
  Dm.MailRules.back().Conditions = std::make_unique<AnsiString>();
  EXPECT_EQ(FolderFor(u"x"), Sent);
}

TEST_F(MailRulesTest, NoRulesGiveTheInboxAndNoJunkTests) {
  // Both junk tests are given something to find: the block list check is on, and the message's own
  // sender is on the sender list. Without rules the message still goes to the inbox.
  Dm.Settings.CheckReceivedMailAgainstDNSBL = true;
  Dm.ReplaceSenderList(true, {u"alice@example.test"});
  Integer queries = 0;
  Dm.ResolveBlocklistName = [&](const AnsiString&) {
    ++queries;
    return std::vector<TIPv4Address>{{127, 0, 0, 2}};
  };
  TMailRuleOutputs out;
  EXPECT_EQ(FolderFor(u"x", &out), Inbox);
  EXPECT_TRUE(out.PutInFolder);
  // -1 means that no flag was chosen.
  EXPECT_EQ(out.FlagId, -1);
  EXPECT_EQ(queries, 0);
  // Kind 2 keeps its given folder.
  TIdMessage m;
  MakeMessage(m, u"feed item");
  out = TMailRuleOutputs();
  // For kind 2 Folder is an input as well: it names the folder to keep when no rule decides.
  out.Folder = Sent;
  EXPECT_EQ(Dm.ApplyMailRules(2, m, u"", u"", out), Sent);
  Dm.MailRules.push_back(RuleOf("subject_contains_invoice", 0, Inbox));
  // Set again because the call before writes to the same outputs.
  out.Folder = Sent;
  EXPECT_EQ(Dm.ApplyMailRules(2, m, u"", u"", out), Sent) << "no rule matched: the given folder";
}

TEST_F(MailRulesTest, ARulesFileImportsOnceIntoTheTable) {
  PlaceRulesFile("two_rules.vxb");
  Dm.LoadMailRules();
  ASSERT_EQ(Dm.MailRules.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(RulesFile())) << "deleted after the save";
  EXPECT_EQ(Dm.MailRules[0].Name, WideString(64, u'N')) << "a 70-character name loads as 64";
  EXPECT_EQ(Dm.MailRules[0].id, 11);
  EXPECT_TRUE(Dm.MailRules[0].Active);
  EXPECT_EQ(Dm.MailRules[0].Colour, 255);
  EXPECT_TRUE(Dm.MailRules[0].SetFlag);
  EXPECT_EQ(Dm.MailRules[0].FlagId, 3);
  EXPECT_FALSE(Dm.MailRules[1].Active);
  EXPECT_EQ(Dm.MailRules[1].MatchAny, 1);
  EXPECT_EQ(Dm.MailRules[1].Conditions->size(), 320u);
  // RuleOrder is the rule's position from 0, so "Second" has 1 and the only active rule has 0.
  EXPECT_EQ(Mail.Count(u"EmailRules"), 2);
  EXPECT_EQ(Mail.Number(u"SELECT RuleOrder AS N FROM EmailRules WHERE Name = 'Second';"), 1);
  EXPECT_EQ(Mail.Number(u"SELECT RuleOrder AS N FROM EmailRules WHERE Active = TRUE;"), 0);
  EXPECT_EQ(Mail.Number(u"SELECT SpeakIndex AS N FROM EmailRules WHERE RuleOrder = 0;"), 255);
  // Loaded again, from the table now, with the same conditions.
  Dm.LoadMailRules();
  // The file is gone by now, so these rules can only come from the table; the size would be 4 if
  // loading added to the list instead of replacing it.
  ASSERT_EQ(Dm.MailRules.size(), 2u);
  EXPECT_EQ(Dm.MailRules[0].Name, WideString(64, u'N'));
  EXPECT_EQ(*Dm.MailRules[0].Conditions, Fixture("subject_contains_invoice.cond"));
  EXPECT_EQ(Dm.MailRules[1].Conditions->size(), 320u);
}

TEST_F(MailRulesTest, ABadRulesFileStaysAndImportsNothing) {
  // Each fixture must leave all three as they were: the list empty, the file in place and the
  // table without rows.
  for (const char* fixture : {"one_blank.vxb", "short.vxb", "cut_inside.vxb"}) {
    SCOPED_TRACE(fixture);
    PlaceRulesFile(fixture);
    Dm.LoadMailRules();
    EXPECT_TRUE(Dm.MailRules.empty());
    EXPECT_TRUE(std::filesystem::exists(RulesFile())) << "the file stays";
    EXPECT_EQ(Mail.Count(u"EmailRules"), 0);
  }
}

TEST_F(MailRulesTest, AFailedSaveKeepsTheRulesAndTheFile) {
  Dm.MailRules.push_back(RuleOf("subject_contains_invoice", 0, Sent));
  Dm.MailRules[0].Name = u"kept";
  ASSERT_TRUE(Dm.SaveMailRules());
  ASSERT_EQ(Mail.Count(u"EmailRules"), 1);
  // The second row of the import's save fails: the save rolls back whole,
  // so the rule already in the table stays, and so does the file.
  PlaceRulesFile("two_rules.vxb");
  Integer posts = 0;
  // The hook lets the first row through and throws at the second, so the save fails with one row
  // already posted.
  Dm.Table("EmailRules").EngineTable()->BeforePost = [&](TDataSet*) {
    if (++posts == 2) throw Exception("the disk is full");
  };
  // The exception must not leave LoadMailRules, or the test would end here.
  Dm.LoadMailRules();
  // The hook refers to the local posts and is removed before the next load, which has to succeed.
  Dm.Table("EmailRules").EngineTable()->BeforePost = nullptr;
  EXPECT_EQ(posts, 2);
  EXPECT_TRUE(std::filesystem::exists(RulesFile())) << "kept for the next try";
  EXPECT_EQ(Mail.Count(u"EmailRules"), 1);
  EXPECT_EQ(Mail.Value(u"SELECT Name FROM EmailRules;"), u"kept");
  // The next load imports it.
  Dm.LoadMailRules();
  EXPECT_FALSE(std::filesystem::exists(RulesFile()));
  // Two rows, not three: a successful import replaces the rule "kept" that was in the table.
  EXPECT_EQ(Mail.Count(u"EmailRules"), 2);
}

}  // namespace
