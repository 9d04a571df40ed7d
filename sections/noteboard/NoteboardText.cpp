// The noteboard window's text tools: the rich-text commands in its menus and
// toolbars (bound to the focused block's body), the font boxes and colour
// palettes, the hyperlink dialog, the hints and link clicks inside a body,
// and moving or sizing the focused block with Alt and the arrow keys.
#include <exception>
#include <initializer_list>
#include <memory>

#include "controls/PlixControls.h"
#include "controls/PlixRVE.h"
#include "controls/richactions/RVActions.h"
#include "controls/richactions/RVEditCommands.h"
#include "datamodule/AppSettings.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVItem.h"
#include "platform/richview/RVStyle.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXColorPalette.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"
#include "sections/notes/RichEditHyperlinks.h"
#include "sections/notes/uRichHyperlinkForm.h"
#include "sections/noteboard/NoteboardItems.h"
#include "sections/noteboard/NoteboardStore.h"
#include "sections/noteboard/canvas/SuperNoteboardObj.h"
#include "sections/noteboard/uNoteboardForm.h"

namespace {

// A size box's text as a point size; 8 when it is not a number.
Integer NoteboardFontSize(const WideString& Text) {
  // The text is trimmed before it is parsed, so " 12 " gives 12, while "12.5" or an emptied box is
  // no integer and gives 8.
  Integer size = 0;
  return TryStrToInt(UTF8Encode(Trim(Text)), size) ? size : 8;
}

WideString NoteboardHintNumber(Integer Value) { return UTF8Decode(IntToStr(Value)); }

}  // namespace

// Each link is tested in turn, so no board, no focused block and a block without a body editor all
// answer nullptr. Callers must test the answer; the handlers below return on it.
TPlixRVE* TNoteboardForm::FocusedBlockEditor() const {
  return mm != nullptr && mm->FocusedBlock != nullptr ? TNoteboardStore::BodyEditorOf(*mm->FocusedBlock) : nullptr;
}

// The two box actions are made before FRichActions is tested, so they exist even without the
// command pack. The insert commands and the hyperlink dialog are wired on the pack's own actions
// and need it.
void TNoteboardForm::BuildTextCommands() {
  auto noteboardId = [] { return dm != nullptr ? dm->DatabaseState.CurrentNoteboardId : -1; };
  // The two boxes are enabled while the focused body has the keyboard focus.
  auto bodyFocused = [this, noteboardId] {
    TPlixRVE* editor = FocusedBlockEditor();
    return noteboardId() > 0 && editor != nullptr && Screen != nullptr && Screen->ActiveControl() == editor;
  };
  // This handler keeps both boxes in step, since ActionListUpdate writes the name and the size;
  // the size action below only switches its own box on or off.
  actLstFonts = NewAction("actLstFonts", u"Font Name", {}, [this, bodyFocused](TAction& A) {
    A.SetEnabled(bodyFocused());
    // The return has to stay ahead of ActionListUpdate, which uses lstFonts without testing it.
    // The box also takes its new state first, because ActionListUpdate does nothing while both
    // boxes are disabled.
    if (lstFonts == nullptr) return;
    lstFonts->SetEnabled(A.Enabled());
    ActionListUpdate();
  });
  actcmbFontSize = NewAction("actcmbFontSize", u"Font Size", {}, [this, bodyFocused](TAction& A) {
    A.SetEnabled(bodyFocused());
    if (cmbFontSize != nullptr) cmbFontSize->SetEnabled(A.Enabled());
  });
  if (!FRichActions) return;
  // The insert commands act on the focused block's body whichever control
  // has the keyboard focus, and only while a block is focused.
  for (const TrvCommand c : {rvcInsertHyperlink, rvcInsertFile, rvcInsertPicture}) {
    TrvAction* a = FRichActions->Action(c);
    // The test is for a focused block, not for its editor: on a block without one the command
    // stays enabled and executing it returns without doing anything.
    a->OnUpdate = [this](TObject* Sender) {
      static_cast<TAction*>(Sender)->SetEnabled(mm != nullptr && mm->FocusedBlock != nullptr);
    };
    a->OnExecute = [this, a](TObject*) {
      TPlixRVE* editor = FocusedBlockEditor();
      if (editor == nullptr) return;
      // The pack is aimed at this body for one command only. Both ways out set its editor back to
      // nullptr, and a failure is rethrown afterwards, so the caller still sees it and the pack
      // keeps no pointer to a body that may later be destroyed.
      FRichActions->SetEditor(editor);
      try {
        FRichActions->ExecuteCommand(*a);
      } catch (...) {
        FRichActions->SetEditor(nullptr);
        throw;
      }
      FRichActions->SetEditor(nullptr);
    };
  }
  FRichActions->OnHyperlinkForm = [this](TrvAction* Action, WideString& Target) {
    return rvActionInsertHyperlink1HyperlinkForm(Action, Target);
  };
}

// The entries are bound to the pack's actions, so the update and execute handlers set in
// BuildTextCommands also govern the hyperlink, picture and file entries here. Each list's order is
// its order in the menu.
void TNoteboardForm::BuildTextMenus() {
  if (!FRichActions) return;
  auto pack = [this](TrvCommand C) { return FRichActions->Action(C); };
  NoteboardSeparator(this, smEdit);
  for (TrvCommand c : {rvcUndo, rvcRedo}) NoteboardMenuItem(this, smEdit, pack(c));
  NoteboardSeparator(this, smFormat);
  TSpTBXSubmenuItem* text = NoteboardSubmenu(this, smFormat, "smNoteboardNoteText", u"Note Text");
  for (TrvCommand c : {rvcFontEx, rvcBold, rvcItalic, rvcUnderline, rvcStrikeOut, rvcTextColor, rvcTextBackColor})
    NoteboardMenuItem(this, text, pack(c));
  TSpTBXSubmenuItem* para = NoteboardSubmenu(this, smFormat, "smNoteboardParagraph", u"Paragraph");
  for (TrvCommand c : {rvcAlignLeft, rvcAlignCenter, rvcAlignRight, rvcAlignJustify, rvcIndentInc, rvcIndentDec,
                       rvcParaList, rvcParaBullets, rvcParaNumbering})
    NoteboardMenuItem(this, para, pack(c));
  for (TrvCommand c : {rvcBackground, rvcParagraph, rvcInsertHyperlink}) NoteboardMenuItem(this, smFormat, pack(c));
  for (TrvCommand c : {rvcInsertPicture, rvcInsertFile}) NoteboardMenuItem(this, smFile, pack(c));
}

// The box handlers are set before the pack is tested, so the boxes can change the font without it.
// Both boxes must already exist, as they are used untested.
void TNoteboardForm::BuildTextBars() {
  lstFonts->OnChange = [this](TObject*) { lstFontsChange(); };
  cmbFontSize->OnChange = [this](TObject*) { cmbFontSizeChange(); };
  if (!FRichActions) return;
  auto pack = [this](TrvCommand C) { return FRichActions->Action(C); };
  for (TrvCommand c : {rvcInsertHyperlink, rvcInsertPicture, rvcInsertFile, rvcInsertTable, rvcTableProperties})
    NoteboardMenuItem(this, tbNoteboardControlBar->Items(), pack(c));

  // "Font Format": "Font..." before the two boxes, the styles and colours
  // after them.
  TTBCustomItem* font = tbrveFontFormat->Items();
  auto* fontEx = new TSpTBXItem(this);
  fontEx->SetAction(pack(rvcFontEx));
  // The two boxes are already in this bar, so the font command is inserted at position 0 to stand
  // before them.
  font->Insert(0, fontEx);
  for (TrvCommand c : {rvcBold, rvcItalic, rvcUnderline, rvcStrikeOut}) NoteboardMenuItem(this, font, pack(c));
  TSpTBXSubmenuItem* textColor = NoteboardSubmenu(this, font, "tbiFontColor1", u"Text Color...");
  NoteboardMenuItem(this, textColor, pack(rvcTextColor));
  tbiColorPalette4 = new TTBXColorPalette(this);
  tbiColorPalette4->SetName("tbiColorPalette4");
  tbiColorPalette4->OnChange = [this](TObject*) { tbiColorPalette4Change(); };
  textColor->Add(tbiColorPalette4);
  NoteboardClickItem(this, textColor, u"Cancel", 0, {});
  TSpTBXSubmenuItem* backColor = NoteboardSubmenu(this, font, "tbiFontBackColor2", u"Text Background Color...");
  NoteboardClickItem(this, backColor, u"Transparent", 0, [this] { tbiBackTransColor2Click(); });
  NoteboardMenuItem(this, backColor, pack(rvcTextBackColor));
  tbiColorPalette1 = new TTBXColorPalette(this);
  tbiColorPalette1->SetName("tbiColorPalette1");
  tbiColorPalette1->OnChange = [this](TObject*) { tbiColorPalette1Change(); };
  backColor->Add(tbiColorPalette1);
  NoteboardClickItem(this, backColor, u"Cancel", 0, {});

  // "Paragraph Format".
  TTBCustomItem* paragraph = tbrveParagraph->Items();
  for (TrvCommand c : {rvcAlignLeft, rvcAlignCenter, rvcAlignRight, rvcAlignJustify, rvcBackground, rvcParagraph,
                       rvcIndentInc, rvcIndentDec, rvcParaList, rvcParaBullets, rvcParaNumbering, rvcUndo, rvcRedo})
    NoteboardMenuItem(this, paragraph, pack(c));
  TSpTBXSubmenuItem* line = NoteboardSubmenu(this, paragraph, "tbiNoteboardHLine", u"Horizontal Line");
  line->SetAction(pack(rvcInsertHLine));
  line->SetDropdownCombo(true);
  for (const char16_t* caption : {u"Very Thin (1 pixel)", u"Thin (2 pixels)", u"Medium (3 pixels)",
                                  u"Thick (5 pixels)", u"Very Thick (9 pixels)"})
    NoteboardClickItem(this, line, caption, 0, {});

  // "Table Toolbar".
  for (TrvCommand c : {rvcTableProperties, rvcTableInsertColLeft, rvcTableInsertColRight, rvcTableDeleteCols,
                       rvcTableDeleteRows, rvcTableDeleteTable, rvcTableMergeCells, rvcTableSplitCells, rvcTableGrid})
    NoteboardMenuItem(this, tvrveTableToolbar->Items(), pack(c));

  // The body's menu, after "Save" and "Edit Note Block Title".
  TTBCustomItem* cell = pmCell->Items();
  // This submenu and the next repeat the command lists of BuildTextMenus over the same actions. A
  // command added to one place has to be added to the other by hand.
  TSpTBXSubmenuItem* text = NoteboardSubmenu(this, cell, "pmCellNoteText", u"Note Text");
  for (TrvCommand c : {rvcFontEx, rvcBold, rvcItalic, rvcUnderline, rvcStrikeOut, rvcTextColor, rvcTextBackColor})
    NoteboardMenuItem(this, text, pack(c));
  TSpTBXSubmenuItem* para = NoteboardSubmenu(this, cell, "pmCellParagraph", u"Paragraph");
  for (TrvCommand c : {rvcAlignLeft, rvcAlignCenter, rvcAlignRight, rvcAlignJustify, rvcIndentInc, rvcIndentDec,
                       rvcParaList, rvcParaBullets, rvcParaNumbering})
    NoteboardMenuItem(this, para, pack(c));
  NoteboardSeparator(this, cell);
  for (TrvCommand c : {rvcBackground, rvcParagraph}) NoteboardMenuItem(this, cell, pack(c));
  NoteboardSeparator(this, cell);
  for (TrvCommand c : {rvcUndo, rvcRedo}) NoteboardMenuItem(this, cell, pack(c));
  NoteboardSeparator(this, cell);
  for (const char16_t* caption : {u"Cut", u"Copy", u"Paste"}) NoteboardClickItem(this, cell, caption, 0, {});
  if (rvActionPasteSpecial1 != nullptr) NoteboardMenuItem(this, cell, rvActionPasteSpecial1);
  NoteboardMenuItem(this, cell, actPasteAsNewBlock);
  NoteboardSeparator(this, cell);
  NoteboardClickItem(this, cell, u"Cancel", 0, {});
}

// ---- font boxes and colours ---------------------------------------------------------------

void TNoteboardForm::ActionListUpdate() {
  TPlixRVE* editor = FocusedBlockEditor();
  if (editor == nullptr || (!lstFonts->Enabled() && !cmbFontSize->Enabled())) return;
  // Setting a box's text can fire its OnChange, which would apply the shown font to the body as if
  // the user had chosen it. Both change handlers return while this flag is up, so it has to cover
  // both SetText calls.
  IsSyncingFontCombos = true;
  const TFontInfo font = RVECurrentFont(*editor);
  if (lstFonts->Text() != font.FontName) lstFonts->SetText(font.FontName);
  const WideString size = UTF8Decode(IntToStr(font.Size));
  if (cmbFontSize->Text() != size) cmbFontSize->SetText(size);
  IsSyncingFontCombos = false;
}

void TNoteboardForm::lstFontsChange() {
  if (IsSyncingFontCombos) return;
  TPlixRVE* editor = FocusedBlockEditor();
  if (editor == nullptr) return;
  // The name is applied as typed, also when no installed font has it.
  const WideString name = lstFonts->Text();
  // A failure to apply the font is dropped here and does not reach the caller of the change event.
  // The box keeps the typed name for now; the next sync by ActionListUpdate shows the font the
  // body really has.
  try {
    RVEChangeFont(*editor, [&name](TFontInfo& F) { F.FontName = name; });
  } catch (const std::exception&) {
  }
}

void TNoteboardForm::cmbFontSizeChange() {
  if (IsSyncingFontCombos) return;
  TPlixRVE* editor = FocusedBlockEditor();
  if (editor == nullptr) return;
  const Integer size = NoteboardFontSize(cmbFontSize->Text());
  try {
    RVEChangeFont(*editor, [size](TFontInfo& F) { F.Size = size; });
  } catch (const std::exception&) {
  }
}

void TNoteboardForm::tbiColorPalette4Change() {
  TPlixRVE* editor = FocusedBlockEditor();
  if (editor == nullptr) return;
  const TRVColor color = static_cast<TRVColor>(tbiColorPalette4->Color());
  RVEChangeFont(*editor, [color](TFontInfo& F) { F.Color = color; });
}

void TNoteboardForm::tbiColorPalette1Change() { ApplyTextBackColor(tbiColorPalette1->Color()); }

void TNoteboardForm::tbiBackTransColor2Click() { ApplyTextBackColor(static_cast<TColor>(rvclNone)); }

void TNoteboardForm::ApplyTextBackColor(TColor Color) {
  // The choice is remembered before the editor is looked up, so it is stored even when no body is
  // focused and no text changes.
  if (dm != nullptr) dm->Settings.LastItemsTextBackColor = static_cast<Integer>(Color);
  TPlixRVE* editor = FocusedBlockEditor();
  if (editor == nullptr) return;
  const TRVColor color = static_cast<TRVColor>(Color);
  RVEChangeFont(*editor, [color](TFontInfo& F) { F.BackColor = color; });
}

// ---- hyperlinks ------------------------------------------------------------------------------

bool TNoteboardForm::rvActionInsertHyperlink1HyperlinkForm(TrvAction* Action, WideString& Target) {
  auto form = std::make_unique<TRichHyperlinkForm>(this);
  form->ItemLinksAllowed = true;
  form->ShowCustomization = true;
  form->txtTarget->SetText(Target);
  form->SetPickerColors(Action->LinkColor, Action->LinkBackColor, Action->LinkHoverColor, Action->LinkHoverBackColor);
  const TModalResult result = form->ShowModal();
  // mrRetry counts as acceptance with one extra step, launching the target at once. With any other
  // answer Target, the action's colours and the modified flag stay as they were.
  if (result != mrOk && result != mrRetry) return false;
  if (result == mrRetry) LaunchHyperlinkTarget(form->Target());
  Target = form->Target();
  form->GetPickerColors(Action->LinkColor, Action->LinkBackColor, Action->LinkHoverColor, Action->LinkHoverBackColor);
  MarkModified();
  return true;
}

void TNoteboardForm::rveItemHint(TCustomRVData* RVData, Integer ItemNo, WideString& HintText) {
  if (RVData == nullptr || ItemNo < 0 || ItemNo >= RVData->ItemCount() || dm == nullptr) return;
  const TCustomRVItemInfo& item = RVData->GetItem(ItemNo);
  // The style sheet of the body the item is in; an item of a table cell is
  // in the focused body, the only one shown as an editor.
  const TRVStyle* sheet = nullptr;
  for (Integer i = 0; sheet == nullptr && i < mm->BlockCount(); ++i)
    if (TPlixRVE* e = TNoteboardStore::BodyEditorOf(*mm->Block(i)); e != nullptr && &e->RVData() == RVData)
      sheet = e->Style();
  if (sheet == nullptr)
    if (TPlixRVE* focused = FocusedBlockEditor()) sheet = focused->Style();
  // The style number is checked against both ends of the style list before it is used as an index:
  // with 5 text styles, number 5 is refused. Jump marks a style whose text is a link.
  const bool textLink = item.IsText() && sheet != nullptr && item.StyleNo >= 0 &&
                        item.StyleNo < sheet->TextStyleCount() &&
                        sheet->TextStyles[static_cast<std::size_t>(item.StyleNo)].Jump;
  if (textLink || item.Kind == rvkHotspot || item.Kind == rvkHotPicture) {
    const Integer mode = dm->Settings.HyperlinkClickMode;
    // Mode 1 is a single click and 3 a double click; every other value, an unknown one included,
    // is shown as Ctrl and click.
    const WideString gesture = mode == 1 ? u"Left Click" : mode == 3 ? u"Double Click" : u"Ctrl+LeftClick";
    if (!HintText.empty()) HintText += u" ";
    // A text link without a tag is its own target, the same rule as in rveJump, so hint and click
    // agree on what is launched.
    WideString target = item.Tag.empty() && item.IsText() ? item.TextW() : item.Tag;
    if (dm->Settings.ShowHyperlinkURLhintasTitle && IsLinkText(UTF8Encode(target)) == 100) {
      // When "57#intro" is left after the prefix, the # is at 2 and the anchor is "intro", so the
      // hint shows the title followed by "(intro)"; "57#" gives an empty anchor and no brackets.
      // The anchor is cut out first because the next step overwrites target.
      const WideString link = StringReplace(Trim(target), WideString(u"quillary://id."), WideString(), rfReplaceAll);
      const std::size_t hash = link.find(u'#');
      const WideString anchor = hash == WideString::npos ? WideString() : link.substr(hash + 1);
      target = dm->GetFolderName(NoteIdFromItemLink(target));
      if (!anchor.empty()) target += u" (" + anchor + u")";
    }
    HintText += target.empty() ? gesture + u" to launch this hyperlink" : gesture + u" to launch \r\n" + target;
    // VCL splits a hint at the bar: the part before it is the short hint shown at the mouse, the
    // part after it the long one.
    HintText += u"|" + gesture + u" to launch: " + target;
  }
  // A linked picture passes both blocks and so gets the launch text first and the file details
  // after it.
  if ((item.Kind == rvkPicture || item.Kind == rvkHotPicture) && item.Graphic) {
    AnsiString type = LowerCase(item.Graphic->ClassName());
    // The leading T of the class name goes, so a TBitmap is reported as "bitmap".
    if (!type.empty()) type.erase(0, 1);
    if (!HintText.empty()) HintText += u" ";
    HintText += UTF8Decode(item.FileName) + u" (Width: " + NoteboardHintNumber(item.Graphic->Width()) +
                u"  Height: " + NoteboardHintNumber(item.Graphic->Height()) + u"  Type: " + UTF8Decode(type) + u")";
  }
}

void TNoteboardForm::rveJump(TPlixRVE& Editor, Integer ItemNo) {
  TCustomRVData& data = Editor.RVData();
  if (ItemNo < 0 || ItemNo >= data.ItemCount()) return;
  const TCustomRVItemInfo& item = data.GetItem(ItemNo);
  LaunchHyperlinkTarget(item.Tag.empty() && item.IsText() ? item.TextW() : item.Tag);
}

// ---- moving and sizing from inside a body -------------------------------------------------

bool TNoteboardForm::rveKeyDown(Word Key, TShiftState Shift) {
  TmmObjectBase* b = mm->FocusedBlock;
  if (b == nullptr || !Shift.Contains(ssAlt)) return false;
  // Alt alone moves the block and Alt with Ctrl sizes it; each arrow below picks the field to
  // change from this flag.
  const bool sizing = Shift.Contains(ssCtrl);
  const Integer step = KeyboardStep;
  switch (Key) {
    case VK_UP:
      // For a move with step 10 and a margin of 20, a block at Top 31 goes to 21, while one at 30
      // stays, because 20 is not beyond the margin. Returning here also skips the modified flag.
      if (b->Top - step <= mm->ArrangeMarginTop) return false;
      (sizing ? b->Height : b->Top) -= step;
      break;
    case VK_DOWN: (sizing ? b->Height : b->Top) += step; break;
    case VK_LEFT:
      if (b->Left - step <= mm->ArrangeMarginLeft) return false;
      (sizing ? b->Width : b->Left) -= step;
      break;
    case VK_RIGHT: (sizing ? b->Width : b->Left) += step; break;
    default: return false;
  }
  // The block's shadow and the board's geometry belong to the old rectangle, so both are marked
  // stale before RefreshView.
  b->ShadowCacheValid = false;
  mm->GeometryValid = false;
  MarkModified();
  RefreshView();
  return true;
}
