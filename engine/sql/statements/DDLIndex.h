// CREATE [UNIQUE] INDEX [IF NOT EXISTS] name ON [MEMORY] table (column
// [ASC | DESC] [CASE | NOCASE], ...) and DROP INDEX [IF EXISTS] [MEMORY]
// table.index: thin statements over the table component's index operations,
// which want the table opened exclusively.
#pragma once

#include <memory>
#include <vector>

#include "engine/sql/statements/DDLTable.h"

class TZDRDDLCreateIndex : public TZDRSQLCommand {
public:
  using TZDRSQLCommand::TZDRSQLCommand;
  const char* ClassName() const override { return "TZDRDDLCreateIndex"; }

  // The current token is UNIQUE or INDEX; 30266 .. 30274, 11236 .. 11239,
  // 11301; 30420 for tokens after the column list.
  void Parse() override;
  // The table component's errors pass through unchanged.
  void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
               bool RequestLive) override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
  void Assign(const TZDRSQLCommand* Source) override;

  bool Unique = false;
  bool IfNotExists = false;
  WideString IndexName;
  std::vector<TZDRIndexField> IndexFields;
};

class TZDRDDLDropIndex : public TZDRSQLCommand {
public:
  using TZDRSQLCommand::TZDRSQLCommand;
  const char* ClassName() const override { return "TZDRDDLDropIndex"; }

  // The current token is INDEX; 30278 .. 30281, 11241 .. 11243, 11302;
  // 30420 for tokens after the index name.
  void Parse() override;
  void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
               bool RequestLive) override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
  void Assign(const TZDRSQLCommand* Source) override;

  bool IfExists = false;
  WideString IndexName;
};
