#include "engine/storage/btree/BTreeKeys.h"

#include <cstring>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRException.h"
#include "engine/values/CompareValues.h"
#include "engine/values/ValueBuffers.h"

namespace {

// The value readers stop at the terminator only; a part read from a damaged
// page must hold one within its bytes.
bool TextTerminated(const Byte* Value, Integer Count, Byte DataType) {
  switch (DataType) {
    case dtChar:
    case dtString:
      return std::memchr(Value, 0, static_cast<size_t>(Count)) != nullptr;
    case dtWideChar:
    case dtWideString:
      for (Integer i = 0; i + 1 < Count; i += 2)
        if (Value[i] == 0 && Value[i + 1] == 0) return true;
      return false;
    default:
      return true;
  }
}

}  // namespace

void TZDRBTreeKeyRef::AddColumn(Integer RecordOffset, Integer FieldNo, Integer DataSize, Byte DataType,
                                bool Descending, bool CaseInsensitive) {
  TZDRBTreeKeyColumn c;
  c.KeyOffset = KeySize;
  c.RecordOffset = RecordOffset;
  c.FieldNo = FieldNo;
  c.Size = DataSize + 1;
  c.DataType = DataType;
  c.Descending = Descending ? 1 : 0;
  c.CaseInsensitive = CaseInsensitive ? 1 : 0;
  Columns.push_back(c);
  KeySize += c.Size;
  CompareCount = GetColumnCount();
}

void TZDRBTreeKeyRef::Clear() {
  Columns.clear();
  KeySize = 0;
  CompareCount = 0;
}

Byte* TZDRBTreeKeyRef::AllocKey() const { return static_cast<Byte*>(ZDRMemoryManager()->AllocMem(KeySize)); }

void TZDRBTreeKeyRef::FreeKey(Byte*& Key) const {
  if (Key) ZDRMemoryManager()->FreeMem(Key);
}

void TZDRBTreeKeyRef::MakeKey(const Byte* RecordBuffer, Byte* Key) const {
  for (const TZDRBTreeKeyColumn& c : Columns) {
    if (GetBufferBit(static_cast<Cardinal>(c.FieldNo), RecordBuffer)) {
      Key[c.KeyOffset] = 1;
    } else {
      Key[c.KeyOffset] = 0;
      std::memcpy(Key + c.KeyOffset + 1, RecordBuffer + c.RecordOffset, static_cast<size_t>(c.Size - 1));
    }
  }
}

Integer TZDRBTreeKeyRef::CompareKeys(const Byte* KeyA, const Byte* KeyB) const {
  // No column compared: every key is equal (AllColumns would mean them all).
  if (CompareCount <= 0) return 0;
  return CompareKeys(KeyA, KeyB, CompareCount);
}

Integer TZDRBTreeKeyRef::CompareKeys(const Byte* KeyA, const Byte* KeyB, Integer ColumnCount) const {
  // 1 .. all columns as asked, else all of them: one unsigned compare, as
  // this runs for every key a search looks at.
  const Integer all = GetColumnCount();
  const Integer count =
      static_cast<Cardinal>(ColumnCount - 1) < static_cast<Cardinal>(all) ? ColumnCount : all;
  for (Integer i = 0; i < count; ++i) {
    const TZDRBTreeKeyColumn& c = Columns[static_cast<size_t>(i)];
    const Byte* a = KeyA + c.KeyOffset;
    const Byte* b = KeyB + c.KeyOffset;
    const bool nullA = a[0] != 0;
    const bool nullB = b[0] != 0;
    Integer fixed = 0;
    if (!nullA && !nullB && CompareFixedKeyPart(a + 1, b + 1, c.DataType, fixed)) {
      if (c.Descending) fixed = -fixed;
      if (fixed != 0) return fixed;
      continue;
    }
    if ((!nullA && !TextTerminated(a + 1, c.Size - 1, c.DataType)) ||
        (!nullB && !TextTerminated(b + 1, c.Size - 1, c.DataType)))
      throw EZDRException(20026, "Index integrity violated. Invalid key value");
    Integer r = CompareVariantsSign(a + 1, b + 1, c.DataType, c.DataType, nullA, nullB, -1, c.CaseInsensitive != 0,
                                    LOCALE_USER_DEFAULT);
    if (c.Descending) r = -r;
    if (r != 0) return r;
  }
  return 0;
}

TZDRBTreeKeyBuffer::~TZDRBTreeKeyBuffer() {
  try {
    FKeyRef.FreeKey(FKey);
  } catch (...) {
    // The allocator reports a damaged block itself; nothing may leave here.
  }
}

TZDRBTreeScopedKey::TZDRBTreeScopedKey(const TZDRBTreeKeyRef& KeyRef) : FKeyRef(KeyRef) {
  if (KeyRef.KeySize <= InlineSize) {
    std::memset(FInline, 0, static_cast<size_t>(KeyRef.KeySize > 0 ? KeyRef.KeySize : 0));
    FKey = FInline;
  } else {
    FKey = KeyRef.AllocKey();
  }
}

TZDRBTreeScopedKey::~TZDRBTreeScopedKey() {
  if (FKey == FInline) return;
  try {
    FKeyRef.FreeKey(FKey);
  } catch (...) {
    // The allocator reports a damaged block itself; nothing may leave here.
  }
}
