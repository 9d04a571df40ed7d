// The folder properties dialog as the data module fills it from a folder's
// row and applies it after Save: the scopes over a tree read lazily from the
// rows, the font and icon rules, the defaults for new folders and a journal
// entry's date in both of its tables. The user is a script.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "ScriptedPropertiesDialog.h"
#include "TreeHost.h"
#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/FolderProperties.h"
#include "datamodule/FolderTypes.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Graphics.h"
#include "tests/support/SolidIcon.h"
#include "tests/support/TestFolder.h"

namespace {

// Stands in for the open journal window: the calls that carry a date and the refresh each append
// one line to Calls, so a single comparison of the vector checks which calls came, with which
// arguments and in which order. The remaining overrides do nothing.
class TFakeJournalWindow : public TSectionWindow, public TJournalDateNavigator {
public:
  void HideAndDisable() override {}
  void RequestClose() override {}
  void Lock() override {}
  void RepaintSectionHeader() override {}
  // std::to_string writes six decimals, so two zero dates read "dates 0.000000 0.000000" in the
  // comparison.
  void LoadJournalDates(TDateTime FromDate, TDateTime ToDate) override {
    Calls.push_back("dates " + std::to_string(FromDate) + " " + std::to_string(ToDate));
  }
  // The time of day is dropped from the text: 2022-07-09 plus 0.375 reads "go 2022-07-09".
  void GoToDate(TDateTime Date) override { Calls.push_back("go " + FormatDateTime("yyyy-mm-dd", Date)); }
  void Refresh() override { Calls.push_back("refresh"); }
  std::vector<std::string> Calls;
};

// Codes 0 to 3 carry the lines alone over a transparent background: 1 is the top line, 2 the
// bottom one, 3 both. From 10 on, the tens give the lines (1 top, 2 bottom, 3 both, 4 none) and
// the units the fill (0 solid, 1 vertical gradient, 2 horizontal gradient). So 31 is both lines
// over a vertical gradient, and 40 a solid fill without lines.
TEST(FolderPropertiesCodes, EveryDividerCodeGoesBothWays) {
  const struct {
    Integer Code;
    bool Top, Bottom;
    TFolderBackground Background;
  } table[] = {
      {0, false, false, fbTransparent},   {1, true, false, fbTransparent},
      {2, false, true, fbTransparent},    {3, true, true, fbTransparent},
      {10, true, false, fbSolid},         {11, true, false, fbVerticalGradient},
      {12, true, false, fbHorizontalGradient}, {20, false, true, fbSolid},
      {21, false, true, fbVerticalGradient},   {22, false, true, fbHorizontalGradient},
      {30, true, true, fbSolid},          {31, true, true, fbVerticalGradient},
      {32, true, true, fbHorizontalGradient},  {40, false, false, fbSolid},
      {41, false, false, fbVerticalGradient},  {42, false, false, fbHorizontalGradient},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.Code);
    TDividerLook look;
    // Asserted rather than expected, because a refused code leaves the look untouched and the
    // comparisons after it would then say nothing.
    ASSERT_TRUE(DividerLookOfCode(row.Code, look));
    EXPECT_EQ(look.TopDivider, row.Top);
    EXPECT_EQ(look.BottomDivider, row.Bottom);
    EXPECT_EQ(look.Background, row.Background);
    EXPECT_EQ(DividerCodeOf(look), row.Code);
  }
  // These values lie below zero, in the gaps between the groups and past the last group.
  // TopDivider is set beforehand so that a function that resets the look before it refuses the
  // code is noticed.
  for (const Integer code : {-1, 4, 5, 9, 13, 19, 23, 33, 43, 50, 100, 1000}) {
    TDividerLook look;
    look.TopDivider = true;
    EXPECT_FALSE(DividerLookOfCode(code, look)) << code;
    EXPECT_TRUE(look.TopDivider) << "left alone";
  }
}

// The two answers are independent of each other: 403 and 1400 have no text but can be renamed,
// 1310 has a text and cannot, and the unknown type 7 has neither.
TEST(FolderPropertiesCodes, TypeTextsAndRenamableTypes) {
  const struct {
    Integer Type;
    const char* Text;
    bool Renamable;
  } table[] = {
      {100, "Top Journals Folder", false}, {102, "Journal Document", true}, {201, "Notes and Documents Folder", true},
      {302, "Tasks Document", true},       {403, "", true},                 {900, "Top Phrases Folder", false},
      {1310, "Messages Inbox Folder", false}, {1400, "", true},             {1740, "SpreadSheet", true},
      {1766, "Finance Sales Folder", false},  {1785, "Finance Banking Folder", true},
      {1801, "IMAP Account", false},       {1910, "Article Feed Message", false}, {5920, "Deleted Items", false},
      {7, "", false},
  };
  for (const auto& row : table) {
    EXPECT_EQ(UTF8Encode(FolderItemTypeText(row.Type)), row.Text) << row.Type;
    EXPECT_EQ(FolderNameEditable(row.Type), row.Renamable) << row.Type;
  }
}

// Runs the real data module on a database in a test folder. The folder rows are the stored state,
// while Children and Types mirror their hierarchy so that the tree's two handlers can build nodes
// on demand. A test makes rows first, then nodes, then scripts Dialog.User and calls
// ShowFolderProperties, and finally compares rows and nodes.
class FolderPropertiesTest : public ::testing::Test {
protected:
  FolderPropertiesTest() {
    ConnectWithTables(Dm, Folder / "main.vxm", {"Folders", "DiaryProperties", "FlagMarkers"});
    for (const char* name : {"Folders", "DiaryProperties", "FlagMarkers"}) {
      // A blank row goes in first, so the rows a test adds are not the first of their table and a
      // lookup that merely stays at the start would give the wrong record.
      Dm.Table(name).Append();
      Dm.Table(name).Post();
    }
    Host = std::make_unique<TTreeHost>();
    // Needed by the tests that select two nodes together.
    Tree()->SetMultiSelect(true);
    // Reads the id from the node's record, so the record has to be in place when the node is
    // initialised; AddNode sees to that.
    Tree()->OnInitNode = [this](TBaseVirtualTree* Sender, TVirtualNode* Node) {
      Sender->SetHasChildren(Node, !Children[Sender->GetNodeRecord<TFolderNodeData>(Node)->id].empty());
    };
    // Runs when the tree first needs a node's children. A folder that is still closed therefore
    // has no child nodes yet, and an operation on its whole branch has to make the tree read them.
    Tree()->OnInitChildren = [this](TBaseVirtualTree* Sender, TVirtualNode* Node) {
      ++ChildLoads;
      for (const Integer id : Children[Sender->GetNodeRecord<TFolderNodeData>(Node)->id]) AddNode(Node, id);
    };
    Dm.FolderPropertiesDialog = &Dialog;
  }
  ~FolderPropertiesTest() override {
    // The window a test registers is a local of the test body and is already destroyed here, so
    // the pointers to it are dropped first. The tree goes next, while the tables are still open.
    Dm.SectionForms = {};
    Host.reset();
    Disconnect(Dm);
  }

  Integer AddFolder(Integer Parent, Integer Type, const char16_t* Name, TDateTime Created = 0) {
    // Goes through the data module's own routine, so the new row also receives the default style
    // of its type, which the test of the defaults relies on. Only the row and the two maps change;
    // a node for it comes from AddNode.
    const Integer id = Dm.AddFolderRecord(Parent, Type, Name, Dm.GetFolderTypeImageIndex(Type), Created, 0,
                                          WideString(), false);
    Children[Parent].push_back(id);
    Types[id] = Type;
    return id;
  }
  // Makes one node for an existing row, either directly from a test or from OnInitChildren.
  // Ownership of the record passes to the tree.
  TVirtualNode* AddNode(TVirtualNode* Parent, Integer Id) {
    TVirtualNode* node = Tree()->AddChild(Parent);
    auto data = std::make_unique<TFolderNodeData>();
    data->id = Id;
    data->FolderType = Types[Id];
    Tree()->SetNodeRecord(node, std::move(data));
    // The node is initialised again now that it has its record, since OnInitNode looks up the
    // children under the record's id.
    Tree()->ReinitNode(node, false);
    return node;
  }
  // F(201) > [S1(201) > [D2(202), S3(201)], D1(202)]; G(201) beside F; the
  // tree shows F and G, all closed.
  void MakeFolders() {
    Top = AddFolder(0, 200, u"Notes");
    F = AddFolder(Top, 201, u"F");
    S1 = AddFolder(F, 201, u"S1");
    D2 = AddFolder(S1, 202, u"D2");
    S3 = AddFolder(S1, 201, u"S3");
    D1 = AddFolder(F, 202, u"D1");
    G = AddFolder(Top, 201, u"G");
    // The nodes follow after all the rows: AddNode asks Children at once, and F added before S1
    // and D1 would be marked as having no children.
    AddNode(nullptr, F);
    AddNode(nullptr, G);
  }
  TVirtualStringTree* Tree() { return Host->Tree; }
  // Also finds nested nodes, such as D1 once F is open. A folder whose node has not been made can
  // give null, so callers that are not sure have to check.
  TVirtualNode* Node(Integer Id) { return Dm.FindRootNodeById(Tree(), Id); }
  // Dereferences without a check: the node must exist and have a record.
  TFolderNodeData& Data(TVirtualNode* N) { return *Tree()->GetNodeRecord<TFolderNodeData>(N); }
  // Moves the shared cursor of the Folders table and returns the table itself, not a copy of the
  // row. The next call for another id changes what an earlier reference reads, so take the values
  // out before calling again. A missing row fails the test but does not stop it.
  TPlixDBTable& Row(Integer Id) {
    TPlixDBTable& folders = Dm.Table("Folders");
    EXPECT_TRUE(folders.Locate("id", Variant(Id), {})) << Id;
    return folders;
  }
  // Positions on the row and wraps the change in Edit and Post. The callback must not move the
  // cursor, or the wrong record would be posted.
  void SetRow(Integer Id, const std::function<void(TPlixDBTable&)>& Change) {
    TPlixDBTable& row = Row(Id);
    row.Edit();
    Change(row);
    row.Post();
  }
  // Applies a dialog on the node whose user turns bold on and renames.
  void ApplyBold(Integer Id, TFolderPropertiesScope Scope) {
    // Scope is captured by value because the script stays in Dialog.User after this method has
    // returned. Name, author and comments are filled in along with the style so that a test can
    // tell which rows receive which part.
    Dialog.User = [Scope](TFolderProperties& P) {
      P.Scope = Scope;
      P.Bold = true;
      P.UseCustomFont = true;
      P.ItemName = u"Renamed";
      P.CreatedBy = u"Ann";
      P.Comments = u"Said so";
    };
    Dm.ShowFolderProperties(Tree(), Node(Id));
  }
  // Reports in the fixed order F, S1, D2, S3, D1, G, which is the depth-first order of the tree.
  // Expected lists must use the same order to compare equal.
  std::vector<Integer> BoldRows() {
    std::vector<Integer> ids;
    for (const Integer id : {F, S1, D2, S3, D1, G})
      if (Row(id).GetBoolean("fldrfontbold")) ids.push_back(id);
    return ids;
  }

  // Declared before Dm and so destroyed after it: members go in reverse order, and the database is
  // let go before its folder.
  TTestFolder Folder{"folderproperties"};
  Tdm Dm{nullptr};
  std::unique_ptr<TTreeHost> Host;
  TScriptedPropertiesDialog Dialog;
  // Child ids under their parent's id, in the order the folders were made. This is what both tree
  // handlers read; an id without children simply gives an empty list.
  std::map<Integer, std::vector<Integer>> Children;
  std::map<Integer, Integer> Types;
  // Ids of the folders from the latest MakeFolders call, 0 before it.
  Integer Top = 0, F = 0, S1 = 0, D2 = 0, S3 = 0, D1 = 0, G = 0;
  int ChildLoads = 0;
};

// One cancelled dialog on a row full of edge values, then the cases of a folder with children, a
// top folder and the nodes that get no dialog at all.
TEST_F(FolderPropertiesTest, TheDialogShowsTheRow) {
  MakeFolders();
  TPlixDBTable& markers = Dm.Table("FlagMarkers");
  markers.Append();
  // The ampersand has to come back doubled in the caption, where a single one would mark the next
  // letter as a shortcut key.
  markers.SetWideString("Name", u"R&D");
  markers.Post();
  const Integer marker = static_cast<Integer>(markers.GetLastAutoInc("id"));
  const TDateTime created = EncodeDate(2021, 3, 4) + 0.5;
  SetRow(D1, [&](TPlixDBTable& row) {
    row.SetWideString("Author", u"Bob");
    row.SetWideMemo("Notes", u"line 1\r\nline 2");
    row.SetDateTime("CreationDate", created);
    row.SetInteger("flag1", marker);
    row.SetWideString("fldrfontname", WideString());
    row.SetInteger("fldrfontsize", 2);
    row.SetInteger("fldrfontcolor", 0x112233);
    row.SetBoolean("fldrusecustomfont", true);
    row.SetBoolean("fldrfontitalic", true);
    // flag2 holds the divider code, and flag3, flag4 and flag5 the divider's colour, its height
    // and the background colour. Code 31 decodes to both lines over a vertical gradient, as
    // expected below.
    row.SetInteger("flag2", 31);
    row.SetInteger("flag3", 0x445566);
    row.SetInteger("flag4", 3);
    row.SetInteger("flag5", 0x778899);
  });
  // D1 gets its node only when F's children are read, so F is opened before the lookup.
  Tree()->SetExpanded(Node(F), true);
  // Answers with Cancel. What the dialog was given is still kept in Shown, which is how the test
  // sees the filled properties.
  Dialog.Ok = false;
  Dm.ShowFolderProperties(Tree(), Node(D1));
  ASSERT_EQ(Dialog.Shown.size(), 1u);
  // A reference into Shown, to be read before the next dialog adds another entry, as it may no
  // longer hold after that.
  const TFolderProperties& p = Dialog.Shown[0];
  EXPECT_FALSE(p.PhraseFolder);
  EXPECT_EQ(UTF8Encode(p.ItemName), "D1");
  EXPECT_TRUE(p.ItemNameEnabled);
  EXPECT_EQ(UTF8Encode(p.CreatedBy), "Bob");
  EXPECT_EQ(UTF8Encode(p.CreatedOn), FormatDateTime("ddddd t", created));
  EXPECT_FALSE(p.JournalDate);
  EXPECT_EQ(UTF8Encode(p.ItemType), "Note Document");
  EXPECT_EQ(UTF8Encode(p.Comments), "line 1\r\nline 2");
  EXPECT_EQ(p.FlagTag, marker);
  EXPECT_EQ(UTF8Encode(p.FlagCaption), "R&&D");
  EXPECT_EQ(p.FlagImageIndex, Dm.GetFlagImageIndex(marker));
  EXPECT_TRUE(p.UseCustomFont);
  EXPECT_EQ(p.FontName, MainThemeFontName) << "no name shows the base font";
  EXPECT_EQ(p.FontSize, 8) << "a size of 2 or less shows 8";
  EXPECT_EQ(p.FontColor, 0x112233);
  EXPECT_TRUE(p.Italic);
  EXPECT_FALSE(p.Bold);
  EXPECT_FALSE(p.UseCustomIcon);
  EXPECT_TRUE(p.TopDivider);
  EXPECT_TRUE(p.BottomDivider);
  EXPECT_EQ(p.Background, fbVerticalGradient);
  EXPECT_EQ(p.DividerColor, 0x445566);
  EXPECT_EQ(p.DividerHeight, 3);
  EXPECT_EQ(p.BackgroundColor, 0x778899);
  EXPECT_FALSE(p.SubScopesEnabled) << "a node without children";
  EXPECT_EQ(p.Scope, fpsOnlySelectedItems);
  EXPECT_FALSE(p.MakeAsDefault);
  EXPECT_EQ(UTF8Encode(Row(D1).GetWideString("Author")), "Bob") << "cancelled: nothing written";

  // A folder with children offers the sub-item scopes with the type's
  // captions; two selected nodes are counted; a code not in the table
  // leaves the dialog's own look; a top folder keeps its name.
  SetRow(F, [](TPlixDBTable& row) {
    // 7 belongs to no group of divider codes, so DividerLookOfCode refuses it and leaves the look
    // as it was.
    row.SetInteger("flag2", 7);
    row.SetInteger("flag1", 0);
  });
  Tree()->SetSelected(Node(F), true);
  Tree()->SetSelected(Node(G), true);
  Dm.ShowFolderProperties(Tree(), Node(F));
  const TFolderProperties& folder = Dialog.Shown.back();
  EXPECT_TRUE(folder.SubScopesEnabled);
  EXPECT_EQ(UTF8Encode(folder.AllSubSameTypesCaption), "This NoteBook and Sub-NoteBooks under this NoteBook");
  EXPECT_EQ(UTF8Encode(folder.AllSubTypesCaption), "This NoteBook and all sub-items under this NoteBook");
  EXPECT_EQ(UTF8Encode(folder.OnlySelectedCaption), "Only the selected 2 items");
  EXPECT_FALSE(folder.TopDivider || folder.BottomDivider);
  EXPECT_EQ(folder.Background, fbTransparent);
  EXPECT_EQ(UTF8Encode(folder.FlagCaption), "Not Flagged");
  EXPECT_EQ(folder.FlagImageIndex, -1);

  // A second top-level node for the parent of F and G. Its position in the tree is of no matter
  // here; the record leads to the row of type 200, which FolderNameEditable refuses.
  TVirtualNode* top = AddNode(nullptr, Top);
  Dm.ShowFolderProperties(Tree(), top);
  EXPECT_FALSE(Dialog.Shown.back().ItemNameEnabled);
  EXPECT_EQ(UTF8Encode(Dialog.Shown.back().ItemType), "Top Notes and Documents Folder");

  // No dialog for a node without a record, a missing row or a closed table.
  const size_t shown = Dialog.Shown.size();
  Dm.ShowFolderProperties(Tree(), Tree()->AddChild(nullptr));
  Dm.ShowFolderProperties(Tree(), nullptr);
  // Only the row goes; G's node and its record stay in the tree, so this is the case of a record
  // that points to nothing. Closing the table comes last because the earlier cases need it open.
  Dm.Table("Folders").LocateAndDelete("id", Variant(G), {});
  Dm.ShowFolderProperties(Tree(), Node(G));
  Dm.Table("Folders").SetActive(false);
  Dm.ShowFolderProperties(Tree(), Node(F));
  EXPECT_EQ(Dialog.Shown.size(), shown);
}

// The dialog is opened on F in every case. Without a selection the scope starts at F; with one it
// starts at the selected nodes instead. With S1 selected and the scope of same types, S1 and S3
// (both 201) turn bold, while D2 (202) and F itself do not.
TEST_F(FolderPropertiesTest, TheScopesChooseTheNodesTheStyleGoesTo) {
  const struct {
    const char* Name;
    TFolderPropertiesScope Scope;
    std::vector<const char*> Selected;
    std::vector<const char*> Bold;
  } cases[] = {
      {"same types under the folder", fpsAllSubSameTypes, {}, {"F", "S1", "S3"}},
      {"all under the folder", fpsAllSubTypes, {}, {"F", "S1", "D2", "S3", "D1"}},
      {"only the folder", fpsOnlySelectedItems, {}, {"F"}},
      {"the selected nodes", fpsOnlySelectedItems, {"S1", "G"}, {"S1", "G"}},
      {"same types under the first selected", fpsAllSubSameTypes, {"S1"}, {"S1", "S3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case works on fresh folders with new ids, so the bold rows of the case before cannot
    // count in this one. The maps for the old ids no longer matter.
    Children.clear();
    Host = std::make_unique<TTreeHost>();
    Tree()->SetMultiSelect(true);
    // The handlers belong to the tree, so the new tree needs them set again before MakeFolders
    // adds nodes to it.
    Tree()->OnInitNode = [this](TBaseVirtualTree* Sender, TVirtualNode* Node) {
      Sender->SetHasChildren(Node, !Children[Sender->GetNodeRecord<TFolderNodeData>(Node)->id].empty());
    };
    Tree()->OnInitChildren = [this](TBaseVirtualTree* Sender, TVirtualNode* Node) {
      for (const Integer id : Children[Sender->GetNodeRecord<TFolderNodeData>(Node)->id]) AddNode(Node, id);
    };
    MakeFolders();
    std::map<std::string, Integer> ids{{"F", F}, {"S1", S1}, {"D2", D2}, {"S3", S3}, {"D1", D1}, {"G", G}};
    // Without a selection the tree stays closed, and the scopes over the branch have to read S1,
    // D2, S3 and D1 by themselves. F is opened only where S1 must have a node that can be
    // selected.
    if (!c.Selected.empty()) {
      Tree()->SetExpanded(Node(F), true);
      for (const char* name : c.Selected) Tree()->SetSelected(Node(ids[name]), true);
    }
    ApplyBold(F, c.Scope);
    std::vector<Integer> expected;
    for (const char* name : c.Bold) expected.push_back(ids[name]);
    EXPECT_EQ(BoldRows(), expected);
    // The nodes follow their rows; the folders not reached stay as they were.
    for (const auto& [name, id] : ids)
      if (TVirtualNode* node = Node(id))
        EXPECT_EQ(Data(node).Style.fldrfontbold, Row(id).GetBoolean("fldrfontbold")) << name;
    // The name, author and comments only for the dialog's own folder, also
    // when the selection lies elsewhere.
    EXPECT_EQ(UTF8Encode(Row(F).GetWideString("Name")), "Renamed");
    EXPECT_EQ(UTF8Encode(Row(F).GetWideString("Author")), "Ann");
    EXPECT_EQ(UTF8Encode(Row(F).GetWideMemo("Notes")), "Said so");
    EXPECT_EQ(UTF8Encode(Data(Node(F)).Name), "Renamed");
    for (const Integer id : {S1, D2, S3, D1, G}) {
      EXPECT_NE(UTF8Encode(Row(id).GetWideString("Name")), "Renamed") << id;
      EXPECT_TRUE(Row(id).GetWideString("Author").empty()) << id;
    }
  }
}

// The cases run one after another on the same row, so their order counts. A size from 1 to 1000 is
// stored, any other keeps what the case before left: Serif with 0 keeps 14, and Mono with -5 keeps
// the 1000 stored just before it. The font name is stored even when the size is refused.
TEST_F(FolderPropertiesTest, TheBaseFontIsStoredAsNoNameAndASizeOutsideTheRangeIsKept) {
  MakeFolders();
  const struct {
    WideString Font;
    Integer Size;
    const char* StoredFont;
    Integer StoredSize;
  } cases[] = {
      {MainThemeFontName, 12, "", 12}, {u"Serif", 14, "Serif", 14}, {u"Serif", 0, "Serif", 14},
      {u"Mono", 1001, "Mono", 14},     {u"Mono", 1, "Mono", 1},      {u"Mono", 1000, "Mono", 1000},
      {u"Mono", -5, "Mono", 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(UTF8Encode(c.Font) + " " + std::to_string(c.Size));
    // Read before the dialog runs, as the node's style is updated by it.
    const Integer nodeSizeBefore = Data(Node(F)).Style.fldrfontsize;
    Dialog.User = [&](TFolderProperties& P) {
      P.UseCustomFont = true;
      P.FontName = c.Font;
      P.FontSize = c.Size;
    };
    Dm.ShowFolderProperties(Tree(), Node(F));
    EXPECT_EQ(UTF8Encode(Row(F).GetWideString("fldrfontname")), c.StoredFont);
    EXPECT_EQ(Row(F).GetInteger("fldrfontsize"), c.StoredSize);
    EXPECT_TRUE(Row(F).GetBoolean("fldrusecustomfont"));
    // The dialog's single custom font switch sets both flags of the row.
    EXPECT_TRUE(Row(F).GetBoolean("fldrUseCustomColor"));
    // The node shows the name as chosen, the base font's included.
    EXPECT_EQ(Data(Node(F)).Style.fldrfontname, c.Font);
    EXPECT_EQ(Data(Node(F)).Style.fldrfontsize, c.Size >= 1 && c.Size <= 1000 ? c.Size : nodeSizeBefore);
  }
}

TEST_F(FolderPropertiesTest, KeepAsNewDefaultsChangesOnlyTheFoldersMadeAfterwards) {
  MakeFolders();
  // A reference into the settings, so the later checks see what the dialog wrote there without
  // fetching the entry again.
  TDefTreeStyle& defaults = Dm.Settings.DefTreeStyles[DefTreeStyleIndexOf(201)];
  ASSERT_FALSE(defaults.fldrfontbold);
  // Without the box the defaults stay.
  ApplyBold(F, fpsOnlySelectedItems);
  EXPECT_FALSE(defaults.fldrfontbold);
  // A new row is the proof that counts: it shows which defaults AddFolderRecord really uses, not
  // just what the settings hold.
  EXPECT_FALSE(Row(Dm.AddFolderRecord(Top, 201, u"n", 6, 0, 0, WideString(), false)).GetBoolean("fldrfontbold"));

  Dialog.User = [](TFolderProperties& P) {
    P.UseCustomFont = true;
    P.Underline = true;
    P.FontColor = 0x0000FF;
    P.TopDivider = true;
    P.Background = fbSolid;
    P.BackgroundColor = 0x00FF00;
    P.MakeAsDefault = true;
  };
  Dm.ShowFolderProperties(Tree(), Node(F));
  EXPECT_TRUE(defaults.fldrfontunderline);
  EXPECT_EQ(defaults.fldrfontcolor, 0x0000FF);
  // The top line alone over a solid fill is code 10; the same number later arrives in flag2 of the
  // new folder.
  EXPECT_EQ(defaults.fldrDividerType, 10);
  EXPECT_EQ(defaults.fldrBackgroundColor, 0x00FF00);
  EXPECT_FALSE(Row(G).GetBoolean("fldrfontunderline")) << "an existing folder of the type keeps its look";
  const Integer made = Dm.AddFolderRecord(Top, 201, u"later", 6, 0, 0, WideString(), false);
  EXPECT_TRUE(Row(made).GetBoolean("fldrfontunderline"));
  EXPECT_EQ(Row(made).GetInteger("fldrfontcolor"), 0x0000FF);
  EXPECT_EQ(Row(made).GetInteger("flag2"), 10);
  EXPECT_EQ(Row(made).GetInteger("flag5"), 0x00FF00);
  EXPECT_FALSE(Row(Dm.AddFolderRecord(Top, 202, u"doc", 5, 0, 0, WideString(), false)).GetBoolean("fldrfontunderline"))
      << "another type's defaults stay";
}

// A journal entry keeps its date twice: with the time in the folder row's CreationDate, and as the
// bare day in DiaryProperties. The fraction 0.375 is nine in the morning and has to survive in the
// first and vanish from the second.
TEST_F(FolderPropertiesTest, AChangedJournalDateGoesIntoBothTables) {
  const TDateTime created = EncodeDate(2022, 6, 1) + 0.375;
  const Integer journal = AddFolder(0, 101, u"Journal");
  const Integer entry = AddFolder(journal, 102, u"Entry", created);
  TVirtualNode* node = AddNode(nullptr, entry);
  TFakeJournalWindow window;
  const TDateTime moved = EncodeDate(2022, 7, 9) + 0.375;
  // The pass with a window comes first and leaves the entry at the moved date, so the pass without
  // one starts from there.
  for (const bool withWindow : {true, false}) {
    SCOPED_TRACE(withWindow ? "journal window open" : "no journal window");
    Dm.SectionForms = {};
    // Slot 5 is where the data module looks for the journal window.
    if (withWindow) Dm.SectionForms[5] = &window;
    window.Calls.clear();
    // Left as it was: neither table changes.
    Dialog.User = nullptr;
    Dm.ShowFolderProperties(Tree(), node);
    ASSERT_TRUE(Dialog.Shown.back().JournalDate);
    EXPECT_DOUBLE_EQ(Dialog.Shown.back().TransDate, withWindow ? created : moved);
    EXPECT_TRUE(window.Calls.empty());

    // The second pass needs another date than the one stored by the first, or it would count as
    // unchanged.
    const TDateTime date = withWindow ? moved : EncodeDate(2023, 1, 2) + 0.375;
    Dialog.User = [&](TFolderProperties& P) { P.TransDate = date; };
    Dm.ShowFolderProperties(Tree(), node);
    EXPECT_DOUBLE_EQ(Row(entry).GetDateTime("CreationDate"), date);
    TPlixDBTable& diary = Dm.Table("DiaryProperties");
    ASSERT_TRUE(diary.Locate("DiaryId", Variant(entry), {}));
    EXPECT_DOUBLE_EQ(diary.GetDateTime("DiaryDate"), Trunc(date));
    // The order matters as well: the dates are loaded, then the window goes to the new day, and
    // the refresh comes last.
    if (withWindow)
      EXPECT_EQ(window.Calls, (std::vector<std::string>{"dates 0.000000 0.000000", "go 2022-07-09", "refresh"}));
    else
      EXPECT_TRUE(window.Calls.empty());
  }
}

TEST_F(FolderPropertiesTest, IconsAndFlagMarkersReachEveryNodeOfTheScope) {
  MakeFolders();
  auto icon = std::make_shared<TIcon>();
  LoadSolidIcon(*icon, 16, 16, 0xFFCC0000);
  // Taken before the dialog, as the new icons are appended behind the images already there.
  const Integer images = Dm.ImageListFolders->Count();
  Dialog.User = [&](TFolderProperties& P) {
    P.Scope = fpsAllSubTypes;
    P.UseCustomIcon = true;
    P.Icon = icon;
    P.FlagTag = 4;
  };
  Dm.ShowFolderProperties(Tree(), Node(F));
  std::vector<Integer> nodeImages;
  // Data needs a node for each id, so this also shows that the scope made the nodes of the folders
  // that were closed.
  for (const Integer id : {F, S1, D2, S3, D1}) {
    // Each row given its own icon holds the same 61, with the picture in the blob field. The node
    // instead holds the position of its image in ImageListFolders.
    EXPECT_EQ(Row(id).GetInteger("ImageIndex"), 61) << id;
    EXPECT_EQ(Row(id).GetInteger("flag1"), 4) << id;
    std::unique_ptr<TStream> blob = Row(id).CreateBlobStream("customfoldericon", TPlixDBTable::bsRead);
    EXPECT_GT(blob->GetSize(), 0) << id;
    EXPECT_EQ(Data(Node(id)).Flags[0], 4);
    nodeImages.push_back(Data(Node(id)).ImageIndex);
  }
  // Five nodes add five images, one for each even though the icon is the same, in tree order: F
  // takes the first free position and D1 the fifth.
  EXPECT_EQ(nodeImages, (std::vector<Integer>{images, images + 1, images + 2, images + 3, images + 4}));
  EXPECT_EQ(Row(G).GetInteger("flag1"), 0);

  // The dialog opened again shows the stored icon; the default icon then
  // gives each node its own type's image, and a marker below 1 clears.
  Dialog.User = [](TFolderProperties& P) {
    P.Scope = fpsAllSubTypes;
    P.UseCustomIcon = false;
    P.FlagTag = -3;
  };
  Dm.ShowFolderProperties(Tree(), Node(F));
  // Shown keeps the properties as the dialog received them, before the script changed them, so the
  // custom icon is still on here although the script turns it off.
  EXPECT_TRUE(Dialog.Shown.back().UseCustomIcon);
  ASSERT_NE(Dialog.Shown.back().Icon, nullptr);
  EXPECT_EQ(Dialog.Shown.back().Icon->Width(), 16);
  for (const Integer id : {F, S1, D2, S3, D1}) {
    const Integer image = Dm.GetFolderTypeImageIndex(Types[id]);
    EXPECT_EQ(Row(id).GetInteger("ImageIndex"), image) << id;
    EXPECT_EQ(Data(Node(id)).ImageIndex, image) << id;
    EXPECT_EQ(Row(id).GetInteger("flag1"), 0) << id;
  }
  // A fixed number next to the computed ones, so that the check does not rest on
  // GetFolderTypeImageIndex alone.
  EXPECT_EQ(Row(D1).GetInteger("ImageIndex"), 5) << "a document stays drawn as one";

  // A stored icon that cannot be read leaves the dialog on the default icon.
  SetRow(S1, [](TPlixDBTable& row) {
    // The step before set S1 back to its type's image, so the row has to claim an icon of its own
    // again. The stream is destroyed when the callback ends, before SetRow posts the row.
    row.SetInteger("ImageIndex", 61);
    std::unique_ptr<TStream> out = row.CreateBlobStream("customfoldericon", TPlixDBTable::bsWrite);
    out->WriteBuffer("not an icon", 11);
  });
  Dialog.User = nullptr;
  Dialog.Ok = false;
  Dm.ShowFolderProperties(Tree(), Node(S1));
  EXPECT_FALSE(Dialog.Shown.back().UseCustomIcon);
  EXPECT_EQ(Dialog.Shown.back().Icon, nullptr);
}

}  // namespace
