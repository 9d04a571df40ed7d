// The ciphers of the files that the records tools read and write, by the
// number the files store, and the key they take from a password: the SHA-1
// digest of its bytes over a 32-byte buffer of $FF, of which the cipher takes
// 256 bits or its largest key, with the initial chaining value derived from
// the key. The check block that the files store is the buffer enciphered from
// that chaining value. Both are the file formats' own; there is no salt.
#pragma once

#include <memory>

#include "platform/rtl/Types.h"

class TPXC_cipher;

inline constexpr Integer FileCipherCount = 10;
inline constexpr Integer CheckBlockSize = 32;

// A new cipher object for a file's number: 1 Twofish, 2 Blowfish, 3 Rijndael,
// 4 DES, 5 3DES, 6 RC2, 7 RC4, 8 RC5, 9 RC6, 10 Serpent; null for any other.
std::unique_ptr<TPXC_cipher> CreateFileCipher(Integer Number);

// The key bits a file's cipher takes: 256, or less when the cipher's largest
// key is smaller (DES 64, 3DES 192).
Cardinal FileKeySize(const TPXC_cipher& Cipher);

// Keys the cipher from Text's bytes as above and writes the check block: the
// 32 bytes enciphered in CBC mode (RC4, which has no chaining, enciphers them
// as a stream), after which the cipher is reset to the start of the data. A
// block cipher is left in CBC mode. The key buffer and the digest are wiped.
void KeyCipherFromText(TPXC_cipher& Cipher, const AnsiString& Text, Byte (&CheckBlock)[CheckBlockSize]);

// A stored 32-bit little-endian integer.
inline Integer ReadFileInteger(const Byte* Bytes) {
  return static_cast<Integer>(Cardinal{Bytes[0]} | Cardinal{Bytes[1]} << 8 | Cardinal{Bytes[2]} << 16 |
                              Cardinal{Bytes[3]} << 24);
}

// A text that is overwritten with zeros when it goes: a password's bytes.
class TWipedText {
public:
  explicit TWipedText(AnsiString Text) : FText(std::move(Text)) {}
  ~TWipedText();
  TWipedText(const TWipedText&) = delete;
  TWipedText& operator=(const TWipedText&) = delete;

  const AnsiString& Text() const noexcept { return FText; }

private:
  AnsiString FText;
};
