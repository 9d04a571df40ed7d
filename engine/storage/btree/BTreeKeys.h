// The key layout of one index: how a key is cut from a record buffer and how
// two keys compare.
//
// A key is one part per index column, in column order: a null-flag byte (1 =
// null) and then the field's value bytes as they stand in the record buffer,
// data size bytes. A null part keeps zero value bytes. Keys compare column by
// column through the engine's one value ordering, so that the order on the
// index pages is the order every query sees.
#pragma once

#include <cstring>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "platform/rtl/Types.h"

struct TZDRBTreeKeyColumn {
  Integer KeyOffset = 0;     // of the column part in the key
  Integer RecordOffset = 0;  // of the field in a record buffer
  Integer FieldNo = 0;       // position in the table's field list (its null bit)
  Integer Size = 0;          // data size + 1
  Byte DataType = 0;         // base data type
  Byte Descending = 0;
  Byte CaseInsensitive = 0;
};

class TZDRBTreeKeyRef {
public:
  TZDRBTreeKeyRef() = default;

  // Appends a column behind the ones held: its part starts at the current
  // KeySize, KeySize grows by DataSize + 1 and CompareCount becomes the column
  // count. Building a layout from an index definition is a run of these.
  void AddColumn(Integer RecordOffset, Integer FieldNo, Integer DataSize, Byte DataType, bool Descending,
                 bool CaseInsensitive);
  // No columns, sizes 0.
  void Clear();

  Integer GetColumnCount() const { return static_cast<Integer>(Columns.size()); }
  void SetColumnCount(Integer Count) { Columns.resize(static_cast<size_t>(Count < 0 ? 0 : Count)); }

  // A zero-filled key buffer from the engine allocator; FreeKey returns it
  // and sets Key to nullptr.
  Byte* AllocKey() const;
  void FreeKey(Byte*& Key) const;

  // The key of a record buffer, every column whatever CompareCount says.
  void MakeKey(const Byte* RecordBuffer, Byte* Key) const;
  // -1, 0 or 1 over the first CompareCount columns; nulls sort first, a
  // descending column reverses its result. A text value whose part holds no
  // terminator (a damaged page) raises 20026 instead of being read past.
  Integer CompareKeys(const Byte* KeyA, const Byte* KeyB) const;
  // The same over the first ColumnCount columns: every column for
  // AllColumns, or for a count past the layout's. A search by a partial key
  // passes its count here rather than setting CompareCount, since the layout
  // is shared by every session reading the index at the same time.
  Integer CompareKeys(const Byte* KeyA, const Byte* KeyB, Integer ColumnCount) const;
  static constexpr Integer AllColumns = 0;
  static bool SameBytes(const void* A, const void* B, Integer Count) {
    return std::memcmp(A, B, static_cast<size_t>(Count)) == 0;
  }

  Integer KeySize = 0;
  SmallInt RefSize = 0;
  // The count of the two-key CompareKeys; set as the layout is built and
  // never by a search.
  Integer CompareCount = 0;
  std::vector<TZDRBTreeKeyColumn> Columns;
};

// The order of the present values of the common fixed-size types (the
// integer-like, date and time ones), as the engine's value comparison gives
// it, without its general dispatch; false for every other type.
inline bool CompareFixedKeyPart(const Byte* A, const Byte* B, Byte DataType, Integer& Result) noexcept {
  const auto order = [&](auto a, auto b, Integer At) {
    std::memcpy(&a, A + At, sizeof a);
    std::memcpy(&b, B + At, sizeof b);
    return a < b ? -1 : b < a ? 1 : 0;
  };
  switch (DataType) {
    case dtInteger:
    case dtDate:
    case dtTime:
      Result = order(Integer(), Integer(), 0);
      return true;
    case dtLargeInt:
      Result = order(Int64(), Int64(), 0);
      return true;
    case dtCardinal:
      Result = order(Cardinal(), Cardinal(), 0);
      return true;
    case dtDateTime:  // the day, then the time of day, each signed
      Result = order(Integer(), Integer(), 0);
      if (Result == 0) Result = order(Integer(), Integer(), 4);
      return true;
    default:
      return false;
  }
}

inline bool IsFixedKeyPartType(Byte DataType) noexcept {
  return DataType == dtInteger || DataType == dtDate || DataType == dtTime || DataType == dtLargeInt ||
         DataType == dtCardinal || DataType == dtDateTime;
}

// How one search orders keys, set up once for the search: CompareKeys over
// ColumnCount columns. Where every column compared is of a fixed-size type
// the comparison runs inline; a null part, and every other layout, goes
// through CompareKeys itself, so both give the same result.
class TZDRBTreeKeyOrder {
public:
  TZDRBTreeKeyOrder(const TZDRBTreeKeyRef& KeyRef, Integer ColumnCount) noexcept
      : FKeyRef(KeyRef), FColumnCount(ColumnCount) {
    const Integer all = KeyRef.GetColumnCount();
    const Integer count =
        static_cast<Cardinal>(ColumnCount - 1) < static_cast<Cardinal>(all) ? ColumnCount : all;
    if (count < 1 || count > MaxInline) return;
    for (Integer i = 0; i < count; ++i) {
      const TZDRBTreeKeyColumn& c = KeyRef.Columns[static_cast<size_t>(i)];
      if (!IsFixedKeyPartType(c.DataType)) return;
      FParts[i] = {c.KeyOffset, c.DataType, c.Descending != 0};
    }
    FInline = count;
    FOneInteger = count == 1 && FParts[0].DataType == dtInteger;
  }

  // Inline in every search loop: a key of one integer column, the most
  // common one, costs a few instructions.
  [[gnu::always_inline]] Integer operator()(const Byte* KeyA, const Byte* KeyB) const {
    if (FOneInteger) {
      const Byte* a = KeyA + FParts[0].Offset;
      const Byte* b = KeyB + FParts[0].Offset;
      if ((a[0] | b[0]) != 0) return FKeyRef.CompareKeys(KeyA, KeyB, FColumnCount);
      Integer x = 0;
      Integer y = 0;
      std::memcpy(&x, a + 1, sizeof x);
      std::memcpy(&y, b + 1, sizeof y);
      const Integer r = x < y ? -1 : y < x ? 1 : 0;
      return FParts[0].Descending ? -r : r;
    }
    return CompareParts(KeyA, KeyB);
  }

private:
  Integer CompareParts(const Byte* KeyA, const Byte* KeyB) const {
    for (Integer i = 0; i < FInline; ++i) {
      const TPart& p = FParts[i];
      const Byte* a = KeyA + p.Offset;
      const Byte* b = KeyB + p.Offset;
      if ((a[0] | b[0]) != 0) return FKeyRef.CompareKeys(KeyA, KeyB, FColumnCount);
      Integer r = 0;
      CompareFixedKeyPart(a + 1, b + 1, p.DataType, r);
      if (r != 0) return p.Descending ? -r : r;
    }
    if (FInline > 0) return 0;
    return FKeyRef.CompareKeys(KeyA, KeyB, FColumnCount);
  }

  static constexpr Integer MaxInline = 4;
  struct TPart {
    Integer Offset = 0;
    Byte DataType = 0;
    bool Descending = false;
  };
  const TZDRBTreeKeyRef& FKeyRef;
  Integer FColumnCount;
  Integer FInline = 0;  // columns compared inline; 0 for CompareKeys
  bool FOneInteger = false;
  TPart FParts[MaxInline];
};

// A key buffer of one layout, returned to the allocator when it goes.
class TZDRBTreeKeyBuffer {
public:
  explicit TZDRBTreeKeyBuffer(const TZDRBTreeKeyRef& KeyRef) : FKeyRef(KeyRef), FKey(KeyRef.AllocKey()) {}
  ~TZDRBTreeKeyBuffer();
  TZDRBTreeKeyBuffer(const TZDRBTreeKeyBuffer&) = delete;
  TZDRBTreeKeyBuffer& operator=(const TZDRBTreeKeyBuffer&) = delete;

  Byte* Get() const noexcept { return FKey; }

private:
  const TZDRBTreeKeyRef& FKeyRef;
  Byte* FKey;
};

// A zero-filled key buffer of one layout for one scope of a search, an insert
// or a delete: on the stack for a key of up to InlineSize bytes, which every
// key of a few columns is, from the allocator as TZDRBTreeKeyBuffer's beyond.
class TZDRBTreeScopedKey {
public:
  static constexpr Integer InlineSize = 128;

  explicit TZDRBTreeScopedKey(const TZDRBTreeKeyRef& KeyRef);
  ~TZDRBTreeScopedKey();
  TZDRBTreeScopedKey(const TZDRBTreeScopedKey&) = delete;
  TZDRBTreeScopedKey& operator=(const TZDRBTreeScopedKey&) = delete;

  Byte* Get() const noexcept { return FKey; }

private:
  const TZDRBTreeKeyRef& FKeyRef;
  Byte* FKey;
  alignas(8) Byte FInline[InlineSize];
};
