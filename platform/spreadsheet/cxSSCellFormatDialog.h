// The cell format dialog of the sheet control: number format (general,
// fixed with decimals, percent, date, time), horizontal alignment, font
// (name, size, bold, italic, underline, strike-out), font colour and fill
// from the workbook's 56 palette entries (or automatic). It opens with the
// active cell's format; OK applies what was changed to every cell of the
// selection as one history step, Cancel changes nothing.
#pragma once

#include "platform/spreadsheet/cxSSCell.h"
#include "platform/vcl/Forms.h"

class TcxSpreadSheetBook;
class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TLabel;

// The palette as swatches, 8 to a row, below a bar for "Automatic" (-1).
class TcxSSColorGrid : public TCustomControl {
  VX_CLASS(TcxSSColorGrid, TCustomControl)
  explicit TcxSSColorGrid(TComponent* AOwner);
  // The sheet whose workbook palette the swatches show.
  void SetSheet(TcxSpreadSheetBook* sheet);

  Integer ColorIndex() const { return FColorIndex; }
  void SetColorIndex(Integer value);
  // The rectangle of a swatch (-1: the automatic bar).
  static TRect SwatchRect(Integer index);
  TNotifyEvent OnChange;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

private:
  TcxSpreadSheetBook* FSheet = nullptr;
  Integer FColorIndex = -1;
};

class TcxSSCellFormatDialog : public TForm {
  VX_CLASS(TcxSSCellFormatDialog, TForm)
  explicit TcxSSCellFormatDialog(TComponent* AOwner);

  // Shows the dialog for the sheet's selection, opened with the format of
  // its active cell; true when OK applied it.
  bool Execute(TcxSpreadSheetBook* sheet);

  TComboBox* cbNumberFormat;  // "General", "Fixed", "Percent", "Date", "Time"
  TEdit* edDecimals;
  TComboBox* cbAlignment;  // "General", "Left", "Center", "Right"
  TComboBox* cbFontName;
  TEdit* edFontSize;
  TCheckBox* chkBold;
  TCheckBox* chkItalic;
  TCheckBox* chkUnderline;
  TCheckBox* chkStrikeOut;
  TcxSSColorGrid* FontColors;
  TcxSSColorGrid* FillColors;
  TButton* btnOK;
  TButton* btnCancel;

private:
  // The dialog's settings read into Style (fields the user left alone stay).
  void ReadInto(TcxSSCellStyle& style) const;
  void Fill(const TcxSSCellStyle& style);

  TcxSpreadSheetBook* FSheet = nullptr;
  TcxSSCellStyle FShown;
};
