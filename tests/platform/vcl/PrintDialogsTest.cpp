// The print and printer set-up dialogs, worked through their own boxes on
// the PDF test printer; screenshots of both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/vcl/PrintDialogs.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/TestSupport.h"
#include "platform/rtl/Exception.h"
#include "platform/win/FileStream.h"
#include "tests/support/TestFolder.h"

namespace {

std::string ScreenshotPath(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path out =
      std::filesystem::path(dir != nullptr ? dir : (std::filesystem::temp_directory_path() / "vcl-screenshots").string());
  std::filesystem::create_directories(out);
  return (out / Name).string();
}

class PrintDialogsTest : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    VclTest::InstallPdfPrinter((std::filesystem::temp_directory_path() / "vx-print-dialog.pdf").string());
  }
  void TearDown() override {
    VclTest::RemoveTestPrinter();
    VclTest::End();
  }
};

TEST_F(PrintDialogsTest, PrintDialogTakesRangeCopiesAndCollation) {
  TPrintDialog d(nullptr);
  d.Options.Include(poPageNums);
  d.MinPage = 1;
  d.MaxPage = 7;
  d.FromPage = 1;
  d.ToPage = 7;
  bool shown = false;
  VclTest::AnswerPrintDialog([&](VclTest::TPrintDialogView& v) {
    shown = true;
    EXPECT_TRUE(v.PageRangeEnabled());
    EXPECT_EQ(v.FromPage(), 1);
    EXPECT_EQ(v.ToPage(), 7);
    v.ChoosePages(2, 5);
    v.SetCopies(3);
    v.SetCollate(true);
    v.ShowOptions();
    EXPECT_TRUE(v.GrabPng(ScreenshotPath("print-dialog.png")));
    v.Accept();
  });
  ASSERT_TRUE(d.Execute());
  EXPECT_TRUE(shown);
  EXPECT_EQ(d.PrintRange, prPageNums);
  EXPECT_EQ(d.FromPage, 2);
  EXPECT_EQ(d.ToPage, 5);
  EXPECT_EQ(d.Copies, 3);
  EXPECT_TRUE(d.Collate);

  // All pages, and a cancel that changes nothing.
  VclTest::AnswerPrintDialog([](VclTest::TPrintDialogView& v) {
    v.ChooseAllPages();
    v.SetCopies(1);
    v.Accept();
  });
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.PrintRange, prAllPages);
  EXPECT_EQ(d.Copies, 1);
  VclTest::AnswerPrintDialog([](VclTest::TPrintDialogView& v) {
    v.SetCopies(9);
    v.Cancel();
  });
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(d.Copies, 1);
  // Unanswered in a test: cancelled at once, counted.
  const Integer before = VclTest::UnansweredModals();
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(VclTest::UnansweredModals(), before + 1);
}

TEST_F(PrintDialogsTest, APrintToAFileHeldOpenIsRefusedAndTheFileKept) {
  // The print system writes a print to a file itself: the open database's
  // name given as that file was written over. It is refused once the
  // dialog closes; a free file is taken for the print.
  TTestFolder folder("print");
  const std::string held = folder / "open.vxm";
  const std::string kept(5000, 'd');
  std::ofstream(held, std::ios::binary) << kept;
  TFileStream holder(held, fmOpenReadWrite | fmShareDenyNone);
  VclTest::InstallPdfPrinter(held);
  TPrintDialog d(nullptr);
  VclTest::AnswerPrintDialog([](VclTest::TPrintDialogView& v) { v.Accept(); });
  try {
    d.Execute();
    ADD_FAILURE() << "a print to a file held open was let through";
  } catch (const EStreamError& e) {
    EXPECT_NE(std::string(e.what()).find("being used by another process"), std::string::npos) << e.what();
  }
  std::ifstream in(held, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), kept);
  // A free file, there or not, is left to the print (which may make no page).
  std::ofstream(folder / "free.pdf") << "an older print";
  VclTest::InstallPdfPrinter(folder / "free.pdf");
  VclTest::AnswerPrintDialog([](VclTest::TPrintDialogView& v) { v.Accept(); });
  EXPECT_TRUE(d.Execute());
  EXPECT_TRUE(std::filesystem::exists(folder / "free.pdf"));
  VclTest::InstallPdfPrinter(folder / "new.pdf");
  VclTest::AnswerPrintDialog([](VclTest::TPrintDialogView& v) { v.Accept(); });
  EXPECT_TRUE(d.Execute());
  EXPECT_FALSE(std::filesystem::exists(folder / "new.pdf"));
}

TEST_F(PrintDialogsTest, PrinterSetupLandsInThePrinter) {
  TPrinterSetupDialog d(nullptr);
  ASSERT_EQ(Printer()->Orientation(), poPortrait);
  VclTest::AnswerPrinterSetupDialog([](VclTest::TPrinterSetupDialogView& v) {
    const std::vector<WideString> papers = v.Papers();
    EXPECT_NE(std::find(papers.begin(), papers.end(), u"A5"), papers.end());
    EXPECT_EQ(v.Paper(), u"A4");
    v.ChoosePaper(u"A5");
    v.ChooseOrientation(poLandscape);
    EXPECT_TRUE(v.GrabPng(ScreenshotPath("printer-setup-dialog.png")));
    v.Accept();
  });
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(Printer()->Orientation(), poLandscape);
  EXPECT_NEAR(Printer()->PaperWidth(), 2480, 1);   // A5 landscape: 210 mm wide
  EXPECT_NEAR(Printer()->PaperHeight(), 1748, 3);  // 148 mm (420 pt)

  VclTest::AnswerPrinterSetupDialog([](VclTest::TPrinterSetupDialogView& v) {
    v.ChooseOrientation(poPortrait);
    v.Cancel();
  });
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(Printer()->Orientation(), poLandscape);
}

}  // namespace
