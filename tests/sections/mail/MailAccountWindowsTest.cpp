// The account list, the account details window and the rules editor on one
// database for the whole suite; each case empties the accounts and the
// rules first. The end-to-end case closes and reopens the database, the
// program case starts the built program on the two commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MailTestSupport.h"
#include "controls/MFEdit.h"
#include "controls/plixRegistry.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/MailData.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "platform/vcl/WinApi.h"
#include "sections/mail/uMailAccDetailsForm.h"
#include "sections/mail/uMailAccountsForm.h"
#include "sections/mail/uMailRulesForm.h"
#include "shell/ShellCommandWindows.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace mailacc_test {

namespace fs = std::filesystem;

std::string U8(const WideString& Text) { return UTF8Encode(Text); }
WideString W(const std::string& Text) { return UTF8Decode(Text); }
// For ids that are joined into SQL text.
WideString N(Int64 Value) { return W(std::to_string(Value)); }

// The path for a screenshot, in the folder VX_SCREENSHOTS names or else in a subfolder of the
// system's temporary one. The folder is created here, so callers can write to the path at once.
std::string AccShot(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const fs::path out = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "mail-screenshots";
  fs::create_directories(out);
  return (out / Name).string();
}

// The middle of a cell, for aiming mouse clicks: a cell from 10 to 30 gives 20. The node must
// exist, so callers look it up and check it first.
TPoint CellCentre(TBaseVirtualTree* Tree, TVirtualNode* Node, TColumnIndex Column) {
  const TRect r = Tree->GetDisplayRect(Node, Column);
  return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

// A rule made through the window: a new rule, its first condition's kind,
// operator and value through the cell editors, then saved.
// The open drop-down cell editor set to entry Index with the change event
// a pick in its list sends.
void PickInCombo(TMFComboEdit* Combo, Integer Index) {
  // The index is set before the event goes out, so that a handler reading the combo finds the new
  // entry.
  Combo->SetItemIndex(Index);
  if (Combo->OnChange) Combo->OnChange(Combo);
}

// The open text cell editor given Text as typed.
void TypeInCell(TMFEdit* Edit, const WideString& Text) {
  Edit->SetText(Text);
  if (Edit->OnChange) Edit->OnChange(Edit);
}

// Starts from a window in viewing mode with no mail check running. Column 1 of a condition is its
// field, 2 its operator and 3 its value, and each cell editor is closed before the next one opens.
// A failed ASSERT leaves only this helper, not the calling test, so the caller's own checks have
// to notice that the rule is missing.
void AddRuleThroughWindow(TMailRulesForm& Form, const WideString& Name, Integer Field, Integer Operator,
                    const WideString& Value) {
  Form.tbiAddRule->Click();
  ASSERT_TRUE(Form.vstConditions->IsEditing());
  PickInCombo(Form.CellCombo, Field);
  Form.vstConditions->EndEditNode();
  // The new condition keeps the focus after its first editor closes, so the focused node is the
  // row whose other two cells are filled in next.
  TVirtualNode* node = Form.vstConditions->FocusedNode();
  ASSERT_TRUE(Form.vstConditions->EditNode(node, 2));
  // CellCombo serves both columns with different lists, eight fields or four operators, so an
  // index has a meaning only while the right cell is being edited.
  PickInCombo(Form.CellCombo, Operator);
  Form.vstConditions->EndEditNode();
  ASSERT_TRUE(Form.vstConditions->EditNode(node, 3));
  TypeInCell(Form.CellEdit, Value);
  Form.vstConditions->EndEditNode();
  // The name replaces the suggested one, and it has to be there before saving because a rule
  // without a name is refused.
  Form.edName->SetText(Name);
  Form.tbiSaveRule->Click();
}

class MailAccountWindows : public ::testing::Test {
protected:
  // Opening the database once per suite saves time but means that cases share it. MailRulesWindow
  // inherits this pair of functions, so its suite makes and deletes a data module of its own.
  static void SetUpTestSuite() { Mail = new mailtest::TMailDataModule(); }
  static void TearDownTestSuite() {
    delete Mail;
    Mail = nullptr;
  }
  void SetUp() override {
    VclTest::Begin();
    // The global dm points at the suite's data module only while a case runs. Forms are locals of
    // the test body and are gone before TearDown clears it.
    dm = &Dm();
    // Windows belongs to the fixture object, which lives for one case, while the data module lives
    // for the whole suite. TearDown therefore has to take this pointer back.
    Dm().CommandWindows = &Windows;
    Dm().MailReceiving = false;
    Dialogs().Answers.clear();
    Dialogs().Questions.clear();
    Dialogs().Messages.clear();
    Exec(u"DELETE FROM EmailAccounts;");
    // The rules live both in memory and in the EmailRules table. Saving the emptied list clears
    // the table as well, so neither side carries rules over. Folders and flag markers are not
    // reset here, and cases that touch them must allow for leftovers.
    Dm().MailRules.clear();
    Dm().SaveMailRules();
    // The add command looks at the clipboard for a feed address, so a text left by an earlier case
    // would change its presets.
    Clipboard()->SetAsText(u"");
  }
  void TearDown() override {
    // Some cases end with the flag still set, and a set flag blocks the editing commands of the
    // next case.
    Dm().MailReceiving = false;
    Dm().CommandWindows = nullptr;
    dm = nullptr;
    VclTest::End();
  }
  static Tdm& Dm() { return Mail->Dm; }
  static TScriptedDialogs& Dialogs() { return Mail->Under.Dialogs; }
  static void Exec(const WideString& Sql) {
    TPlixDBQuery query(&Dm().VxOrg());
    query.SetDatabaseName(Dm().VxOrg().DatabaseName());
    query.GetSQL().SetText(Sql);
    query.ExecSQL();
  }
  // An account stored with its statistics; its id.
  static Integer Store(TMailAccItemData A) {
    // The account comes in by value, so the id is set on the copy only and callers must keep the
    // returned one. The update after the insert writes the statistics, such as the time of the
    // last check.
    A.id = Mail->Insert(A);
    EXPECT_GE(A.id, 0);
    EXPECT_TRUE(Dm().UpdateMailAccount(A));
    return A.id;
  }
  // Reads one column straight from the table, so that a check does not rely on what a window
  // shows. Booleans come back as 1 or 0 and a missing row as -1. Other texts go through std::stoi,
  // which throws if they hold no number, so ask only for numeric or boolean columns.
  static Integer Column(Integer Id, const char* Name) {
    TPlixDBQuery query(&Dm().VxOrg());
    query.SetDatabaseName(Dm().VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT " + W(Name) + u" FROM EmailAccounts WHERE id = " + N(Id) + u";");
    query.Open();
    query.First();
    if (query.GetEof()) return -1;
    const WideString text = query.GetFieldText(0);
    return text == u"True" || text == u"true" ? 1 : text == u"False" || text == u"false" ? 0 : std::stoi(U8(text));
  }
  // Looks through groups and accounts alike, since both keep their name in column 2, and gives the
  // first match or null. Cases therefore use names that differ from each other and from the group
  // captions.
  static TVirtualNode* NodeNamed(TVirtualStringTree* Tree, const WideString& Name) {
    for (TVirtualNode* n = Tree->GetFirst(); n != nullptr; n = Tree->GetNext(n))
      if (Tree->Text(n, 2) == Name) return n;
    return nullptr;
  }
  // The column texts of the direct children of Parent, in display order; null stands for the top
  // level. The walk covers the whole tree and keeps a node only if its parent matches, so accounts
  // do not mix with their groups.
  static std::vector<WideString> Level(TVirtualStringTree* Tree, TVirtualNode* Parent, TColumnIndex Column) {
    std::vector<WideString> texts;
    TVirtualNode* parent = Parent == nullptr ? Tree->RootNode() : Parent;
    for (TVirtualNode* n = Tree->GetFirst(); n != nullptr; n = Tree->GetNext(n))
      if (n->Parent() == parent) texts.push_back(Tree->Text(n, Column));
    return texts;
  }
  // The details window the next modal shows, worked by Fill, then saved.
  static void AnswerDetails(std::function<void(TMailAccDetailsForm&)> Fill) {
    // Call this before the click that opens the window: the handler is only queued here and runs
    // once the modal window is up. Fill is moved into it because it must outlive this call.
    VclTest::AnswerModal([Fill = std::move(Fill)](TCustomForm* Form) {
      auto* details = dynamic_cast<TMailAccDetailsForm*>(Form);
      ASSERT_NE(details, nullptr);
      Fill(*details);
      details->plixButton1Click();
    });
  }

  static mailtest::TMailDataModule* Mail;
  TShellCommandWindows Windows;
};
mailtest::TMailDataModule* MailAccountWindows::Mail = nullptr;

// A fixed present, so that texts such as "3 mins ago" do not depend on when the test runs.
// Date-times count in days, which is why seconds are divided by 86400.
TDateTime AccNow() { return EncodeDate(2025, 6, 1) + EncodeTime(12, 0, 0, 0); }

// ---- the accounts list ----------------------------------------------------------------

TEST_F(MailAccountWindows, ListGroupsKindsShowsColumnsIconsAndSorts) {
  // The second argument is the account's kind: 0 POP3, 1 IMAP, 2 data feed, 3 grid. The record
  // keeps it in AccountOrder, which despite its name says nothing about position.
  TMailAccItemData pop = Mail->Account(u"Bravo", 0, u"pop.example.test");
  pop.FromAddress = u"zed@example.test";
  pop.Active = false;
  pop.LastRecd = AccNow() - 125.0 / 86400;
  Store(pop);
  TMailAccItemData imap = Mail->Account(u"alpha", 1, u"imap.example.test");
  imap.FromAddress = u"amy@example.test";
  imap.ActiveSend = false;
  imap.LastRecd = AccNow() - 1.0;
  Store(imap);
  TMailAccItemData pop2 = Mail->Account(u"Charlie", 0, u"pop2.example.test");
  pop2.FromAddress = u"Bob@example.test";
  Store(pop2);
  TMailAccItemData feed = Mail->Account(u"News", 2, u"http://feeds.example.test/rss");
  feed.FromAddress = u"reference";
  Store(feed);
  Store(Mail->Account(u"Grid", 3, u"grid.example.test"));

  TMailAccountsForm form(nullptr);
  // Making the form already fills its list, so the list is loaded again once the fixed clock is in
  // place.
  form.Clock = [] { return AccNow(); };
  form.LoadAccounts();
  form.Show();
  TVirtualStringTree* tree = form.vstAcc;
  // One group per kind, sorted by name like the accounts below them.
  EXPECT_EQ(Level(tree, nullptr, 2), (std::vector<WideString>{u"IMAP E-mail Accounts", u"POP3 E-mail Accounts",
                                                               u"Virtual World Grid Accounts", u"XML Data Feeds"}));
  TVirtualNode* popGroup = NodeNamed(tree, u"POP3 E-mail Accounts");
  ASSERT_NE(popGroup, nullptr);
  // A group row carries id -1, which sets it apart from a stored account, and holds its kind in
  // AccountOrder, here 0 for POP3.
  EXPECT_EQ(tree->GetNodeRecord<TMailAccRow>(popGroup)->Data.id, -1);
  EXPECT_EQ(tree->GetNodeRecord<TMailAccRow>(popGroup)->Data.AccountOrder, 0);
  EXPECT_EQ(Level(tree, popGroup, 2), (std::vector<WideString>{u"Bravo", u"Charlie"}));
  // The hidden columns and the visible ones.
  const std::vector<bool> shown = {true, true, true, true, false, false, false, false, false, true};
  // Columns 4 to 8 are hidden but still answer their texts, as the checks on column 4 below show.
  for (Integer c = 0; c < 10; ++c) EXPECT_EQ(tree->Header()->Columns()->Items(c)->IsVisible(), shown[c]) << c;
  EXPECT_EQ(tree->Header()->Columns()->Items(9)->Width(), 170);

  TVirtualNode* bravo = NodeNamed(tree, u"Bravo");
  TVirtualNode* alpha = NodeNamed(tree, u"alpha");
  TVirtualNode* news = NodeNamed(tree, u"News");
  TVirtualNode* grid = NodeNamed(tree, u"Grid");
  ASSERT_TRUE(bravo && alpha && news && grid);
  const std::string shortText = DateTimeToShortText(pop.LastRecd);
  // 125 seconds: 2 whole minutes, plus one.
  EXPECT_EQ(U8(tree->Text(bravo, 9)), shortText + " (3 mins ago)");
  // One day is 1440 whole minutes, and the added one makes 1441.
  EXPECT_EQ(U8(tree->Text(alpha, 9)), DateTimeToShortText(imap.LastRecd) + " (1441 mins ago)");
  // An account that was never checked has an empty cell here, whereas the details panel says
  // "Never".
  EXPECT_EQ(U8(tree->Text(news, 9)), "");
  EXPECT_EQ(U8(tree->Text(bravo, 3)), "zed@example.test");
  // For a feed the address column shows its URL and not the stored FromAddress, which was set to
  // "reference".
  EXPECT_EQ(U8(tree->Text(news, 3)), "http://feeds.example.test/rss");
  EXPECT_EQ(U8(tree->Text(news, 4)), "Feed");
  EXPECT_EQ(U8(tree->Text(alpha, 4)), "IMAP");
  EXPECT_EQ(U8(tree->Text(bravo, 0)), "");
  // Check icons: receive on every account, send only for the two mail kinds.
  EXPECT_EQ(tree->GetImageIndex(bravo, ikNormal, 0), 229);
  EXPECT_EQ(tree->GetImageIndex(bravo, ikNormal, 1), 496);
  EXPECT_EQ(tree->GetImageIndex(alpha, ikNormal, 0), 496);
  EXPECT_EQ(tree->GetImageIndex(alpha, ikNormal, 1), 229);
  EXPECT_EQ(tree->GetImageIndex(news, ikNormal, 0), 496);
  EXPECT_EQ(tree->GetImageIndex(news, ikNormal, 1), -1);
  EXPECT_EQ(tree->GetImageIndex(grid, ikNormal, 1), -1);
  EXPECT_EQ(tree->GetImageIndex(popGroup, ikNormal, 0), -1);
  // The state image beside the name tells the kinds apart: 52 for a feed, 45 for IMAP and 26 for
  // POP3.
  EXPECT_EQ(tree->GetImageIndex(news, ikState, 2), 52);
  EXPECT_EQ(tree->GetImageIndex(alpha, ikState, 2), 45);
  EXPECT_EQ(tree->GetImageIndex(bravo, ikState, 2), 26);

  // Sorting: a second click on the sort column reverses it; address and
  // last check sort too; the inclusion columns leave the order.
  form.vstAccHeaderClick(2);
  EXPECT_EQ(Level(tree, popGroup, 2), (std::vector<WideString>{u"Charlie", u"Bravo"}));
  form.vstAccHeaderClick(3);
  EXPECT_EQ(Level(tree, popGroup, 3), (std::vector<WideString>{u"Bob@example.test", u"zed@example.test"}));
  form.vstAccHeaderClick(3);
  EXPECT_EQ(Level(tree, popGroup, 3), (std::vector<WideString>{u"zed@example.test", u"Bob@example.test"}));
  form.vstAccHeaderClick(9);
  // Charlie has no last check and so comes before Bravo, which was checked two minutes ago.
  EXPECT_EQ(Level(tree, popGroup, 2), (std::vector<WideString>{u"Charlie", u"Bravo"}));
  form.vstAccHeaderClick(0);
  EXPECT_EQ(tree->Header()->SortColumn(), 9);

  // The details of the focused account; a group row leaves them.
  tree->SetFocusedNode(bravo);
  EXPECT_EQ(U8(form.edAccName->Text()), "Bravo");
  EXPECT_EQ(U8(form.edPOP3Host->Text()), "pop.example.test");
  EXPECT_EQ(U8(form.lbRecdLast->Caption()), shortText);
  EXPECT_EQ(U8(form.lbSentLast->Caption()), "Never");
  EXPECT_EQ(U8(form.lbSentBytes->Caption()), FormatByteSize(0));
  EXPECT_TRUE(form.btnEdit->Enabled());
  // A group is no account, so there is nothing to edit or delete while it has the focus.
  tree->SetFocusedNode(popGroup);
  EXPECT_FALSE(form.btnEdit->Enabled());
  EXPECT_FALSE(form.btnDelete->Enabled());
  EXPECT_FALSE(form.btnMoveUp->Visible());
  form.Hide();
}

TEST_F(MailAccountWindows, InclusionTogglesStoreAtOnceButNotWhileChecking) {
  const Integer id = Store(Mail->Account(u"Toggle", 0, u"pop.example.test"));
  TMailAccountsForm form(nullptr);
  form.Show();
  TVirtualNode* node = NodeNamed(form.vstAcc, u"Toggle");
  ASSERT_NE(node, nullptr);
  TPoint receive = CellCentre(form.vstAcc, node, 0), send = CellCentre(form.vstAcc, node, 1);
  // The account starts with both inclusions on. Each click must change one column in the table and
  // leave the other alone, without any save command in between.
  VclTest::Click(form.vstAcc, receive.X, receive.Y);
  EXPECT_EQ(Column(id, "Active"), 0);
  EXPECT_EQ(Column(id, "ActiveSend"), 1);
  VclTest::Click(form.vstAcc, send.X, send.Y);
  EXPECT_EQ(Column(id, "ActiveSend"), 0);
  EXPECT_EQ(form.vstAcc->GetImageIndex(node, ikNormal, 1), 229);
  // While a check runs nothing changes, and add, edit and delete are off.
  Dm().MailReceiving = true;
  // A toggle that still worked would set Active back to 1, so the 0 below shows that the click was
  // ignored.
  VclTest::Click(form.vstAcc, receive.X, receive.Y);
  EXPECT_EQ(Column(id, "Active"), 0);
  form.vstAcc->SetFocusedNode(node);
  // No answer is queued for a modal window, so an opened details window would raise this count.
  const Integer before = VclTest::UnansweredModals();
  form.btnAdd->Click();
  form.btnEdit->Click();
  // The queued answer is the one that deletes. If the question were asked after all, the account
  // would go and the count below would show it.
  Dialogs().Answers = {mrFirstButton};
  form.btnDelete->Click();
  EXPECT_EQ(VclTest::UnansweredModals(), before);
  EXPECT_TRUE(Dialogs().Questions.empty());
  EXPECT_EQ(Mail->Count(u"EmailAccounts"), 1);
  form.UpdateCommands();
  EXPECT_FALSE(form.btnAdd->Enabled());
  form.Hide();
}

TEST_F(MailAccountWindows, AddPresetsFromClipboardAndInsertsAtTheTop) {
  Store(Mail->Account(u"One", 0, u"a.example.test"));
  Store(Mail->Account(u"Two", 1, u"b.example.test"));
  Store(Mail->Account(u"Three", 3, u"c.example.test"));
  TMailAccountsForm form(nullptr);
  form.Show();
  // With three accounts stored the suggested name is "New Account 4". An http address on the
  // clipboard is trimmed and turns the new account into a feed named after its host, while an
  // https one is left alone and gives the ordinary POP3 presets.
  const struct {
    const char16_t* Clip;
    const char* Name;
    Integer Kind;
    const char* Host;
  } cases[] = {{u"", "New Account 4", 0, ""},
               {u"  http://example.test/feed.xml ", "example.test", 2, "http://example.test/feed.xml"},
               {u"https://example.test/feed.xml", "New Account 4", 0, ""}};
  for (const auto& c : cases) {
    Clipboard()->SetAsText(c.Clip);
    VclTest::AnswerModal([&](TCustomForm* Form) {
      auto* details = dynamic_cast<TMailAccDetailsForm*>(Form);
      ASSERT_NE(details, nullptr);
      EXPECT_EQ(U8(details->edName->Text()), c.Name) << U8(c.Clip);
      EXPECT_EQ(details->Kind(), c.Kind) << U8(c.Clip);
      EXPECT_EQ(U8(details->edRecvHost->Text()), c.Host);
      if (c.Kind == 0) {
        EXPECT_EQ(U8(details->edSMTPPort->Text()), "25");
        EXPECT_EQ(U8(details->edPOP3Port->Text()), "110");
        EXPECT_TRUE(details->cbLeaveOnServer->Checked());
      }
      // Cancelled: nothing stored.
      details->SetModalResult(mrCancel);
    });
    form.btnAdd->Click();
  }
  EXPECT_EQ(Mail->Count(u"EmailAccounts"), 3);

  // OK stores the feed under the current mail folder with its own folder.
  Dm().DatabaseState.LastMailFolderId = Dm().GetTopFolderId(MailInboxFolderType);
  Clipboard()->SetAsText(u"http://example.test/feed.xml");
  AnswerDetails([](TMailAccDetailsForm& D) { D.edName->SetText(u"Example feed"); });
  form.btnAdd->Click();
  TMailAccItemData* added = form.FocusedAccount();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(U8(added->Name), "Example feed");
  // The new row hangs directly under the root, not in the group of its kind, and it has both focus
  // and selection.
  EXPECT_EQ(form.vstAcc->FocusedNode()->Parent(), form.vstAcc->RootNode());
  EXPECT_TRUE(form.vstAcc->Selected(form.vstAcc->FocusedNode()));
  EXPECT_EQ(Column(added->id, "AccountOrder"), 2);
  EXPECT_GT(added->FolderId, 0);
  EXPECT_EQ(Column(added->id, "FolderId"), added->FolderId);
  // Counted by id and parent, not in total, because folders made by other cases may still be in
  // the table.
  EXPECT_EQ(Mail->Count(u"Folders", u"id = " + N(added->FolderId) + u" AND ParentId = " +
                                        N(Dm().GetTopFolderId(MailInboxFolderType))),
            1);
  EXPECT_EQ(U8(form.edAccName->Text()), "Example feed");
  form.Hide();
}

TEST_F(MailAccountWindows, DetailsMapTheRecordBothWays) {
  // Receiving security is stored as 0 or 1, sending security as 0, 1 for SSL or 5 for TLS. The two
  // sending boxes share one stored value, and TLS wins when both are ticked: the last row gives 5,
  // and the SSL box comes back empty. That is why the boxes are checked against SmtpType and not
  // against what was ticked.
  const struct {
    bool RecvSsl, SendSsl, SendTls;
    Integer Pop3Type, SmtpType;
  } rows[] = {{false, false, false, 0, 0}, {true, false, false, 1, 0}, {false, true, false, 0, 1},
              {false, false, true, 0, 5},  {true, true, true, 1, 5}};
  for (const auto& row : rows) {
    TMailAccDetailsForm details(nullptr);
    details.edSendHost->SetText(u"smtp.example.test");
    details.edRecvHost->SetText(u"pop.example.test");
    details.cbPOP3UsesSSL->SetChecked(row.RecvSsl);
    details.cbSMTPUsesSSL->SetChecked(row.SendSsl);
    details.cbSMTPUsesTLS->SetChecked(row.SendTls);
    TMailAccItemData a;
    details.StoreAccount(a);
    EXPECT_EQ(a.POP3SSLType, row.Pop3Type);
    EXPECT_EQ(a.SMTPSSLType, row.SmtpType);
    // A second window reads the record back, so no box can look right merely because it was never
    // changed.
    TMailAccDetailsForm shown(nullptr);
    shown.LoadAccount(a);
    EXPECT_EQ(shown.cbPOP3UsesSSL->Checked(), row.RecvSsl);
    EXPECT_EQ(shown.cbSMTPUsesSSL->Checked(), row.SmtpType == 1);
    EXPECT_EQ(shown.cbSMTPUsesTLS->Checked(), row.SmtpType == 5);
  }
  // Kinds, flags, ports (a text that is no number reads as 0).
  TMailAccDetailsForm details(nullptr);
  details.SetKind(1);
  details.edName->SetText(u"Mapped");
  details.edSendHost->SetText(u"smtp.example.test");
  details.edSMTPPort->SetText(u"x25");
  details.edPOP3Port->SetText(u"143");
  details.cbLeaveOnServer->SetChecked(false);
  details.cbCanSend->SetChecked(false);
  details.edRecvHost->SetText(u"imap.example.test");
  details.edPOP3Password->SetText(u"secret");
  TMailAccItemData a;
  details.StoreAccount(a);
  // The window's kind ends up in AccountOrder, 1 for IMAP.
  EXPECT_EQ(a.AccountOrder, 1);
  EXPECT_EQ(a.SMTPport, 0);
  EXPECT_EQ(a.POP3port, 143);
  EXPECT_FALSE(a.KeepOnServer);
  // Sending was unticked and checking was left ticked, which shows that each box reaches its own
  // flag.
  EXPECT_FALSE(a.ActiveSend);
  EXPECT_TRUE(a.Active);
  EXPECT_EQ(U8(a.POP3password), "secret");
  // The masked password never reaches the clipboard.
  EXPECT_EQ(details.edPOP3Password->PasswordChar(), u'*');
  EXPECT_EQ(details.edSMTPPassword->PasswordChar(), u'*');
  details.Show();
  // A known text goes in first, so that both a copied password and an emptied clipboard would be
  // noticed. Focus and selection give the two keys something to take.
  Clipboard()->SetAsText(u"before");
  details.edPOP3Password->SetFocus();
  details.edPOP3Password->SelectAll();
  VclTest::Key(details.edPOP3Password, 'C', {ssCtrl});
  VclTest::Key(details.edPOP3Password, 'X', {ssCtrl});
  EXPECT_EQ(U8(Clipboard()->AsText()), "before");
  details.Hide();
}

TEST_F(MailAccountWindows, EditStoresTheWindowsValuesAndResetsAuthentication) {
  TMailAccItemData a = Mail->Account(u"Editable", 0, u"pop.example.test");
  // The window is not asked to change any of these values. The texts must come through the edit
  // untouched, while the two authentication types, set here to 3 and 2, must return to 0.
  a.FromName = u"Ann";
  a.ReplyTo = u"reply@example.test";
  a.Organisation = u"Org";
  a.CC = u"cc@example.test";
  a.BCC = u"bcc@example.test";
  a.POP3AuthenticationType = 3;
  a.SMTPAuthenticationType = 2;
  const Integer id = Store(a);
  TMailAccountsForm form(nullptr);
  form.Show();
  form.vstAcc->SetFocusedNode(NodeNamed(form.vstAcc, u"Editable"));
  AnswerDetails([](TMailAccDetailsForm& D) {
    EXPECT_EQ(U8(D.edName->Text()), "Editable");
    D.edName->SetText(u"Edited");
    D.cbSMTPUsesTLS->SetChecked(true);
    D.SetKind(1);
  });
  // The double click aims at the name column, because clicks on columns 0 and 1 toggle the
  // inclusions.
  const TPoint p = CellCentre(form.vstAcc, form.vstAcc->FocusedNode(), 2);
  VclTest::DoubleClick(form.vstAcc, p.X, p.Y);
  EXPECT_EQ(Mail->Value(u"SELECT Name FROM EmailAccounts WHERE id = " + N(id) + u";"), u"Edited");
  // 5 is the stored form of the TLS box ticked above.
  EXPECT_EQ(Column(id, "SMTPSSLType"), 5);
  EXPECT_EQ(Column(id, "AccountOrder"), 1);
  EXPECT_EQ(Column(id, "POP3AuthenticationType"), 0);
  EXPECT_EQ(Column(id, "SMTPAuthenticationType"), 0);
  TMailAccItemData stored;
  TPlixDBQuery query(&Dm().VxOrg());
  query.SetDatabaseName(Dm().VxOrg().DatabaseName());
  query.GetSQL().SetText(u"SELECT * FROM EmailAccounts WHERE id = " + N(id) + u";");
  query.Open();
  Dm().ReadMailAccount(query, stored);
  EXPECT_EQ(U8(stored.FromName), "Ann");
  EXPECT_EQ(U8(stored.ReplyTo), "reply@example.test");
  EXPECT_EQ(U8(stored.Organisation), "Org");
  EXPECT_EQ(U8(stored.CC), "cc@example.test");
  EXPECT_EQ(U8(stored.BCC), "bcc@example.test");
  EXPECT_EQ(U8(form.edAccName->Text()), "Edited");
  form.Hide();
}

TEST_F(MailAccountWindows, DetailsLayoutByKindEnablingAndThePreset) {
  TMailAccDetailsForm details(nullptr);
  EXPECT_EQ(details.ClientWidth(), 601);
  EXPECT_EQ(details.ClientHeight(), 398);
  // A feed has no sending side, so the receiving box takes over its room and grows from 288 to
  // 585, and the URL check button appears. The same controls serve all three kinds, so captions
  // and visibility have to be right after every change of kind.
  const struct {
    Integer Kind;
    Integer Width;
    const char* Host;
    const char* Address;
  } kinds[] = {{0, 288, "POP3 Server Host Address", "Default Mail Address"},
               {1, 288, "IMAP Server Host Address", "Default Mail Address"},
               {2, 585, "Data Feed URL", "Reference"}};
  for (const auto& k : kinds) {
    details.SetKind(k.Kind);
    EXPECT_EQ(details.gbReceiving->Width(), k.Width);
    EXPECT_EQ(U8(details.lbRecvHost->Caption()), k.Host);
    EXPECT_EQ(U8(details.lbMailAddress->Caption()), k.Address);
    EXPECT_EQ(details.gbSending->Visible(), k.Kind != 2);
    EXPECT_EQ(details.plixButton2->Visible(), k.Kind == 2);
    EXPECT_EQ(details.edPOP3Port->Visible(), k.Kind != 2);
    EXPECT_EQ(details.cbPOP3UsesSSL->Visible(), k.Kind != 2);
    for (Integer i = 0; i < 3; ++i) EXPECT_EQ(details.imgKind[i]->Visible(), i == k.Kind);
  }
  details.SetKind(0);
  // Enabled only while the hosts are filled in.
  EXPECT_FALSE(details.edSMTPPort->Enabled());
  EXPECT_FALSE(details.cbCanSend->Enabled());
  EXPECT_FALSE(details.cbCanCheck->Enabled());
  details.edSendHost->SetText(u"smtp.example.test");
  EXPECT_TRUE(details.edSMTPPort->Enabled());
  EXPECT_TRUE(details.cbSMTPUsesTLS->Enabled());
  details.edRecvHost->SetText(u"pop.example.test");
  EXPECT_TRUE(details.cbLeaveOnServer->Enabled());
  EXPECT_TRUE(details.cbCanCheck->Enabled());
  details.SetKind(2);
  // The sending host still holds its text, so here it is the kind that turns the sending options
  // off. Checking stays available because the receiving field, now the feed's URL, is filled.
  EXPECT_FALSE(details.cbSMTPUsesSSL->Enabled());
  EXPECT_FALSE(details.cbLeaveOnServer->Enabled());
  EXPECT_TRUE(details.cbCanCheck->Enabled());

  // The preset fills the servers for an address of its domain.
  for (Integer kind : {0, 1}) {
    TMailAccDetailsForm preset(nullptr);
    // The case brings its own preset, so its results do not depend on the one built into the
    // program.
    preset.Preset = {u"mail.test", u"pop.mail.test", u"imap.mail.test", u"smtp.mail.test"};
    preset.SetKind(kind);
    // An address of another domain must leave the server fields empty. The next text differs from
    // it only in the domain.
    preset.edMailAddress->SetText(u"Ann Other <ann@elsewhere.test>");
    EXPECT_EQ(U8(preset.edRecvHost->Text()), "");
    preset.edMailAddress->SetText(u"Ann Other <ann@mail.test>");
    EXPECT_EQ(U8(preset.edRecvHost->Text()), kind == 1 ? "imap.mail.test" : "pop.mail.test");
    // 993 and 995 are the standard ports for IMAP and POP3 over SSL. Sending uses the submission
    // port 587 with TLS, which is why the SSL box for sending has to stay empty.
    EXPECT_EQ(U8(preset.edPOP3Port->Text()), kind == 1 ? "993" : "995");
    // The user name is the whole address from between the angle brackets, without the display
    // name.
    EXPECT_EQ(U8(preset.edPOP3UserName->Text()), "ann@mail.test");
    EXPECT_TRUE(preset.cbPOP3UsesSSL->Checked());
    EXPECT_EQ(U8(preset.edSendHost->Text()), "smtp.mail.test");
    EXPECT_EQ(U8(preset.edSMTPPort->Text()), "587");
    EXPECT_EQ(U8(preset.edSMTPUserName->Text()), "ann@mail.test");
    EXPECT_FALSE(preset.cbSMTPUsesSSL->Checked());
    EXPECT_TRUE(preset.cbSMTPUsesTLS->Checked());
  }
  // The build's preset is a complete one.
  const TMailServicePreset built = BuiltMailServicePreset();
  EXPECT_FALSE(built.Domain.empty());
  EXPECT_FALSE(built.SmtpHost.empty());
}

TEST_F(MailAccountWindows, SaveWantsANameAndCheckUrlAsksTheServer) {
  // A save without a name is refused but suggests one: the trimmed receiving host or, if that is
  // empty, the sending host. The second save then succeeds with that suggestion. A name made of
  // blanks only counts as missing.
  const struct {
    const char16_t* Recv;
    const char16_t* Send;
    const char* Name;
  } rows[] = {{u" pop.example.test ", u"smtp.example.test", "pop.example.test"},
              {u"", u" smtp.example.test", "smtp.example.test"}};
  for (const auto& row : rows) {
    Dialogs().Messages.clear();
    TMailAccDetailsForm details(nullptr);
    details.edName->SetText(u"  ");
    details.edRecvHost->SetText(row.Recv);
    details.edSendHost->SetText(row.Send);
    details.plixButton1Click();
    EXPECT_NE(details.ModalResult(), mrOk);
    EXPECT_EQ(U8(details.edName->Text()), row.Name);
    ASSERT_EQ(Dialogs().Messages.size(), 1u);
    EXPECT_EQ(Dialogs().Messages[0].first, TDataModuleMessage::Error);
    EXPECT_EQ(U8(Dialogs().Messages[0].second), "You must enter a descriptive name for this account.");
    details.plixButton1Click();
    EXPECT_EQ(details.ModalResult(), mrOk);
  }

  const THttpTestServer& server = THttpTestServer::Get();
  const std::string okay = "This URL appears to be okay.\r\n\r\nThis does not guarantee the feed is 100% correct.";
  const std::string bad = "This URL is unavailable and not correct for a valid feed.";
  // A redirect is judged by the page it leads to, so one that ends at a 404 is as bad as the 404
  // itself. A port where nobody listens gives the same message as a page that is not found.
  const struct {
    std::string Url;
    std::string Text;
  } urls[] = {{server.Url("/length?n=10"), okay},
              {server.Url("/404"), bad},
              {server.Url("/302?to=/404"), bad},
              {"http://127.0.0.1:" + std::to_string(THttpTestServer::ClosedPort()) + "/feed", bad}};
  TMailAccDetailsForm details(nullptr);
  details.SetKind(2);
  for (const auto& u : urls) {
    // One window serves all the addresses, so the messages are emptied each time to show that
    // every check gives exactly one.
    Dialogs().Messages.clear();
    details.edRecvHost->SetText(W(u.Url));
    details.plixButton2->Click();
    ASSERT_EQ(Dialogs().Messages.size(), 1u) << u.Url;
    EXPECT_EQ(U8(Dialogs().Messages[0].second), u.Text) << u.Url;
  }
}

TEST_F(MailAccountWindows, DeleteAsksAndKeepsTheFeedFolder) {
  TMailAccItemData feed = Mail->Account(u"Doomed feed", 2, u"http://feeds.example.test/a");
  feed.BytesRecd = 2048;
  feed.LastRecd = AccNow();
  Integer folder = 0;
  // Inserted directly and not through Store, because the case needs the id of the feed's folder,
  // which comes back in the second argument.
  feed.id = Dm().InsertMailAccount(&feed, folder, -1);
  ASSERT_GT(folder, 0);
  Dm().UpdateMailAccount(feed);
  Store(Mail->Account(u"Stays", 0, u"pop.example.test"));
  TMailAccountsForm form(nullptr);
  form.Show();
  form.vstAcc->SetFocusedNode(NodeNamed(form.vstAcc, u"Doomed feed"));
  EXPECT_EQ(U8(form.lbRecdBytes->Caption()), FormatByteSize(2048));
  // "&Cancel" keeps it.
  Dialogs().Answers = {mrSecondButton};
  form.btnDelete->Click();
  EXPECT_EQ(Mail->Count(u"EmailAccounts"), 2);
  ASSERT_EQ(Dialogs().Questions.size(), 1u);
  EXPECT_EQ(U8(Dialogs().Questions[0].Text),
            "Are you sure you want to delete the selected Mail account? This will not remove any messages, sent or "
            "received, using this account");
  EXPECT_EQ(Dialogs().Questions[0].Buttons, (std::vector<WideString>{u"&Delete Account", u"&Cancel"}));
  Dialogs().Answers = {mrFirstButton};
  form.btnDelete->Click();
  EXPECT_EQ(Mail->Count(u"EmailAccounts"), 1);
  EXPECT_EQ(Mail->Count(u"EmailAccounts", u"id = " + N(feed.id)), 0);
  // Only the account row goes. The folder with the feed's messages stays, in keeping with the
  // promise in the question.
  EXPECT_EQ(Mail->Count(u"Folders", u"id = " + N(folder)), 1);
  EXPECT_EQ(NodeNamed(form.vstAcc, u"Doomed feed"), nullptr);
  EXPECT_NE(NodeNamed(form.vstAcc, u"Stays"), nullptr);
  // With the account gone the details panel falls back to its empty state and must not keep
  // showing the deleted account's figures.
  EXPECT_EQ(U8(form.edAccName->Text()), "");
  EXPECT_EQ(U8(form.lbRecdLast->Caption()), "Never");
  EXPECT_EQ(U8(form.lbRecdBytes->Caption()), "0");
  EXPECT_EQ(U8(form.lbRecdCount->Caption()), "0");
  form.Hide();
}

// ---- the rules editor ---------------------------------------------------------------------

class MailRulesWindow : public MailAccountWindows {
protected:
  // The conditions BLOB of the rule stored under that name.
  static std::string StoredConditions(const WideString& Name) {
    // Reads the table and not the rules in memory, so it shows what was really saved. A missing
    // rule and a rule without conditions give different texts. The name goes into the SQL between
    // quotes as it is, so it must not contain an apostrophe.
    TPlixDBQuery query(&Dm().VxOrg());
    query.SetDatabaseName(Dm().VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT * FROM EmailRules WHERE Name = '" + Name + u"';");
    query.Open();
    query.First();
    if (query.GetEof()) return "<none>";
    std::unique_ptr<TStream> blob = query.CreateBlobStream("Conditions", TPlixDBQuery::bsRead);
    if (!blob) return "";
    std::string bytes(static_cast<size_t>(blob->GetSize()), '\0');
    // The buffer has the size of the whole stream, so reading has to start at its beginning. An
    // empty stream is not read at all.
    blob->SetPosition(0);
    if (!bytes.empty()) blob->ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    return bytes;
  }
  static Integer RuleColumn(const WideString& Name, const char* Column) {
    // Works like Column but finds the rule by name, because a rule made through the window does
    // not hand its id to the test. -1 again means that there is no such row.
    TPlixDBQuery query(&Dm().VxOrg());
    query.SetDatabaseName(Dm().VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT " + W(Column) + u" FROM EmailRules WHERE Name = '" + Name + u"';");
    query.Open();
    query.First();
    if (query.GetEof()) return -1;
    const WideString text = query.GetFieldText(0);
    return text == u"True" || text == u"true" ? 1 : text == u"False" || text == u"false" ? 0 : std::stoi(U8(text));
  }
  static void AddRule(TMailRulesForm& Form, const WideString& Name, Integer Field, Integer Operator,
                      const WideString& Value) {
    AddRuleThroughWindow(Form, Name, Field, Operator, Value);
  }
  static std::vector<WideString> RuleNames(TMailRulesForm& Form) {
    std::vector<WideString> names;
    for (TVirtualNode* n = Form.vstRules->GetFirst(); n != nullptr; n = Form.vstRules->GetNext(n))
      names.push_back(Form.vstRules->Text(n, 0));
    return names;
  }
};

TEST_F(MailRulesWindow, AddingARuleWritesItsConditionRecords) {
  TMailRulesForm form(nullptr);
  form.Show();
  EXPECT_EQ(form.ClientWidth(), 592);
  EXPECT_FALSE(form.tbiSaveRule->Visible());
  // Adding opens a blank rule with a first condition whose field cell is already being edited. The
  // rule list is locked meanwhile, so the focus cannot move to another rule halfway through.
  form.tbiAddRule->Click();
  EXPECT_EQ(form.Mode, rmAdding);
  EXPECT_EQ(U8(form.edName->Text()), "Message rule 1");
  EXPECT_EQ(form.CurrentEditID, 0);
  EXPECT_TRUE(form.tbiSaveRule->Visible());
  EXPECT_FALSE(form.vstRules->Enabled());
  ASSERT_EQ(form.vstConditions->RootNodeCount(), 1u);
  EXPECT_TRUE(form.vstConditions->IsEditing());
  EXPECT_EQ(form.vstConditions->EditColumn(), 1);
  ASSERT_EQ(form.CellCombo->Items()->Count(), 8);
  EXPECT_EQ(U8(form.CellCombo->Items()->Strings(7)), "Account Host Address");
  EXPECT_EQ(form.CellCombo->ItemIndex(), 0);
  // Entry 3 of the field list is Subject, and the same number is stored in the condition record.
  PickInCombo(form.CellCombo, 3);
  form.vstConditions->EndEditNode();
  TVirtualNode* first = form.vstConditions->GetFirst();
  EXPECT_EQ(U8(form.vstConditions->Text(first, 1)), "Subject");
  EXPECT_EQ(U8(form.vstConditions->Text(first, 0)), "1");
  // A second condition with the operator and a long value cut at 128 bytes
  // on a character boundary (two-byte letters from byte 127 on).
  form.tbiAddCondition->Click();
  form.vstConditions->EndEditNode();
  TVirtualNode* second = form.vstConditions->GetLast();
  ASSERT_TRUE(form.vstConditions->EditNode(second, 2));
  ASSERT_EQ(form.CellCombo->Items()->Count(), 4);
  PickInCombo(form.CellCombo, 2);
  form.vstConditions->EndEditNode();
  EXPECT_EQ(U8(form.vstConditions->Text(second, 2)), "is equal to");
  // The text takes 127 + 2 + 2 = 131 bytes. A cut at exactly 128 would keep half of the first
  // two-byte letter, so the whole letter goes and 127 bytes remain.
  const std::string longValue = std::string(127, 'a') + "\xC3\xA9\xC3\xA9";
  ASSERT_TRUE(form.vstConditions->EditNode(second, 3));
  TypeInCell(form.CellEdit, W(longValue));
  form.vstConditions->EndEditNode();
  EXPECT_EQ(U8(form.vstConditions->Text(second, 3)), std::string(127, 'a'));
  // Names are cut at 64 bytes. Here 62 + 2 makes exactly 64, so the first two-byte letter just
  // fits and only the second is dropped.
  form.edName->SetText(W(std::string(62, 'n') + "\xC3\xA9\xC3\xA9"));
  form.rbMatchAny->SetChecked(true);
  form.rbJunk->SetChecked(true);
  form.tbiSaveRule->Click();
  EXPECT_EQ(form.Mode, rmViewing);
  ASSERT_EQ(Dm().MailRules.size(), 1u);
  const WideString name = W(std::string(62, 'n') + "\xC3\xA9");
  EXPECT_EQ(Dm().MailRules[0].Name, name);
  EXPECT_EQ(RuleColumn(name, "MatchAny"), 1);
  EXPECT_EQ(RuleColumn(name, "Active"), 1);
  EXPECT_EQ(RuleColumn(name, "bAct_PutInFolder"), 1);
  // Junk is stored as an ordinary target folder, and the radio button is worked out from the
  // folder id when the rule is shown again.
  EXPECT_EQ(RuleColumn(name, "Act_PutInFolder"), Dm().GetTopFolderId(MailJunkFolderType));
  // SpeakIndex holds the rule's colour, and 0 means that none was chosen.
  EXPECT_EQ(RuleColumn(name, "SpeakIndex"), 0);
  const std::string blob = StoredConditions(name);
  // Each condition is a record of 160 bytes, so two of them make 320.
  ASSERT_EQ(blob.size(), 320u);
  auto int32 = [&](size_t At) {
    // Puts the number together from its lowest byte up. The casts to unsigned char keep a byte
    // above 127 from turning negative and spoiling the higher ones.
    return static_cast<Integer>(static_cast<unsigned char>(blob[At]) | static_cast<unsigned char>(blob[At + 1]) << 8 |
                                static_cast<unsigned char>(blob[At + 2]) << 16 |
                                static_cast<unsigned char>(blob[At + 3]) << 24);
  };
  // Within a record the field is at offset 4, the operator at 12, the length of the value at 28
  // and its bytes from 29 on. The first condition has Subject, the default operator and no value.
  EXPECT_EQ(int32(4), 3);
  EXPECT_EQ(int32(12), 0);
  EXPECT_EQ(blob[28], 0);
  EXPECT_EQ(int32(160 + 4), 0);
  EXPECT_EQ(int32(160 + 12), 2);
  EXPECT_EQ(static_cast<unsigned char>(blob[160 + 28]), 127);
  EXPECT_EQ(blob.substr(160 + 29, 127), std::string(127, 'a'));
  // Zeros everywhere else.
  for (size_t record = 0; record < 2; ++record)
    for (size_t i = 0; i < 160; ++i) {
      const size_t at = record * 160 + i;
      // Only the lowest byte of each number is exempt, since the values used here are below 256.
      // Its upper bytes and the unused rest of a value must be zero, so that no stray memory gets
      // into the database.
      const bool used = i == 4 || i == 12 || i == 28 || (record == 1 && i >= 29 && i < 29 + 127);
      if (!used) EXPECT_EQ(blob[at], 0) << at;
    }
  // Shown again from the list.
  EXPECT_EQ(RuleNames(form), (std::vector<WideString>{name}));
  // These settings are read back from the saved rule, which the list shows again after saving.
  EXPECT_TRUE(form.rbJunk->Checked());
  EXPECT_TRUE(form.rbMatchAny->Checked());
  EXPECT_EQ(form.vstConditions->RootNodeCount(), 2u);
  // An empty list means that no caption is cut off; the next check does the same for controls
  // lying over each other.
  EXPECT_EQ(caption_fit::Clipped(&form), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(&form), std::vector<std::string>());
  VclTest::GrabPng(&form, AccShot("MailRulesForm.png"));
  form.Hide();
}

TEST_F(MailRulesWindow, SaveErrorsModesAndTheCommandsWhileChecking) {
  TMailRulesForm form(nullptr);
  form.Show();
  form.tbiAddRule->Click();
  form.vstConditions->EndEditNode();
  form.edName->SetText(u"");
  form.tbiSaveRule->Click();
  ASSERT_EQ(Dialogs().MessageTexts().size(), 1u);
  EXPECT_EQ(U8(Dialogs().MessageTexts()[0]), "You must enter a name for this rule.");
  // The name is filled in before the condition is removed, so each refused save has only one
  // reason and its message can be told from the other.
  form.edName->SetText(u"Conditionless");
  form.vstConditions->SetFocusedNode(form.vstConditions->GetFirst());
  form.tbiDeleteCondition->Click();
  EXPECT_EQ(form.vstConditions->RootNodeCount(), 0u);
  form.tbiSaveRule->Click();
  ASSERT_EQ(Dialogs().MessageTexts().size(), 2u);
  EXPECT_EQ(U8(Dialogs().MessageTexts()[1]), "You cannot have a rule without adding at least one condition.");
  // A refused save must neither leave adding mode nor put a half-finished rule into the list.
  EXPECT_EQ(form.Mode, rmAdding);
  EXPECT_TRUE(Dm().MailRules.empty());
  // The close question while adding: "Do &Not Close" stays.
  Dialogs().Answers = {mrSecondButton};
  EXPECT_FALSE(form.FormCloseQuery());
  EXPECT_EQ(U8(Dialogs().Questions.back().Text),
            "You have not saved changes to this item. Are you sure you want to close without saving and lose changes "
            "to this rule?");
  // Cancel asks when modified; "Do &Not Cancel" keeps editing.
  Dialogs().Answers = {mrSecondButton};
  // The rule counts as changed because its name was edited, so cancelling asks first. The second
  // answer keeps the editing going, the first one drops the rule.
  form.tbiCancelRule->Click();
  EXPECT_EQ(form.Mode, rmAdding);
  EXPECT_EQ(U8(Dialogs().Questions.back().Text), "Are you sure you want to cancel any changes to this rule item?");
  Dialogs().Answers = {mrFirstButton};
  form.tbiCancelRule->Click();
  EXPECT_EQ(form.Mode, rmViewing);
  EXPECT_EQ(U8(form.edName->Text()), "");

  AddRule(form, u"First", 0, 0, u"ann@example.test");
  // Editing without a change cancels without a question.
  const size_t asked = Dialogs().Questions.size();
  form.tbiEditRule->Click();
  EXPECT_EQ(form.Mode, rmEditing);
  EXPECT_FALSE(form.tbiAddRule->Enabled());
  EXPECT_FALSE(form.tbiRuleUp->Enabled());
  form.tbiCancelRule->Click();
  EXPECT_EQ(form.Mode, rmViewing);
  EXPECT_EQ(Dialogs().Questions.size(), asked);
  EXPECT_TRUE(form.FormCloseQuery());
  // Nothing while a check runs.
  Dm().MailReceiving = true;
  // The clicks come ahead of UpdateCommands, so the refusal does not rest on that call having
  // greyed out the items.
  form.tbiAddRule->Click();
  form.tbiEditRule->Click();
  EXPECT_EQ(form.Mode, rmViewing);
  form.UpdateCommands();
  EXPECT_FALSE(form.tbiAddRule->Enabled());
  EXPECT_FALSE(form.tbiDeleteRule->Enabled());
  form.Hide();
}

TEST_F(MailRulesWindow, DeleteMoveCheckFlagFolderAndColour) {
  // Flag markers as the menu lists them.
  Exec(u"DELETE FROM FlagMarkers;");
  Exec(u"INSERT INTO FlagMarkers (Position, ShowOnHomePage, ImageIndex, Name) VALUES (1, 1, 0, 'R&D');");
  Exec(u"INSERT INTO FlagMarkers (Position, ShowOnHomePage, ImageIndex, Name) VALUES (2, 0, 0, 'Plain');");
  // The markers were written past the cache, so the old one must be dropped before it is filled
  // from the table again.
  Dm().FreeFlagMarkerCache();
  Dm().CacheFlagMarkers();
  // A rule without a conditions stream is neither listed nor stored.
  TMailRule streamless;
  streamless.Name = u"Streamless";
  // This goes in before the form is made, because the form fills its list when it is constructed.
  // The rule is moved since its conditions have a single owner.
  Dm().MailRules.push_back(std::move(streamless));
  TMailRulesForm form(nullptr);
  form.Show();
  EXPECT_TRUE(RuleNames(form).empty());
  AddRule(form, u"A", 0, 0, u"a");
  AddRule(form, u"B", 3, 1, u"b");
  AddRule(form, u"C", 4, 2, u"c");
  EXPECT_EQ(RuleNames(form), (std::vector<WideString>{u"A", u"B", u"C"}));
  EXPECT_EQ(Mail->Count(u"EmailRules"), 3);
  EXPECT_EQ(Mail->Count(u"EmailRules", u"Name = 'Streamless'"), 0);
  EXPECT_EQ(U8(form.edName->Text()), "C");

  // Up: C changes places with B in the list and in the table.
  form.tbiRuleUp->Click();
  EXPECT_EQ(RuleNames(form), (std::vector<WideString>{u"A", u"C", u"B"}));
  EXPECT_EQ(U8(form.edName->Text()), "C");
  // The order is kept in the RuleOrder column. Only the relation between the two numbers matters,
  // not their exact values.
  EXPECT_LT(RuleColumn(u"C", "RuleOrder"), RuleColumn(u"B", "RuleOrder"));
  form.tbiRuleDown->Click();
  EXPECT_EQ(RuleNames(form), (std::vector<WideString>{u"A", u"B", u"C"}));

  // The check box (its image) stores Active at once.
  TVirtualNode* a = form.vstRules->GetFirst();
  const TRect r = form.vstRules->GetDisplayRect(a, 0);
  // Clicks one pixel inside the left edge, where the check image is. CellCentre would aim at the
  // middle of the rule's cell instead.
  VclTest::Click(form.vstRules, r.Left + 1, (r.Top + r.Bottom) / 2);
  EXPECT_EQ(RuleColumn(u"A", "Active"), 0);
  EXPECT_EQ(form.vstRules->GetImageIndex(a, ikNormal, 0), 229);

  // Edit B: a folder, a flag and a colour.
  form.vstRules->SetFocusedNode(form.vstRules->GetNext(a));
  EXPECT_EQ(U8(form.edName->Text()), "B");
  form.tbiEditRule->Click();
  const Integer sent = Dm().GetTopFolderId(MailSentFolderType);
  form.SetFolderButton(sent);
  form.rbOtherFolder->SetChecked(true);
  EXPECT_EQ(form.tbiMoveToFolder->Caption(), Dm().GetFolderName(sent));
  // The marker items are looked up only after the popup has been opened.
  form.tbiFlagMarker->DoPopup();
  std::vector<WideString> captions;
  TTBCustomItem* rd = nullptr;
  for (Integer i = 0; i < form.tbiFlagMarker->Count(); ++i) {
    captions.push_back(form.tbiFlagMarker->Items(i)->Caption());
    // A single & in a caption marks the shortcut letter, so the marker "R&D" is listed with a
    // doubled one. The suffix appears because this marker was stored with ShowOnHomePage set.
    if (form.tbiFlagMarker->Items(i)->Caption() == u"R&&D [On Home Page]") rd = form.tbiFlagMarker->Items(i);
  }
  ASSERT_NE(rd, nullptr) << U8(captions.size() > 2 ? captions[2] : WideString());
  EXPECT_EQ(captions.back(), u"Cancel");
  // The item's Tag carries the id of the marker, which is compared with the stored Act_Flag below.
  const Integer rdId = static_cast<Integer>(rd->Tag());
  rd->Click();
  EXPECT_TRUE(form.cbFlag->Checked());
  EXPECT_EQ(U8(form.tbiFlagMarker->Caption()), " R&&D");
  // Both answers are prepared before the colour click, which opens a popup whose entry 1 leads to
  // the colour dialog. Entry 0, used further down, takes the colour away.
  VclTest::AnswerColorDialog([](VclTest::TColorDialogView& D) {
    D.ChooseColor(static_cast<TColor>(0x123456));
    D.Accept();
  });
  VclTest::AnswerPopups([](TPopupMenu* Menu) { return Menu->Items()->Items(1); });
  form.cpColorClick();
  EXPECT_TRUE(form.cbColor->Checked());
  EXPECT_TRUE(form.Modified);
  form.tbiSaveRule->Click();
  EXPECT_EQ(RuleColumn(u"B", "Act_PutInFolder"), sent);
  EXPECT_EQ(RuleColumn(u"B", "bAct_Flag"), 1);
  EXPECT_EQ(RuleColumn(u"B", "Act_Flag"), rdId);
  // The chosen colour is stored unchanged in SpeakIndex.
  EXPECT_EQ(RuleColumn(u"B", "SpeakIndex"), 0x123456);
  EXPECT_TRUE(form.rbOtherFolder->Checked());
  // "none" stores 0.
  form.tbiEditRule->Click();
  VclTest::AnswerPopups([](TPopupMenu* Menu) { return Menu->Items()->Items(0); });
  form.cpColorClick();
  // Takes the popup answer back, so that it cannot reply to a later menu.
  VclTest::AnswerPopups({});
  form.rbDeleted->SetChecked(true);
  form.tbiSaveRule->Click();
  EXPECT_EQ(RuleColumn(u"B", "SpeakIndex"), 0);
  // The "deleted" choice is stored as a folder id too, that of the top folder of type 1350, and
  // replaces the Sent folder saved before.
  EXPECT_EQ(RuleColumn(u"B", "Act_PutInFolder"), Dm().GetTopFolderId(1350));
  EXPECT_FALSE(form.cbColor->Checked());

  // Delete of the last rule selects the new last one.
  form.vstRules->SetFocusedNode(form.vstRules->GetLast());
  // The second of the three buttons declines, so all three rules must still be there.
  Dialogs().Answers = {mrSecondButton};
  form.tbiDeleteRule->Click();
  EXPECT_EQ(Dialogs().Questions.back().Buttons,
            (std::vector<WideString>{u"&Delete Rule", u"Do &Not Delete", u"&Cancel"}));
  EXPECT_EQ(RuleNames(form).size(), 3u);
  Dialogs().Answers = {mrFirstButton};
  form.tbiDeleteRule->Click();
  EXPECT_EQ(RuleNames(form), (std::vector<WideString>{u"A", u"B"}));
  EXPECT_EQ(U8(form.edName->Text()), "B");
  EXPECT_EQ(form.vstRules->FocusedNode(), form.vstRules->GetLast());
  EXPECT_EQ(Mail->Count(u"EmailRules"), 2);
  form.Hide();
  // SetUp does not touch the flag markers, so this case removes its own rows and the cache made
  // from them.
  Exec(u"DELETE FROM FlagMarkers;");
  Dm().FreeFlagMarkerCache();
}

TEST_F(MailRulesWindow, PopupMenusRepeatTheCommandsWithTheirEnabling) {
  TMailRulesForm form(nullptr);
  form.Show();
  AddRuleThroughWindow(form, u"Only", 0, 0, u"x");
  auto entry = [](TPopupMenu* Menu, const char16_t* Caption) -> TMenuItem* {
    // The enabled states are refreshed when a menu pops up, so the event is sent before every
    // lookup. An item found earlier may otherwise show the state of a previous mode.
    if (Menu->OnPopup) Menu->OnPopup(Menu);
    for (Integer i = 0; i < Menu->Items()->Count(); ++i)
      if (Menu->Items()->Items(i)->Caption() == Caption) return Menu->Items()->Items(i);
    return nullptr;
  };
  ASSERT_EQ(form.vstRules->PopupMenu(), form.pmRules);
  ASSERT_EQ(form.vstConditions->PopupMenu(), form.pmConditions);
  EXPECT_EQ(form.pmRules->Items()->Count(), 6);
  EXPECT_EQ(form.pmConditions->Items()->Count(), 7);
  // Viewing one rule: edit and delete, no moves, no condition commands.
  EXPECT_TRUE(entry(form.pmRules, u"Edit Selected Rule")->Enabled());
  // With only one rule there is no place to move it to.
  EXPECT_FALSE(entry(form.pmRules, u"&Up")->Enabled());
  EXPECT_FALSE(entry(form.pmConditions, u"Add New Condition")->Enabled());
  entry(form.pmRules, u"Edit Selected Rule")->Click();
  EXPECT_EQ(form.Mode, rmEditing);
  EXPECT_FALSE(entry(form.pmRules, u"&Add New Rule")->Enabled());
  TMenuItem* add = entry(form.pmConditions, u"Add New Condition");
  ASSERT_TRUE(add->Enabled());
  add->Click();
  // Adding a condition opens its cell editor, which is closed here so that the menu commands act
  // on a finished row.
  form.vstConditions->EndEditNode();
  EXPECT_EQ(form.vstConditions->RootNodeCount(), 2u);
  // The new condition is the last one and has the focus, so it can move up but not down.
  EXPECT_TRUE(entry(form.pmConditions, u"Move Up")->Enabled());
  EXPECT_FALSE(entry(form.pmConditions, u"Move Down")->Enabled());
  entry(form.pmConditions, u"Save Changes")->Click();
  EXPECT_EQ(form.Mode, rmViewing);
  // Two conditions of 160 bytes each show that the menu's save wrote the added one as well.
  EXPECT_EQ(StoredConditions(u"Only").size(), 320u);
  form.Hide();
}

// ---- through the data module's commands ------------------------------------------------

TEST_F(MailAccountWindows, EndToEndAnAccountAndARuleOutliveReopening) {
  VclTest::AnswerModal([](TCustomForm* Form) {
    auto* accounts = dynamic_cast<TMailAccountsForm*>(Form);
    ASSERT_NE(accounts, nullptr);
    EXPECT_EQ(U8(accounts->Caption()), "Message Accounts");
    // The answer for the inner window is queued inside the outer window's handler, just before the
    // click that opens it. The details window thus runs as a modal on top of the account list.
    AnswerDetails([](TMailAccDetailsForm& D) {
      D.edName->SetText(u"Round trip");
      D.edMailAddress->SetText(u"me@example.test");
      D.edRecvHost->SetText(u"pop.example.test");
      D.edSendHost->SetText(u"smtp.example.test");
      D.edPOP3Password->SetText(u"pw");
      EXPECT_EQ(caption_fit::Clipped(&D), std::vector<std::string>());
      EXPECT_EQ(caption_fit::Overlaps(&D), std::vector<std::string>());
      VclTest::GrabPng(&D, AccShot("MailAccDetailsForm.png"));
    });
    accounts->btnAdd->Click();
    EXPECT_EQ(caption_fit::Clipped(accounts), std::vector<std::string>());
    EXPECT_EQ(caption_fit::Overlaps(accounts), std::vector<std::string>());
    VclTest::GrabPng(accounts, AccShot("MailAccountsForm.png"));
    accounts->ButtonClose->Click();
  });
  Dm().actManageMailAccountsExecute(nullptr);
  VclTest::AnswerModal([](TCustomForm* Form) {
    auto* rules = dynamic_cast<TMailRulesForm*>(Form);
    ASSERT_NE(rules, nullptr);
    AddRuleThroughWindow(*rules, u"Kept rule", 3, 0, u"invoice");
    rules->SetModalResult(mrOk);
  });
  Dm().actManageMailRulesExecute(nullptr);
  ASSERT_EQ(Mail->Count(u"EmailAccounts"), 1);

  const WideString file = W((fs::path(Mail->Under.Folder.Path()) / "mail.vxm").string());
  // The tables are closed before the connection they work on.
  for (const auto& table : Dm().Tables()) table->SetActive(false);
  Dm().VxOrg().SetConnected(false);
  // Without this the rules would still be in memory, and the checks below would pass even if
  // nothing had reached the file.
  Dm().MailRules.clear();
  Mail->Under.ConnectWithoutActivation(file);
  EXPECT_EQ(Mail->Value(u"SELECT Name FROM EmailAccounts;"), u"Round trip");
  EXPECT_EQ(Mail->Value(u"SELECT POP3Host FROM EmailAccounts;"), u"pop.example.test");
  Dm().LoadMailRules();
  ASSERT_EQ(Dm().MailRules.size(), 1u);
  EXPECT_EQ(U8(Dm().MailRules[0].Name), "Kept rule");
  ASSERT_TRUE(Dm().MailRules[0].Conditions);
  // The rule was saved with one condition, so its stream is a single record. Field 3 is the
  // Subject entry picked in the window.
  const TMailRuleCondition c = TMailRuleCondition::FromBytes(*Dm().MailRules[0].Conditions);
  EXPECT_EQ(c.Field, 3);
  EXPECT_EQ(c.Value, "invoice");
  // Both show in their windows again.
  TMailAccountsForm accounts(nullptr);
  // Neither form is shown or told to load, so finding the entries means that the constructors read
  // the database.
  EXPECT_NE(NodeNamed(accounts.vstAcc, u"Round trip"), nullptr);
  TMailRulesForm rules(nullptr);
  EXPECT_EQ(rules.vstRules->RootNodeCount(), 1u);
}

// The built program opens both windows from the data module's commands.
TEST(MailAccountWindowsProgram, TheCommandsOpenTheWindowsInTheProgram) {
  for (const char* command : {"actManageMailAccounts", "actManageMailRules"}) {
    // Each command gets a folder of its own, so settings written by the first run cannot make the
    // second one pass.
    TTestFolder folder(std::string("mailacc") + command);
    const TProgramRun run = RunProgramOnCommand(folder, command, (folder / "browser.png"));
    // The folder stays empty when no program was started, which means that VX_PROGRAM has to be
    // set for this case.
    ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
    ASSERT_EQ(run.Status, 0) << run.Output;
    const fs::path picture = folder / "bar.png";
    ASSERT_TRUE(fs::exists(picture)) << run.Output;
    // A rough test that the picture has some content; what it shows is left to the person looking
    // at it.
    EXPECT_GT(fs::file_size(picture), 1000u);
    // Overwriting lets the test be repeated with the same screenshot folder, where the copy would
    // otherwise fail.
    fs::copy_file(picture, AccShot(std::string(command) + "_program.png"), fs::copy_options::overwrite_existing);
    TplixRegistry settings((run.Folder / "VellumixSettings.ini").string());
    // The key of the window in the settings file is the evidence that the command really opened
    // it, since a clean exit alone would not show that.
    EXPECT_TRUE(settings.KeyExists(std::string(command) == "actManageMailRules" ? "MailRules" : "MailAccounts"))
        << "the window was made and closed in the program";
  }
}

}  // namespace mailacc_test
