// The printer object over the test printers: no printer at all, and the PDF
// file printer with its papers, orientation and geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/vcl/Printers.h"
#include "platform/vcl/TestSupport.h"

namespace {

class PrinterTest : public ::testing::Test {
protected:
  void SetUp() override { VclTest::Begin(); }
  void TearDown() override {
    VclTest::RemoveTestPrinter();
    VclTest::End();
  }
};

TEST_F(PrinterTest, NoPrinterHasNoName) {
  VclTest::InstallNoPrinter();
  EXPECT_FALSE(PrinterAvailable());
  EXPECT_TRUE(Printer()->PrinterName().empty());
  TPrinter own;
  EXPECT_TRUE(own.PrinterName().empty());
}

TEST_F(PrinterTest, PdfPrinterDescribesItsPaper) {
  VclTest::InstallPdfPrinter("/tmp/unused.pdf");
  ASSERT_TRUE(PrinterAvailable());
  TPrinter& p = *Printer();
  EXPECT_TRUE(p.IsFilePrinter());
  EXPECT_EQ(p.OutputFileName(), "/tmp/unused.pdf");
  EXPECT_EQ(p.XDpi(), 300);
  EXPECT_EQ(p.Orientation(), poPortrait);
  const std::vector<TPrinterPaper> papers = p.Papers();
  auto find = [&](const WideString& Name) {
    return std::find_if(papers.begin(), papers.end(), [&](const TPrinterPaper& x) { return x.Name == Name; });
  };
  ASSERT_NE(find(u"A4"), papers.end());
  ASSERT_NE(find(u"Letter / ANSI A"), papers.end()) << "papers are named as the print system names them";
  EXPECT_EQ(p.PaperId(), find(u"A4")->Id);
  // A4 at 300 dpi, a file printer reaches every edge.
  EXPECT_NEAR(p.PaperWidth(), 2480, 1);
  EXPECT_NEAR(p.PaperHeight(), 3508, 1);
  EXPECT_EQ(p.OffsetX(), 0);
  EXPECT_EQ(p.PageWidth(), p.PaperWidth());
  EXPECT_TRUE(p.Bins().empty()) << "a file has no paper sources";

  p.SetOrientation(poLandscape);
  EXPECT_EQ(p.Orientation(), poLandscape);
  EXPECT_NEAR(p.PaperWidth(), 3508, 1);
  EXPECT_TRUE(p.SetPaperId(find(u"Letter / ANSI A")->Id));
  EXPECT_NEAR(p.PaperWidth(), 3300, 1);  // 11 in
  EXPECT_FALSE(p.SetPaperId(-5));
  EXPECT_EQ(p.PaperId(), find(u"Letter / ANSI A")->Id);

  // A window's own printer object starts from the default printer's paper,
  // untouched by what others set.
  TPrinter own;
  EXPECT_EQ(own.Orientation(), poPortrait);
  EXPECT_EQ(own.PaperId(), find(u"A4")->Id);
}

// The chosen paper source: only a number the printer has is taken, and it
// travels with the job as the print system's "media-source" option.
TEST_F(PrinterTest, ChosenBinTravelsWithTheJob) {
  VclTest::InstallPdfPrinter("/tmp/unused.pdf");
  TPrinter& p = *Printer();
  using TOptions = std::vector<std::pair<AnsiString, AnsiString>>;
  EXPECT_FALSE(p.SetBin(1)) << "a file has no paper sources";
  EXPECT_EQ(p.Bin(), 0);
  EXPECT_TRUE(p.JobOptions().empty());

  VclTest::SetPdfPrinterBins({u"tray-1", u"manual"});
  ASSERT_EQ(p.Bins().size(), 2u);
  struct TCase {
    Integer Number;
    bool Taken;
    Integer Chosen;
    TOptions Options;
  };
  const TCase cases[] = {
      {2, true, 2, {{"media-source", "manual"}}},
      {3, false, 2, {{"media-source", "manual"}}},  // unknown: the choice stays
      {-1, false, 2, {{"media-source", "manual"}}},
      {1, true, 1, {{"media-source", "tray-1"}}},
      {0, true, 0, {}},  // the queue's own choice: no option at all
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(p.SetBin(c.Number), c.Taken) << c.Number;
    EXPECT_EQ(p.Bin(), c.Chosen) << c.Number;
    EXPECT_EQ(p.JobOptions(), c.Options) << c.Number;
  }
  // A window's own printer object keeps its own choice; reading the printer
  // again forgets it.
  TPrinter own;
  ASSERT_TRUE(own.SetBin(2));
  EXPECT_EQ(p.Bin(), 0);
  own.Refresh();
  EXPECT_EQ(own.Bin(), 0);
  EXPECT_TRUE(own.JobOptions().empty());
}

}  // namespace
