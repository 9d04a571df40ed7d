// What the B-tree tests share: a page provider that keeps index pages in
// plain byte images and watches how the controllers use them (every pin
// released, every page marked modified before its bytes change, freed pages
// included, no freed or unknown page touched), and a small tree driver that
// runs the controllers from a root the way the index does.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/btree/BTreeKeys.h"
#include "engine/storage/btree/BTreePages.h"
#include "engine/storage/btree/KeyPath.h"
#include "engine/storage/page/Page.h"
#include "engine/storage/page/PageManager.h"

// Only the page geometry is used; the provider keeps the pages itself.
class TestPageManager : public TZDRPageManager {
public:
  explicit TestPageManager(Word Size) { PageSize = Size; }
  void AddNewPage(TZDRPage&) override {}
  void FreePage(Integer) override {}
  void ReadPage(TZDRPage*) override {}
  void WritePage(TZDRPage*) override {}
};

class TestPageProvider : public TZDRBTreePageProvider {
public:
  explicit TestPageProvider(Word PageSize) : FManager(PageSize), PageSize(PageSize) {}

  TZDRPage* GetPage(Integer, Integer PageNo) override {
    if (!Images.count(PageNo)) {
      Faults.push_back("pinned page " + std::to_string(PageNo) + " that is not allocated");
      throw EZDRException(99001, "Test provider: page not allocated");
    }
    auto it = FPins.find(PageNo);
    if (it != FPins.end()) {
      ++it->second.Count;
      return it->second.Page.get();
    }
    TPin& pin = FPins[PageNo];
    pin.Page = std::make_unique<TZDRPage>(&FManager, nullptr);
    pin.Page->AllocBuffer();
    pin.Page->PageNo = PageNo;
    pin.Page->StateType = TZDRPage::IndexPageStateType;
    std::memcpy(pin.Page->Buffer, Images[PageNo].data(), PageSize);
    pin.Snapshot = Images[PageNo];
    pin.Count = 1;
    ++PinCalls;
    return pin.Page.get();
  }

  TZDRPage* AllocPage(Integer SessionID) override {
    Integer no = 0;
    while (Images.count(no)) ++no;  // lowest free number, as the page managers do
    Images[no] = std::vector<Byte>(PageSize, 0);
    TZDRPage* page = GetPage(SessionID, no);
    FPins[no].Marked = true;  // a new page is held as modified
    return page;
  }

  void ReleasePage(Integer, TZDRPage* Page) override {
    auto it = FPins.find(Page->PageNo);
    if (it == FPins.end() || it->second.Page.get() != Page) {
      Faults.push_back("released a page that is not pinned");
      return;
    }
    TPin& pin = it->second;
    if (--pin.Count > 0) return;
    if (!pin.Freed) {
      std::vector<Byte>& image = Images[Page->PageNo];
      if (std::memcmp(image.data(), Page->Buffer, PageSize) != 0 && !pin.Marked)
        Faults.push_back("page " + std::to_string(Page->PageNo) + " changed without being marked modified");
      std::memcpy(image.data(), Page->Buffer, PageSize);
      if (pin.Marked) Modified.insert(Page->PageNo);
    }
    FPins.erase(it);
  }

  void FreePage(Integer, Integer PageNo) override {
    if (!Images.erase(PageNo)) {
      Faults.push_back("freed page " + std::to_string(PageNo) + " that is not allocated");
      return;
    }
    ++FreeCalls;
    auto it = FPins.find(PageNo);
    if (it == FPins.end()) return;
    // A cache shares the image of a page that is not marked with every
    // reader, and keeps it when the modification is cancelled.
    if (ChangedUnmarked(it->second))
      Faults.push_back("page " + std::to_string(PageNo) + " changed and freed without being marked modified");
    it->second.Freed = true;
  }

  void MarkPageModified(Integer, TZDRPage* Page) override {
    auto it = FPins.find(Page->PageNo);
    if (it == FPins.end()) {
      Faults.push_back("marked page " + std::to_string(Page->PageNo) + " that is not pinned");
      return;
    }
    if (ChangedUnmarked(it->second))
      Faults.push_back("page " + std::to_string(Page->PageNo) + " changed before being marked modified");
    it->second.Marked = true;
  }

  Integer PinnedCount() const { return static_cast<Integer>(FPins.size()); }

  std::map<Integer, std::vector<Byte>> Images;
  std::vector<std::string> Faults;
  std::set<Integer> Modified;
  Integer PinCalls = 0;
  Integer FreeCalls = 0;

private:
  struct TPin {
    std::unique_ptr<TZDRPage> Page;
    std::vector<Byte> Snapshot;
    Integer Count = 0;
    bool Marked = false;
    bool Freed = false;
  };
  bool ChangedUnmarked(const TPin& Pin) const {
    return !Pin.Marked && std::memcmp(Pin.Snapshot.data(), Pin.Page->Buffer, PageSize) != 0;
  }
  TestPageManager FManager;
  Word PageSize;
  std::map<Integer, TPin> FPins;
};

// Little-endian record ids of leaf entries: PageNo Int32, PageItemNo UInt16.
inline std::vector<Byte> RecordRef(Integer PageNo, Word ItemNo) {
  std::vector<Byte> r(6);
  WriteIndexInt32(r.data(), PageNo);
  r[4] = static_cast<Byte>(ItemNo);
  r[5] = static_cast<Byte>(ItemNo >> 8);
  return r;
}

// Runs the controllers from the root as the index does: the root made once,
// every operation on a fresh key path, every page released.
class TestTree {
public:
  TestTree(TZDRBTreeKeyRef& KeyRef, Word PageSize)
      : KeyRef(KeyRef), Provider(PageSize), Access(Provider, KeyRef) {
    TZDRBTreePagePtr root = Access.NewPage(Session);
    root->InitRoot();
    RootPageNo = root->GetPageNo();
    Access.ReleasePage(root);
  }

  void Insert(const Byte* Key, const std::vector<Byte>& Ref) {
    TZDRKeyPath path;
    TZDRBTreePagePtr root = Access.GetPage(Session, RootPageNo);
    root->Insert(Session, Key, path, Ref.data());
    Access.ReleasePage(root);
  }
  bool Delete(const Byte* Key, const std::vector<Byte>& Ref) {
    TZDRKeyPath path;
    TZDRBTreePagePtr root = Access.GetPage(Session, RootPageNo);
    const bool done = root->Delete(Session, Key, path, Ref.data());
    Access.ReleasePage(root);
    return done;
  }
  bool FindEntry(const Byte* Key, const std::vector<Byte>& Ref, TZDRKeyPath& Path) {
    Path.Reset();
    TZDRBTreePagePtr root = Access.GetPage(Session, RootPageNo);
    const bool found = root->FindEntry(Session, Key, Path, Ref.data());
    Access.ReleasePage(root);
    return found;
  }
  bool Find(bool Forward, Integer Kind, const Byte* Key, TZDRKeyPath& Path) {
    Path.Reset();
    TZDRBTreePagePtr root = Access.GetPage(Session, RootPageNo);
    const bool found = root->Find(Session, Forward, Path, Kind, Key);
    Access.ReleasePage(root);
    return found;
  }
  bool FindFirst(TZDRKeyPath& Path) {
    Path.Reset();
    TZDRBTreePagePtr root = Access.GetPage(Session, RootPageNo);
    const bool found = root->FindFirst(Session, Path);
    Access.ReleasePage(root);
    return found;
  }
  bool FindLast(TZDRKeyPath& Path) {
    Path.Reset();
    TZDRBTreePagePtr root = Access.GetPage(Session, RootPageNo);
    const bool found = root->FindLast(Session, Path);
    Access.ReleasePage(root);
    return found;
  }
  void CheckIntegrity() {
    TZDRKeyPath path;
    TZDRBTreePagePtr root = Access.GetPage(Session, RootPageNo);
    root->CheckIntegrity(Session, path);
    Access.ReleasePage(root);
  }
  void FreeSubtree(Integer KeepPageNo) {
    TZDRBTreePagePtr root = Access.GetPage(Session, RootPageNo);
    root->FreeSubtree(Session, KeepPageNo);
    Access.ReleasePage(root);
  }

  // The key and reference of the leaf entry a path ends at.
  std::vector<Byte> KeyAtPath(const TZDRKeyPath& Path) {
    const TZDRKeyPathItem& item = Path.Items[static_cast<size_t>(Path.Count - 1)];
    TZDRBTreePagePtr leaf = Access.GetPage(Session, item.PageNo);
    std::vector<Byte> key(leaf->KeyAt(item.EntryNo), leaf->KeyAt(item.EntryNo) + KeyRef.KeySize);
    Access.ReleasePage(leaf);
    return key;
  }
  std::vector<Byte> RefAtPath(const TZDRKeyPath& Path) {
    const TZDRKeyPathItem& item = Path.Items[static_cast<size_t>(Path.Count - 1)];
    TZDRBTreePagePtr leaf = Access.GetPage(Session, item.PageNo);
    std::vector<Byte> ref(leaf->RefAt(item.EntryNo), leaf->RefAt(item.EntryNo) + 6);
    Access.ReleasePage(leaf);
    return ref;
  }

  // Page fields read straight from the stored image.
  Integer ImageWord(Integer PageNo, Integer Offset) {
    const std::vector<Byte>& p = Provider.Images.at(PageNo);
    return p[static_cast<size_t>(Offset)] | (p[static_cast<size_t>(Offset) + 1] << 8);
  }
  Integer ImageInt32(Integer PageNo, Integer Offset) {
    return ReadIndexInt32(Provider.Images.at(PageNo).data() + Offset);
  }

  static constexpr Integer Session = 7;
  TZDRBTreeKeyRef& KeyRef;
  TestPageProvider Provider;
  TZDRBTreePageAccess Access;
  Integer RootPageNo = -1;
};
