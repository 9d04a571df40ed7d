/*
 * Runs a dialog that edits a toolbar's commands, separators, captions and icon size. The caller
 * gives the known command names first, then loads a toolbar; the rows hold indexes into that name
 * list, so it has to stay unchanged until the result is applied. Row data lives in FRows while
 * checks live only in the list box, and the moving methods keep the two in step by position.
 * Applying rebuilds the toolbar from the checked rows and, when asked, stores its options for the
 * section windows. The dialog's own placement goes to the settings file on closing.
 */
#include "shell/CustomizeTBForm.h"

#include <algorithm>
#include <string>

#include "controls/PlixControls.h"
#include "controls/plixRegistry.h"
#include "datamodule/ToolbarLayouts.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/FormLayout.h"

namespace {

// Shared by the constructor, which reads the window settings, and FormClose, which writes them, so
// both reach the same key.
constexpr char CustomizeTBKey[] = "CustomizeTBForm";
// Compared with the toolbar's Caption() to tell the kinds apart, so the text has to equal the
// caption the toolbar really carries.
constexpr char16_t CustomizeMainCaption[] = u"Main Toolbar";
constexpr char16_t CustomizeSectionsCaption[] = u"Sections Toolbar";
// Serves both as the caption of a separator row and as the name handed to AddToolbarItem, so
// changing it affects more than the display.
constexpr char16_t CustomizeSeparatorCaption[] = u"Separator";
constexpr std::size_t CustomizeMaxCommands = 28;

// The caption mode the command items carry, the last one deciding; an item
// of none of the three forms and a toolbar without command items give 0.
Integer CommandItemsCaptionMode(const TSpTBXToolbar* Toolbar) {
  // The codes are those of CaptionMode(): 0 under the icon, 1 on the right, 2 hidden.
  Integer mode = 0;
  for (Integer i = 0; i < Toolbar->Items()->Count(); ++i) {
    const TTBCustomItem* item = Toolbar->Items()->Items(i);
    // Separators and items without an action say nothing about captions, so they must not change
    // the mode found so far.
    if (item->ItemKind() == ikSeparator || item->Action() == nullptr) continue;
    const TTBItemOptions options = item->Options();
    // An item matching none of the forms leaves the earlier mode standing. For example, an
    // image-above item followed by one with empty options and nbdmImageAndText gives 1, and an
    // unmatched third item keeps it at 1.
    if (options.Contains(tboImageAboveCaption) && item->DisplayMode() == nbdmDefault)
      mode = 0;
    else if (options.Empty() && item->DisplayMode() == nbdmImageAndText)
      mode = 1;
    else if (options.Empty() && item->DisplayMode() == nbdmDefault)
      mode = 2;
  }
  return mode;
}

template <class T>
T* CustomizeCaptioned(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top, Integer Width, const char16_t* Text) {
  auto* control = Place<T>(Parent, Owner, Left, Top, Width, 19);
  control->SetCaption(Text);
  return control;
}

TButton* CustomizeButton(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top, Integer Width,
                const char16_t* Text) {
  auto* button = Place<TButton>(Parent, Owner, Left, Top, Width, 28);
  button->SetCaption(Text);
  return button;
}

}  // namespace

TCustomizeTBForm::TCustomizeTBForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("CustomizeTBForm");
  SetCaption(u"Customize Toolbar");
  SetPosition(poScreenCenter);
  SetClientWidth(560);
  SetClientHeight(430);

  vstCommands = Place<TCheckListBox>(this, this, 8, 8, 300, 378);
  vstCommands->SetName("vstCommands");
  vstCommands->SetColor(ThemeWindow);
  vstCommands->Font()->SetColor(ThemeWindowText);
  vstCommands->OnClick = [this](TObject*) { UpdateButtons(); };
  // Owner drawing lets DrawRow add the command's icon and grey out unchecked rows, and makes the
  // row height settable to fit the icon size.
  vstCommands->SetStyle(lbOwnerDrawFixed);
  vstCommands->OnDrawItem = [this](TWinControl*, Integer Index, TRect Rect, TOwnerDrawState State) {
    DrawRow(Index, Rect, State);
  };
  // The colour of a row follows its check.
  vstCommands->OnClickCheck = [this](TObject*) { vstCommands->Invalidate(); };
  // A press on a row focuses it and starts dragging it once the mouse moves
  // far enough; a click alone (on the check box too) stays a click.
  vstCommands->OnMouseDown = [this](TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
    // Remembered here because the drop handler only receives the drop point; -1 means the press
    // hit no row, and then no drag starts.
    FDragRow = vstCommands->ItemAtPos(TPoint{X, Y}, true);
    if (Button != mbLeft || FDragRow < 0) return;
    vstCommands->BeginDrag(false);
  };
  vstCommands->OnDragOver = [this](TObject*, TObject* Source, Integer, Integer, TDragState, bool& Accept) {
    // Only drags that began in this list are accepted, since FDragRow has no meaning for another
    // source.
    Accept = Source == vstCommands;
  };
  vstCommands->OnDragDrop = [this](TObject*, TObject* Source, Integer X, Integer Y) {
    if (Source != vstCommands || FDragRow < 0) return;
    Integer onto = vstCommands->ItemAtPos(TPoint{X, Y}, true);
    bool below = false;
    // A drop on the empty space after the rows counts as a drop below the last row.
    if (onto < 0) {
      onto = RowCount() - 1;
      below = true;
    } else {
      const TRect r = vstCommands->ItemRect(onto);
      // Only the lowest quarter of a row means "after it". For a row from 40 to 60 the limit is 40
      // + 20 * 3 / 4 = 55, so Y = 54 drops before the row and Y = 55 after it.
      below = Y >= r.Top + (r.Bottom - r.Top) * 3 / 4;
    }
    DropRow(FDragRow, onto, below);
    FDragRow = -1;
  };

  btnMoveUp = CustomizeButton(this, this, 318, 8, 150, u"Move &Up");
  btnMoveUp->OnClick = [this](TObject*) { MoveFocusedRow(true); };
  btnMoveDown = CustomizeButton(this, this, 318, 42, 150, u"Move &Down");
  btnMoveDown->OnClick = [this](TObject*) { MoveFocusedRow(false); };
  btnInsertSeparator = CustomizeButton(this, this, 318, 86, 150, u"Insert Separator");
  btnInsertSeparator->OnClick = [this](TObject*) { InsertSeparator(); };

  gbCaptions = Place<TGroupBox>(this, this, 318, 124, 234, 86);
  gbCaptions->SetCaption(u" Captions ");
  rbCaptionsUnder = CustomizeCaptioned<TRadioButton>(gbCaptions, this, 10, 20, 216, u"Under the Icon (if possible)");
  rbCaptionsRight = CustomizeCaptioned<TRadioButton>(gbCaptions, this, 10, 40, 216, u"On the Right (if possible)");
  rbCaptionsHide = CustomizeCaptioned<TRadioButton>(gbCaptions, this, 10, 60, 216, u"Hide Captions");
  rbCaptionsUnder->SetChecked(true);

  gbIconSize = Place<TGroupBox>(this, this, 318, 216, 234, 86);
  gbIconSize->SetCaption(u" Icon Size ");
  rbLargeIcons = CustomizeCaptioned<TRadioButton>(gbIconSize, this, 10, 20, 216, u"Large (32 x 32 pixels)");
  rbMediumIcons = CustomizeCaptioned<TRadioButton>(gbIconSize, this, 10, 40, 216, u"Medium (24 x 24 pixels)");
  rbSmallIcons = CustomizeCaptioned<TRadioButton>(gbIconSize, this, 10, 60, 216, u"Small (16 x 16 pixels)");
  // Checked before the click handlers are attached, so this initial choice cannot run SetIconSize.
  rbSmallIcons->SetChecked(true);
  rbLargeIcons->OnClick = [this](TObject*) { SetIconSize(32); };
  rbMediumIcons->OnClick = [this](TObject*) { SetIconSize(24); };
  rbSmallIcons->OnClick = [this](TObject*) { SetIconSize(16); };

  // These two have the form as parent while the other radio buttons sit in group boxes; radio
  // buttons exclude each other per parent, so the three choices stay independent.
  rbApplyOnlyThis = CustomizeCaptioned<TRadioButton>(this, this, 318, 314, 234, u"Only apply to this section");
  rbApplyToAll = CustomizeCaptioned<TRadioButton>(this, this, 318, 336, 234, u"Apply to all sections");
  rbApplyOnlyThis->SetChecked(true);

  ButtonOK = CustomizeButton(this, this, 300, 394, 80, u"&OK");
  ButtonOK->SetDefault(true);
  ButtonOK->SetModalResult(mrOk);
  ButtonCancel = CustomizeButton(this, this, 386, 394, 80, u"&Cancel");
  ButtonCancel->SetCancel(true);
  ButtonCancel->SetModalResult(mrCancel);
  // The help button has no topic of its own.
  ButtonHelp = CustomizeButton(this, this, 472, 394, 80, u"&Help");

  SetKeyPreview(true);
  OnKeyDown = [this](TObject* Sender, Word& Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); };
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };

  if (dm != nullptr) {
    TplixRegistry store(dm->Folders().SettingsFileName());
    if (store.OpenKey(CustomizeTBKey, false)) {
      if (store.ValueExists("Maximized") && store.ReadBool("Maximized")) SetWindowState(wsMaximized);
      // The stored position is used only when the window was not just maximized and both
      // coordinates exist; otherwise the form stays centred on the screen. poDesigned is needed
      // for Top and Left to take effect.
      if (WindowState() == wsNormal && store.ValueExists("Top") && store.ValueExists("Left")) {
        SetPosition(poDesigned);
        SetTop(store.ReadInteger("Top"));
        SetLeft(store.ReadInteger("Left"));
      }
      if (store.ValueExists("ApplyToAll") && store.ReadBool("ApplyToAll")) rbApplyToAll->SetChecked(true);
    }
  }
  UpdateButtons();
  Loaded();
}

TCustomizeTBForm::~TCustomizeTBForm() = default;

void TCustomizeTBForm::FormShow(TObject*) {
  // Gives the move buttons a row to work on from the start, provided the rows were loaded before
  // the form is shown.
  if (!FRows.empty()) SetFocusedRow(0);
}

void TCustomizeTBForm::FormKeyDown(TObject*, Word& Key, TShiftState Shift) {
  // Only Alt without Ctrl or Shift moves a row, which leaves the plain arrow keys to the list's
  // own navigation.
  if (!Shift.Contains(ssAlt) || Shift.Contains(ssCtrl) || Shift.Contains(ssShift)) return;
  if (Key != VK_UP && Key != VK_DOWN) return;
  MoveFocusedRow(Key == VK_UP);
  // Zero marks the key as used, even when the row was already at the end and did not move. WndProc
  // relies on this to see whether the key was taken.
  Key = 0;
}

void TCustomizeTBForm::WndProc(TMessage& Message) {
  // Dialog keys are offered to FormKeyDown here before the inherited handling can use the arrows
  // for navigation. A key it zeroes is reported as handled with a result of 1, and the rest pass
  // on unchanged.
  if (Message.Msg == CM_DIALOGKEY) {
    Word key = static_cast<Word>(Message.WParam);
    FormKeyDown(this, key, KeyboardStateToShiftState());
    if (key == 0) {
      Message.Result = 1;
      return;
    }
  }
  TWinMagnetForm::WndProc(Message);
}

void TCustomizeTBForm::DrawRow(Integer Index, TRect Rect, TOwnerDrawState State) {
  if (Index < 0 || Index >= RowCount()) return;
  TCanvas* canvas = vstCommands->Canvas();
  const bool selected = State.Contains(odSelected);
  canvas->Brush()->SetColor(selected ? clHighlight : vstCommands->Color());
  canvas->FillRect(Rect);
  const TRow& row = Row(Index);
  Integer x = Rect.Left + 2;
  // Without an image list the text starts at the left margin. With one, the text is indented even
  // for rows that have no image, so that captions line up.
  if (FRowImages != nullptr) {
    if (row.ImageIndex >= 0 && row.ImageIndex < FRowImages->Count())
      FRowImages->Draw(canvas, x, Rect.Top + (Rect.Bottom - Rect.Top - FRowImages->Height()) / 2, row.ImageIndex);
    x += FRowImages->Width() + 4;
  }
  canvas->SetFont(vstCommands->Font());
  // Selection decides the colour first, then the check: an unchecked row is grey because it will
  // not be put on the toolbar.
  canvas->Font()->SetColor(selected ? clHighlightText : RowChecked(Index) ? ThemeWindowText : clGrayText);
  // A clear brush keeps TextOut from painting its own background over the filled row; the solid
  // style is put back afterwards for the next drawing.
  canvas->Brush()->SetStyle(bsClear);
  canvas->TextOut(x, Rect.Top + (Rect.Bottom - Rect.Top - canvas->TextHeight(row.Caption)) / 2, row.Caption);
  canvas->Brush()->SetStyle(bsSolid);
}

// Runs however the dialog is closed, so placement and the "all sections" choice are kept after
// Cancel too.
void TCustomizeTBForm::FormClose(TObject*, TCloseAction&) {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  if (!store.OpenKey(CustomizeTBKey, true)) return;
  const bool maximized = WindowState() == wsMaximized;
  store.WriteBool("Maximized", maximized);
  // While maximized, Top and Left are not written, so the last normal position stays in the
  // settings.
  if (!maximized) {
    store.WriteInteger("Top", Top());
    store.WriteInteger("Left", Left());
  }
  store.WriteBool("ApplyToAll", ApplyToAll());
  store.CloseKey();
  store.Close();
}

void TCustomizeTBForm::SetCommands(const std::vector<const char*>& Names) {
  // Names beyond the limit are dropped: of 30 names the first 28 are kept. Call this before
  // LoadToolbar, as rows refer to commands by their index in this list.
  FCommands.assign(Names.begin(), Names.begin() + static_cast<std::ptrdiff_t>(std::min(Names.size(), CustomizeMaxCommands)));
}

TCustomImageList* TCustomizeTBForm::ImagesOfSize(Integer Size) const {
  if (dm == nullptr) return nullptr;
  // The data module has one main image list, of 16 pixels.
  if (FMainKind) return Size == 16 ? dm->ImageListSmall : nullptr;
  // Any size other than 32 and 24 falls to the small list.
  return Size == 32 ? dm->ImageListSectionsLarge : Size == 24 ? dm->ImageListSectionsMedium : dm->ImageListSectionsSmall;
}

void TCustomizeTBForm::SetIconSize(Integer Size) {
  FRowImages = ImagesOfSize(Size);
  vstCommands->SetItemHeight(Size + 4);
  vstCommands->Invalidate();
}

void TCustomizeTBForm::AddRow(const TRow& Row, bool Checked) {
  // The row data is added before the list item, so a repaint caused by Add finds its row in FRows.
  FRows.push_back(Row);
  vstCommands->Items()->Add(Row.Caption);
  vstCommands->SetChecked(vstCommands->Count() - 1, Checked);
}

void TCustomizeTBForm::LoadToolbar(TSpTBXToolbar* Toolbar) {
  if (Toolbar == nullptr) return;
  // Has to be set before ImagesOfSize is called, which picks its image list by this flag.
  FMainKind = Toolbar->Caption() == CustomizeMainCaption;
  const Integer size = Toolbar->Images() != nullptr ? Toolbar->Images()->Width() : 16;
  FRowImages = ImagesOfSize(size);
  (size == 32 ? rbLargeIcons : size == 24 ? rbMediumIcons : rbSmallIcons)->SetChecked(true);
  // The list is emptied before FRows, so it does not hold items whose row data is already gone.
  vstCommands->Clear();
  FRows.clear();
  vstCommands->SetItemHeight(size + 2);
  // Marks the commands already on the toolbar, so that the last loop adds only the others.
  std::vector<bool> carried(FCommands.size(), false);
  for (Integer i = 0; i < Toolbar->Items()->Count(); ++i) {
    const TTBCustomItem* item = Toolbar->Items()->Items(i);
    Integer command = -1;
    if (item->ItemKind() != ikSeparator && item->Action() != nullptr)
      for (std::size_t c = 0; c < FCommands.size(); ++c)
        if (item->Action()->Name() == FCommands[c]) command = static_cast<Integer>(c);
    // Both indexes of such a row are -1: it draws no image, and ApplyToToolbar recognises a
    // separator by its negative command.
    if (command < 0) {
      AddRow(TRow{CustomizeSeparatorCaption, -1, -1}, true);
      continue;
    }
    carried[static_cast<std::size_t>(command)] = true;
    // The item's own caption wins, and the action's caption fills in only when that is empty.
    WideString caption = item->Caption();
    if (caption.empty())
      if (const auto* action = dynamic_cast<const TCustomAction*>(item->Action())) caption = action->Caption();
    AddRow(TRow{caption, item->ImageIndex(), command}, true);
  }
  const Integer mode = CommandItemsCaptionMode(Toolbar);
  (mode == 1 ? rbCaptionsRight : mode == 2 ? rbCaptionsHide : rbCaptionsUnder)->SetChecked(true);
  // Commands absent from the toolbar follow unchecked, in the order of the name list. With names
  // A, B, C and a toolbar showing only C, the rows are C checked, then A and B unchecked. Names
  // for which the data module has no action get no row.
  for (std::size_t c = 0; c < FCommands.size(); ++c) {
    if (carried[c] || dm == nullptr) continue;
    const auto* action = dynamic_cast<const TCustomAction*>(dm->FindAction(UTF8Decode(FCommands[c])));
    if (action == nullptr) continue;
    AddRow(TRow{action->Caption(), action->ImageIndex(), static_cast<Integer>(c)}, false);
  }
  UpdateButtons();
}

void TCustomizeTBForm::ApplyToToolbar(TSpTBXToolbar* Toolbar) {
  if (Toolbar == nullptr || dm == nullptr) return;
  const Integer mode = CaptionMode();
  // Clearing and refilling happen inside one update. EndUpdate is called on both the normal and
  // the exception path, so the toolbar is not left locked when adding an item throws.
  Toolbar->BeginUpdate();
  try {
    Toolbar->Items()->Clear();
    for (Integer r = 0; r < RowCount(); ++r) {
      if (!RowChecked(r)) continue;
      const TRow& row = Row(r);
      if (row.Command < 0) {
        dm->AddToolbarItem(Toolbar, CustomizeSeparatorCaption, nullptr, mode);
        continue;
      }
      // The count shows whether AddToolbarItem really added something. Without this test, a
      // command that was not added would put its caption on the item before it.
      const Integer before = Toolbar->Items()->Count();
      dm->AddToolbarItem(Toolbar, UTF8Decode(FCommands[static_cast<std::size_t>(row.Command)]), nullptr, mode);
      if (Toolbar->Items()->Count() > before && !row.Caption.empty())
        Toolbar->Items()->Items(Toolbar->Items()->Count() - 1)->SetCaption(row.Caption);
    }
  } catch (...) {
    Toolbar->EndUpdate();
    throw;
  }
  Toolbar->EndUpdate();
  // Comes before WriteToolbarOptions, which reads the image width from the toolbar itself and not
  // from the radio buttons.
  if (TCustomImageList* images = ImagesOfSize(IconSize())) Toolbar->SetImages(images);
  if (ApplyToAll()) WriteToolbarOptions(Toolbar);
}

void TCustomizeTBForm::WriteToolbarOptions(TSpTBXToolbar* Toolbar) {
  if (Toolbar == nullptr || dm == nullptr || Toolbar->PopupMenu() == nullptr) return;
  const AnsiString t = Toolbar->Name();
  // Only toolbars with one of these two captions get their items and caption mode stored; for
  // others just the image size is written.
  const bool layout = Toolbar->Caption() == CustomizeMainCaption || Toolbar->Caption() == CustomizeSectionsCaption;
  TTBCustomItem* items = Toolbar->Items();
  TplixRegistry store(dm->Folders().SettingsFileName());
  for (const char* window : SectionToolbarWindowNames()) {
    // The same values are written under each window's own key, which is how one toolbar's setup
    // reaches all the sections.
    if (!store.OpenKey(AnsiString(window) + "\\ToolbarOptions", true)) return;
    if (Toolbar->Images() != nullptr) store.WriteInteger(t + "_ImageSize", Toolbar->Images()->Width());
    if (!layout) continue;
    store.WriteInteger(t + "_Items.Captions", CommandItemsCaptionMode(Toolbar));
    store.WriteInteger(t + "_Items.Count", items->Count());
    for (Integer i = 0; i < items->Count(); ++i) {
      const TTBCustomItem* item = items->Items(i);
      // The toolbar's name prefixes each value, so several toolbars can share a key. For a toolbar
      // named T, the first item is stored as "T_Items.0.Action", holding the action's name or
      // "Separator".
      const AnsiString key = t + "_Items." + std::to_string(i) + ".Action";
      if (item->ItemKind() == ikSeparator)
        store.WriteString(key, "Separator");
      else if (item->Action() != nullptr)
        store.WriteString(key, item->Action()->Name());
    }
  }
  store.CloseKey();
  store.Close();
}

bool TCustomizeTBForm::RowChecked(Integer Index) const { return vstCommands->Checked(Index); }

void TCustomizeTBForm::SetRowChecked(Integer Index, bool Value) { vstCommands->SetChecked(Index, Value); }

Integer TCustomizeTBForm::FocusedRow() const { return vstCommands->ItemIndex(); }

void TCustomizeTBForm::SetFocusedRow(Integer Index) {
  vstCommands->SetItemIndex(Index);
  UpdateButtons();
}

Integer TCustomizeTBForm::IconSize() const {
  return rbLargeIcons->Checked() ? 32 : rbMediumIcons->Checked() ? 24 : 16;
}

Integer TCustomizeTBForm::CaptionMode() const {
  // Same codes as CommandItemsCaptionMode returns, so a mode read by LoadToolbar comes back
  // unchanged if the user does not touch the buttons.
  return rbCaptionsHide->Checked() ? 2 : rbCaptionsRight->Checked() ? 1 : 0;
}

bool TCustomizeTBForm::ApplyToAll() const { return rbApplyToAll->Checked(); }

void TCustomizeTBForm::SwapRows(Integer A, Integer B) {
  std::swap(FRows[static_cast<std::size_t>(A)], FRows[static_cast<std::size_t>(B)]);
  // FRows is already swapped here, but the checks still stand at their old positions. They are
  // read before the captions are replaced and then set crosswise, so each check follows its
  // command.
  const bool checkA = RowChecked(A), checkB = RowChecked(B);
  vstCommands->Items()->Put(A, FRows[static_cast<std::size_t>(A)].Caption);
  vstCommands->Items()->Put(B, FRows[static_cast<std::size_t>(B)].Caption);
  SetRowChecked(A, checkB);
  SetRowChecked(B, checkA);
}

void TCustomizeTBForm::ShowRow(Integer Index) {
  const Integer height = std::max<Integer>(1, vstCommands->ItemHeight());
  // At least one row is assumed visible, which keeps the scrolling below meaningful in a very low
  // list. With 10 rows shown from the top, showing row 12 sets the top index to 12 - 10 + 1 = 3,
  // making it the last visible row.
  const Integer shown = std::max<Integer>(1, vstCommands->ClientHeight() / height);
  if (Index < vstCommands->TopIndex())
    vstCommands->SetTopIndex(Index);
  else if (Index >= vstCommands->TopIndex() + shown)
    vstCommands->SetTopIndex(Index - shown + 1);
}

void TCustomizeTBForm::MoveFocusedRow(bool Up) {
  const Integer row = FocusedRow();
  const Integer other = Up ? row - 1 : row + 1;
  // With no focused row the index is -1, and moving down would give 0 as a valid neighbour; the
  // test on row itself stops that.
  if (row < 0 || other < 0 || other >= RowCount()) return;
  SwapRows(row, other);
  SetFocusedRow(other);
  ShowRow(other);
}

void TCustomizeTBForm::DropRow(Integer From, Integer Onto, bool Below) {
  if (From < 0 || From >= RowCount() || Onto < 0 || Onto >= RowCount()) return;
  // The target is first counted with the dragged row still in place. For rows A, B, C, D, dropping
  // A before C gives 2, lowered to 1 once A is taken out, and the result is B, A, C, D.
  Integer to = Below ? Onto + 1 : Onto;
  // Taking the row out first shifts the rows after it up by one.
  if (to > From) --to;
  if (to == From) {
    SetFocusedRow(From);
    return;
  }
  // The checks are copied out because the list box holds the only record of them, and they must
  // move together with the rows.
  std::vector<bool> checks;
  for (Integer r = 0; r < RowCount(); ++r) checks.push_back(RowChecked(r));
  const TRow moved = FRows[static_cast<std::size_t>(From)];
  const bool movedCheck = checks[static_cast<std::size_t>(From)];
  FRows.erase(FRows.begin() + From);
  checks.erase(checks.begin() + From);
  FRows.insert(FRows.begin() + to, moved);
  checks.insert(checks.begin() + to, movedCheck);
  // Only rows between the old and the new position changed, so the others are not rewritten.
  for (Integer r = std::min(From, to); r <= std::max(From, to); ++r) {
    vstCommands->Items()->Put(r, FRows[static_cast<std::size_t>(r)].Caption);
    SetRowChecked(r, checks[static_cast<std::size_t>(r)]);
  }
  SetFocusedRow(to);
  ShowRow(to);
}

void TCustomizeTBForm::InsertSeparator() {
  // The separator is appended and focused, ready to be moved up to its place. Being checked, it
  // goes onto the toolbar unless the user unchecks it.
  AddRow(TRow{CustomizeSeparatorCaption, -1, -1}, true);
  SetFocusedRow(RowCount() - 1);
  ShowRow(RowCount() - 1);
}

void TCustomizeTBForm::UpdateButtons() {
  // Has to run after each change of focus or row count. With no focused row, both buttons are
  // disabled.
  const Integer row = FocusedRow();
  btnMoveUp->SetEnabled(row > 0);
  btnMoveDown->SetEnabled(row >= 0 && row < RowCount() - 1);
}
