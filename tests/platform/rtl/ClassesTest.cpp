#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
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
  EXPECT_EQ(owner.FindComponent("BTNO"), nullptr);
  EXPECT_EQ(owner.FindComponent("btnOK2"), nullptr);
  EXPECT_EQ(owner.FindComponent("btnOK\xC3\xA9"), nullptr);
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

namespace {

// Set while a handler makes a component: its own insertion is not the one
// the hearers are asked about.
bool gMakingHearer = false;

// Hears of its owner's new components; the first time, it may free one of
// its siblings or make a new one in their owner.
class THearer : public TComponent {
  VX_CLASS(THearer, TComponent)
  template <class T>
  using MetaClassFor = TMetaClass;
  THearer(TComponent* AOwner, std::vector<int>* Heard, int Id) : TComponent(AOwner), FHeard(Heard), FId(Id) {}
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opInsert || gMakingHearer) return;
    FHeard->push_back(FId);
    if (OnHear) {
      auto hear = std::move(OnHear);
      OnHear = nullptr;
      hear();
    }
  }
  std::function<void()> OnHear;

private:
  std::vector<int>* FHeard;
  int FId;
};

}  // namespace

// The owner tells its components of a new one in their order, each that is
// still there when its turn comes; one freed by an earlier handler hears
// nothing, one made by a handler hears nothing of this insertion, and the
// rest all hear it, however the list moved, in short and long lists.
TEST(Component, AnOwnerTellsEachOfItsComponentsStillThereOfANewOne) {
  struct TCase {
    int Count, Actor, Freed;  // Freed -1: the actor makes a new component instead
  };
  const TCase cases[] = {{5, 1, 3}, {5, 3, 1}, {5, 0, 4}, {5, 4, 0}, {5, 2, 2}, {5, 2, -1},
                         {20, 2, 17}, {20, 17, 2}, {20, 10, -1}, {16, 15, 0}, {17, 0, 16}};
  for (const TCase& c : cases) {
    TComponent owner(nullptr);
    std::vector<int> heard;
    std::vector<THearer*> made;
    for (int i = 0; i < c.Count; ++i) made.push_back(new THearer(&owner, &heard, i));
    made[static_cast<size_t>(c.Actor)]->OnHear = [&] {
      if (c.Freed >= 0)
        delete made[static_cast<size_t>(c.Freed)];
      else {
        gMakingHearer = true;
        new THearer(&owner, &heard, 100);
        gMakingHearer = false;
      }
    };
    std::vector<int> expected;
    for (int i = 0; i < c.Count; ++i)
      if (!(c.Freed >= 0 && i == c.Freed && c.Freed > c.Actor)) expected.push_back(i);
    heard.clear();
    new TComponent(&owner);
    EXPECT_EQ(heard, expected) << c.Count << " components, " << c.Actor << " frees " << c.Freed;
    EXPECT_EQ(owner.ComponentCount(), c.Freed >= 0 ? c.Count : c.Count + 2) << c.Count << " components, " << c.Actor << " frees " << c.Freed;
  }
}

// An owner freed at the end of a thread, after the thread's other state
// (made before any long list was walked on the thread, so freed after what
// such a walk keeps), still tells its components of one it lets go.
TEST(Component, AnOwnerFreedAtTheEndOfItsThreadStillTellsItsComponents) {
  static std::vector<std::string> log;
  struct TLateOwner {
    std::unique_ptr<TComponent> Owner;
    TComponent* Leaving = nullptr;
    ~TLateOwner() {
      Owner->RemoveComponent(Leaving);
      delete Leaving;
    }
  };
  log.clear();
  std::thread([] {
    thread_local TLateOwner late;
    late.Owner = std::make_unique<TComponent>(nullptr);
    for (int i = 0; i < 20; ++i) new TProbe(late.Owner.get(), &log, "p" + std::to_string(i));
    late.Leaving = new TProbe(late.Owner.get(), &log, "last");
  }).join();
  int left = 0;
  for (const std::string& entry : log) left += entry.size() > 7 && entry.compare(entry.size() - 6, 6, " -last") == 0;
  EXPECT_EQ(left, 20);
}
