#include "engine/components/query/ZDRQuery.h"

#include <limits>

#include "engine/components/Database.h"
#include "engine/components/EngineCursor.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/sql/ExprNodeSubQuery.h"
#include "engine/sql/Lexer.h"
#include "engine/sql/algebra/QueryDataSets.h"
#include "engine/sql/statements/SQLProcessor.h"
#include "engine/sql/statements/StoredFunctionManager.h"
#include "engine/storage/disk/DatabaseData.h"
#include "engine/storage/memory/MemoryDatabaseData.h"
#include "engine/values/SQLParams.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/db/Params.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"

// ---- the services of the SQL layers ------------------------------------------------

namespace {

// The datasets of sub-queries in FROM are queries.
class TQueryDataSets final : public TZDRQueryDataSets {
public:
  std::unique_ptr<TZDRDataSet> NewSubQuery(const WideString& SQL) override {
    auto query = std::make_unique<TZDRQuery>(nullptr);
    query->SQL().SetText(SQL);
    return query;
  }

  void RequestLiveResult(TZDRDataSet& Query, const TParams* Params) override {
    auto* query = dynamic_cast<TZDRQuery*>(&Query);
    if (query == nullptr)
      throw EZDRException::CreateFmt(ZDRErrorNoQueryComponent, "Error - dataset '%s' of a sub-query is no query",
                                     Query.ClassType()->ClassName());
    query->SetRequestLive(true);
    if (Params != nullptr) query->SetParams(*Params);
  }
};

TQueryDataSets& QueryDataSetMaker() {
  static TQueryDataSets maker;
  return maker;
}

// The query of a sub-query node of an expression.
class TQuerySubQuery final : public TZDRSubQuery {
public:
  TQuerySubQuery(const WideString& SQL, bool InMemory, const AnsiString& DatabaseName, const AnsiString& SessionName,
                 const std::vector<WideString>& OuterTableNames) {
    FQuery.SetOuterTableNames(OuterTableNames);
    FQuery.SetInMemory(InMemory);
    FQuery.SetDatabaseName(DatabaseName);
    if (!SessionName.empty()) FQuery.SetSessionName(SessionName);
    FQuery.SQL().SetText(SQL);
    FQuery.Prepare();
  }

  void TakeParamValues(const TZDRSQLParams& Params) override {
    for (Integer i = 0; i < FQuery.Params().Count(); ++i) {
      TParam* param = FQuery.Params().Items(i);
      const TZDRSQLParam* value = Params.FindParam(AnsiToWide(param->Name()));
      if (value == nullptr) continue;
      Variant v = Null();
      if (!value->IsNull()) value->GetAsVariant(v);
      param->SetValue(v);
    }
  }
  void Open() override {
    FQuery.Open();
    FQuery.First();
  }
  void Close() override { FQuery.Close(); }
  bool Active() override { return FQuery.Active(); }
  Int64 RecordCount() override { return FQuery.RecordCount(); }
  void GetFirstFieldValue(TZDRVariant& Value) override { FQuery.GetFieldVariant(Value, 0, true, false); }
  Byte FirstFieldType() override { return FirstField() != nullptr ? FirstField()->FieldType : Byte(0); }
  Integer FirstFieldSize() override { return FirstField() != nullptr ? FirstField()->Size : 0; }
  bool LocateFirstField(const TZDRVariant& Value) override {
    const TZDRAdvFieldDef* field = FirstField();
    if (field == nullptr) return false;
    Variant v = Null();
    if (!Value.IsNull()) Value.GetAsVariant(v);
    return FQuery.Locate(WideToAnsi(field->Name), v, TLocateOptions{});
  }

private:
  const TZDRAdvFieldDef* FirstField() const {
    return FQuery.AdvFieldDefs().GetCount() > 0 ? &FQuery.AdvFieldDefs().ItemToRead(0) : nullptr;
  }

  TZDRQuery FQuery{nullptr};
};

class TQuerySubQueries final : public TZDRSubQueryMaker {
public:
  std::unique_ptr<TZDRSubQuery> NewSubQuery(const WideString& SQL, bool InMemory, const AnsiString& DatabaseName,
                                            const AnsiString& SessionName,
                                            const std::vector<WideString>& OuterTableNames) override {
    return std::make_unique<TQuerySubQuery>(SQL, InMemory, DatabaseName, SessionName, OuterTableNames);
  }
};

TQuerySubQueries& SubQueryQueryMaker() {
  static TQuerySubQueries maker;
  return maker;
}

// The one registrar of the services the layers below reach through the slots
// they declare; it runs before main, as every program that runs SQL links
// this unit. Each slot is constant-initialised, so the order of static
// initialisation does not matter, and registering again is harmless.
struct TSQLServicesRegistrar {
  TSQLServicesRegistrar() {
    SetQueryDataSets(&QueryDataSetMaker());
    SetSubQueryMaker(&SubQueryQueryMaker());
    // Every database gets its stored-function manager from the statement
    // layer, which parses and runs the functions.
    RegisterMemoryStoredFunctionManagerFactory(
        [] { return std::make_unique<TZDRStoredFunctionManager>(nullptr); });
    RegisterDiskStoredFunctionManagerFactory([](TZDRDiskDatabaseData& Data, Integer FirstPageNo) {
      return std::make_unique<TZDRDiskStoredFunctionManager>(&Data, Data.GetDiskPageManager(), FirstPageNo);
    });
  }
};

const TSQLServicesRegistrar SQLServicesRegistrar;

}  // namespace

// ---- TZDRQueryDataLink -----------------------------------------------------------

TDataSet* TZDRQueryDataLink::GetDetailDataSet() const { return FQuery; }

void TZDRQueryDataLink::ActiveChanged() {
  if (FQuery->Active()) FQuery->RefreshParams();
}

void TZDRQueryDataLink::RecordChanged(TField* Field) {
  // Only a move to another master record (no single field) re-runs the query.
  if (Field == nullptr && FQuery->Active()) FQuery->RefreshParams();
}

void TZDRQueryDataLink::CheckBrowseMode() {
  if (FQuery->Active()) FQuery->CheckBrowseMode();
}

// ---- TZDRQuery ---------------------------------------------------------------------

TZDRQuery::TZDRQuery(TComponent* AOwner)
    : TZDRDataSet(AOwner),
      FSQL(std::make_unique<TZDRWideStringList>(0, 10, 100)),
      FParams(std::make_unique<TParams>(this)),
      FDataLink(std::make_unique<TZDRQueryDataLink>(this)) {
  FSQL->OnChange = [this](TObject* Sender) { QueryChanged(Sender); };
}

TZDRQuery::~TZDRQuery() {
  Destroying();
  try {
    Disconnect();
  } catch (...) {
    // A query that fails to close still goes.
  }
  FreeSQLProcessor();
  FSQL->OnChange = nullptr;
  FDataLink->SetDataSource(nullptr);
}

// ---- properties --------------------------------------------------------------------

void TZDRQuery::SetSQL(const TZDRWideStringList& Value) {
  if (Value.GetText() == FSQL->GetText()) return;
  TZDRDataSet::Disconnect();
  FSQL->Assign(&Value);
}

void TZDRQuery::SetParams(const TParams& Value) { FParams->AssignValues(Value); }

TParam* TZDRQuery::ParamByName(const AnsiString& Name) const { return FParams->ParamByName(Name); }

TDataSource* TZDRQuery::GetDataSource() const { return FDataLink->DataSource(); }

void TZDRQuery::SetDataSource(TDataSource* Value) {
  if (IsLinkedTo(Value)) DatabaseError("Circular datalinks are not allowed", this);
  FDataLink->SetDataSource(Value);
}

// ---- the text and its parameters ---------------------------------------------------

void TZDRQuery::QueryChanged(TObject*) {
  if (ComponentState().Contains(csLoading)) {
    ConvertQuestionMarks();
    FParams->ParseSQL(FSQL->GetText(), false);
    return;
  }
  Disconnect();
  if (!FConverting) ConvertQuestionMarks();
  if (FParamCheck || ComponentState().Contains(csDesigning)) {
    TParams fresh(this);
    fresh.ParseSQL(FSQL->GetText(), true);
    // The values of parameters whose names stay are kept.
    fresh.AssignValues(*FParams);
    FParams->Clear();
    FParams->Assign(&fresh);
  }
  DataEvent(dePropertyChange, 0);
}

void TZDRQuery::ConvertQuestionMarks() {
  const WideString text = FSQL->GetText();
  if (text.find(u'?') == WideString::npos) return;
  FConverting = true;
  try {
    FSQL->SetText(ConvertQuestionMarkParams(text));
  } catch (...) {
    FConverting = false;
    throw;
  }
  FConverting = false;
}

void TZDRQuery::RefreshParams() {
  DisableControls();
  try {
    TDataSource* source = FDataLink->DataSource();
    TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
    if (master != nullptr && master->Active() && master->State() != dsSetKey) {
      Close();
      Open();
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

void TZDRQuery::SetParamsFromMaster() {
  TDataSource* source = FDataLink->DataSource();
  TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
  if (master == nullptr) return;
  master->FieldDefs().Update();
  for (Integer i = 0; i < FParams->Count(); ++i) {
    TParam* param = FParams->Items(i);
    if (param->Bound()) continue;
    param->AssignField(master->FieldByName(param->Name()));
    param->SetBound(false);
  }
}

void TZDRQuery::GetDetailLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields) {
  MasterFields.clear();
  DetailFields.clear();
  TDataSource* source = FDataLink->DataSource();
  TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
  if (master == nullptr) return;
  for (Integer i = 0; i < FParams->Count(); ++i) {
    const AnsiString& name = FParams->Items(i)->Name();
    TField* masterField = master->FindField(name);
    if (masterField == nullptr) continue;
    MasterFields.push_back(masterField);
    if (TField* detailField = FindField(name)) DetailFields.push_back(detailField);
  }
}

// ---- preparing -----------------------------------------------------------------------

void TZDRQuery::Prepare() {
  SetDBFlag(dbfPrepared, true);
  try {
    SetPrepared(true);
  } catch (...) {
    // A query that could not be prepared does not keep its database bound.
    SetDBFlag(dbfPrepared, false);
    throw;
  }
}

void TZDRQuery::UnPrepare() {
  SetPrepared(false);
  SetDBFlag(dbfPrepared, false);
  // Fields kept from the runs before are made anew after a new prepare.
  DropKeptFields();
}

void TZDRQuery::SetPrepared(bool Value) {
  if (Value && Cursor() != nullptr)
    throw EZDRException(30141, "Cannot perform this operation on an open dataset");
  if (Value == FPrepared) return;
  if (Value) {
    FStoredRowsAffected = -1;
    FRowsInProcessor = true;
    const WideString text = FSQL->GetText();
    if (text.empty()) throw EZDRException(30142, "No SQL statement available");
    CreateSQLProcessor(text);
  } else {
    if (FRowsInProcessor) FStoredRowsAffected = GetRowsAffected();
    FreeSQLProcessor();
  }
  FPrepared = Value;
}

void TZDRQuery::CreateSQLProcessor(const WideString& Text) {
  // Every database of this system is local, so the processor is always the
  // local one.
  auto processor = std::make_unique<TZDRLocalSQLProcessor>(this, FParams.get(), FRequestLive);
  processor->DatabaseParams.OuterTableNames = FOuterTableNames;
  processor->DatabaseParams.KeepTablesOpen = FKeepTablesOpen;
  processor->SetSQL(Text);
  FSQLProcessor = std::move(processor);
}

void TZDRQuery::FreeSQLProcessor() noexcept { FSQLProcessor.reset(); }

Integer TZDRQuery::GetRowsAffected() {
  if (!FPrepared || !FSQLProcessor) return FStoredRowsAffected;
  const Int64 rows = FSQLProcessor->RowsAffected;
  if (rows < std::numeric_limits<Integer>::min() || rows > std::numeric_limits<Integer>::max())
    throw ERangeError("Range check error");
  return static_cast<Integer>(rows);
}

// ---- running ---------------------------------------------------------------------------

void TZDRQuery::ExecSQL() {
  CheckInactive();
  SetDBFlag(dbfExecuting, true);
  try {
    ExecuteQuery(false);
  } catch (...) {
    SetDBFlag(dbfExecuting, false);
    throw;
  }
  SetDBFlag(dbfExecuting, false);
}

TZDRCursor* TZDRQuery::ExecuteQuery(bool OpenResult) {
  if (FSQL->Count() == 0) throw EZDRException(20034, "No SQL statement available");
  if (HasBeforeExecuteSQL()) {
    bool abort = false;
    Database()->DoBeforeExecuteSQL(this, abort);
    if (abort) DatabaseError("Execute SQL script is blocked by database event", this);
  }
  SetPrepared(true);
  if (FDataLink->DataSource() != nullptr) SetParamsFromMaster();
  TZDRCursor* result = ExecuteProcessor(OpenResult);
  if (HasAfterExecuteSQL()) Database()->DoAfterExecuteSQL(this);
  FRowsInProcessor = result == nullptr;
  return result;
}

namespace {

// Whether a processor parameter already carries the name of a component's
// parameter: the same ASCII text (anything else is renamed as before).
bool SameASCIIParamName(const WideString& Held, const AnsiString& Name) {
  if (Held.size() != Name.size()) return false;
  for (size_t i = 0; i < Name.size(); ++i) {
    const auto c = static_cast<unsigned char>(Name[i]);
    if (c >= 0x80 || Held[i] != static_cast<char16_t>(c)) return false;
  }
  return true;
}

}  // namespace

void TZDRQuery::FillProcessorParams() {
  TZDRSQLParams& target = *FSQLProcessor->Params;
  // A run again with the same parameters refills their values in place; the
  // names and their hashes stay.
  bool sameNames = target.GetCount() == FParams->Count();
  for (Integer i = 0; sameNames && i < FParams->Count(); ++i)
    sameNames = SameASCIIParamName(target.GetItem(i)->Name(), FParams->Items(i)->Name());
  if (!sameNames) target.Clear();
  for (Integer i = 0; i < FParams->Count(); ++i) {
    const TParam& param = *FParams->Items(i);
    TZDRSQLParam& value = sameNames ? *target.GetItem(i) : *target.Add();
    // An integer as an integer again: the value's block takes the new one in
    // place, where clearing and setting would free it and take a new one.
    if (sameNames && param.DataType() == ftInteger && !param.IsNull() && VarType(param.Value()) == varInteger &&
        value.DataType() == dtInteger) {
      value.SetAsInteger(param.Value().AsInteger());
      continue;
    }
    if (sameNames)
      value.Clear(dtUnknown);
    else
      value.SetName(AnsiToWide(param.Name()));
    if (param.IsNull()) continue;
    if (param.DataType() != ftUnknown)
      value.Clear(AdvancedTypeToFieldType(VCLFieldTypeToAdvancedType(param.DataType())));
    switch (param.DataType()) {
      case ftBlob:
      case ftMemo:
      case ftGraphic:
      case ftFmtMemo: {
        value.Clear(dtBlob);
        AnsiString bytes = param.AsBlob();
        if (!bytes.empty())
          value.SetData(bytes.data(), static_cast<Integer>(bytes.size()), false, true, dtBlob);
        break;
      }
      case ftWideString:
        value.SetAsWideString(param.AsWideString());
        break;
      default:
        value.SetAsVariant(param.Value());
        break;
    }
  }
}

TZDRCursor* TZDRQuery::ExecuteProcessor(bool OpenResult) {
  if (FParams->Count() > 0) FillProcessorParams();
  if (!OpenResult) {
    FSQLProcessor->ExecSQL();
    return nullptr;
  }
  TZDRCursor* result = FSQLProcessor->Execute();
  SetReadOnly(FSQLProcessor->ReadOnlyResult);
  return result;
}

// ---- TZDRDataSet -----------------------------------------------------------------------

void TZDRQuery::Disconnect() {
  Close();
  UnPrepare();
}

void TZDRQuery::SetDBFlag(Integer Flag, bool Value) {
  if (!Value && Flag >= 0 && Flag < 16) {
    bool others = false;
    for (Integer other = 0; other < 16; ++other)
      if (other != Flag && DBFlag(other)) others = true;
    // The query stays prepared while any use of it remains.
    if (!others) SetPrepared(false);
  }
  TZDRDataSet::SetDBFlag(Flag, Value);
}

std::unique_ptr<TZDRCursor> TZDRQuery::CreateCursor() {
  // The statement that made the result owns it; ReleaseCursor gives it back
  // without freeing it.
  return std::unique_ptr<TZDRCursor>(ExecuteQuery(true));
}

void TZDRQuery::DestroyCursor() {
  TZDRDataSet::DestroyCursor();
  // A cursor kept for a reopen on the same result still needs its statement;
  // a text with parameters keeps its statements for the next run.
  if (KeptCursor() != nullptr || FParams->Count() > 0 || !FSQLProcessor) return;
  // The result goes with the statement that made it; a text without
  // parameters is parsed anew at its next run anyway.
  FSQLProcessor->FreeCommands();
}

void TZDRQuery::ReleaseCursor(std::unique_ptr<TZDRCursor> Cursor) { static_cast<void>(Cursor.release()); }
