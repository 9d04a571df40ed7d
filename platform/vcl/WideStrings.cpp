/*
 * Implements an abstract list of wide strings and a concrete one that holds its items in a vector.
 * The base class builds adding, assigning, text conversion and file loading from a few virtual
 * primitives such as Count, Get and Insert, so a control can supply its own storage. Bulk
 * operations run between BeginUpdate and EndUpdate, which share a counter; the concrete list
 * reports a change at once when the counter is zero and otherwise when the outermost update ends.
 */
#include "platform/vcl/WideStrings.h"

#include <algorithm>

#include "platform/rtl/CodePages.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

Integer TWideStrings::Add(const WideString& S) {
  const Integer i = Count();
  Insert(i, S);
  return std::min(i, Count() - 1);
}

Integer TWideStrings::AddObject(const WideString& S, void* Object) {
  Add(S);
  const Integer i = IndexOf(S);
  if (i >= 0) PutObject(i, Object);
  return i;
}

Integer TWideStrings::IndexOf(const WideString& S) const {
  for (Integer i = 0; i < Count(); ++i)
    if (WideCompareText(Get(i), S) == 0) return i;
  return -1;
}

void TWideStrings::AddStrings(const TWideStrings& Other) {
  BeginUpdate();
  for (Integer i = 0; i < Other.Count(); ++i) AddObject(Other.Get(i), Other.GetObject(i));
  EndUpdate();
}

void TWideStrings::Assign(const TPersistent* Source) {
  // A source that is not a wide string list is left to the base class.
  if (auto* s = dynamic_cast<const TWideStrings*>(Source)) {
    BeginUpdate();
    Clear();
    AddStrings(*s);
    EndUpdate();
    return;
  }
  TPersistent::Assign(Source);
}

void TWideStrings::EndUpdate() {
  // Updates nest: Assign counts to 1 and its AddStrings to 2, and the step back to 0 alone
  // reports. A surplus EndUpdate does nothing.
  if (FUpdateCount > 0 && --FUpdateCount == 0) EndUpdateDone();
}

WideString TWideStrings::Text() const {
  WideString out;
  for (Integer i = 0; i < Count(); ++i) {
    out += Get(i);
    out += u"\r\n";
  }
  return out;
}

void TWideStrings::SetText(const WideString& Value) {
  BeginUpdate();
  Clear();
  std::size_t start = 0;
  while (start < Value.size()) {
    std::size_t end = start;
    while (end < Value.size() && Value[end] != u'\r' && Value[end] != u'\n') ++end;
    Add(Value.substr(start, end - start));
    // CR is tested before LF, so CR LF ends one line while LF CR ends two. A final line end adds
    // no empty line: "a\r\n" gives one item, "a\r\n\r\n" gives two.
    if (end < Value.size() && Value[end] == u'\r') ++end;
    if (end < Value.size() && Value[end] == u'\n') ++end;
    start = end;
  }
  EndUpdate();
}

void TWideStrings::LoadFromFile(const AnsiString& FileName) {
  TMemoryStream stream;
  stream.LoadFromFile(FileName);
  const auto* bytes = static_cast<const unsigned char*>(stream.Memory());
  const auto size = static_cast<std::size_t>(stream.GetSize());
  auto utf16 = [bytes, size](bool BigEndian) {
    WideString text;
    text.reserve(size / 2);
    // Starts behind the two mark bytes; an odd last byte is dropped.
    for (std::size_t i = 2; i + 1 < size; i += 2)
      text += static_cast<char16_t>(BigEndian ? bytes[i] << 8 | bytes[i + 1] : bytes[i + 1] << 8 | bytes[i]);
    return text;
  };
  WideString text;
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) text = utf16(false);
  else if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) text = utf16(true);
  else if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
    text = UTF8Decode(AnsiString(reinterpret_cast<const char*>(bytes) + 3, size - 3));
  else
    text = SystemAnsiToWide(AnsiString(reinterpret_cast<const char*>(bytes), size));
  SetText(text);
}

WideString TWideStrings::CommaText() const {
  WideString out;
  for (Integer i = 0; i < Count(); ++i) {
    if (i > 0) out += u',';
    const WideString s = Get(i);
    // An empty string is quoted as well, since otherwise it would leave no trace in a list of one.
    const bool quote = s.empty() || s.find_first_of(u" ,\"") != WideString::npos;
    if (!quote) {
      out += s;
      continue;
    }
    out += u'"';
    for (char16_t c : s) {
      // A quote inside is doubled: a"b is written as "a""b".
      if (c == u'"') out += u'"';
      out += c;
    }
    out += u'"';
  }
  return out;
}

void TWideStringList::Check(Integer Index, bool AllowEnd) const {
  // Index == Count() is a valid place to insert but not to read, hence AllowEnd.
  if (Index < 0 || Index > Count() || (!AllowEnd && Index == Count()))
    throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
}

WideString TWideStringList::Get(Integer Index) const {
  Check(Index, false);
  return FItems[static_cast<std::size_t>(Index)].S;
}

void TWideStringList::Put(Integer Index, const WideString& S) {
  Check(Index, false);
  FItems[static_cast<std::size_t>(Index)].S = S;
  Changed();
}

void TWideStringList::Insert(Integer Index, const WideString& S) {
  // A sorted list ignores Index. upper_bound puts the new string behind its equals, and it needs
  // the same comparison that Sort uses.
  if (FSorted) {
    auto it = std::upper_bound(FItems.begin(), FItems.end(), S, [](const WideString& a, const Item& b) {
      return WideCompareText(a, b.S) < 0;
    });
    FItems.insert(it, Item{S, nullptr, 0});
  } else {
    Check(Index, true);
    FItems.insert(FItems.begin() + Index, Item{S, nullptr, 0});
  }
  Changed();
}

void TWideStringList::Delete(Integer Index) {
  Check(Index, false);
  FItems.erase(FItems.begin() + Index);
  Changed();
}

void TWideStringList::Clear() {
  // Clearing an empty list reports no change.
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

void* TWideStringList::GetObject(Integer Index) const {
  Check(Index, false);
  return FItems[static_cast<std::size_t>(Index)].Object;
}

void TWideStringList::PutObject(Integer Index, void* Object) {
  Check(Index, false);
  FItems[static_cast<std::size_t>(Index)].Object = Object;
}

Integer TWideStringList::IndexOf(const WideString& S) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (WideCompareText(FItems[i].S, S) == 0) return static_cast<Integer>(i);
  return -1;
}

void TWideStringList::SetSorted(bool Value) {
  if (FSorted == Value) return;
  FSorted = Value;
  if (Value) Sort();
}

void TWideStringList::Sort() {
  // Whole items move, so objects and flags stay with their strings; equal strings keep their
  // order.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const Item& a, const Item& b) { return WideCompareText(a.S, b.S) < 0; });
  Changed();
}

void TWideStringList::Changed() {
  if (FUpdateCount == 0 && OnChange) OnChange(this);
}

Integer TWideStringList::Flags(Integer Index) const {
  Check(Index, false);
  return FItems[static_cast<std::size_t>(Index)].Flags;
}

void TWideStringList::SetFlags(Integer Index, Integer Value) {
  Check(Index, false);
  FItems[static_cast<std::size_t>(Index)].Flags = Value;
}
