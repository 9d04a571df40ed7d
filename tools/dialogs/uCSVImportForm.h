// "Import CSV as a New Table": a comma-separated file previewed line by line
// and inserted at the caret of a rich-text editor as a table of its lines
// and fields, with the borders, spacing and colours set here.
#pragma once

#include <cstddef>
#include <vector>

#include "controls/WinMagnetForm.h"

class TButton;
class TColorPickerButton;
class TCustomRichViewEdit;
class TLabel;
class TPanel;
class TplixEdit;
class TVirtualNode;
class TVirtualStringTree;

class TCSVImportForm : public TWinMagnetForm {
  VX_CLASS(TCSVImportForm, TWinMagnetForm)
  explicit TCSVImportForm(TComponent* AOwner);
  ~TCSVImportForm() override;

  // At most this many columns; preview cells are cut to PreviewCellLength
  // characters (the table gets the whole fields).
  static constexpr Integer MaxColumns = 50;
  static constexpr std::size_t PreviewCellLength = 255;
  static constexpr Integer MaxBoxValue = 1000;

  // The editor the table goes into; set by the caller.
  TCustomRichViewEdit* Editor = nullptr;

  TVirtualStringTree* vst = nullptr;
  TPanel* pnlSettings = nullptr;
  // The numeric boxes: border vertical and horizontal spacing, border width,
  // cell border width, cell padding, cell vertical and horizontal spacing.
  TplixEdit *RzMultiEdit3 = nullptr, *RzMultiEdit4 = nullptr, *RzMultiEdit1 = nullptr, *RzMultiEdit2 = nullptr,
            *RzMultiEdit5 = nullptr, *RzMultiEdit6 = nullptr, *RzMultiEdit7 = nullptr;
  // Border colour, cell border colour, table colour.
  TColorPickerButton *cpb1 = nullptr, *cpb2 = nullptr, *cpb3 = nullptr;
  TButton *MMButton4 = nullptr, *bSaveQ = nullptr, *bCancelQ = nullptr;

  // Fills the preview from the file and remembers its name; nothing happens
  // when the file does not exist. A read error goes on to the caller.
  void LoadPreview(const WideString& FileName);
  const WideString& FileName() const noexcept { return FFileName; }

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void vstGetText(TVirtualNode* Node, Integer Column, WideString& Text) const;
  // "&OK": builds the table into the editor and closes with OK.
  void bSaveQClick(TObject* Sender);
  void bCancelQClick(TObject* Sender);
  void MMButton4Click(TObject* Sender);
  // The three colour buttons: the data module's colour dialog at the
  // button's colour.
  void cpb1Click(TObject* Sender);
  // Keeps the numeric boxes within 0..MaxBoxValue.
  void RzMultiEdit3Change(TObject* Sender);

private:
  void BuildControls();
  std::vector<TplixEdit*> Boxes() const;

  WideString FFileName;
  std::vector<std::vector<WideString>> FRows;
  bool FLimiting = false;
};

// The rich-text editors' "Import CSV as Table..." after the file was
// chosen: the dialog owned by Owner over Editor, shown modally; true when a
// table was inserted.
bool ImportCSVFileAsTable(TComponent* Owner, TCustomRichViewEdit& Editor, const WideString& FileName);
