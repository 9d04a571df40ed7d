// The calendar section window: the scheduler over the data module's
// calendar store, with its date navigators and the record panel in the
// scheduler's control box (the event's card, its comments in the notes
// pane, its links and the task pad), the toolbars of events and views, the
// menus built as they open, the stored layout and the calendar users. It is
// made once, at the first visit of the section, docked into its browser tab
// and kept until the program ends.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "datamodule/CalendarStorage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "sections/calendar/CalendarRules.h"
#include "shell/BaseSubForm.h"
#include "shell/CalendarSectionWindow.h"

class TAction;
class TCalendarEventCommands;
class TCalendarRecordPanel;
class TCalendarTaskPad;
class TNoteEditForm;
class TPanel;
class TPlixDBTable;
class TRVStyle;
class TSpTBXDock;
class TSpTBXItem;
class TSpTBXPopupMenu;
class TSpTBXSubmenuItem;
class TSpTBXToolbar;
class TTBCustomItem;
class TVirtualStringTree;
class TcxScheduler;
class TcxSchedulerCustomView;
class TSchedulerEvent;
struct TcxSchedulerCustomDrawItem;
struct TcxSchedulerEventDrawItem;
struct TcxSchedulerTimeRulerDrawItem;
class TplixRichView;
class TplixTabset;

// The item kinds the record panel shows.
inline constexpr Integer CalendarUserKind = 71000;

class TCalendarForm : public TBaseSubForm, public TCalendarSectionWindow, public TCalendarWindows {
  VX_CLASS(TCalendarForm, TBaseSubForm)
  explicit TCalendarForm(TComponent* AOwner);
  ~TCalendarForm() override;

  // ---- the window's parts ----
  TSpTBXDock* TBXDock13 = nullptr;  // top
  TSpTBXDock* TBXDock21 = nullptr;  // left
  TSpTBXDock* TBXDock22 = nullptr;  // right
  TSpTBXDock* TBXDock23 = nullptr;  // bottom
  TSpTBXDock* TBXDock20 = nullptr;  // the task pad's
  TSpTBXToolbar* tbCalendarAppControl = nullptr;
  TSpTBXToolbar* tbCalendarViewControl = nullptr;
  TSpTBXToolbar* tbQuickSearch = nullptr;
  TSpTBXToolbar* TBXToolbar20 = nullptr;
  TcxScheduler* cxScheduler1 = nullptr;
  TPanel* PanelAppsDet = nullptr;
  TPanel* PanelRecordTabs = nullptr;
  TplixTabset* RecordTabs = nullptr;
  TSpTBXToolbar* tbRecordTabsToolbar = nullptr;
  TPanel* PanelTab1 = nullptr;
  TPanel* PanelTab2 = nullptr;
  TPanel* PanelTab3 = nullptr;
  TPanel* PanelTab4 = nullptr;
  TplixRichView* rveAppDet = nullptr;
  TNoteEditForm* NoteEdit = nullptr;
  TVirtualStringTree* vstAppLinks = nullptr;
  TVirtualStringTree* vstTaskPad = nullptr;
  TSpTBXPopupMenu* pmDayView = nullptr;
  TSpTBXSubmenuItem* smTimeBar = nullptr;
  TSpTBXSubmenuItem* SpTBXSubmenuItem18 = nullptr;  // "Additional Time Zone"
  TSpTBXSubmenuItem* TBXSubmenuItem17 = nullptr;    // "Calendar View Options"
  TSpTBXSubmenuItem* TBXSubmenuItem15 = nullptr;    // "Show Calendar Resources"
  TSpTBXSubmenuItem* TBXSubmenuItem31 = nullptr;    // the Flag menu

  // ---- commands ----
  TAction* Show1DayCalendar = nullptr;
  TAction* Show5DayCalendar = nullptr;
  TAction* ShowWeekCalendar = nullptr;
  TAction* ShowMonthCalendar = nullptr;
  TAction* ShowCustomDaysCalendar = nullptr;
  TAction* ShowTimeGridCalendar = nullptr;
  TAction* ShowYearCalendar = nullptr;
  TAction* actGoToToday = nullptr;
  TAction* actFullRefresh = nullptr;
  TAction* actNextDay = nullptr;
  TAction* actPreviousDay = nullptr;
  TAction* actShowAdditionalTimezone = nullptr;
  TAction* actLockLayoutView = nullptr;
  TAction* actOrganizeUsers = nullptr;
  TAction* actShowCalendarOnRight = nullptr;
  TAction* actShowCalendarOnLeft = nullptr;
  TAction* actShowHideCalendars = nullptr;
  TAction* actShowHideInfoPanel = nullptr;
  TAction* actAddUser = nullptr;
  TAction* actEditSelectedUser = nullptr;
  TAction* actDeleteSelectedUser = nullptr;
  TAction* actShowAppTypeOnEvent = nullptr;
  TAction* actAlwaysShowEventTime = nullptr;
  TAction* actWorkTimeOnly = nullptr;
  TAction* actShowTimeAsClocksM = nullptr;
  TAction* actEventGradients = nullptr;
  TAction* actShowTasksOtherColor = nullptr;
  TAction* actShowOverlayTaskIcons = nullptr;
  TAction* actShowOverlayTaskIcons_Priority = nullptr;
  TAction* actShowOverlayTaskIcons_Status = nullptr;
  TAction* actShowOverlayTaskGauge = nullptr;
  TAction* actShowEventBalloon = nullptr;
  TAction* actShowTaskBalloon = nullptr;
  TAction* actShowAllTasks = nullptr;
  TAction* actIncludeOverdueTasks = nullptr;
  TAction* actHighlightOverdueTasks = nullptr;
  // The event commands (CalendarEventEditing.cpp).
  TAction* AddNewAppointment = nullptr;
  TAction* actAddAllDayAppointment = nullptr;
  TAction* EditSelectedAppointmentCmd = nullptr;  // "EditSelectedAppointment"
  TAction* DeleteSelectedAppointment = nullptr;
  // The task overlay (CalendarTaskOverlay.cpp).
  TAction* actOverlayTasks = nullptr;
  TAction* actShowTasksOrigColor = nullptr;  // "Use Task's Background Color"
  TAction* actOpenTaskItem = nullptr;  // "Edit Task"
  TAction* actGoToTaskItem = nullptr;  // "Locate Task Item"
  TSpTBXSubmenuItem* SpTBXSubmenuItem13 = nullptr;  // "Overlay Tasks On Calendar"

  // ---- state ----
  std::array<AnsiString, 6> CardTemplates;  // event, task, resource, contact, journal, finance
  Integer SelectedKind = 3000;
  Integer RecordKind = -1;
  Integer SelectedTaskId = -1, SelectedContactId = -1, SelectedJournalId = -1, SelectedFinanceId = -1;
  Integer SelectedCalendarUserId = -1;
  Integer CommentsItemId = -1, CommentsItemKind = -1;
  // The ResourceID of the calendar user to show first.
  WideString SelectedUserName;
  Integer RestoreSelectedDays = 0;
  Integer TaskPadFolderId = -1;
  Integer OverlayTaskColor = 0x00A9E6E9;
  bool Cutting = false;
  Integer FlagMarkerTag = 1;
  // The additional zone: its place in the zone table (-1 none), its id and
  // its label.
  Integer AdditionalZoneIndex = -1;
  AnsiString AdditionalZoneId = "Etc/GMT+6";
  WideString AdditionalZoneLabel = u"UTC-6";
  bool ShowAdditionalZone = true;
  // The clock of "today"; tests set their own.
  std::function<TDateTime()> Clock;
  TDateTime Today() const;

  // ---- settings ----
  void LoadSettings();
  void SaveSettings();

  // ---- views and navigation ----
  void ShowCustomDaysCalendarExecute(Integer Tag);
  void actGoToTodayExecute();
  void actNextDayExecute();
  void actPreviousDayExecute();
  // The time bar items (minutes per row, by tag).
  void mnu60MinsClick(Integer Minutes);
  // The date navigator layout items (rows + columns * 100).
  void TBXItem149Click(Integer Tag);
  void tbiSchedulerFontSizeClick(Integer Size);
  void ToggleTimeGridWorkDays();
  void ToggleTimeGridWorkTime();
  void SetTimeGridMajorUnit(Integer Unit);
  void siUnitWidthValueChange(double Value);
  // The active view as saved ("CalendarViewMode").
  Integer CurrentViewMode() const;
  TCalendarViewKind ActiveViewKind() const;
  // The locale's first day of the week (0 Sunday .. 6 Saturday).
  std::function<Integer()> FirstDayOfWeek;

  // ---- menus built as they open ----
  void TBXSubmenuItem17Popup();
  void TBSubmenuItem1Popup();
  void TBItemSelResourceClick(Integer Index);
  void SpTBXSubmenuItem18Popup();
  // A zone chosen in the list by its display name; nullptr for no item.
  void tbslTimezoneListClick(const WideString* Name);
  // A dock takes a toolbar only of its own tag.
  static bool TBXDock13RequestDock(const TComponent& Dock, const TComponent& Toolbar);

  // ---- calendar users ----
  void SelectCalendarUser(const WideString& Name);
  void ApplyUserWorkHours();
  void tbiGroupByUserClick();
  void tbiGroupByDateClick();
  void tbiGroupByNoneClick();
  void SetResourceHeaderLayout(Integer Tag);
  void cxScheduler1SelectionChanged(TObject* Sender);
  void cxScheduler1EventSelectionChanged(TObject* Sender);

  // ---- the record panel ----
  void RecordTabsChange(Integer NewTab);
  void ShowEventRecord(const AnsiString& TemplatePath, Integer EventId);
  void FillEventCard(const AnsiString& TemplatePath, Integer EventId);
  WideString FillEventPreviewFields(Integer EventId, const WideString& FieldName);
  // The other kinds' cards, comments and commands (CalendarRecordPanel.cpp).
  std::unique_ptr<TCalendarRecordPanel> RecordPanel;
  // Search, clipboard, recurrence and printing (CalendarEventCommands.cpp).
  std::unique_ptr<TCalendarEventCommands> EventCommands;
  void UpdateRecordTabs();
  void ApplyThemeColors();

  // ---- refresh ----
  // Nothing while the calendar loads; otherwise the loaders in order under
  // the busy cursor (the flag and the cursor restored even when one fails).
  void actFullRefreshExecute();
  // The seven loaders of a full refresh, in their order.
  std::vector<std::function<void()>> RefreshLoaders;

  // ---- painting and the event balloon (CalendarDrawing.cpp) ----
  void BindSchedulerDrawing();
  void cxScheduler1CustomDrawEvent(TCanvas* Canvas, TcxSchedulerEventDrawItem& Item, bool& Done);
  void cxScheduler1CustomDrawResourceHeader(TcxSchedulerCustomDrawItem& Item);
  void cxScheduler1ViewDayCustomDrawContainer(TCanvas* Canvas, TcxSchedulerCustomDrawItem& Item, bool& Done);
  void cxScheduler1ViewDayCustomDrawTimeRuler(TCanvas* Canvas, TcxSchedulerTimeRulerDrawItem& Item, bool& Done);
  void cxScheduler1IsWorkTime(Integer Resource, TDateTime Time, bool& IsWork);
  void cxScheduler1MouseMove(TShiftState Shift, Integer X, Integer Y);
  // The balloon's title and text for an event; BalloonDateLine its date line.
  void EventBalloonText(const TSchedulerEvent& Event, WideString& Title, WideString& Text);
  static void HideEventBalloon();
  // A journal entry's balloon body from its stored body, when it has a row.
  void JournalBalloonBody(Integer DiaryId, WideString& Body);
  WideString BalloonDateLine;
  // Set while the event editor is open.
  bool CalendarEditing = false;
  // The switch of the delete question ("Don't show this again.").
  bool AskBeforeDeletingEvent = true;

  // ---- editing rules, the event commands and the Flag menu
  // (CalendarEventEditing.cpp) ----
  void BindSchedulerEditing();
  void cxScheduler1BeforeEditing(TSchedulerEvent* Event, bool& Allow);
  void cxScheduler1BeforeDeleting(TSchedulerEvent* Event, bool& Allow);
  void cxScheduler1GetEventDisplayText(TSchedulerEvent* Event, WideString& Text);
  void OpenJournalEntry(Integer Id);
  void TBXSubmenuItem31Popup();
  // The clicked flag's id; 0 clears the marker.
  void ChangeAppFlagMarker(Integer FlagId);

  // ---- the task pad (CalendarTaskPad.cpp) ----
  std::unique_ptr<TCalendarTaskPad> TaskPad;
  void LoadTaskPad();
  void UpdateTaskPadRow(Integer TaskId, const WideString& Subject, TDateTime DueDate, TDateTime StartDate);

  // ---- the task overlay (CalendarTaskOverlay.cpp) ----
  void BindTaskOverlay();
  void actOverlayTasksExecute();
  void SpTBXSubmenuItem13Popup();
  void TaskOverlayTypesClick(Integer Tag);
  // "Filtered By Flag...": the chooser, modal; the overlay reloaded on OK.
  void SpTBXItem119Click();
  // The overlay task's editor, or its place in the tasks section; a task
  // that is gone gives the "no longer exists" message.
  void OpenOverlayTask(Integer TaskId);
  void LocateOverlayTask(Integer TaskId);

  // TCalendarSectionWindow
  void ShowCalendarEvent(TDateTime Date, Integer EventId, bool CalendarAndContactDatesOnly) override;
  bool CalendarHasSelectedEvent() override;
  void EditSelectedCalendarEvent() override;
  TBaseVirtualTree* CalendarLinksList() override;
  bool CalendarLinkOwner(Integer& Kind, Integer& Id) override;
  Integer CurrentCalendarEventId() override;
  void RefreshCalendarResources() override;
  // TCalendarWindows
  bool BringContactEditorToFront(Integer ContactId) override;
  void OpenContactEditor(Integer ContactId) override;
  bool CalendarWindowExists() override { return true; }
  void ShowCalendarDate(TDateTime Date) override;
  std::vector<Integer> ShownEventStoreIds() override;
  void SelectShownEvent(Integer StoreId) override;
  void EditSelectedAppointment() override;
  // TSectionWindow
  void ApplyTheme() override;
  bool RunSectionCommand(const AnsiString& Name) override;

protected:
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  friend class TCalendarRecordPanel;
  TAction* NewToggle(const char* Name, const char16_t* Caption, bool Checked, std::function<void()> After = {});
  void BuildActions();
  void BuildToolbars();
  void BuildScheduler();
  void BuildRecordPanel();
  void BuildDayViewMenu();
  void ClearRecordViews();
  void SetGrouping(Integer Kind);
  TDateTime FirstSelectedDay() const;
  void ShowEventRecordOf(Integer EventId);
  std::unique_ptr<TRVStyle> rvsAppDet;
  bool FShown = false;
  WideString FNoZoneChosen;
};

extern TCalendarForm* CalendarForm;
