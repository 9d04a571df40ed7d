// The rich-text command pack: the standard editing commands of every
// rich-text editor as actions of the window layer, bound to the focused
// editor (or to the one a host names), with the pack's control panel (the
// settings its dialogs and file commands share) and its messages.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/richview/RVStyle.h"
#include "platform/vcl/ActnList.h"

class TActionList;
class TColorDialog;
class TCustomRichViewEdit;
class TCustomRVData;
class TRVDocument;
class TSpellChecker;
class TThesaurus;
class TAutoCorrectList;
class TrvActionPack;

// The commands of the pack, in the order of the command list.
enum TrvCommand : Integer {
  rvcNew, rvcOpen, rvcExport, rvcPrintPreview, rvcPrintDialog, rvcPrint, rvcCut, rvcCopy, rvcPaste,
  rvcParagraph, rvcIndentInc, rvcIndentDec, rvcPasteSpecial, rvcSelectAll, rvcUndo, rvcRedo, rvcFonts,
  rvcFontEx, rvcBold, rvcItalic, rvcUnderline, rvcStrikeOut, rvcFontGrow, rvcFontShrink, rvcFontGrowOnePoint,
  rvcFontShrinkOnePoint, rvcWordWrap, rvcAlignLeft, rvcAlignRight, rvcAlignCenter, rvcAlignJustify,
  rvcInsertTable, rvcTableInsertRowsAbove, rvcTableInsertRowsBelow, rvcTableInsertColLeft,
  rvcTableInsertColRight, rvcTableDeleteRows, rvcTableDeleteCols, rvcTableDeleteTable, rvcTableMergeCells,
  rvcTableSplitCells, rvcTableSelectTable, rvcTableSelectRows, rvcTableSelectCols, rvcTableSelectCell,
  rvcAllCaps, rvcOverline, rvcFind, rvcFindNext, rvcReplace, rvcTextColor, rvcTextBackColor,
  rvcParaColor, rvcBackgroundColor, rvcFillColor, rvcInsertFile, rvcInsertPicture, rvcLineSpacing100,
  rvcLineSpacing150, rvcLineSpacing200, rvcInsertPageBreak, rvcRemovePageBreak, rvcCellVAlignTop,
  rvcCellVAlignMiddle, rvcCellVAlignBottom, rvcCellVAlignDefault, rvcItemProperties, rvcInsertHLine,
  rvcInsertHyperlink, rvcTableProperties, rvcTableGrid, rvcParaList, rvcInsertSymbol, rvcTableCellLeftBorder,
  rvcTableCellRightBorder, rvcTableCellTopBorder, rvcTableCellBottomBorder, rvcTableCellAllBorders,
  rvcTableCellNoBorders, rvcParaBullets, rvcParaNumbering, rvcBackground, rvcPageSetup, rvcTextRTL,
  rvcTextLTR, rvcParaRTL, rvcParaLTR, rvcChangeTextCase, rvcShowSpecialCharacters,
  rvcCount
};

// The pack's messages: 211 the Help caption, 241 and 242 the two captions
// of a colour combo, 243 to 282 the 40 colour names; the OK and Cancel
// captions. An unknown number gives an empty text.
WideString RVAMessage(Integer Id);
constexpr Integer rvam_btn_OK = 1, rvam_btn_Cancel = 2;
// The 40 named colours, in the order of messages 243 to 282.
extern const TRVColor RVANamedColors[40];

// What the pack's dialogs and file commands share (the data module holds
// one, and hands it to every editor's pack).
class TRVAControlPanel {
public:
  WideString DialogFontName = u"Tahoma";
  // The character set of the language; 177 (Hebrew) and 178 (Arabic) lay
  // the dialogs out right to left.
  Byte Charset = 1;
  bool UseXPThemes = true;
  // Labels, check boxes and radio buttons keep their alignment in
  // right-to-left dialogs when this is off.
  bool MirrorAlignments = true;
  // A help file in the program folder (none: no Help button).
  WideString HelpFile;
  // Shows a help topic of the help file (the Help buttons).
  std::function<void(const WideString& HelpFile, Integer Context)> OnHelp;
  TColorDialog* ColorDialog = nullptr;  // the data module's; none: the pack's own
  bool SolidTableGrid = true;
  WideString RVFFilter = u"Harlaxon Notes Files (*.jtl;*.qln)|*.jtl;*.qln";
  WideString DefaultExt = u"rvf";
  WideString RVFormatTitle = u"Harlaxon Note Format";
  WideString DefaultFileName = u"Untitled.qln";
  bool ShowSoftPageBreaks = true;
  WideString Language = u"English (US)";
  // The settings file the small dialogs keep their state in
  // ("VellumixSettings.ini"; none: nothing kept).
  AnsiString SettingsFile;
  TSpellChecker* SpellChecker = nullptr;
  TThesaurus* Thesaurus = nullptr;
  // The page setup: margins in millimetres.
  Integer PageMarginLeft = 20, PageMarginTop = 20, PageMarginRight = 20, PageMarginBottom = 20;
  // The print operation of the host (preview 0 or print 1, selection only):
  // the data module's rich-text print operation.
  std::function<void(TCustomRichViewEdit* Editor, Integer Mode, bool Selection)> OnPrint;
};

// One command of the pack.
class TrvAction : public TAction {
  VX_CLASS(TrvAction, TAction)
  explicit TrvAction(TComponent* AOwner, TrvActionPack* Pack = nullptr, TrvCommand Command = rvcNew);
  TrvCommand Command() const noexcept { return FCommand; }
  TrvActionPack* Pack() const noexcept { return FPack; }

  // "Export...": the save dialog's title and the prefix of picture files.
  WideString DialogTitle;
  WideString ImagePrefix;
  // "Increase Indent", "Decrease Indent": the step and the largest indent.
  Integer IndentStep = 24, IndentMax = 200;
  // "Insert Table...": the new table's settings.
  Integer TableWidth = -100;  // below 0 a percentage of the text width
  Integer CellPadding = 4, CellSpacing = 0, BorderSpacing = 0;
  Integer TableRows = 2, TableCols = 2;
  // "Insert a Picture...".
  Byte PictureVAlign = 0;  // on the baseline
  WideString DefaultPictureExt;
  WideString PictureFilter;
  bool StoreFileName = false;
  // "Horizontal Line", "Background &Color...", the colour commands.
  TRVColor Color = rvclNone;
  // "Horizontal Line": the line's width in pixels.
  Byte LineWidth = 1;
  // "Hyperlink...": blanks of the selection kept as " "; the link colours.
  WideString Space;
  TRVColor LinkColor = 0xFF0000, LinkBackColor = rvclNone, LinkHoverColor = 0x0000FF,
           LinkHoverBackColor = rvclNone;

  bool Execute() override;
  bool Update() override;

private:
  TrvActionPack* FPack;
  TrvCommand FCommand;
};

// The hyperlink target of "Hyperlink...", asked of the host (the hyperlink
// dialog): Target holds the current one; false cancels the command.
using TrvHyperlinkFormEvent = std::function<bool(TrvAction* Action, WideString& Target)>;

// The pack: every command created into the host's command list.
class TrvActionPack {
public:
  // The actions are owned by Owner (the host form) and listed in List.
  TrvActionPack(TComponent* Owner, TActionList* List, TRVAControlPanel* Panel);
  ~TrvActionPack();
  TrvActionPack(const TrvActionPack&) = delete;
  TrvActionPack& operator=(const TrvActionPack&) = delete;

  TrvAction* Action(TrvCommand Command) const { return FActions.at(static_cast<std::size_t>(Command)); }
  // The action with that caption, or nullptr.
  TrvAction* FindByCaption(const WideString& Caption) const;
  const std::vector<TrvAction*>& Actions() const noexcept { return FActions; }

  // The editor the commands act on: the one set here, else the active
  // control when it is a rich-text editor; nullptr when neither.
  TCustomRichViewEdit* Editor() const;
  void SetEditor(TCustomRichViewEdit* Value) noexcept { FEditor = Value; }

  TRVAControlPanel* Panel() const noexcept { return FPanel; }
  TrvHyperlinkFormEvent OnHyperlinkForm;

  // The search of "Find...", "Find Next" and "Search and Replace".
  WideString FindText, ReplaceText;
  bool MatchCase = false, WholeWord = false, SearchDown = true;
  // Finds the next occurrence from the caret; false (and the selection
  // kept) when there is none.
  bool FindNext();
  // Replaces the selection when it is the search text, then finds the next;
  // ReplaceAll replaces every occurrence (one undo step) and counts them.
  bool ReplaceOne();
  Integer ReplaceAll();

  // Used by the actions.
  void ExecuteCommand(TrvAction& Action);
  void UpdateCommand(TrvAction& Action);

private:
  TRVAControlPanel* FPanel;
  TCustomRichViewEdit* FEditor = nullptr;
  std::vector<TrvAction*> FActions;
};
