#include "tools/shared/Scramble.h"

#include <cstdint>
#include <mutex>

namespace {

constexpr TScrambleSettings BuiltIn{0x9E37, 0x3C6F, 0x5A1D};

std::mutex SettingsLock;
constinit TScrambleSettings Current = BuiltIn;

}  // namespace

TScrambleSettings DefaultScrambleSettings() { return BuiltIn; }

TScrambleSettings GetScrambleSettings() {
  std::lock_guard<std::mutex> guard(SettingsLock);
  return Current;
}

void SetScrambleSettings(const TScrambleSettings& Settings) {
  std::lock_guard<std::mutex> guard(SettingsLock);
  Current = Settings;
}

namespace {

// One pass; Scrambling tells which of the two bytes drives the key.
AnsiString Transform(const AnsiString& Text, Word Key, std::size_t Count, bool Scrambling) {
  const TScrambleSettings settings = GetScrambleSettings();
  AnsiString result = Text;
  for (std::size_t i = 0; i < Count && i < result.size(); ++i) {
    const auto in = static_cast<Byte>(Text[i]);
    const auto out = static_cast<Byte>(in ^ (Key >> 8));
    result[i] = static_cast<char>(out);
    // In unsigned arithmetic: the promoted int product overflows (the key
    // keeps only the low 16 bits anyway).
    const std::uint32_t sum = std::uint32_t{Key} + (Scrambling ? out : in);
    Key = static_cast<Word>(sum * settings.Multiplier + settings.Addend);
  }
  return result;
}

}  // namespace

AnsiString ScrambleText(const AnsiString& Text, Word Key, Integer Count) {
  return Transform(Text, Key, Count < 0 ? Text.size() : static_cast<std::size_t>(Count), true);
}

AnsiString UnscrambleText(const AnsiString& Text, Word Key) { return Transform(Text, Key, Text.size(), false); }
