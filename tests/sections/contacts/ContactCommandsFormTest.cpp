// The contact commands in the contacts window, on one database for the
// suite: the command table, the Dial, Mail and Launch URL drop-downs, delete
// with its question, move, link, card colour, the flag-marker menu with a new
// marker, and a contact added through the editor, coloured, flagged and
// moved, found again after a reopen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "controls/MFEdit.h"
#include "controls/PlixWrappers.h"
#include "controls/uluDynaMess.h"
#include "controls/cgCellObject.h"
#include "controls/plixContactGrid.h"
#include "datamodule/CSVImportWindow.h"
#include "datamodule/ItemLinks.h"
#include "datamodule/SectionWindows.h"
#include "platform/gr32/Color32.h"
#include "platform/richview/RVPrint.h"
#include "platform/vcl/PrintDialogs.h"
#include "platform/vcl/Printers.h"
#include "sections/contacts/ContactVCardFileImport.h"
#include "sections/contacts/uContactEditorForm.h"
#include "sections/reports/printing/uPrintPrev.h"
#include "shell/ShellCommandWindows.h"
#include "CommandFakes.h"
#include "tests/sections/contacts/ContactsWindowFixture.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/PdfPeer.h"

namespace contactscardtest {
namespace {

// Runs the contacts window's commands through their actions, menu items and keys, then checks the
// database rows, the list, the cards and the recorded dialogs. The fixture hangs its own folder
// chooser, item chooser and link logger on dm, so a command that would ask the user gets a
// prepared answer. Such answers must be set before the command runs, because the question comes up
// inside that call. The tests share one database, so SetUp removes leftover links and folders and
// TearDown detaches what the fixture attached. The later tests also close and reopen the database,
// or print to a PDF whose text is read back.
class TAnswerFolder : public TFolderChooser {
public:
  // The request is logged before the answer is looked at, so a cancelled choice is recorded too. A
  // negative Answer means cancel and leaves FolderId as it was.
  bool Execute(TFolderChoice& Choice) override {
    Asked.push_back({Choice.SectionTopType, Choice.ChoosableType});
    if (Answer < 0) return false;
    Choice.FolderId = Answer;
    return true;
  }
  Integer Answer = -1;
  std::vector<std::pair<Integer, Integer>> Asked;
};

class TAnswerItem : public TItemChooser {
public:
  // Both outputs are written even when the result is false, so a caller has to go by the return
  // value and not by RecordId.
  bool Choose(Integer& FolderType, Integer& RecordId) override {
    ++Asked;
    FolderType = Type;
    RecordId = Id;
    return Id >= 0;
  }
  // With Id at -1 the chooser cancels by default; a test only has to set Id to make it choose.
  Integer Type = 602, Id = -1, Asked = 0;
};

class ContactCommandsTest : public ContactsWindowTest {
protected:
  // The base SetUp runs first because the statements below need dm. Without a dm there is nothing
  // to prepare, and Exec would dereference a null pointer.
  void SetUp() override {
    ContactsWindowTest::SetUp();
    if (dm == nullptr) return;
    Exec(u"DELETE FROM Links;");
    // AddFolder creates its rows with this same type, 601, so folders left by an earlier test go
    // away here.
    Exec(u"DELETE FROM Folders WHERE FolderType = 601;");
    // dm gets plain pointers to members of this fixture, which is why TearDown sets them back to
    // null before the fixture is destroyed.
    dm->FolderChooser = &Folders;
    dm->ItemChooser = &Items;
    dm->LinkServices = &Links;
    Dialogs->Questions.clear();
    Dialogs->Answers.clear();
    // The delete test starts with the question switched on and turns it off itself for its last
    // step.
    dm->Settings.ConfirmDeleteItem = true;
    dm->Settings.FocuseDestinationFolderAfterDD = false;
    // The flag menu test takes this right away at its end, so it is granted again before each
    // test.
    SetRight(58, true);
  }
  void TearDown() override {
    ContactsWindowTest::TearDown();
    if (dm == nullptr) return;
    dm->FolderChooser = nullptr;
    dm->ItemChooser = nullptr;
    dm->LinkServices = nullptr;
    // The delete test's hook refers to a local vector of that test, so it must not stay in place
    // for the next one.
    dm->Hooks.DeleteRecordPostings = nullptr;
    VclTest::RemoveTestPrinter();
  }
  // Runs a statement straight on the open database, past the window's commands. Tests use it to
  // prepare rows or to change them behind the window's back.
  static void Exec(const WideString& Sql) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(Sql);
    q.ExecSQL();
  }
  // Reads the column named N, so each statement passed here has to alias its result that way. An
  // empty result gives -1, which keeps "no such row" apart from a count or value of 0.
  static Integer Number(const WideString& Sql) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(Sql);
    q.Open();
    q.First();
    return q.GetEof() ? -1 : q.GetInteger("N");
  }
  static WideString W(Int64 V) { return UTF8Decode(IntToStr(V)); }
  // Rights are stored with an offset of 3: right 58 lies at index 61.
  static void SetRight(Integer Right, bool On) {
    dm->SignInState().UserRights[static_cast<size_t>(Right) + 3] = On ? 1 : 0;
  }
  static Integer AddFolder(const WideString& Name) {
    return dm->AddFolderRecord(Top, 601, Name, 12, Now(), 0, WideString(), false);
  }
  // Rows by position, the first focused.
  void Select(const std::vector<Integer>& Ids) {
    // The old selection is dropped first, so the ids given are the whole selection afterwards. The
    // first id gets the focus, and the posted messages are run so that work the window put off is
    // done before the test goes on. An empty vector just clears the selection.
    TVirtualStringTree* l = Form->vstContactsList;
    l->ClearSelection();
    for (const Integer id : Ids) l->SetSelected(NodeOf(id), true);
    if (!Ids.empty()) l->SetFocusedNode(NodeOf(Ids.front()));
    VclTest::RunPostedMessages();
  }
  // Walks the nodes from first to last, so comparing the result checks the order of the list as
  // well as its content.
  std::vector<WideString> ListedNames() {
    std::vector<WideString> names;
    for (TVirtualNode* n = Form->vstContactsList->GetFirst(); n != nullptr; n = Form->vstContactsList->GetNext(n))
      names.push_back(Form->Row(n)->FileAs);
    return names;
  }
  // Joins caption and hint as "caption=hint". In the drop-downs the hint carries the number or
  // address, so one string shows both what the user reads and what the item stands for.
  static std::vector<std::string> Hints(TTBCustomItem* Menu) {
    std::vector<std::string> out;
    for (Integer i = 0; i < Menu->Count(); ++i)
      out.push_back(U8(Menu->Items(i)->Caption()) + "=" + U8(Menu->Items(i)->Hint()));
    return out;
  }
  // Finds an action by its component name. An unknown name gives null, which the table test
  // asserts on before using the result.
  TAction* Action(const char* Name) {
    for (TAction* a : Form->Actions)
      if (a->Name() == Name) return a;
    return nullptr;
  }

  // These live exactly as long as one test's fixture, so logs and answers start fresh each time.
  TAnswerFolder Folders;
  TAnswerItem Items;
  TLoggedLinkServices Links;
};

// Checks the fixed properties of the commands first, then their enabling in two opposite states:
// nothing chosen, and one contact selected.
TEST_F(ContactCommandsTest, CommandTableCaptionsShortcutsAndEnabling) {
  TContactsForm& f = NewForm();
  struct Row {
    const char* Name;
    const char* Caption;
    TShortCut Key;
  };
  // 0x2E is the virtual key code of Delete without a modifier, and 0 means that the command has no
  // shortcut.
  const Row table[] = {{"actAddContact", "Add Contact", ShortCut('N', scCtrl)},
                       {"actEditContact", "Edit Contact", ShortCut('E', scCtrl)},
                       {"actDeleteContact", "Delete Contact", 0x2E},
                       {"actMoveContacts", "Move to...", ShortCut('M', scCtrl)},
                       {"actCreateLinkTo", "Link to...", ShortCut('L', scCtrl)},
                       {"actChangeColorOfContact", "Change Contacts Card Color...", 0},
                       {"actLaunchURL", "Launch URL", 0},
                       {"actSendMailToContacts", "Send Mail", 0},
                       {"actDialPhone", "Dial Telephone", 0}};
  for (const Row& r : table) {
    TAction* a = Action(r.Name);
    ASSERT_NE(a, nullptr) << r.Name;
    EXPECT_EQ(U8(a->Caption()), r.Caption);
    EXPECT_EQ(a->ShortCut(), r.Key) << r.Name;
  }
  // No tree node, no selection, no current contact.
  dm->DatabaseState.CurrentContactID = -1;
  // The tree's selection and focus are cleared along with the current contact, so no command has a
  // target left. UpdateActions is called by hand to have the enabled states worked out now.
  f.vstContactsTree->ClearSelection();
  f.vstContactsTree->SetFocusedNode(nullptr);
  f.UpdateActions();
  for (TAction* a : {f.actAddContact, f.actEditContact, f.actDeleteContact, f.actMoveContacts, f.actCreateLinkTo,
                     f.actChangeColorOfContact})
    EXPECT_FALSE(a->Enabled()) << a->Name();
  // The three link commands run nothing themselves.
  Links.Log.clear();
  for (TAction* a : {f.actLaunchURL, f.actSendMailToContacts, f.actDialPhone}) a->Execute();
  EXPECT_TRUE(Links.Log.empty());

  const Integer a = AddContact({.FileAs = u"Able"});
  // The contact is added before the list is shown, so that Select finds a node for it.
  ShowTop();
  Select({a});
  f.UpdateActions();
  for (TAction* x : {f.actAddContact, f.actEditContact, f.actDeleteContact, f.actMoveContacts, f.actCreateLinkTo,
                     f.actChangeColorOfContact})
    EXPECT_TRUE(x->Enabled()) << x->Name();
  // The "&Contacts" menu and the list's popup carry the drop-downs under the
  // actions' captions.
  auto* menu = dynamic_cast<TTBCustomItem*>(f.FindComponent("smContactsCommands"));
  // The cast gives null both for a missing component and for one of another type, so this
  // assertion covers the two cases.
  ASSERT_NE(menu, nullptr);
  for (const char16_t* c : {u"Delete Contact", u"Move to...", u"Link to...", u"Launch URL", u"Send Mail",
                            u"Dial Telephone"})
    EXPECT_NE(ItemOf(menu, c), nullptr) << U8(c);
  ASSERT_NE(f.pmContactsList, nullptr);
  EXPECT_NE(ItemOf(f.pmContactsList->Items(), u"Flag Marker"), nullptr);
  EXPECT_NE(ItemOf(f.pmContactsList->Items(), u"Add Other Linked Item"), nullptr);
}

TEST_F(ContactCommandsTest, DropDownsFollowTheCardAndOpenTheirLinks) {
  TContactsForm& f = NewForm();
  // Each line holds a caption, a tab and a value. The odd entries probe the filters: the phone
  // line without a caption is dropped although it has a number, while the one-digit phone is kept.
  // The mail value "b" and the URL "ab" give no item.
  const Integer a = AddContact({.FileAs = u"Able",
                                .Telephones = u"Home Voice Number\t555-0100\r\nH\t1\r\n\t555-0111",
                                .Emails = u"Email 1\ta@example.org\r\nE\tb",
                                .Urls = u"URL 1\thttps://example.org\r\nU\tab"});
  const Integer b = AddContact({.FileAs = u"Baker", .Telephones = u"Work\t555-0200"});
  ShowTop();
  Select({a});
  EXPECT_EQ(Hints(f.TBXSubmenuItem8), (std::vector<std::string>{"Home Voice Number=555-0100", "H=1"}));
  EXPECT_EQ(Hints(f.TBXSubmenuItem9), (std::vector<std::string>{"Email 1=a@example.org"}));
  EXPECT_EQ(Hints(f.TBXSubmenuItem11), (std::vector<std::string>{"URL 1=https://example.org"}));
  Picture(f.TBXSubmenuItem8, "ContactCommands_dial.png");
  Picture(f.TBXSubmenuItem9, "ContactCommands_mail.png");
  Picture(f.TBXSubmenuItem11, "ContactCommands_launch_url.png");

  // Cleared so that the log holds nothing but the calls made by the clicks that follow.
  Links.Log.clear();
  f.TBXSubmenuItem8->Items(0)->Click();
  f.TBXSubmenuItem11->Items(0)->Click();
  EXPECT_EQ(Links.Log, (TCallLog{"dial 555-0100", "browser 1001 https://example.org"}));
  Links.Log.clear();
  f.TBXSubmenuItem9->Items(0)->Click();
  // "mailto:" is the program's own: its mail window.
  EXPECT_EQ(Links.Log, (TCallLog{"mail to a@example.org"}));
  // The menu's copy opens the same items.
  auto* menu = dynamic_cast<TTBCustomItem*>(f.FindComponent("smContactsCommands"));
  TTBCustomItem* dial = ItemOf(menu, u"Dial Telephone");
  // The copy in the menu is filled when it opens, so it has to be popped up before its items are
  // compared.
  dial->DoPopup();
  EXPECT_EQ(Hints(dial), Hints(f.TBXSubmenuItem8));

  // Another card refills them.
  Select({b});
  EXPECT_EQ(Hints(f.TBXSubmenuItem8), (std::vector<std::string>{"Work=555-0200"}));
  // Baker has no mail address and no URL. A count of 0 shows that the items of the card before
  // were removed, not just added to.
  EXPECT_EQ(f.TBXSubmenuItem9->Count(), 0);
  EXPECT_EQ(f.TBXSubmenuItem11->Count(), 0);
}

// Goes from refusing, through deleting several contacts and then one, to deleting without a
// question, until the table is empty. Each step builds on the rows that the one before left
// behind.
TEST_F(ContactCommandsTest, DeleteAsksDeletesRowsLinksAndPostingsAndPicksTheNextContact) {
  TContactsForm& f = NewForm();
  std::vector<Integer> ids;
  for (const char16_t* name : {u"A1", u"A2", u"A3", u"A4", u"A5"}) ids.push_back(AddContact({.FileAs = name}));
  // Three links are set up: one from A2, one to A4 and one from A1. Deleting A2 to A4 has to
  // remove the first two, whichever side the contact is on, and leave the third.
  Exec(u"INSERT INTO Links (FromId, FromIdType, ToId, ToIdType) VALUES (" + W(ids[1]) + u", 2000, 7, 3000);");
  Exec(u"INSERT INTO Links (FromId, FromIdType, ToId, ToIdType) VALUES (7, 3000, " + W(ids[3]) + u", 2000);");
  Exec(u"INSERT INTO Links (FromId, FromIdType, ToId, ToIdType) VALUES (" + W(ids[0]) + u", 2000, 8, 3000);");
  std::vector<Integer> unposted;
  // The hook is told the table as well as the id; ids of other tables are left out so that the
  // list compares with contacts alone.
  dm->Hooks.DeleteRecordPostings = [&](const AnsiString& Table, Integer Id) {
    if (Table == "Contacts") unposted.push_back(Id);
  };
  ShowTop();
  // "Do Not Delete" keeps everything.
  Select({ids[1], ids[2], ids[3]});
  // Del typed on the navigator is the folder's (the top folder's: off), not
  // the chosen contacts'.
  ASSERT_TRUE(f.vstContactsTree->CanFocus());
  // Focus decides which command the Delete key reaches, so the same key is sent twice, first to
  // the tree and then to the contacts.
  f.vstContactsTree->SetFocus();
  VclTest::Key(f.vstContactsTree, VK_DELETE);
  EXPECT_TRUE(Dialogs->Questions.empty());
  EXPECT_EQ(ListedNames().size(), 5u);
  // Typed on the contacts it asks about them.
  TWinControl* list = f.vstContactsList->CanFocus() ? static_cast<TWinControl*>(f.vstContactsList)
                                                    : static_cast<TWinControl*>(f.CardGrid);
  list->SetFocus();
  // The answer is queued before the key is sent, since the question is asked while the key is
  // being handled.
  Dialogs->Answers.push_back(mrSecondButton);
  VclTest::Key(list, VK_DELETE);
  ASSERT_EQ(Dialogs->Questions.size(), 1u);
  EXPECT_EQ(U8(Dialogs->Questions[0].Text),
            "Are you sure you want to delete 3 selected contacts? Once deleted, you will not be able to retrieve the "
            "data.");
  EXPECT_EQ(Dialogs->Questions[0].Buttons, (std::vector<WideString>{u"&Delete", u"Do &Not Delete"}));
  EXPECT_EQ(ListedNames().size(), 5u);

  Dialogs->Answers.push_back(mrFirstButton);
  f.actDeleteContact->Execute();
  EXPECT_EQ(ListedNames(), (std::vector<WideString>{u"A1", u"A5"}));
  // A2, A3 and A4 were selected, so the search after A2 passes over A3 and A4 and ends at A5,
  // ids[4].
  EXPECT_EQ(dm->DatabaseState.CurrentContactID, ids[4]) << "the first unselected row after the first selected";
  EXPECT_EQ(unposted, (std::vector<Integer>{ids[1], ids[2], ids[3]})) << "in list order";
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Links;"), 1) << "the other contact's link stays";

  // One row: the singular question; every row to the end selected: the last
  // unselected row before them.
  Select({ids[4]});
  Dialogs->Answers.push_back(mrFirstButton);
  f.actDeleteContact->Execute();
  EXPECT_EQ(U8(Dialogs->Questions.back().Text),
            "Are you sure you want to delete the selected contact? Once deleted, you will not be able to retrieve the "
            "data.");
  // A5 was the last row and nothing follows it, so the choice falls back to A1, the row before it.
  EXPECT_EQ(dm->DatabaseState.CurrentContactID, ids[0]);
  // Without the question.
  dm->Settings.ConfirmDeleteItem = false;
  // Earlier questions are still recorded, so the test compares the count before and after instead
  // of expecting an empty list.
  const size_t asked = Dialogs->Questions.size();
  Select({ids[0]});
  f.actDeleteContact->Execute();
  EXPECT_EQ(Dialogs->Questions.size(), asked);
  EXPECT_TRUE(ListedNames().empty());
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Contacts;"), 0);
}

TEST_F(ContactCommandsTest, MoveLinkAndCardColour) {
  // The top folder lists every contact: the rows start in a folder below it.
  const Integer home = AddFolder(u"Home");
  const Integer other = AddFolder(u"Other");
  const Integer a = AddContact({.FileAs = u"Able"}, home);
  const Integer b = AddContact({.FileAs = u"Baker"}, home);
  const Integer c = AddContact({.FileAs = u"Cole"}, home);
  TContactsForm& f = NewForm();
  // Selecting the folder's node makes the list follow it; the posted messages have to run before
  // the three rows can be counted.
  dm->SelectNodeById(f.vstContactsTree, home);
  VclTest::RunPostedMessages();
  ASSERT_EQ(ListedNames().size(), 3u);
  // Cancelled: nothing moves.
  Select({a, b});
  // Folders.Answer is still -1 here, so the chooser cancels. The request is recorded all the same,
  // with the section's top type and the type that may be chosen.
  f.actMoveContacts->Execute();
  ASSERT_EQ(Folders.Asked.size(), 1u);
  EXPECT_EQ(Folders.Asked[0], (std::pair<Integer, Integer>{600, 601}));
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Contacts WHERE Folder = " + W(other) + u";"), 0);
  // Into the same folder: stored unchanged, listed again.
  Folders.Answer = home;
  f.actMoveContacts->Execute();
  EXPECT_EQ(ListedNames().size(), 3u);
  Folders.Answer = other;
  // The move before listed the contacts again, so the two rows are selected anew before the next
  // move.
  Select({a, b});
  f.actMoveContacts->Execute();
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Contacts WHERE Folder = " + W(other) + u";"), 2);
  EXPECT_EQ(ListedNames(), (std::vector<WideString>{u"Cole"})) << "the current folder reloaded";

  // Link: none when cancelled, one row with a chosen item.
  Select({c});
  // Items.Id is still -1, so this first attempt is cancelled and must not leave a row in Links.
  f.actCreateLinkTo->Execute();
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Links;"), 0);
  Items.Id = a;
  f.actCreateLinkTo->Execute();
  // The link runs from the selected contact to the chosen item, so c has to be on the From side
  // and a on the To side.
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Links WHERE FromId = " + W(c) + u" AND FromIdType = 2000 AND ToId = " +
                   W(a) + u";"),
            1);

  // Colour: stored; the card darkened by 32; black changes the row only.
  f.SetViewMode(0);
  Select({c});
  TContactRow* row = f.Row(NodeOf(c));
  ASSERT_NE(row->Card, nullptr);
  TColor started = clNone;
  // The handler is installed before the command runs, as the colour dialog opens and closes inside
  // Execute.
  VclTest::AnswerColorDialog([&](VclTest::TColorDialogView& V) {
    started = V.CurrentColor();
    V.ChooseColor(static_cast<TColor>(0x2080C0));
    V.Accept();
  });
  f.actChangeColorOfContact->Execute();
  EXPECT_EQ(Number(u"SELECT flag5 AS N FROM Contacts WHERE id = " + W(c) + u";"), 0x2080C0);
  EXPECT_EQ(row->Color, 0x2080C0);
  EXPECT_EQ(row->Card->BodyColor, Color32(static_cast<TColor>(0x2080C0)));
  // 32 is 0x20 and is taken from each colour channel separately: 0x20 becomes 0x00, 0x80 becomes
  // 0x60 and 0xC0 becomes 0xA0, which gives 0x0060A0.
  EXPECT_EQ(row->Card->HeaderColor, Color32(static_cast<TColor>(0x0060A0)));
  EXPECT_EQ(row->Card->FrameColor, Color32(static_cast<TColor>(0x0060A0)));
  VclTest::AnswerColorDialog([&](VclTest::TColorDialogView& V) {
    started = V.CurrentColor();
    V.ChooseColor(clBlack);
    V.Accept();
  });
  f.actChangeColorOfContact->Execute();
  EXPECT_EQ(started, static_cast<TColor>(0x2080C0)) << "the dialog starts at the row's colour";
  // Black is the value 0, which ContactColorFromColumn reads back as no colour. That is why the
  // column changes here while the card keeps its last real colour.
  EXPECT_EQ(Number(u"SELECT flag5 AS N FROM Contacts WHERE id = " + W(c) + u";"), 0);
  EXPECT_EQ(row->Card->BodyColor, Color32(static_cast<TColor>(0x2080C0))) << "black leaves the card";
}

// Follows one menu through applying a marker, clearing it, applying it again with the button, and
// creating a new one. The same two contacts stay selected, so each count of 2 means that both rows
// were reached.
TEST_F(ContactCommandsTest, FlagMenuAppliesClearsAndCreatesMarkers) {
  TContactsForm& f = NewForm();
  const Integer a = AddContact({.FileAs = u"Able"});
  const Integer b = AddContact({.FileAs = u"Baker"});
  // SetUp does not clean FlagMarkers, so markers of these names from an earlier run are removed
  // first. Otherwise the lookups by name could find an old row.
  Exec(u"DELETE FROM FlagMarkers WHERE Name = 'Fresh' OR Name = 'R&D';");
  Exec(u"INSERT INTO FlagMarkers (Name, Position, ShowOnHomePage, ImageIndex) VALUES ('R&D', 50, 1, 1);");
  const Integer rd = Number(u"SELECT id AS N FROM FlagMarkers WHERE Name = 'R&D';");
  ShowTop();
  f.SetViewMode(0);
  Select({a, b});
  // Before the menu first opened the button does nothing.
  f.TBXSubmenuItem31->SetTag(rd);
  f.TBXSubmenuItem31->Click();
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Contacts WHERE flag1 = " + W(rd) + u";"), 0);

  // Pictured as opened (which builds the menu); the items read after.
  Picture(f.TBXSubmenuItem31, "ContactCommands_flag_menu.png");
  const std::vector<WideString> captions = Captions(f.TBXSubmenuItem31);
  ASSERT_GE(captions.size(), 8u);
  EXPECT_EQ(std::vector<WideString>(captions.begin(), captions.begin() + 5),
            (std::vector<WideString>{u"Flag Markers", u"-", u"Clear Item's Flag Markers", u"Flag", u"-"}));
  EXPECT_EQ(captions.back(), u"Cancel");
  // The ampersand in R&D is doubled in the caption, because a single one would be taken as an
  // access key mark. The suffix comes from ShowOnHomePage being 1 in the inserted row.
  TTBCustomItem* marker = ItemOf(f.TBXSubmenuItem31, u"R&&D [On Home Page]");
  ASSERT_NE(marker, nullptr);
  EXPECT_TRUE(marker->Options().Contains(tboDefault)) << "the button's marker";
  auto* edit = dynamic_cast<TSpTBXEditItem*>(ItemOf(f.TBXSubmenuItem31, u"Flag"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->EditCaption(), u"Create a New Flag Marker:");
  EXPECT_EQ(edit->ImageIndex(), 446);

  marker->Click();
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Contacts WHERE flag1 = " + W(rd) + u";"), 2);
  // The row object is read in place, without reloading the list, so these checks show that the
  // command updated the row and its card along with the table.
  TContactRow* row = f.Row(NodeOf(a));
  EXPECT_EQ(row->FlagId, rd);
  EXPECT_EQ(row->FlagImageIndex, dm->GetFlagImageIndex(rd));
  EXPECT_EQ(row->Card->HeaderImageIndex2, row->FlagImageIndex);
  const Integer image = f.TBXSubmenuItem31->ImageIndex();
  ItemOf(f.TBXSubmenuItem31, u"Clear Item's Flag Markers")->Click();
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Contacts WHERE flag1 = 0;"), 2);
  // A cleared row has no marker image, and -1 says so; 0 would be a valid image index.
  EXPECT_EQ(row->FlagImageIndex, -1);
  EXPECT_EQ(f.TBXSubmenuItem31->ImageIndex(), image) << "the button keeps its image";
  // Clearing took the marker off the contacts but not off the button, so one click puts the same
  // marker back on both.
  f.TBXSubmenuItem31->Click();
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Contacts WHERE flag1 = " + W(rd) + u";"), 2) << "the button's marker";

  // A new marker: blanks make none; a name gets the next negative position.
  const Integer before = Number(u"SELECT COUNT(*) AS N FROM FlagMarkers;");
  edit->AcceptText(u"   ");
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM FlagMarkers;"), before);
  edit->AcceptText(u"Fresh");
  EXPECT_TRUE(edit->Text().empty()) << "the text does not stay";
  const Integer fresh = Number(u"SELECT id AS N FROM FlagMarkers WHERE Name = 'Fresh';");
  ASSERT_GT(fresh, 0);
  EXPECT_EQ(Number(u"SELECT Position AS N FROM FlagMarkers WHERE Name = 'Fresh';"), -before);
  EXPECT_EQ(Number(u"SELECT ShowOnHomePage AS N FROM FlagMarkers WHERE Name = 'Fresh';"), 0);
  // Creating a marker does three more things: it becomes the pending flag, it is applied to the
  // selected contacts, and the button takes it over as its own.
  EXPECT_EQ(dm->PendingFlagId, fresh);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Contacts WHERE flag1 = " + W(fresh) + u";"), 2) << "applied";
  EXPECT_EQ(f.TBXSubmenuItem31->Tag(), fresh);
  // Without the right the edit item is absent.
  SetRight(58, false);
  // The menu has to be opened again before it reflects the changed right.
  f.TBXSubmenuItem31->DoPopup();
  EXPECT_EQ(ItemOf(f.TBXSubmenuItem31, u"Flag"), nullptr);
}

// Covers a normal export over an existing file, a path that cannot be created, and the program's
// own database as the target. The two failures must each give one message and leave the busy state
// balanced.
TEST_F(ContactCommandsTest, VCardExportWritesTheSelectedRowsThatStillExist) {
  TContactsForm& f = NewForm();
  const Integer a = AddContact({.FileAs = u"Able"});
  const Integer b = AddContact({.FileAs = u"Baker"});
  const Integer c = AddContact({.FileAs = u"Cole"});
  ShowTop();
  // The ids are given out of order on purpose: the exported file has to follow the list, Able
  // before Cole, and not the order of selection.
  Select({c, a, b});
  // The row is deleted behind the window's back, so Baker is still selected in the list when the
  // export looks for its record.
  Exec(u"DELETE FROM Contacts WHERE id = " + W(b) + u";");
  const std::string path = *Folder / "export.vcf";
  std::ofstream(path) << "an older file, longer than what replaces it, for sure and certain, yes";
  Dialogs->SaveAnswer = UTF8Decode(path);
  ASSERT_NE(f.SpTBXItem76, nullptr);
  EXPECT_EQ(f.SpTBXItem76->Caption(), u"Export Contact to vCard file...");
  f.SpTBXItem76->Click();
  ASSERT_FALSE(Dialogs->SaveDialogs.empty());
  EXPECT_EQ(Dialogs->SaveDialogs.back().Title, u"Save as vCard File");
  EXPECT_EQ(Dialogs->SaveDialogs.back().Filter, u"vCard files (*.vcf)|*.vcf");
  // Opened in binary mode so that the line ends are compared as the bytes that were written.
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto able = text.find("FN:Able\r\n"), cole = text.find("FN:Cole\r\n");
  ASSERT_NE(able, std::string::npos) << text;
  ASSERT_NE(cole, std::string::npos) << text;
  EXPECT_LT(able, cole) << "list order";
  EXPECT_EQ(text.find("Baker"), std::string::npos) << "a deleted row is left out";
  // The closing line and the blank line after it take 9 + 2 + 2 = 13 characters. Finding them
  // exactly 13 from the end shows that no rest of the older text follows.
  EXPECT_EQ(text.rfind("END:VCARD\r\n\r\n"), text.size() - 13) << "the old file is replaced";
  // Depth 0 means that each start of the busy cursor was matched by an end; the same holds after
  // the failure below.
  EXPECT_EQ(Dialogs->BusyDepth, 0);
  // A file that cannot be written: a message, the cursor back.
  Dialogs->Messages.clear();
  // The folder in this path does not exist, so the file cannot be opened for writing.
  Dialogs->SaveAnswer = UTF8Decode(*Folder / "no such folder/x.vcf");
  f.SpTBXItem76->Click();
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_NE(Dialogs->Messages[0].second.find(u"could not be written"), WideString::npos);
  EXPECT_EQ(Dialogs->BusyDepth, 0);
  // The open database's own file (a name a user can pick in the dialog) is
  // refused as held open, and the database stays whole: the export wrote
  // over it before.
  const std::string database = UTF8Encode(dm->Settings.CurrentDatabaseFileName);
  // The size is taken before the attempt; together with the query for Able afterwards it shows
  // that the file was neither cut nor overwritten.
  const auto size = std::filesystem::file_size(database);
  Dialogs->Messages.clear();
  Dialogs->SaveAnswer = dm->Settings.CurrentDatabaseFileName;
  f.SpTBXItem76->Click();
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_NE(Dialogs->Messages[0].second.find(u"being used by another process"), WideString::npos)
      << UTF8Encode(Dialogs->Messages[0].second);
  EXPECT_EQ(std::filesystem::file_size(database), size);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Contacts WHERE id = " + W(a) + u";"), 1);
  Dialogs->SaveAnswer.reset();
  (void)c;
}

// Calls the importer directly, without the window, so that the stored columns can be checked one
// by one and the failures caught as exceptions.
TEST_F(ContactCommandsTest, VCardFileImportStoresTheFirstCardOrNothing) {
  // The folder with the sample cards comes from the environment, so the test cannot run unless
  // VCARD_CARDS is set.
  const char* cards = std::getenv("VCARD_CARDS");
  ASSERT_NE(cards, nullptr);
  TPlixDBTable& t = dm->Table("Contacts");
  // A fixed time is passed in, so both time columns can be compared with a known value. The
  // tolerance of 1e-6 days is a little under a tenth of a second.
  const TDateTime now = EncodeDate(2027, 5, 10) + EncodeTime(9, 30, 0, 0);
  const Integer id = TContactVCardFileImport::ImportFile(
      t, UTF8Decode(std::string(cards) + "/rfc2426-authors.vcf"), Top, now);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Contacts;"), 1) << "only the first of the file's cards";
  TPlixDBTable& row = At(id);
  EXPECT_EQ(row.GetInteger("Folder"), Top);
  EXPECT_EQ(U8(row.GetWideString("FullName")), "Frank Dawson");
  EXPECT_EQ(U8(row.GetWideString("FileAs")), "Lotus Development Corporation") << "the first file-as pattern";
  EXPECT_EQ(U8(row.GetWideString("CompanyName")), "Lotus Development Corporation");
  EXPECT_EQ(U8(row.GetWideString("BusinessAddressStreet")), "6544 Battleford Drive");
  EXPECT_EQ(U8(row.GetWideString("BusinessAddressCity")), "Raleigh");
  // Mail addresses are stored as caption, tab and value, one per line, with captions numbered in
  // order. This is the same layout from which the Mail drop-down is filled.
  EXPECT_EQ(U8(row.GetWideMemo("EmailAddresses")),
            "Email 1\tFrank_Dawson@Lotus.com\r\nEmail 2\tfdawson@earthlink.net\r\n");
  EXPECT_EQ(U8(row.GetWideString("PrimaryEmailAddress")), "Frank_Dawson@Lotus.com");
  EXPECT_EQ(U8(row.GetWideMemo("URLs")), "URL 1\thttp://home.earthlink.net/~fdawson\r\n");
  // The first of the two numbers becomes the primary one and also stays in the full list below.
  EXPECT_EQ(U8(row.GetWideString("PrimaryTelephoneNumber")), "+1-919-676-9515");
  EXPECT_EQ(U8(row.GetWideMemo("TelephoneNumbers")),
            "VoiceMessaging Work Voice Number\t+1-919-676-9515\r\nWork Fax Number\t+1-919-676-9564\r\n");
  EXPECT_TRUE(row.GetWideMemo("ExtraFields").empty());
  // 32 hexadecimal digits and 4 hyphens make 36 characters; braces would add two more.
  EXPECT_EQ(row.GetWideString("EntryID").size(), 36u) << "a GUID without braces";
  EXPECT_NEAR(row.GetDateTime("CreationTime"), now, 1e-6);
  EXPECT_NEAR(row.GetDateTime("LastModificationTime"), now, 1e-6);
  // A file that cannot be read stores nothing and says which file.
  try {
    TContactVCardFileImport::ImportFile(t, UTF8Decode(*Folder / "missing.vcf"), Top, now);
    // Reached only if the import returns normally, so a missing exception is reported as a
    // failure.
    ADD_FAILURE() << "no error";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("missing.vcf"), std::string::npos) << error.what();
  }
  std::ofstream(*Folder / "empty.vcf") << "no card here\r\n";
  // This file can be read but holds no card, which has to end in an error too and not in an empty
  // contact.
  EXPECT_THROW(TContactVCardFileImport::ImportFile(t, UTF8Decode(*Folder / "empty.vcf"), Top, now),
               std::exception);
  // Still the one contact from the successful import, so neither failure left a half-filled row.
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Contacts;"), 1);
  // The CSV window's target columns.
  const auto& fields = TContactImportFields::All();
  // The mapping window offers these columns in this order, and the next test relies on the same
  // count and positions. Checking each against the open table catches a name that the database
  // does not have.
  ASSERT_EQ(fields.size(), 44u);
  EXPECT_EQ(std::string(fields.front().Column), "Title");
  EXPECT_EQ(U8(fields[9].Caption), "Add to Telephones");
  EXPECT_EQ(std::string(fields.back().Column), "Body");
  EXPECT_EQ(U8(fields.back().Caption), "Notes");
  for (const auto& f : fields) EXPECT_TRUE(t.FieldExists(f.Column)) << f.Column;
}

// Takes the place of the CSV mapping window and writes each call into a log, so that a test can
// check which calls arrive and in which order without showing anything.
class TLoggedCSVWindow : public TCSVImportWindow {
public:
  explicit TLoggedCSVWindow(std::vector<std::string>& Log) : FLog(Log) {}
  void SetDelimiter(const WideString& Delimiter) override { FLog.push_back("delimiter " + U8(Delimiter)); }
  // The caption is added only when there is one, so "field Title" in the log means that the column
  // came without a caption of its own.
  void AddField(const AnsiString& Field, const WideString& Caption) override {
    FLog.push_back("field " + Field + (Caption.empty() ? "" : " " + U8(Caption)));
  }
  void BuildFieldMenu() override { FLog.push_back("menu"); }
  // The table and the last text are left out of the log; the test checks just the file and the
  // target folder.
  void SetTarget(TPlixDBTable&, const WideString& FileName, Integer FolderId, const WideString&) override {
    FLog.push_back("target " + U8(FileName) + " " + std::to_string(FolderId));
  }
  // Returns true as if the user had confirmed the window. No rows are imported by this class.
  bool Execute() override {
    FLog.push_back("execute");
    return true;
  }

private:
  // A reference to the test's vector, because the window belongs to the code that asked the
  // factory for it and may be gone when the log is read. The vector has to outlive the window.
  std::vector<std::string>& FLog;
};

TEST_F(ContactCommandsTest, ImportFromFileGivesCsvToTheMappingWindowAndReadsVCards) {
  std::vector<std::string> log;
  // The factory refers to the local log, so it is taken off dm again at the end of the test.
  dm->CSVImportWindowFactory = [&log] { return std::make_unique<TLoggedCSVWindow>(log); };
  TContactsForm& f = NewForm();
  ShowTop();
  ASSERT_EQ(dm->DatabaseState.LastContactFolderId, Top);
  const std::string csv = *Folder / "people.csv";
  std::ofstream(csv) << "Name\tMail\r\n";
  WideString caption;
  // The file dialog is answered by a handler set beforehand. The type chosen decides the path: 2
  // leads to the CSV mapping window, 3 to the vCard import.
  VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& V) {
    caption = V.Caption();
    V.ChooseFileType(2);
    V.TypeFileName(UTF8Decode(csv));
    V.Accept();
  });
  f.SpTBXItem75->Click();
  EXPECT_EQ(caption, u"Vellumix  - Import Contacts from File");
  // One delimiter, 44 fields, then the menu, the target and the start. Field i of the list is
  // therefore at log[i + 1]: fields[9] is found at log[10].
  ASSERT_EQ(log.size(), 1u + 44u + 3u);
  EXPECT_EQ(log[0], "delimiter \t");
  EXPECT_EQ(log[1], "field Title");
  EXPECT_EQ(log[10], "field TelephoneNumbers Add to Telephones");
  EXPECT_EQ(log[44], "field Body Notes");
  EXPECT_EQ(log[45], "menu");
  EXPECT_EQ(log[46], "target " + csv + " " + std::to_string(Top));
  EXPECT_EQ(log[47], "execute");
  EXPECT_EQ(dm->Settings.LastImportFilterIndex, 2);
  // Joining with an empty name leaves a trailing separator, so the remembered folder is expected
  // to end in one.
  EXPECT_EQ(U8(dm->Settings.LastImportTextPath), std::string(*Folder / ""));

  const std::string card = std::string(std::getenv("VCARD_CARDS")) + "/v21-utf8-qp.vcf";
  VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& V) {
    V.ChooseFileType(3);
    V.TypeFileName(UTF8Decode(card));
    V.Accept();
  });
  f.SpTBXItem75->Click();
  EXPECT_EQ(dm->Settings.LastImportFilterIndex, 3);
  // The CSV step was only logged, so this single row comes from the vCard.
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Contacts;"), 1);
  EXPECT_EQ(ListedNames().size(), 1u) << "the list reloads";
  EXPECT_TRUE(dm->Table("Contacts").Locate("LastName", Variant(WideString(u"Müller")), {}))
      << "non-ASCII names as written";
  // The line break inside the street is part of the value and has to survive as a carriage return
  // and line feed.
  EXPECT_EQ(U8(dm->Table("Contacts").GetWideString("BusinessAddressStreet")), "Hauptstraße 1\r\nHinterhaus");
  dm->CSVImportWindowFactory = nullptr;
}

// Exports the list and has Python's csv module read the file, so the quoting is judged by a
// separate reader and not by code of this program.
TEST_F(ContactCommandsTest, TheListExportsAsCsvWithEveryColumn) {
  TContactsForm& f = NewForm();
  // The comma and the quotes in these values would split or end a field if the export did not
  // quote and double them.
  AddContact({.FileAs = u"Able, \"Ace\"", .Company = u"Smith, Sons"});
  AddContact({.FileAs = u"Müller"});
  ShowTop();
  for (TAction* a : {f.actImportFromOutlook, f.actExportContactDetails, f.actExportContactComments}) {
    EXPECT_FALSE(a->Enabled()) << a->Name();
    EXPECT_FALSE(a->Visible()) << a->Name();
  }
  const std::string path = *Folder / "list.csv";
  Dialogs->SaveAnswer = UTF8Decode(path);
  f.actExportContactsList->Execute();
  Dialogs->SaveAnswer.reset();
  const std::string script = *Folder / "csvread.py";
  // The script writes the number of rows, the number of columns and the heading of column 1, then
  // columns 1 and 8 of each contact, joined by bars. Opening with newline='' leaves line breaks to
  // the csv module.
  std::ofstream(script) << "import csv, sys\n"
                           "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))\n"
                           "out = [str(len(rows)), str(len(rows[0])), rows[0][1]]\n"
                           "out += [r[1] + '/' + r[8] for r in rows[1:]]\n"
                           "open(sys.argv[2], 'w', encoding='utf-8').write('|'.join(out))\n";
  const std::string out = *Folder / "csvout.txt";
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + path + "' '" + out + "'").c_str()), 0);
  std::ifstream in(out, std::ios::binary);
  const std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 3 rows are the heading and two contacts. The expected cells are taken from the list itself, so
  // the file has to show the same text as the window.
  EXPECT_EQ(seen, "3|56|" + U8(f.vstContactsList->Header()->Columns()->Items(1)->Text()) + "|" +
                      U8(f.CellText(f.vstContactsList->GetFirst(), 1)) + "/" +
                      U8(f.CellText(f.vstContactsList->GetFirst(), 8)) + "|" +
                      U8(f.CellText(f.vstContactsList->GetNext(f.vstContactsList->GetFirst()), 1)) + "/" +
                      U8(f.CellText(f.vstContactsList->GetNext(f.vstContactsList->GetFirst()), 8)));
  EXPECT_NE(seen.find("Able, \"Ace\""), std::string::npos) << seen;
  EXPECT_NE(seen.find("Müller"), std::string::npos) << seen;
}

// Makes all the changes through the window, then closes the database and checks them in a second
// window, so that values held only in memory cannot pass.
TEST_F(ContactCommandsTest, AContactAddedColouredFlaggedAndMovedSurvivesAReopen) {
  // This object opens the real editor window for the Add command. It is local, so the pointer in
  // dm is set back to null once the contact is saved.
  TShellCommandWindows windows;
  dm->CommandWindows = &windows;
  TContactsForm& f = NewForm();
  const Integer other = AddFolder(u"Friends");
  ShowTop();
  dm->DatabaseState.LastContactFolderId = Top;
  Folders.Answer = Top;
  f.actAddContact->Execute();
  TContactEditorForm* editor = nullptr;
  // The editor is not handed back by the command, so it is looked up among the open forms; hidden
  // ones are passed over.
  for (Integer i = 0; i < Screen->FormCount(); ++i)
    if (auto* e = dynamic_cast<TContactEditorForm*>(Screen->Forms(i)); e != nullptr && e->Visible()) editor = e;
  ASSERT_NE(editor, nullptr);
  VclTest::TypeText(editor->edtFirstName, u"Grace");
  VclTest::TypeText(editor->edtLastName, u"Hopper");
  editor->btnSave->Click();
  // Runs what saving left in the message queue before the windows object is detached and the list
  // shown again.
  VclTest::RunPostedMessages();
  dm->CommandWindows = nullptr;
  ShowTop();
  const Integer id = Number(u"SELECT id AS N FROM Contacts WHERE LastName = 'Hopper';");
  ASSERT_GT(id, 0);
  ASSERT_NE(NodeOf(id), nullptr);
  Select({id});
  VclTest::AnswerColorDialog([](VclTest::TColorDialogView& V) {
    V.ChooseColor(static_cast<TColor>(0x30A050));
    V.Accept();
  });
  f.actChangeColorOfContact->Execute();
  // The menu is opened first because that builds the edit item used two lines below. A marker with
  // this name from an earlier run is then deleted, so the name leads to one row.
  f.TBXSubmenuItem31->DoPopup();
  Exec(u"DELETE FROM FlagMarkers WHERE Name = 'Reviewer';");
  dynamic_cast<TSpTBXEditItem*>(ItemOf(f.TBXSubmenuItem31, u"Flag"))->AcceptText(u"Reviewer");
  // The answer is changed just before the move, so the contact goes from the top folder to
  // Friends.
  Folders.Answer = other;
  f.actMoveContacts->Execute();
  // The window is closed before the database it shows. Later checks use a new window, g, and not
  // f.
  CloseForm();

  dm->CloseDatabase();
  Open();
  const Integer marker = Number(u"SELECT id AS N FROM FlagMarkers WHERE Name = 'Reviewer';");
  ASSERT_GT(marker, 0);
  EXPECT_EQ(Number(u"SELECT flag5 AS N FROM Contacts WHERE id = " + W(id) + u";"), 0x30A050);
  EXPECT_EQ(Number(u"SELECT flag1 AS N FROM Contacts WHERE id = " + W(id) + u";"), marker);
  EXPECT_EQ(Number(u"SELECT Folder AS N FROM Contacts WHERE id = " + W(id) + u";"), other);
  TContactsForm& g = NewForm();
  dm->SelectNodeById(g.vstContactsTree, other);
  VclTest::RunPostedMessages();
  ASSERT_NE(NodeOf(id), nullptr);
  EXPECT_EQ(g.Row(NodeOf(id))->FlagId, marker);
  EXPECT_EQ(g.Row(NodeOf(id))->Color, 0x30A050);
}


// Three selected contacts, printed on the PDF test printer: each contact's
// card (then its comments) on a page of its own, the unselected one absent,
// the current contact kept; the preview of the same, pictured.
TEST_F(ContactCommandsTest, SelectedContactsPrintOneContactAPage) {
  // The surnames and the note words are distinct and occur once each in the data, so finding one
  // in a page's text tells whose page it is.
  const std::vector<std::string> names = {"Quillfeather", "Brightwater", "Cobblestone"};
  const std::vector<std::string> notes = {"Marigold", "Juniper", "Rosemary"};
  std::vector<Integer> ids;
  for (std::size_t i = 0; i < names.size(); ++i) {
    ids.push_back(AddContact({.FileAs = UTF8Decode(names[i])}));
    TPlixDBTable& t = At(ids.back());
    t.Edit();
    t.SetWideString("Body", UTF8Decode("Remember " + notes[i]));
    t.Post();
  }
  const Integer other = AddContact({.FileAs = u"Dunmore"});
  NewForm();
  ShowTop();
  Select({other});
  Select(ids);
  // The words in list order (sorted by name).
  std::vector<std::string> listedNames, listedNotes;
  // The outer loop follows the list and the inner one looks up the name, so both vectors come out
  // in list order. Dunmore matches nothing and is left out.
  for (const WideString& listed : ListedNames())
    for (std::size_t i = 0; i < names.size(); ++i)
      if (U8(listed) == names[i]) {
        listedNames.push_back(names[i]);
        listedNotes.push_back(notes[i]);
      }
  ASSERT_EQ(listedNames.size(), names.size());
  const Integer current = dm->DatabaseState.CurrentContactID;
  RegisterPrintPreview();
  const std::string pdf = *Folder / "contacts.pdf";
  VclTest::InstallPdfPrinter(pdf);
  auto printsOneAPage = [&](const char* Action_, const std::vector<std::string>& Words) {
    // The old file is removed before each print, so a command that prints nothing cannot pass on
    // the pages of the one before.
    fs::remove(pdf);
    VclTest::AnswerPrintDialog([](VclTest::TPrintDialogView& D) {
      D.ShowOptions();
      D.ChooseAllPages();
      D.Accept();
    });
    Action(Action_)->Execute();
    const int pages = pdfpeer::Pages(pdf);
    // There may be more than three pages, since one contact can run over several. An assertion in
    // this lambda leaves the lambda, not the whole test.
    ASSERT_GE(pages, 3) << Action_;
    // Each contact begins a page, and no page holds two of them.
    std::vector<int> firstPage(Words.size(), 0);
    // 0 in firstPage means not seen yet. Later pages of the same contact are allowed, but a page
    // with two of the words is not. Rising first pages then show that the order matches the list.
    for (int p = 1; p <= pages; ++p) {
      const std::string text = pdfpeer::Text(pdf, p, p);
      int found = 0;
      for (std::size_t w = 0; w < Words.size(); ++w)
        if (text.find(Words[w]) != std::string::npos) {
          ++found;
          if (firstPage[w] == 0) firstPage[w] = p;
        }
      EXPECT_LE(found, 1) << Action_ << " page " << p << ":\n" << text;
      EXPECT_EQ(text.find("Dunmore"), std::string::npos) << Action_;
    }
    for (std::size_t w = 0; w < Words.size(); ++w) {
      EXPECT_GT(firstPage[w], 0) << Words[w];
      if (w > 0) EXPECT_GT(firstPage[w], firstPage[w - 1]) << "in list order";
    }
    // Printing has to go through other contacts, so the current one is compared with the value
    // saved before.
    EXPECT_EQ(dm->DatabaseState.CurrentContactID, current);
  };
  printsOneAPage("actPrintContactDetails", listedNames);
  // Tab 0 holds the details and tab 1 the comments; printing leaves the record card on the tab
  // that belongs to the command.
  EXPECT_EQ(Form->RecordTabIndex, 0);
  printsOneAPage("actPrintContactComments", listedNotes);
  // The record card stays on the comments, showing the last contact's.
  EXPECT_EQ(Form->RecordTabIndex, 1);
  EXPECT_TRUE(Form->PanelTab2->Visible());
  EXPECT_NE(U8(Form->NotesPane->rve->GetPlainText()).find(listedNotes.back()), std::string::npos);

  // The preview: at least a page a contact, then closed.
  Integer previewPages = 0;
  // The preview is modal, so its checks run in this handler while Execute waits. The modal result
  // at the end lets the command return.
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* preview = dynamic_cast<TPrintPrev*>(F);
    ASSERT_NE(preview, nullptr);
    // Copied out because the preview is no longer available once the command has returned.
    previewPages = preview->RVPrint1->PagesCount();
    preview->SetBounds(0, 0, 900, 700);
    EXPECT_EQ(caption_fit::Clipped(preview), std::vector<std::string>());
    EXPECT_EQ(caption_fit::Overlaps(preview), std::vector<std::string>());
    EXPECT_TRUE(VclTest::GrabPng(preview, ShotFile("contacts-print-preview.png")));
    F->SetModalResult(mrCancel);
  });
  // Removed so that the check after the preview can show that previewing wrote no file.
  fs::remove(pdf);
  Action("actPrintPreviewContactDetails")->Execute();
  EXPECT_GE(previewPages, 3);
  EXPECT_EQ(Form->RecordTabIndex, 0);
  EXPECT_FALSE(fs::exists(pdf));

  // The list, as a table on paper: the three and the fourth.
  VclTest::AnswerPrintDialog([](VclTest::TPrintDialogView& D) { D.Accept(); });
  // Unlike the two contact prints, the list ignores the selection, so Dunmore is expected on the
  // page as well.
  Action("actPrintContactsList")->Execute();
  const std::string list = pdfpeer::Text(pdf, 1, 1);
  for (const char* name : {"Quillfeather", "Brightwater", "Cobblestone", "Dunmore"})
    EXPECT_NE(list.find(name), std::string::npos) << name;

  // Nothing without a selection.
  fs::remove(pdf);
  // No answer for a print dialog is prepared here, since the command has to end before it would
  // ask.
  Form->vstContactsList->ClearSelection();
  Action("actPrintContactDetails")->Execute();
  EXPECT_FALSE(fs::exists(pdf));
}

// Without a default printer every print command says so and does nothing
// else; the address labels too.
TEST_F(ContactCommandsTest, WithoutAPrinterThePrintCommandsOnlySaySo) {
  const Integer id = AddContact({.FileAs = u"Quillfeather"});
  NewForm();
  ShowTop();
  Select({id});
  RegisterPrintPreview();
  // Installed after the contact is listed and selected, so the missing printer is the one thing
  // that can hold the commands back.
  VclTest::InstallNoPrinter();
  for (const char* name : {"actPrintPreviewContactDetails", "actPrintContactComments", "actPrintContactsList"}) {
    WideString shown;
    VclTest::AnswerModal([&](TCustomForm* F) {
      // If another kind of window came up, shown would stay empty and the comparison below would
      // fail.
      if (auto* box = dynamic_cast<TluDynaMess*>(F)) shown = box->MessageLabel->Caption();
      F->SetModalResult(mrOk);
    });
    Action(name)->Execute();
    EXPECT_EQ(U8(shown), U8(NoDefaultPrinterText)) << name;
  }
  // The label command reports through the Dialogs object and not through the message window
  // handled above, so its text is looked for there.
  Dialogs->Messages.clear();
  Action("actPrintAddressLabels")->Execute();
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_EQ(U8(Dialogs->MessageTexts().back()), U8(NoDefaultPrinterText));
}

// A contact's whole way through the window: a vCard file imported through
// "Import from File...", the database closed and reopened, the contact found
// in the list, exported to a vCard file that is read back, and its card
// printed on the PDF test printer.
TEST_F(ContactCommandsTest, AnImportedCardSurvivesAReopenThenExportsAndPrints) {
  const std::string card = *Folder / "thornbury.vcf";
  // Written in binary mode to keep the line ends as given. The card is in version 2.1 and its name
  // has just two parts, surname and first name.
  std::ofstream(card, std::ios::binary) << "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Thornbury;Ottoline\r\n"
                                           "FN:Ottoline Thornbury\r\nORG:Larkspur Mills\r\nTITLE:Weaver\r\n"
                                           "TEL;WORK;VOICE:555-0142\r\nEMAIL;INTERNET:ottoline@larkspur.example\r\n"
                                           "BDAY:19800315\r\nEND:VCARD\r\n";
  TContactsForm& f = NewForm();
  ShowTop();
  ASSERT_EQ(dm->DatabaseState.LastContactFolderId, Top);
  VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& V) {
    V.ChooseFileType(3);
    V.TypeFileName(UTF8Decode(card));
    V.Accept();
  });
  f.SpTBXItem75->Click();
  // An import that fails would show a message, so an empty list is checked before going on.
  EXPECT_TRUE(Dialogs->Messages.empty());
  CloseForm();

  dm->CloseDatabase();
  Open();
  const Integer id = Number(u"SELECT id AS N FROM Contacts WHERE LastName = 'Thornbury';");
  ASSERT_GT(id, 0) << "the imported contact is stored";
  TContactsForm& g = NewForm();
  ShowTop();
  ASSERT_NE(NodeOf(id), nullptr) << "listed after the reopen";
  // The row is compared with the stored column, so the test does not depend on how the FileAs name
  // was put together.
  EXPECT_EQ(U8(g.Row(NodeOf(id))->FileAs), U8(At(id).GetWideString("FileAs")));
  Select({id});

  const std::string exported = *Folder / "thornbury-out.vcf";
  fs::remove(exported);
  Dialogs->SaveAnswer = UTF8Decode(exported);
  g.SpTBXItem76->Click();
  Dialogs->SaveAnswer.reset();
  std::ifstream in(exported, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Each expected line includes its line end, so a longer value would not match. The name comes
  // back with all five parts, the three empty ones as ";;;", and the single mail address is now
  // marked PREF.
  for (const char* line : {"BEGIN:VCARD\r\n", "N:Thornbury;Ottoline;;;\r\n", "FN:Ottoline Thornbury\r\n",
                           "ORG:Larkspur Mills\r\n", "TITLE:Weaver\r\n", "TEL;WORK;VOICE:555-0142\r\n",
                           "BDAY:19800315\r\n", "EMAIL;PREF;INTERNET:ottoline@larkspur.example\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  // The search starts at position 1 to pass over the card at the very beginning; another match
  // would mean a second card.
  EXPECT_EQ(text.find("BEGIN:VCARD", 1), std::string::npos) << "one card";

  RegisterPrintPreview();
  const std::string pdf = *Folder / "thornbury.pdf";
  // Cleared beforehand, so the pages counted below come from this print.
  fs::remove(pdf);
  VclTest::InstallPdfPrinter(pdf);
  VclTest::AnswerPrintDialog([](VclTest::TPrintDialogView& D) { D.Accept(); });
  Action("actPrintContactDetails")->Execute();
  ASSERT_GE(pdfpeer::Pages(pdf), 1);
  const std::string page = pdfpeer::Text(pdf, 1, 1);
  EXPECT_NE(page.find("Thornbury"), std::string::npos) << page;
  EXPECT_NE(page.find("Larkspur Mills"), std::string::npos) << page;
}

}  // namespace
}  // namespace contactscardtest
