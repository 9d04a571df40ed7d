// Printing a rich-text view: its document paginated for a printer's page
// inside four margins (whole millimetres), drawn page by page onto paper or
// onto any canvas (a preview, a thumbnail).
//
// Pagination lays the source's document out at the print area's width in
// screen pixels (96 per inch); a line that would cross a page's bottom moves
// whole to the next page, and page breaks start a new one. Page numbers count
// from 1. A document without any content has no pages.
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/VclTypes.h"

class TCustomRichView;
class TPrinter;
class TRVPrint;
struct TRVPrintImpl;

enum TRVPrintingStep { rvpsStarting = 0, rvpsProceeding = 1, rvpsFinished = 2 };

// Called for every page drawn, on paper and in previews, after the page's
// content: PageRect is the whole page, PrintAreaRect the part inside the
// margins, both in the canvas's pixels.
using TRVPagePrepaintEvent = std::function<void(TRVPrint* Sender, Integer PageNo, TCanvas* Canvas, bool Preview,
                                                TRect PageRect, TRect PrintAreaRect)>;
// Step 0 once at the start, 1 after each page (with its number), 2 at the end.
using TRVPrintingEvent = std::function<void(TRVPrint* Sender, Integer PageCompleted, TRVPrintingStep Step)>;

class TRVPrint : public TComponent {
  VX_CLASS(TRVPrint, TComponent)
  explicit TRVPrint(TComponent* AOwner);
  ~TRVPrint() override;

  Integer LeftMarginMM = 20;
  Integer RightMarginMM = 20;
  Integer TopMarginMM = 20;
  Integer BottomMarginMM = 20;
  // Previews scale the page so that what they show matches paper.
  bool PreviewCorrection = false;
  // Off: the document's background colour fills each page.
  bool TransparentBackground = true;
  // On: every text of the document is drawn black (taken by FormatPages).
  bool ForceBlackText = false;

  TRVPagePrepaintEvent OnPagePrepaint;
  TRVPrintingEvent OnFormatting;
  TRVPrintingEvent OnSendingToPrinter;

  // The view whose document prints (not owned; it must outlive pagination).
  void AssignSource(TCustomRichView* Source);
  // The printer to print on; nullptr (the default) is Printer().
  void SetPrinter(TPrinter* APrinter);
  TPrinter* CurrentPrinter() const;

  // Paginates the source's whole document for the current printer.
  void FormatPages();
  Integer PagesCount() const;
  // The paginated page in screen pixels.
  Integer PageWidth() const;
  Integer PageHeight() const;
  // The print area inside the margins in screen pixels, at least 1 x 1.
  TSize GetPrintableAreaPixels() const;
  // Where the print area lies on the paginated page, in screen pixels.
  TRect PrintAreaRect() const;

  // Page PageNo (from 1) at (X, Y) of Canvas, Scale times its size in screen
  // pixels; Preview goes to OnPagePrepaint.
  void DrawPage(Integer PageNo, TCanvas* Canvas, Integer X, Integer Y, double Scale, bool Preview = true);

  // Prints every page, or pages From..To, as one job called Title. Raises
  // EPrintError when the printer cannot start (nothing is left behind).
  void Print(const WideString& Title, Integer Copies = 1, bool Collate = true);
  void PrintPages(Integer From, Integer To, const WideString& Title, Integer Copies = 1, bool Collate = true);

private:
  std::unique_ptr<TRVPrintImpl> FImpl;
};

VX_DECLARE_EXCEPTION(EPrintError, Exception);
