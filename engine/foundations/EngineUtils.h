// Small routines the whole engine leans on: the bit set of page managers and
// record bitmaps, bits of plain byte buffers, tick counts, unique object
// names, wiping of texts that held secrets, the names of the table operation
// kinds, the row-hash combiner, the sort of table listings and the tests that
// decide whether a database file is there.
//
// None of these lock: a bit set belongs to the page manager or bitmap that
// holds it and is used under that owner's lock.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

class TStream;

// A bit set in one block of the engine allocator. Bit n lives in byte n div 8
// under the mask 1 shl (n mod 8). Its stored form is BitCount and OnesCount as
// little-endian Int32 values, then, when BitCount > 0, the (BitCount + 7) div 8
// bit bytes.
class TZDRBitsArray {
public:
  TZDRBitsArray() = default;
  ~TZDRBitsArray();
  TZDRBitsArray(const TZDRBitsArray&) = delete;
  TZDRBitsArray& operator=(const TZDRBitsArray&) = delete;

  // 0 (or less) frees the block and clears the counts. Otherwise the block is
  // sized for N bits; new bits are 0, and bits cut off no longer count.
  void SetBitCount(Integer N);
  Integer BitCount() const noexcept { return FBitCount; }
  // The number of 1 bits as kept while bits are set, or as loaded.
  Integer OnesCount() const noexcept { return FOnesCount; }

  // A bit number outside 0..BitCount-1 raises 10394 (GetBit) or 10395 (SetBit).
  bool GetBit(Integer n) const;
  void SetBit(Integer n, bool Value);
  // The lowest bit number holding Value; false when there is none.
  bool FindBit(bool Value, Integer& n) const;
  // Counts the 1 bits afresh.
  Integer CountOnes() const;

  // Errors: 10398, 10427, 10400 for the three writes, 10399 for bits without
  // a block; 10401, 10426, 10402 for the three reads. A failed load keeps the
  // counts read so far.
  void SaveToStream(TStream& Stream) const;
  void LoadFromStream(TStream& Stream);

  // The bit bytes; nullptr when there are no bits.
  const Byte* Bits() const noexcept { return FBits; }

private:
  void ClearTailBits() noexcept;

  Byte* FBits = nullptr;
  Integer FBitCount = 0;
  Integer FOnesCount = 0;
};

// Bit Bit of a byte buffer, least significant bit of each byte first; the
// null bitmaps at the head of record buffers. Inline: every field read and
// written asks for its null bit.
inline bool GetBufferBit(Cardinal Bit, const void* Buffer) {
  return (static_cast<const Byte*>(Buffer)[Bit / 8] & (1u << (Bit % 8))) != 0;
}
inline void SetBufferBit(bool Value, Cardinal Bit, void* Buffer) {
  Byte& b = static_cast<Byte*>(Buffer)[Bit / 8];
  const auto mask = static_cast<Byte>(1u << (Bit % 8));
  b = Value ? static_cast<Byte>(b | mask) : static_cast<Byte>(b & ~mask);
}

// Milliseconds since system start; wraps after about 49.7 days.
Cardinal GetEngineTickCount();
// Later - Earlier, also when the counter wrapped once in between.
Cardinal TickDifference(Cardinal Later, Cardinal Earlier);

// Prefix, a signed decimal number from two random draws and two tick counts,
// "-" and the calling thread's id: names of temporary tables, cursors and
// sequences. The thread id keeps two threads apart that draw alike.
AnsiString MakeUniqueName(const AnsiString& Prefix);

// Overwrites every byte of S with $FF and empties it, unless OnlyWhenEncrypting
// is set and no encrypted data has passed through the engine, in which case S
// is only emptied. The overwrite is done so that the compiler cannot drop it.
void WipeAnsiString(AnsiString& S, bool OnlyWhenEncrypting);
void WipeWideString(WideString& S, bool OnlyWhenEncrypting);

// True when some character of S is above U+00FF.
bool HasNonAnsiChars(const WideString& S);

// The name of a table operation kind, 0 "CREATE TABLE" to 14 "SET AUTO-INC
// VALUE"; any other kind gives "UNKNOWN OPERATION".
WideString SQLCommandKindName(Byte Kind);

// Byte k (0 lowest .. 3 highest) of Value; 0 for any other k.
Byte GetLongByte(Cardinal Value, Byte k);
// The bytes of B, permuted by one of twelve orders chosen by Selector mod 12,
// XORed into the bytes of A. Rows are hashed by folding the column hashes
// with the column's position as Selector.
Cardinal CombineHash(Cardinal A, Cardinal B, Byte Selector);

// One table of a listing: names and the table's 16-byte change stamp field by
// field, and its creation date.
struct TZDRTableInfo {
  WideString Name;
  WideString Comment;
  Cardinal ChangeCount = 0;
  Byte StructureChangeCount = 0;
  Byte Flags = 0;
  Byte Reserved = 0;
  Byte LastOperation = 0;
  TDateTime LastChangeTime = 0;
  TDateTime CreationDate = 0;
};
using TZDRTableInfoArray = std::vector<TZDRTableInfo>;

// Sorts Infos[L..R] by name, case ignored. A partition that makes no progress
// raises 12131.
void SortTableInfoArray(TZDRTableInfoArray& Infos, Integer L, Integer R);

// The partition-exchange sort of the engine's lists over L..R: Compare(i, j)
// answers the order of items i and j, Exchange(i, j) swaps them. The pivot is
// followed through the exchanges. A partition that makes no progress raises
// ErrorCode with Message, which takes I, J, L, R and ItemCount.
template <class TCompare, class TExchange>
void ZDRQuickSort(Integer L, Integer R, Integer ItemCount, TCompare&& Compare, TExchange&& Exchange,
                  Integer ErrorCode, const char* Message);

// Whether a file of that name exists (a directory does not count). The wide
// test reads the attributes; when they cannot be read for another reason than
// a missing file, folder or a bad name, a directory search decides. A nullptr
// name gives false.
bool FileExistsAnsi(const char* Name);
bool FileExistsWide(const char16_t* Name);
// The wide test when WideName is given, else the ANSI one.
bool FileExistsAnsiOrWide(const char* AnsiName, const char16_t* WideName);
// The wide test when WideName is not empty, else the ANSI one; false when both
// are empty.
bool DatabaseFileExists(const AnsiString& AnsiName, const WideString& WideName);

// ---- implementation of the sort template --------------------------------

[[noreturn]] void RaiseSortError(Integer ErrorCode, const char* Message, Integer I, Integer J, Integer L,
                                 Integer R, Integer ItemCount);

template <class TCompare, class TExchange>
void ZDRQuickSort(Integer L, Integer R, Integer ItemCount, TCompare&& Compare, TExchange&& Exchange,
                  Integer ErrorCode, const char* Message) {
  Integer I;
  do {
    I = L;
    Integer J = R;
    Integer P = static_cast<Integer>((static_cast<Cardinal>(L) + static_cast<Cardinal>(R)) >> 1);
    do {
      // The bounds only matter for a comparison that is not reflexive; a sound
      // one stops at the pivot.
      while (I < R && Compare(I, P) < 0) ++I;
      while (J > L && Compare(J, P) > 0) --J;
      if (I <= J) {
        if (I != J) Exchange(I, J);
        if (P == I)
          P = J;
        else if (P == J)
          P = I;
        ++I;
        --J;
      }
    } while (I <= J);
    if (L < J) {
      if (J == R) RaiseSortError(ErrorCode, Message, I, J, L, R, ItemCount);
      ZDRQuickSort(L, J, ItemCount, Compare, Exchange, ErrorCode, Message);
    }
    L = I;
  } while (I < R);
}
