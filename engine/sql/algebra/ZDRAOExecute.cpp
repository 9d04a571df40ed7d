// The execution of an operator: the bottom-up Execute protocol, the result
// table an operator's output is written into, ORDER BY through one sort of
// the copied rows (the statement's result) or a temporary index (a child's),
// DISTINCT, TOP with a start row, SELECT ... INTO, and the state kept for
// executing a prepared tree again.
#include <cstring>
#include <exception>
#include <typeinfo>
#include <utility>

#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/schema/MetaDefs.h"
#include "engine/schema/RecordLayout.h"
#include "engine/sql/Expression.h"
#include "engine/sql/algebra/RecordComparison.h"
#include "engine/sql/algebra/ResultRowSort.h"
#include "engine/sql/algebra/ZDRAO.h"
#include "engine/components/EngineCursor.h"
// After the cursor header of the components, whose result names it renames.
#include "engine/storage/table/RecordBitmap.h"
#include "engine/storage/temp/TemporaryRecordManager.h"
#include "engine/storage/temp/TemporaryTableData.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"

namespace {

// Native error of a result dataset that is no table component.
constexpr Integer ZDRErrorResultNotATable = 30407;

// The visible fields of a dataset as a name list.
void VisibleFieldNames(TZDRDataSet& DataSet, Integer Count, TZDRWideStringList& Names) {
  TZDRAdvFieldDefs& defs = DataSet.AdvFieldDefs();
  for (Integer i = 0; i < Count && i < defs.GetCount(); ++i) Names.Add(defs.GetItem(i)->Name);
}

// Where a table that receives rows lives: a temporary table of the thread's
// temporary database, or the named table of SELECT ... INTO.
void PlaceTable(TZDRTable& Table, bool Temporary, bool InMemory, const WideString& TableName,
                const AnsiString& DatabaseName) {
  if (Temporary) {
    Table.SetInMemory(false);
    Table.SetTemporary(true);
    Table.SetTableName(WideString());
  } else {
    Table.SetTemporary(false);
    Table.SetInMemory(InMemory);
    Table.SetDatabaseName(DatabaseName);
    Table.SetTableName(TableName);
  }
}

// Equal texts, compared as bytes: names of links are compared at every run
// of a prepared tree.
bool SameLinkText(const WideString& A, const WideString& B) noexcept {
  return A.size() == B.size() && std::memcmp(A.data(), B.data(), A.size() * sizeof(WideChar)) == 0;
}

void RestoreLinkText(WideString& To, const WideString& From) {
  if (!SameLinkText(To, From)) To = From;
}

// P as a T: an object of exactly that class (the usual result table) is
// told by its type alone, without a search of the class tree at every run.
template <class T, class S>
T* AsExactlyOrDerived(S* P) {
  if (P == nullptr) return nullptr;
  if (typeid(*P) == typeid(T)) return static_cast<T*>(P);
  return dynamic_cast<T*>(P);
}

}  // namespace

void TZDRFieldLink::RestoreFrom(const TZDRFieldLink& Source) {
  RestoreLinkText(Name, Source.Name);
  RestoreLinkText(DisplayName, Source.DisplayName);
  RestoreLinkText(InitialName, Source.InitialName);
  RestoreLinkText(TableName, Source.TableName);
  RestoreLinkText(TableAlias, Source.TableAlias);
  FieldType = Source.FieldType;
  Precision = Source.Precision;
  Size = Source.Size;
  BlobCompressionAlgorithm = Source.BlobCompressionAlgorithm;
  BlobCompressionMode = Source.BlobCompressionMode;
  BlobBlockSize = Source.BlobBlockSize;
  SourceOperator = Source.SourceOperator;
  SourceDataSet = Source.SourceDataSet;
  Hidden = Source.Hidden;
  SourceFieldNo = Source.SourceFieldNo;
  OwnsExpression = Source.OwnsExpression;
  IsAggregated = Source.IsAggregated;
  Expression = Source.Expression;
}

TZDRTable& TZDRAO::ResultTable() {
  auto* table = AsExactlyOrDerived<TZDRTable>(ResultDataSet);
  if (table == nullptr)
    throw EZDRException::CreateFmt(ZDRErrorResultNotATable, "The result of %s is not a table", AnsiString(ClassName()));
  return *table;
}

// ---- Execute -------------------------------------------------------------------

void TZDRAO::Execute(bool ExecuteAsRoot) {
  AsRoot = ExecuteAsRoot;
  try {
    if (RunsAgain() && StateSaved) {
      RestoreState();
    } else {
      if (Condition) BindExpression(*Condition);
      if (ExecuteAsRoot) AfterRootBind();
    }
    if (!HasParameters && ParameterNodes.empty()) {
      CollectParameters(ParameterNodes);
      if (!ParameterNodes.empty()) HasParameters = true;
    }
    for (TZDRAO* child : {Left.get(), Right.get()}) {
      if (child == nullptr) continue;
      child->Reexecute = Reexecute;
      child->ReadByParent = true;
      child->Streamed = StreamsChild(*child) && child->CanStream();
      child->Execute(false);
      if (child->HasParameters) HasParameters = true;
      if (ExecuteAsRoot && !StateSaved) MoveParameters(child, ParameterNodes);
    }
    if (Streamed) {
      // The parent reads the rows as they come; the links stay on the
      // children, so the state a later run restores is the links as built.
      Materialized = false;
      if (RunsAgain() && !StateSaved) SaveState();
    } else {
      Materialize();
    }
  } catch (...) {
    if (!RunsAgain()) FreeSortLists();
    throw;
  }
  if (!RunsAgain()) FreeSortLists();
}

void TZDRAO::MarkParameterisedStatement() {
  InParameterisedStatement = true;
  for (TZDRAO* child : {Left.get(), Right.get()})
    if (child != nullptr) child->MarkParameterisedStatement();
}

void TZDRAO::MoveParameters(TZDRAO* Operator, TZDRExprNodeList& List) {
  if (Operator == nullptr) return;
  if (&Operator->ParameterNodes != &List) {
    List.insert(List.end(), Operator->ParameterNodes.begin(), Operator->ParameterNodes.end());
    Operator->ParameterNodes.clear();
  }
  MoveParameters(Operator->Left.get(), List);
  MoveParameters(Operator->Right.get(), List);
}

void TZDRAO::CollectParameters(TZDRExprNodeList& List) {
  for (const TZDRFieldLink& l : Links)
    if (l.OwnsExpression && l.Expression != nullptr) l.Expression->CollectParams(List);
  if (Condition) Condition->CollectParams(List);
}

void TZDRAO::SaveState() {
  StateSaved = true;
  SavedLinks = Links;
}

void TZDRAO::RestoreState() {
  Materialized = false;
  if (!IsBaseTable && ResultDataSet != nullptr) CloseOrKeepResult();
  RestoreLinks();
}

void TZDRAO::RestoreLinks() {
  if (Links.size() != SavedLinks.size()) {
    Links = SavedLinks;
    return;
  }
  for (size_t i = 0; i < Links.size(); ++i) Links[i].RestoreFrom(SavedLinks[i]);
}

void TZDRAO::CloseOrKeepResult() {
  KeepResult = CanKeepResult();
  if (!KeepResult) ResultDataSet->Close();
}

bool TZDRAO::CanKeepResult() {
  if (!ResultReusable || ResultColumns == nullptr || ResultDataSet != ResultOwned.get()) return false;
  auto* table = AsExactlyOrDerived<TZDRTable>(ResultDataSet);
  if (table == nullptr || !table->Active() || table->State() != dsBrowse || table->Filtered()) return false;
  TZDRCursor* cursor = table->Cursor();
  if (cursor == nullptr || !cursor->Temporary || cursor->TableData == nullptr) return false;
  // Another dataset that still has the result open shares its cursor: its
  // rows are not emptied under it (the table is closed as before).
  if (cursor->DataSet != nullptr && cursor->DataSet != table) return false;
  if (cursor->FilterExpression || cursor->BoundCondition || (cursor->RecordBitmap && cursor->RecordBitmap->Active()) ||
      cursor->RangeLow != nullptr || cursor->RangeHigh != nullptr || !cursor->OpenBLOBs.empty())
    return false;
  return AsExactlyOrDerived<TZDRTemporaryTableData>(cursor->TableData) != nullptr &&
         cursor->TableData->CursorCount() == 1;
}

// ---- materialisation ------------------------------------------------------------

void TZDRAO::Materialize() {
  if (Materialized) return;
  try {
    PrepareExecute();
    CreateResultTable();
    FillResult();
    if (RunsAgain() && !StateSaved) SaveState();
    CompleteResult();
  } catch (...) {
    FinishExecute();
    throw;
  }
  FinishExecute();
}

void TZDRAO::PrepareExecute() {
  if (DistinctRequested) UseHashDistinct();
  if (!RunsAgain()) ScratchValues.clear();
  if (SelectCount == 0)
    for (Integer i = 0; i < LinkCount(); ++i)
      if (!Links[static_cast<size_t>(i)].Hidden) VisibleColumns.AppendUnique(i);
  // A copy whose columns its parent never reads (a side of a cross join
  // that is filtered while copied) still needs one column to hold its rows.
  if (VisibleColumns.Count() == 0 && LinkCount() > 0) ShowColumn(0);
  // A sort column the result must hold to carry the sort index.
  if (SortListsSet)
    for (Integer link : SortLinks) ShowColumn(link);
  StoredCopiesPlanned = false;
  DistinctValues.clear();
  if (DuplicateMode != dmNone)
    for (Integer i = 0; i < VisibleColumns.Count(); ++i) DistinctValues.push_back(std::make_unique<TZDRVariant>());
  if (NeedsRowComparison()) RowComparison = std::make_unique<TZDRRecordComparison>(LinkCount(), GetRecordCount());
  HasTop = HasRowRange();
  if (HasTop) LimitWhileFilling = !SortListsSet;
  FinalCopy = !ResultTableName.empty() && ((HasTop && !LimitWhileFilling) || SortListsSet);
}

namespace {

bool SameColumns(const TZDRAdvFieldDefs& A, const TZDRAdvFieldDefs& B) {
  if (A.GetCount() != B.GetCount()) return false;
  for (Integer i = 0; i < A.GetCount(); ++i) {
    const TZDRAdvFieldDef& a = *A.GetItem(i);
    const TZDRAdvFieldDef& b = *B.GetItem(i);
    if (a.Name != b.Name || a.FieldType != b.FieldType || a.Size != b.Size || a.Required != b.Required ||
        a.BLOBCompressionAlgorithm != b.BLOBCompressionAlgorithm || a.BLOBCompressionMode != b.BLOBCompressionMode ||
        a.BLOBBlockSize != b.BLOBBlockSize)
      return false;
  }
  return true;
}

}  // namespace

bool TZDRAO::ResultSourcesUnchanged() const {
  if (ResultSources.size() != static_cast<size_t>(VisibleColumns.Count())) return false;
  for (Integer i = 0; i < VisibleColumns.Count(); ++i) {
    const TZDRResultColumnSource& s = ResultSources[static_cast<size_t>(i)];
    if (s.Link != VisibleColumns[i]) return false;
    const TZDRFieldLink& l = Links[static_cast<size_t>(s.Link)];
    if (l.FieldType != s.FieldType || l.Size != s.Size || l.BlobCompressionAlgorithm != s.BlobCompressionAlgorithm ||
        l.BlobCompressionMode != s.BlobCompressionMode || l.BlobBlockSize != s.BlobBlockSize ||
        !SameLinkText(l.DisplayName, s.DisplayName) || !SameLinkText(l.Name, s.Name) ||
        !SameLinkText(l.TableAlias, s.TableAlias) || !SameLinkText(l.TableName, s.TableName))
      return false;
  }
  return true;
}

void TZDRAO::EmptyKeptResult(TZDRTable& Table) {
  // The last run's table takes this run's rows: its rows, keys and BLOB
  // values go, its structure stays.
  TZDRCursor& cursor = *Table.Cursor();
  static_cast<TZDRTemporaryTableData*>(cursor.TableData)->ClearRows(cursor);
  cursor.ResetRecordBitmap();
  cursor.DataSet = &Table;
  Table.First();
}

void TZDRAO::CreateResultTable() {
  TZDRTable& table = ResultTable();
  const bool keep = std::exchange(KeepResult, false);
  if (keep && table.Active() && !SortListsSet && ResultColumns != nullptr && ResultSourcesUnchanged()) {
    // The links the columns come from are as at the last run, so are the
    // columns and their names: the names made unique then are given again
    // without building the columns to compare them.
    for (const TZDRResultColumnSource& s : ResultSources)
      if (s.OutputName != (s.DisplayName.empty() ? s.Name : s.DisplayName)) SetDisplayName(s.Link, s.OutputName);
    EmptyKeptResult(table);
    return;
  }
  // The output columns: each under its output name, made unique with the
  // table's alias (or name) and then a number where names repeat.
  auto columns = std::make_unique<TZDRAdvFieldDefs>();
  TZDRAdvFieldDefs& defs = *columns;
  std::vector<TZDRResultColumnSource> sources;
  for (Integer i = 0; i < VisibleColumns.Count(); ++i) {
    const Integer linkNo = VisibleColumns[i];
    const TZDRFieldLink& l = Links[static_cast<size_t>(linkNo)];
    sources.push_back(TZDRResultColumnSource{linkNo, l.DisplayName, l.Name, l.TableName, l.TableAlias, WideString(),
                                             l.FieldType, l.Size, l.BlobCompressionAlgorithm, l.BlobCompressionMode,
                                             l.BlobBlockSize});
    const WideString base = l.DisplayName.empty() ? l.Name : l.DisplayName;
    const WideString prefix = l.TableAlias.empty() ? l.TableName : l.TableAlias;
    WideString name = base;
    for (Integer k = 0; defs.Find(name) != nullptr; ++k)
      name = k == 0 ? prefix + u"_" + base : prefix + u"_" + base + u"_" + AnsiToWide(IntToStr(k));
    sources.back().OutputName = name;
    if (name != base) SetDisplayName(linkNo, name);
    TZDRAdvFieldDef* def = defs.AddFieldDef(name, ResultFieldType(l.FieldType), false, l.Size);
    def->BLOBCompressionAlgorithm = l.BlobCompressionAlgorithm;
    def->BLOBCompressionMode = l.BlobCompressionMode;
    if (l.BlobBlockSize > 0) def->BLOBBlockSize = l.BlobBlockSize;
  }
  if (keep && table.Active()) {
    if (!SortListsSet && ResultColumns != nullptr && SameColumns(*ResultColumns, defs)) {
      ResultSources = std::move(sources);
      EmptyKeptResult(table);
      return;
    }
    table.Close();
  }
  ResultSources = std::move(sources);
  ResultReusable = false;
  table.ClearDefs();
  table.AdvFieldDefs().Assign(defs);
  ResultColumns = std::move(columns);
  PlaceTable(table, ResultTableName.empty() || FinalCopy, ResultInMemory, ResultTableName, ResultDatabaseName);
  SortsRowsAtEnd = CanSortRowsAtEnd();
  if (SortListsSet && !SortsRowsAtEnd) AddSortIndex();
  table.SetIndexName(WideString());
  table.CreateTable();
  table.Open();
  if (SortsRowsAtEnd && AsExactlyOrDerived<TZDRTemporaryTableData>(table.Cursor()->TableData) == nullptr) {
    // Only a temporary table's records take an order; any other result
    // table gets its sort index after all.
    SortsRowsAtEnd = false;
    table.Close();
    AddSortIndex();
    table.CreateTable();
    table.Open();
  }
}

bool TZDRAO::CanSortRowsAtEnd() const {
  if (!SortListsSet || !OrderBySet || !AsRoot || SortLinks.empty()) return false;
  for (const Integer link : SortLinks) {
    // A column not shown raises its error where the sort index is made.
    if (link < 0 || !VisibleColumns.Contains(link)) return false;
    const Byte type = AdvancedTypeToFieldType(ResultFieldType(Links[static_cast<size_t>(link)].FieldType));
    if (!CanSortResultColumn(type)) return false;
  }
  return true;
}

void TZDRAO::SortResultRows(TZDRTable& Table) {
  TZDRCursor& cursor = *Table.Cursor();
  auto& data = static_cast<TZDRTemporaryTableData&>(*cursor.TableData);
  TZDRTemporaryRecordManager* records = data.TemporaryRecords();
  if (records == nullptr || records->RecordCount < 2) return;
  const TZDRFieldDefs& fields = *cursor.FieldDefs;
  std::vector<TZDRResultSortColumn> columns(SortLinks.size());
  for (size_t k = 0; k < SortLinks.size(); ++k) {
    // No projection yet: the visible columns are the table's fields.
    const Integer position = VisibleColumns.IndexOf(SortLinks[k]);
    if (!ResultSortColumn(fields, position, SortDirections[k] == u"DESC", SortCaseModes[k] == u"NO_CASE",
                          columns[k]))
      throw EZDRException::CreateFmt(30195, u"Column '%s' from ORDER BY clause not found", SortFieldNames[k]);
  }
  records->SetRecordOrder(SortedRecordOrder(*records, columns));
  // The cursor and the dataset's buffers stood on records in the old order.
  cursor.CurrentRecordID = TZDRRecordID();
  cursor.SetToBegin();
  Table.First();
}

void TZDRAO::AddSortIndex() {
  TZDRTable& table = ResultTable();
  TZDRIndexDefs& indexes = table.EngineIndexDefs();
  WideString name;
  bool taken = true;
  while (taken) {
    name = AnsiToWide(MakeUniqueName("TEMPORARY_TABLE_INDEX_"));
    taken = false;
    for (Integer i = 0; i < indexes.Count(); ++i) taken = taken || ZDRWideUpperCase(indexes.GetIndexDef(i)->Name) == ZDRWideUpperCase(name);
  }
  // The columns are the result fields that hold the sort links, so that an
  // output name (an alias, or a name made unique) is what the index names.
  TZDRIndexDef* def = indexes.Add();
  def->Name = name;
  def->IndexKind = 0;
  def->SetColumnCount(static_cast<Integer>(SortLinks.size()));
  TZDRAdvFieldDefs& fields = table.AdvFieldDefs();
  for (size_t k = 0; k < SortLinks.size(); ++k) {
    const Integer position = VisibleColumns.IndexOf(SortLinks[k]);
    if (position < 0 || position >= fields.GetCount())
      throw EZDRException::CreateFmt(30195, u"Column '%s' from ORDER BY clause not found", SortFieldNames[k]);
    TZDRIndexColumn& column = def->GetColumn(static_cast<Integer>(k));
    column.FieldName = fields.GetItem(position)->Name;
    column.Descending = SortDirections[k] == u"DESC";
    column.CaseInsensitive = SortCaseModes[k] == u"NO_CASE";
  }
}

void TZDRAO::FillResult() {
  First();
  Int64 emitted = 0;
  Int64 skipped = 0;
  // With the range applied while filling, the row that completes it is the
  // last one read.
  const auto complete = [&] { return LimitWhileFilling && TopCount >= 0 && emitted >= TopCount; };
  while (!Eof() && !complete()) {
    if (RowMatches() && EmitRow(skipped)) {
      ++emitted;
      if (complete()) break;
    }
    Next();
  }
}

bool TZDRAO::AcceptDistinctRow() {
  RowComparison->CalcRowHash();
  return RowComparison->AddRow();
}

bool TZDRAO::EmitRow(Int64& SkipCounter) {
  // Rows are numbered from 1 among those that passed the condition and the
  // duplicate test; those before TopStart are dropped.
  const auto passesStart = [&] {
    if (!LimitWhileFilling || TopStart < 0) return true;
    ++SkipCounter;
    return SkipCounter >= TopStart;
  };
  TZDRTable& table = ResultTable();
  const Integer count = VisibleColumns.Count();
  if (DuplicateMode == dmHash) {
    // Only the select-list columns decide duplicates; a column added for the
    // sort does not. A value is compared as the result field will hold it.
    const Integer decisive = SelectCount > 0 && SelectCount < count ? SelectCount : count;
    for (Integer i = 0; i < count; ++i) {
      const Integer linkNo = VisibleColumns[i];
      TZDRVariant& value = *DistinctValues[static_cast<size_t>(i)];
      GetFieldValue(value, linkNo, true, true);
      const Byte dataType = AdvancedTypeToFieldType(ResultFieldType(Links[static_cast<size_t>(linkNo)].FieldType));
      if (!value.IsNull() && dataType != dtUnknown && value.DataType() != dataType) value.CastTo(dataType);
      if (i < decisive) RowComparison->SetColumnHash(value, linkNo);
    }
    if (!AcceptDistinctRow() || !passesStart()) return false;
    table.Append();
    for (Integer i = 0; i < count; ++i) table.SetFieldVariant(*DistinctValues[static_cast<size_t>(i)], i, false);
    table.Post();
    for (auto& value : DistinctValues) value->SetNull(value->DataType());
    return true;
  }
  if (!passesStart()) return false;
  table.Append();
  if (!StoredCopiesPlanned) PlanStoredCopies(table);
  TZDRCursor* resultCursor = table.Cursor();
  Byte* row = resultCursor != nullptr ? table.GetActiveRecordBuffer() : nullptr;
  if (ScratchValues.size() < static_cast<size_t>(count)) ScratchValues.resize(static_cast<size_t>(count));
  // However the copy ends, no kept value still points into a source row.
  struct TInPlaceReads {
    bool& Flag;
    std::vector<std::unique_ptr<TZDRVariant>>& Values;
    ~TInPlaceReads() {
      Flag = false;
      for (auto& value : Values)
        if (value && value->IsReference()) value->SetNull(static_cast<Byte>(dtUnknown));
    }
  } inPlace{EmitReadsInPlace, ScratchValues};
  for (Integer i = 0; i < count; ++i) {
    const TZDRStoredColumnCopy& copy = StoredCopies[static_cast<size_t>(i)];
    if (copy.Source != nullptr && row != nullptr && CopyStoredColumn(copy, *resultCursor, row)) continue;
    auto& value = ScratchValues[static_cast<size_t>(i)];
    if (!value) value = std::make_unique<TZDRVariant>();
    EmitReadsInPlace = true;
    GetFieldValue(*value, VisibleColumns[i], true, true);
    EmitReadsInPlace = false;
    table.SetFieldVariant(*value, i, false);
    // A value that only points into a row is let go of entirely, since the
    // row moves on; a value of its own keeps its buffer for the next row.
    value->SetNull(value->IsReference() ? static_cast<Byte>(dtUnknown) : value->DataType());
  }
  table.Post();
  return true;
}

namespace {

// The table field a dataset's visible field FieldNo shows, -1 when none.
Integer VisibleToTableField(const TZDRCursor& Cursor, Integer FieldNo) {
  if (!Cursor.FieldDefs) return -1;
  if (!Cursor.ProjectionDefs) return FieldNo >= 0 && FieldNo < Cursor.FieldDefs->Count() ? FieldNo : -1;
  if (FieldNo < 0 || FieldNo >= Cursor.ProjectionDefs->Count()) return -1;
  const Integer no = Cursor.ProjectionDefs->GetFieldDef(FieldNo)->SourceFieldNo;
  return no >= 0 && no < Cursor.FieldDefs->Count() ? no : -1;
}

bool IsVisibleBLOB(const TZDRCursor& Cursor, Integer FieldNo) {
  const TZDRFieldDefs& defs = Cursor.ProjectionDefs ? *Cursor.ProjectionDefs : *Cursor.FieldDefs;
  return IsBLOBAdvancedType(defs.GetFieldDef(FieldNo)->FieldType);
}

}  // namespace

void TZDRAO::PlanStoredCopies(TZDRTable& Table) {
  const Integer count = VisibleColumns.Count();
  StoredCopies.resize(static_cast<size_t>(count));
  for (TZDRStoredColumnCopy& copy : StoredCopies) copy.Source = nullptr;
  StoredCopiesPlanned = true;
  TZDRCursor* result = Table.Cursor();
  if (!ReadsDataSetFieldsAsStored() || AggregatesOnly || result == nullptr || !result->FieldDefs) return;
  for (Integer i = 0; i < count; ++i) {
    // The links GetFieldValue reads straight from a dataset (EmitRow reads
    // hidden ones too); the operator's own result is read as a copy.
    const TZDRFieldLink& l = Links[static_cast<size_t>(VisibleColumns[i])];
    if (l.SourceDataSet == nullptr || l.OwnsExpression || l.SourceDataSet == ResultDataSet) continue;
    TZDRCursor* source = l.SourceDataSet->Cursor();
    if (source == nullptr) continue;
    const Integer from = VisibleToTableField(*source, l.SourceFieldNo);
    const Integer to = VisibleToTableField(*result, i);
    // A field the numbers do not reach raises its error on the value path.
    if (from < 0 || to < 0) continue;
    // The column's copy from the source field to the result field.
    const auto storedCopy = [&]() -> TZDRStoredColumnCopy& {
      TZDRStoredColumnCopy& copy = StoredCopies[static_cast<size_t>(i)];
      copy.Source = l.SourceDataSet;
      copy.SourceCursor = source;
      copy.SourceField = from;
      copy.ResultField = to;
      return copy;
    };
    const TZDRFieldDef& s = *source->FieldDefs->GetFieldDef(from);
    const TZDRFieldDef& r = *result->FieldDefs->GetFieldDef(to);
    const bool sourceBLOB = IsVisibleBLOB(*source, l.SourceFieldNo);
    const bool resultBLOB = IsVisibleBLOB(*result, i);
    if (sourceBLOB || resultBLOB) {
      // A BLOB goes through its own read and write; only a null one, which
      // the value path writes as the result's null bit alone, is set here.
      if (!sourceBLOB || !resultBLOB || s.DataType != r.DataType) continue;
      if (static_cast<size_t>(from) >= source->FieldDefs->RecordLayout().size() ||
          static_cast<size_t>(to) >= result->FieldDefs->RecordLayout().size())
        continue;
      storedCopy().NullOnly = true;
      continue;
    }
    if (IsBLOBFieldType(s.DataType) || s.DataType != r.DataType || s.BufferSize <= 0) continue;
    const TZDRRecordFields sourceLayout = source->FieldDefs->RecordLayout();
    const TZDRRecordFields resultLayout = result->FieldDefs->RecordLayout();
    if (static_cast<size_t>(from) >= sourceLayout.size() || static_cast<size_t>(to) >= resultLayout.size()) continue;
    const bool text = IsStringAdvancedType(r.FieldType);
    // Other values are copied whole: the source must hold all the result
    // field's bytes, as the value path asks.
    if (!text && (s.BufferSize < r.BufferSize || s.BufferSize < resultLayout[static_cast<size_t>(to)].DataSize))
      continue;
    TZDRStoredColumnCopy& copy = storedCopy();
    copy.SourceOffset = s.BufferOffset;
    copy.SourceSize = s.BufferSize;
    copy.TextType = text ? r.FieldType : 0;
    copy.NullOnly = false;
  }
}

bool TZDRAO::CopyStoredColumn(const TZDRStoredColumnCopy& Copy, TZDRCursor& ResultCursor, Byte* Row) {
  // As GetFieldVariant and SetFieldVariant leave them.
  if (Copy.Source->Cursor() != Copy.SourceCursor) return false;
  Byte* from = Copy.Source->GetActiveRecordBuffer();
  Copy.SourceCursor->CurrentRecordBuffer = from;
  if (from == nullptr) return false;
  ResultCursor.CurrentRecordBuffer = Row;
  const TZDRRecordFields layout = ResultCursor.FieldDefs->RecordLayout();
  if (IsRecordFieldNull(Copy.SourceField, from)) {
    SetRecordFieldValue(Copy.ResultField, layout, nullptr, Row);
    return true;
  }
  if (Copy.NullOnly) return false;
  if (!Copy.SourceCursor->ReadFields.empty()) Copy.SourceCursor->EnsureFieldRead(Copy.SourceField, from);
  const Byte* value = from + Copy.SourceOffset;
  if (Copy.TextType == 0) {
    SetRecordFieldValue(Copy.ResultField, layout, value, Row);
    return true;
  }
  // A text that does not end inside its field is cut by the value path.
  const Integer length = DataTypeTextLength(value, Copy.TextType, Copy.SourceSize);
  if (length + (IsWideAdvancedType(Copy.TextType) ? 2 : 1) > Copy.SourceSize) return false;
  SetRecordFieldValue(Copy.ResultField, layout, value, length, Row);
  return true;
}

void TZDRAO::CompleteResult() {
  if (SortsRowsAtEnd) {
    SortResultRows(ResultTable());
  } else if (SortListsSet && OrderBySet) {
    if (auto* table = dynamic_cast<TZDRTable*>(ResultDataSet)) {
      TZDRIndexDefs* indexes = table->Cursor() != nullptr ? table->Cursor()->GetIndexDefs() : nullptr;
      const Integer n = indexes != nullptr ? indexes->Count() : 0;
      if (n != 1) throw EZDRException::CreateFmt(11385, "Invalid index count = %d", n);
      // Copied: the cursor refills its list while the index is set.
      const WideString name = indexes->GetIndexDef(0)->Name;
      table->SetIndexName(name);
    }
  }
  if (SelectCount > 0 && SelectCount < VisibleColumns.Count()) {
    TZDRWideStringList names(0, 10, 100);
    VisibleFieldNames(*ResultDataSet, SelectCount, names);
    ResultDataSet->SetProjection(&names, &names);
  }
  if (FinalCopy && !HasTop) {
    TopStart = 1;
    TopCount = ResultDataSet->RecordCount();
    CopyRowRange();
  } else if (HasTop && !LimitWhileFilling) {
    CopyRowRange();
  }
  // Only the plain temporary table made for this operator is refilled in
  // place; a named table, a copy of a row range, a sort index or a
  // projection make the next run build its table again.
  ResultReusable = ResultTableName.empty() && !FinalCopy && !SortListsSet && !(HasTop && !LimitWhileFilling) &&
                   !(SelectCount > 0 && SelectCount < VisibleColumns.Count()) && ResultDataSet == ResultOwned.get();
  Materialized = true;
  ReleaseSources(!AsRoot, false);
}

void TZDRAO::CopyRowRange() {
  TZDRDataSet& old = *ResultDataSet;
  auto fresh = std::make_unique<TZDRTable>(nullptr);
  fresh->ClearDefs();
  PlaceTable(*fresh, !FinalCopy, ResultInMemory, ResultTableName, ResultDatabaseName);
  fresh->AdvFieldDefs().Assign(old.AdvFieldDefs());
  fresh->CreateTable();
  fresh->Open();
  const Integer fields = fresh->AdvFieldDefs().GetCount();
  TZDRVariant value;
  Int64 rowNo = 0;
  Int64 copied = 0;
  for (old.First(); !old.Eof(); old.Next()) {
    if (TopCount >= 0 && copied >= TopCount) break;
    ++rowNo;
    if (TopStart >= 0 && rowNo < TopStart) continue;
    fresh->Append();
    for (Integer f = 0; f < fields; ++f) {
      old.GetFieldVariant(value, f, true, false);
      fresh->SetFieldVariant(value, f, false);
    }
    fresh->Post();
    ++copied;
  }
  ResultOwned = std::move(fresh);
  ResultDataSet = ResultOwned.get();
}

void TZDRAO::ReleaseSources(bool RebindLinks, bool Final) {
  if (!Final || !RunsAgain()) {
    // With parameters the saved links keep the expressions for the next run.
    if (!RunsAgain()) FreeLinkExpressions();
    Integer position = 0;
    for (TZDRFieldLink& l : Links) {
      l.Expression = nullptr;
      if (!RebindLinks || l.Hidden) continue;
      const Integer visible = VisibleColumns.Count() > 0 ? VisibleColumns.IndexOf(static_cast<Integer>(&l - Links.data()))
                                                         : position++;
      l.SourceOperator = nullptr;
      l.OwnsExpression = false;
      l.IsAggregated = false;
      l.SourceDataSet = ResultDataSet;
      l.SourceFieldNo = visible;
    }
  }
  if (!RunsAgain() || Final) {
    DetachFromChildren();
    Left.reset();
    Right.reset();
  }
  if (Final) {
    SavedLinks.clear();
    FreeLinkExpressions();
    ParameterNodes.clear();
    Links.clear();
    Condition.reset();
    FreeSortLists();
    ResultDataSet = nullptr;
    ResultOwned.reset();
  }
}

void TZDRAO::FinishExecute() {
  // A tree kept for the next run keeps its values' buffers with it.
  if (!RunsAgain()) ScratchValues.clear();
  StoredCopies.clear();
  StoredCopiesPlanned = false;
  DistinctValues.clear();
  RowComparison.reset();
  // A streamed child was read in this run only: what it left on its own
  // children goes with this run (a kept tree starts it again at the next).
  for (TZDRAO* child : {Left.get(), Right.get()})
    if (child != nullptr && child->Streamed) child->FinishExecute();
}

// ---- ORDER BY -------------------------------------------------------------------

void TZDRAO::AllocSortLists(Integer Count) {
  SortListsSet = true;
  const auto n = static_cast<size_t>(Count < 0 ? 0 : Count);
  SortFieldNames.assign(n, WideString());
  SortDirections.assign(n, WideString());
  SortCaseModes.assign(n, WideString());
  SortLinks.assign(n, -1);
}

void TZDRAO::FreeSortLists() {
  SortListsSet = false;
  SortFieldNames.clear();
  SortDirections.clear();
  SortCaseModes.clear();
  SortLinks.clear();
}

WideString TZDRAO::GetSortFieldName(Integer LinkNo) {
  const TZDRFieldLink& l = Links[static_cast<size_t>(LinkNo)];
  if (l.SourceDataSet != nullptr && l.SourceDataSet != ResultDataSet) {
    TZDRAdvFieldDefs& defs = l.SourceDataSet->AdvFieldDefs();
    if (l.SourceFieldNo >= 0 && l.SourceFieldNo < defs.GetCount()) return defs.GetItem(l.SourceFieldNo)->Name;
  }
  return l.DisplayName.empty() ? l.Name : l.DisplayName;
}

void TZDRAO::ShowColumn(Integer LinkNo) {
  if (VisibleColumns.Contains(LinkNo)) return;
  Links[static_cast<size_t>(LinkNo)].Hidden = false;
  VisibleColumns.Append(LinkNo);
}

void TZDRAO::SetDisplayName(Integer LinkNo, const WideString& NewName) {
  TZDRFieldLink& l = Links[static_cast<size_t>(LinkNo)];
  const WideString old = l.DisplayName.empty() ? l.Name : l.DisplayName;
  l.DisplayName = NewName;
  for (size_t k = 0; k < SortLinks.size(); ++k)
    if (SortLinks[k] == LinkNo && SortFieldNames[k] == old) SortFieldNames[k] = NewName;
}

bool TZDRAO::MarksOrderByColumns() const { return true; }

void TZDRAO::SetOrderBy(const std::vector<TZDRSortKey>& Keys, const WideString& IndexName,
                        Integer Count) {
  OrderBySet = true;
  if (!IndexName.empty()) {
    OrderByIndexName = IndexName;
    return;
  }
  if (Count > static_cast<Integer>(Keys.size())) Count = static_cast<Integer>(Keys.size());
  AllocSortLists(Count);
  for (Integer k = 0; k < Count; ++k) {
    const TZDRSortKey& sortKey = Keys[static_cast<size_t>(k)];
    Integer linkNo = -1;
    if (sortKey.FieldNo < 1) {
      TZDRIntegerArray matches(0, 1, 100);
      if (FindFields(sortKey.FieldName, sortKey.TableName, false, &matches, MarksOrderByColumns()) == 0 ||
          matches.Count() == 0)
        throw EZDRException::CreateFmt(30195, u"Column '%s' from ORDER BY clause not found", sortKey.FieldName);
      linkNo = matches[0];
    } else {
      if (sortKey.FieldNo - 1 >= VisibleColumns.Count())
        throw EZDRException::CreateFmt(11666,
                                       "Invalid field number in ORDER BY clause. FieldNo = %d, number of fields = %d",
                                       sortKey.FieldNo - 1, VisibleColumns.Count());
      linkNo = VisibleColumns[sortKey.FieldNo - 1];
    }
    const auto i = static_cast<size_t>(k);
    SortFieldNames[i] = GetSortFieldName(linkNo);
    ShowColumn(linkNo);
    SortLinks[i] = linkNo;
    SortDirections[i] = sortKey.Descending ? u"DESC" : u"ASC";
    SortCaseModes[i] = sortKey.CaseInsensitive ? u"NO_CASE" : u"CASE";
  }
}

