// A page manager for the cache tests that keeps its pages as images by
// number, with counts of the transfers and failures on demand.
#pragma once

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <vector>

#include "engine/foundations/ZDRException.h"
#include "engine/storage/page/Page.h"
#include "engine/storage/page/PageManager.h"

namespace cachetest {

constexpr Integer Size = 64;
constexpr Integer Header = 21;

// Pages kept as images by number, with counts of the transfers and failures
// on demand. Numbers come from a counter and are never reused, so that a
// reused number in a test can only come from the cache.
class TStorePageManager : public TZDRPageManager {
public:
  TStorePageManager() {
    PageSize = Size;
    HeaderSize = Header;
    PageDataSize = Size - Header;
  }

  Integer GetNewPageNo() override {
    if (FailAllocation) throw EZDRException(99003, "no room");
    Allocated.insert(Next);
    return Next++;
  }
  void InitNewPage(TZDRPage& Page) override { Page.AllocBuffer(); }
  void AddNewPage(TZDRPage& Page) override { Page.PageNo = GetNewPageNo(); }
  void FreePage(Integer PageNo) override {
    Allocated.erase(PageNo);
    FreedInStorage.push_back(PageNo);
  }
  void ReadPage(TZDRPage* Page) override {
    ++Reads;
    if (Page->PageNo == FailReadOf) throw EZDRException(99001, "read failed");
    const auto found = Images.find(Page->PageNo);
    if (found != Images.end()) std::copy(found->second.begin(), found->second.end(), Page->Buffer);
  }
  void WritePage(TZDRPage* Page) override {
    if (Page->PageNo == FailWriteOf) throw EZDRException(99002, "write failed");
    Written.push_back(Page->PageNo);
    Images[Page->PageNo].assign(Page->Buffer, Page->Buffer + Size);
  }

  // A stored page whose first data byte is Value.
  void Store(Integer PageNo, Byte Value) {
    Allocated.insert(PageNo);
    Next = std::max(Next, PageNo + 1);
    Images[PageNo].assign(Size, 0);
    Images[PageNo][Header] = Value;
  }
  Byte Stored(Integer PageNo) { return Images[PageNo][Header]; }

  std::map<Integer, std::vector<Byte>> Images;
  std::set<Integer> Allocated;
  std::vector<Integer> FreedInStorage;
  std::vector<Integer> Written;
  Integer Next = 0;
  std::atomic<Integer> Reads{0};  // readers on several threads count here
  Integer FailReadOf = -1;
  Integer FailWriteOf = -1;
  bool FailAllocation = false;
};

inline Byte& Data(TZDRPage* Page) { return Page->GetData()[0]; }

}  // namespace cachetest
