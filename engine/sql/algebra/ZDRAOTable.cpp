#include "engine/sql/algebra/ZDRAOTable.h"

#include <algorithm>
#include <exception>

#include "engine/components/Database.h"
#include "engine/components/Session.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/schema/MetaDefs.h"
#include "engine/sql/ConditionAnalysis.h"
#include "engine/sql/ExprNodeSubQuery.h"
#include "engine/sql/Expression.h"
#include "engine/sql/algebra/QueryDataSets.h"
#include "engine/components/EngineCursor.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"

namespace {

// The TABLES list's column names, in order.
const char16_t* const TablesListFields[] = {u"Table Name", u"Creation Date", u"Last Modification Date",
                                            u"Last Operation", u"Status", u"State", u"MetaData State", u"Comment"};
constexpr Integer TablesListFieldCount = 8;

bool ExpressionHoldsSubQuery(const TZDRExpression* Expression) {
  return Expression != nullptr && HoldsSubQuery(Expression->Root.get());
}

TZDRCursor* CursorOf(const std::unique_ptr<TZDRDataSet>& DataSet) {
  return DataSet ? DataSet->Cursor() : nullptr;
}

}  // namespace

TZDRAOTable::TZDRAOTable(TZDRLocalSession* Session, bool IsTablesListFlag, bool RequestLiveResult, bool InMemory,
                         const TParams* SubQueryParams, const WideString& SubQuerySQL, const WideString& Alias,
                         const WideString& TableNameToRead, const AnsiString& SessionName,
                         const AnsiString& DatabaseName, TZDRSQLParams* Params)
    : TZDRAO(Session, Params, SubQuerySQL, Alias, TableNameToRead, nullptr, nullptr) {
  TableDataSet = std::move(ResultOwned);
  ResultDataSet = TableDataSet.get();
  IsBaseTable = true;
  RequestLive = RequestLiveResult;
  TZDRDataSet& source = *TableDataSet;
  if (auto* table = dynamic_cast<TZDRTable*>(&source)) {
    table->SetInMemory(InMemory);
    if (!DatabaseName.empty()) table->SetDatabaseName(DatabaseName);
    table->SetSessionName(SessionName);
    table->SetTableName(TableNameToRead);
    IsTablesList = IsTablesListFlag || table->IsSystemTablesTable();
    if (IsTablesList)
      FillTablesList();
    else if (InMemory && !table->Exists())
      throw EZDRException::CreateFmt(11505, u"Table '%s' does not exist", TableNameToRead);
  } else {
    source.SetInMemory(InMemory);
    if (!DatabaseName.empty()) source.SetDatabaseName(DatabaseName);
    source.SetSessionName(SessionName);
    QueryDataSets()->RequestLiveResult(source, SubQueryParams);
  }
  try {
    source.Open();
  } catch (const std::exception& e) {
    throw EZDRException::CreateFmt(
        10303,
        u"Cannot open table or sub-query. \r\nTableName = %s\r\nDatabaseName = %s\r\nSessionName = %s\r\nInMemory = "
        u"%s\r\nSubQuery SQL: \r\n%s\r\nError: \r\n%s",
        TableNameToRead, source.DatabaseName(), source.SessionName(), AnsiString(InMemory ? "True" : "False"),
        SubQuerySQL, AnsiString(e.what()));
  }
  TZDRAdvFieldDefs& defs = source.AdvFieldDefs();
  for (Integer i = 0; i < defs.GetCount(); ++i) {
    const TZDRAdvFieldDef& def = *defs.GetItem(i);
    TZDRFieldLink l;
    l.Name = def.Name;
    l.TableName = TableName;
    l.TableAlias = TableAlias;
    l.FieldType = def.FieldType;
    l.Size = def.Size;
    l.BlobCompressionAlgorithm = def.BLOBCompressionAlgorithm;
    l.BlobCompressionMode = def.BLOBCompressionMode;
    l.BlobBlockSize = def.BLOBBlockSize;
    l.SourceDataSet = &source;
    l.SourceFieldNo = i;
    l.Hidden = true;
    AddLink(l);
  }
  SourceFieldCount = defs.GetCount();
}

TZDRAOTable::~TZDRAOTable() {
  try {
    UnlockTables();
  } catch (...) {
    // Going anyway.
  }
  SavedCondition = nullptr;
  if (ResultDataSet == TableDataSet.get()) ResultDataSet = nullptr;
  try {
    TableDataSet.reset();
  } catch (...) {
    // The dataset closes as far as it can.
  }
}

TZDRDataSet& TZDRAOTable::Source() const { return TableDataSet ? *TableDataSet : *ResultDataSet; }

// ---- the TABLES list -----------------------------------------------------------

void TZDRAOTable::FillTablesList() {
  auto& table = static_cast<TZDRTable&>(*TableDataSet);
  TZDRTableInfoArray infos;
  if (TZDRDatabase* database = table.Database()) {
    database->GetTablesInfo(true, infos);
  } else {
    TZDRSession* session = Sessions().GetSession(table.SessionName());
    TZDRDatabase* opened = session->OpenDatabase(table.DatabaseName(), table.InMemory(), nullptr, false);
    if (opened == nullptr) throw EZDRException::CreateFmt(11245, "Cannot open database '%s'", table.DatabaseName());
    try {
      opened->GetTablesInfo(true, infos);
    } catch (...) {
      opened->Session()->CloseDatabase(opened);
      throw;
    }
    opened->Session()->CloseDatabase(opened);
  }
  Integer longestName = 1, longestComment = 1;
  for (const TZDRTableInfo& info : infos) {
    longestName = std::max(longestName, static_cast<Integer>(info.Name.size()));
    longestComment = std::max(longestComment, static_cast<Integer>(info.Comment.size()));
  }
  table.SetInMemory(false);
  table.SetTemporary(true);
  table.SetTableName(WideString());
  table.ClearDefs();
  TZDRAdvFieldDefs& defs = table.AdvFieldDefs();
  // "Last Operation" holds the longest statement kind name in full.
  defs.AddFieldDef(TablesListFields[0], aftWideChar, false, longestName);
  defs.AddFieldDef(TablesListFields[1], aftDateTime, false, 0);
  defs.AddFieldDef(TablesListFields[2], aftDateTime, false, 0);
  defs.AddFieldDef(TablesListFields[3], aftWideChar, false, OperationNameWidth());
  defs.AddFieldDef(TablesListFields[4], aftChar, false, 4);
  defs.AddFieldDef(TablesListFields[5], aftChar, false, 8);
  defs.AddFieldDef(TablesListFields[6], aftChar, false, 2);
  defs.AddFieldDef(TablesListFields[7], aftWideChar, false, longestComment);
  table.CreateTable();
  table.Open();
  TZDRVariant value;
  // A variant converts what it is given to the type it holds: each field's
  // value starts from an empty one.
  const auto put = [&](Integer FieldNo) {
    table.SetFieldVariant(value, FieldNo, false);
    value.Clear(dtUnknown);
  };
  for (const TZDRTableInfo& info : infos) {
    table.Append();
    value.SetAsWideString(info.Name);
    put(0);
    value.SetAsDateTime(info.CreationDate);
    put(1);
    value.SetAsDateTime(info.LastChangeTime);
    put(2);
    value.SetAsWideString(SQLCommandKindName(info.LastOperation));
    put(3);
    // The status word: the stamp's flags byte, and the byte after it above.
    value.SetAsString(IntToHex(static_cast<Cardinal>(info.Flags) | (static_cast<Cardinal>(info.Reserved) << 8), 4));
    put(4);
    value.SetAsString(IntToHex(info.ChangeCount, 8));
    put(5);
    value.SetAsString(IntToHex(static_cast<Cardinal>(info.StructureChangeCount), 2));
    put(6);
    if (info.Comment.empty())
      value.SetNull(dtWideString);
    else
      value.SetAsWideString(info.Comment);
    put(7);
    table.Post();
  }
}

void TZDRAOTable::SetOrderBy(const std::vector<TZDRSortKey>& Keys, const WideString& IndexName,
                             Integer Count) {
  if (!IsTablesList || !IndexName.empty()) {
    TZDRAO::SetOrderBy(Keys, IndexName, Count);
    return;
  }
  OrderBySet = true;
  if (Count > static_cast<Integer>(Keys.size())) Count = static_cast<Integer>(Keys.size());
  if (Count <= 0) return;
  WideString fields, descending;
  const auto append = [](WideString& List, const WideString& Name) {
    if (!List.empty()) List += u";";
    List += Name;
  };
  auto& table = static_cast<TZDRTable&>(*TableDataSet);
  for (Integer k = 0; k < Count; ++k) {
    const TZDRSortKey& sortKey = Keys[static_cast<size_t>(k)];
    WideString name;
    if (sortKey.FieldNo >= 1) {
      if (sortKey.FieldNo > TablesListFieldCount || sortKey.FieldNo > LinkCount())
        throw EZDRException::CreateFmt(11666,
                                       "Invalid field number in ORDER BY clause. FieldNo = %d, number of fields = %d",
                                       sortKey.FieldNo - 1, TablesListFieldCount);
      name = Links[static_cast<size_t>(sortKey.FieldNo - 1)].Name;
    } else {
      if (table.AdvFieldDefs().Find(sortKey.FieldName) == nullptr)
        throw EZDRException::CreateFmt(30195, u"Column '%s' from ORDER BY clause not found", sortKey.FieldName);
      name = sortKey.FieldName;
    }
    append(fields, name);
    if (sortKey.Descending) append(descending, name);
  }
  table.AddIndex(u"OrderByIndex", fields, fields, descending, TIndexOptions{});
  table.SetIndexName(u"OrderByIndex");
  FreeSortLists();
}

// ---- reading the source -------------------------------------------------------

void TZDRAOTable::DoFirst() { Source().First(); }

void TZDRAOTable::DoNext() { Source().Next(); }

bool TZDRAOTable::DoEof() { return Source().Eof(); }

Int64 TZDRAOTable::DoGetRecordCount() {
  return Materialized || !TableDataSet ? ResultDataSet->RecordCount() : TableDataSet->RecordCount();
}

// ---- the fields the statement reads ----------------------------------------------

Integer TZDRAOTable::FindFields(const WideString& FieldName, const WideString& TableNameToFind, bool LookupOnly,
                                TZDRIntegerArray* Result, bool MarkUsed) {
  const Integer count = TZDRAO::FindFields(FieldName, TableNameToFind, LookupOnly, Result, MarkUsed);
  // Looked up again on its own: the caller's array may hold the matches
  // already, and then they are not counted.
  TZDRIntegerArray found(0, 1, 100);
  TZDRAO::FindFields(FieldName, TableNameToFind, true, &found, false);
  if (found.Count() == 0) return count;
  if (FieldName == u"*") {
    ReadsEveryField = true;
    if (ReadsNarrowed)
      if (TZDRCursor* cursor = CursorOf(TableDataSet))
        for (Integer i = 0; i < static_cast<Integer>(cursor->ReadFields.size()); ++i) cursor->AddReadField(i);
    return count;
  }
  for (Integer i = 0; i < found.Count(); ++i) {
    const TZDRFieldLink& l = Links[static_cast<size_t>(found[i])];
    // A computed column's own fields were found when it was bound.
    if (!l.OwnsExpression) NoteReadField(l.Name);
  }
  return count;
}

void TZDRAOTable::NoteReadField(const WideString& Name) {
  const WideString upper = ZDRWideUpperCase(Name);
  if (std::find(ReadFieldNames.begin(), ReadFieldNames.end(), upper) != ReadFieldNames.end()) return;
  ReadFieldNames.push_back(upper);
  if (!ReadsNarrowed) return;
  TZDRCursor* cursor = CursorOf(TableDataSet);
  if (cursor == nullptr || !cursor->FieldDefs) return;
  const Integer no = cursor->FieldDefs->IndexOfName(Name);
  if (no >= 0) {
    cursor->AddReadField(no);
  } else {
    // A name that is no field of the table: every field again.
    for (Integer i = 0; i < static_cast<Integer>(cursor->ReadFields.size()); ++i) cursor->AddReadField(i);
  }
}

void TZDRAOTable::PrepareExecute() {
  TZDRAO::PrepareExecute();
  // The copy's columns are known now (PrepareExecute may add one).
  NarrowReads();
}

void TZDRAOTable::NarrowReads() {
  if (ReadsNarrowed || ReadsEveryField || IsTablesList) return;
  auto* table = dynamic_cast<TZDRTable*>(TableDataSet.get());
  TZDRCursor* cursor = table != nullptr ? table->Cursor() : nullptr;
  if (cursor == nullptr || !cursor->FieldDefs || !cursor->FieldDefs->HasVarData || cursor->FilterCallback ||
      (cursor->DataSet != nullptr && cursor->DataSet != table))
    return;
  // A sub-query's rows are read while this table's are: whole rows then.
  if (ExpressionHoldsSubQuery(Condition.get()) || ExpressionHoldsSubQuery(SavedCondition)) return;
  for (const TZDRFieldLink& l : Links)
    if (l.OwnsExpression && ExpressionHoldsSubQuery(l.Expression)) return;
  TZDRFieldDefs& defs = *cursor->FieldDefs;
  const Integer count = defs.Count();
  std::vector<Byte> fields(static_cast<size_t>(count), 0);
  // Only strings live outside the row: every other field comes with it.
  for (Integer i = 0; i < count; ++i) {
    const Byte type = defs.GetFieldDef(i)->DataType;
    if (type != dtString && type != dtWideString) fields[static_cast<size_t>(i)] = 1;
  }
  const auto take = [&](const WideString& Name) {
    const Integer no = defs.IndexOfName(Name);
    if (no < 0) return false;
    fields[static_cast<size_t>(no)] = 1;
    return true;
  };
  for (const WideString& name : ReadFieldNames)
    if (!take(name)) return;
  for (Integer i = 0; i < VisibleColumns.Count(); ++i) {
    const TZDRFieldLink& l = Links[static_cast<size_t>(VisibleColumns[i])];
    if (!l.OwnsExpression && !take(l.Name)) return;
  }
  // A cursor moving by an index, or kept in a range, compares the keys in
  // its record buffer.
  if (TZDRIndexDefs* indexes = cursor->GetIndexDefs())
    for (Integer i = 0; i < indexes->Count(); ++i) {
      const TZDRIndexDef& index = *indexes->GetIndexDef(i);
      for (Integer c = 0; c < index.GetColumnCount(); ++c)
        if (!take(index.GetColumn(c).FieldName)) return;
    }
  if (std::find(fields.begin(), fields.end(), Byte(0)) == fields.end()) return;
  cursor->SetReadFields(std::move(fields));
  ReadsNarrowed = true;
}

bool TZDRAOTable::HasTableField(const WideString& FieldName) {
  TZDRCursor* cursor = CursorOf(TableDataSet);
  if (cursor != nullptr && cursor->FieldDefs) return cursor->FieldDefs->IndexOfName(FieldName) >= 0;
  return TableDataSet && TableDataSet->AdvFieldDefs().Find(FieldName) != nullptr;
}

TZDRLocalSession* TZDRAOTable::GetTableCursorSession() const {
  return TableDataSet ? TableDataSet->GetLocalSession() : nullptr;
}

// ---- execution -------------------------------------------------------------------

bool TZDRAOTable::NeedsMaterialization() {
  // The source's fields as opened: a direct result run again has the
  // source projected onto the selected columns.
  const Integer sourceFields = TableDataSet ? SourceFieldCount : 0;
  bool needs = LinkCount() > sourceFields || DistinctRequested || !ResultTableName.empty() ||
               (AsRoot && !RequestLive) || TopCount >= 0 || !CursorCanTestCondition();
  if (SortListsSet) {
    auto* table = dynamic_cast<TZDRTable*>(TableDataSet.get());
    if (table == nullptr) return true;
    // The table's own names of the sorted columns; a computed column has
    // none, and no index of the table serves it.
    TZDRWideStringList names(0, 10, 100), directions(0, 10, 100), cases(0, 10, 100);
    for (size_t k = 0; k < SortFieldNames.size(); ++k) {
      const TZDRFieldLink& l = Links[static_cast<size_t>(SortLinks[k])];
      if (l.OwnsExpression || l.SourceDataSet != TableDataSet.get()) return true;
      names.Add(l.Name);
      directions.Add(SortDirections[k]);
      cases.Add(SortCaseModes[k]);
    }
    WideString indexName;
    table->FindIndexByFields(&names, &directions, indexName, &cases);
    if (indexName.empty()) return true;
    // Reading the source in that index's order gives the sorted output,
    // also into a copy made for another reason, which then needs no sort
    // index of its own. The source keeps the index for every later run of
    // a kept tree.
    table->SetIndexName(indexName);
    FreeSortLists();
  }
  return needs;
}

void TZDRAOTable::Materialize() {
  if (Materialized) return;
  if (!OrderByIndexName.empty()) {
    TZDRDataSet& source = Source();
    TZDRCursor* cursor = source.Cursor();
    TZDRIndexDefs* indexes = cursor != nullptr ? cursor->GetIndexDefs() : nullptr;
    if (indexes == nullptr || indexes->IndexOfName(OrderByIndexName) < 0)
      throw EZDRException::CreateFmt(11667, u"Error - index '%s' does not exist in table '%s'", OrderByIndexName,
                                     cursor != nullptr ? cursor->TableName : TableName);
    if (auto* table = dynamic_cast<TZDRTable*>(&source)) table->SetIndexName(OrderByIndexName);
  }
  if (NeedsMaterialization()) {
    if (!Reexecute || !ResultOwned) {
      ResultOwned = std::make_unique<TZDRTable>(nullptr);
      ResultDataSet = ResultOwned.get();
    }
    TZDRAO::Materialize();
    FinishDirectOrMaterialized();
    return;
  }
  // Columns ORDER BY added after the select list's are served by the index
  // the source is read in and are not part of the output: a copy would
  // project them away, so the projection leaves them out.
  if (SelectCount > 0)
    while (VisibleColumns.Count() > SelectCount) {
      TZDRFieldLink& extra = Links[static_cast<size_t>(VisibleColumns[VisibleColumns.Count() - 1])];
      extra.Hidden = true;
      extra.SourceDataSet = nullptr;
      VisibleColumns.Delete(VisibleColumns.Count() - 1);
    }
  TZDRWideStringList names(0, 10, 100), outputNames(0, 10, 100);
  for (Integer i = 0; i < VisibleColumns.Count(); ++i) {
    const Integer linkNo = VisibleColumns[i];
    const TZDRFieldLink& l = Links[static_cast<size_t>(linkNo)];
    if (l.Hidden)
      throw EZDRException::CreateFmt(
          11498, u"Cannot access hidden field: table name = %s, field name = %s, display name = %s, FieldNo = %d",
          TableName, l.Name, l.DisplayName, linkNo);
    if (l.DisplayName.empty())
      throw EZDRException::CreateFmt(11500,
                                     u"Error - empty field display name, table name = %s, field name = %s, field no = %d",
                                     TableName, l.Name, linkNo);
    names.Add(l.Name);
    outputNames.Add(l.DisplayName);
  }
  TZDRDataSet& source = Source();
  if (names.Count() > 0) {
    source.First();
    source.SetProjection(&names, &outputNames);
  }
  if (Condition && !Condition->IsEmpty()) {
    SavedCondition = Condition.get();
    source.AttachExpression(TZDROwned<TZDRExpression>(Condition.release(), FreeExpression));
  }
  Condition.reset();
  FinishDirectOrMaterialized();
  // Only the parent reads a direct source that is not the statement's
  // result.
  if (ReadByParent && !AsRoot) NarrowReads();
}

void TZDRAOTable::CreateResultTable() {
  TZDRAO::CreateResultTable();
  if (Condition && !(RunsAgain() && Reexecute)) ApplyCondition();
}

bool TZDRAOTable::CursorCanTestCondition() {
  if (!Condition || Condition->IsEmpty()) return true;
  // The rows of a sub-query's result carry that query's own condition, and
  // a sub-query node must report its own errors rather than have a cursor
  // turn them into a failed read: such conditions are tested while copying.
  if (dynamic_cast<TZDRTable*>(TableDataSet.get()) == nullptr) return false;
  return Condition->Root->IsTableLocal(this);
}

void TZDRAOTable::ApplyCondition() {
  if (dynamic_cast<TZDRTable*>(TableDataSet.get()) == nullptr) return;
  std::unique_ptr<TZDRExpression> local = ExtractTableConditions(*Condition, *this);
  if (local && TableDataSet) {
    TZDRExpression* own = local.get();
    TableDataSet->AttachExpression(TZDROwned<TZDRExpression>(local.release(), FreeExpression));
    SavedCondition = own;
  }
  if (Condition->IsEmpty()) Condition.reset();
}

void TZDRAOTable::FinishDirectOrMaterialized() {
  if (ResultDataSet == TableDataSet.get()) {
    IsDirect = true;
    if (RunsAgain() && !StateSaved) SaveState();
    for (Integer i = 0; i < VisibleColumns.Count(); ++i) {
      TZDRFieldLink& l = Links[static_cast<size_t>(VisibleColumns[i])];
      l.SourceDataSet = ResultDataSet;
      l.SourceFieldNo = i;
      l.SourceOperator = nullptr;
    }
    Materialized = true;
    return;
  }
  IsDirect = false;
  UnlockTables();
  if (!RunsAgain() && TableDataSet) {
    // The copy is complete: the source and the condition it held go.
    TZDRDataSet* gone = TableDataSet.get();
    SavedCondition = nullptr;
    TableDataSet.reset();
    Condition.reset();
    for (TZDRFieldLink& l : Links)
      if (l.SourceDataSet == gone) l.SourceDataSet = nullptr;
  }
  Materialized = true;
}

// ---- locks, parameters and re-execution ---------------------------------------------

void TZDRAOTable::LockTables(Byte NewLockType) {
  if (Locked || CursorOf(TableDataSet) == nullptr) return;
  TableDataSet->LockTable(NewLockType);
  Locked = true;
  LockType = NewLockType;
}

void TZDRAOTable::UnlockTables() {
  if (!Locked) return;
  Locked = false;
  if (CursorOf(TableDataSet) != nullptr) TableDataSet->UnlockTable(LockType);
}

void TZDRAOTable::CollectParameters(TZDRExprNodeList& List) {
  TZDRAO::CollectParameters(List);
  if (SavedCondition != nullptr && SavedCondition != Condition.get()) SavedCondition->CollectParams(List);
}

void TZDRAOTable::RestoreState() {
  if (!IsDirect && ResultDataSet != nullptr && ResultDataSet != TableDataSet.get()) CloseOrKeepResult();
  // The cursor keeps the condition it was given; with new parameter values
  // its records are found anew.
  if (TZDRCursor* cursor = CursorOf(TableDataSet)) cursor->ResetRecordBitmap();
  Materialized = false;
  RestoreLinks();
}
