#include "engine/foundations/crypto/BlowfishBlock.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/foundations/crypto/CRXObject.h"

namespace {

constexpr int kRounds = 16;
constexpr int kPWords = kBlowfishPWords;
constexpr int kWords = kPWords + kBlowfishSWords;  // P-array, then the four S-boxes

// The initial P-array and S-boxes are, by the algorithm's definition, the
// fractional part of pi in hexadecimal, word after word. They are computed once
// with Machin's formula, pi = 16 atan(1/5) - 4 atan(1/239), in fixed point.
class FixedPoint {
public:
  // Word 0 is the integer part; the rest are fraction words, two of them guard words.
  static constexpr int kSize = 1 + kWords + 2;
  std::vector<Cardinal> w = std::vector<Cardinal>(kSize, 0);

  // Index of the first word that is not zero (kSize when the value is zero).
  int Leading() const {
    int i = 0;
    while (i < kSize && w[i] == 0) ++i;
    return i;
  }
  // Words before `from` are zero and stay zero.
  void Divide(Cardinal divisor, int from = 0) {
    UInt64 rest = 0;
    for (int i = from; i < kSize; ++i) {
      const UInt64 cur = rest << 32 | w[i];
      w[i] = static_cast<Cardinal>(cur / divisor);
      rest = cur % divisor;
    }
  }
  // Adds or subtracts a value whose words before `from` are zero.
  void Add(const FixedPoint& o, int from = 0) {
    UInt64 carry = 0;
    for (int i = kSize - 1; i >= 0 && (i >= from || carry != 0); --i) {
      const UInt64 s = static_cast<UInt64>(w[i]) + (i >= from ? o.w[i] : 0) + carry;
      w[i] = static_cast<Cardinal>(s);
      carry = s >> 32;
    }
  }
  void Subtract(const FixedPoint& o, int from = 0) {
    Int64 borrow = 0;
    for (int i = kSize - 1; i >= 0 && (i >= from || borrow != 0); --i) {
      Int64 d = static_cast<Int64>(w[i]) - (i >= from ? o.w[i] : 0) - borrow;
      borrow = d < 0 ? 1 : 0;
      if (d < 0) d += Int64{1} << 32;
      w[i] = static_cast<Cardinal>(d);
    }
  }
  void MultiplySmall(Cardinal factor) {
    UInt64 carry = 0;
    for (int i = kSize - 1; i >= 0; --i) {
      const UInt64 p = static_cast<UInt64>(w[i]) * factor + carry;
      w[i] = static_cast<Cardinal>(p);
      carry = p >> 32;
    }
  }
};

// atan(1/x) = 1/x - 1/(3x^3) + 1/(5x^5) - ...
FixedPoint ArcTanInverse(Cardinal x) {
  FixedPoint sum, power, term;
  power.w[0] = 1;
  power.Divide(x);
  const Cardinal square = x * x;
  for (Cardinal k = 0;; ++k) {
    const int from = power.Leading();
    if (from == FixedPoint::kSize) break;
    std::copy(power.w.begin() + from, power.w.end(), term.w.begin() + from);
    term.Divide(2 * k + 1, from);
    if (k % 2 == 0)
      sum.Add(term, from);
    else
      sum.Subtract(term, from);
    power.Divide(square, from);
  }
  return sum;
}

const std::vector<Cardinal>& InitialWords() {
  static const std::vector<Cardinal> words = [] {
    FixedPoint pi = ArcTanInverse(5);
    pi.MultiplySmall(16);
    FixedPoint b = ArcTanInverse(239);
    b.MultiplySmall(4);
    pi.Subtract(b);
    return std::vector<Cardinal>(pi.w.begin() + 1, pi.w.begin() + 1 + kWords);
  }();
  return words;
}

// The round function over the four S-boxes.
inline Cardinal F(const Cardinal* s, Cardinal x) {
  return ((s[x >> 24] + s[256 + ((x >> 16) & 0xFF)]) ^ s[512 + ((x >> 8) & 0xFF)]) +
         s[768 + (x & 0xFF)];
}

void Encipher(const Cardinal* p, const Cardinal* s, Cardinal& left, Cardinal& right) {
  Cardinal l = left, r = right;
  for (int i = 0; i < kRounds; ++i) {
    l ^= p[i];
    r ^= F(s, l);
    std::swap(l, r);
  }
  std::swap(l, r);
  right = r ^ p[kRounds];
  left = l ^ p[kRounds + 1];
}

}  // namespace

void BlowfishExpandKey(const Byte* key, Integer keyBytes, Cardinal* p, Cardinal* s) {
  const std::vector<Cardinal>& initial = InitialWords();
  std::copy(initial.begin(), initial.begin() + kPWords, p);
  std::copy(initial.begin() + kPWords, initial.end(), s);
  if (keyBytes > 0) {
    Integer j = 0;
    for (int i = 0; i < kPWords; ++i) {
      Cardinal word = 0;
      for (int b = 0; b < 4; ++b) {
        word = word << 8 | key[j];
        j = (j + 1) % keyBytes;
      }
      p[i] ^= word;
    }
  }
  Cardinal l = 0, r = 0;
  for (int i = 0; i < kPWords; i += 2) {
    Encipher(p, s, l, r);
    p[i] = l;
    p[i + 1] = r;
  }
  for (int i = 0; i < kBlowfishSWords; i += 2) {
    Encipher(p, s, l, r);
    s[i] = l;
    s[i + 1] = r;
  }
}

void BlowfishEncryptBlock(const Cardinal* p, const Cardinal* s, const Byte* in, Byte* out) {
  Cardinal l = LoadBE32(in), r = LoadBE32(in + 4);
  Encipher(p, s, l, r);
  StoreBE32(out, l);
  StoreBE32(out + 4, r);
}

void BlowfishDecryptBlock(const Cardinal* p, const Cardinal* s, const Byte* in, Byte* out) {
  Cardinal l = LoadBE32(in), r = LoadBE32(in + 4);
  for (int i = kRounds + 1; i > 1; --i) {
    l ^= p[i];
    r ^= F(s, l);
    std::swap(l, r);
  }
  std::swap(l, r);
  StoreBE32(out, l ^ p[0]);
  StoreBE32(out + 4, r ^ p[1]);
}
