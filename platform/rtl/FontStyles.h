// The styles of a font: a set of bold, italic, underline and strike-out, as
// the class library's fonts and the texts that store a style use it. Kept
// here, free of any window code, so that text routines below the windows can
// read and write styles too.
#pragma once

#include <initializer_list>

#include "platform/rtl/Types.h"

enum TFontStyle : Byte { fsBold, fsItalic, fsUnderline, fsStrikeOut };

class TFontStyles {
public:
  constexpr TFontStyles() = default;
  constexpr TFontStyles(std::initializer_list<TFontStyle> styles) {
    for (TFontStyle s : styles) Include(s);
  }

  constexpr bool Contains(TFontStyle s) const { return (FBits & Bit(s)) != 0; }
  constexpr void Include(TFontStyle s) { FBits = static_cast<Byte>(FBits | Bit(s)); }
  constexpr void Exclude(TFontStyle s) { FBits = static_cast<Byte>(FBits & ~Bit(s)); }
  constexpr bool Empty() const { return FBits == 0; }

  friend constexpr bool operator==(TFontStyles, TFontStyles) = default;

private:
  static constexpr Byte Bit(TFontStyle s) { return static_cast<Byte>(1u << s); }
  Byte FBits = 0;
};
