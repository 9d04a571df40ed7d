// The noteboard section window on a database made from the template: its
// frame, the navigator commands with their questions, the folder page, the
// board's panels and cells list, the board handlers, drops, flags and
// links, pictures, a run through its controls across a reopen, and the
// running program's tab.
#include "tests/sections/noteboard/NoteboardFormFixture.h"

namespace {

namespace fs = std::filesystem;
using nbform::N;
using nbform::NoteboardFormTest;

// Covers what a fresh window shows before anything is done in it. The toggles are run twice each,
// so the window ends as it began.
TEST_F(NoteboardFormTest, TheFrameTheTreeAndTheFirstShow) {
  TNoteboardForm& form = ShownForm();
  // The global pointer is set by making the window, not by showing it through the data module.
  EXPECT_EQ(NoteboardForm, &form);
  EXPECT_EQ(form.Caption(), u"Vellumix  - Noteboard");
  EXPECT_EQ(form.vstNoteboardTree->Tag(), 6);
  // The one root node is the top folder, type 400; the other folders hang below it.
  ASSERT_EQ(form.vstNoteboardTree->RootNodeCount(), 1u);
  const TFolderNodeData* root = Data(form.vstNoteboardTree->GetFirst());
  EXPECT_EQ(root->FolderType, 400);
  EXPECT_EQ(root->id, Top());
  EXPECT_EQ(root->Name, u"Noteboard");
  EXPECT_TRUE(form.vstNoteboardTree->Expanded(form.vstNoteboardTree->GetFirst()));
  // Without a remembered folder the top one is chosen: the folder page.
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->FolderType, 400);
  EXPECT_TRUE(form.PanelFolder->Visible());
  EXPECT_FALSE(form.PanelNoteboard->Visible());
  std::vector<WideString> toggles;
  for (TAction* a : form.ViewToggles) toggles.push_back(a->Caption());
  const std::vector<WideString> expected = {
      u"Main Toolbar",           u"Sections Toolbar",          u"Status Bar",
      u"Section Header",         u"Navigator Toolbar",         u"Current Noteboard Toolbar",
      u"Block Control Toolbar",  u"Note Block Paragraph Format", u"Note Block Font Format",
      u"Note Block Table Toolbar", u"Quick Search",            u"Helper Bar"};
  EXPECT_EQ(toggles, expected);
  // A toggle hides and shows its bar.
  form.UpdateActions();
  // Index 4 is the Navigator Toolbar in the list above, counted from zero. UpdateActions must run
  // first, since it brings the check mark in line with the bar.
  EXPECT_TRUE(form.ViewToggles[4]->Checked());
  form.ViewToggles[4]->Execute();
  EXPECT_FALSE(form.tbNavigator->Visible());
  form.ViewToggles[4]->Execute();
  EXPECT_TRUE(form.tbNavigator->Visible());
  form.UpdateActions();
  // These hold because the folder page is showing: the detail command belongs to a noteboard and
  // is hidden as well as off.
  EXPECT_FALSE(form.actShowNoteboardDetail->Enabled());
  EXPECT_FALSE(form.actShowNoteboardDetail->Visible());
  EXPECT_TRUE(form.actShowNavigator->Checked());
  // Without a noteboard shown the block commands are off.
  bool found = false;
  // The item is found by its caption, so its place in the menu may change. The found flag keeps
  // the test from passing when no caption matches and the inner check never runs.
  for (Integer i = 0; i < form.smNoteBlocks->Count(); ++i)
    if (form.smNoteBlocks->Items(i)->Caption() == u"Delete Note Block") {
      found = true;
      EXPECT_FALSE(form.smNoteBlocks->Items(i)->Enabled());
    }
  EXPECT_TRUE(found);
  form.actShowNavigator->Execute();
  EXPECT_TRUE(form.SplitterNoteboard->Collapsed());
  form.actShowNavigator->Execute();
  EXPECT_FALSE(form.SplitterNoteboard->Collapsed());
  // The theme's two shades.
  EXPECT_EQ(form.PanelRecordTabs->Color(), ShiftColor(ThemeBtnFace, -32));
  EXPECT_EQ(form.vstNoteboardTree->Color(), ShiftColor(ThemeBtnFace, 8));
  // New noteboards start opaque white.
  EXPECT_EQ(static_cast<TColor32>(dm->Settings.DefaultNoteboardBackgroundColor), 0xFFFFFFFFu);
}

// Works on one folder, Projects, from adding to deleting. Later steps depend on the order that
// earlier ones leave: first the two noteboards, then the folder beside them, which has a sub
// folder.
TEST_F(NoteboardFormTest, NavigatorCommandsAddMoveAndDelete) {
  TNoteboardForm& form = ShownForm();
  const Integer top = Top();
  const Integer folder = AddFolder(top, 401, u"Projects");
  dm->RenumberFolders(form.vstNoteboardTree, nullptr);
  form.BuildNavigatorTree();
  Choose(folder);
  // "Add a New Noteboard" under a folder, then beside the noteboard.
  form.actAddNoteboard->Execute();
  EndEdit();
  const TFolderNodeData* first = Focused();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->FolderType, 402);
  EXPECT_EQ(first->Name, dm->MakeNewFolderName(402, 1));
  // The id is copied because the node and its record are gone after the delete further down, where
  // the id is still needed.
  const Integer firstId = first->id;
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM MindMapProperties WHERE MindMapId = " + N(firstId) + u";"), 1);
  // The new noteboard takes the default background: -1 is 0xFFFFFFFF read as a signed number. The
  // count above has already shown that the row exists, so -1 cannot mean a missing row here.
  EXPECT_EQ(Number(u"SELECT fCanvasBackColor AS N FROM MindMapProperties WHERE MindMapId = " + N(firstId) + u";"), -1);
  // The focus is now on a noteboard, not a folder, so the second one becomes its sibling. The
  // parent read from the table is the folder again, and the name gets number 2.
  form.actAddNoteboard->Execute();
  EndEdit();
  const Integer secondId = Focused()->id;
  EXPECT_EQ(Number(u"SELECT ParentId AS N FROM Folders WHERE id = " + N(secondId) + u";"), folder);
  EXPECT_EQ(Focused()->Name, dm->MakeNewFolderName(402, 2));
  // "Add Folder" beside the node, "Add Sub Folder" under it.
  form.actAddNewFolder->Execute();
  EndEdit();
  const Integer besideId = Focused()->id;
  EXPECT_EQ(Focused()->FolderType, 401);
  EXPECT_EQ(Number(u"SELECT ParentId AS N FROM Folders WHERE id = " + N(besideId) + u";"), folder);
  // The folder just added has the focus, so it becomes the parent. This child is also what makes
  // the delete below refuse.
  form.actAddSubFolder->Execute();
  EndEdit();
  const Integer subId = Focused()->id;
  EXPECT_EQ(Number(u"SELECT ParentId AS N FROM Folders WHERE id = " + N(subId) + u";"), besideId);
  EXPECT_EQ(Focused()->Name, dm->MakeNewFolderName(401, 1));

  // Moving: enabled by place, the order rewritten 1..n.
  struct TMoveCase {
    Integer Id;
    bool Up, Down;
  };
  Choose(firstId);
  // The enabled state is worked out in UpdateActions, so it has to run after each change of the
  // chosen node.
  form.UpdateActions();
  EXPECT_FALSE(form.actMoveUp->Enabled());
  EXPECT_TRUE(form.actMoveDown->Enabled());
  form.actMoveDown->Execute();
  TVirtualNode* parent = Node(folder);
  // The three children are the two noteboards and the folder beside them. Moving the first one
  // down swaps it with the second: the ids then read second, first, beside.
  ASSERT_EQ(parent->ChildCount(), 3u);
  EXPECT_EQ(Data(parent->Child(0))->id, secondId);
  EXPECT_EQ(Data(parent->Child(1))->id, firstId);
  TPlixDBTable& folders = dm->Table("Folders");
  for (Cardinal i = 0; i < parent->ChildCount(); ++i) {
    // Each record is looked up by the id of the node at that place, so the stored order is checked
    // against the tree. Child 0 must hold 1, child 1 holds 2 and child 2 holds 3.
    ASSERT_TRUE(folders.Locate("id", Variant(Data(parent->Child(i))->id), {}));
    EXPECT_EQ(folders.GetInteger("order"), static_cast<Integer>(i) + 1);
  }
  // The last of the three siblings, so the two commands are the other way round than for the
  // first.
  Choose(besideId);
  form.UpdateActions();
  EXPECT_TRUE(form.actMoveUp->Enabled());
  EXPECT_FALSE(form.actMoveDown->Enabled());

  // Deleting: refused with children, asked otherwise, cancelled keeps.
  form.actDelete->Execute();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].second,
            u"Any Folder that contains sub-items cannot be deleted. You must first delete the sub-items before "
            u"attempting to delete this Folder.");
  Choose(firstId);
  const WideString name = Focused()->Name;
  // Answers have to be in place before the command runs, since the dialog is answered inside
  // Execute. The second button is the one that does not delete.
  Dialogs.Answers = {mrSecondButton};
  form.actDelete->Execute();
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0].Text, name + u"\r\n\r\nAre you sure you want to delete this Noteboard? Once deleted, "
                                              u"you will not be able to retrieve it.");
  const std::vector<WideString> buttons = {u"&Delete Noteboard", u"Do &Not Delete", u"&Cancel"};
  EXPECT_EQ(Dialogs.Questions[0].Buttons, buttons);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders WHERE id = " + N(firstId) + u";"), 1);
  // Yes: every row of the noteboard goes, and the node above is focused.
  {
    // A new noteboard has no blocks or cell links. Rows are put in by hand, so that the zero
    // counts after the delete prove something.
    TPlixDBTable& recs = dm->Table("MindMapRecs");
    recs.Append();
    recs.SetInteger("MindMapId", firstId);
    recs.SetString("CellID", "b1");
    recs.Post();
    // The row's id is read after Post. The links below need it, because a block is linked by its
    // row id under type 20000.
    const Integer block = recs.GetInteger("id");
    TPlixDBTable& cells = dm->Table("CellLinks");
    cells.Append();
    cells.SetInteger("MindMapId", firstId);
    cells.Post();
    // One link from the block, one to the block and one from the noteboard itself, so that both
    // directions and both kinds of owner must be cleaned up.
    dm->AddLink(20000, block, 402, secondId);
    dm->AddLink(402, secondId, 20000, block);
    dm->AddLink(402, firstId, 402, secondId);
  }
  // Has to be asked before the delete, while the node is still there. After the move it is the
  // second noteboard, which now stands directly above.
  TVirtualNode* above = form.vstNoteboardTree->GetPreviousVisible(Node(firstId));
  Dialogs.Answers = {mrFirstButton};
  form.actDelete->Execute();
  for (const WideString& table : {u"MindMapProperties", u"MindMapRecs", u"CellLinks"})
    EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM " + table + u" WHERE MindMapId = " + N(firstId) + u";"), 0) << UTF8Encode(table);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders WHERE id = " + N(firstId) + u";"), 0);
  // Counts in the whole table, not just for this block. Any link of type 20000 that another test
  // left in the shared database would be counted too.
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Links WHERE FromIdType = 20000 OR ToIdType = 20000 OR FromId = " +
                   N(firstId) + u" OR ToId = " + N(firstId) + u";"),
            0);
  EXPECT_EQ(form.vstNoteboardTree->FocusedNode(), above);
  EXPECT_EQ(Node(firstId), nullptr);
}

// Tiles are made in a different order from the one they must appear in, and one child is of a type
// that gets no tile.
TEST_F(NoteboardFormTest, TheFolderPageShowsTilesInOrder) {
  TNoteboardForm& form = ShownForm();
  const Integer folder = AddFolder(Top(), 401, u"Tiles");
  const Integer b = AddFolder(folder, 402, u"Second");
  const Integer a = AddFolder(folder, 401, u"First");
  // Type 200 is neither a folder nor a noteboard of this section. The page must leave it out,
  // which is why three tiles are expected from four children.
  AddFolder(folder, 200, u"Other kind");
  const Integer big = AddFolder(folder, 402, u"Big font");
  // The column name is also an SQL keyword, so it must stay in quotes.
  Exec(u"UPDATE Folders SET \"order\" = 2 WHERE id = " + N(b) + u";");
  Exec(u"UPDATE Folders SET \"order\" = 1 WHERE id = " + N(a) + u";");
  // Size 500 must not reach the tile, which is checked below for size 8 like the others. The bold
  // flag of the same record is still taken over.
  Exec(u"UPDATE Folders SET \"order\" = 3, fldrusecustomfont = 1, fldrfontsize = 500, fldrfontname = '', "
       u"fldrfontbold = 1 WHERE id = " + N(big) + u";");
  // The orders and the font were changed by SQL behind the window's back, so the tree is built
  // after that and not before.
  form.BuildNavigatorTree();
  Choose(folder);
  ASSERT_TRUE(form.PanelFolder->Visible());
  TNoteboard& page = *form.mmfolder;
  ASSERT_EQ(page.BlockCount(), 3);
  EXPECT_EQ(page.Block(0)->TitleText, u"First");
  EXPECT_EQ(page.Block(1)->TitleText, u"Second");
  EXPECT_EQ(page.Block(2)->TitleText, u"Big font");
  for (Integer i = 0; i < 3; ++i) {
    // The border is packed into bytes, as the border cases of the next test show: the lowest 02 is
    // the width, 09 the style, which reads as Round Rect, and 01 the offset.
    EXPECT_EQ(static_cast<Cardinal>(page.Block(i)->BorderWidth), 0x64010902u);
    EXPECT_EQ(page.Block(i)->TitleFont->Name(), u"MS Shell Dlg 2");
    EXPECT_EQ(page.Block(i)->TitleFont->Size(), 8);
  }
  EXPECT_TRUE(page.Block(2)->TitleFont->Style().Contains(fsBold));
  // Block 0 is a folder and block 1 a noteboard; the two kinds differ in the shade behind the
  // title.
  EXPECT_EQ(page.Block(0)->TitleBackground, Color32(ThemeBtnFace));
  EXPECT_EQ(page.Block(1)->TitleBackground, Color32(ThemeBtnHighlight));
  EXPECT_EQ(page.Block(0)->CustomIconIndex, dm->GetFolderTypeImageIndex(401));
  ASSERT_TRUE(VclTest::GrabPng(&form, ShotFile("NoteboardForm_folder.png")));
  // An empty folder shows an empty page; a tile's double click selects it.
  page.FocusedBlock = page.Block(0);
  form.mmfolderDoubleClick();
  EXPECT_EQ(Focused()->id, a);
  // The tile led into the folder First, which has no children. The three tiles of the page before
  // must be gone.
  EXPECT_EQ(page.BlockCount(), 0);
}

// Sets block fields directly and then calls the refresh methods one by one, so each check tells
// which method fills which control.
TEST_F(NoteboardFormTest, PanelsAndTheCellsListFollowTheBoard) {
  TNoteboardForm& form = ShownForm();
  ShowNewBoard(u"Panels");
  ASSERT_TRUE(form.PanelNoteboard->Visible());
  TNoteboard& mm = *form.mm;
  // Without a block everything is off and the block id is -1.
  form.RefreshView();
  EXPECT_FALSE(form.plixEdit1->Enabled());
  EXPECT_FALSE(form.seCellTop->Enabled());
  EXPECT_FALSE(form.rbLine->Enabled());
  EXPECT_EQ(dm->DatabaseState.CurrentNoteboardCellDBId, -1);
  TmmObjectBase* b = AddBlock(u"beta", 40, 40);
  TmmObjectBase* a = AddBlock(u"Alpha", 260, 40);
  TmmObjectBase* c = AddBlock(u"gamma", 40, 220);
  // A row id set by hand, without storing the board. It serves the database links below, while
  // connectors between blocks use InternalId.
  b->id = 34;
  b->ShadowBlur = 10;
  b->ShadowIntensity = 99;
  b->BorderVisible = false;
  // The connectors make a chain: Alpha to beta, beta to gamma, and gamma to a block that does not
  // exist. The cells list and its images are checked against this chain further down.
  a->AddLink(b->InternalId);
  b->AddLink(c->InternalId);
  // A connector to a block that is gone shows no child.
  c->AddLink(9999);
  // Making blocks may leave some selected, so the selection is cleared first. CountSelected then
  // brings the count up to date, as the status text is read from it.
  mm.SelectAll(false);
  mm.FocusedBlock = b;
  mm.SetBlockSelected(b, true);
  mm.SetBlockSelected(c, true);
  mm.CountSelected();
  form.RefreshView();
  EXPECT_EQ(form.StatusBarCaptionItem->Caption(), u"Selected: 2   Total Cells: 3");
  EXPECT_EQ(dm->DatabaseState.CurrentNoteboardCellDBId, 34);
  // The gauge shows sharpness, the reverse of blur, so it does not carry the block's own 10. The
  // opacity gauge takes the intensity of 99 as it is.
  EXPECT_EQ(form.gbSharpness->Position(), 22);
  EXPECT_EQ(form.gbOpacity->Position(), 99);
  // A hidden border reads as None and turns its width and colour off, while the position boxes
  // stay usable.
  EXPECT_EQ(form.smBorderStyle->Caption(), u"None");
  EXPECT_FALSE(form.seCellBorderWidth->Enabled());
  EXPECT_FALSE(form.smCellBorderColor->Enabled());
  EXPECT_TRUE(form.seCellTop->Enabled());
  EXPECT_EQ(form.seCellTop->Value(), 40);
  EXPECT_EQ(form.plixEdit1->Text(), u"beta");
  EXPECT_EQ(form.RecordTabs->AdvTabs()->Items(2)->Caption(), u"&Related Links");
  // One link leaves block 34 and one arrives at it. Both count for the tab, hence the 2, and the
  // caption changes only with the next refresh.
  dm->AddLink(20000, 34, 402, Top());
  dm->AddLink(402, Top(), 20000, 34);
  form.RefreshView();
  EXPECT_EQ(form.RecordTabs->AdvTabs()->Items(2)->Caption(), u"&Related Links (2)");
  // Taken out again because the database is shared, and the delete test counts links of type 20000
  // in the whole table.
  Exec(u"DELETE FROM Links WHERE FromIdType = 20000 OR ToIdType = 20000;");
  // Border captions by style.
  struct TBorderCase {
    Integer Style;
    const char16_t* Caption;
  };
  for (const TBorderCase& k : {TBorderCase{0, u"Single Line"}, {3, u"Long Dashes"}, {9, u"Round Rect"},
                               {11, u"Diamond"}}) {
    b->BorderVisible = true;
    // Width in the lowest byte, style in the next, offset in the third. Style 3 gives 2 + 0x300 +
    // 0x50000 = 0x50302, which must read as Long Dashes with an offset of 5.
    b->BorderWidth = 2 | (k.Style << 8) | (5 << 16);
    form.UpdateBlockPanel();
    EXPECT_EQ(form.smBorderStyle->Caption(), k.Caption) << k.Style;
    EXPECT_EQ(form.smCellBorderOffset->Value(), 5);
    EXPECT_TRUE(form.seCellBorderWidth->Enabled());
  }
  // The connector panel.
  mm.CurrentLink = b->Links.front().get();
  mm.CurrentLink->StaticFromPos = false;
  mm.CurrentLink->StaticToPos = true;
  // A fixed end takes its caption from the position number, here 3 for Right. The start is not
  // fixed, so it reads Automatic whatever its number.
  mm.CurrentLink->iToPos = 3;
  mm.CurrentLink->ConnectorType = 4;
  form.UpdateConnectorPanel();
  EXPECT_EQ(form.smiStartAnchorPos->Caption(), u"Automatic");
  EXPECT_EQ(form.smiEndAnchorPos->Caption(), u"Right");
  EXPECT_TRUE(form.rbDart->Checked());
  EXPECT_TRUE(form.speLineWidth->Enabled());
  // The cells list: sorted by title without case, children per connector.
  form.RebuildCellsList();
  // The number before each title does not follow the sorting: beta was made first and keeps 0
  // although it is listed second.
  EXPECT_EQ(CellTexts(), (std::vector<WideString>{u"1: Alpha", u"0: beta", u"2: gamma"}));
  TVirtualNode* alpha = form.vstCells->RootNode()->Child(0);
  EXPECT_EQ(CellTexts(alpha), std::vector<WideString>{u"0: beta"});
  EXPECT_EQ(form.vstCells->RootNode()->Child(2)->ChildCount(), 0u);
  // The image depends on the block's connectors. Alpha only points to another, beta is pointed at
  // and points on, and gamma is pointed at while its own connector ends nowhere, so all three
  // differ.
  EXPECT_EQ(form.CellImage(alpha), 185);
  EXPECT_EQ(form.CellImage(form.vstCells->RootNode()->Child(1)), 184);
  EXPECT_EQ(form.CellImage(form.vstCells->RootNode()->Child(2)), 186);
  // A click on the header turns the order round, and the second click turns it back, so that the
  // first child is Alpha again for the next step.
  form.vstCellsHeaderClick(0);
  EXPECT_EQ(CellTexts(), (std::vector<WideString>{u"2: gamma", u"0: beta", u"1: Alpha"}));
  form.vstCellsHeaderClick(0);
  // A node's click focuses its block alone.
  form.vstCellsChange(form.vstCells->RootNode()->Child(0));
  EXPECT_EQ(mm.FocusedBlock, a);
  EXPECT_EQ(mm.SelectedCount(), 1);
  ASSERT_TRUE(VclTest::GrabPng(&form, ShotFile("NoteboardForm_board.png")));
  // Titles beyond ASCII sort as words do, not by their bytes.
  a->TitleText = u"Zeta";
  b->TitleText = u"\u00C9lan";
  c->TitleText = u"echo";
  form.RebuildCellsList();
  // By character codes the order would be Zeta, echo, Élan, since capital Z comes before small e
  // and É after both. Sorted as words, echo comes first and Zeta last.
  EXPECT_EQ(CellTexts(), (std::vector<WideString>{u"2: echo", u"0: \u00C9lan", u"1: Zeta"}));
}

// Part of this goes through real mouse and key input, part calls the window's handlers directly.
// The target block stays the same throughout, so each step has to leave it in place for the next.
TEST_F(NoteboardFormTest, BoardHandlersTitlesAndBodies) {
  TNoteboardForm& form = ShownForm();
  ShowNewBoard(u"Handlers");
  TNoteboard& mm = *form.mm;
  TmmObjectBase* target = AddBlock(u"Target", 300, 200);
  std::vector<TmmObjectBase*> others = {AddBlock(u"One", 20, 20), AddBlock(u"Two", 20, 140),
                                        AddBlock(u"Three", 20, 260)};
  mm.RefreshBoard();
  // A double click on the body starts no title edit; on the strip it does.
  VclTest::AdvanceClock(1000);
  // The target lies at 300, 200, so this click falls at 330, 260, inside the body. The later one
  // at 330, 208 hits the title strip.
  VclTest::DoubleClick(&mm, target->Left + 30, target->Top + 60);
  EXPECT_FALSE(form.IsTitleEditing);
  EXPECT_FALSE(form.edtInPlace->Visible());
  VclTest::AdvanceClock(1000);
  VclTest::DoubleClick(&mm, target->Left + 30, target->Top + 8);
  ASSERT_TRUE(form.IsTitleEditing);
  EXPECT_TRUE(form.edtInPlace->Visible());
  EXPECT_EQ(form.TitleEditBlock, target);
  EXPECT_EQ(form.edtInPlace->Text(), u"Target");
  // The edit is 8 narrower than the block, 152 for the width of 160.
  EXPECT_EQ(form.edtInPlace->Width(), target->Width - 8);
  // The title follows each key; Escape ends and keeps it.
  form.IsModified = false;
  form.edtInPlace->SetText(u"Tar");
  EXPECT_EQ(target->TitleText, u"Tar");
  EXPECT_TRUE(form.IsModified);
  VclTest::Key(form.edtInPlace, VK_ESCAPE);
  EXPECT_FALSE(form.edtInPlace->Visible());
  EXPECT_EQ(form.TitleEditBlock, nullptr);
  EXPECT_EQ(target->TitleText, u"Tar");
  for (const Word key : {Word(VK_RETURN), Word(VK_TAB)}) {
    // The command edits the title of the focused block, so the focus is set again for each key.
    mm.FocusedBlock = target;
    form.actEditCellTitleExecute();
    ASSERT_TRUE(form.edtInPlace->Visible()) << key;
    VclTest::Key(form.edtInPlace, key);
    EXPECT_FALSE(form.edtInPlace->Visible()) << key;
  }
  // Scrolling the block out of view ends the edit.
  mm.FocusedBlock = target;
  form.actEditCellTitleExecute();
  ASSERT_TRUE(form.edtInPlace->Visible());
  // The board stays at its start and the block in view, so this scroll event must leave the edit
  // open.
  mm.SetHorzPosition(0);
  form.mmOnScroll();
  EXPECT_TRUE(form.edtInPlace->Visible());
  mm.FocusedBlock = target;
  // The block is moved instead of the board: at -400 with a width of 160 it ends at -240, fully
  // left of the view. It is put back afterwards because the connectors need it.
  target->Left = -400;
  form.mmOnScroll();
  EXPECT_FALSE(form.edtInPlace->Visible());
  EXPECT_EQ(form.TitleEditBlock, nullptr);
  target->Left = 300;
  // Connect mode ending on the target with three others selected.
  mm.SelectAll(false);
  // The focused block is where the connectors end, and the other selected blocks are where they
  // start. The target is selected too, just as the three are.
  for (TmmObjectBase* o : others) mm.SetBlockSelected(o, true);
  mm.SetBlockSelected(target, true);
  mm.FocusedBlock = target;
  mm.CountSelected();
  form.mmPickingCell();
  for (TmmObjectBase* o : others) {
    ASSERT_EQ(o->Links.size(), 1u);
    EXPECT_EQ(o->Links[0]->LinkToId, target->InternalId);
    EXPECT_EQ(o->Links[0]->ConnectorType, 5);
  }
  // The connector made last becomes the current one, and the selection shrinks to a single block.
  // That is why the three have to be selected again below.
  EXPECT_EQ(mm.CurrentLink, others.back()->Links[0].get());
  EXPECT_EQ(mm.SelectedCount(), 1);
  for (TmmObjectBase* o : others) mm.SetBlockSelected(o, true);
  mm.CountSelected();
  // The same pairs a second time: each block must still have one connector, so an existing one is
  // not doubled.
  form.mmPickingCell();
  for (TmmObjectBase* o : others) EXPECT_EQ(o->Links.size(), 1u);
  // A body change marks the board, except while the panels are filled; a
  // body taking the focus focuses its block.
  TPlixRVE* body = TNoteboardStore::BodyEditorOf(*others[1]);
  ASSERT_NE(body, nullptr);
  // Both flags are cleared, the window's and the board's, since a body change has to set the two
  // of them.
  form.IsModified = mm.Modified = false;
  form.IsSyncingControls = true;
  form.DocModified();
  EXPECT_FALSE(form.IsModified);
  form.IsSyncingControls = false;
  form.DocModified();
  EXPECT_TRUE(form.IsModified && mm.Modified);
  // Nothing is selected before the call, so the selection seen below can only come from the body
  // taking the focus.
  mm.SelectAll(false);
  form.rveEnter(*body);
  EXPECT_EQ(mm.FocusedBlock, others[1]);
  EXPECT_TRUE(others[1]->Selected);
}

// Runs a table of drops first, each on a freshly cleared board, then single cases that need a
// scrolled board, raw picture bytes or a text control.
TEST_F(NoteboardFormTest, DropsOnTheBoardAndTheEdits) {
  TNoteboardForm& form = ShownForm();
  ShowNewBoard(u"Drops");
  TNoteboard& mm = *form.mm;
  // The extension is in capitals on purpose: the file must be known as a picture whatever the case
  // of its name.
  const std::string png = Picture("Picture.PNG", 12, 8);
  const std::string txt = *Folder / "notes.txt";
  std::ofstream(txt) << "x";
  struct TDropCase {
    const char* What;
    // Pairs of a MIME type and its bytes. File drops go into Files instead, and each case fills
    // just one of the two.
    std::vector<std::pair<AnsiString, std::string>> Formats;
    std::vector<WideString> Files;
    bool OnBlock;
    // Whether the drop is accepted, which does not say that the board changes: the long text is
    // accepted and leaves the board unmarked.
    bool Taken;
  };
  const WideString pngName = UTF8Decode(png);
  const std::vector<TDropCase> cases = {
      {"a PNG file on a block", {}, {pngName}, true, true},
      {"two files", {}, {pngName, pngName}, true, false},
      {"a text file", {}, {UTF8Decode(txt)}, true, false},
      {"a short text on a block", {{"text/plain", "Shopping"}}, {}, true, true},
      {"a long text on a block", {{"text/plain", std::string(90, 'x')}}, {}, true, true},
      {"a text on the canvas", {{"text/plain", "Fresh idea"}}, {}, false, true},
      {"a PNG file on the canvas", {}, {pngName}, false, true},
  };
  for (const TDropCase& k : cases) {
    SCOPED_TRACE(k.What);
    mm.ClearBoard();
    // Clearing the board drops the block of the case before, so every case makes its own and must
    // not keep the pointer beyond its turn.
    TmmObjectBase* b = AddBlock(u"Block", 100, 100);
    // Empties and hides the canvas picture too, so that a case cannot pass on a picture left by an
    // earlier one.
    if (mm.CanvasImage) mm.CanvasImage->SetSize(0, 0);
    mm.ShowCanvasImage = false;
    mm.RefreshBoard();
    form.IsModified = false;
    // The block covers 100 to 260 across and 100 to 200 down. The point 150, 150 is inside it, and
    // 500, 400 is on the bare canvas.
    const Integer x = k.OnBlock ? 150 : 500, y = k.OnBlock ? 150 : 400;
    EXPECT_EQ(VclTest::DropDataOn(&mm, x, y, k.Formats, k.Files), k.Taken);
    const std::string what = k.What;
    if (what == "a PNG file on a block") {
      ASSERT_TRUE(b->BackImage);
      EXPECT_EQ(b->BackImage->Width(), 12);
      EXPECT_TRUE(b->ShowBackImage);
      EXPECT_TRUE(form.IsModified);
    } else if (what == "a short text on a block") {
      EXPECT_EQ(b->TitleText, u"Shopping");
    } else if (what == "a long text on a block") {
      // Ninety characters are not taken as a title, and no new block is made for them either.
      EXPECT_EQ(b->TitleText, u"Block");
      EXPECT_EQ(mm.BlockCount(), 1);
      EXPECT_FALSE(form.IsModified);
    } else if (what == "a text on the canvas") {
      ASSERT_EQ(mm.BlockCount(), 2);
      // The dropped text makes a second block, with its left edge at the pointer and the text as
      // its title.
      EXPECT_EQ(mm.Block(1)->TitleText, u"Fresh idea");
      EXPECT_EQ(mm.Block(1)->Left, 500);
      EXPECT_TRUE(form.IsModified);
    } else if (what == "a PNG file on the canvas") {
      ASSERT_TRUE(mm.CanvasImage);
      EXPECT_EQ(mm.CanvasImage->Width(), 12);
      EXPECT_EQ(mm.CanvasImage->Height(), 8);
      EXPECT_TRUE(mm.ShowCanvasImage);
      // The block on the board must stay without a picture, since the pointer was beside it.
      EXPECT_FALSE(b->BackImage);
    } else {
      // Reached by the two refused cases, the pair of files and the text file; neither may change
      // anything.
      EXPECT_FALSE(b->BackImage);
      EXPECT_FALSE(form.IsModified);
    }
  }
  // On a scrolled board the block under the pointer takes the picture.
  mm.ClearBoard();
  TmmObjectBase* near = AddBlock(u"Near", 100, 100);
  TmmObjectBase* far = AddBlock(u"Far", 400, 300);
  // A block far out makes the board large enough to scroll. The two assertions below check that
  // the positions were really reached and not cut back.
  AddBlock(u"Extent", 1800, 1400);
  mm.RefreshBoard();
  mm.SetHorzPosition(300);
  mm.SetVertPosition(200);
  ASSERT_EQ(mm.HorzPosition(), 300);
  ASSERT_EQ(mm.VertPosition(), 200);
  // The pointer is at 150, 150 in the window, which on the board is 450, 350 and lies in Far.
  // Without the scroll offset the same point would hit Near.
  EXPECT_TRUE(VclTest::DropDataOn(&mm, 150, 150, {}, {pngName}));
  EXPECT_TRUE(far->BackImage);
  EXPECT_FALSE(near->BackImage);
  // A picture's data on a block.
  {
    TBitmap32 shot;
    shot.SetSize(5, 4);
    shot.Clear(0xFF00FF00);
    TMemoryStream bytes;
    shot.SaveToStream(bytes);
    std::string bmp(static_cast<std::size_t>(bytes.GetSize()), '\0');
    // Writing left the stream at its end, so it is set back before the bytes are read out.
    bytes.SetPosition(0);
    bytes.ReadBuffer(bmp.data(), static_cast<Int64>(bmp.size()));
    // Back at the start of the board, the same pointer position now means Near, which has no
    // picture yet.
    mm.SetHorzPosition(0);
    mm.SetVertPosition(0);
    EXPECT_TRUE(VclTest::DropDataOn(&mm, 150, 150, {{"image/bmp", bmp}}));
    ASSERT_TRUE(near->BackImage);
    EXPECT_EQ(near->BackImage->Width(), 5);
  }
  // An edit takes the text; a disabled one refuses it.
  form.DropComboTarget1->Register(form.plixEdit1);
  form.plixEdit1->SetEnabled(true);
  EXPECT_TRUE(VclTest::DropDataOn(form.plixEdit1, 5, 5, {{"text/plain", "Dropped"}}));
  EXPECT_EQ(form.plixEdit1->Text(), u"Dropped");
  form.plixEdit1->SetEnabled(false);
  EXPECT_FALSE(VclTest::DropDataOn(form.plixEdit1, 5, 5, {{"text/plain", "Again"}}));
  EXPECT_EQ(form.plixEdit1->Text(), u"Dropped");
  // A memo takes it at the caret the pointer placed.
  auto* memo = new TplixMemo(&form);
  memo->SetParent(form.PanelTab1);
  memo->SetAlign(alBottom);
  memo->SetHeight(60);
  memo->SetText(u"ab");
  form.DropComboTarget1->Register(memo);
  // The point 2, 4 is at the left edge, before the first letter. The caret goes there, so the X
  // comes in front; added at the end it would read abX.
  EXPECT_TRUE(VclTest::DropDataOn(memo, 2, 4, {{"text/plain", "X"}}));
  EXPECT_EQ(memo->Text(), u"Xab");
}

// Needs a stored block, since flags are read back from its row and links name it by its row id.
TEST_F(NoteboardFormTest, FlagsAndLinksOfABlock) {
  TNoteboardForm& form = ShownForm();
  const Integer board = ShowNewBoard(u"Flags");
  TNoteboard& mm = *form.mm;
  TmmObjectBase* b = AddBlock(u"Flagged", 50, 50);
  // Stored so that the block has a row id.
  form.MarkModified();
  // MarkModified comes first because saving does nothing on an unmarked board, and the block would
  // then have no id.
  form.SaveIfModified();
  ASSERT_GT(b->id, 0);
  mm.FocusedBlock = b;
  form.RefreshView();
  // The positions -5 and -4 put these two markers next to each other in the list. The first is set
  // to show on the home page, which adds a note to its caption, and the second is not.
  Exec(u"INSERT INTO FlagMarkers (Position, ShowOnHomePage, ImageIndex, Name) VALUES (-5, 1, 0, 'Red & Hot');");
  Exec(u"INSERT INTO FlagMarkers (Position, ShowOnHomePage, ImageIndex, Name) VALUES (-4, 0, 0, 'Plain');");
  // The menu is filled when it pops up, so the markers just inserted appear only after this call.
  form.TBXSubmenuItem31Popup();
  std::vector<WideString> captions;
  for (Integer i = 0; i < form.TBXSubmenuItem31->Count(); ++i)
    captions.push_back(form.TBXSubmenuItem31->Items(i)->Caption());
  EXPECT_NE(std::find(captions.begin(), captions.end(), u"Clear Flag Marker"), captions.end());
  // The markers in their order, after the clearing item.
  const auto red = std::find(captions.begin(), captions.end(), u"Red && Hot [On Home Page]");
  ASSERT_NE(red, captions.end());
  // Checked before the next item is read, so that a list ending at this marker fails the test
  // instead of reading past it.
  ASSERT_NE(red + 1, captions.end());
  EXPECT_EQ(*(red + 1), u"Plain");
  EXPECT_EQ(captions.back(), u"Cancel");
  // The button applies flag 1 at first.
  form.TBXSubmenuItem31->Click();
  EXPECT_EQ(b->FlagId, 1);
  EXPECT_EQ(b->FlagIndex, dm->GetFlagImageIndex(1));
  EXPECT_TRUE(form.IsModified);
  // Flag 0 clears the marker, and the image index goes to -1 with it.
  form.FlagMarkerClick(0);
  EXPECT_EQ(b->FlagId, 0);
  EXPECT_EQ(b->FlagIndex, -1);
  // Set again so that the save has a flag to write. The same 1 is checked once more after the
  // board is loaded through the link.
  form.FlagMarkerClick(1);
  form.SaveIfModified();
  EXPECT_EQ(Number(u"SELECT IconImageIndex AS N FROM MindMapRecs WHERE id = " + N(b->id) + u";"), 1);
  // A link to an item through the chooser.
  Chooser.Type = 402;
  Chooser.Id = board;
  form.UpdateActions();
  EXPECT_TRUE(form.actLinkToDatabaseItem->Enabled());
  form.actLinkToDatabaseItem->Execute();
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Links WHERE FromIdType = 20000 AND FromId = " + N(b->id) + u";"), 1);
  // The caption counts the new link without a RefreshView from the test, so the command itself
  // updates the tab.
  EXPECT_EQ(form.RecordTabs->AdvTabs()->Items(2)->Caption(), u"&Related Links (1)");
  // "noteboardblock://" focuses the block.
  AddBlock(u"Other", 300, 50);
  form.MarkModified();
  form.SaveIfModified();
  // Kept as a number because the board is left and loaded again below. From there on the block is
  // reached through the board and not through b.
  const Integer flagged = b->id;
  Choose(Top());
  // The link holds the board's id and then the block's row id. It starts from the top folder, so
  // it must change the folder before it can focus the block.
  ASSERT_TRUE(dm->ExecuteLinkURL("noteboardblock://" + IntToStr(board) + "/" + IntToStr(flagged), 1001));
  ASSERT_EQ(dm->DatabaseState.CurrentNoteboardId, board);
  ASSERT_EQ(form.mm->BlockCount(), 2);
  ASSERT_NE(form.mm->FocusedBlock, nullptr);
  EXPECT_EQ(form.mm->FocusedBlock->id, flagged);
  EXPECT_EQ(form.mm->SelectedCount(), 1);
  EXPECT_EQ(form.mm->FocusedBlock->FlagId, 1);
}

// Through the window's controls on a real database, across a close of the
// window and of the database.
TEST_F(NoteboardFormTest, ANoteboardAndItsBlockOutliveAReopen) {
  // Kept outside the inner scope, as the id is the one thing carried over from the first window to
  // the second.
  Integer board = -1;
  {
    TNoteboardForm& form = ShownForm();
    Choose(Top());
    form.actAddNoteboard->Execute();
    EndEdit();
    ASSERT_EQ(Focused()->FolderType, 402);
    board = Focused()->id;
    ASSERT_EQ(dm->DatabaseState.CurrentNoteboardId, board);
    TNoteboard& mm = *form.mm;
    // The canvas is empty, so the text makes a new block titled Groceries.
    ASSERT_TRUE(VclTest::DropDataOn(&mm, 120, 90, {{"text/plain", "Groceries"}}));
    ASSERT_EQ(mm.BlockCount(), 1);
    TmmObjectBase* b = mm.Block(0);
    mm.RefreshBoard();
    VclTest::AdvanceClock(1000);
    // The mouse works in window positions, so the scroll offset is taken off the block's place on
    // the board. Six down from its top edge is within the title strip.
    VclTest::DoubleClick(&mm, b->Left - mm.HorzPosition() + 30, b->Top - mm.VertPosition() + 6);
    ASSERT_TRUE(form.edtInPlace->Visible());
    // Emptied first so that the typed keys make up the whole title and are not mixed with
    // Groceries.
    form.edtInPlace->SetText(WideString());
    VclTest::TypeText(form.edtInPlace, u"Market");
    VclTest::Key(form.edtInPlace, VK_RETURN);
    EXPECT_EQ(b->TitleText, u"Market");
    TPlixRVE* body = TNoteboardStore::BodyEditorOf(*b);
    ASSERT_NE(body, nullptr);
    // The body must be visible before it can take the focus, and without the focus the typed text
    // would not reach it.
    b->BodyEditor->Show();
    body->SetFocus();
    VclTest::TypeText(body, u"milk");
    EXPECT_TRUE(form.IsModified || mm.Modified);
    // Another node: the board is saved on the way.
    Choose(Top());
    EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM MindMapRecs WHERE MindMapId = " + N(board) + u";"), 1);
    // The window is closed before its database, and the pointers taken from it above end with this
    // scope.
    CloseForm();
  }
  // A copy of the name, so that the reopening does not depend on what closing leaves in the
  // settings.
  const WideString file = dm->Settings.CurrentDatabaseFileName;
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(file));
  // A second window on the reopened database: whatever it shows must have come from the file.
  TNoteboardForm& again = ShownForm();
  Choose(board);
  ASSERT_EQ(again.mm->BlockCount(), 1);
  TmmObjectBase* b = again.mm->Block(0);
  EXPECT_EQ(b->TitleText, u"Market");
  TPlixRVE* body = TNoteboardStore::BodyEditorOf(*b);
  ASSERT_NE(body, nullptr);
  // Only searched for the typed word, so the test does not depend on how the stored body wraps its
  // text.
  EXPECT_NE(UTF8Encode(again.Store().GetBlockBody(*b)).find("milk"), std::string::npos);
  // Deleting the noteboard leaves none of its rows.
  Dialogs.Answers = {mrFirstButton};
  // Acts on the focused node, which is the board chosen above. The answer is the first button, the
  // one that deletes.
  again.actDeleteExecute();
  for (const WideString& table : {u"MindMapProperties", u"MindMapRecs", u"CellLinks"})
    EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM " + table + u" WHERE MindMapId = " + N(board) + u";"), 0) << UTF8Encode(table);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders WHERE id = " + N(board) + u";"), 0);
}

}  // namespace

// The built program: the noteboard command opens the section's tab with this
// window in it.
TEST(NoteboardFormProgram, TheNoteboardTabOfTheRunningProgramShowsTheWindow) {
  TTestFolder folder("noteboardprogram");
  const std::string picture = ShotFile("NoteboardForm_program.png");
  // A picture from an earlier run would satisfy the size check, so it is removed before the
  // program starts.
  fs::remove(picture);
  const TProgramRun run = RunProgramOnCommand(folder, "actGoToNoteboard", picture);
  // An empty folder in the result is reported with the name of the environment variable that has
  // to point to the program.
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  // The size is only a lower limit for a picture with something drawn on it; what it shows is not
  // compared.
  EXPECT_GT(fs::file_size(picture), 20000u) << run.Output;
}
