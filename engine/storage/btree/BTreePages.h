// Index pages: their byte layout, the page object that reads and writes it,
// and the access through which the controllers pin, allocate, free and mark
// pages.
//
// An index page uses its buffer from byte 0 (no general page header):
//   0 IsRoot, 1 IsLeaf, 2 PrevPageNo Int32, 6 NextPageNo Int32, 10 RootMark,
//   11 HasExtraRef, 12 KeySize UInt16, 14 EntryCount UInt16,
//   16 ExtraHeaderSize UInt16, then the entries from 18 + ExtraHeaderSize.
// An entry is the key and the reference: the 6-byte record id on a leaf, the
// Int32 child page number on a node, 6 bytes more when HasExtraRef is 1.
#pragma once

#include <memory>

#include "engine/foundations/ByteCodec.h"
#include "engine/storage/btree/BTreeKeys.h"
#include "engine/storage/btree/LeafController.h"
#include "engine/storage/btree/NodeController.h"
#include "engine/storage/page/Page.h"
#include "platform/rtl/Types.h"

class TZDRBTreeKeyRef;
class TZDRKeyPath;
class TZDRBTreePage;
struct TZDRChangedBytes;

// What the index needs of the storage its pages live in (the table's page
// cache, or a test's stand-in). Pages come pinned and go back through
// ReleasePage; a page from AllocPage is already held as modified.
class TZDRBTreePageProvider {
public:
  virtual ~TZDRBTreePageProvider() = default;
  virtual TZDRPage* GetPage(Integer SessionID, Integer PageNo) = 0;
  virtual TZDRPage* AllocPage(Integer SessionID) = 0;
  virtual void ReleasePage(Integer SessionID, TZDRPage* Page) = 0;
  virtual void FreePage(Integer SessionID, Integer PageNo) = 0;
  virtual void MarkPageModified(Integer SessionID, TZDRPage* Page) = 0;
  // The same for a change that writes only Changed's bytes of the page;
  // storage that keeps no savepoint images marks the page as a whole.
  virtual void MarkPageBytesModified(Integer SessionID, TZDRPage* Page, const TZDRChangedBytes& Changed) {
    (void)Changed;
    MarkPageModified(SessionID, Page);
  }
};

using TZDRBTreePagePtr = std::unique_ptr<TZDRBTreePage>;

// The pages of one index, wrapped for the controllers.
class TZDRBTreePageAccess {
public:
  TZDRBTreePageAccess(TZDRBTreePageProvider& Provider, const TZDRBTreeKeyRef& KeyRef)
      : Provider(Provider), KeyRef(KeyRef) {}

  // The page pinned and checked: a page whose header does not fit the key
  // layout and the page size raises 20035 (and is released again).
  TZDRBTreePagePtr GetPage(Integer SessionID, Integer PageNo);
  TZDRBTreePagePtr NewPage(Integer SessionID);
  // Unpins the page and frees the wrapper; Page is nullptr afterwards.
  void ReleasePage(TZDRBTreePagePtr& Page);
  void FreePage(Integer SessionID, Integer PageNo);
  void MarkModified(Integer SessionID, TZDRBTreePage& Page, const TZDRChangedBytes* Changed = nullptr);

  TZDRBTreePageProvider& Provider;
  const TZDRBTreeKeyRef& KeyRef;
};

class TZDRBTreePage : public TZDRPageController {
public:
  static constexpr Integer HeaderSize = 18;
  static constexpr Integer ExtraRefSize = 6;

  TZDRBTreePage(TZDRBTreePageAccess& Index, Integer SessionID, TZDRPage* CachedPage);
  // Unpins a page still pinned; a failure then is swallowed, as nothing may
  // leave a destructor.
  ~TZDRBTreePage() override;

  Byte GetIsRoot() const noexcept { return GetBuffer()[0]; }
  void SetIsRoot(Byte Value) noexcept { GetBuffer()[0] = Value; }
  Byte GetIsLeaf() const noexcept { return GetBuffer()[1]; }
  void SetIsLeaf(Byte Value) noexcept { GetBuffer()[1] = Value; }
  Integer GetPrevPageNo() const noexcept;
  void SetPrevPageNo(Integer Value) noexcept;
  Integer GetNextPageNo() const noexcept;
  void SetNextPageNo(Integer Value) noexcept;
  void SetRootMark(Byte Value) noexcept { GetBuffer()[10] = Value; }
  Byte GetHasExtraRef() const noexcept { return GetBuffer()[11]; }
  void SetHasExtraRef(Byte Value) noexcept { GetBuffer()[11] = Value; }
  // The header reads sit in the header: the page search calls them per
  // entry it looks at.
  Integer GetKeySize() const noexcept { return GetWord(GetBuffer() + 12); }
  void SetKeySize(Integer Value) noexcept;
  Integer GetEntryCount() const noexcept { return GetWord(GetBuffer() + 14); }
  void SetEntryCount(Integer Value) noexcept;
  Integer GetExtraHeaderSize() const noexcept { return GetWord(GetBuffer() + 16); }
  void SetExtraHeaderSize(Integer Value) noexcept;

  Integer GetRefSize() const noexcept { return GetIsLeaf() == 1 ? KeyRef.RefSize : 4; }
  Integer GetExtraRefSize() const noexcept { return ExtraRefSize; }
  Integer GetEntrySize() const noexcept {
    return GetKeySize() + GetRefSize() + (GetHasExtraRef() == 1 ? ExtraRefSize : 0);
  }
  Integer GetDataOffset() const noexcept { return HeaderSize + GetExtraHeaderSize(); }
  Byte* KeyAt(Integer i) const noexcept { return GetBuffer() + GetDataOffset() + i * GetEntrySize(); }
  Byte* RefAt(Integer i) const noexcept { return KeyAt(i) + GetKeySize(); }
  void SetKeyAt(Integer i, const Byte* Key) noexcept;
  // The child page number of node entry i.
  Integer ChildAt(Integer i) const noexcept;

  void ClearHeader() noexcept;
  // An empty root leaf of the index's key layout.
  void InitRoot() noexcept;
  // Source's header, then Count of its entries from First; EntryCount := Count.
  void CopyEntriesFrom(const TZDRBTreePage& Source, Integer First, Integer Count) noexcept;
  void AppendEntriesFrom(const TZDRBTreePage& Source, Integer First, Integer Count) noexcept;
  void PrependEntriesFrom(const TZDRBTreePage& Source, Integer First, Integer Count) noexcept;

  // 20035 unless the header fits the key layout and the page size.
  void CheckHeader() const;

  // To the leaf controller when IsLeaf is 1, else to the node controller.
  void Insert(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, const Byte* Ref);
  bool Delete(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, const Byte* Ref);
  bool FindEntry(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, const Byte* Ref);
  bool FindFirst(Integer SessionID, TZDRKeyPath& KeyPath);
  bool FindLast(Integer SessionID, TZDRKeyPath& KeyPath);
  // False at once for a page without entries. Compares the first Columns
  // columns of Key; 0 (TZDRBTreeKeyRef::AllColumns) compares every one.
  bool Find(Integer SessionID, bool Forward, TZDRKeyPath& KeyPath, Integer Kind, const Byte* Key,
            Integer Columns = 0);
  void FreeSubtree(Integer SessionID, Integer KeepPageNo);
  void CheckIntegrity(Integer SessionID, TZDRKeyPath& KeyPath);
  void GetFirstKey(Integer SessionID, Byte* KeyBuffer);
  void GetLastKey(Integer SessionID, Byte* KeyBuffer);
  // Node pages only: 20020 and 20024 on a leaf.
  void InsertIntoNode(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, Integer ChildPageNo);
  void DeleteFromNode(Integer SessionID, TZDRKeyPath& KeyPath, bool MergedIntoPrev, const Byte* SeparatorKey);

  // The controller of the page's kind. Both live in the page object, which
  // a descent makes at every level: no allocation of their own.
  TZDRBTreePageController& Controller() const;

  TZDRBTreePageAccess& Index;
  const TZDRBTreeKeyRef& KeyRef;
  const Integer SessionID;

private:
  TZDRBTreeNodeController& NodeControl() const { return FNodeController; }

  mutable TZDRBTreeLeafController FLeafController;
  mutable TZDRBTreeNodeController FNodeController;
};

// A page pinned and checked as TZDRBTreePageAccess::GetPage does, for one
// scope of a descent or a step: held on the stack instead of in a wrapper of
// its own, unpinned when the scope ends. Release unpins it earlier and, unlike
// the end of the scope, reports a failure to unpin.
class TZDRBTreePin : public TZDRBTreePage {
public:
  TZDRBTreePin(TZDRBTreePageAccess& Index, Integer SessionID, Integer PageNo);
  void Release();
};

// Little-endian fields of index pages.
Integer ReadIndexInt32(const Byte* P) noexcept;
void WriteIndexInt32(Byte* P, Integer Value) noexcept;
