/*
 * Keeps a tree of menu items and runs the one chosen from a pop-up or by shortcut. The tree holds
 * only data: for each pop-up Fill builds a temporary QMenu from it and records which QAction
 * stands for which item. Pop-up and shortcut both end in Click, which calls OnClick or else the
 * action. An item with an action receives copies of the action's properties through ActionChanged.
 */
#include "platform/vcl/Menus.h"

#include <QMenu>
#include <QPixmap>

#include <algorithm>

#include "platform/vcl/ImgList.h"
#include "platform/vcl/MenuGrab.h"
#include "platform/vcl/Private.h"
#include "platform/vcl/TestSupport.h"

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

// The sub-items are taken out of FItems and their FParent is cleared before deletion, so their
// destructors do not call Remove on the item being destroyed.
TMenuItem::~TMenuItem() {
  Destroying();
  if (FAction != nullptr) FAction->UnregisterClient(this);
  if (FParent != nullptr) FParent->Remove(this);
  std::vector<TMenuItem*> items = FItems;
  FItems.clear();
  for (TMenuItem* i : items) {
    i->FParent = nullptr;
    // Sub-items owned by a component elsewhere stay with that owner.
    if (i->Owner() == nullptr || i->Owner() == this) delete i;
  }
}

void TMenuItem::SetChecked(bool Value) {
  FChecked = Value;
  // Siblings are cleared directly in FChecked and only within the same GroupIndex; unchecking an
  // item leaves the rest as they are.
  if (Value && FRadioItem && FParent != nullptr)
    for (TMenuItem* i : FParent->FItems)
      if (i != this && i->FRadioItem && i->FGroupIndex == FGroupIndex) i->FChecked = false;
}

void TMenuItem::SetAction(TBasicAction* Value) {
  if (FAction == Value) return;
  if (FAction != nullptr) FAction->UnregisterClient(this);
  FAction = Value;
  if (Value != nullptr) {
    Value->RegisterClient(this, [this] { ActionChanged(); });
    ActionChanged();
  }
}

void TMenuItem::ActionChanged() {
  auto* a = dynamic_cast<TCustomAction*>(FAction);
  if (a == nullptr) return;
  // An empty action caption keeps the item's own, while the other properties are overwritten on
  // every call.
  if (!a->Caption().empty()) FCaption = a->Caption();
  FEnabled = a->Enabled();
  FVisible = a->Visible();
  FChecked = a->Checked();
  FImageIndex = a->ImageIndex();
  FHint = a->Hint();
  FShortCut = a->ShortCut();
}

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

void TMenuItem::Insert(Integer Index, TMenuItem* Item) {
  if (Item == nullptr) return;
  if (Item->FParent != nullptr) throw EInvalidOperation("Menu inserted twice");
  Index = std::clamp<Integer>(Index, 0, Count());
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
}

// Detaches the item without freeing it; the destructor relies on this through Remove.
void TMenuItem::Delete(Integer Index) {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  TMenuItem* i = FItems[static_cast<std::size_t>(Index)];
  FItems.erase(FItems.begin() + Index);
  i->FParent = nullptr;
}

void TMenuItem::Remove(TMenuItem* Item) {
  const Integer i = IndexOf(Item);
  if (i >= 0) Delete(i);
}

// Frees the items whoever owns them, unlike the destructor. Each leaves FItems and loses its
// FParent first, so that its own destructor does not search this list.
void TMenuItem::Clear() {
  while (!FItems.empty()) {
    TMenuItem* i = FItems.back();
    FItems.pop_back();
    i->FParent = nullptr;
    delete i;
  }
}

Integer TMenuItem::IndexOf(const TMenuItem* Item) const {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : static_cast<Integer>(it - FItems.begin());
}

void TMenuItem::Click() {
  if (!FEnabled) return;
  // With an action the check state is the action's, copied by ActionChanged, so it is not flipped
  // here.
  if (FAutoCheck && FAction == nullptr) SetChecked(!FChecked);
  if (OnClick) {
    OnClick(this);
  } else if (FAction != nullptr) {
    FAction->Execute();
  }
}

void TMenuItem::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FAction) FAction = nullptr;
}

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(std::make_unique<TMenuItem>(nullptr)) {}
TMenu::~TMenu() { Destroying(); }

void TMenu::SetImages(TCustomImageList* Value) {
  if (FImages != nullptr) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImages) FImages = nullptr;
}

namespace {

TMenuItem* FindShortCutItem(TMenuItem* Parent, TShortCut Key) {
  for (Integer i = 0; i < Parent->Count(); ++i) {
    TMenuItem* item = Parent->Items(i);
    if (item->ShortCut() == Key && !item->IsLine()) return item;
    if (TMenuItem* sub = FindShortCutItem(item, Key)) return sub;
  }
  return nullptr;
}

}  // namespace

bool TMenu::IsShortCut(TShortCut Key) {
  // 0 is the shortcut of items that have none, so a search for it would find the first such item.
  if (Key == 0) return false;
  // Only the first match counts, depth first; when it is disabled or hidden, no later item with
  // the same key is tried.
  TMenuItem* item = FindShortCutItem(Items(), Key);
  if (item == nullptr) return false;
  // The item's action decides whether it may run now.
  if (item->Action() != nullptr) item->Action()->Update();
  if (!item->Enabled() || !item->Visible()) return false;
  item->Click();
  return true;
}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}
TPopupMenu::~TPopupMenu() { Destroying(); }

namespace {

// Only items without sub-items enter Map, so a submenu's own entry cannot be the chosen one. A
// hidden item is skipped along with everything below it.
void Fill(QMenu* Menu, TMenuItem* Parent, TCustomImageList* Images, std::vector<std::pair<QAction*, TMenuItem*>>& Map) {
  for (Integer i = 0; i < Parent->Count(); ++i) {
    TMenuItem* item = Parent->Items(i);
    if (!item->Visible()) continue;
    if (item->IsLine()) {
      Menu->addSeparator();
      continue;
    }
    QString text = vcl::ToQString(item->Caption());
    if (item->Count() > 0) {
      QMenu* sub = Menu->addMenu(text);
      sub->setEnabled(item->Enabled());
      Fill(sub, item, Images, Map);
      continue;
    }
    QAction* a = Menu->addAction(text);
    a->setEnabled(item->Enabled());
    a->setCheckable(item->Checked() || item->AutoCheck() || item->RadioItem());
    a->setChecked(item->Checked());
    if (item->Default()) {
      QFont f = a->font();
      f.setBold(true);
      a->setFont(f);
    }
    if (Images != nullptr && item->ImageIndex() >= 0) a->setIcon(vcl::ImageListIcon(Images, item->ImageIndex()));
    Map.emplace_back(a, item);
  }
}

}  // namespace

bool VclTest::GrabPopupMenuPng(TPopupMenu* Menu, const AnsiString& FileName) {
  if (Menu == nullptr) return false;
  vcl::EnsureApplication();
  QMenu menu;
  std::vector<std::pair<QAction*, TMenuItem*>> map;
  Fill(&menu, Menu->Items(), Menu->Images(), map);
  menu.ensurePolished();
  menu.adjustSize();
  return menu.grab().save(QString::fromUtf8(FileName.c_str()), "PNG");
}

void TPopupMenu::Popup(Integer X, Integer Y) {
  FPopupPoint = {X, Y};
  // Runs before Fill, so the handler can still change the items to be shown.
  if (OnPopup) OnPopup(this);
  TMenuItem* chosen = nullptr;
  if (VclTest::Active()) {
    chosen = VclTest::AnswerPopup(this);
  } else {
    vcl::EnsureApplication();
    QMenu menu;
    std::vector<std::pair<QAction*, TMenuItem*>> map;
    Fill(&menu, Items(), Images(), map);
    // Returns once the menu has closed, with null when nothing was picked; map holds no null
    // action, so chosen then stays null.
    QAction* picked = menu.exec(QPoint(X, Y));
    for (auto& [a, item] : map)
      if (a == picked) chosen = item;
  }
  // The QMenu is already destroyed here, so the item's handler does not run inside its loop.
  if (chosen != nullptr && chosen->Enabled()) chosen->Click();
}
