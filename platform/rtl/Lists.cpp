/*
 * Implements a growable array of untyped pointers and a string list with an attached object per
 * string. TStrings builds its text, delimited, name/value and stream operations on a few
 * primitives such as Get, Insert and Delete, and TStringList supplies these over FItems. Bulk
 * changes run between BeginUpdate and EndUpdate, which nest through FUpdateCount, so TStringList
 * reports one change for the whole batch. While FSorted is set, FItems must stay in CompareStrings
 * order, because Find searches it by halving.
 */
#include "platform/rtl/Lists.h"

#include <utility>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Unicode.h"

namespace {

// 134217727 items; the limit also keeps a capacity plus its growth step well inside the Integer
// range.
constexpr Integer MaxListSize = 0x7FFFFFFF / 16;

const char* const SListIndexError = "List index out of bounds (%d)";
const char* const SListCapacityError = "List capacity out of bounds (%d)";
const char* const SListCountError = "List count out of bounds (%d)";
const char* const SSortedListError = "Operation not allowed on sorted list";
const char* const SDuplicateString = "String list does not allow duplicates";

// The messages above take at most one number.
AnsiString FormatMessage(const char* Message, Integer Data) {
  // Only the first "%d" is replaced; a message without one ignores Data, which is why such callers
  // pass 0.
  AnsiString text(Message);
  const auto at = text.find("%d");
  if (at != AnsiString::npos) text.replace(at, 2, std::to_string(Data));
  return text;
}

// The growth step of both lists: 4 items, then 16, then a quarter.
Integer GrowDelta(Integer Capacity) {
  // Starting from 0 the capacities run 4, 8, 12, 28, 44, 60, 76, 95: the step from 76 is 76 / 4 =
  // 19.
  if (Capacity > 64) return Capacity / 4;
  if (Capacity > 8) return 16;
  return 4;
}

}  // namespace

// ---------------------------------------------------------------- TList

void TList::Error(const char* Message, Integer Data) { throw EListError(FormatMessage(Message, Data)); }

// At the size limit SetCapacity raises EListError, and the list keeps its items.
void TList::Grow() { SetCapacity(Capacity() + GrowDelta(Capacity())); }

// FList is sized to the capacity, and only its first FCount slots hold items. Adding therefore
// writes into an existing slot and grows only when none is left.
Integer TList::Add(void* Item) {
  const Integer result = FCount;
  if (result == Capacity()) Grow();
  FList[result] = Item;
  ++FCount;
  return result;
}

// Index may equal FCount, which appends.
void TList::Insert(Integer Index, void* Item) {
  if (Index < 0 || Index > FCount) Error(SListIndexError, Index);
  if (FCount == Capacity()) Grow();
  // Runs from the end downwards so that each pointer is copied before its slot is overwritten.
  for (Integer i = FCount; i > Index; --i) FList[i] = FList[i - 1];
  FList[Index] = Item;
  ++FCount;
}

// Closes the gap but keeps the capacity, and does not free what the pointer refers to.
void TList::Delete(Integer Index) {
  if (Index < 0 || Index >= FCount) Error(SListIndexError, Index);
  // Lowered first, so that FList[i + 1] in the loop reaches at most the old last item.
  --FCount;
  for (Integer i = Index; i < FCount; ++i) FList[i] = FList[i + 1];
}

// Removes the first match only and returns the index it had, or -1 when the item is absent.
Integer TList::Remove(void* Item) {
  const Integer result = IndexOf(Item);
  if (result >= 0) Delete(result);
  return result;
}

Integer TList::IndexOf(void* Item) const {
  for (Integer i = 0; i < FCount; ++i)
    if (FList[i] == Item) return i;
  return -1;
}

void TList::Exchange(Integer Index1, Integer Index2) {
  if (Index1 < 0 || Index1 >= FCount) Error(SListIndexError, Index1);
  if (Index2 < 0 || Index2 >= FCount) Error(SListIndexError, Index2);
  std::swap(FList[Index1], FList[Index2]);
}

// NewIndex is the position after the removal: moving 0 to 2 in A, B, C gives B, C, A. Equal
// indexes return before any range check.
void TList::Move(Integer CurIndex, Integer NewIndex) {
  if (CurIndex == NewIndex) return;
  // Both indexes are checked before Delete (CurIndex by Get), so a bad one raises with the list
  // unchanged.
  if (NewIndex < 0 || NewIndex >= FCount) Error(SListIndexError, NewIndex);
  void* item = Get(CurIndex);
  Delete(CurIndex);
  Insert(NewIndex, item);
}

void TList::Sort(const TListSortCompare& Compare) {
  if (FCount <= 1) return;
  // The original's partition exchange around the middle item's value, so that
  // equal items end in the same order as there. The bounds checks only matter
  // for a comparison that contradicts itself.
  std::vector<void*>& list = FList;
  auto quickSort = [&](auto& self, Integer L, Integer R) -> void {
    Integer i;
    do {
      i = L;
      Integer j = R;
      // The pivot is kept by value, since the exchanges below may move it to another slot.
      void* const p = list[(L + R) >> 1];
      do {
        while (i < R && Compare(list[i], p) < 0) ++i;
        while (j > L && Compare(list[j], p) > 0) --j;
        // Equal positions are exchanged with themselves on purpose: both indexes must still step
        // past each other to end the loop.
        if (i <= j) {
          std::swap(list[i], list[j]);
          ++i;
          --j;
        }
      } while (i <= j);
      // Recurses into the left part only; the outer loop then continues with the right part from
      // i.
      if (L < j) self(self, L, j);
      L = i;
    } while (i < R);
  };
  quickSort(quickSort, 0, FCount - 1);
}

void TList::Pack() {
  // Goes backwards, because Delete shifts only later items, which have been examined already.
  for (Integer i = FCount - 1; i >= 0; --i)
    if (FList[i] == nullptr) Delete(i);
}

void TList::Clear() {
  // The count has to drop first: SetCapacity refuses a capacity below FCount.
  SetCount(0);
  SetCapacity(0);
}

void* TList::Get(Integer Index) const {
  if (Index < 0 || Index >= FCount) Error(SListIndexError, Index);
  return FList[Index];
}

void TList::Put(Integer Index, void* Item) {
  if (Index < 0 || Index >= FCount) Error(SListIndexError, Index);
  FList[Index] = Item;
}

void TList::SetCount(Integer NewCount) {
  if (NewCount < 0 || NewCount > MaxListSize) Error(SListCountError, NewCount);
  if (NewCount > Capacity()) SetCapacity(NewCount);
  // Slots beyond FCount can still hold pointers left by Delete or a smaller count, so they are
  // cleared before they become items again.
  for (Integer i = FCount; i < NewCount; ++i) FList[i] = nullptr;
  FCount = NewCount;
}

void TList::SetCapacity(Integer NewCapacity) {
  // FCount is not negative, so the first test rejects negative capacities too.
  if (NewCapacity < FCount || NewCapacity > MaxListSize) Error(SListCapacityError, NewCapacity);
  if (NewCapacity == Capacity()) return;
  FList.resize(static_cast<std::size_t>(NewCapacity));
  FList.shrink_to_fit();
}

// ---------------------------------------------------------------- TStrings

void TStrings::Error(const char* Message, Integer Data) {
  throw EStringListError(FormatMessage(Message, Data));
}

void TStrings::Put(Integer Index, const AnsiString& S) {
  // Fetched before Delete, which drops the object together with the string.
  TObject* const object = GetObject(Index);
  Delete(Index);
  InsertObject(Index, S, object);
}

// The base class stores no objects: reading gives null, and PutObject ignores what it is given.
TObject* TStrings::GetObject(Integer) const { return nullptr; }

void TStrings::PutObject(Integer, TObject*) {}

void TStrings::InsertObject(Integer Index, const AnsiString& S, TObject* AObject) {
  Insert(Index, S);
  PutObject(Index, AObject);
}

Integer TStrings::Add(const AnsiString& S) {
  const Integer result = Count();
  Insert(result, S);
  return result;
}

Integer TStrings::AddObject(const AnsiString& S, TObject* AObject) {
  const Integer result = Add(S);
  // Uses the index that Add returned, because the string need not have landed at the end.
  PutObject(result, AObject);
  return result;
}

void TStrings::Exchange(Integer Index1, Integer Index2) {
  BeginUpdate();
  try {
    // Object and text of the first item are saved, since the next two calls overwrite them.
    TObject* const object = GetObject(Index1);
    const AnsiString text = Get(Index1);
    Put(Index1, Get(Index2));
    PutObject(Index1, GetObject(Index2));
    Put(Index2, text);
    PutObject(Index2, object);
  } catch (...) {
    // The count must be restored before the exception leaves, or change notifications would stay
    // suppressed from then on.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

Integer TStrings::IndexOf(const AnsiString& S) const {
  const Integer count = Count();
  for (Integer i = 0; i < count; ++i)
    if (CompareStrings(Get(i), S) == 0) return i;
  return -1;
}

void TStrings::AddStrings(const TStrings& Strings) {
  BeginUpdate();
  try {
    // Read once before adding, so that adding a list to itself ends after the items it had at the
    // start.
    const Integer count = Strings.Count();
    for (Integer i = 0; i < count; ++i) AddObject(Strings.Get(i), Strings.GetObject(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TStrings*>(Source);
  if (source == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // Clear would otherwise empty the source before it is copied.
  if (source == this) return;
  BeginUpdate();
  try {
    Clear();
    FDelimiter = source->FDelimiter;
    FQuoteChar = source->FQuoteChar;
    FNameValueSeparator = source->FNameValueSeparator;
    // Strings and objects go through AddObject, so a sorted target places them by its own order
    // and duplicate rule. Sorting and case settings are not copied here.
    AddStrings(*source);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::BeginUpdate() {
  // Called while the count is still 0, because TStringList::Changing stays silent at any other
  // value. EndUpdate lowers the count first for the same reason.
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  --FUpdateCount;
  if (FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

AnsiString TStrings::Text() const {
  AnsiString result;
  const Integer count = Count();
  for (Integer i = 0; i < count; ++i) {
    result += Get(i);
    // The last item gets a line break too: "a" and "b" give "a\r\nb\r\n", and an empty list gives
    // an empty text.
    result += "\r\n";
  }
  return result;
}

// Splits at CR, LF or the pair CR LF. A final line break adds no empty item, so "a\n\nb\n" gives
// "a", "" and "b".
void TStrings::SetText(const AnsiString& Value) {
  BeginUpdate();
  try {
    Clear();
    std::size_t p = 0;
    const std::size_t n = Value.size();
    while (p < n) {
      const std::size_t start = p;
      while (p < n && Value[p] != '\r' && Value[p] != '\n') ++p;
      Add(Value.substr(start, p - start));
      // CR is tested before LF so that the pair counts as one break.
      if (p < n && Value[p] == '\r') ++p;
      if (p < n && Value[p] == '\n') ++p;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

namespace {

// The cast keeps bytes from 0x80 up from comparing as negative, and thus blank, where char is
// signed.
bool IsBlank(AnsiChar c) { return static_cast<unsigned char>(c) <= ' '; }

// Reads a quoted string starting at Value[p] (the opening quote): doubled
// quotes stand for one, the next single quote closes it. An unterminated
// string runs to the end of the text, all its characters kept.
AnsiString ExtractQuoted(const AnsiString& Value, std::size_t& p, AnsiChar Quote) {
  AnsiString result;
  ++p;
  while (p < Value.size()) {
    if (Value[p] == Quote) {
      // A doubled quote is looked for before a closing one: "a""b" yields a"b, and p ends just
      // after the last quote.
      if (p + 1 < Value.size() && Value[p + 1] == Quote) {
        result += Quote;
        p += 2;
        continue;
      }
      ++p;
      return result;
    }
    result += Value[p++];
  }
  return result;
}

}  // namespace

AnsiString TStrings::DelimitedText() const { return DelimitedTextWith(FDelimiter, FQuoteChar); }

void TStrings::SetDelimitedText(const AnsiString& Value) { SetDelimitedTextWith(Value, FDelimiter, FQuoteChar); }

// Comma and double quote are fixed here, whatever FDelimiter and FQuoteChar hold.
AnsiString TStrings::CommaText() const { return DelimitedTextWith(',', '"'); }

void TStrings::SetCommaText(const AnsiString& Value) { SetDelimitedTextWith(Value, ',', '"'); }

AnsiString TStrings::DelimitedTextWith(AnsiChar Delimiter, AnsiChar Quote) const {
  const Integer count = Count();
  // A single empty item is written as two quotes, since an empty result would read back as no
  // items.
  if (count == 1 && Get(0).empty()) return AnsiString(2, Quote);
  AnsiString result;
  for (Integer i = 0; i < count; ++i) {
    const AnsiString s = Get(i);
    bool quote = false;
    // An item is quoted only if it would otherwise be split or misread: a b becomes "a b", while
    // ab stays bare.
    for (AnsiChar c : s)
      if (IsBlank(c) || c == Quote || c == Delimiter) {
        quote = true;
        break;
      }
    if (i > 0) result += Delimiter;
    if (!quote) {
      result += s;
      continue;
    }
    result += Quote;
    for (AnsiChar c : s) {
      if (c == Quote) result += Quote;
      result += c;
    }
    result += Quote;
  }
  return result;
}

// Replaces the items with the parts of Value. Blanks separate as well, so a, b c gives three
// items; quoting keeps them inside one.
void TStrings::SetDelimitedTextWith(const AnsiString& Value, AnsiChar Delimiter, AnsiChar Quote) {
  BeginUpdate();
  try {
    Clear();
    const std::size_t n = Value.size();
    // Blanks and control characters (a zero byte too) separate like the delimiter.
    auto skipBlanks = [&](std::size_t& p) {
      while (p < n && IsBlank(Value[p])) ++p;
    };
    std::size_t p = 0;
    skipBlanks(p);
    while (p < n) {
      if (Value[p] == Quote) {
        Add(ExtractQuoted(Value, p, Quote));
      } else {
        // At a delimiter the part is empty and p does not move; the step over the delimiter below
        // keeps the loop advancing.
        const std::size_t start = p;
        while (p < n && !IsBlank(Value[p]) && Value[p] != Delimiter) ++p;
        Add(Value.substr(start, p - start));
      }
      skipBlanks(p);
      if (p < n && Value[p] == Delimiter) {
        // A delimiter as the last character stands before one more empty item: "a," gives "a" and
        // "".
        if (p + 1 == n) Add(AnsiString());
        ++p;
        skipBlanks(p);
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Only the first separator splits the line: with '=', a=b=c has the name a and the value b=c. A
// line without a separator has an empty name.
AnsiString TStrings::Names(Integer Index) const {
  const AnsiString s = Get(Index);
  const auto at = s.find(FNameValueSeparator);
  return at == AnsiString::npos ? AnsiString() : s.substr(0, at);
}

Integer TStrings::IndexOfName(const AnsiString& Name) const {
  const Integer count = Count();
  for (Integer i = 0; i < count; ++i) {
    const AnsiString s = Get(i);
    const auto at = s.find(FNameValueSeparator);
    // Lines without a separator are passed over, even when Name is empty.
    if (at != AnsiString::npos && CompareStrings(s.substr(0, at), Name) == 0) return i;
  }
  return -1;
}

// A missing name and an empty value both give an empty string; IndexOfName tells them apart.
AnsiString TStrings::Values(const AnsiString& Name) const {
  const Integer i = IndexOfName(Name);
  return i >= 0 ? ValueFromIndex(i) : AnsiString();
}

void TStrings::SetValue(const AnsiString& Name, const AnsiString& Value) {
  Integer i = IndexOfName(Name);
  // Setting an empty value deletes the line, if there is one, rather than storing a name alone.
  if (Value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  if (i < 0) i = Add(AnsiString());
  Put(i, Name + FNameValueSeparator + Value);
}

AnsiString TStrings::ValueFromIndex(Integer Index) const {
  if (Index < 0) return AnsiString();
  const AnsiString s = Get(Index);
  const auto at = s.find(FNameValueSeparator);
  return at == AnsiString::npos ? AnsiString() : s.substr(at + 1);
}

void TStrings::SetValueFromIndex(Integer Index, const AnsiString& Value) {
  if (Value.empty()) {
    if (Index >= 0) Delete(Index);
    return;
  }
  // A negative index appends a line with an empty name, such as =x for the value x.
  if (Index < 0) Index = Add(AnsiString());
  Put(Index, Names(Index) + FNameValueSeparator + Value);
}

void TStrings::LoadFromStream(TStream& Stream) {
  // Only the part from the current position to the end is loaded; with nothing left the list
  // becomes empty.
  const Int64 remaining = Stream.Size() - Stream.Position();
  AnsiString text;
  if (remaining > 0) {
    text.resize(static_cast<std::size_t>(remaining));
    Stream.ReadBuffer(text.data(), remaining);
  }
  SetText(text);
}

void TStrings::SaveToStream(TStream& Stream) const {
  const AnsiString text = Text();
  Stream.WriteBuffer(text.data(), static_cast<Int64>(text.size()));
}

void TStrings::LoadFromFile(const AnsiString& FileName) {
  TMemoryStream stream;
  stream.LoadFromFile(FileName);
  LoadFromStream(stream);
}

void TStrings::SaveToFile(const AnsiString& FileName) const {
  // The whole text is assembled in memory before the file name is used.
  TMemoryStream stream;
  SaveToStream(stream);
  stream.SaveToFile(FileName);
}

// Decides equality for IndexOf and IndexOfName; TStringList's version follows FCaseSensitive.
Integer TStrings::CompareStrings(const AnsiString& S1, const AnsiString& S2) const {
  return AnsiCompareText(S1, S2);
}

// ---------------------------------------------------------------- TStringList

void TStringList::Changed() {
  // Silent during an update; the outermost EndUpdate comes back here through SetUpdateState with
  // the count at 0.
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool Updating) {
  if (Updating)
    Changing();
  else
    Changed();
}

void TStringList::CheckIndex(Integer Index) const {
  if (Index < 0 || Index >= Count()) Error(SListIndexError, Index);
}

AnsiString TStringList::Get(Integer Index) const {
  CheckIndex(Index);
  return FItems[Index].FString;
}

void TStringList::Put(Integer Index, const AnsiString& S) {
  // A replaced string could break the order that Find needs. PutObject has no such check, as
  // objects play no part in the order.
  if (FSorted) Error(SSortedListError, 0);
  CheckIndex(Index);
  Changing();
  FItems[Index].FString = S;
  Changed();
}

TObject* TStringList::GetObject(Integer Index) const {
  CheckIndex(Index);
  return FItems[Index].FObject;
}

void TStringList::PutObject(Integer Index, TObject* AObject) {
  CheckIndex(Index);
  Changing();
  FItems[Index].FObject = AObject;
  Changed();
}

void TStringList::Insert(Integer Index, const AnsiString& S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(Integer Index, const AnsiString& S, TObject* AObject) {
  if (FSorted) Error(SSortedListError, 0);
  if (Index < 0 || Index > Count()) Error(SListIndexError, Index);
  InsertItem(Index, S, AObject);
}

// Checks neither index nor order. AddObject calls it directly, because InsertObject refuses sorted
// lists.
void TStringList::InsertItem(Integer Index, const AnsiString& S, TObject* AObject) {
  Changing();
  FItems.insert(FItems.begin() + Index, TStringItem{S, AObject});
  Changed();
}

void TStringList::Delete(Integer Index) {
  CheckIndex(Index);
  Changing();
  FItems.erase(FItems.begin() + Index);
  Changed();
}

void TStringList::Clear() {
  // An already empty list raises no change events.
  if (FItems.empty()) return;
  Changing();
  FItems.clear();
  FItems.shrink_to_fit();
  Changed();
}

Integer TStringList::Add(const AnsiString& S) { return AddObject(S, nullptr); }

Integer TStringList::AddObject(const AnsiString& S, TObject* AObject) {
  Integer result = Count();
  // Find sets result even when it fails, to the place where S belongs. An unsorted list skips the
  // search, appends and ignores FDuplicates.
  if (FSorted && Find(S, result)) {
    // The existing item keeps its own object; AObject is not stored.
    if (FDuplicates == dupIgnore) return result;
    if (FDuplicates == dupError) Error(SDuplicateString, 0);
  }
  InsertItem(result, S, AObject);
  return result;
}

void TStringList::Exchange(Integer Index1, Integer Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  ExchangeItems(Index1, Index2);
  Changed();
}

// Raises no events, so that sorting does not report every single exchange.
void TStringList::ExchangeItems(Integer Index1, Integer Index2) { std::swap(FItems[Index1], FItems[Index2]); }

Integer TStringList::IndexOf(const AnsiString& S) const {
  if (!FSorted) return TStrings::IndexOf(S);
  Integer result;
  return Find(S, result) ? result : -1;
}

// Halving search that requires FItems to be in CompareStrings order. Index receives the match or
// the insertion point: looking for "c" in "b", "d" gives 1.
bool TStringList::Find(const AnsiString& S, Integer& Index) const {
  bool result = false;
  Integer l = 0;
  Integer h = Count() - 1;
  while (l <= h) {
    const Integer i = (l + h) >> 1;
    const Integer c = CompareStrings(FItems[i].FString, S);
    if (c < 0) {
      l = i + 1;
    } else {
      h = i - 1;
      if (c == 0) {
        result = true;
        // Without accepted duplicates one match is enough, and l = i ends the loop. Otherwise the
        // search goes on to the left and stops at the first of the equal strings.
        if (FDuplicates != dupAccept) l = i;
      }
    }
  }
  Index = l;
  return result;
}

void TStringList::QuickSort(Integer L, Integer R, const TStringListSortCompare& Compare) {
  // The original's partition exchange, following the pivot's index through
  // the exchanges, so that equal strings end in the same order as there.
  Integer i;
  do {
    i = L;
    Integer j = R;
    // An index rather than a value, because Compare takes positions in the list.
    Integer p = (L + R) >> 1;
    do {
      while (i < R && Compare(this, i, p) < 0) ++i;
      while (j > L && Compare(this, j, p) > 0) --j;
      if (i <= j) {
        ExchangeItems(i, j);
        // If the pivot was at 2 and items 1 and 2 change places, p becomes 1.
        if (p == i)
          p = j;
        else if (p == j)
          p = i;
        ++i;
        --j;
      }
    } while (i <= j);
    if (L < j) QuickSort(L, j, Compare);
    L = i;
  } while (i < R);
}

void TStringList::Sort() {
  CustomSort([](TStringList* list, Integer index1, Integer index2) {
    return list->CompareStrings(list->FItems[index1].FString, list->FItems[index2].FString);
  });
}

void TStringList::CustomSort(const TStringListSortCompare& Compare) {
  // A sorted list is left alone, since another order would mislead Find.
  if (FSorted || Count() <= 1) return;
  Changing();
  QuickSort(0, Count() - 1, Compare);
  Changed();
}

void TStringList::SetSorted(bool Value) {
  if (FSorted == Value) return;
  // Must come before the flag is set, as CustomSort does nothing on a sorted list. Switching the
  // flag off keeps the present order.
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (Value == FCaseSensitive) return;
  FCaseSensitive = Value;
  // A sorted list is put in the new order, or Find would miss.
  if (FSorted) {
    // Cleared for the moment so that CustomSort does not return early.
    FSorted = false;
    Sort();
    FSorted = true;
  }
}

Integer TStringList::CompareStrings(const AnsiString& S1, const AnsiString& S2) const {
  return FCaseSensitive ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}
