// The calendar window's task pad: the calendar user's tasks on the record
// panel's Tasks tab, filtered by the user's chosen task filter, with its
// commands (add, edit, delete, close and reopen, locate), the filter and
// folder menus, the hover balloon, printing of the list and a task dropped
// on the scheduler. The window owns one and keeps its other parts.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "datamodule/TaskFilterProps.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "sections/calendar/TaskList.h"

class TAction;
class TCalendarForm;
class TFilterTasks;
class TPlixDBQuery;
class TSpTBXItem;
class TSpTBXPopupMenu;
class TSpTBXSubmenuItem;
class TVirtualNode;
class TplixRegistry;

class TCalendarTaskPad {
public:
  explicit TCalendarTaskPad(TCalendarForm& Form);
  ~TCalendarTaskPad();
  TCalendarTaskPad(const TCalendarTaskPad&) = delete;
  TCalendarTaskPad& operator=(const TCalendarTaskPad&) = delete;

  // ---- parts ----
  TAction* actAddTask = nullptr;
  TAction* actEditTask = nullptr;
  TAction* actDeleteTask = nullptr;
  TAction* actMarkTaskAsDone = nullptr;
  TAction* actMarkTaskAsNotDone = nullptr;
  TAction* actLocateTask = nullptr;
  TAction* actShowTasks = nullptr;
  // The filter button ("Show Tasks") and its drop-down, rebuilt as it opens.
  TSpTBXSubmenuItem* SpTBXSubmenuItem20 = nullptr;
  TSpTBXSubmenuItem* smTaskPadFolder = nullptr;
  TSpTBXSubmenuItem* smTaskPadPrint = nullptr;
  TSpTBXPopupMenu* pmTaskPad = nullptr;

  // ---- state ----
  TTaskFilterProps Filter;
  // 0 "All Tasks", else the user's filter of that number.
  Integer SelectedFilter = 0;
  // The focused row's task, -1 none.
  Integer TaskPadTaskId = -1;
  // Entries "id\name", the latest first.
  std::vector<WideString> FoldersMRU;
  // Shows the filter dialog; ShowModal unless a test sets another.
  std::function<Integer(TFilterTasks&)> ShowFilterDialog;

  // "FilterSettings.ini" in the program folder.
  AnsiString FilterFileName() const;
  // The data module's calendar user, else the scheduler's selected one.
  WideString CurrentUser() const;

  void LoadTaskPad();
  void LoadSelectedTaskFilter(const WideString& ResourceID);
  void UpdateTaskPadRow(Integer TaskId, const WideString& Subject, TDateTime DueDate, TDateTime StartDate);
  TTaskRowData* Row(TVirtualNode* Node) const;

  // ---- commands ----
  void actEditTaskExecute();
  void actDeleteTaskExecute();
  // 100 closes, 101 reopens the selected tasks.
  void ApplyToSelectedTasks(Integer Code);
  void actLocateTaskExecute();
  void actShowTasksExecute();
  void SpTBXSubmenuItem20Popup();
  void TBItemSelFilterClick(Integer Tag);
  void SpTBXItem79Click();
  void SpTBXItem78Click();
  void TaskPadFoldersMRUClick(const WideString& Entry);
  void SpTBXItem81Click();
  void PrintTaskList(Integer Mode);

  // ---- the window's events ----
  void vstTaskPadMouseMove(Integer X, Integer Y);
  void ForgetBalloon();
  // A drop on the scheduler at a client point of it.
  void cxScheduler1DragDrop(TObject* Source, Integer X, Integer Y);
  void DateNavigatorPeriodChanged();
  void DateNavigatorSelectionChanged();
  void ReadSettings(TplixRegistry& Settings);
  void WriteSettings(TplixRegistry& Settings);

private:
  TAction* NewPadAction(const char* Name, const char16_t* Caption, std::function<void()> Execute,
                        std::function<void(TAction&)> Update);
  void BuildCommands();
  void BuildMenus();
  void AssignHandlers();
  bool TasksTabActive() const;
  bool HasCode(Integer Code) const;
  void SortPad();
  const TTaskTextSource& TextSource();
  TCalendarForm& F;
  std::unique_ptr<TPlixDBQuery> FQuery;
  TTaskTextSource FTextSource;
  bool FAskDelete = true;
};
