/*
 * Drives the dialog in which a user picks or creates a folder, against a database shared between
 * tests. Folders are added as records first, because the form builds its tree from the database
 * when PrepareShow runs. Some tests prepare the form directly and inspect tree, buttons and the
 * Selected fields. Others go through the data module's choosers, where a callback registered
 * beforehand plays the user while the modal call waits. Sign-in rights, item counts and icons are
 * changed through the same data module the form reads.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/plixRegistry.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "tests/shell/ShellDatabaseSupport.h"
#include "tests/support/CaptionFit.h"
#include "tools/folders/FolderTools.h"
#include "tools/folders/uChooseItemFolderForm.h"

namespace {

class ChooseItemFolderTest : public SharedShellDatabaseTest {
protected:
  // The folder tools are installed on dm after the base class has set up, and TearDown removes
  // them before the base class cleans up. Keep this mirrored order, since both calls need a live
  // dm.
  void SetUp() override {
    SharedShellDatabaseTest::SetUp();
    InstallFolderTools(*dm);
  }
  void TearDown() override {
    RemoveFolderTools(*dm);
    SharedShellDatabaseTest::TearDown();
  }
  // Adds a folder record and then gives it the next order number, so that siblings appear in the
  // order the test added them. The result is the new folder's id, registered through Track on the
  // way out.
  Integer AddFolder(Integer Parent, Integer Type, const char16_t* Name) {
    const Integer id = dm->AddFolderRecord(Parent, Type, Name, dm->GetFolderTypeImageIndex(Type),
                                           EncodeDate(2024, 3, 5), 1, WideString(), false);
    TPlixDBTable& folders = dm->Table("Folders");
    // The table must stand on the new record before Edit, or the order number would go to another
    // folder.
    EXPECT_TRUE(folders.Locate("id", Variant(id), {}));
    folders.Edit();
    folders.SetInteger("order", ++Order);
    folders.Post();
    return Track("Folders", id);
  }
  // Makes the signed-in user an ordinary one with exactly these rights and grants; whatever was
  // set before is cleared. Rights are stored three places up, so right 3 sits in slot 6.
  void RestrictUser(std::initializer_list<Integer> Rights, std::vector<Integer> Granted = {}) {
    TSignInState& user = dm->SignInState();
    user.IsAdministrator = false;
    user.UserRights.fill(0);
    for (const Integer right : Rights) user.UserRights[static_cast<std::size_t>(right) + 3] = 1;
    user.GrantedFolders = std::move(Granted);
  }
  // Names of the direct children only, in tree order; deeper levels need a call of their own.
  static std::vector<std::string> Children(TChooseItemFolderForm& Form, TVirtualNode* Node) {
    std::vector<std::string> names;
    for (Cardinal i = 0; i < Node->ChildCount(); ++i) names.push_back(UTF8Encode(Form.vst->Text(Node->Child(i), 0)));
    return names;
  }
  // Leaves Node both focused and the only selected one. The old selection is cleared first, so
  // that no earlier node stays selected beside it.
  static void Focus(TChooseItemFolderForm& Form, TVirtualNode* Node) {
    Form.vst->ClearSelection();
    Form.vst->SetFocusedNode(Node);
    Form.vst->SetSelected(Node, true);
  }
  // A dialog as the data module's chooser shows it, without the modal loop.
  static void Show(TChooseItemFolderForm& Form, Integer Root, Integer NewType, Integer Selected = -1) {
    // The three fields are the input of PrepareShow and have to be set before it. -1 means that no
    // folder is preselected.
    Form.RootFolderType = Root;
    Form.NewFolderType = NewType;
    Form.SelectedFolderId = Selected;
    Form.PrepareShow();
  }
  // Last order number given out. Googletest makes a new fixture object for each test, so each test
  // starts again at 1.
  Integer Order = 0;
};

}  // namespace

TEST_F(ChooseItemFolderTest, TheTreeShowsWhatTheUsersRightsAndGrantsAllow) {
  const Integer tasks = dm->GetTopFolderId(300);
  const Integer alpha = AddFolder(tasks, 301, u"Alpha");
  AddFolder(alpha, 301, u"Alpha One");
  AddFolder(tasks, 301, u"Beta");
  const Integer journals = dm->GetTopFolderId(100);
  AddFolder(journals, 101, u"Diary folder");
  AddFolder(journals, 102, u"Travel journal");
  struct TCase {
    const char* What;
    bool Admin;
    std::vector<Integer> Rights, Granted;
    Integer Root;
    std::vector<std::string> Top, BelowFirst;
  };
  // Two conditions work together for task folders: the right opens the top, and a grant opens a
  // folder with what lies below it. A grant without the right shows nothing. Journals differ: with
  // the right alone, the folder of type 102 appears without a grant, while the one of type 101
  // stays hidden.
  const std::vector<TCase> cases = {
      {"administrator", true, {}, {}, 300, {"Alpha", "Beta"}, {"Alpha One"}},
      {"tasks right: the top opens, its folders need a grant", false, {3}, {}, 300, {}, {}},
      {"granted Alpha: it and below, not Beta", false, {3}, {alpha}, 300, {"Alpha"}, {"Alpha One"}},
      {"neither right nor an open top", false, {}, {alpha}, 300, {}, {}},
      {"journal right shows journal documents only", false, {5}, {}, 100, {"Travel journal"}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // The sign-in state outlives each case, so every case sets it in full, the administrator by
    // putting the saved state back.
    if (c.Admin)
      dm->SignInState() = SavedSignIn;
    else {
      // The case holds its rights in a vector, which cannot become an initializer_list.
      // RestrictUser therefore clears them all, and the loop sets them with the same offset of 3.
      std::initializer_list<Integer> none{};
      RestrictUser(none, c.Granted);
      for (const Integer r : c.Rights) dm->SignInState().UserRights[static_cast<std::size_t>(r) + 3] = 1;
    }
    TChooseItemFolderForm form(nullptr);
    Show(form, c.Root, c.Root + 1);
    TVirtualNode* root = form.vst->GetFirst();
    // The top folder's node is there in every case, even for a user without the right; only its
    // children differ.
    ASSERT_NE(root, nullptr);
    const std::vector<std::string> top = Children(form, root);
    // Other tests' folders may stand beside these: only ours are compared.
    std::vector<std::string> ours;
    for (const std::string& name : top)
      if (name == "Alpha" || name == "Beta" || name == "Diary folder" || name == "Travel journal") ours.push_back(name);
    EXPECT_EQ(ours, c.Top);
    if (!c.BelowFirst.empty()) {
      // Expanded before its names are read, so the check also holds if child nodes are created
      // only on opening.
      form.vst->SetExpanded(root->Child(0), true);
      EXPECT_EQ(Children(form, root->Child(0)), c.BelowFirst);
    }
  }
}

TEST_F(ChooseItemFolderTest, OkAndCreateFollowTheFocusedType) {
  const Integer journals = dm->GetTopFolderId(100);
  AddFolder(journals, 101, u"Diary folder");
  AddFolder(journals, 102, u"Travel journal");
  TChooseItemFolderForm form(nullptr);
  EXPECT_EQ(UTF8Encode(form.Caption()), "Choose A Folder");
  EXPECT_EQ(UTF8Encode(form.lblHeader->Caption()),
            "Choose a folder from below. Create a new folder by clicking on \"Create New Folder\".");
  // Before anything is focused, neither button can be used, and the name panel is hidden unless a
  // chooser asks for a name.
  EXPECT_FALSE(form.btnOK->Enabled());
  EXPECT_FALSE(form.btnCreateFolder->Enabled());
  EXPECT_FALSE(form.PanelItemName->Visible());
  Show(form, 100, 101);
  TVirtualNode* root = form.vst->GetFirst();
  // The top folder can take a new folder but cannot be the choice itself, so SelectedFolderId
  // stays at -1.
  Focus(form, root);
  EXPECT_FALSE(form.btnOK->Enabled()) << "the top folder cannot be chosen";
  EXPECT_TRUE(form.btnCreateFolder->Enabled());
  EXPECT_EQ(form.SelectedFolderId, -1);
  for (Cardinal i = 0; i < root->ChildCount(); ++i) {
    TVirtualNode* node = root->Child(i);
    const TFolderNodeData* data = form.vst->GetNodeRecord<TFolderNodeData>(node);
    // The database is shared, so folders from elsewhere may stand here and are passed over.
    if (data->Name != u"Diary folder" && data->Name != u"Travel journal") continue;
    Focus(form, node);
    SCOPED_TRACE(UTF8Encode(data->Name));
    EXPECT_TRUE(form.btnOK->Enabled());
    // The Selected fields follow the focus at once, without OK, and id, type and name must all
    // come from the same node.
    EXPECT_EQ(form.SelectedFolderId, data->id);
    EXPECT_EQ(form.SelectedFolderType, data->FolderType);
    EXPECT_EQ(form.SelectedFolderName, data->Name);
  }
  // Selection and focus are separate in the tree; both have to go before the form counts as having
  // no folder.
  form.vst->ClearSelection();
  form.vst->SetFocusedNode(nullptr);
  EXPECT_FALSE(form.btnOK->Enabled());
  EXPECT_FALSE(form.btnCreateFolder->Enabled());
  // The table of choosable types.
  for (const Integer type : {101, 102, 202, 402, 502, 1310, 1360, 1740, 1901}) EXPECT_TRUE(IsChoosableFolderType(type));
  // Numbers ending in 00 are refused, but so are 503, 602 and 1311, while 1310 is accepted. The
  // choice cannot be worked out from the number, so a new type needs its own entry.
  for (const Integer type : {100, 200, 300, 503, 602, 1300, 1311, 1700, 1900}) EXPECT_FALSE(IsChoosableFolderType(type));
}

TEST_F(ChooseItemFolderTest, APreselectedFolderInCollapsedBranchesIsSelectedAndCountsShow) {
  // A chain of three, Clients, Europe, Lisbon. The test expands nothing itself, so the form has to
  // find the way down to Lisbon from its id alone.
  const Integer top = dm->GetTopFolderId(600);
  const Integer a = AddFolder(top, 601, u"Clients");
  const Integer b = AddFolder(a, 601, u"Europe");
  const Integer c = AddFolder(b, 601, u"Lisbon");
  TPlixDBTable& folders = dm->Table("Folders");
  // The count is written before the form exists, because the tree takes it from the record when it
  // is built.
  ASSERT_TRUE(folders.Locate("id", Variant(a), {}));
  folders.Edit();
  folders.SetInteger("NumOfItems", 7);
  folders.Post();
  TChooseItemFolderForm form(nullptr);
  Show(form, 600, 601, c);
  TVirtualNode* focused = form.vst->FocusedNode();
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(form.vst->GetNodeRecord<TFolderNodeData>(focused)->id, c);
  EXPECT_TRUE(form.vst->Selected(focused));
  EXPECT_EQ(form.SelectedFolderId, c);
  EXPECT_TRUE(form.btnOK->Enabled());
  // " n  " beside a folder with items.
  EXPECT_EQ(UTF8Encode(form.vst->StaticText(focused->Parent()->Parent(), 0)), " 7  ");
  // Lisbon has no items and shows no count at all, not a zero. The line above climbs two parents
  // to reach Clients, which has 7.
  EXPECT_EQ(UTF8Encode(form.vst->StaticText(focused, 0)), "");
  // Both helpers return a list of offenders, so an empty list means that no caption is cut off and
  // no controls overlap.
  EXPECT_EQ(caption_fit::Clipped(&form), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(&form), std::vector<std::string>());
  VclTest::GrabPng(&form, ShotFile("ChooseItemFolderForm-contacts.png"));
}

TEST_F(ChooseItemFolderTest, CreatedFoldersStayAfterCancelAndRenamesKeepWideText) {
  const Integer top = dm->GetTopFolderId(300);
  Integer made = -1;
  // Registered before ChooseFolder is called, since that call does not return until the dialog
  // closes. The callback hands the new id out through made.
  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto* form = dynamic_cast<TChooseItemFolderForm*>(Form);
    ASSERT_NE(form, nullptr);
    Focus(*form, form->vst->GetFirst());
    // Counted before the click, because the proposed name depends on it: with two folders present,
    // the new one is named with number 3.
    const Cardinal before = form->vst->GetFirst()->ChildCount();
    form->btnCreateFolder->Click();
    TVirtualNode* node = form->vst->FocusedNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(form->vst->GetFirst()->ChildCount(), before + 1);
    const TFolderNodeData* data = form->vst->GetNodeRecord<TFolderNodeData>(node);
    made = data->id;
    EXPECT_EQ(data->Name, dm->MakeNewFolderName(301, static_cast<Integer>(before) + 1));
    EXPECT_TRUE(form->vst->IsEditing()) << "the new name opens for editing";
    // The open editor is cancelled and the tree's rename handler called directly, first with text
    // beyond one code page and then with an empty name. The second call must leave the first name
    // in place, which the record shows after the dialog has closed.
    form->vst->CancelEditNode();
    form->vstNewText(node, u"Проекты 計画");
    form->vstNewText(node, u"");
    EXPECT_TRUE(form->FoldersChanged);
    form->btnCancel->Click();
  });
  // Cancel returns -1 as the choice but does not undo the folder, which was stored when it was
  // created.
  EXPECT_EQ(dm->ChooseFolder(300, 301, -1), -1);
  // Still -1 if the callback never got as far as creating a folder; the lookups below would then
  // mean nothing.
  ASSERT_GT(made, 0);
  // The dialog made this folder, not AddFolder, so it has to be registered here.
  Track("Folders", made);
  TPlixDBTable& folders = dm->Table("Folders");
  ASSERT_TRUE(folders.Locate("id", Variant(made), {}));
  EXPECT_EQ(UTF8Encode(folders.GetWideString("Name")), "Проекты 計画") << "an empty name keeps the old one";
  EXPECT_EQ(folders.GetInteger("ParentId"), top);
  EXPECT_EQ(folders.GetInteger("FolderType"), 301);
}

TEST_F(ChooseItemFolderTest, TheNamePanelKeepsTheDialogOpenUntilANameIsGiven) {
  const Integer top = dm->GetTopFolderId(200);
  const Integer folder = AddFolder(top, 201, u"Letters");
  bool stayed = false;
  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto* form = dynamic_cast<TChooseItemFolderForm*>(Form);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->PanelItemName->Visible());
    EXPECT_EQ(UTF8Encode(form->Label3->Caption()), "Name of New Note Document");
    EXPECT_TRUE(form->edtItemName->Focused());
    TVirtualNode* root = form->vst->GetFirst();
    for (Cardinal i = 0; i < root->ChildCount(); ++i)
      if (form->vst->GetNodeRecord<TFolderNodeData>(root->Child(i))->id == folder) Focus(*form, root->Child(i));
    // With an empty name OK must not close: the modal result stays mrNone and the focus returns to
    // the name box. The second click, with a name, ends the dialog.
    form->edtItemName->SetText(u"");
    form->btnOK->Click();
    // Kept in a variable outside the callback, so the test also notices if this step was never
    // reached.
    stayed = form->ModalResult() == mrNone;
    EXPECT_TRUE(form->edtItemName->Focused());
    form->edtItemName->SetText(u"Thank-you note");
    form->btnOK->Click();
  });
  WideString name = u"New Document";
  // name goes in as the proposal and comes back as the text typed, while the folder's id is the
  // return value.
  EXPECT_EQ(dm->ChooseFolderAndName(200, 201, name), folder);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(UTF8Encode(name), "Thank-you note");
}

TEST_F(ChooseItemFolderTest, TheWindowsPlaceIsKept) {
  {
    // The inner block destroys the first form before the second is made, so the place can only
    // travel through the settings file.
    TChooseItemFolderForm form(nullptr);
    form.SetBounds(40, 50, 420, 390);
    bool close = true;
    // The close query is what stores the place, so it is called directly without showing the
    // window.
    form.OnCloseQuery(&form, close);
  }
  TplixRegistry store(dm->Folders().SettingsFileName());
  ASSERT_TRUE(store.OpenKey("ChooseItemFolderForm", false));
  EXPECT_FALSE(store.ReadBool("Maximized"));
  EXPECT_EQ(store.ReadInteger("Left"), 40);
  EXPECT_EQ(store.ReadInteger("Width"), 420);
  TChooseItemFolderForm again(nullptr);
  // The place is restored by the constructor already; no PrepareShow is needed for it.
  EXPECT_EQ(again.Left(), 40);
  EXPECT_EQ(again.Top(), 50);
  EXPECT_EQ(again.Height(), 390);
}

TEST_F(ChooseItemFolderTest, ACustomIconThatDoesNotLoadShowsTheTypesImage) {
  const Integer top = dm->GetTopFolderId(1100);
  const Integer id = AddFolder(top, 1101, u"Broken icon");
  TPlixDBTable& folders = dm->Table("Folders");
  ASSERT_TRUE(folders.Locate("id", Variant(id), {}));
  folders.Edit();
  // A value set on the record itself, so the last check can tell the type's image from the
  // record's own number.
  folders.SetInteger("ImageIndex", 61);
  {
    // The stream lives in its own block and is gone before Post, so that the blob is complete when
    // the record is stored. 11 is the length of the text without its closing zero.
    std::unique_ptr<TStream> blob = folders.CreateBlobStream("customfoldericon", TPlixDBTable::bsWrite);
    blob->WriteBuffer("not an icon", 11);
  }
  folders.Post();
  TChooseItemFolderForm form(nullptr);
  Show(form, 1100, 1101);
  TVirtualNode* root = form.vst->GetFirst();
  const TFolderNodeData* shown = nullptr;
  for (Cardinal i = 0; i < root->ChildCount(); ++i)
    if (form.vst->GetNodeRecord<TFolderNodeData>(root->Child(i))->id == id)
      shown = form.vst->GetNodeRecord<TFolderNodeData>(root->Child(i));
  // A bad icon must not stop the tree from loading: the folder is still listed, with the image of
  // type 1101 in place of its own.
  ASSERT_NE(shown, nullptr) << "the branch loads";
  EXPECT_EQ(shown->ImageIndex, dm->GetFolderTypeImageIndex(1101));
}
