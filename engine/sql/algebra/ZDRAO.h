// TZDRAO: one relational operator of a query's operator tree, and what all
// operator kinds share: the columns an operator delivers (its field links),
// name lookup, the select list, value access, and the execution protocol
// that builds the operator's output in a result table (materialisation,
// ORDER BY through a temporary index, DISTINCT through row hashing, TOP
// with a start row, SELECT ... INTO) and executes a prepared tree again.
//
// The SELECT planner builds the tree bottom-up, configures it (condition,
// row range, select list, ORDER BY, destination), locks it, executes the
// root and reads the root's result dataset. Every operator kind but the
// table operator always materialises its output into a temporary table of
// the thread's temporary database; a child is read by its parent while the
// parent fills its own result, and released once that result is complete
// (unless the tree holds parameters and is kept for re-execution).
//
// A link says where a column's value comes from: an expression the link
// owns, a field of a dataset (a table, a sub-query, or the operator's own
// result), or a column of a child operator.
#pragma once

#include <memory>
#include <vector>

#include "engine/foundations/EngineContainers.h"
#include "engine/sql/ExprNode.h"
#include "engine/sql/ExprOperator.h"
#include "engine/sql/SelectList.h"
#include "platform/rtl/Types.h"

class TZDRAO;
class TZDRAdvFieldDefs;
class TZDRCursor;
class TZDRDataSet;
class TZDRExpression;
class TZDRRecordComparison;
class TZDRTable;
class TZDRWideStringList;

// One column an operator can deliver.
struct TZDRFieldLink {
  // The column's name inside the operator, and its output name (empty:
  // Name).
  WideString Name;
  WideString DisplayName;
  // Name as it was when an expression or join column was made.
  WideString InitialName;
  // The table the column belongs to (empty for computed columns).
  WideString TableName;
  WideString TableAlias;
  Byte FieldType = 0;  // TZDRFieldType
  // The expression's third type attribute; 0 for table columns.
  Integer Precision = 0;
  Integer Size = 0;
  Byte BlobCompressionAlgorithm = 0;
  Byte BlobCompressionMode = 0;
  Integer BlobBlockSize = 0;
  // Exactly one source is used: the expression when OwnsExpression, else
  // SourceDataSet when set, else SourceOperator.
  TZDRAO* SourceOperator = nullptr;
  TZDRDataSet* SourceDataSet = nullptr;
  // The column exists but was not asked for: not copied into results, not
  // readable by ordinary reads.
  bool Hidden = false;
  // Field number in SourceDataSet, or link number in SourceOperator.
  Integer SourceFieldNo = -1;
  // The value is computed by Expression. The operator keeps the expression
  // (see TZDRAO::AdoptExpression); the link only refers to it.
  bool OwnsExpression = false;
  bool IsAggregated = false;
  TZDRExpression* Expression = nullptr;

  // Becomes a copy of Source, as assignment does, but leaves a text that is
  // the same as Source's as it is: a prepared tree's links are put back from
  // their saved copy at every run, and nearly all of them are unchanged. A
  // member added above must be added here too.
  void RestoreFrom(const TZDRFieldLink& Source);
};

// Values of DuplicateMode.
enum : Byte { dmNone = 0, dmHash = 3 };

class TZDRAO : public TZDRExprOperator {
public:
  // Init: the session and parameters (not owned), a sub-query text with its
  // alias (11655 "Every table in sub-query must have its own alias" for a
  // sub-query without one), the table name, and the children, which the
  // operator owns from here. The result dataset is a new table component,
  // or for a sub-query the dataset the query component makes.
  TZDRAO(TZDRLocalSession* Session, TZDRSQLParams* Params, const WideString& SubQuerySQL, const WideString& Alias,
         const WideString& TableName, std::unique_ptr<TZDRAO> Right, std::unique_ptr<TZDRAO> Left);
  // The final release: children, links, expressions, result dataset.
  ~TZDRAO() override;

  virtual const char* ClassName() const { return "TZDRAO"; }

  // ---- reading the operator ------------------------------------------------
  // What each kind implements for reading its input while it is being
  // materialised, or for being read by its parent without materialisation.
  virtual void DoFirst() {}
  virtual void DoNext() {}
  virtual bool DoEof() { return false; }
  virtual Int64 DoGetRecordCount();
  // What parents and the planner use: the result dataset once materialised,
  // else the Do operations.
  virtual void First();
  virtual void Next();
  virtual bool Eof();
  virtual Int64 GetRecordCount();

  // ---- execution -------------------------------------------------------------
  virtual void CreateResultTable();
  // True without a condition, else the condition's truth (a null is False).
  virtual bool RowMatches();
  virtual bool HasRowRange() const { return TopCount >= 0 || TopStart >= 0; }
  virtual void PrepareExecute();
  virtual void Materialize();
  virtual void FinishExecute();
  virtual void AfterRootBind() {}
  // Whether this operator can give its rows to a parent through the Do
  // operations alone: everything it applies while copying (a condition, a
  // row range, DISTINCT, an order, computed columns, a destination) it
  // would skip then, so an operator with any of them is copied.
  virtual bool CanStream() const { return false; }
  // Whether this operator reads Child once, front to back, and only while
  // it fills its own result, so that Child need not be copied first.
  virtual bool StreamsChild(const TZDRAO&) const { return false; }
  virtual bool NeedsRowComparison() const { return DuplicateMode == dmHash; }
  virtual void UseHashDistinct() { DuplicateMode = dmHash; }
  // The row whose column hashes were set is new: no accepted row has the
  // same values.
  virtual bool AcceptDistinctRow();
  // Executes the subtree and builds this operator's output; the root is
  // executed with AsRoot True, every child with False.
  virtual void Execute(bool AsRoot);
  // The select list Items[0..HighIndex] (a HighIndex below 0 stands for
  // "*"): expression items become computed columns, names become visible
  // columns. 10305 "Cannot find field %s" for a name that finds nothing.
  virtual void SetSelectList(TZDRSelectListItem* Items, Integer HighIndex, bool Distinct);
  Integer FindFields(const WideString& FieldName, const WideString& TableName, bool LookupOnly,
                     TZDRIntegerArray* Result, bool MarkUsed) override;
  // 10307 for a number out of range, 10309 for a link that reads nothing,
  // 10310 for a hidden link unless AllowHidden.
  void GetFieldValue(TZDRVariant& Value, Integer FieldNo, bool AllowHidden, bool ReadFlag) override;
  virtual void LockTables(Byte LockType);
  virtual void UnlockTables();
  // The ORDER BY entries Keys[0..Count-1], or the index IndexName of a
  // table (ORDER BY INDEX). 30195 for a name that finds no column, 11666 for
  // a column number outside the output.
  virtual void SetOrderBy(const std::vector<TZDRSortKey>& Keys, const WideString& IndexName, Integer Count);
  // Appends the parameter constants of the link expressions and of the
  // condition.
  virtual void CollectParameters(TZDRExprNodeList& List);
  virtual void SaveState();
  virtual void RestoreState();
  // Links becomes SavedLinks again (see TZDRFieldLink::RestoreFrom).
  void RestoreLinks();

  // ---- set-up by the planner -----------------------------------------------
  void SetCondition(std::unique_ptr<TZDRExpression> NewCondition) override;
  std::unique_ptr<TZDRExpression> TakeCondition() override;
  // The count becomes TopCount; a negative start row is row 1.
  void SetTop(Int64 StartRow, Int64 Count);
  void RequestDistinct() { DistinctRequested = true; }
  // SELECT ... INTO: the destination table.
  void SetResultTable(bool InMemory, const WideString& TableName, const AnsiString& DatabaseName);
  // Appends the parameter constants of Operator and of its whole subtree to
  // List and empties their lists.
  static void MoveParameters(TZDRAO* Operator, TZDRExprNodeList& List);

  // ---- links -------------------------------------------------------------------
  // 10376, 10377, 10378 "Invalid field number - FieldNo = %d, FieldCount =
  // %d" for a number out of range.
  Byte GetFieldType(Integer FieldNo) override;
  Integer GetFieldSize(Integer FieldNo) override;
  Integer GetFieldPrecision(Integer FieldNo) override;
  // DisplayName, or Name when that is empty; '' for a number out of range.
  WideString GetDisplayName(Integer FieldNo) const;
  // The name the column has where its value comes from; 10306 for a number
  // out of range.
  virtual WideString GetSourceFieldName(Integer FieldNo);
  // Every link is named after its source field, or "Expr" and a unique
  // number without one.
  void ResolveLinkNames();
  Integer LinkCount() const noexcept { return static_cast<Integer>(Links.size()); }
  // The dataset that holds the output once executed.
  TZDRDataSet* GetResultDataSet() const noexcept { return ResultDataSet; }

  // ---- what expressions see ------------------------------------------------
  bool HasTableField(const WideString&) override { return false; }
  TZDRLocalSession* GetSession() const override { return Session; }
  TZDRSQLParams* GetParams() const override { return Params; }
  TZDRLocalSession* GetTableCursorSession() const override { return nullptr; }
  TZDRExprOperator* LeftOperator() const override { return Left.get(); }
  TZDRExprOperator* RightOperator() const override { return Right.get(); }

  // ---- state -------------------------------------------------------------------
  bool AsRoot = false;
  // Executed by a parent operator, which alone reads this operator's rows.
  bool ReadByParent = false;
  // Read by its parent row by row through the Do operations, in one pass
  // and in step with the parent's own output, instead of from a copy: no
  // result table is made for it (see StreamsChild and CanStream).
  bool Streamed = false;
  // A table operator: name matching tests its own name and alias first.
  bool IsBaseTable = false;
  // Matching "*" does not show the operator's own hidden links.
  bool NoUnhideOnStar = false;
  // The part of WHERE, ON or HAVING tested at this operator.
  std::unique_ptr<TZDRExpression> Condition;
  Int64 TopCount = -1;
  Int64 TopStart = -1;
  std::unique_ptr<TZDRRecordComparison> RowComparison;
  bool HasParameters = false;
  // Part of a statement that has parameters: the tree runs again for each
  // set of values, so every operator of it keeps what a run needs, also one
  // no parameter reaches; its rows then follow the tables' changes between
  // runs instead of staying those of the first run.
  bool InParameterisedStatement = false;
  bool RunsAgain() const { return HasParameters || InParameterisedStatement; }
  void MarkParameterisedStatement();
  // The parameter constants of the subtree, not owned: the root's list is
  // where the statement puts new parameter values before a re-execution.
  TZDRExprNodeList ParameterNodes;
  bool Reexecute = false;
  bool StateSaved = false;
  bool RequestLive = false;
  bool ResultInMemory = false;
  WideString ResultTableName;
  AnsiString ResultDatabaseName;
  WideString TableName;
  WideString TableAlias;
  // The result dataset holds the operator's output.
  bool Materialized = false;
  // A table component, or a sub-query's dataset; see ResultOwned.
  TZDRDataSet* ResultDataSet = nullptr;
  TZDRIntegerArray VisibleColumns{0, 1, 100};
  // While set, reads of links from that child give null (outer joins).
  bool LeftIsNull = false;
  bool RightIsNull = false;
  // RowMatches inverts the condition; never set in this engine.
  bool NegateCondition = false;
  // Visible columns that came from the select list; ORDER BY may add more.
  Integer SelectCount = 0;
  // One value per visible column, so that a column's string or BLOB buffer
  // is reused from row to row instead of allocated for every value copied.
  // They outlive a run of a prepared tree, so a body's buffer is not made
  // again at every run either.
  std::vector<std::unique_ptr<TZDRVariant>> ScratchValues;
  // Set while EmitRow reads its row: a value read from a dataset may point
  // into that dataset's record buffer, since it is copied into the result
  // before the source moves.
  bool EmitReadsInPlace = false;
  // How EmitRow copies each visible column in this run, planned at its
  // first row: a field of a dataset whose result field has the same data
  // type and room goes from one record buffer into the other as the value
  // path would write it; Source nullptr: through ScratchValues.
  struct TZDRStoredColumnCopy {
    TZDRDataSet* Source = nullptr;
    TZDRCursor* SourceCursor = nullptr;
    // Table field numbers of the source and the result.
    Integer SourceField = -1;
    Integer ResultField = -1;
    Integer SourceOffset = 0;
    Integer SourceSize = 0;
    // The field type of a text column, whose bytes must end inside the
    // source field; 0 for other columns.
    Byte TextType = 0;
    // A BLOB column: only a null value is set here, any other goes the
    // value path.
    bool NullOnly = false;
  };
  std::vector<TZDRStoredColumnCopy> StoredCopies;
  bool StoredCopiesPlanned = false;
  bool DistinctRequested = false;
  Byte DuplicateMode = dmNone;
  std::vector<std::unique_ptr<TZDRVariant>> DistinctValues;
  // The ORDER BY lists; empty (SortListsSet False) without ORDER BY.
  bool SortListsSet = false;
  std::vector<WideString> SortFieldNames;
  std::vector<WideString> SortDirections;
  std::vector<WideString> SortCaseModes;
  std::vector<Integer> SortLinks;
  WideString OrderByIndexName;
  bool HasExpressionColumns = false;
  bool HasAggregates = false;
  bool OrderBySet = false;
  // Only aggregated links can be read; the others read null (grouping over
  // no rows).
  bool AggregatesOnly = false;
  bool FinalCopy = false;
  bool HasTop = false;
  bool LimitWhileFilling = false;
  std::vector<TZDRFieldLink> SavedLinks;
  // The columns the result table was made with, and whether that table can
  // take the next run's rows in place (a temporary table of the operator's
  // own: no copied row range, no sort index, no projection). KeepResult: the
  // last run's table stayed open for this run, which empties it when the
  // columns come out the same and otherwise makes a new one.
  std::unique_ptr<TZDRAdvFieldDefs> ResultColumns;
  // What each column of ResultColumns was made from: its link as it was
  // then and the output name it got.
  struct TZDRResultColumnSource {
    Integer Link;
    WideString DisplayName, Name, TableName, TableAlias, OutputName;
    Byte FieldType;
    Integer Size;
    Byte BlobCompressionAlgorithm, BlobCompressionMode;
    Integer BlobBlockSize;
  };
  std::vector<TZDRResultColumnSource> ResultSources;
  bool ResultReusable = false;
  bool KeepResult = false;
  TZDRLocalSession* Session = nullptr;
  TZDRSQLParams* Params = nullptr;
  std::vector<TZDRFieldLink> Links;
  std::unique_ptr<TZDRAO> Left;
  std::unique_ptr<TZDRAO> Right;

  // ---- helpers the operator kinds share --------------------------------------
  // The operator keeps Expression for as long as a link may refer to it.
  TZDRExpression* AdoptExpression(std::unique_ptr<TZDRExpression> Expression);
  // Creates, or clears, the ORDER BY lists with Count entries.
  void AllocSortLists(Integer Count);
  void FreeSortLists();
  // Binds Expression's fields to this operator.
  void BindExpression(TZDRExpression& Expression);
  // Appends a link and returns its number.
  Integer AddLink(const TZDRFieldLink& Link);
  // A link that reads link LinkNo of Child, with its name, table, type and
  // BLOB settings (not its output name, visibility or expression).
  static TZDRFieldLink LinkToChild(TZDRAO& Child, Integer LinkNo);

protected:
  // The result dataset of another kind than a table component (a sub-query's
  // dataset), or the table component made here.
  std::unique_ptr<TZDRDataSet> ResultOwned;
  // Before a run of the prepared tree: the last run's result table stays
  // open to be refilled when nothing but this operator reads it and its
  // cursor carries no filter, range or restricted view; otherwise it closes.
  void CloseOrKeepResult();
  // Whether the visible columns come from the links ResultSources recorded,
  // unchanged.
  bool ResultSourcesUnchanged() const;
  void EmptyKeptResult(TZDRTable& Table);
  bool CanKeepResult();

  // What the operator leaves on its children's datasets goes before they do
  // (a join's lookup condition on its inner cursor).
  virtual void DetachFromChildren() {}
  // ORDER BY shows the columns it finds (the group operator's ORDER BY
  // looks its columns up without showing them).
  virtual bool MarksOrderByColumns() const;
  // Whether a link that reads a dataset field gives that field's stored
  // value as it is, so that EmitRow may copy it without a value (an
  // operator whose GetFieldValue answers otherwise says no).
  virtual bool ReadsDataSetFieldsAsStored() const { return true; }

  // The result table, which this operator made (11396 when the result
  // dataset is not a table component).
  TZDRTable& ResultTable();
  // Builds the output: reads the input through the Do operations and writes
  // every qualifying row into the result table.
  void FillResult();
  // Writes one row unless DISTINCT or the start of the row range drops it;
  // true when it wrote one.
  bool EmitRow(Int64& SkipCounter);
  void PlanStoredCopies(TZDRTable& Table);
  // Copies one planned column of the current source row into the result's
  // record buffer Row; false when the value path must take it.
  static bool CopyStoredColumn(const TZDRStoredColumnCopy& Copy, TZDRCursor& ResultCursor, Byte* Row);
  // ORDER BY index, projection onto the select-list columns, the row range.
  void CompleteResult();
  // Copies the rows TopStart .. TopStart + TopCount - 1 of the sorted
  // result into a new table that replaces it.
  void CopyRowRange();
  void AddSortIndex();
  // Whether this run's ORDER BY sorts the copied rows once at the end
  // (SortResultRows) rather than through a sort index filled row by row:
  // for the statement's own result, which is only read in order (a child's
  // sorted result is searched by its index), when every sort column is of a
  // type the end sort takes.
  bool CanSortRowsAtEnd() const;
  // Puts the temporary result table's records in the ORDER BY's order.
  void SortResultRows(TZDRTable& Table);
  bool SortsRowsAtEnd = false;
  // The links and children the complete result no longer needs.
  void ReleaseSources(bool RebindLinks, bool Final);
  // The name the sort index uses for a link.
  WideString GetSortFieldName(Integer LinkNo);
  // Shows the link and appends it to the visible columns.
  void ShowColumn(Integer LinkNo);
  // A new output name replaces the link's old one among the sort names.
  void SetDisplayName(Integer LinkNo, const WideString& NewName);
  // The select list's column: a copy when the link is visible already.
  Integer AddSelectColumn(Integer LinkNo, const TZDRSelectListItem& Item, bool Star);
  TZDRFieldLink& Link(Integer FieldNo, Integer Code);
  // The expressions links refer to; freed once no link needs them.
  std::vector<std::unique_ptr<TZDRExpression>> LinkExpressions;
  void FreeLinkExpressions();
};

// The plain field type of a result column: an auto-increment type becomes
// the first type of the same data type.
Byte ResultFieldType(Byte FieldType);
