// The item chooser on a database of the schema: its fresh state, the
// section trees under the user's rights, the selection and the item lists,
// the e-mail mode, events, the search, item URLs, its own settings, and a
// related link made through the data module's command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShellDatabaseSupport.h"
#include "ShellTestSupport.h"
#include "controls/PlixSplitter.h"
#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/ItemLinks.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/RichViewBodies.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RichView.h"
#include "platform/richview/RichViewXML.h"
#include "platform/scheduler/DateNavigator.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/ChooseFolderForm.h"
#include "tests/support/CaptionFit.h"

namespace {

// What the chooser's tests share: rows of their own and a restricted user.
template <class Base>
class ChooserTestBase : public Base {
protected:
  using Base::AddRow;
  // A folder placed after the ones made before it.
  Integer AddFolder(Integer Parent, Integer Type, const char16_t* Name) {
    // The image comes from the type, so a folder made here carries the same icon index that the
    // data module gives for that type.
    const Integer id = dm->AddFolderRecord(Parent, Type, Name, dm->GetFolderTypeImageIndex(Type),
                                           EncodeDate(2024, 3, 5), 1, WideString(), false);
    // AddFolderRecord returns just the id, so the row is located again and its order field is
    // overwritten. Order counts up by one per folder, which keeps siblings in the sequence they
    // were made. The tests depend on this when they take Child(0) for Alpha and Child(1) for Beta.
    TPlixDBTable& folders = dm->Table("Folders");
    EXPECT_TRUE(folders.Locate("id", Variant(id), {}));
    folders.Edit();
    folders.SetInteger("order", ++Order);
    folders.Post();
    // Runs after the post, so a fixture that keeps track of its rows learns the id of a folder
    // that is already stored.
    Tracked(id);
    return id;
  }
  // Does nothing by default. A fixture on a shared database overrides it to register the folder,
  // while one with a database of its own can leave it alone.
  virtual void Tracked(Integer FolderId) { (void)FolderId; }
  // The last order number given out. GoogleTest makes a new fixture object for each test, so the
  // count starts again from 0 in each one.
  Integer Order = 0;
  // Each task is stored with the status Open, and the selection test later expects exactly that
  // word in the preview memo.
  Integer AddTask(Integer FolderId, const char16_t* Subject) {
    return AddRow("TaskEvents", [&](TPlixDBTable& Row) {
      Row.SetInteger("FolderId", FolderId);
      Row.SetWideString("Subject", Subject);
      Row.SetWideString("Status", u"Open");
    });
  }
  // Contacts keep their folder in the field Folder, whereas tasks use FolderId. An empty Mail or
  // Network matters, since the e-mail and network modes leave out contacts that lack the value
  // they need.
  Integer AddContact(Integer FolderId, const char16_t* FileAs, const char16_t* Mail, const char16_t* Network = u"") {
    return AddRow("Contacts", [&](TPlixDBTable& Row) {
      Row.SetInteger("Folder", FolderId);
      Row.SetWideString("FileAs", FileAs);
      Row.SetWideString("PrimaryEmailAddress", Mail);
      Row.SetWideString("ComputerNetworkName", Network);
    });
  }
  // A user who is no administrator and holds only the rights given.
  void RestrictUser(std::initializer_list<Integer> Rights, std::vector<Integer> Granted = {}) {
    // A reference to the data module's own sign-in state, so the change holds for whatever reads
    // that state afterwards, forms that are already open included.
    TSignInState& user = dm->SignInState();
    user.IsAdministrator = false;
    // Clears the earlier rights first, so a second call in the same test replaces the rights
    // instead of adding to them.
    user.UserRights.fill(0);
    // Rights are stored three places up in the array: right 2 sets element 5 and right 9 sets
    // element 12. A right below -3 would fall outside it.
    for (const Integer right : Rights) user.UserRights[static_cast<std::size_t>(right) + 3] = 1;
    // Replaces the granted folders as well. A call without the second argument therefore leaves
    // the user with none.
    user.GrantedFolders = std::move(Granted);
  }
  // Reads the captions of the children the node has at this moment and does not expand it. A node
  // whose children have not been loaded gives an empty list even when it shows an expand button.
  static std::vector<std::string> Children(TChooseFolderForm& Form, TVirtualNode* Node) {
    std::vector<std::string> names;
    for (Cardinal i = 0; i < Node->ChildCount(); ++i)
      names.push_back(UTF8Encode(Form.vst->Text(Node->Child(i), 0)));
    return names;
  }
  // Walks the list in the order of the tree's nodes, so the result also shows how the rows are
  // sorted. The names come from the node records, not from the drawn text.
  static std::vector<std::string> ListCaptions(TChooseFolderForm& Form) {
    std::vector<std::string> names;
    for (TVirtualNode* n = Form.vstListView->GetFirst(); n != nullptr; n = Form.vstListView->GetNext(n))
      names.push_back(UTF8Encode(Form.vstListView->GetNodeRecord<TChooserNodeData>(n)->Name));
    return names;
  }
  // Gives the first row whose name is exactly the caption, or nullptr when there is none. Tests
  // that use it keep their captions distinct within a list.
  static TVirtualNode* ListRow(TChooseFolderForm& Form, const char16_t* Caption) {
    for (TVirtualNode* n = Form.vstListView->GetFirst(); n != nullptr; n = Form.vstListView->GetNext(n))
      if (Form.vstListView->GetNodeRecord<TChooserNodeData>(n)->Name == Caption) return n;
    return nullptr;
  }
  // Selects the node and lets the tree's delayed change notice come.
  static void Select(TBaseVirtualTree* Tree, TVirtualNode* Node) {
    // Drops the old selection first so that the node ends up as the sole selected one, then moves
    // the focus along with it.
    Tree->ClearSelection();
    Tree->SetFocusedNode(Node);
    Tree->SetSelected(Node, true);
    // The form reacts to a selection after ChooserChangeDelay. Without moving the clock by that
    // much, the checks that follow a call would still see the previous choice.
    VclTest::AdvanceClock(ChooserChangeDelay);
  }
  // The section's top folder is the first node of the tree. A form without a section has no nodes
  // at all, so a test must set or click a section before it uses the result.
  static TVirtualNode* Root(TChooseFolderForm& Form) { return Form.vst->GetFirst(); }
};

// The chooser over one database shared by the suite.
class ChooseFolderFormTest : public ChooserTestBase<SharedShellDatabaseTest> {
protected:
  // The database outlives the test here, so each folder is handed to Track under its table name.
  void Tracked(Integer FolderId) override { Track("Folders", FolderId); }
};

// The chooser as the program runs it: its settings and the data module's
// command, over a database of its own that is reopened.
class ChooseFolderProgramTest : public ChooserTestBase<ShellDatabaseTest> {};

// Two forms are made, one for the administrator and one for a restricted user, because the state
// of the buttons is checked as it is right after construction.
TEST_F(ChooseFolderFormTest, AFreshChooserShowsNoSectionAndItsButtonsFollowTheRights) {
  {
    TChooseFolderForm form(nullptr);
    EXPECT_EQ(form.Caption(), u"Choose an item");
    EXPECT_EQ(UTF8Encode(form.lblTitle->Caption()), "Item Linking");
    EXPECT_EQ(form.lblHint->Caption(), ChooserHeaderHint(0));
    EXPECT_EQ(form.FolderType, 0);
    // -1 means that nothing is chosen, for the id as well as for the type.
    EXPECT_EQ(form.ChosenId, -1);
    EXPECT_EQ(form.ChosenType, -1);
    EXPECT_EQ(form.vst->RootNodeCount(), 0u);
    EXPECT_FALSE(form.ButtonOK->Enabled());
    EXPECT_FALSE(form.edSearchTerm->Enabled());
    EXPECT_FALSE(form.cbSearchIn->Enabled());
    EXPECT_FALSE(form.btnFindFirst->Enabled());
    for (TSpTBXItem* button : form.SectionButtons) {
      EXPECT_FALSE(button->Checked());
      EXPECT_TRUE(button->Enabled()) << "the administrator holds every right";
    }
    // -1 also marks a section for which no last node is remembered yet.
    for (Integer last : form.LastNodeIds) EXPECT_EQ(last, -1);
  }
  RestrictUser({2, 9});
  TChooseFolderForm form(nullptr);
  std::vector<bool> enabled;
  for (TSpTBXItem* button : form.SectionButtons) enabled.push_back(button->Enabled());
  // Right 2 enables button 1 and right 9 enables button 8. This is no general rule of minus one:
  // the tasks section is governed by right 3 but is opened by button 5 in the settings test below.
  EXPECT_EQ(enabled, (std::vector<bool>{false, true, false, false, false, false, false, false, true, false, false}));
  form.SectionButtons[1]->Click();
  EXPECT_EQ(form.FolderType, 600);
  EXPECT_TRUE(form.SectionButtons[1]->Checked());
  // Button 8 is enabled too, so this shows that a click checks the clicked section and not each
  // permitted one.
  EXPECT_FALSE(form.SectionButtons[8]->Checked());
}

TEST_F(ChooseFolderFormTest, EachSectionHasItsHintAndSearchFields) {
  TChooseFolderForm form(nullptr);
  // Selected is the index of the search field chosen at the start. Where a section offers its
  // folder name and item fields, that is 1, the first item field; the two sections with Name alone
  // start at 0.
  const struct {
    Integer Type;
    std::vector<std::string> Fields;
    Integer Selected;
  } cases[] = {
      {100, {"Name"}, 0},
      {200, {"Name"}, 0},
      {300, {"Folder Name", "Subject"}, 1},
      {400, {"Name", "Cell Title"}, 1},
      {500, {"Folder Name", "Event Title"}, 1},
      {600, {"Folder Name", "FileAs"}, 1},
      {800, {"Folder Name", "Subject"}, 1},
      {1100, {"Folder Name", "URL", "Title"}, 1},
      {1300, {"Folder Name", "Subject"}, 1},
      {1500, {"Folder Name", "Resource Name"}, 1},
      {1700, {"Folder Name", "Reference", "Description"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    // The same form goes through all the sections in turn. Type 1100 follows 800, so the loop also
    // proves that the tree comes back once the date navigator is hidden again.
    form.SetFolderType(c.Type);
    // Setting the type from code hides the section buttons, as the section is then fixed by the
    // caller.
    EXPECT_FALSE(form.tbSections->Visible());
    EXPECT_EQ(form.lblHint->Caption(), ChooserHeaderHint(c.Type));
    std::vector<std::string> fields;
    for (Integer i = 0; i < form.cbSearchIn->Items()->Count(); ++i)
      fields.push_back(UTF8Encode(form.cbSearchIn->Items()->Get(i)));
    EXPECT_EQ(fields, c.Fields);
    EXPECT_EQ(form.cbSearchIn->ItemIndex(), c.Selected);
    EXPECT_TRUE(form.edSearchTerm->Enabled());
    // Events show the date navigator instead of the tree.
    EXPECT_EQ(form.DateNavigator1->Visible(), c.Type == 800);
    EXPECT_EQ(form.vst->Visible(), c.Type != 800);
  }
  EXPECT_EQ(UTF8Encode(ChooserHeaderHint(1700)), "Choose a Finance Transaction or SpreadSheet to link to.");
  EXPECT_EQ(UTF8Encode(ChooserHeaderHint(800)),
            "Select a range of dates from the calendar then navigate to the required event using the list view.");
  // A search from the right that may start no later than position 0 can match just at the
  // beginning, so this is a test for a prefix. Type 1200 is not in the table above and gets the
  // general hint.
  EXPECT_EQ(UTF8Encode(ChooserHeaderHint(1200)).rfind("First choose the Section from the buttons below", 0), 0u);
}

TEST_F(ChooseFolderFormTest, TheTreeLoadsChildrenByTheUsersRightsAndGrantedFolders) {
  const Integer top = dm->GetTopFolderId(300);
  const Integer a = AddFolder(top, 301, u"Alpha");
  // Alpha One lies one level deeper, so that both the late loading of children and the reach of a
  // grant can be seen on it.
  const Integer a1 = AddFolder(a, 301, u"Alpha One");
  AddFolder(top, 301, u"Beta");
  TPlixDBTable& folders = dm->Table("Folders");
  ASSERT_TRUE(folders.Locate("id", Variant(a), {}));
  folders.Edit();
  // No task is made in Alpha, so the "(3)" expected below must come from this stored field and not
  // from counting rows.
  folders.SetInteger("NumOfItems", 3);
  folders.Post();
  {
    // This form lives in a block of its own and still sees the full rights. The later forms are
    // made after the rights have changed, so each one loads its tree under the new rights.
    TChooseFolderForm form(nullptr);
    form.SetFolderType(300);
    TVirtualNode* root = Root(form);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(UTF8Encode(form.vst->Text(root, 0)), "Tasks");
    EXPECT_TRUE(form.vst->Expanded(root));
    EXPECT_TRUE(form.vst->Selected(root)) << "no node chosen before: the top";
    ASSERT_EQ(Children(form, root), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(UTF8Encode(form.vst->StaticText(root->Child(0), 0)), "(3)");
    // A folder without items shows no number, not "(0)".
    EXPECT_EQ(UTF8Encode(form.vst->StaticText(root->Child(1), 0)), "");
    EXPECT_TRUE(form.vst->HasChildren(root->Child(0)));
    EXPECT_FALSE(form.vst->HasChildren(root->Child(1))) << "expand buttons only where children exist";
    EXPECT_EQ(root->Child(0)->ChildCount(), 0u) << "children load on first expansion";
    // Expanding is what loads the children: the count was 0 just before and is one name after.
    form.vst->SetExpanded(root->Child(0), true);
    EXPECT_EQ(Children(form, root->Child(0)), std::vector<std::string>{"Alpha One"});
  }
  // A user of the tasks granted Alpha sees it and what lies below, not Beta.
  RestrictUser({3}, {a});
  {
    TChooseFolderForm form(nullptr);
    form.SetFolderType(300);
    TVirtualNode* root = Root(form);
    ASSERT_EQ(Children(form, root), std::vector<std::string>{"Alpha"});
    form.vst->SetExpanded(root->Child(0), true);
    // Alpha One is not in the granted list itself; it shows because its parent is.
    EXPECT_EQ(Children(form, root->Child(0)), std::vector<std::string>{"Alpha One"});
    (void)a1;
  }
  // Without the right the top node gives nothing, granted folders or not.
  RestrictUser({}, {a});
  TChooseFolderForm form(nullptr);
  form.SetFolderType(300);
  // The top node itself is still there, or reading its child count would fail. It just has no
  // children, although Alpha is granted.
  EXPECT_EQ(Root(form)->ChildCount(), 0u);
}

TEST_F(ChooseFolderFormTest, SelectingNodesAndRowsChoosesByTheirTypes) {
  const Integer top = dm->GetTopFolderId(300);
  const Integer a = AddFolder(top, 301, u"Alpha");
  const Integer b = AddFolder(top, 301, u"Beta");
  const Integer t1 = AddTask(a, u"Write report");
  AddTask(b, u"Call bank");
  AddTask(a, u"Archive mail");
  TChooseFolderForm form(nullptr);
  form.SetFolderType(300);
  // The top node with "Access Items in Tasks Root": every task, by name.
  EXPECT_TRUE(form.PanelList->Visible());
  // The tasks were added as Write report, Call bank, Archive mail, so the expected order can come
  // from sorting alone. Nothing has been selected by the test yet: setting the section has already
  // filled the list.
  EXPECT_EQ(ListCaptions(form), (std::vector<std::string>{"Archive mail", "Call bank", "Write report"}));
  EXPECT_EQ(form.ChosenType, 300);
  // A folder sets the chosen type but leaves the id at -1. That pair is how a chosen folder
  // differs from a chosen item, which sets both.
  EXPECT_EQ(form.ChosenId, -1);
  EXPECT_FALSE(form.ButtonOK->Enabled()) << "a folder without AllowNoItem";
  // A folder: its own tasks.
  Select(form.vst, Root(form)->Child(0));
  EXPECT_EQ(ListCaptions(form), (std::vector<std::string>{"Archive mail", "Write report"}));
  // A row becomes the chosen item.
  Select(form.vstListView, ListRow(form, u"Write report"));
  EXPECT_EQ(form.ChosenType, 302);
  EXPECT_EQ(form.ChosenId, t1);
  EXPECT_EQ(UTF8Encode(form.ChosenCaption), "Write report");
  EXPECT_TRUE(form.ButtonOK->Enabled());
  EXPECT_EQ(UTF8Encode(form.mmPreview->Text()), "Open") << "the row's details";
  // The list sorts by a header click, reversed by a second one.
  TVTHeaderHitInfo hit;
  hit.Column = 0;
  // The list already stands in ascending order by this column, so this one click is enough to turn
  // it round. The handler is called directly with a hit on column 0 in place of a real mouse
  // click.
  form.vstListView->OnHeaderClick(form.vstListView->Header(), hit);
  EXPECT_EQ(ListCaptions(form), (std::vector<std::string>{"Write report", "Archive mail"}));
  // With AllowNoItem a folder may be chosen.
  form.AllowNoItem = true;
  // Child(1) is Beta. It is a folder just like Alpha, for which the button would have stayed
  // disabled without the flag set above.
  Select(form.vst, Root(form)->Child(1));
  EXPECT_TRUE(form.ButtonOK->Enabled());
  EXPECT_EQ(form.ChosenId, -1);
  // No node: nothing chosen, the list hidden.
  form.vst->ClearSelection();
  // Calls the change handler with no node at once, so the result does not depend on the delayed
  // notice.
  form.vstChange(form.vst, nullptr);
  EXPECT_FALSE(form.PanelList->Visible());
  // The button stays enabled because AllowNoItem is still set, and with that flag an empty choice
  // is accepted as well.
  EXPECT_TRUE(form.ButtonOK->Enabled());

  // Without the root right the top node's list stays empty.
  RestrictUser({3}, {a});
  TChooseFolderForm restricted(nullptr);
  restricted.SetFolderType(300);
  // The section itself opens, since the user holds its right, but the tasks that the administrator
  // saw at the top are withheld.
  EXPECT_TRUE(ListCaptions(restricted).empty());
  // Beta is not granted and so is missing from the tree. Alpha is the first child here as well,
  // and its two tasks are listed.
  Select(restricted.vst, Root(restricted)->Child(0));
  EXPECT_EQ(ListCaptions(restricted).size(), 2u);
}

TEST_F(ChooseFolderFormTest, TheTreeAndTheListActOnlyWhereTheUserStops) {
  const Integer top = dm->GetTopFolderId(300);
  const Integer a = AddFolder(top, 301, u"Alpha");
  const Integer b = AddFolder(top, 301, u"Beta");
  AddTask(a, u"Sort papers");
  const Integer t = AddTask(b, u"Fix roof");
  TChooseFolderForm form(nullptr);
  // The form has to be on screen before its tree can take the focus and the key presses sent
  // below.
  form.Show();
  form.SetFolderType(300);
  // No clock is moved between setting the section and this check, so the first list cannot have
  // waited for the delay.
  EXPECT_EQ(ListCaptions(form), (std::vector<std::string>{"Fix roof", "Sort papers"})) << "a section shows at once";
  form.vst->SetFocus();
  // Down to Alpha and on to Beta: nothing happens on the way, Beta's list
  // comes 50 ms after the last key.
  VclTest::Key(form.vst, VK_DOWN);
  ASSERT_EQ(UTF8Encode(form.vst->Text(form.vst->FocusedNode(), 0)), "Alpha");
  // One millisecond short of the delay: had the wait run out, Alpha's single task would be listed
  // in place of the two at the top.
  VclTest::AdvanceClock(ChooserChangeDelay - 1);
  EXPECT_EQ(ListCaptions(form).size(), 2u) << "still the top node's list";
  VclTest::Key(form.vst, VK_DOWN);
  ASSERT_EQ(UTF8Encode(form.vst->Text(form.vst->FocusedNode(), 0)), "Beta");
  // Altogether 98 ms have passed since the first key but 49 ms since the second. A wait that was
  // not restarted would have ended by now.
  VclTest::AdvanceClock(ChooserChangeDelay - 1);
  EXPECT_EQ(ListCaptions(form).size(), 2u) << "the wait starts again at each change";
  // The one millisecond still missing completes the wait for Beta.
  VclTest::AdvanceClock(1);
  EXPECT_EQ(ListCaptions(form), std::vector<std::string>{"Fix roof"});
  // A row is chosen 50 ms after its selection; refilling the list drops a
  // row's notice still waiting.
  form.vstListView->SetFocusedNode(ListRow(form, u"Fix roof"));
  form.vstListView->SetSelected(ListRow(form, u"Fix roof"), true);
  // The row is selected on screen but has not been chosen yet, since its notice is still waiting.
  EXPECT_EQ(form.ChosenId, -1);
  VclTest::AdvanceClock(ChooserChangeDelay);
  EXPECT_EQ(form.ChosenId, t);
  EXPECT_TRUE(form.ButtonOK->Enabled());
  Select(form.vst, Root(form)->Child(0));
  // Select has already waited once for the tree. This further wait gives a notice left over from
  // the old rows time to arrive, so the checks below would catch it changing the choice.
  VclTest::AdvanceClock(ChooserChangeDelay);
  EXPECT_EQ(ListCaptions(form), std::vector<std::string>{"Sort papers"});
  EXPECT_EQ(form.ChosenId, -1);
  EXPECT_EQ(form.ChosenType, 301);
  form.Hide();
}

TEST_F(ChooseFolderFormTest, MessagesCarryTheImageOfTheirMarks) {
  const Integer inbox = AddFolder(dm->GetTopFolderId(1300), 1301, u"Letters");
  // The image follows from the three marks together. A reply outranks the unread state: d has
  // HasReadMU 0 and still gets 250. Among these rows 1 is the value that counts as read, since f
  // with 2 shows the unread image 248. For MailType 2 the read mark switches between 60 and 81.
  const struct {
    const char16_t* Subject;
    Integer MailType, HasReadMU;
    bool Replied;
    Integer Image;
  } cases[] = {
      {u"a feed", 1, 0, false, 247},  {u"b article read", 2, 1, false, 60}, {u"c article", 2, 0, false, 81},
      {u"d replied", 0, 0, true, 250}, {u"e read", 0, 1, false, 249},        {u"f unread", 0, 2, false, 248},
  };
  for (const auto& c : cases)
    AddRow("EmailList", [&](TPlixDBTable& Row) {
      Row.SetInteger("FolderId", inbox);
      Row.SetWideString("Subject", c.Subject);
      Row.SetInteger("MailType", c.MailType);
      Row.SetInteger("HasReadMU", c.HasReadMU);
      Row.SetBoolean("HasRepliedTo", c.Replied);
      Row.SetWideString("RawSentFrom", u"ann@example.org");
      Row.SetWideString("RawSentTo", u"bea@example.org");
    });
  TChooseFolderForm form(nullptr);
  form.SetFolderType(1300);
  TVirtualNode* letters = nullptr;
  // Looks the folder up by its caption, so the test does not depend on its place among the other
  // children of the top node.
  for (Cardinal i = 0; i < Root(form)->ChildCount(); ++i)
    if (form.vst->Text(Root(form)->Child(i), 0) == u"Letters") letters = Root(form)->Child(i);
  ASSERT_NE(letters, nullptr);
  Select(form.vst, letters);
  for (const auto& c : cases) {
    TVirtualNode* row = ListRow(form, c.Subject);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(form.vstListView->GetNodeRecord<TChooserNodeData>(row)->ImageIndex, c.Image) << UTF8Encode(c.Subject);
  }
  TVirtualNode* row = ListRow(form, u"e read");
  // The second column joins sender and recipient into one text, in that order.
  EXPECT_EQ(UTF8Encode(form.vstListView->Text(row, 1)), "ann@example.org => bea@example.org");
}

TEST_F(ChooseFolderFormTest, TheEmailModeListsAddressedContactsAndTicksTheCallersAddresses) {
  const Integer top = dm->GetTopFolderId(600);
  AddContact(top, u"Ann", u"a@b.com", u"ANN-PC");
  AddContact(top, u"Arthur", u"AA@b.com");
  AddContact(top, u"Nobody", u"", u"NOBODY-PC");
  TChooseFolderForm form(nullptr);
  // The modes and the addresses are set before the section, because setting the section fills the
  // list at once and ticks its rows from them.
  form.NeedEmail = true;
  form.AllowNoItem = true;
  // One address comes with a display name and in another case than the contact's, and the other
  // belongs to no contact. These are the two cases where the list read back below differs from
  // what was given.
  form.Addresses.SetEMailAddresses(u"\"Arthur A.\" <aa@b.com>, zed@b.com");
  form.SetFolderType(600);
  // Nobody has an empty address and is left out, although a network name is stored for that
  // contact.
  EXPECT_EQ(ListCaptions(form), (std::vector<std::string>{"Ann", "Arthur"}));
  EXPECT_FALSE(form.RowChecked(ListRow(form, u"Ann"))) << "a@b.com is not aa@b.com";
  EXPECT_TRUE(form.RowChecked(ListRow(form, u"Arthur")));
  EXPECT_EQ(UTF8Encode(form.vstListView->Text(ListRow(form, u"Ann"), 1)), "a@b.com");
  form.SetRowChecked(ListRow(form, u"Ann"), true);
  form.GetCheckedEmailAddresses();
  EXPECT_EQ(UTF8Encode(form.Addresses.EMailAddresses()), "a@b.com, AA@b.com");

  TChooseFolderForm network(nullptr);
  network.NeedNetworkName = true;
  network.SetFolderType(600);
  // The filter is now the network name: Arthur has none and drops out, while Nobody appears
  // without an e-mail address.
  EXPECT_EQ(ListCaptions(network), (std::vector<std::string>{"Ann", "Nobody"}));
  EXPECT_EQ(UTF8Encode(network.vstListView->Text(ListRow(network, u"Nobody"), 1)), "NOBODY-PC");
}

TEST_F(ChooseFolderFormTest, EventDetailsAndTheEventsOfTheUsersCalendar) {
  const TDateTime day = EncodeDate(2024, 3, 5);
  // Dates count in days, so fractions are times: 0.375 is 9:00 and 0.4375 is 10:30, a difference
  // of 0.0625 days or 1 hr 30 mins. From day + 0.5 to day + 2.5 makes 2 days, and the start then
  // carries its own date. An all-day event ends at the next midnight, but its text names the first
  // day alone.
  const struct {
    TDateTime Start, Finish;
    bool AllDay;
    AnsiString Text;
  } cases[] = {
      {day, day + 1, true, "All Day on " + FormatDateTime("dddddd", day)},
      {day + 0.375, day + 0.4375, false,
       FormatDateTime("t", day + 0.375) + " to " + FormatDateTime("t, dddddd", day + 0.4375) + " (1 hr 30 mins)"},
      {day + 0.5, day + 2.5, false,
       FormatDateTime("t ddd ddddd", day + 0.5) + " to " + FormatDateTime("t, dddddd", day + 2.5) + " (2 days)"},
      {day + 0.5, day + 0.5 + 2.0 / 24, false,
       FormatDateTime("t", day + 0.5) + " to " + FormatDateTime("t, dddddd", day + 0.5 + 2.0 / 24) + " (2 hrs)"},
  };
  for (const auto& c : cases) EXPECT_EQ(UTF8Encode(ChooserEventDetails(c.Start, c.Finish, c.AllDay)), c.Text);

  TSchedulerDBStorage& store = dm->SchedulerDBStorage();
  // Fills the event in place through the reference that CreateEvent returns and stores it with
  // PostEvent. Each event lasts one hour.
  auto event = [&](const char16_t* Subject, TDateTime Start, const char16_t* Resource) {
    TSchedulerEvent& e = store.CreateEvent();
    e.RecType = 3000;
    e.Subject = Subject;
    e.StartDate = Start;
    e.EndDate = Start + 1.0 / 24;
    e.ResourceID = Resource;
    store.PostEvent(e);
  };
  event(u"Dentist", day + 0.4, u"");
  // The event carries the signed-in user's own key. The first one has an empty resource and is
  // expected for this user too; the third belongs to someone else.
  event(u"Own meeting", day + 0.6, dm->SignInState().UserResourceKey.c_str());
  event(u"Their meeting", day + 3.5, u"someone-else");
  RestrictUser({1});
  TChooseFolderForm form(nullptr);
  form.SetFolderType(800);
  form.DateNavigator1->SetDate(day);
  EXPECT_TRUE(form.DateNavigator1->IsMarked(day));
  EXPECT_FALSE(form.DateNavigator1->IsMarked(day + 3)) << "another resource's event";
  // The range runs past day + 3.5, so the other person's meeting is missing because of its
  // resource and not because of its date.
  form.DateNavigator1->SelectRange(day, day + 6);
  EXPECT_EQ(ListCaptions(form), (std::vector<std::string>{"Dentist", "Own meeting"}));
  Select(form.vstListView, ListRow(form, u"Dentist"));
  EXPECT_EQ(form.ChosenType, 802);
  EXPECT_TRUE(form.ButtonOK->Enabled());
  // The rights change while the form is open, and the next selection already follows them: the
  // form reads the sign-in state again and does not keep a copy from its creation.
  dm->SignInState().IsAdministrator = true;
  form.DateNavigator1->SelectRange(day, day + 5);
  EXPECT_EQ(ListCaptions(form), (std::vector<std::string>{"Dentist", "Own meeting", "Their meeting"}));
  // The mark appears on day + 3 because the event at day + 3.5 falls within that day. The same day
  // was unmarked above.
  EXPECT_TRUE(form.DateNavigator1->IsMarked(day + 3));
}

TEST_F(ChooseFolderFormTest, EachCallerSetsItsSectionFlagsAndTitle) {
  const struct {
    TChooserCaller Caller;
    Integer FolderType;
    const char* Title;
    bool NeedEmail, NeedNetworkName, AllowNoItem;
  } cases[] = {
      {ccMailRecipient, 600, "Choose a Contact Recipient", true, false, true},
      {ccNoteRecipient, 600, "Choose a Recipient", false, true, false},
      {ccFinanceContact, 600, "Choose a Contact", false, false, false},
      {ccFinanceBank, 600, "Choose a Bank from Contacts", false, false, false},
      {ccFinanceResource, 1500, "Choose a Resource", false, false, false},
      {ccParentTask, 300, "Choose a Parent Task", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    // A new form for each caller, so that no flag set for the case before can hide one that is
    // missing.
    TChooseFolderForm form(nullptr);
    PrepareChooser(form, c.Caller, u"Ann <a@b.com>");
    EXPECT_EQ(form.FolderType, c.FolderType);
    EXPECT_EQ(UTF8Encode(form.lblTitle->Caption()), c.Title);
    EXPECT_EQ(form.NeedEmail, c.NeedEmail);
    EXPECT_EQ(form.NeedNetworkName, c.NeedNetworkName);
    EXPECT_EQ(form.AllowNoItem, c.AllowNoItem);
    EXPECT_FALSE(form.tbSections->Visible());
    // The caller fixes the section, so of all the sections just the one with the expected type
    // stays enabled.
    for (std::size_t i = 0; i < form.SectionEnabled.size(); ++i)
      EXPECT_EQ(form.SectionEnabled[i], TChooseFolderForm::SectionTypes[i] == c.FolderType);
    // The same address is passed for each caller, but it is taken over just where e-mail addresses
    // are needed.
    EXPECT_EQ(form.Addresses.Count(), c.NeedEmail ? 1 : 0);
  }
  TChooseFolderForm form(nullptr);
  PrepareChooser(form, ccLinkItem);
  EXPECT_EQ(form.FolderType, 0) << "the user chooses the section";
  EXPECT_EQ(UTF8Encode(form.lblTitle->Caption()), "Item Linking");
}

TEST_F(ChooseFolderFormTest, ADocumentShowsItsTextAndIsChosenFromTheTree) {
  const Integer folder = AddFolder(dm->GetTopFolderId(200), 201, u"Letters");
  // A document is stored as a folder record of type 202, below a folder of type 201. That is why
  // it appears in the tree and not in the item list.
  const Integer note = Track("Folders", dm->AddFolderRecord(folder, 202, u"To the bank", 0, ::Now(), 2,
                                                           u"  Dear Sir, about my account.  ", false));
  TChooseFolderForm form(nullptr);
  form.SetFolderType(200);
  TVirtualNode* letters = Root(form)->Child(0);
  Select(form.vst, letters);
  EXPECT_EQ(form.ChosenType, 201) << "a documents folder may be linked";
  // AllowNoItem is not set here, so the type itself allows the choice. A tasks folder of type 301
  // leaves the button disabled in the same situation.
  EXPECT_TRUE(form.ButtonOK->Enabled());
  // The document's node does not exist until its folder is expanded, so it cannot be selected
  // before this.
  form.vst->SetExpanded(letters, true);
  ASSERT_EQ(letters->ChildCount(), 1u);
  Select(form.vst, letters->Child(0));
  EXPECT_EQ(form.ChosenType, 202);
  EXPECT_EQ(form.ChosenId, note);
  EXPECT_TRUE(form.rbPreviewFormatted->Visible());
  EXPECT_FALSE(form.PanelList->Visible());
  // The stored text has two spaces at either end; the preview shows it trimmed.
  EXPECT_EQ(UTF8Encode(form.mmPreview->Text()), "Dear Sir, about my account.");
  EXPECT_TRUE(form.rvPreview->Visible()) << "the text formatted, the memo behind it";
  EXPECT_FALSE(form.mmPreview->Visible());

  // A body of rich text: formatted, its bold word bold; the text only
  // preview shows its plain text.
  TRVStyle style;
  // Copies the first text style and makes it bold. Appended to the table it becomes style 1, the
  // number that the second piece of text uses below.
  TFontInfo bold = style.TextStyles[0];
  bold.Style = TFontStyles{fsBold};
  style.TextStyles.push_back(bold);
  TRichView source(nullptr);
  source.SetStyle(&style);
  source.AddNLW(u"Pay ", 0, 0);
  // Paragraph -1 continues the current line, so both pieces form one paragraph and read "Pay now"
  // as plain text.
  source.AddNLW(u"now", 1, -1);
  AnsiString body;
  {
    // The data module's XML component is tied to this document for the length of the block, just
    // long enough to save it.
    TRichViewXMLBinding binding(dm->RichViewXML1(), source.Document());
    body = dm->RichViewXML1().SaveToString();
  }
  const Integer rich = Track("Folders", dm->AddFolderRecord(folder, 202, u"Reminder", 0, ::Now(), 2, u"", false));
  TPlixDBTable& properties = dm->Table("NoteProperties");
  // AddFolderRecord has already made the row for the document's properties, so the row is edited
  // here and not inserted.
  ASSERT_TRUE(properties.Locate("NoteId", Variant(rich), {}));
  properties.Edit();
  {
    // The stream lives in a block of its own, so it is finished and released before the record is
    // posted.
    std::unique_ptr<TStream> blob = properties.CreateBlobStream("DocumentBody", TPlixDBTable::bsWrite);
    blob->WriteBuffer(body.data(), static_cast<Integer>(body.size()));
  }
  properties.Post();
  TVirtualNode* reminder = nullptr;
  TChooseFolderForm second(nullptr);
  second.Show();
  second.SetFolderType(200);
  TVirtualNode* folderNode = nullptr;
  for (Cardinal i = 0; i < Root(second)->ChildCount(); ++i)
    if (second.vst->Text(Root(second)->Child(i), 0) == u"Letters") folderNode = Root(second)->Child(i);
  ASSERT_NE(folderNode, nullptr);
  second.vst->SetExpanded(folderNode, true);
  for (Cardinal i = 0; i < folderNode->ChildCount(); ++i)
    if (second.vst->Text(folderNode->Child(i), 0) == u"Reminder") reminder = folderNode->Child(i);
  ASSERT_NE(reminder, nullptr);
  Select(second.vst, reminder);
  EXPECT_EQ(second.ChosenId, rich);
  EXPECT_TRUE(second.rvPreview->Visible());
  EXPECT_FALSE(second.mmPreview->Visible());
  EXPECT_EQ(UTF8Encode(second.mmPreview->Text()), "Pay now") << "the memo keeps the plain text";
  bool boldNow = false, plainPay = false;
  TCustomRVData& shown = second.rvPreview->RVData();
  for (Integer i = 0; i < shown.ItemCount(); ++i) {
    const Integer no = shown.GetItemStyle(i);
    // A negative style number marks an item that is not text, which has no entry in the table of
    // text styles.
    if (no < 0) continue;
    // Looks the number up in the preview's own styles. The style table built above belongs to the
    // source document and may number its entries differently.
    const bool isBold = second.rvPreview->Style()->TextStyles.at(static_cast<std::size_t>(no)).Style.Contains(fsBold);
    if (shown.GetItemTextW(i) == u"now") boldNow = isBold;
    if (shown.GetItemTextW(i) == u"Pay ") plainPay = !isBold;
  }
  EXPECT_TRUE(boldNow);
  EXPECT_TRUE(plainPay);
  // Lets pending messages run first, so that the picture shows the form after it has laid itself
  // out and painted.
  VclTest::RunPostedMessages();
  EXPECT_TRUE(VclTest::GrabPng(&second, ShotFile("ChooseFolderForm-documents.png")));
  second.rbPreviewText->SetChecked(true);
  // Calls the handler directly, so the switch of the preview does not hang on whether setting the
  // check raises the event.
  second.rbPreviewText->OnClick(second.rbPreviewText);
  EXPECT_FALSE(second.rvPreview->Visible());
  EXPECT_TRUE(second.mmPreview->Visible());
  EXPECT_EQ(UTF8Encode(second.mmPreview->Text()), "Pay now");
  second.Hide();
}

TEST_F(ChooseFolderFormTest, TheSearchFindsByTheOperatorAndSaysWhenNothingIsLeft) {
  const Integer top = dm->GetTopFolderId(600);
  AddContact(top, u"Anna Berg", u"");
  AddContact(top, u"Berta Anders", u"");
  AddContact(top, u"Carl Bergan", u"");
  TChooseFolderForm form(nullptr);
  form.SetFolderType(600);
  // Field 1 of the contacts section is FileAs, the contact's name, as the table of sections above
  // shows.
  form.cbSearchIn->SetItemIndex(1);
  // A hit counts only when the row has the focus and is selected as well. Otherwise the name is
  // "(none)" and the comparison fails visibly.
  auto found = [&]() -> std::string {
    TVirtualNode* n = form.vstListView->FocusedNode();
    return n != nullptr && form.vstListView->Selected(n)
               ? UTF8Encode(form.vstListView->GetNodeRecord<TChooserNodeData>(n)->Name)
               : std::string("(none)");
  };
  // Operator 0 matches the start, 1 any part and 2 the end, each without regard to case. Thus
  // "ber" finds Berta Anders but not Anna Berg, whose Berg stands later, and "an" finds Carl
  // Bergan but not Anna or Anders, where it is not at the end.
  const struct {
    Integer Operator;
    const char16_t* Term;
    std::vector<std::string> Finds;
  } cases[] = {
      {0, u"ber", {"Berta Anders"}},
      {1, u"BERG", {"Anna Berg", "Carl Bergan"}},
      {2, u"an", {"Carl Bergan"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(UTF8Encode(c.Term));
    form.cbSearchOperator->SetItemIndex(c.Operator);
    form.edSearchTerm->SetText(c.Term);
    std::vector<std::string> finds;
    ASSERT_TRUE(form.FindItem(false));
    // Collects the first hit. The loop after it checks the count before it searches on, so it
    // never goes past the last expected hit, which would open the message box before an answer is
    // ready.
    finds.push_back(found());
    while (finds.size() < c.Finds.size() && form.FindItem(true)) finds.push_back(found());
    EXPECT_EQ(finds, c.Finds);
    WideString message;
    // The answer has to be registered before the search, because the box is modal and the call
    // does not return until it is closed.
    VclTest::AnswerModal([&](TCustomForm* Box) {
      if (auto* mess = dynamic_cast<TluDynaMess*>(Box)) message = mess->MessageLabel->Caption();
      Box->SetModalResult(mrOk);
    });
    // With the button disabled the search would be skipped and the message would stay empty,
    // failing the next check. Together the two lines show that the button was enabled and that the
    // search found nothing more.
    EXPECT_FALSE(form.btnFindNext->Enabled() && form.FindItem(true));
    EXPECT_EQ(UTF8Encode(message), "No matching result was found.");
  }
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(ChooseFolderFormTest, ItemLinksFollowTheTemplateOfEachType) {
  const TDateTime created = EncodeDate(2021, 11, 2);
  // Made with a date of its own, since the link of a journal entry carries the date as well as the
  // id.
  const Integer journal = dm->AddFolderRecord(dm->GetTopFolderId(100), 102, u"Day", 0, created, 1, WideString(), false);
  const Integer taskFolder = AddFolder(dm->GetTopFolderId(300), 301, u"Work");
  const Integer task = AddTask(taskFolder, u"Plan");
  const Integer contactFolder = AddFolder(dm->GetTopFolderId(600), 601, u"Friends");
  const Integer contact = AddContact(contactFolder, u"Ann", u"a@b.com");
  const Integer bookmark = AddRow("Bookmarks", [&](TPlixDBTable& Row) {
    // No folder 77 is made for this row. The link takes the folder number from the row itself, as
    // it does for 78, 79 and 80 below.
    Row.SetInteger("FolderId", 77);
    Row.SetWideString("Title", u"Site");
  });
  const Integer mail = AddRow("EmailList", [&](TPlixDBTable& Row) { Row.SetInteger("FolderId", 78); });
  const Integer resource = AddRow("Resources", [&](TPlixDBTable& Row) { Row.SetInteger("FolderId", 79); });
  const Integer trans = AddRow("FinanceTrans", [&](TPlixDBTable& Row) { Row.SetInteger("FolderId", 80); });
  TChooseFolderForm form(nullptr);
  // The date in the link is in the short format of the current settings, so the expected text is
  // built the same way and not written out.
  const std::string jd = FormatDateTime("ddddd", created);
  // Types 202, 401 and 1740 need the id alone, and no rows are made for 41, 42 and 43. The links
  // with two numbers read the folder from the item's row first, so a missing row gives an empty
  // link.
  const struct {
    Integer Type, Id;
    std::string Link;
  } cases[] = {
      {102, journal, "journal://" + jd + "@" + std::to_string(journal)},
      {202, 41, "quillary://id.41"},
      {302, task, "task://" + std::to_string(taskFolder) + "/" + std::to_string(task)},
      {401, 42, "noteboard://42"},
      {602, contact, "contact://" + std::to_string(contactFolder) + "/" + std::to_string(contact)},
      {1102, bookmark, "urlbookmark://77/" + std::to_string(bookmark)},
      {1400, mail, "messages://78/" + std::to_string(mail)},
      {1502, resource, "resource://79/" + std::to_string(resource)},
      {1740, 43, "financesheet://43"},
      {1750, trans, "financetrans://80/" + std::to_string(trans)},
      {602, 999999, ""},  // the row is gone
      {1200, 5, ""},      // no link for that type
  };
  for (const auto& c : cases) {
    // The choice is written straight into the fields. BuildItemLink works from the type and the
    // id, and no section has to be open.
    form.ChosenType = c.Type;
    form.ChosenId = c.Id;
    EXPECT_EQ(form.BuildItemLink(), c.Link) << c.Type;
  }
}

TEST_F(ChooseFolderProgramTest, TheChooserKeepsItsSettingsAndTheLastNodeOfEachSection) {
  const Integer top = dm->GetTopFolderId(300);
  AddFolder(top, 301, u"Alpha");
  const Integer b = AddFolder(top, 301, u"Beta");
  Integer treeWidth = 0, listHeight = 0;
  {
    TplixRegistry store(dm->Folders().SettingsFileName());
    ASSERT_TRUE(store.OpenKey("ChooseFolderForm", true));
    // Stored before the form exists, so that the widths checked in the handler can have come from
    // nowhere but the settings.
    store.WriteInteger("vst.width", 300);
    store.WriteInteger("PLV.height", 150);
    store.Close();
  }
  // Registered before ShowModal, which does not return until the handler has closed the form.
  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto* form = dynamic_cast<TChooseFolderForm*>(Form);
    ASSERT_NE(form, nullptr);
    // The tree's pane collapsed by its splitter's button.
    treeWidth = form->PanelTree->Width();
    listHeight = form->PanelList->Height();
    EXPECT_EQ(treeWidth, 300);
    EXPECT_EQ(listHeight, 150);
    // The click goes to the middle of the splitter's button, so collapsing runs through the same
    // path as with a real mouse.
    const TRect button = form->S1->GetShrinkButtonRect();
    VclTest::Click(form->S1, (button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2);
    EXPECT_TRUE(form->S1->Collapsed());
    EXPECT_LT(form->PanelTree->Width(), 5);
    form->SectionButtons[5]->Click();
    // Child(1) is Beta, the node expected to be remembered for this section.
    Select(form->vst, Root(*form)->Child(1));
    form->edSearchTerm->SetText(u"Bet");
    form->cbSearchOperator->SetItemIndex(2);
    form->rbPreviewText->SetChecked(true);
    form->ButtonCancel->Click();
  });
  {
    TChooseFolderForm form(nullptr);
    // The form is closed with Cancel, and still its settings are expected in the store: cancelling
    // drops the choice, not the layout. The block ends the form's life before the store is read.
    EXPECT_EQ(form.ShowModal(), mrCancel);
  }
  TplixRegistry store(dm->Folders().SettingsFileName());
  ASSERT_TRUE(store.OpenKey("ChooseFolderForm", false));
  // The stored names count from 1 and LastNodeIds from 0, so the tasks, at 300 / 100 = 3, are
  // found under LSTI4 here and in LastNodeIds[3] below.
  EXPECT_EQ(store.ReadInteger("LSTI4"), b) << "tasks are group 3";
  for (Integer i = 1; i <= 12; ++i) EXPECT_TRUE(store.ValueExists("LSTI" + std::to_string(i))) << i;
  EXPECT_TRUE(store.ReadBool("I8.checked"));
  EXPECT_FALSE(store.ReadBool("I9.checked"));
  EXPECT_TRUE(store.ReadBool("S1.shrunken"));
  // The pane was a strip less than 5 wide when the form closed. Storing that width would make the
  // pane useless after the next opening.
  EXPECT_EQ(store.ReadInteger("vst.width"), 300) << "the width it opens to, not the strip's";
  EXPECT_FALSE(store.ReadBool("S2.shrunken"));
  EXPECT_EQ(store.ReadInteger("PLV.height"), 150);
  store.Close();
  // A second form reads the stored values as it is made, before any section is set.
  TChooseFolderForm form(nullptr);
  EXPECT_EQ(form.LastNodeIds[3], b);
  EXPECT_EQ(UTF8Encode(form.edSearchTerm->Text()), "Bet");
  EXPECT_EQ(form.cbSearchOperator->ItemIndex(), 2);
  EXPECT_TRUE(form.rbPreviewText->Checked());
  EXPECT_TRUE(form.S1->Collapsed());
  EXPECT_FALSE(form.S2->Collapsed());
  form.S1->SetCollapsed(false);
  EXPECT_EQ(form.PanelTree->Width(), treeWidth) << "opened to the stored width";
  // In contrast to a fresh chooser, which selects the top node, the section now goes back to the
  // remembered id.
  form.SetFolderType(300);
  TVirtualNode* focused = form.vst->FocusedNode();
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(UTF8Encode(form.vst->Text(focused, 0)), "Beta") << "the section's last node is selected again";
}

TEST_F(ChooseFolderProgramTest, ALinkChosenThroughTheDataModuleIsThereAfterReopening) {
  TItemChooserWindow chooser;
  // The data module gets a pointer to a local object, so it has to be reset before this test ends.
  dm->ItemChooser = &chooser;
  // The contact lies directly in the section's top folder, so it is in the list as soon as the
  // section is opened.
  const Integer contact = AddContact(dm->GetTopFolderId(600), u"Ann", u"a@b.com");
  const Integer task = AddTask(dm->GetTopFolderId(300), u"Plan");
  Integer screenshots = 0;
  // The window the user works in when the command runs.
  TForm host(nullptr);
  host.SetCaption(u"Tasks");
  host.Show();
  host.SetFocus();
  VclTest::RunPostedMessages();
  // The chooser is made over the active window, so the check of its owner below means something
  // only if the host is active now.
  ASSERT_EQ(Screen->ActiveForm(), &host);
  // Answers both openings of the chooser. It refers to the local variables of the test, so it must
  // not be called after they are gone.
  auto pickContact = [&](TCustomForm* Form) {
    auto* form = dynamic_cast<TChooseFolderForm*>(Form);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Owner(), &host) << "made over the active window";
    // Centred over it until the window has a place of its own.
    if (screenshots == 0) EXPECT_EQ(form->Position(), poOwnerFormCenter);
    form->SectionButtons[1]->Click();
    Select(form->vstListView, ListRow(*form, u"Ann"));
    ASSERT_TRUE(form->ButtonOK->Enabled());
    // Raises the count while testing it, so the picture is taken on the first opening and skipped
    // on the second. The check of the position above reads the count before it changes.
    if (screenshots++ == 0) {
      VclTest::RunPostedMessages();
      EXPECT_TRUE(VclTest::GrabPng(form, ShotFile("ChooseFolderForm-contacts.png")));
    }
    form->ButtonOK->Click();
  };
  VclTest::AnswerModal(pickContact);
  EXPECT_TRUE(dm->ChooseAndAddLink(itTask, task));
  // Gives the host the focus again after the first chooser has closed, because the second one is
  // checked for the same owner.
  host.SetFocus();
  VclTest::RunPostedMessages();
  VclTest::AnswerModal(pickContact);
  EXPECT_EQ(dm->ChooseItemURL(), "contact://" + std::to_string(dm->GetTopFolderId(600)) + "/" +
                                     std::to_string(contact));
  // Cleared before the restart, so that the data module holds no pointer to the local chooser
  // while it is reopened.
  dm->ItemChooser = nullptr;
  host.Hide();
  RestartProgram();
  // Made after the restart, so the query reads what was stored in the database and not what an
  // open table still held.
  TPlixDBQuery query(&dm->VxOrg());
  query.SetDatabaseName(dm->VxOrg().DatabaseName());
  query.GetSQL().SetText(u"SELECT * FROM Links;");
  query.Open();
  ASSERT_FALSE(query.GetEof());
  // The task the command was called for is the link's start and the chosen contact its target,
  // each stored with its type.
  EXPECT_EQ(query.GetInteger("FromId"), task);
  EXPECT_EQ(query.GetInteger("FromIdType"), itTask);
  EXPECT_EQ(query.GetInteger("ToId"), contact);
  EXPECT_EQ(query.GetInteger("ToIdType"), itContact);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(ChooseFolderFormTest, Screenshots) {
  const Integer folder = AddFolder(dm->GetTopFolderId(300), 301, u"Work");
  AddTask(folder, u"Plan the garden");
  AddTask(folder, u"Paint the fence");
  TSchedulerEvent& e = dm->SchedulerDBStorage().CreateEvent();
  e.RecType = 3000;
  e.Subject = u"Dentist";
  // Today's date is used because the navigator is later set to a range that starts today. The
  // event runs from 0.4 to 0.45 of the day, 9:36 to 10:48.
  e.StartDate = ::Date() + 0.4;
  e.EndDate = ::Date() + 0.45;
  dm->SchedulerDBStorage().PostEvent(e);
  TChooseFolderForm form(nullptr);
  form.Show();
  form.SetFolderType(300);
  Select(form.vst, Root(form)->Child(0));
  VclTest::RunPostedMessages();
  // Both calls return the names of offending controls, so an empty list is the pass and a failure
  // prints which ones they are.
  EXPECT_EQ(caption_fit::Clipped(&form), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(&form), std::vector<std::string>());
  EXPECT_TRUE(VclTest::GrabPng(&form, ShotFile("ChooseFolderForm-tasks.png")));
  form.SetFolderType(800);
  form.DateNavigator1->SelectRange(::Date(), ::Date() + 2);
  // The form switches from tasks to events here, so the list must have lost the two task rows as
  // well as gained the event.
  EXPECT_EQ(ListCaptions(form), std::vector<std::string>{"Dentist"});
  VclTest::RunPostedMessages();
  EXPECT_TRUE(VclTest::GrabPng(&form, ShotFile("ChooseFolderForm-events.png")));
  form.Hide();
}

}  // namespace
