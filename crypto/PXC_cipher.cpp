/*
 * Carries data of any length through a cipher that itself handles only single blocks. Init checks
 * the key, lets the algorithm expand it and sets IV; the modes then advance CV, which lives on
 * between calls until Reset copies IV back. Streams are cut into pieces for the virtual Encrypt
 * and Decrypt, and strings are processed in memory and carried as Base64. Because CV runs on, the
 * deciphering side must start from the same IV and follow the same sequence of calls.
 */
#include "crypto/PXC_cipher.h"

#include <cstring>

#include "crypto/Base64.h"
#include "crypto/SecureFill.h"
#include "platform/rtl/Streams.h"

namespace {

const char* const kInvalidKeySize = "Invalid key size";
const char* const kNotInitialized = "Cipher not initialized";
const char* const kShortKey = "Key is shorter than the key size";
const char* const kShortInitVector = "Init vector is shorter than one block";

// A multiple of both block sizes (1024 blocks of 8, 512 of 16), so a full piece ends on a block
// boundary. Another value could put a stream tail in the middle of a file and change the stored
// format.
constexpr Cardinal kStreamPiece = 8192;

// The bytes of Text through one in-place operation, as Base64.
template <class Operation>
AnsiString EncipherText(const AnsiString& Text, Operation&& operation) {
  AnsiString data = Text;
  TZeroOnExit wipe(data.data(), data.size());  // the plain copy, should the operation raise
  operation(data.data(), static_cast<Cardinal>(data.size()));
  return Base64EncodeStr(data);
}

template <class Operation>
AnsiString DecipherText(const AnsiString& Text, Operation&& operation) {
  // Text of fewer than four characters decodes to nothing, and the operation then runs with size
  // 0.
  AnsiString data = Base64DecodeStr(Text);
  operation(data.data(), static_cast<Cardinal>(data.size()));
  return data;
}

}  // namespace

// ---- TPXC_cipher ------------------------------------------------------------

TPXC_cipher::TPXC_cipher() { TPXC_cipher::Wipe(); }

// A derived destructor that has wiped its own fields has also cleared the flag, which makes this a
// no-op. The call is qualified because derived parts no longer exist here.
TPXC_cipher::~TPXC_cipher() {
  if (FInitialized) TPXC_cipher::Wipe();
}

// KeyLength counts bytes and Size counts bits. Both sides of the maximum test are signed 64-bit,
// so the base's MaxKeySize of -1 rejects each size instead of turning into a huge unsigned limit.
void TPXC_cipher::CheckKey(const void* Key, Cardinal KeyLength, Cardinal Size) {
  // This call is virtual and clears the derived key material too. It comes before the checks so
  // that a rejected Init does not leave the old key in use.
  if (FInitialized) Wipe();
  // A size below 8 would pass the multiple-of-4 rule and leave no key byte.
  if (Size < 8 || Size % 4 != 0 || static_cast<Int64>(Size) > MaxKeySize())
    throw EPXC_cipher(kInvalidKeySize);
  // The division rounds down: Size 12 passes the rules above and needs one key byte.
  if (Key == nullptr || KeyLength < Size / 8) throw EPXC_cipher(kShortKey);
}

void TPXC_cipher::Init(const void* Key, Cardinal KeyLength, Cardinal Size, const void*,
                       Cardinal) {
  CheckKey(Key, KeyLength, Size);
  SetInitialized();
}

// The end of the chain of Wipe overrides. An override that did not call its parent would leave the
// object marked as keyed after its schedule is gone.
void TPXC_cipher::Wipe() { FInitialized = false; }

void TPXC_cipher::Encrypt(const void*, void*, Cardinal) {}
void TPXC_cipher::Decrypt(const void*, void*, Cardinal) {}

Cardinal TPXC_cipher::EncryptStream(TStream& InStream, TStream& OutStream, Cardinal Size) {
  return ProcessStream(InStream, OutStream, Size, true);
}

Cardinal TPXC_cipher::DecryptStream(TStream& InStream, TStream& OutStream, Cardinal Size) {
  return ProcessStream(InStream, OutStream, Size, false);
}

// Size 20000 makes two requests of 8192 and one of 3616. A short read does not end the loop, so a
// total below Size is how the caller learns that the input ran out.
Cardinal TPXC_cipher::ProcessStream(TStream& InStream, TStream& OutStream, Cardinal Size,
                                    bool Encrypting) {
  Byte buffer[kStreamPiece];
  TZeroOnExit wipe(buffer, sizeof(buffer));  // it held plain text one way or the other
  Cardinal total = 0;
  auto piece = [&](Cardinal request) {
    const Integer read = InStream.Read(buffer, static_cast<Integer>(request));
    // A negative result counts as nothing read; the piece is still processed and written with
    // length 0.
    const Cardinal n = read > 0 ? static_cast<Cardinal>(read) : 0;
    total += n;
    if (Encrypting)
      Encrypt(buffer, buffer, n);
    else
      Decrypt(buffer, buffer, n);
    // A write that falls short raises rather than leave a file cut silently.
    OutStream.WriteBuffer(buffer, n);
  };
  for (Cardinal i = 0; i < Size / kStreamPiece; ++i) piece(kStreamPiece);
  if (Size % kStreamPiece != 0) piece(Size % kStreamPiece);
  return total;
}

AnsiString TPXC_cipher::EncryptString(const AnsiString& Text) {
  return EncipherText(Text, [this](char* data, Cardinal size) { Encrypt(data, data, size); });
}

AnsiString TPXC_cipher::DecryptString(const AnsiString& Text) {
  return DecipherText(Text, [this](char* data, Cardinal size) { Decrypt(data, data, size); });
}

// ---- TPXC_blockcipher -------------------------------------------------------

TPXC_blockcipher::TPXC_blockcipher() { FCipherMode = cmCBC; }

void TPXC_blockcipher::CheckInitialized() const {
  if (!Initialized()) throw EPXC_blockcipher(kNotInitialized);
}

// Changing the mode leaves CV alone, so the next call goes on from the chaining value the previous
// mode left.
void TPXC_blockcipher::Encrypt(const void* In, void* Out, Cardinal Size) {
  switch (FCipherMode) {
    case cmCBC: EncryptCBC(In, Out, Size); break;
    case cmCFB8bit: EncryptCFB8bit(In, Out, Size); break;
    case cmCFBblock: EncryptCFBblock(In, Out, Size); break;
    case cmOFB: EncryptOFB(In, Out, Size); break;
    case cmCTR: EncryptCTR(In, Out, Size); break;
    default: break;
  }
}

void TPXC_blockcipher::Decrypt(const void* In, void* Out, Cardinal Size) {
  switch (FCipherMode) {
    case cmCBC: DecryptCBC(In, Out, Size); break;
    case cmCFB8bit: DecryptCFB8bit(In, Out, Size); break;
    case cmCFBblock: DecryptCFBblock(In, Out, Size); break;
    case cmOFB: DecryptOFB(In, Out, Size); break;
    case cmCTR: DecryptCTR(In, Out, Size); break;
    default: break;
  }
}

// CFB 8-bit keeps the length, so no padding has to be stored. Each call moves CV on, so a string
// deciphers only from the chaining value it was enciphered with, for example after Reset on both
// sides.
AnsiString TPXC_blockcipher::EncryptString(const AnsiString& Text) {
  return EncipherText(Text,
                      [this](char* data, Cardinal size) { EncryptCFB8bit(data, data, size); });
}

AnsiString TPXC_blockcipher::DecryptString(const AnsiString& Text) {
  return DecipherText(Text,
                      [this](char* data, Cardinal size) { DecryptCFB8bit(data, data, size); });
}

// ---- TPXC_blockchaining -----------------------------------------------------
//
// Input and output may be the same buffer: every block whose ciphertext must
// survive for the chaining value is copied before its output is written.

template <int B>
TPXC_blockchaining<B>::TPXC_blockchaining() {
  // The base constructor clears only the flag, so both arrays get their unkeyed content here.
  SecureFill(IV, 0xFF);
  SecureFill(CV, 0xFF);
}

template <int B>
void TPXC_blockchaining<B>::Init(const void* Key, Cardinal KeyLength, Cardinal Size,
                                 const void* InitVector, Cardinal InitVectorLength) {
  CheckKey(Key, KeyLength, Size);
  // Tested before SetInitialized, so a short vector leaves the object without a key.
  if (InitVector != nullptr && InitVectorLength < static_cast<Cardinal>(B))
    throw EPXC_cipher(kShortInitVector);
  // The flag must be set before the default IV is made, because EncryptECB in the algorithm
  // classes raises on an uninitialised object.
  SetInitialized();
  ExpandKey(static_cast<const Byte*>(Key), Size);
  if (InitVector != nullptr) {
    std::memcpy(IV, InitVector, B);
  } else {
    std::memset(IV, 0, B);
    EncryptECB(IV, IV);
  }
  Reset();
}

template <int B>
void TPXC_blockchaining<B>::Wipe() {
  SecureFill(IV, 0xFF);
  SecureFill(CV, 0xFF);
  TPXC_blockcipher::Wipe();
}

template <int B>
void TPXC_blockchaining<B>::Reset() {
  CheckInitialized();
  std::memcpy(CV, IV, B);
}

template <int B>
void TPXC_blockchaining<B>::SetIV(const void* Block) {
  // Block must hold B bytes; the key schedule stays as it is.
  CheckInitialized();
  std::memcpy(IV, Block, B);
  Reset();
}

template <int B>
void TPXC_blockchaining<B>::GetCV(void* Block) {
  CheckInitialized();
  std::memcpy(Block, CV, B);
}

template <int B>
void TPXC_blockchaining<B>::StreamTail(const Byte* In, Byte* Out, Cardinal Count) {
  // Both directions hold the same CV at this point, so one routine serves both. CV keeps the whole
  // new block even if Count is 1, so data split over several calls matches a single call only when
  // the earlier parts are multiples of B.
  EncryptECB(CV, CV);
  for (Cardinal i = 0; i < Count; ++i) Out[i] = static_cast<Byte>(In[i] ^ CV[i]);
}

template <int B>
template <class Block>
void TPXC_blockchaining<B>::Chain(const void* In, void* Out, Cardinal Size, Block&& block) {
  CheckInitialized();
  const Byte* in = static_cast<const Byte*>(In);
  Byte* out = static_cast<Byte*>(Out);
  Cardinal done = 0;
  // With B = 8 and Size 20, block runs at offsets 0 and 8, and StreamTail gets the last 4 bytes.
  for (; Size - done >= B; done += B) block(in + done, out + done);
  if (done < Size) StreamTail(in + done, out + done, Size - done);
}

template <int B>
void TPXC_blockchaining<B>::EncryptCBC(const void* In, void* Out, Cardinal Size) {
  Chain(In, Out, Size, [this](const Byte* x, Byte* y) {
    Byte block[B];
    for (int i = 0; i < B; ++i) block[i] = static_cast<Byte>(x[i] ^ CV[i]);
    // Enciphering straight into CV makes the ciphertext the chaining value for the next block.
    EncryptECB(block, CV);
    std::memcpy(y, CV, B);
    SecureFill(block, 0);
  });
}

template <int B>
void TPXC_blockchaining<B>::DecryptCBC(const void* In, void* Out, Cardinal Size) {
  Chain(In, Out, Size, [this](const Byte* x, Byte* y) {
    Byte saved[B], plain[B];
    // When y is x, writing the plain text destroys the ciphertext that must become the next CV.
    std::memcpy(saved, x, B);
    DecryptECB(saved, plain);
    for (int i = 0; i < B; ++i) y[i] = static_cast<Byte>(plain[i] ^ CV[i]);
    std::memcpy(CV, saved, B);
    SecureFill(plain, 0);
  });
}

template <int B>
void TPXC_blockchaining<B>::EncryptCFBblock(const void* In, void* Out, Cardinal Size) {
  Chain(In, Out, Size, [this](const Byte* x, Byte* y) {
    EncryptECB(CV, CV);
    // CV turns from key stream into ciphertext here, which is both the output and the next
    // chaining value.
    for (int i = 0; i < B; ++i) CV[i] = static_cast<Byte>(x[i] ^ CV[i]);
    std::memcpy(y, CV, B);
  });
}

template <int B>
void TPXC_blockchaining<B>::DecryptCFBblock(const void* In, void* Out, Cardinal Size) {
  Chain(In, Out, Size, [this](const Byte* x, Byte* y) {
    Byte saved[B];
    // Kept for the same reason as in DecryptCBC: the output may overwrite the ciphertext that CV
    // needs next.
    std::memcpy(saved, x, B);
    EncryptECB(CV, CV);
    for (int i = 0; i < B; ++i) y[i] = static_cast<Byte>(saved[i] ^ CV[i]);
    std::memcpy(CV, saved, B);
  });
}

template <int B>
void TPXC_blockchaining<B>::EncryptOFB(const void* In, void* Out, Cardinal Size) {
  Chain(In, Out, Size, [this](const Byte* x, Byte* y) {
    // CV never takes in data, only its own encryption, so the same XOR also deciphers.
    EncryptECB(CV, CV);
    for (int i = 0; i < B; ++i) y[i] = static_cast<Byte>(x[i] ^ CV[i]);
  });
}

template <int B>
void TPXC_blockchaining<B>::DecryptOFB(const void* In, void* Out, Cardinal Size) {
  EncryptOFB(In, Out, Size);
}

template <int B>
void TPXC_blockchaining<B>::CFB8bit(const Byte* In, Byte* Out, Cardinal Size, bool Encrypting) {
  CheckInitialized();
  Byte key[B];
  for (Cardinal i = 0; i < Size; ++i) {
    // One block encryption per data byte, of which only key[0] is used. The result goes to key
    // because CV itself is still needed for the shift.
    EncryptECB(CV, key);
    const Byte in = In[i];
    const Byte out = static_cast<Byte>(in ^ key[0]);
    std::memmove(CV, CV + 1, B - 1);
    // Both directions must shift in the ciphertext byte: the result when enciphering, the input
    // when deciphering. CV drops its first byte to make room.
    CV[B - 1] = Encrypting ? out : in;
    Out[i] = out;
  }
  SecureFill(key, 0);
}

template <int B>
void TPXC_blockchaining<B>::EncryptCFB8bit(const void* In, void* Out, Cardinal Size) {
  CFB8bit(static_cast<const Byte*>(In), static_cast<Byte*>(Out), Size, true);
}

template <int B>
void TPXC_blockchaining<B>::DecryptCFB8bit(const void* In, void* Out, Cardinal Size) {
  CFB8bit(static_cast<const Byte*>(In), static_cast<Byte*>(Out), Size, false);
}

template <int B>
void TPXC_blockchaining<B>::IncrementCounter() noexcept {
  // The carry moves left only while a byte wraps to zero: an ending of 00 FF becomes 01 00.
  for (int i = B - 1; i >= 0; --i)
    if (++CV[i] != 0) break;
}

template <int B>
void TPXC_blockchaining<B>::CTR(const Byte* In, Byte* Out, Cardinal Size) {
  CheckInitialized();
  Byte key[B];
  for (Cardinal done = 0; done < Size;) {
    EncryptECB(CV, key);
    // Advances for a partial block too, and the rest of its key stream is dropped. With B = 8, 20
    // bytes use three counter values and the next call starts at the fourth.
    IncrementCounter();
    const Cardinal n = Size - done < B ? Size - done : B;
    for (Cardinal i = 0; i < n; ++i) Out[done + i] = static_cast<Byte>(In[done + i] ^ key[i]);
    done += n;
  }
  SecureFill(key, 0);
}

template <int B>
void TPXC_blockchaining<B>::EncryptCTR(const void* In, void* Out, Cardinal Size) {
  CTR(static_cast<const Byte*>(In), static_cast<Byte*>(Out), Size);
}

template <int B>
void TPXC_blockchaining<B>::DecryptCTR(const void* In, void* Out, Cardinal Size) {
  CTR(static_cast<const Byte*>(In), static_cast<Byte*>(Out), Size);
}

// The template bodies are visible only here, so these lines create the code that the header's
// extern declarations promise. Another block size needs both.
template class TPXC_blockchaining<8>;
template class TPXC_blockchaining<16>;
