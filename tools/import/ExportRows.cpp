// The rows an export option chooses.
#include "tools/import/ExportRows.h"

#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/Strings.h"

TExportRowReader::TExportRowReader(Tdm& Dm, const AnsiString& Table, const AnsiString& FolderColumn,
                                   bool ByResource, const TExportRows& Rows)
    : FQuery(&Dm.VxOrg()), FRows(Rows) {
  FQuery.SetDatabaseName(Dm.VxOrg().DatabaseName());
  FById = Rows.Option == TExportRowOption::SelectedRecords || Rows.Option == TExportRowOption::ShownRecords;
  const bool byResource = ByResource && !Rows.ResourceID.empty();
  const bool byFolder = Rows.Option == TExportRowOption::SpecificFolder && !FolderColumn.empty();
  AnsiString where;
  auto condition = [&where](const AnsiString& Text) { where += (where.empty() ? " WHERE " : " AND ") + Text; };
  if (FById) condition("id = :id");
  if (byFolder) condition(FolderColumn + " = :folder");
  if (byResource) condition("ResourceID = :resource");
  FQuery.GetSQL().SetText(AnsiToWide("SELECT * FROM " + Table + where + "; "));
  if (byFolder) FQuery.ParamByName("folder")->SetAsInteger(Rows.FolderId);
  if (byResource) FQuery.ParamByName("resource")->SetAsWideString(Rows.ResourceID);
  if (FById) {
    // Opened once for the columns, even when no id is given.
    FQuery.ParamByName("id")->SetAsInteger(Rows.Ids.empty() ? -1 : Rows.Ids.front());
    FTotal = static_cast<Integer>(Rows.Ids.size());
  }
  FQuery.Open();
  if (!FById) FTotal = FQuery.GetRecordCount();
}

bool TExportRowReader::Next() {
  if (!FById) {
    if (FStarted) FQuery.Next();
    FStarted = true;
    return !FQuery.GetEof();
  }
  while (FNextId < FRows.Ids.size()) {
    const Integer id = FRows.Ids[FNextId];
    if (FNextId > 0) {
      FQuery.Close();
      FQuery.ParamByName("id")->SetAsInteger(id);
      FQuery.Open();
    }
    ++FNextId;
    if (!FQuery.GetEof()) return true;
  }
  return false;
}

