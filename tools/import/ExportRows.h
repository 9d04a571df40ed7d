// The rows of one table an export option chooses, read one at a time
// through a query of the main database.
#pragma once

#include "datamodule/PlixDBInterface.h"
#include "tools/import/ExportWriters.h"

class TExportRowReader {
public:
  // Every column of Table's rows: those of the folder (FolderColumn; a table
  // without one keeps every row), of the listed ids in their order, or all;
  // with ByResource and a ResourceID only that resource's rows. The values
  // go to the query as parameters.
  TExportRowReader(Tdm& Dm, const AnsiString& Table, const AnsiString& FolderColumn, bool ByResource,
                   const TExportRows& Rows);
  // The query, open; its current row after Next answered true.
  TPlixDBQuery& Query() noexcept { return FQuery; }
  // The rows to come (the ids listed, for the id options).
  Integer Total() const noexcept { return FTotal; }
  // Moves to the next row; false after the last.
  bool Next();

private:
  TPlixDBQuery FQuery;
  const TExportRows& FRows;
  bool FById = false;
  bool FStarted = false;
  size_t FNextId = 0;
  Integer FTotal = 0;
};
