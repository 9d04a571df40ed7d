#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"

namespace {

// The names of the probes by address: a component being freed is no longer
// a probe when its owner hears of it, only the same address.
std::map<const TComponent*, std::string>& Names() {
  static std::map<const TComponent*, std::string> names;
  return names;
}

// Records what happens to it in a shared log.
class TProbe : public TComponent {
  VX_CLASS(TProbe, TComponent)
  template <class T>
  using MetaClassFor = TMetaClass;
  TProbe(TComponent* AOwner, std::vector<std::string>* Log, std::string Id)
      : TComponent(AOwner), FLog(Log), FId(std::move(Id)) {
    Names()[this] = FId;
  }
  ~TProbe() override {
    Destroying();
    FLog->push_back("free " + FId);
  }
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    auto it = Names().find(AComponent);
    FLog->push_back(FId + (Operation == opInsert ? " +" : " -") + (it != Names().end() ? it->second : "?"));
    if (Operation == opRemove && AComponent == Watched) Watched = nullptr;
  }
  void Loaded() override {
    TComponent::Loaded();
    FLog->push_back("loaded " + FId);
  }
  void StartLoading() { SetComponentStateItem(csLoading, true); }
  TComponent* Watched = nullptr;

private:
  std::vector<std::string>* FLog;
  std::string FId;
};

TEST(Component, AnOwnerFreesWhatItOwnsTheLastFirst) {
  std::vector<std::string> log;
  auto owner = std::make_unique<TProbe>(nullptr, &log, "owner");
  new TProbe(owner.get(), &log, "a");
  new TProbe(owner.get(), &log, "b");
  EXPECT_EQ(owner->ComponentCount(), 2);
  log.clear();
  owner.reset();
  // The owner frees its components without telling each of the others.
  const std::vector<std::string> expected{"free owner", "free b", "free a"};
  EXPECT_EQ(log, expected);
}

TEST(Component, FreeingAnOwnedComponentTakesItOutOfItsOwner) {
  std::vector<std::string> log;
  TProbe owner(nullptr, &log, "owner");
  auto* a = new TProbe(&owner, &log, "a");
  auto* b = new TProbe(&owner, &log, "b");
  log.clear();
  delete a;
  // The owner and the other owned components hear of it.
  const std::vector<std::string> expected{"free a", "owner -a", "b -a"};
  EXPECT_EQ(log, expected);
  ASSERT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(owner.Components(0), b);
  EXPECT_EQ(b->ComponentIndex(), 0);
  EXPECT_THROW(owner.Components(1), EListError);
}

TEST(Component, AReferencedComponentTellsItsClientsWhenItGoes) {
  std::vector<std::string> log;
  TProbe formA(nullptr, &log, "formA");
  TProbe formB(nullptr, &log, "formB");
  auto* menu = new TProbe(&formA, &log, "menu");
  auto* user = new TProbe(&formB, &log, "user");
  user->Watched = menu;
  menu->FreeNotification(user);
  delete menu;
  EXPECT_EQ(user->Watched, nullptr);
  // Once removed, a later free of the other side tells nobody.
  auto* other = new TProbe(&formA, &log, "other");
  other->FreeNotification(user);
  other->RemoveFreeNotification(user);
  user->Watched = other;
  delete other;
  EXPECT_EQ(user->Watched, other);
}

TEST(Component, NamesAreIdentifiersUniqueAmongTheOwnersComponents) {
  std::vector<std::string> log;
  TProbe owner(nullptr, &log, "owner");
  auto* a = new TProbe(&owner, &log, "a");
  auto* b = new TProbe(&owner, &log, "b");
  a->SetName("btnOK");
  EXPECT_EQ(owner.FindComponent("BTNOK"), a);
  EXPECT_THROW(b->SetName("BtnOk"), EComponentError);
  EXPECT_THROW(b->SetName("1st"), EComponentError);
  EXPECT_THROW(b->SetName("a b"), EComponentError);
  b->SetName("_second2");
  EXPECT_EQ(owner.FindComponent("_SECOND2"), b);
  EXPECT_EQ(owner.FindComponent(""), nullptr);
  b->SetName("");
  EXPECT_EQ(owner.FindComponent("_second2"), nullptr);
  EXPECT_FALSE(IsValidIdent(""));
  EXPECT_TRUE(IsValidIdent("x_9"));
}

TEST(Component, ComponentsMadeWhileTheOwnerLoadsGetLoadedBeforeIt) {
  std::vector<std::string> log;
  TProbe owner(nullptr, &log, "owner");
  owner.StartLoading();
  auto* a = new TProbe(&owner, &log, "a");
  auto* b = new TProbe(&owner, &log, "b");
  EXPECT_TRUE(a->ComponentState().Contains(csLoading));
  log.clear();
  owner.FinishLoading();
  const std::vector<std::string> expected{"loaded a", "loaded b", "loaded owner"};
  EXPECT_EQ(log, expected);
  EXPECT_FALSE(b->ComponentState().Contains(csLoading));
  EXPECT_FALSE(owner.ComponentState().Contains(csLoading));
  // A component made afterwards does not load.
  auto* c = new TProbe(&owner, &log, "c");
  EXPECT_FALSE(c->ComponentState().Contains(csLoading));
}

TEST(Component, InsertingIntoAnotherOwnerMovesTheComponent) {
  std::vector<std::string> log;
  TProbe first(nullptr, &log, "first");
  TProbe second(nullptr, &log, "second");
  auto* a = new TProbe(&first, &log, "a");
  second.InsertComponent(a);
  EXPECT_EQ(first.ComponentCount(), 0);
  EXPECT_EQ(a->Owner(), &second);
  auto* dup = new TProbe(&first, &log, "dup");
  a->SetName("Same");
  dup->SetName("Same");
  EXPECT_THROW(second.InsertComponent(dup), EComponentError);
  EXPECT_EQ(dup->Owner(), &first);
}

TEST(Component, ClassReferencesCreateComponentsWithAnOwner) {
  const auto* meta = TComponent::StaticClass();
  std::unique_ptr<TComponent> owner = meta->Create(nullptr);
  std::unique_ptr<TComponent> child = meta->Create(owner.get());
  EXPECT_EQ(child->Owner(), owner.get());
  TComponent* raw = child.release();
  EXPECT_EQ(owner->Components(0), raw);
  EXPECT_EQ(raw->ClassName(), "TComponent");
}

}  // namespace
