/*
 * Implements the editor's command pack: one action per command, with captions and shortcuts from a
 * table indexed by the command number. An action without handlers of its own passes Update and
 * Execute to the pack, which finds the target through Editor() and switches on the command.
 * UpdateCommand sets the enabled and checked states from the caret's surroundings, and
 * ExecuteCommand changes the document, often after a dialog. Font, paragraph and table edits go
 * through the shared RVEChange helpers with a callback that edits one style or table. The search
 * text and options live in the pack, so the find dialog and Find Next share them.
 */
#include "controls/richactions/RVActions.h"

#include <algorithm>

#include "controls/richactions/ListRVFrm.h"
#include "controls/richactions/RVDialogs.h"
#include "controls/richactions/RVEditCommands.h"
#include "controls/richactions/RVSpellForms.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVHtml.h"
#include "platform/richview/RVRtf.h"
#include "platform/richview/RVTable.h"
#include "platform/richview/RVTextFiles.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/win/FileStream.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"

// ---- messages ------------------------------------------------------------------------------

const TRVColor RVANamedColors[40] = {
    0x000000, 0x003399, 0x003333, 0x003300, 0x663300, 0x800000, 0x993333, 0x333333,
    0x000080, 0x0066FF, 0x008080, 0x008000, 0x808000, 0xFF0000, 0x996666, 0x808080,
    0x0000FF, 0x0099FF, 0x00CC99, 0x669933, 0xCCCC33, 0xFF6633, 0x800080, 0x999999,
    0xFF00FF, 0x00CCFF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFFCC00, 0x663399, 0xC0C0C0,
    0xCC99FF, 0x99CCFF, 0x99FFFF, 0xCCFFCC, 0xFFFFCC, 0xFFCC99, 0xFF99CC, 0xFFFFFF};

// Looks up a message by number; an unknown number gives an empty string, not an error.
WideString RVAMessage(Integer Id) {
  // Runs parallel to RVANamedColors, so an entry moved in one table must move in the other. Index
  // 16 is "Red" here and 0x0000FF there, as the colours keep red in the low byte.
  static const char16_t* const kColorNames[40] = {
      u"Black",       u"Brown",       u"Olive Green",  u"Dark Green",      u"Dark Teal",  u"Dark Blue",
      u"Indigo",      u"Gray-80%",    u"Dark Red",     u"Orange",          u"Dark Yellow", u"Green",
      u"Teal",        u"Blue",        u"Blue-Gray",    u"Gray-50%",        u"Red",        u"Light Orange",
      u"Lime",        u"Sea Green",   u"Aqua",         u"Light Blue",      u"Violet",     u"Gray-40%",
      u"Pink",        u"Gold",        u"Yellow",       u"Bright Green",    u"Turquoise",  u"Sky Blue",
      u"Plum",        u"Gray-25%",    u"Rose",         u"Tan",             u"Light Yellow", u"Light Green",
      u"Light Turquoise", u"Pale Blue", u"Lavender",   u"White"};
  switch (Id) {
    case rvam_btn_OK: return u"OK";
    case rvam_btn_Cancel: return u"Cancel";
    case 211: return u"Help";
    case 241: return u"Default";
    case 242: return u"More Colors...";
    default: break;
  }
  // The 40 names take the numbers 243 to 282: 243 is "Black", 259 is index 16, "Red", and 282 is
  // "White".
  if (Id >= 243 && Id <= 282) return kColorNames[Id - 243];
  return {};
}

// ---- the commands' captions and shortcuts ---------------------------------------------------

namespace {

struct TCommandInfo {
  const char16_t* Caption;
  TShortCut Shortcut;
  bool Table;  // a table command: enabled only with the caret in a table
};

constexpr TShortCut Ctrl(char K) { return ShortCut(static_cast<Word>(K), scCtrl); }
constexpr TShortCut CtrlShift(char K) { return ShortCut(static_cast<Word>(K), scCtrl | scShift); }
constexpr Word VK_F5 = 0x74, VK_F6 = 0x75, VK_CLEAR = 0x0C;

// Indexed by TrvCommand, so the rows must stand in the order of that enumeration. A new command
// needs its row at the same position; a missing row compiles and leaves the last entry with a null
// caption. A shortcut of 0 means none.
const TCommandInfo kCommands[rvcCount] = {
    {u"New", Ctrl('N'), false},
    {u"Open...", Ctrl('O'), false},
    {u"Export...", 0, false},
    {u"Print Preview...", 0, false},
    {u"Print...", 0, false},
    {u"Print", 0, false},
    {u"Cut", 0, false},
    {u"Copy", 0, false},
    {u"Paste", 0, false},
    {u"Paragraph Settings and Borders...", 0, false},
    {u"Increase Indent", CtrlShift('I'), false},
    {u"Decrease Indent", CtrlShift('D'), false},
    {u"Paste As...", ShortCut('V', scShift | scAlt), false},
    {u"Select All", Ctrl('A'), false},
    {u"Undo Note Edit", 0, false},
    {u"Redo Note Edit", 0, false},
    {u"Font...", 0, false},
    {u"Font...", 0, false},
    {u"Bold", Ctrl('B'), false},
    {u"Italic", Ctrl('I'), false},
    {u"Underline", Ctrl('U'), false},
    {u"Strike out", 0, false},
    {u"Grow Font", ShortCut(VK_F6, 0), false},
    {u"Shrink Font", ShortCut(VK_F6, scCtrl), false},
    {u"Grow Font By One Point", 0, false},
    {u"Shrink Font By One Point", 0, false},
    {u"Word Wrap", 0, false},
    {u"Align Left", 0, false},
    {u"Align Right", 0, false},
    {u"Align Center", 0, false},
    {u"Justify", 0, false},
    {u"Insert Table...", 0, false},
    {u"Insert Row Above", 0, true},
    {u"Insert Row Below", 0, true},
    {u"Insert Column Left", 0, true},
    {u"Insert Column Right", 0, true},
    {u"Delete Rows", 0, true},
    {u"Delete Columns", 0, true},
    {u"Delete Table", 0, true},
    {u"Merge Cells", 0, true},
    {u"Split Cells...", 0, true},
    {u"Select Table", ShortCut(VK_CLEAR, scAlt), true},
    {u"Select Rows", 0, true},
    {u"Select Columns", 0, true},
    {u"Select Cell", 0, true},
    {u"All Capitals", 0, false},
    {u"Overline", 0, false},
    {u"Find...", 0, false},
    {u"Find Next", 0, false},
    {u"Search and Replace", Ctrl('H'), false},
    {u"Text Color...", 0, false},
    {u"Text Background Color...", 0, false},
    {u"Paragraph Background Color...", 0, false},
    {u"Background &Color...", 0, false},
    {u"Fill Color...", 0, false},
    {u"Insert a File...", 0, false},
    {u"Insert a Picture...", 0, false},
    {u"Single Line Spacing", 0, false},
    {u"1.5 Line Spacing", 0, false},
    {u"Double Line Spacing", 0, false},
    {u"Page Break", 0, false},
    {u"Remove Page Break", 0, false},
    {u"Align To The Top", 0, true},
    {u"Align To The Middle", 0, true},
    {u"Align To The Bottom", 0, true},
    {u"Default Cell Vertical Alignment", 0, true},
    {u"Properties of Current Item...", ShortCut(VK_RETURN, scAlt), false},
    {u"Horizontal Line", 0, false},
    {u"Hyperlink...", ShortCut(VK_F12, 0), false},
    {u"Table and Cell Properties...", 0, true},
    {u"Show Table Grid Guidelines", 0, false},
    {u"Bullets and Numbering...", 0, false},
    {u"Symbol...", 0, false},
    {u"Left Border", 0, true},
    {u"Right Border", 0, true},
    {u"Top Border", 0, true},
    {u"Bottom Border", 0, true},
    {u"All Borders", 0, true},
    {u"No Borders", 0, true},
    {u"Bullets", CtrlShift('B'), false},
    {u"Numbering", CtrlShift('O'), false},
    {u"Note Margins and Background", 0, false},
    {u"Page Setup...", 0, false},
    {u"Right To Left Text", 0, false},
    {u"Left To Right Text", 0, false},
    {u"Right To Left", 0, false},
    {u"Left To Right", 0, false},
    {u"Change Character Case", ShortCut(VK_F5, scShift), false},
    {u"Show Tabs and Space Characters", 0, false},
};

// The sizes "Grow Font" and "Shrink Font" step through.
const Integer kFontSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// Going up picks the first listed size above the current one, going down the last one below it: 13
// becomes 14 or 12. Past the ends the steps are fixed: 72 grows to 82, 8 shrinks to 7, and 1 stays
// 1.
Integer NextSize(Integer Size, bool Up) {
  if (Up) {
    for (Integer s : kFontSizes)
      if (s > Size) return s;
    return Size + 10;
  }
  for (auto it = std::rbegin(kFontSizes); it != std::rend(kFontSizes); ++it)
    if (*it < Size) return *it;
  return std::max(1, Size - 1);
}

// Sets the style to the given state rather than flipping it; callers work out On once from the
// caret's font, so a mixed selection ends up uniform.
void ToggleStyle(TFontInfo& F, TFontStyle S, bool On) {
  if (On) F.Style.Include(S);
  else F.Style.Exclude(S);
}

}  // namespace

// ---- one action -------------------------------------------------------------------------------

TrvAction::TrvAction(TComponent* AOwner, TrvActionPack* Pack, TrvCommand Command)
    : TAction(AOwner), FPack(Pack), FCommand(Command) {
  // A number out of range falls back to rvcNew. The parameter is changed along with the field
  // because it indexes the table below.
  if (Command < 0 || Command >= rvcCount) FCommand = Command = rvcNew;
  SetCaption(kCommands[Command].Caption);
  SetHint(kCommands[Command].Caption);
  SetShortCut(kCommands[Command].Shortcut);
  SetCategory(u"RichView");
}

// Runs the pack's command unless a handler on the action or its list takes over. The result is
// false when the command is disabled or hidden, which tells the caller that nothing was done.
bool TrvAction::Execute() {
  if (!FPack) return TAction::Execute();
  if (OnExecute || (ActionList() && ActionList()->OnExecute)) return TAction::Execute();
  // Refreshes the state first, as a shortcut can arrive before the idle update has seen the latest
  // caret or selection.
  Update();
  if (!Enabled() || !Visible()) return false;
  FPack->ExecuteCommand(*this);
  return true;
}

// The same choice as in Execute: a handler on the action or on its list replaces the pack's own
// update.
bool TrvAction::Update() {
  if (!FPack) return TAction::Update();
  if (OnUpdate || (ActionList() && ActionList()->OnUpdate)) return TAction::Update();
  FPack->UpdateCommand(*this);
  return true;
}

// ---- the pack ---------------------------------------------------------------------------------

TrvActionPack::TrvActionPack(TComponent* Owner, TActionList* List, TRVAControlPanel* Panel) : FPanel(Panel) {
  // Creating the actions in command order makes the index in FActions equal the command number,
  // which the last loop below depends on. The actions are created with Owner, not with the pack,
  // as their owning component.
  for (Integer c = 0; c < rvcCount; ++c) {
    auto* a = new TrvAction(Owner, this, static_cast<TrvCommand>(c));
    if (List) a->SetActionList(List);
    FActions.push_back(a);
  }
  Action(rvcExport)->DialogTitle = u"Export";
  Action(rvcExport)->ImagePrefix = u"img";
  Action(rvcIndentInc)->IndentMax = Action(rvcIndentDec)->IndentMax = 200;
  TrvAction* table = Action(rvcInsertTable);
  // A negative width is a percentage, so -100 means the full width; the insert dialog shows it as
  // 100.
  table->TableWidth = -100;
  table->CellPadding = 4;
  table->CellSpacing = table->BorderSpacing = 0;
  TrvAction* picture = Action(rvcInsertPicture);
  picture->PictureVAlign = rvvaBaseline;
  picture->DefaultPictureExt = u"bmp";
  picture->StoreFileName = true;
  picture->PictureFilter = u"Pictures (*.bmp;*.png;*.jpg;*.jpeg;*.gif)|*.bmp;*.png;*.jpg;*.jpeg;*.gif";
  Action(rvcInsertHLine)->Color = clMedGray;
  Action(rvcInsertHyperlink)->Space = u" ";
  Action(rvcBackgroundColor)->Color = clWindow;
  Action(rvcAlignLeft)->SetChecked(true);
  Action(rvcTableGrid)->SetChecked(true);
  // A shared non-zero group makes the four alignments exclusive: checking one unchecks the others.
  for (TrvCommand c : {rvcAlignLeft, rvcAlignRight, rvcAlignCenter, rvcAlignJustify}) Action(c)->SetGroupIndex(1);
  for (TrvCommand c : {rvcUndo, rvcRedo}) Action(c)->SetEnabled(false);
  // Until the first update finds a caret in a table, the table commands start disabled.
  for (Integer c = 0; c < rvcCount; ++c)
    if (kCommands[c].Table) FActions[static_cast<std::size_t>(c)]->SetEnabled(false);
}

// Deletes none of the actions: FActions holds plain pointers, and the objects belong to the Owner
// given to the constructor.
TrvActionPack::~TrvActionPack() = default;

// Compares the whole caption, case included, and returns the first match. "Font..." occurs twice
// in the table, so while the captions are unchanged the later of those two actions cannot be
// reached this way.
TrvAction* TrvActionPack::FindByCaption(const WideString& Caption) const {
  for (TrvAction* a : FActions)
    if (a->Caption() == Caption) return a;
  return nullptr;
}

// An editor set explicitly wins; otherwise the focused control is used if it is an editor. Null
// means there is no target, for example while a plain edit box has the focus, so callers test for
// it.
TCustomRichViewEdit* TrvActionPack::Editor() const {
  if (FEditor) return FEditor;
  return Screen ? dynamic_cast<TCustomRichViewEdit*>(Screen->ActiveControl()) : nullptr;
}

namespace {

// Turns the pack's three search flags into the editor's option set; with rvseoDown left out the
// search goes upward.
TRVESearchOptions SearchOptions(const TrvActionPack& P) {
  TRVESearchOptions o;
  if (P.MatchCase) o.Include(rvseoMatchCase);
  if (P.WholeWord) o.Include(rvseoWholeWord);
  if (P.SearchDown) o.Include(rvseoDown);
  return o;
}

// Tells whether the selection is a hit of the search, which ReplaceOne needs before it overwrites
// anything. An empty selection never counts, even against an empty text.
bool SelectionIs(TCustomRichViewEdit& E, const WideString& Text, bool MatchCase) {
  const WideString sel = E.GetSelText();
  if (sel.empty()) return false;
  return MatchCase ? sel == Text : WideCompareText(sel, Text) == 0;
}

// The colour dialog: the control panel's (the data module's) or a new one.
bool AskColor(TRVAControlPanel* Panel, TRVColor& Color) {
  std::unique_ptr<TColorDialog> own;
  TColorDialog* d = Panel ? Panel->ColorDialog : nullptr;
  if (!d) {
    own = std::make_unique<TColorDialog>(nullptr);
    d = own.get();
  }
  // The dialog needs a real colour to start from, so "no colour" opens it on black.
  d->SetColor(Color == rvclNone ? clBlack : Color);
  // On Cancel the caller's colour is left as it was and false tells it to change nothing.
  if (!d->Execute()) return false;
  Color = d->Color();
  return true;
}

// Keeps a combo box index inside 0..6 before the cast: -1, which means nothing is chosen, becomes
// 0.
TRVVAlign VAlignOf(Integer Index) { return static_cast<TRVVAlign>(std::max(0, std::min(6, Index))); }

// "Properties of Current Item...": a picture's size, text and alignment, or
// a break's width and colour (items of the root list).
// The item the command works on: a picture or break of the root list at the
// caret, else none.
const TCustomRVItemInfo* RVPropertiesItem(TCustomRichViewEdit& E) {
  TCustomRVData& root = E.RVData();
  // With the caret in a table cell the current item belongs to the cell's own list, so its number
  // would mean a different item in the root list.
  if (E.CurItemData() != &root) return nullptr;
  const Integer no = E.CurItemNo();
  if (no < 0 || no >= root.ItemCount()) return nullptr;
  const TCustomRVItemInfo& it = root.GetItem(no);
  const bool picture = it.Kind == rvkPicture || it.Kind == rvkHotPicture;
  return picture || it.Kind == rvkBreak ? &it : nullptr;
}

// Fills the dialog from the item at the caret and writes the values back inside one document
// change. Only the group that fits the item's kind is enabled, and only its values are read and
// stored.
void RVItemProperties(TCustomRichViewEdit& E, TRVAControlPanel* Panel) {
  const TCustomRVItemInfo* found = RVPropertiesItem(E);
  if (found == nullptr) return;
  const TCustomRVItemInfo& it = *found;
  // Taken before the dialog opens; the callback finds the item again by this number in the list it
  // is given, instead of keeping the reference.
  const Integer no = E.CurItemNo();
  const bool picture = it.Kind == rvkPicture || it.Kind == rvkHotPicture;
  TfrmRVItemProp d(Application, Panel);
  d.gbPicture->SetEnabled(picture);
  d.gbBreak->SetEnabled(!picture);
  if (picture) {
    // A stored size of 0 means none was set, so the graphic's own size is shown, or 0 when there
    // is no graphic.
    d.seWidth.SetValue(it.ImageWidth ? it.ImageWidth : (it.Graphic ? it.Graphic->Width() : 0));
    d.seHeight.SetValue(it.ImageHeight ? it.ImageHeight : (it.Graphic ? it.Graphic->Height() : 0));
    d.edAlt->SetText(it.Alt);
    d.cmbVAlign->SetItemIndex(static_cast<Integer>(it.VAlign));
  } else {
    d.seBreakWidth.SetValue(it.BreakWidth);
    d.cmbBreakColor->SetChosenColor(it.BreakColor);
  }
  if (d.ShowModal() != mrOk) return;
  RVEChangeDocument(E, [&](TCustomRVData& Items, TRVStyle&, TRVESelection&) {
    // Guards the index in case the list no longer has that item; false is returned before anything
    // is altered.
    if (no >= Items.ItemCount()) return false;
    TCustomRVItemInfo& item = Items.GetItem(no);
    if (picture) {
      item.ImageWidth = d.seWidth.Value();
      item.ImageHeight = d.seHeight.Value();
      item.Alt = d.edAlt->Text();
      item.VAlign = VAlignOf(d.cmbVAlign->ItemIndex());
    } else {
      // Limits the width to 1..50 before the cast: 0 becomes 1 and 80 becomes 50, which also fits
      // a Byte.
      item.BreakWidth = static_cast<Byte>(std::max(1, std::min(50, d.seBreakWidth.Value())));
      item.BreakColor = d.cmbBreakColor->ChosenColor();
    }
    return true;
  });
}

// "Table and Cell Properties...".
void RVTableProperties(TCustomRichViewEdit& E, TRVAControlPanel* Panel) {
  Integer item = 0, row = 0, col = 0;
  // Without a table at the caret there is nothing to show, and no dialog opens.
  if (!E.GetCurrentTable(item, row, col)) return;
  const TRVTableItemInfo& t = *E.RVData().GetItem(item).Table;
  TfrmRVTableBorders d(Application, Panel);
  // A negative BestWidth is a percentage: -80 shows as 80, and 80 goes back as -80.
  d.seWidthPercent.SetValue(t.BestWidth < 0 ? -t.BestWidth : 0);
  d.seBorderWidth.SetValue(t.BorderWidth);
  d.seCellBorderWidth.SetValue(t.CellBorderWidth);
  d.sePadding.SetValue(t.CellPadding);
  d.seSpacing.SetValue(t.CellHSpacing);
  d.cmbBorderColor->SetChosenColor(t.BorderColor);
  // A grid position can have no cell data, hence the null test here and in the loop below.
  if (const TRVTableCellData* cell = t.Cells(row, col)) {
    d.cmbCellColor->SetChosenColor(cell->Color);
    d.cmbVAlign->SetItemIndex(static_cast<Integer>(cell->VAlign));
  }
  if (d.ShowModal() != mrOk) return;
  RVEChangeTable(E, [&](TRVTableItemInfo& T, Integer R, Integer C, Integer Rs, Integer Cs) {
    T.BestWidth = d.seWidthPercent.Value() > 0 ? -d.seWidthPercent.Value() : 0;
    T.BorderWidth = d.seBorderWidth.Value();
    T.CellBorderWidth = d.seCellBorderWidth.Value();
    T.CellPadding = d.sePadding.Value();
    T.CellHSpacing = T.CellVSpacing = d.seSpacing.Value();
    // One chooser sets both the table's and the cells' border colour; the default entry becomes
    // black, so the borders always get a definite colour.
    T.BorderColor = T.CellBorderColor = d.cmbBorderColor->ChosenColor() == rvclNone ? rvclBlack : d.cmbBorderColor->ChosenColor();
    // The colour and vertical alignment go to the whole cell range R..R+Rs-1 by C..C+Cs-1, though
    // the dialog showed the values of the caret's cell.
    for (Integer r = R; r < R + Rs; ++r)
      for (Integer k = C; k < C + Cs; ++k)
        if (TRVTableCellData* cell = T.Cells(r, k)) {
          cell->Color = d.cmbCellColor->ChosenColor();
          cell->VAlign = static_cast<TRVCellVAlign>(std::max(0, d.cmbVAlign->ItemIndex()));
        }
  });
}

}  // namespace

// Searches on from the editor's current place with the pack's text and options. False means no
// editor, no search text or no further hit.
bool TrvActionPack::FindNext() {
  TCustomRichViewEdit* e = Editor();
  if (!e || FindText.empty()) return false;
  return e->SearchText(FindText, SearchOptions(*this));
}

bool TrvActionPack::ReplaceOne() {
  TCustomRichViewEdit* e = Editor();
  if (!e || e->ReadOnly() || FindText.empty()) return false;
  // Replaces only a selection that matches the text, so a first call with something else selected
  // just finds the next hit and the following call replaces it.
  if (SelectionIs(*e, FindText, MatchCase)) e->InsertText(ReplaceText);
  // The result speaks for the next search, not for the replacement: it is false after the last hit
  // has been replaced.
  return FindNext();
}

// Replaces from the top of the document and returns the number of replacements; 0 also stands for
// no editor, a read-only one or an empty search text.
Integer TrvActionPack::ReplaceAll() {
  TCustomRichViewEdit* e = Editor();
  if (!e || e->ReadOnly() || FindText.empty()) return 0;
  Integer count = 0;
  e->CaretToStart();
  const bool down = SearchDown;
  // The search starts at the top, so it must run downward; the user's direction is put back at the
  // end.
  SearchDown = true;
  // Brackets the whole loop as one modification; it has to be paired with EndItemModify below.
  e->BeginItemModify();
  while (e->SearchText(FindText, SearchOptions(*this))) {
    e->InsertText(ReplaceText);
    ++count;
  }
  e->EndItemModify();
  SearchDown = down;
  return count;
}

// Decides from special to general: commands that need no editor, then those with a rule of their
// own, then the table commands, and last the rest, which need a writable editor. A case that
// returns early leaves the check mark alone.
void TrvActionPack::UpdateCommand(TrvAction& A) {
  TCustomRichViewEdit* e = Editor();
  const TrvCommand c = A.Command();
  if (c == rvcTableGrid || c == rvcShowSpecialCharacters || c == rvcNew || c == rvcOpen) {
    // The two view switches are available at all times; New and Open need an editor but do not ask
    // whether it is read-only.
    A.SetEnabled(c == rvcTableGrid || c == rvcShowSpecialCharacters || e != nullptr);
    return;
  }
  if (c == rvcPageSetup) {
    A.SetEnabled(true);
    return;
  }
  if (!e) {
    A.SetEnabled(false);
    return;
  }
  const bool editable = !e->ReadOnly();
  Integer item = 0, row = 0, col = 0;
  // The table lookup runs for table commands only; for the others inTable is simply false and is
  // not used.
  const bool inTable = kCommands[c].Table ? e->GetCurrentTable(item, row, col) : false;
  switch (c) {
    case rvcUndo: A.SetEnabled(editable && e->CanUndo()); return;
    case rvcRedo: A.SetEnabled(editable && e->CanRedo()); return;
    // Copy leaves the document unchanged, so unlike Cut it stays available in a read-only editor.
    case rvcCopy: A.SetEnabled(e->SelectionExists()); return;
    case rvcCut: A.SetEnabled(editable && e->SelectionExists()); return;
    case rvcExport: case rvcPrintPreview: case rvcPrintDialog: case rvcPrint: case rvcSelectAll: case rvcFind:
      A.SetEnabled(true);
      return;
    case rvcFindNext: A.SetEnabled(!FindText.empty()); return;
    case rvcChangeTextCase: case rvcInsertHyperlink: A.SetEnabled(editable && e->SelectionExists()); return;
    case rvcRemovePageBreak: A.SetEnabled(editable && RVEHasPageBreak(*e)); return;
    // Enabled only where it has an item to show, so that its Alt+Enter reaches
    // the editor elsewhere (an annotation marker opens its note on it).
    case rvcItemProperties: A.SetEnabled(editable && RVPropertiesItem(*e) != nullptr); return;
    case rvcTableMergeCells: {
      Integer r = 0, cc = 0, rows = 0, cols = 0;
      // Merging needs at least two cells: a selected block of 1 by 1 gives 1 and keeps the command
      // off, 1 by 2 enables it.
      A.SetEnabled(editable && inTable && e->GetSelectedCells(r, cc, rows, cols) && rows * cols > 1);
      return;
    }
    default: break;
  }
  // Reached by the table commands without a case above; the selection commands among them also
  // need a writable editor.
  if (kCommands[c].Table) {
    A.SetEnabled(editable && inTable);
    return;
  }
  A.SetEnabled(editable);
  // The checks follow the caret's styles.
  const TFontInfo f = RVECurrentFont(*e);
  // Both styles are those at the caret, so a selection with mixed formatting shows the state of
  // that one place.
  const TParaInfo p = RVECurrentPara(*e);
  switch (c) {
    case rvcBold: A.SetChecked(f.Style.Contains(fsBold)); break;
    case rvcItalic: A.SetChecked(f.Style.Contains(fsItalic)); break;
    case rvcUnderline: A.SetChecked(f.Style.Contains(fsUnderline)); break;
    case rvcStrikeOut: A.SetChecked(f.Style.Contains(fsStrikeOut)); break;
    case rvcOverline: A.SetChecked(f.Overline); break;
    case rvcAlignLeft: A.SetChecked(p.Alignment == rvaLeft); break;
    case rvcAlignRight: A.SetChecked(p.Alignment == rvaRight); break;
    case rvcAlignCenter: A.SetChecked(p.Alignment == rvaCenter); break;
    case rvcAlignJustify: A.SetChecked(p.Alignment == rvaJustify); break;
    case rvcWordWrap: A.SetChecked(!p.NoWrap); break;
    // The spacing commands are checked only for percentage spacing; a fixed line height whose
    // number happens to be 100 does not count.
    case rvcLineSpacing100: A.SetChecked(p.LineSpacingType == rvlsPercent && p.LineSpacing == 100); break;
    case rvcLineSpacing150: A.SetChecked(p.LineSpacingType == rvlsPercent && p.LineSpacing == 150); break;
    case rvcLineSpacing200: A.SetChecked(p.LineSpacingType == rvlsPercent && p.LineSpacing == 200); break;
    case rvcParaRTL: A.SetChecked(p.RightToLeft); break;
    case rvcParaLTR: A.SetChecked(!p.RightToLeft); break;
    default: break;
  }
}

// Carries out one command. The view switches and the page setup come first because they work
// without an editor; the rest return at once if there is none. Dialog commands share one pattern:
// fill the dialog, run it, and change the document only after OK.
void TrvActionPack::ExecuteCommand(TrvAction& A) {
  const TrvCommand c = A.Command();
  if (c == rvcTableGrid || c == rvcShowSpecialCharacters) {
    // Only the check mark changes here, and no editor is touched; the action's checked state is
    // what holds the setting.
    A.SetChecked(!A.Checked());
    return;
  }
  if (c == rvcPageSetup) {
    TfrmRVPageSetup d(Application, FPanel);
    if (FPanel) {
      d.seLeft.SetValue(FPanel->PageMarginLeft);
      d.seTop.SetValue(FPanel->PageMarginTop);
      d.seRight.SetValue(FPanel->PageMarginRight);
      d.seBottom.SetValue(FPanel->PageMarginBottom);
    }
    // Without a control panel there is nowhere to keep the margins, so the dialog opens with its
    // own values and they are dropped.
    if (d.ShowModal() == mrOk && FPanel) {
      FPanel->PageMarginLeft = d.seLeft.Value();
      FPanel->PageMarginTop = d.seTop.Value();
      FPanel->PageMarginRight = d.seRight.Value();
      FPanel->PageMarginBottom = d.seBottom.Value();
    }
    return;
  }
  TCustomRichViewEdit* ep = Editor();
  if (!ep) return;
  TCustomRichViewEdit& e = *ep;
  // Shorthands for this editor: the callback edits one style at a time and the helper applies it
  // to the selected text or paragraphs.
  auto font = [&](const std::function<void(TFontInfo&)>& F) { RVEChangeFont(e, F); };
  auto para = [&](const std::function<void(TParaInfo&)>& F) { RVEChangeParagraphs(e, F); };
  // The caret's font, taken before any change. The toggles below derive their new state from it,
  // not from each run: with bold at the caret, a selection of bold and plain text becomes plain
  // throughout instead of swapping the two.
  const TFontInfo cur = RVECurrentFont(e);
  switch (c) {
    case rvcNew:
      // Format after Clear lays the emptied document out again; loading in the Open command needs
      // it for the same reason.
      e.Clear();
      e.Format();
      return;
    case rvcOpen: {
      TOpenDialog d(nullptr);
      // Without a panel the filter accepts every file, as RVLoadAuto works out the kind from the
      // bytes and not from the extension.
      d.SetFilter(FPanel ? FPanel->RVFFilter : WideString(u"*.*|*.*"));
      d.SetDefaultExt(FPanel ? FPanel->DefaultExt : WideString());
      if (!d.Execute()) return;
      TFileStream f(UTF8Encode(d.FileName()), fmOpenRead);
      AnsiString bytes(static_cast<std::size_t>(f.Size()), '\0');
      // The buffer is sized to the whole file first; an empty file skips the read, and the loader
      // gets an empty string.
      if (!bytes.empty()) f.ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
      RVLoadAuto(e.Document(), bytes, rvatDetectUtf8);
      e.Format();
      return;
    }
    case rvcExport: {
      TSaveDialog d(nullptr);
      d.SetTitle(A.DialogTitle);
      // The order of these filters is a contract with FilterIndex below, which counts from 1: 1
      // native, 2 RTF, 3 plain text, 4 Unicode text, 5 HTML with style sheets, 6 plain HTML. A
      // filter added in the middle shifts the numbers.
      d.SetFilter((FPanel ? FPanel->RVFormatTitle : WideString(u"Native")) + u" (*.rvf)|*.rvf|RTF Files (*.rtf)|*.rtf|"
                  u"Text Files (*.txt)|*.txt|Unicode Text Files (*.txt)|*.txt|"
                  u"HTML Files with Style Sheets (*.htm;*.html)|*.htm;*.html|HTML Files (*.htm;*.html)|*.htm;*.html");
      d.SetDefaultExt(FPanel ? FPanel->DefaultExt : WideString(u"rvf"));
      d.SetFileName(FPanel ? FPanel->DefaultFileName : WideString());
      if (!d.Execute()) return;
      // HTML leaves early because its writer saves the page and pictures itself, while the other
      // formats produce one block of bytes.
      if (d.FilterIndex() == 5 || d.FilterIndex() == 6) {
        // A page with its pictures saved beside it under the prefix.
        THtmlDocumentWriter html;
        html.Flavour = d.FilterIndex() == 5 ? rvhfStyleSheets : rvhfPlain;
        html.ImagesPrefix = UTF8Encode(A.ImagePrefix);
        html.Options = {rvsoOverrideImages, rvsoNoHypertextImageBorders, rvsoImageSizes, rvsoUseCheckpointsNames,
                        rvsoUTF8};
        html.SaveToFile(e.Document(), UTF8Encode(d.FileName()));
        return;
      }
      AnsiString bytes;
      switch (d.FilterIndex()) {
        case 2: bytes = TRtfDocumentWriter().Write(e.Document()); break;
        case 3: bytes = RVTextFileBytes(e.Document(), false); break;
        case 4: bytes = RVTextFileBytes(e.Document(), true); break;
        // The native format, which also catches any index without a case of its own.
        default: {
          TMemoryStream m;
          e.SaveRVFToStream(m, false);
          bytes.assign(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size()));
        }
      }
      // The file is created only after the bytes are complete, so a writer that throws does not
      // leave an existing file emptied.
      TFileStream out(UTF8Encode(d.FileName()), fmCreate);
      if (!bytes.empty()) out.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
      return;
    }
    case rvcPrintPreview: case rvcPrintDialog: case rvcPrint:
      // The pack prints nothing itself: the panel's handler gets 0 for the preview and 1 for both
      // printing commands. Without a handler the command does nothing.
      if (FPanel && FPanel->OnPrint) FPanel->OnPrint(&e, c == rvcPrintPreview ? 0 : 1, false);
      return;
    case rvcCut: e.CutDef(); return;
    case rvcCopy: e.CopyDef(); return;
    case rvcPaste: e.PasteDef(); return;
    case rvcSelectAll: e.SelectAll(); return;
    case rvcUndo: e.Undo(); return;
    case rvcRedo: e.Redo(); return;
    case rvcPasteSpecial: RVPasteSpecial(e, FPanel); return;
    case rvcParagraph: {
      TfrmRVPara d(Application, FPanel);
      d.SetPara(RVECurrentPara(e));
      // The callback runs for the selected paragraphs, so GetPara has to work on each one's own
      // attributes and not only on those first shown.
      if (d.ShowModal() == mrOk) para([&](TParaInfo& p) { d.GetPara(p); });
      return;
    }
    case rvcIndentInc: case rvcIndentDec: {
      const Integer step = c == rvcIndentInc ? A.IndentStep : -A.IndentStep;
      // The new indent stays within 0..IndentMax. With a step of 20 and a maximum of 200, 190
      // grows to 200 and 10 shrinks to 0. Each paragraph starts from its own indent, so
      // differences inside a selection remain until a limit is met.
      para([&](TParaInfo& p) { p.LeftIndent = std::max(0, std::min(A.IndentMax, p.LeftIndent + step)); });
      return;
    }
    case rvcFonts: case rvcFontEx: {
      // Both font commands share one dialog class; the flag selects the form that rvcFontEx asks
      // for.
      TfrmRVFont d(Application, FPanel, c == rvcFontEx);
      d.SetFont(cur);
      if (d.ShowModal() == mrOk) font([&](TFontInfo& f) { d.GetFont(f); });
      return;
    }
    case rvcBold: font([&](TFontInfo& f) { ToggleStyle(f, fsBold, !cur.Style.Contains(fsBold)); }); return;
    case rvcItalic: font([&](TFontInfo& f) { ToggleStyle(f, fsItalic, !cur.Style.Contains(fsItalic)); }); return;
    case rvcUnderline:
      font([&](TFontInfo& f) { ToggleStyle(f, fsUnderline, !cur.Style.Contains(fsUnderline)); });
      return;
    case rvcStrikeOut:
      font([&](TFontInfo& f) { ToggleStyle(f, fsStrikeOut, !cur.Style.Contains(fsStrikeOut)); });
      return;
    case rvcOverline: font([&](TFontInfo& f) { f.Overline = !cur.Overline; }); return;
    // Works from each run's own size, unlike the style toggles: sizes 10 and 12 in one selection
    // become 11 and 14.
    case rvcFontGrow: font([](TFontInfo& f) { f.Size = NextSize(f.Size, true); }); return;
    case rvcFontShrink: font([](TFontInfo& f) { f.Size = NextSize(f.Size, false); }); return;
    case rvcFontGrowOnePoint: font([](TFontInfo& f) { ++f.Size; }); return;
    // The size never falls below 1.
    case rvcFontShrinkOnePoint: font([](TFontInfo& f) { f.Size = std::max(1, f.Size - 1); }); return;
    case rvcWordWrap: {
      // The wanted state, not the present one: if the caret's paragraph does not wrap now,
      // wrapping is turned on for all the selected ones. Read once, so a mixed selection becomes
      // uniform.
      const bool wrap = RVECurrentPara(e).NoWrap;
      para([&](TParaInfo& p) { p.NoWrap = !wrap; });
      return;
    }
    case rvcAlignLeft: para([](TParaInfo& p) { p.Alignment = rvaLeft; }); return;
    case rvcAlignRight: para([](TParaInfo& p) { p.Alignment = rvaRight; }); return;
    case rvcAlignCenter: para([](TParaInfo& p) { p.Alignment = rvaCenter; }); return;
    case rvcAlignJustify: para([](TParaInfo& p) { p.Alignment = rvaJustify; }); return;
    case rvcLineSpacing100: case rvcLineSpacing150: case rvcLineSpacing200: {
      const Integer v = c == rvcLineSpacing100 ? 100 : c == rvcLineSpacing150 ? 150 : 200;
      para([v](TParaInfo& p) {
        p.LineSpacingType = rvlsPercent;
        p.LineSpacing = v;
      });
      return;
    }
    case rvcParaRTL: para([](TParaInfo& p) { p.RightToLeft = true; }); return;
    case rvcParaLTR: para([](TParaInfo& p) { p.RightToLeft = false; }); return;
    case rvcTextRTL: case rvcTextLTR:
      // The model keeps the reading order by paragraph: the text commands
      // act on the selected paragraphs.
      para([c](TParaInfo& p) { p.RightToLeft = c == rvcTextRTL; });
      return;
    case rvcInsertTable: {
      TfrmRVInsertTable d(Application, FPanel);
      d.seRows.SetValue(A.TableRows);
      d.seCols.SetValue(A.TableCols);
      // The action keeps a percentage as a negative number: -100 is shown as 100. A width that is
      // not a percentage shows as 100 too.
      d.seWidth.SetValue(A.TableWidth < 0 ? -A.TableWidth : 100);
      d.seBorder.SetValue(1);
      if (d.ShowModal() != mrOk) return;
      // At least one row and one column are created, even if the dialog returns 0.
      auto t = std::make_unique<TRVTableItemInfo>(std::max(1, d.seRows.Value()), std::max(1, d.seCols.Value()));
      // Back to the negative form: 60 in the dialog is stored as -60, and 0 sets no preferred
      // width.
      t->BestWidth = d.seWidth.Value() > 0 ? -d.seWidth.Value() : 0;
      t->CellPadding = A.CellPadding;
      t->CellHSpacing = t->CellVSpacing = A.CellSpacing;
      t->BorderHSpacing = t->BorderVSpacing = A.BorderSpacing;
      t->BorderWidth = t->CellBorderWidth = d.seBorder.Value();
      // The finished table is handed over to the editor; t is empty afterwards.
      e.InsertTable(std::move(t));
      return;
    }
    case rvcTableInsertRowsAbove: e.InsertRowsAbove(1); return;
    case rvcTableInsertRowsBelow: e.InsertRowsBelow(1); return;
    case rvcTableInsertColLeft: e.InsertColsLeft(1); return;
    case rvcTableInsertColRight: e.InsertColsRight(1); return;
    case rvcTableDeleteRows: e.DeleteRows(); return;
    case rvcTableDeleteCols: e.DeleteCols(); return;
    case rvcTableDeleteTable: RVEDeleteTable(e); return;
    case rvcTableMergeCells: e.MergeSelectedCells(); return;
    case rvcTableSplitCells: {
      TfrmRVSplit d(Application, FPanel);
      d.seRows.SetValue(1);
      d.seCols.SetValue(2);
      if (d.ShowModal() != mrOk) return;
      const Integer rows = d.seRows.Value(), cols = d.seCols.Value();
      // Only the first cell of the range is split; the range's size is ignored. The row and column
      // counts were read beforehand, so the callback just applies them.
      RVEChangeTable(e, [&](TRVTableItemInfo& T, Integer Row, Integer Col, Integer, Integer) {
        RVESplitTableCell(T, Row, Col, rows, cols);
      });
      return;
    }
    case rvcTableSelectTable: e.SelectTable(); return;
    case rvcTableSelectRows: e.SelectRows(); return;
    case rvcTableSelectCols: e.SelectCols(); return;
    case rvcTableSelectCell: e.SelectCell(); return;
    case rvcAllCaps:
      // The model has no all-capitals font property: the selected text
      // itself becomes capitals.
      RVEChangeCase(e, 1);
      return;
    case rvcFind: case rvcReplace: {
      TfrmRVFind d(Application, FPanel, c == rvcReplace);
      // The last search text comes before the selection, which is offered only while nothing has
      // been searched for yet.
      d.edFind->SetText(FindText.empty() ? e.GetSelText() : FindText);
      // The replace box exists only when the dialog is opened for replacing, so each use of it
      // needs this test.
      if (d.edReplace) d.edReplace->SetText(ReplaceText);
      d.cbMatchCase->SetChecked(MatchCase);
      d.cbWholeWord->SetChecked(WholeWord);
      d.rbDown->SetChecked(SearchDown);
      d.rbUp->SetChecked(!SearchDown);
      // Copies the dialog's fields into the pack. The handlers call it before searching, because
      // FindNext, ReplaceOne and ReplaceAll read the pack's fields and know nothing of the dialog.
      auto take = [&] {
        FindText = d.edFind->Text();
        if (d.edReplace) ReplaceText = d.edReplace->Text();
        MatchCase = d.cbMatchCase->Checked();
        WholeWord = d.cbWholeWord->Checked();
        SearchDown = d.rbDown->Checked();
      };
      auto notFound = [&] { d.lblResult->SetCaption(u"The search text was not found: \"" + FindText + u"\""); };
      // The handlers hold references to d and to locals of this case, which works because
      // ShowModal returns before any of them goes away.
      d.OnFindNext = [&](TObject*) {
        take();
        if (!FindNext()) notFound();
      };
      d.OnReplace = [&](TObject*) {
        take();
        if (!ReplaceOne()) notFound();
      };
      d.OnReplaceAll = [&](TObject*) {
        take();
        const Integer n = ReplaceAll();
        d.lblResult->SetCaption(UTF8Decode(std::to_string(n)) + u" replacement(s) made.");
      };
      d.ShowModal();
      // Runs however the dialog was closed, Cancel included, so Find Next goes on with the last
      // text and options entered.
      take();
      return;
    }
    case rvcFindNext: FindNext(); return;
    case rvcTextColor: case rvcTextBackColor: {
      // One case serves both text colours; the same test picks the source field here and the
      // target field in the callback.
      TRVColor color = c == rvcTextColor ? cur.Color : cur.BackColor;
      if (!AskColor(FPanel, color)) return;
      font([&](TFontInfo& f) { (c == rvcTextColor ? f.Color : f.BackColor) = color; });
      return;
    }
    case rvcParaColor: {
      TRVColor color = RVECurrentPara(e).Background.Color;
      if (!AskColor(FPanel, color)) return;
      para([&](TParaInfo& p) { p.Background.Color = color; });
      return;
    }
    case rvcBackgroundColor: {
      // A document without a colour of its own starts the dialog from the action's colour, which
      // the constructor set to the window colour.
      TRVColor color = e.Document().Color == rvclNone ? A.Color : e.Document().Color;
      if (!AskColor(FPanel, color)) return;
      e.Document().Color = color;
      // The colour is written straight into the document, so the repaint has to be asked for here.
      e.Invalidate();
      return;
    }
    case rvcFillColor: {
      TfrmRVFillColor d(Application, FPanel);
      Integer item = 0, row = 0, col = 0;
      // With the caret in a table the dialog offers the cell as the target, which is entry 2 in
      // the switch below.
      if (e.GetCurrentTable(item, row, col)) d.cmbApplyTo->SetItemIndex(2);
      if (d.ShowModal() != mrOk) return;
      const TRVColor color = d.cmbColor->ChosenColor();
      // The order of the entries is fixed by these cases: 0 text, 1 paragraph, 2 the cells of the
      // range; any other index colours the table as a whole.
      switch (d.cmbApplyTo->ItemIndex()) {
        case 0: font([&](TFontInfo& f) { f.BackColor = color; }); break;
        case 1: para([&](TParaInfo& p) { p.Background.Color = color; }); break;
        case 2:
          RVEChangeTable(e, [&](TRVTableItemInfo& T, Integer R, Integer C, Integer Rs, Integer Cs) {
            for (Integer r = R; r < R + Rs; ++r)
              for (Integer k = C; k < C + Cs; ++k)
                if (TRVTableCellData* cell = T.Cells(r, k)) cell->Color = color;
          });
          break;
        default:
          RVEChangeTable(e, [&](TRVTableItemInfo& T, Integer, Integer, Integer, Integer) { T.Color = color; });
      }
      return;
    }
    case rvcInsertFile: {
      TOpenDialog d(nullptr);
      d.SetFilter(u"All Supported Files|*.rvf;*.rtf;*.txt;*.jtl;*.qln|All Files|*");
      if (!d.Execute()) return;
      TFileStream f(UTF8Encode(d.FileName()), fmOpenRead);
      AnsiString bytes(static_cast<std::size_t>(f.Size()), '\0');
      if (!bytes.empty()) f.ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
      // The file is loaded into a separate document with a copy of the editor's style, then passed
      // on as RVF. The editor's text is therefore untouched until the loader has finished, and the
      // insert happens at the caret instead of replacing the document as Open does.
      TRVStyle style = *e.Style();
      TRVDocument doc(&style);
      RVLoadAuto(doc, bytes, rvatDetectUtf8);
      TMemoryStream m;
      SaveRVFToStream(doc, m);
      // The stream stands at its end after saving; the insert reads from the current position.
      m.SetPosition(0);
      e.InsertRVFFromStreamEd(m);
      return;
    }
    case rvcInsertPicture: {
      TOpenDialog d(nullptr);
      d.SetFilter(A.PictureFilter);
      d.SetDefaultExt(A.DefaultPictureExt);
      if (!d.Execute()) return;
      TPicture pic;
      pic.LoadFromFile(UTF8Encode(d.FileName()));
      // A file that loads without giving a graphic inserts nothing.
      if (!pic.Graphic()) return;
      auto item = std::make_unique<TCustomRVItemInfo>(rvkPicture);
      // The item gets its own copy, because pic and its graphic are gone when this case ends.
      item->Graphic = RVCloneGraphic(*pic.Graphic());
      item->VAlign = static_cast<TRVVAlign>(A.PictureVAlign);
      // The path is kept in the item only if the action asks for it; the constructor switches that
      // on by default.
      if (A.StoreFileName) item->FileName = UTF8Encode(d.FileName());
      e.InsertItem(std::move(item));
      return;
    }
    case rvcInsertPageBreak: e.InsertPageBreak(); return;
    case rvcRemovePageBreak: RVERemovePageBreak(e); return;
    case rvcCellVAlignTop: case rvcCellVAlignMiddle: case rvcCellVAlignBottom: case rvcCellVAlignDefault: {
      const TRVCellVAlign v = c == rvcCellVAlignTop      ? rvcTop
                              : c == rvcCellVAlignMiddle ? rvcMiddle
                              : c == rvcCellVAlignBottom ? rvcBottom
                                                         : rvcVDefault;
      // Sets the alignment on each cell of the range, passing over grid positions without cell
      // data.
      RVEChangeTable(e, [&](TRVTableItemInfo& T, Integer R, Integer C, Integer Rs, Integer Cs) {
        for (Integer r = R; r < R + Rs; ++r)
          for (Integer k = C; k < C + Cs; ++k)
            if (TRVTableCellData* cell = T.Cells(r, k)) cell->VAlign = v;
      });
      return;
    }
    case rvcItemProperties: RVItemProperties(e, FPanel); return;
    case rvcInsertHLine: e.InsertBreak(A.LineWidth, rvbsLine, A.Color); return;
    case rvcInsertHyperlink: {
      WideString target = RVECurrentHyperlink(e);
      // The handler supplies the dialog: it gets the present link in target and changes it in
      // place. No handler, or a false result, leaves the text alone.
      if (!OnHyperlinkForm || !OnHyperlinkForm(&A, target)) return;
      // The callback gives the linked text the action's link colours and an underline; the rest of
      // the font is not touched by it.
      RVEMakeHyperlink(e, target, A.Space, [&](TFontInfo& f) {
        f.Color = A.LinkColor;
        f.BackColor = A.LinkBackColor;
        f.HoverColor = A.LinkHoverColor;
        f.HoverBackColor = A.LinkHoverBackColor;
        f.Style.Include(fsUnderline);
      });
      return;
    }
    case rvcTableProperties: RVTableProperties(e, FPanel); return;
    case rvcParaList: {
      TfrmRVListGallery d(Application, FPanel);
      if (d.ShowModal() != mrOk) return;
      const Integer chosen = d.lstGallery->ItemIndex();
      // Entry 0 of the gallery stands for "no list", so it removes the list style; -1, nothing
      // chosen, does the same.
      if (chosen <= 0) {
        RVEApplyListStyle(e, -1);
        return;
      }
      const auto gallery = TfrmRVListGallery::Gallery();
      // The list entries are one ahead of the gallery because of that first entry: choice 3 is
      // gallery[2]. An equal list style already in the document is reused instead of adding
      // another.
      const Integer list = e.Style()->FindOrAddListStyle(gallery.at(static_cast<std::size_t>(chosen - 1)));
      RVEApplyListStyle(e, list);
      return;
    }
    case rvcInsertSymbol: {
      TfrmRVSymbol d(Application, FPanel);
      if (d.ShowModal() == mrOk) e.InsertText(WideString(1, d.Chosen));
      return;
    }
    case rvcTableCellLeftBorder: case rvcTableCellRightBorder: case rvcTableCellTopBorder:
    case rvcTableCellBottomBorder: case rvcTableCellAllBorders: case rvcTableCellNoBorders: {
      // One bit per side of the cell. For the "All" and "No Borders" commands the value does not
      // matter, as the loop tests these two first.
      const Byte side = c == rvcTableCellLeftBorder    ? rvsideLeft
                        : c == rvcTableCellRightBorder ? rvsideRight
                        : c == rvcTableCellTopBorder   ? rvsideTop
                        : c == rvcTableCellBottomBorder ? rvsideBottom
                                                        : rvsideAll;
      RVEChangeTable(e, [&](TRVTableItemInfo& T, Integer R, Integer C, Integer Rs, Integer Cs) {
        // A side toggles by the first cell's state; all and none set.
        const TRVTableCellData* first = T.Cells(R, C);
        // The first cell decides for the whole range, so the cells end up alike: if it lacks the
        // left border, all the cells get it; if it has it, all lose it. The other sides keep their
        // bits.
        const bool on = first && (first->VisibleBorders & side) == 0;
        for (Integer r = R; r < R + Rs; ++r)
          for (Integer k = C; k < C + Cs; ++k)
            if (TRVTableCellData* cell = T.Cells(r, k)) {
              if (c == rvcTableCellAllBorders) cell->VisibleBorders = rvsideAll;
              else if (c == rvcTableCellNoBorders) cell->VisibleBorders = 0;
              else if (on) cell->VisibleBorders = static_cast<Byte>(cell->VisibleBorders | side);
              else cell->VisibleBorders = static_cast<Byte>(cell->VisibleBorders & ~side);
            }
      });
      return;
    }
    case rvcParaBullets: RVEToggleList(e, false); return;
    case rvcParaNumbering: RVEToggleList(e, true); return;
    case rvcBackground: {
      TfrmRVBackground d(Application, FPanel);
      d.seLeft.SetValue(e.LeftMargin());
      d.seTop.SetValue(e.TopMargin());
      d.seRight.SetValue(e.RightMargin());
      d.seBottom.SetValue(e.BottomMargin());
      d.cmbColor->SetChosenColor(e.Document().Color);
      if (d.ShowModal() != mrOk) return;
      // Margins, colour and repaint follow only after OK; the arguments go left, top, right,
      // bottom, in the order the fields were filled above.
      e.SetMargins(d.seLeft.Value(), d.seTop.Value(), d.seRight.Value(), d.seBottom.Value());
      e.Document().Color = d.cmbColor->ChosenColor();
      e.Invalidate();
      return;
    }
    case rvcChangeTextCase: RVEChangeCase(e); return;
    // A command without a case here does nothing, so a new one needs its case as well as its row
    // in kCommands.
    default: return;
  }
}
