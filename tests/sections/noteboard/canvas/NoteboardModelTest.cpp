/*
 * Checks the board as a data model: its initial values, the list of blocks, numbering, selection,
 * connectors, layout and update lock. DefaultBlock and DefaultConnector act as templates, so a
 * test changes them first and then looks at what AddBlock or AddLink made of them. The board keeps
 * derived state beside the blocks, such as the selection count, the highest internal id and the
 * GeometryValid flag, and many tests check when this state follows a change and when it has to be
 * refreshed by a call. Removing a block or link hands its ownership to the caller.
 */
#include <cstdio>
#include <string>

#include "NoteboardFixture.h"
#include "platform/vcl/Graphics.h"

namespace {

using NoteboardModel = NoteboardTest;

TEST_F(NoteboardModel, NewBoardHasTheInitialValues) {
  TNoteboard& b = *Board;
  EXPECT_EQ(b.BlockCount(), 0);
  EXPECT_EQ(b.FocusedBlock, nullptr);
  EXPECT_EQ(b.HotBlock, nullptr);
  EXPECT_EQ(b.CurrentLink, nullptr);
  EXPECT_EQ(b.CurrentLinkOwner, nullptr);
  EXPECT_EQ(b.HotLink, nullptr);
  EXPECT_EQ(b.SelectedCount(), 0);
  EXPECT_EQ(b.CanvasColor, Color32(clWindow));
  EXPECT_EQ(b.DefaultCanvasColor, Color32(clWindow));
  EXPECT_TRUE(b.CanvasImage->Empty());
  EXPECT_EQ(b.CanvasImageMode, 0);
  EXPECT_TRUE(b.ShowCanvasImage);
  EXPECT_FALSE(b.ShowGrid);
  EXPECT_FALSE(b.SnapToGrid);
  EXPECT_EQ(b.GridSize, 5);
  EXPECT_EQ(b.SnapSize, 5);
  EXPECT_EQ(b.GridLineTint, 10);
  EXPECT_TRUE(b.AutoArrange);
  for (Integer m : {b.ArrangeMarginLeft, b.ArrangeMarginRight, b.ArrangeMarginTop, b.ArrangeMarginBottom,
                    b.ArrangeSpacingX, b.ArrangeSpacingY})
    EXPECT_EQ(m, 10);
  EXPECT_TRUE(b.CanMoveCells);
  EXPECT_TRUE(b.SizeHandleLeft && b.SizeHandleTop && b.SizeHandleRight && b.SizeHandleBottom);
  EXPECT_TRUE(b.ShowSizeHandles);
  EXPECT_FALSE(b.SizeAllBlocks || b.WidthSetsDefault || b.ConnectButtons || b.BodyEditors ||
               b.FullDrawWhileMoving || b.ConnectMode || b.Modified);
  // The shown board has painted once, which makes the cached geometry current.
  EXPECT_TRUE(b.GeometryValid);
  // A board without a parent has not been painted, so its flag is still false. The true value
  // above therefore comes from painting and not from the constructor.
  EXPECT_FALSE(TNoteboard(nullptr).GeometryValid);
  EXPECT_EQ(b.UpdateLock(), 0);
  EXPECT_EQ(b.InternalIdCounter(), 0);
  EXPECT_EQ(b.HorzBar()->Height(), 10);
  EXPECT_EQ(b.VertBar()->Width(), 10);
  EXPECT_EQ(b.HorzBar()->Parent(), &b);
  EXPECT_EQ(b.VertBar()->Parent(), &b);
  // The connector style is all zero until the owner sets it.
  const TmmCellLink& c = b.DefaultConnector;
  EXPECT_EQ(c.LineColor, 0u);
  // Adding the fields checks them in one go; a failure shows their total, not which of them was
  // set.
  EXPECT_EQ(c.LineWidth + c.ConnectorType + c.ToArrowHeadSize + c.FromArrowHeadType, 0);
  EXPECT_FALSE(c.StaticFromPos || c.StaticToPos);
}

TEST_F(NoteboardModel, DefaultBlockStyleHasTheInitialValues) {
  const TmmBlockDefaults& d = Board->DefaultBlock;
  EXPECT_EQ(d.TitleTextPattern, u"Note Block %5.5d");
  EXPECT_EQ(d.TitleFontName, u"Segoe UI");
  EXPECT_EQ(d.TitleFontColor, 0);
  EXPECT_EQ(d.TitleFontSize, 8);
  EXPECT_FALSE(d.TitleFontBold || d.TitleFontItalic || d.EditorFontBold || d.EditorFontItalic);
  EXPECT_TRUE(d.TitleVisible && d.TitleIconVisible);
  EXPECT_EQ(d.EditorFontName, u"Segoe UI");
  EXPECT_EQ(d.EditorFontColor, 0);
  EXPECT_EQ(d.EditorFontSize, 10);
  EXPECT_EQ(d.Width, 100);
  EXPECT_EQ(d.Height, 75);
  // Block colours are 32-bit values with the alpha in the top byte, so this one is opaque yellow.
  // The font colours are plain TColor values such as clRed, without alpha.
  EXPECT_EQ(d.TitleBackground, 0xFFFFFF00u);
  EXPECT_EQ(d.BodyBackground, 0xFFFFFFFFu);
  EXPECT_EQ(d.BorderColor, 0xFF000000u);
  EXPECT_EQ(d.BorderWidth, 2);
  EXPECT_TRUE(d.BorderVisible);
  EXPECT_FALSE(d.ShadowVisible);
  EXPECT_EQ(d.ShadowColor, 0xFF7F7F7Fu);
  EXPECT_EQ(d.ShadowOffsetX, 15);
  EXPECT_EQ(d.ShadowOffsetY, 15);
  EXPECT_EQ(d.ShadowBlur, 10);
  EXPECT_EQ(d.ShadowIntensity, 128);
}

TEST_F(NoteboardModel, BareBlockHasTheCreationValues) {
  // Creating a block directly takes a number from the board's counter but does not put the block
  // in the list. Several values differ from those of AddBlock, which makes the block visible and
  // sets CustomIconIndex to 0 instead of -1.
  TmmObjectBase b(Board);
  EXPECT_EQ(b.InternalId, 1);
  EXPECT_FALSE(b.Selected || b.Moving || b.Locked || b.Visible || b.FooterVisible || b.ShowBackImage ||
               b.ShadowVisible || b.ShadowCacheValid);
  EXPECT_TRUE(b.DescriptionVisible && b.TitleVisible && b.TitleIconVisible && b.FlagIconVisible);
  EXPECT_EQ(b.id, -1);
  // 36 characters is a GUID with its four hyphens and without braces.
  EXPECT_EQ(b.CellID.size(), 36u);
  EXPECT_EQ(b.BodyBackgroundAlpha, 0);
  EXPECT_EQ(b.FlagIndex, -1);
  EXPECT_EQ(b.CustomIconIndex, -1);
  EXPECT_EQ(b.FooterFont->Name(), u"Tahoma");
  EXPECT_EQ(b.FooterFont->Size(), 8);
  EXPECT_EQ(b.DescriptionFont->Name(), u"Tahoma");
  EXPECT_EQ(b.DescriptionFont->Size(), 8);
  EXPECT_EQ(b.BackImageStyle, 0);
  EXPECT_EQ(b.MinWidth, 20);
  EXPECT_EQ(b.MinHeight, 20);
  EXPECT_EQ(b.GroupIndex, 0);
  EXPECT_EQ(b.ShadowOffsetX, 15);
  EXPECT_EQ(b.ShadowOffsetY, 15);
  EXPECT_EQ(b.ShadowIntensity, 128);
  EXPECT_EQ(b.ShadowColor, 0xFF7F7F7Fu);
  EXPECT_EQ(b.ShadowBlur, 10);
  EXPECT_EQ(b.TitleHeight, 0);
  EXPECT_TRUE(b.Links.empty());
  EXPECT_EQ(b.BodyEditor, nullptr);
  EXPECT_EQ(b.Board, Board);
  // A block without a board has no handle settings to consult, and the hit test reports outside
  // for it just as for a null block.
  TmmObjectBase loose;
  EXPECT_EQ(loose.Board, nullptr);
  EXPECT_EQ(BlockHitTest(&loose, 0, 0), htOutside);
  EXPECT_EQ(BlockHitTest(nullptr, 0, 0), htOutside);
}

TEST_F(NoteboardModel, AddBlockCopiesTheDefaultStyle) {
  Board->DefaultBlock.TitleFontBold = true;
  Board->DefaultBlock.TitleFontColor = clRed;
  Board->DefaultBlock.TitleFontName = u"Tahoma";
  Board->DefaultBlock.TitleFontSize = 11;
  // The value packs two numbers, with the border's offset in the high word, here 3. It has to
  // arrive in the block whole.
  Board->DefaultBlock.BorderWidth = 0x00030105;
  Board->DefaultBlock.ShadowVisible = true;
  Board->DefaultBlock.ShadowBlur = 4;
  Board->DefaultBlock.Width = 140;
  Board->DefaultBlock.TitleIconVisible = false;
  TmmObjectBase* b = Board->AddBlock(30, 40);
  // AutoArrange is still on in this test, yet the position passed in is kept: adding a block does
  // not lay out the board by itself.
  EXPECT_EQ(b->Left, 30);
  EXPECT_EQ(b->Top, 40);
  EXPECT_EQ(b->Width, 140);
  // Height was left alone above, so it shows the initial default of 75 beside the changed width.
  EXPECT_EQ(b->Height, 75);
  EXPECT_EQ(b->TitleFont->Name(), u"Tahoma");
  EXPECT_EQ(b->TitleFont->Size(), 11);
  EXPECT_EQ(b->TitleFont->Color(), clRed);
  EXPECT_TRUE(b->TitleFont->Style().Contains(fsBold));
  EXPECT_FALSE(b->TitleFont->Style().Contains(fsItalic));
  EXPECT_EQ(b->FooterBackground, 0xFFBFBFBFu);
  EXPECT_EQ(b->TitleBackground, 0xFFFFFF00u);
  EXPECT_EQ(b->BodyBackground, 0xFFFFFFFFu);
  EXPECT_EQ(b->BorderWidth, 0x00030105);
  EXPECT_TRUE(b->BorderVisible);
  EXPECT_TRUE(b->ShadowVisible);
  EXPECT_EQ(b->ShadowBlur, 4);
  EXPECT_EQ(b->CustomIconIndex, 0);
  EXPECT_FALSE(b->TitleIconVisible);
  EXPECT_TRUE(b->Visible);
  EXPECT_TRUE(b->DescriptionText.empty() && b->CommentsText.empty());
  EXPECT_EQ(Board->Block(0), b);
}

TEST_F(NoteboardModel, TitlesCountTheBlocks) {
  // The number in the title is the block count including the new block, padded to five digits by
  // the pattern.
  for (Integer i = 1; i <= 10; ++i) Board->AddBlock(0, 0);
  EXPECT_EQ(Board->Block(0)->TitleText, u"Note Block 00001");
  EXPECT_EQ(Board->Block(9)->TitleText, u"Note Block 00010");
  Board->DefaultBlock.TitleTextPattern = u"Card %s %d";  // a pattern that does not take one number
  // A pattern that cannot be filled gives an empty title and still adds the block, whereas one
  // without any placeholder is used as it stands.
  EXPECT_TRUE(Board->AddBlock(0, 0)->TitleText.empty());
  Board->DefaultBlock.TitleTextPattern = u"Card";
  EXPECT_EQ(Board->AddBlock(0, 0)->TitleText, u"Card");
}

TEST_F(NoteboardModel, AddBlockCentresAndSnaps) {
  struct Case {
    bool Snap;
    Integer X, Y, Scroll, Left, Top;
  };
  Board->AutoArrange = false;
  for (Integer i = 0; i < 20; ++i) Board->AddBlock(i * 90, i * 80);  // room to scroll
  Board->RefreshBoard();
  // A coordinate of -1 asks for the centre of the view: (500 - 100) / 2 = 200 and (400 - 75) / 2 =
  // 162, the half dropped. The row scrolled by 300 expects the same result, so the scroll position
  // is not added. Snapping comes after centring and turns 162 into 160.
  for (const Case& c : {Case{false, -1, -1, 0, 200, 162}, Case{false, -1, -1, 300, 200, 162},
                        Case{true, 12, 13, 0, 10, 15}, Case{true, -1, -1, 0, 200, 160},
                        Case{false, 12, 13, 0, 12, 13}}) {
    Board->SnapToGrid = c.Snap;
    Board->SetHorzPosition(c.Scroll);
    Board->SetVertPosition(c.Scroll);
    // Without this check a scroll that was cut short would let the row for 300 pass without
    // testing anything.
    EXPECT_EQ(Board->VertPosition(), c.Scroll);
    TmmObjectBase* b = Board->AddBlock(c.X, c.Y);
    EXPECT_EQ(b->Left, c.Left) << c.X << " snap " << c.Snap;
    EXPECT_EQ(b->Top, c.Top) << c.Y << " snap " << c.Snap;
  }
}

TEST_F(NoteboardModel, AddTextBlockFindsItsTitle) {
  struct Case {
    WideString Text;
    bool HasTitle;
    WideString Title;
    WideString Body;
  };
  const WideString forty(40, u'x');
  const WideString longLine = u"only one line that is rather longer than thirty characters";
  // The first row skips a line of 40 characters and takes the short one after it, which then
  // leaves the body. A single line becomes the title whatever its length. An empty line does not
  // qualify, so the third row finds none and keeps the whole text. Bare line feeds split lines
  // too, and every body line is written back with a carriage return and line feed.
  const Case cases[] = {
      {forty + u"\r\nshort\r\nlast", true, u"short", forty + u"\r\nlast\r\n"},
      {longLine, true, longLine, u""},
      {forty + u"\r\n\r\n" + forty, false, u"", forty + u"\r\n\r\n" + forty + u"\r\n"},
      {u"first\nsecond\nthird", true, u"first", u"second\r\nthird\r\n"},
  };
  Board->AutoArrange = false;
  TmmObjectBase* other = Board->AddBlock(0, 0);
  for (const Case& c : cases) {
    // Another block is selected before each call, to show that the new one takes over the
    // selection instead of joining it.
    Board->SetBlockSelected(other, true);
    Board->AddTextBlock(33, 44, c.Text);
    TmmObjectBase* b = Board->Block(Board->BlockCount() - 1);
    // Without a title the block is named after the block count including itself, so the third row,
    // run with four blocks on the board, expects \"Cell 4\". Building the digit this way works up
    // to nine blocks.
    const WideString title =
        c.HasTitle ? c.Title : u"Cell " + WideString(1, static_cast<char16_t>(u'0' + Board->BlockCount()));
    EXPECT_EQ(b->TitleText, title);
    EXPECT_EQ(b->DescriptionText, c.Body);
    EXPECT_EQ(b->Left, 33);
    EXPECT_EQ(b->Top, 44);
    EXPECT_EQ(Board->FocusedBlock, b);
    EXPECT_TRUE(b->Selected);
    EXPECT_FALSE(other->Selected);
    EXPECT_EQ(Board->SelectedCount(), 1);
  }
  const Integer count = Board->BlockCount();
  Board->AddTextBlock(0, 0, u"");
  EXPECT_EQ(Board->BlockCount(), count);
}

TEST_F(NoteboardModel, ClearBoardResetsBlocksCanvasAndCounter) {
  Board->AutoArrange = false;
  TmmObjectBase* a = Board->AddBlock(0, 0);
  Board->AddBlock(200, 0)->AddLink(a->InternalId);
  // Everything that clearing has to reset is first moved away from its cleared value, so that no
  // check passes by accident.
  Board->FocusedBlock = Board->HotBlock = a;
  Board->SelectAll(true);
  Board->CanvasImage->SetSize(8, 8);
  Board->CanvasColor = 0xFF123456;
  Board->DefaultCanvasColor = 0xFF654321;
  Board->CanvasImageMode = 3;
  Board->GeometryValid = true;
  Board->ClearBoard();
  EXPECT_EQ(Board->BlockCount(), 0);
  EXPECT_EQ(Board->FocusedBlock, nullptr);
  EXPECT_EQ(Board->HotBlock, nullptr);
  EXPECT_EQ(Board->SelectedCount(), 0);
  EXPECT_TRUE(Board->CanvasImage->Empty());
  // The colour goes back to DefaultCanvasColor, which a test or owner can change, and not to the
  // initial window colour.
  EXPECT_EQ(Board->CanvasColor, 0xFF654321u);
  EXPECT_EQ(Board->CanvasImageMode, 0);
  // This differs from a new board, where ShowCanvasImage starts out true.
  EXPECT_FALSE(Board->ShowCanvasImage);
  EXPECT_FALSE(Board->GeometryValid);
  // The counter starts again as well, so ids are unique among the blocks on the board but not
  // across a clear.
  EXPECT_EQ(Board->AddBlock(0, 0)->InternalId, 1);
}

// Each board numbers its own blocks, and blocks numbered from elsewhere
// raise the counter so that no number is handed out twice.
TEST_F(NoteboardModel, InternalIdsArePerBoardAndStayUnique) {
  Board->AutoArrange = false;
  Board->AddBlock(0, 0);
  Board->AddBlock(0, 0);
  TNoteboard cards(Form.get());
  EXPECT_EQ(cards.AddBlock(0, 0)->InternalId, 1);
  // Clearing the second board resets its own counter; the first one carries on with 3.
  cards.ClearBoard();
  EXPECT_EQ(Board->AddBlock(0, 0)->InternalId, 3);
  Board->Block(0)->InternalId = 40;  // as loading sets them
  // Setting InternalId directly does not touch the counter, which would go on from 3 and reach 40
  // a second time. The update raises it to the highest number in use, so the next block gets 41.
  Board->UpdateInternalIdCounter();
  EXPECT_EQ(Board->AddBlock(0, 0)->InternalId, 41);
  std::vector<Integer> ids;
  for (const auto& b : Board->Blocks()) ids.push_back(b->InternalId);
  // Sorting puts equal ids next to each other, where adjacent_find would see them.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST_F(NoteboardModel, ArrangeInRowsWrapsAtTheLimit) {
  Board->SetBounds(0, 0, 300, 400);
  for (Integer i = 0; i < 4; ++i) Board->AddBlock(0, 0);
  // The taller block sets the height of its row: the second row starts at 10 + 90 + 10 = 110 for
  // both of its blocks.
  Board->Block(1)->Height = 90;
  // Set by hand so that the check after the layout can see it being dropped; moved blocks make the
  // connectors' ends stale.
  Board->GeometryValid = true;
  Board->ArrangeInRows();
  const TPoint expected[] = {{10, 10}, {120, 10}, {10, 110}, {120, 110}};
  for (Integer i = 0; i < 4; ++i) {
    EXPECT_EQ(Board->Block(i)->Left, expected[i].X) << i;
    EXPECT_EQ(Board->Block(i)->Top, expected[i].Y) << i;
  }
  EXPECT_FALSE(Board->GeometryValid);
  // A block wider than the row stays alone at the left margin.
  Board->Block(0)->Width = 500;
  Board->ArrangeInRows();
  EXPECT_EQ(Board->Block(0)->Left, 10);
  EXPECT_EQ(Board->Block(1)->Left, 10);
  // The wide block has the usual height of 75, so the next row begins at 10 + 75 + 10 = 95.
  EXPECT_EQ(Board->Block(1)->Top, 95);
}

TEST_F(NoteboardModel, SnapPointRoundsHalvesToEven) {
  struct Case {
    Integer Step, In, Out;
  };
  // Halves go to the even multiple: 25 / 10 = 2.5 becomes 2 and gives 20, while 3.5 becomes 4 and
  // gives 40. Other values go to the nearest multiple, as 13 / 5 = 2.6 does to 15.
  for (const Case& c : {Case{10, 25, 20}, Case{10, 35, 40}, Case{10, -25, -20}, Case{10, 24, 20}, Case{10, 26, 30},
                        Case{5, 12, 10}, Case{5, 13, 15}, Case{10, 0, 0}, Case{1, 7, 7}}) {
    // SnapPoint changes its arguments in place, so every row works on fresh copies and checks both
    // coordinates.
    Integer a = c.In, b = c.In;
    Board->SnapPoint(c.Step, a, b);
    EXPECT_EQ(a, c.Out) << c.Step << " " << c.In;
    EXPECT_EQ(b, c.Out);
  }
}

TEST_F(NoteboardModel, ListOrderOperations) {
  Board->AutoArrange = false;
  TmmObjectBase* a = Board->AddBlock(0, 0);
  TmmObjectBase* b = Board->AddBlock(0, 0);
  TmmObjectBase* c = Board->AddBlock(0, 0);
  Board->BringToFront();  // no focused block: nothing
  EXPECT_EQ(Board->IndexOfBlock(a), 0);
  Board->FocusedBlock = a;
  // The end of the list is the front. With a moved there the order is b, c, a, and sending c to
  // the back makes it c, b, a.
  Board->BringToFront();
  EXPECT_EQ(Board->IndexOfBlock(a), 2);
  EXPECT_EQ(Board->IndexOfBlock(b), 0);
  Board->FocusedBlock = c;
  Board->SendToBack();
  EXPECT_EQ(Board->IndexOfBlock(c), 0);
  // Indexes beyond either end are limited to the last and the first position.
  Board->MoveBlockToIndex(c, 99);
  EXPECT_EQ(Board->IndexOfBlock(c), 2);
  Board->MoveBlockToIndex(c, -5);
  EXPECT_EQ(Board->IndexOfBlock(c), 0);
  EXPECT_EQ(Board->IndexOfBlock(nullptr), -1);
  // The block knows this board but is not in its list, so looking it up gives -1 and moving it
  // changes nothing.
  TmmObjectBase stranger(Board);
  EXPECT_EQ(Board->IndexOfBlock(&stranger), -1);
  Board->MoveBlockToIndex(&stranger, 0);
  EXPECT_EQ(Board->BlockCount(), 3);
  // The order is c, b, a at this point, so c is the first of the two blocks that share the number.
  b->InternalId = 7;
  c->InternalId = 7;
  EXPECT_EQ(Board->IndexOfInternalId(7), 0);  // the first match
  EXPECT_EQ(Board->FindBlockByInternalId(7), c);
  EXPECT_EQ(Board->FindBlockByInternalId(99), nullptr);
  EXPECT_EQ(Board->IndexOfInternalId(99), -1);
}

TEST_F(NoteboardModel, SelectionCountFollowsTheFlags) {
  Board->AutoArrange = false;
  TmmObjectBase* a = Board->AddBlock(0, 0);
  TmmObjectBase* b = Board->AddBlock(0, 0);
  Board->SelectAll(true);
  EXPECT_EQ(Board->SelectedCount(), 2);
  // The count is adjusted when a flag really changes. Counting every call would give 3 here.
  Board->SetBlockSelected(a, true);  // no change: no count change
  EXPECT_EQ(Board->SelectedCount(), 2);
  Board->SetBlockSelected(a, false);
  EXPECT_EQ(Board->SelectedCount(), 1);
  Board->SetBlockSelected(nullptr, true);
  EXPECT_EQ(Board->SelectedCount(), 1);
  b->Selected = false;  // behind the board's back
  // Writing the flag directly leaves the stored count at 1 until CountSelected goes through the
  // blocks again.
  Board->CountSelected();
  EXPECT_EQ(Board->SelectedCount(), 0);
  // The comma expression selects the block first, so that removing it has to lower the count from
  // 1 to 0. Holding the result keeps the block alive, which lets the second RemoveBlock below be
  // called with a valid pointer.
  std::unique_ptr<TmmObjectBase> gone = (Board->SetBlockSelected(a, true), Board->RemoveBlock(a));
  EXPECT_EQ(Board->SelectedCount(), 0);
  EXPECT_EQ(Board->RemoveBlock(a), nullptr);
}

TEST_F(NoteboardModel, LinksAreOnePerTarget) {
  Board->DefaultConnector.LineColor = 0xFF00FF00;
  Board->DefaultConnector.LineWidth = 3;
  Board->DefaultConnector.LinkType = 9;
  Board->AutoArrange = false;
  TmmObjectBase* a = Board->AddBlock(0, 0);
  // No block has the id 5; AddLink does not look for its target. The new link takes its style from
  // DefaultConnector except for LinkType, which starts at 0 although the default holds 9.
  TmmCellLink* l = a->AddLink(5);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->LinkToId, 5);
  EXPECT_EQ(l->LinkType, 0);
  EXPECT_EQ(l->LineColor, 0xFF00FF00u);
  EXPECT_EQ(l->LineWidth, 3);
  EXPECT_EQ(a->AddLink(5), nullptr);
  EXPECT_EQ(a->Links.size(), 1u);
  EXPECT_TRUE(a->HasLinkTo(5));
  EXPECT_FALSE(a->HasLinkTo(6));
  Board->CurrentLink = l;
  Board->CurrentLinkOwner = a;
  // Removing the link also clears the board's CurrentLink, which would otherwise point to a link
  // the board no longer has.
  std::unique_ptr<TmmCellLink> taken = a->RemoveLink(l);
  EXPECT_EQ(taken.get(), l);
  EXPECT_TRUE(a->Links.empty());
  EXPECT_EQ(Board->CurrentLink, nullptr);
  EXPECT_EQ(a->RemoveLink(l), nullptr);
}

// The connector's hit test measures to its cached segment.
TEST_F(NoteboardModel, LinkHitTestMeasuresToTheSegment) {
  TmmCellLink l;
  l.FromPoint = {100, 100};
  l.ToPoint = {300, 100};
  struct Case {
    Integer X, Y;
    bool Hit;
  };
  // The distance has to be below 25, so 24 hits and 25 misses. Past the ends it is measured to the
  // end point: (320, 110) is about 22.4 away from (300, 100) and hits, while (318, 118) is about
  // 25.5 away and misses, though it is within 25 in each direction.
  for (const Case& c : {Case{200, 120, true}, Case{200, 125, false}, Case{200, 76, true}, Case{200, 75, false},
                        Case{80, 100, true}, Case{75, 100, false}, Case{320, 110, true}, Case{318, 118, false}}) {
    EXPECT_EQ(LinkHitTest(l, c.X, c.Y), c.Hit) << c.X << "," << c.Y;
  }
  l.ToPoint = l.FromPoint;  // a segment of length 0 measures to its point
  // The distances are about 14.1 here and 28.3 in the next check.
  EXPECT_TRUE(LinkHitTest(l, 110, 110));
  EXPECT_FALSE(LinkHitTest(l, 120, 120));
}

// The GUID text is read by an independent parser.
TEST_F(NoteboardModel, NewCellIdIsAGuidText) {
  const AnsiString id = NewCellID();
  ASSERT_EQ(id.size(), 36u);
  EXPECT_NE(id, NewCellID());
  // Python's parser accepts braces and text without hyphens, so the length and the braces are
  // checked here separately.
  EXPECT_EQ(id.find_first_of("{}"), AnsiString::npos);
  const std::string command = "python3 -c \"import uuid,sys; uuid.UUID(sys.argv[1])\" " + id;
  EXPECT_EQ(std::system(command.c_str()), 0) << id;
  // Shows that the parser does report a bad text through its exit code; otherwise the check above
  // would prove little. Both calls need python3 on the path.
  EXPECT_NE(std::system("python3 -c \"import uuid,sys; uuid.UUID(sys.argv[1])\" not-a-guid 2>/dev/null"), 0);
}

TEST_F(NoteboardModel, UpdateLockNests) {
  // An EndUpdate without a BeginUpdate leaves the lock at 0. If it went to -1, the next
  // BeginUpdate would not lock anything.
  Board->EndUpdate();
  EXPECT_EQ(Board->UpdateLock(), 0);
  Board->BeginUpdate();
  Board->BeginUpdate();
  EXPECT_EQ(Board->UpdateLock(), 2);
  Board->EndUpdate();
  EXPECT_EQ(Board->UpdateLock(), 1);
  Board->AutoArrange = false;
  Board->AddBlock(0, 1000);
  Board->EndUpdate();  // reaching 0 refreshes: the extent follows the block
  EXPECT_EQ(Board->UpdateLock(), 0);
  // The last 100 is the room added below the content, the same 100 that an empty board reports
  // after a refresh.
  EXPECT_EQ(Board->ExtentHeight(), 1000 + 1075 + 100);  // abs(top) + bottom
}

TEST_F(NoteboardModel, BodyEditorsComeFromTheFactory) {
  std::vector<FakeBodyEditor*> made;
  // The editors belong to their blocks; the raw pointers in this list serve to inspect them and to
  // count how many were made.
  Board->BodyEditorFactory = [&made](TNoteboard&) {
    auto e = std::make_unique<FakeBodyEditor>();
    made.push_back(e.get());
    return std::unique_ptr<TmmBodyEditor>(std::move(e));
  };
  Board->AutoArrange = false;
  // A factory alone is not enough: while BodyEditors is off, the block gets no editor.
  EXPECT_EQ(Board->AddBlock(0, 0)->BodyEditor, nullptr);  // BodyEditors off
  Board->BodyEditors = true;
  Board->DefaultBlock.EditorFontName = u"Tahoma";
  Board->DefaultBlock.EditorFontSize = 12;
  Board->DefaultBlock.EditorFontColor = clBlue;
  Board->DefaultBlock.BodyBackground = 0xFF102030;
  TmmObjectBase* b = Board->AddBlock(0, 0);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(b->BodyEditor.get(), made[0]);
  // The editor is created together with its block but stays hidden; it is shown by a press on the
  // block.
  EXPECT_FALSE(made[0]->Visible());
  EXPECT_EQ(made[0]->Margins, 2);
  EXPECT_EQ(made[0]->FontName, u"Tahoma");
  EXPECT_EQ(made[0]->FontSize, 12);
  EXPECT_EQ(made[0]->FontColor, clBlue);
  EXPECT_EQ(made[0]->Color(), 0xFF102030u);
  // With the switch on and no factory, adding a block still works and simply leaves it without an
  // editor.
  Board->BodyEditorFactory = nullptr;
  EXPECT_EQ(Board->AddBlock(0, 0)->BodyEditor, nullptr);
}

}  // namespace
