// The running-key byte scramble with which the earlier note product stores
// passwords in its files, shared by the main program's import and the reader.
//
// Each output byte is the input byte XOR the high byte of a 16-bit key; after
// each byte the key becomes (key + the scrambled byte) x Multiplier + Addend
// in 16-bit arithmetic, where the scrambled byte is the output byte when
// scrambling and the input byte when unscrambling, so the two are inverse.
// Each output byte thus depends on its input byte and the bytes before it
// only.
//
// The multiplier, the addend and the key of the files are those of the
// product that wrote the files. They are settings: the built-in values below
// are this port's own, and files protected by the earlier product open only
// once the program's settings give the original values (SetScrambleSettings).
// The values are never logged or shown.
#pragma once

#include "platform/rtl/Types.h"

struct TScrambleSettings {
  Word Multiplier;
  Word Addend;
  // The start key of the passwords in publications and data files.
  Word FileKey;

  bool operator==(const TScrambleSettings&) const = default;
};

// The built-in values.
TScrambleSettings DefaultScrambleSettings();
// The values in force (the built-in ones until a program sets others).
TScrambleSettings GetScrambleSettings();
void SetScrambleSettings(const TScrambleSettings& Settings);

// Scrambles the first Count bytes of Text (all of them for a negative Count)
// under the start key Key; the bytes after them stay as they are.
AnsiString ScrambleText(const AnsiString& Text, Word Key, Integer Count = -1);
// The inverse of ScrambleText over the whole text.
AnsiString UnscrambleText(const AnsiString& Text, Word Key);
