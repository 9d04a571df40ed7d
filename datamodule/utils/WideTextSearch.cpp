#include "datamodule/utils/WideTextSearch.h"

bool WideMatchesAt(const WideString& Pattern, const WideChar* Position) {
  if (Pattern.empty() || Position == nullptr) return false;
  for (std::size_t i = 0; i < Pattern.size(); ++i) {
    // The text's terminating NUL ends the match even against a NUL in the
    // pattern: nothing after it belongs to the text.
    if (Position[i] == u'\0' || Position[i] != Pattern[i]) return false;
  }
  return true;
}

Integer WidePosFrom(const WideString& Pattern, const WideString& Text, Integer Start) {
  const Integer length = static_cast<Integer>(Text.size());
  if (Start < 1 || Start > length) return 0;
  for (Integer i = Start; i <= length; ++i)
    if (WideMatchesAt(Pattern, Text.c_str() + (i - 1))) return i;
  return 0;
}
