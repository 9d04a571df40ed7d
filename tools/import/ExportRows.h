// The rows of one table an export option chooses, read through a query of
// the main database.
#pragma once

#include <algorithm>
#include <functional>
#include <unordered_map>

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
  // outputs in the chosen order. For the id options the rows are read in
  // chunks of ids (one query each, not one per id) and put in the list's
  // order; an id listed twice is written twice, one naming no row not at
  // all.
  template <class TOut>
  void ForEach(const std::function<TOut(TPlixDBQuery&)>& Format, const std::function<void(const TOut&)>& Emit) {
    if (!FById) {
      for (; !FQuery.GetEof(); FQuery.Next()) Emit(Format(FQuery));
      return;
    }
    for (size_t from = 0; from < FRows.Ids.size(); from += ChunkSize) {
      const size_t to = std::min(FRows.Ids.size(), from + ChunkSize);
      OpenChunk(from, to);
      std::unordered_map<Integer, TOut> outputs;
      for (; !FQuery.GetEof(); FQuery.Next()) outputs.emplace(FQuery.GetInteger("id"), Format(FQuery));
      for (size_t i = from; i < to; ++i)
        if (auto found = outputs.find(FRows.Ids[i]); found != outputs.end()) Emit(found->second);
    }
  }

private:
  static constexpr size_t ChunkSize = 500;
  // The rows of the ids from From up to To (the ids are integers, written
  // into the SQL as numbers; the other values stay parameters).
  void OpenChunk(size_t From, size_t To);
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
