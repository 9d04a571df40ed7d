// The column-mapping CSV import window as the sections see it: they declare
// the fields a column may fill, name the target and show it. The program
// makes the window through Tdm::CSVImportWindowFactory (the window lives
// above the data module).
#pragma once

#include "platform/rtl/Types.h"

class TPlixDBTable;

class TCSVImportWindow {
public:
  virtual ~TCSVImportWindow() = default;
  // A tab for a file the user chose as tab-delimited; before the fields.
  virtual void SetDelimiter(const WideString& Delimiter) = 0;
  // An empty caption: the field name.
  virtual void AddField(const AnsiString& FieldName, const WideString& Caption) = 0;
  virtual void BuildFieldMenu() = 0;
  // The table that takes the rows, the file, the folder of the new records
  // and, for calendar events, their resource.
  virtual void SetTarget(TPlixDBTable& Table, const WideString& FileName, Integer FolderId,
                         const WideString& ResourceId) = 0;
  // Shows the window modally; true when records were imported.
  virtual bool Execute() = 0;
};
