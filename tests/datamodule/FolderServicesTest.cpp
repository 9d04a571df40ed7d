// The shared operations on folder trees: a tree reset to its section's top
// folder, plain nodes, a folder's own icon, and the folder chooser with the
// rebuild of the section's tree after folders were added in it. The trees
// read their children lazily from the folder rows, as the section trees do.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "TreeHost.h"
#include "controls/PlixPngImageList.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/SolidIcon.h"
#include "tests/support/TestFolder.h"

namespace {

// Offers the test's tree as the folder tree of a section window. It does not own the tree, so it
// must not be used after Host has been replaced or reset.
class TFakeSectionTree : public TSectionWindow, public TSectionFolderTree {
public:
  explicit TFakeSectionTree(TBaseVirtualTree* Tree) : FTree(Tree) {}
  void HideAndDisable() override {}
  void RequestClose() override {}
  void Lock() override {}
  void RepaintSectionHeader() override {}
  TBaseVirtualTree* FolderTree() override { return FTree; }

private:
  TBaseVirtualTree* FTree;
};

// Plays the user of the folder chooser. A test sets the fields first; Execute keeps a copy of the
// request and answers from them.
class TScriptedChooser : public TFolderChooser {
public:
  bool Execute(TFolderChoice& Choice) override {
    // Copied before anything is filled in, so Asked shows the request just as the data module made
    // it.
    Asked.push_back(Choice);
    if (WhileOpen) WhileOpen();
    // Set before the test for Cancel: folders made while the dialog was open exist even if the
    // user then cancels, and the caller has to learn of them.
    Choice.FoldersChanged = AddsFolders;
    if (!Ok) return false;
    Choice.FolderId = Answer;
    // The name is handed over only when the panel for it was shown; otherwise the request's own
    // value stays.
    if (Choice.ShowName) Choice.Name = NewName;
    return true;
  }
  bool Ok = true;
  Integer Answer = -1;
  // Only what the dialog reports. Rows are really added by WhileOpen, and a test may use the one
  // without the other.
  bool AddsFolders = false;
  WideString NewName;
  std::function<void()> WhileOpen;
  std::vector<TFolderChoice> Asked;
};

// A Color of 0 plays a user who picks nothing; another value yields a 16 by 16 icon of that
// colour. Shown counts the cancelled calls too.
class TScriptedIconLibrary : public TIconLibrary {
public:
  bool ShowIconLibrary(TIcon& Icon) override {
    ++Shown;
    if (Color == 0) return false;
    LoadSolidIcon(Icon, 16, 16, Color);
    return true;
  }
  unsigned Color = 0;
  int Shown = 0;
};

// Here the rows themselves answer whether a folder has children and what it is called; the maps
// only supply the child ids and their types. Rows added later therefore show up when the tree is
// read anew.
class FolderServicesTest : public ::testing::Test {
protected:
  FolderServicesTest() {
    ConnectWithTables(Dm, Folder / "main.vxm", {"Folders"});
    Dm.Table("Folders").Append();
    Dm.Table("Folders").Post();
    Host = std::make_unique<TTreeHost>();
    Tree()->OnInitNode = [this](TBaseVirtualTree* Sender, TVirtualNode* Node) {
      const TFolderNodeData* data = Sender->GetNodeRecord<TFolderNodeData>(Node);
      // Some tests add nodes without a record, and those must count as having no children instead
      // of being dereferenced.
      Sender->SetHasChildren(Node, data != nullptr && Dm.FolderHasChildren(data->id));
    };
    Tree()->OnInitChildren = [this](TBaseVirtualTree* Sender, TVirtualNode* Node) {
      for (const Integer id : Children[Sender->GetNodeRecord<TFolderNodeData>(Node)->id])
        Dm.AddTreeNode(Sender, Node, Dm.GetFolderName(id), id, Types[id]);
    };
    // Dm is given plain pointers, so the scripts stay owned by the fixture, and a test can change
    // their answers between two calls.
    Dm.FolderChooser = &Chooser;
    Dm.IconLibrary = &Icons;
  }
  ~FolderServicesTest() override {
    // The fake windows are locals of the tests and already gone, so the pointers to them are
    // dropped before the tree and the connection go.
    Dm.SectionForms = {};
    Host.reset();
    Disconnect(Dm);
  }

  // Writes the row directly and leaves the tree alone, so it can also run while the chooser is
  // open. The new id is read right after Post, before another row can be added. A parent of 0
  // means a section's top folder, which is not listed as a child.
  Integer AddFolder(Integer Parent, Integer Type, const char16_t* Name) {
    TPlixDBTable& folders = Dm.Table("Folders");
    folders.Append();
    folders.SetInteger("ParentId", Parent);
    folders.SetInteger("FolderType", Type);
    folders.SetWideString("Name", Name);
    folders.Post();
    const Integer id = static_cast<Integer>(folders.GetLastAutoInc("id"));
    if (Parent > 0) Children[Parent].push_back(id);
    Types[id] = Type;
    return id;
  }
  // A section's folders, made once per top type: top > a > b > c, top > d.
  void MakeSection(Integer TopType) {
    // The test of the rebuilt trees uses some top types twice, and the reset finds the top folder
    // by its type. Making it once keeps one top folder for each type. The folders below take the
    // next type: under 300 they are 301.
    auto made = Sections.find(TopType);
    if (made == Sections.end()) {
      const Integer top = AddFolder(0, TopType, u"Top");
      const Integer a = AddFolder(top, TopType + 1, u"a");
      const Integer b = AddFolder(a, TopType + 1, u"b");
      const Integer c = AddFolder(b, TopType + 1, u"c");
      const Integer d = AddFolder(top, TopType + 1, u"d");
      made = Sections.emplace(TopType, std::vector<Integer>{top, a, b, c, d}).first;
    }
    // Points the letters at this section's folders, so ids kept from an earlier section have to be
    // copied before the call.
    Top = made->second[0], A = made->second[1], B = made->second[2], C = made->second[3], D = made->second[4];
  }
  std::map<Integer, std::vector<Integer>> Sections;
  TVirtualStringTree* Tree() { return Host->Tree; }
  TVirtualNode* Node(Integer Id) { return Dm.FindRootNodeById(Tree(), Id); }
  TFolderNodeData& Data(TVirtualNode* N) { return *Tree()->GetNodeRecord<TFolderNodeData>(N); }
  // Lists the open nodes from top to bottom, a parent before its children, which is the order the
  // expected lists must have.
  std::vector<Integer> ExpandedIds() {
    std::vector<Integer> ids;
    for (TVirtualNode* n = Tree()->GetFirst(); n != nullptr; n = Tree()->GetNext(n))
      if (Tree()->Expanded(n)) ids.push_back(Data(n).id);
    return ids;
  }
  // The section's tree opened down to b, b focused.
  void OpenDownToB(Integer TopType) {
    // The order is fixed by the lazy reading: a's node exists once the top folder is open, and b's
    // once a is open. b itself stays closed.
    Dm.ResetFolderTreeRoot(Tree(), TopType);
    Tree()->SetExpanded(Node(Top), true);
    Tree()->SetExpanded(Node(A), true);
    Tree()->SetFocusedNode(Node(B));
  }

  // Declared before Dm and so destroyed after it, when the database no longer needs the folder.
  TTestFolder Folder{"folderservices"};
  Tdm Dm{nullptr};
  std::unique_ptr<TTreeHost> Host;
  TScriptedChooser Chooser;
  TScriptedIconLibrary Icons;
  std::map<Integer, std::vector<Integer>> Children;
  std::map<Integer, Integer> Types;
  Integer Top = 0, A = 0, B = 0, C = 0, D = 0;
};

TEST_F(FolderServicesTest, AResetLeavesTheSectionsTopFolderAlone) {
  MakeSection(300);
  // Set before the reset, because the new top node copies the tree's font into its style.
  Tree()->Font()->SetName(u"Serif");
  Tree()->Font()->SetSize(11);
  Tree()->Font()->SetColor(0x123456);
  Tree()->AddChild(nullptr);
  // Together with the line above this leaves three nodes without records, one of them nested, all
  // of which the reset has to remove.
  Tree()->AddChild(Tree()->AddChild(nullptr));
  Dm.ResetFolderTreeRoot(Tree(), 300);
  ASSERT_EQ(Tree()->TotalCount(), 1u);
  TVirtualNode* root = Tree()->GetFirst();
  const TFolderNodeData& data = Data(root);
  EXPECT_EQ(data.id, Top);
  // The row itself is called "Top", so this text can only come from the section's type.
  EXPECT_EQ(UTF8Encode(data.Name), "Tasks") << "the top type's singular caption";
  EXPECT_EQ(data.FolderType, 300);
  EXPECT_EQ(data.ImageIndex, 29);
  EXPECT_EQ(UTF8Encode(data.Style.fldrfontname), "Serif");
  EXPECT_EQ(data.Style.fldrfontsize, 11);
  EXPECT_EQ(data.Style.fldrfontcolor, 0x123456);
  EXPECT_FALSE(data.Style.fldrfontbold || data.Style.fldrfontitalic || data.Style.fldrfontunderline ||
               data.Style.fldrfontstrikeout || data.Style.fldrusecustomfont || data.Style.fldrUseCustomColor);
  EXPECT_EQ(data.Style.fldrBackgroundColor, 0);
  EXPECT_EQ(data.Style.fldrDividerColor, 0);
  EXPECT_EQ(data.order, 0);
  EXPECT_TRUE(Tree()->HasChildren(root)) << "initialised: its children are there to read";
  Tree()->SetExpanded(root, true);
  // The children are a and d; b and c lie deeper and are not counted.
  EXPECT_EQ(root->ChildCount(), 2u);
  EXPECT_EQ(UTF8Encode(Data(Node(A)).Name), "a");

  // A section whose top folder is missing gets a node of id 0.
  Dm.ResetFolderTreeRoot(Tree(), 1500);
  ASSERT_EQ(Tree()->TotalCount(), 1u);
  EXPECT_EQ(Data(Tree()->GetFirst()).id, 0);
  EXPECT_EQ(UTF8Encode(Data(Tree()->GetFirst()).Name), "Resources");
  // Passes if the call simply returns without a tree.
  Dm.ResetFolderTreeRoot(nullptr, 300);
}

TEST_F(FolderServicesTest, PlainNodesGoUnderTheirParentOrToTheTop) {
  TVirtualNode* top = Dm.AddTreeNode(Tree(), nullptr, u"One", 5, 301);
  TVirtualNode* child = Dm.AddTreeNode(Tree(), top, u"Two", 6, 302);
  ASSERT_NE(child, nullptr);
  // A top-level node's parent is the tree's hidden root node, not null.
  EXPECT_EQ(top->Parent(), Tree()->RootNode());
  EXPECT_EQ(child->Parent(), top);
  EXPECT_EQ(Data(child).id, 6);
  EXPECT_EQ(Data(child).FolderType, 302);
  EXPECT_EQ(UTF8Encode(Data(child).Name), "Two");
  EXPECT_EQ(Data(child).ImageIndex, 29);
  EXPECT_EQ(Dm.AddTreeNode(nullptr, nullptr, u"x", 1, 1), nullptr);
}

// A result of -1 stands for no folder in each of the failing cases: cancelled, the table closed,
// or no chooser set.
TEST_F(FolderServicesTest, TheChooserIsGivenItsSectionAndGivesTheChosenFolder) {
  MakeSection(600);
  Chooser.Answer = B;
  EXPECT_EQ(Dm.ChooseFolder(600, 601, A), B);
  ASSERT_EQ(Chooser.Asked.size(), 1u);
  EXPECT_EQ(Chooser.Asked[0].SectionTopType, 600);
  EXPECT_EQ(Chooser.Asked[0].ChoosableType, 601);
  EXPECT_EQ(Chooser.Asked[0].SelectedAtStart, A);
  EXPECT_FALSE(Chooser.Asked[0].ShowName);

  Chooser.Ok = false;
  EXPECT_EQ(Dm.ChooseFolder(600, 601, A), -1) << "cancelled";
  Chooser.Ok = true;
  Dm.Table("Folders").SetActive(false);
  EXPECT_EQ(Dm.ChooseFolder(600, 601, A), -1);
  // Still the two requests from before, so the closed table was noticed ahead of the dialog.
  EXPECT_EQ(Chooser.Asked.size(), 2u) << "no dialog without the folder table";
  // Opened again so that the missing chooser is the only reason left for the -1 that follows.
  Dm.Table("Folders").SetActive(true);
  Dm.FolderChooser = nullptr;
  EXPECT_EQ(Dm.ChooseFolder(600, 601, A), -1);
}

// The label depends on the section's top type: 1700 gives a spreadsheet, 200 a note document. The
// name parameter goes both ways, "Draft" into the dialog and "Edited" back out.
TEST_F(FolderServicesTest, TheNameVariantLabelsItsPanelAndHandsTheNameBack) {
  const struct {
    Integer TopType;
    const char* Label;
  } cases[] = {{400, "Name of New Noteboard"}, {200, "Name of New Note Document"}, {1700, "Name of New Spreadsheet"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.TopType);
    // Emptied for each case so that the first entry is the request of this one.
    Chooser.Asked.clear();
    Chooser.Ok = true;
    // No folder of this id has to exist, as the chooser's answer is passed on as it is.
    Chooser.Answer = 12;
    Chooser.NewName = u"Edited";
    WideString name = u"Draft";
    EXPECT_EQ(Dm.ChooseFolderAndName(c.TopType, c.TopType + 1, name), 12);
    ASSERT_EQ(Chooser.Asked.size(), 1u);
    EXPECT_TRUE(Chooser.Asked[0].ShowName);
    EXPECT_EQ(UTF8Encode(Chooser.Asked[0].NameLabel), c.Label);
    EXPECT_EQ(UTF8Encode(Chooser.Asked[0].Name), "Draft");
    EXPECT_EQ(UTF8Encode(name), "Edited");
    Chooser.Ok = false;
    name = u"Draft";
    EXPECT_EQ(Dm.ChooseFolderAndName(c.TopType, c.TopType + 1, name), -1);
    EXPECT_EQ(UTF8Encode(name), "Draft") << "a cancelled dialog keeps the name";
  }
}

// The tree has already read a's children when the chooser adds another folder there, so only a
// rebuild can show it. The path to reopen comes from the focused node: with b focused, that is the
// top folder and a.
TEST_F(FolderServicesTest, FoldersAddedInTheChooserRebuildTheSectionsTreeAlongItsPath) {
  MakeSection(300);
  TFakeSectionTree window(Tree());
  // Slot 3 is the section whose top type is 300.
  Dm.SectionForms[3] = &window;
  OpenDownToB(300);
  TVirtualNode* oldTop = Tree()->GetFirst();
  Integer added = 0;
  // Runs inside the chooser's Execute, after the tree was opened and before the data module
  // rebuilds it.
  Chooser.WhileOpen = [&] { added = AddFolder(A, 301, u"new"); };
  Chooser.AddsFolders = true;
  Chooser.Answer = D;
  EXPECT_EQ(Dm.ChooseFolder(300, 301, -1), D);
  EXPECT_FALSE(Dm.ChooserChangedFolders) << "cleared once the tree was rebuilt";
  // The old pointer is only compared. Its node was removed by the rebuild and must not be read any
  // more.
  EXPECT_NE(Tree()->GetFirst(), oldTop) << "a new top node";
  // The path to b opened again, b itself made and left closed.
  EXPECT_EQ(ExpandedIds(), (std::vector<Integer>{Top, A}));
  ASSERT_NE(Node(B), nullptr);
  ASSERT_NE(Node(added), nullptr) << "the folder added in the chooser shows";
  EXPECT_EQ(Node(added)->Parent(), Node(A));
  // The chosen folder selected and focused.
  ASSERT_NE(Node(D), nullptr);
  EXPECT_EQ(Tree()->FocusedNode(), Node(D));
  EXPECT_TRUE(Tree()->Selected(Node(D)));
  EXPECT_EQ(Tree()->SelectedCount(), 1u);

  // Cancelled after adding: the tree is rebuilt but nothing is selected.
  OpenDownToB(300);
  Chooser.Ok = false;
  EXPECT_EQ(Dm.ChooseFolder(300, 301, -1), -1);
  EXPECT_EQ(ExpandedIds(), (std::vector<Integer>{Top, A}));
  EXPECT_EQ(Tree()->SelectedCount(), 0u);
}

// ChooseFolder and ChooseFolderAndName each rebuild the trees of their own group of sections: 300
// follows the first and not the second, 200 and 400 the other way round, and 1700 follows both.
TEST_F(FolderServicesTest, OnlyTheTreesOfTheOperationsSectionsAreRebuilt) {
  const struct {
    Integer TopType;
    Integer Section;
    bool WithName;
    bool Rebuilt;
  } cases[] = {
      {300, 3, false, true},  {600, 2, false, true},  {1100, 10, false, true}, {1200, 11, false, true},
      {1500, 13, false, true}, {1700, 12, false, true}, {200, 4, false, false}, {400, 6, false, false},
      {200, 4, true, true},   {400, 6, true, true},   {1700, 12, true, true},  {300, 3, true, false},
      {600, 2, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.TopType) + (c.WithName ? " with name" : ""));
    MakeSection(c.TopType);
    TFakeSectionTree window(Tree());
    // Emptied first, so this case's section is the only one with a window and no pointer to the
    // window of the case before is left.
    Dm.SectionForms = {};
    Dm.SectionForms[static_cast<size_t>(c.Section)] = &window;
    OpenDownToB(c.TopType);
    TVirtualNode* before = Tree()->GetFirst();
    // The report alone has to trigger the rebuild; no row is added in this test.
    Chooser.AddsFolders = true;
    Chooser.Answer = D;
    WideString name = u"n";
    if (c.WithName)
      Dm.ChooseFolderAndName(c.TopType, c.TopType + 1, name);
    else
      Dm.ChooseFolder(c.TopType, c.TopType + 1, -1);
    // A rebuild replaces the top node, so a changed pointer is the sign of it, and an equal one
    // shows that the tree was left alone.
    EXPECT_EQ(Tree()->GetFirst() != before, c.Rebuilt);
    if (!c.Rebuilt) continue;
    ASSERT_NE(Node(D), nullptr);
    EXPECT_EQ(Tree()->FocusedNode() == Node(D), !c.WithName) << "only ChooseFolder selects";
    EXPECT_EQ(Tree()->Selected(Node(D)), !c.WithName);
  }
  // No window for the section: nothing to rebuild, the flag cleared all the same.
  Dm.SectionForms = {};
  Chooser.AddsFolders = true;
  Dm.ChooseFolder(300, 301, -1);
  EXPECT_FALSE(Dm.ChooserChangedFolders);
}

TEST_F(FolderServicesTest, AChosenIconBecomesTheFoldersOwn) {
  MakeSection(200);
  Dm.ResetFolderTreeRoot(Tree(), 200);
  Tree()->SetExpanded(Node(Top), true);
  TVirtualNode* node = Node(A);
  // A height other than the default, so that its return to the default after the icon is set can
  // be seen.
  Tree()->SetNodeHeight(node, 40);
  const Integer imagesBefore = Dm.ImageListFolders->Count();

  // Nothing chosen: nothing changes.
  Dm.SetCustomFolderIcon(Tree(), node);
  EXPECT_EQ(Icons.Shown, 1);
  EXPECT_EQ(Dm.ImageListFolders->Count(), imagesBefore);
  ASSERT_TRUE(Dm.Table("Folders").Locate("id", Variant(A), {}));
  EXPECT_NE(Dm.Table("Folders").GetInteger("ImageIndex"), 61);

  Icons.Color = 0xFF336699;
  Dm.SetCustomFolderIcon(Tree(), node);
  EXPECT_EQ(Dm.ImageListFolders->Count(), imagesBefore + 1);
  // The image is appended, so its position equals the count before the call.
  EXPECT_EQ(Data(node).ImageIndex, imagesBefore) << "the new last image";
  EXPECT_EQ(Dm.FindCustomFolderIconIndex(A), imagesBefore);
  EXPECT_EQ(node->NodeHeight(), Tree()->DefaultNodeHeight());
  TPlixDBTable& folders = Dm.Table("Folders");
  ASSERT_TRUE(folders.Locate("id", Variant(A), {}));
  EXPECT_EQ(folders.GetInteger("ImageIndex"), 61);
  {
    // Reads the blob back as an icon, to show that the stored bytes can be loaded again. The block
    // ends the stream before the table is closed further down.
    std::unique_ptr<TStream> blob = folders.CreateBlobStream("customfoldericon", TPlixDBTable::bsRead);
    ASSERT_NE(blob, nullptr);
    ASSERT_GT(blob->GetSize(), 0);
    blob->SetPosition(0);
    TIcon stored;
    stored.LoadFromStream(*blob);
    EXPECT_EQ(stored.Width(), 16);
    EXPECT_EQ(stored.Height(), 16);
  }

  // No record, no tree or a closed table: the library is not even asked.
  const int shown = Icons.Shown;
  Dm.SetCustomFolderIcon(Tree(), Tree()->AddChild(nullptr));
  Dm.SetCustomFolderIcon(nullptr, node);
  // Last of the three cases, since the node and its row are otherwise valid and only the closed
  // table can stop the call.
  folders.SetActive(false);
  Dm.SetCustomFolderIcon(Tree(), node);
  EXPECT_EQ(Icons.Shown, shown);
}

// The text has a line break and characters from two scripts, so a conversion through a narrow code
// page or a lost line end would show.
TEST_F(FolderServicesTest, AMemoShowsAWideMemoField) {
  TPlixDBTable& folders = Dm.Table("Folders");
  folders.Append();
  folders.SetWideMemo("Notes", u"first line\r\nsecond \u00e9\u4e2d");
  folders.Post();
  // The memo is filled from the table's current row, so the cursor is put on the new one first.
  ASSERT_TRUE(folders.Locate("id", Variant(static_cast<Integer>(folders.GetLastAutoInc("id"))), {}));
  TMemo memo(nullptr);
  Dm.LoadMemoFromWideMemo(&memo, folders, "Notes");
  EXPECT_EQ(UTF8Encode(memo.Text()), UTF8Encode(WideString(u"first line\r\nsecond \u00e9\u4e2d")));
  // Passes if a missing memo is simply ignored.
  Dm.LoadMemoFromWideMemo(nullptr, folders, "Notes");
}

}  // namespace
