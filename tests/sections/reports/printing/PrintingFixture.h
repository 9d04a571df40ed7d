// What the print preview tests share: the window layer, a data module with
// its settings and dialogs in a test folder, the PDF test printer as the
// default printer, and documents of numbered lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "controls/PlixWrappers.h"
#include "datamodule/AppFolders.h"
#include "datamodule/uDM.h"
#include "platform/richview/RVPrint.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/PrintDialogs.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/TestSupport.h"
#include "sections/reports/printing/uPrintPrev.h"
#include "tests/support/PdfPeer.h"
#include "tests/support/TestFolder.h"

inline std::filesystem::path PrintingShots() {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path folder = dir ? dir : (std::filesystem::temp_directory_path() / "reports-screenshots");
  std::filesystem::create_directories(folder);
  return folder;
}

class PrintingTest : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    Dm = std::make_unique<Tdm>(nullptr);
    Dm->SetFolders(TAppFolders::InFolder(Folder.Path()));
    std::filesystem::create_directories(Dm->Folders().SettingsFolder);
    Pdf = Folder / "printed.pdf";
    VclTest::InstallPdfPrinter(Pdf);
    RegisterPrintPreview();
  }
  void TearDown() override {
    Preview.reset();
    Dm.reset();
    VclTest::RunPostedMessages();
    VclTest::RemoveTestPrinter();
    VclTest::End();
  }

  // A preview of Lines numbered lines (each "Line n"), paginated with the
  // print settings.
  TPrintPrev& MakePreview(int Lines) {
    Preview = std::make_unique<TPrintPrev>(nullptr, *Dm);
    FillLines(*Preview, Lines);
    Preview->Repaginate(true);
    return *Preview;
  }
  static void FillLines(TPrintPrev& P, int Lines) {
    P.prve->Clear();
    for (int i = 1; i <= Lines; ++i) P.prve->AddNLW(UTF8Decode("Line " + std::to_string(i)), 0, 0);
    P.prve->Format();
  }
  // The number of lines that make Pages full pages at the current settings.
  int LinesForPages(int Pages) {
    TPrintPrev probe(nullptr, *Dm);
    for (int lines = 20;; lines += 5) {
      FillLines(probe, lines);
      probe.Repaginate(true);
      if (probe.RVPrint1->PagesCount() >= Pages) {
        while (lines > 1) {
          FillLines(probe, lines - 1);
          probe.Repaginate(true);
          if (probe.RVPrint1->PagesCount() < Pages) break;
          --lines;
        }
        return lines;
      }
    }
  }
  // The next print dialog prints everything (or From..To), Copies copies.
  static void AnswerPrintAll(int Copies = 1, bool Collate = true) {
    VclTest::AnswerPrintDialog([=](VclTest::TPrintDialogView& D) {
      D.ShowOptions();
      D.ChooseAllPages();
      D.SetCopies(Copies);
      D.SetCollate(Collate);
      D.Accept();
    });
  }
  static void AnswerPrintPages(int From, int To) {
    VclTest::AnswerPrintDialog([=](VclTest::TPrintDialogView& D) {
      D.ShowOptions();
      D.ChoosePages(From, To);
      D.Accept();
    });
  }
  // The A4 page at 72 points per inch, and the print area's edges in points
  // with the default 20 mm margins.
  static constexpr double PageWidthPt = 595.0, PageHeightPt = 842.0;
  static constexpr double MarginPt = 20 / 25.4 * 72;

  TTestFolder Folder{"printprev"};
  std::string Pdf;
  std::unique_ptr<Tdm> Dm;
  std::unique_ptr<TPrintPrev> Preview;
};
