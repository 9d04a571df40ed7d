/*
 * Builds six ciphers from one primitive, a DES pass under a numbered key schedule. Each key setup
 * cuts or zero-pads the key and stores encrypting and decrypting schedules, which the block
 * functions pick by index, so the numbering in both places must agree. The wide forms reuse the
 * key setup of the two-key or three-key cipher and run its passes over 16 or 24 bytes, exchanging
 * halves of neighbouring blocks between passes.
 */
#include "engine/foundations/crypto/DES.h"

#include <utility>

#include "engine/foundations/crypto/DESBlock.h"

namespace {

void SwapBytes(Byte* a, Byte* b, int count) {
  for (int i = 0; i < count; ++i) std::swap(a[i], b[i]);
}

}  // namespace

// ---- TCipher_1DES -----------------------------------------------------------

const TCRXCipherClass& TCipher_1DES::Class() {
  // The 256 schedule bytes hold two schedules, one per direction; the two-key cipher stores four
  // in 512 and the three-key cipher six in 768.
  static const TCRXCipherClass cls("TCipher_1DES", &TCRXCipherClass::Factory<TCipher_1DES>,
                                   TCipherTraits{8, 8, 8, 256});
  return cls;
}

TCipher_1DES::TCipher_1DES() : TCRXCipher(Class().Traits()) {}

void TCipher_1DES::MakeSchedule(const Byte* key, bool decrypt, int index) {
  DESKeySchedule(key, Schedule() + kDESScheduleBytes * index, decrypt);
}

void TCipher_1DES::Pass(const Byte* source, Byte* destination, int index) const {
  DESPass(Schedule() + kDESScheduleBytes * index, source, destination);
}

void TCipher_1DES::SetupKey(const Byte* key, Integer size) {
  Byte k[8];
  // The padded copy gives the schedule code a full 8 bytes even for a short or null key.
  CopyKey(key, size, 8, k);
  MakeSchedule(k, false, 0);
  MakeSchedule(k, true, 1);
  // The local copy is key material on the stack, out of reach of the wipes done for the object.
  WipeBuffer(k, sizeof(k));
}

void TCipher_1DES::EncodeBlock(const Byte* source, Byte* destination) { Pass(source, destination, 0); }
void TCipher_1DES::DecodeBlock(const Byte* source, Byte* destination) { Pass(source, destination, 1); }

// ---- TCipher_2DES -----------------------------------------------------------

const TCRXCipherClass& TCipher_2DES::Class() {
  static const TCRXCipherClass cls("TCipher_2DES", &TCRXCipherClass::Factory<TCipher_2DES>,
                                   TCipherTraits{16, 8, 8, 512});
  return cls;
}

// The traits go up through the base constructor so that the area is allocated with this class's
// larger schedule.
TCipher_2DES::TCipher_2DES() : TCipher_1DES(Class().Traits()) {}

void TCipher_2DES::SetupKey(const Byte* key, Integer size) {
  Byte k[16];
  CopyKey(key, size, 16, k);
  // Schedules 0 and 1 encrypt with the first key half and decrypt with the second, for
  // EncodeBlock; 2 and 3 are their inverses, for DecodeBlock.
  MakeSchedule(k, false, 0);
  MakeSchedule(k + 8, true, 1);
  MakeSchedule(k, true, 2);
  MakeSchedule(k + 8, false, 3);
  WipeBuffer(k, sizeof(k));
}

void TCipher_2DES::EncodeBlock(const Byte* source, Byte* destination) {
  // Encrypt, decrypt, encrypt: with two equal key halves the second pass cancels the first, and
  // the result equals single DES.
  Pass(source, destination, 0);
  Pass(source, destination, 1);
  Pass(source, destination, 0);
}

void TCipher_2DES::DecodeBlock(const Byte* source, Byte* destination) {
  // The outer passes use the same key half, so schedule 2 serves both ends.
  Pass(source, destination, 2);
  Pass(source, destination, 3);
  Pass(source, destination, 2);
}

// ---- TCipher_3DES -----------------------------------------------------------

const TCRXCipherClass& TCipher_3DES::Class() {
  static const TCRXCipherClass cls("TCipher_3DES", &TCRXCipherClass::Factory<TCipher_3DES>,
                                   TCipherTraits{24, 8, 8, 768});
  return cls;
}

TCipher_3DES::TCipher_3DES() : TCipher_1DES(Class().Traits()) {}

void TCipher_3DES::SetupKey(const Byte* key, Integer size) {
  Byte k[24];
  CopyKey(key, size, 24, k);
  // Schedules 0 to 2 are in encoding order. Schedules 3 to 5 are their inverses in reverse key
  // order, so decoding also counts upwards.
  MakeSchedule(k, false, 0);
  MakeSchedule(k + 8, true, 1);
  MakeSchedule(k + 16, false, 2);
  MakeSchedule(k + 16, true, 3);
  MakeSchedule(k + 8, false, 4);
  MakeSchedule(k, true, 5);
  WipeBuffer(k, sizeof(k));
}

void TCipher_3DES::EncodeBlock(const Byte* source, Byte* destination) {
  Pass(source, destination, 0);
  Pass(source, destination, 1);
  Pass(source, destination, 2);
}

void TCipher_3DES::DecodeBlock(const Byte* source, Byte* destination) {
  Pass(source, destination, 3);
  Pass(source, destination, 4);
  Pass(source, destination, 5);
}

// ---- the wide-block forms ---------------------------------------------------

void TCipher_1DES::WidePasses(int parts, const Byte* source, Byte* destination, int first,
                              int second, int third) const {
  // Only the first round reads the source; the later ones work in place in the destination.
  for (int i = 0; i < parts; ++i) Pass(source + 8 * i, destination + 8 * i, first);
  for (int schedule : {second, third}) {
    // The second half of block 0 changes places with the first half of block 1, so later passes
    // spread a change beyond its own 8 bytes. For three blocks the halves A0 A1 B0 B1 C0 C1 become
    // A0 B0 A1 C0 B1 C1. The exchange is its own inverse, so the same routine decodes when given
    // the inverse schedules in reverse order.
    SwapBytes(destination + 4, destination + 8, 4);
    if (parts == 3) SwapBytes(destination + 12, destination + 16, 4);
    for (int i = 0; i < parts; ++i) Pass(destination + 8 * i, destination + 8 * i, schedule);
  }
}

const TCRXCipherClass& TCipher_2DDES::Class() {
  // Block and buffer are 16 bytes, so chaining, start vector and partial-block handling all work
  // in units of 16.
  static const TCRXCipherClass cls("TCipher_2DDES", &TCRXCipherClass::Factory<TCipher_2DDES>,
                                   TCipherTraits{16, 16, 16, 512});
  return cls;
}

TCipher_2DDES::TCipher_2DDES() : TCipher_2DES(Class().Traits()) {}

void TCipher_2DDES::EncodeBlock(const Byte* source, Byte* destination) {
  WidePasses(2, source, destination, 0, 1, 0);
}

void TCipher_2DDES::DecodeBlock(const Byte* source, Byte* destination) {
  // Schedules 2, 3, 2 undo 0, 1, 0 from the last pass back to the first.
  WidePasses(2, source, destination, 2, 3, 2);
}

const TCRXCipherClass& TCipher_3DDES::Class() {
  static const TCRXCipherClass cls("TCipher_3DDES", &TCRXCipherClass::Factory<TCipher_3DDES>,
                                   TCipherTraits{24, 16, 16, 768});
  return cls;
}

TCipher_3DDES::TCipher_3DDES() : TCipher_3DES(Class().Traits()) {}

void TCipher_3DDES::EncodeBlock(const Byte* source, Byte* destination) {
  WidePasses(2, source, destination, 0, 1, 2);
}

void TCipher_3DDES::DecodeBlock(const Byte* source, Byte* destination) {
  WidePasses(2, source, destination, 3, 4, 5);
}

const TCRXCipherClass& TCipher_3TDES::Class() {
  // Three DES blocks form one 24-byte unit, so ECB data must be a multiple of 24 bytes.
  static const TCRXCipherClass cls("TCipher_3TDES", &TCRXCipherClass::Factory<TCipher_3TDES>,
                                   TCipherTraits{24, 24, 24, 768});
  return cls;
}

TCipher_3TDES::TCipher_3TDES() : TCipher_3DES(Class().Traits()) {}

void TCipher_3TDES::EncodeBlock(const Byte* source, Byte* destination) {
  WidePasses(3, source, destination, 0, 1, 2);
}

void TCipher_3TDES::DecodeBlock(const Byte* source, Byte* destination) {
  // Schedule 3 undoes the last encoding pass, 4 the middle one and 5 the first.
  WidePasses(3, source, destination, 3, 4, 5);
}
