/*
 * Converts between zero-based sheet positions and reference text, both ways. The writers build a
 * column name and a row number and put the marks, the separator or the page name around them. The
 * scanners work on local copies and write pos and the result only on success, so a caller can try
 * one reading and fall back to another from the same place. cxSSParseReference depends on that: it
 * tries a page qualifier, then a cell, then a second cell after the separator, and accepts no
 * leftover text.
 */
#include "platform/spreadsheet/cxSSReferences.h"

namespace {

bool RefIsLetter(WideChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool RefIsDigit(WideChar c) { return c >= u'0' && c <= u'9'; }
bool RefIsNameChar(WideChar c) { return RefIsLetter(c) || RefIsDigit(c) || c == u'_' || c == u'.'; }
WideChar RefUpper(WideChar c) { return c >= u'a' && c <= u'z' ? static_cast<WideChar>(c - 32) : c; }

WideString RowText(Integer row) {
  WideString digits;
  for (Integer n = row + 1; n > 0; n /= 10) digits.insert(digits.begin(), static_cast<WideChar>(u'0' + n % 10));
  return digits;
}

}  // namespace

// Base 26 without a zero digit, hence the n - 1 in both steps. For col 255, n = 256 gives 255 % 26
// = 21, "V"; then n = 255 / 26 = 9 gives "I", so the name is "IV".
WideString cxSSColumnName(Integer col) {
  WideString name;
  for (Integer n = col + 1; n > 0; n = (n - 1) / 26)
    name.insert(name.begin(), static_cast<WideChar>(u'A' + (n - 1) % 26));
  return name;
}

WideString cxSSCellRefText(const TcxSSCellRef& ref) {
  WideString s;
  if (ref.ColAbsolute) s += u'$';
  s += cxSSColumnName(ref.Col);
  if (ref.RowAbsolute) s += u'$';
  s += RowText(ref.Row);
  return s;
}

WideString SelectionReference(const TcxSSRange& range) {
  const WideString first = cxSSCellRefText(TcxSSCellRef{range.Top, range.Left, false, false});
  if (range.IsSingleCell()) return first;
  return first + cxSSRangeSeparator + cxSSCellRefText(TcxSSCellRef{range.Bottom, range.Right, false, false});
}

bool cxSSScanCellRef(const WideString& s, std::size_t& pos, TcxSSCellRef& ref) {
  std::size_t i = pos;
  TcxSSCellRef r;
  if (i < s.size() && s[i] == u'$') {
    r.ColAbsolute = true;
    ++i;
  }
  Integer col = 0;
  std::size_t letters = 0;
  while (i < s.size() && RefIsLetter(s[i])) {
    // Keeps col far from overflow; the digit limit below does the same for row, and it counts
    // leading zeros too.
    if (++letters > 3) return false;
    col = col * 26 + (RefUpper(s[i]) - u'A' + 1);
    ++i;
  }
  if (letters == 0 || col - 1 > cxSSMaxCol) return false;
  if (i < s.size() && s[i] == u'$') {
    r.RowAbsolute = true;
    ++i;
  }
  Integer row = 0;
  std::size_t digits = 0;
  while (i < s.size() && RefIsDigit(s[i])) {
    if (++digits > 6) return false;
    row = row * 10 + (s[i] - u'0');
    ++i;
  }
  if (digits == 0 || row < 1 || row - 1 > cxSSMaxRow) return false;
  // Refuses the cell-like start of a longer word: "A1B", "A1.5" or a call such as "AB10(" is not a
  // cell.
  if (i < s.size() && (RefIsNameChar(s[i]) || s[i] == u'(')) return false;
  r.Col = col - 1;
  r.Row = row - 1;
  ref = r;
  pos = i;
  return true;
}

bool cxSSParseCellRef(const WideString& s, TcxSSCellRef& ref) {
  std::size_t pos = 0;
  TcxSSCellRef r;
  if (!cxSSScanCellRef(s, pos, r) || pos != s.size()) return false;
  ref = r;
  return true;
}

bool cxSSScanPageQualifier(const WideString& s, std::size_t& pos, WideString& page) {
  std::size_t i = pos;
  WideString name;
  if (i < s.size() && s[i] == u'\'') {
    ++i;
    for (;;) {
      if (i >= s.size()) return false;
      if (s[i] == u'\'') {
        // A doubled quote stands for one quote in the name, so 'It''s'! yields It's; a single one
        // ends the name.
        if (i + 1 < s.size() && s[i + 1] == u'\'') {
          name += u'\'';
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      name += s[i++];
    }
    if (name.empty()) return false;
  } else {
    while (i < s.size() && (RefIsNameChar(s[i]) || s[i] > 0x7F)) name += s[i++];
    if (name.empty() || RefIsDigit(name[0])) return false;
  }
  if (i >= s.size() || s[i] != u'!') return false;
  page = name;
  pos = i + 1;
  return true;
}

WideString cxSSPageQualifier(const WideString& page) {
  bool plain = !page.empty() && !RefIsDigit(page[0]);
  for (WideChar c : page)
    if (!(RefIsLetter(c) || RefIsDigit(c) || c == u'_')) plain = false;
  TcxSSCellRef dummy;
  // A page named "A1" would read back as a cell and needs quotes; "ABC1" lies past the last column
  // and stays plain.
  if (plain && cxSSParseCellRef(page, dummy)) plain = false;
  if (plain) return page + u'!';
  WideString quoted = u"'";
  for (WideChar c : page) {
    if (c == u'\'') quoted += u'\'';
    quoted += c;
  }
  return quoted + u"'!";
}

bool cxSSParseReference(const WideString& s, TcxSSReferenceText& ref) {
  TcxSSReferenceText r;
  std::size_t pos = 0;
  WideString page;
  // Failure is no error here: in "A1" no "!" follows the name, so pos stays 0 and the cell scan
  // starts there.
  if (cxSSScanPageQualifier(s, pos, page)) {
    r.HasPage = true;
    r.Page = page;
  }
  if (!cxSSScanCellRef(s, pos, r.First)) return false;
  r.Last = r.First;
  if (pos < s.size() && s[pos] == cxSSRangeSeparator) {
    ++pos;
    // The second cell takes no page of its own, and the ends are not sorted: "D5:B2" gives First
    // D5 and Last B2.
    if (!cxSSScanCellRef(s, pos, r.Last)) return false;
    r.IsRange = true;
  }
  if (pos != s.size()) return false;
  ref = r;
  return true;
}
