// Printing through the PDF test printer: every result is read back from the
// PDF by poppler's own tools, never from our side.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "RichViewTestSupport.h"
#include "platform/richview/RVPrint.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RVTable.h"
#include "platform/richview/RVTextDocument.h"
#include "platform/richview/RichView.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/TestSupport.h"
#include "tests/support/PdfPeer.h"
#include "tests/support/TestFolder.h"

namespace {

using pdfpeer::Quote;
int PdfPages(const std::string& Pdf) { return pdfpeer::Pages(Pdf); }
std::string PdfTitle(const std::string& Pdf) { return pdfpeer::Title(Pdf); }
std::string PdfText(const std::string& Pdf, int From, int To) { return pdfpeer::Text(Pdf, From, To); }

// The "Line n" numbers of a page, in reading order.
std::vector<int> LinesOn(const std::string& Pdf, int Page) {
  std::vector<int> lines;
  const std::string text = PdfText(Pdf, Page, Page);
  const std::regex line("Line (\\d+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
    lines.push_back(std::stoi((*it)[1]));
  return lines;
}

using WordBox = pdfpeer::Word;
std::vector<WordBox> Words(const std::string& Pdf) { return pdfpeer::Words(Pdf); }

// The colour of one pixel of a page rendered at 20 dpi (RGB bytes).
std::vector<int> PdfPixel(const std::string& Pdf, int Page, int X, int Y) { return pdfpeer::Pixel(Pdf, Page, X, Y); }

class RVPrintTest : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    Pdf = Folder / "printed.pdf";
    VclTest::InstallPdfPrinter(Pdf);
    Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(50, 50, 400, 300);
    View = new TRichView(Form.get());
    View->SetParent(Form.get());
    View->SetBounds(0, 0, 380, 280);
    View->SetStyle(&Style);
    Form->Show();
    VclTest::RunPostedMessages();
    Print = std::make_unique<TRVPrint>(nullptr);
  }
  void TearDown() override {
    Print.reset();
    Form.reset();
    VclTest::RunPostedMessages();
    VclTest::RemoveTestPrinter();
    VclTest::End();
  }
  void FillLines(int Count) {
    View->Clear();
    for (int i = 1; i <= Count; ++i) {
      const std::string s = "Line " + std::to_string(i);
      View->AddNLW(WideString(s.begin(), s.end()), 0, 0);
    }
    View->Format();
  }
  void Paginate() {
    Print->AssignSource(View);
    Print->FormatPages();
  }

  TTestFolder Folder{"rvprint"};
  std::string Pdf;
  TRVStyle Style;
  std::unique_ptr<TForm> Form;
  TRichView* View = nullptr;
  std::unique_ptr<TRVPrint> Print;
};

// 120 paragraphs print to as many pages as were counted, every line once and
// in order, none cut, and no text inside the 20 mm margins.
TEST_F(RVPrintTest, PagesLinesAndMarginsAgreeWithThePdf) {
  FillLines(120);
  Paginate();
  const int pages = Print->PagesCount();
  ASSERT_GE(pages, 2);
  Print->Print(u"Vellumix", 1, true);
  EXPECT_EQ(PdfPages(Pdf), pages);
  EXPECT_EQ(PdfTitle(Pdf), "Vellumix");
  std::vector<int> all;
  for (int page = 1; page <= pages; ++page) {
    const std::vector<int> lines = LinesOn(Pdf, page);
    EXPECT_FALSE(lines.empty()) << "page " << page;
    all.insert(all.end(), lines.begin(), lines.end());
  }
  ASSERT_EQ(all.size(), 120u);
  for (int i = 0; i < 120; ++i) EXPECT_EQ(all[static_cast<std::size_t>(i)], i + 1);
  const double margin = 20.0 * 72.0 / 25.4;  // 56.7 pt
  const double width = 595.28, height = 841.89;  // A4
  const std::vector<WordBox> words = Words(Pdf);
  ASSERT_EQ(words.size(), 240u);
  for (const WordBox& w : words) {
    EXPECT_GE(w.XMin, margin - 1);
    EXPECT_GE(w.YMin, margin - 1);
    EXPECT_LE(w.XMax, width - margin + 1);
    EXPECT_LE(w.YMax, height - margin + 1);
  }
  // The print area is the page less the margins, in screen pixels.
  const TSize area = Print->GetPrintableAreaPixels();
  EXPECT_NEAR(area.cx, (210 - 40) * 96 / 25.4, 2);
  EXPECT_NEAR(area.cy, (297 - 40) * 96 / 25.4, 2);
  EXPECT_NEAR(Print->PageWidth(), 210 * 96 / 25.4, 1);
  EXPECT_NEAR(Print->PageHeight(), 297 * 96 / 25.4, 1);
}

// A page range and copies, collated and not, as the PDF's pages show them.
TEST_F(RVPrintTest, RangesAndCopies) {
  FillLines(200);
  Paginate();
  ASSERT_GE(Print->PagesCount(), 4);
  Print->Print(u"whole");
  std::vector<std::vector<int>> page(5);
  for (int p = 1; p <= 4; ++p) page[static_cast<std::size_t>(p)] = LinesOn(Pdf, p);

  Print->PrintPages(2, 3, u"range");
  ASSERT_EQ(PdfPages(Pdf), 2);
  EXPECT_EQ(LinesOn(Pdf, 1), page[2]);
  EXPECT_EQ(LinesOn(Pdf, 2), page[3]);

  struct Case {
    bool Collate;
    std::vector<int> Order;
  };
  for (const Case& c : {Case{false, {1, 1, 2, 2}}, Case{true, {1, 2, 1, 2}}}) {
    Print->PrintPages(1, 2, u"copies", 2, c.Collate);
    ASSERT_EQ(PdfPages(Pdf), 4);
    for (int p = 0; p < 4; ++p)
      EXPECT_EQ(LinesOn(Pdf, p + 1), page[static_cast<std::size_t>(c.Order[static_cast<std::size_t>(p)])])
          << "collate " << c.Collate << " page " << p + 1;
  }
}

// The document's background colour prints only with TransparentBackground
// off; the margin corner is probed.
TEST_F(RVPrintTest, BackgroundFollowsTransparentBackground) {
  Style.Color = 0x0000C0;  // dark red
  FillLines(3);
  for (bool transparent : {false, true}) {
    Print->TransparentBackground = transparent;
    Paginate();
    Print->Print(u"background");
    const std::vector<int> rgb = PdfPixel(Pdf, 1, 2, 2);
    ASSERT_EQ(rgb.size(), 3u);
    if (transparent)
      EXPECT_EQ(rgb, (std::vector<int>{255, 255, 255}));
    else
      EXPECT_EQ(rgb, (std::vector<int>{192, 0, 0}));
  }
}

// The page-prepaint draws a footer below the print area on every page,
// with the page's rectangles; the printing events report each page.
TEST_F(RVPrintTest, PrepaintAndEventsOnEveryPage) {
  FillLines(120);
  std::vector<std::string> steps;
  Print->OnPagePrepaint = [&](TRVPrint*, Integer PageNo, TCanvas* Canvas, bool Preview, TRect PageRect,
                              TRect Area) {
    EXPECT_FALSE(Preview);
    EXPECT_EQ(PageRect.Left, 0);
    EXPECT_NEAR(PageRect.Right, 2480, 1);
    EXPECT_NEAR(Area.Left, 236, 1);  // 20 mm at 300 dpi
    Canvas->Font()->SetSize(8);
    const std::string s = "Footer " + std::to_string(PageNo);
    Canvas->TextOut(Area.Left, Area.Bottom + 2, WideString(s.begin(), s.end()));
  };
  Print->OnFormatting = [&](TRVPrint*, Integer Page, TRVPrintingStep Step) {
    steps.push_back("f" + std::to_string(Step) + ":" + std::to_string(Page));
  };
  Print->OnSendingToPrinter = [&](TRVPrint*, Integer Page, TRVPrintingStep Step) {
    steps.push_back("s" + std::to_string(Step) + ":" + std::to_string(Page));
  };
  Paginate();
  const int pages = Print->PagesCount();
  Print->Print(u"footers");
  std::vector<std::string> expected{"f0:0"};
  for (int p = 1; p <= pages; ++p) expected.push_back("f1:" + std::to_string(p));
  expected.push_back("f2:" + std::to_string(pages));
  expected.push_back("s0:0");
  for (int p = 1; p <= pages; ++p) expected.push_back("s1:" + std::to_string(p));
  expected.push_back("s2:" + std::to_string(pages));
  EXPECT_EQ(steps, expected);
  for (int p = 1; p <= pages; ++p)
    EXPECT_NE(PdfText(Pdf, p, p).find("Footer " + std::to_string(p)), std::string::npos) << p;
}

// Drawing a page for a preview: ink inside the scaled print area only.
TEST_F(RVPrintTest, DrawPageOntoACanvas) {
  FillLines(10);
  Paginate();
  bool preview = false;
  Print->OnPagePrepaint = [&](TRVPrint*, Integer, TCanvas*, bool Preview, TRect, TRect) { preview = Preview; };
  TBitmap b;
  b.SetSize(Print->PageWidth() / 2, Print->PageHeight() / 2);
  b.Canvas()->Brush()->SetColor(clWhite);
  b.Canvas()->FillRect(TRect{0, 0, b.Width(), b.Height()});
  Print->DrawPage(1, b.Canvas(), 0, 0, 0.5);
  EXPECT_TRUE(preview);
  int inkInside = 0, inkOutside = 0;
  const int margin = static_cast<int>(20 * 96 / 25.4 / 2);
  for (int y = 0; y < b.Height(); y += 1)
    for (int x = 0; x < b.Width(); x += 1) {
      if (ColorToRGB(b.Canvas()->Pixel(x, y)) == 0xFFFFFF) continue;
      const bool inside = x >= margin - 1 && y >= margin - 1 && x <= b.Width() - margin && y <= b.Height() - margin;
      (inside ? inkInside : inkOutside)++;
    }
  EXPECT_GT(inkInside, 0);
  EXPECT_EQ(inkOutside, 0);
}

// Paper shows what the view paints under the text (a cell's background
// picture) but not the editor's marks: a page break starts the page and
// draws no dashed line.
TEST_F(RVPrintTest, CellPicturesPrintAndPageBreakMarksDoNot) {
  View->SetOptions(View->Options() + rvoShowPageBreaks);
  Style.PageBreakColor = 0x0000FF;
  View->Clear();
  TCustomRVData& d = View->RVData();
  auto table = std::make_unique<TRVTableItemInfo>(1, 1);
  table->BestWidth = -100;
  table->Color = rvclNone;
  for (int i = 0; i < 6; ++i) table->Cells(0, 0)->AddNLW(u"row", 0, 0);
  auto green = std::make_unique<TBitmap>();
  green->SetSize(4, 4);
  green->Canvas()->Brush()->SetColor(static_cast<TColor>(0x00A000));
  green->Canvas()->FillRect(TRect{0, 0, 4, 4});
  table->Cells(0, 0)->BackgroundImage = std::move(green);
  table->Cells(0, 0)->BackgroundStyle = rvbsStretched;
  d.AddTable(std::move(table), 0);
  d.AddNLW(u"Second page", 0, 0);
  d.GetItem(d.ItemCount() - 1).PageBreakBefore = true;
  View->Format();
  Paginate();
  ASSERT_EQ(Print->PagesCount(), 2);

  Print->Print(u"cell picture");
  ASSERT_EQ(PdfPages(Pdf), 2);
  EXPECT_NE(PdfText(Pdf, 2, 2).find("Second page"), std::string::npos);
  // At 20 dpi the 20 mm margin ends near pixel 16; the cell's six lines
  // reach well below pixel 24, its middle has no text.
  const std::vector<int> cell = PdfPixel(Pdf, 1, 80, 24);
  ASSERT_EQ(cell.size(), 3u);
  EXPECT_LE(cell[0], 8);
  EXPECT_NEAR(cell[1], 160, 8);
  EXPECT_LE(cell[2], 8);

  // The page's first line, in screen pixels: no page-break colour on it.
  TBitmap b;
  b.SetSize(Print->PageWidth(), Print->PageHeight());
  b.Canvas()->Brush()->SetColor(clWhite);
  b.Canvas()->FillRect(TRect{0, 0, b.Width(), b.Height()});
  Print->DrawPage(2, b.Canvas(), 0, 0, 1.0);
  const TRect area = Print->PrintAreaRect();
  // Red, give or take smoothing.
  auto red = [](TColor C) {
    const Cardinal rgb = static_cast<Cardinal>(ColorToRGB(C));
    return (rgb & 0xFF) > 200 && ((rgb >> 8) & 0xFF) < 100 && ((rgb >> 16) & 0xFF) < 100;
  };
  int marked = 0;
  for (int y = area.Top; y < area.Top + 4; ++y)
    for (int x = area.Left; x < area.Right; ++x)
      if (red(b.Canvas()->Pixel(x, y))) ++marked;
  EXPECT_EQ(marked, 0) << "the page-break mark is the editor's, not the paper's";
  // The view's own document keeps its mark.
  TBitmap screen;
  ASSERT_TRUE(VclTest::Grab(View, screen));
  int onScreen = 0;
  for (int y = 0; y < screen.Height(); ++y)
    for (int x = 0; x < screen.Width(); ++x)
      if (red(screen.Canvas()->Pixel(x, y))) ++onScreen;
  EXPECT_GT(onScreen, 0);
}

// Bad input: a folder that does not exist, an empty document, margins larger
// than the page.
TEST_F(RVPrintTest, BadInputEndsCleanly) {
  FillLines(3);
  Paginate();
  const std::string missing = Folder / "no-such-folder/out.pdf";
  VclTest::InstallPdfPrinter(missing);
  try {
    Print->Print(u"nowhere");
    ADD_FAILURE() << "printing into a missing folder succeeded";
  } catch (const EPrintError& e) {
    EXPECT_NE(e.Message().find(missing), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(std::filesystem::exists(missing));

  VclTest::InstallPdfPrinter(Pdf);
  View->Clear();
  View->Format();
  Paginate();
  EXPECT_EQ(Print->PagesCount(), 0);
  Print->Print(u"empty");
  EXPECT_FALSE(std::filesystem::exists(Pdf));

  FillLines(2);
  Print->LeftMarginMM = Print->RightMarginMM = Print->TopMarginMM = Print->BottomMarginMM = 400;
  const TSize area = Print->GetPrintableAreaPixels();
  EXPECT_GE(area.cx, 1);
  EXPECT_GE(area.cy, 1);
  Paginate();
  EXPECT_GE(Print->PagesCount(), 1);
  Print->Print(u"tiny");
  EXPECT_EQ(PdfPages(Pdf), Print->PagesCount());
}

// A printer object handed to the component is the one printed on: its
// orientation sets the page.
TEST_F(RVPrintTest, PrintsOnTheGivenPrinter) {
  FillLines(5);
  TPrinter landscape;
  landscape.SetOrientation(poLandscape);
  Print->SetPrinter(&landscape);
  Paginate();
  EXPECT_GT(Print->PageWidth(), Print->PageHeight());
  Print->Print(u"landscape");
  const std::string info = rvtest::RunCommand("pdfinfo " + Quote(Pdf));
  EXPECT_NE(info.find("842 x 595"), std::string::npos) << info;
}

}  // namespace

// A read-only view lays a layout table (one column, no border, spacing or
// padding) as frames: printed, the pages show what the table form prints,
// word for word and place for place, for tables of automatic width (the
// paper's area wider than the view: laid as tables for it), of the whole
// width and of a width in pixels, their cells coloured or not.
TEST_F(RVPrintTest, ALayoutTableLaidAsFramesPrintsAsTheTable) {
  const bool framed = TRVTextDocument::FramedColumns;
  std::vector<WordBox> printed[2];
  int pages[2];
  for (int k = 0; k < 2; ++k) {
    View->Clear();
    for (int t = 0; t < 3; ++t) {
      const std::string title = "Table " + std::to_string(t);
      View->AddNLW(WideString(title.begin(), title.end()), 0, 0);
      auto table = std::make_unique<TRVTableItemInfo>(3, 1);
      table->BorderWidth = 0;
      table->CellHSpacing = table->CellVSpacing = 0;
      table->CellPadding = 0;
      table->BestWidth = t == 0 ? 0 : t == 1 ? -100 : 300;
      for (Integer r = 0; r < 3; ++r) {
        TRVTableCellData& cell = *table->Cells(r, 0);
        cell.Clear();
        if (r == 1) cell.Color = 0xE0F0F0;
        for (int i = 0; i < 9; ++i) {
          const std::string s = "Row " + std::to_string(r) + " line " + std::to_string(i) +
                                " of the table with words enough to reach across the page" + (i % 2 ? " and wrap" : "");
          cell.AddNLW(WideString(s.begin(), s.end()), 0, 0);
        }
      }
      View->RVData().AddTable(std::move(table), 0);
    }
    TRVTextDocument::FramedColumns = k == 0;
    View->Format();
    TRVTextDocument::FramedColumns = framed;
    Paginate();
    pages[k] = Print->PagesCount();
    Print->Print(u"Vellumix", 1, true);
    printed[k] = Words(Pdf);
  }
  EXPECT_GE(pages[0], 2);
  EXPECT_EQ(pages[0], pages[1]);
  ASSERT_EQ(printed[0].size(), printed[1].size());
  for (std::size_t i = 0; i < printed[0].size(); ++i) {
    const WordBox &a = printed[0][i], &b = printed[1][i];
    EXPECT_EQ(a.Text, b.Text) << "word " << i;
    EXPECT_NEAR(a.XMin, b.XMin, 0.01) << "word " << i << " " << a.Text;
    EXPECT_NEAR(a.YMin, b.YMin, 0.01) << "word " << i << " " << a.Text;
  }
}
