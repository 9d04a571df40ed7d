// Small containers shared by the storage and SQL layers: the conditions that
// drive a table scan, growable arrays of integers and addresses, a hash set of
// 32-bit keys with buckets, and the packed list of wide names that tables and
// stored functions keep their names in.
//
// None of them locks; their owners guard them.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

class TStream;
class TZDRExpression;
class TZDRExprNode;
class TZDRIndexDefs;

// ---- growable arrays -------------------------------------------------------

// An array that grows in steps which double up to MaxDelta, so that appending
// one by one reallocates rarely, and that gives memory back once enough of it
// lies unused. Entries 0 .. Count - 1 are valid; indices are not checked.
template <typename T>
class TZDRGrowableArray {
public:
  TZDRGrowableArray(Integer Size, Integer Delta, Integer MaxDelta)
      : FGrowDelta(Delta), FShrinkDelta(Delta), FMaxDelta(MaxDelta) {
    SetSize(Size);
  }

  // N = 0 releases the storage. Growing past Capacity first doubles the growth
  // step (at most MaxDelta) and takes that step, or exactly N when the step
  // falls short. Shrinking cuts the storage to N entries when more than the
  // shrink threshold would lie unused, doubling the threshold (at most
  // MaxDelta) for the next time.
  void SetSize(Integer N) {
    if (N <= 0) {
      FCount = 0;
      std::vector<T>().swap(FItems);
      return;
    }
    if (N > Capacity()) {
      FGrowDelta = static_cast<Integer>(std::min<Int64>(Int64(FGrowDelta) * 2, FMaxDelta));
      const Int64 stepped = Int64(Capacity()) + FGrowDelta;
      FItems.resize(static_cast<size_t>(stepped >= N ? stepped : N));
    } else if (N < FCount && Capacity() - N > FShrinkDelta) {
      FShrinkDelta = static_cast<Integer>(std::min<Int64>(Int64(FShrinkDelta) * 2, FMaxDelta));
      FItems.resize(static_cast<size_t>(N));
      FItems.shrink_to_fit();
    }
    FCount = N;
  }

  void Append(const T& Value) {
    SetSize(FCount + 1);
    FItems[static_cast<size_t>(FCount - 1)] = Value;
  }
  // Moves the later entries down by one. Index must lie in 0 .. Count - 1.
  void Delete(Integer Index) {
    for (Integer i = Index; i + 1 < FCount; ++i) FItems[i] = FItems[i + 1];
    SetSize(FCount - 1);
  }

  Integer Count() const noexcept { return FCount; }
  Integer Capacity() const noexcept { return static_cast<Integer>(FItems.size()); }
  T& operator[](Integer Index) { return FItems[static_cast<size_t>(Index)]; }
  const T& operator[](Integer Index) const { return FItems[static_cast<size_t>(Index)]; }

  Integer GrowDelta() const noexcept { return FGrowDelta; }
  Integer ShrinkDelta() const noexcept { return FShrinkDelta; }
  Integer MaxDelta() const noexcept { return FMaxDelta; }
  void SetGrowDelta(Integer Value) noexcept { FGrowDelta = Value; }
  void SetMaxDelta(Integer Value) noexcept { FMaxDelta = Value; }

protected:
  std::vector<T> FItems;  // Capacity entries
  Integer FCount = 0;
  Integer FGrowDelta;
  Integer FShrinkDelta;
  Integer FMaxDelta;
};

class TZDRIntegerArray : public TZDRGrowableArray<Integer> {
public:
  using TZDRGrowableArray<Integer>::TZDRGrowableArray;
  // The first index holding Value, -1 when there is none.
  Integer IndexOf(Integer Value) const;
  bool Contains(Integer Value) const { return IndexOf(Value) >= 0; }
  // Appends Value unless it is there already; true when it appended.
  bool AppendUnique(Integer Value);
};

// Addresses of blocks, kept at the width of a pointer.
using TZDRPointerArray = TZDRGrowableArray<void*>;

// ---- scan conditions -------------------------------------------------------

// One condition of a table scan: an expression the records must satisfy
// (Kind 0), or a comparison of an index's leading key columns with the key
// held in KeyBuffer (Kind 1 equal, 2 less, 3 greater, 4 less or equal, 5
// greater or equal). Neither the key buffer nor the expression is owned.
struct TZDRScanSearchCondition {
  Byte Kind = 0;
  void* KeyBuffer = nullptr;
  Integer KeyColumnCount = 0;
  Integer IndexId = -1;
  TZDRExpression* Expression = nullptr;

  void Assign(const TZDRScanSearchCondition& Source) { *this = Source; }
};

// A comparison that an index condition was made from: its key buffer (an
// engine block), the comparison node taken out of the expression, and that
// expression, so that the comparison can go back when the scan is done.
struct TZDRExtractedCondition {
  void* KeyBuffer = nullptr;
  TZDRExprNode* Comparison = nullptr;
  TZDRExpression* Expression = nullptr;
};
using TZDRExtractedConditions = std::vector<TZDRExtractedCondition>;

class TZDRScanSearchConditionArray;

// What scan conditions need of the SQL layer's expressions; the SQL layer
// provides it, and the table data hands it in.
class TZDRScanExpressionSupport {
public:
  virtual ~TZDRScanExpressionSupport() = default;
  // Turns the comparisons of Expression that an index of IndexDefs can serve
  // into index conditions: each is added to Conditions (Add), recorded in
  // Extracted, and taken out of the expression's tree.
  virtual void ExtractIndexConditions(TZDRExpression& Expression, const TZDRIndexDefs* IndexDefs,
                                      TZDRScanSearchConditionArray& Conditions,
                                      TZDRExtractedConditions& Extracted) = 0;
  // Puts Comparison back into Expression's tree.
  virtual void RestoreComparison(TZDRExpression& Expression, TZDRExprNode& Comparison) = 0;
};

class TZDRScanSearchConditionArray {
public:
  TZDRScanSearchConditionArray();
  ~TZDRScanSearchConditionArray();
  TZDRScanSearchConditionArray(const TZDRScanSearchConditionArray&) = delete;
  TZDRScanSearchConditionArray& operator=(const TZDRScanSearchConditionArray&) = delete;

  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  // A reference holds until the next Add or Delete.
  TZDRScanSearchCondition& operator[](Integer Index) { return FItems[static_cast<size_t>(Index)]; }
  const TZDRScanSearchCondition& operator[](Integer Index) const { return FItems[static_cast<size_t>(Index)]; }

  // An index outside 0 .. Count - 1 raises 10413 "Invalid item number -
  // ItemNo = %d, ItemCount = %d"; the later conditions move down.
  void Delete(Integer Index);
  // A condition of Expression alone.
  void AddExpression(TZDRExpression* Expression);
  // A copy of Condition; one with neither an expression nor an index raises
  // 10388 "Invalid scan condition - indexID = %d, count = %d".
  void Add(const TZDRScanSearchCondition& Condition);

  // Asks every expression condition, in order, to give up the comparisons an
  // index of IndexDefs can serve; they come back as index conditions at the
  // end of the array and are recorded in Extracted.
  void ExtractIndexConditions(TZDRScanExpressionSupport& Support, const TZDRIndexDefs* IndexDefs,
                              TZDRExtractedConditions& Extracted);
  // Hands every extracted comparison back to its expression, in order, and
  // frees its key buffer. A record without expression, comparison or key
  // buffer raises 20060, 20061 or 20062 "Pointer is nil"; the records already
  // handed back are gone from Extracted, that one and the later ones stay.
  static void ReleaseExtracted(TZDRScanExpressionSupport& Support, TZDRExtractedConditions& Extracted);

private:
  // Every scan makes an array of a few conditions: one block holds them.
  static constexpr size_t FirstCapacity = 4;
  void Append(const TZDRScanSearchCondition& Condition) {
    if (FItems.capacity() == 0) FItems.reserve(FirstCapacity);
    FItems.push_back(Condition);
  }

  std::vector<TZDRScanSearchCondition> FItems;
};

// ---- hash set of 32-bit keys -----------------------------------------------

// KeyBits bits of the key, from bit KeyShift up (KeyShift 31: the top
// KeyBits bits), choose one of 2^KeyBits slots; each slot's bucket is an
// engine block of items, the 4-byte key followed by ItemDataSize bytes of
// data. The directory keeps its bucket addresses at the width of a pointer.
class TZDRHashArray {
public:
  // KeyBits outside 1 .. 31 raises 11662 "Error setting Key, invalid KeySize
  // = %d. KeySize should be >= 0 and < %d". A KeyShift outside 0 .. 31, a
  // negative ItemDataSize or a BucketCapacity below 1 would corrupt the
  // buckets and raises 11663 "Error creating hash array - invalid %s = %d".
  TZDRHashArray(Integer ItemDataSize, Integer KeyBits, Integer KeyShift, Integer BucketCapacity);
  ~TZDRHashArray();
  TZDRHashArray(const TZDRHashArray&) = delete;
  TZDRHashArray& operator=(const TZDRHashArray&) = delete;

  // Adds Key, with ItemDataSize bytes from Data when Data is given; false
  // when Key is there already. Data with an ItemDataSize below 1 raises 11665
  // "Invalid data size = %d"; a bucket that cannot count another item raises
  // 11664 "Invalid count = %d, max count = %d".
  bool AddValue(Integer Key, const void* Data);

  // The slot that Key falls into, the items in a slot's bucket, and the data
  // stored after Key (nullptr when Key is absent).
  Integer SlotOf(Integer Key) const noexcept;
  Integer SlotItemCount(Integer Slot) const noexcept;
  const Byte* FindData(Integer Key) const noexcept;

  Integer ItemDataSize() const noexcept { return FItemDataSize; }
  Integer ItemSize() const noexcept { return FItemSize; }
  Integer BucketBytes() const noexcept { return FBucketBytes; }
  Integer MaxIndex() const noexcept { return FMaxIndex; }
  Int64 MaxCount() const noexcept { return FMaxCount; }
  Cardinal Mask() const noexcept { return FMask; }

private:
  struct TSlot {
    Cardinal Word;  // slot number in the top KeyBits bits, item count - 1 below
    Byte* Bucket;
  };

  Cardinal CountMask() const noexcept;

  Integer FItemDataSize;
  Integer FKeyBits;
  Integer FKeyShift;
  [[maybe_unused]] Integer FBucketCapacity;
  Integer FItemSize;
  Integer FBucketBytes;
  Integer FMaxIndex;
  Int64 FMaxCount;
  Cardinal FMask;
  TSlot* FDirectory = nullptr;  // MaxIndex + 1 slots in an engine block
};

// ---- packed list of wide names ---------------------------------------------

// Names kept in one buffer that is also their stored form (little-endian):
//   Int32 TotalSize (bytes of the whole buffer), Int32 NameCount, then per
//   name Int32 L (bytes, twice the characters) and L bytes of UTF-16LE.
// An empty list is the 8 bytes 8, 0.
class TZDRObjectNameArray {
public:
  TZDRObjectNameArray();
  ~TZDRObjectNameArray();
  TZDRObjectNameArray(const TZDRObjectNameArray&) = delete;
  TZDRObjectNameArray& operator=(const TZDRObjectNameArray&) = delete;

  void Clear();
  Integer GetCount() const noexcept { return FOffsets.Count(); }
  // Empty for an index out of range.
  WideString Get(Integer Index) const;
  // Replaces a name; an index out of range is ignored.
  void Put(Integer Index, const WideString& Name);
  void Add(const WideString& Name);
  // Removes a name; an index out of range is ignored.
  void Delete(Integer Index);

  // With SizeOnly the bytes the list would write; otherwise writes them (a
  // short write raises 11954) and answers 0.
  Integer SaveToStream(TStream& Stream, bool SizeOnly);
  // Replaces the list by the one stored at the stream's position. A short
  // read raises 11955 (size) or 11956 (content); content that cannot be a
  // name list raises 11953 "Invalid name list - TotalSize = %d, NameCount =
  // %d". A failed load leaves the list as it was. A TotalSize of 0 or less
  // gives an empty list.
  void LoadFromStream(TStream& Stream);

  // The buffer in its stored form and its allocated size.
  const Byte* Buffer() const noexcept { return FBuffer; }
  Integer TotalSize() const noexcept;
  Integer Capacity() const noexcept { return FCapacity; }

private:
  void Resize(Integer NewTotalSize);
  Integer EntryLength(Integer Index) const noexcept;
  void SetNameCount(Integer Count) noexcept;

  Byte* FBuffer = nullptr;  // engine block of FCapacity bytes
  Integer FCapacity = 0;
  TZDRIntegerArray FOffsets;
};
