// TZDRQuery, the dataset that runs SQL text: it keeps the text as lines and
// its parameters as the framework's list, runs the text through an SQL
// processor and shows the result of the last statement as its records.
// ExecSQL runs a text without a result and GetRowsAffected tells how many
// rows the statements changed. A data link makes it the detail of a master
// dataset whose fields fill the parameters of the same names.
//
// States: unprepared (no processor), prepared (a processor holding the text
// or its parsed statements) and open (a result cursor, which belongs to the
// statement that made it). Any change of the text closes and unprepares the
// query; closing a query without parameters frees the statement that made
// its result (such a text is parsed anew at every run).
#pragma once

#include <memory>
#include <typeinfo>
#include <vector>

#include "engine/components/ZDRDataSet.h"
#include "platform/db/DataSource.h"

class TParams;
class TZDRLocalSQLProcessor;
class TZDRQuery;
class TZDRWideStringList;

// The detail link of a query to its master's data source.
class TZDRQueryDataLink : public TDetailDataLink {
  VX_CLASS(TZDRQueryDataLink, TDetailDataLink)

  explicit TZDRQueryDataLink(TZDRQuery* Query) : FQuery(Query) {}

  TDataSet* GetDetailDataSet() const override;

protected:
  void ActiveChanged() override;
  void RecordChanged(TField* Field) override;
  void CheckBrowseMode() override;

private:
  TZDRQuery* FQuery;
};

class TZDRQuery : public TZDRDataSet {
  VX_CLASS(TZDRQuery, TZDRDataSet)

  explicit TZDRQuery(TComponent* AOwner);
  ~TZDRQuery() override;

  // ---- properties ----
  TZDRWideStringList& SQL() const noexcept { return *FSQL; }
  // Takes Value's lines when its text differs (closing and unpreparing
  // first).
  void SetSQL(const TZDRWideStringList& Value);
  TParams& Params() const noexcept { return *FParams; }
  // The values of Value go to the parameters of the same names.
  void SetParams(const TParams& Value);
  // The parameter of that name; "Parameter '<name>' not found" otherwise.
  TParam* ParamByName(const AnsiString& Name) const;
  bool ParamCheck() const noexcept { return FParamCheck; }
  void SetParamCheck(bool Value) noexcept { FParamCheck = Value; }
  bool RequestLive() const noexcept { return FRequestLive; }
  void SetRequestLive(bool Value) noexcept { FRequestLive = Value; }
  // While the query stays prepared, an INSERT of its text keeps the table it
  // writes open between its runs instead of opening and closing it at each
  // one: for a writer that runs one INSERT many times. Meanwhile the table
  // counts as in use (it cannot be restructured, emptied or dropped); it is
  // closed when the query is unprepared or its text changes. Taken when the
  // query is prepared.
  bool KeepTablesOpen() const noexcept { return FKeepTablesOpen; }
  void SetKeepTablesOpen(bool Value) noexcept { FKeepTablesOpen = Value; }
  TDataSource* GetDataSource() const override;
  // "Circular datalinks are not allowed" when Value's chain leads back here.
  void SetDataSource(TDataSource* Value);
  bool Prepared() const noexcept { return FPrepared; }
  // A sub-query's: the tables of its outer queries, which its columns must
  // not name; handed to the processor made next.
  void SetOuterTableNames(const std::vector<WideString>& Names) { FOuterTableNames = Names; }
  // The processor while prepared; nullptr otherwise.
  TZDRLocalSQLProcessor* SQLProcessor() const noexcept { return FSQLProcessor.get(); }

  // ---- preparing and running ----
  void Prepare();
  void UnPrepare();
  // 30141 while a cursor exists; 30142 for an empty text.
  void SetPrepared(bool Value);
  // Runs the text without a result; the query must be closed.
  void ExecSQL();
  // While prepared the processor's count of the last run; otherwise the
  // count kept when the query was unprepared, -1 before any run.
  Integer GetRowsAffected();

  // ---- the text and its parameters ----
  // The handler of the SQL list's changes.
  void QueryChanged(TObject* Sender);
  // "?" markers become the named parameters ZDR_MS_Param0, ZDR_MS_Param1, ...
  void ConvertQuestionMarks();
  // The query is closed and opened again when its master is an active
  // dataset outside the set-key state.
  void RefreshParams();
  // Every unbound parameter takes the value of the master's field of the same
  // name and stays unbound, so that the next run takes the master anew.
  void SetParamsFromMaster();
  void GetDetailLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields) override;

  // ---- TZDRDataSet ----
  void Disconnect() override;
  void SetDBFlag(Integer Flag, bool Value) override;

protected:
  // Neither this class nor its bases listen to their components; a
  // descendant may.
  bool NotificationsUnheard() const noexcept override { return typeid(*this) == typeid(TZDRQuery); }

  std::unique_ptr<TZDRCursor> CreateCursor() override;
  void DestroyCursor() override;
  void ReleaseCursor(std::unique_ptr<TZDRCursor> Cursor) override;

private:
  // The result cursor of the text, or nullptr (also when not OpenResult).
  TZDRCursor* ExecuteQuery(bool OpenResult);
  TZDRCursor* ExecuteProcessor(bool OpenResult);
  void CreateSQLProcessor(const WideString& Text);
  void FreeSQLProcessor() noexcept;
  // The framework's parameters as the processor's engine parameters.
  void FillProcessorParams();

  std::unique_ptr<TZDRLocalSQLProcessor> FSQLProcessor;
  std::unique_ptr<TZDRWideStringList> FSQL;
  bool FPrepared = false;
  std::unique_ptr<TParams> FParams;
  std::unique_ptr<TZDRQueryDataLink> FDataLink;
  Integer FStoredRowsAffected = -1;
  bool FRequestLive = false;
  bool FKeepTablesOpen = false;
  bool FParamCheck = true;
  bool FRowsInProcessor = false;
  bool FConverting = false;
  std::vector<WideString> FOuterTableNames;
};
