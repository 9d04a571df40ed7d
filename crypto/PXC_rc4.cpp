/*
 * XORs data with a key stream drawn from a 256-byte permutation. Init shuffles the permutation by
 * the key and keeps a copy, Encrypt goes on shuffling the working one, and Reset brings the copy
 * back so that the stream can be repeated without the key.
 */
#include "crypto/PXC_rc4.h"

#include <cstring>
#include <utility>

#include "crypto/SecureFill.h"

TPXC_rc4::TPXC_rc4() { TPXC_rc4::Wipe(); }

TPXC_rc4::~TPXC_rc4() {
  if (Initialized()) TPXC_rc4::Wipe();
}

void TPXC_rc4::Wipe() {
  // Either array is enough to reproduce key stream, so both are overwritten.
  SecureFill(KeyState, 0xFF);
  SecureFill(InitialKeyState, 0xFF);
  TPXC_cipher::Wipe();
}

void TPXC_rc4::Init(const void* Key, Cardinal KeyLength, Cardinal Size, const void*, Cardinal) {
  CheckKey(Key, KeyLength, Size);
  const Byte* key = static_cast<const Byte*>(Key);
  // Must not be 0, as it is the divisor that repeats the key below: with 5 key bytes, step 5 uses
  // byte 0 again.
  const Cardinal length = Size / 8;
  for (int i = 0; i < 256; ++i) KeyState[i] = static_cast<Byte>(i);
  Byte j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<Byte>(j + KeyState[i] + key[static_cast<Cardinal>(i) % length]);
    std::swap(KeyState[i], KeyState[j]);
  }
  std::memcpy(InitialKeyState, KeyState, sizeof(KeyState));
  SetInitialized();
}

void TPXC_rc4::Reset() { std::memcpy(KeyState, InitialKeyState, sizeof(KeyState)); }

void TPXC_rc4::Encrypt(const void* In, void* Out, Cardinal Size) {
  if (!Initialized()) throw EPXC_cipher("Cipher not initialized");
  const Byte* in = static_cast<const Byte*>(In);
  Byte* out = static_cast<Byte*>(Out);
  Byte i = 0, j = 0;
  for (Cardinal n = 0; n < Size; ++n) {
    i = static_cast<Byte>(i + 1);
    j = static_cast<Byte>(j + KeyState[i]);
    std::swap(KeyState[i], KeyState[j]);
    // The index wraps at 256: 200 + 100 selects entry 44. in[n] is read before out[n] is written,
    // so both may be the same buffer.
    out[n] = static_cast<Byte>(in[n] ^ KeyState[static_cast<Byte>(KeyState[i] + KeyState[j])]);
  }
}

// A second XOR with the same stream restores the data, provided the permutation starts from the
// same state.
void TPXC_rc4::Decrypt(const void* In, void* Out, Cardinal Size) { Encrypt(In, Out, Size); }

bool TPXC_rc4::SelfTest() {
  // RFC 6229, the 40-bit key 0102030405: the key stream from offset 0.
  static const Byte kKey[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
  static const Byte kStream[16] = {0xb2, 0x39, 0x63, 0x05, 0xf0, 0x3d, 0xc0, 0x27,
                                   0xcc, 0xc3, 0x52, 0x4a, 0x0a, 0x11, 0x18, 0xa8};
  TPXC_rc4 cipher;
  try {
    // Enciphering zeros yields the bare key stream, ready to compare.
    Byte data[16] = {};
    cipher.Init(kKey, sizeof(kKey), 40);
    cipher.Encrypt(data, data, sizeof(data));
    if (std::memcmp(data, kStream, sizeof(data)) != 0) return false;
    // Without this the second pass would go on from the shuffled permutation and not return the
    // zeros.
    cipher.Reset();
    cipher.Decrypt(data, data, sizeof(data));
    for (Byte b : data)
      if (b != 0) return false;
    cipher.Wipe();
    return true;
  } catch (const Exception&) {
    return false;
  }
}
