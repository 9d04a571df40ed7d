// Random sequences of Init, mode calls of any size, Reset, SetIV and string
// operations on every block cipher, against a model of the chaining rules
// built on a second object's EncryptECB alone. VX_CRYPTO_FUZZ_SEED and
// VX_CRYPTO_FUZZ_STEPS choose the run (scripts/fuzz makes long ones).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "CipherSupport.h"
#include "crypto/Base64.h"
#include "tests/support/EnvNumber.h"

namespace {

// The chaining rules written out plainly over byte strings.
class TModel {
public:
  // The block object must already be keyed and must outlive the model, which keeps a reference to
  // it. b is the block size in bytes.
  TModel(TPXC_blockcipher& block, std::size_t b) : FBlock(block), FB(b) {}

  // Set by the test to mirror Init, SetIV and Reset. Run reads and moves on CV and leaves IV
  // alone, so a reset is a copy of IV into CV.
  AnsiString IV, CV;

  AnsiString E(const AnsiString& x) { return ECB(FBlock, x, true); }
  AnsiString D(const AnsiString& x) { return ECB(FBlock, x, false); }

  // Runs one call from the current CV and leaves CV as the cipher should. The mode must be one of
  // the five: an unknown one would output nothing for whole blocks yet still encipher CV for a
  // tail.
  AnsiString Run(int mode, bool encrypt, const AnsiString& in) {
    AnsiString out;
    if (mode == cmCFB8bit) {
      for (char c : in) {
        const char o = static_cast<char>(c ^ E(CV)[0]);
        // CV is a shift register: its first byte drops out and the ciphertext byte enters at the
        // end. That is the output when enciphering and the input when deciphering.
        CV = CV.substr(1) + (encrypt ? o : c);
        out += o;
      }
      return out;
    }
    std::size_t at = 0;
    for (; in.size() - at >= FB; at += FB) {
      const AnsiString x = in.substr(at, FB);
      switch (mode) {
        case cmCBC:
          if (encrypt) {
            CV = E(Xor(x, CV));
            out += CV;
          } else {
            out += Xor(D(x), CV);
            // Set after the output, which still needs the previous ciphertext block.
            CV = x;
          }
          break;
        case cmCFBblock:
          CV = E(CV);
          out += Xor(x, CV);
          CV = encrypt ? Xor(x, CV) : x;
          break;
        case cmOFB:
          CV = E(CV);
          out += Xor(x, CV);
          break;
        case cmCTR:
          out += Xor(x, E(CV));
          Increment();
          break;
      }
    }
    // Less than a block is left, such as 4 bytes of 20 with 16-byte blocks. Both directions take
    // the same path, and CV moves on by a full step however short the tail is.
    if (at < in.size()) {
      const AnsiString tail = in.substr(at);
      if (mode == cmCTR) {
        out += Xor(tail, E(CV));
        Increment();
      } else {
        CV = E(CV);
        out += Xor(tail, CV);
      }
    }
    return out;
  }

private:
  // The result has a's length and b must be at least as long, so the data goes first and the key
  // stream second.
  static AnsiString Xor(const AnsiString& a, const AnsiString& b) {
    AnsiString out(a.size(), '\0');
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = static_cast<char>(a[i] ^ b[i]);
    return out;
  }
  // Adds one to CV as a big-endian number: a byte that wraps to zero carries into the one before
  // it, so 00 FF becomes 01 00 and all ones become all zeros.
  void Increment() {
    for (std::size_t i = FB; i-- > 0;)
      if (++CV[i] != 0) break;
  }

  TPXC_blockcipher& FBlock;
  std::size_t FB;
};

}  // namespace

TEST(Randomized, ModeCallsFollowTheModel) {
  const unsigned long seed = EnvNumber("VX_CRYPTO_FUZZ_SEED", 4811);
  const unsigned long steps = EnvNumber("VX_CRYPTO_FUZZ_STEPS", 3000);
  SCOPED_TRACE("VX_CRYPTO_FUZZ_SEED=" + std::to_string(seed));
  // Every choice and every byte comes from this one generator, so a seed replays its run. A draw
  // added, removed or moved changes all the steps after it.
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  auto bytes = [&](std::size_t n) {
    AnsiString s(n, '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
  };
  std::vector<const TCipherKind*> kinds;
  for (const TCipherKind& kind : CipherKinds())
    if (kind.BlockSize > 0) kinds.push_back(&kind);

  std::unique_ptr<TPXC_blockcipher> cipher, reference;
  std::unique_ptr<TModel> model;
  std::size_t b = 0;
  // Picks a new kind and key and replaces cipher, reference and model together, since the model
  // refers to the reference object and works with its block size.
  auto init = [&] {
    const TCipherKind& kind = *kinds[random() % kinds.size()];
    cipher = AsBlock(kind.Make());
    reference = AsBlock(kind.Make());
    b = static_cast<std::size_t>(kind.BlockSize / 8);
    // A whole number of bytes up to the longest key, in bits: a MaxKeySize of 256 gives 8 to 256
    // in steps of 8.
    const Cardinal size = 8 * (1 + random() % static_cast<Cardinal>(kind.MaxKeySize / 8));
    const AnsiString key = bytes(size / 8);
    InitKey(*reference, key, size);
    model = std::make_unique<TModel>(*reference, b);
    if (random() % 2 == 0) {
      InitKey(*cipher, key, size);
      model->IV = model->E(AnsiString(b, '\0'));
    } else {
      const AnsiString iv = bytes(b);
      InitKey(*cipher, key, size, &iv);
      model->IV = iv;
    }
    model->CV = model->IV;
    return std::string(kind.Name) + " key bits " + std::to_string(size);
  };
  std::string current = init();
  for (unsigned long step = 0; step < steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step) + ", " + current);
    // Actions 0 to 3 have one chance in twenty each; the other sixteen values make a mode call, so
    // chains grow long between resets.
    const unsigned action = random() % 20;
    if (action == 0) {
      current = init();
    } else if (action == 1) {
      cipher->Reset();
      model->CV = model->IV;
    } else if (action == 2) {
      const AnsiString iv = bytes(b);
      cipher->SetIV(iv.data());
      model->IV = model->CV = iv;
    } else if (action == 3) {
      const AnsiString text = bytes(random() % 12);
      const bool encrypt = random() % 2 == 0;
      if (encrypt) {
        ASSERT_EQ(cipher->EncryptString(text), Base64EncodeStr(model->Run(cmCFB8bit, true, text)));
      } else {
        // DecryptString takes Base64, so random bytes are encoded first and then stand as
        // ciphertext. The string calls follow CFB 8-bit whatever mode an earlier step has set.
        const AnsiString encoded = Base64EncodeStr(text);
        ASSERT_EQ(cipher->DecryptString(encoded), model->Run(cmCFB8bit, false, text));
      }
    } else {
      const int mode = static_cast<int>(random() % 6);  // 5: a mode that does nothing
      const bool encrypt = random() % 2 == 0;
      // From nothing up to three blocks and 5 bytes, 53 bytes for a 16-byte block, so calls with
      // no block, no tail or both all occur.
      const AnsiString in = bytes(random() % (3 * b + 6));
      AnsiString out(in.size(), '\0');
      AnsiString work = in;
      cipher->SetCipherMode(static_cast<TPXC_ciphermode>(mode));
      const bool inPlace = random() % 2 == 0;
      const char* source = work.data();
      char* destination = inPlace ? work.data() : out.data();
      const Cardinal size = static_cast<Cardinal>(in.size());
      if (encrypt)
        cipher->Encrypt(source, destination, size);
      else
        cipher->Decrypt(source, destination, size);
      const AnsiString result = inPlace ? work : out;
      // The model is not run for this mode. In place the input must still be there, otherwise the
      // zeros in out, and the check below then shows that CV has not moved.
      if (mode == 5) {
        ASSERT_EQ(result, inPlace ? in : AnsiString(in.size(), '\0'));
      }
      else
        ASSERT_EQ(ToHex(result), ToHex(model->Run(mode, encrypt, in)))
            << "mode " << mode << (encrypt ? " encrypt " : " decrypt ") << in.size();
    }
    // Comparing the chaining value after each step reports a wrong state at the step that caused
    // it, even when that step's output was right.
    AnsiString cv(b, '\0');
    cipher->GetCV(cv.data());
    ASSERT_EQ(ToHex(cv), ToHex(model->CV));
  }
}
