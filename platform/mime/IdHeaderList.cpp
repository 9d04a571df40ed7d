/*
 * Finds, reads and replaces headers in a plain list of lines. HeaderName tells where a header
 * starts and HeaderLineCount how far it reaches; lookup, unfolding and removal build on these two,
 * so a header is handled together with its continuation lines.
 */
#include "platform/mime/IdHeaderList.h"

#include "platform/rtl/Unicode.h"

namespace {

AnsiString TrimLeftBlanks(const AnsiString& s) {
  std::size_t p = 0;
  while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
  return s.substr(p);
}

}  // namespace

bool IsHeaderContinuation(const AnsiString& Line) {
  return !Line.empty() && (Line[0] == ' ' || Line[0] == '\t');
}

AnsiString TIdHeaderList::HeaderName(Integer Index) const {
  const AnsiString line = Get(Index);
  if (IsHeaderContinuation(line)) return AnsiString();
  const auto colon = line.find(':');
  if (colon == AnsiString::npos) return AnsiString();
  // Blanks before the colon do not belong to the name: "Subject : x" gives "Subject".
  AnsiString name = line.substr(0, colon);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  return name;
}

Integer TIdHeaderList::HeaderLineCount(Integer Index) const {
  Integer n = 1;
  while (Index + n < Count() && IsHeaderContinuation(Get(Index + n))) ++n;
  return n;
}

AnsiString TIdHeaderList::HeaderValue(Integer Index) const {
  const AnsiString line = Get(Index);
  const auto colon = line.find(':');
  AnsiString value = colon == AnsiString::npos ? line : line.substr(colon + 1);
  const Integer lines = HeaderLineCount(Index);
  // A continuation line keeps its leading blank or tab, which then separates the joined pieces.
  for (Integer i = 1; i < lines; ++i) value += Get(Index + i);
  return TrimLeftBlanks(value);
}

Integer TIdHeaderList::IndexOfHeader(const AnsiString& Name) const {
  for (Integer i = 0; i < Count(); ++i) {
    if (SameText(HeaderName(i), Name)) return i;
  }
  return -1;
}

AnsiString TIdHeaderList::Values(const AnsiString& Name) const {
  const Integer i = IndexOfHeader(Name);
  return i < 0 ? AnsiString() : HeaderValue(i);
}

void TIdHeaderList::SetValues(const AnsiString& Name, const AnsiString& Value) {
  // Taken before the removal; only lines from here on are deleted, so the position stays usable
  // and is at most Count().
  const Integer first = IndexOfHeader(Name);
  RemoveHeader(Name);
  if (Value.empty()) return;
  const AnsiString line = Name + ": " + Value;
  if (first < 0 || first > Count()) {
    Add(line);
  } else {
    Insert(first, line);
  }
}

void TIdHeaderList::AddValue(const AnsiString& Name, const AnsiString& Value) {
  Add(Name + ": " + Value);
}

void TIdHeaderList::RemoveHeader(const AnsiString& Name) {
  BeginUpdate();
  Integer i = 0;
  while (i < Count()) {
    if (SameText(HeaderName(i), Name)) {
      const Integer lines = HeaderLineCount(i);
      // The following lines move up after each Delete, so i stays where it is.
      for (Integer k = 0; k < lines; ++k) Delete(i);
    } else {
      ++i;
    }
  }
  EndUpdate();
}
