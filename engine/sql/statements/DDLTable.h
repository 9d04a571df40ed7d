// CREATE TABLE and the column language every table-changing statement
// shares: TSQLFieldDef (one column as written, each setting with a "given"
// flag so that ALTER TABLE ... MODIFY changes only what it names), the
// parser of a parenthesised list of columns and table constraints, and the
// execution through a table component.
//
// column     = name type [options]
// type       = type_name ["(" size ")"] [AUTOINC options in parentheses]
// options    = NOT NULL | NULL | DEFAULT value | MINVALUE n | NOMINVALUE
//            | MAXVALUE n | NOMAXVALUE | PRIMARY [KEY] [ASC|DESC|CASE|NOCASE]
//            | UNIQUE | BLOBBLOCKSIZE n | BLOBCOMPRESSIONALGORITHM name
//            | BLOBCOMPRESSIONMODE n
// constraint = PRIMARY KEY [name] "(" column [ASC|DESC|CASE|NOCASE] {","...} ")"
//            | FOREIGN KEY [name] "(" columns ")" REFERENCES table
//              [MATCH FULL|PARTIAL] [ON UPDATE|DELETE action]{0,2}
//
// Unknown words and stray tokens among the column options are refused (not
// skipped), and a number option may be negative ("-" before it), as the table script writes
// counters that count down.
#pragma once

#include <memory>
#include <vector>

#include "engine/sql/statements/SQLCommand.h"
#include "engine/values/ZDRVariant.h"

class TIndexDefs;
class TZDRAdvFieldDef;
class TZDRForeignKeyDefs;
class TZDRTable;
class TZDRWideStringList;

// Native error of a table constraint or key option in a statement that
// would not apply it.
constexpr Integer ZDRErrorConstraintNotApplied = 30423;
// Native error of a word that is no column option.
constexpr Integer ZDRErrorUnknownColumnOption = 30424;
// Native error of a number option outside its range.
constexpr Integer ZDRErrorOptionOutOfRange = 30425;
// Native error of a DEFAULT on a BLOB column (the storage applies no BLOB
// defaults, so one must never reach it).
constexpr Integer ZDRErrorBLOBDefault = 30426;
// Native error of DEFAULT without a value.
constexpr Integer ZDRErrorDefaultValueExpected = 30427;

// One column as a statement writes it.
class TSQLFieldDef {
public:
  TSQLFieldDef() = default;
  TSQLFieldDef(const TSQLFieldDef&) = delete;
  TSQLFieldDef& operator=(const TSQLFieldDef&) = delete;

  // Copies every setting, the values by value; 12187 for no source.
  void Assign(const TSQLFieldDef* Source);

  WideString Name;
  bool HasFieldType = false;
  Byte FieldType = 0;  // TZDRFieldType
  bool HasSize = false;
  Integer Size = 0;
  bool HasRequired = false;
  bool Required = false;
  bool HasAutoIncIncrement = false;
  Int64 AutoIncIncrement = 0;
  bool HasAutoIncInitialValue = false;
  Int64 AutoIncInitialValue = 0;
  bool HasAutoIncMinValue = false;
  Int64 AutoIncMinValue = 0;
  bool HasAutoIncMaxValue = false;
  Int64 AutoIncMaxValue = 0;
  bool HasAutoIncCycled = false;
  bool AutoIncCycled = false;
  bool HasBLOBBlockSize = false;
  Integer BLOBBlockSize = 0;
  bool HasBLOBCompressionAlgorithm = false;
  Byte BLOBCompressionAlgorithm = 0;
  bool HasBLOBCompressionMode = false;
  Byte BLOBCompressionMode = 0;
  bool HasDefaultValue = false;
  TZDRVariant DefaultValue;
  bool HasMinValue = false;
  TZDRVariant MinValue;
  bool HasMaxValue = false;
  TZDRVariant MaxValue;
  bool HasPrimaryKey = false;
  bool PrimaryKey = false;
  bool HasUnique = false;
  bool Unique = false;
};

class TSQLFieldDefs {
public:
  TSQLFieldDefs() = default;
  TSQLFieldDefs(const TSQLFieldDefs&) = delete;
  TSQLFieldDefs& operator=(const TSQLFieldDefs&) = delete;

  TSQLFieldDef* GetItem(Integer Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  // A new empty definition at the end.
  TSQLFieldDef* Add();
  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  void Clear() noexcept;
  void Assign(const TSQLFieldDefs& Source);

private:
  std::vector<std::unique_ptr<TSQLFieldDef>> FItems;
};

// One key column of a primary key or an index.
struct TZDRIndexField {
  WideString FieldName;
  bool Descending = false;
  bool CaseInsensitive = false;
};

// ASC, DESC, CASE or NOCASE of a key column into Field; false for any other
// token.
bool ReadKeyOption(const TToken& Token, TZDRIndexField& Field);

// How the column list is read: which constraints the statement applies.
enum class TColumnListUse {
  Create,  // CREATE TABLE: every option and table constraint
  Add,     // ALTER TABLE ... ADD: columns with UNIQUE, no keys
  Modify,  // ALTER TABLE ... MODIFY: column settings only
};

class TZDRDDLTableManipulation : public TZDRSQLCommand {
public:
  TZDRDDLTableManipulation(TZDRLexer* Lexer, TZDRStoredFunction* StoredFunction,
                           const TZDRSQLDatabaseParams& DatabaseParams);
  ~TZDRDDLTableManipulation() override;
  const char* ClassName() const override { return "TZDRDDLTableManipulation"; }

  // CheckStatementEnd: the statements' common end.
  void Parse() override { CheckStatementEnd(); }
  void Assign(const TZDRSQLCommand* Source) override;

  // A parenthesised list of columns and table constraints; the token after
  // the closing parenthesis is current afterwards. Use says which options
  // and constraints the statement applies; any other raises 30423.
  void ParseColumnList(TColumnListUse Use);
  void ParseFieldType(TSQLFieldDef& Def);
  bool ParseNullOption(TSQLFieldDef& Def);
  bool ParseDefaultOption(TSQLFieldDef& Def);
  bool ParseMinValueOption(TSQLFieldDef& Def);
  bool ParseMaxValueOption(TSQLFieldDef& Def);
  bool ParseColumnPrimaryKey(TSQLFieldDef& Def);
  bool ParseColumnUnique(TSQLFieldDef& Def);
  bool ParsePrimaryKeyConstraint();
  bool ParseForeignKeyConstraint();
  bool ParseTableComment();
  // The next token as a 64-bit integer, an optional "-" before it; 30292,
  // 30291.
  Int64 ReadInteger();
  // A token after the current one raises 30246; the current token itself
  // is passed over.
  void CheckStatementEnd();

  // A table component on the statement's table with one advanced field
  // definition per column definition.
  std::unique_ptr<TZDRTable> BuildTableComponent();
  // The given settings of Source into Target. A DEFAULT that would end on a
  // BLOB column raises 30426.
  static void CopyFieldDef(TZDRAdvFieldDef& Target, const TSQLFieldDef& Source);
  // The primary key and the UNIQUE columns as indexes of Indexes (the
  // table's own definitions for CREATE, its restructure copies for ALTER);
  // an unnamed index gets a name no index of Indexes has.
  void AddPrimaryKeyIndex(TIndexDefs& Indexes);
  void AddUniqueIndexes(TIndexDefs& Indexes);

  std::unique_ptr<TZDRForeignKeyDefs> ForeignKeyDefs;
  TSQLFieldDefs FieldDefs;
  WideString PrimaryKeyName;
  std::vector<TZDRIndexField> PrimaryKeyFields;
  std::unique_ptr<TZDRWideStringList> UniqueFields;
  // ALTER TABLE read the list's "(" already.
  bool InParentheses = false;
  WideString Comment;

private:
  // The option at the current token (NOT, NULL, DEFAULT, ...); false when
  // the token starts no option.
  bool ParseColumnOption(TSQLFieldDef& Def, TColumnListUse Use);
  // The key word and the kind of statement that would leave it unapplied.
  [[noreturn]] void RaiseNotApplied(const char* What, TColumnListUse Use) const;
  // The value of a MINVALUE or MAXVALUE bound; the token after it is current.
  void ReadBound(TZDRVariant& Bound);
  // Word and its bound, or NoWord (no bound), into Bound; Given is set.
  // False when the current token is neither.
  bool ParseBoundOption(TStatementWord Word, TStatementWord NoWord, TZDRVariant& Bound, bool& Given);
  // The keyword of a referential action; advances past it.
  Byte ParseReferentialAction();
};

class TZDRDDLCreateTable : public TZDRDDLTableManipulation {
public:
  using TZDRDDLTableManipulation::TZDRDDLTableManipulation;
  const char* ClassName() const override { return "TZDRDDLCreateTable"; }

  // CREATE TABLE name (columns and constraints) [COMMENT text]; 30249.
  void Parse() override;
  // 30247 for a table that exists; any failure while creating becomes 30248.
  void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
               bool RequestLive) override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
};
