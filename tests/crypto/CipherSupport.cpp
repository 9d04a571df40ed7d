/*
 * Builds the table of ciphers that the tests loop over. Kind turns a class and its expected values
 * into a row with a factory and the class's self-test. CipherKinds builds the rows on its first
 * call and returns the same vector from then on. A cipher object exists only once a test calls a
 * row's Make.
 */
#include "CipherSupport.h"

#include "crypto/PXC_blowfish.h"
#include "crypto/PXC_des.h"
#include "crypto/PXC_rc2.h"
#include "crypto/PXC_rc4.h"
#include "crypto/PXC_rc5.h"
#include "crypto/PXC_rc6.h"
#include "crypto/PXC_rijndael.h"
#include "crypto/PXC_serpent.h"
#include "crypto/PXC_twofish.h"

namespace {

template <class T>
TCipherKind Kind(const char* name, const char* algorithm, Integer id, Integer blockSize,
                 Integer maxKeySize, bool hasOracle, oracle::Cipher oracleCipher) {
  return TCipherKind{name,       [] { return std::unique_ptr<TPXC_cipher>(new T); },
                     algorithm,  id,
                     blockSize,  maxKeySize,
                     &T::SelfTest, hasOracle,
                     oracleCipher};
}

}  // namespace

const std::vector<TCipherKind>& CipherKinds() {
  using oracle::Cipher;
  // RC4's row has -1 for its block size and false for HasOracle; its Cipher::AES just fills the
  // field and must not be used.
  static const std::vector<TCipherKind> kinds = {
      Kind<TPXC_blowfish>("TPXC_blowfish", "Blowfish", 5, 64, 448, true, Cipher::Blowfish),
      Kind<TPXC_twofish>("TPXC_twofish", "Twofish", 6, 128, 256, true, Cipher::Twofish),
      Kind<TPXC_rijndael>("TPXC_rijndael", "Rijndael", 9, 128, 256, true, Cipher::AES),
      Kind<TPXC_des>("TPXC_des", "DES", 23, 64, 64, true, Cipher::DES),
      Kind<TPXC_3des>("TPXC_3des", "3DES", 24, 64, 192, true, Cipher::DES_EDE3),
      Kind<TPXC_rc2>("TPXC_rc2", "RC2", 1, 64, 1024, true, Cipher::RC2),
      Kind<TPXC_rc4>("TPXC_rc4", "RC4", 19, -1, 2048, false, Cipher::AES),
      Kind<TPXC_rc5>("TPXC_rc5", "RC5", 3, 64, 2048, true, Cipher::RC5),
      Kind<TPXC_rc6>("TPXC_rc6", "RC6", 4, 128, 2048, true, Cipher::RC6),
      Kind<TPXC_serpent>("TPXC_serpent", "Serpent", 26, 128, 256, true, Cipher::Serpent),
  };
  return kinds;
}
