// New folders of the section trees on a database with the program's tables:
// default names, the rows with the default style and their companion rows,
// the nodes and the order of their siblings, the depth of a folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "TreeHost.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/FolderTypes.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"
#include "tests/support/TestFolder.h"

namespace {

// Creates folders through the data module and compares three places that must agree: the Folders
// row, the companion row of a document type, and the tree node with its record. A test fills the
// settings, calls the data module, and then finds the rows again by the id that was returned or
// stored in the node. Each test has its own database and a tree that is built at its first use.
// Because the tables are shared with the data module, a located row is good only until the next
// call that moves that table's cursor. A random run at the end checks orders, parents and depths
// against a simple model.
class FoldersTest : public ::testing::Test {
protected:
  FoldersTest() {
    ConnectWithTables(Dm, Folder / "main.vxm",
                      {"Folders", "PlannerProperties", "NoteProperties", "DiaryProperties", "MindMapProperties",
                       "SpreadSheets"});
    // Ids count from 0 and a new folder needs an id above 0: the first row
    // of each table is a filler.
    for (const char* name : {"Folders", "PlannerProperties", "NoteProperties", "DiaryProperties",
                             "MindMapProperties", "SpreadSheets"}) {
      // A row posted without any values is enough to use up id 0, and each table counts its own
      // ids.
      Dm.Table(name).Append();
      Dm.Table(name).Post();
    }
  }
  ~FoldersTest() override {
    // The tree has to go before the database is disconnected. Left to the member order, it would
    // be destroyed only after this body has run.
    Host.reset();
    Disconnect(Dm);
  }

  // A top folder row of that type and its node at the tree's top level.
  TVirtualNode* AddTopFolder(Integer FolderType) {
    // The row is written directly and not through AddFolderRecord, so it has no default style and
    // no order. The tests need it only as a parent.
    TPlixDBTable& folders = Dm.Table("Folders");
    folders.Append();
    folders.SetInteger("FolderType", FolderType);
    folders.SetInteger("ParentId", 0);
    folders.SetWideString("Name", u"Top");
    folders.Post();
    TVirtualNode* node = Tree()->AddChild(nullptr);
    // The record carries just the id and the type, which is what adding a folder below it or
    // finding it by its type relies on here.
    auto data = std::make_unique<TFolderNodeData>();
    data->id = static_cast<Integer>(folders.GetLastAutoInc("id"));
    data->FolderType = FolderType;
    // The tree takes over the record, so the pointer must not be used after this call.
    Tree()->SetNodeRecord(node, std::move(data));
    return node;
  }
  TVirtualStringTree* Tree() {
    // The host is made at the first request, so tests that only write rows never create a tree.
    // Later calls return the same tree.
    if (Host == nullptr) Host = std::make_unique<TTreeHost>();
    return Host->Tree;
  }
  // The record is dereferenced without a check, so the node must have one. The root and nodes made
  // by a bare AddChild don't.
  TFolderNodeData& Data(TVirtualNode* Node) { return *Tree()->GetNodeRecord<TFolderNodeData>(Node); }
  // Returns the shared table standing on the row, not a copy. A second call for the same table
  // moves the earlier reference too, so read the values first.
  TPlixDBTable& Row(const char* TableName, const char* Key, Integer Id) {
    TPlixDBTable& table = Dm.Table(TableName);
    EXPECT_TRUE(table.Locate(Key, Variant(Id), {})) << TableName << " " << Key << " " << Id;
    return table;
  }
  // The filler row is counted too, so compare counts with each other and not with 0.
  Integer RowCount(const char* TableName) { return Dm.Table(TableName).GetRecordCount(); }

  TTestFolder Folder{"folders"};
  Tdm Dm{nullptr};
  std::unique_ptr<TTreeHost> Host;
};

TEST_F(FoldersTest, NewNamesFollowTheTypesPatterns) {
  // In a pattern, text in double or single quotes is literal and loses its quotes, while yyyy
  // outside them becomes the year. The number replaces the first "ii", inside quotes as well.
  Dm.Settings.DefNavName_NOTES_FOLDER = u"\"ii and ii\"";
  Dm.Settings.DefNavName_CONTACTS_FOLDER = u" \t\"People ii\"\r\n";
  Dm.Settings.DefNavName_journals_FOLDER = u"\"Year \"yyyy";
  Dm.Settings.DefNavName_BOOKMARKS_FOLDER = u"'Liens ii' \u00e9\u00e8";
  Dm.Settings.DefNavName_PASSWORDS_FOLDER = u"\"Iii II\"";
  Word year = 0, month = 0, day = 0;
  // The expected year is read from the clock, as a fixed one would fail in the next year.
  DecodeDate(Now(), year, month, day);
  // The types 202, 102 and 901 aren't set above, so their rows check the built-in patterns. The
  // pattern of 101 has no "ii", so its number 9 appears nowhere. In "Iii II" the first lower-case
  // pair starts at the second letter, which gives "I7 II" and leaves the capitals alone.
  const struct {
    Integer FolderType;
    Integer Number;
    WideString Expected;
  } cases[] = {
      {202, 12, u"Note 12"},
      {102, 1, u"Journal 1"},
      {901, 3, u"New Folder 3"},
      {201, 5, u"5 and ii"},          // only the first "ii"
      {601, 2, u"People 2"},          // blanks and line ends trimmed
      {101, 9, u"Year " + UTF8Decode(std::to_string(year))},
      {1101, 4, u"Liens 4 \u00e9\u00e8"},  // letters beyond ASCII copied
      {1201, 7, u"I7 II"},            // case-sensitive
  };
  for (const auto& c : cases)
    EXPECT_EQ(UTF8Encode(Dm.MakeNewFolderName(c.FolderType, c.Number)), UTF8Encode(c.Expected)) << c.FolderType;
}

TEST_F(FoldersTest, ATypeWithoutPatternIsNamedByTheDateAndTime) {
  for (Integer type : {302, 0, 1310}) {
    // The clock may tick while the name is made, so the time is formatted before and after, and
    // either text is accepted. The number 4 plays no part in such a name.
    const WideString before = UTF8Decode(FormatDateTime("c", Now()));
    const WideString name = Dm.MakeNewFolderName(type, 4);
    const WideString after = UTF8Decode(FormatDateTime("c", Now()));
    EXPECT_TRUE(name == before || name == after) << UTF8Encode(name);
    EXPECT_FALSE(name.empty());
  }
}

TEST_F(FoldersTest, ARowTakesTheDefaultStyleOfItsType) {
  // The style is found through the index and not by the type itself: for 201 this is slot 5.
  // Italic, strikeout and the custom font are left off, so that the checks below can see where
  // they come from.
  TDefTreeStyle& style = Dm.Settings.DefTreeStyles[DefTreeStyleIndexOf(201)];
  style.fldrUseCustomColor = true;
  style.fldrfontname = u"Serif";
  style.fldrfontcolor = 0x123456;
  style.fldrfontsize = 11;
  style.fldrfontbold = true;
  style.fldrfontunderline = true;
  style.fldrBackgroundColor = 0xABCDEF;
  style.fldrDividerType = 31;
  style.fldrDividerColor = 0x00FF00;
  style.fldrDividerHeight = 2;
  // A date counts in days, so 0.25 adds six hours. The time of day must reach the row along with
  // the date.
  const TDateTime created = EncodeDate(2020, 5, 6) + 0.25;
  // The style has no custom font, so the second pass shows that the italic argument alone switches
  // on both the italic and the custom font flag.
  for (const bool italic : {false, true}) {
    // The parent 7 has no row. The record is written with the parent it is given, without a check
    // that it exists.
    const Integer id = Dm.AddFolderRecord(7, 201, u"Plans", 3, created, 2, WideString(), italic);
    ASSERT_GT(id, 0);
    TPlixDBTable& row = Row("Folders", "id", id);
    // A new row starts with order -1000, before any of its siblings, and keeps it until the
    // siblings are renumbered.
    EXPECT_EQ(row.GetInteger("order"), -1000);
    EXPECT_EQ(row.GetInteger("ParentId"), 7);
    EXPECT_EQ(row.GetInteger("FolderType"), 201);
    EXPECT_EQ(UTF8Encode(row.GetWideString("Name")), "Plans");
    EXPECT_DOUBLE_EQ(row.GetDateTime("CreationDate"), created);
    EXPECT_DOUBLE_EQ(row.GetDateTime("ModifiedDate"), 0);
    EXPECT_EQ(row.GetInteger("ImageIndex"), 3);
    EXPECT_EQ(row.GetInteger("Level"), 2);
    EXPECT_TRUE(row.GetBoolean("fldrUseCustomColor"));
    EXPECT_EQ(row.GetBoolean("fldrusecustomfont"), italic);
    EXPECT_EQ(row.GetBoolean("fldrfontitalic"), italic);
    EXPECT_EQ(UTF8Encode(row.GetWideString("fldrfontname")), "Serif");
    EXPECT_EQ(row.GetInteger("fldrfontcolor"), 0x123456);
    EXPECT_EQ(row.GetInteger("fldrfontsize"), 11);
    EXPECT_TRUE(row.GetBoolean("fldrfontbold"));
    EXPECT_TRUE(row.GetBoolean("fldrfontunderline"));
    EXPECT_FALSE(row.GetBoolean("fldrfontstrikeout"));
    // The background colour and the divider have no columns of their own name: flag5 holds the
    // background, flag2 the divider's type, flag3 its colour and flag4 its height.
    EXPECT_EQ(row.GetInteger("flag5"), 0xABCDEF);
    EXPECT_EQ(row.GetInteger("flag2"), 31);
    EXPECT_EQ(row.GetInteger("flag3"), 0x00FF00);
    EXPECT_EQ(row.GetInteger("flag4"), 2);
  }
  const TDateTime before = Now();
  // 0.5 is less than a whole day, so it counts as no date given.
  const Integer undated = Dm.AddFolderRecord(7, 201, u"Now", 3, 0.5, 0, WideString(), false);
  const TDateTime stamp = Row("Folders", "id", undated).GetDateTime("CreationDate");
  // 1.0 / 86400 of a day is one second, which leaves room for the rounding of the stored time.
  EXPECT_GE(stamp, before - 1.0 / 86400) << "a date below 1 means now";
  EXPECT_LE(stamp, Now() + 1.0 / 86400);
}

TEST_F(FoldersTest, DocumentTypesGetTheirCompanionRows) {
  Word year = 0, month = 0, day = 0;
  DecodeDate(Now(), year, month, day);
  Dm.Settings.defPlanGrid_Color = 11;
  Dm.Settings.defPlanGrid_HeadingColor = 12;
  Dm.Settings.defPlanGrid_MonthHeadingColor = 13;
  // Each slot gets its own values, so a column filled from a neighbouring slot is noticed. The
  // slots count from 0 and the columns from 01: et15 takes slot 14, with font colour 214 and the
  // name "Type 14".
  for (Integer i = 0; i < PlannerEventTypeCount; ++i) {
    Dm.Settings.PlannerEventTypes[i].Color = 100 + i;
    Dm.Settings.PlannerEventTypes[i].FontColor = 200 + i;
    Dm.Settings.PlannerEventTypes[i].Caption = u"Type " + UTF8Decode(std::to_string(i));
  }
  Dm.Settings.DefaultNoteboardBackgroundColor = 0x445566;

  // No date is given, so the planner is made for the current year.
  const Integer planner = Dm.AddFolderRecord(5, 502, u"P", 0, 0, 0, WideString(), false);
  TPlixDBTable& plan = Row("PlannerProperties", "PlannerId", planner);
  EXPECT_EQ(plan.GetInteger("FolderId"), 5);
  EXPECT_EQ(plan.GetInteger("PlannerYear"), year);
  EXPECT_EQ(plan.GetInteger("PlannerView"), 6);
  EXPECT_EQ(plan.GetInteger("PlannerBackColor"), 11);
  EXPECT_EQ(plan.GetInteger("HeadingBackColor"), 12);
  // The heading's font colour is taken from the month heading setting, 13, and not from the
  // heading setting, 12.
  EXPECT_EQ(plan.GetInteger("HeadingFontColor"), 13);
  EXPECT_EQ(plan.GetInteger("et01BackColor"), 100);
  EXPECT_EQ(plan.GetInteger("et15FontColor"), 214);
  EXPECT_EQ(UTF8Encode(plan.GetWideString("et15Name")), "Type 14");
  EXPECT_EQ(UTF8Encode(plan.GetWideString("et10Name")), "Type 9");

  const Integer note = Dm.AddFolderRecord(5, 202, u"N", 0, 0, 0, u"h\u00e9llo", false);
  TPlixDBTable& props = Row("NoteProperties", "NoteId", note);
  EXPECT_EQ(props.GetInteger("FolderId"), 5);
  EXPECT_EQ(props.GetInteger("DocumentSize"), 5) << "characters, not bytes";
  // The stream reads the row the table stands on, so it has to be opened before another row is
  // located.
  std::unique_ptr<TStream> body = props.CreateBlobStream("DocumentBody", TPlixDBTable::bsRead);
  ASSERT_NE(body, nullptr);
  std::string bytes(static_cast<size_t>(body->Size()), '\0');
  body->ReadBuffer(bytes.data(), body->Size());
  // The length is given because the text has zero bytes in it, and without it the string would end
  // after the "h". Five characters of two bytes each, low byte first, make 10 bytes.
  EXPECT_EQ(bytes, std::string("h\0\xe9\0l\0l\0o\0", 10)) << "the body's UTF-16";
  // A note without text still gets its companion row, with size 0.
  const Integer empty = Dm.AddFolderRecord(5, 202, u"E", 0, 0, 0, WideString(), false);
  EXPECT_EQ(Row("NoteProperties", "NoteId", empty).GetInteger("DocumentSize"), 0);

  const TDateTime before = Now();
  // The folder row and the diary row take the same moment differently: the first keeps the time,
  // the second drops it.
  const Integer entry = Dm.AddFolderRecord(6, 102, u"J", 0, 0, 0, WideString(), false);
  EXPECT_DOUBLE_EQ(Row("DiaryProperties", "DiaryId", entry).GetDateTime("DiaryDate"), Trunc(before))
      << "today without the time";
  EXPECT_GE(Row("Folders", "id", entry).GetDateTime("CreationDate"), before - 1.0 / 86400)
      << "the row keeps the time";
  // A date that is given wins over today, so an entry can be made for another day.
  const TDateTime given = EncodeDate(2019, 2, 3);
  const Integer dated = Dm.AddFolderRecord(6, 102, u"J", 0, given, 0, WideString(), false);
  EXPECT_DOUBLE_EQ(Row("DiaryProperties", "DiaryId", dated).GetDateTime("DiaryDate"), given);
  EXPECT_EQ(Row("DiaryProperties", "DiaryId", dated).GetInteger("FolderId"), 6);

  const Integer board = Dm.AddFolderRecord(8, 402, u"B", 0, 0, 0, WideString(), false);
  TPlixDBTable& map = Row("MindMapProperties", "MindMapId", board);
  EXPECT_EQ(map.GetInteger("FolderId"), 8);
  EXPECT_EQ(map.GetInteger("fCanvasBackColor"), 0x445566);
  EXPECT_FALSE(map.GetBoolean("fCanvasBackDraw"));

  const Integer sheet = Dm.AddFolderRecord(9, 1740, u"S", 0, 0, 0, WideString(), false);
  EXPECT_EQ(Row("SpreadSheets", "SpreadSheetId", sheet).GetInteger("FolderId"), 9);

  // A folder type with no document adds no companion row anywhere.
  const Integer counts[] = {RowCount("PlannerProperties"), RowCount("NoteProperties"), RowCount("DiaryProperties"),
                            RowCount("MindMapProperties"), RowCount("SpreadSheets")};
  // The five counts are taken before and after adding a plain folder, so a row in any of the
  // companion tables would show.
  Dm.AddFolderRecord(9, 201, u"F", 0, 0, 0, WideString(), false);
  const Integer after[] = {RowCount("PlannerProperties"), RowCount("NoteProperties"), RowCount("DiaryProperties"),
                           RowCount("MindMapProperties"), RowCount("SpreadSheets")};
  EXPECT_TRUE(std::equal(std::begin(counts), std::end(counts), std::begin(after)));
}

TEST_F(FoldersTest, ClosedTablesGiveTheDefaults) {
  // Only the companion table is closed here. The folder row is still written and its id returned,
  // so a caller can't tell from the result that the companion is missing.
  Dm.Table("NoteProperties").SetActive(false);
  const Integer note = Dm.AddFolderRecord(5, 202, u"N", 0, 0, 0, u"body", false);
  EXPECT_GT(note, 0) << "the folder row stays without its companion";
  // The table is opened again to show that the companion row was skipped and not added later.
  Dm.Table("NoteProperties").SetActive(true);
  EXPECT_FALSE(Dm.Table("NoteProperties").Locate("NoteId", Variant(note), {}));

  // The top folder has to be made while Folders is still open, since it writes a row there.
  TVirtualNode* top = AddTopFolder(200);
  Dm.Table("Folders").SetActive(false);
  EXPECT_EQ(Dm.AddFolderRecord(0, 201, u"F", 0, 0, 0, WideString(), false), -1);
  // Without a row there must be no node either, so the parent ends with no children.
  EXPECT_EQ(Dm.AddFolderNode(Tree(), top, u"F", WideString(), 0, false, 201), nullptr);
  EXPECT_EQ(top->ChildCount(), 0u);
  // The note's row does exist, but it can't be read from a closed table, so depth and parent are
  // both 0.
  EXPECT_EQ(Dm.GetFolderDepth(note), 0);
  EXPECT_EQ(Dm.GetFolderParentId(note), 0);
}

TEST_F(FoldersTest, NewNodesAreOrderedOneToNAmongTheirSiblings) {
  TVirtualNode* top = AddTopFolder(200);
  Tree()->SetEditable(true);  // as the section trees are
  Tree()->SetExpanded(top, true);
  // The style is set for 202 only, so the bold font found on the second node must come from its
  // own type.
  Dm.Settings.DefTreeStyles[DefTreeStyleIndexOf(202)].fldrfontbold = true;
  TVirtualNode* first = Dm.AddFolderNode(Tree(), top, u"A", WideString(), 0, false, 201);
  Tree()->AddChild(top);  // a node without a record is skipped
  // This node comes after the bare one and is the third child, yet its order must be 2: the
  // numbers count the nodes with records and not the places in the tree.
  TVirtualNode* second = Dm.AddFolderNode(Tree(), top, WideString(), u"text", 0, false, 202);
  TVirtualNode* third = Dm.AddFolderNode(Tree(), top, u"C", WideString(), 0, true, 201);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(UTF8Encode(Data(second).Name), "New Folder") << "an empty name";
  EXPECT_TRUE(Data(second).Style.fldrfontbold) << "the node takes the type's style";
  EXPECT_EQ(Data(second).ImageIndex, Dm.GetFolderTypeImageIndex(202));
  // The bare node is left out, as it has neither an order nor a row to compare.
  const std::vector<TVirtualNode*> nodes{first, second, third};
  for (size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(Data(nodes[i]).order, Integer(i + 1));
    TPlixDBTable& row = Row("Folders", "id", Data(nodes[i]).id);
    EXPECT_EQ(row.GetInteger("order"), Integer(i + 1)) << "the row inserted with -1000";
    EXPECT_EQ(row.GetInteger("ParentId"), Data(top).id);
  }
  EXPECT_EQ(Tree()->FocusedNode(), third);
  EXPECT_TRUE(Tree()->Selected(third));
  // Each add selects its own node, so without clearing the selection first all the added nodes
  // would be selected by now.
  EXPECT_FALSE(Tree()->Selected(second)) << "the selection is cleared first";
  EXPECT_EQ(Tree()->SelectedCount(), 1u);
  EXPECT_TRUE(Tree()->Expanded(third));
  EXPECT_EQ(Tree()->EditedNode(), third) << "the edit flag starts the name's editing";
  EXPECT_EQ(Dm.AddFolderNode(Tree(), nullptr, u"X", WideString(), 0, false, 201), nullptr);
  // The first node has no children, so the next one in the tree is the bare node.
  EXPECT_EQ(Dm.AddFolderNode(Tree(), Tree()->GetNext(first), u"X", WideString(), 0, false, 201), nullptr)
      << "a parent without a record";
}

TEST_F(FoldersTest, SectionFoldersGoUnderTheTopFolderAndItalicOnesQuietly) {
  TVirtualNode* top = AddTopFolder(200);
  // Without a parent the node goes below the top folder of its type: the top type of 201 is 200,
  // which is the type of the top node made above.
  TVirtualNode* added = Dm.AddSectionFolderNode(Tree(), nullptr, u"S", WideString(), 0, false, 201);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Parent(), top);
  EXPECT_EQ(Dm.GetFolderParentId(Data(added).id), Data(top).id);
  // The tree's hidden root is treated like no parent at all. Otherwise the folder would stand at
  // the top level, beside its section's folder.
  TVirtualNode* viaRoot = Dm.AddSectionFolderNode(Tree(), Tree()->RootNode(), u"R", WideString(), 0, false, 201);
  ASSERT_NE(viaRoot, nullptr);
  EXPECT_EQ(viaRoot->Parent(), top);
  EXPECT_EQ(Data(viaRoot).order, 2);
  EXPECT_EQ(Dm.AddSectionFolderNode(Tree(), nullptr, u"S", WideString(), 0, false, 12345), nullptr)
      << "a type without a top type";

  // The italic variant is for folders added in the background: it leaves the selection and the
  // focus as they are and doesn't renumber the siblings.
  TVirtualNode* italic = Dm.AddFolderNodeItalic(Tree(), top, u"Archive", WideString(), 0, 201);
  ASSERT_NE(italic, nullptr);
  EXPECT_TRUE(Data(italic).Style.fldrfontitalic);
  // An italic font has an effect only with the custom font flag, so both are set in the node's
  // record, as they are in the row.
  EXPECT_TRUE(Data(italic).Style.fldrusecustomfont);
  EXPECT_TRUE(Row("Folders", "id", Data(italic).id).GetBoolean("fldrfontitalic"));
  EXPECT_EQ(Row("Folders", "id", Data(italic).id).GetInteger("order"), -1000) << "not renumbered";
  EXPECT_TRUE(Tree()->Selected(viaRoot)) << "the selection stays";
  EXPECT_FALSE(Tree()->Selected(italic));
  EXPECT_NE(Tree()->FocusedNode(), italic);
}

TEST_F(FoldersTest, DepthCountsTheParentsAndStopsAtAHundred) {
  const Integer a = Dm.AddFolderRecord(0, 201, u"a", 0, 0, 0, WideString(), false);
  const Integer b = Dm.AddFolderRecord(a, 201, u"b", 0, 0, 0, WideString(), false);
  const Integer c = Dm.AddFolderRecord(b, 201, u"c", 0, 0, 0, WideString(), false);
  // 9999 has no row. The orphan counts as 1 and its missing parent as 1 more, which gives 2, while
  // an id that is itself missing gives 0.
  const Integer orphan = Dm.AddFolderRecord(9999, 201, u"o", 0, 0, 0, WideString(), false);
  EXPECT_EQ(Dm.GetFolderDepth(a), 1);
  EXPECT_EQ(Dm.GetFolderDepth(b), 2);
  EXPECT_EQ(Dm.GetFolderDepth(c), 3);
  EXPECT_EQ(Dm.GetFolderDepth(orphan), 2) << "a missing parent row counts and ends the chain";
  EXPECT_EQ(Dm.GetFolderDepth(424242), 0);
  EXPECT_EQ(Dm.GetFolderParentId(c), b);
  // a's parent becomes c: a loop.
  TPlixDBTable& row = Row("Folders", "id", a);
  // The table must stand on a's row for the edit, which Row has just seen to. After the change the
  // chain runs from b to a to c and back to b, with no top, and only the limit of 100 ends the
  // count.
  row.Edit();
  row.SetInteger("ParentId", c);
  row.Post();
  EXPECT_EQ(Dm.GetFolderDepth(b), 100);
}

// Random adds under random folders against a model of each folder's
// children and depth (longer runs: VX_FOLDERS_SEED and VX_FOLDERS_STEPS).
TEST_F(FoldersTest, RandomAddsKeepOrdersAndDepthsOfTheModel) {
  const char* seed = std::getenv("VX_FOLDERS_SEED");
  const char* count = std::getenv("VX_FOLDERS_STEPS");
  // The generator's sequence is fixed by the C++ standard and is reduced with plain remainders, so
  // a seed gives the same run on each platform.
  std::mt19937 random(seed != nullptr ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 4711u);
  const int steps = count != nullptr ? std::atoi(count) : 60;
  SCOPED_TRACE("seed " + std::string(seed != nullptr ? seed : "4711"));
  // The model starts with the top folder at depth 1, matching GetFolderDepth for a folder with
  // parent 0.
  std::vector<TVirtualNode*> nodes{AddTopFolder(200)};
  std::map<TVirtualNode*, Integer> depth{{nodes[0], 1}};
  for (int step = 0; step < steps; ++step) {
    // Any earlier node can be the parent, notes included, so both broad and deep trees come up.
    // With 60 steps a folder is at most 61 deep, below the limit of 100.
    TVirtualNode* parent = nodes[random() % nodes.size()];
    const Integer type = random() % 2 == 0 ? 201 : 202;
    // About one add in four is an italic one, which leaves its row at -1000 among siblings that
    // are already numbered.
    TVirtualNode* node = random() % 4 == 0
                             ? Dm.AddFolderNodeItalic(Tree(), parent, u"i", WideString(), 0, type)
                             : Dm.AddFolderNode(Tree(), parent, u"n", WideString(), 0, random() % 2 == 0, type);
    ASSERT_NE(node, nullptr);
    // Renumbering at random moments checks that doing it early or repeatedly doesn't disturb later
    // adds.
    if (random() % 3 == 0) Dm.RenumberFolders(Tree(), node);
    nodes.push_back(node);
    depth[node] = depth[parent] + 1;
  }
  // Renumber every sibling group once more: the model is 1..n in tree order.
  for (TVirtualNode* node : nodes)
    if (node->ChildCount() > 0) Dm.RenumberFolders(Tree(), node->Child(0));
  // The orders can be compared only after the final renumbering, because an italic folder added
  // last would still have -1000. Depths and parents don't depend on it.
  for (TVirtualNode* node : nodes) {
    const TFolderNodeData& data = Data(node);
    EXPECT_EQ(Dm.GetFolderDepth(data.id), depth[node]);
    // The top folder was given no order, and its parent is the root, which has no record for Data
    // to return.
    if (node == nodes[0]) continue;
    // Index counts from 0 and the order from 1. The two agree because, unlike in the test with the
    // bare node, each node here has a record.
    EXPECT_EQ(data.order, Integer(node->Index() + 1));
    EXPECT_EQ(Row("Folders", "id", data.id).GetInteger("order"), data.order);
    EXPECT_EQ(Dm.GetFolderParentId(data.id), Data(node->Parent()).id);
    EXPECT_EQ(Dm.FindNodeById(Tree(), data.id), node);
  }
  // No row has the id -1, so the search must end with null and not with some node.
  EXPECT_EQ(Dm.FindNodeById(Tree(), -1), nullptr);
}

}  // namespace
