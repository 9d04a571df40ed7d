// The command pack's property dialogs, each on TfrmRVBase and built here in
// code: colour, page setup, borders, background, symbol, paragraph list, list
// gallery, hyperlink properties, hyperlink, table background and borders,
// item properties, fill colour, font (plain and extended), paragraph, split
// cells, integer, insert table, find and replace.
#pragma once

#include <vector>

#include "controls/richactions/BaseRVFrm.h"
#include "platform/richview/RVStyle.h"

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TLabel;
class TListBox;
class TPaintBox;
class TRadioButton;
class TUpDown;

// A number box with its arrows.
struct TRVNumberBox {
  TEdit* Edit = nullptr;
  TUpDown* Arrows = nullptr;
  Integer Value() const;
  void SetValue(Integer V);
};

class TfrmRVDialog : public TfrmRVBase {
  VX_CLASS(TfrmRVDialog, TfrmRVBase)
  explicit TfrmRVDialog(TComponent* AOwner, TRVAControlPanel* Panel = nullptr, const WideString& Caption = {},
                        Integer Width = 300, Integer Height = 200);
  TButton* btnOK = nullptr;
  TButton* btnCancel = nullptr;

protected:
  // OK and Cancel at the bottom right.
  void AddButtons();
  TLabel* AddLabel(TWinControl* Parent, Integer X, Integer Y, const WideString& Text, Integer W = 120);
  TRVNumberBox AddNumber(TWinControl* Parent, Integer X, Integer Y, Integer Min, Integer Max, Integer W = 60);
  TEdit* AddEdit(TWinControl* Parent, Integer X, Integer Y, Integer W);
  TCheckBox* AddCheck(TWinControl* Parent, Integer X, Integer Y, const WideString& Text, Integer W = 160);
  TRadioButton* AddRadio(TWinControl* Parent, Integer X, Integer Y, const WideString& Text, Integer W = 120);
  TComboBox* AddCombo(TWinControl* Parent, Integer X, Integer Y, Integer W, bool List = true);
  TRVColorCombo* AddColor(TWinControl* Parent, Integer X, Integer Y, Integer W = 150);
  TGroupBox* AddGroup(Integer X, Integer Y, Integer W, Integer H, const WideString& Text);
  TButton* AddButton(TWinControl* Parent, Integer X, Integer Y, Integer W, const WideString& Text);
};

// "Color": one of the named colours, or the default.
class TfrmRVColor : public TfrmRVDialog {
  VX_CLASS(TfrmRVColor, TfrmRVDialog)
  explicit TfrmRVColor(TComponent* AOwner, TRVAControlPanel* Panel = nullptr);
  TRVColorCombo* cmbColor;
  TPaintBox* pbSwatch;
};

// "Page Setup": the margins in millimetres.
class TfrmRVPageSetup : public TfrmRVDialog {
  VX_CLASS(TfrmRVPageSetup, TfrmRVDialog)
  explicit TfrmRVPageSetup(TComponent* AOwner, TRVAControlPanel* Panel = nullptr);
  TRVNumberBox seLeft, seTop, seRight, seBottom;
};

// "Borders": the paragraph border.
class TfrmRVBorders : public TfrmRVDialog {
  VX_CLASS(TfrmRVBorders, TfrmRVDialog)
  explicit TfrmRVBorders(TComponent* AOwner, TRVAControlPanel* Panel = nullptr);
  TComboBox* cmbStyle;  // none, single, double, triple, thick inside, thick outside
  TRVNumberBox seWidth, sePadding;
  TRVColorCombo* cmbColor;
  TCheckBox *cbLeft, *cbTop, *cbRight, *cbBottom;
  void SetBorder(const TRVBorder& B);
  TRVBorder GetBorder() const;
};

// "Note Margins and Background": the document's margins and colour.
class TfrmRVBackground : public TfrmRVDialog {
  VX_CLASS(TfrmRVBackground, TfrmRVDialog)
  explicit TfrmRVBackground(TComponent* AOwner, TRVAControlPanel* Panel = nullptr);
  TRVNumberBox seLeft, seTop, seRight, seBottom;
  TRVColorCombo* cmbColor;
};

// "Symbol": a character of a font.
class TfrmRVSymbol : public TfrmRVDialog {
  VX_CLASS(TfrmRVSymbol, TfrmRVDialog)
  explicit TfrmRVSymbol(TComponent* AOwner, TRVAControlPanel* Panel = nullptr);
  TComboBox* cmbFont;
  TPaintBox* pbChars;
  TLabel* lblCode;
  // The characters shown: codes 32 to 255 of the Western code page
  // (windows-1252), 16 a row, so that 128 to 159 hold the euro sign, the
  // quotes and the dashes rather than control characters.
  static constexpr Integer FirstChar = 32, Columns = 16, Rows = 14, CellSize = 24;
  char16_t Chosen = u'A';
  void ChooseAt(Integer X, Integer Y);
  // The character of a cell (0 is the code FirstChar); 0 where the code
  // page has none (its five unused codes), an empty cell nobody can choose.
  static char16_t CellChar(Integer Cell);
};

// "Paragraph List": the kind, start and indent of a list level.
class TfrmRVParaList : public TfrmRVDialog {
  VX_CLASS(TfrmRVParaList, TfrmRVDialog)
  explicit TfrmRVParaList(TComponent* AOwner, TRVAControlPanel* Panel = nullptr);
  TComboBox* cmbType;  // the TRVListType order
  TEdit* edFormat;
  TRVNumberBox seStart, seIndent;
  void SetLevel(const TRVListLevel& L);
  TRVListLevel GetLevel() const;
};

// "Bullets and Numbering...": a gallery of list styles.
class TfrmRVListGallery : public TfrmRVDialog {
  VX_CLASS(TfrmRVListGallery, TfrmRVDialog)
  explicit TfrmRVListGallery(TComponent* AOwner, TRVAControlPanel* Panel = nullptr);
  TListBox* lstGallery;
  // Entry 0 is "None"; the others are the gallery's lists.
  static std::vector<TRVListInfo> Gallery();
  static std::vector<WideString> GalleryNames();
};

// "Hyperlink Properties": the target and the four link colours.
class TfrmRVHypProp : public TfrmRVDialog {
  VX_CLASS(TfrmRVHypProp, TfrmRVDialog)
  explicit TfrmRVHypProp(TComponent* AOwner, TRVAControlPanel* Panel = nullptr);
  TEdit* edTarget;
  TRVColorCombo *cmbText, *cmbBack, *cmbHoverText, *cmbHoverBack;
};

// "Hyperlink": the text shown and the target.
class TfrmRVHyperlink : public TfrmRVDialog {
  VX_CLASS(TfrmRVHyperlink, TfrmRVDialog)
  explicit TfrmRVHyperlink(TComponent* AOwner, TRVAControlPanel* Panel = nullptr);
  TEdit *edText, *edTarget;
};

// "Table Background": the table's or the cells' colour.
class TfrmRVTableBack : public TfrmRVDialog {
  VX_CLASS(TfrmRVTableBack, TfrmRVDialog)
  explicit TfrmRVTableBack(TComponent* AOwner, TRVAControlPanel* Panel = nullptr);
  TRadioButton *rbTable, *rbCells;
  TRVColorCombo* cmbColor;
};

// "Table and Cell Properties...": widths, spacing, borders and the cells'
// colour and vertical alignment.
class TfrmRVTableBorders : public TfrmRVDialog {
  VX_CLASS(TfrmRVTableBorders, TfrmRVDialog)
  explicit TfrmRVTableBorders(TComponent* AOwner, TRVAControlPanel* Panel = nullptr);
  TRVNumberBox seWidthPercent, seBorderWidth, seCellBorderWidth, sePadding, seSpacing;
  TRVColorCombo *cmbBorderColor, *cmbCellColor;
  TComboBox* cmbVAlign;  // top, middle, bottom, default
};

// "Item Properties": a picture's size and text, a break's width and colour.
class TfrmRVItemProp : public TfrmRVDialog {
  VX_CLASS(TfrmRVItemProp, TfrmRVDialog)
  explicit TfrmRVItemProp(TComponent* AOwner, TRVAControlPanel* Panel = nullptr);
  TGroupBox *gbPicture, *gbBreak;
  TRVNumberBox seWidth, seHeight, seBreakWidth;
  TEdit* edAlt;
  TComboBox* cmbVAlign;
  TRVColorCombo* cmbBreakColor;
};

// "Fill Color": the background colour of the text, the paragraph, the cells
// or the table.
class TfrmRVFillColor : public TfrmRVDialog {
  VX_CLASS(TfrmRVFillColor, TfrmRVDialog)
  explicit TfrmRVFillColor(TComponent* AOwner, TRVAControlPanel* Panel = nullptr);
  TComboBox* cmbApplyTo;  // "Text", "Paragraph", "Cells", "Table"
  TRVColorCombo* cmbColor;
};

// "Font": name, size, styles and colour; the extended dialog adds overline,
// sub- and superscript and the background colour.
class TfrmRVFont : public TfrmRVDialog {
  VX_CLASS(TfrmRVFont, TfrmRVDialog)
  explicit TfrmRVFont(TComponent* AOwner, TRVAControlPanel* Panel = nullptr, bool Extended = false);
  bool Extended;
  TComboBox *cmbName, *cmbSize;
  TCheckBox *cbBold, *cbItalic, *cbUnderline, *cbStrikeOut, *cbOverline = nullptr;
  TRVColorCombo *cmbColor, *cmbBackColor = nullptr;
  TComboBox* cmbVShift = nullptr;  // normal, superscript, subscript
  TPaintBox* pbSample;
  void SetFont(const TFontInfo& F);
  // F changed to what the dialog shows.
  void GetFont(TFontInfo& F) const;
};

// "Paragraph": alignment, indents, spacing, line spacing and the border.
class TfrmRVPara : public TfrmRVDialog {
  VX_CLASS(TfrmRVPara, TfrmRVDialog)
  explicit TfrmRVPara(TComponent* AOwner, TRVAControlPanel* Panel = nullptr);
  TComboBox *cmbAlignment, *cmbLineSpacing;
  TRVNumberBox seLeft, seRight, seFirst, seBefore, seAfter;
  TComboBox* cmbBorder;
  TRVColorCombo* cmbBack;
  void SetPara(const TParaInfo& P);
  void GetPara(TParaInfo& P) const;
};

// "Split Cells": rows and columns.
class TfrmRVSplit : public TfrmRVDialog {
  VX_CLASS(TfrmRVSplit, TfrmRVDialog)
  explicit TfrmRVSplit(TComponent* AOwner, TRVAControlPanel* Panel = nullptr);
  TRVNumberBox seRows, seCols;
};

// A number asked with a caption and a label.
class TfrmRVInteger : public TfrmRVDialog {
  VX_CLASS(TfrmRVInteger, TfrmRVDialog)
  explicit TfrmRVInteger(TComponent* AOwner, TRVAControlPanel* Panel = nullptr, const WideString& Caption = {},
                         const WideString& Label = {}, Integer Min = 0, Integer Max = 100);
  TLabel* lblValue;
  TRVNumberBox seValue;
};

// "Insert Table": rows, columns, width and border.
class TfrmRVInsertTable : public TfrmRVDialog {
  VX_CLASS(TfrmRVInsertTable, TfrmRVDialog)
  explicit TfrmRVInsertTable(TComponent* AOwner, TRVAControlPanel* Panel = nullptr);
  TRVNumberBox seRows, seCols, seWidth, seBorder;
};

// "Find" and "Search and Replace": the texts and the search options. The
// buttons act through the events while the dialog stays open.
class TfrmRVFind : public TfrmRVDialog {
  VX_CLASS(TfrmRVFind, TfrmRVDialog)
  explicit TfrmRVFind(TComponent* AOwner, TRVAControlPanel* Panel = nullptr, bool Replace = false);
  bool ReplaceMode;
  TEdit *edFind, *edReplace = nullptr;
  TCheckBox *cbMatchCase, *cbWholeWord;
  TRadioButton *rbUp, *rbDown;
  TButton *btnFindNext, *btnReplace = nullptr, *btnReplaceAll = nullptr;
  TLabel* lblResult;
  TNotifyEvent OnFindNext, OnReplace, OnReplaceAll;
};
