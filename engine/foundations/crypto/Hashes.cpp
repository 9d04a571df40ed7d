/*
 * Computes message digests piece by piece with the RIPEMD-128 and RIPEMD-256 compression
 * functions. Start allocates the block buffer and resets the state, Update counts bits and feeds
 * full blocks to CompressBlock, and Finish pads, compresses the rest and frees the buffer. The
 * buffer doubles as the mark of an open message: without it, Finish throws, and so does Update
 * when given data. The digest is read from FChaining, which outlives the buffer, so DigestText
 * belongs after Finish. Padding and digest storage are shared, while each concrete hash brings its
 * own compression.
 */
#include "engine/foundations/crypto/Hashes.h"

#include <cstring>
#include <utility>

namespace {

const char* const kNotInitialized = "Hash must be initialized";
const char* const kTooManyBits = "Hash function have to many bits processed";

// The RIPEMD round structure shared by the 128- and 256-bit forms: message word
// order and rotation amounts of the left and right lines, four rounds of 16 steps.
const Byte kLeftWord[64] = {
    0, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,  //
    7, 4,  13, 1,  10, 6,  15, 3,  12, 0,  9,  5,  2,  14, 11, 8,   //
    3, 10, 14, 4,  9,  15, 8,  1,  2,  7,  0,  6,  13, 11, 5,  12,  //
    1, 9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15, 14, 5,  6,  2};
const Byte kRightWord[64] = {
    5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,  //
    6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,   //
    15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,  //
    8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14};
// The amounts in both shift tables lie between 5 and 15, so Rol32 is never asked to rotate by 0 or
// 32.
const Byte kLeftShift[64] = {
    11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,   //
    7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,  //
    11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,   //
    11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12};
const Byte kRightShift[64] = {
    8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,   //
    9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,  //
    9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,   //
    15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8};
const Cardinal kLeftConst[4] = {0x00000000u, 0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu};
const Cardinal kRightConst[4] = {0x50A28BE6u, 0x5C4DD124u, 0x6D703EF3u, 0x00000000u};

// f1..f4 of the definition; the right line uses them in reverse order.
inline Cardinal RoundF(int f, Cardinal x, Cardinal y, Cardinal z) {
  switch (f) {
    case 0: return x ^ y ^ z;
    // A bitwise choice: y where x has a 1, z where it has a 0. The default case chooses between x
    // and y in the same way, steered by z.
    case 1: return (x & y) | (~x & z);
    case 2: return (x | ~y) ^ z;
    default: return (x & z) | (y & ~z);
  }
}

struct Line {
  Cardinal a, b, c, d;
};

// One step of a line: A := rol(A + f(B, C, D) + X + K, s), then rotate the registers.
inline void Step(Line& l, Cardinal f, Cardinal x, Cardinal k, int s) {
  // Computed first because l.a is overwritten next. The result lands in b, while the old b, c and
  // d each move on one place.
  const Cardinal t = Rol32(l.a + f + x + k, s);
  l.a = l.d;
  l.d = l.c;
  l.c = l.b;
  l.b = t;
}

// Sixteen steps take the four registers through four full cycles, so on return each name stands
// for its own register again. The exchanges between the lines in the 256-bit form depend on that.
inline void LeftRound(Line& l, const Cardinal* x, int round) {
  for (int j = round * 16; j < round * 16 + 16; ++j)
    Step(l, RoundF(round, l.b, l.c, l.d), x[kLeftWord[j]], kLeftConst[round], kLeftShift[j]);
}

inline void RightRound(Line& l, const Cardinal* x, int round) {
  for (int j = round * 16; j < round * 16 + 16; ++j)
    Step(l, RoundF(3 - round, l.b, l.c, l.d), x[kRightWord[j]], kRightConst[round],
         kRightShift[j]);
}

void LoadBlock(const Byte* block, Cardinal* x) {
  for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
}

}  // namespace

// ---- TCRXHashClass ----------------------------------------------------------

AnsiString TCRXHashClass::HashBuffer(const void* buffer, Integer size,
                                     TCRXFormatClass format) const {
  // The instance is destroyed on return, and its destructors wipe the state. A size of zero or
  // less gives the digest of the empty message, since Update then adds nothing.
  std::unique_ptr<TCRXHash> hash = Create();
  hash->Start();
  hash->Update(buffer, size);
  hash->Finish();
  return hash->DigestText(format);
}

// ---- TCRXHash ---------------------------------------------------------------

TCRXHash::~TCRXHash() { ReleaseBlock(); }

void TCRXHash::ReleaseBlock() noexcept {
  // Wiping has to come before the reset, while pointer and size still describe the buffer.
  if (FBlock) WipeBuffer(FBlock.get(), FBlockBufferSize);
  FBlock.reset();
  FBlockBufferSize = 0;
}

// May be called in the middle of a message, which is then discarded along with its buffer.
void TCRXHash::Start() {
  ReleaseBlock();
  FBlockFill = 0;
  FBlockBufferSize = BlockLength();
  FBlock = std::make_unique<Byte[]>(static_cast<std::size_t>(FBlockBufferSize));  // zeroed
  std::memset(FBitCount, 0, sizeof(FBitCount));
  ResetChaining();
}

void TCRXHash::Update(const void* data, Integer size) {
  // Empty input is accepted even before Start, because this test precedes the check for a buffer.
  if (size <= 0) return;
  if (!FBlock) throw ECRXException(kNotInitialized);

  // The count is one 256-bit number spread over eight words, and size * 8 may need more than 32
  // bits. For 0x20000000 bytes the carry is 0x100000000: the first word gains 0 and the second
  // gains 1.
  UInt64 carry = static_cast<UInt64>(size) * 8;
  for (Cardinal& word : FBitCount) {
    const UInt64 sum = static_cast<UInt64>(word) + (carry & 0xFFFFFFFFu);
    word = static_cast<Cardinal>(sum);
    carry = (carry >> 32) + (sum >> 32);
    if (carry == 0) break;
  }
  // A carry left over after the eighth word means the count no longer fits in 256 bits.
  if (carry != 0) throw ECRXException(kTooManyBits);

  const Byte* p = static_cast<const Byte*>(data);
  const Integer blockLength = FBlockBufferSize;
  if (FBlockFill > 0) {
    const Integer room = blockLength - FBlockFill;
    // An exact fit goes on to be compressed, so FBlockFill stays below the block length between
    // calls; FinalPadding relies on this to place its padding byte. With 60 bytes buffered in a
    // 64-byte block and 10 arriving, room is 4: four bytes complete the block and the other six
    // start the next one.
    if (size < room) {
      std::memcpy(FBlock.get() + FBlockFill, p, static_cast<std::size_t>(size));
      FBlockFill += size;
      return;
    }
    std::memcpy(FBlock.get() + FBlockFill, p, static_cast<std::size_t>(room));
    CompressBlock(FBlock.get());
    FBlockFill = 0;
    p += room;
    size -= room;
  }
  while (size >= blockLength) {  // whole blocks straight from the caller's data
    CompressBlock(p);
    p += blockLength;
    size -= blockLength;
  }
  if (size > 0) std::memcpy(FBlock.get(), p, static_cast<std::size_t>(size));
  FBlockFill = size;
}

void TCRXHash::Finish() {
  if (!FBlock) throw ECRXException(kNotInitialized);
  // If the padding throws, the release is skipped and the buffer stays until the next Start or the
  // destructor.
  FinalPadding();
  ReleaseBlock();
}

// The base holds no digest; THashBaseMD4 overrides this with real storage.
const Byte* TCRXHash::DigestBytes() { return nullptr; }

AnsiString TCRXHash::DigestText(TCRXFormatClass format) {
  return FormatOrCopy(format)->Encode(DigestBytes(), DigestLength());
}

// ---- THashBaseMD4 -----------------------------------------------------------

THashBaseMD4::~THashBaseMD4() {
  // Both arrays hold digest material. The base destructor runs afterwards and wipes the block
  // buffer.
  WipeBuffer(FChaining, sizeof(FChaining));
  WipeBuffer(FDigest, sizeof(FDigest));
}

const Byte* THashBaseMD4::DigestBytes() {
  // Stores all ten words whatever the digest length; DigestText then encodes just the first 16 or
  // 32 bytes. FDigest is refreshed from FChaining on every call, so a call before Finish shows an
  // intermediate state.
  for (int i = 0; i < 10; ++i) StoreLE32(FDigest + 4 * i, FChaining[i]);
  return FDigest;
}

void THashBaseMD4::ResetChaining() {
  // The four RIPEMD-128 words; the rest are the continuation of the constant
  // series, unused by the 128-bit digest.
  static const Cardinal initial[10] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                       0xC3D2E1F0u, 0x76543210u, 0xFEDCBA98u, 0x89ABCDEFu,
                                       0x01234567u, 0x3C2D1E0Fu};
  std::memcpy(FChaining, initial, sizeof(FChaining));
}

void THashBaseMD4::FinalPadding() {
  // The length field holds 64 bits; any higher word set means it no longer fits.
  for (int i = 2; i < 8; ++i)
    if (FBitCount[i] != 0) throw ECRXException(kTooManyBits);
  // The default is stored back, so PaddingByte returns 0x80 from then on.
  if (FPaddingByte == 0) FPaddingByte = 0x80;
  const Integer blockLength = FBlockBufferSize;
  Byte* block = FBlock.get();
  block[FBlockFill++] = FPaddingByte;
  // The last eight bytes are reserved for the bit count. A 55-byte message plus its padding byte
  // fills 56 and just fits into one 64-byte block; with 56 bytes the fill is 57, so this block is
  // completed with zeros and compressed, and the count goes into a second one.
  if (FBlockFill > blockLength - 8) {
    std::memset(block + FBlockFill, 0, static_cast<std::size_t>(blockLength - FBlockFill));
    CompressBlock(block);
    FBlockFill = 0;
  }
  std::memset(block + FBlockFill, 0, static_cast<std::size_t>(blockLength - FBlockFill));
  // For 55 bytes the count is 440 bits, or 0x1B8, stored as B8 01 and six zero bytes.
  StoreLE32(block + blockLength - 8, FBitCount[0]);
  StoreLE32(block + blockLength - 4, FBitCount[1]);
  CompressBlock(block);
}

// ---- RIPEMD-128 -------------------------------------------------------------

const TCRXHashClass& THash_RipeMD128::Class() {
  // The 16 digest bytes are the four chaining words that CompressBlock updates, the 64 block bytes
  // the sixteen words it loads.
  static const TCRXHashClass cls("THash_RipeMD128", &TCRXHashClass::Factory<THash_RipeMD128>, 16, 64);
  return cls;
}

void THash_RipeMD128::CompressBlock(const Byte* block) {
  Cardinal x[16];
  LoadBlock(block, x);
  Line left{FChaining[0], FChaining[1], FChaining[2], FChaining[3]};
  Line right = left;
  for (int round = 0; round < 4; ++round) {
    LeftRound(left, x, round);
    RightRound(right, x, round);
  }
  // Each new word adds a neighbouring chaining word and one register from each line. The old
  // FChaining[0] is read last, for FChaining[3], so its replacement waits in t.
  const Cardinal t = FChaining[1] + left.c + right.d;
  FChaining[1] = FChaining[2] + left.d + right.a;
  FChaining[2] = FChaining[3] + left.a + right.b;
  FChaining[3] = FChaining[0] + left.b + right.c;
  FChaining[0] = t;
  WipeBuffer(x, sizeof(x));
}

// ---- RIPEMD-256 -------------------------------------------------------------

const TCRXHashClass& THash_RipeMD256::Class() {
  static const TCRXHashClass cls("THash_RipeMD256", &TCRXHashClass::Factory<THash_RipeMD256>, 32, 64);
  return cls;
}

void THash_RipeMD256::ResetChaining() {
  static const Cardinal initial[8] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                      0x76543210u, 0xFEDCBA98u, 0x89ABCDEFu, 0x01234567u};
  // There are just eight starting words; the last two are zeroed because DigestBytes stores all
  // ten.
  std::memset(FChaining, 0, sizeof(FChaining));
  std::memcpy(FChaining, initial, sizeof(initial));
}

void THash_RipeMD256::CompressBlock(const Byte* block) {
  Cardinal x[16];
  LoadBlock(block, x);
  // Unlike in the 128-bit form, each line starts from its own half of the chaining value and is
  // added back to that half at the end.
  Line left{FChaining[0], FChaining[1], FChaining[2], FChaining[3]};
  Line right{FChaining[4], FChaining[5], FChaining[6], FChaining[7]};
  // After each round the lines exchange one register: A, then B, C and D.
  LeftRound(left, x, 0);
  RightRound(right, x, 0);
  // The exchanges are the only mixing between the lines. Without them the two halves of the digest
  // would be independent of each other.
  std::swap(left.a, right.a);
  LeftRound(left, x, 1);
  RightRound(right, x, 1);
  std::swap(left.b, right.b);
  LeftRound(left, x, 2);
  RightRound(right, x, 2);
  std::swap(left.c, right.c);
  LeftRound(left, x, 3);
  RightRound(right, x, 3);
  std::swap(left.d, right.d);
  FChaining[0] += left.a;
  FChaining[1] += left.b;
  FChaining[2] += left.c;
  FChaining[3] += left.d;
  FChaining[4] += right.a;
  FChaining[5] += right.b;
  FChaining[6] += right.c;
  FChaining[7] += right.d;
  WipeBuffer(x, sizeof(x));
}
