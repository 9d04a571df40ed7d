// Field and index definitions: what a dataset's descendant reports about its
// columns and indexes (or what a caller sets before creating a table).
//
// Changes made by a caller tell the dataset through DefChanged; changes made
// while the dataset fills a list itself (Update, the dataset's field
// definition build) do not.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/rtl/Persistent.h"

// What the field and index definition lists share: the dataset they
// describe, whether they are up to date, and telling the dataset about a
// caller's change.
class TDefCollection : public TPersistent {
  VX_CLASS(TDefCollection, TPersistent)

  explicit TDefCollection(TDataSet* DataSet) : FDataSet(DataSet) {}

  TDataSet* DataSet() const noexcept { return FDataSet; }
  bool Updated() const noexcept { return FUpdated; }
  void SetUpdated(bool Value) { FUpdated = Value; }
  // Goes up with every change of the list or of one of its definitions, the
  // dataset's own included: a dataset that keeps what it built from the
  // list knows by it whether anyone touched the list since.
  Cardinal ChangeCount() const noexcept { return FChangeCount; }

  // While held, changes are the dataset's own and do not reach DefChanged.
  class TInternalUpdate {
  public:
    explicit TInternalUpdate(TDefCollection& Defs) : FDefs(Defs) { ++FDefs.FInternalUpdate; }
    ~TInternalUpdate() { --FDefs.FInternalUpdate; }
    TInternalUpdate(const TInternalUpdate&) = delete;
    TInternalUpdate& operator=(const TInternalUpdate&) = delete;

  private:
    TDefCollection& FDefs;
  };

protected:
  void Changed();
  void CountChange() noexcept { ++FChangeCount; }
  // Set by every change of the list or of a definition (Changed): what a
  // collection derived from its names must be derived again.
  bool NamesStale() const noexcept { return FNamesStale; }
  void SetNamesStale(bool Value) const noexcept { FNamesStale = Value; }

private:
  TDataSet* FDataSet;
  mutable bool FNamesStale = true;
  bool FUpdated = false;
  Integer FInternalUpdate = 0;
  Cardinal FChangeCount = 0;
};

class TFieldDef : public TPersistent {
  VX_CLASS(TFieldDef, TPersistent)

  explicit TFieldDef(TFieldDefs* Collection) : FCollection(Collection) {}

  TFieldDefs* Collection() const noexcept { return FCollection; }
  const AnsiString& Name() const noexcept { return FName; }
  void SetName(const AnsiString& Value);
  TFieldType DataType() const noexcept { return FDataType; }
  void SetDataType(TFieldType Value);
  Integer Size() const noexcept { return FSize; }
  void SetSize(Integer Value);
  Integer Precision() const noexcept { return FPrecision; }
  void SetPrecision(Integer Value);
  bool Required() const noexcept { return FRequired; }
  void SetRequired(bool Value);
  // 1-based position in the list when it was added (the field number).
  Integer FieldNo() const noexcept { return FFieldNo; }
  // Counts as a change (ChangeCount) without telling the dataset.
  void SetFieldNo(Integer Value);
  Integer Index() const;

  // A field of the class that serves DataType, with this definition's name,
  // size and required flag, joined to the list's dataset and owned by Owner.
  // An unsupported type raises "Field '<name>' is of an unknown type".
  TField* CreateField(TComponent* Owner) const;

  void Assign(const TPersistent* Source) override;

private:
  friend class TFieldDefs;
  void Changed();

  TFieldDefs* FCollection;
  AnsiString FName;
  TFieldType FDataType = ftUnknown;
  Integer FSize = 0;
  Integer FPrecision = 0;
  bool FRequired = false;
  Integer FFieldNo = 0;
};

class TFieldDefs : public TDefCollection {
  VX_CLASS(TFieldDefs, TDefCollection)

  explicit TFieldDefs(TDataSet* DataSet) : TDefCollection(DataSet) {}
  ~TFieldDefs() override;
  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  // "List index out of bounds (<index>)" outside the list. Inline, with the
  // error out of line: every open binds each field through it.
  TFieldDef* Items(Integer Index) const {
    if (static_cast<std::size_t>(static_cast<std::make_unsigned_t<Integer>>(Index)) >= FItems.size())
      RaiseIndex(Index);
    return FItems[static_cast<std::size_t>(Index)].get();
  }
  TFieldDef* operator[](Integer Index) const { return Items(Index); }

  TFieldDef* AddFieldDef();
  // A name already in the list raises "Duplicate name '<name>' in TFieldDefs".
  TFieldDef* Add(const AnsiString& Name, TFieldType DataType, Integer Size = 0,
                 bool Required = false);
  // Without case; -1 or nullptr when none.
  Integer IndexOf(const AnsiString& Name) const;
  TFieldDef* FindDef(const AnsiString& Name) const;
  // "Field '<name>' not found" when none.
  TFieldDef* Find(const AnsiString& Name) const;
  void Delete(Integer Index);
  void Clear();

  // When not up to date: the dataset reads them (InitFieldDefs).
  void Update();

  void Assign(const TPersistent* Source) override;

private:
  friend class TFieldDef;

  [[noreturn]] static void RaiseIndex(Integer Index);

  // The list's names hashed without case, built on a lookup after a change.
  // Only while every name is printable ASCII: then two names are the same
  // text exactly when their letters match without case, and so their hashes.
  void IndexNames() const;

  std::vector<std::unique_ptr<TFieldDef>> FItems;
  mutable std::vector<std::uint32_t> FNameHashes;
  mutable bool FNamesHashed = false;
};

class TIndexDef : public TPersistent {
  VX_CLASS(TIndexDef, TPersistent)

  explicit TIndexDef(TIndexDefs* Collection) : FCollection(Collection) {}

  TIndexDefs* Collection() const noexcept { return FCollection; }
  const AnsiString& Name() const noexcept { return FName; }
  void SetName(const AnsiString& Value);
  // ";"-separated field names.
  const AnsiString& Fields() const noexcept { return FFields; }
  void SetFields(const AnsiString& Value);
  TIndexOptions Options() const noexcept { return FOptions; }
  void SetOptions(TIndexOptions Value);
  // The fields (of Fields) sorted descending and compared without case.
  const AnsiString& DescFields() const noexcept { return FDescFields; }
  void SetDescFields(const AnsiString& Value);
  const AnsiString& CaseInsFields() const noexcept { return FCaseInsFields; }
  void SetCaseInsFields(const AnsiString& Value);
  const AnsiString& Expression() const noexcept { return FExpression; }
  void SetExpression(const AnsiString& Value);
  Integer Index() const;

  // Copies every property.
  void Assign(const TPersistent* Source) override;

private:
  friend class TIndexDefs;
  void Changed();

  TIndexDefs* FCollection;
  AnsiString FName;
  AnsiString FFields;
  TIndexOptions FOptions;
  AnsiString FDescFields;
  AnsiString FCaseInsFields;
  AnsiString FExpression;
};

class TIndexDefs : public TDefCollection {
  VX_CLASS(TIndexDefs, TDefCollection)

  explicit TIndexDefs(TDataSet* DataSet) : TDefCollection(DataSet) {}
  ~TIndexDefs() override;
  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  TIndexDef* Items(Integer Index) const;
  TIndexDef* operator[](Integer Index) const { return Items(Index); }

  TIndexDef* AddIndexDef();
  TIndexDef* Add(const AnsiString& Name, const AnsiString& Fields, TIndexOptions Options);
  Integer IndexOf(const AnsiString& Name) const;
  // "Index '<name>' not found" when none.
  TIndexDef* Find(const AnsiString& Name) const;
  // The index over exactly these fields, else the first whose fields begin
  // with them; indexes that are descending or on an expression do not count,
  // and with CaseInsensitive only case-insensitive ones do. nullptr when none.
  TIndexDef* GetIndexForFields(const AnsiString& Fields, bool CaseInsensitive);
  // The same; "No index for fields '<fields>'" when none.
  TIndexDef* FindIndexForFields(const AnsiString& Fields);
  void Delete(Integer Index);
  void Clear();

  // When not up to date: the dataset reads them (UpdateIndexDefs).
  void Update();

  void Assign(const TPersistent* Source) override;

private:
  friend class TIndexDef;

  std::vector<std::unique_ptr<TIndexDef>> FItems;
};
