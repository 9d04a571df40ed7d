/*
 * Builds and runs the calendar section's window: a scheduler over the data module's event store,
 * with date navigation, menus of view options, a tabbed panel for the selected record and a layout
 * kept in the settings file. The constructor builds the parts in a fixed order and then loads the
 * stored layout over their defaults. Selecting a resource sets SelectedKind and the matching id,
 * which the tabs, the links list and outside queries read afterwards. The global dm may be null,
 * so code that reaches it tests it first.
 */
#include "sections/calendar/uCalendarForm.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "controls/PlixControls.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/ToolbarPlaces.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/BlobBytes.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/Lookups.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/richview/RVRuler.h"
#include "platform/richview/RVStyle.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/scheduler/DateNavigator.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/scheduler/SchedulerDialogs.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/htmlview/RvHtmlImporter.h"
#include "sections/calendar/uCalendarEventEditor.h"
#include "sections/calendar/CalendarEventCard.h"
#include "sections/calendar/CalendarTaskPad.h"
#include "sections/calendar/CardTableRow.h"
#include "sections/calendar/CalendarEventCommands.h"
#include "sections/calendar/CalendarRecordPanel.h"
#include "sections/notes/uNoteEditForm.h"
#include "shell/SectionFormParts.h"
#include "shell/SectionForms.h"

// Set by the constructor and cleared by DoClose or the destructor, but only while it still names
// that window, so an older window closing late can't wipe a newer one's entry.
TCalendarForm* CalendarForm = nullptr;

namespace {

constexpr Integer SectionCalendar = 1;
// Serves as the settings section and, with "\Toolbar_" added, as the prefix of the stored toolbar
// positions; a changed name would leave existing layouts unread.
constexpr AnsiString::value_type SettingsSection[] = "Calendar";
constexpr Integer RightAddResources = 25;
constexpr Integer RightEditEvents = 32;
// The role numbers of the sign-in: 1 administrator, 2 manager, 3 user.
bool ManagesResources() {
  // Decides who sees the resource navigator and whose resource states are loaded and saved.
  // Without a data module the answer is no.
  return dm != nullptr && (dm->SignInState().IsAdministrator || dm->SignInState().IsManager);
}

// Paths below the System directory of the system folder. The constructor copies them into
// CardTemplates by index, and ShowEventRecordOf takes entry 0 as the event card, so the order must
// hold.
const char* const CardTemplateFiles[6] = {
    "PreviewCards/Event/Details.html",         "PreviewCards/Task/CalendarDetails.html",
    "PreviewCards/Resources/CalendarDetails.html", "PreviewCards/Contact/CalendarDetails.html",
    "PreviewCards/Journal/CalendarDetails.html",   "PreviewCards/Finance/CalendarDetails.html"};

// The busy cursor through the data module's dialogs, restored on every way
// out.
class TBusy {
public:
  TBusy() {
    if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(true);
  }
  ~TBusy() {
    if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(false);
  }
  // Copying is barred because a copy's destructor would end the busy cursor while the first holder
  // still needs it.
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;
};

// The window's layout held while pages change (in place of locking the
// desktop's drawing).
class THeldUpdates {
public:
  // DisableAlign needs its matching EnableAlign, so the pair sits in constructor and destructor;
  // an exception while pages switch can't leave the control's layout frozen. The control must
  // outlive this object.
  explicit THeldUpdates(TWinControl* Control) : FControl(Control) { FControl->DisableAlign(); }
  ~THeldUpdates() {
    FControl->EnableAlign();
    FControl->Invalidate();
  }
  THeldUpdates(const THeldUpdates&) = delete;
  THeldUpdates& operator=(const THeldUpdates&) = delete;

private:
  TWinControl* FControl;
};

// Owner frees the dock, Parent shows it. Tag 1 equals the tag NewToolbar gives, and
// TBXDock13RequestDock compares the two.
TSpTBXDock* NewDock(TComponent* Owner, TWinControl* Parent, const char* Name, TTBDockPosition Position) {
  auto* dock = new TSpTBXDock(Owner);
  dock->SetName(Name);
  dock->SetParent(Parent);
  dock->SetPosition(Position);
  dock->SetTag(1);
  return dock;
}

TSpTBXToolbar* NewToolbar(TComponent* Owner, TSpTBXDock* Dock, const char* Name, const char16_t* Caption) {
  auto* bar = new TSpTBXToolbar(Owner);
  bar->SetName(Name);
  bar->SetCaption(Caption);
  bar->SetParent(Dock);
  bar->SetTag(1);
  return bar;
}

// An empty Click leaves OnClick unset, as the Cancel entries want. Otherwise the item keeps its
// own copy of the callback, so whatever that captures must stay valid as long as the item does.
TSpTBXItem* NewItem(TComponent* Owner, TTBCustomItem* Parent, const char16_t* Caption, Integer Tag,
                    std::function<void()> Click) {
  auto* item = new TSpTBXItem(Owner);
  item->SetCaption(Caption);
  item->SetTag(Tag);
  if (Click) item->OnClick = [Click](TObject*) { Click(); };
  Parent->Add(item);
  return item;
}

// The item gets no click handler of its own: caption, check mark and execution come from the
// action, so one action can stand in several menus and stay in step.
TSpTBXItem* ActionItemOf(TComponent* Owner, TTBCustomItem* Parent, TAction* Action) {
  auto* item = new TSpTBXItem(Owner);
  item->SetAction(Action);
  Parent->Add(item);
  return item;
}

void NewSeparator(TComponent* Owner, TTBCustomItem* Parent) { Parent->Add(new TSpTBXSeparatorItem(Owner)); }

// Name may be null: submenus rebuilt whenever a menu opens go unnamed, because component names
// must be unique within one owner.
TSpTBXSubmenuItem* NewSubmenu(TComponent* Owner, TTBCustomItem* Parent, const char* Name, const char16_t* Caption) {
  auto* sub = new TSpTBXSubmenuItem(Owner);
  if (Name != nullptr) sub->SetName(Name);
  sub->SetCaption(Caption);
  Parent->Add(sub);
  return sub;
}

// Runs during static initialisation: the comma expression calls RegisterSectionForm for its effect
// and then yields true as the stored value.
const bool CalendarFormRegistered =
    (RegisterSectionForm(SectionCalendar, [](TComponent* Owner) -> TBaseSubForm* { return new TCalendarForm(Owner); }),
     true);

}  // namespace

// ============================================================================
// creation
// ============================================================================

TCalendarForm::TCalendarForm(TComponent* AOwner) : TBaseSubForm(AOwner), rvsAppDet(std::make_unique<TRVStyle>()) {
  (void)CalendarFormRegistered;
  SetName("CalendarForm");
  Section = SectionCalendar;
  CalendarForm = this;
  SetCaption(u"Vellumix  - Calendar");
  // Asked anew on each run of the week command, so a changed locale is seen without reopening the
  // window.
  FirstDayOfWeek = [] { return FirstDayFromLocale(LocaleFirstDayOfWeek()); };
  if (dm != nullptr) {
    for (std::size_t i = 0; i < CardTemplates.size(); ++i)
      CardTemplates[i] = dm->Folders().SystemFolder + "System/" + CardTemplateFiles[i];
    // Only a starting value: LoadSettings may replace it with the stored resource, and DoShow then
    // brings that user into view.
    SelectedUserName = dm->SignInState().UserResourceKey;
  }

  if (dm != nullptr) {
    Tdm* d = dm;
    // actFullRefreshExecute runs these in list order: resources first, then events, tasks, contact
    // dates and journal dates, the step after the load, and finance last. Each lambda keeps the
    // pointer d rather than reading the global again.
    RefreshLoaders = {[d] { d->LoadSchedulerResources(); },       [d] { d->LoadCalendarEvents(); },
                      [d] { d->LoadTasksIntoCalendar(); },        [d] { d->LoadContactDatesIntoCalendar(); },
                      [d] { d->LoadJournalDatesIntoCalendar(); }, [d] { d->AfterCalendarLoad(); },
                      [d] { d->LoadFinanceIntoCalendar(); }};
  }
  // Order matters from here on. The toolbars hold the actions, the record panel sits in the
  // scheduler's control box, and LoadSettings needs TaskPad, RecordPanel and EventCommands in
  // place, because it restores the tab, the search fields and the pad's settings through them.
  BuildActions();
  BuildToolbars();
  BuildScheduler();
  BuildRecordPanel();
  RecordPanel = std::make_unique<TCalendarRecordPanel>(*this);
  EventCommands = std::make_unique<TCalendarEventCommands>(*this);
  BuildDayViewMenu();
  // The layout is saved at the close query, while all controls still exist, and closing is not
  // refused here.
  OnCloseQuery = [this](TObject*, bool& CanClose) {
    CanClose = true;
    SaveSettings();
  };

  LoadSettings();
  ApplyUserWorkHours();
  if (dm != nullptr) dm->CalendarDate = Today();
  // Only the number of days is stored, so the run starts at today: a stored 3 selects today and
  // the two days after it. This must follow LoadSettings, which reads the count and has already
  // run the stored view's action; 0 leaves that view's selection alone.
  if (RestoreSelectedDays > 0) cxScheduler1->SelectDays(DaysFrom(Today(), RestoreSelectedDays));
  if (dm != nullptr) {
    const TAppSettings& s = dm->Settings;
    // The application's date settings win over the section's own start of week, hence their place
    // after LoadSettings. A value outside 1 to 7 leaves the start that is already set.
    if (s.dnStartOfWeek >= 1 && s.dnStartOfWeek <= 7) cxScheduler1->SetStartOfWeek(s.dnStartOfWeek);
    cxScheduler1->SetFirstWeekOfYear(s.dnFirstWeekOfYear);
    cxScheduler1->SetShowWeekNumbers(s.dnShowWeekNumbers);
    // Published only now, so that a call coming through this pointer finds the controls built and
    // the layout loaded.
    dm->CalendarWindows = this;
  }
  cxScheduler1->ResourceNavigatorVisible = ManagesResources();
  UpdateActions();
}

TCalendarForm::~TCalendarForm() {
  // Cleared only if it still points here, since another calendar window may have registered itself
  // in the meantime.
  if (dm != nullptr && dm->CalendarWindows == this) dm->CalendarWindows = nullptr;
  if (CalendarForm == this) CalendarForm = nullptr;
  // The store belongs to the data module, not to this window, so the scheduler lets go of it
  // before the controls are torn down.
  if (cxScheduler1 != nullptr) cxScheduler1->SetStorage(nullptr);
  // The application owns the notes pane, so it would not go with this window and is deleted here.
  // Unsubscribing first keeps the deletion from calling Notification on a window that is already
  // being destroyed.
  if (NoteEdit != nullptr) {
    NoteEdit->RemoveFreeNotification(this);
    delete NoteEdit;
  }
}

void TCalendarForm::Notification(TComponent* AComponent, TOperation Operation) {
  TBaseSubForm::Notification(AComponent, Operation);
  // If something else frees the notes pane first, the pointer is dropped here; the null checks
  // then skip it and the destructor does not delete it twice.
  if (Operation == opRemove && AComponent == NoteEdit) NoteEdit = nullptr;
}

// A TDateTime counts days and keeps the time as a fraction, so truncation leaves midnight:
// 45000.75 becomes 45000. Clock, when set, takes the place of the system date.
TDateTime TCalendarForm::Today() const { return std::trunc(Clock ? Clock() : Date()); }

// Makes an action that flips its own check mark. The flip comes before After runs, so a callback
// such as the one for Work Time Only reads the new state.
TAction* TCalendarForm::NewToggle(const char* Name, const char16_t* Caption, bool Checked, std::function<void()> After) {
  TAction* action = NewAction(Name, Caption, {});
  action->SetChecked(Checked);
  action->OnExecute = [action, After](TObject*) {
    action->SetChecked(!action->Checked());
    if (After) After();
  };
  return action;
}

void TCalendarForm::BuildActions() {
  // The tag is also the case that ShowCustomDaysCalendarExecute takes, and the same numbers index
  // the modes table in LoadSettings, so a new view needs all three.
  auto view = [this](const char* Name, const char16_t* Caption, Integer Tag) {
    TAction* a = NewAction(Name, Caption, [this, Tag] { ShowCustomDaysCalendarExecute(Tag); });
    a->SetTag(Tag);
    return a;
  };
  Show1DayCalendar = view("Show1DayCalendar", u"Show 1 Day Calendar", 0);
  // The marks are worked out from the scheduler at each update instead of being remembered, so
  // they also follow a view that was changed by other means.
  Show1DayCalendar->OnUpdate = [this](TObject*) {
    Show1DayCalendar->SetChecked(cxScheduler1->SelectedDays().size() == 1 && cxScheduler1->ViewDay().Active());
  };
  Show5DayCalendar = view("Show5DayCalendar", u"Show Work Days Calendar", 1);
  // Counts days only: any five selected days in the day view mark this command, whether or not
  // they are work days.
  Show5DayCalendar->OnUpdate = [this](TObject*) {
    Show5DayCalendar->SetChecked(cxScheduler1->SelectedDays().size() == 5 && cxScheduler1->ViewDay().Active());
  };
  ShowWeekCalendar = view("ShowWeekCalendar", u"Show Week Calendar", 2);
  // Seven selected days are enough here, whichever view shows them; the one-day and work-day marks
  // also need the day view to be active.
  ShowWeekCalendar->OnUpdate = [this](TObject*) { ShowWeekCalendar->SetChecked(cxScheduler1->SelectedDays().size() == 7); };
  ShowMonthCalendar = view("ShowMonthCalendar", u"Show Month Calendar", 3);
  ShowMonthCalendar->OnUpdate = [this](TObject*) { ShowMonthCalendar->SetChecked(cxScheduler1->ViewWeeks().Active()); };
  // Has no update handler: the command opens a dialog and leaves no state of its own to show as
  // checked.
  ShowCustomDaysCalendar = view("ShowCustomDaysCalendar", u"Go To Other Date", 4);
  ShowTimeGridCalendar = view("ShowTimeGridCalendar", u"Show Time Grid Calendar", 5);
  ShowTimeGridCalendar->OnUpdate = [this](TObject*) {
    ShowTimeGridCalendar->SetChecked(cxScheduler1->ViewTimeGrid().Active());
  };
  ShowYearCalendar = view("ShowYearCalendar", u"Show Year Calendar", 6);
  ShowYearCalendar->OnUpdate = [this](TObject*) { ShowYearCalendar->SetChecked(cxScheduler1->ViewYear().Active()); };
  actGoToToday = NewAction("actGoToToday", u"Go to Today", [this] { actGoToTodayExecute(); });
  actGoToToday->SetShortCut(ShortCut(0x24, scAlt));  // Alt+Home
  actFullRefresh = NewAction("actFullRefresh", u"Full Refresh", [this] { actFullRefreshExecute(); });
  actNextDay = NewAction("actNextDay", u"Next Period/Day", [this] { actNextDayExecute(); });
  actPreviousDay = NewAction("actPreviousDay", u"Previous Period/Day", [this] { actPreviousDayExecute(); });
  // Hiding leaves AdditionalZoneId alone. The day view is given an empty zone while the clock is
  // hidden, and the kept id comes back at the next toggle.
  actShowAdditionalTimezone = NewAction("actShowAdditionalTimezone", u"Show/Hide Additional Time Zone", [this] {
    ShowAdditionalZone = !ShowAdditionalZone;
    cxScheduler1->ViewDay().AdditionalTimeZone = ShowAdditionalZone ? UTF8Decode(AdditionalZoneId) : WideString();
    cxScheduler1->ViewDay().AdditionalTimeZoneLabel = AdditionalZoneLabel;
    cxScheduler1->LayoutChanged();
  });
  actShowAdditionalTimezone->SetHint(u"Show or hide the a timezone clock in the vertical Time Bar");
  actShowAdditionalTimezone->OnUpdate = [this](TObject*) { actShowAdditionalTimezone->SetChecked(ShowAdditionalZone); };
  actLockLayoutView = NewToggle("actLockLayoutView", u"Lock Calendar View", false);
  actLockLayoutView->SetHint(u"Locks the calendar view from switching to another view when selecting dates");
  actOrganizeUsers = NewAction("actOrganizeUsers", u"Show/Hide Resources", [this] {
    if (cxScheduler1->Storage() != nullptr) cxShowResourcesLayoutEditor(*cxScheduler1);
  });
  actShowCalendarOnRight = NewAction("actShowCalendarOnRight", u"Show Calendar on Left",
                                     [this] { cxScheduler1->SetViewPositionRight(true); },
                                     [this](TAction& A) { A.SetChecked(cxScheduler1->ViewPositionRight()); });
  actShowCalendarOnLeft = NewAction("actShowCalendarOnLeft", u"Show Calendar on Right",
                                    [this] { cxScheduler1->SetViewPositionRight(false); },
                                    [this](TAction& A) { A.SetChecked(!cxScheduler1->ViewPositionRight()); });
  actShowHideCalendars = NewAction(
      "actShowHideCalendars", u"Show/Hide Calendars",
      [this] { cxScheduler1->SetDateNavigatorVisible(!cxScheduler1->DateNavigatorVisible()); },
      [this](TAction& A) { A.SetCaption(cxScheduler1->DateNavigatorVisible() ? u"Hide Calendars" : u"Show Calendars"); });
  actShowHideInfoPanel = NewAction(
      "actShowHideInfoPanel", u"Show Information Panel",
      [this] { cxScheduler1->ControlBox()->SetVisible(!cxScheduler1->ControlBox()->Visible()); },
      [this](TAction& A) {
        A.SetCaption(cxScheduler1->ControlBox()->Visible() ? u"Hide Information Panel" : u"Show Information Panel");
      });
  // Passes the work to the data module's own action, looked up by name at each click; if it isn't
  // found nothing happens. The update handler hides the command unless the Folders table is open
  // and the user holds the right.
  actAddUser = NewAction(
      "actAddUser", u"Add a New Resource",
      [] {
        if (dm == nullptr) return;
        if (TBasicAction* add = dm->FindAction(u"actAddNewResource")) add->Execute();
      },
      [](TAction& A) {
        const bool may = dm != nullptr && dm->Table("Folders").GetActive() && dm->SignInState().HasRight(RightAddResources);
        A.SetEnabled(may);
        A.SetVisible(may);
      });
  actAddUser->SetHint(u"Add a New Calendar User or Resource");
  // The resource editor belongs to the resources section: the user's record
  // is opened through the data module's editors.
  actEditSelectedUser = NewAction(
      "actEditSelectedUser", u"Edit Selected Resource",
      [this] {
        // Checked again at the click, because the enabled state dates from the last update and the
        // selection may have gone to -1 since then.
        if (dm != nullptr && dm->CommandWindows != nullptr && SelectedCalendarUserId > 0)
          dm->CommandWindows->OpenItemEditor(ekResource, SelectedCalendarUserId, nullptr);
      },
      [this](TAction& A) { A.SetEnabled(SelectedCalendarUserId > 0 && dm != nullptr && dm->CommandWindows != nullptr); });
  // Calendar users are deleted in the resources section, never here.
  actDeleteSelectedUser = NewAction("actDeleteSelectedUser", u"Delete Selected Resource", {}, [](TAction& A) {
    A.SetEnabled(false);
    A.SetVisible(false);
  });
  actShowAppTypeOnEvent = NewToggle("actShowAppTypeOnEvent", u"Show Type and Category on Event", true,
                                    [this] { cxScheduler1->Invalidate(); });
  actAlwaysShowEventTime = NewAction("actAlwaysShowEventTime", u"Always Show Event Time", [this] {
    cxScheduler1->ViewDay().AlwaysShowEventTime = !cxScheduler1->ViewDay().AlwaysShowEventTime;
    cxScheduler1->LayoutChanged();
  }, [this](TAction& A) { A.SetChecked(cxScheduler1->ViewDay().AlwaysShowEventTime); });
  // The day view and the time grid get the value together, so moving from one to the other keeps
  // the choice.
  actWorkTimeOnly = NewToggle("actWorkTimeOnly", u"Work Time Only", false, [this] {
    cxScheduler1->ViewDay().WorkTimeOnly = actWorkTimeOnly->Checked();
    cxScheduler1->ViewTimeGrid().WorkTimeOnly = actWorkTimeOnly->Checked();
    cxScheduler1->LayoutChanged();
  });
  actShowTimeAsClocksM = NewAction("actShowTimeAsClocksM", u"Show Time As Clock Icons", [this] {
    cxScheduler1->ViewWeeks().ShowTimeAsClock = !cxScheduler1->ViewWeeks().ShowTimeAsClock;
    cxScheduler1->LayoutChanged();
  }, [this](TAction& A) { A.SetChecked(cxScheduler1->ViewWeeks().ShowTimeAsClock); });
  // The display options the drawing and the overlays read.
  auto repaint = [this] { cxScheduler1->Invalidate(); };
  actEventGradients = NewToggle("actEventGradients", u"Event Gradients", false, repaint);
  actShowTasksOtherColor = NewToggle("actShowTasksOtherColor", u"Use Custom Color...", true, repaint);
  actShowOverlayTaskIcons = NewToggle("actShowOverlayTaskIcons", u"Show Open/Closed Icon", true, repaint);
  actShowOverlayTaskIcons_Priority = NewToggle("actShowOverlayTaskIcons_Priority", u"Show Task Priority Icon", false, repaint);
  actShowOverlayTaskIcons_Status = NewToggle("actShowOverlayTaskIcons_Status", u"Show Task Status Icon", false, repaint);
  actShowOverlayTaskGauge = NewToggle("actShowOverlayTaskGauge", u"Show Percentage Complete Bar", true, repaint);
  // These have no callback: a flip changes only the check mark, which SaveSettings stores, and
  // asks for no repaint.
  actShowEventBalloon = NewToggle("actShowEventBalloon", u"Show Event Balloon", true);
  actShowTaskBalloon = NewToggle("actShowTaskBalloon", u"Show Task List Balloon", true);
  actShowAllTasks = NewToggle("actShowAllTasks", u"All Tasks", false);
  actIncludeOverdueTasks = NewToggle("actIncludeOverdueTasks", u"Always Include Overdue Tasks", false);
  actHighlightOverdueTasks = NewToggle("actHighlightOverdueTasks", u"Highlight Overdue Tasks In Red", false);
}

void TCalendarForm::BuildToolbars() {
  TBXDock13 = NewDock(this, PanelBodyBack, "TBXDock13", dpTop);
  TBXDock21 = NewDock(this, PanelBodyBack, "TBXDock21", dpLeft);
  TBXDock22 = NewDock(this, PanelBodyBack, "TBXDock22", dpRight);
  TBXDock23 = NewDock(this, PanelBodyBack, "TBXDock23", dpBottom);
  tbCalendarAppControl = NewToolbar(this, TBXDock13, "tbCalendarAppControl", u"Calendar Event Control");
  tbCalendarViewControl = NewToolbar(this, TBXDock13, "tbCalendarViewControl", u"Calendar View Control");
  tbCalendarViewControl->SetDockPos(300);
  tbQuickSearch = NewToolbar(this, TBXDock13, "tbQuickSearch", u"Calendar Search");
  tbQuickSearch->SetVisible(false);

  // The event commands: the flag menu's default item is the stored marker.
  TBXSubmenuItem31 = NewSubmenu(this, tbCalendarAppControl->Items(), "TBXSubmenuItem31", u"Flag");
  TBXSubmenuItem15 = NewSubmenu(this, tbCalendarAppControl->Items(), "TBXSubmenuItem15", u"Show Calendar Resources");
  // Filled each time it opens, since the resources and the selected one may have changed since the
  // last time.
  TBXSubmenuItem15->OnPopup = [this](TObject*) { TBSubmenuItem1Popup(); };
  ActionItemOf(this, tbCalendarAppControl->Items(), actAddUser);

  TTBCustomItem* view = tbCalendarViewControl->Items();
  ActionItemOf(this, view, actFullRefresh);
  TBXSubmenuItem17 = NewSubmenu(this, view, "TBXSubmenuItem17", u"Calendar View Options");
  TBXSubmenuItem17->OnPopup = [this](TObject*) { TBXSubmenuItem17Popup(); };
  NewSeparator(this, view);
  // The toolbar order differs from the tags: Time Grid (5) and Year (6) stand before Go To Other
  // Date (4), so a position here must not be taken for a view number.
  for (TAction* a : {Show1DayCalendar, Show5DayCalendar, ShowWeekCalendar, ShowMonthCalendar, ShowTimeGridCalendar,
                     ShowYearCalendar, ShowCustomDaysCalendar})
    ActionItemOf(this, view, a);
  NewSeparator(this, view);
  for (TAction* a : {actPreviousDay, actGoToToday, actNextDay}) ActionItemOf(this, view, a);
}

void TCalendarForm::BuildScheduler() {
  cxScheduler1 = new TcxScheduler(this);
  cxScheduler1->SetName("cxScheduler1");
  cxScheduler1->SetParent(PanelBodyBack);
  cxScheduler1->SetAlign(alClient);
  // Without a data module the scheduler has no store, so code that asks for Storage must expect
  // null.
  if (dm != nullptr) cxScheduler1->SetStorage(&dm->SchedulerDBStorage());
  // Every event the calendar opens is edited in the calendar's event editor.
  if (dm != nullptr) cxScheduler1->SetEventEditorClass(CalendarEventEditorClass(*dm));
  TcxScheduler& s = *cxScheduler1;
  // The design values the stored layout may override.
  s.SetNavigatorMonths(2, 1);
  s.SetDateNavigatorVisible(true);
  s.SetViewPositionRight(true);
  s.ViewDay().GroupingKind = gkByResource;
  s.ViewDay().AutoContentHeight = true;
  s.ViewDay().ShowShadows = false;
  s.ViewDay().ShowTimeRulerMinutes = true;
  s.ViewTimeGrid().EventMaxLineCount = 10;
  s.ViewTimeGrid().SetMinorUnitWidth(35);
  s.ViewWeek().CanShow = false;
  s.ViewWeek().CompressWeekEnd = false;
  s.ViewWeek().SingleColumn = true;
  s.ViewWeek().GroupingKind = gkByDate;
  s.ViewWeek().ShowEndTime = false;
  s.ViewWeeks().CompressWeekEnd = false;
  s.ViewWeeks().GroupingKind = gkByResource;
  s.ViewWeeks().ShowEndTime = false;
  s.DayBorderColor = clBtnFace;
  s.EventBorderColor = clBtnShadow;
  s.GroupSeparatorWidth = 5;
  s.SetResourcesPerPage(3);
  s.ShowEventsWithoutResource = true;
  // The start of the week can come from three places: this default, then the section's
  // StartOfTheWeek key, then the application's setting if it lies in 1 to 7. The last one present
  // wins.
  s.SetStartOfWeek(2);
  // The empty handlers leave the bool arguments as the scheduler passed them.
  s.OnCanShowView = [](TObject*, TcxSchedulerCustomView*, bool&) {};
  s.OnResourceNavigatorButtonClick = [](TObject*, Integer, bool&) {};
  // The two handlers share the work: the first returns early while events are selected and leaves
  // the record panel to the second.
  s.OnSelectionChanged = [this](TObject* Sender) { cxScheduler1SelectionChanged(Sender); };
  s.OnEventSelectionChanged = [this](TObject* Sender) { cxScheduler1EventSelectionChanged(Sender); };
  // The design zone, unless the layout names another.
  const std::vector<TcxSchedulerTimeZone> zones = TcxScheduler::TimeZones();
  // An id that the system's zone table does not know is dropped, so that the day view isn't handed
  // a zone it cannot find.
  AdditionalZoneIndex = ZoneIndexById(zones, AdditionalZoneId);
  if (AdditionalZoneIndex < 0) AdditionalZoneId.clear();
  s.ViewDay().AdditionalTimeZone = ShowAdditionalZone ? UTF8Decode(AdditionalZoneId) : WideString();
  s.ViewDay().AdditionalTimeZoneLabel = AdditionalZoneLabel;
  s.GoToDate(Today(), vmDay);
  BindSchedulerDrawing();
  BindSchedulerEditing();
  BindTaskOverlay();
}

void TCalendarForm::BuildRecordPanel() {
  // The tabs and their pages all hang below the scheduler's control box, so hiding that box, as
  // the information panel command does, hides the whole record panel.
  PanelAppsDet = NewSectionPanel(this, cxScheduler1->ControlBox(), "PanelAppsDet", alClient);
  PanelRecordTabs = NewSectionPanel(this, PanelAppsDet, "PanelRecordTabs", alTop);
  PanelRecordTabs->SetHeight(24);
  // The tag holds the number of the chosen tab: RecordTabsChange updates it and SaveSettings
  // stores it.
  PanelRecordTabs->SetTag(0);
  RecordTabs = new TplixTabset(this);
  RecordTabs->SetName("RecordTabs");
  RecordTabs->SetParent(PanelRecordTabs);
  RecordTabs->SetAlign(alClient);
  RecordTabs->SetTabStyle(tsSingleSlant);
  // Their order fixes the tab numbers 0 to 3, which RecordTabsChange maps to PanelTab1 to
  // PanelTab4. The captions of tabs 0 and 2 are replaced later to suit the selection.
  for (const char16_t* caption : {u"&Details", u"Co&mments", u"&Links", u"Ta&sks"})
    RecordTabs->AdvTabs()->Add()->SetCaption(caption);
  RecordTabs->SetTabIndex(0);
  RecordTabs->OnChange = [this](TObject*, Integer NewTab, bool& Allow) {
    Allow = true;
    RecordTabsChange(NewTab);
  };
  tbRecordTabsToolbar = new TSpTBXToolbar(this);
  tbRecordTabsToolbar->SetName("tbRecordTabsToolbar");
  tbRecordTabsToolbar->SetCaption(u"Record Tabs Toolbar");
  tbRecordTabsToolbar->SetParent(TBXDock13);
  tbRecordTabsToolbar->SetVisible(false);

  PanelTab1 = NewSectionPanel(this, PanelAppsDet, "PanelTab1", alClient);
  rveAppDet = new TplixRichView(this);
  rveAppDet->SetName("rveAppDet");
  rveAppDet->SetParent(PanelTab1);
  rveAppDet->SetAlign(alClient);
  // The view only borrows the style. rvsAppDet owns it and is made in the constructor's
  // initialiser list, so it exists by now.
  rveAppDet->SetStyle(rvsAppDet.get());
  BindCardViewLinks(*rveAppDet);

  PanelTab2 = NewSectionPanel(this, PanelAppsDet, "PanelTab2", alClient);
  PanelTab2->SetVisible(false);
  // The notes pane, owned by the application as every host docks it.
  NoteEdit = new TNoteEditForm(Application);
  // Asks to be told when the pane is freed; Notification depends on this to clear NoteEdit.
  NoteEdit->FreeNotification(this);
  NoteEdit->DockInto(PanelTab2);
  NoteEdit->EditorMode = 0;
  NoteEdit->tbrveParagraph->SetDockRow(1);
  NoteEdit->tbrveParagraph->SetDockPos(-1);
  NoteEdit->RVEDockTop->SetAllowDrag(true);
  NoteEdit->RVEDockBottom->SetAllowDrag(true);
  // The pane starts out under the right to edit tasks. When an event's notes are loaded,
  // FillEventCard sets read-only again from the right to edit events.
  const bool editTasks = dm != nullptr && dm->SignInState().HasRight(RightEditTasks);
  NoteEdit->RVEDockTop->SetVisible(editTasks);
  NoteEdit->RVEDockBottom->SetVisible(editTasks);
  NoteEdit->rve->SetReadOnly(!editTasks);

  PanelTab3 = NewSectionPanel(this, PanelAppsDet, "PanelTab3", alClient);
  PanelTab3->SetVisible(false);
  vstAppLinks = new TVirtualStringTree(this);
  vstAppLinks->SetName("vstAppLinks");
  vstAppLinks->SetParent(PanelTab3);
  vstAppLinks->SetAlign(alClient);
  vstAppLinks->Header()->SetVisible(true);
  // LoadSettings and SaveSettings loop over exactly these three columns by index, so adding or
  // moving one changes which stored width and visibility belongs to which column.
  for (auto [caption, width] : {std::pair{u"Name", 150}, std::pair{u"Details", 100}, std::pair{u"Date", 100}}) {
    TVirtualTreeColumn* column = vstAppLinks->Header()->Columns()->Add();
    column->SetText(caption);
    column->SetWidth(width);
  }
  if (dm != nullptr) dm->AssignLinksListHandlers(vstAppLinks);

  PanelTab4 = NewSectionPanel(this, PanelAppsDet, "PanelTab4", alClient);
  PanelTab4->SetVisible(false);
  TBXDock20 = NewDock(this, PanelTab4, "TBXDock20", dpTop);
  TBXToolbar20 = NewToolbar(this, TBXDock20, "TBXToolbar20", u"Task List");
  vstTaskPad = new TVirtualStringTree(this);
  vstTaskPad->SetName("vstTaskPad");
  vstTaskPad->SetParent(PanelTab4);
  vstTaskPad->SetAlign(alClient);
  // Made last, so that the window it is given already has the task list's toolbar and tree.
  TaskPad = std::make_unique<TCalendarTaskPad>(*this);
}

void TCalendarForm::BuildDayViewMenu() {
  pmDayView = new TSpTBXPopupMenu(this);
  pmDayView->SetName("pmDayView");
  cxScheduler1->SetPopupMenu(pmDayView);
  smTimeBar = NewSubmenu(this, pmDayView->Items(), "smTimeBar", u"Time Bar");
  smTimeBar->SetHint(u"Time Bar Intervals and Timezone");
  // The minutes also become the item's tag. TBXSubmenuItem17Popup reads that tag when it copies
  // these entries, and an entry with tag 0 would be left out there.
  for (auto [caption, minutes] : {std::pair{u"1 hour", 60}, std::pair{u"30 minutes", 30}, std::pair{u"20 minutes", 20},
                                  std::pair{u"15 minutes", 15}, std::pair{u"10 minutes", 10}, std::pair{u"6 minutes", 6},
                                  std::pair{u"5 minutes", 5}})
    NewItem(this, smTimeBar, caption, minutes, [this, m = minutes] { mnu60MinsClick(m); });
  NewSeparator(this, smTimeBar);
  ActionItemOf(this, smTimeBar, actShowAdditionalTimezone);
  SpTBXSubmenuItem18 = NewSubmenu(this, smTimeBar, "SpTBXSubmenuItem18", u"Additional Time Zone");
  SpTBXSubmenuItem18->OnPopup = [this](TObject*) { SpTBXSubmenuItem18Popup(); };
}

// ============================================================================
// show and close
// ============================================================================

void TCalendarForm::DoShow() {
  TBaseSubForm::DoShow();
  // The pane shows with the window (shown while the window is made, it
  // would run the program's pending messages inside the making).
  if (NoteEdit != nullptr && !NoteEdit->Visible()) NoteEdit->Show();
  // What follows belongs to the first showing only; a window shown again keeps its selection and
  // the loaded record.
  if (FShown) return;
  FShown = true;
  if (RecordPanel != nullptr) RecordPanel->RegisterDropTargets();
  ApplyThemeColors();
  ClearRecordViews();
  // The tag came from the stored layout. At 0 or less there is no marker to show and the menu
  // keeps its image.
  if (dm != nullptr && FlagMarkerTag > 0) TBXSubmenuItem31->SetImageIndex(dm->GetFlagImageIndex(FlagMarkerTag));
  // The user's resource is made visible before the selection is read, so the record panel is
  // filled from the final layout. The handler ignores its sender, so null will do.
  SelectCalendarUser(SelectedUserName);
  cxScheduler1SelectionChanged(nullptr);
}

void TCalendarForm::DoClose(TCloseAction& Action) {
  TBaseSubForm::DoClose(Action);
  // caNone means that the close was refused and the window stays, so the global must keep naming
  // it. Otherwise it is cleared now, without waiting for the object to be destroyed.
  if (Action == caNone) return;
  if (CalendarForm == this) CalendarForm = nullptr;
}

void TCalendarForm::ApplyTheme() {
  TBaseSubForm::ApplyTheme();
  ApplyThemeColors();
}

// Runs at the first showing and on theme changes. Each colour is set from the theme's globals and
// none builds on an earlier value, so repeated calls don't drift.
void TCalendarForm::ApplyThemeColors() {
  PanelRecordTabs->SetColor(ShiftColor(ThemeBtnFace, -32));
  TcxSchedulerColors& c = cxScheduler1->Colors;
  c.Content = ThemeWindow;
  c.Header = ThemeBtnFace;
  c.HeaderText = ThemeBtnText;
  c.Text = ThemeWindowText;
  c.Selection = ThemeHighlight;
  c.SelectionText = ThemeHighlightText;
  c.GridLine = ThemeBtnShadow;
  c.Separator = ThemeBtnShadow;
  // In a dark theme the work-time and event shades are shifted from the theme's own colours;
  // otherwise fixed tints are used.
  c.WorkTime = ThemeIsDark ? ShiftColor(ThemeWindow, 16) : static_cast<TColor>(0xD9FFFF);
  c.Event = ThemeIsDark ? ShiftColor(ThemeBtnFace, 40) : static_cast<TColor>(0xF3E4D6);
  c.EventText = ThemeWindowText;
  cxScheduler1->DayBorderColor = ThemeBtnFace;
  cxScheduler1->EventBorderColor = ThemeBtnShadow;
  cxScheduler1->Font()->SetName(MainThemeFontName);
  for (TDateNavigator* navigator : cxScheduler1->DateNavigators()) {
    navigator->SetColor(ThemeWindow);
    navigator->Font()->SetColor(ThemeWindowText);
  }
  cxScheduler1->Invalidate();
}

void TCalendarForm::ClearRecordViews() {
  ApplyThemeToRichView(rveAppDet);
  // A rich view shows changed content only after Format, so even clearing it needs the call. The
  // selected ids are not touched here; callers reset those themselves.
  rveAppDet->Clear();
  rveAppDet->Format();
  if (NoteEdit != nullptr) {
    NoteEdit->LoadContentFromText(WideString());
    ApplyThemeToRichView(NoteEdit->rve);
  }
}

// True means that the command belongs to this section, not that it did something: adding an
// appointment without a connection still answers true, so the caller can stop looking.
bool TCalendarForm::RunSectionCommand(const AnsiString& Name) {
  if (Name == "FullRefresh") {
    actFullRefreshExecute();
    return true;
  }
  if (Name == "AddNewAppointment") {
    if (dm != nullptr && dm->VxOrg().GetConnected()) cxScheduler1->CreateEventUsingDialog();
    return true;
  }
  return false;
}

// ============================================================================
// the stored layout
// ============================================================================

void TCalendarForm::LoadSettings() {
  // In general a value is applied only if its key exists, which keeps what the building steps set
  // for any key that is absent. The view mode is a notable exception, as it falls back to 0.
  if (dm == nullptr) return;
  TplixRegistry s(dm->Folders().SettingsFileName());
  LoadToolbarPositions(s, AnsiString(SettingsSection) + "\\Toolbar_",
                    {tbCalendarAppControl, tbCalendarViewControl, tbQuickSearch});
  dm->LoadToolbarLayout(this, "ToolbarOptions", dm->ImageListSectionsLarge, dm->ImageListSectionsMedium,
                        dm->ImageListSectionsSmall);
  if (ManagesResources()) dm->LoadResourceStates(u"Resources");
  WideString firstResource;
  // Reading the store may throw, and the window must open all the same, so a failure just means no
  // first resource. That resource is the fallback for a section that lacks SelectedResourceID.
  try {
    TSchedulerDBStorage& store = dm->SchedulerDBStorage();
    if (store.ResourceCount() > 0) firstResource = store.Resources(0).ResourceID;
  } catch (const std::exception&) {
    firstResource.clear();
  }
  SelectedUserName = firstResource;
  if (!s.OpenKey(SettingsSection, false) || !s.KeyExists(SettingsSection)) {
    // Without the section the design values stay; the user to show first is
    // still the signed-in user.
    SelectedUserName = dm->SignInState().UserResourceKey;
    return;
  }
  TcxScheduler& c = *cxScheduler1;
  auto has = [&s](const char* Key) { return s.ValueExists(Key); };
  // Sets the mark without executing the action, so a toggle's callback does not run. What the
  // callback would have done, such as passing WorkTimeOnly to the two views, has to be done by
  // hand below.
  auto check = [&](const char* Key, TAction* Action) {
    if (has(Key)) Action->SetChecked(s.ReadBool(Key));
  };
  // A borderless window takes no bounds from the settings. SaveSettings makes the same test, so
  // such a window does not overwrite the stored ones either.
  if (BorderStyle() != bsNone) {
    if (has("Top")) SetTop(s.ReadInteger("Top"));
    if (has("Left")) SetLeft(s.ReadInteger("Left"));
    if (has("Width")) SetWidth(s.ReadInteger("Width"));
    if (has("Height")) SetHeight(s.ReadInteger("Height"));
    if (has("Maximized") && s.ReadBool("Maximized")) SetWindowState(wsMaximized);
  }
  if (has("SelectedResourceID")) SelectedUserName = UTF8Decode(s.ReadString("SelectedResourceID"));
  if (has("PanelSectionHeader.visible")) PanelSectionHeader->SetVisible(s.ReadBool("PanelSectionHeader.visible"));
  if (has("StatusBar.visible")) tbStatusBar->SetVisible(s.ReadBool("StatusBar.visible"));
  if (has("RecordTabs.index")) PanelRecordTabs->SetTag(s.ReadInteger("RecordTabs.index"));
  {
    // A tab outside 0 to 3 is ignored, and the one already showing is not loaded again. Calling
    // RecordTabsChange brings the visible page in line with the restored index.
    const Integer tab = static_cast<Integer>(PanelRecordTabs->Tag());
    if (tab >= 0 && tab <= 3 && tab != RecordTabs->TabIndex()) {
      RecordTabs->SetTabIndex(tab);
      RecordTabsChange(tab);
    }
  }
  if (has("TBXSubmenuItem31.tag")) FlagMarkerTag = s.ReadInteger("TBXSubmenuItem31.tag");
  if (has("cbAppSearchField")) EventCommands->SetSearchField(s.ReadInteger("cbAppSearchField"));
  if (has("cbAppSearchOperator")) EventCommands->SetSearchOperator(s.ReadInteger("cbAppSearchOperator"));
  if (has("cbAppFieldsSearchTerm"))
    EventCommands->cbAppFieldsSearchTerm->SetText(UTF8Decode(s.ReadString("cbAppFieldsSearchTerm")));
  check("ShowEventBalloon", actShowEventBalloon);
  check("ShowTaskBalloon", actShowTaskBalloon);
  const std::vector<TcxSchedulerTimeZone> zones = TcxScheduler::TimeZones();
  if (has("AdditionalTimeZone")) {
    // The stored place is checked against the present table: with 140 zones, 139 is accepted and
    // 140 becomes -1, which means no zone.
    const Integer index = s.ReadInteger("AdditionalTimeZone");
    AdditionalZoneIndex = index >= 0 && index < static_cast<Integer>(zones.size()) ? index : -1;
    AdditionalZoneId = AdditionalZoneIndex >= 0 ? zones[static_cast<std::size_t>(AdditionalZoneIndex)].Id : AnsiString();
  }
  // The zone's id wins over its place, which changes with the system's table.
  if (has("AdditionalTimeZoneName")) {
    const AnsiString id = s.ReadString("AdditionalTimeZoneName");
    const Integer index = ZoneIndexById(zones, id);
    // An unknown id keeps the zone that was found by its place, while an empty id is taken at its
    // word and clears the choice.
    if (index >= 0 || id.empty()) {
      AdditionalZoneIndex = index;
      AdditionalZoneId = id;
    }
  }
  if (has("ShowAdditionalTimeZone")) ShowAdditionalZone = s.ReadBool("ShowAdditionalTimeZone");
  if (has("AdditionalTimeZoneLabel")) AdditionalZoneLabel = UTF8Decode(s.ReadString("AdditionalTimeZoneLabel"));
  c.ViewDay().AdditionalTimeZone = ShowAdditionalZone ? UTF8Decode(AdditionalZoneId) : WideString();
  c.ViewDay().AdditionalTimeZoneLabel = AdditionalZoneLabel;
  if (has("Scheduler.Font.Size")) {
    const Integer size = s.ReadInteger("Scheduler.Font.Size");
    if (size > 0) {
      c.SetParentFont(false);
      c.Font()->SetSize(size);
    }
  }
  {
    // Starting from the present counts allows one key to exist without the other. Each count is
    // held to 1 to 5, so a stored 0 becomes 1 and a stored 9 becomes 5.
    Integer columns = c.NavigatorColumns(), rows = c.NavigatorRows();
    if (has("DateNavigator.ColCount")) columns = s.ReadInteger("DateNavigator.ColCount");
    if (has("DateNavigator.RowCount")) rows = s.ReadInteger("DateNavigator.RowCount");
    c.SetNavigatorMonths(std::clamp(columns, 1, 5), std::clamp(rows, 1, 5));
  }
  if (has("DateNavigator.Visible")) c.SetDateNavigatorVisible(s.ReadBool("DateNavigator.Visible"));
  if (has("ControlBox.Visible")) c.ControlBox()->SetVisible(s.ReadBool("ControlBox.Visible"));
  if (has("DateNavigator.ViewPositionRight")) c.SetViewPositionRight(s.ReadBool("DateNavigator.ViewPositionRight"));
  if (has("StartOfTheWeek")) c.SetStartOfWeek(s.ReadInteger("StartOfTheWeek"));
  if (has("TimeBarIntervals")) c.ViewDay().SetTimeScale(s.ReadInteger("TimeBarIntervals"));
  // A step below one minute would not advance the grid, so 0 and negative values become 1.
  if (has("TimeStepIntervals")) c.ViewTimeGrid().TimeStep = std::max<Integer>(1, s.ReadInteger("TimeStepIntervals"));
  if (has("MinorUnitWidth")) c.ViewTimeGrid().SetMinorUnitWidth(s.ReadInteger("MinorUnitWidth"));
  if (has("Week.CompressWeekends")) c.ViewWeek().CompressWeekEnd = s.ReadBool("Week.CompressWeekends");
  if (has("Month.CompressWeekends")) c.ViewWeeks().CompressWeekEnd = s.ReadBool("Month.CompressWeekends");
  // Only numbers from gkNone to gkByResource are cast to the enumeration; with any other the view
  // keeps the grouping it has.
  auto grouping = [&](const char* Key, TcxSchedulerCustomView& View) {
    if (!has(Key)) return;
    const Integer kind = s.ReadInteger(Key);
    if (kind >= gkNone && kind <= gkByResource) View.GroupingKind = static_cast<TcxSchedulerGroupingKind>(kind);
  };
  grouping("Day.GroupingKind", c.ViewDay());
  grouping("Week.GroupingKind", c.ViewWeek());
  grouping("Month.GroupingKind", c.ViewWeeks());
  if (has("Week.ShowTimeAsClock")) c.ViewWeek().ShowTimeAsClock = s.ReadBool("Week.ShowTimeAsClock");
  if (has("Month.ShowTimeAsClock")) c.ViewWeeks().ShowTimeAsClock = s.ReadBool("Month.ShowTimeAsClock");
  if (has("Day.AlwaysShowEventTime")) c.ViewDay().AlwaysShowEventTime = s.ReadBool("Day.AlwaysShowEventTime");
  check("ShowAppTypeOnEvent", actShowAppTypeOnEvent);
  check("ShowWorkTimeOnly", actWorkTimeOnly);
  c.ViewDay().WorkTimeOnly = actWorkTimeOnly->Checked();
  c.ViewTimeGrid().WorkTimeOnly = actWorkTimeOnly->Checked();
  if (has("TG.MajorUnit")) c.ViewTimeGrid().SetMajorUnit(s.ReadInteger("TG.MajorUnit"));
  if (has("ResourceHeaders.ImagePosition")) {
    const Integer position = s.ReadInteger("ResourceHeaders.ImagePosition");
    if (position >= ipLeft && position <= ipBottom)
      c.ResourceHeaderImagePosition = static_cast<TcxHeaderImagePosition>(position);
  }
  if (has("ResourceHeaders.RotateCaptions")) c.ResourceHeaderRotateCaption = s.ReadBool("ResourceHeaders.RotateCaptions");
  check("EventGradients", actEventGradients);
  check("ShowTasksOtherColor", actShowTasksOtherColor);
  if (has("OverlayTaskColor")) OverlayTaskColor = s.ReadInteger("OverlayTaskColor");
  check("ShowOverlayTaskIcons_OpenClosed", actShowOverlayTaskIcons);
  check("ShowOverlayTaskIcons_Priority", actShowOverlayTaskIcons_Priority);
  check("ShowOverlayTaskIcons_Status", actShowOverlayTaskIcons_Status);
  check("ShowOverlayTaskGauge", actShowOverlayTaskGauge);
  if (has("ResourcesPerPage")) c.SetResourcesPerPage(s.ReadInteger("ResourcesPerPage"));
  // Kept for the constructor, which selects the days once loading is done. The clamp tames odd
  // values: 100 becomes 42, and -5 becomes 0, which selects nothing.
  if (has("SelectedDays.Count")) RestoreSelectedDays = std::clamp(s.ReadInteger("SelectedDays.Count"), 0, 42);
  {
    // Without the key, mode 0 runs and gives the one-day view. Slot 4 is null because that command
    // opens the go-to-date dialog, which must not appear while the window is being made. Numbers
    // outside 0 to 6 are ignored as well.
    const Integer mode = has("CalendarViewMode") ? s.ReadInteger("CalendarViewMode") : 0;
    TAction* modes[7] = {Show1DayCalendar, Show5DayCalendar, ShowWeekCalendar, ShowMonthCalendar, nullptr,
                         ShowTimeGridCalendar, ShowYearCalendar};
    if (mode >= 0 && mode < 7 && modes[mode] != nullptr) modes[mode]->Execute();
  }
  if (has("TaskPadFolder")) TaskPadFolderId = s.ReadInteger("TaskPadFolder");
  TaskPad->ReadSettings(s);
  for (Integer n = 0; n < 3; ++n) {
    const AnsiString key = "vstAppLinks.ListViewColWid." + IntToStr(n);
    TVirtualTreeColumn* column = vstAppLinks->Header()->Columns()->Items(n);
    if (has(key.c_str())) column->SetWidth(s.ReadInteger(key));
    const AnsiString vis = "vstAppLinks.ListViewColVis." + IntToStr(n);
    if (has(vis.c_str())) {
      TVTColumnOptions options = column->Options();
      if (s.ReadBool(vis))
        options.Include(coVisible);
      else
        options.Exclude(coVisible);
      column->SetOptions(options);
    }
  }
  if (has("vstAppLinks.Header.SortColumn")) vstAppLinks->Header()->SetSortColumn(s.ReadInteger("vstAppLinks.Header.SortColumn"));
  if (has("vstAppLinks.Header.SortDirection"))
    vstAppLinks->Header()->SetSortDirection(s.ReadInteger("vstAppLinks.Header.SortDirection") == 1 ? sdDescending
                                                                                                    : sdAscending);
  check("ShowAllTasks.checked", actShowAllTasks);
  check("tbiIncludeOverdueTasks.checked", actIncludeOverdueTasks);
  check("tbiHighlightOverdueTasks.checked", actHighlightOverdueTasks);
  s.CloseKey();
}

// The counterpart of LoadSettings: what is written here is read there under the same key and with
// the same meaning, so a key renamed on one side has to be renamed on the other.
void TCalendarForm::SaveSettings() {
  if (dm == nullptr) return;
  TplixRegistry s(dm->Folders().SettingsFileName());
  SaveToolbarPositions(s, AnsiString(SettingsSection) + "\\Toolbar_",
                     {tbCalendarAppControl, tbCalendarViewControl, tbQuickSearch});
  dm->SaveToolbarLayout(this, "ToolbarOptions");
  // Under the same condition as the loading, so a user for whom the states were not loaded does
  // not overwrite them.
  if (ManagesResources()) dm->SaveResourceStates(u"Resources");
  if (!s.OpenKey(SettingsSection, true)) return;
  TcxScheduler& c = *cxScheduler1;
  if (BorderStyle() != bsNone) {
    s.WriteBool("Maximized", WindowState() == wsMaximized);
    s.WriteInteger("Top", Top());
    s.WriteInteger("Left", Left());
    s.WriteInteger("Width", Width());
    s.WriteInteger("Height", Height());
  }
  WideString selected;
  // The selected index may be -1 or lie past the end of the store; in both cases an empty id is
  // written.
  if (TSchedulerDBStorage* store = c.Storage())
    if (c.SelResource() >= 0 && c.SelResource() < store->ResourceCount())
      selected = store->Resources(c.SelResource()).ResourceID;
  s.WriteString("SelectedResourceID", UTF8Encode(selected));
  s.WriteBool("PanelSectionHeader.visible", PanelSectionHeader->Visible());
  s.WriteBool("StatusBar.visible", tbStatusBar->Visible());
  s.WriteInteger("RecordTabs.index", static_cast<Integer>(PanelRecordTabs->Tag()));
  s.WriteInteger("TBXSubmenuItem31.tag", FlagMarkerTag);
  s.WriteInteger("cbAppSearchField", EventCommands->SearchField);
  s.WriteInteger("cbAppSearchOperator", EventCommands->SearchOperator);
  s.WriteString("cbAppFieldsSearchTerm", UTF8Encode(EventCommands->cbAppFieldsSearchTerm->Text()));
  s.WriteBool("ShowEventBalloon", actShowEventBalloon->Checked());
  s.WriteBool("ShowTaskBalloon", actShowTaskBalloon->Checked());
  // Both forms of the zone are stored. On loading the id decides, and the place is used when the
  // id is no longer known.
  s.WriteInteger("AdditionalTimeZone", AdditionalZoneIndex);
  s.WriteString("AdditionalTimeZoneName", AdditionalZoneId);
  s.WriteBool("ShowAdditionalTimeZone", ShowAdditionalZone);
  s.WriteString("AdditionalTimeZoneLabel", UTF8Encode(AdditionalZoneLabel));
  s.WriteInteger("Scheduler.Font.Size", c.Font()->Size());
  s.WriteInteger("DateNavigator.ColCount", c.NavigatorColumns());
  s.WriteInteger("DateNavigator.RowCount", c.NavigatorRows());
  s.WriteBool("DateNavigator.Visible", c.DateNavigatorVisible());
  s.WriteBool("ControlBox.Visible", c.ControlBox()->Visible());
  s.WriteBool("DateNavigator.ViewPositionRight", c.ViewPositionRight());
  s.WriteInteger("StartOfTheWeek", c.StartOfWeek());
  s.WriteInteger("TimeBarIntervals", c.ViewDay().TimeScale());
  s.WriteInteger("TimeStepIntervals", c.ViewTimeGrid().TimeStep);
  s.WriteInteger("MinorUnitWidth", c.ViewTimeGrid().MinorUnitWidth());
  s.WriteBool("Week.CompressWeekends", c.ViewWeek().CompressWeekEnd);
  s.WriteBool("Month.CompressWeekends", c.ViewWeeks().CompressWeekEnd);
  s.WriteInteger("Day.GroupingKind", c.ViewDay().GroupingKind);
  s.WriteInteger("Week.GroupingKind", c.ViewWeek().GroupingKind);
  s.WriteInteger("Month.GroupingKind", c.ViewWeeks().GroupingKind);
  s.WriteBool("Week.ShowTimeAsClock", c.ViewWeek().ShowTimeAsClock);
  s.WriteBool("Month.ShowTimeAsClock", c.ViewWeeks().ShowTimeAsClock);
  s.WriteBool("Day.AlwaysShowEventTime", c.ViewDay().AlwaysShowEventTime);
  s.WriteBool("ShowAppTypeOnEvent", actShowAppTypeOnEvent->Checked());
  s.WriteBool("ShowWorkTimeOnly", actWorkTimeOnly->Checked());
  s.WriteInteger("TG.MajorUnit", c.ViewTimeGrid().MajorUnit());
  s.WriteInteger("ResourceHeaders.ImagePosition", c.ResourceHeaderImagePosition);
  s.WriteBool("ResourceHeaders.RotateCaptions", c.ResourceHeaderRotateCaption);
  s.WriteBool("EventGradients", actEventGradients->Checked());
  s.WriteBool("ShowTasksOtherColor", actShowTasksOtherColor->Checked());
  s.WriteInteger("OverlayTaskColor", OverlayTaskColor);
  s.WriteBool("ShowOverlayTaskIcons_OpenClosed", actShowOverlayTaskIcons->Checked());
  s.WriteBool("ShowOverlayTaskIcons_Priority", actShowOverlayTaskIcons_Priority->Checked());
  s.WriteBool("ShowOverlayTaskIcons_Status", actShowOverlayTaskIcons_Status->Checked());
  s.WriteBool("ShowOverlayTaskGauge", actShowOverlayTaskGauge->Checked());
  s.WriteInteger("ResourcesPerPage", c.ResourcesPerPage());
  s.WriteInteger("SelectedDays.Count", static_cast<Integer>(c.SelectedDays().size()));
  s.WriteInteger("CalendarViewMode", CurrentViewMode());
  s.WriteInteger("TaskPadFolder", TaskPadFolderId);
  TaskPad->WriteSettings(s);
  for (Integer n = 0; n < 3; ++n) {
    TVirtualTreeColumn* column = vstAppLinks->Header()->Columns()->Items(n);
    s.WriteInteger("vstAppLinks.ListViewColWid." + IntToStr(n), column->Width());
    s.WriteBool("vstAppLinks.ListViewColVis." + IntToStr(n), column->IsVisible());
  }
  s.WriteInteger("vstAppLinks.Header.SortColumn", vstAppLinks->Header()->SortColumn());
  s.WriteInteger("vstAppLinks.Header.SortDirection", vstAppLinks->Header()->SortDirection() == sdDescending ? 1 : 0);
  s.WriteBool("ShowAllTasks.checked", actShowAllTasks->Checked());
  s.WriteBool("tbiIncludeOverdueTasks.checked", actIncludeOverdueTasks->Checked());
  s.WriteBool("tbiHighlightOverdueTasks.checked", actHighlightOverdueTasks->Checked());
  s.CloseKey();
  s.Close();
}

// ============================================================================
// views and navigation
// ============================================================================

TCalendarViewKind TCalendarForm::ActiveViewKind() const {
  // The first active view in this order is the answer, and the day view stands for all else, so
  // callers get a usable kind in every case.
  if (cxScheduler1->ViewWeek().Active()) return cvkWeek;
  if (cxScheduler1->ViewWeeks().Active()) return cvkWeeks;
  if (cxScheduler1->ViewTimeGrid().Active()) return cvkTimeGrid;
  if (cxScheduler1->ViewYear().Active()) return cvkYear;
  return cvkDay;
}

Integer TCalendarForm::CurrentViewMode() const {
  // The kind alone is not enough: the day view may be showing one day, five or a whole week, so
  // the number of selected days goes in too.
  return SavedViewMode(ActiveViewKind(), static_cast<Integer>(cxScheduler1->SelectedDays().size()));
}

TDateTime TCalendarForm::FirstSelectedDay() const {
  const std::vector<TDateTime>& days = cxScheduler1->SelectedDays();
  // Other methods step from this day, so an empty selection gives today and not date 0.
  return days.empty() ? Today() : days.front();
}

// Works out the date the user is at and opens it in the view that the tag names. The week case
// departs from this and shows the current week whatever is selected.
void TCalendarForm::ShowCustomDaysCalendarExecute(Integer Tag) {
  TcxScheduler& s = *cxScheduler1;
  TDateTime calendarDate = FirstSelectedDay();
  // The smaller value is the earlier end, whichever way the range runs. At 1 or less it counts as
  // no time selection and the first selected day stands; otherwise the time is cut off, so
  // 45000.375 gives 45000.
  const TDateTime selected = std::min(s.SelStart(), s.SelFinish());
  if (selected > 1) calendarDate = std::trunc(selected);
  if (dm != nullptr) dm->CalendarDate = calendarDate;
  switch (Tag) {
    case 0:
      s.GoToDate(calendarDate, vmDay);
      s.ViewDay().SetActive(true);
      break;
    case 1: s.GoToDate(calendarDate, vmWorkWeek); break;
    case 2: {
      // The current week: today's, beginning on the locale's first day.
      const TDateTime first = StartOfWeekOf(Today(), FirstDayOfWeek ? FirstDayOfWeek() : 1);
      // The shared date set above followed the selection; here it moves to the first day of the
      // current week, to match what is shown.
      if (dm != nullptr) dm->CalendarDate = first;
      s.GoToDate(first, vmDay);
      s.ViewDay().SetActive(true);
      s.SelectDays(DaysFrom(first, 7));
      break;
    }
    case 3: s.GoToDate(calendarDate, vmMonth); break;
    case 4: {
      // The dialog changes both variables in place. They are used only if it returns true, so
      // cancelling leaves the shown dates alone.
      TDateTime date = calendarDate;
      TcxSchedulerViewMode mode = vmDay;
      if (cxShowGoToDateDialog(date, mode)) s.GoToDate(date, mode);
      break;
    }
    case 5: s.ViewTimeGrid().SetActive(true); break;
    case 6: s.ViewYear().SetActive(true); break;
    default: break;
  }
  UpdateActions();
}

void TCalendarForm::actGoToTodayExecute() {
  TcxScheduler& s = *cxScheduler1;
  // The one-day view (0) and the time grid (5) name today as their only day; the other modes pass
  // GoToDate the date without a mode.
  switch (CurrentViewMode()) {
    case 0: s.GoToDate(Today(), vmDay); break;
    case 5: s.SelectDays({Today()}); break;
    default: s.GoToDate(Today()); break;
  }
  UpdateActions();
}

// Moves the selection forward. In the day view the run slides by one day, not by its own length:
// five days from the 10th become the 11th to the 15th. The week view moves by seven days and the
// time grid goes to a single day.
void TCalendarForm::actNextDayExecute() {
  TcxScheduler& s = *cxScheduler1;
  const TDateTime d = FirstSelectedDay();
  // At least 1, so that an empty selection still leads to a day being shown.
  const Integer n = std::max<Integer>(1, static_cast<Integer>(s.SelectedDays().size()));
  switch (ActiveViewKind()) {
    case cvkDay: s.SelectDays(DaysFrom(d + 1, n)); break;
    case cvkWeek: s.SelectDays(DaysFrom(d + 7, n)); break;
    case cvkWeeks: {
      // From the first shown date; leading days of the month before count
      // as the shown month's first day, or the step would stay in it.
      TDateTime base = s.FirstVisibleDate();
      // With 1 June selected and 27 May as the first date shown, a step from May would only reach
      // June again, so the selected day is used instead. A first visible date of 1 or less counts
      // as none and is replaced in the same way.
      if (!(base > 1) || base < std::trunc(d)) base = std::trunc(d);
      s.GoToDate(MonthStep(base, 1), vmMonth);
      break;
    }
    case cvkTimeGrid: s.SelectDays({std::trunc(d) + 1}); break;
    // The year view has no step of its own; only the redraw below takes place.
    case cvkYear: break;
  }
  s.LayoutChanged();
  // The date navigators are controls of their own, so each is repainted in addition to the
  // scheduler's layout.
  for (TDateNavigator* navigator : s.DateNavigators()) navigator->Invalidate();
}

// Mirrors actNextDayExecute with two differences: the week view goes back through GoToDate in week
// mode, and the month view steps from the first selected day without looking at the first visible
// date.
void TCalendarForm::actPreviousDayExecute() {
  TcxScheduler& s = *cxScheduler1;
  const TDateTime d = FirstSelectedDay();
  const Integer n = std::max<Integer>(1, static_cast<Integer>(s.SelectedDays().size()));
  switch (ActiveViewKind()) {
    case cvkDay: s.SelectDays(DaysFrom(d - 1, n)); break;
    case cvkWeek: s.GoToDate(d - 7, vmWeek); break;
    case cvkWeeks: s.GoToDate(MonthStep(d, -1), vmMonth); break;
    case cvkTimeGrid: s.SelectDays({std::trunc(d) - 1}); break;
    case cvkYear: break;
  }
  s.LayoutChanged();
  for (TDateNavigator* navigator : s.DateNavigators()) navigator->Invalidate();
}

void TCalendarForm::mnu60MinsClick(Integer Minutes) {
  // The same entries serve two views. While the time grid is active the minutes become its step;
  // in any other case they set the day view's scale, even if a week or month is showing.
  if (cxScheduler1->ViewTimeGrid().Active())
    cxScheduler1->ViewTimeGrid().TimeStep = Minutes;
  else
    cxScheduler1->ViewDay().SetTimeScale(Minutes);
  cxScheduler1->LayoutChanged();
}

// The tag holds columns times 100 plus rows: 203 asks for 2 across and 3 down. A count that comes
// back as 0 or less keeps the present number, and a tag that can't be read changes nothing.
// Choosing a layout also shows navigators that were hidden.
void TCalendarForm::TBXItem149Click(Integer Tag) {
  Integer columns = -1, rows = -1;
  if (!NavigatorLayoutOfTag(Tag, columns, rows)) return;
  cxScheduler1->SetNavigatorMonths(columns > 0 ? columns : cxScheduler1->NavigatorColumns(),
                                   rows > 0 ? rows : cxScheduler1->NavigatorRows());
  cxScheduler1->SetDateNavigatorVisible(true);
}

void TCalendarForm::tbiSchedulerFontSizeClick(Integer Size) {
  // Size 8 is met by following the parent's font. Any other size detaches the scheduler first and
  // then sets size and face, with Segoe UI standing in when the settings name no font.
  if (Size == 8) {
    cxScheduler1->SetParentFont(true);
  } else {
    cxScheduler1->SetParentFont(false);
    cxScheduler1->Font()->SetSize(Size);
    WideString name = dm != nullptr ? dm->Settings.MainThemeFontName : WideString();
    cxScheduler1->Font()->SetName(name.empty() ? WideString(u"Segoe UI") : name);
  }
  cxScheduler1->LayoutChanged();
}

void TCalendarForm::ToggleTimeGridWorkDays() {
  // The menu offers this for the time grid only, but the view may have changed by the time of the
  // click, so it is tested again.
  if (!cxScheduler1->ViewTimeGrid().Active()) return;
  cxScheduler1->ViewTimeGrid().WorkDaysOnly = !cxScheduler1->ViewTimeGrid().WorkDaysOnly;
  cxScheduler1->LayoutChanged();
}

void TCalendarForm::ToggleTimeGridWorkTime() {
  if (!cxScheduler1->ViewTimeGrid().Active()) return;
  // Changes the time grid alone; the day view and the check mark of actWorkTimeOnly stay as they
  // are.
  cxScheduler1->ViewTimeGrid().WorkTimeOnly = !cxScheduler1->ViewTimeGrid().WorkTimeOnly;
  cxScheduler1->LayoutChanged();
}

void TCalendarForm::SetTimeGridMajorUnit(Integer Unit) {
  // Units run from 0 to 5, of which the menu offers 1 (Day) to 5 (Year); anything else is refused
  // before it reaches the grid.
  if (!cxScheduler1->ViewTimeGrid().Active() || Unit < 0 || Unit > 5) return;
  cxScheduler1->ViewTimeGrid().SetMajorUnit(Unit);
  cxScheduler1->LayoutChanged();
}

void TCalendarForm::siUnitWidthValueChange(double Value) {
  // The spin edit reports a double but the width is a whole number, so it is rounded to the
  // nearest: 35.5 gives 36.
  cxScheduler1->ViewTimeGrid().SetMinorUnitWidth(static_cast<Integer>(std::lround(Value)));
  cxScheduler1->LayoutChanged();
}

// ============================================================================
// the menus built as they open
// ============================================================================

void TCalendarForm::TBXSubmenuItem17Popup() {
  // Rebuilt at each opening, because the entries depend on the active view and their marks on the
  // present settings. UpdateActions runs before the items are made, so captions such as Hide
  // Calendars are already right.
  TSpTBXSubmenuItem* menu = TBXSubmenuItem17;
  menu->Clear();
  UpdateActions();
  TcxScheduler& s = *cxScheduler1;
  TSpTBXSubmenuItem* fonts = NewSubmenu(this, menu, nullptr, u"Font Size");
  fonts->SetHint(u"Changes the font size of the main scheduler display");
  const Integer fontSize = s.Font()->Size();
  for (auto [caption, size] : {std::pair{u"Tiny (6 point)", 6}, std::pair{u"Small (7 point)", 7},
                               std::pair{u"Normal (8 point)", 8}, std::pair{u"Medium (9 point)", 9},
                               std::pair{u"Large (10 point)", 10}, std::pair{u"Quite Large (11 point)", 11},
                               std::pair{u"Extra Large (12 point)", 12}, std::pair{u"Huge (14 point)", 14}}) {
    TSpTBXItem* item = NewItem(this, fonts, caption, size, [this, z = size] { tbiSchedulerFontSizeClick(z); });
    // Compared with the scheduler's actual font, so a size that is not in the list, such as 13,
    // leaves all entries unmarked.
    item->SetChecked(size == fontSize);
  }
  for (TAction* a : {actShowHideCalendars, actShowHideInfoPanel, actShowCalendarOnLeft, actShowCalendarOnRight})
    ActionItemOf(this, menu, a);
  NewSeparator(this, menu);
  // The time bar of the day view's menu, shown here as well.
  TSpTBXSubmenuItem* timeBar = NewSubmenu(this, menu, nullptr, u"Time Bar");
  timeBar->SetHint(u"Time Bar Intervals and Timezone");
  // Makes new entries after the model of smTimeBar's. Separators have no caption and are skipped,
  // as is the time zone submenu. An entry with an action becomes a new item on the same action,
  // and the others take their minutes from the tag.
  for (Integer i = 0; i < smTimeBar->Count(); ++i) {
    TTBCustomItem* source = smTimeBar->Items(i);
    if (source->Caption().empty() || source->HasSubmenu()) continue;
    if (source->Action() != nullptr) {
      ActionItemOf(this, timeBar, static_cast<TAction*>(source->Action()));
      continue;
    }
    const Integer minutes = static_cast<Integer>(source->Tag());
    if (minutes > 0) NewItem(this, timeBar, source->Caption().c_str(), minutes, [this, minutes] { mnu60MinsClick(minutes); });
  }
  NewSeparator(this, menu);
  // View supplies only the marks. The clicks go through SetGrouping, which works on whichever view
  // is active at that moment.
  auto groupItems = [&](TcxSchedulerCustomView& View) {
    TSpTBXItem* a = NewItem(this, menu, u"Group By Resource", 0, [this] { tbiGroupByUserClick(); });
    a->SetChecked(View.GroupingKind == gkByResource);
    TSpTBXItem* b = NewItem(this, menu, u"Group By Date", 0, [this] { tbiGroupByDateClick(); });
    b->SetChecked(View.GroupingKind == gkByDate);
    TSpTBXItem* c = NewItem(this, menu, u"Group By None", 0, [this] { tbiGroupByNoneClick(); });
    c->SetChecked(View.GroupingKind == gkNone);
    NewSeparator(this, menu);
  };
  // At most one branch runs, so the menu carries only the active view's options; the year view has
  // none and goes straight on to the resource header.
  if (s.ViewDay().Active()) {
    groupItems(s.ViewDay());
    for (TAction* a : {actShowAppTypeOnEvent, actAlwaysShowEventTime, actWorkTimeOnly}) ActionItemOf(this, menu, a);
  } else if (s.ViewWeek().Active()) {
    groupItems(s.ViewWeek());
    ActionItemOf(this, menu, actShowAppTypeOnEvent);
  } else if (s.ViewWeeks().Active()) {
    groupItems(s.ViewWeeks());
    ActionItemOf(this, menu, actShowAppTypeOnEvent);
    NewSeparator(this, menu);
    ActionItemOf(this, menu, actShowTimeAsClocksM);
  } else if (s.ViewTimeGrid().Active()) {
    NewItem(this, menu, u"Work Days Only", 0, [this] { ToggleTimeGridWorkDays(); })
        ->SetChecked(s.ViewTimeGrid().WorkDaysOnly);
    NewItem(this, menu, u"Work Time Only", 0, [this] { ToggleTimeGridWorkTime(); })
        ->SetChecked(s.ViewTimeGrid().WorkTimeOnly);
    TSpTBXSubmenuItem* units = NewSubmenu(this, menu, nullptr, u"Major Units");
    for (auto [caption, unit] : {std::pair{u"Day", 1}, std::pair{u"Week", 2}, std::pair{u"Month", 3},
                                 std::pair{u"Quarter", 4}, std::pair{u"Year", 5}})
      NewItem(this, units, caption, unit, [this, u = unit] { SetTimeGridMajorUnit(u); })
          ->SetChecked(s.ViewTimeGrid().MajorUnit() == unit);
    auto* width = new TTBXSpinEditItem(this);
    width->SetName("siUnitWidth");
    width->SetCaption(u"Unit Width");
    width->SetEditCaption(u"Column Width");
    width->SetMinValue(15);
    width->SetMaxValue(500);
    // Set before OnValueChange is attached, so that filling in the present width does not count as
    // a change by the user.
    width->SetValue(s.ViewTimeGrid().MinorUnitWidth());
    width->OnValueChange = [this](TObject*, double Value) { siUnitWidthValueChange(Value); };
    menu->Add(width);
  }
  // Tags 0 to 3 pair with the positions just as the cases in SetResourceHeaderLayout do, and tag 4
  // below flips the rotation, so both places must change together.
  TSpTBXSubmenuItem* headers = NewSubmenu(this, menu, nullptr, u"Resource Header");
  for (auto [caption, tag, position] :
       {std::tuple{u"Icon on Top of Caption", 0, ipTop}, std::tuple{u"Icon on Left of Caption", 1, ipLeft},
        std::tuple{u"Icon on Right of Caption", 2, ipRight}, std::tuple{u"Icon on Bottom of Caption", 3, ipBottom}})
    NewItem(this, headers, caption, tag, [this, t = tag] { SetResourceHeaderLayout(t); })
        ->SetChecked(s.ResourceHeaderImagePosition == position);
  NewItem(this, headers, u"Rotate Captions when needed", 4, [this] { SetResourceHeaderLayout(4); })
      ->SetChecked(s.ResourceHeaderRotateCaption);
  NewSeparator(this, menu);
  // Offers sixteen layouts, up to 4 by 4. For 3 across by 2 down the tag is 2 + 3 * 100 = 302,
  // which TBXItem149Click takes apart again. A stored layout with 5 in it matches no entry and
  // none is marked.
  for (Integer r = 1; r <= 4; ++r)
    for (Integer c = 1; c <= 4; ++c) {
      const WideString caption = UTF8Decode(IntToStr(c) + " across by " + IntToStr(r) + " down");
      const Integer tag = r + c * 100;
      NewItem(this, menu, caption.c_str(), tag, [this, tag] { TBXItem149Click(tag); })
          ->SetChecked(c == s.NavigatorColumns() && r == s.NavigatorRows());
    }
  NewSeparator(this, menu);
  NewItem(this, menu, u"Cancel", 0, {});
}

void TCalendarForm::TBSubmenuItem1Popup() {
  TSpTBXSubmenuItem* menu = TBXSubmenuItem15;
  menu->Clear();
  UpdateActions();
  for (TAction* a : {actAddUser, actEditSelectedUser, actDeleteSelectedUser}) ActionItemOf(this, menu, a);
  NewSeparator(this, menu);
  // The longer caption goes on the item and not on the action, whose own caption is left alone.
  ActionItemOf(this, menu, actOrganizeUsers)->SetCaption(u"Organize View of Resources...");
  NewSeparator(this, menu);
  if (TSchedulerDBStorage* store = cxScheduler1->Storage()) {
    const Integer sel = cxScheduler1->SelResource();
    const WideString selectedId = sel >= 0 && sel < store->ResourceCount() ? store->Resources(sel).ResourceID : WideString();
    for (Integer i = 0; i < store->ResourceCount(); ++i) {
      WideString caption;
      // One name that can't be read must not cost the whole menu: the entry shows a question mark
      // and can still be chosen.
      try {
        caption = store->ResourceDisplayName(i);
      } catch (const std::exception&) {
        caption = u"?";
      }
      // The entry remembers the store index, not the id. TBItemSelResourceClick checks the index
      // again, as the store may have changed between opening and click.
      TSpTBXItem* item = NewItem(this, menu, caption.c_str(), i, [this, i] { TBItemSelResourceClick(i); });
      // The default style marks the selected resource. Testing sel first keeps a resource with an
      // empty id from matching the empty selectedId when nothing is selected.
      if (sel >= 0 && store->Resources(i).ResourceID == selectedId) item->SetOptions(TTBItemOptions{tboDefault});
      if (dm != nullptr)
        if (TdvResData* user = dm->FindResourceByResourceID(store->Resources(i).ResourceID))
          item->SetImageIndex(user->ImageIndex);
    }
  }
  NewSeparator(this, menu);
  NewItem(this, menu, u"&Cancel", 0, {});
}

void TCalendarForm::TBItemSelResourceClick(Integer Index) {
  TSchedulerDBStorage* store = cxScheduler1->Storage();
  if (store == nullptr || Index < 0 || Index >= store->ResourceCount()) return;
  // A hidden resource is shown first, so the layout already includes it when the user is selected
  // and the record panel refreshed.
  if (!store->Resources(Index).Visible) {
    store->Resources(Index).Visible = true;
    cxScheduler1->LayoutChanged();
  }
  SelectCalendarUser(store->Resources(Index).ResourceID);
  cxScheduler1SelectionChanged(nullptr);
}

void TCalendarForm::SpTBXSubmenuItem18Popup() {
  TSpTBXSubmenuItem* menu = SpTBXSubmenuItem18;
  menu->Clear();
  const std::vector<TcxSchedulerTimeZone> zones = TcxScheduler::TimeZones();
  const Integer chosen = ZoneIndexById(zones, AdditionalZoneId);
  // The entries are known by display name alone, so the chosen id is turned into its name once,
  // for the marks below.
  const WideString chosenName = chosen >= 0 ? zones[static_cast<std::size_t>(chosen)].DisplayName : WideString();
  std::vector<WideString> names;
  for (const TcxSchedulerTimeZone& zone : zones) names.push_back(zone.DisplayName);
  // Sorted by character codes. A position in the sorted list no longer matches the zone table,
  // which is why a click passes the name and not a number.
  std::sort(names.begin(), names.end());
  // Null stands for no zone and clears the choice itself, not just its display. Each zone entry
  // below holds its own copy of the name, so the address it passes is valid for the length of the
  // call.
  NewItem(this, menu, u"(none)", 0, [this] { tbslTimezoneListClick(nullptr); });
  for (const WideString& name : names)
    NewItem(this, menu, name.c_str(), 0, [this, name] { tbslTimezoneListClick(&name); })
        ->SetChecked(ShowAdditionalZone && name == chosenName);
}

void TCalendarForm::tbslTimezoneListClick(const WideString* Name) {
  TcxScheduler& s = *cxScheduler1;
  if (Name == nullptr) {
    AdditionalZoneIndex = -1;
    AdditionalZoneId.clear();
    ShowAdditionalZone = false;
    AdditionalZoneLabel = u" ";
  } else {
    const std::vector<TcxSchedulerTimeZone> zones = TcxScheduler::TimeZones();
    const Integer index = ZoneIndexByName(zones, *Name);
    // The table is read again at the click; a name that is no longer in it leaves the former zone
    // in place.
    if (index < 0) return;
    AdditionalZoneIndex = index;
    AdditionalZoneId = zones[static_cast<std::size_t>(index)].Id;
    ShowAdditionalZone = true;
    AdditionalZoneLabel = u" ";
  }
  s.ViewDay().AdditionalTimeZone = ShowAdditionalZone ? UTF8Decode(AdditionalZoneId) : WideString();
  s.ViewDay().AdditionalTimeZoneLabel = AdditionalZoneLabel;
  s.LayoutChanged();
}

bool TCalendarForm::TBXDock13RequestDock(const TComponent& Dock, const TComponent& Toolbar) {
  // Equal tags allow the docking: NewDock and NewToolbar both give 1, so their bars fit their
  // docks, while a bar with another tag is turned away.
  return Dock.Tag() == Toolbar.Tag();
}

// ============================================================================
// calendar users
// ============================================================================

void TCalendarForm::SelectCalendarUser(const WideString& Name) {
  // An empty name stands for the signed-in user. If that is empty too, or there is no store,
  // nothing changes.
  WideString name = Name;
  if (name.empty() && dm != nullptr) name = dm->SignInState().UserResourceKey;
  if (name.empty()) return;
  TSchedulerDBStorage* store = cxScheduler1->Storage();
  if (store == nullptr) return;
  std::vector<WideString> ids;
  std::vector<bool> visible;
  for (Integer i = 0; i < store->ResourceCount(); ++i) {
    ids.push_back(store->Resources(i).ResourceID);
    visible.push_back(store->Resources(i).Visible);
  }
  // The result is read by store index below, so it must hold one entry per resource in the order
  // of ids.
  const std::vector<bool> after = VisibilityShowingUser(ids, visible, name);
  bool changed = false;
  // Only marks that differ are written, and the layout is redone only if at least one did.
  for (Integer i = 0; i < store->ResourceCount(); ++i)
    if (store->Resources(i).Visible != after[static_cast<std::size_t>(i)]) {
      store->Resources(i).Visible = after[static_cast<std::size_t>(i)];
      changed = true;
    }
  if (changed) cxScheduler1->LayoutChanged();
  SelectedUserName = Name;
}

// The scheduler has one set of work days and hours for all resources, so theirs are merged.
// Without loaded resources an empty list goes in, and UnionWorkHours decides what holds then.
// RefreshCalendarResources runs this again.
void TCalendarForm::ApplyUserWorkHours() {
  static const std::vector<TdvResData> none;
  const TCalendarWorkHours hours =
      UnionWorkHours(dm != nullptr && dm->SchedulerResources ? *dm->SchedulerResources : none);
  cxScheduler1->WorkDays = hours.WorkDays;
  cxScheduler1->WorkFinish = hours.Finish;
  cxScheduler1->WorkStart = hours.Start;
  cxScheduler1->LayoutChanged();
}

// Changes only the day, week or month view that is active, so each keeps a grouping of its own;
// with the time grid or year view active only the layout is redone. Kind is cast as it comes and
// must be a valid grouping number.
void TCalendarForm::SetGrouping(Integer Kind) {
  const auto kind = static_cast<TcxSchedulerGroupingKind>(Kind);
  TcxScheduler& s = *cxScheduler1;
  if (s.ViewDay().Active()) s.ViewDay().GroupingKind = kind;
  if (s.ViewWeek().Active()) s.ViewWeek().GroupingKind = kind;
  if (s.ViewWeeks().Active()) s.ViewWeeks().GroupingKind = kind;
  s.LayoutChanged();
}

void TCalendarForm::tbiGroupByUserClick() { SetGrouping(gkByResource); }
void TCalendarForm::tbiGroupByDateClick() { SetGrouping(gkByDate); }
void TCalendarForm::tbiGroupByNoneClick() { SetGrouping(gkNone); }

void TCalendarForm::SetResourceHeaderLayout(Integer Tag) {
  TcxScheduler& s = *cxScheduler1;
  // Tags 0 to 3 choose one position, 4 flips the rotation independently of it, and any other tag
  // returns before the layout is redone.
  switch (Tag) {
    case 0: s.ResourceHeaderImagePosition = ipTop; break;
    case 1: s.ResourceHeaderImagePosition = ipLeft; break;
    case 2: s.ResourceHeaderImagePosition = ipRight; break;
    case 3: s.ResourceHeaderImagePosition = ipBottom; break;
    case 4: s.ResourceHeaderRotateCaption = !s.ResourceHeaderRotateCaption; break;
    default: return;
  }
  s.LayoutChanged();
}

// Puts the selected resource on the record panel. Selected events end it early, a missing resource
// empties the panel, and a resource that is already shown is left alone.
void TCalendarForm::cxScheduler1SelectionChanged(TObject*) {
  if (dm != nullptr && dm->NavigatorMiniBar != nullptr) {
    // The balloon belongs to the former selection, so it goes before any of the early returns
    // below.
    dm->NavigatorMiniBar->HideBalloon();
    dm->NavigatorMiniBar->SetBalloonNodeId(WideString());
  }
  TcxScheduler& s = *cxScheduler1;
  if (!s.SelectedEvents().empty()) return;
  TSchedulerDBStorage* store = s.Storage();
  const Integer sel = s.SelResource();
  if (store == nullptr || sel < 0 || sel >= store->ResourceCount()) {
    // Kinds and ids go to -1 together, so that neither the tabs nor CalendarLinkOwner can act on a
    // record that is no longer chosen.
    RecordKind = -1;
    SelectedKind = -1;
    SelectedCalendarUserId = SelectedJournalId = SelectedContactId = SelectedFinanceId = SelectedTaskId = -1;
    if (dm != nullptr) {
      dm->DatabaseState.CurrentResourceID.clear();
      dm->SelectedCalendarEventId = -1;
    }
    RecordTabs->AdvTabs()->Items(2)->SetCaption(u"&Links");
    RecordTabs->AdvTabs()->Items(0)->SetCaption(u"&Detail");
    ClearRecordViews();
    CommentsItemId = CommentsItemKind = -1;
    vstAppLinks->Clear();
    LoadTaskPad();
    return;
  }
  const WideString resourceId = store->Resources(sel).ResourceID;
  // A change that stays on the same resource, such as another time range, needs no reload of card,
  // links and task pad.
  if (RecordKind == CalendarUserKind && dm != nullptr && resourceId == dm->DatabaseState.CurrentResourceID) return;
  TdvResData* user = dm != nullptr ? dm->FindResourceByResourceID(resourceId) : nullptr;
  SelectedCalendarUserId = user != nullptr ? user->Id : -1;
  SelectedKind = CalendarUserKind;
  if (dm != nullptr) dm->DatabaseState.CurrentResourceID = resourceId;
  RecordKind = CalendarUserKind;
  const Integer tab = RecordTabs->TabIndex();
  // The calendar user's own card and the task pad come with the record
  // panel's other kinds; the links list is the data module's.
  if (tab == 2 && dm != nullptr) dm->ListItemLinks(vstAppLinks, SelectedCalendarUserId, CalendarUserKind);
  // Counted even when the links tab is hidden, because its caption carries the number: 3 gives
  // "Links (3)", and 0 or less gives the bare word.
  const Integer links = dm != nullptr ? dm->OpenItemLinksQuery(SelectedCalendarUserId, CalendarUserKind) : 0;
  RecordTabs->AdvTabs()->Items(2)->SetCaption(links <= 0 ? WideString(u"&Links")
                                                         : u"&Links (" + UTF8Decode(IntToStr(links)) + u")");
  RecordTabs->AdvTabs()->Items(0)->SetCaption(u"&Resource");
  SelectedTaskId = -1;
  if (dm != nullptr) dm->SelectedCalendarEventId = -1;
  // Tabs 0 and 1 show the record itself and are loaded here; the links of tab 2 were listed above,
  // and the task pad follows.
  if (tab <= 1) RecordPanel->ShowRecord(CalendarUserKind, SelectedCalendarUserId);
  // The pad lists the chosen user's tasks while its tab shows.
  LoadTaskPad();
}

void TCalendarForm::cxScheduler1EventSelectionChanged(TObject*) { RecordPanel->EventSelectionChanged(); }

// ============================================================================
// the record panel
// ============================================================================

void TCalendarForm::ShowEventRecordOf(Integer EventId) { ShowEventRecord(CardTemplates[0], EventId); }

// Shows the page of a tab and loads the selected record into it. Only the page being opened is
// filled, so each switch loads afresh from SelectedKind and its id. LoadSettings calls it too,
// before a record is selected.
void TCalendarForm::RecordTabsChange(Integer NewTab) {
  PanelRecordTabs->SetTag(NewTab);
  // The two holders end in reverse order: the layout is released first and the cursor is restored
  // after that.
  TBusy busy;
  THeldUpdates held(PanelAppsDet);
  TPanel* pages[4] = {PanelTab1, PanelTab2, PanelTab3, PanelTab4};
  for (Integer i = 0; i < 4; ++i) pages[i]->SetVisible(i == NewTab);
  if (NewTab == 0 || NewTab == 1) {
    if (NewTab == 1 && NoteEdit != nullptr) {
      // Moved and sized past and back, which lays the pane out again.
      NoteEdit->SetLeft(0);
      NoteEdit->SetTop(0);
      // With a page 400 wide the pane goes to 401 and then to 399. Two different values guarantee
      // at least one real change of size; setting the size it already has would do nothing.
      NoteEdit->SetWidth(PanelTab2->Width() + 1);
      NoteEdit->SetWidth(PanelTab2->Width() - 1);
      NoteEdit->SetHeight(PanelTab2->Height() + 1);
      NoteEdit->SetHeight(PanelTab2->Height() - 1);
    }
    // The other kinds' records come with the record panel's kinds.
    if (SelectedKind == CalendarEventKind && dm != nullptr) ShowEventRecordOf(dm->SelectedCalendarEventId);
    else RecordPanel->ShowRecord(SelectedKind, RecordPanel->IdOf(SelectedKind));
  } else if (NewTab == 2 && dm != nullptr) {
    Integer id = -1;
    // Each kind keeps its id in a field of its own, so the kind picks the field; an unknown kind
    // leaves -1.
    switch (SelectedKind) {
      case CalendarEventKind: id = dm->SelectedCalendarEventId; break;
      case TaskEventKind: id = SelectedTaskId; break;
      case CalendarUserKind: id = SelectedCalendarUserId; break;
      case ContactDateKind: id = SelectedContactId; break;
      case JournalEntryKind: id = SelectedJournalId; break;
      case FinanceTransactionKind: id = SelectedFinanceId; break;
      default: break;
    }
    if (SelectedKind > 0) dm->ListItemLinks(vstAppLinks, id, SelectedKind);
  } else if (NewTab == 3) {
    LoadTaskPad();
  }
}

void TCalendarForm::LoadTaskPad() { TaskPad->LoadTaskPad(); }

void TCalendarForm::UpdateTaskPadRow(Integer TaskId, const WideString& Subject, TDateTime DueDate,
                                     TDateTime StartDate) {
  TaskPad->UpdateTaskPadRow(TaskId, Subject, DueDate, StartDate);
}

void TCalendarForm::ShowEventRecord(const AnsiString& TemplatePath, Integer EventId) {
  // Locate moves the DayViewEvents cursor to the event, and FillEventCard reads from wherever that
  // cursor stands, so nothing may move it in between. If the table is closed or the event isn't in
  // it, the panel stays as it was.
  if (dm == nullptr) return;
  TPlixDBTable& rows = dm->Table("DayViewEvents");
  if (!rows.GetActive() || EventId <= 0 || !rows.Locate("id", Variant(EventId), {})) return;
  FillEventCard(TemplatePath, EventId);
  rveAppDet->Format();
}

// EventId tells only whether there is an event; the values come from the table's current row, so
// the caller must have placed the cursor first.
void TCalendarForm::FillEventCard(const AnsiString& TemplatePath, Integer EventId) {
  if (dm == nullptr) return;
  TBusy busy;
  TPlixDBTable& rows = dm->Table("DayViewEvents");
  if (EventId <= 0) {
    ClearRecordViews();
    CommentsItemId = CommentsItemKind = -1;
    return;
  }
  // On the comments tab the notes take the place of the card and no template is read. Id and kind
  // are noted together with the text, so they describe the row it came from.
  if (RecordTabs->TabIndex() == 1) {
    CommentsItemId = rows.GetInteger("id");
    CommentsItemKind = CalendarEventKind;
    if (NoteEdit != nullptr) {
      NoteEdit->LoadContentFromField(&rows, "Notes");
      NoteEdit->rve->SetReadOnly(!dm->SignInState().HasRight(RightEditEvents));
    }
    return;
  }
  std::vector<WideString> lines;
  rveAppDet->Clear();
  // Without the template's lines the view gets a page built from the missing path instead of
  // staying blank.
  if (!ReadTemplateLines(TemplatePath, lines)) {
    ApplyThemeToRichView(rveAppDet);
    rveAppDet->Clear();
    TRvHtmlImporter importer(nullptr);
    importer.RichView = rveAppDet;
    importer.LoadHtml(MissingCardTemplatePage(UTF8Decode(TemplatePath)));
    rveAppDet->Format();
    return;
  }
  TTableCardRow row(rows);
  // Fill gets its values through the lambda, which reads the table's current row through a
  // reference to row; both must stay in place until Fill returns.
  const WideString html =
      TPreviewCardTemplate::Fill(lines, [&row](const WideString& Field) { return EventPreviewField(row, Field); });
  TRvHtmlImporter importer(nullptr);
  importer.RichView = rveAppDet;
  // These are defaults for text whose HTML names no font or colour; black on white is set whatever
  // the theme.
  importer.DefaultFontName = u"Segoe UI";
  importer.DefaultFontSize = 8;
  importer.DefaultCFontName = u"Courier New";
  importer.DefaultCFontSize = 8;
  importer.TextColor = 0x000000;
  importer.BackgroundColor = 0xFFFFFF;
  importer.LoadHtml(html);
  rveAppDet->Format();
}

WideString TCalendarForm::FillEventPreviewFields(Integer EventId, const WideString& FieldName) {
  // No data module, a closed table and a missing event all give the same kind of text: asked for
  // Subject, the answer is "Unknown Field:Subject". A successful lookup leaves the table's cursor
  // on the event.
  if (dm == nullptr) return u"Unknown Field:" + FieldName;
  TPlixDBTable& rows = dm->Table("DayViewEvents");
  if (!rows.GetActive() || !rows.Locate("id", Variant(EventId), {})) return u"Unknown Field:" + FieldName;
  TTableCardRow row(rows);
  return EventPreviewField(row, FieldName).Text;
}

// ============================================================================
// full refresh
// ============================================================================

void TCalendarForm::actFullRefreshExecute() {
  // A refresh started inside a running load would reload what is still being filled, so either
  // flag turns it away.
  if (dm == nullptr || dm->CalendarLoading || dm->CalendarRefreshing) return;
  // Saved before the loaders run and loaded again after them, so that the resource states survive
  // the reloading in between.
  if (ManagesResources()) dm->SaveResourceStates(u"Resources");
  {
    TBusy busy;
    // Each loader holds the loading flag itself while it runs; the whole
    // sequence holds the refresh flag, which keeps the timer's refresh out.
    struct THold {
      // Holding the flag by reference lets the destructor lower it even when a loader throws; a
      // flag left raised would block later refreshes at the guard above.
      explicit THold(bool& Flag) : F(Flag) { F = true; }
      ~THold() { F = false; }
      THold(const THold&) = delete;
      THold& operator=(const THold&) = delete;
      bool& F;
    } hold(dm->CalendarRefreshing);
    // An exception from a loader ends the sequence, and CalendarLoadTime below then keeps its old
    // value.
    for (const std::function<void()>& loader : RefreshLoaders)
      if (loader) loader();
    dm->CalendarLoadTime = Now();
  }
  if (ManagesResources()) dm->LoadResourceStates(u"Resources");
  cxScheduler1->LayoutChanged();
  cxScheduler1->FullRefresh();
}

// ============================================================================
// what the shell and the data module reach
// ============================================================================

void TCalendarForm::ShowCalendarEvent(TDateTime Date, Integer EventId, bool CalendarAndContactDatesOnly) {
  // The date comes into view first, because only visible events are searched. If the event is not
  // among them, the change of date is all that happens.
  cxScheduler1->GoToDate(std::trunc(Date));
  for (TSchedulerEvent* event : cxScheduler1->VisibleEvents()) {
    if (event->RecId != EventId) continue;
    // The flag limits the match to calendar events and contact dates, so a task that happens to
    // have the same RecId is passed over and the search goes on.
    if (CalendarAndContactDatesOnly && event->RecType != CalendarEventKind && event->RecType != ContactDateKind)
      continue;
    // A copy is used because changing the selection could alter the list that the pointer came
    // from.
    const TSchedulerEvent copy = *event;
    cxScheduler1->UnselectEvents();
    cxScheduler1->SelectEvent(copy);
    cxScheduler1->MakeEventVisible(copy);
    return;
  }
}

bool TCalendarForm::CalendarHasSelectedEvent() { return !cxScheduler1->SelectedEvents().empty(); }

void TCalendarForm::EditSelectedCalendarEvent() {
  const std::vector<TSchedulerEvent*> events = cxScheduler1->SelectedEvents();
  // With several events selected only the first is opened; with none nothing happens.
  if (!events.empty()) cxScheduler1->EditEventUsingDialog(*events.front());
}

TBaseVirtualTree* TCalendarForm::CalendarLinksList() { return vstAppLinks; }

// Names the record whose links are listed. An unknown kind returns false and leaves both arguments
// untouched, while a known kind fills them even if the id is -1, so the result must be tested
// before they are used.
bool TCalendarForm::CalendarLinkOwner(Integer& Kind, Integer& Id) {
  switch (SelectedKind) {
    case CalendarEventKind: Id = dm != nullptr ? dm->SelectedCalendarEventId : -1; break;
    case TaskEventKind: Id = SelectedTaskId; break;
    case CalendarUserKind: Id = SelectedCalendarUserId; break;
    case JournalEntryKind: Id = SelectedJournalId; break;
    case ContactDateKind: Id = SelectedContactId; break;
    case FinanceTransactionKind: Id = SelectedFinanceId; break;
    default: return false;
  }
  Kind = SelectedKind;
  return Id > 0;
}

Integer TCalendarForm::CurrentCalendarEventId() { return dm != nullptr ? dm->SelectedCalendarEventId : -1; }

void TCalendarForm::RefreshCalendarResources() {
  cxScheduler1->LayoutChanged();
  ApplyUserWorkHours();
}

// False covers both no open editor and no command windows, so the caller can go on to open one.
// Kind and id must both match, as ids of different kinds may coincide.
bool TCalendarForm::BringContactEditorToFront(Integer ContactId) {
  if (dm == nullptr || dm->CommandWindows == nullptr) return false;
  for (TItemEditorWindow* editor : dm->CommandWindows->ItemEditors())
    if (editor->EditorKind() == ekContact && editor->EditedId() == ContactId) {
      editor->BringToFront();
      return true;
    }
  return false;
}

void TCalendarForm::OpenContactEditor(Integer ContactId) {
  if (dm != nullptr && dm->CommandWindows != nullptr) dm->CommandWindows->OpenItemEditor(ekContact, ContactId, nullptr);
}

void TCalendarForm::ShowCalendarDate(TDateTime Date) { cxScheduler1->GoToDate(std::trunc(Date)); }

std::vector<Integer> TCalendarForm::ShownEventStoreIds() {
  // Events with a store id of 0 or less are left out. An event that appears more than once among
  // the visible ones adds its id each time.
  std::vector<Integer> out;
  for (TSchedulerEvent* event : cxScheduler1->VisibleEvents())
    if (event->StoreId() > 0) out.push_back(event->StoreId());
  return out;
}

// Unlike ShowCalendarEvent this doesn't change the date, so an event outside the shown days is not
// found and the selection stays.
void TCalendarForm::SelectShownEvent(Integer StoreId) {
  for (TSchedulerEvent* event : cxScheduler1->VisibleEvents())
    if (event->StoreId() == StoreId) {
      const TSchedulerEvent copy = *event;
      cxScheduler1->UnselectEvents();
      cxScheduler1->SelectEvent(copy);
      cxScheduler1->MakeEventVisible(copy);
      // The event's resource may be hidden, so it is brought into view last. An empty id is
      // skipped, because SelectCalendarUser would take it for the signed-in user.
      if (!copy.ResourceID.empty()) SelectCalendarUser(copy.ResourceID);
      return;
    }
}

void TCalendarForm::EditSelectedAppointment() { EditSelectedCalendarEvent(); }
