#include "platform/rtl/Classes.h"

#include <algorithm>
#include <deque>

#include "platform/rtl/Unicode.h"

namespace {
void EraseOne(std::vector<TComponent*>& list, TComponent* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

// The copies NotifyAll walks for long owner lists, one per level of nesting
// on each thread (the elements of a deque stay in place as it grows). The
// flag, which needs no destructor, tells the components that static
// destructors free at exit, after the thread's own, that they are gone.
thread_local bool tLongCopiesGone = false;
struct TLongCopies {
  std::deque<std::vector<TComponent*>> Lists;
  std::size_t Depth = 0;
  ~TLongCopies() { tLongCopiesGone = true; }
};
thread_local TLongCopies tLongCopies;
}  // namespace

bool IsValidIdent(const AnsiString& Name) {
  if (Name.empty()) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(Name[0])) return false;
  for (char c : Name)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner != nullptr) {
    if (AOwner->FComponentState.Contains(csLoading)) FComponentState.Include(csLoading);
    AOwner->InsertComponent(this);
  }
}

TComponent::~TComponent() {
  Destroying();
  // Everyone who asked to hear about this component hears it once.
  while (!FFreeNotifies.empty()) {
    TComponent* client = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    EraseOne(client->FFreeNotifies, this);
    client->Notification(this, opRemove);
  }
  DestroyComponents();
  if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(Integer Index) const {
  if (Index < 0 || Index >= ComponentCount())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FComponents[static_cast<std::size_t>(Index)];
}

Integer TComponent::ComponentIndex() const {
  if (FOwner == nullptr) return -1;
  auto& list = FOwner->FComponents;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<Integer>(it - list.begin());
}

void TComponent::SetName(const AnsiString& NewName) {
  if (FName == NewName) return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError("'" + NewName + "' is not a valid component name");
  if (FOwner != nullptr && !NewName.empty()) {
    TComponent* other = FOwner->FindComponent(NewName);
    if (other != nullptr && other != this)
      throw EComponentError("A component named " + NewName + " already exists");
  }
  FName = NewName;
}

TComponent* TComponent::FindComponent(const AnsiString& AName) const {
  if (AName.empty()) return nullptr;
  // Every name was let in by SetName, so it is an identifier: printable
  // ASCII. Against a printable ASCII name a name of another length never
  // matches, which spares the comparison for nearly every component of a
  // window (each of its hundreds of parts looks its name up at creation).
  const bool asciiName =
      std::all_of(AName.begin(), AName.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
  const std::size_t size = AName.size();
  for (TComponent* c : FComponents) {
    if (asciiName && c->FName.size() != size) continue;
    if (AnsiSameText(c->FName, AName)) return c;
  }
  return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (AComponent == nullptr) return;
  if (!AComponent->FName.empty()) {
    TComponent* other = FindComponent(AComponent->FName);
    if (other != nullptr && other != AComponent)
      throw EComponentError("A component named " + AComponent->FName + " already exists");
  }
  if (AComponent->FOwner != nullptr) AComponent->FOwner->RemoveComponent(AComponent);
  Insert(AComponent);
  NotifyAll(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent->FOwner != this) return;
  NotifyAll(AComponent, opRemove);
  Remove(AComponent);
}

void TComponent::InsertComponentUnheard(TComponent* AComponent) {
  if (AComponent == nullptr) return;
  if (!AComponent->FName.empty() || AComponent->FOwner != nullptr) {
    InsertComponent(AComponent);
    return;
  }
  Insert(AComponent);
}

void TComponent::RemoveComponentUnheard(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent->FOwner != this) return;
  Remove(AComponent);
}

void TComponent::Insert(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
  // A component is listed once; fields of a dataset leave last first.
  if (!FComponents.empty() && FComponents.back() == AComponent)
    FComponents.pop_back();
  else
    EraseOne(FComponents, AComponent);
  AComponent->FOwner = nullptr;
}

void TComponent::NotifyAll(TComponent* AComponent, TOperation Operation) {
  Notification(AComponent, Operation);
  // A handler may free components; walk a copy and skip the ones gone. A
  // dataset's fields come and go through here at every open and close: a
  // short list is copied onto the stack, and a component still at its place
  // in the list needs no search for it.
  // A longer list (a window's hundreds of parts, at each part it gains) is
  // copied into a buffer kept for the thread (see TLongCopies) instead of a
  // fresh allocation each time.
  constexpr std::size_t kShortList = 16;
  TComponent* shortCopy[kShortList];
  const std::size_t count = FComponents.size();
  TComponent* const* owned = shortCopy;
  struct TDepthGuard {
    std::size_t* Depth = nullptr;
    ~TDepthGuard() {
      if (Depth != nullptr) --*Depth;
    }
  } nested;
  std::vector<TComponent*> lateCopy;
  if (count <= kShortList) {
    std::copy(FComponents.begin(), FComponents.end(), shortCopy);
  } else if (tLongCopiesGone) {
    // Components freed by static destructors, after the thread's buffers.
    lateCopy = FComponents;
    owned = lateCopy.data();
  } else {
    TLongCopies& copies = tLongCopies;
    if (copies.Lists.size() <= copies.Depth) copies.Lists.emplace_back();
    std::vector<TComponent*>& copy = copies.Lists[copies.Depth];
    ++copies.Depth;
    nested.Depth = &copies.Depth;
    copy.assign(FComponents.begin(), FComponents.end());
    owned = copy.data();
  }
  for (std::size_t i = 0; i < count; ++i) {
    TComponent* c = owned[i];
    if (c == AComponent) continue;
    const bool present = (i < FComponents.size() && FComponents[i] == c) ||
                         std::find(FComponents.begin(), FComponents.end(), c) != FComponents.end();
    if (present) c->Notification(AComponent, Operation);
  }
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* c = FComponents.back();
    Remove(c);
    delete c;
  }
}

void TComponent::Destroying() { FComponentState.Include(csDestroying); }

void TComponent::FreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(AComponent);
    AComponent->FFreeNotifies.push_back(this);
  }
  FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr) return;
  EraseOne(FFreeNotifies, AComponent);
  EraseOne(AComponent->FFreeNotifies, this);
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::FinishLoading() {
  std::vector<TComponent*> owned = FComponents;
  for (TComponent* c : owned)
    if (std::find(FComponents.begin(), FComponents.end(), c) != FComponents.end() &&
        c->FComponentState.Contains(csLoading))
      c->FinishLoading();
  if (FComponentState.Contains(csLoading)) Loaded();
}

void TComponent::SetComponentStateItem(TComponentStateItem Item, bool On) {
  if (On)
    FComponentState.Include(Item);
  else
    FComponentState.Exclude(Item);
}
