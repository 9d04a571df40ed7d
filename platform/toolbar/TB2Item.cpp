/*
 * Keeps a tree of command items in step with the view that shows it, and holds the edit, number
 * and recently-used-list items built on the same base. A setter stores its value and calls
 * Changed, which climbs the FParent links and hands the item and the kind of change to the root's
 * OnRootChange. The kind separates a new layout, a repaint, an insertion and a removal. A bound
 * action pushes its state in through ActionChanged, and clicks and shortcuts go back out through
 * Click. Items holds plain pointers in both directions, so Insert, Delete and the destructors must
 * update parent and child together.
 */
#include "platform/toolbar/TB2Item.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/ImgList.h"

TTBCustomItem::TTBCustomItem(TComponent* AOwner) : TComponent(AOwner) {}

// Links to the outside are cut first, so neither the action nor the image list can call back into
// a dying item. Remove clears FParent, so the notices for the sub-items below go to this item's
// own OnRootChange.
TTBCustomItem::~TTBCustomItem() {
  Destroying();
  if (FAction != nullptr) FAction->UnregisterClient(this);
  if (FSubMenuImages != nullptr) FSubMenuImages->RemoveFreeNotification(this);
  if (FParent != nullptr) FParent->Remove(this);
  // Works on a copy: FItems is emptied before the first delete, and each child has lost its
  // FParent by then, so a child's destructor does not reach back into this list.
  std::vector<TTBCustomItem*> items = FItems;
  for (TTBCustomItem* i : items) {
    NotifyRoot(i, tbicDeleting);
    i->FParent = nullptr;
  }
  FItems.clear();
  // Sub-items owned by some other component are only detached; their owner frees them.
  for (TTBCustomItem* i : items)
    if (i->Owner() == nullptr || i->Owner() == this) delete i;
}

void TTBCustomItem::Changed(TTBItemChange Change) { NotifyRoot(this, Change); }

// Item is the one that changed and may differ from this: Delete and Clear report a child through
// its parent. Only the topmost item's handler is called, so a tree no view has taken on drops the
// notice.
void TTBCustomItem::NotifyRoot(TTBCustomItem* Item, TTBItemChange Change) {
  TTBCustomItem* root = this;
  while (root->FParent != nullptr) root = root->FParent;
  if (root->OnRootChange) root->OnRootChange(Item, Change);
}

void TTBCustomItem::SetCaption(const WideString& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  Changed();
}

// Raises no notice, as a hint affects neither the layout nor the drawing of the item.
void TTBCustomItem::SetHint(const WideString& Value) { FHint = Value; }

void TTBCustomItem::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  Changed(tbicInvalidated);
}

void TTBCustomItem::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Changed();
}

void TTBCustomItem::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  // Siblings are cleared directly, each with its own repaint notice. With items A and B in group 2
  // and B checked, checking A clears B and then reports A. Group 0 means no group, and unchecking
  // an item leaves its siblings alone.
  if (Value && FGroupIndex > 0 && FParent != nullptr)
    for (TTBCustomItem* i : FParent->FItems)
      if (i != this && i->FGroupIndex == FGroupIndex && i->FChecked) {
        i->FChecked = false;
        i->Changed(tbicInvalidated);
      }
  Changed(tbicInvalidated);
}

void TTBCustomItem::SetRadioItem(bool Value) {
  FRadioItem = Value;
  Changed();
}

void TTBCustomItem::SetImageIndex(Integer Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  Changed();
}

void TTBCustomItem::SetShortCut(TShortCut Value) {
  FShortCut = Value;
  Changed();
}

void TTBCustomItem::SetOptions(TTBItemOptions Value) {
  if (FOptions == Value) return;
  FOptions = Value;
  Changed();
}

void TTBCustomItem::SetDisplayMode(TTBItemDisplayMode Value) {
  if (FDisplayMode == Value) return;
  FDisplayMode = Value;
  Changed();
}

void TTBCustomItem::SetCustomPosDrawType(Integer Value) {
  if (FCustomPosDrawType == Value) return;
  FCustomPosDrawType = Value;
  Changed();
}

void TTBCustomItem::SetFontSettings(const TTBXFontSettings& Value) {
  FFontSettings = Value;
  Changed();
}

// The free notification must follow the pointer: the old list stops reporting to this item and the
// new one starts, so Notification can null the pointer when the list is destroyed.
void TTBCustomItem::SetSubMenuImages(TCustomImageList* Value) {
  if (FSubMenuImages == Value) return;
  if (FSubMenuImages != nullptr) FSubMenuImages->RemoveFreeNotification(this);
  FSubMenuImages = Value;
  if (Value != nullptr) Value->FreeNotification(this);
  Changed();
}

void TTBCustomItem::SetDropdownCombo(bool Value) {
  if (FDropdownCombo == Value) return;
  FDropdownCombo = Value;
  Changed();
}

// The old action is unregistered before the new one is stored, since its callback holds this item.
// The new action's state is copied at once; setting nullptr leaves the last copied caption and
// flags in place.
void TTBCustomItem::SetAction(TBasicAction* Value) {
  if (FAction == Value) return;
  if (FAction != nullptr) FAction->UnregisterClient(this);
  FAction = Value;
  if (Value != nullptr) {
    Value->RegisterClient(this, [this] { ActionChanged(); });
    ActionChanged();
  }
}

void TTBCustomItem::ActionChanged() {
  // Only a TCustomAction has a caption, image and flags to copy; an item bound to another kind of
  // action keeps its own.
  auto* a = dynamic_cast<TCustomAction*>(FAction);
  if (a == nullptr) return;
  // An action's state is set at every update of its list; only a change of
  // what takes room (caption, visibility, image, shortcut text) lays the
  // views out again, a change of the enabled or checked state repaints.
  const WideString caption = a->Caption().empty() ? FCaption : a->Caption();
  // An item may carry a shortcut of its own (a popup entry's) that its
  // action does not have; like the caption it stays then.
  const TShortCut shortCut = a->ShortCut() == 0 ? FShortCut : a->ShortCut();
  // Both comparisons must come before the assignments below, which overwrite the old values they
  // test.
  const bool moves = caption != FCaption || FVisible != a->Visible() || FImageIndex != a->ImageIndex() ||
                     FShortCut != shortCut;
  const bool looks = FEnabled != a->Enabled() || FChecked != a->Checked();
  FCaption = caption;
  FEnabled = a->Enabled();
  FVisible = a->Visible();
  FChecked = a->Checked();
  FImageIndex = a->ImageIndex();
  FHint = a->Hint();
  FShortCut = shortCut;
  // One notice at most: a new layout includes the repaint. A changed hint alone sends none.
  if (moves)
    Changed();
  else if (looks)
    Changed(tbicInvalidated);
}

TTBCustomItem* TTBCustomItem::Items(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FItems[static_cast<std::size_t>(Index)];
}

void TTBCustomItem::Add(TTBCustomItem* Item) { Insert(Count(), Item); }

// The index is clamped, so 9 in a list of three appends at 3. A null item is ignored, and an item
// that still has a parent must be taken out first.
void TTBCustomItem::Insert(Integer Index, TTBCustomItem* Item) {
  if (Item == nullptr) return;
  if (Item->FParent != nullptr) throw EInvalidOperation("Item inserted twice");
  // Walks from here up to the root. Accepting an ancestor would close a loop, and the climb in
  // NotifyRoot would then never end.
  for (TTBCustomItem* p = this; p != nullptr; p = p->FParent)
    if (p == Item) throw EInvalidOperation("An item cannot hold itself");
  Index = std::clamp<Integer>(Index, 0, Count());
  FItems.insert(FItems.begin() + Index, Item);
  // The parent link has to be set before the notice, or the notice would stop at the item itself
  // and miss the view.
  Item->FParent = this;
  Item->Changed(tbicInserted);
}

// Items throws on a bad index before anything has changed. The caller keeps the item, and with
// FParent cleared it can be inserted elsewhere.
void TTBCustomItem::Delete(Integer Index) {
  TTBCustomItem* i = Items(Index);
  // The view lets go of the item while it is still in the tree.
  NotifyRoot(i, tbicDeleting);
  FItems.erase(FItems.begin() + Index);
  i->FParent = nullptr;
  Changed();
}

void TTBCustomItem::Remove(TTBCustomItem* Item) {
  const Integer i = IndexOf(Item);
  if (i >= 0) Delete(i);
}

// Unlike the destructor, this deletes each sub-item whoever owns it. FParent is cleared before the
// delete so that the item's destructor does not try to remove it a second time.
void TTBCustomItem::Clear() {
  while (!FItems.empty()) {
    TTBCustomItem* i = FItems.back();
    NotifyRoot(i, tbicDeleting);
    FItems.pop_back();
    i->FParent = nullptr;
    delete i;
  }
  Changed();
}

Integer TTBCustomItem::IndexOf(const TTBCustomItem* Item) const {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : static_cast<Integer>(it - FItems.begin());
}

void TTBCustomItem::Click() {
  if (!FEnabled) return;
  // With an action the check state is the action's to decide, as ActionChanged copies it over the
  // item's. The flip comes before OnClick, so a handler reads the new state.
  if (FAutoCheck && FAction == nullptr) SetChecked(!FChecked);
  if (OnClick) {
    OnClick(this);
  } else if (FAction != nullptr) {
    FAction->Execute();
  }
}

bool TTBCustomItem::IsShortCut(TShortCut Key) {
  if (Key == 0 || FShortCut != Key) return false;
  // The action is updated before the flags are tested, so that they reflect its present state and
  // not that of the last idle update.
  if (FAction != nullptr) FAction->Update();
  if (!FEnabled || !FVisible) return false;
  Click();
  return true;
}

// Searches depth first, the item before its sub-items, and returns the first match. Disabled and
// hidden items are found too; IsShortCut is where those flags count.
TTBCustomItem* TTBCustomItem::FindShortCut(TShortCut Key) {
  if (Key != 0 && FShortCut == Key) return this;
  for (TTBCustomItem* i : FItems)
    if (TTBCustomItem* found = i->FindShortCut(Key)) return found;
  return nullptr;
}

void TTBCustomItem::DoPopup() {
  if (OnPopup) OnPopup(this);
}

void TTBCustomItem::GetShownItems(std::vector<TTBCustomItem*>& Items) { Items.push_back(this); }

void TTBCustomItem::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // The action is going away by itself, so the pointer is only dropped; there is nothing left to
  // unregister from.
  if (AComponent == FAction) FAction = nullptr;
  if (AComponent == FSubMenuImages) {
    FSubMenuImages = nullptr;
    Changed();
  }
}

// ---- labels and edits -------------------------------------------------------

void TSpTBXLabelItem::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Changed();
}

// The equality test stops a handler that sets the same text again from recursing. OnChange fires
// for text set in code as well as for typed text.
void TSpTBXEditItem::SetText(const WideString& Value) {
  if (FText == Value) return;
  FText = Value;
  Changed();
  if (OnChange) OnChange(this);
}

void TSpTBXEditItem::SetEditCaption(const WideString& Value) {
  FEditCaption = Value;
  Changed();
}

void TSpTBXEditItem::SetEditWidth(Integer Value) {
  FEditWidth = std::max<Integer>(0, Value);
  Changed();
}

void TSpTBXEditItem::SetEditColor(TColor Value) {
  FEditColor = Value;
  Changed();
}

// A limit of 5 cuts "toolbar" to "toolb", and 0 means no limit. The handler gets the cut text by
// reference and can replace it before it is stored.
void TSpTBXEditItem::AcceptText(WideString NewText) {
  if (FMaxLength > 0 && static_cast<Integer>(NewText.size()) > FMaxLength)
    NewText.resize(static_cast<std::size_t>(FMaxLength));
  bool accept = true;
  if (OnAcceptText) OnAcceptText(this, NewText, accept);
  if (accept) SetText(NewText);
}

// Gives the item the text "0" from the start, so the text matches FValue before the first
// SetValue.
TTBXSpinEditItem::TTBXSpinEditItem(TComponent* AOwner) : TSpTBXEditItem(AOwner) { SetText(ValueText(FValue)); }

Integer TTBXSpinEditItem::ButtonType() const { return FShowButtons ? 2 : 0; }

WideString TTBXSpinEditItem::ValueText(double Value) const {
  // Halves round away from zero: 2.5 gives "3" and -2.5 gives "-3".
  if (FValueType == evtInteger) return AnsiToWide(std::to_string(static_cast<long long>(std::llround(Value))));
  return AnsiToWide(FloatToStrF(Value, ffFixed, 15, FDecimal));
}

// The one way FValue changes. The number is stored before the text is set, so an OnChange handler
// already reads the new value; OnValueChange comes last. The comparison is made after rounding:
// 3.2 on an integer item holding 3 fires nothing.
void TTBXSpinEditItem::SetValue(double Value) {
  // A range of 0 to 0 means no range.
  if (FMaxValue > FMinValue || FMaxValue != 0 || FMinValue != 0) Value = std::clamp(Value, FMinValue, std::max(FMinValue, FMaxValue));
  if (FValueType == evtInteger) Value = static_cast<double>(std::llround(Value));
  const bool changed = Value != FValue;
  FValue = Value;
  SetText(ValueText(Value));
  if (changed && OnValueChange) OnValueChange(this, Value);
}

// Running the current value through SetValue again pulls it into the new range. With the maximum
// still 0, a minimum of 5 turns a value of 0 into 5, because the upper bound is raised to the
// minimum; std::clamp needs ordered bounds.
void TTBXSpinEditItem::SetMinValue(double Value) {
  FMinValue = Value;
  SetValue(FValue);
}

void TTBXSpinEditItem::SetMaxValue(double Value) {
  FMaxValue = Value;
  SetValue(FValue);
}

void TTBXSpinEditItem::SetValueType(TSEValueType Value) {
  FValueType = Value;
  SetValue(FValue);
}

// Only the text is formatted again; FValue keeps its full precision, so raising the digits later
// shows them again.
void TTBXSpinEditItem::SetDecimal(Integer Value) {
  FDecimal = std::clamp<Integer>(Value, 0, 10);
  SetText(ValueText(FValue));
}

void TTBXSpinEditItem::SetShowButtons(bool Value) {
  FShowButtons = Value;
  Changed();
}

// Whether the text is refused, is not a number or is accepted, FText ends up as the formatted
// FValue. Spaces around the number are tolerated, and an accepted number still passes the range
// check in SetValue.
void TTBXSpinEditItem::AcceptText(WideString NewText) {
  bool accept = true;
  if (OnAcceptText) OnAcceptText(this, NewText, accept);
  if (!accept) {
    SetText(ValueText(FValue));
    return;
  }
  Double v = 0;
  if (TryStrToFloat(UTF8Encode(Trim(NewText)), v))
    SetValue(v);
  else
    SetText(ValueText(FValue));
}

// ---- recently used lists ----------------------------------------------------

TTBMRUList::TTBMRUList(TComponent* AOwner) : TComponent(AOwner) {}
TTBMRUList::~TTBMRUList() { Destroying(); }

void TTBMRUList::Changed() {
  if (OnChange) OnChange(this);
}

// An entry already present is erased and put back in front with its new spelling. With four
// places, adding "c" to A, B, C, D gives c, A, B, D; adding E then gives E, c, A, B and drops D.
void TTBMRUList::Add(const WideString& Filename) {
  if (Filename.empty()) return;
  auto it = std::find_if(FItems.begin(), FItems.end(),
                         [&](const WideString& s) { return WideCompareText(s, Filename) == 0; });
  if (it != FItems.end()) FItems.erase(it);
  FItems.insert(FItems.begin(), Filename);
  if (static_cast<Integer>(FItems.size()) > FMaxItems) FItems.resize(static_cast<std::size_t>(FMaxItems));
  Changed();
}

void TTBMRUList::Remove(const WideString& Filename) {
  auto it = std::find_if(FItems.begin(), FItems.end(),
                         [&](const WideString& s) { return WideCompareText(s, Filename) == 0; });
  if (it == FItems.end()) return;
  FItems.erase(it);
  Changed();
}

void TTBMRUList::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

// At least one place remains, so Add can keep the entry it has just put first. OnChange fires only
// when entries are cut off.
void TTBMRUList::SetMaxItems(Integer Value) {
  FMaxItems = std::max<Integer>(1, Value);
  if (static_cast<Integer>(FItems.size()) > FMaxItems) {
    FItems.resize(static_cast<std::size_t>(FMaxItems));
    Changed();
  }
}

// An index outside the list throws from at().
WideString TTBMRUList::EntryCaption(Integer Index) const {
  WideString s = FItems.at(static_cast<std::size_t>(Index));
  if (FHidePathExtension) {
    const auto slash = s.find_last_of(u"/\\");
    if (slash != WideString::npos) s = s.substr(slash + 1);
    const auto dot = s.find_last_of(u'.');
    // Only the last extension goes: "/tmp/a.b.txt" becomes "a.b". A name whose only dot comes
    // first, such as ".profile", stays whole instead of becoming empty.
    if (dot != WideString::npos && dot > 0) s.resize(dot);
  }
  // A "&" of the text shows as itself.
  WideString out;
  for (WideChar c : s) {
    out += c;
    if (c == u'&') out += u'&';
  }
  return out;
}

void TTBMRUList::EntryClicked(Integer Index) {
  // An entry item can outlast the list entry it stood for, since the pool in TSpTBXMRUListItem
  // does not shrink; a click on it then does nothing.
  if (Index < 0 || Index >= Count()) return;
  // The handler may change the list (an opened entry moves first).
  const WideString entry = FItems[static_cast<std::size_t>(Index)];
  if (OnClick) OnClick(this, entry);
}

TSpTBXMRUListItem::TSpTBXMRUListItem(TComponent* AOwner) : TTBCustomItem(AOwner) {}

TSpTBXMRUListItem::~TSpTBXMRUListItem() {
  Destroying();
  if (FMRUList != nullptr) FMRUList->RemoveFreeNotification(this);
}

void TSpTBXMRUListItem::SetMRUList(TTBMRUList* Value) {
  if (FMRUList == Value) return;
  if (FMRUList != nullptr) FMRUList->RemoveFreeNotification(this);
  FMRUList = Value;
  if (Value != nullptr) Value->FreeNotification(this);
  Changed();
}

// The pushed pointers are borrowed: FEntries owns the items, and growing the vector moves the
// owners but not the items.
void TSpTBXMRUListItem::GetShownItems(std::vector<TTBCustomItem*>& Items) {
  if (FMRUList == nullptr || !Visible()) return;
  // Entries of an earlier showing may still be on a closing menu's screen;
  // reuse them and only grow the pool.
  while (static_cast<Integer>(FEntries.size()) < FMRUList->Count()) {
    auto item = std::make_unique<TSpTBXItem>(nullptr);
    // The position in the pool is bound once and equals the list index, so the click looks up
    // whatever entry stands there at that moment.
    const Integer index = static_cast<Integer>(FEntries.size());
    item->OnClick = [this, index](TObject*) {
      if (FMRUList != nullptr) FMRUList->EntryClicked(index);
    };
    FEntries.push_back(std::move(item));
  }
  for (Integer i = 0; i < FMRUList->Count(); ++i) {
    TSpTBXItem* e = FEntries[static_cast<std::size_t>(i)].get();
    // These items have no parent and no OnRootChange, so the setters here do not send the view a
    // change while it is collecting.
    e->SetCaption(FMRUList->EntryCaption(i));
    e->SetHint(FMRUList->Items()[static_cast<std::size_t>(i)]);
    e->SetEnabled(Enabled());
    Items.push_back(e);
  }
}

void TSpTBXMRUListItem::Notification(TComponent* AComponent, TOperation Operation) {
  TTBCustomItem::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FMRUList) FMRUList = nullptr;
}

// ---- texts --------------------------------------------------------------------

WideString ShortCutToText(TShortCut ShortCut) {
  // The low byte holds the key and the modifier flags lie above it. A key without a name here
  // gives an empty text, even when modifiers are set.
  const Word key = ShortCut & 0xFF;
  if (key == 0) return u"";
  WideString name;
  if (key >= 'A' && key <= 'Z') name = WideString(1, static_cast<WideChar>(key));
  else if (key >= '0' && key <= '9') name = WideString(1, static_cast<WideChar>(key));
  else if (key >= 0x70 && key <= 0x87) name = u"F" + AnsiToWide(std::to_string(key - 0x6F));
  else {
    switch (key) {
      case 0x08: name = u"BkSp"; break;
      case 0x09: name = u"Tab"; break;
      case 0x0D: name = u"Enter"; break;
      case 0x1B: name = u"Esc"; break;
      case 0x20: name = u"Space"; break;
      case 0x21: name = u"PgUp"; break;
      case 0x22: name = u"PgDn"; break;
      case 0x23: name = u"End"; break;
      case 0x24: name = u"Home"; break;
      case 0x25: name = u"Left"; break;
      case 0x26: name = u"Up"; break;
      case 0x27: name = u"Right"; break;
      case 0x28: name = u"Down"; break;
      case 0x2D: name = u"Ins"; break;
      case 0x2E: name = u"Del"; break;
      default: return u"";
    }
  }
  WideString text;
  // The order is fixed, so the same combination reads the same in every menu: "Ctrl+Shift+Alt+"
  // before the key.
  if ((ShortCut & scCtrl) != 0) text += u"Ctrl+";
  if ((ShortCut & scShift) != 0) text += u"Shift+";
  if ((ShortCut & scAlt) != 0) text += u"Alt+";
  return text + name;
}

// "Save && E&xit" becomes "Save & Exit". A doubled mark is consumed as a pair, so its second half
// is not taken for another mark, and a single one at the very end is dropped.
WideString StripHotkey(const WideString& Caption) {
  WideString out;
  for (std::size_t i = 0; i < Caption.size(); ++i) {
    if (Caption[i] == u'&') {
      if (i + 1 < Caption.size() && Caption[i + 1] == u'&') {
        out += u'&';
        ++i;
      }
      continue;
    }
    out += Caption[i];
  }
  return out;
}
