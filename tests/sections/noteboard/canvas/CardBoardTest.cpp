#include "NoteboardFixture.h"

namespace {

// A board set up as the card views of other sections set theirs up: rows
// of cards that only the right edge sizes, all together.
class CardBoard : public NoteboardTest {
protected:
  void SetUp() override {
    NoteboardTest::SetUp();
    Board->AutoArrange = true;
    Board->FullDrawWhileMoving = true;
    Board->WidthSetsDefault = true;
    Board->SizeAllBlocks = true;
    Board->ShowSizeHandles = false;
    Board->CanMoveCells = false;
    Board->SizeHandleLeft = Board->SizeHandleTop = Board->SizeHandleBottom = false;
    Board->SizeHandleRight = true;
    Board->ArrangeMarginLeft = Board->ArrangeMarginTop = 12;
    Board->ArrangeSpacingX = Board->ArrangeSpacingY = 8;
    Board->DefaultBlock.Width = 140;
    Board->DefaultBlock.Height = 90;
    const char16_t* titles[] = {u"Quarterly figures", u"Sales by region", u"Open invoices", u"Stock levels",
                                u"Hours per project", u"Payments due"};
    Integer record = 500;
    for (const char16_t* t : titles) {
      TmmObjectBase* card = Board->AddBlock(-1, -1);
      card->InternalId = record++;
      card->TitleText = t;
      card->DescriptionText = u"Report over the records of the section, with its columns and conditions.";
    }
    Board->ArrangeInRows();
    Board->RefreshBoard();
  }
};

TEST_F(CardBoard, RightEdgeDragSizesEveryCardAndRearranges) {
  ASSERT_EQ(Board->Block(0)->Left, 12);
  ASSERT_EQ(Board->Block(1)->Left, 160);
  ASSERT_EQ(Board->Block(3)->Top, 110);  // three in a row: 12 + 3 x 148 - 8 fits 500 - 24
  // The right edge of the first card, dragged 30 to the right.
  Drag({153, 50}, {183, 50});
  for (const auto& card : Board->Blocks()) EXPECT_EQ(card->Width, 170);
  EXPECT_EQ(Board->DefaultBlock.Width, 170);
  EXPECT_EQ(Board->Block(1)->Left, 190);
  EXPECT_EQ(Board->Block(2)->Left, 12);  // two in a row now
  EXPECT_EQ(Board->Block(2)->Top, 110);
  EXPECT_EQ(Board->FindBlockByInternalId(503), Board->Block(3));
  // New cards take the width.
  EXPECT_EQ(Board->AddBlock(-1, -1)->Width, 170);
  // No other edge sizes, and cards do not move.
  Drag({80, 11}, {80, 40});
  EXPECT_EQ(Board->Block(0)->Height, 90);
  Drag({80, 60}, {300, 300});
  EXPECT_EQ(Board->Block(0)->Left, 12);
  EXPECT_EQ(Board->Block(0)->Top, 12);
}

TEST_F(CardBoard, DoubleClickReachesTheOwnerWithTheCardFocused) {
  TmmObjectBase* card = Board->Block(4);
  Board->OnDoubleClick = [this, card](TObject*) {
    EXPECT_EQ(Board->FocusedBlock, card);
    Log.push_back("double");
  };
  Pause();
  VclTest::DoubleClick(Board, card->Left + 30, card->Top + 40);
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "double"), 1);
  EXPECT_EQ(Board->FocusedBlock, card);
  EXPECT_EQ(Board->SelectedCount(), 1);
}

TEST_F(CardBoard, Screenshot) {
  Board->SetBlockSelected(Board->Block(1), true);
  Board->FocusedBlock = Board->Block(1);
  Board->HotBlock = Board->Block(4);
  VclTest::RunPostedMessages();
  const std::filesystem::path file = ShotFolder() / "card-board.png";
  ASSERT_TRUE(VclTest::GrabPng(Board, file.string()));
  EXPECT_GT(std::filesystem::file_size(file), 1000u);
}

}  // namespace
