// Lists of wide strings, as the controls keep their items and lines.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Persistent.h"

class TWideStrings : public TPersistent {
  VX_CLASS(TWideStrings, TPersistent)

  virtual Integer Count() const = 0;
  virtual WideString Get(Integer Index) const = 0;
  virtual void Put(Integer Index, const WideString& S) = 0;
  virtual void Insert(Integer Index, const WideString& S) = 0;
  virtual void Delete(Integer Index) = 0;
  virtual void Clear() = 0;
  virtual void* GetObject(Integer Index) const { (void)Index; return nullptr; }
  virtual void PutObject(Integer Index, void* Object) { (void)Index; (void)Object; }

  WideString Strings(Integer Index) const { return Get(Index); }
  WideString operator[](Integer Index) const { return Get(Index); }
  void* Objects(Integer Index) const { return GetObject(Index); }
  Integer Add(const WideString& S);
  Integer AddObject(const WideString& S, void* Object);
  virtual Integer IndexOf(const WideString& S) const;
  void AddStrings(const TWideStrings& Other);
  void Assign(const TPersistent* Source) override;
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  bool Updating() const noexcept { return FUpdateCount > 0; }
  // Every line followed by CR LF; setting splits at CR LF, CR and LF.
  WideString Text() const;
  void SetText(const WideString& Value);
  // The lines of a text file: UTF-16 little- or big-endian after its
  // byte-order mark, UTF-8 after its mark, anything else in the system code
  // page (windows-1252 here). File names are UTF-8 bytes; raises as
  // TMemoryStream::LoadFromFile does when the file cannot be read.
  void LoadFromFile(const AnsiString& FileName);
  // Lines joined by commas, quoted where needed.
  WideString CommaText() const;

protected:
  virtual void EndUpdateDone() {}
  Integer FUpdateCount = 0;
};

// A wide string list that owns its strings; OnChange after every change
// (once at the end of an update).
class TWideStringList : public TWideStrings {
  VX_CLASS(TWideStringList, TWideStrings)

  Integer Count() const override { return static_cast<Integer>(FItems.size()); }
  WideString Get(Integer Index) const override;
  void Put(Integer Index, const WideString& S) override;
  void Insert(Integer Index, const WideString& S) override;
  void Delete(Integer Index) override;
  void Clear() override;
  void* GetObject(Integer Index) const override;
  void PutObject(Integer Index, void* Object) override;
  Integer IndexOf(const WideString& S) const override;

  bool Sorted() const noexcept { return FSorted; }
  void SetSorted(bool Value);
  void Sort();
  // A number kept with each string through inserts, deletes and sorts (for
  // the owner's per-item state; 0 for a new string).
  Integer Flags(Integer Index) const;
  void SetFlags(Integer Index, Integer Value);

  TNotifyEvent OnChange;

protected:
  void EndUpdateDone() override { Changed(); }
  void Changed();

private:
  void Check(Integer Index, bool AllowEnd) const;
  struct Item {
    WideString S;
    void* Object = nullptr;
    Integer Flags = 0;
  };
  std::vector<Item> FItems;
  bool FSorted = false;
};
