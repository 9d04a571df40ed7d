// ALTER TABLE, RENAME TABLE and DROP TABLE.
//
// ALTER TABLE t ADD (columns)             ALTER TABLE t DROP a, b | DROP (a, b)
// ALTER TABLE t MODIFY (columns)          ALTER TABLE t DROP CONSTRAINT c [CASCADE|RESTRICT]
// ALTER TABLE t MODIFY COMMENT text       ALTER TABLE t RENAME [COLUMN] a TO b
// ALTER TABLE t ADD PRIMARY KEY ...       ALTER TABLE t RENAME TO u
// ALTER TABLE t ADD FOREIGN KEY ...       RENAME [TABLE] t TO u
// DROP TABLE t [CASCADE | RESTRICT]
//
// ALTER works through a table component opened exclusively: column changes
// go into its restructure definitions and one rebuild, the other actions
// call the component's own operations. Tokens after the action are refused.
#pragma once

#include <memory>

#include "engine/sql/statements/DDLTable.h"

class TZDRWideStringList;

class TZDRDDLDropTable : public TZDRDDLTableManipulation {
public:
  using TZDRDDLTableManipulation::TZDRDDLTableManipulation;
  const char* ClassName() const override { return "TZDRDDLDropTable"; }

  // DROP TABLE name [CASCADE | RESTRICT]; 30251; 30246 for a second token
  // after it (one stray token is passed over).
  void Parse() override;
  // A table that does not exist is no error; a failing deletion becomes
  // 30250.
  void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
               bool RequestLive) override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
  void Assign(const TZDRSQLCommand* Source) override;

  bool Cascade = false;
};

class TZDRDDLAlterTable : public TZDRDDLTableManipulation {
public:
  TZDRDDLAlterTable(TZDRLexer* Lexer, TZDRStoredFunction* StoredFunction,
                    const TZDRSQLDatabaseParams& DatabaseParams);
  ~TZDRDDLAlterTable() override;
  const char* ClassName() const override { return "TZDRDDLAlterTable"; }

  static constexpr Byte akAddColumns = 0;
  static constexpr Byte akDropColumns = 1;
  static constexpr Byte akModifyColumns = 2;
  static constexpr Byte akRenameColumn = 3;
  static constexpr Byte akRenameTable = 4;
  static constexpr Byte akDropConstraint = 5;
  static constexpr Byte akAddPrimaryKey = 6;
  static constexpr Byte akAddForeignKey = 7;

  // ALTER TABLE name action; 30261, 30252, 30253 and the errors of each
  // action; 30420 for tokens after it.
  void Parse() override;
  // 12100 without a session; MODIFY COMMENT only sets the comment through
  // the session. Otherwise the table is opened exclusively and closed, the
  // action applied; column changes and ADD PRIMARY KEY rebuild the table
  // (30347 with the rebuild's log when it fails), the rest change it in
  // place. A failing change becomes 30265.
  void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
               bool RequestLive) override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
  void Assign(const TZDRSQLCommand* Source) override;

  void ParseAlterAction();
  void ParseRenameColumn();
  void ParseDropConstraint();
  // The parsed lists into the component's restructure copies: ADD raises
  // 30351 for a column the table has and adds the UNIQUE indexes; DROP
  // raises 30349 for a missing column; MODIFY raises 30259 for a missing
  // column and overwrites only the settings the definition names.
  void ApplyAddColumns(TZDRTable& Table);
  void ApplyDropColumns(TZDRTable& Table);
  void ApplyModifyColumns(TZDRTable& Table);
  // TZDRTable::RenameField for each pair, in place.
  void ApplyRenameColumns(TZDRTable& Table);
  void SetCommentOnly(TZDRLocalSession& Session);

  Byte AlterKind = akAddColumns;
  std::unique_ptr<TZDRWideStringList> DropFieldNames;
  std::unique_ptr<TZDRWideStringList> RenameOldNames;
  std::unique_ptr<TZDRWideStringList> RenameNewNames;
  WideString NewTableName;
  WideString ConstraintName;
  bool CascadeConstraint = false;
  bool CommentOnly = false;

protected:
  // The action's own part after ParseAlterAction.
  void ParseAction();
};

class TZDRDDLRenameTable : public TZDRDDLAlterTable {
public:
  using TZDRDDLAlterTable::TZDRDDLAlterTable;
  const char* ClassName() const override { return "TZDRDDLRenameTable"; }

  // RENAME [TABLE] name TO new; 30354, 30355; 30420 for tokens after it.
  void Parse() override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
};
