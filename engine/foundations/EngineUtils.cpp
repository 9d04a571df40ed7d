#include "engine/foundations/EngineUtils.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <mutex>
#include <random>

#include "engine/foundations/ByteCodec.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/StreamRoutines.h"
#include "engine/foundations/ZDRException.h"
#include "platform/rtl/Numbers.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/Kernel.h"

namespace {

// Every engine unit holds the allocator while it is loaded.
const TZDRMemoryManagerReference GUtilsAllocatorReference;


Integer ByteCountFor(Integer bits) { return bits > 0 ? static_cast<Integer>((Int64(bits) + 7) / 8) : 0; }

// Stores through a volatile pointer are observable behaviour, so the
// optimiser cannot drop them although the text is emptied right after.
void OverwriteBytes(void* p, size_t n, Byte value) {
  volatile Byte* q = static_cast<volatile Byte*>(p);
  for (size_t i = 0; i < n; ++i) q[i] = value;
}

bool ShouldOverwrite(bool onlyWhenEncrypting) { return !onlyWhenEncrypting || EngineEncryptionUsed(); }

}  // namespace

// ---- TZDRBitsArray --------------------------------------------------------

TZDRBitsArray::~TZDRBitsArray() {
  if (FBits) {
    try {
      ZDRMemoryManager()->FreeMem(FBits);
    } catch (...) {
      // A destructor must not throw; the allocator has released what it could.
    }
  }
}

void TZDRBitsArray::SetBitCount(Integer N) {
  if (N <= 0) {
    FBitCount = 0;
    FOnesCount = 0;
    if (FBits) ZDRMemoryManager()->FreeMem(FBits);
    return;
  }
  const Integer bytes = ByteCountFor(N);
  if (!FBits) {
    FBits = static_cast<Byte*>(ZDRMemoryManager()->AllocMem(bytes));
  } else if (bytes != ByteCountFor(FBitCount)) {
    ZDRMemoryManager()->ReallocMemZeroFill(FBits, bytes);
  }
  const bool shrinking = N < FBitCount;
  FBitCount = N;
  // Bits beyond the count are kept at 0, so that growing again shows new bits
  // as 0 and OnesCount stays true to the block.
  ClearTailBits();
  if (shrinking) FOnesCount = CountOnes();
}

void TZDRBitsArray::ClearTailBits() noexcept {
  const Integer used = FBitCount % 8;
  if (FBits && used != 0) FBits[FBitCount / 8] &= static_cast<Byte>((1u << used) - 1);
}

bool TZDRBitsArray::GetBit(Integer n) const {
  if (n < 0 || n >= FBitCount) throw EZDRException::CreateFmt(10394, SInvalidBitNo, n, FBitCount);
  return GetBufferBit(static_cast<Cardinal>(n), FBits);
}

void TZDRBitsArray::SetBit(Integer n, bool Value) {
  if (n < 0 || n >= FBitCount) throw EZDRException::CreateFmt(10395, SInvalidBitNo, n, FBitCount);
  if (GetBufferBit(static_cast<Cardinal>(n), FBits) == Value) return;
  FOnesCount += Value ? 1 : -1;
  SetBufferBit(Value, static_cast<Cardinal>(n), FBits);
}

bool TZDRBitsArray::FindBit(bool Value, Integer& n) const {
  if (FBitCount <= 0) return false;
  // Whole bytes that cannot hold the bit are skipped.
  const Byte skip = Value ? 0x00 : 0xFF;
  const Integer bytes = ByteCountFor(FBitCount);
  for (Integer b = 0; b < bytes; ++b) {
    if (FBits[b] == skip) continue;
    for (Integer bit = b * 8; bit < FBitCount && bit < b * 8 + 8; ++bit) {
      if (GetBufferBit(static_cast<Cardinal>(bit), FBits) == Value) {
        n = bit;
        return true;
      }
    }
  }
  return false;
}

Integer TZDRBitsArray::CountOnes() const {
  if (FBitCount < 1) return 0;
  Integer count = 0;
  const Integer whole = FBitCount / 8;
  for (Integer b = 0; b < whole; ++b) count += std::popcount(FBits[b]);
  for (Integer bit = whole * 8; bit < FBitCount; ++bit)
    if (GetBufferBit(static_cast<Cardinal>(bit), FBits)) ++count;
  return count;
}

void TZDRBitsArray::SaveToStream(TStream& Stream) const {
  Byte value[4];
  PutInt32(value, FBitCount);
  WriteStreamBuffer(value, 4, Stream, 10398);
  PutInt32(value, FOnesCount);
  WriteStreamBuffer(value, 4, Stream, 10427);
  if (FBitCount > 0) {
    if (!FBits) throw EZDRException(10399, SNilPointer);
    WriteStreamBuffer(FBits, ByteCountFor(FBitCount), Stream, 10400);
  }
}

void TZDRBitsArray::LoadFromStream(TStream& Stream) {
  Byte value[4];
  ReadStreamBuffer(value, 4, Stream, 10401);
  // The old bits go first, so that a short read leaves no stale bits behind
  // the new count.
  SetBitCount(0);
  // A damaged count must not make the array allocate and clear memory for
  // bits the stream cannot hold: such a stream fails as its short read of
  // the ones count or of the bits would, and the array stays empty.
  const Integer count = GetInt32(value);
  if (count > 0) {
    CheckStreamHolds(4, Stream, 10426);
    CheckStreamHolds(ByteCountFor(count), Stream, 10402, 4);
  }
  SetBitCount(count);
  ReadStreamBuffer(value, 4, Stream, 10426);
  FOnesCount = GetInt32(value);
  if (FBitCount > 0) {
    ReadStreamBuffer(FBits, ByteCountFor(FBitCount), Stream, 10402);
    ClearTailBits();
  }
}

// ---- byte-buffer bits ------------------------------------------------------


// ---- time ----------------------------------------------------------------

// The real clock even where the windows run on a test clock: lock time-outs
// must pass while a test holds the window clock still.
Cardinal GetEngineTickCount() { return static_cast<Cardinal>(GetTickCount64()); }

Cardinal TickDifference(Cardinal Later, Cardinal Earlier) {
  // Unsigned arithmetic is modulo 2^32: the distance across one wrap.
  return Later - Earlier;
}

// ---- names and strings ---------------------------------------------------

namespace {

// 0 .. $7FFFFFFE, from one generator for the whole process, seeded once.
Cardinal DrawRandom() {
  static std::mutex guard;
  static std::mt19937 generator{std::random_device{}()};
  static std::uniform_int_distribution<Cardinal> range(0, 0x7FFFFFFE);
  std::lock_guard<std::mutex> lock(guard);
  return range(generator);
}

}  // namespace

AnsiString MakeUniqueName(const AnsiString& Prefix) {
  const Cardinal r1 = DrawRandom();
  const Cardinal t1 = GetEngineTickCount();
  const Cardinal r2 = DrawRandom();
  const Cardinal t2 = GetEngineTickCount();
  const auto number = static_cast<Integer>(r1 ^ t1 ^ r2 ^ t2);
  return Prefix + IntToStr(number) + "-" + IntToStr(Int64(GetCurrentThreadId()));
}

void WipeAnsiString(AnsiString& S, bool OnlyWhenEncrypting) {
  // A std::string never shares its bytes with another string, so nobody
  // else's copy is overwritten.
  if (ShouldOverwrite(OnlyWhenEncrypting) && !S.empty()) OverwriteBytes(S.data(), S.size(), 0xFF);
  S.clear();
}

void WipeWideString(WideString& S, bool OnlyWhenEncrypting) {
  if (ShouldOverwrite(OnlyWhenEncrypting) && !S.empty())
    OverwriteBytes(S.data(), S.size() * sizeof(WideChar), 0xFF);
  S.clear();
}

bool HasNonAnsiChars(const WideString& S) {
  for (const WideChar c : S)
    if (c > 0xFF) return true;
  return false;
}

WideString SQLCommandKindName(Byte Kind) {
  static const char16_t* const names[] = {
      u"CREATE TABLE",    u"INSERT",          u"UPDATE",
      u"DELETE",          u"COMMIT",          u"EMPTY TABLE",
      u"ADD INDEX",       u"DELETE INDEX",    u"EMPTY INDEX",
      u"ADD FOREIGN KEY", u"DROP CONSTRAINT", u"RENAME REFERENCED TABLE",
      u"RENAME TABLE",    u"RENAME FIELD",    u"SET AUTO-INC VALUE",
  };
  if (Kind < std::size(names)) return names[Kind];
  return u"UNKNOWN OPERATION";
}

// ---- hashing -------------------------------------------------------------

Byte GetLongByte(Cardinal Value, Byte k) { return k <= 3 ? static_cast<Byte>(Value >> (8 * k)) : 0; }

Cardinal CombineHash(Cardinal A, Cardinal B, Byte Selector) {
  // Per selector, the byte of B for result bytes 3, 2, 1, 0.
  static const Byte order[12][4] = {
      {0, 1, 2, 3}, {0, 3, 1, 2}, {3, 1, 2, 0}, {2, 3, 1, 0}, {2, 0, 3, 1}, {2, 1, 0, 3},
      {3, 0, 2, 1}, {1, 3, 0, 2}, {1, 0, 3, 2}, {0, 3, 2, 1}, {2, 1, 3, 0}, {1, 0, 2, 3},
  };
  const Byte* row = order[Selector % 12];
  Cardinal result = 0;
  for (int i = 0; i < 4; ++i) {
    const int resultByte = 3 - i;
    const Byte mixed = GetLongByte(A, static_cast<Byte>(resultByte)) ^ GetLongByte(B, row[i]);
    result |= Cardinal(mixed) << (8 * resultByte);
  }
  return result;
}

// ---- sorting -------------------------------------------------------------

void RaiseSortError(Integer ErrorCode, const char* Message, Integer I, Integer J, Integer L, Integer R,
                    Integer ItemCount) {
  throw EZDRException::CreateFmt(ErrorCode, Message, I, J, L, R, ItemCount);
}

void SortTableInfoArray(TZDRTableInfoArray& Infos, Integer L, Integer R) {
  if (Infos.size() < 2) return;
  const auto count = static_cast<Integer>(Infos.size());
  // A range outside the array would make the sort read past it.
  if (L < 0) L = 0;
  if (R > count - 1) R = count - 1;
  if (L >= R) return;
  ZDRQuickSort(
      L, R, count,
      [&](Integer a, Integer b) { return ZDRWideCompare(Infos[a].Name, Infos[b].Name, false); },
      [&](Integer a, Integer b) { std::swap(Infos[a], Infos[b]); }, 12131,
      "Sorting error in TZDRTableInfoArray: i = %d, j = %d, min = %d, max = %d, ItemCount = %d");
}

// ---- file existence ------------------------------------------------------

bool FileExistsAnsi(const char* Name) { return Name != nullptr && FileExists(AnsiString(Name)); }

bool FileExistsWide(const char16_t* Name) {
  if (Name == nullptr) return false;
  const WideString name(Name);
  const Cardinal attributes = GetFileAttributesW(name);
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  const Cardinal error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
    return false;
  // The attributes may be refused for a file that another process holds; a
  // directory search still sees it.
  TWin32FindDataW found;
  const THandle search = FindFirstFileW(name, found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FileExistsAnsiOrWide(const char* AnsiName, const char16_t* WideName) {
  return WideName != nullptr ? FileExistsWide(WideName) : FileExistsAnsi(AnsiName);
}

bool DatabaseFileExists(const AnsiString& AnsiName, const WideString& WideName) {
  if (!WideName.empty()) return FileExistsWide(WideName.c_str());
  if (AnsiName.empty()) return false;
  return FileExistsAnsi(AnsiName.c_str());
}
