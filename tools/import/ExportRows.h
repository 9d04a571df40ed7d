// The rows of one table an export option chooses, read through a query of
// the main database.
#pragma once

#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "datamodule/PlixDBInterface.h"
#include "tools/import/ExportWriters.h"

class TExportRowReader {
public:
  // Every column of Table's rows: those of the folder (FolderColumn; a table
  // without one keeps every row), of the listed ids in their order, or all;
  // with ByResource and a ResourceID only that resource's rows. Opens the
  // query, so that its columns can be read before the rows.
  TExportRowReader(Tdm& Dm, const AnsiString& Table, const AnsiString& FolderColumn, bool ByResource,
                   const TExportRows& Rows);
  // The open query: its columns, and its current row while Format runs.
  TPlixDBQuery& Query() noexcept { return FQuery; }
  // The rows to come (the ids listed, for the id options).
  Integer Total() const noexcept { return FTotal; }

  // Format makes the output of the query's current row; Emit gets the
  // outputs in the chosen order. For the id options a short list is read
  // one id at a time; a long one in one pass over the table, keeping the
  // outputs of the listed rows, which then go out in the list's order (one
  // query per id costs a millisecond or so, which a list of a whole section
  // would multiply). An id listed twice is written twice, one naming no row
  // not at all.
  template <class TOut>
  void ForEach(const std::function<TOut(TPlixDBQuery&)>& Format, const std::function<void(const TOut&)>& Emit) {
    if (!FById) {
      for (; !FQuery.GetEof(); FQuery.Next()) Emit(Format(FQuery));
      return;
    }
    if (FRows.Ids.size() <= ShortList) {
      for (const Integer id : FRows.Ids) {
        OpenId(id);
        if (!FQuery.GetEof()) Emit(Format(FQuery));
      }
      return;
    }
    std::unordered_map<Integer, TOut> outputs;
    for (const Integer id : FRows.Ids) outputs.emplace(id, TOut());
    std::unordered_set<Integer> found;
    OpenAll();
    for (; !FQuery.GetEof(); FQuery.Next()) {
      const Integer id = FQuery.GetInteger("id");
      auto listed = outputs.find(id);
      if (listed == outputs.end() || found.count(id) != 0) continue;
      listed->second = Format(FQuery);
      found.insert(id);
    }
    for (const Integer id : FRows.Ids)
      if (found.count(id) != 0) Emit(outputs[id]);
  }

private:
  // Lists up to this long are read one id at a time.
  static constexpr size_t ShortList = 64;
  // The row of that id; every row of the other conditions.
  void OpenId(Integer Id);
  void OpenAll();
  void SetParameters();

  TPlixDBQuery FQuery;
  const TExportRows& FRows;
  AnsiString FSelect;
  AnsiString FConditions;
  bool FById = false;
  bool FByFolder = false;
  bool FByResource = false;
  Integer FTotal = 0;
};
