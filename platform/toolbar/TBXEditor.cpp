/*
 * Lets the user type into an edit item through one edit box that is created on first use and then
 * reused. Begin closes an edit still running, loads the item's text and colours and takes the
 * focus; Enter, Escape or loss of focus lead to End, which hides the box and offers the text to
 * the item if accepted. A set FItem means an edit is running.
 */
#include "platform/toolbar/TBXEditor.h"

#include "platform/vcl/Messages.h"

TTBItemEditor::TTBItemEditor(TWinControl* Host, TTBView& View, std::function<void()> Changed)
    : FHost(Host), FView(View), FChanged(std::move(Changed)) {}

TTBItemEditor::~TTBItemEditor() = default;

void TTBItemEditor::Begin(TSpTBXEditItem* Item, const TRect& TextRect) {
  if (FItem != nullptr) End(true);
  if (Item == nullptr || !Item->Enabled()) return;
  if (FEdit == nullptr) {
    // The host owns the edit, so it goes with the host.
    FEdit = new TEdit(FHost);
    FEdit->SetBorderStyle(bsNone);
    FEdit->OnKeyDown = [this](TObject*, Word& Key, TShiftState) {
      if (Key == VK_RETURN) {
        Key = 0;
        End(true);
      } else if (Key == VK_ESCAPE) {
        Key = 0;
        End(false);
      }
    };
    FEdit->OnExit = [this](TObject*) { End(true); };
  }
  FItem = Item;
  FView.EditingItem = Item;
  FEdit->SetParent(FHost);
  FEdit->SetBoundsRect(TextRect);
  FEdit->SetColor(Item->EditColor() != clNone ? Item->EditColor() : TBXSysColor(clWindow));
  FEdit->Font()->SetColor(Item->FontSettings().Color != clNone ? Item->FontSettings().Color : TBXSysColor(clWindowText));
  FEdit->SetMaxLength(Item->MaxLength());
  FEdit->SetText(Item->Text());
  FEdit->Show();
  FEdit->SelectAll();
  if (FEdit->CanFocus()) FEdit->SetFocus();
  if (Item->OnBeginEdit) Item->OnBeginEdit(Item);
  if (FChanged) FChanged();
}

void TTBItemEditor::End(bool Accept) {
  if (FItem == nullptr || FEnding) return;
  FEnding = true;
  TSpTBXEditItem* item = FItem;
  const WideString text = FEdit->Text();
  FItem = nullptr;
  FView.EditingItem = nullptr;
  // Hiding the focused box can fire OnExit, which calls End(true). FItem is already null and
  // FEnding set, so that call returns at once and Escape does not turn into an accept.
  FEdit->Hide();
  if (Accept) item->AcceptText(text);
  FEnding = false;
  if (FChanged) FChanged();
}

void TTBItemEditor::Forget(TTBCustomItem* Item) {
  // The walk up the parents also catches an edited item that lies inside the one being deleted.
  for (TTBCustomItem* p = FItem; p != nullptr; p = p->Parent())
    if (p == Item) {
      FItem = nullptr;
      if (FEdit != nullptr) FEdit->Hide();
      return;
    }
}
