/*
 * Creates the rich editor's commands and spreads them over its toolbars, menus and pop-up
 * palettes. The constructor sets the order: commands first, then the bars and menus that hold
 * pointers to them, then RefreshMenus for the parts that change at run time. UpdateCommands
 * recomputes the state of the whole set, and items attached to the same action share it.
 * Insertions go to TRichInsertTools, while the font boxes, colour bar and colour palettes change
 * the text through RVEChangeFont. Opening the context menu rebuilds its research entries and
 * refreshes the other changing submenus.
 */
#include "sections/notes/RichEditCommands.h"

#include <algorithm>
#include <cstdio>

#include "controls/PlixControls.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/richactions/RVActions.h"
#include "controls/richactions/RVEditCommands.h"
#include "controls/richactions/RVSpellForms.h"
#include "datamodule/AppFolders.h"
#include "datamodule/TextLines.h"
#include "datamodule/ThemeTables.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/richview/RVDocument.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVHtml.h"
#include "platform/richview/RVRuler.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/WinApi.h"
#include "sections/notes/RichEditHyperlinks.h"
#include "shell/BrowserHistoryRules.h"
#include "sections/notes/RichInsertTools.h"
#include "sections/notes/RichPalettes.h"
#include "sections/notes/uBaseRichEditForm.h"

namespace {

// The function keys of the stamps and the quick bullet.
constexpr Word KeyF8 = VK_F1 + 7, KeyF11 = VK_F1 + 10;

// A toolbar button or drop-down that keeps a caption of its own beside its
// command (the toolbars name commands shorter than the menus do).
template <class Base>
class TCaptioned : public Base {
public:
  // The caption is kept in a field of its own because attaching an action, which Button and
  // DropDown do after construction, may replace the one the item shows.
  TCaptioned(TComponent* Owner, const WideString& Caption) : Base(Owner), FOwnCaption(Caption) {
    this->SetCaption(Caption);
  }

protected:
  // The base first takes over the action's state, then the item's own caption is put back. The
  // paragraph bar's alignment button thus goes on reading "Left" whatever its action is called.
  // The comparison avoids setting a caption that is already there.
  void ActionChanged() override {
    Base::ActionChanged();
    if (!FOwnCaption.empty() && this->Caption() != FOwnCaption) this->SetCaption(FOwnCaption);
  }

private:
  WideString FOwnCaption;
};

// The item of a drop-down that stands for a palette.
class TPaletteItem : public TSpTBXItem {
public:
  using TSpTBXItem::TSpTBXItem;
};

TTBCustomItem* Button(TTBCustomItem* Parent, TBasicAction* Action, const WideString& Caption = WideString()) {
  // An empty caption means the item simply shows its action's caption, so the plain class will do.
  // In both cases the parent is the owner as well as the container.
  TTBCustomItem* item = Caption.empty() ? static_cast<TTBCustomItem*>(new TSpTBXItem(Parent))
                                        : new TCaptioned<TSpTBXItem>(Parent, Caption);
  item->SetAction(Action);
  Parent->Add(item);
  return item;
}

// Split: the left part runs the command, the arrow drops the menu down;
// else the whole button drops it down.
TTBCustomItem* DropDown(TTBCustomItem* Parent, TBasicAction* Action, const WideString& Caption, const char* Name,
                        bool Split = true) {
  auto* item = new TCaptioned<TSpTBXSubmenuItem>(Parent, Caption);
  item->SetName(Name);
  // Split counts only when there is an action, because the left part needs a command to run. The
  // field marker drop-down passes none and stays a plain submenu although Split defaults to true.
  if (Action != nullptr) {
    item->SetAction(Action);
    item->SetDropdownCombo(Split);
  }
  Parent->Add(item);
  return item;
}

void ToolSeparator(TTBCustomItem* Parent) { Parent->Add(new TSpTBXSeparatorItem(Parent)); }

TTBCustomItem* PlainItem(TTBCustomItem* Parent, const WideString& Caption) {
  auto* item = new TSpTBXItem(Parent);
  item->SetCaption(Caption);
  Parent->Add(item);
  return item;
}

void CancelItem(TTBCustomItem* Parent) {
  ToolSeparator(Parent);
  // The item gets neither action nor handler, so choosing it runs no command.
  PlainItem(Parent, u"Cancel");
}

TMenuItem* MenuAction(TComponent* Owner, TMenuItem* Parent, TBasicAction* Action) {
  auto* item = new TMenuItem(Owner);
  item->SetAction(Action);
  Parent->Add(item);
  return item;
}

TMenuItem* MenuSub(TComponent* Owner, TMenuItem* Parent, const WideString& Caption, const char* Name = "") {
  auto* item = new TMenuItem(Owner);
  // An item without a name stays unnamed. Component names must be unique within their owner, and
  // the form owns all the items made here, so a builder that runs twice may name its items only
  // once.
  if (Name[0] != 0) item->SetName(Name);
  item->SetCaption(Caption);
  Parent->Add(item);
  return item;
}

// A menu item whose caption is a single hyphen is drawn as a separator line.
void MenuLine(TComponent* Owner, TMenuItem* Parent) { MenuSub(Owner, Parent, u"-"); }

// The text with the characters below 33 cut from both ends.
WideString TrimControls(const WideString& Text) {
  // The two indexes bound a half-open range. Text made up only of spaces and control characters
  // ends with both equal and gives an empty string. The space, code 32, is cut, while a no-break
  // space, code 160, is kept.
  std::size_t first = 0, last = Text.size();
  while (first < last && Text[first] < 33) ++first;
  while (last > first && Text[last - 1] < 33) --last;
  return Text.substr(first, last - first);
}

constexpr std::size_t ResearchLength = 40;

// The data module's clipboard command wins when there is one; the editor's own command is the
// fallback, for instance when no data module exists.
TCustomAction* ClipboardCommand(TAction* General, TAction* Own) { return General != nullptr ? General : Own; }

}  // namespace

TRichEditCommands::TRichEditCommands(TBaseRichEditForm& Form) : FForm(Form) {
  // Has to exist before CreateCommands, whose handlers keep a reference to it.
  Tools = std::make_unique<TRichInsertTools>(Form);
  CreateCommands();
  BuildToolbars();
  BuildMenus();
  FForm.MRUTemplates->OnChange = [this](TObject*) { RefreshMenus(); };
  // The submenus to fill were collected by BuildMenus, so this first filling comes last.
  RefreshMenus();
}

TRichEditCommands::~TRichEditCommands() {
  // The handler holds a pointer to this object. Left in place, it would let a later change of the
  // form's list call into a destroyed object.
  if (FForm.MRUTemplates != nullptr) FForm.MRUTemplates->OnChange = nullptr;
}

TCustomRichViewEdit& TRichEditCommands::Edit() const { return *FForm.rve; }

bool TRichEditCommands::FocusedEditor(bool Writable) const {
  // Looks at whichever control has the focus in the application, so an editor on another form
  // counts too. With no focused control the cast yields null and the answer is false.
  auto* edit = dynamic_cast<TCustomRichViewEdit*>(Screen->ActiveControl());
  return edit != nullptr && (!Writable || !edit->ReadOnly());
}

// ---- the commands ------------------------------------------------------------------------

void TRichEditCommands::CreateCommands() {
  // Makes one action owned by the form, which therefore frees it. Run may be empty: such an action
  // does nothing when executed, and items like the smiley button open their palette by themselves.
  // The update handler of a single action refreshes the whole set, so UpdateCommands relies on
  // every action member being assigned.
  auto make = [this](const char* Name, const WideString& Caption, TShortCut Key, std::function<void()> Run) {
    auto* a = new TAction(&FForm);
    a->SetName(Name);
    a->SetCaption(Caption);
    a->SetShortCut(Key);
    a->SetCategory(u"Editor");
    a->SetActionList(FForm.RichEditActionList);
    a->OnExecute = [Run = std::move(Run)](TObject*) {
      if (Run) Run();
    };
    a->OnUpdate = [this](TObject*) { UpdateCommands(); };
    return a;
  };
  // The handlers below keep this reference, so the tools object must not be replaced once the
  // commands exist.
  TRichInsertTools& t = *Tools;
  actInsertTemplate = make("actInsertTemplate", u"Insert Template From File...", 0, [&t] { t.InsertTemplateFromFile(); });
  actInsertDateTime = make("actInsertDateTime", u"Date And Time", KeyF8, [&t] { t.InsertDateTime(); });
  actInsertDate = make("actInsertDate", u"Date", ShortCut(KeyF8, scCtrl), [&t] { t.InsertDate(); });
  actInsertTime = make("actInsertTime", u"Time", ShortCut(KeyF8, scCtrl | scShift), [&t] { t.InsertTime(); });
  actQuickBullet = make("actQuickBullet", u"Quick Bullet", KeyF11, [&t] { t.InsertQuickBullet(); });
  actInsertSmiley = make("actInsertSmiley", u"Insert Smiley", 0, nullptr);
  actCaptureScreen = make("actCaptureScreen", u"Capture Area of Screen", 0, [&t] { t.CaptureScreenArea(); });
  static const char16_t* const lineCaptions[] = {u"Very Thin (1 pixel)", u"Thin (2 pixels)", u"Medium (3 pixels)",
                                                 u"Thick (5 pixels)", u"Very Thick (9 pixels)"};
  for (std::size_t i = 0; i < actLines.size(); ++i) {
    // Captions and widths are matched by index, so the two tables must keep the same order and
    // cover the size of actLines. The width is copied into the handler because the loop variable
    // is gone by the time the command runs.
    const Integer width = TRichInsertTools::LineWidths[i];
    // The fixed part of the name takes 12 characters and a 32-bit number at most 11, which with
    // the closing zero makes exactly 24. A longer prefix needs a larger buffer.
    char name[24];
    std::snprintf(name, sizeof name, "actLineWidth%d", static_cast<int>(width));
    actLines[i] = make(name, lineCaptions[i], 0, [&t, width] { t.InsertLine(width); });
  }
  actFieldMarker = make("actFieldMarker", u"Insert Field Marker", 0, nullptr);
  actSendNetworkNote = make("actSendNetworkNote", u"Send Note over Network...", 0, [this] {
    // Without a data module, or without its sending part, the command quietly does nothing.
    if (dm != nullptr && dm->NetworkNoteSending != nullptr) dm->SendNetworkNote(FForm.NoteView(), u"Note");
  });
  actComposeMail = make("actComposeMail", u"Compose Mail From Note Content", 0, [this] {
    if (dm != nullptr) dm->ComposeMailFromRichView(&FForm.ViewTarget(), WideString(), WideString());
  });
  actSendToMobile = make("actSendToMobile", u"Send To Mobile Device...", 0, nullptr);
  actImportCSV = make("actImportCSV", u"Import CSV as Table...", 0, [&t] { t.ImportCSVAsTable(); });
  actCopyAsHTML = make("actCopyAsHTML", u"Copy as HTML", 0, [this] { CopyAsHTML(); });
  // Mode 0 serves the preview commands and mode 1 the printing ones. Each handler keeps its own
  // copy of this lambda, and the editor is looked up when the command runs, not here.
  auto print = [this](Integer Mode, bool Selection) {
    if (dm != nullptr) dm->PrintRichView(&Edit(), Mode, Selection);
  };
  actPrintPreview = make("actPrintPreview", u"Print Preview...", 0, [print] { print(0, false); });
  actPrintPreviewSelected =
      make("actPrintPreviewSelected", u"Print Preview Selected Content...", 0, [print] { print(0, true); });
  actPrint = make("actPrintNote", u"Print...", 0, [print] { print(1, false); });
  actPrintSelected = make("actPrintSelected", u"Print Selected Content...", 0, [print] { print(1, true); });
  actDocumentStatistics = make("actDocumentStatistics", u"Word Count and Document Statistics", 0, [this] {
    if (dm != nullptr) dm->ShowDocumentStatistics(FForm.rve);
  });
  actInsertFromScratchpad = make("actInsertFromScratchpad", u"Insert from Scratchpad", 0, [this] {
    // The menu opens 10 pixels below the editor's top left corner, in screen coordinates: an
    // origin at 300, 200 gives 300, 210.
    TPoint at = Edit().ClientToScreen(TPoint{0, 0});
    at.Y += 10;
    FForm.ShowScratchpadMenu(at);
  });
  actOLEObject = make("actOLEObject", u"OLE Object", 0, nullptr);
  actFlash = make("actFlash", u"Macromedia Flash Animation...", 0, nullptr);
  actEmbeddedNote = make("actEmbeddedNote", u"Embedded Note", 0, nullptr);
  actAnnotation = make("actAnnotation", u"Annotation", 0, nullptr);
  // Sets the first state; it must stay behind the last make call because it touches the action
  // members without testing them.
  UpdateCommands();
}

void TRichEditCommands::UpdateCommands() {
  // The insertion commands follow this form's own editor, whether or not it has the focus.
  const bool writable = !Edit().ReadOnly();
  for (TAction* a : {actInsertTemplate, actInsertDateTime, actInsertDate, actInsertTime, actQuickBullet,
                     actInsertSmiley, actCaptureScreen})
    a->SetEnabled(writable);
  for (TAction* a : actLines) a->SetEnabled(writable);
  actFieldMarker->SetVisible(FForm.FieldMarkersAllowed);
  actFieldMarker->SetEnabled(FForm.FieldMarkersAllowed && writable);
  // The sending commands instead need the focus to be in some rich editor, read-only or not, while
  // the CSV import further down wants a focused one that can be written to.
  const bool focused = FocusedEditor(false);
  actSendNetworkNote->SetEnabled(focused);
  actComposeMail->SetEnabled(focused);
  actSendToMobile->SetEnabled(false);
  actImportCSV->SetEnabled(FocusedEditor(true));
  const bool selection = Edit().SelectionExists();
  // Disabling alone would leave a grey entry in the context menu, so without a selection the
  // command is hidden as well.
  actCopyAsHTML->SetEnabled(selection);
  actCopyAsHTML->SetVisible(selection);
  for (TAction* a : {actPrintPreview, actPrintPreviewSelected, actPrint, actPrintSelected}) a->SetEnabled(true);
  for (TAction* a : {actOLEObject, actFlash, actEmbeddedNote, actAnnotation}) {
    a->SetVisible(false);
    a->SetEnabled(false);
  }
}

bool TRichEditCommands::HandleShortCut(Word Key, TShiftState Shift) {
  // The key and its modifiers are packed into one value and compared whole, so the modifiers must
  // match exactly: Ctrl+F8 finds the date command, but Alt+F8 finds none and returns false.
  const TShortCut key = ShortCutOfKey(Key, Shift.Contains(ssShift), Shift.Contains(ssCtrl), Shift.Contains(ssAlt));
  for (TAction* a : {actInsertDateTime, actInsertDate, actInsertTime, actQuickBullet})
    if (a->ShortCut() == key) {
      a->Execute();
      // A matching key counts as handled whatever the command then does.
      return true;
    }
  return false;
}

// ---- toolbars ------------------------------------------------------------------------------

void TRichEditCommands::BuildToolbars() {
  // Without the action pack no bar is filled and the colour bar is not created either, which is
  // why FillColorBar and OpenColors test ColorBar for null.
  if (!FForm.RVActions) return;
  TrvActionPack& p = *FForm.RVActions;
  auto pack = [&p](TrvCommand C) { return p.Action(C); };
  // Lives until the method returns, so it spans every item added to the four bars.
  const TToolbarsUpdate batch{FForm.tbrveFontFormat, FForm.tbrveParagraph, FForm.tbrveTable,
                              FForm.tbrveInsertTools};

  // "Font Format".
  TTBCustomItem* font = FForm.tbrveFontFormat->Items();
  // The two boxes already sit on the bar. They are taken off here and added again further down, so
  // that they come after the smiley and font buttons.
  font->Remove(FForm.cbxFontName);
  font->Remove(FForm.cbxFontSize);
  // Not split, because the smiley action has no routine of its own: the whole button opens the
  // menu that holds the palette item.
  tbiInsertSmiley = DropDown(font, actInsertSmiley, u"Insert Smiley", "tbiInsertSmiley", false);
  if (dm != nullptr && dm->actLaunchFilesExplorer != nullptr) Button(tbiInsertSmiley, dm->actLaunchFilesExplorer);
  else PlainItem(tbiInsertSmiley, u"Files Explorer");
  auto* smileys = new TPaletteItem(tbiInsertSmiley);
  smileys->SetName("tbiSmileyPalette");
  smileys->OnClick = [this](TObject*) { OpenSmileys(); };
  tbiInsertSmiley->Add(smileys);
  CancelItem(tbiInsertSmiley);
  ToolSeparator(font);
  Button(font, pack(rvcFonts));
  ToolSeparator(font);
  FForm.cbxFontName->SetEditWidth(120);
  // Set before OnChange is attached, so this starting text is not applied to the note.
  FForm.cbxFontName->SetText(u"Segoe UI");
  font->Add(FForm.cbxFontName);
  FForm.cbxFontSize->SetEditWidth(45);
  font->Add(FForm.cbxFontSize);
  FForm.cbxFontName->OnChange = [this](TObject*) {
    // The form also writes to these boxes itself, to show the current font. Without this test such
    // a filling would be taken for a choice and applied to the text.
    if (!FForm.FillingFontBoxes()) ApplyFontName(FForm.cbxFontName->Text());
  };
  FForm.cbxFontSize->OnChange = [this](TObject*) {
    if (!FForm.FillingFontBoxes()) ApplyFontSize(FForm.cbxFontSize->Text());
  };
  ToolSeparator(font);
  for (TrvCommand c : {rvcBold, rvcItalic, rvcUnderline, rvcStrikeOut}) Button(font, pack(c));
  ToolSeparator(font);
  // The left part runs the pack's colour command, and the arrow leads to the palette. The first
  // menu item repeats the command under another caption.
  tbiTextColor = DropDown(font, pack(rvcTextColor), u"Text Color", "tbiTextColor");
  Button(tbiTextColor, pack(rvcTextColor), u"Other Color...");
  auto* colours = new TPaletteItem(tbiTextColor);
  colours->SetName("tbiTextColorPalette");
  colours->OnClick = [this](TObject*) { OpenColors(false); };
  tbiTextColor->Add(colours);
  CancelItem(tbiTextColor);
  tbiTextBackColor = DropDown(font, pack(rvcTextBackColor), u"Text Background Color...", "tbiTextBackColor");
  TTBCustomItem* transparent = PlainItem(tbiTextBackColor, u"Transparent");
  // rvclNone means no background at all rather than a colour, and TextBackColorBarColor shows it
  // as the window colour.
  transparent->OnClick = [this](TObject*) { RVEChangeFont(Edit(), [](TFontInfo& F) { F.BackColor = rvclNone; }); };
  Button(tbiTextBackColor, pack(rvcTextBackColor), u"Other Color...");
  auto* backColours = new TPaletteItem(tbiTextBackColor);
  backColours->SetName("tbiTextBackColorPalette");
  backColours->OnClick = [this](TObject*) { OpenColors(true); };
  tbiTextBackColor->Add(backColours);
  CancelItem(tbiTextBackColor);
  // The colour strips need a bar that can paint over its items; on another kind of toolbar the
  // buttons simply go without them.
  if (auto* bars = dynamic_cast<TPaintOverToolbar*>(FForm.tbrveFontFormat)) {
    bars->OnPaintOver = [this, bars](TCanvas* Canvas) {
      // Both colours are read from the current font at each painting, so the strips change only
      // when the bar is repainted.
      for (const auto& [item, color] : {std::pair{tbiTextColor, TextColorBarColor()},
                                        std::pair{tbiTextBackColor, TextBackColorBarColor()}}) {
        const TRect r = bars->ItemRect(item);
        if (r.IsEmpty()) continue;
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->Brush()->SetColor(color);
        // Fills a strip 3 pixels high along the bottom edge, 2 pixels in from each side. For an
        // item from 0, 0 to 24, 22 that is the area from 2, 19 to 22, 22.
        Canvas->FillRect(TRect{r.Left + 2, r.Bottom - 3, r.Right - 2, r.Bottom});
      }
    };
  }

  // "Paragraph Format".
  TTBCustomItem* para = FForm.tbrveParagraph->Items();
  Button(para, pack(rvcAlignLeft), u"Left");
  Button(para, pack(rvcAlignCenter), u"Center");
  Button(para, pack(rvcAlignRight), u"Right");
  Button(para, pack(rvcAlignJustify), u"Justify");
  ToolSeparator(para);
  Button(para, pack(rvcBackgroundColor), u"Page Background");
  Button(para, pack(rvcParagraph), u"Paragraph");
  ToolSeparator(para);
  Button(para, pack(rvcIndentInc), u"Inc Indent");
  Button(para, pack(rvcIndentDec), u"Dec Indent");
  ToolSeparator(para);
  Button(para, pack(rvcParaList), u"Bullets and Numbering.");
  Button(para, pack(rvcParaBullets));
  Button(para, pack(rvcParaNumbering));
  ToolSeparator(para);
  Button(para, pack(rvcUndo), u"Undo");
  Button(para, pack(rvcRedo), u"Redo");

  // "Table Tools".
  TTBCustomItem* table = FForm.tbrveTable->Items();
  Button(table, pack(rvcTableProperties), u"Table Properties");
  ToolSeparator(table);
  for (TrvCommand c : {rvcTableInsertRowsAbove, rvcTableInsertRowsBelow, rvcTableInsertColLeft, rvcTableInsertColRight})
    Button(table, pack(c));
  ToolSeparator(table);
  Button(table, pack(rvcTableSplitCells), u"Split Cells");
  Button(table, pack(rvcTableMergeCells));
  ToolSeparator(table);
  Button(table, pack(rvcTableDeleteRows));
  Button(table, pack(rvcTableDeleteCols));
  ToolSeparator(table);
  Button(table, pack(rvcTableCellLeftBorder), u"Left");
  Button(table, pack(rvcTableCellRightBorder), u"Right");
  Button(table, pack(rvcTableCellTopBorder), u"Top");
  Button(table, pack(rvcTableCellBottomBorder), u"Bottom");
  Button(table, pack(rvcTableCellAllBorders), u"All");
  Button(table, pack(rvcTableCellNoBorders), u"None");
  ToolSeparator(table);
  Button(table, pack(rvcTableGrid), u"Table Grid");

  // "Insert Tools".
  TTBCustomItem* ins = FForm.tbrveInsertTools->Items();
  tbiFieldMarkers = DropDown(ins, nullptr, u"Database Field Marker", "tbiFieldMarkers");
  // Filled when it opens rather than here, so the entries reflect the state at that moment. The
  // template, date and time drop-downs below work the same way.
  tbiFieldMarkers->OnPopup = [this](TObject*) { Tools->BuildFieldMarkerMenu(tbiFieldMarkers); };
  Button(ins, pack(rvcInsertTable));
  tbiTemplates = DropDown(ins, actInsertTemplate, u"Insert Template From File...", "tbiTemplates");
  tbiTemplates->OnPopup = [this](TObject*) { Tools->BuildTemplateMenu(tbiTemplates); };
  Button(ins, pack(rvcInsertFile));
  Button(ins, pack(rvcInsertPicture));
  Button(ins, actCaptureScreen);
  ToolSeparator(ins);
  Button(ins, actFlash, u"Insert Flash");
  Button(ins, actOLEObject);
  Button(ins, actEmbeddedNote);
  Button(ins, actAnnotation);
  ToolSeparator(ins);
  Button(ins, actInsertDateTime);
  tbiDate = DropDown(ins, actInsertDate, u"Date", "tbiDate");
  // The flag picks the kind of stamp: false for dates, true for times.
  tbiDate->OnPopup = [this](TObject*) { Tools->BuildStampMenu(tbiDate, false); };
  tbiTime = DropDown(ins, actInsertTime, u"Time", "tbiTime");
  tbiTime->OnPopup = [this](TObject*) { Tools->BuildStampMenu(tbiTime, true); };
  ToolSeparator(ins);
  tbiQuickBullet = DropDown(ins, actQuickBullet, u"Quick Bullet", "tbiQuickBullet");
  auto* bullets = new TPaletteItem(tbiQuickBullet);
  bullets->SetName("tbiBulletPalette");
  bullets->OnClick = [this](TObject*) { OpenBullets(); };
  tbiQuickBullet->Add(bullets);
  tbiHorizontalLine = DropDown(ins, pack(rvcInsertHLine), u"Horizontal Line", "tbiHorizontalLine");
  for (TAction* a : actLines) Button(tbiHorizontalLine, a);
  ToolSeparator(ins);
  Button(ins, pack(rvcInsertHyperlink), u"Hyperlink");
  if (FForm.Hyperlinks) Button(ins, FForm.Hyperlinks->actLaunchHyperlink);

  // "Text Color Bar".
  // The bar takes the whole row of its dock.
  FForm.twNoteTextColors->SetFullSize(true);
  ColorBar = new TNoteTextColorBar(&FForm);
  ColorBar->SetParent(FForm.twNoteTextColors);
  ColorBar->SetAlign(alClient);
  // A pick returns through ColorPicked, which applies the colour and refills this very bar.
  ColorBar->OnPick = [this](TColor Color, bool Background) { ColorPicked(Color, Background); };
  // The bar's arrow changes no colour; it only hands the keyboard back to the text.
  ColorBar->OnArrow = [this](TObject*) {
    if (Edit().CanFocus()) Edit().SetFocus();
  };
  FillColorBar();
}

// ---- menus ----------------------------------------------------------------------------------

void TRichEditCommands::BuildInsertMenu(TMenuItem* Menu, bool Own) {
  // Runs once for the form's Insert menu, with Own true, and once for the context menu's submenu.
  // It uses the action pack without a test, relying on the check at the top of BuildMenus.
  TrvActionPack& p = *FForm.RVActions;
  MenuAction(&FForm, Menu, actInsertFromScratchpad);
  MenuAction(&FForm, Menu, p.Action(rvcInsertPicture));
  MenuAction(&FForm, Menu, p.Action(rvcInsertFile));
  // Both copies are collected so that RefreshMenus fills them alike. Only the form's own copy gets
  // a name, since two components of one owner cannot share it.
  FTemplateMenus.push_back(MenuSub(&FForm, Menu, u"Insert Template From File...", Own ? "rimTemplates" : ""));
  if (Own) pmfeTemplates = FTemplateMenus.back();
  MenuLine(&FForm, Menu);
  MenuAction(&FForm, Menu, actOLEObject);
  MenuAction(&FForm, Menu, actFlash);
  MenuAction(&FForm, Menu, actCaptureScreen);
  // The form has a single field marker item, and an item can sit in only one menu, so the context
  // menu gets a new one.
  TMenuItem* markers = Own ? FForm.rimFieldMarker : MenuSub(&FForm, Menu, u"");
  if (Own) {
    // Taken out of its present menu first, because a menu refuses an item that still belongs to
    // another.
    if (markers->Parent() != nullptr) markers->Parent()->Remove(markers);
    Menu->Add(markers);
  }
  // Set for both cases, as the new item was created with an empty caption.
  markers->SetCaption(u"Special Database Field Marker");
  FFieldMarkerMenus.push_back(markers);
  MenuLine(&FForm, Menu);
  MenuAction(&FForm, Menu, actEmbeddedNote);
  MenuAction(&FForm, Menu, actAnnotation);
  MenuAction(&FForm, Menu, p.Action(rvcInsertSymbol));
  MenuAction(&FForm, Menu, p.Action(rvcInsertPageBreak));
  MenuLine(&FForm, Menu);
  MenuAction(&FForm, Menu, actInsertDateTime);
  MenuAction(&FForm, Menu, actInsertDate);
  MenuAction(&FForm, Menu, actInsertTime);
  MenuLine(&FForm, Menu);
  MenuAction(&FForm, Menu, actQuickBullet);
  MenuAction(&FForm, Menu, p.Action(rvcInsertHLine));
  MenuLine(&FForm, Menu);
  MenuAction(&FForm, Menu, p.Action(rvcInsertHyperlink));
  if (FForm.Hyperlinks) {
    for (TAction* a : {FForm.Hyperlinks->actAutoDetectHyperlinks, FForm.Hyperlinks->actQuickScanURLs,
                       FForm.Hyperlinks->actClearAutoURLs, FForm.Hyperlinks->actLaunchHyperlink})
      MenuAction(&FForm, Menu, a);
  }
}

void TRichEditCommands::BuildTextStyleMenu(TMenuItem* Menu) {
  // Used for the Format menu and for the context menu. Each call creates new items on the same
  // actions, so the two menus show the same state.
  for (TrvCommand c : {rvcBold, rvcItalic, rvcUnderline, rvcStrikeOut, rvcOverline, rvcFontGrow, rvcFontShrink})
    MenuAction(&FForm, Menu, FForm.RVActions->Action(c));
}

void TRichEditCommands::BuildParagraphMenu(TMenuItem* Menu) {
  TrvActionPack& p = *FForm.RVActions;
  for (TrvCommand c : {rvcAlignLeft, rvcAlignCenter, rvcAlignRight, rvcAlignJustify, rvcBackground, rvcParagraph,
                       rvcIndentInc, rvcIndentDec, rvcParaList, rvcParaBullets, rvcParaNumbering, rvcWordWrap})
    MenuAction(&FForm, Menu, p.Action(c));
}

void TRichEditCommands::BuildSpellingMenu(TMenuItem* Menu) {
  TRVSpellingActions& s = *FForm.SpellingActions;
  MenuAction(&FForm, Menu, s.actCheckSpelling);
  MenuAction(&FForm, Menu, s.actThesaurus);
  MenuLine(&FForm, Menu);
  MenuAction(&FForm, Menu, s.actSpellingOptions);
  MenuAction(&FForm, Menu, s.actAutoCorrect);
  MenuAction(&FForm, Menu, s.actSpellAsYouType);
}

void TRichEditCommands::BuildMenus() {
  // Nothing is built unless both sets of actions exist, and the helpers rely on that. The popup
  // handler is then not attached either, so pmFullEditorMenuPopup does not meet an unset
  // pmfeResearch.
  if (!FForm.RVActions || !FForm.SpellingActions) return;
  TrvActionPack& p = *FForm.RVActions;
  auto pack = [&p](TrvCommand C) { return p.Action(C); };

  BuildInsertMenu(FForm.rimInsert, true);
  BuildSpellingMenu(FForm.rimSpelling);
  TMenuItem* format = FForm.rimFormat;
  MenuAction(&FForm, format, pack(rvcFonts));
  BuildTextStyleMenu(MenuSub(&FForm, format, u"Text Style"));
  MenuAction(&FForm, format, pack(rvcBackground));
  BuildParagraphMenu(MenuSub(&FForm, format, u"Paragraph and Background"));
  MenuLine(&FForm, format);
  for (TrvCommand c : {rvcParagraph, rvcParaList, rvcParaBullets, rvcParaNumbering, rvcWordWrap})
    MenuAction(&FForm, format, pack(c));
  MenuLine(&FForm, format);
  MenuAction(&FForm, format, pack(rvcIndentInc));
  MenuAction(&FForm, format, pack(rvcIndentDec));
  MenuLine(&FForm, format);
  MenuAction(&FForm, format, pack(rvcChangeTextCase));
  MenuLine(&FForm, format);
  for (TrvCommand c : {rvcLineSpacing100, rvcLineSpacing150, rvcLineSpacing200}) MenuAction(&FForm, format, pack(c));
  MenuLine(&FForm, format);
  MenuAction(&FForm, format, pack(rvcItemProperties));

  // The context menu.
  TMenuItem* root = FForm.pmFullEditorMenu->Items();
  MenuAction(&FForm, root, pack(rvcUndo));
  MenuAction(&FForm, root, pack(rvcRedo));
  MenuLine(&FForm, root);
  TMenuItem* print = MenuSub(&FForm, root, u"Print / Preview", "pmfePrint");
  for (TAction* a : {actPrintPreview, actPrintPreviewSelected, actPrint, actPrintSelected}) MenuAction(&FForm, print, a);
  MenuLine(&FForm, root);
  // The caption is a placeholder; each opening of the menu replaces it with one that quotes the
  // selection, or hides the item.
  pmfeResearch = MenuSub(&FForm, root, u"Research \"Text\" on Web", "pmfeResearch");
  MenuLine(&FForm, root);
  TMenuItem* sendTo = MenuSub(&FForm, root, u"Send to", "pmfeSendTo");
  for (TAction* a : {actComposeMail, actSendToMobile, actSendNetworkNote}) MenuAction(&FForm, sendTo, a);
  MenuLine(&FForm, root);
  TMenuItem* smiley = MenuAction(&FForm, root, actInsertSmiley);
  // The action has no routine to run, so the item needs a click handler of its own, set once the
  // action is attached.
  smiley->OnClick = [this](TObject*) { OpenSmileys(); };
  BuildInsertMenu(MenuSub(&FForm, root, u"Insert Other...", "pmfeInsertOther"), false);
  MenuAction(&FForm, root, actInsertFromScratchpad);
  MenuLine(&FForm, root);
  MenuAction(&FForm, root, pack(rvcFonts));
  BuildTextStyleMenu(MenuSub(&FForm, root, u"Text Style", "pmfeTextStyle"));
  MenuAction(&FForm, root, pack(rvcTextColor));
  MenuAction(&FForm, root, pack(rvcTextBackColor));
  MenuLine(&FForm, root);
  BuildParagraphMenu(MenuSub(&FForm, root, u"Paragraph and Background", "pmfeParagraph"));
  TMenuItem* table = MenuSub(&FForm, root, u"Table", "pmfeTable");
  MenuAction(&FForm, table, pack(rvcInsertTable));
  MenuAction(&FForm, table, actImportCSV);
  for (TrvCommand c : {rvcTableProperties, rvcTableInsertRowsAbove, rvcTableInsertRowsBelow, rvcTableInsertColLeft,
                       rvcTableInsertColRight, rvcTableSplitCells, rvcTableMergeCells, rvcTableDeleteRows,
                       rvcTableDeleteCols, rvcTableCellLeftBorder, rvcTableCellRightBorder, rvcTableCellTopBorder,
                       rvcTableCellBottomBorder, rvcTableCellAllBorders, rvcTableCellNoBorders, rvcTableGrid})
    MenuAction(&FForm, table, pack(c));
  MenuLine(&FForm, root);
  MenuAction(&FForm, root, pack(rvcInsertHyperlink));
  if (FForm.Hyperlinks) MenuAction(&FForm, root, FForm.Hyperlinks->actLaunchHyperlink);
  BuildSpellingMenu(MenuSub(&FForm, root, u"Spelling", "pmfeSpelling"));
  MenuAction(&FForm, root, pack(rvcInsertFile));
  MenuAction(&FForm, root, pack(rvcInsertPicture));
  MenuAction(&FForm, root, actCaptureScreen);
  MenuLine(&FForm, root);
  MenuAction(&FForm, root, ClipboardCommand(dm != nullptr ? dm->actGenCut : nullptr, pack(rvcCut)));
  MenuAction(&FForm, root, ClipboardCommand(dm != nullptr ? dm->actGenCopy : nullptr, pack(rvcCopy)));
  MenuAction(&FForm, root, actCopyAsHTML);
  MenuAction(&FForm, root, ClipboardCommand(dm != nullptr ? dm->actGenPaste : nullptr, pack(rvcPaste)));
  MenuAction(&FForm, root, pack(rvcPasteSpecial));
  MenuAction(&FForm, root, pack(rvcSelectAll));
  MenuLine(&FForm, root);
  MenuAction(&FForm, root, actDocumentStatistics);
  MenuLine(&FForm, root);
  FViewMenu = MenuSub(&FForm, root, u"View", "pmfeView");
  // The order of the entries made here matters: RefreshMenus ticks them by position from its own
  // array of controls. An entry added, removed or moved here needs the same change there.
  auto toggle = [this](const WideString& Caption, TControl* Control) {
    TMenuItem* item = MenuSub(&FForm, FViewMenu, Caption);
    item->OnClick = [Control](TObject*) { Control->SetVisible(!Control->Visible()); };
  };
  toggle(u"Font Format", FForm.tbrveFontFormat);
  toggle(u"Paragraph Format", FForm.tbrveParagraph);
  toggle(u"Text Color Bar", FForm.twNoteTextColors);
  toggle(u"Table Tools", FForm.tbrveTable);
  toggle(u"Insert Tools", FForm.tbrveInsertTools);
  toggle(u"Ruler", FForm.RVRuler1);
  TMenuItem* side = MenuSub(&FForm, FViewMenu, u"Side Tool Panel");
  // Has a handler of its own because the splitter must appear and vanish together with the panel.
  side->OnClick = [this](TObject*) {
    const bool show = !FForm.PanelRichTools->Visible();
    FForm.PanelRichTools->SetVisible(show);
    FForm.ExSplitter3->SetVisible(show);
  };
  // Attached last, when the submenus that the handler works on exist.
  FForm.pmFullEditorMenu->OnPopup = [this](TObject*) { pmFullEditorMenuPopup(); };
}

void TRichEditCommands::RefreshMenus() {
  for (TMenuItem* menu : FTemplateMenus) {
    menu->Clear();
    MenuAction(&FForm, menu, actInsertTemplate);
    for (const WideString& file : FForm.MRUTemplates->Items()) {
      TMenuItem* item = MenuSub(&FForm, menu, file);
      // The file name is captured by value, because the recent list can change between the
      // building of the item and the click.
      item->OnClick = [this, file](TObject*) { Tools->InsertRecentTemplate(file); };
    }
    MenuLine(&FForm, menu);
    MenuSub(&FForm, menu, u"Cancel");
  }
  // Two conditions are kept apart: whether the submenu is visible depends on the form alone, while
  // its entries also need an open database. With the database closed a permitted submenu is shown
  // without entries.
  const bool markers = dm != nullptr && dm->DatabaseOpen() && FForm.FieldMarkersAllowed;
  for (TMenuItem* menu : FFieldMarkerMenus) {
    menu->Clear();
    menu->SetVisible(FForm.FieldMarkersAllowed);
    if (!markers) continue;
    for (const char* name : TRichInsertTools::FieldMarkerNames()) {
      const WideString field = UTF8Decode(name);
      TMenuItem* item = MenuSub(&FForm, menu, field);
      item->OnClick = [this, field](TObject*) { Tools->InsertFieldMarker(field); };
    }
  }
  if (FViewMenu != nullptr) {
    // Must list the controls in the order in which BuildMenus adds the View entries. Index 2, for
    // example, is the Text Color Bar entry and takes its tick from twNoteTextColors.
    const std::array<TControl*, 7> shown{FForm.tbrveFontFormat, FForm.tbrveParagraph, FForm.twNoteTextColors,
                                         FForm.tbrveTable,      FForm.tbrveInsertTools, FForm.RVRuler1,
                                         FForm.PanelRichTools};
    // Also bounded by the menu's own count, so a shorter View menu is not indexed past its end.
    for (std::size_t i = 0; i < shown.size() && static_cast<Integer>(i) < FViewMenu->Count(); ++i)
      FViewMenu->Items(static_cast<Integer>(i))->SetChecked(shown[i]->Visible());
  }
}

// ---- font boxes ------------------------------------------------------------------------------

const std::vector<WideString>& TRichEditCommands::FontSizeItems() {
  // Built on the first call and shared afterwards. The list only offers sizes; FontSizeOf accepts
  // other whole numbers too.
  static const std::vector<WideString> sizes = {u"2",  u"4",  u"6",  u"8",  u"9",  u"10", u"11", u"12", u"14", u"16",
                                                u"18", u"20", u"22", u"24", u"26", u"28", u"36", u"48", u"72"};
  return sizes;
}

Integer TRichEditCommands::FontSizeOf(const WideString& Text) {
  const AnsiString text = Trim(UTF8Encode(Text));
  // Nine digits at most keep the number within a 32-bit integer. Whatever is not a plain positive
  // whole number becomes 8: " 14 " gives 14, while "12.5", "-3", "0" and an empty box all give 8.
  if (text.empty() || text.size() > 9) return 8;
  for (char c : text)
    if (c < '0' || c > '9') return 8;
  const Integer size = StrToIntDef(text, 8);
  return size > 0 ? size : 8;
}

void TRichEditCommands::ApplyFontName(const WideString& Name) {
  if (Name.empty() || Edit().ReadOnly()) return;
  // A typed name takes the list's entry of that name, as written there.
  WideString name = Name;
  // The comparison ignores case, so a typed "arial" becomes "Arial" if the list has it. A name
  // that is not in the list is applied as typed.
  for (const WideString& item : FForm.FontNameItems)
    if (WideCompareText(item, Name) == 0) {
      name = item;
      break;
    }
  RVEChangeFont(Edit(), [&name](TFontInfo& F) { F.FontName = name; });
}

void TRichEditCommands::ApplyFontSize(const WideString& Text) {
  if (Edit().ReadOnly()) return;
  const Integer size = FontSizeOf(Text);
  RVEChangeFont(Edit(), [size](TFontInfo& F) { F.Size = size; });
}

TColor TRichEditCommands::TextColorBarColor() const {
  const TFontInfo font = RVECurrentFont(Edit());
  // A font without a colour of its own has no value to paint with, so the strip takes the window
  // colour.
  return font.Color == rvclNone ? ThemeWindow : static_cast<TColor>(font.Color);
}

TColor TRichEditCommands::TextBackColorBarColor() const {
  const TFontInfo font = RVECurrentFont(Edit());
  return font.BackColor == rvclNone ? ThemeWindow : static_cast<TColor>(font.BackColor);
}

// ---- the colour bar ---------------------------------------------------------------------------

void TRichEditCommands::FillColorBar() {
  if (ColorBar == nullptr) return;
  ColorBar->Colors.clear();
  // The data module's colours come first. The built-in table steps in when there is no data module
  // or its list is empty.
  if (dm != nullptr)
    for (const TNamedColor& named : dm->NamedColors) ColorBar->Colors.push_back(static_cast<TColor>(named.Color));
  if (ColorBar->Colors.empty())
    for (const TNamedColor& named : NamedColorTable()) ColorBar->Colors.push_back(static_cast<TColor>(named.Color));
  // The mark follows the last text colour, not the last background colour, and without a data
  // module no colour is marked.
  ColorBar->MarkedColor = dm != nullptr ? static_cast<TColor>(dm->Settings.LastItemsTextColor) : clNone;
  ColorBar->Invalidate();
}

// Color arrives by value, which matters because FillColorBar clears the list it was picked from.
// In a read-only note the text stays as it is, but the choice is still remembered and marked.
void TRichEditCommands::ColorPicked(TColor Color, bool Background) {
  if (!Edit().ReadOnly()) {
    if (Background)
      RVEChangeFont(Edit(), [Color](TFontInfo& F) { F.BackColor = static_cast<TRVColor>(Color); });
    else
      RVEChangeFont(Edit(), [Color](TFontInfo& F) { F.Color = static_cast<TRVColor>(Color); });
  }
  // The conditional picks which of the two settings is assigned. It has to happen before
  // FillColorBar, which reads the text colour back to place the mark.
  if (dm != nullptr) {
    (Background ? dm->Settings.LastItemsTextBackColor : dm->Settings.LastItemsTextColor) = static_cast<Integer>(Color);
  }
  FillColorBar();
  if (Edit().CanFocus()) Edit().SetFocus();
}

// ---- copy as HTML -----------------------------------------------------------------------------

AnsiString TRichEditCommands::SelectionAsHtml(TCustomRichViewEdit& Edit) {
  if (Edit.Style() == nullptr) return AnsiString();
  // A hidden scratch document with the editor's styles takes the selection.
  TRVStyle style = *Edit.Style();
  // Works on a copy of the styles, so whatever the loading changes there does not reach the
  // editor. The copy is declared before the view and is therefore destroyed after it.
  TRichView scratch(nullptr);
  scratch.SetStyle(&style);
  try {
    TMemoryStream rvf;
    // The second argument limits the output to the selection.
    Edit.SaveRVFToStream(rvf, true);
    // Writing leaves the position at the end of the stream; without the rewind the load would find
    // nothing to read.
    rvf.SetPosition(0);
    scratch.LoadRVFFromStream(rvf);
  } catch (const std::exception&) {
    // What the scratch document holds then is written.
  }
  // Stands outside the try block, so a partly loaded document is formatted and written too.
  scratch.Format();
  THtmlDocumentWriter writer;
  writer.Title = u"HTML Content";
  // The UTF-8 option has to agree with CopyAsHTML, which decodes the result as UTF-8.
  writer.Options = {rvsoMiddleOnly, rvsoUseCheckpointsNames, rvsoInlineCSS, rvsoUseItemImageFileNames, rvsoUTF8};
  return writer.Write(scratch.Document());
}

void TRichEditCommands::CopyAsHTML() {
  if (!Edit().SelectionExists()) return;
  TCursor saved = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  const AnsiString html = SelectionAsHtml(Edit());
  Screen->SetCursor(saved);
  // The markup goes to the clipboard as ordinary text, so pasting it gives the HTML source.
  Clipboard()->SetAsText(UTF8Decode(html));
}

// ---- web research -----------------------------------------------------------------------------

WideString TRichEditCommands::ResearchText(const WideString& Selection) {
  const WideString text = TrimControls(Selection);
  // Trimming comes first, so blanks at the ends do not count. Exactly 40 characters stay whole; 45
  // become the first 40 plus three dots, 43 in all.
  if (text.size() <= ResearchLength) return text;
  return text.substr(0, ResearchLength) + u"...";
}

WideString TRichEditCommands::ResearchCaption(const WideString& Text) {
  return u"Research \"" + Text + u"\" on the Web";
}

std::vector<TResearchEntry> TRichEditCommands::ResearchEntries(const AnsiString& DataFolder) {
  std::vector<WideString> lines;
  // The built-in entries are used only when the file cannot be loaded. A file that loads is taken
  // as it is, even if parsing finds few entries in it.
  std::vector<TResearchEntry> entries = LoadTextLines(DataFolder + "/WebResearch.txt", lines)
                                            ? ParseResearchEntries(lines)
                                            : DefaultResearchEntries();
  // The sort key is the caption, a space and the template, or the template alone when there is no
  // caption. The order ignores case, and the stable sort keeps entries with equal keys in their
  // listed order.
  auto line = [](const TResearchEntry& E) { return E.Caption.empty() ? E.Template : E.Caption + u" " + E.Template; };
  std::stable_sort(entries.begin(), entries.end(), [&line](const TResearchEntry& A, const TResearchEntry& B) {
    return WideCompareText(line(A), line(B)) < 0;
  });
  return entries;
}

void TRichEditCommands::pmFullEditorMenuPopup() {
  // The text is empty without a selection and also when the selection holds only blanks; both
  // cases hide the research submenu.
  const WideString text = Edit().SelectionExists() ? ResearchText(Edit().GetSelText()) : WideString();
  pmfeResearch->Clear();
  pmfeResearch->SetVisible(!text.empty());
  // The hint doubles as storage: ResearchClick reads the search text back from it, so it must be
  // set before an entry can be clicked.
  pmfeResearch->SetHint(text);
  if (!text.empty()) {
    pmfeResearch->SetCaption(ResearchCaption(text));
    // The entries are loaded again at each opening with selected text, so changes to the list show
    // up without a restart.
    for (const TResearchEntry& entry : ResearchEntries(dm != nullptr ? dm->Folders().DataFolder : AnsiString())) {
      TMenuItem* item = MenuSub(&FForm, pmfeResearch, entry.Caption);
      item->SetHint(entry.Template);
      const WideString address = entry.Template;
      item->OnClick = [this, address](TObject*) { ResearchClick(address); };
    }
  }
  UpdateCommands();
  RefreshMenus();
}

void TRichEditCommands::ResearchClick(const WideString& Address) {
  if (dm == nullptr) return;
  // Address is the entry's template, and the text to search for comes from the hint left by the
  // last popup.
  const AnsiString url = ResearchURL(Address, pmfeResearch->Hint());
  // The browser window is only the second choice, used when the first call reports that it did not
  // take the link.
  if (!dm->ExecuteLinkURL(url, 1001)) dm->OpenURLInBrowserWindow(url, 1001);
}

// ---- palettes ------------------------------------------------------------------------------------

void TRichEditCommands::ShowPalette(TRichCellPalette& Palette) {
  // The popup lives on the stack and only borrows the palette, which belongs to the caller.
  TForm popup(nullptr);
  popup.SetName("RichPalettePopup");
  popup.SetBorderStyle(bsNone);
  popup.SetClientWidth(Palette.Width());
  popup.SetClientHeight(Palette.Height());
  const TPoint at = GetCursorPos();
  popup.SetLeft(at.X);
  popup.SetTop(at.Y);
  Palette.SetParent(&popup);
  Palette.SetLeft(0);
  Palette.SetTop(0);
  // The palette's own handler is wrapped, so it must already be set when the palette gets here.
  // The new handler refers to the local popup and is of use only while that exists; each caller
  // therefore brings a fresh palette.
  auto click = Palette.OnCellClick;
  Palette.OnCellClick = [&popup, click](Integer Row, Integer Column) {
    // Setting the result only asks the modal loop to end, so the palette's handler still runs
    // while the popup exists.
    popup.SetModalResult(mrOk);
    if (click) click(Row, Column);
  };
  // Escape, or a click elsewhere, closes it without a choice.
  popup.SetKeyPreview(true);
  popup.OnKeyDown = [&popup](TObject*, Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) popup.SetModalResult(mrCancel);
  };
  popup.OnDeactivate = [&popup](TObject*) {
    // The popup may also lose activation while closing after a choice. Testing for mrNone keeps an
    // mrOk already set from turning into a cancel.
    if (popup.ModalResult() == mrNone) popup.SetModalResult(mrCancel);
  };
  popup.ShowModal();
  // Detached before the popup is destroyed, because a parent control frees its children and the
  // palette is the caller's local object.
  Palette.SetParent(nullptr);
}

void TRichEditCommands::OpenSmileys() {
  // Nothing opens for a read-only note, as the palette's only use is to insert.
  if (Edit().ReadOnly()) return;
  TRichCellPalette palette(nullptr);
  palette.SetName("SmileyPalette");
  // Has to come before ShowPalette, which sizes the popup from the palette and wraps its click
  // handler.
  Tools->SetupSmileyPalette(palette);
  ShowPalette(palette);
}

void TRichEditCommands::OpenBullets() {
  if (Edit().ReadOnly()) return;
  TRichCellPalette palette(nullptr);
  palette.SetName("BulletPalette");
  Tools->SetupBulletPalette(palette);
  ShowPalette(palette);
}

void TRichEditCommands::OpenColors(bool Background) {
  if (ColorBar == nullptr || ColorBar->Colors.empty()) FillColorBar();
  // A local copy for the two handlers below, which refer to it. It lasts long enough because
  // ShowPalette returns only after the popup has closed.
  const std::vector<TColor> colors = ColorBar != nullptr ? ColorBar->Colors : std::vector<TColor>();
  constexpr Integer columns = 8;
  const Integer count = std::min<Integer>(40, static_cast<Integer>(colors.size()));
  TRichCellPalette palette(nullptr);
  palette.SetName("ColorPalette");
  // Rounds the row count up: 20 colours give 27 / 8, so 3 rows with the last 4 cells unused. The
  // limit of 40 colours makes at most 5 rows, and an empty list still gets one row, so the grid is
  // not left without any.
  palette.SetGrid(columns, std::max<Integer>(1, (count + columns - 1) / columns), 18, 18);
  palette.OnDrawCell = [&colors, count](TCanvas* Canvas, const TRect& Cell, Integer Row, Integer Column) {
    // Cells are numbered row by row, so row 2, column 3 is colour 19. Cells past the last colour
    // stay undrawn.
    const Integer index = Row * columns + Column;
    if (index >= count) return;
    Canvas->Brush()->SetColor(colors[static_cast<std::size_t>(index)]);
    // The inset of 3 pixels on each side leaves a 12 by 12 swatch in an 18 by 18 cell.
    Canvas->FillRect(TRect{Cell.Left + 3, Cell.Top + 3, Cell.Right - 3, Cell.Bottom - 3});
  };
  palette.OnCellClick = [this, &colors, count, Background](Integer Row, Integer Column) {
    const Integer index = Row * columns + Column;
    // A click on an unused cell changes nothing, though the popup closes all the same, because
    // ShowPalette sets the result before calling this handler.
    if (index >= count || Edit().ReadOnly()) return;
    const TRVColor color = static_cast<TRVColor>(colors[static_cast<std::size_t>(index)]);
    // The palettes apply only their colour.
    if (Background)
      RVEChangeFont(Edit(), [color](TFontInfo& F) { F.BackColor = color; });
    else
      RVEChangeFont(Edit(), [color](TFontInfo& F) { F.Color = color; });
  };
  ShowPalette(palette);
}
