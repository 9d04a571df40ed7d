// The rows an export option chooses.
#include "tools/import/ExportRows.h"

#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/Strings.h"

// Builds the conditions once, each starting with " AND ", so they can follow an id test or stand
// alone. Rows is kept by reference and must outlive the reader.
TExportRowReader::TExportRowReader(Tdm& Dm, const AnsiString& Table, const AnsiString& FolderColumn,
                                   bool ByResource, const TExportRows& Rows)
    : FQuery(&Dm.VxOrg()), FRows(Rows) {
  FQuery.SetDatabaseName(Dm.VxOrg().DatabaseName());
  FById = Rows.Option == TExportRowOption::SelectedRecords || Rows.Option == TExportRowOption::ShownRecords;
  FByResource = ByResource && !Rows.ResourceID.empty();
  FByFolder = Rows.Option == TExportRowOption::SpecificFolder && !FolderColumn.empty();
  FSelect = "SELECT * FROM " + Table;
  if (FByFolder) FConditions += " AND " + FolderColumn + " = :folder";
  if (FByResource) FConditions += " AND ResourceID = :resource";
  // For the id options this first query gives the columns alone (no row has
  // a negative id).
  AnsiString where = FById ? " WHERE id < 0" + FConditions : FConditions;
  // Swaps the five characters of the first " AND " for " WHERE ", leaving any later condition
  // joined by its own AND.
  if (!FById && !where.empty()) where.replace(0, 5, " WHERE ");
  FQuery.GetSQL().SetText(AnsiToWide(FSelect + where + "; "));
  SetParameters();
  FQuery.Open();
  // Counts the listed ids, so it can exceed the rows that come out when some ids match none.
  FTotal = FById ? static_cast<Integer>(Rows.Ids.size()) : FQuery.GetRecordCount();
}

// Runs after each SetText and sets only the parameters whose conditions are in the text.
void TExportRowReader::SetParameters() {
  if (FByFolder) FQuery.ParamByName("folder")->SetAsInteger(FRows.FolderId);
  if (FByResource) FQuery.ParamByName("resource")->SetAsWideString(FRows.ResourceID);
}

// Keeps the other conditions, so a listed id of another resource opens an empty result.
void TExportRowReader::OpenId(Integer Id) {
  FQuery.Close();
  FQuery.GetSQL().SetText(AnsiToWide(FSelect + " WHERE id = :id" + FConditions + "; "));
  FQuery.ParamByName("id")->SetAsInteger(Id);
  SetParameters();
  FQuery.Open();
}

void TExportRowReader::OpenAll() {
  AnsiString where = FConditions;
  if (!where.empty()) where.replace(0, 5, " WHERE ");
  FQuery.Close();
  FQuery.GetSQL().SetText(AnsiToWide(FSelect + where + "; "));
  SetParameters();
  FQuery.Open();
}
