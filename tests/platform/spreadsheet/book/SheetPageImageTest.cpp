// The page image the print preview takes: a hidden sheet control that read
// a workbook stream, with scroll bars, grid, headers and caption bar off and
// sized to the data area's column widths and row heights, paints itself at
// (0, 0) into a bitmap of its own size, showing the cells only. And the
// screenshots of the control.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "SheetFixture.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"

namespace {

class SheetPageImage : public SheetTest_ {
protected:
  // A page with styles, widths, a merged title and numbers with a total.
  void MakeBudget() {
    TcxSSWorkbook& b = Sheet->Book();
    b.SetCellText(0, 0, 0, u"Household budget 2026");
    b.MergeCells(0, R("A1:D1"));
    b.ChangeStyle(0, R("A1"), [](TcxSSCellStyle& s) {
      s.Bold = true;
      s.FontSize = 12;
      s.HorzAlign = TcxSSHorzAlign::Center;
      s.FillColor = 41;
    });
    const char16_t* items[] = {u"Rent", u"Food", u"Travel", u"Books"};
    const char16_t* amounts[] = {u"950", u"420.5", u"180", u"35.25"};
    b.SetCellText(0, 1, 0, u"Item");
    b.SetCellText(0, 1, 1, u"Amount");
    b.SetCellText(0, 1, 2, u"Share");
    b.SetCellText(0, 1, 3, u"Paid");
    b.ChangeStyle(0, R("A2:D2"), [](TcxSSCellStyle& s) {
      s.Bold = true;
      s.FillColor = 22;
    });
    for (Integer i = 0; i < 4; ++i) {
      const WideString row = AnsiToWide(IntToStr(i + 3));
      b.SetCellText(0, i + 2, 0, items[i]);
      b.SetCellText(0, i + 2, 1, amounts[i]);
      b.SetCellText(0, i + 2, 2, u"=B" + row + u"/B$7");
      b.SetCellText(0, i + 2, 3, i % 2 == 0 ? u"TRUE" : u"FALSE");
    }
    b.SetCellText(0, 6, 0, u"Total");
    b.SetCellText(0, 6, 1, u"=SUM(B3:B6)");
    b.ChangeStyle(0, R("B3:B7"), [](TcxSSCellStyle& s) {
      s.NumberFormat = TcxSSNumberFormat::Fixed;
      s.Decimals = 2;
    });
    b.ChangeStyle(0, R("C3:C6"), [](TcxSSCellStyle& s) {
      s.NumberFormat = TcxSSNumberFormat::Percent;
      s.Decimals = 1;
      s.FontColor = 12;
    });
    b.ChangeStyle(0, R("A7:B7"), [](TcxSSCellStyle& s) {
      s.Bold = true;
      s.FillColor = 43;
    });
    b.SetColumnWidth(0, 0, 0, 120);
    b.SetCellText(0, 8, 0, u"A note that runs over the empty cells beside it");
    b.SetPageCaption(0, u"Budget");
    b.AddPage();
    b.AddPage();
    b.SetPageCaption(1, u"Savings");
    b.SetActivePage(0);
  }
};

TEST_F(SheetPageImage, AHiddenSheetSizedToTheDataAreaPaintsOnlyItsCells) {
  MakeBudget();
  TMemoryStream stream;
  Sheet->SaveToStream(stream);

  auto* sspp = new TcxSpreadSheetBook(Form.get());
  sspp->SetVisible(false);
  sspp->SetParent(Form.get());
  stream.SetPosition(0);
  sspp->LoadFromStream(stream);
  sspp->SetScrollBars(ssNone);
  sspp->SetShowGrid(false);
  sspp->SetShowHeaders(false);
  sspp->SetShowCaptionBar(false);
  const Integer w = sspp->DataAreaWidth(), h = sspp->DataAreaHeight();
  EXPECT_EQ(w, 120 + 3 * 80);
  EXPECT_EQ(h, 9 * cxSSDefaultRowHeight);
  sspp->SetBounds(0, 0, w, h);
  VclTest::RunPostedMessages();
  const TcxSSViewInfo& vi = sspp->ViewInfo();
  EXPECT_EQ(vi.CellsRect(), (TRect{0, 0, w, h}));
  EXPECT_TRUE(vi.CaptionBarRect().IsEmpty());

  TBitmap image;
  image.SetPixelFormat(pf32bit);
  image.SetSize(sspp->Width(), sspp->Height());
  sspp->PaintTo(image.Canvas(), 0, 0);
  image.Canvas()->Flush();
  const auto at = [&](Integer x, Integer y) { return image.Canvas()->Pixel(x, y) & 0xFFFFFF; };
  // The fill of the title at the top-left corner: no header, no frame there.
  const TColor title = cxSSPaletteToColor(sspp->Book().PaletteColor(41));
  EXPECT_EQ(at(1, 1), title);
  EXPECT_EQ(at(w - 4, 2), title) << "the merged title spans the four columns";
  EXPECT_EQ(at(119, 1), title) << "no selection frame around A1";
  EXPECT_EQ(at(0, 8), title) << "no selection frame around A1";
  // No grid line between the cells of row 4.
  EXPECT_EQ(at(119, 3 * cxSSDefaultRowHeight + 8), ColorToRGB(clWindow));
  // The total row's fill in A7, and texts drawn (dark pixels) in the items.
  EXPECT_EQ(at(3, 6 * cxSSDefaultRowHeight + 2), cxSSPaletteToColor(sspp->Book().PaletteColor(43)));
  Integer ink = 0;
  for (Integer y = 2 * cxSSDefaultRowHeight; y < 3 * cxSSDefaultRowHeight; ++y)
    for (Integer x = 0; x < 60; ++x)
      if ((at(x, y) & 0xFF) < 100) ++ink;
  EXPECT_GT(ink, 10);
  if (const char* dir = std::getenv("VX_SCREENSHOTS")) {
    std::filesystem::create_directories(dir);
    TPngImage png;
    png.AssignFromBitmap(image);
    png.SaveToFile(std::string(dir) + "/page-image.png");
  }
}

TEST_F(SheetPageImage, Screenshots) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  ASSERT_NE(dir, nullptr);
  std::filesystem::create_directories(dir);
  MakeBudget();
  VclTest::Drag(Sheet, At("B3"), Sheet, At("C6"));
  ASSERT_TRUE(VclTest::GrabPng(Sheet, std::string(dir) + "/page.png"));
  Sheet->SetShowFormulas(true);
  ASSERT_TRUE(VclTest::GrabPng(Sheet, std::string(dir) + "/formulas.png"));
  Sheet->SetShowFormulas(false);
  ClickCell("A4");
  Type("Rent and heating");
  ASSERT_TRUE(VclTest::GrabPng(Sheet, std::string(dir) + "/editing.png"));
  Key(VK_ESCAPE);
}

}  // namespace
