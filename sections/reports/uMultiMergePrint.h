// "Print Address Labels and Letters": many copies of one Jotlet template,
// each merged with one contact, every copy on a page of its own. The window
// shows the template merged with the data module's current contact as a live
// page preview; its two tabs (labels, letters) keep their own template,
// margins, range, paper and orientation in the settings file.
#pragma once

#include <memory>

#include "controls/WinMagnetForm.h"
#include "platform/richview/RVPrint.h"
#include "platform/rtl/Types.h"
#include "sections/reports/ContactMergeSource.h"

class Tdm;
class TCustomRichView;
class TMenuItem;
class TPopupMenu;
class TPrinter;
class TRVStyle;
class TSpTBXItem;
class TSpTBXLabelItem;
class TSpTBXToolbar;
class TplixButton;
class TplixComboBox;
class TplixEdit;
class TplixGroupBox;
class TplixLabel;
class TplixPanel;
class TplixRadioButton;
class TplixRVPrintPreview;
class TplixRichViewEdit;
class TplixTabset;

class TMultiMergePrint : public TWinMagnetForm {
  VX_CLASS(TMultiMergePrint, TWinMagnetForm)
  // On the program's data module, or on Dm.
  explicit TMultiMergePrint(TComponent* AOwner);
  TMultiMergePrint(TComponent* AOwner, Tdm& Dm);
  ~TMultiMergePrint() override;

  TplixPanel* plixPanel1;
  TplixLabel* Label1;
  TplixPanel* PanelRecordTabs;
  TplixTabset* RecordTabs;
  TSpTBXToolbar* TBToolbar1;
  TSpTBXItem *tbFirst, *tbLast, *tbPrevious, *tbNext, *tbZoomIn, *tbZoomOut, *tbZoom100, *tbBestFit;
  TSpTBXLabelItem* SpTBXLabelItem1;
  TSpTBXToolbar* TBToolbar2;
  TSpTBXItem *cbFileName, *tbChoose, *tbNewJotlet, *tbRefresh, *tbEdit, *tbFilesExplorer;
  TplixRVPrintPreview* rvpp;
  TplixRichViewEdit* arve;
  TplixRichViewEdit* prvesource;
  TRVStyle* prvs;
  TRVStyle* rvssource;
  TRVPrint* RVPrint1;
  TplixGroupBox* gbLayout;
  TplixEdit *seLeftMargin, *seRightMargin, *seTopMargin, *seBottomMargin;
  TplixRadioButton *rbPortrait, *rbLandscape;
  TplixComboBox *cmbSize, *cmbSource;
  TplixGroupBox* gbRange;
  TplixRadioButton *rbInFolder, *rbAllContacts, *rbOnlySelected, *rbUseQuery;
  TplixButton* TBXButton1;
  TplixButton *LuButton11, *plixButton1, *plixButton2, *plixButton3, *plixButton4, *plixButton5;
  TplixLabel* StatusBarCaption;
  TPopupMenu* TBXPopupMenu1;

  // The chosen template's full path (UTF-8); empty when none.
  AnsiString TemplateFileName;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void RecordTabsChange(TObject* Sender);

  void UpdateStatus();
  void ApplyLayout();
  // The template chooser; on OK the file is loaded and laid out.
  void ChooseTemplate();
  // False, nothing changed, for an empty name, a missing file or one that
  // cannot be read.
  bool LoadTemplate(const AnsiString& FileName);
  void MergeTemplate();
  bool FillPaperLists();
  void ApplyPaperSettings();
  // Mode 0 previews, 1 prints.
  void PrintMerged(TplixRichViewEdit* Work, Integer Mode);
  void RVPrint1Formatting(TRVPrint* Sender, Integer PageCompleted, TRVPrintingStep Step);
  void RVPrint1SendingToPrinter(TRVPrint* Sender, Integer PageCompleted, TRVPrintingStep Step);

  void LoadWindowSettings();
  void SaveWindowSettings();
  void LoadTabSettings();
  void SaveTabSettings();

  // The range the radio buttons choose.
  TMergeRange Range() const;
  // A margin box's whole millimetres (0 for no number).
  static Integer MarginMM(const TplixEdit* Edit);
  // The window's own printer: paper and orientation chosen here apply to
  // its prints only.
  TPrinter& OwnPrinter() const noexcept { return *FPrinter; }
  // The bin chosen in "Source", 0 when none.
  Integer ChosenBin() const noexcept { return FBin; }
  Tdm& Dm() const noexcept { return FDm; }

private:
  void BuildControls();
  // An error box, through the data module's dialogs when it has them.
  void Tell(const WideString& Text);
  AnsiString TabSection() const;
  // Re-themes and empties a document view.
  void ResetDocument(TCustomRichView* View);
  bool LoadInto(TCustomRichView* View, const AnsiString& FileName);

  Tdm& FDm;
  std::unique_ptr<TRVStyle> FTemplateStyle;
  std::unique_ptr<TRVStyle> FWorkStyle;
  std::unique_ptr<TPrinter> FPrinter;
  Integer FBin = 0;
  bool FFilling = false;
};

// The window while it exists (made on first request, cleared when freed).
extern TMultiMergePrint* MultiMergePrint;
// Makes the window once (owner Application) and shows it.
TMultiMergePrint* ShowMultiMergePrint(Tdm& Dm);
// Registers the window with the data module's "Address Labels and Letters"
// (the program links this library whole, so this runs as it starts).
void RegisterMultiMergePrint();
