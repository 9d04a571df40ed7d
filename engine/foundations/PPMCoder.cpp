/*
 * Compresses and restores byte buffers by predicting each byte from those before it: an adaptive
 * context model supplies frequencies and a 32-bit range coder turns them into bytes. Both
 * directions run the same loop: try the current context, escape to shorter ones until the symbol
 * is found, normalise the coder after each step, then update the model. No statistics are
 * transmitted, only the model's parameters in a header, so encoder and decoder must pass through
 * identical model states; a changed threshold, block size or restart point makes existing streams
 * unreadable. Failures inside are thrown and leave the two public functions as a result of 0.
 */
#include "engine/foundations/PPMCoder.h"

#include <cstdlib>
#include <cstring>
#include <memory>

// The model lives in one arena handed out in 12-byte units, exactly as the
// 32-bit original laid it out: a context is one unit (NumStats u16, SummFreq u16,
// Stats u32, Suffix u32; a context of one state keeps that state in place at
// offset 2) and a state is 6 bytes (Symbol, Freq, Successor u32). Links are
// 32-bit offsets into the arena rather than pointers, so that the unit counts,
// and with them the points where the model memory runs out and the model
// restarts, are the same on every platform. Offset 0 is "none": the arena
// proper starts one unit into the allocation.

namespace {

constexpr Cardinal kUnitSize = 12;
constexpr Integer kIndexCount = 38;
constexpr Cardinal kHeldBackUnits = 16384;  // 128 blocks of 128 units
constexpr Integer kMaxOrder = 16;
constexpr Integer kMaxFreq = 124;
constexpr Integer kPeriodBits = 7;
constexpr Integer kBinTotalBits = 14;
constexpr Cardinal kBinTotal = 1u << kBinTotalBits;
constexpr Cardinal kTop = 1u << 24;
// Normalize leaves a range of at least this much, so dividing it by a total of up to 32768, or
// shifting it by kBinTotalBits, cannot give 0.
constexpr Cardinal kBot = 1u << 15;
constexpr Cardinal kVariant = 6;
constexpr Integer kHeaderSize = 4;

// The stream cannot be continued: the output is full, or the data (damaged
// input) led the coder where well-formed data never goes.
struct TPPMStop {};

struct TPPMTables {
  Byte Indx2Units[kIndexCount];
  Byte Units2Indx[128];
  Byte NS2Indx[256];
  Byte NS2BSIndx[256];
};

// Block sizes in units run 1 to 4 by 1, to 12 by 2, to 24 by 3 and to 128 by 4, which gives
// exactly kIndexCount sizes. Units2Indx is indexed by the unit count less one and names the
// smallest size that fits: 5 units lead to index 4, a block of 6.
constexpr TPPMTables MakeTables() {
  TPPMTables t{};
  Integer units = 0;
  for (Integer i = 0; i < kIndexCount; ++i) {
    units += i < 4 ? 1 : i < 8 ? 2 : i < 12 ? 3 : 4;
    t.Indx2Units[i] = static_cast<Byte>(units);
  }
  for (Integer k = 0, i = 0; k < 128; ++k) {
    if (t.Indx2Units[i] < k + 1) ++i;
    t.Units2Indx[k] = static_cast<Byte>(i);
  }
  // Both tables are indexed by a count less one. NS2Indx ends at ((255 - 44) >> 3) + 16 = 42, the
  // last row of FSEE2Cont. NS2BSIndx yields even numbers up to 14, which leaves the low bit of the
  // FBinSumm column to FPrevSuccess.
  for (Integer n = 0; n < 256; ++n) {
    Integer v = n < 4 ? n : n < 12 ? ((n - 4) >> 1) + 4 : n < 44 ? ((n - 12) >> 2) + 8
                                                               : ((n - 44) >> 3) + 16;
    t.NS2Indx[n] = static_cast<Byte>(v);
    t.NS2BSIndx[n] = static_cast<Byte>(n < 6 ? 2 * n : n < 50 ? 12 : 14);
  }
  return t;
}

constexpr TPPMTables kTables = MakeTables();

constexpr Word kInitBinEsc[16] = {15581, 7999,  22975, 18675, 24571, 21829, 25553, 23965,
                                  25761, 23228, 26162, 24657, 26870, 21659, 27594, 15024};
constexpr Byte kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// An adaptive estimate of an escape frequency. Summ holds the running mean scaled by 2^Shift;
// Shift grows with use, so that later observations move the mean less.
struct TSEE2Context {
  Word Summ;
  Byte Shift;
  Byte Count;

  // Takes the mean out of Summ as it returns it; a miss then puts the observed scale back in its
  // place. With Summ 80 and Shift 3 it returns 10 and leaves 70; a miss at scale 40 makes that
  // 110, and the next mean is 13. The result is at least 1 because an escape must keep a non-empty
  // range.
  Cardinal Mean() {
    Cardinal r = static_cast<Cardinal>(Summ >> Shift);
    Summ = static_cast<Word>(Summ - r);
    r &= 0x3FF;
    return r == 0 ? 1 : r;
  }
  // Doubling Summ together with the larger Shift keeps the mean unchanged. An entry starting with
  // Shift 3 and Count 3 moves to Shift 4 at the third call and then waits 24 calls. At Shift 7
  // nothing changes any more, which also keeps FDummySEE2Cont constant.
  void Update() {
    if (Shift < kPeriodBits && --Count == 0) {
      Summ = static_cast<Word>(Summ + Summ);
      Count = static_cast<Byte>(3 << Shift);
      ++Shift;
    }
  }
};

// Keeps the current interval as FLow and FRange in 32 bits, without carry propagation: a byte is
// written only when it can no longer change. Encode or EncodeBin must be followed by Normalize
// before the next symbol, and Flush comes last.
class TRangeEncoder {
public:
  TRangeEncoder(Byte* out, Integer capacity) : FOut(out), FCapacity(capacity) {}

  void Encode(Cardinal cum, Cardinal freq, Cardinal total) {
    FRange /= total;
    Apply(cum, freq);
  }
  void EncodeBin(Cardinal cum, Cardinal freq) {
    FRange >>= kBinTotalBits;
    Apply(cum, freq);
  }
  // Writes the top byte while both ends of the interval agree on it. If they differ but the range
  // has fallen below kBot, the range is cut to end at the next multiple of kBot, which forces
  // agreement: FLow 0x12FFFFF0 with range 0x100 is cut to 0x10 and 0x12 goes out. The cut cannot
  // give 0, since from a multiple of kBot so short a range never reaches another top byte. The
  // decoder's loop must stay identical.
  void Normalize() {
    while ((FLow ^ (FLow + FRange)) < kTop ||
           (FRange < kBot && ((FRange = (0u - FLow) & (kBot - 1)), true))) {
      Put(static_cast<Byte>(FLow >> 24));
      FRange <<= 8;
      FLow <<= 8;
    }
  }
  // The decoder starts by reading four bytes ahead, so all four bytes of FLow are written to bring
  // its code value inside the final interval.
  void Flush() {
    for (Integer i = 0; i < 4; ++i) {
      Put(static_cast<Byte>(FLow >> 24));
      FLow <<= 8;
    }
  }
  Integer Written() const { return FPos; }

private:
  void Apply(Cardinal cum, Cardinal freq) {
    // A zero range would never normalise again; the model never asks for one.
    if (FRange == 0 || freq == 0) throw TPPMStop{};
    FLow += cum * FRange;
    FRange *= freq;
  }
  void Put(Byte b) {
    if (FPos >= FCapacity) throw TPPMStop{};
    FOut[FPos++] = b;
  }

  Byte* FOut;
  Integer FCapacity;
  Integer FPos = 0;
  Cardinal FLow = 0;
  Cardinal FRange = 0xFFFFFFFFu;
};

// The mirror of TRangeEncoder: FLow and FRange go through the same values, and FCode is the 32-bit
// window of the stream that falls inside the interval. For each symbol the order is Count or
// CountBin, Decode, Normalize.
class TRangeDecoder {
public:
  TRangeDecoder(const Byte* in, Integer size) : FIn(in), FSize(size) {
    for (Integer i = 0; i < 4; ++i) FCode = (FCode << 8) | Next();
  }

  // Returns the cumulative frequency the code points at, and already divides FRange by the total;
  // Decode relies on that and only multiplies. The result can reach or exceed total, through
  // rounding or damaged data, and callers treat such a value as an escape.
  Cardinal Count(Cardinal total) {
    FRange /= total;
    if (FRange == 0) throw TPPMStop{};
    return (FCode - FLow) / FRange;
  }
  Cardinal CountBin() {
    FRange >>= kBinTotalBits;
    if (FRange == 0) throw TPPMStop{};
    return (FCode - FLow) / FRange;
  }
  void Decode(Cardinal cum, Cardinal freq) {
    if (freq == 0) throw TPPMStop{};
    FLow += cum * FRange;
    FRange *= freq;
  }
  void Normalize() {
    while ((FLow ^ (FLow + FRange)) < kTop ||
           (FRange < kBot && ((FRange = (0u - FLow) & (kBot - 1)), true))) {
      FCode = (FCode << 8) | Next();
      FRange <<= 8;
      FLow <<= 8;
    }
  }

private:
  // Past the end of the input it supplies 0xFF bytes without reporting it, so a truncated stream
  // goes on decoding until the model stops, the end marker appears or the output is full.
  Cardinal Next() { return FPos < FSize ? FIn[FPos++] : 0xFFu; }

  const Byte* FIn;
  Integer FSize;
  Integer FPos = 0;
  Cardinal FLow = 0;
  Cardinal FRange = 0xFFFFFFFFu;
  Cardinal FCode = 0;
};

struct TFreeDeleter {
  void operator()(Byte* p) const { std::free(p); }
};

// The context model and its arena. Encode and Decode differ only in how they pick the symbol; the
// hit and miss routines they share apply every model change, which keeps both sides in step. Start
// must be called before the first symbol, and after the end marker FMinContext is 0, so no further
// symbol can be coded without another Start.
class TPPMModel {
public:
  TPPMModel(Integer maxOrder, Integer memoryMB) : FMaxOrder(maxOrder) {
    // At most 256 MB, so the shift stays within 32 bits. The extra unit in the allocation makes up
    // for the one skipped at offset 0. FHeapEnd is rounded down to whole units: 1 MB gives 87381
    // of them.
    const Cardinal bytes = static_cast<Cardinal>(memoryMB) << 20;
    FArena.reset(static_cast<Byte*>(std::calloc(bytes + kUnitSize, 1)));
    FHeapStart = kUnitSize;
    FUnitsStart = FHeapStart + kHeldBackUnits * kUnitSize;
    FHeapEnd = FHeapStart + bytes / kUnitSize * kUnitSize;
  }

  bool Allocated() const { return FArena != nullptr; }

  void Start() {
    Restart();
    // Restart has zeroed FCharMask, so a mark of 1 means that no symbol is masked.
    FEscCount = 1;
  }

  // Codes one byte, or the end marker for a negative Symbol.
  void Encode(TRangeEncoder& coder, Integer symbol) {
    if (NumStats(FMinContext) != 1)
      EncodeSymbol1(coder, symbol);
    else
      EncodeBinSymbol(coder, symbol);
    coder.Normalize();
    // The end marker matches no state, since states hold bytes and it is negative. It therefore
    // escapes through every context and leaves here, without a model update, once order 0 has been
    // left too.
    while (FFoundState == 0) {
      if (!EscapeToSuffix()) return;
      EncodeSymbol2(coder, symbol);
      coder.Normalize();
    }
    NextContext();
  }

  // The next byte, or -1 at the end marker.
  Integer Decode(TRangeDecoder& coder) {
    if (NumStats(FMinContext) != 1)
      DecodeSymbol1(coder);
    else
      DecodeBinSymbol(coder);
    coder.Normalize();
    while (FFoundState == 0) {
      if (!EscapeToSuffix()) return -1;
      DecodeSymbol2(coder);
      coder.Normalize();
    }
    // Read before NextContext, which may restart the model and clear FFoundState.
    const Integer symbol = Sym(FFoundState);
    NextContext();
    return symbol;
  }

private:
  // --- raw access -------------------------------------------------------
  Word LoadW(Cardinal off) const {
    Word v;
    std::memcpy(&v, FArena.get() + off, sizeof v);
    return v;
  }
  Cardinal LoadC(Cardinal off) const {
    Cardinal v;
    std::memcpy(&v, FArena.get() + off, sizeof v);
    return v;
  }
  void StoreW(Cardinal off, Integer v) {
    const Word w = static_cast<Word>(v);
    std::memcpy(FArena.get() + off, &w, sizeof w);
  }
  void StoreC(Cardinal off, Cardinal v) { std::memcpy(FArena.get() + off, &v, sizeof v); }
  Byte& At(Cardinal off) { return FArena.get()[off]; }

  // Contexts.
  Integer NumStats(Cardinal c) const { return LoadW(c); }
  void SetNumStats(Cardinal c, Integer n) { StoreW(c, n); }
  Integer SummFreq(Cardinal c) const { return LoadW(c + 2); }
  void SetSummFreq(Cardinal c, Integer s) { StoreW(c + 2, s); }
  Cardinal Stats(Cardinal c) const { return LoadC(c + 4); }
  void SetStats(Cardinal c, Cardinal s) { StoreC(c + 4, s); }
  Cardinal Suffix(Cardinal c) const { return LoadC(c + 8); }
  void SetSuffix(Cardinal c, Cardinal s) { StoreC(c + 8, s); }
  // The state in place covers the bytes of SummFreq and Stats, so those two must not be read or
  // written while NumStats is 1. Suffix, at offset 8, is valid in both forms.
  static Cardinal OneState(Cardinal c) { return c + 2; }

  // States.
  static constexpr Cardinal kStateSize = 6;
  Byte& Sym(Cardinal s) { return At(s); }
  Byte& Freq(Cardinal s) { return At(s + 1); }
  Cardinal Succ(Cardinal s) const { return LoadC(s + 2); }
  void SetSucc(Cardinal s, Cardinal v) { StoreC(s + 2, v); }
  void SwapStates(Cardinal a, Cardinal b) {
    Byte tmp[kStateSize];
    std::memcpy(tmp, FArena.get() + a, kStateSize);
    std::memcpy(FArena.get() + a, FArena.get() + b, kStateSize);
    std::memcpy(FArena.get() + b, tmp, kStateSize);
  }
  void CopyState(Cardinal to, Cardinal from) {
    std::memmove(FArena.get() + to, FArena.get() + from, kStateSize);
  }
  // The symbol is expected to be present, because a suffix context knows every symbol its longer
  // contexts know; not finding it ends the coding.
  Cardinal FindState(Cardinal c, Integer symbol) const {
    const Byte* base = FArena.get();
    const Byte* p = base + Stats(c);
    for (const Byte* end = p + NumStats(c) * kStateSize; p != end; p += kStateSize)
      if (*p == symbol) return static_cast<Cardinal>(p - base);
    throw TPPMStop{};
  }

  // --- arena ------------------------------------------------------------
  static Cardinal U2B(Integer units) { return static_cast<Cardinal>(units) * kUnitSize; }

  // Free blocks are chained through their own first four bytes, one list per size, so anything
  // still needed from a block must be copied out first.
  void InsertNode(Cardinal p, Integer indx) {
    StoreC(p, FFreeList[indx]);
    FFreeList[indx] = p;
  }
  Cardinal RemoveNode(Integer indx) {
    const Cardinal p = FFreeList[indx];
    FFreeList[indx] = LoadC(p);
    return p;
  }
  // Keeps the front of a block and returns the rest to the free lists, in two pieces if no size
  // matches exactly. Cutting 1 unit from 128 leaves 127: a block of 124 and one of 3. The second
  // piece always fits exactly, because neighbouring sizes differ by at most 4 and sizes 1 to 4 all
  // exist.
  void SplitBlock(Cardinal p, Integer oldIndx, Integer newIndx) {
    Integer uDiff = kTables.Indx2Units[oldIndx] - kTables.Indx2Units[newIndx];
    p += U2B(kTables.Indx2Units[newIndx]);
    Integer i = kTables.Units2Indx[uDiff - 1];
    if (kTables.Indx2Units[i] != uDiff) {
      --i;
      InsertNode(p, i);
      p += U2B(kTables.Indx2Units[i]);
      uDiff -= kTables.Indx2Units[i];
    }
    InsertNode(p, kTables.Units2Indx[uDiff - 1]);
  }
  // The last resort when neither the matching list nor the gap can serve. The first call after a
  // restart releases the held-back units as blocks of 128; after that the next larger free block
  // is split. A result of 0 means that the model memory is exhausted.
  Cardinal AllocUnitsRare(Integer indx) {
    if (!FHeldBackReleased) {
      FHeldBackReleased = true;
      for (Cardinal p = FHeapStart; p < FUnitsStart; p += U2B(128)) InsertNode(p, kIndexCount - 1);
      if (FFreeList[indx] != 0) return RemoveNode(indx);
    }
    for (Integer i = indx + 1; i < kIndexCount; ++i) {
      if (FFreeList[i] != 0) {
        const Cardinal p = RemoveNode(i);
        SplitBlock(p, i, indx);
        return p;
      }
    }
    return 0;
  }
  // Serves a request from the free list of its size, then from the low end of the gap between
  // FLoUnit and FHiUnit. Contexts are taken from the high end, so the gap closes from both sides.
  Cardinal AllocUnits(Integer nu) {
    const Integer indx = kTables.Units2Indx[nu - 1];
    if (FFreeList[indx] != 0) return RemoveNode(indx);
    const Cardinal bytes = U2B(kTables.Indx2Units[indx]);
    if (FHiUnit - FLoUnit >= bytes) {
      const Cardinal p = FLoUnit;
      FLoUnit += bytes;
      return p;
    }
    return AllocUnitsRare(indx);
  }
  Cardinal AllocContext() {
    // Both ends of the gap move in whole units, so being unequal means at least one unit is left.
    if (FHiUnit != FLoUnit) return FHiUnit -= kUnitSize;
    if (FFreeList[0] != 0) return RemoveNode(0);
    return AllocUnitsRare(0);
  }
  // Makes room for one more unit. The block stays where it is if its size already covers that: 5
  // units occupy a block of 6, while going from 6 to 7 moves to a block of 8. On 0 the old block
  // is untouched.
  Cardinal ExpandUnits(Cardinal old, Integer oldNU) {
    const Integer i0 = kTables.Units2Indx[oldNU - 1];
    const Integer i1 = kTables.Units2Indx[oldNU];
    if (i0 == i1) return old;
    const Cardinal p = AllocUnits(oldNU + 1);
    if (p != 0) {
      std::memcpy(FArena.get() + p, FArena.get() + old, U2B(oldNU));
      InsertNode(old, i0);
    }
    return p;
  }
  // Prefers moving into a free block of the smaller size, which returns the large block whole;
  // otherwise the tail is split off in place. Callers must take the returned offset, as the states
  // may have moved.
  Cardinal ShrinkUnits(Cardinal old, Integer oldNU, Integer newNU) {
    const Integer i0 = kTables.Units2Indx[oldNU - 1];
    const Integer i1 = kTables.Units2Indx[newNU - 1];
    if (i0 == i1) return old;
    if (FFreeList[i1] != 0) {
      const Cardinal p = RemoveNode(i1);
      std::memcpy(FArena.get() + p, FArena.get() + old, U2B(newNU));
      InsertNode(old, i0);
      return p;
    }
    SplitBlock(old, i0, i1);
    return old;
  }

  // The unit may come from a free list and hold old data. Clearing it gives NumStats 0, the mark
  // of a pending context: a position reached but not yet turned into a real context.
  Cardinal NewContext() {
    const Cardinal c = AllocContext();
    if (c != 0) std::memset(FArena.get() + c, 0, kUnitSize);
    return c;
  }

  // --- model start ------------------------------------------------------
  void Restart() {
    std::memset(FFreeList, 0, sizeof FFreeList);
    FLoUnit = FUnitsStart;
    FHiUnit = FHeapEnd;
    FHeldBackReleased = false;
    std::memset(FCharMask, 0, sizeof FCharMask);

    const Cardinal order0 = NewContext();
    SetNumStats(order0, 256);
    // 256 states of frequency 1, and 1 more for the escape.
    SetSummFreq(order0, 257);
    const Cardinal stats = AllocUnits(256 / 2);
    SetStats(order0, stats);
    for (Integer i = 0; i < 256; ++i) {
      const Cardinal s = stats + i * kStateSize;
      Sym(s) = static_cast<Byte>(i);
      Freq(s) = 1;
      SetSucc(s, 0);
    }
    // The model starts as if a run of zero bytes came before the data: a chain
    // of contexts for symbol 0 up to the model order, the deepest one pending.
    Cardinal context = order0;
    Cardinal state = stats;
    for (Integer order = 1; order <= FMaxOrder; ++order) {
      const Cardinal next = NewContext();
      SetNumStats(next, 1);
      Sym(OneState(next)) = 0;
      Freq(OneState(next)) = 1;
      SetSuffix(next, context);
      SetSucc(state, next);
      context = next;
      state = OneState(next);
    }
    SetNumStats(context, 0);
    FPending = context;
    // Coding starts one order below the pending context, hence FOrderFall 1.
    FMinContext = FMaxContext = Suffix(context);
    FOrderFall = 1;
    FPrevSuccess = 0;
    FFoundState = 0;
    FInitEsc = 0;
    FNumMasked = 0;

    for (Integer i = 0; i < 128; ++i)
      for (Integer k = 0; k < 16; ++k)
        FBinSumm[i][k] = static_cast<Word>(kBinTotal - kInitBinEsc[k] / (i + 2));
    for (Integer i = 0; i < 43; ++i)
      for (Integer k = 0; k < 8; ++k) FSEE2Cont[i][k] = {static_cast<Word>((4 * i + 10) << 3), 3, 3};
    FDummySEE2Cont = {0, kPeriodBits, 0};
  }

  // --- coding -----------------------------------------------------------
  Word& BinProbability() {
    const Cardinal c = FMinContext;
    const Integer suffixStats = NumStats(Suffix(c));
    const Integer freq = Freq(OneState(c));
    if (suffixStats < 1 || suffixStats > 256 || freq < 1 || freq > 128) throw TPPMStop{};
    return FBinSumm[freq - 1]
                   [FPrevSuccess + kTables.NS2BSIndx[suffixStats - 1]];
  }
  // Moves the probability up by about 1/128 of the distance left: 8594 becomes 8594 + 128 - 67 =
  // 8655. The rounding stops the climb at 16352, and the fall in BinMiss at 95, so neither outcome
  // ever gets an empty range. The caller must code with the old value first.
  void BinHit(Word& bs) {
    const Cardinal s = OneState(FMinContext);
    bs = static_cast<Word>(bs + (1 << kPeriodBits) - ((bs + 32) >> kPeriodBits));
    if (Freq(s) < 128) ++Freq(s);
    FPrevSuccess = 1;
    FFoundState = s;
  }
  void BinMiss(Word& bs) {
    const Cardinal s = OneState(FMinContext);
    bs = static_cast<Word>(bs - ((bs + 32) >> kPeriodBits));
    // The escape frequency to use if this context gains its second state in UpdateModel: the surer
    // the failed prediction was, the smaller it is.
    FInitEsc = kExpEscape[bs >> 10];
    FNumMasked = 1;
    FCharMask[Sym(s)] = FEscCount;
    FPrevSuccess = 0;
    FFoundState = 0;
  }
  void EncodeBinSymbol(TRangeEncoder& coder, Integer symbol) {
    Word& bs = BinProbability();
    if (Sym(OneState(FMinContext)) == symbol) {
      coder.EncodeBin(0, bs);
      BinHit(bs);
    } else {
      coder.EncodeBin(bs, kBinTotal - bs);
      BinMiss(bs);
    }
  }
  void DecodeBinSymbol(TRangeDecoder& coder) {
    Word& bs = BinProbability();
    if (coder.CountBin() < bs) {
      coder.Decode(0, bs);
      BinHit(bs);
    } else {
      coder.Decode(bs, kBinTotal - bs);
      BinMiss(bs);
    }
  }

  // First context tried, with several states.
  void FirstHit(Cardinal s, Integer scale) {
    const Cardinal c = FMinContext;
    FPrevSuccess = 2 * Freq(s) > scale;
    Freq(s) = static_cast<Byte>(Freq(s) + 4);
    SetSummFreq(c, SummFreq(c) + 4);
    FFoundState = s;
    if (Freq(s) > kMaxFreq) Rescale(c);
  }
  void LaterHit(Cardinal s) {
    const Cardinal c = FMinContext;
    Freq(s) = static_cast<Byte>(Freq(s) + 4);
    SetSummFreq(c, SummFreq(c) + 4);
    FFoundState = s;
    // A state moves forward by at most one place per hit, which gradually brings frequent symbols
    // to the front of the linear search. Testing for the rescale inside is enough: the neighbour
    // is at most kMaxFreq, so a state above that limit has just been swapped.
    if (Freq(s) > Freq(s - kStateSize)) {
      SwapStates(s, s - kStateSize);
      FFoundState = s - kStateSize;
      if (Freq(FFoundState) > kMaxFreq) Rescale(c);
    }
  }
  // Masks every state of the context: all of them took part in the escape
  // (masked ones already carry the current mark).
  void MaskAll(Cardinal c) {
    const Byte escCount = FEscCount;
    const Byte* p = FArena.get() + Stats(c);
    for (const Byte* end = p + NumStats(c) * kStateSize; p != end; p += kStateSize)
      FCharMask[*p] = escCount;
    FNumMasked = NumStats(c);
    FFoundState = 0;
  }
  void EncodeSymbol1(TRangeEncoder& coder, Integer symbol) {
    const Cardinal c = FMinContext;
    const Integer scale = SummFreq(c);
    Cardinal s = Stats(c);
    if (Sym(s) == symbol) {
      coder.Encode(0, Freq(s), scale);
      FirstHit(s, scale);
      return;
    }
    FPrevSuccess = 0;
    Integer low = Freq(s);
    for (Integer i = NumStats(c) - 1; i > 0; --i) {
      s += kStateSize;
      if (Sym(s) == symbol) {
        coder.Encode(low, Freq(s), scale);
        LaterHit(s);
        return;
      }
      low += Freq(s);
    }
    // SummFreq must exceed the sum of the frequencies; the difference is the share of the escape.
    if (low >= scale) throw TPPMStop{};
    coder.Encode(low, scale - low, scale);
    MaskAll(c);
  }
  void DecodeSymbol1(TRangeDecoder& coder) {
    const Cardinal c = FMinContext;
    const Integer scale = SummFreq(c);
    const Cardinal count = coder.Count(scale);
    Cardinal s = Stats(c);
    Cardinal high = Freq(s);
    if (count < high) {
      coder.Decode(0, high);
      FirstHit(s, scale);
      return;
    }
    FPrevSuccess = 0;
    for (Integer i = NumStats(c) - 1; i > 0; --i) {
      s += kStateSize;
      high += Freq(s);
      if (high > count) {
        coder.Decode(high - Freq(s), Freq(s));
        LaterHit(s);
        return;
      }
    }
    if (high >= static_cast<Cardinal>(scale)) throw TPPMStop{};
    coder.Decode(high, scale - high);
    MaskAll(c);
  }

  // Steps to the next suffix that still has unmasked states; false when the
  // escape left the order-0 context, which is the end marker.
  bool EscapeToSuffix() {
    // A suffix context contains all symbols of the longer one, so an equal count means that all
    // its states are masked and it has nothing new to offer. Both sides skip it without coding
    // anything. FOrderFall counts the skipped contexts too.
    do {
      ++FOrderFall;
      FMinContext = Suffix(FMinContext);
      if (FMinContext == 0) return false;
    } while (NumStats(FMinContext) == FNumMasked);
    if (NumStats(FMinContext) < FNumMasked) throw TPPMStop{};
    return true;
  }

  // Picks the estimate for an escape after an earlier one. The row follows the number of unmasked
  // states: with 10 states and 3 masked, 7 are open and NS2Indx[6] gives row 5. The full order-0
  // context needs no estimate, because only the end marker escapes from it, at frequency 1.
  TSEE2Context& MakeEscFreq2(Cardinal& escFreq) {
    const Cardinal c = FMinContext;
    const Integer n = NumStats(c);
    if (n > 256) throw TPPMStop{};
    if (n == 256) {
      escFreq = 1;
      return FDummySEE2Cont;
    }
    const Integer diff = n - FNumMasked;
    const Cardinal suffix = Suffix(c);
    if (suffix == 0) throw TPPMStop{};
    TSEE2Context& see =
        FSEE2Cont[kTables.NS2Indx[diff - 1]][(diff < NumStats(suffix) - n) +
                                            2 * (SummFreq(c) < 11 * n) +
                                            4 * (FNumMasked > diff)];
    escFreq = see.Mean();
    return see;
  }
  // The unmasked states of the current context in array order and the sum of
  // their frequencies. Without branches: which states are masked follows the
  // data.
  Cardinal Unmasked(Cardinal* states) const {
    const Byte* base = FArena.get();
    const Byte escCount = FEscCount;
    const Byte* p = base + Stats(FMinContext);
    const Byte* end = p + NumStats(FMinContext) * kStateSize;
    Cardinal sum = 0;
    for (; p != end; p += kStateSize) {
      const Cardinal open = FCharMask[p[0]] != escCount;
      *states = static_cast<Cardinal>(p - base);
      // Each offset is written, but the position advances only past an unmasked state, so a masked
      // one is overwritten by the next. In the sum, 0 - open is all ones or zero and serves as a
      // mask.
      states += open;
      sum += p[1] & (0u - open);
    }
    return sum;
  }
  void MaskedHit(TSEE2Context& see, Cardinal s) {
    const Cardinal c = FMinContext;
    see.Update();
    FFoundState = s;
    Freq(s) = static_cast<Byte>(Freq(s) + 4);
    SetSummFreq(c, SummFreq(c) + 4);
    if (Freq(s) > kMaxFreq) Rescale(c);
    // A new mark value unmasks all symbols at once without touching FCharMask. When the byte wraps
    // to 0, NextContext clears the array, since old marks could otherwise match again.
    ++FEscCount;
  }
  void MaskedMiss(TSEE2Context& see, Cardinal scale) {
    MaskAll(FMinContext);
    see.Summ = static_cast<Word>(see.Summ + scale);
  }
  // Finds the symbol and adds up the unmasked frequencies in one pass. The pass cannot stop at the
  // symbol, because the scale needs the total of all open states, while low is the sum before the
  // symbol.
  void EncodeSymbol2(TRangeEncoder& coder, Integer symbol) {
    Cardinal escFreq;
    TSEE2Context& see = MakeEscFreq2(escFreq);
    const Byte* base = FArena.get();
    const Byte escCount = FEscCount;
    const Byte* p = base + Stats(FMinContext);
    const Byte* end = p + NumStats(FMinContext) * kStateSize;
    const Byte* found = nullptr;
    Cardinal low = 0;
    Cardinal total = 0;
    for (; p != end; p += kStateSize) {
      const Cardinal open = FCharMask[p[0]] != escCount;
      if (p[0] == symbol && open) {
        found = p;
        low = total;
      }
      total += p[1] & (0u - open);
    }
    const Cardinal scale = total + escFreq;
    if (found != nullptr) {
      coder.Encode(low, found[1], scale);
      MaskedHit(see, static_cast<Cardinal>(found - base));
      return;
    }
    coder.Encode(total, escFreq, scale);
    MaskedMiss(see, scale);
  }
  void DecodeSymbol2(TRangeDecoder& coder) {
    Cardinal escFreq;
    TSEE2Context& see = MakeEscFreq2(escFreq);
    Cardinal states[256];
    const Cardinal total = Unmasked(states);
    const Cardinal scale = total + escFreq;
    const Cardinal target = coder.Count(scale);
    if (target < total) {
      const Byte* base = FArena.get();
      const Cardinal* hit = states;
      Cardinal high = base[*hit + 1];
      while (high <= target) high += base[*++hit + 1];
      const Cardinal freq = base[*hit + 1];
      coder.Decode(high - freq, freq);
      MaskedHit(see, *hit);
      return;
    }
    coder.Decode(total, escFreq);
    MaskedMiss(see, scale);
  }

  // Halves the frequencies of a context once one has passed kMaxFreq, keeps the states sorted and
  // drops those that reach 0. The found state goes to the front first and stays there, so
  // FFoundState can be reset to the start of the array, wherever that ends up.
  void Rescale(Cardinal c) {
    const Integer oldNS = NumStats(c);
    const Cardinal stats = Stats(c);
    for (Cardinal p = FFoundState; p != stats; p -= kStateSize) SwapStates(p, p - kStateSize);
    Freq(stats) = static_cast<Byte>(Freq(stats) + 4);
    SetSummFreq(c, SummFreq(c) + 4);
    Integer escFreq = SummFreq(c) - Freq(stats);
    // Below the model order halving rounds up, so a frequency of 1 survives. At the model order it
    // rounds down, 1 becomes 0, and the state is removed further down.
    const Integer adder = FOrderFall != 0;
    Freq(stats) = static_cast<Byte>((Freq(stats) + adder) >> 1);
    Integer summ = Freq(stats);
    for (Integer i = 1; i < oldNS; ++i) {
      const Cardinal p = stats + i * kStateSize;
      // Subtracting every old frequency from the old sum leaves just the escape share.
      escFreq -= Freq(p);
      Freq(p) = static_cast<Byte>((Freq(p) + adder) >> 1);
      summ += Freq(p);
      if (Freq(p) > Freq(p - kStateSize)) {
        Byte tmp[kStateSize];
        std::memcpy(tmp, FArena.get() + p, kStateSize);
        Cardinal q = p;
        do {
          CopyState(q, q - kStateSize);
          q -= kStateSize;
        } while (q != stats && tmp[1] > Freq(q - kStateSize));
        std::memcpy(FArena.get() + q, tmp, kStateSize);
      }
    }
    Integer ns = oldNS;
    if (Freq(stats + (ns - 1) * kStateSize) == 0) {
      Integer zeros = 0;
      while (ns > 0 && Freq(stats + (ns - 1) * kStateSize) == 0) {
        ++zeros;
        --ns;
      }
      if (ns == 0) throw TPPMStop{};
      escFreq += zeros;
      SetNumStats(c, ns);
      if (ns == 1) {
        // With one state left the context returns to its in-place form. The state is copied out
        // first, because InsertNode overwrites the start of the array. Frequency and escape share
        // are halved together until the latter is at most 1: 62 with 5 becomes 31 with 2, then 16
        // with 1.
        Byte tmp[kStateSize];
        std::memcpy(tmp, FArena.get() + stats, kStateSize);
        do {
          tmp[1] = static_cast<Byte>(tmp[1] - (tmp[1] >> 1));
          escFreq >>= 1;
        } while (escFreq > 1);
        InsertNode(stats, kTables.Units2Indx[((oldNS + 1) >> 1) - 1]);
        std::memcpy(FArena.get() + OneState(c), tmp, kStateSize);
        FFoundState = OneState(c);
        return;
      }
    }
    // Halves the escape share, rounding up: 5 becomes 3.
    escFreq -= escFreq >> 1;
    SetSummFreq(c, summ + escFreq);
    const Integer n0 = (oldNS + 1) >> 1;
    const Integer n1 = (ns + 1) >> 1;
    if (n0 != n1) SetStats(c, ShrinkUnits(stats, n0, n1));
    FFoundState = Stats(c);
  }

  // --- model update -----------------------------------------------------
  void NextContext() {
    const Cardinal successor = Succ(FFoundState);
    if (FOrderFall == 0 && successor != 0 && NumStats(successor) != 0) {
      FMinContext = FMaxContext = successor;
      return;
    }
    if (!UpdateModel()) {
      Restart();
      FEscCount = 0;
    }
    if (FEscCount == 0) {
      std::memset(FCharMask, 0, sizeof FCharMask);
      FEscCount = 1;
    }
  }

  // False when the model memory ran out.
  bool UpdateModel() {
    const Integer fsSymbol = Sym(FFoundState);
    const Integer fsFreq = Freq(FFoundState);
    const Cardinal fsSuccessor = Succ(FFoundState);
    const Cardinal minContext = FMinContext;

    Cardinal q = 0;
    // A still infrequent state also strengthens its counterpart in the next shorter context. That
    // state, q, is later handed to CreateSuccessors and saves a search there.
    if (fsFreq < kMaxFreq / 4 && Suffix(minContext) != 0) {
      const Cardinal suffix = Suffix(minContext);
      if (NumStats(suffix) != 1) {
        q = FindState(suffix, fsSymbol);
        if (q != Stats(suffix) && Freq(q) >= Freq(q - kStateSize)) {
          SwapStates(q, q - kStateSize);
          q -= kStateSize;
        }
        if (Freq(q) < kMaxFreq - 16) {
          Freq(q) = static_cast<Byte>(Freq(q) + 2);
          SetSummFreq(suffix, SummFreq(suffix) + 2);
        }
      } else {
        q = OneState(suffix);
        if (Freq(q) < 32) ++Freq(q);
      }
    }

    if (FOrderFall == 0) {
      if (!CreateSuccessors(TMode::Shift, 0)) return false;
      FMinContext = FMaxContext = fsSuccessor;
      return true;
    }

    --FOrderFall;
    TMode mode;
    Cardinal successor;
    if (FOrderFall == 0 && fsSuccessor != 0) {
      successor = fsSuccessor;
      mode = TMode::Join;
    } else {
      // Also when the found state has no successor yet: the position still
      // needs its pending context (reached at the lowest model order only).
      successor = NewContext();
      if (successor == 0) return false;
      mode = TMode::Branch;
    }

    // The pending context remembers which symbol followed and where it leads, but its count stays
    // 0. CreateSuccessors reads both when the context is finally built.
    if (NumStats(FPending) == 0) {
      Sym(OneState(FPending)) = static_cast<Byte>(fsSymbol);
      SetSucc(OneState(FPending), successor);
    }

    const Integer ns = NumStats(minContext);
    // Used only if the loop runs, that is after an escape. minContext then has at least two
    // states, since EscapeToSuffix stops only where more states exist than are masked, so its
    // SummFreq field is real.
    const Integer s0 = SummFreq(minContext) - ns - (fsFreq - 1);
    for (Cardinal c = FMaxContext; c != minContext; c = Suffix(c)) {
      if (c == 0) throw TPPMStop{};
      const Integer ns1 = NumStats(c);
      if (ns1 != 1) {
        // A unit holds two states, so an even count means that the array is full.
        if ((ns1 & 1) == 0) {
          const Cardinal stats = ExpandUnits(Stats(c), ns1 >> 1);
          if (stats == 0) return false;
          SetStats(c, stats);
        }
        const Integer summ = SummFreq(c);
        // Enlarges the escape share of a context that knows far fewer symbols than the one where
        // the symbol was found.
        SetSummFreq(c, summ + 2 * ((summ <= 8 * ns1) & (4 * ns1 <= ns)) + (2 * ns1 < ns));
      } else {
        const Cardinal p = AllocUnits(1);
        if (p == 0) return false;
        // Copied before SetStats, which writes over the state held in place.
        CopyState(p, OneState(c));
        SetStats(c, p);
        Freq(p) = static_cast<Byte>(Freq(p) < kMaxFreq / 4 - 1 ? 2 * Freq(p) : kMaxFreq - 4);
        SetSummFreq(c, Freq(p) + FInitEsc + (ns > 3));
      }
      const Cardinal summ = static_cast<Cardinal>(SummFreq(c));
      // Estimates the new state's starting frequency from its weight in minContext. With fsFreq 3,
      // s0 14 and summ 10, cf is 2 * 3 * 16 = 96 and sf is 24; 96 is below 144, so the frequency
      // becomes 1 + 1 + 1 = 3 and SummFreq 13.
      Cardinal cf = 2 * static_cast<Cardinal>(fsFreq) * (summ + 6);
      const Cardinal sf = static_cast<Cardinal>(s0) + summ;
      if (cf < 6 * sf) {
        cf = 1 + (cf > sf) + (cf >= 4 * sf);
        SetSummFreq(c, summ + 3);
      } else {
        cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
        SetSummFreq(c, summ + cf);
      }
      const Cardinal p = Stats(c) + ns1 * kStateSize;
      SetSucc(p, successor);
      Sym(p) = static_cast<Byte>(fsSymbol);
      Freq(p) = static_cast<Byte>(cf);
      SetNumStats(c, ns1 + 1);
    }

    // Without a successor the found state is linked to the new pending context, the decrement of
    // FOrderFall is undone and coding goes on from the same context. Otherwise the link is read
    // again at the end, as CreateSuccessors may have replaced it.
    if (fsSuccessor == 0) {
      SetSucc(FFoundState, successor);
      ++FOrderFall;
    } else {
      if (NumStats(fsSuccessor) == 0 && !CreateSuccessors(mode, q)) return false;
      FMinContext = Succ(FFoundState);
    }
    FMaxContext = FMinContext;
    FPending = successor;
    return true;
  }

  // Branch: the found state gets a new context of its own (the position stays
  // pending). Join: the pending successor of the found state becomes a context
  // now that the model order is reached. Shift: the same at the model order,
  // where the found state's suffix already leads to that successor.
  enum class TMode { Branch, Join, Shift };

  // Turns a pending context into real ones. It collects the states for the found symbol, from
  // longer to shorter contexts, that still lead to upBranch, and stops at one that already has its
  // own successor, or at order 0. That context, c, becomes the suffix of the first one built.
  bool CreateSuccessors(TMode mode, Cardinal q) {
    const Cardinal upBranch = Succ(FFoundState);
    const Integer symbol = Sym(FFoundState);
    Cardinal c = FMinContext;
    Cardinal list[kMaxOrder + 2];
    Integer count = 0;

    bool walk = true;
    if (mode == TMode::Branch) {
      list[count++] = FFoundState;
      walk = Suffix(c) != 0;
    } else if (mode == TMode::Shift) {
      c = Suffix(c);
      if (c == 0) throw TPPMStop{};
    }
    if (walk) {
      Cardinal s = 0;
      bool haveState = false;
      if (q != 0) {
        s = q;
        c = Suffix(c);
        haveState = true;
      }
      for (;;) {
        if (!haveState) {
          if (Suffix(c) == 0) break;
          c = Suffix(c);
          s = NumStats(c) != 1 ? FindState(c, symbol) : OneState(c);
        }
        haveState = false;
        if (Succ(s) != upBranch) {
          c = Succ(s);
          break;
        }
        if (count == kMaxOrder + 2) throw TPPMStop{};
        list[count++] = s;
        if (Suffix(c) == 0) break;
      }
    }

    if (c == 0 || NumStats(c) == 0) throw TPPMStop{};
    const Byte upSymbol = Sym(OneState(upBranch));
    const Cardinal upSuccessor = Succ(OneState(upBranch));
    Byte upFreq;
    // Derives the starting frequency of the single state from how strongly c predicts the same
    // symbol. Frequency 4 in a context of 5 states and SummFreq 20 gives cf 3 and s0 12, hence 1 +
    // (15 > 12) = 2; frequency 10 gives cf 9 and s0 6, hence 1 + 35 / 12 = 3.
    if (NumStats(c) != 1) {
      const Cardinal s = FindState(c, upSymbol);
      const Cardinal cf = static_cast<Cardinal>(Freq(s)) - 1;
      const Cardinal s0 = static_cast<Cardinal>(SummFreq(c) - NumStats(c)) - cf;
      if (2 * cf <= s0)
        upFreq = static_cast<Byte>(1 + (5 * cf > s0));
      else
        upFreq = static_cast<Byte>(1 + (2 * cf + 3 * s0 - 1) / (2 * s0));
    } else {
      upFreq = Freq(OneState(c));
    }

    // Taken from the end of the list, so the shortest context is built first and each one can
    // serve as the suffix of the next.
    while (count > 0) {
      const Cardinal child = NewContext();
      if (child == 0) return false;
      SetNumStats(child, 1);
      Sym(OneState(child)) = upSymbol;
      Freq(OneState(child)) = upFreq;
      SetSucc(OneState(child), upSuccessor);
      SetSuffix(child, c);
      SetSucc(list[--count], child);
      c = child;
    }
    // At the model order the pending context itself becomes the real one and completes the suffix
    // chain.
    if (FOrderFall == 0) {
      SetNumStats(upBranch, 1);
      Sym(OneState(upBranch)) = upSymbol;
      Freq(OneState(upBranch)) = upFreq;
      SetSucc(OneState(upBranch), upSuccessor);
      SetSuffix(upBranch, c);
    }
    return true;
  }

  std::unique_ptr<Byte, TFreeDeleter> FArena;
  Integer FMaxOrder;
  Cardinal FHeapStart = 0;
  Cardinal FUnitsStart = 0;
  Cardinal FHeapEnd = 0;
  // The unused gap of the arena runs from FLoUnit up to FHiUnit.
  Cardinal FLoUnit = 0;
  Cardinal FHiUnit = 0;
  bool FHeldBackReleased = false;
  Cardinal FFreeList[kIndexCount] = {};

  // The context being coded in, which moves down its suffixes on escapes. FMaxContext keeps the
  // one where the symbol was first tried, so UpdateModel can visit all those in between.
  Cardinal FMinContext = 0;
  Cardinal FMaxContext = 0;
  Cardinal FPending = 0;
  Cardinal FFoundState = 0;
  // How many orders the current context lies below the model order; 0 means full length.
  Integer FOrderFall = 0;
  Integer FPrevSuccess = 0;
  Integer FInitEsc = 0;
  Integer FNumMasked = 0;
  // The current mark: a symbol is masked while its FCharMask entry equals this value.
  Byte FEscCount = 1;
  Byte FCharMask[256] = {};
  Word FBinSumm[128][16] = {};
  TSEE2Context FSEE2Cont[43][8] = {};
  TSEE2Context FDummySEE2Cont = {};
};

}  // namespace

// Returns the size of the stream, or 0 for arguments out of range, too little memory or a full
// output buffer, which may then hold part of a stream. Empty input still gives a header and an end
// marker.
Integer PPMCompress(const void* InBuf, Integer InSize, void* OutBuf, Integer OutCapacity,
                    Integer Order, Integer MemoryMB) {
  if (InSize < 0 || (InSize > 0 && InBuf == nullptr) || OutBuf == nullptr ||
      OutCapacity < kHeaderSize || Order < 1 || Order > kMaxOrder || MemoryMB < 1 ||
      MemoryMB > 256)
    return 0;
  try {
    auto model = std::make_unique<TPPMModel>(Order, MemoryMB);
    if (!model->Allocated()) return 0;
    Byte* out = static_cast<Byte*>(OutBuf);
    // Order less one in 4 bits, megabytes less one in 8 and the variant above them, stored
    // little-endian. Order 8 with 50 MB gives 7 + 49 * 16 + 0x6000 = 0x6317.
    const Cardinal header = static_cast<Cardinal>(Order - 1) |
                            static_cast<Cardinal>(MemoryMB - 1) << 4 | kVariant << 12;
    for (Integer i = 0; i < kHeaderSize; ++i) out[i] = static_cast<Byte>(header >> (8 * i));
    TRangeEncoder coder(out + kHeaderSize, OutCapacity - kHeaderSize);
    model->Start();
    const Byte* in = static_cast<const Byte*>(InBuf);
    for (Integer i = 0; i < InSize; ++i) model->Encode(coder, in[i]);
    model->Encode(coder, -1);
    coder.Flush();
    return kHeaderSize + coder.Written();
  } catch (...) {
    return 0;
  }
}

// Returns the number of bytes restored. A result of 0 stands both for failure and for a stream
// that holds no bytes.
Integer PPMDecompress(const void* InBuf, Integer InSize, void* OutBuf, Integer OutCapacity) {
  if (InBuf == nullptr || InSize < kHeaderSize || OutCapacity < 0 ||
      (OutCapacity > 0 && OutBuf == nullptr))
    return 0;
  const Byte* in = static_cast<const Byte*>(InBuf);
  Cardinal header = 0;
  for (Integer i = kHeaderSize - 1; i >= 0; --i) header = header << 8 | in[i];
  // Everything above bit 11 must equal the variant, so the two upper header bytes must be 0. The
  // remaining fields always give an order of 1 to 16 and 1 to 256 MB, the same limits PPMCompress
  // enforces.
  if (header >> 12 != kVariant) return 0;
  try {
    auto model = std::make_unique<TPPMModel>(static_cast<Integer>(header & 0xF) + 1,
                                             static_cast<Integer>(header >> 4 & 0xFF) + 1);
    if (!model->Allocated()) return 0;
    TRangeDecoder coder(in + kHeaderSize, InSize - kHeaderSize);
    model->Start();
    Byte* out = static_cast<Byte*>(OutBuf);
    Integer produced = 0;
    for (;;) {
      const Integer symbol = model->Decode(coder);
      if (symbol < 0) return produced;
      // Tested only after a byte has been decoded, so a stream that exactly fills the output can
      // still deliver its end marker.
      if (produced == OutCapacity) return 0;
      out[produced++] = static_cast<Byte>(symbol);
    }
  } catch (...) {
    return 0;
  }
}
