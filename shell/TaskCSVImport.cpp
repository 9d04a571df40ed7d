/*
 * Runs the import of tasks from a comma- or tab-separated file. It finds a target folder in the
 * Folders table, asks for the file, then gives an import window from the data module's factory the
 * delimiter, the field list and finally the target table, file and folder. The window's Execute
 * does the import and gives the result.
 */
#include "shell/TaskCSVImport.h"

#include <memory>

#include "datamodule/CSVImportWindow.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Dialogs.h"

namespace {

// The folder types of the tasks section.
constexpr Integer TasksTopFolderType = 300;
constexpr Integer TasksFolderType = 301;

// The task fields a CSV column may fill, in the task list's order.
constexpr const char* TaskImportFields[] = {
    "Subject",        "StartDate",       "DueDate",         "CompletedDate", "LastActivityDate", "ReviewDate",
    "TickleDate",     "PercentComplete", "WorkTime",        "TimeSpent",     "MileageRequired",  "MileageOccurred",
    "Billing",        "Companies",       "Individuals",     "Notes"};

}  // namespace

Integer FirstTasksFolderId(Tdm& Dm) {
  TPlixDBTable& folders = Dm.Table("Folders");
  if (!folders.GetActive()) return -1;
  // The types are tried in this order, so a 301 folder wins even when a 300 row stands before it
  // in the table.
  for (const Integer type : {TasksFolderType, TasksTopFolderType})
    if (folders.Locate("FolderType", Variant(type), {})) return folders.GetInteger("id");
  return -1;
}

bool ImportTasksFromCSV(Tdm& Dm) {
  if (!Dm.DatabaseOpen() || !Dm.CSVImportWindowFactory) return false;
  const Integer folder = FirstTasksFolderId(Dm);
  if (folder < 0) return false;
  TOpenDialog dialog(nullptr);
  dialog.SetTitle(u"Vellumix  - Import Tasks from File");
  dialog.SetFilter(u"Comma Separated Values files(*.csv)|*.csv|Tab Delimited Values files (*.csv)|*.csv");
  dialog.SetFilterIndex(1);
  dialog.SetInitialDir(Dm.Settings.LastImportTextPath);
  if (!dialog.Execute()) return false;
  // Stored as soon as a file is chosen, so the folder is remembered even if the import window is
  // then cancelled.
  Dm.Settings.LastImportTextPath = UTF8Decode(ExtractFilePath(UTF8Encode(dialog.FileName())));
  if (dialog.FilterIndex() != 1 && dialog.FilterIndex() != 2) return false;
  std::unique_ptr<TCSVImportWindow> window = Dm.CSVImportWindowFactory();
  // Both filters match *.csv, so the chosen filter, not the extension, decides the delimiter.
  if (dialog.FilterIndex() == 2) window->SetDelimiter(u"\t");
  for (const char* field : TaskImportFields) window->AddField(field, WideString());
  window->BuildFieldMenu();
  window->SetTarget(Dm.Table("TaskEvents"), dialog.FileName(), folder, WideString());
  return window->Execute();
}
