// Pascal-style sets over a small enumeration: up to 64 members, each a bit.
#pragma once

#include <cstdint>
#include <initializer_list>

// Keeps a set of enumerators in one 64-bit mask, with the enumerator's numeric value as the bit
// position. Include and Exclude change the set in place and return it for chaining, while the
// operators build a new set through FromBits.
template <class E>
class TSet {
public:
  constexpr TSet() noexcept = default;
  constexpr TSet(std::initializer_list<E> Items) noexcept {
    for (E e : Items) FBits |= Bit(e);
  }

  constexpr bool Contains(E Item) const noexcept { return (FBits & Bit(Item)) != 0; }
  constexpr TSet& Include(E Item) noexcept { FBits |= Bit(Item); return *this; }
  constexpr TSet& Exclude(E Item) noexcept { FBits &= ~Bit(Item); return *this; }
  constexpr bool Empty() const noexcept { return FBits == 0; }
  constexpr std::uint64_t Bits() const noexcept { return FBits; }

  constexpr TSet operator+(TSet Other) const noexcept { return FromBits(FBits | Other.FBits); }
  // Bits 0, 1 and 2 minus bit 1 is 7 & ~2 = 5.
  constexpr TSet operator-(TSet Other) const noexcept { return FromBits(FBits & ~Other.FBits); }
  constexpr TSet operator*(TSet Other) const noexcept { return FromBits(FBits & Other.FBits); }
  constexpr TSet operator+(E Item) const noexcept { return FromBits(FBits | Bit(Item)); }
  constexpr TSet operator-(E Item) const noexcept { return FromBits(FBits & ~Bit(Item)); }
  constexpr bool operator==(const TSet&) const noexcept = default;

  static constexpr TSet FromBits(std::uint64_t Bits) noexcept {
    TSet s;
    s.FBits = Bits;
    return s;
  }

private:
  // Item must lie in 0..63, because a wider shift of a 64-bit value is undefined.
  static constexpr std::uint64_t Bit(E Item) noexcept {
    return std::uint64_t{1} << static_cast<unsigned>(Item);
  }
  std::uint64_t FBits = 0;
};
