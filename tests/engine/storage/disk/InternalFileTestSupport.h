// A stand-in for the database file below internal files: page images in
// memory, the byte locks of this process's handle and of "another process",
// and optional encryption of whole pages, so that chains, sizes and locks can
// be checked byte for byte without a file.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/crypto/DatabaseEncryption.h"
#include "engine/storage/disk/InternalFile.h"
#include "engine/storage/page/Page.h"
#include "engine/storage/page/PageManager.h"

// Keeps each page as a byte vector in Images, with a parallel Used flag, and serves two kinds of
// access to them. Whole-page calls (ReadPage, WritePage) go through this class, while
// TTestFilePages below reads and writes parts of pages and answers lock requests from the sets
// held here. With Crypto set, the images hold enciphered bytes and page buffers hold clear ones,
// so Crypto has to be in place before the first write that is to be read back. Tests steer
// failures and lock conflicts through the public counters and sets.
class TTestDiskFile : public TZDRPageManager {
  VX_CLASS(TTestDiskFile, TZDRPageManager)

  explicit TTestDiskFile(Word NewPageSize) {
    IsDisk = true;
    // Comes before the appends, since Append sizes each image by PageSize.
    SetPageGeometry(NewPageSize, 21);
    // Pages 0 to 2 stand for the allocation maps.
    for (int i = 0; i < 3; ++i) Append(true);
  }

  Integer GetNewPageNo() override {
    // Counts down on every call and throws only when it finds 0: with 2, two allocations succeed,
    // the third throws, and later ones succeed again because the counter is then negative.
    if (FailAllocations-- == 0) throw EZDRException(99001, "allocation refused");
    // The lowest freed page is reused before the file grows; its image keeps the old bytes until
    // something writes it.
    for (size_t i = 3; i < Used.size(); ++i)
      if (!Used[i]) {
        Used[i] = true;
        return static_cast<Integer>(i);
      }
    return Append(true);
  }
  // Prepares only the buffer in memory; the image stays as it was until WritePage.
  void InitNewPage(TZDRPage& Page) override {
    Page.AllocBuffer();
    Page.Buffer[16] = 1;
    Page.Modified = true;
  }
  void AddNewPage(TZDRPage& Page) override {
    Page.PageNo = GetNewPageNo();
    InitNewPage(Page);
  }
  void FreePage(Integer PageNo) override {
    // Also refuses a second free of the same page, so a chain released twice shows up as error
    // 99002.
    if (PageNo < 3 || PageNo >= Count() || !Used[PageNo]) throw EZDRException(99002, "page not allocated");
    Used[PageNo] = false;
  }
  void ReadPage(TZDRPage* Page) override {
    if (!Page->Buffer) Page->AllocBuffer();
    std::memcpy(Page->Buffer, Images.at(Page->PageNo).data(), PageSize);
    if (Crypto) DecryptBuffer(*Crypto, Page->Buffer, PageSize);
  }
  void WritePage(TZDRPage* Page) override {
    // The check needs the clear header, so it runs before anything is copied or enciphered.
    if (Page->IsHeaderCorrupted()) throw EZDRException(99003, "corrupted header");
    std::vector<Byte>& image = Images.at(Page->PageNo);
    std::memcpy(image.data(), Page->Buffer, PageSize);
    // Enciphers the stored copy, leaving the caller's buffer clear and usable after the write.
    if (Crypto) EncryptBuffer(*Crypto, image.data(), PageSize);
    ++Writes;
  }

  Integer Count() const { return static_cast<Integer>(Images.size()); }
  Integer Append(bool InUse) {
    // A nonzero fill keeps bytes never written from passing for zeroed ones.
    Images.emplace_back(PageSize, Byte(0xEE));
    Used.push_back(InUse);
    return Count() - 1;
  }
  // Includes the three map pages, so a new file answers 3.
  Integer UsedCount() const {
    Integer n = 0;
    for (bool u : Used) n += u;
    return n;
  }

  std::vector<std::vector<Byte>> Images;
  std::vector<bool> Used;
  // (page, offset) locked by this handle, and by someone else.
  std::set<std::pair<Integer, Integer>> Locks;
  std::set<std::pair<Integer, Integer>> ForeignLocks;
  // Lock requests the foreign locks refuse before they go; negative: they
  // stay. Every request, granted or refused, is counted.
  Integer ForeignRefusals = -1;
  Integer LockRequests = 0;
  const TZDRCryptoInfo* Crypto = nullptr;
  Integer Timeout = 32;
  // Whole pages written by WritePage; partial writes through TTestFilePages are not counted.
  Integer Writes = 0;
  // The allocation after this many succeeds fails; negative: never.
  Integer FailAllocations = -1;
};

// The view an internal file gets of the test file.
class TTestFilePages final : public TZDRInternalFilePages {
public:
  // Keeps a reference, so the file must outlive this view.
  explicit TTestFilePages(TTestDiskFile& File) : F(File) {}
  TZDRPageManager& PageManager() noexcept override { return F; }
  Integer PageCount() override { return F.Count(); }
  // Takes Count before Offset, while ReadFileBytes takes Offset first. ClearText skips deciphering
  // and hands out the bytes as stored.
  void ReadPageData(void* Buffer, Integer PageNo, bool ClearText, Integer Count, Integer Offset) override {
    ReadFileBytes(Buffer, PageNo, Offset, Count, 0);
    if (!ClearText && F.Crypto) DecryptBuffer(*F.Crypto, Buffer, Count);
  }
  void WritePageData(const void* Buffer, Integer PageNo, bool ClearText, Integer Count, Integer Offset) override {
    // Buffer is const and stays the caller's, so enciphering works on a copy.
    std::vector<Byte> copy(static_cast<const Byte*>(Buffer), static_cast<const Byte*>(Buffer) + Count);
    if (!ClearText && F.Crypto) EncryptBuffer(*F.Crypto, copy.data(), Count);
    WriteFileBytes(copy.data(), PageNo, Offset, Count, 0);
  }
  void ReadFileBytes(void* Buffer, Integer PageNo, Integer Offset, Integer Count, Integer Code) override {
    Check(PageNo, Offset, Count, Code);
    std::memcpy(Buffer, F.Images[PageNo].data() + Offset, Count);
  }
  void WriteFileBytes(const void* Buffer, Integer PageNo, Integer Offset, Integer Count, Integer Code) override {
    Check(PageNo, Offset, Count, Code);
    std::memcpy(F.Images[PageNo].data() + Offset, Buffer, Count);
  }
  // With ForeignRefusals at 2, two requests for a foreign byte fail and the third removes the
  // foreign lock and is granted. The counter is shared by all foreign locks. A byte this handle
  // already holds is refused too, because the insert finds it present.
  bool LockPageByte(Integer PageNo, Integer Offset) override {
    ++F.LockRequests;
    if (F.ForeignLocks.count({PageNo, Offset})) {
      if (F.ForeignRefusals != 0) {
        if (F.ForeignRefusals > 0) --F.ForeignRefusals;
        return false;
      }
      F.ForeignLocks.erase({PageNo, Offset});
    }
    return F.Locks.insert({PageNo, Offset}).second;
  }
  bool UnlockPageByte(Integer PageNo, Integer Offset) override { return F.Locks.erase({PageNo, Offset}) == 1; }
  bool IsPageByteLocked(Integer PageNo, Integer Offset) override {
    return F.Locks.count({PageNo, Offset}) || F.ForeignLocks.count({PageNo, Offset});
  }
  bool IsPageRegionLocked(Integer PageNo, Integer Offset, Integer Count) override {
    for (Integer i = 0; i < Count; ++i)
      if (IsPageByteLocked(PageNo, Offset + i)) return true;
    return false;
  }
  // All bytes or none, as one lock of the range is.
  bool LockPageRange(Integer PageNo, Integer Offset, Integer Count) override {
    // Counts as one request whatever the range's length. Unlike LockPageByte, a refusal here
    // neither uses up ForeignRefusals nor removes a foreign lock.
    ++F.LockRequests;
    if (IsPageRegionLocked(PageNo, Offset, Count)) return false;
    for (Integer i = 0; i < Count; ++i) F.Locks.insert({PageNo, Offset + i});
    return true;
  }
  bool UnlockPageRange(Integer PageNo, Integer Offset, Integer Count) override {
    bool all = true;
    // The erase stands left of the && so that the remaining bytes are still released after one was
    // found not locked.
    for (Integer i = 0; i < Count; ++i) all = F.Locks.erase({PageNo, Offset + i}) == 1 && all;
    return all;
  }
  const TZDRCryptoInfo* Encryption() override { return F.Crypto; }
  Integer LockTimeout() override { return F.Timeout; }

private:
  void Check(Integer PageNo, Integer Offset, Integer Count, Integer Code) const {
    // A transfer may end exactly at the page's end: with 4096-byte pages, offset 4090 and count 6
    // pass, count 7 throws.
    if (PageNo < 0 || PageNo >= F.Count() || Offset < 0 || Count < 0 || Offset + Count > F.PageSize)
      throw EZDRException(Code, "transfer outside the test file");
  }
  TTestDiskFile& F;
};

inline std::unique_ptr<TTestFilePages> PagesOf(TTestDiskFile& File) {
  return std::make_unique<TTestFilePages>(File);
}

// Low byte first: 01 02 00 00 gives 513. The bytes are widened to unsigned before shifting, so a
// high top byte does not shift into a sign bit.
inline Integer ReadInt32(const Byte* p) {
  return static_cast<Integer>(Cardinal(p[0]) | Cardinal(p[1]) << 8 | Cardinal(p[2]) << 16 | Cardinal(p[3]) << 24);
}
inline void WriteInt32(Byte* p, Integer v) {
  // Shifting the unsigned value makes negatives come out in two's complement: -2 is stored as FE
  // FF FF FF.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<Byte>(static_cast<Cardinal>(v) >> (8 * i));
}

// Runs Body and answers the native error it raised, 0 when none.
template <class TBody>
Integer NativeErrorOf(TBody&& Body) {
  // Only engine exceptions become a number; others, such as the std::out_of_range that Images.at
  // throws for a bad page number, pass through to the test.
  try {
    Body();
  } catch (const EZDRException& e) {
    return e.NativeError;
  }
  return 0;
}
