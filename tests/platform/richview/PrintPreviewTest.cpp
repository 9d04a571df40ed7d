// The page view of the print component on the offscreen platform: pages,
// zoom and fitting, the wheel, the margin outline, and its pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/richview/RVPrint.h"
#include "platform/richview/RVPrintPreview.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RichView.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/TestSupport.h"
#include "tests/support/TestFolder.h"

namespace {

// Uses the folder named by VX_SCREENSHOTS, or one under the system's temporary folder when that is
// not set. A folder that already exists is fine; one that cannot be created throws.
std::filesystem::path PreviewShots() {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path folder = dir ? dir : (std::filesystem::temp_directory_path() / "richview-screenshots");
  std::filesystem::create_directories(folder);
  return folder;
}

// Builds a hidden view with 150 lines, a print component that has paged it, and a preview in a
// shown form. The preview is left unbound, so each test calls SetRVPrint itself and can watch what
// binding does. View and Preview are raw pointers because Form owns them, while Print has no owner
// and is held here.
class RVPrintPreviewTest : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    // Installed before FormatPages below, so the paging runs with the test printer in place.
    VclTest::InstallPdfPrinter(Folder / "unused.pdf");
    Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(40, 40, 700, 520);
    View = new TRichView(Form.get());
    View->SetParent(Form.get());
    View->SetBounds(0, 0, 10, 10);
    View->SetVisible(false);
    View->SetStyle(&Style);
    Preview = new TRVPrintPreview(Form.get());
    Preview->SetParent(Form.get());
    Preview->SetBounds(0, 0, 700, 520);
    Preview->OnZoomChanged = [this](TObject*) { ++ZoomChanges; };
    Print = std::make_unique<TRVPrint>(nullptr);
    // Enough lines for the three pages or more that the page-turning test insists on. Building the
    // wide string from the narrow characters one by one is right only for plain ASCII text like
    // this.
    for (int i = 1; i <= 150; ++i) {
      const std::string s = "Line " + std::to_string(i) + " of the preview's document";
      View->AddNLW(WideString(s.begin(), s.end()), 0, 0);
    }
    // The order matters: the view is formatted, then handed to the print component, and only then
    // divided into pages.
    View->Format();
    Print->AssignSource(View);
    Print->FormatPages();
    Form->Show();
    VclTest::RunPostedMessages();
  }
  void TearDown() override {
    // Unbinds the preview while both objects still exist, so it cannot reach Print later.
    // Resetting Form then destroys View and Preview, whose pointers must not be used after that,
    // and messages still queued are run before the test platform ends.
    Preview->SetRVPrint(nullptr);
    Form.reset();
    Print.reset();
    VclTest::RunPostedMessages();
    VclTest::RemoveTestPrinter();
    VclTest::End();
  }

  TTestFolder Folder{"rvpreview"};
  // View is given this object's address, so it is declared before Form and outlives it.
  TRVStyle Style;
  std::unique_ptr<TForm> Form;
  TRichView* View = nullptr;
  TRVPrintPreview* Preview = nullptr;
  std::unique_ptr<TRVPrint> Print;
  int ZoomChanges = 0;
};

TEST_F(RVPrintPreviewTest, PagesTurnWithinTheirCount) {
  EXPECT_EQ(Preview->PageNo(), 0);  // nothing bound
  Preview->SetRVPrint(Print.get());
  const Integer pages = Print->PagesCount();
  // Two calls of Next must reach page 3 without being stopped by the last page, so fewer pages
  // would make the checks below meaningless.
  ASSERT_GE(pages, 3);
  EXPECT_EQ(Preview->PagesCount(), pages);
  EXPECT_EQ(Preview->PageNo(), 1);
  Preview->Next();
  Preview->Next();
  EXPECT_EQ(Preview->PageNo(), 3);
  Preview->Prev();
  EXPECT_EQ(Preview->PageNo(), 2);
  Preview->Last();
  EXPECT_EQ(Preview->PageNo(), pages);
  // Moving past either end stays on the last or first page, and a page number beyond the count,
  // such as 99, is brought down to the last page.
  Preview->Next();
  EXPECT_EQ(Preview->PageNo(), pages);
  Preview->First();
  Preview->Prev();
  EXPECT_EQ(Preview->PageNo(), 1);
  Preview->SetPageNo(99);
  EXPECT_EQ(Preview->PageNo(), pages);
}

TEST_F(RVPrintPreviewTest, FittingAndZoomPercentRaiseTheZoomEvent) {
  Preview->SetRVPrint(Print.get());
  // Whole page: the page and its margins fit the control's height (A4 is
  // taller than wide here).
  EXPECT_EQ(Preview->ZoomMode(), rvzmFullPage);
  const Integer fitted = Preview->ZoomPercent();
  const TRect page = Preview->PageRect();
  EXPECT_LE(page.Height() + 2 * Preview->PageMargin, Preview->Height());
  // Zoom is a whole percentage, so the fit is seldom exact. For the control's 520 pixels, the page
  // and its two margins must take between 508 and 520.
  EXPECT_GE(page.Height() + 2 * Preview->PageMargin + 12, Preview->Height());
  EXPECT_EQ(Preview->VScrollMax(), 0);
  EXPECT_GT(ZoomChanges, 0);
  // Binding has already raised the event, so the count starts again to measure the next call
  // alone.
  ZoomChanges = 0;
  Preview->SetZoomPercent(100);
  EXPECT_EQ(Preview->ZoomMode(), rvzmCustom);
  EXPECT_EQ(ZoomChanges, 1);
  EXPECT_EQ(Preview->PageRect().Width(), Print->PageWidth());
  EXPECT_GT(Preview->VScrollMax(), 0);
  Preview->SetZoomPercent(100);
  EXPECT_EQ(ZoomChanges, 1);  // no change, no event
  // A larger control at whole page gives a larger zoom.
  Preview->SetZoomMode(rvzmFullPage);
  EXPECT_EQ(Preview->ZoomPercent(), fitted);
  // Whole-page mode stays in force, so a resize alone must work out the zoom again.
  Preview->SetBounds(0, 0, 700, 1000);
  EXPECT_GT(Preview->ZoomPercent(), fitted);
}

TEST_F(RVPrintPreviewTest, TheWheelScrollsThenTurnsThePage) {
  Preview->SetRVPrint(Print.get());
  // A wheel notch is 120 units and scrolls one step, with negative values moving down: -120 goes
  // from 0 to 20, and -240 adds two steps to reach 60.
  Preview->WheelStep = 20;
  Preview->SetZoomPercent(100);
  const Integer max = Preview->VScrollMax();
  ASSERT_GT(max, 40);
  VclTest::Wheel(Preview, 100, 100, -120);
  EXPECT_EQ(Preview->VScrollPos(), 20);
  VclTest::Wheel(Preview, 100, 100, -240);
  EXPECT_EQ(Preview->VScrollPos(), 60);
  Preview->SetVScrollPos(max);
  VclTest::Wheel(Preview, 100, 100, -120);  // at the end: the next page, from its top
  EXPECT_EQ(Preview->PageNo(), 2);
  EXPECT_EQ(Preview->VScrollPos(), 0);
  VclTest::Wheel(Preview, 100, 100, 120);  // at the top: back to the previous page's end
  EXPECT_EQ(Preview->PageNo(), 1);
  EXPECT_EQ(Preview->VScrollPos(), max);
}

TEST_F(RVPrintPreviewTest, DrawsTheShadowBorderAndDottedMarginsAtBothZooms) {
  Preview->SetRVPrint(Print.get());
  Preview->SetColor(clGray);
  Preview->ShadowColor = clBlack;
  Preview->PageBorderColor = clNavy;
  Preview->MarginPen()->SetColor(clRed);
  Preview->MarginPen()->SetStyle(psDot);

  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(Preview, shot));
  const TRect page = Preview->PageRect();
  EXPECT_EQ(shot.Canvas()->Pixel(2, 2), clGray);
  // The border lies just outside the page rectangle, at Left - 1, and the shadow shows beyond its
  // lower right corner.
  EXPECT_EQ(shot.Canvas()->Pixel(page.Left - 1, (page.Top + page.Bottom) / 2), clNavy);
  EXPECT_EQ(shot.Canvas()->Pixel(page.Right + 2, page.Bottom + 2), clBlack);
  // The outline of the print area: dots of the pen's colour along its left
  // edge, white between them.
  const TRect area = Print->PrintAreaRect();
  // Scales the print area's left edge from full size to the current zoom. Multiplying first keeps
  // the integer division useful: 96 at 45 percent gives 43, whereas 45 / 100 alone would be 0.
  const Integer x = page.Left + area.Left * Preview->ZoomPercent() / 100;
  int red = 0, white = 0;
  // Samples 40 rows, from 60 to 20 pixels above the area's bottom edge. Requiring more than five
  // pixels of both colours rules out a solid line as well as a missing one.
  for (Integer y = page.Top + area.Bottom * Preview->ZoomPercent() / 100 - 60;
       y < page.Top + area.Bottom * Preview->ZoomPercent() / 100 - 20; ++y) {
    const TColor c = shot.Canvas()->Pixel(x, y);
    red += c == clRed;
    white += c == clWhite;
  }
  EXPECT_GT(red, 5);
  EXPECT_GT(white, 5);
  // The screenshots are for people to look at; the test only requires that they are written.
  ASSERT_TRUE(VclTest::GrabPng(Preview, (PreviewShots() / "print-preview-whole-page.png").string()));
  Preview->SetZoomPercent(100);
  ASSERT_TRUE(VclTest::GrabPng(Preview, (PreviewShots() / "print-preview-100.png").string()));
  // Without the pen no outline is drawn.
  Preview->MarginPen()->SetStyle(psClear);
  // Goes back to the zoom at which page and x were measured, since at 100 percent they would point
  // at other places.
  Preview->SetZoomMode(rvzmFullPage);
  TBitmap plain;
  ASSERT_TRUE(VclTest::Grab(Preview, plain));
  int left = 0;
  // Scans nearly the whole height of the page this time, so a stray dot anywhere along the former
  // outline counts.
  for (Integer y = page.Top + 5; y < page.Bottom - 5; ++y) left += plain.Canvas()->Pixel(x, y) == clRed;
  EXPECT_EQ(left, 0);
}

}  // namespace
