// The per-database state: what the data module remembers of one database
// and one signed-in user (the item and folder last shown in each section,
// the home page's layout and filters, the task filters over the calendar),
// kept in "DatabaseStates.ini" beside the settings, one section per
// database and user. Tdm::LoadDatabaseStates and Tdm::SaveDatabaseStates
// (DatabaseState.cpp) read and write it.
#pragma once

#include <span>
#include <vector>

#include "datamodule/AppSettings.h"
#include "platform/rtl/Types.h"

inline constexpr int HomePanelCount = 11;

struct TDatabaseState {
  TDatabaseState() { Reset(); }
  // Every value to its creation default.
  void Reset();
  Integer CurrentTaskID;
  Integer CurrentContactID;
  Integer CurrentNoteboardId;
  Integer CurrentNoteboardCellDBId;
  Integer CurrentNoteID;
  Integer CurrentPlannerEventDBId;
  Integer CurrentPlannerID;
  Integer CurrentMailID;
  Integer CurrentBookmarkID;
  Integer CurrentResID;
  Integer CurrentFinanceTransID;
  Integer CurrentSpreadSheetID;
  Integer LastNoteboardFolderId;
  Integer LastTaskFolderId;
  Integer LastBookmarkFolderId;
  Integer LastResourceFolderId;
  Integer LastPasswordFolderId;
  Integer LastContactFolderId;
  Integer LastMailFolderId;
  Integer LastPlannerFolderId;
  Integer LastNoteFolderId;
  Integer LastFinanceFolderId;
  WideString LastTaskPriority;
  Integer LastTaskTypeId;
  Integer LastTaskCategoryId;
  WideString CurrentResourceID;
  WideString PanelBlocks;
  WideString CustomHomePageImage;
  WideString CustomHomePageImage2;
  Integer CustomHomePageImageAlign;
  Integer CustomHomePageImage2Align;
  bool ShowHomePageImage;
  bool ShowHomePageImage2;
  Integer HomeCalendarFontSize;
  bool ShowHomeCalendar;
  bool ShowPhraseOnHomePage;
  bool HideHomePanelsIfZeroItems;
  bool HideHomePanelBorders;
  Integer HomePanelsDataColumns;
  bool HomePageTasksIncludeOverdueItems;
  bool ShowTasksIncludeNoDueDateOnHomePage;
  bool ShowTasksUserNameOnHomePage;
  bool ShowTasksTimeDueOnHomePage;
  bool ShowAppointmentsUserNameOnHomePage;
  bool ShowAppointmentsDurationOnHomePage;
  bool ShowAppsIncludePastDueOnHomePage;
  Integer NumOfLastItemsOnHomePage;
  Integer FolderIdLastMailsOnHomePage;
  Integer TypeOfLastMailsOnHomePage;
  Integer FolderIdFinanceOnHomePage;
  bool ShowHomeFinanceFilterDesc;
  bool ShowHomeAppsFilterDesc;
  bool ShowHomeTasksFilterDesc;
  bool HomeUseTasksTextColor;
  bool HomeUseTasksBackColor;
  bool HomeUseAppTextColor;
  bool HomeUseAppBackColor;
  bool HomeShowFinanceBalance;
  bool HomeUseFinanceBackColor;
  bool HomeUseFinanceShowContact;
  bool HomeUseFinanceShowResource;
  Integer Home_TaskFilterProps_DueDate;
  Integer Home_TaskFilterProps_StartDate;
  Integer Home_TaskFilterProps_CompletedDate;
  Integer Home_TaskFilterProps_ReviewDate;
  Integer Home_TaskFilterProps_CustomDate;
  Integer Home_TaskFilterProps_LastActivityDate;
  Integer Home_TaskFilterProps_ReminderDate;
  bool Home_TaskFilterProps_StatusOpen;
  bool Home_TaskFilterProps_StatusClosed;
  bool Home_TaskFilterProps_StatusCompleted;
  bool Home_TaskFilterProps_StatusInProgress;
  bool Home_TaskFilterProps_StatusWaitingSomeone;
  bool Home_TaskFilterProps_StatusWaitingSomething;
  bool Home_TaskFilterProps_StatusDeferred;
  bool Home_TaskFilterProps_StatusNotStarted;
  Integer Home_TaskFilterProps_FolderId;
  bool Home_TaskFilterProps_IncludeSubfolders;
  Integer Home_TaskFilterProps_GenericType;
  Integer Home_TaskFilterProps_GenericCategory;
  Integer Home_TaskFilterProps_Priority;
  Integer Home_AppointmentFilterProps_EndDate;
  Integer Home_AppointmentFilterProps_StartDate;
  Integer Home_AppointmentFilterProps_ReminderDate;
  bool Home_AppointmentFilterProps_StatusOpen;
  bool Home_AppointmentFilterProps_StatusClosed;
  bool Home_AppointmentFilterProps_StatusFree;
  bool Home_AppointmentFilterProps_StatusTentative;
  bool Home_AppointmentFilterProps_StatusBusy;
  bool Home_AppointmentFilterProps_StatusOutOfOffice;
  Integer Home_AppointmentFilterProps_GenericType;
  Integer Home_AppointmentFilterProps_GenericCategory;
  Integer Home_FinanceFilterProps_TransDate;
  Integer Home_FinanceFilterProps_CustomDate1;
  Integer Home_FinanceFilterProps_CustomDate2;
  Integer Home_FinanceFilterProps_CustomDate3;
  Integer Home_FinanceFilterProps_GenericType;
  Integer Home_FinanceFilterProps_GenericCategory;
  Integer Home_FinanceFilterProps_Importance;

  // The number of last items of each home page panel, each a copy of
  // NumOfLastItemsOnHomePage when the state is loaded.
  Integer LastItemsCounts[HomePanelCount];
  // The ids of the task filters shown over the calendar, closed by -1 (the
  // slots after it are unused); 200 slots at creation.
  std::vector<Integer> CalendarOverlayFilters;
  // Whether the calendar shows them.
  bool ShowCalendarOverlayFilters = false;
};

// One key of a database's section.
struct TStateKey {
  const char* Key;
  TSettingType Type;
  void* (*Field)(TDatabaseState&);
  TSettingDefault Default;
};

// Every key but "MainThemeColor" and the calendar overlay list, in the order
// they are read.
std::span<const TStateKey> DatabaseStateKeys();

// The section of a database and user: the file name without folder and
// extension followed by the user id; without a file name the database's
// name (as it stands for the state keys, treated like a file name and
// followed by the user id for the tree lists); empty when there is neither.
AnsiString DatabaseStateSection(const AnsiString& FileName, const AnsiString& DatabaseName, Integer UserId,
                                bool TreeLists);
