/*
 * Keeps one database's remembered state in memory and moves it to and from its section of the
 * states file. The StateKeys table ties each stored key to a field, a type and a default, and
 * resetting, saving and loading all walk that one table, so a new plain value needs a field and a
 * table row. The calendar overlay list and the theme colour are handled by hand beside it. Loading
 * overwrites just the values it finds, so a caller that wants no leftovers from a previous
 * database has to reset the state first. Saving and loading build the section name the same way
 * and must keep doing so to meet again.
 */
#include "datamodule/DatabaseState.h"

#include <filesystem>
#include <string>

#include "controls/PlixControls.h"
#include "controls/plixRegistry.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"

namespace {

// The lambda captures nothing, so it converts to the plain function pointer in TStateKey, and it
// hands out the field's address without its type. The compiler therefore can't check a row:
// stInteger must stand with an Integer field, stBoolean with a bool and stText with a WideString,
// or the value is read and written through the wrong type.
#define VX_STATE(field) [](TDatabaseState& s) -> void* { return &s.field; }

// clang-format off
const TStateKey StateKeys[] = {
    {"CurrentTaskID", stInteger, VX_STATE(CurrentTaskID), {-1}},
    {"CurrentContactID", stInteger, VX_STATE(CurrentContactID), {-1}},
    {"CurrentNoteboardId", stInteger, VX_STATE(CurrentNoteboardId), {-1}},
    {"CurrentNoteboardCellDBId", stInteger, VX_STATE(CurrentNoteboardCellDBId), {-1}},
    {"CurrentNoteID", stInteger, VX_STATE(CurrentNoteID), {-1}},
    {"CurrentPlannerEventDBId", stInteger, VX_STATE(CurrentPlannerEventDBId), {-1}},
    {"CurrentPlannerID", stInteger, VX_STATE(CurrentPlannerID), {-1}},
    {"CurrentMailID", stInteger, VX_STATE(CurrentMailID), {-1}},
    {"CurrentBookmarkID", stInteger, VX_STATE(CurrentBookmarkID), {-1}},
    {"CurrentResID", stInteger, VX_STATE(CurrentResID), {-1}},
    {"CurrentFinanceTransID", stInteger, VX_STATE(CurrentFinanceTransID), {-1}},
    {"CurrentSpreadSheetID", stInteger, VX_STATE(CurrentSpreadSheetID), {-1}},
    {"LastNoteboardFolderId", stInteger, VX_STATE(LastNoteboardFolderId), {0}},
    {"LastTaskFolderId", stInteger, VX_STATE(LastTaskFolderId), {0}},
    {"LastBookmarkFolderId", stInteger, VX_STATE(LastBookmarkFolderId), {0}},
    {"LastResourceFolderId", stInteger, VX_STATE(LastResourceFolderId), {0}},
    {"LastPasswordFolderId", stInteger, VX_STATE(LastPasswordFolderId), {0}},
    {"LastContactFolderId", stInteger, VX_STATE(LastContactFolderId), {0}},
    {"LastMailFolderId", stInteger, VX_STATE(LastMailFolderId), {0}},
    {"LastPlannerFolderId", stInteger, VX_STATE(LastPlannerFolderId), {0}},
    {"LastNoteFolderId", stInteger, VX_STATE(LastNoteFolderId), {0}},
    {"LastFinanceFolderId", stInteger, VX_STATE(LastFinanceFolderId), {-1}},
    {"LastTaskPriority", stText, VX_STATE(LastTaskPriority), {0, 0, u"Normal"}},
    {"LastTaskTypeId", stInteger, VX_STATE(LastTaskTypeId), {0}},
    {"LastTaskCategoryId", stInteger, VX_STATE(LastTaskCategoryId), {0}},
    {"CurrentResourceID", stText, VX_STATE(CurrentResourceID), {0, 0, u""}},
    {"PanelBlocks", stText, VX_STATE(PanelBlocks), {0, 0, u"Eabuqo"}},
    {"CustomHomePageImage", stText, VX_STATE(CustomHomePageImage), {0, 0, u""}},
    {"CustomHomePageImage2", stText, VX_STATE(CustomHomePageImage2), {0, 0, u""}},
    {"CustomHomePageImageAlign", stInteger, VX_STATE(CustomHomePageImageAlign), {0}},
    {"CustomHomePageImage2Align", stInteger, VX_STATE(CustomHomePageImage2Align), {1}},
    {"ShowHomePageImage", stBoolean, VX_STATE(ShowHomePageImage), {1}},
    {"ShowHomePageImage2", stBoolean, VX_STATE(ShowHomePageImage2), {0}},
    {"HomeCalendarFontSize", stInteger, VX_STATE(HomeCalendarFontSize), {12}},
    {"ShowHomeCalendar", stBoolean, VX_STATE(ShowHomeCalendar), {1}},
    {"ShowPhraseOnHomePage", stBoolean, VX_STATE(ShowPhraseOnHomePage), {1}},
    {"HideHomePanelsIfZeroItems", stBoolean, VX_STATE(HideHomePanelsIfZeroItems), {0}},
    {"HideHomePanelBorders", stBoolean, VX_STATE(HideHomePanelBorders), {1}},
    {"HomePanelsDataColumns", stInteger, VX_STATE(HomePanelsDataColumns), {3}},
    {"HomePageTasksIncludeOverdueItems", stBoolean, VX_STATE(HomePageTasksIncludeOverdueItems), {0}},
    {"ShowTasksIncludeNoDueDateOnHomePage", stBoolean, VX_STATE(ShowTasksIncludeNoDueDateOnHomePage), {0}},
    {"ShowTasksUserNameOnHomePage", stBoolean, VX_STATE(ShowTasksUserNameOnHomePage), {0}},
    {"ShowTasksTimeDueOnHomePage", stBoolean, VX_STATE(ShowTasksTimeDueOnHomePage), {1}},
    {"ShowAppointmentsUserNameOnHomePage", stBoolean, VX_STATE(ShowAppointmentsUserNameOnHomePage), {0}},
    {"ShowAppointmentsDurationOnHomePage", stBoolean, VX_STATE(ShowAppointmentsDurationOnHomePage), {1}},
    {"ShowAppsIncludePastDueOnHomePage", stBoolean, VX_STATE(ShowAppsIncludePastDueOnHomePage), {1}},
    {"NumOfLastItemsOnHomePage", stInteger, VX_STATE(NumOfLastItemsOnHomePage), {5}},
    {"FolderIdLastMailsOnHomePage", stInteger, VX_STATE(FolderIdLastMailsOnHomePage), {0}},
    {"TypeOfLastMailsOnHomePage", stInteger, VX_STATE(TypeOfLastMailsOnHomePage), {0}},
    {"FolderIdFinanceOnHomePage", stInteger, VX_STATE(FolderIdFinanceOnHomePage), {169}},
    {"ShowHomeFinanceFilterDesc", stBoolean, VX_STATE(ShowHomeFinanceFilterDesc), {1}},
    {"ShowHomeAppsFilterDesc", stBoolean, VX_STATE(ShowHomeAppsFilterDesc), {1}},
    {"ShowHomeTasksFilterDesc", stBoolean, VX_STATE(ShowHomeTasksFilterDesc), {1}},
    {"HomeUseTasksTextColor", stBoolean, VX_STATE(HomeUseTasksTextColor), {0}},
    {"HomeUseTasksBackColor", stBoolean, VX_STATE(HomeUseTasksBackColor), {0}},
    {"HomeUseAppTextColor", stBoolean, VX_STATE(HomeUseAppTextColor), {0}},
    {"HomeUseAppBackColor", stBoolean, VX_STATE(HomeUseAppBackColor), {0}},
    {"HomeShowFinanceBalance", stBoolean, VX_STATE(HomeShowFinanceBalance), {1}},
    {"HomeUseFinanceBackColor", stBoolean, VX_STATE(HomeUseFinanceBackColor), {0}},
    {"HomeUseFinanceShowContact", stBoolean, VX_STATE(HomeUseFinanceShowContact), {1}},
    {"HomeUseFinanceShowResource", stBoolean, VX_STATE(HomeUseFinanceShowResource), {1}},
    {"Home_TaskFilterProps.DueDate", stInteger, VX_STATE(Home_TaskFilterProps_DueDate), {5}},
    {"Home_TaskFilterProps.StartDate", stInteger, VX_STATE(Home_TaskFilterProps_StartDate), {5}},
    {"Home_TaskFilterProps.CompletedDate", stInteger, VX_STATE(Home_TaskFilterProps_CompletedDate), {0}},
    {"Home_TaskFilterProps.ReviewDate", stInteger, VX_STATE(Home_TaskFilterProps_ReviewDate), {0}},
    {"Home_TaskFilterProps.CustomDate", stInteger, VX_STATE(Home_TaskFilterProps_CustomDate), {0}},
    {"Home_TaskFilterProps.LastActivityDate", stInteger, VX_STATE(Home_TaskFilterProps_LastActivityDate), {0}},
    {"Home_TaskFilterProps.ReminderDate", stInteger, VX_STATE(Home_TaskFilterProps_ReminderDate), {0}},
    {"Home_TaskFilterProps.StatusOpen", stBoolean, VX_STATE(Home_TaskFilterProps_StatusOpen), {1}},
    {"Home_TaskFilterProps.StatusClosed", stBoolean, VX_STATE(Home_TaskFilterProps_StatusClosed), {0}},
    {"Home_TaskFilterProps.StatusCompleted", stBoolean, VX_STATE(Home_TaskFilterProps_StatusCompleted), {1}},
    {"Home_TaskFilterProps.StatusInProgress", stBoolean, VX_STATE(Home_TaskFilterProps_StatusInProgress), {1}},
    {"Home_TaskFilterProps.StatusWaitingSomeone", stBoolean, VX_STATE(Home_TaskFilterProps_StatusWaitingSomeone), {1}},
    {"Home_TaskFilterProps.StatusWaitingSomething", stBoolean, VX_STATE(Home_TaskFilterProps_StatusWaitingSomething), {1}},
    {"Home_TaskFilterProps.StatusDeferred", stBoolean, VX_STATE(Home_TaskFilterProps_StatusDeferred), {1}},
    {"Home_TaskFilterProps.StatusNotStarted", stBoolean, VX_STATE(Home_TaskFilterProps_StatusNotStarted), {1}},
    {"Home_TaskFilterProps.FolderId", stInteger, VX_STATE(Home_TaskFilterProps_FolderId), {0}},
    {"Home_TaskFilterProps.IncludeSubfolders", stBoolean, VX_STATE(Home_TaskFilterProps_IncludeSubfolders), {0}},
    {"Home_TaskFilterProps.GenericType", stInteger, VX_STATE(Home_TaskFilterProps_GenericType), {0}},
    {"Home_TaskFilterProps.GenericCategory", stInteger, VX_STATE(Home_TaskFilterProps_GenericCategory), {0}},
    {"Home_TaskFilterProps.Priority", stInteger, VX_STATE(Home_TaskFilterProps_Priority), {0}},
    {"Home_AppointmentFilterProps.EndDate", stInteger, VX_STATE(Home_AppointmentFilterProps_EndDate), {0}},
    {"Home_AppointmentFilterProps.StartDate", stInteger, VX_STATE(Home_AppointmentFilterProps_StartDate), {5}},
    {"Home_AppointmentFilterProps.ReminderDate", stInteger, VX_STATE(Home_AppointmentFilterProps_ReminderDate), {0}},
    {"Home_AppointmentFilterProps.StatusOpen", stBoolean, VX_STATE(Home_AppointmentFilterProps_StatusOpen), {1}},
    {"Home_AppointmentFilterProps.StatusClosed", stBoolean, VX_STATE(Home_AppointmentFilterProps_StatusClosed), {0}},
    {"Home_AppointmentFilterProps.StatusFree", stBoolean, VX_STATE(Home_AppointmentFilterProps_StatusFree), {1}},
    {"Home_AppointmentFilterProps.StatusTentative", stBoolean, VX_STATE(Home_AppointmentFilterProps_StatusTentative), {1}},
    {"Home_AppointmentFilterProps.StatusBusy", stBoolean, VX_STATE(Home_AppointmentFilterProps_StatusBusy), {1}},
    {"Home_AppointmentFilterProps.StatusOutOfOffice", stBoolean, VX_STATE(Home_AppointmentFilterProps_StatusOutOfOffice), {1}},
    {"Home_AppointmentFilterProps.GenericType", stInteger, VX_STATE(Home_AppointmentFilterProps_GenericType), {0}},
    {"Home_AppointmentFilterProps.GenericCategory", stInteger, VX_STATE(Home_AppointmentFilterProps_GenericCategory), {0}},
    {"Home_FinanceFilterProps.TransDate", stInteger, VX_STATE(Home_FinanceFilterProps_TransDate), {5}},
    {"Home_FinanceFilterProps.CustomDate1", stInteger, VX_STATE(Home_FinanceFilterProps_CustomDate1), {0}},
    {"Home_FinanceFilterProps.CustomDate2", stInteger, VX_STATE(Home_FinanceFilterProps_CustomDate2), {0}},
    {"Home_FinanceFilterProps.CustomDate3", stInteger, VX_STATE(Home_FinanceFilterProps_CustomDate3), {0}},
    {"Home_FinanceFilterProps.GenericType", stInteger, VX_STATE(Home_FinanceFilterProps_GenericType), {0}},
    {"Home_FinanceFilterProps.GenericCategory", stInteger, VX_STATE(Home_FinanceFilterProps_GenericCategory), {0}},
    {"Home_FinanceFilterProps.Importance", stInteger, VX_STATE(Home_FinanceFilterProps_Importance), {0}},
};
// clang-format on

#undef VX_STATE

// The slots of the overlay list at creation, and the steps it grows by when
// loaded.
constexpr size_t CreationOverlaySlots = 200;
// This is also the size a loaded list starts with, so after a load the list may have fewer slots
// than after a reset.
constexpr size_t OverlaySlotStep = 100;

// Numbers start at 1 while the slots start at 0: the id in slot 0 is stored under "TFCalOVL1.id".
// Changing the pattern would orphan the lists already stored.
AnsiString OverlayKey(size_t Number) { return "TFCalOVL" + std::to_string(Number) + ".id"; }

}  // namespace

// The span points into the constant table, so it stays valid for as long as the program runs.
std::span<const TStateKey> DatabaseStateKeys() { return StateKeys; }

// Also runs from the constructor, which is what gives the plain Integer and bool fields their
// first values.
void TDatabaseState::Reset() {
  // No key has a folder default.
  const TAppFolders none;
  // The table comes first because the panel counts below are copied from one of the values it
  // sets.
  for (const TStateKey& key : StateKeys) {
    // The defaults are applied by the same helper as the program's settings, which takes a
    // TSettingKey. Each row is wrapped in a temporary one, and the field's address is passed
    // beside it.
    const TSettingKey asSetting{key.Key, key.Type, nullptr, key.Default, false, shNone};
    SetSettingDefault(asSetting, key.Field(*this), none);
  }
  // With the default of 5 in NumOfLastItemsOnHomePage every panel count becomes 5.
  for (Integer& count : LastItemsCounts) count = NumOfLastItemsOnHomePage;
  // Zero is a valid id to the save loop, which stops just at a negative one. The -1 in the first
  // slot is what makes this list empty; without it a save after a reset would store 200 ids of 0.
  CalendarOverlayFilters.assign(CreationOverlaySlots, 0);
  CalendarOverlayFilters[0] = -1;
  ShowCalendarOverlayFilters = false;
}

// For the file "/data/Home.db" and user 3 the section is "Home3", whatever TreeLists says. The
// folder takes no part in it, so a database moved to another folder keeps its state as long as its
// file name stays.
AnsiString DatabaseStateSection(const AnsiString& FileName, const AnsiString& DatabaseName, Integer UserId,
                                bool TreeLists) {
  const AnsiString user = std::to_string(UserId);
  if (!FileName.empty()) return std::filesystem::path(FileName).stem().string() + user;
  // The empty result tells the callers that there is nowhere to store the state; both of them
  // return without opening the store.
  if (DatabaseName.empty()) return AnsiString();
  // Without a file name, "Work.db" and user 3 give "Work.db" for the state keys, with no user id
  // in it, and "Work3" for the tree lists.
  if (!TreeLists) return DatabaseName;
  return std::filesystem::path(DatabaseName).stem().string() + user;
}

// Clears what the previous database left behind, which a load alone does not do: it leaves a field
// untouched when its key is absent.
void Tdm::ResetDatabaseState() { DatabaseState.Reset(); }

void Tdm::SaveDatabaseStates(const WideString& DatabaseFileName) {
  // Without a connection nothing is written, so the section stored earlier stays as it is.
  if (!FVxOrg->GetConnected()) return;
  const AnsiString section = DatabaseStateSection(UTF8Encode(DatabaseFileName), FVxOrg->DatabaseName(),
                                                  UserResourceId, false);
  if (section.empty()) return;
  TplixRegistry store(FFolders.DatabaseStatesFileName());
  if (!store.OpenKey(section, true)) return;
  // Each key is written, also when its value equals the default, so a later change of a default in
  // the table does not reach databases that were saved before.
  for (const TStateKey& key : StateKeys)
    WriteSettingValue(store, key.Key, key.Type, key.Field(DatabaseState), AnsiString());
  // The colour comes from ThemeBtnFace, the value in use, and not from Settings. With the option
  // off, a colour stored earlier is left in the section and ignored by the load.
  if (Settings.SaveThemeColorPerDatabase) store.WriteInteger("MainThemeColor", ThemeBtnFace);
  const std::vector<Integer>& slots = DatabaseState.CalendarOverlayFilters;
  size_t written = 0;
  // Stops at the end marker or, if there is none, at the end of the list. Slots of 12, 40, -1, 0
  // store 12 as number 1 and 40 as number 2, and leave written at 2.
  while (written < slots.size() && slots[written] >= 0) {
    store.WriteInteger(OverlayKey(written + 1), slots[written]);
    ++written;
  }
  // The count has to follow the ids, as it is known just then. Keys of a longer list saved earlier
  // are not deleted, and this number is what keeps the load from reading them: it looks no further
  // than the count.
  store.WriteInteger("TaskFLCalOL.count", static_cast<Integer>(written));
  store.CloseKey();
  store.Close();
}

// Fills the state from the stored section. When there is no section name or no such section, it
// returns before touching anything, and the state, the overlay list and the theme colour keep
// their present values.
void Tdm::LoadDatabaseStates(const WideString& DatabaseFileName) {
  const AnsiString section = DatabaseStateSection(UTF8Encode(DatabaseFileName), FVxOrg->DatabaseName(),
                                                  UserResourceId, false);
  if (section.empty()) return;
  TplixRegistry store(FFolders.DatabaseStatesFileName());
  // The existence test and the false argument go together: a load must not leave an empty section
  // behind for a database that was never saved.
  if (!store.KeyExists(section) || !store.OpenKey(section, false)) return;
  TDatabaseState& state = DatabaseState;
  // A key added to the program after the section was written is absent there, and its field keeps
  // the value it had before the load.
  for (const TStateKey& key : StateKeys)
    if (store.ValueExists(key.Key)) ReadSettingValue(store, key.Key, key.Type, key.Field(state), AnsiString());
  // The panel counts have no keys of their own. They are copied after the loop so that they follow
  // a stored NumOfLastItemsOnHomePage.
  for (Integer& count : state.LastItemsCounts) count = state.NumOfLastItemsOnHomePage;
  // Both conditions are needed: a section saved while the option was off has no colour, and the
  // present theme must then stay.
  if (Settings.SaveThemeColorPerDatabase && store.ValueExists("MainThemeColor")) {
    ThemeBtnFace = store.ReadInteger("MainThemeColor");
    // Both copies are set so that the settings agree with the colour in use.
    Settings.MainThemeColor = ThemeBtnFace;
  }
  std::vector<Integer>& slots = state.CalendarOverlayFilters;
  // Drops the previous list altogether, unlike the keys above: a section without a stored count
  // ends up with an empty list and not with the old one.
  slots.assign(OverlaySlotStep, 0);
  const Integer count = store.ValueExists("TaskFLCalOL.count") ? store.ReadInteger("TaskFLCalOL.count") : 0;
  size_t stored = 0;
  // A count of zero or below runs no round at all, and the list is closed at slot 0.
  for (Integer n = 1; n <= count; ++n) {
    const AnsiString key = OverlayKey(static_cast<size_t>(n));
    // A missing key is turned into -1, so that it is skipped in the same way as a stored negative
    // id, which would otherwise end the list early.
    const Integer id = store.ValueExists(key) ? store.ReadInteger(key) : -1;
    if (id < 0) continue;
    // Ids move up over gaps: with a count of 3, ids 12 and 40 under numbers 1 and 3 and nothing
    // under 2, the slots become 12, 40, -1. As for growth, the 99th id goes into slot 98 and
    // stored becomes 99; 99 + 1 reaches the size of 100, and the list grows to 200.
    slots[stored++] = id;
    // The next id and the end marker always fit.
    if (stored + 1 >= slots.size()) slots.resize(slots.size() + OverlaySlotStep, 0);
  }
  // Closes the list after the last id. The zeros behind it would otherwise be taken for ids at the
  // next save.
  slots[stored] = -1;
  // This flag is not stored: it follows from whether at least one id was loaded.
  state.ShowCalendarOverlayFilters = stored > 0;
  store.CloseKey();
  store.Close();
}
