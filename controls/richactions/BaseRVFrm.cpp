/*
 * Supplies a drop-down list of named colours and the base form that dialogs build on. The list
 * keeps fixed positions, so a chosen row converts to a colour by index alone. When the form has
 * loaded, it applies the control panel's font, theme, reading direction, language and help
 * settings, walking the control tree recursively for the steps that touch child controls. The
 * accessors after that let callers work with plain TControl pointers: each tests the control's
 * real class and falls back to a neutral result when it does not fit.
 */
#include "controls/richactions/BaseRVFrm.h"

#include "controls/richactions/RVActions.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/ScreenFonts.h"
#include "platform/vcl/WideStrings.h"

// ---- colour chooser ------------------------------------------------------------------------

TRVColorCombo::TRVColorCombo(TComponent* AOwner) : TComboBox(AOwner) {
  SetStyle(csDropDownList);
  DefaultCaption = RVAMessage(241);
  OtherCaption = RVAMessage(242);
  std::vector<WideString> names;
  // Messages 243 to 282 run parallel to RVANamedColors: message 243 + i captions the colour at
  // index i. Both orders have to stay in step.
  for (Integer i = 0; i < 40; ++i) names.push_back(RVAMessage(243 + i));
  Fill(names);
}

// Rebuilds the rows as default, the given names, then other. With 40 names the default is row 0,
// the colours rows 1 to 40 and other row 41, which is the numbering ChosenColor and SetChosenColor
// rely on.
void TRVColorCombo::Fill(const std::vector<WideString>& Names) {
  // Read before Clear, which drops the selection. The position is restored rather than the text,
  // so a choice survives a change of language.
  const Integer chosen = ItemIndex();
  Items()->Clear();
  Items()->Add(DefaultCaption);
  for (const WideString& n : Names) Items()->Add(n);
  Items()->Add(OtherCaption);
  SetItemIndex(chosen < 0 ? 0 : chosen);
}

// Row 1 gives RVANamedColors[0] and row 40 gives RVANamedColors[39]. The default row, the other
// row and no selection all give rvclNone, so callers needing to tell them apart must look at
// ItemIndex.
Integer TRVColorCombo::ChosenColor() const {
  const Integer i = ItemIndex();
  return i >= 1 && i <= 40 ? RVANamedColors[i - 1] : rvclNone;
}

// Selects the first row whose colour matches. A value outside the table falls back to the default
// row, so reading it back through ChosenColor then yields rvclNone.
void TRVColorCombo::SetChosenColor(Integer Value) {
  for (Integer i = 0; i < 40; ++i)
    if (RVANamedColors[i] == Value) {
      SetItemIndex(i + 1);
      return;
    }
  SetItemIndex(0);
}

// ---- dialog base ---------------------------------------------------------------------------

namespace {

// The active form takes precedence; the owner passed in counts only while no form is active.
TComponent* ActiveOwner(TComponent* Fallback) {
  if (Screen && Screen->ActiveForm()) return Screen->ActiveForm();
  return Fallback;
}

}  // namespace

TfrmRVBase::TfrmRVBase(TComponent* AOwner, TRVAControlPanel* Panel)
    : TWinMagnetForm(ActiveOwner(AOwner)), FPanel(Panel) {
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  Font()->SetName(u"Segoe UI");
  // A negative height measures the characters without internal leading: 16 pixels, or 12 points at
  // 96 dpi.
  Font()->SetHeight(-16);
}

// The order matters: the help button is placed last because it takes its position from OK and
// Cancel, which must already be mirrored by then.
void TfrmRVBase::Loaded() {
  TWinMagnetForm::Loaded();
  // 1. The language's dialog font, when the screen has it.
  if (FPanel && ScreenHasFont(FPanel->DialogFontName)) Font()->SetName(FPanel->DialogFontName);
  // 2. Themes.
  UseXPThemes(FPanel ? FPanel->UseXPThemes : true);
  // 3. Hebrew and Arabic read from the right.
  if (FPanel && (FPanel->Charset == 177 || FPanel->Charset == 178)) {
    FRightToLeft = true;
    MirrorChildren(this);
  }
  // 4. Localisation.
  Localize();
  // 5. Help.
  if (FPanel && !FPanel->HelpFile.empty()) AddHelpButton();
}

// Reflects each child within its parent's client width, then descends with that child's own width.
// In a parent 400 wide, a control at 10 with width 100 moves to 400 - 10 - 100 = 290. A second
// pass would undo the first, so it must run once per form.
void TfrmRVBase::MirrorChildren(TWinControl* Parent) {
  const Integer width = Parent->ClientWidth();
  for (Integer i = 0; i < Parent->ControlCount(); ++i) {
    TControl* c = Parent->Controls(i);
    // Aligned controls get their place from the parent's layout, so only free-standing ones are
    // moved.
    if (c->Align() == alNone) c->SetLeft(width - c->Left() - c->Width());
    // The panel can switch off the swapping of text and check mark sides; positions are mirrored
    // regardless. Centred labels stay centred.
    if (!FPanel || FPanel->MirrorAlignments) {
      if (auto* l = dynamic_cast<TCustomLabel*>(c)) {
        if (l->Alignment() == taLeftJustify)
          l->SetAlignment(taRightJustify);
        else if (l->Alignment() == taRightJustify)
          l->SetAlignment(taLeftJustify);
      } else if (auto* cb = dynamic_cast<TCustomCheckBox*>(c)) {
        cb->SetAlignment(cb->Alignment() == taLeft ? taRight : taLeft);
      } else if (auto* rb = dynamic_cast<TRadioButton*>(c)) {
        rb->SetAlignment(rb->Alignment() == taLeft ? taRight : taLeft);
      }
    }
    // Descends into aligned containers too, since their contents still need mirroring.
    if (auto* w = dynamic_cast<TWinControl*>(c)) MirrorChildren(w);
  }
}

void TfrmRVBase::UseXPThemes(bool Value) {
  FXPThemes = Value;
  std::function<void(TWinControl*)> walk = [&](TWinControl* P) {
    for (Integer i = 0; i < P->ControlCount(); ++i) {
      if (auto* combo = dynamic_cast<TRVColorCombo*>(P->Controls(i))) combo->Themed = Value;
      if (auto* w = dynamic_cast<TWinControl*>(P->Controls(i))) walk(w);
    }
  };
  walk(this);
}

// Refreshes the captions of the colour lists at any depth. They are collected first so that the 40
// names are fetched once for all of them, and not at all when the form has none.
void TfrmRVBase::Localize() {
  std::vector<TRVColorCombo*> combos;
  std::function<void(TWinControl*)> walk = [&](TWinControl* P) {
    for (Integer i = 0; i < P->ControlCount(); ++i) {
      if (auto* combo = dynamic_cast<TRVColorCombo*>(P->Controls(i))) combos.push_back(combo);
      if (auto* w = dynamic_cast<TWinControl*>(P->Controls(i))) walk(w);
    }
  };
  walk(this);
  if (combos.empty()) return;
  std::vector<WideString> names;
  for (Integer i = 0; i < 40; ++i) names.push_back(RVAMessage(243 + i));
  for (TRVColorCombo* c : combos) {
    c->DefaultCaption = RVAMessage(241);
    c->OtherCaption = RVAMessage(242);
    c->Fill(names);
  }
}

namespace {

// Depth-first search in control order: a match nested in an earlier sibling wins over a later
// direct child. Returns nullptr when no button has the result.
TButton* FindButton(TWinControl* Parent, TModalResult Result) {
  for (Integer i = 0; i < Parent->ControlCount(); ++i) {
    if (auto* b = dynamic_cast<TButton*>(Parent->Controls(i)); b && b->ModalResult() == Result) return b;
    if (auto* w = dynamic_cast<TWinControl*>(Parent->Controls(i)))
      if (TButton* b = FindButton(w, Result)) return b;
  }
  return nullptr;
}

}  // namespace

// Searched anew on each call by modal result, so a button whose ModalResult is changed is no
// longer found. The cast only satisfies FindButton's signature; the search changes nothing.
TButton* TfrmRVBase::GetOKButton() const { return FindButton(const_cast<TfrmRVBase*>(this), mrOk); }
TButton* TfrmRVBase::GetCancelButton() const { return FindButton(const_cast<TfrmRVBase*>(this), mrCancel); }

void TfrmRVBase::AddHelpButton() {
  TButton* ok = GetOKButton();
  TButton* cancel = GetCancelButton();
  // Both buttons are needed to work out the spacing; without either, the form gets no help button.
  if (!ok || !cancel) return;
  auto* help = new TButton(this);
  help->SetParent(cancel->Parent());
  help->SetCaption(RVAMessage(211));
  // Help takes Cancel's place, Cancel OK's, and OK moves as far again:
  // OK, Cancel, Help.
  const TRect okBounds = ok->BoundsRect(), cancelBounds = cancel->BoundsRect();
  help->SetBoundsRect(cancelBounds);
  cancel->SetBoundsRect(okBounds);
  // With OK at 200 and Cancel at 290, Help lands at 290, Cancel at 200 and OK at 200 - 90 = 110.
  // On a mirrored form the offset is negative and OK moves right instead; stacked buttons shift
  // vertically in the same way. The bounds are exchanged unconverted, so both buttons must share a
  // parent.
  ok->SetBounds(okBounds.Left - (cancelBounds.Left - okBounds.Left), okBounds.Top - (cancelBounds.Top - okBounds.Top),
                okBounds.Width(), okBounds.Height());
  help->SetTabOrder(cancel->TabOrder() + 1);
  // The panel is consulted at click time, so it has to outlive the form, and a handler assigned
  // after loading still takes effect.
  help->OnClick = [this](TObject*) {
    if (FPanel && FPanel->OnHelp) FPanel->OnHelp(FPanel->HelpFile, HelpContext);
  };
  FHelpButton = help;
}

// ---- accessors ---------------------------------------------------------------------------

bool TfrmRVBase::GetCheckBoxChecked(TControl* Control) const {
  // A null control fails the cast just like one of another class, so both read as unchecked. The
  // other cast-based accessors depend on this too.
  if (auto* c = dynamic_cast<TCustomCheckBox*>(Control)) return c->Checked();
  return false;
}

void TfrmRVBase::SetCheckBoxChecked(TControl* Control, bool Value) {
  if (auto* c = dynamic_cast<TCustomCheckBox*>(Control)) c->SetChecked(Value);
}

Integer TfrmRVBase::GetCheckBoxState(TControl* Control) const {
  if (auto* c = dynamic_cast<TCustomCheckBox*>(Control)) return static_cast<Integer>(c->State());
  return 0;
}

void TfrmRVBase::SetCheckBoxState(TControl* Control, Integer Value) {
  if (auto* c = dynamic_cast<TCustomCheckBox*>(Control)) {
    // The grayed state is permitted before it is set, and stays permitted when a later call sets
    // another state.
    if (Value == cbGrayed) c->SetAllowGrayed(true);
    c->SetState(static_cast<TCheckBoxState>(Value));
  }
}

bool TfrmRVBase::GetRadioButtonChecked(TControl* Control) const {
  if (auto* r = dynamic_cast<TRadioButton*>(Control)) return r->Checked();
  return false;
}

void TfrmRVBase::SetRadioButtonChecked(TControl* Control, bool Value) {
  if (auto* r = dynamic_cast<TRadioButton*>(Control)) r->SetChecked(Value);
}

// Covers combo boxes, list boxes and radio groups. Other controls give nullptr, which callers must
// check before using the list.
TWideStrings* TfrmRVBase::GetXBoxItems(TControl* Control) const {
  if (auto* c = dynamic_cast<TCustomComboBox*>(Control)) return c->Items();
  if (auto* l = dynamic_cast<TCustomListBox*>(Control)) return l->Items();
  if (auto* g = dynamic_cast<TCustomRadioGroup*>(Control)) return g->Items();
  return nullptr;
}

Integer TfrmRVBase::GetXBoxItemIndex(TControl* Control) const {
  if (auto* c = dynamic_cast<TCustomComboBox*>(Control)) return c->ItemIndex();
  if (auto* l = dynamic_cast<TCustomListBox*>(Control)) return l->ItemIndex();
  if (auto* g = dynamic_cast<TCustomRadioGroup*>(Control)) return g->ItemIndex();
  // Also what these controls report when nothing is selected, so -1 does not reveal an unsupported
  // control.
  return -1;
}

void TfrmRVBase::SetXBoxItemIndex(TControl* Control, Integer Value) {
  if (auto* c = dynamic_cast<TCustomComboBox*>(Control)) c->SetItemIndex(Value);
  else if (auto* l = dynamic_cast<TCustomListBox*>(Control)) l->SetItemIndex(Value);
  else if (auto* g = dynamic_cast<TCustomRadioGroup*>(Control)) g->SetItemIndex(Value);
}

void TfrmRVBase::SetControlCaption(TControl* Control, const WideString& Value) {
  if (Control) Control->SetCaption(Value);
}

void TfrmRVBase::SetFormCaption(const WideString& Value) { SetCaption(Value); }

WideString TfrmRVBase::GetEditText(TControl* Control) const { return Control ? Control->Text() : WideString(); }

void TfrmRVBase::SetEditText(TControl* Control, const WideString& Value) {
  if (Control) Control->SetText(Value);
}

TFont* TfrmRVBase::GetEditFont(TControl* Control) const { return Control ? Control->Font() : nullptr; }

void TfrmRVBase::GetEditSelection(TControl* Control, Integer& SelStart, Integer& SelLength) const {
  // Cleared first so that a control that is no edit yields an empty selection at 0 instead of
  // leaving the caller's variables untouched.
  SelStart = SelLength = 0;
  if (auto* e = dynamic_cast<TCustomEdit*>(Control)) {
    SelStart = e->SelStart();
    SelLength = e->SelLength();
  }
}

void TfrmRVBase::HideMenuItem(TMenuItem* Item) {
  if (Item) Item->SetVisible(false);
}
