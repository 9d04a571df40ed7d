// Components: objects with an owner that frees them, a name unique among the
// owner's components, a tag, and notifications when a component they refer to
// goes away. The dataset framework and the window layer build on this.
//
// Owned components are created with `new T(Owner)` and freed by their owner
// (or earlier by `delete`, which takes them out of the owner's list first).
// A component without owner belongs to whoever created it (a unique_ptr).
#pragma once

#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Persistent.h"
#include "platform/rtl/Sets.h"

enum TOperation { opInsert, opRemove };

enum TComponentStateItem {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance
};
using TComponentState = TSet<TComponentStateItem>;

VX_DECLARE_EXCEPTION(EComponentError, Exception);

class TComponent : public TPersistent {
  VX_CLASS(TComponent, TPersistent)
  template <class T>
  using MetaClassFor = TClassOf<TComponent, TComponent*>::Impl<T>;

  // A component created while its owner is loading is loading too, and gets
  // its Loaded call when the owner finishes (see FinishLoading).
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  TComponent* Owner() const noexcept { return FOwner; }
  Integer ComponentCount() const noexcept { return static_cast<Integer>(FComponents.size()); }
  TComponent* Components(Integer Index) const;
  // Position in the owner's list; -1 without owner.
  Integer ComponentIndex() const;

  const AnsiString& Name() const noexcept { return FName; }
  // Raises EComponentError for an invalid identifier or a name another
  // component of the same owner already has (compared without case).
  virtual void SetName(const AnsiString& NewName);
  NativeInt Tag() const noexcept { return FTag; }
  void SetTag(NativeInt Value) noexcept { FTag = Value; }

  TComponentState ComponentState() const noexcept { return FComponentState; }

  // The owned component of that name (without case), or nullptr.
  TComponent* FindComponent(const AnsiString& AName) const;
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  // The same without telling anyone, for an owner that knows nobody would
  // hear: its own Notification does nothing and it owns nothing else that
  // listens. A named component, or one that has an owner, is inserted as by
  // InsertComponent.
  void InsertComponentUnheard(TComponent* AComponent);
  void RemoveComponentUnheard(TComponent* AComponent);
  // Frees every owned component, the last first.
  void DestroyComponents();
  // Marks the component as going away; the window layer's destructors call it
  // first so that handlers see csDestroying while the parts still exist.
  void Destroying();

  // AComponent (not owned by this one) tells this one when it is freed.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);
  // Whether any component asked this one to tell it when it is freed, or
  // this one asked another.
  bool HasFreeNotifications() const noexcept { return !FFreeNotifies.empty(); }

  // Calls Loaded on every owned component still loading, then on itself.
  void FinishLoading();

  // Called when AComponent is inserted into or removed from this owner, and
  // when a component this one asked FreeNotification of is freed.
  virtual void Notification(TComponent* AComponent, TOperation Operation);

protected:
  // The end of loading: clears csLoading.
  virtual void Loaded();
  void SetComponentStateItem(TComponentStateItem Item, bool On);
  // Tells every owned component (then every free-notification client).
  void NotifyAll(TComponent* AComponent, TOperation Operation);

private:
  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  AnsiString FName;
  NativeInt FTag = 0;
  TComponentState FComponentState;
};

// Whether Name is a Pascal identifier: a letter or "_" first, then letters,
// digits and "_".
bool IsValidIdent(const AnsiString& Name);
