// The key layout of one index: how a key is cut from a record buffer and how
// two keys compare.
//
// A key is one part per index column, in column order: a null-flag byte (1 =
// null) and then the field's value bytes as they stand in the record buffer,
// data size bytes. A null part keeps zero value bytes. Keys compare column by
// column through the engine's one value ordering, so that the order on the
// index pages is the order every query sees.
#pragma once

#include <vector>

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
  static bool SameBytes(const void* A, const void* B, Integer Count);

  Integer KeySize = 0;
  SmallInt RefSize = 0;
  // The count of the two-key CompareKeys; set as the layout is built and
  // never by a search.
  Integer CompareCount = 0;
  std::vector<TZDRBTreeKeyColumn> Columns;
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
