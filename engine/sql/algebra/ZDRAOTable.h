// TZDRAOTable: the leaf of every operator tree. It reads one table of a
// FROM clause, the virtual list of the database's tables (a table named
// TABLES that does not exist), or a sub-query written in FROM, through a
// dataset component: a table component, or the query component's dataset.
//
// The part of the WHERE condition the table's cursor can evaluate is handed
// to that cursor, whose storage may use indexes for it. The output is then
// either the table's own dataset, projected onto the selected columns (a
// direct, live result that copies no row), or a materialised copy like every
// other operator's, when the select list computes or repeats a column, or
// DISTINCT, INTO, TOP, the lack of a live request at the root, or an ORDER BY
// that no index of the table serves asks for one.
#pragma once

#include <memory>
#include <vector>

#include "engine/sql/algebra/ZDRAO.h"

class TParams;

class TZDRAOTable : public TZDRAO {
public:
  // Opens the table (or runs the sub-query). A sub-query without an alias
  // raises 11655 before anything is opened; a missing in-memory table
  // 11505 "Table '%s' does not exist"; any failure of the open is reported
  // as 10303 with the failure's text inside.
  TZDRAOTable(TZDRLocalSession* Session, bool IsTablesList, bool RequestLive, bool InMemory,
              const TParams* SubQueryParams, const WideString& SubQuerySQL, const WideString& Alias,
              const WideString& TableName, const AnsiString& SessionName, const AnsiString& DatabaseName,
              TZDRSQLParams* Params);
  ~TZDRAOTable() override;

  const char* ClassName() const override { return "TZDRAOTable"; }

  void DoFirst() override;
  void DoNext() override;
  bool DoEof() override;
  Int64 DoGetRecordCount() override;
  void CreateResultTable() override;
  void Materialize() override;
  void LockTables(Byte LockType) override;
  void UnlockTables() override;
  void SetOrderBy(const std::vector<TZDRSortKey>& Keys, const WideString& IndexName,
                  Integer Count) override;
  void CollectParameters(TZDRExprNodeList& List) override;
  // The condition handed to the source cursor stays there for the next run;
  // a materialised result is closed and the cursor finds its records anew.
  void RestoreState() override;

  // Also notes the table fields the names find: the source's cursor reads
  // only fields some name found (see NarrowReads).
  Integer FindFields(const WideString& FieldName, const WideString& TableName, bool LookupOnly,
                     TZDRIntegerArray* Result, bool MarkUsed) override;
  void PrepareExecute() override;

  bool HasTableField(const WideString& FieldName) override;
  TZDRLocalSession* GetTableCursorSession() const override;

  // Whether the output has to be a copy (see the file comment); an index
  // that serves the ORDER BY becomes the source's index.
  bool NeedsMaterialization();
  // The whole condition can go to the source's cursor.
  bool CursorCanTestCondition();

  // The dataset the rows are read from; the same object as the result
  // dataset until the operator materialises.
  std::unique_ptr<TZDRDataSet> TableDataSet;
  bool IsDirect = false;
  // The fields of the source when it was opened.
  Integer SourceFieldCount = 0;
  bool IsTablesList = false;
  bool Locked = false;
  Byte LockType = 0;
  // The condition the operator handed to the source cursor, which owns it.
  TZDRExpression* SavedCondition = nullptr;
  // The names of the table fields a name lookup found, upper-cased; a "*"
  // that found the table's fields sets ReadsEveryField.
  std::vector<WideString> ReadFieldNames;
  bool ReadsEveryField = false;
  // The source's cursor reads only the fields of ReadFieldNames, the
  // visible columns and the indexed fields.
  bool ReadsNarrowed = false;

private:
  // The dataset rows are read from: the source, or the result once the
  // source is gone.
  TZDRDataSet& Source() const;
  void FillTablesList();
  // Moves the conjuncts the source cursor can evaluate into a condition of
  // that cursor.
  void ApplyCondition();
  void FinishDirectOrMaterialized();
  // The source cursor's condition, when it is the one this operator gave it.
  bool CursorHoldsOwnCondition() const;
  void DetachOwnCondition();
  // Lets the source's cursor leave unread the string fields nothing of the
  // statement names, while only this operator or its parent reads the
  // source: a copy being made, or a direct source under a parent. Anything
  // in doubt (no own table component, a filter of the dataset, another
  // dataset on the cursor, a name that finds no table field) keeps whole
  // rows; the cursor reads a row whole again before any field it left out
  // is used.
  void NarrowReads();
  void NoteReadField(const WideString& Name);
};
