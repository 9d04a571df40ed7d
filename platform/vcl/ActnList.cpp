/*
 * Runs user commands and tells the components bound to them when a property changes. A key passes
 * from IsShortCut through FindShortCut and HandleShortCut to Execute, which updates the action,
 * then offers it to the list's handler before its own. Setters that tell clients do so through
 * Change, and only for a real change. An action and its list point at each other, so AddAction and
 * RemoveAction set both sides, and either destructor clears the link.
 */
#include "platform/vcl/ActnList.h"

#include <algorithm>

#include "platform/vcl/Controls.h"

TBasicAction::TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}

TBasicAction::~TBasicAction() {
  Destroying();
  // Clients forget the action (their Notification drops the reference).
  std::vector<Client> clients = FClients;
  // Emptied before the calls, so a client that unregisters while being notified does not alter the
  // vector being walked.
  FClients.clear();
  for (const Client& c : clients) c.Component->Notification(this, opRemove);
}

bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

void TBasicAction::RegisterClient(TComponent* Client, std::function<void()> Changed) {
  // Registering a component again replaces its earlier callback, so it is called once per change.
  UnregisterClient(Client);
  FClients.push_back({Client, std::move(Changed)});
}

void TBasicAction::UnregisterClient(TComponent* Client) {
  FClients.erase(std::remove_if(FClients.begin(), FClients.end(),
                                [&](const struct Client& c) { return c.Component == Client; }),
                 FClients.end());
}

void TBasicAction::Change() {
  // A callback may register or unregister clients, so the walk uses a copy and skips those no
  // longer in FClients.
  std::vector<Client> clients = FClients;
  for (const Client& c : clients)
    if (std::any_of(FClients.begin(), FClients.end(), [&](const Client& x) { return x.Component == c.Component; }))
      c.Changed();
}

TCustomAction::TCustomAction(TComponent* AOwner) : TBasicAction(AOwner) {}

TCustomAction::~TCustomAction() {
  if (FActionList != nullptr) FActionList->RemoveAction(this);
}

bool TCustomAction::Update() {
  if (FActionList != nullptr && FActionList->OnUpdate) {
    bool handled = false;
    FActionList->OnUpdate(this, handled);
    if (handled) return true;
  }
  return TBasicAction::Update();
}

bool TCustomAction::HandleShortCut() { return Execute(); }

bool TCustomAction::Execute() {
  // Must come before the test below, as an update handler may enable, disable or hide the action.
  Update();
  if (!FEnabled || !FVisible) return false;
  // Toggled before the handlers run, so they see the new state; it stays toggled even when no
  // handler exists and the result is false.
  if (FAutoCheck) SetChecked(!FChecked);
  if (FActionList != nullptr && FActionList->OnExecute) {
    bool handled = false;
    FActionList->OnExecute(this, handled);
    if (handled) return true;
  }
  return TBasicAction::Execute();
}

void TCustomAction::SetCaption(const WideString& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  Change();
}
void TCustomAction::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  Change();
}
void TCustomAction::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  // Groups reach only across one action list, and an index of 0 or less means no group. The others
  // are unchecked and announced first, this action last.
  if (Value && FGroupIndex > 0 && FActionList != nullptr)
    for (TCustomAction* a : FActionList->FActions)
      if (a != this && a->FGroupIndex == FGroupIndex && a->FChecked) {
        a->FChecked = false;
        a->Change();
      }
  Change();
}
void TCustomAction::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Change();
}
void TCustomAction::SetHint(const WideString& Value) {
  if (FHint == Value) return;
  FHint = Value;
  Change();
}
void TCustomAction::SetImageIndex(Integer Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  Change();
}
void TCustomAction::SetShortCut(TShortCut Value) {
  if (FShortCut == Value) return;
  FShortCut = Value;
  Change();
}

void TCustomAction::SetActionList(TActionList* Value) {
  if (FActionList == Value) return;
  if (FActionList != nullptr) FActionList->RemoveAction(this);
  if (Value != nullptr) Value->AddAction(this);
}

void TCustomAction::Notification(TComponent* AComponent, TOperation Operation) {
  TBasicAction::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FActionList) FActionList = nullptr;
}

namespace {
std::vector<TActionList*>& Lists() {
  // Created on first use, so a list constructed during static initialization already finds it.
  static std::vector<TActionList*> lists;
  return lists;
}
}  // namespace

TActionList::TActionList(TComponent* AOwner) : TComponent(AOwner) { Lists().push_back(this); }

TActionList::~TActionList() {
  Destroying();
  Lists().erase(std::remove(Lists().begin(), Lists().end(), this), Lists().end());
  // The list does not own its actions; without this, an action destroyed later would call
  // RemoveAction on a dead list.
  for (TCustomAction* a : FActions) a->FActionList = nullptr;
  FActions.clear();
}

const std::vector<TActionList*>& TActionList::All() { return Lists(); }

void TActionList::SetImages(TCustomImageList* Value) { FImages = Value; }

void TActionList::AddAction(TCustomAction* Action) {
  FActions.push_back(Action);
  Action->FActionList = this;
}

void TActionList::RemoveAction(TCustomAction* Action) {
  FActions.erase(std::remove(FActions.begin(), FActions.end(), Action), FActions.end());
  Action->FActionList = nullptr;
}

void TActionList::UpdateActions() {
  // Update handlers may add or remove actions, hence the copy and the membership test before each
  // call.
  std::vector<TCustomAction*> actions = FActions;
  for (TCustomAction* a : actions)
    if (std::find(FActions.begin(), FActions.end(), a) != FActions.end()) a->Update();
}

TCustomAction* TActionList::FindShortCut(TShortCut Key) const {
  // 0 means no shortcut, so a Key of 0 finds nothing.
  for (TCustomAction* a : FActions)
    if (a->ShortCut() != 0 && a->ShortCut() == Key) return a;
  return nullptr;
}

bool TActionList::IsShortCut(TShortCut Key) {
  if (Key == 0) return false;
  TCustomAction* a = FindShortCut(Key);
  // Only the first match is tried: if it is disabled the result is false, even when a later action
  // has the same shortcut.
  return a != nullptr && a->HandleShortCut();
}

TShortCut ShortCutOfKey(Word Key, bool Shift, bool Ctrl, bool Alt) {
  TShortCut modifiers = 0;
  if (Shift) modifiers |= scShift;
  if (Ctrl) modifiers |= scCtrl;
  if (Alt) modifiers |= scAlt;
  // Key 0x53 with Ctrl held gives 0x53 | 0x4000 = 0x4053.
  return ShortCut(Key, modifiers);
}

void TActionList::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Compares plain addresses, which matches only while the TComponent part lies at the start of
  // the image list object.
  if (Operation == opRemove && reinterpret_cast<void*>(AComponent) == reinterpret_cast<void*>(FImages))
    FImages = nullptr;
}
