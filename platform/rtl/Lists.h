// The class library's lists: TList of untyped pointers, the abstract string
// list TStrings (text, comma text, name=value pairs, streams and files) and its
// concrete, optionally sorted TStringList.
//
// Indexes are 0-based. Growth, sort order and the text forms follow the
// original library, because callers store and compare what these produce.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Persistent.h"

class TStream;

// Three-way comparison of two items: negative, 0 or positive.
using TListSortCompare = std::function<Integer(void* Item1, void* Item2)>;

class TList : public TObject {
  VX_CLASS(TList, TObject)

  TList() = default;
  ~TList() override = default;

  Integer Add(void* Item);
  void Insert(Integer Index, void* Item);
  void Delete(Integer Index);
  // Deletes the first occurrence of Item; answers its former index or -1.
  Integer Remove(void* Item);
  Integer IndexOf(void* Item) const;
  void Exchange(Integer Index1, Integer Index2);
  void Move(Integer CurIndex, Integer NewIndex);
  void Sort(const TListSortCompare& Compare);
  // Deletes every nil item.
  void Pack();
  void Clear();

  void* Get(Integer Index) const;
  void Put(Integer Index, void* Item);
  void* Items(Integer Index) const { return Get(Index); }
  void* operator[](Integer Index) const { return Get(Index); }
  void* First() const { return Get(0); }
  void* Last() const { return Get(FCount - 1); }

  Integer Count() const noexcept { return FCount; }
  // Growing fills with nil; shrinking deletes from the end.
  void SetCount(Integer NewCount);
  Integer Capacity() const noexcept { return static_cast<Integer>(FList.size()); }
  void SetCapacity(Integer NewCapacity);

private:
  void Grow();
  [[noreturn]] static void Error(const char* Message, Integer Data);

  std::vector<void*> FList;  // size() is the capacity
  Integer FCount = 0;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

// The abstract string list: a sequence of strings, each with an object
// pointer beside it. Storage belongs to the descendants.
class TStrings : public TPersistent {
  VX_CLASS(TStrings, TPersistent)

  TStrings() = default;

  virtual Integer Count() const = 0;
  virtual AnsiString Get(Integer Index) const = 0;
  virtual void Put(Integer Index, const AnsiString& S);
  virtual TObject* GetObject(Integer Index) const;
  virtual void PutObject(Integer Index, TObject* AObject);
  virtual void Insert(Integer Index, const AnsiString& S) = 0;
  virtual void InsertObject(Integer Index, const AnsiString& S, TObject* AObject);
  virtual void Delete(Integer Index) = 0;
  virtual void Clear() = 0;
  virtual Integer Add(const AnsiString& S);
  virtual Integer AddObject(const AnsiString& S, TObject* AObject);
  virtual void Exchange(Integer Index1, Integer Index2);
  virtual Integer IndexOf(const AnsiString& S) const;

  AnsiString Strings(Integer Index) const { return Get(Index); }
  AnsiString operator[](Integer Index) const { return Get(Index); }
  TObject* Objects(Integer Index) const { return GetObject(Index); }

  void AddStrings(const TStrings& Strings);
  void Assign(const TPersistent* Source) override;

  // Changes between BeginUpdate and the matching EndUpdate are announced once.
  void BeginUpdate();
  void EndUpdate();

  // Every line followed by CR LF. Setting splits at CR LF, CR and LF.
  AnsiString Text() const;
  void SetText(const AnsiString& Value);
  // The strings joined by Delimiter; a string holding a blank, a control
  // character, QuoteChar or Delimiter is quoted with QuoteChar (doubled
  // inside). Setting parses that form back; blanks also separate.
  AnsiString DelimitedText() const;
  void SetDelimitedText(const AnsiString& Value);
  // DelimitedText with ',' and '"', whatever Delimiter and QuoteChar are.
  AnsiString CommaText() const;
  void SetCommaText(const AnsiString& Value);
  AnsiChar Delimiter() const noexcept { return FDelimiter; }
  void SetDelimiter(AnsiChar Value) noexcept { FDelimiter = Value; }
  AnsiChar QuoteChar() const noexcept { return FQuoteChar; }
  void SetQuoteChar(AnsiChar Value) noexcept { FQuoteChar = Value; }

  // Name=value lines. Names are compared as CompareStrings does.
  AnsiChar NameValueSeparator() const noexcept { return FNameValueSeparator; }
  void SetNameValueSeparator(AnsiChar Value) noexcept { FNameValueSeparator = Value; }
  // The part before the first separator; empty for a line without one.
  AnsiString Names(Integer Index) const;
  Integer IndexOfName(const AnsiString& Name) const;
  AnsiString Values(const AnsiString& Name) const;
  // An empty Value deletes the line of Name.
  void SetValue(const AnsiString& Name, const AnsiString& Value);
  // The part after the first separator; empty for a line without one.
  AnsiString ValueFromIndex(Integer Index) const;
  void SetValueFromIndex(Integer Index, const AnsiString& Value);

  // The stream's remaining bytes as Text, and Text written to the stream.
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;
  // File names are UTF-8 bytes.
  void LoadFromFile(const AnsiString& FileName);
  void SaveToFile(const AnsiString& FileName) const;

  // How IndexOf and the names compare: AnsiCompareText here.
  virtual Integer CompareStrings(const AnsiString& S1, const AnsiString& S2) const;

protected:
  virtual void SetUpdateState(bool Updating);
  Integer UpdateCount() const noexcept { return FUpdateCount; }
  [[noreturn]] static void Error(const char* Message, Integer Data);

private:
  AnsiString DelimitedTextWith(AnsiChar Delimiter, AnsiChar Quote) const;
  void SetDelimitedTextWith(const AnsiString& Value, AnsiChar Delimiter, AnsiChar Quote);

  Integer FUpdateCount = 0;
  AnsiChar FDelimiter = ',';
  AnsiChar FQuoteChar = '"';
  AnsiChar FNameValueSeparator = '=';
};

class TStringList;
using TStringListSortCompare = std::function<Integer(TStringList* List, Integer Index1, Integer Index2)>;

class TStringList : public TStrings {
  VX_CLASS(TStringList, TStrings)

  TStringList() = default;

  Integer Count() const override { return static_cast<Integer>(FItems.size()); }
  AnsiString Get(Integer Index) const override;
  void Put(Integer Index, const AnsiString& S) override;
  TObject* GetObject(Integer Index) const override;
  void PutObject(Integer Index, TObject* AObject) override;
  void Insert(Integer Index, const AnsiString& S) override;
  void InsertObject(Integer Index, const AnsiString& S, TObject* AObject) override;
  void Delete(Integer Index) override;
  void Clear() override;
  Integer Add(const AnsiString& S) override;
  Integer AddObject(const AnsiString& S, TObject* AObject) override;
  void Exchange(Integer Index1, Integer Index2) override;
  Integer IndexOf(const AnsiString& S) const override;

  // Binary search for S (the list must be sorted). Answers whether S is there;
  // Index is its position, or where it would be inserted. Without dupAccept
  // the first of equal strings is found.
  bool Find(const AnsiString& S, Integer& Index) const;
  void Sort();
  void CustomSort(const TStringListSortCompare& Compare);

  bool Sorted() const noexcept { return FSorted; }
  void SetSorted(bool Value);
  TDuplicates Duplicates() const noexcept { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) noexcept { FDuplicates = Value; }
  bool CaseSensitive() const noexcept { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);

  // AnsiCompareStr when CaseSensitive, else AnsiCompareText.
  Integer CompareStrings(const AnsiString& S1, const AnsiString& S2) const override;

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

protected:
  void SetUpdateState(bool Updating) override;
  void Changed();
  void Changing();

private:
  struct TStringItem {
    AnsiString FString;
    TObject* FObject = nullptr;
  };

  void CheckIndex(Integer Index) const;
  void InsertItem(Integer Index, const AnsiString& S, TObject* AObject);
  void ExchangeItems(Integer Index1, Integer Index2);
  void QuickSort(Integer L, Integer R, const TStringListSortCompare& Compare);

  std::vector<TStringItem> FItems;
  bool FSorted = false;
  TDuplicates FDuplicates = dupIgnore;
  bool FCaseSensitive = false;
};
