// The print preview: its protocol, header and footer, printing, zoom and
// status, control-image tiles, tree tables, thumbnails and window settings.
// What is printed is read back from the PDF by poppler.
#include <algorithm>
#include <map>
#include <cmath>
#include <regex>
#include <stdexcept>
#include <vector>

#include "PrintingFixture.h"
#include "controls/PlixControls.h"
#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "controls/vtree/VirtualTrees.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/gr32/Color32.h"
#include "platform/gr32/GaugeBars.h"
#include "platform/gr32/PaintBox32.h"
#include "platform/gr32/RangeBars.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PrintDialogs.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/CaptionFit.h"

namespace {

// The words of one page that make up Text, as one box (or none).
std::vector<pdfpeer::Word> Find(const std::string& Pdf, int Page, const std::string& First) {
  // Compares whole words exactly and returns one entry for each occurrence. Callers ask for size 1
  // where a second hit would make the position ambiguous; no hit gives an empty vector.
  std::vector<pdfpeer::Word> found;
  for (const pdfpeer::Word& w : pdfpeer::Words(Pdf, Page, Page))
    if (w.Text == First) found.push_back(w);
  return found;
}

// Takes out the spaces but leaves line breaks, so that a check for "Page2of5" does not depend on
// how the words are spaced in the extracted text.
std::string Lines(const std::string& Text) {
  std::string out;
  for (char c : Text)
    if (c != ' ') out += c;
  return out;
}

class PrintPrevTest : public PrintingTest {};

// The missing printer must be noticed before the fill callback is called: the box appears, filled
// stays false and no PDF is written.
TEST_F(PrintPrevTest, WithoutAPrinterTheErrorBoxShowsAndNoWindowIsMade) {
  VclTest::InstallNoPrinter();
  WideString shown;
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* box = dynamic_cast<TluDynaMess*>(F);
    ASSERT_NE(box, nullptr);
    shown = box->MessageLabel->Caption();
    // Setting the modal result ends the box's modal loop, and with it the call to RunPrintPreview
    // can go on.
    F->SetModalResult(mrOk);
  });
  bool filled = false;
  RunPrintPreview(*Dm, nullptr, 1, [&](TPrintPrev&) { filled = true; });
  EXPECT_EQ(UTF8Encode(shown), UTF8Encode(NoDefaultPrinterText));
  EXPECT_FALSE(filled);
  EXPECT_FALSE(std::filesystem::exists(Pdf));
}

TEST_F(PrintPrevTest, ModeOnePrintsWithTheDefaultFooterAndTheJobTitle) {
  const int lines = LinesForPages(5);
  AnswerPrintAll();
  Integer pages = 0;
  // The callback fills the document before it is paginated and printed, and it is the one place
  // where the test gets hold of the preview. The handler set here therefore records the page count
  // during printing for the check afterwards.
  RunPrintPreview(*Dm, nullptr, 1, [&](TPrintPrev& P) {
    FillLines(P, lines);
    P.RVPrint1->OnSendingToPrinter = [&](TRVPrint* Sender, Integer, TRVPrintingStep) { pages = Sender->PagesCount(); };
  });
  ASSERT_EQ(pdfpeer::Pages(Pdf), 5);
  EXPECT_EQ(pages, 5);
  EXPECT_EQ(pdfpeer::Title(Pdf), "Vellumix");
  EXPECT_NE(Lines(pdfpeer::Text(Pdf, 2, 2)).find("Page2of5"), std::string::npos);
  // Centred under the print area: its top at the area's bottom + 2 pixels.
  const auto page = Find(Pdf, 2, "Page");
  const auto of = Find(Pdf, 2, "5");
  ASSERT_EQ(page.size(), 1u);
  const double bottom = PageHeightPt - MarginPt;
  // Y runs downwards from the top of the page, so YMin is the upper edge of the word. It may lie
  // from 1 point above the area's bottom to 6 points below it.
  EXPECT_GE(page[0].YMin, bottom - 1);
  EXPECT_LE(page[0].YMin, bottom + 6);
  ASSERT_FALSE(of.empty());
  // The footer reaches from the left edge of "Page" to the right edge of the last "5" found. Its
  // middle must meet the middle of the page, which is also that of the print area because the side
  // margins are equal.
  const double centre = (page[0].XMin + of.back().XMax) / 2;
  EXPECT_NEAR(centre, PageWidthPt / 2, 3);
}

TEST_F(PrintPrevTest, ACallersOwnMarginsReplaceTheSettings) {
  Dm->Settings.Print_LeftMarginMM = 30;
  // The settings say 30 for the left margin, so a 50 on paper can come from nowhere but these
  // values. The 40 at the bottom lifts the footer as well.
  const TPrintMargins own{50, 20, 40, 40};
  AnswerPrintAll();
  TRVPrint* used = nullptr;
  Integer left = 0;
  RunPrintPreview(
      *Dm, nullptr, 1,
      [&](TPrintPrev& P) {
        FillLines(P, 3);
        used = P.RVPrint1;
        P.RVPrint1->OnSendingToPrinter = [&](TRVPrint* Sender, Integer, TRVPrintingStep) { left = Sender->LeftMarginMM; };
      },
      &own);
  // Compared with null and never followed: the margin was copied into left while printing, so
  // nothing here depends on the preview still existing.
  ASSERT_NE(used, nullptr);
  EXPECT_EQ(left, 50);
  const auto line = Find(Pdf, 1, "Line");
  ASSERT_FALSE(line.empty());
  // 50 mm are 141.7 points; the 30 mm of the settings would put the line at 85.
  EXPECT_NEAR(line[0].XMin, 50 / 25.4 * 72, 1.5);
  const auto page = Find(Pdf, 1, "Page");
  ASSERT_EQ(page.size(), 1u);
  EXPECT_NEAR(page[0].YMin, PageHeightPt - 40 / 25.4 * 72, 6);
}

TEST_F(PrintPrevTest, TheDialogsRangeCopiesAndCancel) {
  TPrintPrev& p = MakePreview(LinesForPages(4));
  ASSERT_EQ(p.RVPrint1->PagesCount(), 4);
  const std::string page3 = pdfpeer::Text(Pdf, 3, 3);  // nothing yet
  EXPECT_TRUE(page3.empty());

  // The dialog opens with 1..page count.
  Integer shownFrom = 0, shownTo = 0;
  VclTest::AnswerPrintDialog([&](VclTest::TPrintDialogView& D) {
    shownFrom = D.FromPage();
    shownTo = D.ToPage();
    D.ShowOptions();
    D.ChoosePages(2, 3);
    D.Accept();
  });
  p.TBItem8Click(nullptr);
  EXPECT_NE(Dm->PrintDialog1, nullptr);  // the data module's shared dialog
  EXPECT_EQ(shownFrom, 1);
  EXPECT_EQ(shownTo, 4);
  // Pages 2 and 3 become pages 1 and 2 of the PDF, but their footers keep the numbers and the
  // count of the whole document.
  ASSERT_EQ(pdfpeer::Pages(Pdf), 2);
  EXPECT_NE(Lines(pdfpeer::Text(Pdf, 1, 1)).find("Page2of4"), std::string::npos);
  EXPECT_NE(Lines(pdfpeer::Text(Pdf, 2, 2)).find("Page3of4"), std::string::npos);

  // Two copies, not collated: 1,1,2,2,...
  std::filesystem::remove(Pdf);
  // Four pages twice make eight. Uncollated, PDF page 2 is still "Page 1 of 4" and page 3 begins
  // the second page; collated copies would have "Page 2 of 4" on PDF page 2.
  AnswerPrintAll(2, false);
  p.TBItem8Click(nullptr);
  ASSERT_EQ(pdfpeer::Pages(Pdf), 8);
  EXPECT_NE(Lines(pdfpeer::Text(Pdf, 2, 2)).find("Page1of4"), std::string::npos);
  EXPECT_NE(Lines(pdfpeer::Text(Pdf, 3, 3)).find("Page2of4"), std::string::npos);

  // Cancel prints nothing.
  std::filesystem::remove(Pdf);
  VclTest::AnswerPrintDialog([](VclTest::TPrintDialogView& D) { D.Cancel(); });
  p.TBItem8Click(nullptr);
  // The earlier PDF was deleted just before, so a file found here could come from this cancelled
  // run alone.
  EXPECT_FALSE(std::filesystem::exists(Pdf));
}

TEST_F(PrintPrevTest, MacrosAreReplacedInTheirOrderRegardlessOfCase) {
  TPrintPrev& p = MakePreview(LinesForPages(3));
  ASSERT_EQ(p.RVPrint1->PagesCount(), 3);
  // The title itself holds a macro. The expected "Title of " followed by the date shows that
  // [reporttitle] is put in before [date] is replaced; the other order would leave "[date]" in the
  // text.
  p.ReportTitleText = u"Title of [date]";
  p.NoteTitleText = u"My Note";
  const TDateTime now = Now();
  const std::string date = FormatDateTime("dddddd", now);
  // In these format strings "nn" is the minutes. [CurrentTime] prints hours and minutes this way,
  // whereas [CurrentDateTime] uses the short time format "t".
  const std::string time = FormatDateTime("hh:nn", now);
  struct Case {
    const char16_t* Template;
    std::string Expected;
  } cases[] = {
      {u"[pagenumber]", "2"},
      {u"[PAGENUMBER] of [PageCount]", "2 of 3"},
      {u"a[cr]b", "a\rb"},
      {u"a[tab]b", "a\tb"},
      {u"[reporttitle]", "Title of " + date},
      {u"[currenttime]", time},
      {u"[Time]", time},
      {u"[currentdate]", date},
      {u"[DATE]", date},
      {u"[NoteTitle] - [date]", "My Note - " + date},
      {u"[CurrentDateTime]", FormatDateTime("dddddd t", now)},
      {u"[unknown] [page]", "[unknown] [page]"},
  };
  // The page number is an argument, so the text is made for page 2 whatever page the preview
  // stands on. Names that are no macro, such as [page], come back unchanged with their brackets.
  for (const Case& c : cases) EXPECT_EQ(UTF8Encode(p.ReplaceMacros(c.Template, 2)), c.Expected) << UTF8Encode(c.Template);
}

TEST_F(PrintPrevTest, HeaderAlignmentFontAndShowFlags) {
  TAppSettings& s = Dm->Settings;
  s.Print_header_showonpage = true;
  s.Print_footer_showonpage = false;
  s.Print_ForceBlackFonts = false;
  s.Print_header_FontSize = 16;
  s.Print_header_FontColor = clRed;
  const double left = MarginPt, right = PageWidthPt - MarginPt;
  for (Integer alignment : {0, 1, 2}) {
    s.Print_header_alignment = alignment;
    s.Print_header_text = u"HeaderMark";
    // Each turn writes its settings first, then builds a preview of its own and prints it, so no
    // layout is carried over from the alignment before.
    TPrintPrev& p = MakePreview(10);
    // Without this, a print that failed could be hidden by the PDF of the turn before.
    std::filesystem::remove(Pdf);
    AnswerPrintAll();
    p.TBItem8Click(nullptr);
    const auto header = Find(Pdf, 1, "HeaderMark");
    ASSERT_EQ(header.size(), 1u) << alignment;
    const pdfpeer::Word& w = header[0];
    // Above the print area: its bottom at the area's top - 10 pixels.
    EXPECT_LT(w.YMax, MarginPt);
    EXPECT_GT(w.YMax, MarginPt - 8);
    // 16 points high, not the document's 8.
    EXPECT_GT(w.YMax - w.YMin, 13);
    // Each alignment fixes a different point of the word: the left edge, the middle or the right
    // edge. The width of the text need not be known.
    if (alignment == 0) EXPECT_NEAR(w.XMin, left, 2);
    if (alignment == 1) EXPECT_NEAR((w.XMin + w.XMax) / 2, PageWidthPt / 2, 2);
    if (alignment == 2) EXPECT_NEAR(w.XMax, right, 2);
    if (alignment == 1) {
      // Drawn in the header colour (a pixel inside the text is red).
      bool red = false;
      const int dpi = 144;
      const pdfpeer::Picture picture = pdfpeer::Render(Pdf, 1, dpi);
      // Points become pixels by dpi / 72, a factor of 2 here. The scan covers the word's height
      // and its first 20 columns and stops at the first red pixel; many pixels fall between the
      // letter strokes, so one hit is enough.
      for (int y = static_cast<int>(w.YMin * dpi / 72); y < static_cast<int>(w.YMax * dpi / 72) && !red; ++y)
        for (int x = static_cast<int>(w.XMin * dpi / 72); x < static_cast<int>(w.XMin * dpi / 72) + 20 && !red; ++x) {
          const auto px = picture.At(x, y);
          // The size is tested before the channels are read, so a pixel without three values
          // counts as not red.
          red = px.size() == 3 && px[0] > 200 && px[1] < 80 && px[2] < 80;
        }
      EXPECT_TRUE(red);
    }
  }
  // Both flags off: nothing but the document.
  s.Print_header_showonpage = false;
  TPrintPrev& p = MakePreview(10);
  std::filesystem::remove(Pdf);
  AnswerPrintAll();
  p.TBItem8Click(nullptr);
  EXPECT_TRUE(Find(Pdf, 1, "HeaderMark").empty());
  EXPECT_TRUE(Find(Pdf, 1, "Page").empty());
}

TEST_F(PrintPrevTest, ForcedBlackTextPrintsBlack) {
  TAppSettings& s = Dm->Settings;
  for (bool force : {true, false}) {
    s.Print_ForceBlackFonts = force;
    Preview = std::make_unique<TPrintPrev>(nullptr, *Dm);
    // A copy of an existing style is changed and added at the end of the list. AddNLW below refers
    // to it as style 6, which holds as long as the preview brings six styles of its own, 0 to 5.
    TFontInfo red = Preview->prvs->TextStyles[1];
    // A TColor keeps red in its lowest byte, so this is pure red and not blue.
    red.Color = 0x0000FF;
    // Large, wide letters give the single row of pixels read below enough solid strokes to hit.
    red.Size = 40;
    Preview->prvs->TextStyles.push_back(red);
    Preview->prve->Clear();
    Preview->prve->AddNLW(u"WWWWWW", 6, 0);
    // The new text has to be laid out before Repaginate can divide it into pages.
    Preview->prve->Format();
    Preview->Repaginate(true);
    std::filesystem::remove(Pdf);
    AnswerPrintAll();
    Preview->TBItem8Click(nullptr);
    const auto word = Find(Pdf, 1, "WWWWWW");
    ASSERT_EQ(word.size(), 1u);
    int reds = 0, blacks = 0;
    const pdfpeer::Picture picture = pdfpeer::Render(Pdf, 1, 72);
    // At 72 dpi a point is one pixel, so the word's box serves as pixel positions without
    // conversion. One row through the middle of the letters is read.
    for (int x = static_cast<int>(word[0].XMin); x < static_cast<int>(word[0].XMax); ++x) {
      const auto px = picture.At(x, static_cast<int>((word[0].YMin + word[0].YMax) / 2));
      if (px.size() != 3) continue;
      // The limits leave out the pale pixels at the edges of the strokes, where the ink mixes with
      // the white paper.
      reds += px[0] > 180 && px[1] < 90;
      blacks += px[0] < 90 && px[1] < 90 && px[2] < 90;
    }
    if (force) {
      EXPECT_EQ(reds, 0);
      EXPECT_GT(blacks, 0);
    } else {
      EXPECT_GT(reds, 0);
    }
  }
}

TEST_F(PrintPrevTest, ZoomStepsStatusAndTheSliders) {
  TPrintPrev& p = MakePreview(LinesForPages(3));
  p.Show();
  // Zooming in adds 5 while the zoom is below 500, so 498 becomes 503, and from 500 up it does
  // nothing. Zooming out takes 5 off while the zoom is above 10, so 12 becomes 7, and at 10 or
  // less it does nothing. The limit is tested before the step and is not applied to the result.
  struct Step {
    Integer From;
    void (TPrintPrev::*Command)(TObject*);
    Integer To;
  } steps[] = {{495, &TPrintPrev::TBItem7Click, 500}, {498, &TPrintPrev::TBItem7Click, 503},
               {500, &TPrintPrev::TBItem7Click, 500}, {510, &TPrintPrev::TBItem7Click, 510},
               {10, &TPrintPrev::TBItem6Click, 10},   {8, &TPrintPrev::TBItem6Click, 8},
               {12, &TPrintPrev::TBItem6Click, 7},    {100, &TPrintPrev::TBItem6Click, 95}};
  for (const Step& step : steps) {
    p.rvpp->SetZoomPercent(step.From);
    (p.*step.Command)(nullptr);
    EXPECT_EQ(p.rvpp->ZoomPercent(), step.To) << step.From;
  }
  p.TBItem11Click(nullptr);
  EXPECT_EQ(p.rvpp->ZoomPercent(), 100);
  EXPECT_EQ(UTF8Encode(p.Label1->Caption()), "Zoom: 100% ");
  EXPECT_EQ(UTF8Encode(p.Label2->Caption()), "Page 1 of 3");
  p.TBItem5Click(nullptr);
  EXPECT_EQ(p.rvpp->ZoomMode(), rvzmFullPage);
  // The full-page zoom follows from the size of the window, so an upper bound is checked and not a
  // fixed value.
  EXPECT_LT(p.rvpp->ZoomPercent(), 100);

  // The page slider follows without its handler going anywhere.
  int userChanges = 0;
  // The preview's own handler is kept and called from the counting one, so the slider goes on
  // working as before.
  const TNotifyEvent handler = p.gbPosition->OnUserChange;
  p.gbPosition->OnUserChange = [&](TObject* Sender) {
    ++userChanges;
    handler(Sender);
  };
  p.TBItem2Click(nullptr);
  EXPECT_EQ(p.gbPosition->Max(), 3);
  EXPECT_EQ(p.gbPosition->Position(), 3);
  // A position set by code must not count as a user's move; otherwise the slider would set the
  // page in answer to the page that has just set the slider.
  EXPECT_EQ(userChanges, 0);
  EXPECT_EQ(UTF8Encode(p.Label2->Caption()), "Page 3 of 3");
  // While the status is being refreshed the handler does nothing.
  p.UpdatingStatus = true;
  // Slider and page now disagree on purpose: had the handler acted, the page would have gone to 1.
  p.gbPosition->SetPosition(1);
  p.gbPositionUserChange(nullptr);
  EXPECT_EQ(p.rvpp->PageNo(), 3);
  // Left set, the flag would make the handler ignore the click below as well.
  p.UpdatingStatus = false;
  // Moving it: the prev button of the slider, by the user.
  const TRect prev = p.gbPosition->ZoneRect(zBtnPrev);
  // The slider was left at 1; it is put back to the page shown, so that one step down leads to
  // page 2.
  p.gbPosition->SetPosition(3);
  VclTest::Click(p.gbPosition, (prev.Left + prev.Right) / 2, (prev.Top + prev.Bottom) / 2);
  EXPECT_EQ(userChanges, 1);
  EXPECT_EQ(p.rvpp->PageNo(), 2);
  EXPECT_EQ(UTF8Encode(p.Label2->Caption()), "Page 2 of 3");
  // The zoom slider sets the zoom.
  p.gbVolume->SetPosition(250);
  // Setting the position does not raise the user's event, so the handler is called directly.
  p.gbVolumeUserChange(nullptr);
  EXPECT_EQ(p.rvpp->ZoomPercent(), 250);
  EXPECT_EQ(UTF8Encode(p.Label1->Caption()), "Zoom: 250% ");
  // A page change by the preview itself refreshes the status too.
  p.rvpp->SetZoomPercent(100);
  // The view is moved to the lower end of page 2. One wheel notch down finds nothing left to
  // scroll there, and the preview turns to page 3 by itself.
  p.rvpp->SetVScrollPos(p.rvpp->VScrollMax());
  VclTest::Wheel(p.rvpp, 100, 100, -120);
  EXPECT_EQ(UTF8Encode(p.Label2->Caption()), "Page 3 of 3");
}

// A control that paints a red rectangle over its whole area, or fails.
class TSwatch : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  // Makes PaintTo throw, which lets one swatch serve for both the good and the failing case.
  bool Fail = false;
  // Paints at the X and Y it is given and not at its own Left and Top, so the caller decides where
  // in the target the picture lies.
  void PaintTo(HDC DC, Integer X, Integer Y) override {
    if (Fail) throw std::runtime_error("cannot paint");
    DC->Brush()->SetColor(clRed);
    DC->FillRect({X, Y, X + Width(), Y + Height()});
  }
};

TEST_F(PrintPrevTest, AControlImageIsTiledOverPagesWithWhiteEdges) {
  Preview = std::make_unique<TPrintPrev>(nullptr, *Dm);
  TPrintPrev& p = *Preview;
  const TSize tile = p.RVPrint1->GetPrintableAreaPixels();
  // The preview is the owner and destroys the swatch along with itself, so the test must not
  // delete it.
  auto* swatch = new TSwatch(&p);
  // 2.5 tiles wide and 1.2 tall: rounded up, 3 columns by 2 rows, hence six pages. The product is
  // taken before the division, because 5 / 2 alone would be 2 in integers.
  swatch->SetBounds(0, 0, tile.cx * 5 / 2, tile.cy * 6 / 5);
  p.PreviewControlImage(swatch);
  ASSERT_NE(p.ControlImage(), nullptr);
  EXPECT_TRUE(p.HasControlImage);
  p.Repaginate(true);
  ASSERT_EQ(p.RVPrint1->PagesCount(), 6);
  EXPECT_EQ(p.prve->ItemCount(), 6);
  // Each tile is an item of its own. The first begins the document, and the others need a page
  // break to land on separate pages.
  for (Integer i = 1; i < 6; ++i) EXPECT_TRUE(p.prve->RVData().GetItem(i).PageBreakBefore) << i;
  Dm->Settings.Print_footer_showonpage = false;
  AnswerPrintAll();
  p.TBItem8Click(nullptr);
  ASSERT_EQ(pdfpeer::Pages(Pdf), 6);
  // At 20 dpi the print area is 20 mm in: about 16 pixels; A4 is 165 x 234.
  std::map<int, pdfpeer::Picture> pages;
  // Renders a page at its first use and keeps the picture, since several checks look at the same
  // page.
  auto at = [&](int Page, int X, int Y) {
    if (!pages.count(Page)) pages[Page] = pdfpeer::Render(Pdf, Page, 20);
    return pages[Page].At(X, Y);
  };
  auto red = [&](int Page, int X, int Y) {
    const auto px = at(Page, X, Y);
    return px.size() == 3 && px[0] > 200 && px[1] < 60;
  };
  auto white = [&](int Page, int X, int Y) {
    const auto px = at(Page, X, Y);
    return px.size() == 3 && px[0] > 240 && px[1] > 240 && px[2] > 240;
  };
  // The tiles run row by row, 1 to 3 on top and 4 to 6 below. The print area covers about 16 to
  // 149 across and 16 to 218 down. On page 3 the red ends at half the width, near 82, so 40 is red
  // and 140 white; on page 4 it ends after a fifth of the height, near 56, so 30 is red and 150
  // white.
  EXPECT_TRUE(red(1, 40, 60));
  EXPECT_TRUE(red(1, 140, 200));  // a whole tile
  EXPECT_TRUE(red(3, 40, 60));    // the right column: its left half red
  EXPECT_TRUE(white(3, 140, 60)); // and its right half white
  EXPECT_TRUE(red(4, 40, 30));    // the bottom row: its top fifth red
  EXPECT_TRUE(white(4, 40, 150)); // the rest white
  EXPECT_TRUE(white(6, 140, 150));

  // Printer setup and page setup rebuild the tiles and go back to page 1.
  p.TBItem4Click(nullptr);
  // The preview has to stand on another page first, or the return to page 1 checked below would
  // prove nothing.
  ASSERT_EQ(p.rvpp->PageNo(), 2);
  VclTest::AnswerPrinterSetupDialog([](VclTest::TPrinterSetupDialogView& D) {
    D.ChooseOrientation(poLandscape);
    D.Accept();
  });
  p.TBItem9Click(nullptr);
  const TSize wide = p.RVPrint1->GetPrintableAreaPixels();
  EXPECT_GT(wide.cx, tile.cx);
  // 2.5 tiles of the portrait width are 2 landscape columns; 1.2 portrait
  // heights are 2 landscape rows.
  const Integer columns = (tile.cx * 5 / 2 + wide.cx - 1) / wide.cx, rows = (tile.cy * 6 / 5 + wide.cy - 1) / wide.cy;
  // The divisions above round up, as even a narrow remainder needs a page. With 20 mm margins on
  // A4 the image is 425 by 308 mm and a landscape tile 257 by 170, which gives 2 columns and 2
  // rows.
  EXPECT_EQ(p.RVPrint1->PagesCount(), columns * rows);
  EXPECT_EQ(p.prve->ItemCount(), columns * rows);
  EXPECT_EQ(p.rvpp->PageNo(), 1);

  // A paint that fails leaves the document and no picture.
  const Integer items = p.prve->ItemCount();
  swatch->Fail = true;
  // The exception from PaintTo must not leave this call. The picture is dropped, while the items
  // made before stay in the document.
  p.PreviewControlImage(swatch);
  EXPECT_EQ(p.ControlImage(), nullptr);
  EXPECT_EQ(p.prve->ItemCount(), items);
  p.PreviewControlImage(nullptr);  // nothing at all
  EXPECT_EQ(p.prve->ItemCount(), items);
}

// A tree of three columns, the middle one hidden, with nested nodes; some
// collapsed.
struct TTreeFixture {
  // The tree belongs to Owner, but its text handler holds this fixture's address. The fixture must
  // therefore not be copied or moved, and must exist whenever the tree asks for a text.
  explicit TTreeFixture(TComponent* Owner) {
    Tree = new TVirtualStringTree(Owner);
    for (const char16_t* caption : {u"Name", u"Secret", u"Kind"}) {
      TVirtualTreeColumn* c = Tree->Header()->Columns()->Add();
      c->SetText(caption);
      c->SetWidth(120);
    }
    // An empty set of options also takes away the visible one, which hides the column.
    Tree->Header()->Columns()->Items(1)->SetOptions({});
    Tree->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                             WideString& Text) {
      // Throws for a node that is not in the map, so nodes have to be added through Add and not on
      // the tree directly.
      const std::string& name = Names.at(Node);
      Text = UTF8Decode(Column == 0 ? name : Column == 1 ? "hidden-" + name : "kind-" + name);
    };
    TVirtualNode* a = Add(nullptr, "Alpha");
    TVirtualNode* a1 = Add(a, "AlphaOne");
    Add(a1, "AlphaOneDeep");
    Add(a, "AlphaTwo");
    TVirtualNode* b = Add(nullptr, "Beta");
    Add(b, "BetaOne");
    Tree->SetExpanded(a, true);  // Beta and AlphaOne stay collapsed
  }
  TVirtualNode* Add(TVirtualNode* Parent, const std::string& Name) {
    TVirtualNode* node = Tree->AddChild(Parent);
    // The name is entered once the node exists, so the tree must not ask for its text during
    // AddChild.
    Names[node] = Name;
    return node;
  }
  TVirtualStringTree* Tree;
  std::map<TVirtualNode*, std::string> Names;
};

TEST_F(PrintPrevTest, ATreeBecomesARuledTableWithItsCount) {
  auto owner = std::make_unique<TForm>(nullptr, 0);
  TTreeFixture fixture(owner.get());
  AnswerPrintAll();
  RunPrintPreview(*Dm, nullptr, 1, [&](TPrintPrev& P) {
    P.AddTreeAsTable(fixture.Tree);
    // The table: all nodes + 1 rows, the two visible columns, black rules
    // between white cells.
    ASSERT_GE(P.prve->ItemCount(), 3);
    ASSERT_EQ(P.prve->RVData().GetItemKind(0), rvkTable);
    const TRVTableItemInfo& t = *P.prve->RVData().GetItem(0).Table;
    // Six nodes and the heading row. AlphaOneDeep and BetaOne are counted although their parents
    // are collapsed.
    EXPECT_EQ(t.RowCount(), 7);
    EXPECT_EQ(t.ColCount(), 2);
    EXPECT_EQ(t.Color, rvclBlack);
    // The rules come from the spacing: the table's black background shows through the one-pixel
    // gaps between the white cells.
    EXPECT_EQ(t.CellHSpacing, 1);
    // A negative best width is a percentage, so the table takes the full width of the print area.
    // Positive values, as in the cells below, are pixels.
    EXPECT_EQ(t.BestWidth, -100);
    EXPECT_EQ(t.Cells(0, 0)->Color, clWhite);
    EXPECT_EQ(t.Cells(0, 0)->GetItemStyle(0), 2);
    EXPECT_EQ(t.Cells(0, 0)->BestWidth, 120);
    // 0 leaves the width to the layout, so the last column can take what the others leave over.
    EXPECT_EQ(t.Cells(0, 1)->BestWidth, 0);  // the tree's last column
    // Row 3 comes after the heading, Alpha and AlphaOne. The node lies two levels deep and is
    // indented by four spaces; its text in the second column is not indented.
    EXPECT_EQ(t.Cells(3, 0)->GetItemTextW(0), u"    AlphaOneDeep");
    EXPECT_EQ(t.Cells(3, 1)->GetItemTextW(0), u"kind-AlphaOneDeep");
    EXPECT_EQ(t.Cells(3, 1)->GetItemStyle(0), 0);
    EXPECT_EQ(P.prve->RVData().GetItemTextW(1), u"Total number of items: ");
    EXPECT_EQ(P.prve->RVData().GetItemTextW(2), u"6");
    EXPECT_EQ(P.prve->RVData().GetItemStyle(2), 1);
    // The count has a style of its own and is thus a separate item, but it continues the label's
    // paragraph, so both print on one line.
    EXPECT_FALSE(P.prve->RVData().IsParaStart(2));
  });
  const std::string text = pdfpeer::Text(Pdf, 1, 1);
  for (const char* expected : {"Name", "Kind", "Alpha", "AlphaOneDeep", "BetaOne", "kind-BetaOne",
                               "Total number of items: 6"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  EXPECT_EQ(text.find("Secret"), std::string::npos);
  EXPECT_EQ(text.find("hidden-"), std::string::npos);
  // Tree order: parents before children, first child before next sibling.
  EXPECT_LT(text.find("AlphaOneDeep"), text.find("AlphaTwo"));
  // A missing "AlphaTwo" would be found at npos, the largest possible position, and would fail
  // here.
  EXPECT_LT(text.find("AlphaTwo"), text.find("Beta"));
  // Deeper nodes stand further right in the main column.
  const auto words = pdfpeer::Words(Pdf, 1, 1);
  double alpha = 0, deep = 0;
  for (const auto& w : words) {
    if (w.Text == "Alpha") alpha = w.XMin;
    if (w.Text == "AlphaOneDeep") deep = w.XMin;
  }
  EXPECT_GT(deep, alpha + 3);

  // On screen at 100 %: the rules between the cells.
  Preview = std::make_unique<TPrintPrev>(nullptr, *Dm);
  Preview->AddTreeAsTable(fixture.Tree);
  // This preview is built without RunPrintPreview, so the test has to divide it into pages itself
  // before it is shown.
  Preview->Repaginate(true);
  Preview->Show();
  // At 100 % the offsets of the print area can be used as screen pixels in the scan below.
  Preview->TBItem11Click(nullptr);
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(Preview->rvpp, shot));
  const TRect page = Preview->rvpp->PageRect();
  const TRect area = Preview->RVPrint1->PrintAreaRect();
  // Down the first column, clear of its texts: a black rule under each of
  // the 7 rows (the one above them lies under the dotted margin), white
  // cells between.
  int rules = 0, whiteCells = 0;
  bool inRule = false;
  // Reads a single column of pixels, from just under the dotted margin line to 250 pixels below
  // the top of the print area.
  for (Integer y = page.Top + area.Top + 2; y < page.Top + area.Top + 250; ++y) {
    const TColor c = shot.Canvas()->Pixel(page.Left + area.Left + 250, y);
    // Counts each change into black and not each black pixel, so a rule more than one pixel thick
    // still counts once.
    if (c == clBlack && !inRule) ++rules;
    inRule = c == clBlack;
    whiteCells += c == clWhite;
  }
  EXPECT_EQ(rules, 7);
  EXPECT_GT(whiteCells, 100);
  ASSERT_TRUE(VclTest::GrabPng(Preview.get(), (PrintingShots() / "print-preview-table.png").string()));
}

TEST_F(PrintPrevTest, ThumbnailsShowTheCurrentAndTheHoveredPage) {
  TPrintPrev& p = MakePreview(LinesForPages(4));
  p.Show();
  VclTest::RunPostedMessages();
  const Integer w = p.RVPrint1->PageWidth(), h = p.RVPrint1->PageHeight();
  // The scale is a whole percentage that fits the page into 76 pixels. A page 794 wide gives 7600
  // / 794 = 9 per cent and a thumbnail of 794 × 9 / 100 = 71 pixels; rounding down both times
  // keeps it within the 76.
  const Integer s = 76 * 100 / w;
  EXPECT_EQ(p.ThumbScale(), s);
  EXPECT_EQ(p.ThumbWidth(), w * s / 100);
  EXPECT_EQ(p.ThumbCellHeight(), h * s / 100 + 2);
  const Integer cell = p.ThumbCellHeight();
  // A click on cell 3 goes to page 3.
  VclTest::MouseMove(p.pb, 20, 2 * cell + 10);
  // The tag holds the page under the mouse, counted from 1, or -1 when there is none. 2 * cell +
  // 10 lies ten pixels inside the third cell.
  EXPECT_EQ(p.pb->Tag(), 3);
  VclTest::Click(p.pb, 20, 2 * cell + 10);
  EXPECT_EQ(p.rvpp->PageNo(), 3);
  EXPECT_EQ(UTF8Encode(p.Label2->Caption()), "Page 3 of 4");
  // Outside the cells nothing happens.
  VclTest::MouseMove(p.pb, p.ThumbWidth() + 2, 10);
  // Two pixels to the right of the thumbnails is already outside, even at the height of a cell.
  EXPECT_EQ(p.pb->Tag(), -1);
  VclTest::Click(p.pb, p.ThumbWidth() + 2, 10);
  EXPECT_EQ(p.rvpp->PageNo(), 3);

  // Hover over cell 1; the current page is 3.
  VclTest::MouseMove(p.pb, 20, 10);
  p.pb->Repaint();
  TBitmap32& buffer = *p.pb->Buffer();
  const TColor32 highlight = Color32(ThemeHighlight);
  // The current cell is tinted (a white page pixel becomes the mix) and
  // framed in the highlight colour; the hovered one framed only.
  const TColor32 tinted = buffer.Pixel(p.ThumbWidth() - 3, 2 * cell + cell / 2);
  // An alpha of 0x40 puts about a quarter of the highlight colour over the white page. The pixel
  // is taken three in from the right edge, inside the frame and in the page's empty margin, so
  // neither frame nor text disturbs it.
  EXPECT_EQ(tinted, BlendOver(SetAlpha(highlight, 0x40), Gray32(0xFF)));
  EXPECT_EQ(buffer.Pixel(0, 2 * cell + cell / 2), highlight);
  EXPECT_EQ(buffer.Pixel(0, cell / 2), highlight);
  // The same spot on the hovered page is still plain white: hovering changes the frame and adds no
  // tint.
  EXPECT_EQ(buffer.Pixel(p.ThumbWidth() - 3, cell / 2), Gray32(0xFF));
  EXPECT_EQ(buffer.Pixel(0, cell + cell / 2), Color32(clBlack));  // page 2: a black frame
  EXPECT_EQ(caption_fit::Clipped(&p), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(&p), std::vector<std::string>());
  ASSERT_TRUE(VclTest::GrabPng(&p, (PrintingShots() / "print-preview.png").string()));

  // No pages, no cells.
  p.prve->Clear();
  p.prve->Format();
  // An empty document has no pages at all, not one blank page, so the thumbnails paint just the
  // background.
  p.Repaginate(true);
  p.pb->Repaint();
  EXPECT_EQ(p.RVPrint1->PagesCount(), 0);
  EXPECT_EQ(p.pb->Buffer()->Pixel(20, 20), Color32(ThemeBtnFace));
  VclTest::Click(p.pb, 20, 10);
  // 0 is the page number of a preview without pages; the click must not turn it into 1.
  EXPECT_EQ(p.rvpp->PageNo(), 0);
}

TEST_F(PrintPrevTest, WindowSettingsAreWrittenAtCloseAndRestored) {
  {
    TPrintPrev& p = MakePreview(10);
    p.Show();
    p.SetBounds(30, 40, 700, 500);
    p.rvpp->SetZoomPercent(150);
    // Closing writes the window settings, so the file is opened for reading after this point.
    p.Close();
  }
  TplixRegistry settings(Dm->Folders().SettingsFileName());
  ASSERT_TRUE(settings.OpenKey("PrintPreview", false));
  EXPECT_EQ(settings.ReadInteger("Left"), 30);
  EXPECT_EQ(settings.ReadInteger("Top"), 40);
  EXPECT_EQ(settings.ReadInteger("Width"), 700);
  EXPECT_EQ(settings.ReadInteger("Height"), 500);
  EXPECT_FALSE(settings.ReadBool("Maximized"));
  EXPECT_EQ(settings.ReadInteger("ZoomPercent"), 150);
  settings.CloseKey();
  {
    TPrintPrev& p = MakePreview(10);
    // The bounds and the zoom are already back when the preview has been built, before it is
    // shown.
    EXPECT_EQ(p.Left(), 30);
    EXPECT_EQ(p.Top(), 40);
    EXPECT_EQ(p.Width(), 700);
    EXPECT_EQ(p.Height(), 500);
    EXPECT_EQ(p.rvpp->ZoomPercent(), 150);
    p.Show();
    p.SetWindowState(wsMaximized);
    p.rvpp->SetZoomPercent(80);
    p.Close();
  }
  TplixRegistry again(Dm->Folders().SettingsFileName());
  ASSERT_TRUE(again.OpenKey("PrintPreview", false));
  // The state is kept as a flag beside the earlier bounds and does not overwrite them with the
  // size of the maximized window, so the normal size remains known.
  EXPECT_TRUE(again.ReadBool("Maximized"));
  EXPECT_EQ(again.ReadInteger("Width"), 700);  // the stored bounds stay
  EXPECT_EQ(again.ReadInteger("ZoomPercent"), 80);
  again.CloseKey();
  TPrintPrev& p = MakePreview(10);
  EXPECT_EQ(p.WindowState(), wsMaximized);
}

TEST_F(PrintPrevTest, ModeZeroShowsThePreviewModallyAndHelpEndsIt) {
  AnswerPrintAll();
  bool shown = false;
  // The answer runs while the preview is open as a modal window. By then the document has been
  // filled and divided into pages, so the label already shows the count.
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* p = dynamic_cast<TPrintPrev*>(F);
    ASSERT_NE(p, nullptr);
    shown = p->Visible();
    EXPECT_EQ(p->rvpp->PageNo(), 1);
    EXPECT_EQ(UTF8Encode(p->Label2->Caption()), "Page 1 of 1");
    EXPECT_EQ(UTF8Encode(p->TBToolbar1->Caption()), "Page Preview Toolbar");
    // The toolbar's print command prints from the shown preview.
    p->TBItem8->Click();
    VclTest::Click(p->btnHelp, 10, 10);  // modal result OK ends the preview
  });
  // With mode 0 this returns after the preview has ended, which is why both answers were set
  // beforehand.
  RunPrintPreview(*Dm, nullptr, 0, [&](TPrintPrev& P) { FillLines(P, 5); });
  EXPECT_TRUE(shown);
  EXPECT_EQ(pdfpeer::Pages(Pdf), 1);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  // Any other mode neither shows nor prints.
  std::filesystem::remove(Pdf);
  RunPrintPreview(*Dm, nullptr, 2, [&](TPrintPrev& P) { FillLines(P, 5); });
  EXPECT_FALSE(std::filesystem::exists(Pdf));
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(PrintPrevTest, TheDataModulesPrintCommandsGoThroughThePreview) {
  auto owner = std::make_unique<TForm>(nullptr, 0);
  TTreeFixture fixture(owner.get());
  AnswerPrintAll();
  // The data module builds the table from the tree by itself, so the count must be the same 6 as
  // when the table was added by hand.
  Dm->PrintTreeView(fixture.Tree, 1);
  EXPECT_NE(pdfpeer::Text(Pdf, 1, 1).find("Total number of items: 6"), std::string::npos);
  // A rich-text view, only its selection.
  auto* view = new TRichView(owner.get());
  view->SetParent(owner.get());
  TRVStyle style;
  view->SetStyle(&style);
  view->AddNLW(u"Kept paragraph", 0, 0);
  view->AddNLW(u"Dropped paragraph", 0, 0);
  view->SetBounds(0, 0, 300, 200);
  view->Format();
  owner->Show();
  VclTest::RunPostedMessages();
  // Offsets count from 1 and stand before a character. "Kept paragraph" has 14 characters, so 15
  // is the place after the last one and the whole first item is selected.
  view->SetSelectionBounds(0, 1, 0, 15);
  // Checked before printing, so that a wrong selection is not taken for a fault of the print
  // command.
  ASSERT_EQ(UTF8Encode(view->GetSelText()), "Kept paragraph");
  std::filesystem::remove(Pdf);
  AnswerPrintAll();
  Dm->PrintRichView(view, 1, true);
  const std::string text = pdfpeer::Text(Pdf, 1, 1);
  EXPECT_NE(text.find("Kept paragraph"), std::string::npos) << text;
  EXPECT_EQ(text.find("Dropped"), std::string::npos);
}

}  // namespace
