// The tasks window's navigator and panel rules without a window: the texts
// of deleting a task folder, the folder's delete with its tasks, the flag of
// the selected folders, and the sizes the panels get back when they are
// restored.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Strings.h"

class TFolderNodeData;
class TPlixDB;
class TPlixDBTable;

// The question before a folder holding Count tasks is deleted.
WideString TaskFolderDeleteQuestion(const WideString& FolderName, Integer Count);
// Why a folder with sub-folders stays.
WideString FolderWithSubItemsText(const WideString& Noun);
extern const char16_t* const TaskBeingEditedText;

// The navigator restored narrower than 50 pixels gets a quarter of the window.
Integer RestoredNavigatorWidth(Integer Width, Integer WindowWidth);
// The detail pane restored lower than 50 pixels gets half of the window.
Integer RestoredDetailsHeight(Integer Height, Integer WindowHeight);
// The pane's height back from "in full": a third of the window when the
// remembered height is under 10.
Integer DetailsHeightAfterFull(Integer Remembered, Integer WindowHeight);

// What "Toggle Navigator and Details Panel" does with the panels' states.
enum class TBothPanelsToggle { bpNothing, bpCollapseBoth, bpRestoreBoth };
TBothPanelsToggle BothPanelsToggle(bool NavigatorCollapsed, bool DetailsCollapsed);

// The ids of the tasks filed in the folder (FolderId), in id order.
std::vector<Integer> FolderTaskIds(TPlixDB& Db, Integer FolderId);
// The folder's Folders row and, once it went, every task filed in it with
// the tasks' clean-up (sub-tasks to the top level, the Links rows naming
// the task), in one transaction: whole or not at all. False, nothing
// changed, when the row is not there. The deleted tasks' ids go to Deleted
// when given. BeforeCommit runs last inside the transaction; whatever it
// raises undoes everything.
bool DeleteTaskFolder(TPlixDB& Db, TPlixDBTable& Folders, TPlixDBTable& Tasks, Integer FolderId,
                      std::vector<Integer>* Deleted = nullptr, const std::function<void()>& BeforeCommit = {});
// flag1 of each folder node with an id above 0 that Folders holds, each in
// a transaction of its own: a folder that fails is rolled back silently and
// the next one done. Every node's first flag becomes Flag either way.
// BeforePost lets a caller veto a folder by raising. The count stored.
Integer SetFoldersFlag(TPlixDB& Db, TPlixDBTable& Folders, const std::vector<TFolderNodeData*>& Nodes, Integer Flag,
                       const std::function<void(Integer FolderId)>& BeforePost = {});
