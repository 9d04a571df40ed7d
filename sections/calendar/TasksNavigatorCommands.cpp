/*
 * Holds the logic of the folder commands apart from the window: message texts, panel size rules
 * and the database work on task folders. DeleteTaskFolder gets the folder's tasks from
 * FolderTaskIds and removes folder and tasks in one transaction, while SetFoldersFlag gives each
 * folder its own, so one failure does not undo the others. The callers pass in the database and
 * the tables and keep their ownership.
 */
#include "sections/calendar/TasksNavigatorCommands.h"

#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Variant.h"
#include "sections/calendar/TaskBulkChange.h"

const char16_t* const TaskBeingEditedText =
    u"You cannot delete a Task that is being edited. First close the appropriate editor.";

// Count chooses the wording: 0 leaves out the contents note, 1 gives "(Contains 1 record)" and 3
// gives "(Contains 3 records)".
WideString TaskFolderDeleteQuestion(const WideString& FolderName, Integer Count) {
  const WideString n = AnsiToWide(IntToStr(Count));
  WideString text = FolderName;
  if (Count == 1) text += u" (Contains " + n + u" record)";
  if (Count > 1) text += u" (Contains " + n + u" records)";
  text += u"\r\n\r\n";
  if (Count <= 0)
    text += u"Are you sure you want to delete this folder? Once deleted, you will not be able to retrieve it.";
  else if (Count == 1)
    text += u"Are you sure you want to delete this folder and the " + n +
            u" record residing in this folder? Once deleted, you will not be able to retrieve the data.";
  else
    text += u"Are you sure you want to delete this folder and all " + n +
            u" records residing in this folder? Once deleted, you will not be able to retrieve the data.";
  return text;
}

WideString FolderWithSubItemsText(const WideString& Noun) {
  return u"Any " + Noun + u" that contains sub-items cannot be deleted. You must first delete the sub-items before "
                          u"attempting to delete this " +
         Noun + u".";
}

// A width of 30 in a window of 1000 becomes 250, while 180 stays 180.
Integer RestoredNavigatorWidth(Integer Width, Integer WindowWidth) { return Width < 50 ? WindowWidth / 4 : Width; }

Integer RestoredDetailsHeight(Integer Height, Integer WindowHeight) { return Height < 50 ? WindowHeight / 2 : Height; }

Integer DetailsHeightAfterFull(Integer Remembered, Integer WindowHeight) {
  return Remembered < 10 ? WindowHeight / 3 : Remembered;
}

// With exactly one panel collapsed the answer is bpNothing, so the toggle leaves both as they are.
TBothPanelsToggle BothPanelsToggle(bool NavigatorCollapsed, bool DetailsCollapsed) {
  if (!NavigatorCollapsed && !DetailsCollapsed) return TBothPanelsToggle::bpCollapseBoth;
  if (NavigatorCollapsed && DetailsCollapsed) return TBothPanelsToggle::bpRestoreBoth;
  return TBothPanelsToggle::bpNothing;
}

std::vector<Integer> FolderTaskIds(TPlixDB& Db, Integer FolderId) {
  std::vector<Integer> ids;
  TPlixDBQuery rows(&Db);
  rows.SetDatabaseName(Db.DatabaseName());
  rows.GetSQL().SetText(u"SELECT id FROM TaskEvents WHERE FolderId = :Folder ORDER BY id;");
  rows.ParamByName("Folder")->SetAsInteger(FolderId);
  rows.Open();
  for (rows.First(); !rows.GetEof(); rows.Next()) ids.push_back(rows.GetInteger("id"));
  return ids;
}

bool DeleteTaskFolder(TPlixDB& Db, TPlixDBTable& Folders, TPlixDBTable& Tasks, Integer FolderId,
                      std::vector<Integer>* Deleted, const std::function<void()>& BeforeCommit) {
  bool deleted = false;
  std::vector<Integer> tasks;
  RunInOneTransaction(Db, [&] {
    // The row goes first because its absence ends the work: the return below leaves the tasks
    // untouched.
    deleted = Folders.LocateAndDelete("id", Variant(FolderId), {});
    if (!deleted) return;
    // Tasks left behind would be filed under a folder no tree shows.
    tasks = DeleteTaskRowsWithin(Db, Tasks, FolderTaskIds(Db, FolderId));
    if (BeforeCommit) BeforeCommit();
  });
  // Reached only when the transaction went through; if it raised, the caller's vector is left as
  // it was.
  if (Deleted != nullptr) *Deleted = tasks;
  return deleted;
}

Integer SetFoldersFlag(TPlixDB& Db, TPlixDBTable& Folders, const std::vector<TFolderNodeData*>& Nodes, Integer Flag,
                       const std::function<void(Integer)>& BeforePost) {
  Integer stored = 0;
  for (TFolderNodeData* node : Nodes) {
    if (node == nullptr || node->id <= 0) continue;
    if (Folders.Locate("id", Variant(node->id), {})) {
      try {
        RunInOneTransaction(Db, [&] {
          Folders.Edit();
          Folders.SetInteger("flag1", Flag);
          // Runs between the edit and the post, so an exception raised here reaches the handler
          // below before the new flag is posted.
          if (BeforePost) BeforePost(node->id);
          Folders.Post();
        });
        ++stored;
      } catch (...) {
        // This folder keeps its stored flag; the others go on.
        Folders.Cancel();
      }
    }
    node->Flags[0] = Flag;
  }
  return stored;
}
