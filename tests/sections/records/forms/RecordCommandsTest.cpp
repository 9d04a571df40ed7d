// The commands of the bookmarks, vault and resources windows on a database
// made from the template: the enabling rules, the folder and record
// commands, flags, ratings, the flag markers dialog, the quick search,
// pictures of the dialog and the menus, and a run across a close and a
// reopen of the database.
#include "tests/sections/records/forms/RecordFormsFixture.h"
#include "tests/support/CaptionFit.h"

#include <array>
#include <cstdlib>

#include "controls/PlixPngImageList.h"
#include "datamodule/ItemLinks.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "sections/notes/uNoteEditForm.h"
#include "sections/records/FlagMarkersForm.h"
#include "shell/QuickSearch.h"

namespace {

// The SQL strings and the expected texts are wide, while IntToStr gives a narrow string, so every
// number passes through this decode; W(12) gives u"12".
WideString W(Int64 Value) { return UTF8Decode(IntToStr(Value)); }

// Stands in for the folder dialog of the Move to command. A test sets Answer before the command
// runs, and Execute replies at once without a window.
class TAnsweringFolderChooser : public TFolderChooser {
public:
  // The value -1 plays the user's Cancel: Execute then returns false. Any other value is returned
  // as the chosen folder's id.
  Integer Answer = -1;
  Integer Asked = 0;
  bool Execute(TFolderChoice& Choice) override {
    ++Asked;
    Choice.FolderId = Answer;
    return Answer != -1;
  }
};

// Adds to the window fixture a data module whose questions and folder choices are answered by
// script, and helpers that read and write the tables with plain SQL. The checks can so compare
// what a command stored with what the window shows.
class RecordCommandsTest : public RecordFormsTest {
protected:
  void SetUp() override {
    RecordFormsTest::SetUp();
    // dm keeps plain pointers to members of this fixture, so they can be set only after the base
    // class has made dm, and TearDown has to take them back.
    dm->Dialogs = &Dialogs;
    dm->FolderChooser = &Chooser;
    // All three sections start in the same view mode, so the checks of rows and cells do not
    // depend on a stored setting. A test that needs cards switches with actCardView.
    dm->Settings.CurrentBookmarkListViewMode = dm->Settings.CurrentPasswordListViewMode =
        dm->Settings.CurrentResourceListViewMode = 1;
  }
  void TearDown() override {
    // The two pointers are cleared while dm can still be reached, before the base class tears
    // down. The null test covers a set-up that ended before dm existed.
    if (dm != nullptr) {
      dm->Dialogs = nullptr;
      dm->FolderChooser = nullptr;
    }
    RecordFormsTest::TearDown();
  }
  WideString Text(const WideString& Sql) {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(Sql);
    query.Open();
    query.First();
    return query.GetEof() ? WideString(u"<none>") : query.GetWideString("T");
  }
  // Where goes into the statement as it stands, so the caller writes complete SQL, with any
  // quotes. The default condition holds for each row and counts the whole table.
  Integer Count(const char16_t* Table, const WideString& Where = u"1 = 1") {
    return Number(u"SELECT COUNT(*) AS N FROM " + WideString(Table) + u" WHERE " + Where + u";");
  }
  // Selects rows by their zero-based place in the list as shown, so the sort order decides which
  // record an index means. The first index given also takes the focus, so the list of indexes must
  // not be empty.
  void SelectRows(std::initializer_list<Integer> Indexes) {
    Form->vstList->ClearSelection();
    std::vector<TVirtualNode*> nodes;
    for (TVirtualNode* n = Form->vstList->GetFirst(); n != nullptr; n = Form->vstList->GetNext(n)) nodes.push_back(n);
    // at() throws for an index past the last row, so a list shorter than the test expects ends the
    // test here rather than selecting nothing.
    for (const Integer i : Indexes) Form->vstList->SetSelected(nodes.at(static_cast<size_t>(i)), true);
    Form->vstList->SetFocusedNode(nodes.at(static_cast<size_t>(*Indexes.begin())));
    // The change handler is called by hand with the focused node, so the current record and the
    // panes follow the new selection at once.
    Form->ListChange(Form->vstList->FocusedNode());
  }
  // Writes one directed link row. In this test file the kind 31000 goes with bookmark ids; the ids
  // given with 10000 need no record behind them, since only the row in Links matters.
  void AddLink(Integer FromId, Integer FromKind, Integer ToId, Integer ToKind) {
    TPlixDBTable& links = dm->Table("Links");
    links.Append();
    links.SetInteger("FromId", FromId);
    links.SetInteger("FromIdType", FromKind);
    links.SetInteger("ToId", ToId);
    links.SetInteger("ToIdType", ToKind);
    links.Post();
  }
  // Position sets the marker's place in the menus and in the dialog. The id is read after Post,
  // while the new record is still the current one.
  Integer AddMarker(const WideString& Name, Integer Position, Integer OnHomePage = 0) {
    TPlixDBTable& t = dm->Table("FlagMarkers");
    t.Append();
    t.SetWideString("Name", Name);
    t.SetInteger("Position", Position);
    t.SetInteger("ShowOnHomePage", OnHomePage);
    // A new marker starts without an image; the dialog test sees this column become 0 once a
    // marker has been given an icon.
    t.SetInteger("ImageIndex", -1);
    t.Post();
    return t.GetInteger("id");
  }
  // For statements without a result set, hence ExecSQL where Text uses Open.
  void Execute(const WideString& Sql) {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(Sql);
    query.ExecSQL();
  }
  // The tests compare exact menu positions, row counts and Position values, so markers already in
  // the database must go first. The statement works on the table alone; a test that needs dm's
  // cached markers calls CacheFlagMarkers after adding its own.
  void ClearMarkers() { Execute(u"DELETE FROM FlagMarkers;"); }
  // Separators are written as "-", so a single comparison covers the captions, their order and
  // their grouping. An index in the result is also the index for Menu->Items.
  std::vector<WideString> Captions(TTBCustomItem* Menu) {
    std::vector<WideString> captions;
    for (Integer i = 0; i < Menu->Count(); ++i) {
      TTBCustomItem* item = Menu->Items(i);
      captions.push_back(item->ItemKind() == ikSeparator ? WideString(u"-") : item->Caption());
    }
    return captions;
  }
  // Finds the first item of this menu level whose caption is exactly equal, so an ampersand must
  // be doubled as in the menu: the marker "Watch & See" is looked up as "Watch && See". Returns
  // nullptr if there is none.
  TTBCustomItem* ItemOf(TTBCustomItem* Menu, const WideString& Caption) {
    for (Integer i = 0; i < Menu->Count(); ++i)
      if (Menu->Items(i)->Caption() == Caption) return Menu->Items(i);
    return nullptr;
  }
  // The menu as the user opens it, pictured, then closed.
  void Picture(TTBCustomItem* Menu, const std::string& Name) {
    // Stays false unless the handler below runs and the picture is written, so the check at the
    // end also catches a menu that never opened.
    bool shot = false;
    // The handler must be registered before the popup, because the popup call does not return
    // until the menu closes. mrCancel closes it without choosing an item.
    VclTest::AnswerModal([&](TCustomForm* F) {
      shot = VclTest::GrabPng(F, ShotFile(Name));
      F->SetModalResult(mrCancel);
    });
    TBPopupSubItems(Menu, Menu->SubMenuImages(), nullptr, TPoint(100, 100), TRect());
    EXPECT_TRUE(shot) << Name;
  }

  // Answers is filled before a command that asks. Questions and Messages grow through a test, so a
  // check reads the last entry, compares sizes, or clears Messages beforehand.
  TScriptedDialogs Dialogs;
  TAnsweringFolderChooser Chooser;
};

// ---- enabling rules -----------------------------------------------------------

TEST_F(RecordCommandsTest, CommandsAreEnabledByFolderRowSelectionLockAndRights) {
  // The passes take bookmarks, the vault and resources in turn. NewForm points Form at the window
  // just made, and each window gets one record in General, so the same states can be played in all
  // three.
  for (int k = 0; k < 3; ++k) {
    if (k == 0) NewForm<TBookmarksForm>().Show();
    if (k == 1) NewForm<TPasswordsForm>().Show();
    if (k == 2) NewForm<TResourcesForm>().Show();
    const Integer folder = FolderOf(Form->Traits.FolderType, u"General");
    if (k == 0) AddBookmark(folder, u"One", u"https://one.example");
    if (k == 1) AddVaultItem(folder, u"One", 0, u"u", u"p");
    if (k == 2) AddResource(folder, u"One", 0, u"d");
    TRecordSectionForm& f = *Form;
    struct TState {
      const char* Name;
      bool Top, Row, Locked;
    };
    // Top: the top folder focused (else General); Row: one row focused and
    // selected.
    const TState states[] = {{"top folder, no row", true, false, false},
                             {"sub-folder, no row", false, false, false},
                             {"sub-folder and a row", false, true, false},
                             {"locked vault", false, true, true}};
    for (const TState& s : states) {
      // The locked state is played in the vault only; for the other two windows the entry is
      // skipped.
      if (s.Locked && k != 1) continue;
      // The folder is chosen before any row, because choosing it fills the list. The states
      // without a row rely on nothing being selected after that.
      Choose(s.Top ? RootOf(f.Traits.TopType) : folder);
      if (s.Row) SelectRows({0});
      f.Locked = s.Locked;
      // The folder commands with their own keys act from the navigator.
      if (f.vstTree->CanFocus()) f.vstTree->SetFocus();
      // The action states are worked out on request here, so this call must follow every change of
      // focus, selection or lock made above.
      f.UpdateActions();
      // If the choice of the folder had not worked, the expectations below would be judged against
      // the wrong node, so this ends the test with both ids in the message.
      if (!s.Top) {
        ASSERT_NE(f.FocusedFolder(), nullptr);
        ASSERT_EQ(f.FocusedFolder()->FolderType, f.Traits.FolderType) << f.FocusedFolder()->id << " " << folder;
      }
      const bool open = !s.Locked;
      struct TRule {
        TAction* Action;
        bool Expected;
      };
      // An example: in "sub-folder, no row" open is true and Top and Row are false, so Rename and
      // Delete of the folder are on while the record commands other than Add are off. Move Up and
      // Move Down are off throughout, with no second folder beside General; the next test adds one
      // and finds Move Up on.
      const TRule rules[] = {
          {f.actNavAddFolder, open},
          {f.actNavAddSubFolder, open},
          {f.actNavProperties, open},
          {f.actNavRename, open && !s.Top},
          {f.actNavDelete, open && !s.Top},
          {f.actNavMoveUp, false},
          {f.actNavMoveDown, false},
          {f.actAddRecord, open},
          {f.actEditRecord, open && s.Row},
          {f.actDeleteRecord, open && s.Row},
          {f.actMoveRecords, open && s.Row},
          {f.actChangeColor, open && s.Row},
      };
      for (const TRule& r : rules)
        EXPECT_EQ(r.Action->Enabled(), r.Expected)
            << f.Traits.TableName << ", " << s.Name << ": " << r.Action->Name();
      // In bookmarks and resources launching, linking and rating need a row, while flagging needs
      // only a folder below the top one and so is on with no row selected. The vault has its own
      // rating action, which stays off in each of its states, as does the navigator's refresh.
      if (k != 1) {
        EXPECT_EQ(f.actLaunchURL->Enabled(), s.Row) << s.Name;
        EXPECT_EQ(f.actCreateLinkTo->Enabled(), s.Row) << s.Name;
        EXPECT_EQ(f.actRating->Enabled(), s.Row) << s.Name;
        EXPECT_EQ(f.actFlagSelectedItem->Enabled(), !s.Top) << s.Name;
      } else {
        EXPECT_FALSE(f.actPasswordRating->Enabled());
        EXPECT_FALSE(f.actNavRefresh->Enabled());
      }
      // The lock is taken off again because the checks after the loop choose folders and rows in
      // the same window.
      f.Locked = false;
    }
    // Names, captions and shortcuts of the folder commands are the same in
    // every window.
    EXPECT_EQ(f.actNavAddSubFolder->Hint(), u"Add Sub Folder");
    EXPECT_EQ(f.actNavDelete->ShortCut(), 0x2E);
    // Save shows only with the section's edit right and a modified pane;
    // "Link to..." in resources only with "Add Related Links".
    Choose(folder);
    SelectRows({0});
    // The comments editor is looked for only after its tab is chosen. The modified flag is then
    // set by hand, with no text typed, since the visibility of Save is all that is tested.
    f.RecordTabsChange(1);
    ASSERT_NE(f.CommentsEditor(), nullptr);
    f.CommentsEditor()->SetIsModified(true);
    f.UpdateActions();
    EXPECT_TRUE(f.actSaveComments->Visible()) << f.Traits.TableName;
    // The array holds each right three places after its number: right 23 is element 26. Only the
    // two rights under test are taken away.
    dm->SignInState().UserRights[static_cast<size_t>(f.Traits.ListEditRight) + 3] = 0;
    if (k == 2) dm->SignInState().UserRights[23 + 3] = 0;
    f.UpdateActions();
    EXPECT_FALSE(f.actSaveComments->Visible()) << f.Traits.TableName;
    EXPECT_FALSE(f.actSaveComments->Enabled());
    if (k == 2) {
      EXPECT_FALSE(f.actCreateLinkTo->Visible());
      // The link right returns while the edit right is still 0, so "Link to..." showing again
      // proves that it follows its own right.
      dm->SignInState().UserRights[23 + 3] = 1;
      f.UpdateActions();
      EXPECT_TRUE(f.actCreateLinkTo->Visible());
    }
    // The rights belong to dm and not to the window, so they must be whole again before the next
    // pass. Clearing the modified flag leaves no unsaved comment behind when the next window
    // opens.
    dm->SignInState().UserRights[static_cast<size_t>(f.Traits.ListEditRight) + 3] = 1;
    f.CommentsEditor()->SetIsModified(false);
  }
}

// ---- folders -------------------------------------------------------------------

TEST_F(RecordCommandsTest, FolderCommandsAddRenumberAndDeleteWithTheirQuestions) {
  TBookmarksForm& form = NewForm<TBookmarksForm>();
  form.Show();
  const Integer root = RootOf(1100);
  Choose(root);
  form.actNavAddFolder->Execute();
  // The command leaves the new node in editing. Cancelling the edit keeps the folder under the
  // default name it was stored with, which the next line looks up.
  form.vstTree->CancelEditNode();
  const Integer added = FolderOf(1101, u"New Folder 2");
  ASSERT_GT(added, 0) << "number 2 beside the one top node";
  EXPECT_EQ(Number(u"SELECT ParentId AS N FROM Folders WHERE id = " + W(added) + u";"), root);
  // Date codes outside double quotes are the time of making.
  dm->Settings.DefNavName_BOOKMARKS_FOLDER = u"\"Box \"ii\" of \"yyyy";
  Choose(added);
  form.actNavAddSubFolder->Execute();
  form.vstTree->CancelEditNode();
  Word year_ = 0, month = 0, day = 0;
  DecodeDate(Now(), year_, month, day);
  const WideString year = W(year_);
  const Integer box = FolderOf(1101, (u"Box 1 of " + year).c_str());
  ASSERT_GT(box, 0);
  EXPECT_EQ(Number(u"SELECT ParentId AS N FROM Folders WHERE id = " + W(box) + u";"), added);
  // Move Up and Down rewrite order 1..n of the siblings.
  const Integer general = FolderOf(1101, u"General");
  Choose(added);
  form.UpdateActions();
  ASSERT_TRUE(form.actNavMoveUp->Enabled());
  form.actNavMoveUp->Execute();
  // Reads the stored order from the table and not from the tree, so a move that changed only the
  // nodes would fail. A folder that is not found gives -1.
  auto order = [&](Integer Id) {
    TPlixDBTable& folders = dm->Table("Folders");
    return folders.Locate("id", Variant(Id), {}) ? folders.GetInteger("order") : -1;
  };
  EXPECT_EQ(order(added), 1);
  EXPECT_EQ(order(general), 2);
  // The new folder stood second, so Move Up made it 1 and General 2, and Move Down puts back
  // General 1 and the new folder 2. Both siblings are checked each time because both are
  // rewritten.
  form.actNavMoveDown->Execute();
  EXPECT_EQ(order(added), 2);
  EXPECT_EQ(order(general), 1);
  // A folder whose sub-folder is in the table but not in the tree is refused.
  Choose(added);
  form.vstTree->SetExpanded(form.vstTree->FocusedNode(), false);
  // Calling the handler directly leaves the action's enabled state out of the test; what counts is
  // the refusal by message, with no question asked.
  form.actNavDeleteExecute();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].second,
            u"Any Folder that contains sub-folders cannot be deleted. You must first delete the sub-folders before "
            u"attempting to delete this Folder.");
  EXPECT_GT(FolderOf(1101, u"New Folder 2"), 0);
  // The questions by record count; Cancel keeps everything.
  struct TQuestionCase {
    Integer Records;
    const char16_t* Text;
  };
  // The record count picks the wording: none, one, or a number in the plural. The first entry has
  // no text because its sentence is written out in the comparison below, which reads Text only
  // when there are records.
  const TQuestionCase questions[] = {
      {0, nullptr},
      {1, u"Are you sure you want to delete this folder and the 1 record residing in this folder? Once deleted, you "
          u"will not be able to retrieve the data."},
      {2, u"Are you sure you want to delete this folder and all 2 records residing in this folder? Once deleted, you "
          u"will not be able to retrieve the data."},
  };
  std::vector<Integer> records;
  for (const TQuestionCase& q : questions) {
    // Records are added up to the count each case needs, and Cancel keeps them, so Box holds 0, 1
    // and then 2. Choosing the folder again afterwards brings the new rows into the window before
    // the question is built.
    while (static_cast<Integer>(records.size()) < q.Records)
      records.push_back(AddBookmark(box, u"In box " + W(static_cast<Int64>(records.size())), u"https://b.example"));
    Choose(box);
    // The second button is "&Cancel", as the comparison of Buttons below confirms.
    Dialogs.Answers = {mrSecondButton};
    form.actNavDeleteExecute();
    ASSERT_FALSE(Dialogs.Questions.empty());
    const auto& asked = Dialogs.Questions.back();
    EXPECT_EQ(asked.Buttons, (std::vector<WideString>{u"&Delete Folder", u"&Cancel"}));
    const WideString head = q.Records == 0   ? u"Box 1 of " + year + u"\r\n\r\n"
                            : q.Records == 1 ? u"Box 1 of " + year + u" (Contains 1 record)\r\n\r\n"
                                             : u"Box 1 of " + year + u" (Contains 2 records)\r\n\r\n";
    EXPECT_EQ(asked.Text, head + (q.Records == 0 ? WideString(u"Are you sure you want to delete this folder? Once "
                                                              u"deleted, you will not be able to retrieve it.")
                                                 : WideString(q.Text)));
    EXPECT_GT(FolderOf(1101, (u"Box 1 of " + year).c_str()), 0);
  }
  // Yes: the folder goes with its records, their links and postings.
  AddLink(records[0], 31000, 5, 10000);
  AddLink(7, 10000, records[1], 31000);
  AddLink(8, 10000, 9, 10000);
  std::vector<std::string> unindexed;
  // The hook notes table and id of each posting removal, so the test sees that the index is told
  // about both records, in the order they were added, and not merely that the rows are gone.
  dm->Hooks.DeleteRecordPostings = [&](const AnsiString& Table, Integer Id) {
    unindexed.push_back(Table + " " + IntToStr(Id));
  };
  Dialogs.Answers = {mrFirstButton};
  Choose(box);
  form.actNavDeleteExecute();
  EXPECT_EQ(FolderOf(1101, (u"Box 1 of " + year).c_str()), -1);
  EXPECT_EQ(Count(u"Bookmarks", u"FolderId = " + W(box)), 0);
  EXPECT_EQ(Count(u"Links"), 1) << "only the link between other items stays";
  EXPECT_EQ(unindexed, (std::vector<std::string>{"Bookmarks " + IntToStr(records[0]),
                                                 "Bookmarks " + IntToStr(records[1])}));
  EXPECT_EQ(Dialogs.BusyDepth, 0) << "the cursor is restored";
  ASSERT_NE(form.FocusedFolder(), nullptr);
  EXPECT_EQ(form.FocusedFolder()->id, added) << "the node above takes the focus";
  // ConfirmDeleteItem off asks nothing; the vault's wording and the
  // resources' questions.
  dm->Settings.ConfirmDeleteItem = false;
  // The size before the command is kept so that the check proves no question was added. The folder
  // can go now because its only sub-folder was deleted above.
  const size_t asked = Dialogs.Questions.size();
  Choose(added);
  form.actNavDeleteExecute();
  EXPECT_EQ(FolderOf(1101, u"New Folder 2"), -1);
  EXPECT_EQ(Dialogs.Questions.size(), asked);
  dm->Settings.ConfirmDeleteItem = true;
  NewForm<TPasswordsForm>().Show();
  const Integer vaultGeneral = FolderOf(1201, u"General");
  Choose(vaultGeneral);
  Form->actNavAddSubFolder->Execute();
  Form->vstTree->CancelEditNode();
  Choose(vaultGeneral);
  // Collapsing and resetting the node discards its child node, which leaves the new sub-folder
  // known to the table alone. The vault words its refusal with "sub-items" where bookmarks say
  // "sub-folders".
  Form->vstTree->SetExpanded(Form->vstTree->FocusedNode(), false);
  Form->vstTree->ResetNode(Form->vstTree->FocusedNode());
  Form->actNavDeleteExecute();
  EXPECT_EQ(Dialogs.Messages.back().second,
            u"Any Folder that contains sub-items cannot be deleted. You must first delete the sub-items before "
            u"attempting to delete this Folder.");
  NewForm<TResourcesForm>().Show();
  const Integer resGeneral = FolderOf(1501, u"General");
  // The first pass adds Room and the second adds Car. Cancel keeps the records, so the count in
  // the question goes from 1 to 2 and the wording from "There is 1 record" to "There are 2
  // records".
  for (const Integer n : {1, 2}) {
    if (n == 1) AddResource(resGeneral, u"Room", 0, u"r");
    if (n == 2) AddResource(resGeneral, u"Car", 0, u"c");
    Choose(resGeneral);
    Dialogs.Answers = {mrSecondButton};
    Form->actNavDeleteExecute();
    const WideString expected =
        n == 1 ? u"General (Contains 1 record)\r\n\r\nAre you sure you want to delete this folder? There is 1 record "
                 u"residing in this folder. Once deleted, you will not be able to retrieve the data."
               : u"General (Contains 2 records)\r\n\r\nAre you sure you want to delete this folder? There are 2 records "
                 u"residing in this folder. Once deleted, you will not be able to retrieve the data.";
    EXPECT_EQ(Dialogs.Questions.back().Text, expected);
  }
}

// ---- records ---------------------------------------------------------------------

TEST_F(RecordCommandsTest, RecordCommandsDeleteMoveColourSaveAndOpen) {
  TBookmarksForm& form = NewForm<TBookmarksForm>();
  form.Show();
  const Integer general = FolderOf(1101, u"General");
  const Integer a = AddBookmark(general, u"A site", u"https://a.example");
  const Integer b = AddBookmark(general, u"B site", u"https://b.example");
  // The 4 is the visit count this bookmark starts with. After the launch further down the row
  // shows 5 while flag3 in the table is still 4.
  const Integer c = AddBookmark(general, u"C site", u"https://c.example", 0, 4);
  // The first link joins the two bookmarks that are deleted below and goes with them; the second
  // belongs to the one that stays, so one link must be left.
  AddLink(a, 31000, b, 31000);
  AddLink(c, 31000, 3, 10000);
  Choose(general);
  // Delete: the question per count, Cancel keeps the rows.
  SelectRows({0, 1});
  Dialogs.Answers = {mrSecondButton};
  form.actDeleteRecord->Execute();
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0].Text, u"Are you sure you want to delete all the 2 selected URLs? Once deleted, you will "
                                       u"not be able to retrieve these URLs.");
  EXPECT_EQ(Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Delete", u"&Cancel"}));
  EXPECT_EQ(Titles().size(), 3u);
  // Yes: the rows and their links go; the row after them becomes current.
  Dialogs.Answers = {mrFirstButton};
  form.actDeleteRecord->Execute();
  EXPECT_EQ(Titles(), (std::vector<WideString>{u"C site"}));
  EXPECT_EQ(dm->DatabaseState.CurrentBookmarkID, c);
  EXPECT_EQ(Count(u"Links"), 1);
  // Move to: the chosen folder; the moved rows leave the list, or with
  // FocuseDestinationFolderAfterDD the destination shows.
  Choose(RootOf(1100));
  // A second folder is needed as the destination of the move; its name is the default one, since
  // the edit is cancelled.
  form.actNavAddFolder->Execute();
  form.vstTree->CancelEditNode();
  const Integer other = FolderOf(1101, u"New Folder 2");
  ASSERT_GT(other, 0);
  Choose(general);
  SelectRows({0});
  Chooser.Answer = -1;
  form.actMoveRecords->Execute();
  EXPECT_EQ(Count(u"Bookmarks", u"FolderId = " + W(general)), 1) << "cancelled";
  // The cancelled move left the row selected, so the command can run again with a real folder and
  // no new selection.
  Chooser.Answer = other;
  form.actMoveRecords->Execute();
  EXPECT_EQ(Count(u"Bookmarks", u"FolderId = " + W(other)), 1);
  EXPECT_TRUE(Titles().empty());
  // With this setting the window follows the moved record. C site was moved there before, so the
  // destination shows both titles and not just the one moved now.
  dm->Settings.FocuseDestinationFolderAfterDD = true;
  const Integer d = AddBookmark(general, u"D site", u"https://d.example");
  Choose(general);
  SelectRows({0});
  form.actMoveRecords->Execute();
  EXPECT_EQ(form.FocusedFolder()->id, other);
  EXPECT_EQ(Titles(), (std::vector<WideString>{u"C site", u"D site"}));
  // Colour: stored; the card shades by 32, black leaves the card's colours.
  form.actCardView->Execute();
  SelectRows({1});
  // The row object is kept across the colour commands, so the checks below also show that the card
  // is changed in place, without the list being loaded again.
  TRecordListRow* row = form.Row(form.vstList->FocusedNode());
  ASSERT_NE(row->Card, nullptr);
  // The answer is registered before the command because the colour dialog holds the command until
  // it is closed.
  VclTest::AnswerColorDialog([](VclTest::TColorDialogView& V) {
    V.ChooseColor(static_cast<TColor>(0x2080C0));
    V.Accept();
  });
  form.actChangeColor->Execute();
  EXPECT_EQ(Number(u"SELECT flag5 AS N FROM Bookmarks WHERE id = " + W(d) + u";"), 0x2080C0);
  EXPECT_EQ(row->Card->BodyColor, Color32(static_cast<TColor>(0x2080C0)));
  // 32 is 0x20, taken from each of the three bytes of the body colour: 0x20 gives 0x00, 0x80 gives
  // 0x60 and 0xC0 gives 0xA0, hence 0x0060A0 for the header.
  EXPECT_EQ(row->Card->HeaderColor, Color32(static_cast<TColor>(0x0060A0)));
  VclTest::AnswerColorDialog([](VclTest::TColorDialogView& V) {
    V.ChooseColor(clBlack);
    V.Accept();
  });
  form.actChangeColor->Execute();
  EXPECT_EQ(Number(u"SELECT flag5 AS N FROM Bookmarks WHERE id = " + W(d) + u";"), 0);
  EXPECT_EQ(row->Card->BodyColor, Color32(static_cast<TColor>(0x2080C0))) << "black leaves the card";
  // Open in browser raises the row's visits only and goes to the browser.
  TNotingBrowsers browsers;
  TSectionBrowsers* before = dm->Browsers;
  // The noting browsers live only in this test, so the former pointer is kept and put back as soon
  // as the launch is done.
  dm->Browsers = &browsers;
  SelectRows({0});
  form.actLaunchURL->Execute();
  dm->Browsers = before;
  EXPECT_EQ(browsers.Browser.Opened, (std::vector<AnsiString>{"https://c.example"}));
  EXPECT_EQ(form.Row(form.vstList->GetFirst())->Flag3, 5);
  EXPECT_GT(form.Row(form.vstList->GetFirst())->LastVisit, EncodeDate(2026, 1, 1));
  EXPECT_EQ(Number(u"SELECT flag3 AS N FROM Bookmarks WHERE id = " + W(c) + u";"), 4);
  // Save comments: the XML, the times, the index in mode 1.
  std::vector<std::string> indexed, changed;
  // The hooks note which record was indexed and which table was marked as changed, so that the
  // save can be checked for exactly one of each.
  dm->Hooks.IndexRecordText = [&](const AnsiString& T, Integer Id, bool) { indexed.push_back(T + " " + IntToStr(Id)); };
  dm->Hooks.MarkTableChanged = [&](const AnsiString& T, TDateTime) { changed.push_back(T); };
  dm->Settings.IndexBuildMode = 1;
  form.RecordTabsChange(1);
  // The row is selected after the comments tab is shown, so the editor stands on that record
  // before the text goes in.
  SelectRows({0});
  form.GetCommentsEditor()->InsertText(u"remember this");
  form.CommentsEditor()->SetIsModified(true);
  form.UpdateActions();
  ASSERT_TRUE(form.actSaveComments->Enabled());
  form.actSaveComments->Execute();
  // The stored value holds markup around the typed text, so the test searches for the words and
  // does not compare the whole column.
  EXPECT_NE(Text(u"SELECT Comments AS T FROM Bookmarks WHERE id = " + W(c) + u";").find(u"remember this"),
            WideString::npos);
  EXPECT_EQ(Text(u"SELECT LastIndexTime AS T FROM Bookmarks WHERE id = " + W(c) + u";").size() > 0, true);
  EXPECT_EQ(indexed, (std::vector<std::string>{"Bookmarks " + IntToStr(c)}));
  EXPECT_EQ(changed, (std::vector<std::string>{"Bookmarks"}));
  EXPECT_FALSE(form.CommentsEditor()->IsModified());
  // The vault: its texts, and its comments are kept out of the index.
  NewForm<TPasswordsForm>().Show();
  const Integer vaultGeneral = FolderOf(1201, u"General");
  const Integer v = AddVaultItem(vaultGeneral, u"Bank", 30, u"amy", u"pw");
  Choose(vaultGeneral);
  SelectRows({0});
  Dialogs.Answers = {mrSecondButton};
  Form->actDeleteRecord->Execute();
  EXPECT_EQ(Dialogs.Questions.back().Text, u"Are you sure you want to delete the selected record? Once deleted, you "
                                           u"will not be able to retrieve the data.");
  EXPECT_EQ(Dialogs.Questions.back().Buttons, (std::vector<WideString>{u"&Delete", u"Do &Not Delete"}));
  // IndexBuildMode is still 1 and the hook is still set, so a list that stays empty after the save
  // can only mean that the vault does not index its comments.
  indexed.clear();
  Form->RecordTabsChange(1);
  SelectRows({0});
  Form->GetCommentsEditor()->InsertText(u"pin");
  Form->CommentsEditor()->SetIsModified(true);
  Form->actSaveComments->Execute();
  EXPECT_NE(Text(u"SELECT Notes AS T FROM Vault WHERE id = " + W(v) + u";").find(u"pin"), WideString::npos);
  EXPECT_TRUE(indexed.empty());
  // Resources: the only one refused, the abort question asked also with
  // ConfirmDeleteItem off, the signed-in user's own resource refused.
  NewForm<TResourcesForm>().Show();
  const Integer resGeneral = FolderOf(1501, u"General");
  // The resources already in the database are removed, so that Room is the only one left and the
  // refusal must come.
  Execute(u"DELETE FROM Resources;");
  const Integer room = AddResource(resGeneral, u"Room", 0, u"r");
  Choose(resGeneral);
  SelectRows({0});
  Form->actDeleteRecord->Execute();
  EXPECT_EQ(Dialogs.Messages.back().second,
            u"You cannot delete this Resource because there must be at least one Resource in your database.");
  const Integer car = AddResource(resGeneral, u"Car", 0, u"c");
  dm->Settings.ConfirmDeleteItem = false;
  Choose(resGeneral);
  SelectRows({0});
  const size_t questions = Dialogs.Questions.size();
  // The first button here is "&Do Not Delete", the reverse of the other windows, so the answer
  // that deletes a bookmark keeps a resource.
  Dialogs.Answers = {mrFirstButton};
  Form->actDeleteRecord->Execute();
  ASSERT_EQ(Dialogs.Questions.size(), questions + 1);
  EXPECT_EQ(Dialogs.Questions.back().Buttons,
            (std::vector<WideString>{u"&Do Not Delete", u"D&elete Resource", u"&Cancel"}));
  EXPECT_EQ(Count(u"Resources"), 2) << "Do Not Delete";
  // The key and the id together make Car the signed-in user's resource. Both rows are selected, so
  // one refused record stops the whole command: Room is not deleted either.
  dm->SignInState().UserResourceKey = u"Car";
  dm->UserResourceId = car;
  SelectRows({0, 1});
  Form->actDeleteRecord->Execute();
  EXPECT_EQ(Dialogs.Messages.back().second, u"You cannot delete the resource you are signed in as.");
  // The id no longer belongs to Car, so the refusal above does not apply and the one about the
  // last administrator is reached.
  dm->UserResourceId = -5;
  Form->actDeleteRecord->Execute();
  EXPECT_EQ(Dialogs.Messages.back().second, u"You cannot delete the last administrator of this database.");
  dm->SignInState().UserResourceKey = u"Administrator";
  // In the resources question the second button is the one that deletes.
  Dialogs.Answers = {mrSecondButton};
  SelectRows({1});
  Form->actDeleteRecord->Execute();
  EXPECT_EQ(Count(u"Resources"), 1);
  EXPECT_EQ(Count(u"Resources", u"id = " + W(room)), 0) << "Room sorts after Car";
}

// ---- flags and ratings ---------------------------------------------------------------

TEST_F(RecordCommandsTest, FlagAndRatingMenusWriteTheSelectedRecordsAndFolders) {
  ClearMarkers();
  const Integer watch = AddMarker(u"Watch & See", 0, 1);
  const Integer todo = AddMarker(u"To Be Done", 1);
  dm->CacheFlagMarkers();
  TBookmarksForm& form = NewForm<TBookmarksForm>();
  form.Show();
  const Integer general = FolderOf(1101, u"General");
  const Integer a = AddBookmark(general, u"A site", u"https://a.example");
  AddBookmark(general, u"B site", u"https://b.example");
  Choose(general);
  form.TBXSubmenuItem31Popup();
  // The ampersand in the first marker's name is doubled so that the menu shows it instead of
  // underlining the next letter. That marker was stored with ShowOnHomePage 1 and gets the suffix;
  // the markers begin at index 4, after the heading, Clear and two separators.
  EXPECT_EQ(Captions(form.TBXSubmenuItem31),
            (std::vector<WideString>{u"Flag Markers", u"-", u"Clear Flag Marker", u"-", u"Watch && See [On Home Page]",
                                     u"To Be Done", u"-", u"Cancel"}));
  // Each marker item carries the marker's id in its Tag; that id is what the click writes to
  // flag1.
  EXPECT_EQ(form.TBXSubmenuItem31->Items(5)->Tag(), todo);
  EXPECT_FALSE(form.TBXSubmenuItem31->Items(5)->Options().Contains(tboDefault)) << "no default in bookmarks";
  SelectRows({0});
  form.TBXSubmenuItem31->Items(5)->Click();
  EXPECT_EQ(Number(u"SELECT flag1 AS N FROM Bookmarks WHERE id = " + W(a) + u";"), todo);
  EXPECT_EQ(form.FlagMarkerTag, todo);
  EXPECT_EQ(form.CellText(form.vstList->GetFirst(), 0), u"To Be Done");
  ItemOf(form.TBXSubmenuItem31, u"Clear Flag Marker")->Click();
  EXPECT_EQ(Number(u"SELECT flag1 AS N FROM Bookmarks WHERE id = " + W(a) + u";"), 0);
  EXPECT_EQ(form.Row(form.vstList->GetFirst())->FlagImage, -1);
  EXPECT_EQ(form.FlagMarkerTag, todo) << "clearing keeps the last marker";
  // The navigator's menu flags the folder.
  form.sbmFlagSelectedNavItemPopup();
  EXPECT_EQ(Captions(form.sbmFlagSelectedNavItem)[4], u"Watch && See") << "no home-page suffix";
  ItemOf(form.sbmFlagSelectedNavItem, u"Watch && See")->Click();
  EXPECT_EQ(Number(u"SELECT flag1 AS N FROM Folders WHERE id = " + W(general) + u";"), watch);
  // Ratings: eleven swatches, 90 % and 100 % alike; flag2 written.
  form.SpTBXSubmenuItem11Popup();
  std::vector<WideString> ratings = Captions(form.SpTBXSubmenuItem11);
  EXPECT_EQ(ratings, (std::vector<WideString>{u"0%", u"10%", u"20%", u"30%", u"40%", u"50%", u"60%", u"70%", u"80%",
                                              u"90%", u"100%", u"-", u"Cancel"}));
  TBitmap nine, hundred, zero;
  ASSERT_TRUE(dm != nullptr);
  auto* swatches = form.SpTBXSubmenuItem11->SubMenuImages();
  ASSERT_NE(swatches, nullptr);
  // A swatch's index is its rating divided by ten, so 9 is 90 % and 10 is 100 %. One pixel inside
  // the swatch is compared, and 0 % serves as proof that the swatches are not all the same.
  swatches->GetBitmap(9, &nine);
  swatches->GetBitmap(10, &hundred);
  swatches->GetBitmap(0, &zero);
  EXPECT_EQ(nine.Canvas()->Pixel(8, 8), hundred.Canvas()->Pixel(8, 8));
  EXPECT_NE(nine.Canvas()->Pixel(8, 8), zero.Canvas()->Pixel(8, 8));
  SelectRows({0, 1});
  ItemOf(form.SpTBXSubmenuItem11, u"70%")->Click();
  // Two rows are selected, so a command that rated only the focused one would give a count of 1.
  EXPECT_EQ(Count(u"Bookmarks", u"flag2 = 70"), 2);
  const bool colours = dm->Settings.UseListRatingTextColor;
  form.actUseRatingColors->Execute();
  EXPECT_NE(dm->Settings.UseListRatingTextColor, colours);
  // Resources mark the last marker as the default item; the vault's button
  // applies the last marker, 1 before any was chosen.
  NewForm<TResourcesForm>().Show();
  const Integer resGeneral = FolderOf(1501, u"General");
  AddResource(resGeneral, u"Room", 0, u"r");
  Choose(resGeneral);
  // Set by hand, as if "To Be Done" had been the marker last chosen in this window.
  Form->FlagMarkerTag = todo;
  Form->TBXSubmenuItem31Popup();
  EXPECT_TRUE(ItemOf(Form->TBXSubmenuItem31, u"To Be Done")->Options().Contains(tboDefault));
  NewForm<TPasswordsForm>().Show();
  EXPECT_EQ(Form->FlagMarkerTag, 1);
  const Integer vaultGeneral = FolderOf(1201, u"General");
  const Integer v = AddVaultItem(vaultGeneral, u"Bank", 30, u"amy", u"pw");
  Choose(vaultGeneral);
  SelectRows({0});
  // No marker was chosen in this window, so the button writes the starting value of FlagMarkerTag,
  // 1, to flag1.
  Form->TBXSubmenuItem31Click();
  EXPECT_EQ(Number(u"SELECT flag1 AS N FROM Vault WHERE id = " + W(v) + u";"), 1);
  Form->TBXSubmenuItem31Popup();
  EXPECT_EQ(Captions(Form->TBXSubmenuItem31)[4], u"Watch && See") << "the vault's query has no suffix";
  // A deleted marker leaves flag1; the row shows the empty flag or none.
  ASSERT_TRUE(dm->Table("FlagMarkers").LocateAndDelete("id", Variant(todo), {}));
  // The cache is built again after the delete so that the two lookups below no longer know the
  // marker's id.
  dm->CacheFlagMarkers();
  dm->Settings.ShowEmptyFlagMarkerInTree = false;
  EXPECT_EQ(dm->GetFlagImageIndex(todo), -1);
  EXPECT_EQ(dm->GetFlagName(todo, false), u"");
}

// ---- the flag markers dialog -----------------------------------------------------------

TEST_F(RecordCommandsTest, TheFlagMarkersDialogEditsAndSavesTheMarkers) {
  ClearMarkers();
  const Integer first = AddMarker(u"Watch This Item", 0);
  const Integer second = AddMarker(u"Gone Soon", 1);
  const Integer third = AddMarker(u"Keep", 2);
  // Buttons by rights.
  struct TRights {
    bool Add, Edit, Delete;
  };
  // A dialog is built anew for each set of rights, because the buttons are checked straight after
  // construction. Edit governs three buttons, Add and Delete one each, and LuButton1 shows as soon
  // as any of the three rights is there.
  for (const TRights& r : {TRights{true, false, false}, TRights{false, true, false}, TRights{false, false, true},
                           TRights{false, false, false}}) {
    dm->SignInState().UserRights[58 + 3] = r.Add;
    dm->SignInState().UserRights[59 + 3] = r.Edit;
    dm->SignInState().UserRights[60 + 3] = r.Delete;
    TFlagMarkersForm dialog(nullptr);
    EXPECT_EQ(dialog.LuButton3->Visible(), r.Add);
    EXPECT_EQ(dialog.LuButton4->Visible(), r.Edit);
    EXPECT_EQ(dialog.LuButton6->Visible(), r.Edit);
    EXPECT_EQ(dialog.LuButton7->Visible(), r.Edit);
    EXPECT_EQ(dialog.LuButton5->Visible(), r.Delete);
    EXPECT_EQ(dialog.LuButton1->Visible(), r.Add || r.Edit || r.Delete);
  }
  for (Integer right : {58, 59, 60}) dm->SignInState().UserRights[static_cast<size_t>(right) + 3] = 1;
  // The setting has to be made before the dialog is constructed, as its panel is checked without
  // any further call.
  dm->Settings.HideHelperPanels = true;
  TFlagMarkersForm dialog(nullptr);
  EXPECT_FALSE(dialog.PanelHeader->Visible());
  EXPECT_EQ(dialog.PanelHeader->Color(), ShiftColor(ThemeWindow, -16));
  EXPECT_EQ(dialog.vstFlags->RootNodeCount(), 3u);
  EXPECT_FALSE(dialog.LuButton1->Enabled());
  // Add twice: "Flag " + the row count after each append.
  dialog.LuButton3Click();
  dialog.vstFlags->CancelEditNode();
  dialog.LuButton3Click();
  dialog.vstFlags->CancelEditNode();
  EXPECT_EQ(dialog.Row(dialog.vstFlags->GetLast())->Name, u"Flag 5");
  EXPECT_EQ(dialog.Row(dialog.vstFlags->GetPrevious(dialog.vstFlags->GetLast()))->Name, u"Flag 4");
  EXPECT_TRUE(dialog.LuButton1->Enabled());
  // The last added one is deleted again, and the stored second one too.
  Dialogs.Answers = {mrFirstButton, mrFirstButton};
  dialog.LuButton5Click();
  EXPECT_EQ(Dialogs.Questions.back().Buttons, (std::vector<WideString>{u"&Delete ", u"Do &Not Delete"}));
  dialog.vstFlags->ClearSelection();
  TVirtualNode* gone = dialog.vstFlags->GetFirst();
  gone = dialog.vstFlags->GetNext(gone);
  dialog.vstFlags->SetFocusedNode(gone);
  dialog.vstFlags->SetSelected(gone, true);
  dialog.LuButton5Click();
  // "Keep" moves to the top, and gets an icon from the library.
  TVirtualNode* keep = dialog.vstFlags->GetNext(gone);
  dialog.vstFlags->SetFocusedNode(keep);
  dialog.MoveFocused(true);
  dialog.MoveFocused(true);
  class TOneIcon : public TIconLibrary {
  public:
    // A red 16 x 16 icon, 32 bits a pixel, written out by hand.
    bool ShowIconLibrary(TIcon& Icon) override {
      std::string ico;
      // Writes a value with its lowest byte first, the byte order of icon files: put(40, 4) gives
      // the bytes 28 00 00 00 in hexadecimal.
      auto put = [&](uint32_t Value, int Bytes) {
        for (int i = 0; i < Bytes; ++i) ico.push_back(static_cast<char>((Value >> (8 * i)) & 0xFF));
      };
      // 40 bytes of bitmap header, 1024 bytes of pixels and 64 bytes of mask make 1128. A mask row
      // needs 16 bits but is padded to 4 bytes.
      const uint32_t image = 40 + 16 * 16 * 4 + 16 * 4;
      // The icon file starts with six bytes: a reserved zero, type 1 for an icon, and one image.
      put(0, 2), put(1, 2), put(1, 2);
      // The directory entry: width, height, no palette, a reserved zero, one plane, 32 bits, the
      // image size and its offset. The offset is 22, the 6 bytes above and the 16 of this entry.
      put(16, 1), put(16, 1), put(0, 1), put(0, 1), put(1, 2), put(32, 2), put(image, 4), put(22, 4);
      // The bitmap header gives the height as 32, twice the icon's, because an icon's bitmap
      // counts the colour rows and the mask rows together.
      put(40, 4), put(16, 4), put(32, 4), put(1, 2), put(32, 2), put(0, 4), put(0, 4), put(0, 4), put(0, 4),
          put(0, 4), put(0, 4);
      // The bytes land as blue 00, green 00, red FF, alpha FF, an opaque red. The mask of zeros
      // that follows hides no pixel.
      for (int p = 0; p < 16 * 16; ++p) put(0xFFFF0000u, 4);
      for (int r = 0; r < 16; ++r) put(0, 4);
      TMemoryStream stream;
      stream.WriteBuffer(ico.data(), static_cast<Integer>(ico.size()));
      // Writing leaves the stream at its end, so it is wound back before the icon is read from it.
      stream.SetPosition(0);
      Icon.LoadFromStream(stream);
      return !Icon.Empty();
    }
  } library;
  // The library is a local object, so dm holds the pointer only while the icon button runs. The
  // icon goes to "Keep", which still has the focus.
  dm->IconLibrary = &library;
  dialog.LuButton6Click();
  dm->IconLibrary = nullptr;
  // A stale image the save must forget.
  TIcon stale;
  library.ShowIconLibrary(stale);
  dm->ImageListFlagMarkers->AddIcon(&stale, true, true);
  // With an image and a map entry that belong to no marker, a save that only added to the list
  // would leave two images and 999 in the map.
  dm->FlagMarkerImageMap[0] = 999;
  // Closing with changes asks; only "&Cancel Changes" closes.
  for (Integer answer : {mrSecondButton, mrThirdButton}) {
    Dialogs.Answers = {answer};
    EXPECT_FALSE(dialog.CanCloseDialog());
  }
  EXPECT_EQ(Dialogs.Questions.back().Buttons,
            (std::vector<WideString>{u"&Cancel Changes", u"Do &Not Cancel", u"&Abort"}));
  dialog.LuButton1Click();
  EXPECT_EQ(dialog.ModalResult(), mrOk);
  // After the save nothing is pending, so the dialog may close, where the same call returned false
  // before.
  EXPECT_TRUE(dialog.CanCloseDialog());
  // Position counts the hidden rows; hidden stored rows are deleted; the
  // added-then-deleted one is not stored.
  EXPECT_EQ(Count(u"FlagMarkers"), 3);
  EXPECT_EQ(Number(u"SELECT Position AS N FROM FlagMarkers WHERE id = " + W(third) + u";"), 0);
  EXPECT_EQ(Number(u"SELECT Position AS N FROM FlagMarkers WHERE id = " + W(first) + u";"), 1);
  EXPECT_EQ(Count(u"FlagMarkers", u"id = " + W(second)), 0);
  EXPECT_EQ(Number(u"SELECT Position AS N FROM FlagMarkers WHERE Name = 'Flag 4';"), 3);
  EXPECT_EQ(Count(u"FlagMarkers", u"Name = 'Flag 5'"), 0);
  EXPECT_EQ(Number(u"SELECT ImageIndex AS N FROM FlagMarkers WHERE id = " + W(third) + u";"), 0);
  ASSERT_NE(dm->FlagMarkerCache(), nullptr);
  EXPECT_EQ(dm->FlagMarkerCache()->GetRecordCount(), 3);
  EXPECT_EQ(dm->ImageListFlagMarkers->Count(), 1) << "emptied, then the one marker with an icon loaded";
  EXPECT_EQ(dm->FlagMarkerImageMap[0], third);
  EXPECT_EQ(dm->GetFlagImageIndex(third), 0);
  // The stored icon is an icon file an independent reader lists.
  TPlixDBTable& markers = dm->Table("FlagMarkers");
  ASSERT_TRUE(markers.Locate("id", Variant(third), {}));
  std::unique_ptr<TStream> blob = markers.CreateBlobStream("customicon", TPlixDBTable::bsRead);
  ASSERT_TRUE(blob);
  std::string bytes(static_cast<size_t>(blob->GetSize()), '\0');
  blob->SetPosition(0);
  blob->ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  const fs::path ico = Folder / "marker.ico";
  // The file stream is a temporary, so the file is written and closed by the end of this
  // statement, before the outside program opens it.
  std::ofstream(ico, std::ios::binary) << bytes;
  const std::string listing = Folder / "listing.txt";
  // std::system returns only a status, so the listing goes through a file. icotool must be
  // installed on the machine that runs the test.
  ASSERT_EQ(std::system(("icotool -l '" + ico.string() + "' > '" + listing + "'").c_str()), 0);
  std::ifstream in(listing);
  const std::string line((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(line.find("--icon"), std::string::npos) << line;
  EXPECT_NE(line.find("--width=16"), std::string::npos) << line;
  // A picture of the dialog.
  dm->Settings.HideHelperPanels = false;
  // A new dialog is made because the setting for the helper panel is taken up at construction;
  // this one shows the panel, and its captions are checked for clipping and overlap.
  TFlagMarkersForm shown(nullptr);
  shown.Show();
  EXPECT_EQ(caption_fit::Clipped(&shown), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(&shown), std::vector<std::string>());
  EXPECT_TRUE(VclTest::GrabPng(&shown, ShotFile("FlagMarkersForm.png")));
}

// ---- quick search ------------------------------------------------------------------------

TEST_F(RecordCommandsTest, QuickSearchFindsRowsByFieldOperatorAndHistory) {
  ClearMarkers();
  AddMarker(u"Urgent", 0);
  dm->CacheFlagMarkers();
  TBookmarksForm& form = NewForm<TBookmarksForm>();
  form.Show();
  const Integer general = FolderOf(1101, u"General");
  Choose(general);
  // No rows: the message, nothing searched.
  form.SetQuickSearchTerm(u"x");
  form.tbiFindQuickSearchClick(0);
  EXPECT_EQ(Dialogs.Messages.back().second, NoItemsToSearchText);
  AddBookmark(general, u"Alpha news", u"https://news.example/alpha");
  AddBookmark(general, u"Beta mail", u"https://mail.example/");
  AddBookmark(general, u"Gamma mail mail", u"https://gamma.example/");
  TPlixDBTable& t = dm->Table("Bookmarks");
  // "Beta mail" gets the marker and a status of 200, so it alone answers to "urgent", and the
  // first row still at "Not Checked (0)" is "Alpha news".
  ASSERT_TRUE(t.Locate("Title", Variant(WideString(u"Beta mail")), {}));
  t.Edit();
  t.SetInteger("flag1", Number(u"SELECT id AS N FROM FlagMarkers WHERE Name = 'Urgent';"));
  t.SetInteger("Status", 200);
  t.Post();
  // The record was changed in the table behind the window, so the folder is chosen again to load
  // the rows with the new values.
  Choose(general);
  auto focusedTitle = [&] {
    TRecordListRow* row = form.Row(form.vstList->FocusedNode());
    return row != nullptr ? row->Title : WideString(u"<none>");
  };
  struct TCase {
    Integer Field;
    Integer Operator;
    const char16_t* Term;
    const char16_t* Found;
  };
  // The terms differ in letter case from the data because a search ignores it: "MMA M" is found
  // inside "Gamma mail mail". "Beta mail" and "Gamma mail mail" both end with "mail" and the
  // earlier row wins; no title starts with "mail", so that case expects the message.
  const TCase cases[] = {
      {1, qsStartsWith, u"beta", u"Beta mail"},
      {1, qsStartsWith, u"mail", nullptr},
      {1, qsEndsWith, u"MAIL", u"Beta mail"},
      {1, qsContains, u"MMA M", u"Gamma mail mail"},
      {1, qsRegExpr, u"^g.*l$", u"Gamma mail mail"},
      {2, qsContains, u"news.example", u"Alpha news"},
      {QuickSearchAnyColumn, qsContains, u"urgent", u"Beta mail"},
      {QuickSearchAnyColumn, qsContains, u"Not Checked (0)", u"Alpha news"},
      {0, qsStartsWith, u"Urg", u"Beta mail"},
  };
  for (const TCase& c : cases) {
    form.GridSearchFieldClick(c.Field, u"field", WideString());
    form.GridSearchOperatorTypeClick(c.Operator, u"op");
    form.SetQuickSearchTerm(c.Term);
    Dialogs.Messages.clear();
    // The row found by the previous case loses the focus, so it cannot pass for a result of this
    // one.
    form.vstList->SetFocusedNode(nullptr);
    form.tbiFindQuickSearchClick(0);
    if (c.Found == nullptr) {
      EXPECT_EQ(Dialogs.MessageTexts(), (std::vector<WideString>{NoMatchText})) << UTF8Encode(c.Term);
      EXPECT_EQ(form.vstList->SelectedCount(), 0u);
    } else {
      EXPECT_EQ(focusedTitle(), c.Found) << UTF8Encode(c.Term);
      EXPECT_TRUE(Dialogs.Messages.empty()) << UTF8Encode(c.Term);
      EXPECT_EQ(form.vstList->SelectedCount(), 1u);
      EXPECT_EQ(dm->DatabaseState.CurrentBookmarkID, form.Row(form.vstList->FocusedNode())->Id)
          << "the change handler ran";
    }
  }
  // Find Next goes on, then round to the top once.
  form.GridSearchFieldClick(1, u"Title", WideString());
  form.GridSearchOperatorTypeClick(qsContains, u"Contains");
  form.SetQuickSearchTerm(u"mail");
  form.tbiFindQuickSearchClick(0);
  EXPECT_EQ(focusedTitle(), u"Beta mail");
  // The key is passed by reference and comes back as 0 when the handler has used it. F3 goes on
  // from "Beta mail" to the next match.
  Word f3 = 0x72;
  form.edQuickSearchTermKeyUp(f3);
  EXPECT_EQ(f3, 0);
  EXPECT_EQ(focusedTitle(), u"Gamma mail mail");
  form.tbiFindQuickSearchClick(1);
  EXPECT_EQ(focusedTitle(), u"Beta mail") << "wrapped";
  // This step moves on to "Gamma mail mail", so that Enter landing on "Beta mail" shows a new
  // search from the top and not a continued one.
  form.tbiFindQuickSearchClick(1);
  Word enter = 0x0D;
  form.edQuickSearchTermKeyUp(enter);
  EXPECT_EQ(enter, 0);
  EXPECT_EQ(focusedTitle(), u"Beta mail") << "Enter finds from the top";
  Dialogs.Messages.clear();
  form.SetQuickSearchTerm(u"nowhere");
  form.tbiFindQuickSearchClick(1);
  EXPECT_EQ(Dialogs.MessageTexts(), (std::vector<WideString>{NoMatchText})) << "once";
  // A bad expression: the engine's error in the message, history untouched.
  const std::vector<WideString> kept = form.QuickSearchHistory;
  form.GridSearchOperatorTypeClick(qsRegExpr, u"RegExpr");
  form.SetQuickSearchTerm(u"(unclosed");
  form.tbiFindQuickSearchClick(0);
  ASSERT_EQ(Dialogs.Messages.back().first, TDataModuleMessage::Error);
  // rfind with position 0 tests only the beginning of the message, so whatever the expression
  // engine adds after its error text does not matter.
  EXPECT_EQ(Dialogs.Messages.back().second.rfind(
                u"There is an error in the regular expression search syntax:\r\nmissing closing parenthesis", 0),
            0u)
      << UTF8Encode(Dialogs.Messages.back().second);
  EXPECT_EQ(form.QuickSearchHistory, kept);
  // The history: one entry per text in the last letter case, and its menu.
  form.GridSearchOperatorTypeClick(qsContains, u"Contains");
  form.SetQuickSearchTerm(u"MAIL");
  form.tbiFindQuickSearchClick(0);
  // "mail" was searched before. The same word in capitals takes its place at the front, and the
  // old spelling must be gone.
  EXPECT_EQ(form.QuickSearchHistory.front(), u"MAIL");
  EXPECT_EQ(std::count(form.QuickSearchHistory.begin(), form.QuickSearchHistory.end(), WideString(u"mail")), 0);
  form.smiQuickSearchHistoryPopup();
  EXPECT_EQ(form.smiQuickSearchHistory->Items(0)->Caption(), u"MAIL");
  EXPECT_NE(ItemOf(form.smiQuickSearchHistory, u"Paste and Search"), nullptr);
  Clipboard()->SetAsText(u"alpha");
  ItemOf(form.smiQuickSearchHistory, u"Paste and Search")->Click();
  EXPECT_EQ(focusedTitle(), u"Alpha news");
  EXPECT_EQ(form.edQuickSearchTerm->Text(), u"alpha");
  // The field menu: ticks, and the comments entry fixes the operator.
  form.cbQuickSearchFieldPopup();
  EXPECT_EQ(form.cbQuickSearchField->Items(0)->Caption(), u"Any Column");
  EXPECT_TRUE(form.cbQuickSearchField->Items(3)->Checked()) << "column 1, Title";
  TTBCustomItem* comments = ItemOf(form.cbQuickSearchField, u"Bookmark Comments");
  ASSERT_NE(comments, nullptr);
  // An operator other than Contains is set first, so that the change made by the comments entry
  // can be seen.
  form.GridSearchOperatorTypeClick(qsEndsWith, u"Ends With");
  comments->Click();
  EXPECT_EQ(form.SearchOperatorTag, qsContains);
  EXPECT_FALSE(form.smiQuickSearchOperator->Enabled());
  // Comments are searched record by record in the comments pane.
  ASSERT_TRUE(t.Locate("Title", Variant(WideString(u"Gamma mail mail")), {}));
  form.RecordTabsChange(1);
  form.vstList->SetFocusedNode(form.vstList->GetLast());
  form.ListChange(form.vstList->GetLast());
  form.GetCommentsEditor()->InsertText(u"the secret word is plover");
  form.CommentsEditor()->SetIsModified(true);
  // The comment is stored before the search, which reads the comments of each record in turn. The
  // term is in capitals and the stored word is not, so letter case is ignored here too.
  form.SaveComments();
  form.SetQuickSearchTerm(u"PLOVER");
  form.tbiFindQuickSearchClick(0);
  EXPECT_EQ(focusedTitle(), u"Gamma mail mail");
  EXPECT_EQ(form.SelectedRecordTab(), 1);
  // Choosing an ordinary column frees the operator menu again, but the operator stays at Contains
  // and does not go back to the Ends With set earlier.
  form.GridSearchFieldClick(1, u"Title", WideString());
  EXPECT_TRUE(form.smiQuickSearchOperator->Enabled());
  EXPECT_EQ(form.SearchOperatorTag, qsContains);
  // Pictures of the bar and its menus.
  form.SetQuickSearchTerm(u"mail");
  form.tbiFindQuickSearchClick(0);
  EXPECT_TRUE(VclTest::GrabPng(&form, ShotFile("BookmarksForm_quicksearch.png")));
  Picture(form.cbQuickSearchField, "BookmarksForm_quicksearch_fields.png");
  Picture(form.smiQuickSearchHistory, "BookmarksForm_quicksearch_history.png");
  Picture(form.TBXSubmenuItem31, "BookmarksForm_flag_menu.png");
  Picture(form.SpTBXSubmenuItem11, "BookmarksForm_rating_menu.png");
  // The vault's hidden passwords match only their asterisks; its history
  // menu lists no entries.
  NewForm<TPasswordsForm>().Show();
  const Integer vaultGeneral = FolderOf(1201, u"General");
  AddVaultItem(vaultGeneral, u"Bank", 30, u"amy", u"hunter2");
  Choose(vaultGeneral);
  // With the passwords hidden the search sees what the cell shows: the real password finds
  // nothing, and the text of the asterisks finds the row.
  Form->actHidePasswords->SetChecked(true);
  Form->GridSearchFieldClick(QuickSearchAnyColumn, u"Any Column", WideString());
  Form->GridSearchOperatorTypeClick(qsContains, u"Contains");
  Dialogs.Messages.clear();
  Form->SetQuickSearchTerm(u"hunter2");
  Form->tbiFindQuickSearchClick(0);
  EXPECT_EQ(Dialogs.MessageTexts(), (std::vector<WideString>{NoMatchText}));
  Form->SetQuickSearchTerm(HiddenValueText);
  Form->tbiFindQuickSearchClick(0);
  EXPECT_EQ(Form->vstList->SelectedCount(), 1u);
  Form->smiQuickSearchHistoryPopup();
  // The first item is already the paste command although the history holds entries, as the next
  // check shows. Clear Search History empties that list all the same.
  EXPECT_EQ(Form->smiQuickSearchHistory->Items(0)->Caption(), u"Paste and Search");
  EXPECT_FALSE(Form->QuickSearchHistory.empty());
  ItemOf(Form->smiQuickSearchHistory, u"Clear Search History")->Click();
  EXPECT_TRUE(Form->QuickSearchHistory.empty());
}

// ---- end to end ---------------------------------------------------------------------------

TEST_F(RecordCommandsTest, AFolderAndARecordAreFlaggedRatedAndFoundAfterAReopen) {
  ClearMarkers();
  AddMarker(u"Read Later", 0);
  dm->CacheFlagMarkers();
  TBookmarksForm& form = NewForm<TBookmarksForm>();
  form.Show();
  // A folder through the navigator's command, renamed in place.
  Choose(RootOf(1100));
  form.actNavAddFolder->Execute();
  ASSERT_TRUE(form.vstTree->IsEditing());
  // The edit is cancelled, so the folder is stored and later found under its default name.
  form.vstTree->CancelEditNode();
  const Integer folder = FolderOf(1101, u"New Folder 2");
  ASSERT_GT(folder, 0);
  dm->SelectNodeById(form.vstTree, folder);
  AddBookmark(folder, u"Reading list", u"https://reading.example");
  Choose(folder);
  SelectRows({0});
  form.TBXSubmenuItem31Popup();
  ItemOf(form.TBXSubmenuItem31, u"Read Later")->Click();
  form.SpTBXSubmenuItem11Popup();
  ItemOf(form.SpTBXSubmenuItem11, u"80%")->Click();
  // The bar is hidden before the window closes, because closing writes the toolbar states that are
  // read back below.
  form.tbQuickSearch->SetVisible(false);
  CloseForm();
  // The toolbars' places under the section's prefix, read back at the next
  // opening.
  {
    // The block ends the use of the settings before the window is opened again. The key is closed
    // before the second path is tested, as that path is given in full.
    TplixRegistry settings(Settings());
    ASSERT_TRUE(settings.OpenKey("Bookmarks\\Toolbar_tbQuickSearch", false));
    EXPECT_FALSE(settings.ReadBool("Visible"));
    settings.CloseKey();
    EXPECT_TRUE(settings.KeyExists("Bookmarks\\Toolbar_tbBookmarksList"));
  }
  // Close and reopen the database.
  const WideString file = dm->Settings.CurrentDatabaseFileName;
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(file));
  // The cached markers are read again from the reopened database, so the flag name found below
  // comes from what was stored.
  dm->CacheFlagMarkers();
  TBookmarksForm& again = NewForm<TBookmarksForm>();
  again.Show();
  EXPECT_FALSE(again.tbQuickSearch->Visible());
  again.tbiFocusQuickSearchClick();
  EXPECT_TRUE(again.tbQuickSearch->Visible()) << "Show and Focus Quick Search";
  // The record lies in a sub-folder, so finding it with the top folder chosen also shows that the
  // top folder lists the records of the folders below it.
  Choose(RootOf(1100));
  again.GridSearchFieldClick(QuickSearchAnyColumn, u"Any Column", WideString());
  again.GridSearchOperatorTypeClick(qsContains, u"Contains");
  // In any column the term is compared with the shown text, so the marker's name finds the record
  // although its title is "Reading list".
  again.SetQuickSearchTerm(u"read later");
  again.tbiFindQuickSearchClick(0);
  TRecordListRow* row = again.Row(again.vstList->FocusedNode());
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Title, u"Reading list");
  EXPECT_EQ(row->Flag2, 80);
  EXPECT_EQ(again.CellText(again.vstList->FocusedNode(), 0), u"Read Later");
  EXPECT_EQ(again.CellText(again.vstList->FocusedNode(), RatingColumn).empty(), false);
  // Switching to cards gives the row object already held its card, whose header must carry the
  // image of the record's flag.
  again.actCardView->Execute();
  ASSERT_NE(row->Card, nullptr);
  EXPECT_EQ(row->Card->HeaderImageIndex, dm->GetFlagImageIndex(row->Flag1));
}

}  // namespace
