/*
 * Compares styles, finds or appends them in the sheet's lists, puts tab stops in order and builds
 * the marker texts of lists. A style's number is its index, so searches return the first match and
 * additions go at the end, leaving the earlier numbers valid. Searches use IsEqual rather than ==,
 * so a style that differs only in its name or standard flag counts as already there.
 */
#include "platform/richview/RVStyle.h"

#include <algorithm>

#include "platform/rtl/Format.h"

namespace {

WideString Ascii(const std::string& s) { return WideString(s.begin(), s.end()); }

WideString RomanNumber(Integer n, bool Upper) {
  // The table has no form for zero, negatives or numbers from 4000 up, so these come out in plain
  // digits.
  if (n <= 0 || n >= 4000) return Ascii(std::to_string(n));
  static const struct { Integer Value; const char* Lower; } table[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},   {4, "iv"},  {1, "i"}};
  std::string out;
  // The values fall, with pairs such as 900 and 4 among them, so taking the largest that fits
  // gives the subtractive forms: 1994 takes m, cm, xc and iv, giving "mcmxciv".
  for (const auto& t : table)
    while (n >= t.Value) {
      out += t.Lower;
      n -= t.Value;
    }
  if (Upper)
    for (char& c : out) c = static_cast<char>(c - 'a' + 'A');
  return Ascii(out);
}

// 1 a, 26 z, 27 aa, as list letters count.
WideString AlphaNumber(Integer n, bool Upper) {
  if (n <= 0) return Ascii(std::to_string(n));
  std::string out;
  while (n > 0) {
    // Letters count from 1 with no zero digit, so each round takes one off first. For 28, 27 % 26
    // = 1 gives b and leaves 1; the next round gives a in front, making "ab".
    --n;
    out.insert(out.begin(), static_cast<char>((Upper ? 'A' : 'a') + n % 26));
    n /= 26;
  }
  return Ascii(out);
}

}  // namespace

// A new font property has to be added here too, or FindOrAddTextStyle would return the number of a
// style that differs in it.
bool TFontInfo::IsEqual(const TFontInfo& o) const {
  return FontName == o.FontName && Size == o.Size && Color == o.Color && BackColor == o.BackColor &&
         Style == o.Style && Overline == o.Overline && VShift == o.VShift && Jump == o.Jump &&
         Unicode == o.Unicode && HoverColor == o.HoverColor && HoverBackColor == o.HoverBackColor &&
         Charset == o.Charset;
}

bool TFontInfo::operator==(const TFontInfo& o) const {
  return IsEqual(o) && StyleName == o.StyleName && Standard == o.Standard;
}

// Tabs are compared element by element, so the same stops in another order make the styles
// unequal; RVSortedTabs gives them one order.
bool TParaInfo::IsEqual(const TParaInfo& o) const {
  return Alignment == o.Alignment && FirstIndent == o.FirstIndent && LeftIndent == o.LeftIndent &&
         RightIndent == o.RightIndent && SpaceBefore == o.SpaceBefore && SpaceAfter == o.SpaceAfter &&
         LineSpacing == o.LineSpacing && LineSpacingType == o.LineSpacingType && Border == o.Border &&
         Background == o.Background && NoWrap == o.NoWrap && RightToLeft == o.RightToLeft && Tabs == o.Tabs;
}

// The stable sort keeps stops at one position in the order given, so overwriting the last kept
// stop leaves the latest. Left at 50, right at 20 and center at 50 become right at 20 and center
// at 50.
TRVTabInfos RVSortedTabs(TRVTabInfos Tabs) {
  std::stable_sort(Tabs.begin(), Tabs.end(),
                   [](const TRVTabInfo& a, const TRVTabInfo& b) { return a.Position < b.Position; });
  TRVTabInfos out;
  for (const auto& t : Tabs) {
    if (!out.empty() && out.back().Position == t.Position)
      out.back() = t;
    else
      out.push_back(t);
  }
  return out;
}

bool TParaInfo::operator==(const TParaInfo& o) const {
  return IsEqual(o) && StyleName == o.StyleName && Standard == o.Standard;
}

bool TRVListInfo::IsEqual(const TRVListInfo& o) const { return Levels == o.Levels; }

bool TRVListInfo::operator==(const TRVListInfo& o) const {
  return IsEqual(o) && StyleName == o.StyleName && Standard == o.Standard;
}

WideString RVListMarkerText(const TRVListLevel& Level, Integer Number) {
  WideString n;
  switch (Level.ListType) {
    // Bullets return before formatting, so a percent sign in their text is not read as a format.
    case rvlstBullet: return Level.FormatString;
    case rvlstDecimal: n = Ascii(std::to_string(Number)); break;
    case rvlstLowerAlpha: n = AlphaNumber(Number, false); break;
    case rvlstUpperAlpha: n = AlphaNumber(Number, true); break;
    case rvlstLowerRoman: n = RomanNumber(Number, false); break;
    case rvlstUpperRoman: n = RomanNumber(Number, true); break;
  }
  try {
    return WideFormat(Level.FormatString, {n});
  } catch (const std::exception&) {
    // A stored format that does not take one text argument shows as it is.
    return Level.FormatString;
  }
}

// Entry 0 exists in both lists from the start, so style number 0 and paragraph number 0 are valid
// in a new sheet.
TRVStyle::TRVStyle() {
  TFontInfo normal;
  normal.StyleName = u"Normal text";
  TextStyles.push_back(normal);
  ParaStyles.emplace_back();
}

namespace {

template <class T>
Integer FindEqual(const std::vector<T>& List, const T& Style) {
  for (std::size_t i = 0; i < List.size(); ++i)
    if (List[i].IsEqual(Style)) return static_cast<Integer>(i);
  return -1;
}

template <class T>
Integer FindOrAdd(std::vector<T>& List, const T& Style) {
  const Integer found = FindEqual(List, Style);
  if (found >= 0) return found;
  // Growing the vector may move its entries: pointers and references into the list can become
  // invalid, while numbers stay good. The flag is cleared on the stored copy, not on the caller's
  // style.
  List.push_back(Style);
  List.back().Standard = false;
  return static_cast<Integer>(List.size() - 1);
}

}  // namespace

Integer TRVStyle::FindTextStyle(const TFontInfo& Style) const { return FindEqual(TextStyles, Style); }
Integer TRVStyle::FindParaStyle(const TParaInfo& Style) const { return FindEqual(ParaStyles, Style); }
Integer TRVStyle::FindListStyle(const TRVListInfo& Style) const { return FindEqual(ListStyles, Style); }
Integer TRVStyle::FindOrAddTextStyle(const TFontInfo& Style) { return FindOrAdd(TextStyles, Style); }
Integer TRVStyle::FindOrAddParaStyle(const TParaInfo& Style) { return FindOrAdd(ParaStyles, Style); }
Integer TRVStyle::FindOrAddListStyle(const TRVListInfo& Style) { return FindOrAdd(ListStyles, Style); }
