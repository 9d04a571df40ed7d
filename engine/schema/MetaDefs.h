// A table's structure in memory: its fields, indexes, constraints and
// auto-increment sequences, each kind with its owning list.
//
// The storage keeps one list of each kind per table and writes them into the
// database file through the stream forms here; cursors copy them when a table
// opens, the DDL statements fill them and the components convert them to and
// from their published definitions. Every number of a stream form is
// little-endian and every single read or write raises its own native error
// code when the stream falls short, so a damaged definition names the value
// that was cut.
//
// Names are found without regard to case: by the NameHash of the upper-cased
// name first, then by the upper-cased text.
#pragma once

#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "engine/values/ZDRVariant.h"
#include "engine/schema/RecordLayout.h"
#include "platform/rtl/Types.h"

class TStream;
class TZDRWideStringList;

// The definition format of tables created now; the storage sets the version
// it read a table with before loading or saving its fields.
inline constexpr Double CurrentFieldDefsFormatVersion = 5.5;

// ---- definitions ---------------------------------------------------------

class TZDRMetaObjectDef {
public:
  TZDRMetaObjectDef() = default;
  virtual ~TZDRMetaObjectDef();
  TZDRMetaObjectDef(const TZDRMetaObjectDef&) = delete;
  TZDRMetaObjectDef& operator=(const TZDRMetaObjectDef&) = delete;

  // Copies Name and ObjectID; the descendants copy their own fields and raise
  // EInvalidCast for a source of another class.
  virtual void Assign(const TZDRMetaObjectDef& source);
  // The header: Name (wide string; 10166 reading, 10164 writing) and ObjectID
  // (Int32; 10169 / 10168).
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream) const;

  WideString Name;
  // Drawn from the database's id sequence; -1 until assigned.
  Integer ObjectID = -1;
};

// A sequence of 64-bit values: an auto-increment field's, or the database's
// own object-id counter.
class TZDRSequenceDef : public TZDRMetaObjectDef {
public:
  void Assign(const TZDRMetaObjectDef& source) override;
  // Header, DataType (10212 / 10206), MinValue, MaxValue, CurrentValue,
  // Increment (Int64 each; 10213..10216 / 10207..10210), Cycled (10217 /
  // 10211).
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  // CurrentValue moves on by Increment. Past MaxValue (or, for a negative
  // increment, below MinValue) a cycled sequence restarts at MinValue
  // (MaxValue going down); otherwise 30009 "Sequence '%s' overflow" is raised
  // and CurrentValue keeps the value past the bound, so every later call
  // raises too. A step that leaves the 64-bit range raises EIntOverflow and
  // changes nothing.
  virtual Int64 NextValue();

  Byte DataType = dtCardinal;
  Int64 MinValue = 0;
  Int64 MaxValue = 4294967295LL;
  Int64 CurrentValue = 0;
  Int64 Increment = 1;
  bool Cycled = true;
};

// One column of a table.
class TZDRFieldDef : public TZDRMetaObjectDef {
public:
  TZDRFieldDef();
  ~TZDRFieldDef() override;

  void Assign(const TZDRMetaObjectDef& source) override;
  // Header; DataType (10187 / 10170), FieldType (10188 / 10171), Size (10189
  // / 10172); for BLOB data types, and for dtString and dtWideString from
  // FormatVersion 2.099 on, BLOBCompressionAlgorithm (10192 / 10175),
  // BLOBCompressionMode (10193 / 10176), BLOBBlockSize (10194 / 10177); then
  // for auto-increment field types SequenceID (10195 / 10178), the increment,
  // initial, minimum and maximum values (10690..10693 / 10685..10688) and
  // AutoIncCycled (10694 / 10689), for all others the DefaultValue's own
  // stream form. Loading recomputes the sizes.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  // Sets FieldType, its data type (the first row of the SQL type table), Size
  // and the sizes. A field type without a data type raises 30007 "Unsuported
  // data type '%s'" with the type's SQL name and changes nothing.
  void SetType(Byte fieldType, Integer size);
  // BufferSize from the data type and Size; StorageSize 6 for BLOBs and
  // variable-length text (a reference into the row's overflow), else
  // BufferSize.
  void ComputeSizes();

  Byte DataType = dtUnknown;
  Byte FieldType = aftUnknown;
  Integer Size = 0;
  Integer StorageSize = 0;
  Integer BufferSize = 0;
  Integer StorageOffset = 0;
  Integer BufferOffset = 0;
  // In a cursor's projection: the number of the table field shown.
  Integer SourceFieldNo = 0;
  Integer SequenceID = -1;
  // Null when the field has no default.
  TZDRVariant DefaultValue;
  Byte BLOBCompressionAlgorithm = 0;  // TCompressionAlgorithm
  Byte BLOBCompressionMode = 0;
  Integer BLOBBlockSize = 102400;
  Int64 AutoIncIncrement = 1;
  Int64 AutoIncInitialValue = 0;
  Int64 AutoIncMinValue = 0;
  Int64 AutoIncMaxValue = 9223372036854775807LL;
  bool AutoIncCycled = false;
  // Set by the owning list before each load and save.
  Double FormatVersion = CurrentFieldDefsFormatVersion;
};

struct TZDRIndexColumn {
  WideString FieldName;
  bool Descending = false;
  bool CaseInsensitive = false;
};

class TZDRIndexDef : public TZDRMetaObjectDef {
public:
  void Assign(const TZDRMetaObjectDef& source) override;
  // Header, IndexKind (10349 / 10344), Unique (10350 / 10345), Primary (10351
  // / 10346), column count (10352 / 10347), StorageRef (10353 / 10348), then
  // per column FieldName (10358 / 10354), Descending (10360 / 10356) and
  // CaseInsensitive (10361 / 10357). A negative column count reads as 10352.
  // Loading sets Transient to 0.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  // ERangeError outside 0..GetColumnCount()-1.
  TZDRIndexColumn& GetColumn(Integer i);
  const TZDRIndexColumn& GetColumn(Integer i) const;
  Integer GetColumnCount() const noexcept { return static_cast<Integer>(Columns.size()); }
  // New columns are empty; a count below 0 counts as 0.
  void SetColumnCount(Integer n);

  // The storage's name for StorageRef: the root page of the index's tree.
  Integer& RootPageNo() noexcept { return StorageRef; }
  Integer RootPageNo() const noexcept { return StorageRef; }

  Byte IndexKind = 0;  // carried for the storage
  std::vector<TZDRIndexColumn> Columns;
  bool Unique = false;
  bool Primary = false;
  // Set by the storage when it builds the index; -1 before.
  Integer StorageRef = -1;
  // Non-zero: left out when the list is saved.
  Byte Transient = 0;
  // Held in memory only: the storage adds no primary-key or unique
  // constraint for this index and drops none with it.
  bool NoConstraint = false;
};

// ---- constraints ---------------------------------------------------------

enum TZDRConstraintType : Byte {
  ctPrimary = 0,
  ctForeignKey = 1,
  ctUnique = 2,
  ctNotNull = 3,
  ctCheck = 4,
  ctForeignKeyAction = 5,
};

// Referential actions and match types of foreign keys.
enum : Byte { raRestrict = 0, raCascade = 1, raSetNull = 2, raSetDefault = 3, raNoAction = 4 };
enum : Byte { mtSimple = 0, mtFull = 1, mtPartial = 2 };

struct TZDRConstraintColumn {
  WideString Name;
  Integer ID = -1;  // the field's object id once resolved
};

class TZDRConstraintDef : public TZDRMetaObjectDef {
public:
  Byte ConstraintType() const noexcept { return FConstraintType; }

protected:
  explicit TZDRConstraintDef(Byte type) : FConstraintType(type) {}

private:
  Byte FConstraintType;
};

// Mirrors one unique index: the constraint's name is the index's name.
class TZDRConstraintDefUnique : public TZDRConstraintDef {
public:
  TZDRConstraintDefUnique() : TZDRConstraintDef(ctUnique) {}
  void Assign(const TZDRMetaObjectDef& source) override;
  // Header, IndexID (30317 / 30318), IndexName (30396 / 30400), column count
  // (30309 / 30394), per column ID (30310 / 30395) and Name (30311 / 30397).
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  WideString IndexName;
  Integer IndexID = -1;
  std::vector<TZDRConstraintColumn> Columns;

protected:
  explicit TZDRConstraintDefUnique(Byte type) : TZDRConstraintDef(type) {}
};

class TZDRConstraintDefPrimary : public TZDRConstraintDefUnique {
public:
  TZDRConstraintDefPrimary() : TZDRConstraintDefUnique(ctPrimary) {}
};

class TZDRConstraintDefNotNull : public TZDRConstraintDef {
public:
  TZDRConstraintDefNotNull() : TZDRConstraintDef(ctNotNull) {}
  void Assign(const TZDRMetaObjectDef& source) override;
  // Header, FieldID (10251 / 10242), FieldName (10256 / 10247).
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  WideString FieldName;
  Integer FieldID = -1;
};

class TZDRConstraintDefCheck : public TZDRConstraintDef {
public:
  TZDRConstraintDefCheck() : TZDRConstraintDef(ctCheck) {}
  void Assign(const TZDRMetaObjectDef& source) override;
  // Header, FieldID (10232 / 10229), FieldName (10237 / 10225), MinValue and
  // MaxValue in the value's stream form.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  WideString FieldName;
  Integer FieldID = -1;
  // A null bound is no bound.
  TZDRVariant MinValue;
  TZDRVariant MaxValue;
};

// Lives in the referenced table and serves one foreign key of the child table
// TableName: KeyName and KeyID name that key, the columns and rules are
// copies of its own.
class TZDRConstraintDefForeignKeyAction : public TZDRConstraintDef {
public:
  TZDRConstraintDefForeignKeyAction() : TZDRConstraintDef(ctForeignKeyAction) {}
  void Assign(const TZDRMetaObjectDef& source) override;
  // Header, TableName (11398 / 11408), TableID (11400 / 11410), KeyName
  // (11439 / 11436), KeyID (11441 / 11438), DeleteAction (11402 / 11412),
  // UpdateAction (11403 / 11413), MatchType (11401 / 11411), column count
  // (11404 / 11414), per column ID (11405 / 11415) and Name (11406 / 11416).
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  WideString TableName;
  Integer TableID = -1;
  WideString KeyName;
  Integer KeyID = -1;
  Byte DeleteAction = raRestrict;
  Byte UpdateAction = raRestrict;
  Byte MatchType = mtSimple;
  std::vector<TZDRConstraintColumn> Columns;

protected:
  explicit TZDRConstraintDefForeignKeyAction(Byte type) : TZDRConstraintDef(type) {}
};

// Lives in the child table: TableName is the referenced table, the columns
// are the child's key fields; KeyName and KeyID name the referenced key and
// are filled by the storage.
class TZDRConstraintDefForeignKey : public TZDRConstraintDefForeignKeyAction {
public:
  TZDRConstraintDefForeignKey() : TZDRConstraintDefForeignKeyAction(ctForeignKey) {}
};

// ---- lists ---------------------------------------------------------------

// An ordered list that owns its definitions: an item deleted, replaced or
// cleared is freed.
class TZDRMetaObjectDefs {
public:
  TZDRMetaObjectDefs() = default;
  virtual ~TZDRMetaObjectDefs();
  TZDRMetaObjectDefs(const TZDRMetaObjectDefs&) = delete;
  TZDRMetaObjectDefs& operator=(const TZDRMetaObjectDefs&) = delete;

  // Not virtual: the row reads ask for it per field.
  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  // Appends Def and returns its index. A definition of a class the list does
  // not hold raises EInvalidCast.
  virtual Integer AddItem(std::unique_ptr<TZDRMetaObjectDef> def);
  // A new item of the list's own class, appended. The base (and the
  // constraint list, whose items come through the typed adds) raises 30339
  // "The method '%s' not overrided in class '%s'".
  virtual TZDRMetaObjectDef* InternalAddCreated();
  // The base form is the count alone (Int32; 10159 reading, 10158 writing);
  // loading clears the list and keeps the count read (StoredCount). The
  // field, index and constraint lists add their items behind it. A failed
  // load keeps the items read so far.
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream) const;
  // Clears the list and copies Source item by item; a second item of a name
  // already copied (in any case) raises 10424 "Duplicate field name %s".
  virtual void Assign(const TZDRMetaObjectDefs& source);
  virtual void Delete(Integer index);
  virtual void Insert(Integer index, std::unique_ptr<TZDRMetaObjectDef> def);
  virtual void Move(Integer curIndex, Integer newIndex);
  virtual void Clear();

  // EListError outside 0..Count()-1. Inline, with the error out of line:
  // record reads call it for every field of every row.
  TZDRMetaObjectDef* GetItem(Integer i) const {
    CheckIndex(i);
    return FItems[static_cast<size_t>(i)].get();
  }
  // -1 / nullptr when absent.
  Integer IndexOfName(const WideString& name) const;
  TZDRMetaObjectDef* FindByName(const WideString& name) const;
  Integer IndexOfID(Integer id) const;
  TZDRMetaObjectDef* FindByID(Integer id) const;

  // The count the last load of the base form read.
  Integer StoredCount() const noexcept { return FStoredCount; }

protected:
  virtual const char* ClassName() const { return "TZDRMetaObjectDefs"; }
  // Whether the list holds definitions of Def's class.
  virtual bool Accepts(const TZDRMetaObjectDef&) const { return true; }
  void CheckAccepts(const TZDRMetaObjectDef& def) const;
  void CheckIndex(Integer i) const {
    // A negative index becomes a large unsigned one: one test for both ends.
    if (static_cast<size_t>(static_cast<std::make_unsigned_t<Integer>>(i)) >= FItems.size()) RaiseIndex(i);
  }
  [[noreturn]] static void RaiseIndex(Integer i);
  // Reads the base form: clears and returns the count read.
  Integer LoadCount(TStream& stream);
  // Creates, appends and loads Count items of the list's own class.
  void LoadItems(TStream& stream, Integer count);

  std::vector<std::unique_ptr<TZDRMetaObjectDef>> FItems;
  Integer FStoredCount = 0;

private:
  // The upper-case form and hash of each item's name as a lookup last saw
  // it, by index: a name is case-mapped again only when it differs from the
  // one kept (items are renamed, inserted and moved in place).
  struct TNameKey {
    WideString Name;
    WideString Upper;
    Cardinal Hash = 0;
    bool Known = false;
  };
  mutable std::mutex FNameKeysLock;
  mutable std::vector<TNameKey> FNameKeys;
};

class TZDRFieldDefs : public TZDRMetaObjectDefs {
public:
  // Adding, inserting, moving or deleting a field drops the record layout
  // until the next Prepare.
  Integer AddItem(std::unique_ptr<TZDRMetaObjectDef> def) override;
  TZDRMetaObjectDef* InternalAddCreated() override;
  void Delete(Integer index) override;
  void Insert(Integer index, std::unique_ptr<TZDRMetaObjectDef> def) override;
  void Move(Integer curIndex, Integer newIndex) override;
  // Also takes over the source's record layout when it has one.
  void Assign(const TZDRMetaObjectDefs& source) override;
  // Whether Assign(other) would leave this list as it is: the same fields in
  // the same order with every value Assign copies, the list's flags and a
  // record layout both or neither have. A field with a default counts as
  // different (defaults are not compared).
  bool SameDefinitions(const TZDRFieldDefs& other) const;
  // The base form, then each field, given FormatVersion first.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  TZDRFieldDef* GetFieldDef(Integer i) const { return static_cast<TZDRFieldDef*>(GetItem(i)); }
  // nullptr when absent.
  TZDRFieldDef* GetFieldDefByName(const WideString& name) const;
  TZDRFieldDef* Add() { return static_cast<TZDRFieldDef*>(InternalAddCreated()); }
  // Sets the three flags and gives every field its offsets: both running
  // offsets start behind the null bitmap and grow by each field's sizes.
  // Then builds the record layout.
  void Prepare();
  // Where each field lies in a record buffer (field type, BufferOffset and
  // BufferSize), as the record routines take it; empty until Prepare, so a
  // field read before then fails with the routines' invalid field number.
  TZDRRecordFields RecordLayout() const noexcept { return FLayout; }
  // The same with each field's storage offset and size and data type, for
  // the disk engine's row read; empty while RecordLayout is.
  TZDRStoredFields StoredLayout() const noexcept {
    return FLayout.empty() ? TZDRStoredFields() : TZDRStoredFields(FStoredLayout);
  }
  // The row read's plan of that layout, made with it: it holds only while
  // StoredLayout is not empty.
  const TZDRRowReadPlan& RowReadPlan() const noexcept { return FRowReadPlan; }
  // With HasDefaults, writes every non-null default into Buffer at its
  // field's BufferOffset, cast to the field's data type and cut to its
  // buffer (text keeps its terminator), and clears the field's null bit.
  // BLOB fields hold only a storage reference and are left as they are.
  void ApplyDefaults(void* buffer) const;

  // Some field has a BLOB data type or variable-length text.
  bool HasVarData = false;
  // Some field has an auto-increment field type (12..19).
  bool HasAutoInc = false;
  // Some field has a non-null default.
  bool HasDefaults = false;
  Double FormatVersion = CurrentFieldDefsFormatVersion;

protected:
  const char* ClassName() const override { return "TZDRFieldDefs"; }
  bool Accepts(const TZDRMetaObjectDef& def) const override;

private:
  void BuildLayout();
  std::vector<TZDRRecordField> FLayout;
  std::vector<TZDRStoredField> FStoredLayout;  // built with FLayout
  TZDRRowReadPlan FRowReadPlan;                // made from FStoredLayout
};

class TZDRIndexDefs : public TZDRMetaObjectDefs {
public:
  TZDRMetaObjectDef* InternalAddCreated() override;
  // Loading: the base count and that many indexes. Saving: its own count
  // (10343) of the indexes that are not transient, then only those.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  virtual TZDRIndexDef* GetIndexDef(Integer i) const { return static_cast<TZDRIndexDef*>(GetItem(i)); }
  // Frees the old item and stores Def in its place.
  virtual void SetIndexDef(Integer i, std::unique_ptr<TZDRIndexDef> def);

  // The first primary index, or nullptr.
  TZDRIndexDef* GetPrimaryIndex() const;
  TZDRIndexDef* Add() { return static_cast<TZDRIndexDef*>(InternalAddCreated()); }

protected:
  const char* ClassName() const override { return "TZDRIndexDefs"; }
  bool Accepts(const TZDRMetaObjectDef& def) const override;
};

// The list's stream form is the count only: the storage writes and reads the
// sequences themselves behind a count of its own.
class TZDRSequenceDefs : public TZDRMetaObjectDefs {
public:
  TZDRMetaObjectDef* InternalAddCreated() override;
  TZDRSequenceDef* GetSequenceDef(Integer i) const { return static_cast<TZDRSequenceDef*>(GetItem(i)); }
  TZDRSequenceDef* Add() { return static_cast<TZDRSequenceDef*>(InternalAddCreated()); }

protected:
  const char* ClassName() const override { return "TZDRSequenceDefs"; }
  bool Accepts(const TZDRMetaObjectDef& def) const override;
};

class TZDRConstraintDefs : public TZDRMetaObjectDefs {
public:
  // Every change of the items keeps HasForeignKeys and HasForeignKeyActions.
  Integer AddItem(std::unique_ptr<TZDRMetaObjectDef> def) override;
  // The base count, then per constraint its type byte (10220 / 10219) and its
  // stream; an unknown type raises 30316 "Unknown Constraint Type: '%d'".
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;
  // Copies each item into a new one of the class its type names; another
  // type raises 30035 "Not implemented yet". Names are not checked.
  void Assign(const TZDRMetaObjectDefs& source) override;
  void Delete(Integer index) override;
  void Insert(Integer index, std::unique_ptr<TZDRMetaObjectDef> def) override;

  TZDRConstraintDef* GetConstraint(Integer i) const { return static_cast<TZDRConstraintDef*>(GetItem(i)); }
  TZDRConstraintDefNotNull* AddNotNull();
  TZDRConstraintDefCheck* AddCheck();
  TZDRConstraintDefPrimary* AddPrimary();
  TZDRConstraintDefUnique* AddUnique();
  TZDRConstraintDefForeignKey* AddForeignKey();
  TZDRConstraintDefForeignKeyAction* AddForeignKeyAction();
  // Some foreign-key action deletes (A) or updates (B) with an action other
  // than raNoAction.
  bool HasForeignKeyActionA() const;
  bool HasForeignKeyActionB() const;
  // Removes every foreign key and foreign-key action; with Target, each
  // removed foreign key (not the actions) is first copied into a new foreign
  // key of Target.
  void ExtractForeignKeys(TZDRConstraintDefs* target);

  bool HasForeignKeys = false;
  bool HasForeignKeyActions = false;

protected:
  const char* ClassName() const override { return "TZDRConstraintDefs"; }
  bool Accepts(const TZDRMetaObjectDef& def) const override;

private:
  void UpdateFlags() noexcept;
  template <class T>
  T* AddNew();
};

// The object id of the first index whose leading columns are FieldNames with
// the options: "ASC" / "DESC" ask for ascending / descending, "CASE" /
// "NO_CASE" for a case-sensitive / case-insensitive column, any other text
// for nothing; -1 when none matches. Names are compared upper-cased. A nil
// list raises "Nil pointer occured" (10389 names, 10390 ascending options,
// 10391 case options); FieldNames of another length than AscDesc raises 10276
// "Error - different lists length. L1 = %d, L2 = %d", than CaseOptions 10277.
Integer FindIndexByColumns(const TZDRIndexDefs* indexDefs, const TZDRWideStringList* fieldNames,
                           const TZDRWideStringList* ascDesc, const TZDRWideStringList* caseOptions);

// For a primary index appends a primary-key constraint to ConstraintDefs, for
// a unique one a unique constraint, each named after the index and holding
// its name and columns; returns it, or nullptr for any other index.
TZDRConstraintDefUnique* MakeKeyConstraint(const TZDRIndexDef& indexDef, TZDRConstraintDefs& constraintDefs);
