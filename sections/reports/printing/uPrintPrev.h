// The print preview window: every print of the program goes through it. A
// caller fills its hidden document, it paginates that document with the
// print settings, and then either shows itself modally as a preview (pages,
// zoom, thumbnails, page setup, printer setup, printing) or prints at once.
// Every page, on paper and on screen, gets the header and footer lines with
// their macros replaced.
#pragma once

#include <functional>
#include <memory>

#include "controls/WinMagnetForm.h"
#include "datamodule/PrintPreviewHost.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Graphics.h"

class TBitmap;
class TGaugeBar;
class TPaintBox32;
class TPanel;
class TRangeBar;
class TRVPrint;
class TRVStyle;
class TSpTBXItem;
class TSpTBXToolbar;
class TVirtualStringTree;
class Tdm;
class TplixButton;
class TplixLabel;
class TplixRVPrintPreview;
class TplixRichViewEdit;

// The error box text of every print command without a default printer.
inline constexpr const char16_t* NoDefaultPrinterText =
    u"A default printer must be defined first. Please consult the Windows help on setting up a default printer.";

class TPrintPrev : public TWinMagnetForm, public TPrintPreviewHost {
  VX_CLASS(TPrintPrev, TWinMagnetForm)
  TPrintPrev(TComponent* AOwner, Tdm& Dm);
  // On the program's data module.
  explicit TPrintPrev(TComponent* AOwner);
  ~TPrintPrev() override;

  // ---- components callers reach ----
  TplixRichViewEdit* prve;
  TRVStyle* prvs;
  TRVPrint* RVPrint1;
  TplixRVPrintPreview* rvpp;
  TSpTBXToolbar* TBToolbar1;
  TSpTBXItem *TBItem1, *TBItem2, *TBItem3, *TBItem4, *TBItem5, *TBItem6, *TBItem7, *TBItem8, *TBItem9, *TBItem10,
      *TBItem11;
  TPanel* pnlThumbs;
  TPaintBox32* pb;
  TRangeBar* RangeBar1;
  TplixLabel* Label2;
  TGaugeBar* gbPosition;
  TplixLabel* Label1;
  TGaugeBar* gbVolume;
  TplixButton* MMButton2;
  TplixButton* btnHelp;

  // ---- the texts of the header and footer ----
  WideString PageHeaderText;
  WideString PageFooterText;
  WideString ReportTitleText;
  // What "[NoteTitle]" prints as (empty unless a caller sets it).
  WideString NoteTitleText;
  // The picture given to PreviewControlImage (nullptr when none).
  TBitmap* ControlImage() const noexcept { return FControlImage.get(); }
  bool HasControlImage = false;
  bool UpdatingStatus = false;

  // ---- TPrintPreviewHost ----
  void AddTreeAsTable(TVirtualStringTree* Tree) override;
  void AddRichView(TCustomRichView* Source, bool SelectionOnly) override;
  void PreviewControlImage(TControl* Control) override;
  void AddPicture(std::unique_ptr<TBitmap> Picture) override;
  void TileControlImage();

  // The header or footer template with its macros replaced for a page.
  WideString ReplaceMacros(const WideString& Template, Integer PageNo) const;
  // The print component takes the background and margin settings, the
  // document is paginated again, and the preview goes to page 1.
  void Repaginate(bool FromSettings);

  // ---- toolbar, sliders, buttons ----
  void TBItem1Click(TObject* Sender);
  void TBItem2Click(TObject* Sender);
  void TBItem3Click(TObject* Sender);
  void TBItem4Click(TObject* Sender);
  void TBItem5Click(TObject* Sender);
  void TBItem6Click(TObject* Sender);
  void TBItem7Click(TObject* Sender);
  void TBItem8Click(TObject* Sender);
  void TBItem9Click(TObject* Sender);
  void TBItem10Click(TObject* Sender);
  void TBItem11Click(TObject* Sender);
  void UpdateStatus();
  void rvppZoomChanged(TObject* Sender);
  void gbPositionUserChange(TObject* Sender);
  void gbVolumeUserChange(TObject* Sender);
  void RVPrint1PagePrepaint(TRVPrint* Sender, Integer PageNo, TCanvas* Canvas, bool Preview, TRect PageRect,
                            TRect PrintAreaRect);

  // ---- the thumbnail strip ----
  // The geometry of Part of the strip: thumbnail width and cell height.
  Integer ThumbScale() const;
  Integer ThumbWidth() const;
  Integer ThumbCellHeight() const;
  // The page whose cell holds the strip point, or -1.
  Integer ThumbPageAt(Integer X, Integer Y) const;
  void pbPaintBuffer(TObject* Sender);
  void pbMouseMove(TObject* Sender, TShiftState Shift, Integer X, Integer Y);
  void pbClick(TObject* Sender);

  // ---- window life ----
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void LoadWindowSettings();
  void SaveWindowSettings();

  Tdm& Dm() const noexcept { return FDm; }

private:
  void DrawLine(TCanvas* Canvas, const WideString& Text, bool Footer, const TRect& PageRect, const TRect& Area);

  Tdm& FDm;
  std::unique_ptr<TRVStyle> FStyle;
  std::unique_ptr<TBitmap> FControlImage;
};

// The calling protocol, steps 1 to 8: the printer test (the error box and
// nothing more without a default printer), the window owned by Owner under
// the busy cursor, Fill puts the document in (and may set the header and
// footer texts), pagination with the background setting and the print
// margins (or OwnMargins, left, right, top, bottom in millimetres), then
// Mode 0 shows the preview modally and Mode 1 prints through the print
// dialog; any other mode neither. The window is freed in every case.
struct TPrintMargins {
  Integer Left = 20, Right = 20, Top = 20, Bottom = 20;
};
void RunPrintPreview(Tdm& Dm, TComponent* Owner, Integer Mode, const std::function<void(TPrintPrev& Preview)>& Fill,
                     const TPrintMargins* OwnMargins = nullptr);
// The style sheet of the preview's document (six text styles, two
// paragraph styles), for windows that fill documents of the same sheet.
void SetUpPrintStyleSheet(TRVStyle& Style);
// Registers the protocol with the data module (the program links this
// library whole, so this runs as it starts; tests call it).
void RegisterPrintPreview();
