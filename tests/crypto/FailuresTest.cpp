// Key-size checks, uninitialised objects, the checked key and IV lengths, and
// what Create, Wipe, a failed Init and the destructor leave in the key material.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <typeinfo>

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

// Runs f and returns the message of the exception it raises. If nothing is raised, the returned
// text differs from the messages the callers expect, so their comparison fails.
template <class F>
std::string RaisedMessage(F&& f, const std::type_info& expected) {
  try {
    f();
  } catch (const Exception& e) {
    // The exception is caught by reference, so typeid sees the class that was thrown. The match is
    // exact: a class derived from the expected one fails too.
    EXPECT_EQ(typeid(e), expected) << e.Message();
    return e.Message();
  }
  return "(nothing raised)";
}

template <class T>
AnsiString Raw(const T& field) {
  return AnsiString(reinterpret_cast<const char*>(&field), sizeof(field));
}

bool All(const AnsiString& bytes, Byte value) {
  for (char c : bytes)
    if (static_cast<Byte>(c) != value) return false;
  // An empty range counts as a failure, so a check that looked at no bytes cannot pass.
  return !bytes.empty();
}

// Each class's key material and chaining state, seen from a subclass. Fields
// are the byte ranges of the object that Wipe must overwrite.
struct TField {
  // Counted from the start of the probe object, so it can also be applied to the bare storage
  // after the object is destroyed.
  std::size_t Offset;
  std::size_t Size;
};

// The fields arrive by reference, so an array keeps its full size in sizeof instead of decaying to
// a pointer. The pack expands to one TField for each argument.
template <class Probe, class... Fields>
std::vector<TField> FieldsOf(const Probe& probe, const Fields&... fields) {
  const char* base = reinterpret_cast<const char*>(&probe);
  return {TField{static_cast<std::size_t>(reinterpret_cast<const char*>(&fields) - base),
                 sizeof(fields)}...};
}

// Deriving from the class gives KeyFields access to its protected members. The probe adds no data
// members of its own, just the fill byte expected after a wipe and the list of fields to look at.
#define VX_PROBE(Name, Class, Fill, ...)                                        \
  struct Name : Class {                                                         \
    static constexpr Byte kFill = Fill;                                         \
    std::vector<TField> KeyFields() const { return FieldsOf(*this, __VA_ARGS__); } \
  }

// The third argument is the fill byte, which differs between classes. A key field missing from
// these lists is not checked, so new key material in a class has to be added here.
VX_PROBE(BlowfishProbe, TPXC_blowfish, 0xFF, SBoxes, PArray);
VX_PROBE(TwofishProbe, TPXC_twofish, 0xFF, SubKeys, SBoxes);
// The round count is listed with the round keys, so it must read zero after a wipe as well.
VX_PROBE(RijndaelProbe, TPXC_rijndael, 0x00, NumRounds, RoundKeys, InvRoundKeys);
VX_PROBE(DesProbe, TPXC_des, 0x00, KeySchedule);
VX_PROBE(TripleDesProbe, TPXC_3des, 0x00, KeySchedule1, KeySchedule2, KeySchedule3);
VX_PROBE(Rc2Probe, TPXC_rc2, 0x00, KeySchedule);
VX_PROBE(Rc4Probe, TPXC_rc4, 0xFF, KeyState, InitialKeyState);
VX_PROBE(Rc5Probe, TPXC_rc5, 0xFF, KeySchedule);
VX_PROBE(Rc6Probe, TPXC_rc6, 0xFF, KeySchedule);
VX_PROBE(SerpentProbe, TPXC_serpent, 0x00, KeySchedule);

template <class P>
struct ChainProbe : P {
  std::vector<TField> ChainFields() const {
    // The requires test asks whether the class has an IV member and takes CV to come with it.
    // Without one, as for a stream cipher, the list is empty and the chaining checks pass with
    // nothing to look at.
    if constexpr (requires { this->IV; }) return FieldsOf(*this, this->IV, this->CV);
    return {};
  }
};

AnsiString BytesAt(const void* object, const TField& f) {
  return AnsiString(static_cast<const char*>(object) + f.Offset, f.Size);
}

// Runs the wipe checks for one class.
template <class P>
void CheckWipes(const char* name) {
  SCOPED_TRACE(name);
  using Probe = ChainProbe<P>;
  // Key fields must hold the class's own fill byte, but chaining fields must hold 0xFF in each
  // class, even where the key fill is 0x00.
  auto keyWiped = [](const Probe& p) {
    for (const TField& f : p.KeyFields())
      if (!All(BytesAt(&p, f), P::kFill)) return false;
    for (const TField& f : p.ChainFields())
      if (!All(BytesAt(&p, f), 0xFF)) return false;
    return true;
  };
  // 8 bytes are 64 bits, a size that all the classes accept; it is also the largest that DES
  // takes.
  const AnsiString key = Pattern(8, 3);

  Probe probe;
  EXPECT_TRUE(keyWiped(probe)) << "a new object holds only the fill bytes";
  InitKey(probe, key);
  ASSERT_TRUE(probe.Initialized());
  // Shows that keying really changes these fields. Without it the wipe checks would pass on fields
  // that Init never writes.
  EXPECT_FALSE(keyWiped(probe));
  probe.Wipe();
  EXPECT_FALSE(probe.Initialized());
  EXPECT_TRUE(keyWiped(probe));

  // A failed Init of a keyed object leaves it wiped.
  InitKey(probe, key);
  // 130 is not a multiple of 4, so each class refuses it. The object was keyed just before, so the
  // fill bytes found afterwards come from the failed Init.
  EXPECT_THROW(InitKey(probe, key, 130), EPXC_cipher);
  EXPECT_FALSE(probe.Initialized());
  EXPECT_TRUE(keyWiped(probe));

  // Destroying a keyed object wipes it before its memory is given back.
  alignas(Probe) unsigned char storage[sizeof(Probe)];
  // Placed in a local buffer so that the destructor can run while the bytes stay readable.
  Probe* placed = new (storage) Probe;
  InitKey(*placed, key);
  // The field lists are taken while the object is alive, because KeyFields and ChainFields cannot
  // be called once it is destroyed.
  const std::vector<TField> keyFields = placed->KeyFields();
  const std::vector<TField> chainFields = placed->ChainFields();
  // An explicit destructor call ends the object without releasing storage, which the two loops
  // below then read.
  placed->~Probe();
  for (const TField& f : keyFields) EXPECT_TRUE(All(BytesAt(storage, f), P::kFill));
  for (const TField& f : chainFields) EXPECT_TRUE(All(BytesAt(storage, f), 0xFF));
}

}  // namespace

TEST(Failures, WipeWritesEachClassFillBytes) {
  CheckWipes<BlowfishProbe>("Blowfish");
  CheckWipes<TwofishProbe>("Twofish");
  CheckWipes<RijndaelProbe>("Rijndael");
  CheckWipes<DesProbe>("DES");
  CheckWipes<TripleDesProbe>("3DES");
  CheckWipes<Rc2Probe>("RC2");
  CheckWipes<Rc4Probe>("RC4");
  CheckWipes<Rc5Probe>("RC5");
  CheckWipes<Rc6Probe>("RC6");
  CheckWipes<SerpentProbe>("Serpent");
}

TEST(Failures, InvalidKeySizes) {
  // 512 bytes are 4096 bits, more than the largest size tried (2048 + 8), so a refusal comes from
  // the size and not from a key that is too short.
  const AnsiString key(512, 'k');
  for (const TCipherKind& kind : CipherKinds()) {
    SCOPED_TRACE(kind.Name);
    std::unique_ptr<TPXC_cipher> cipher = kind.Make();
    // The cast gives max the same type as the unsigned literals, which the braced lists below need
    // to deduce one element type.
    const Cardinal max = static_cast<Cardinal>(kind.MaxKeySize);
    // 4 passes the multiple-of-4 rule but would leave no key byte.
    for (Cardinal size : {0u, 4u, 7u, 130u, max + 4, max + 8}) {
      InitKey(*cipher, key, 64);  // a keyed object is wiped first
      EXPECT_EQ(RaisedMessage([&] { InitKey(*cipher, key, size); }, typeid(EPXC_cipher)),
                "Invalid key size")
          << size;
      // The earlier 64-bit key must not stay usable after the refusal.
      EXPECT_FALSE(cipher->Initialized()) << size;
    }
    // 8 is the smallest size that leaves a key byte. 12 is a multiple of 4 but not of 8 and still
    // reads one byte, as 12 / 8 = 1.
    for (Cardinal size : {8u, 12u, max}) {
      InitKey(*cipher, key, size);
      EXPECT_TRUE(cipher->Initialized()) << size;
    }
  }
  TPXC_des des;
  EXPECT_THROW(InitKey(des, key, 128), EPXC_cipher);
}

TEST(Failures, KeyAndInitVectorMustBeLongEnough) {
  for (const TCipherKind& kind : CipherKinds()) {
    SCOPED_TRACE(kind.Name);
    std::unique_ptr<TPXC_cipher> cipher = kind.Make();
    const AnsiString key = Pattern(8, 1);
    InitKey(*cipher, key);
    // The key holds fewer bytes than Size div 8.
    EXPECT_EQ(RaisedMessage([&] { cipher->Init(key.data(), 7, 64); }, typeid(EPXC_cipher)),
              "Key is shorter than the key size");
    EXPECT_FALSE(cipher->Initialized());
    // 64 bits need 8 bytes, so a null key of length 0 is refused by the same length rule.
    EXPECT_THROW(cipher->Init(nullptr, 0, 64), EPXC_cipher);
    // 132 bits need 16 bytes, not 17.
    const AnsiString sixteen = Pattern(16, 2);
    // DES is left out here, as its maximum is 64 bits.
    if (kind.MaxKeySize >= 132) {
      cipher->Init(sixteen.data(), 16, 132);
      EXPECT_TRUE(cipher->Initialized());
    }
    if (kind.BlockSize < 0) {
      const AnsiString shortIV = "ab";
      InitKey(*cipher, key, 0, &shortIV);  // RC4 ignores the IV
      EXPECT_TRUE(cipher->Initialized());
      // The IV checks below need a block length. With a BlockSize of -1, the length -1 / 8 - 1
      // would be -1 and turn into a huge size_t.
      continue;
    }
    // One byte too few: 7 for a 64-bit block, 15 for a 128-bit one.
    const AnsiString shortIV(static_cast<std::size_t>(kind.BlockSize / 8 - 1), 'v');
    EXPECT_EQ(RaisedMessage([&] { InitKey(*cipher, key, 0, &shortIV); }, typeid(EPXC_cipher)),
              "Init vector is shorter than one block");
    EXPECT_FALSE(cipher->Initialized());
    // No IV pointer means none, whatever its length says.
    cipher->Init(key.data(), 8, 64, nullptr, 16);
    EXPECT_TRUE(cipher->Initialized());
  }
}

TEST(Failures, UninitialisedBlockCiphersRaise) {
  using Op = std::function<void(TPXC_blockcipher&, Byte*)>;
  // Each entry gets the cipher and a 16-byte buffer, which is two 64-bit blocks or one 128-bit
  // block, so a whole number of blocks for either kind. The entry with Size 0 shows that the check
  // for a key comes before any shortcut for empty data.
  const std::vector<std::pair<const char*, Op>> ops = {
      {"Reset", [](TPXC_blockcipher& c, Byte*) { c.Reset(); }},
      {"SetIV", [](TPXC_blockcipher& c, Byte* b) { c.SetIV(b); }},
      {"GetCV", [](TPXC_blockcipher& c, Byte* b) { c.GetCV(b); }},
      {"EncryptECB", [](TPXC_blockcipher& c, Byte* b) { c.EncryptECB(b, b); }},
      {"DecryptECB", [](TPXC_blockcipher& c, Byte* b) { c.DecryptECB(b, b); }},
      {"Encrypt", [](TPXC_blockcipher& c, Byte* b) { c.Encrypt(b, b, 16); }},
      {"Decrypt", [](TPXC_blockcipher& c, Byte* b) { c.Decrypt(b, b, 16); }},
      {"EncryptCBC", [](TPXC_blockcipher& c, Byte* b) { c.EncryptCBC(b, b, 16); }},
      {"DecryptCBC", [](TPXC_blockcipher& c, Byte* b) { c.DecryptCBC(b, b, 16); }},
      {"EncryptCFB8bit", [](TPXC_blockcipher& c, Byte* b) { c.EncryptCFB8bit(b, b, 16); }},
      {"DecryptCFB8bit", [](TPXC_blockcipher& c, Byte* b) { c.DecryptCFB8bit(b, b, 16); }},
      {"EncryptCFBblock", [](TPXC_blockcipher& c, Byte* b) { c.EncryptCFBblock(b, b, 16); }},
      {"DecryptCFBblock", [](TPXC_blockcipher& c, Byte* b) { c.DecryptCFBblock(b, b, 16); }},
      {"EncryptOFB", [](TPXC_blockcipher& c, Byte* b) { c.EncryptOFB(b, b, 16); }},
      {"DecryptOFB", [](TPXC_blockcipher& c, Byte* b) { c.DecryptOFB(b, b, 16); }},
      {"EncryptCTR", [](TPXC_blockcipher& c, Byte* b) { c.EncryptCTR(b, b, 16); }},
      {"DecryptCTR", [](TPXC_blockcipher& c, Byte* b) { c.DecryptCTR(b, b, 16); }},
      {"a mode with Size 0", [](TPXC_blockcipher& c, Byte* b) { c.EncryptCBC(b, b, 0); }},
      {"EncryptString", [](TPXC_blockcipher& c, Byte*) { c.EncryptString("text"); }},
  };
  for (const TCipherKind& kind : CipherKinds()) {
    if (kind.BlockSize < 0) continue;
    std::unique_ptr<TPXC_blockcipher> cipher = AsBlock(kind.Make());
    // The first pass uses a new object, the second one that was keyed and then wiped. Both must
    // refuse in the same way.
    for (int wiped = 0; wiped < 2; ++wiped) {
      if (wiped == 1) {
        InitKey(*cipher, Pattern(8, 1));
        cipher->Wipe();
      }
      for (const auto& [name, op] : ops) {
        SCOPED_TRACE(std::string(kind.Name) + " " + name + (wiped ? " after Wipe" : ""));
        Byte buffer[16];
        // A known pattern, so that a write made before the exception shows up in the check below.
        std::memset(buffer, 0x3C, sizeof(buffer));
        // A structured binding is captured by name (clang 14 captures none implicitly).
        EXPECT_EQ(RaisedMessage([&, &op = op] { op(*cipher, buffer); }, typeid(EPXC_blockcipher)),
                  "Cipher not initialized");
        EXPECT_TRUE(All(AnsiString(reinterpret_cast<char*>(buffer), 16), 0x3C)) << "unchanged";
        // The operations share one object, so none of them may leave it initialised for the next.
        EXPECT_FALSE(cipher->Initialized());
      }
    }
  }
}

TEST(Failures, UninitialisedRc4Raises) {
  TPXC_rc4 rc4;
  Byte buffer[4] = {1, 2, 3, 4};
  EXPECT_EQ(RaisedMessage([&] { rc4.Encrypt(buffer, buffer, 4); }, typeid(EPXC_cipher)),
            "Cipher not initialized");
  // Size 0 raises too, so an empty call does not hide a missing key.
  EXPECT_EQ(RaisedMessage([&] { rc4.Decrypt(buffer, buffer, 0); }, typeid(EPXC_cipher)),
            "Cipher not initialized");
  EXPECT_THROW(rc4.EncryptString("x"), EPXC_cipher);
  EXPECT_EQ(buffer[0], 1);
  rc4.Reset();  // no initialisation check
  EXPECT_FALSE(rc4.Initialized());
}
