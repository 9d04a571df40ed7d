// The scratchpad's phrase folders on a scratchpad database made in the
// test's data folder (its six default folders): rows, nodes, the sibling
// order, moves, counts, the depth and the properties dialog.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedPropertiesDialog.h"
#include "TreeHost.h"
#include "controls/PlixControls.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/AppFolders.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Graphics.h"
#include "tests/support/TestFolder.h"

namespace {

// Widens ASCII text to UTF-16 little-endian by putting a zero byte after each character, so "ab"
// becomes the bytes 61 00 62 00. Characters above 127 would come out wrong, so pass ASCII only.
std::string Utf16(const std::string& Ascii) {
  std::string bytes;
  for (const char c : Ascii) bytes += std::string{c, '\0'};
  return bytes;
}

// Reads the BLOB of the row the table stands on, so locate the row first. An empty BLOB gives an
// empty string without a read.
std::string RawBlob(TPlixDBTable& Rows, const char* Name) {
  std::unique_ptr<TStream> blob = Rows.CreateBlobStream(Name, TPlixDBTable::bsRead);
  std::string bytes(static_cast<size_t>(blob->GetSize()), '\0');
  blob->SetPosition(0);
  if (!bytes.empty()) blob->ReadBuffer(bytes.data(), blob->GetSize());
  return bytes;
}

// Each test gets its own database, data module and tree. The tree mirrors only what a test adds to
// it: it starts with one node for the scratchpad's top folder, and rows made directly in the table
// get no node.
class PhraseFoldersTest : public ::testing::Test {
protected:
  // The folders are set before the database is opened, since they decide where it is made. The
  // tree's font is given values that are easy to recognise because new folder nodes take their
  // style from it.
  PhraseFoldersTest() {
    Dm.SetFolders(TAppFolders::InFolder(Folder.Path()));
    EXPECT_TRUE(Dm.OpenCommonStuffDatabase());
    Scratchpad = Dm.GetTopPhraseFolderId(900);
    Tree()->Font()->SetName(u"Serif");
    Tree()->Font()->SetSize(10);
    Tree()->Font()->SetColor(0x010203);
    TopNode = AddNode(nullptr, Scratchpad, 900);
    Dm.FolderPropertiesDialog = &Dialog;
  }
  // The tree goes first, then the tables are closed, and the connection is dropped last.
  ~PhraseFoldersTest() override {
    Host.reset();
    Dm.PhraseFolders().SetActive(false);
    Dm.PhraseProperties().SetActive(false);
    Dm.CommonStuff().SetConnected(false);
  }
  // Makes a node whose record holds just an id and a type. No row is written, so the id may name a
  // row that doesn't exist, which the dialog test uses. The tree takes over the record.
  TVirtualNode* AddNode(TVirtualNode* Parent, Integer Id, Integer Type) {
    TVirtualNode* node = Tree()->AddChild(Parent);
    auto data = std::make_unique<TFolderNodeData>();
    data->id = Id;
    data->FolderType = Type;
    Tree()->SetNodeRecord(node, std::move(data));
    return node;
  }
  // Makes the host on first use. TopNode belongs to the tree built in the constructor, so it must
  // not be used once a test has replaced Host.
  TVirtualStringTree* Tree() {
    if (Host == nullptr) Host = std::make_unique<TTreeHost>();
    return Host->Tree;
  }
  TFolderNodeData& Data(TVirtualNode* N) { return *Tree()->GetNodeRecord<TFolderNodeData>(N); }
  // Moves the table's one cursor and returns the table itself, not a copy of the row. A reference
  // kept from an earlier call therefore reads whichever row was located last. A missing id fails
  // the test but doesn't stop it.
  TPlixDBTable& Row(Integer Id) {
    TPlixDBTable& folders = Dm.PhraseFolders();
    EXPECT_TRUE(folders.Locate("id", Variant(Id), {})) << Id;
    return folders;
  }

  // Declared before Dm so that it is destroyed after it, and the data folder outlives the data
  // module using it.
  TTestFolder Folder{"phrasefolders"};
  Tdm Dm{nullptr};
  std::unique_ptr<TTreeHost> Host;
  TScriptedPropertiesDialog Dialog;
  Integer Scratchpad = 0;
  TVirtualNode* TopNode = nullptr;
};

TEST_F(PhraseFoldersTest, ARowHasItsTreeColumns) {
  ASSERT_GT(Scratchpad, 0);
  const TDateTime before = Now();
  const Integer id = Dm.AddPhraseFolderRecord(Scratchpad, 901, 18, 4, u"Sayings");
  ASSERT_GT(id, Scratchpad);
  TPlixDBTable& row = Row(id);
  EXPECT_EQ(row.GetInteger("order"), 4);
  EXPECT_EQ(row.GetInteger("ParentId"), Scratchpad);
  EXPECT_EQ(row.GetInteger("FolderType"), 901);
  EXPECT_EQ(row.GetInteger("ImageIndex"), 18);
  EXPECT_EQ(UTF8Encode(row.GetWideString("Name")), "Sayings");
  // 1.0 / 86400 is one second as a fraction of a day, which allows for a stored time that has lost
  // its fraction of a second.
  EXPECT_GE(row.GetDateTime("CreationDate"), before - 1.0 / 86400);
  EXPECT_DOUBLE_EQ(row.GetDateTime("ModifiedDate"), 0);
}

TEST_F(PhraseFoldersTest, NewFoldersGoBesideOrUnderTheFocusedOne) {
  // Beside a top-level node: the invisible root stands for the top folder.
  TVirtualNode* first = Dm.AddPhraseFolderNode(Tree(), Tree()->RootNode(), WideString(), false, 901);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Parent(), TopNode);
  const TFolderNodeData& data = Data(first);
  // The empty name passed in is replaced by this default.
  EXPECT_EQ(UTF8Encode(data.Name), "New Folder");
  EXPECT_EQ(data.order, 1) << "the child count before plus 1";
  // The top node had no children, so the row gets 0 while the node's record gets 0 + 1 = 1. The
  // two differ until RenumberPhraseFolders runs.
  EXPECT_EQ(Row(data.id).GetInteger("order"), 0) << "the row takes the child count";
  EXPECT_EQ(Row(data.id).GetInteger("ParentId"), Scratchpad);
  EXPECT_EQ(data.ImageIndex, 18);
  EXPECT_EQ(data.FolderType, 901);
  EXPECT_FALSE(data.Style.fldrUseCustomColor || data.Style.fldrusecustomfont || data.Style.fldrfontbold);
  EXPECT_EQ(UTF8Encode(data.Style.fldrfontname), "Serif");
  EXPECT_EQ(data.Style.fldrfontsize, 10);
  EXPECT_EQ(data.Style.fldrfontcolor, 0x010203);
  EXPECT_EQ(Tree()->FocusedNode(), first);
  EXPECT_TRUE(Tree()->Selected(first));
  EXPECT_TRUE(Tree()->Expanded(first));

  TVirtualNode* sub = Dm.AddPhraseSubFolderNode(Tree(), first, u"Inner", false, 901);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->Parent(), first);
  EXPECT_EQ(Dm.GetPhraseFolderParentId(Data(sub).id), data.id);
  // The folder itself and the top folder both count: scratchpad 1, first 2, sub 3.
  EXPECT_EQ(Dm.GetPhraseFolderDepth(Data(sub).id), 3);
  EXPECT_TRUE(Dm.PhraseFolderHasChildren(data.id));
  EXPECT_FALSE(Dm.PhraseFolderHasChildren(Data(sub).id));

  // Beside a node with a record: under that node's folder, not renumbered.
  TVirtualNode* second = Dm.AddPhraseFolderNode(Tree(), TopNode, u"Second", false, 901);
  EXPECT_EQ(second->Parent(), TopNode);
  EXPECT_EQ(Data(second).order, 2);
  EXPECT_EQ(Data(first).order, 1);
  // Writes the order of the siblings back to their rows, counting from 1; the first folder's row
  // goes from 0 to 1.
  Dm.RenumberPhraseFolders(Tree(), second);
  EXPECT_EQ(Row(Data(first).id).GetInteger("order"), 1);
  EXPECT_EQ(Row(Data(second).id).GetInteger("order"), 2);

  // A sub-folder needs a record; a top folder needs its node.
  EXPECT_EQ(Dm.AddPhraseSubFolderNode(Tree(), Tree()->RootNode(), u"x", false, 901), nullptr);
  EXPECT_EQ(Dm.AddPhraseSubFolderNode(Tree(), nullptr, u"x", false, 901), nullptr);
  EXPECT_EQ(Dm.AddPhraseFolderNode(Tree(), Tree()->RootNode(), u"x", false, 7), nullptr) << "no top type";
  // A fresh host has an empty tree. The top folder's row is still in the database, but without its
  // node there is nowhere to add the new one.
  Host = std::make_unique<TTreeHost>();
  EXPECT_EQ(Dm.AddPhraseFolderNode(Tree(), Tree()->RootNode(), u"x", false, 901), nullptr) << "no top node";
}

TEST_F(PhraseFoldersTest, MovesCountsAndDepths) {
  const Integer a = Dm.AddPhraseFolderRecord(Scratchpad, 901, 18, 0, u"a");
  const Integer b = Dm.AddPhraseFolderRecord(a, 901, 18, 0, u"b");
  EXPECT_EQ(Dm.GetPhraseFolderDepth(Scratchpad), 1);
  EXPECT_EQ(Dm.GetPhraseFolderDepth(b), 3);
  EXPECT_TRUE(Dm.MovePhraseFolder(b, Scratchpad));
  EXPECT_EQ(Dm.GetPhraseFolderParentId(b), Scratchpad);
  EXPECT_FALSE(Dm.MovePhraseFolder(b + 100, Scratchpad));
  // A loop of parents ends at 100.
  EXPECT_TRUE(Dm.MovePhraseFolder(a, b));
  // b was moved under the scratchpad above, then a under b, so this move closes the loop a, b, a.
  // MovePhraseFolder accepts it, and the depth count needs its limit to come to an end.
  EXPECT_TRUE(Dm.MovePhraseFolder(b, a));
  EXPECT_EQ(Dm.GetPhraseFolderDepth(a), 100);
  Dm.SetPhraseFolderItemCount(a, 17);
  EXPECT_EQ(Row(a).GetInteger("NumOfItems"), 17);
  const Integer rows = Dm.PhraseFolders().GetRecordCount();
  Dm.SetPhraseFolderItemCount(b + 100, 3);
  EXPECT_EQ(Dm.PhraseFolders().GetRecordCount(), rows) << "no row is made";
  EXPECT_EQ(Dm.GetTopPhraseFolderId(900), Scratchpad);
  EXPECT_EQ(Dm.GetTopPhraseFolderId(902), 0);
  // An unknown id gives 0, which can't be confused with a top folder's depth of 1.
  EXPECT_EQ(Dm.GetPhraseFolderDepth(b + 100), 0);

  // A closed table gives every default.
  Dm.PhraseFolders().SetActive(false);
  EXPECT_EQ(Dm.AddPhraseFolderRecord(Scratchpad, 901, 18, 0, u"c"), -1);
  EXPECT_EQ(Dm.AddPhraseSubFolderNode(Tree(), TopNode, u"c", false, 901), nullptr);
  // When the row can't be added, no node is left behind in the tree.
  EXPECT_EQ(TopNode->ChildCount(), 0u);
  EXPECT_FALSE(Dm.MovePhraseFolder(a, Scratchpad));
  EXPECT_FALSE(Dm.PhraseFolderHasChildren(Scratchpad));
  EXPECT_EQ(Dm.GetPhraseFolderParentId(a), 0);
  EXPECT_EQ(Dm.GetPhraseFolderDepth(a), 0);
  EXPECT_EQ(Dm.GetTopPhraseFolderId(900), 0);
  // There is no result to check; the call just has to return quietly on a closed table.
  Dm.SetPhraseFolderItemCount(a, 1);
}

TEST_F(PhraseFoldersTest, ThePropertiesDialogFillsAndAppliesTheRow) {
  const Integer id = Dm.AddPhraseFolderRecord(Scratchpad, 901, 18, 0, u"Poems");
  TVirtualNode* node = AddNode(TopNode, id, 901);
  TPlixDBTable& row = Row(id);
  row.Edit();
  row.SetWideString("Author", u"Cy");
  {
    // The notes of a phrase folder are UTF-16 in a BLOB.
    std::unique_ptr<TStream> notes = row.CreateBlobStream("Notes", TPlixDBTable::bsWrite);
    // Nine characters of two bytes each make 18 bytes. The inner block destroys the stream before
    // the row is posted.
    notes->WriteBuffer(Utf16("old notes").data(), 18);
  }
  row.SetInteger("fldrfontsize", 0);
  row.SetInteger("fldrfontcolor", 0x00AA00);
  row.Post();
  // The dialog is cancelled this time, so this pass checks only what it is filled with.
  Dialog.Ok = false;
  Dm.ShowPhraseFolderProperties(Tree(), node);
  ASSERT_EQ(Dialog.Shown.size(), 1u);
  // Refers to an element of Shown, so it is read before the dialog is shown again and Shown grows.
  const TFolderProperties& p = Dialog.Shown[0];
  EXPECT_TRUE(p.PhraseFolder);
  EXPECT_EQ(UTF8Encode(p.ItemName), "Poems");
  EXPECT_EQ(UTF8Encode(p.CreatedBy), "Cy");
  EXPECT_EQ(UTF8Encode(p.ItemType), "Phrases Folder");
  EXPECT_EQ(UTF8Encode(p.Comments), "old notes");
  EXPECT_EQ(UTF8Encode(p.CreatedOn), FormatDateTime("ddddd t", Row(id).GetDateTime("CreationDate")));
  EXPECT_EQ(UTF8Encode(p.FlagCaption), "Not Flagged");
  EXPECT_EQ(p.ButtonImageIndex, 18);
  EXPECT_EQ(p.FontName, MainThemeFontName);
  EXPECT_EQ(p.FontSize, 8);
  // The row has a colour, 0x00AA00, but no font name, so the theme's font, size and colour are
  // shown instead.
  EXPECT_EQ(p.FontColor, static_cast<Integer>(ThemeWindowText)) << "a row without a font of its own";

  Dialog.Ok = true;
  // Stands in for the user's edits, made after the dialog is filled and before its values are
  // applied.
  Dialog.User = [](TFolderProperties& P) {
    P.ItemName = u"Verse";
    P.CreatedBy = u"Di";
    P.Comments = u"new notes";
    P.UseCustomFont = true;
    P.FontName = u"Serif";
    P.FontSize = 5000;
    P.FontColor = 0x0000AA;
    P.StrikeOut = true;
    P.ButtonImageIndex = 19;
    P.Scope = fpsAllSubTypes;  // not used for phrase folders
  };
  Dm.ShowPhraseFolderProperties(Tree(), node);
  TPlixDBTable& after = Row(id);
  EXPECT_EQ(UTF8Encode(after.GetWideString("Name")), "Verse");
  EXPECT_EQ(UTF8Encode(after.GetWideString("Author")), "Di");
  EXPECT_EQ(RawBlob(after, "Notes"), Utf16("new notes"));
  EXPECT_TRUE(after.GetBoolean("fldrusecustomfont"));
  // UseCustomFont sets both this flag and fldrusecustomfont in the row.
  EXPECT_TRUE(after.GetBoolean("fldrUseCustomColor"));
  EXPECT_EQ(UTF8Encode(after.GetWideString("fldrfontname")), "Serif");
  EXPECT_EQ(after.GetInteger("fldrfontsize"), 0) << "a size outside 1..1000 is kept";
  EXPECT_EQ(after.GetInteger("fldrfontcolor"), 0x0000AA);
  EXPECT_TRUE(after.GetBoolean("fldrfontstrikeout"));
  EXPECT_EQ(after.GetInteger("ImageIndex"), 19);
  // Applying the dialog also updates the node's record, so the tree matches the row without being
  // reloaded.
  EXPECT_EQ(UTF8Encode(Data(node).Name), "Verse");
  EXPECT_EQ(Data(node).ImageIndex, 19);
  EXPECT_EQ(UTF8Encode(Data(node).Style.fldrfontname), "Serif");
  EXPECT_TRUE(Data(node).Style.fldrfontstrikeout);

  // The base font chosen is stored as no name, as for the section folders.
  Dialog.User = [](TFolderProperties& P) { P.FontName = MainThemeFontName; };
  Dm.ShowPhraseFolderProperties(Tree(), node);
  EXPECT_TRUE(Row(id).GetWideString("fldrfontname").empty());
  // The dialog was filled while the row still held "Serif", so the row's own colour is shown,
  // unlike in the first pass.
  EXPECT_EQ(Dialog.Shown.back().FontColor, 0x0000AA) << "a row with a font name shows its colour";
  // The node keeps the real font name although the row now stores an empty one.
  EXPECT_EQ(Data(node).Style.fldrfontname, MainThemeFontName);

  // Nothing without a record or a row, or with the table closed.
  const size_t shown = Dialog.Shown.size();
  Dm.ShowPhraseFolderProperties(Tree(), Tree()->AddChild(nullptr));
  // This node has a record, but its id matches no row; the node before it has no record at all.
  Dm.ShowPhraseFolderProperties(Tree(), AddNode(nullptr, id + 500, 901));
  Dm.PhraseFolders().SetActive(false);
  Dm.ShowPhraseFolderProperties(Tree(), node);
  EXPECT_EQ(Dialog.Shown.size(), shown);
}

}  // namespace
