// The add-new and item editor commands on a database of the program's
// tables: their enabling by rights and the finance folder shown, the
// editors they ask for, the documents, journal entries and file links they
// store (read again after the database was closed and reopened), the stored
// message opened in the message window, the printing of lists, composing
// from rich text, the link count and the paste command's rule.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "DataModuleTestSupport.h"
#include "FocusHost.h"
#include "ItemCommandFakes.h"
#include "controls/PlixControls.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/mime/IdMessage.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"

namespace {

// Answers folder choices without a dialog. The commands reach it through Dm().FolderChooser, and a
// test sets Answer beforehand and reads Choices afterwards.
class TChooserAnswer : public TFolderChooser {
public:
  bool Execute(TFolderChoice& Choice) override {
    // The request is copied before FolderId is overwritten, so Choices holds what the command
    // asked for and not the folder given back.
    Choices.push_back(Choice);
    if (Answer < 0) return false;
    Choice.FolderId = Answer;
    return true;
  }
  std::vector<TFolderChoice> Choices;
  // A folder id to choose, or a negative number to cancel. Cancelling is the default, so a test
  // that wants an item stored must set it.
  Integer Answer = -1;
};

// Connects a data module to a copy of the template database, signs in as administrator and puts
// recording fakes where the module looks for its windows, link services and folder chooser. Tests
// run a command and then read either the fakes or the tables.
class ItemCommandsTest : public ::testing::Test {
protected:
  ItemCommandsTest() {
    File = T.CopyOfTemplate("items.vxm");
    T.ConnectWithoutActivation(File);
    T.SignInAsAdministrator();
    Attach();
  }
  // Members are destroyed after this body, in reverse order, so the fakes go while T still lives.
  // The module's pointers to them are cleared first, so that it never holds one to a destroyed
  // fake.
  ~ItemCommandsTest() override {
    Dm().SectionForms = {};
    Dm().LinkServices = nullptr;
    Dm().CommandWindows = nullptr;
    Dm().FolderChooser = nullptr;
  }
  void Attach() {
    Dm().LinkServices = &Links;
    Dm().CommandWindows = &Windows;
    Dm().FolderChooser = &Chooser;
  }
  // The database closed and opened again from its file.
  void Reopen() {
    // Tables are closed before their connection is dropped, then the same file is connected again.
    // What a test reads afterwards must therefore have reached the file. The data module object
    // stays the same, so the fakes remain attached.
    for (const auto& table : Dm().Tables()) table->SetActive(false);
    Dm().VxOrg().SetConnected(false);
    T.ConnectWithoutActivation(File);
  }
  Tdm& Dm() { return T.Dm; }
  // Rights are stored three places above their number: right 104 is kept in slot 107. Tests pass
  // the plain number and leave the shift to this helper.
  void SetRight(Integer Right, bool On) { Dm().SignInState().UserRights[static_cast<std::size_t>(Right) + 3] = On; }
  // Update runs the action's enabling rule first; without it the flags of an earlier state would
  // be read. The pair is enabled, then visible, in the order the expectations use.
  std::pair<bool, bool> State(TAction* Action) {
    Action->Update();
    return {Action->Enabled(), Action->Visible()};
  }
  // The query comes back already open and belongs to the caller. It works on the module's own
  // connection, so it must be gone before that connection is closed.
  std::unique_ptr<TPlixDBQuery> Query(const WideString& Sql) {
    auto query = std::make_unique<TPlixDBQuery>(&Dm().VxOrg());
    query->SetDatabaseName(Dm().VxOrg().DatabaseName());
    query->GetSQL().SetText(Sql);
    query->Open();
    return query;
  }
  // The statement has to name its result column n, as in COUNT(*) AS n, because the value is
  // fetched by that name.
  Integer Count(const WideString& Sql) {
    TPlixDBQuery query(&Dm().VxOrg());
    query.SetDatabaseName(Dm().VxOrg().DatabaseName());
    query.GetSQL().SetText(Sql);
    query.Open();
    return query.GetInteger("n");
  }
  // A current item is made of the section and the id kept for that section. With section 2 and id
  // 8, a file link is stored as coming from type 2000, id 8.
  void ContactIsCurrent(Integer Id) {
    Dm().CurrentSection = 2;
    Dm().DatabaseState.CurrentContactID = Id;
  }

  // Declared first so that it is destroyed last, after the fakes its data module was pointed at.
  TDataModuleUnderTest T;
  WideString File;
  TLoggedLinkServices Links;
  TItemCommandWindows Windows;
  TChooserAnswer Chooser;
};

// ---- enabling --------------------------------------------------------------------

struct TFolderTypeCase {
  const char* Action;
  // The two finance folder types in which the command is on; in the other types tried it is off.
  Integer On1, On2;
};

TEST_F(ItemCommandsTest, TransactionCommandsFollowTheFinanceFolderShownWhateverOtherRights) {
  const TFolderTypeCase cases[] = {{"actAddNewPurchaseTransaction", 1770, 1775},
                                   {"actAddNewBankTransaction", 1780, 1785},
                                   {"actAddNewSalesTransaction", 1760, 1765},
                                   {"actAddNewTransaction", 1790, 1730}};
  for (const TFolderTypeCase& c : cases) {
    SCOPED_TRACE(c.Action);
    // A name that finds no action, or something other than a TAction, gives null here. The
    // assertion then ends the test before State would use the pointer.
    auto* action = dynamic_cast<TAction*>(Dm().FindAction(UTF8Decode(c.Action)));
    ASSERT_NE(action, nullptr);
    // Holds the on-types of all four commands, plus 0 and 1740, which belong to none of them. Each
    // command is thus also tried in the folders of the other three.
    for (Integer type : {0, 1740, 1760, 1765, 1770, 1775, 1780, 1785, 1790, 1730}) {
      Dm().CurrentFinanceFolderType = type;
      // One flag serves for both halves of the pair: outside its folders a transaction command is
      // hidden as well as disabled.
      const bool on = type == c.On1 || type == c.On2;
      EXPECT_EQ(State(action), std::make_pair(on, on)) << type;
    }
    // The add-transactions right alone decides beside the folder type: no
    // sign-in, no open database asked for.
    Dm().CurrentFinanceFolderType = c.On1;
    // The folder type was put back to On1 first because the loop ends on 1730, where three of the
    // four commands are off whatever the right says.
    SetRight(104, false);
    EXPECT_EQ(State(action), std::make_pair(false, false));
    SetRight(104, true);
    Dm().SignInState().SignedIn = false;
    EXPECT_EQ(State(action), std::make_pair(true, true));
    // Right and sign-in are both restored, since the next command is tried on the same data
    // module.
    Dm().SignInState().SignedIn = true;
  }
}

TEST_F(ItemCommandsTest, AddCommandsAreVisibleWithTheirRightAndEnabledWhenSignedIn) {
  // Each command with the number of its right. New mail and new draft share right 86, so taking it
  // away hides both.
  const std::pair<const char*, Integer> cases[] = {
      {"actAddNewAppointment", 31}, {"actAddNewPassword", 55}, {"actAddNewBookmark", 37}, {"actAddNewMail", 86},
      {"actAddNewNote", 40},        {"actAddNewContact", 34},  {"actAddNewResource", 25}, {"actAddNewDraft", 86},
      {"actAddNewJournal", 43}};
  for (const auto& [name, right] : cases) {
    SCOPED_TRACE(name);
    auto* action = dynamic_cast<TAction*>(Dm().FindAction(UTF8Decode(name)));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(State(action), std::make_pair(true, true));
    Dm().SignInState().SignedIn = false;
    // Signing out only disables the command and leaves it visible, unlike the missing right below,
    // which hides it too.
    EXPECT_EQ(State(action), std::make_pair(false, true));
    Dm().SignInState().SignedIn = true;
    SetRight(right, false);
    EXPECT_EQ(State(action), std::make_pair(false, false));
    SetRight(right, true);
  }
  // Editing needs a current record; visible with the right all the same.
  Dm().DatabaseState.CurrentContactID = -1;
  EXPECT_EQ(State(Dm().actEditContact), std::make_pair(false, true));
  Dm().DatabaseState.CurrentContactID = 3;
  EXPECT_EQ(State(Dm().actEditContact), std::make_pair(true, true));
  Dm().DatabaseState.CurrentFinanceTransID = 0;
  // Without a transaction the edit command is hidden as well, while the contact and subtask
  // commands stay visible and are only disabled.
  EXPECT_EQ(State(Dm().actEditTransaction), std::make_pair(false, false));
  Dm().DatabaseState.CurrentTaskID = -1;
  EXPECT_EQ(State(Dm().actAddSubTask), std::make_pair(false, true));
  // The iCalendar import needs the import and the calendar rights.
  EXPECT_EQ(State(Dm().actImportICAL), std::make_pair(true, true));
  // Taking away right 1 alone is enough to hide the import, although the calendar right is still
  // held.
  SetRight(1, false);
  EXPECT_EQ(State(Dm().actImportICAL), std::make_pair(false, false));
}

TEST_F(ItemCommandsTest, FileLinkCommandsAreHiddenWithoutACurrentItem) {
  for (TAction* action : {Dm().actAddLinkedFile, Dm().actAddLinkedLocalFolder}) {
    // Set again for each action, because the previous pass leaves contact 4 current.
    ContactIsCurrent(-1);
    EXPECT_EQ(State(action), std::make_pair(false, false));
    ContactIsCurrent(4);
    EXPECT_EQ(State(action), std::make_pair(true, true));
    // No sign-in asked for, only the related-links right.
    Dm().SignInState().SignedIn = false;
    EXPECT_EQ(State(action), std::make_pair(true, true));
    Dm().SignInState().SignedIn = true;
    SetRight(23, false);
    EXPECT_EQ(State(action), std::make_pair(false, false));
    SetRight(23, true);
  }
}

// ---- editors ---------------------------------------------------------------------

TEST_F(ItemCommandsTest, ThePurchaseEditorIsMadeForPurchases) {
  // The command is enabled only in folder types 1770 and 1775, so a type has to be set before
  // Execute can do anything.
  Dm().CurrentFinanceFolderType = 1770;
  ASSERT_TRUE(Dm().actAddNewPurchaseTransaction->Execute());
  ASSERT_EQ(Windows.Requests.size(), 1u);
  const TEditorRequest& r = Windows.Requests[0];
  EXPECT_EQ(r.Kind, ekPurchaseTransaction);
  // An id of -1 asks for a new record; editing passes the id of the stored one.
  EXPECT_EQ(r.Id, -1);
  EXPECT_EQ(r.Caption, u"Add/Edit Purchase Transactions");
  EXPECT_EQ(r.TransactionKind, 20);
  EXPECT_EQ(r.ContactChooserCaption, u"Choose Supplier from Contacts");
  EXPECT_EQ(r.KindMenuCaption, u"Purchase");
  // The expected colour is computed from the theme's window colour, so the check holds whatever
  // that colour is.
  EXPECT_EQ(r.HelpPanelColor, ShiftColor(ThemeWindow, -16));
}

TEST_F(ItemCommandsTest, EditingATransactionOpensTheEditorOfItsKind) {
  TPlixDBTable& trans = Dm().Table("FinanceTrans");
  // The row is posted with no field set, just to obtain a real id. The kind is given through
  // CurrentTransactionKind, so the same row can be edited as each kind in turn.
  trans.Append();
  trans.Post();
  const auto id = static_cast<Integer>(trans.GetLastAutoInc("id"));
  // Current kind, editor expected, its caption, and the kind handed to the editor. Only 10 and 20
  // are handed on: kind 3 opens the bank editor with 0, and 7, which has no editor of its own,
  // falls to the general one with 0.
  const std::tuple<Integer, TItemEditorKind, const char16_t*, Integer> cases[] = {
      {3, ekBankTransaction, u"Add/Edit Bank Transactions", 0},
      {10, ekSaleTransaction, u"Add/Edit Sales Transactions", 10},
      {20, ekPurchaseTransaction, u"Add/Edit Purchase Transactions", 20},
      {0, ekGeneralTransaction, u"Add/Edit General Transaction", 0},
      {7, ekGeneralTransaction, u"Add/Edit General Transaction", 0}};
  Dm().DatabaseState.CurrentFinanceTransID = id;
  for (const auto& [kind, editor, caption, transactionKind] : cases) {
    SCOPED_TRACE(kind);
    // All cases edit the same id, so each must begin with no editor open and no request recorded.
    // Otherwise the count of one request would already fail at the second kind.
    Windows.Editors.clear();
    Windows.Requests.clear();
    Dm().CurrentTransactionKind = kind;
    ASSERT_TRUE(Dm().actEditTransaction->Execute());
    ASSERT_EQ(Windows.Requests.size(), 1u);
    EXPECT_EQ(Windows.Requests[0].Kind, editor);
    EXPECT_EQ(Windows.Requests[0].Id, id);
    EXPECT_EQ(Windows.Requests[0].Caption, caption);
    EXPECT_EQ(Windows.Requests[0].TransactionKind, transactionKind);
    // The same transaction again: the open editor comes forward.
    Dm().actEditTransaction->Execute();
    // The second Execute adds no request and raises the first editor once, so one transaction
    // never has two editors here.
    EXPECT_EQ(Windows.Requests.size(), 1u);
    EXPECT_EQ(Windows.Editors[0]->Raised, 1);
  }
}

TEST_F(ItemCommandsTest, AWindowThatIsNotThereIsReported) {
  // Editors and the message window are switched off separately, so the draft command below needs
  // its own switch.
  Windows.HasEditors = false;
  Dm().actAddNewContact->Execute();
  // Puts the bank command in a folder where it is enabled; otherwise it would not get as far as
  // asking for its editor.
  Dm().CurrentFinanceFolderType = 1780;
  Dm().actAddNewBankTransaction->Execute();
  Windows.HasMailWindow = false;
  Dm().actAddNewDraft->Execute();
  // The texts are compared in order, so they must follow the three commands above. Each names the
  // caption the window would have had.
  EXPECT_EQ(T.Dialogs.MessageTexts(),
            (std::vector<WideString>{
                u"The window \"Add/Edit Contact\" is not available in this version of Vellumix.",
                u"The window \"Add/Edit Bank Transactions\" is not available in this version of Vellumix.",
                u"The window \"Vellumix - Compose New Draft Message\" is not available in this version of Vellumix."}));
  // No calendar window: the new event has nowhere to go.
  T.Dialogs.Messages.clear();
  Dm().actAddNewAppointment->Execute();
  EXPECT_EQ(T.Dialogs.MessageTexts(),
            (std::vector<WideString>{u"The window \"Calendar\" is not available in this version of Vellumix."}));
}

TEST_F(ItemCommandsTest, TheOtherEditorsAreAskedForWhatTheyAreMadeWith) {
  Dm().DatabaseState.CurrentTaskID = 12;
  Dm().actAddSubTask->Execute();
  Dm().actAddNewResource->Execute();
  Dm().CurrentFinanceFolderType = 1760;
  Dm().actAddNewSalesTransaction->Execute();
  TMemoryStream card;
  // The editor must receive this very stream, since the expectation compares addresses and not
  // contents. The stream is local and outlives the request it is compared with.
  Dm().EditContact(&card);
  ASSERT_EQ(Windows.Requests.size(), 4u);
  EXPECT_EQ(Windows.Requests[0].Kind, ekSubTask);
  // The parent travels in its own field: the subtask is a new record, so its Id is -1 like that of
  // the other three requests.
  EXPECT_EQ(Windows.Requests[0].ParentTaskId, 12);
  EXPECT_EQ(Windows.Requests[1].Kind, ekResource);
  EXPECT_EQ(Windows.Requests[2].Kind, ekSaleTransaction);
  EXPECT_EQ(Windows.Requests[2].KindMenuCaption, u"Sale");
  EXPECT_EQ(Windows.Requests[2].TransactionKind, 10);
  EXPECT_EQ(Windows.Requests[3].Kind, ekContact);
  EXPECT_EQ(Windows.Requests[3].VCard, &card);
  for (const TEditorRequest& r : Windows.Requests) EXPECT_EQ(r.Id, -1);
}

// ---- items stored by the commands --------------------------------------------------

TEST_F(ItemCommandsTest, ANewDocumentIsStoredInTheChosenFolder) {
  // The document is to be stored directly below the section's top folder, which must exist for the
  // chooser to answer with it.
  const Integer top = Dm().GetTopFolderId(200);
  ASSERT_GT(top, 0);
  Chooser.Answer = top;
  Dm().NewItemText = u"Body from the view";
  ASSERT_TRUE(Dm().actAddNewNote->Execute());
  // Cleared by the test so that the text cannot end up in an item made later.
  Dm().NewItemText.clear();
  ASSERT_EQ(Chooser.Choices.size(), 1u);
  EXPECT_EQ(Chooser.Choices[0].SectionTopType, 200);
  // The chooser is opened on the section's top type 200 and lets folders of type 201 be picked,
  // while the document itself is stored as type 202.
  EXPECT_EQ(Chooser.Choices[0].ChoosableType, 201);
  EXPECT_TRUE(Chooser.Choices[0].ShowName);
  EXPECT_EQ(Dm().CurrentSection, SectionDocuments);
  // The name the command proposed. The fake leaves it unchanged, so the stored row must carry
  // exactly this name.
  const WideString name = Chooser.Choices[0].Name;
  Reopen();
  // The join finds a row only if both the folder entry and its properties were stored under the
  // same id.
  auto row = Query(u"SELECT f.id, f.ParentId, f.Name, p.DocumentSize FROM Folders f, NoteProperties p "
                           u"WHERE p.NoteId = f.id AND f.FolderType = 202;");
  ASSERT_FALSE(row->GetEof());
  EXPECT_EQ(row->GetInteger("ParentId"), top);
  EXPECT_EQ(row->GetWideString("Name"), name);
  // "Body from the view" has 18 characters, spaces included.
  EXPECT_EQ(row->GetInteger("DocumentSize"), 18) << "the body handed over";
}

TEST_F(ItemCommandsTest, CancellingTheFolderChoiceLeavesTheSection) {
  // A successful command switches to the documents section, so a section set beforehand shows
  // whether cancelling switched it too.
  Dm().CurrentSection = 3;
  Chooser.Answer = -1;
  Dm().actAddNewNote->Execute();
  EXPECT_EQ(Dm().CurrentSection, 3);
  EXPECT_EQ(Count(u"SELECT COUNT(*) AS n FROM Folders WHERE FolderType = 202;"), 0);
}

TEST_F(ItemCommandsTest, ANewJournalEntryTakesTheHandedText) {
  // The first entry gets text and the second is made after the text was cleared, so one run covers
  // a filled and an empty entry.
  Dm().NewItemText = u"From the menu";
  ASSERT_TRUE(Dm().actAddNewJournal->Execute());
  Dm().NewItemText.clear();
  ASSERT_TRUE(Dm().actAddNewJournal->Execute());
  EXPECT_EQ(Dm().CurrentSection, SectionJournal);
  Reopen();
  // Ordered by id, so the sizes come in the order of creation: 13 for "From the menu", then 0 for
  // the empty entry.
  auto rows = Query(u"SELECT f.ParentId, p.DocumentSize, p.DiaryDate FROM Folders f, DiaryProperties p "
                            u"WHERE p.DiaryId = f.id AND f.FolderType = 102 ORDER BY f.id;");
  std::vector<Integer> sizes;
  for (; !rows->GetEof(); rows->Next()) {
    EXPECT_EQ(rows->GetInteger("ParentId"), Dm().GetTopFolderId(100));
    // The whole part of a date value is the day and the fraction the time, so the casts compare
    // the calendar day alone.
    EXPECT_EQ(static_cast<Integer>(rows->GetDateTime("DiaryDate")), static_cast<Integer>(Date()));
    sizes.push_back(rows->GetInteger("DocumentSize"));
  }
  EXPECT_EQ(sizes, (std::vector<Integer>{13, 0}));
}

TEST_F(ItemCommandsTest, FilesAndFoldersAreLinkedToTheCurrentItem) {
  ContactIsCurrent(8);
  const std::string root = T.Folder.Path() + "/";
  // The second name is padded to exactly 250 characters: with a root of 20 it gets 230 times x. It
  // stands between good names to show that skipping it does not stop the ones after it. "c d.odt"
  // covers a space in a name.
  T.Dialogs.OpenFilesAnswer = std::vector<WideString>{
      UTF8Decode(root + "a.txt"), UTF8Decode(root + std::string(250 - root.size(), 'x')), UTF8Decode(root + "b.pdf"),
      UTF8Decode(root + "c d.odt")};
  ASSERT_TRUE(Dm().actAddLinkedFile->Execute());
  ASSERT_EQ(T.Dialogs.OpenDialogs.size(), 1u);
  EXPECT_EQ(T.Dialogs.OpenDialogs[0].Title, u"Vellumix  - Link Item to File(s)");
  EXPECT_EQ(T.Dialogs.OpenDialogs[0].Filter, u"All files (*.*)|*.*");
  // Given without a closing slash. It is remembered and stored with one, as "papers/".
  T.Dialogs.FolderAnswer = UTF8Decode(root + "papers");
  ASSERT_TRUE(Dm().actAddLinkedLocalFolder->Execute());
  ASSERT_EQ(T.Dialogs.FolderPrompts.size(), 1u);
  EXPECT_EQ(T.Dialogs.FolderPrompts[0].first, u"Choose a folder to link item to");
  EXPECT_EQ(Dm().LastLinkedFolder, UTF8Decode(root + "papers/"));
  // The next folder dialog starts at the folder linked last.
  T.Dialogs.FolderAnswer.reset();
  Dm().actAddLinkedLocalFolder->Execute();
  EXPECT_EQ(T.Dialogs.FolderPrompts[1].second, UTF8Decode(root + "papers/"));
  Reopen();
  // The join also demands that the link's target type equals the connection type of the file row,
  // so a pair that disagrees would be missing from the list.
  auto rows = Query(
      u"SELECT p.LinkedFileName, p.ConnectionType, l.FromIdType, l.FromId, l.ToIdType FROM FileLinkProperties p, "
      u"Links l WHERE l.ToId = p.id AND l.ToIdType = p.ConnectionType ORDER BY p.id;");
  std::vector<std::string> linked;
  for (; !rows->GetEof(); rows->Next()) {
    EXPECT_EQ(rows->GetInteger("FromIdType"), 2000);
    EXPECT_EQ(rows->GetInteger("FromId"), 8);
    // The type is kept beside the name because it tells the two commands apart: 60000 for a file,
    // 61000 for a folder.
    linked.push_back(UTF8Encode(rows->GetWideString("LinkedFileName")) + " " + Num(rows->GetInteger("ToIdType")));
  }
  EXPECT_EQ(linked, (std::vector<std::string>{root + "a.txt 60000", root + "b.pdf 60000", root + "c d.odt 60000",
                                              root + "papers/ 61000"}));
  // Counted without the join, so a row left behind for the skipped name, even one without a link,
  // would show.
  EXPECT_EQ(Count(u"SELECT COUNT(*) AS n FROM FileLinkProperties;"), 4) << "the 250-character name is skipped";
}

TEST_F(ItemCommandsTest, LinkFilesToCurrentItemNeedsACurrentItemAndFiles) {
  // Two calls that must store nothing: a file with no current item, then a current item with no
  // files. The count after them covers both.
  Dm().LinkFilesToCurrentItem({u"/tmp/one"});
  ContactIsCurrent(2);
  Dm().LinkFilesToCurrentItem({});
  EXPECT_EQ(Count(u"SELECT COUNT(*) AS n FROM FileLinkProperties;"), 0);
  Dm().LinkFilesToCurrentItem({u"/tmp/one", u"/tmp/two"});
  EXPECT_EQ(Count(u"SELECT COUNT(*) AS n FROM Links WHERE FromIdType = 2000 AND ToIdType = 60000;"), 2);
}

// ---- a stored message in the message window ---------------------------------------------

TEST_F(ItemCommandsTest, ADraftOpensEditableAndOtherMessagesReadOnly) {
  TIdMessage m;
  m.Recipients.Add(u"", u"you@example.test");
  m.CCList.Add(u"", u"cc@example.test");
  m.Subject = u"Plans";
  m.Body.Add("Hi");
  const Integer drafts = Dm().GetTopFolderId(1320);
  // The last argument decides how the message opens later: stored with 1 it is an editable draft,
  // with 0 it is read-only. Both lie in the same folder, so the folder plays no part.
  ASSERT_TRUE(Dm().StoreComposedMessage(drafts, -1, false, 0, m, 1));
  // Every store overwrites LastStoredMailId, so it is read before the next message is stored.
  const Integer draft = Dm().LastStoredMailId;
  ASSERT_TRUE(Dm().StoreComposedMessage(drafts, -1, false, 0, m, 0));
  const Integer sent = Dm().LastStoredMailId;
  Reopen();

  // Returns 1 when a window was opened and 0 when none was.
  EXPECT_EQ(Dm().EditDraftMessage(draft), 1);
  ASSERT_EQ(Windows.MailWindows.size(), 1u);
  TRecordingMailWindow& w = *Windows.MailWindows[0];
  EXPECT_EQ(w.Caption, u"Vellumix - Edit Draft Mail Message");
  EXPECT_EQ(w.MailId, draft);
  EXPECT_EQ(w.FolderId, drafts);
  EXPECT_EQ(w.Subject, u"Plans");
  EXPECT_EQ(w.To, u"you@example.test");
  EXPECT_EQ(w.CC, u"cc@example.test");
  EXPECT_FALSE(w.ReadOnly);

  EXPECT_EQ(Dm().EditDraftMessage(sent), 1);
  ASSERT_EQ(Windows.MailWindows.size(), 2u);
  EXPECT_EQ(Windows.MailWindows[1]->Caption, u"Vellumix - Mail Message");
  EXPECT_TRUE(Windows.MailWindows[1]->ReadOnly);
  EXPECT_EQ(Windows.MailWindows[1]->To, u"you@example.test");

  // A missing message or body opens nothing.
  EXPECT_EQ(Dm().EditDraftMessage(-1), 0);
  // The sent message was stored last, so an id 100 above it belongs to no message.
  EXPECT_EQ(Dm().EditDraftMessage(sent + 100), 0);
  TPlixDBTable& list = Dm().Table("EmailList");
  // Edit works on the table's current record, so the message has to be found first.
  ASSERT_TRUE(list.Locate("id", Variant(sent), {}));
  list.Edit();
  // Points the message at a body that does not exist. The list row itself is still found, so only
  // the missing body can make the call return 0.
  list.SetInteger("BodyId", 99999);
  list.Post();
  EXPECT_EQ(Dm().EditDraftMessage(sent), 0);
  EXPECT_EQ(Windows.MailWindows.size(), 2u);
  // Missing data is passed over silently; only the missing window below gives a message.
  EXPECT_TRUE(T.Dialogs.Messages.empty());
  // Without the message window the user hears of it.
  Windows.HasMailWindow = false;
  // This draft opened at the start, so the window is all that is lacking now. The message names
  // the general caption "Vellumix - Mail Message", not the draft one.
  EXPECT_EQ(Dm().EditDraftMessage(draft), 0);
  EXPECT_EQ(T.Dialogs.MessageTexts(),
            (std::vector<WideString>{u"The window \"Vellumix - Mail Message\" is not available in this version of "
                                     u"Vellumix."}));
}

TEST_F(ItemCommandsTest, ANewDraftTemplateGetsTheTemplateAfterShowing) {
  Dm().actAddNewDraft->Execute();
  ASSERT_EQ(Windows.MailWindows.size(), 1u);
  EXPECT_EQ(Windows.MailWindows[0]->Caption, u"Vellumix - Compose New Draft Message");
  // The order matters as much as the entries: the new template may come only after the window has
  // been shown.
  EXPECT_EQ(Windows.Log, (TCallLog{"mail draft template", "mail shown", "mail new template"}));
}

// ---- composing from rich text --------------------------------------------------------

TEST_F(ItemCommandsTest, AMessageFromAViewCarriesItsSelectionOrTheWhole) {
  TCallLog viewLog;
  TFakeRichView view(viewLog);
  // Defaults for what the caller leaves empty. The first call passes no subject and gets
  // "Default"; the second passes "Given", which wins.
  Dm().Settings.DefaultSubject = u"Default";
  Dm().Settings.DefaultCC = u"copy@example.test";
  Dm().ComposeMailFromRichView(&view, WideString(), u"to@example.test");
  // The first call had no selection and so sent the whole text. From here on the selected part
  // alone is to be sent, and with RichMail off it arrives as plain "part", without the rvf form.
  view.Selection = u"part";
  Windows.RichMail = false;
  Dm().ComposeMailFromRichView(&view, u"Given", WideString());
  ASSERT_EQ(Windows.MailWindows.size(), 2u);
  EXPECT_EQ(Windows.MailWindows[0]->Caption, u"Vellumix - Compose New Mail Message");
  EXPECT_EQ(Windows.MailWindows[0]->Subject, u"Default");
  EXPECT_EQ(Windows.MailWindows[0]->To, u"to@example.test");
  EXPECT_EQ(Windows.MailWindows[0]->CC, u"copy@example.test");
  EXPECT_EQ(Windows.MailWindows[0]->Content, "rvf:the whole text");
  EXPECT_EQ(Windows.MailWindows[1]->Subject, u"Given");
  EXPECT_EQ(Windows.MailWindows[1]->Content, "part");
  // Without the compose right nothing opens.
  SetRight(86, false);
  Dm().ComposeMailFromRichView(&view, WideString(), WideString());
  EXPECT_EQ(Windows.MailWindows.size(), 2u);
}

// ---- printing lists ------------------------------------------------------------------

TEST_F(ItemCommandsTest, AYearPlannerPrintsAsAPictureOfTheControl) {
  TFocusHost host;
  // Writes into the same log as the windows, so the mode and the preview show up in one sequence.
  TRecordingPrintRunner runner(Windows.Log);
  Dm().PrintYearPlanner(host.Tree, 1);
  Dm().PrintYearPlanner(host.Tree, 0);
  // Without a control there is nothing to picture, so not even a mode is logged: two calls leave
  // four entries, the third none.
  Dm().PrintYearPlanner(nullptr, 0);
  EXPECT_EQ(Windows.Log, (TCallLog{"print mode 1", "preview picture", "print mode 0", "preview picture"}));
}

// ---- small services ------------------------------------------------------------------

TEST_F(ItemCommandsTest, TheLinkCountCountsBothWays) {
  // The four rows reuse id 5 under the types 2000 and 4000, so a count that looked at the id and
  // ignored the type would be too high.
  Dm().AddLink(2000, 5, 4000, 9);
  Dm().AddLink(3000, 1, 2000, 5);
  Dm().AddLink(4000, 5, 2000, 6);
  Dm().AddLink(2000, 7, 4000, 5);
  // The id comes first here and the type second, the reverse of AddLink. Item 5 of type 2000 is
  // the source of the first row and the target of the second, which makes 2. The third and fourth
  // rows hold id 5 too, but under type 4000.
  EXPECT_EQ(Dm().OpenItemLinksQuery(5, 2000), 2);
  EXPECT_EQ(Dm().OpenItemLinksQuery(5, 4000), 2);
  EXPECT_EQ(Dm().OpenItemLinksQuery(9, 4000), 1);
  EXPECT_EQ(Dm().OpenItemLinksQuery(9, 2000), 0);
  // Ids of 0 and below belong to no stored item and count as 0.
  EXPECT_EQ(Dm().OpenItemLinksQuery(0, 2000), 0);
  EXPECT_EQ(Dm().OpenItemLinksQuery(-3, 2000), 0);
}

TEST_F(ItemCommandsTest, TheIcalImportOpensTheWizardAtItsStep) {
  Dm().Settings.LastImportTextPath = u"/home/me/cal.ics";
  Dm().actImportICAL->Execute();
  // No editor is given, so nothing is logged; the single "statistics" entry comes from the call
  // below.
  Dm().ShowDocumentStatistics(nullptr);
  TComponent editor(nullptr);
  Dm().ShowDocumentStatistics(&editor);
  EXPECT_EQ(Windows.Log, (TCallLog{"wizard 43 /home/me/cal.ics", "statistics"}));
}

TEST_F(ItemCommandsTest, PasteFollowsTheFocusedControlAndTheClipboard) {
  TFocusHost host;
  host.Focus(host.Edit);
  Clipboard()->Clear();
  EXPECT_FALSE(ClipboardHasText());
  EXPECT_EQ(GetClipboardText(), u"");
  // With an empty clipboard paste is hidden as well, while copy stays on for the same control.
  EXPECT_EQ(State(Dm().actGenPaste), std::make_pair(false, false));
  EXPECT_EQ(State(Dm().actGenCopy), std::make_pair(true, true));
  Clipboard()->SetAsText(u"pasted");
  EXPECT_TRUE(ClipboardHasText());
  EXPECT_EQ(GetClipboardText(), u"pasted");
  EXPECT_EQ(State(Dm().actGenPaste), std::make_pair(true, true));
  // The caret stands after the first character, so "pasted" goes between a and b.
  host.SetEditText(u"ab", 1);
  Dm().actGenPaste->Execute();
  EXPECT_EQ(host.EditText(), u"apastedb");
  // A control that takes typed text pastes whatever the clipboard holds
  // now, and takes the clipboard's text as typed.
  host.Focus(host.TextTarget);
  EXPECT_EQ(State(Dm().actGenPaste), std::make_pair(true, true));
  Dm().actGenPaste->Execute();
  // Checked first because back() must not be called on an empty list.
  ASSERT_FALSE(host.InsertedTexts->empty());
  EXPECT_EQ(host.InsertedTexts->back(), u"pasted");
  Clipboard()->Clear();
  // The clipboard is empty again, yet paste stays on: for this control the focus decides and not
  // the clipboard.
  EXPECT_EQ(State(Dm().actGenPaste), std::make_pair(true, true));
}

}  // namespace
