/*
 * Computes the 20-byte SHA-1 digest of data that arrives in pieces of any length. Init sets the
 * starting state, Update counts the bits and gathers 64-byte blocks for Compress, and Final adds
 * padding and length, writes the result and wipes the object. Another digest therefore needs a new
 * Init; Update and Final raise EPXC_hash without one.
 */
#include "crypto/PXC_sha1.h"

#include <cstring>

#include "crypto/SecureFill.h"
#include "engine/foundations/crypto/CRXObject.h"

namespace {

const char* const kHashNotInitialized = "Hash not initialized";

}  // namespace

TPXC_sha1::~TPXC_sha1() {
  if (FInitialized) TPXC_sha1::Wipe();
}

void TPXC_sha1::CheckInitialized() const {
  if (!FInitialized) throw EPXC_hash(kHashNotInitialized);
}

void TPXC_sha1::Wipe() {
  BitCountHigh = 0;
  BitCountLow = 0;
  BufferUsed = 0;
  SecureFill(MessageBlock, 0);
  SecureFill(DigestState, 0);
  FInitialized = false;
}

void TPXC_sha1::Init() {
  // Drops whatever an unfinished digest left in the counters and the block.
  Wipe();
  DigestState[0] = 0x67452301u;
  DigestState[1] = 0xEFCDAB89u;
  DigestState[2] = 0x98BADCFEu;
  DigestState[3] = 0x10325476u;
  DigestState[4] = 0xC3D2E1F0u;
  FInitialized = true;
}

void TPXC_sha1::Compress() {
  BufferUsed = 0;
  Cardinal w[80];
  for (int i = 0; i < 16; ++i) w[i] = LoadBE32(MessageBlock + 4 * i);
  // Each further word mixes four earlier ones, stretching 16 message words to 80.
  for (int i = 16; i < 80; ++i) w[i] = Rol32(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  Cardinal a = DigestState[0], b = DigestState[1], c = DigestState[2], d = DigestState[3],
           e = DigestState[4];
  for (int i = 0; i < 80; ++i) {
    Cardinal f, k;
    if (i < 20) {
      // b chooses bit by bit between c and d. In steps 40 to 59 the function is a majority vote
      // instead: bits 1, 1, 0 give 1.
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    const Cardinal t = Rol32(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = Rol32(b, 30);
    b = a;
    a = t;
  }
  // The old state is added to the result, so each block builds on those before it.
  DigestState[0] += a;
  DigestState[1] += b;
  DigestState[2] += c;
  DigestState[3] += d;
  DigestState[4] += e;
  SecureFill(w, 0);
  // Final relies on these zeros: it writes just the 0x80 byte and the length, and the gap between
  // is already padded.
  SecureFill(MessageBlock, 0);
}

void TPXC_sha1::Update(const void* Buffer, Cardinal Size) {
  CheckInitialized();
  // The message length in bits is kept in two 32-bit halves. A sum smaller than before means a
  // carry. The shift loses the top three bits of Size, which Size >> 29 adds to the high half:
  // 2^29 bytes give 0 low and 1 high.
  const Cardinal low = BitCountLow + (Size << 3);
  if (low < BitCountLow) ++BitCountHigh;
  BitCountLow = low;
  BitCountHigh += Size >> 29;
  const Byte* in = static_cast<const Byte*>(Buffer);
  while (Size > 0) {
    const Cardinal room = 64 - BufferUsed;
    // A full block is compressed at once, so BufferUsed stays below 64 between calls and Final has
    // room for its 0x80 byte.
    if (Size >= room) {
      std::memcpy(MessageBlock + BufferUsed, in, room);
      in += room;
      Size -= room;
      Compress();
    } else {
      std::memcpy(MessageBlock + BufferUsed, in, Size);
      BufferUsed += Size;
      Size = 0;
    }
  }
}

void TPXC_sha1::Final(void* Digest) {
  CheckInitialized();
  MessageBlock[BufferUsed] = 0x80;
  // The length takes bytes 56 to 63. With 55 bytes buffered the 0x80 still fits before it; with 56
  // it would be overwritten.
  if (BufferUsed >= 56) Compress();  // the length needs a block of its own
  StoreBE32(MessageBlock + 56, BitCountHigh);
  StoreBE32(MessageBlock + 60, BitCountLow);
  Compress();
  Byte* out = static_cast<Byte*>(Digest);
  for (int i = 0; i < 5; ++i) StoreBE32(out + 4 * i, DigestState[i]);
  // Clears the state too, so it has to follow the output.
  Wipe();
}

bool TPXC_sha1::SelfTest() {
  struct TAnswer {
    const char* Message;
    Byte Digest[20];
  };
  // The first message fits one block with its padding; the second has 56 bytes and takes the extra
  // block in Final.
  static const TAnswer kAnswers[] = {
      {"abc",
       {0xA9, 0x99, 0x3E, 0x36, 0x47, 0x06, 0x81, 0x6A, 0xBA, 0x3E,
        0x25, 0x71, 0x78, 0x50, 0xC2, 0x6C, 0x9C, 0xD0, 0xD8, 0x9D}},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       {0x84, 0x98, 0x3E, 0x44, 0x1C, 0x3B, 0xD2, 0x6E, 0xBA, 0xAE,
        0x4A, 0xA1, 0xF9, 0x51, 0x29, 0xE5, 0xE5, 0x46, 0x70, 0xF1}},
  };
  TPXC_sha1 hash;
  bool ok = true;
  for (const TAnswer& answer : kAnswers) {
    Byte digest[20];
    hash.Init();
    hash.UpdateString(answer.Message);
    hash.Final(digest);
    ok = ok && std::memcmp(digest, answer.Digest, sizeof(digest)) == 0;
  }
  return ok;
}
