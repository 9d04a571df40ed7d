// The scheduler control: the events of a store shown in one of five views
// (days with a time ruler, a week, several weeks, a time grid and a year),
// by date or by calendar user (resource), with hit tests, selection of time
// cells and of events, the editing path (the owner's editor class, asked
// through before- and after-hooks), dragging and resizing, the clipboard,
// time zones and paint hooks through which the owner draws each part.
//
// Layout: every change of the dates, the view or its options marks the
// layout stale; painting and the hit tests build it again from the store,
// so an event deleted elsewhere is never drawn from a stale pointer. Events
// are named by TcxSchedulerEventKey while the control keeps them (the
// selection), never by pointer.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/vcl/Controls.h"

class TBitmap;
class TCanvas;
class TDateNavigator;
class TPanel;
class TcxScheduler;

enum TcxSchedulerGroupingKind { gkDefault, gkNone, gkByDate, gkByResource };
// The periods of GoToDate.
enum TcxSchedulerViewMode { vmDay, vmWorkWeek, vmWeek, vmMonth };
enum TcxSchedulerHitKind {
  shkNone,
  shkTimeCell,        // a cell of a day, the time grid or a month
  shkAllDayCell,      // the all-day row of the day view
  shkDayHeader,
  shkResourceHeader,
  shkTimeRuler,
  shkEvent,
  shkNavigatorButton, // a button of the resource navigator
  shkGroupSeparator,
  shkScrollBar,       // a part of the view's scroll bar
};
// The parts of the view's scroll bar, from its start (top or left) to its
// end. The day view's bar scrolls its rows (TopRow); the other views' bars
// page through the dates, their thumbs standing in the middle.
enum TcxSchedulerScrollPart { spLineBack, spPageBack, spThumb, spPageForward, spLineForward, ScrollPartCount };
enum TcxHeaderImagePosition { ipLeft, ipTop, ipRight, ipBottom };
// The resource navigator's buttons, in the order they are drawn.
enum TcxResourceNavigatorButton {
  nbFirst, nbPrevPage, nbPrev, nbNext, nbNextPage, nbLast, nbShowFewer, nbShowMore,
  ResourceNavigatorButtonCount
};
// The hint of a resource navigator button ("First Resource" ...).
WideString cxResourceNavigatorHint(Integer Button);

// The picture of an event's show-time-as state (0 free, 1 tentative, 2 busy,
// 3 out of office) in R, as the views' events, the editors and the reminder
// window show it: white, hatched blue, blue and purple, framed.
void cxDrawEventStateImage(TCanvas* Canvas, const TRect& R, Integer State);

// The system locale's first day of the week, 0 Monday .. 6 Sunday; -1 when
// the locale names none.
Integer LocaleFirstDayOfWeek();

// An event as the control names it: a stored event by its store identity,
// a computed occurrence by its pattern's and its index in the series.
struct TcxSchedulerEventKey {
  Integer StoreId = 0;
  Integer Index = -1;
  static TcxSchedulerEventKey Of(const TSchedulerEvent& Event);
  friend bool operator==(const TcxSchedulerEventKey&, const TcxSchedulerEventKey&) = default;
};

// What lies under a client point.
struct TcxSchedulerHitTest {
  TcxSchedulerHitKind Kind = shkNone;
  // The event under the point (shkEvent); valid until the layout changes.
  TSchedulerEvent* Event = nullptr;
  // The resource's index in the store, -1 for none.
  Integer Resource = -1;
  // The cell under the point (also under an event): its start and end.
  TDateTime Time = 0;
  TDateTime Finish = 0;
  bool HasTime = false;
  // On an event: the point is on its lower (later) or upper edge.
  bool EventEnd = false;
  bool EventStart = false;
  // shkNavigatorButton: the button; shkScrollBar: the part.
  Integer Button = -1;
};

// The colours the control paints with; the owner fills them from its theme.
struct TcxSchedulerColors {
  TColor Content = clWindow;
  TColor WorkTime = static_cast<TColor>(0xD9FFFF);
  TColor Header = clBtnFace;
  TColor HeaderText = clBtnText;
  TColor Text = clWindowText;
  TColor Selection = clHighlight;
  TColor SelectionText = clHighlightText;
  TColor GridLine = static_cast<TColor>(0xC0C0C0);
  TColor Event = static_cast<TColor>(0xF3E4D6);
  TColor EventText = clWindowText;
  TColor TimeMarker = static_cast<TColor>(0x0080FF);
  TColor Separator = clBtnShadow;
};

using TcxSchedulerDrawEvent = std::function<void(TObject* Sender, TCanvas* Canvas, const TRect& R, bool& Done)>;
// What a hook is about: colours it may change and the cell it draws.
struct TcxSchedulerCustomDrawItem {
  TRect Bounds;
  TColor Color = clNone;
  TColor TextColor = clNone;
  TDateTime Date = 0;
  Integer Resource = -1;
  WideString Text;
  bool Selected = false;
};
using TcxSchedulerCustomDrawItemEvent =
    std::function<void(TObject* Sender, TCanvas* Canvas, TcxSchedulerCustomDrawItem& Item, bool& Done)>;
struct TcxSchedulerEventDrawItem : TcxSchedulerCustomDrawItem {
  TSchedulerEvent* Event = nullptr;
  // Where the text goes; the hook may move it.
  TRect TextRect;
};
using TcxSchedulerCustomDrawEventEvent =
    std::function<void(TObject* Sender, TCanvas* Canvas, TcxSchedulerEventDrawItem& Item, bool& Done)>;
struct TcxSchedulerTimeRulerDrawItem : TcxSchedulerCustomDrawItem {
  bool Header = false;
  Integer SlotsPerHour = 2;
  // The ruler of the additional time zone.
  bool AdditionalZone = false;
  TFont* MinuteFont = nullptr;
  TFont* LargeHourFont = nullptr;
};
using TcxSchedulerCustomDrawTimeRulerEvent =
    std::function<void(TObject* Sender, TCanvas* Canvas, TcxSchedulerTimeRulerDrawItem& Item, bool& Done)>;

class TcxSchedulerCustomView {
public:
  explicit TcxSchedulerCustomView(TcxScheduler& Owner) : FOwner(Owner) {}
  virtual ~TcxSchedulerCustomView() = default;
  TcxSchedulerCustomView(const TcxSchedulerCustomView&) = delete;
  TcxSchedulerCustomView& operator=(const TcxSchedulerCustomView&) = delete;
  TcxScheduler& Scheduler() const noexcept { return FOwner; }
  bool Active() const;
  // Shows this view (when it can show).
  void SetActive(bool Value);
  // A view that cannot show is never made active (OnCanShowView also asks).
  bool CanShow = true;
  TcxSchedulerGroupingKind GroupingKind = gkDefault;

protected:
  TcxScheduler& FOwner;
};

class TcxSchedulerDayView : public TcxSchedulerCustomView {
public:
  using TcxSchedulerCustomView::TcxSchedulerCustomView;
  // Minutes per row: 60, 30, 20, 15, 10, 6 or 5 (others become 30).
  Integer TimeScale() const noexcept { return FTimeScale; }
  void SetTimeScale(Integer Value);
  bool AlwaysShowEventTime = false;
  bool WorkTimeOnly = false;
  // The rows share the height rather than scrolling.
  bool AutoContentHeight = false;
  bool ShowShadows = false;
  bool ShowTimeRulerMinutes = false;
  bool ShowCurrentTimeMarker = true;
  // The first row shown (scrolling).
  Integer TopRow = 0;
  // An IANA zone shown as a second ruler; empty for none.
  WideString AdditionalTimeZone;
  // The second ruler's caption over its hours; empty shows the zone's id.
  WideString AdditionalTimeZoneLabel;
  // Each column's cell of the all-day row (not the time cells below it).
  TcxSchedulerCustomDrawItemEvent OnCustomDrawContainer;
  TcxSchedulerCustomDrawTimeRulerEvent OnCustomDrawTimeRuler;

private:
  Integer FTimeScale = 30;
};

class TcxSchedulerWeekView : public TcxSchedulerCustomView {
public:
  using TcxSchedulerCustomView::TcxSchedulerCustomView;
  // The days one under the other rather than in two columns.
  bool SingleColumn = true;
  // Saturday and Sunday share one day's place.
  bool CompressWeekEnd = true;
  // Times as a clock face rather than as text.
  bool ShowTimeAsClock = false;
  bool ShowEndTime = false;
};

class TcxSchedulerWeeksView : public TcxSchedulerWeekView {
public:
  using TcxSchedulerWeekView::TcxSchedulerWeekView;
};

class TcxSchedulerTimeGridView : public TcxSchedulerCustomView {
public:
  using TcxSchedulerCustomView::TcxSchedulerCustomView;
  // The scale above the minor units: 0 hour, 1 day, 2 week, 3 month,
  // 4 quarter, 5 year.
  Integer MajorUnit() const noexcept { return FMajorUnit; }
  void SetMajorUnit(Integer Value);
  // The width of one minor unit, 15 to 500 pixels.
  Integer MinorUnitWidth() const noexcept { return FMinorUnitWidth; }
  void SetMinorUnitWidth(Integer Value);
  Integer EventMaxLineCount = 10;
  bool WorkDaysOnly = false;
  bool WorkTimeOnly = false;
  // Minutes per minor unit.
  Integer TimeStep = 60;
  // The first minor unit shown, counted from the first day's (scrolling).
  Integer FirstUnit = 0;

private:
  Integer FMajorUnit = 1;
  Integer FMinorUnitWidth = 35;
};

class TcxSchedulerYearView : public TcxSchedulerCustomView {
public:
  using TcxSchedulerCustomView::TcxSchedulerCustomView;
};

// The editor the editing path opens: the owner's class, made by the factory
// set with SetEventEditorClass. It edits the event handed to it (a working
// copy; the scheduler stores it when ShowModal returns 1).
class TcxSchedulerEventEditor {
public:
  virtual ~TcxSchedulerEventEditor() = default;
  bool ResourcesPanelOn = false;
  bool SeriesMode = false;
  bool PatternFirst = false;
  // The zone bias: display time minus stored time.
  TDateTime DisplayOffset = 0;
  // The scheduler's delete path for the edited event: true when it went.
  std::function<bool()> DeleteHook;
  virtual void SetOverlapAllowed(bool Value) { OverlapAllowed = Value; }
  virtual void SetDeleteAllowed(bool Value) { DeleteAllowed = Value; }
  virtual void SetRecurrenceAllowed(bool Value) { RecurrenceAllowed = Value; }
  virtual void SetReadOnlyMode(bool Value) { ReadOnly = Value; }
  // 1 when the event was saved.
  virtual Integer ShowModal() = 0;
  virtual bool Modified() const = 0;
  // An editor that writes the event into the store itself answers true; the
  // editing path then neither posts nor applies the copy, and StoredEvent
  // (nullptr when nothing was saved) is the event that was saved.
  virtual bool StoresEvent() const { return false; }
  virtual TSchedulerEvent* StoredEvent() const { return nullptr; }

protected:
  bool OverlapAllowed = true;
  bool DeleteAllowed = true;
  bool RecurrenceAllowed = true;
  bool ReadOnly = false;
};
// (event, preset flag marker id or -1, store the calendar's notes silently).
using TcxSchedulerEventEditorClass = std::function<std::unique_ptr<TcxSchedulerEventEditor>(
    TSchedulerEvent& Event, Integer FlagMarkerId, bool StoreCalendarNotes)>;

using TcxSchedulerAllowEvent = std::function<void(TcxScheduler* Sender, TSchedulerEvent* Event, bool& Allow)>;
using TcxSchedulerEventNotify = std::function<void(TcxScheduler* Sender, TSchedulerEvent* Event)>;

// One entry of the time zone table.
struct TcxSchedulerTimeZone {
  AnsiString Id;
  WideString DisplayName;
  // Minutes ahead of UTC at the moment asked for.
  Integer BiasMinutes = 0;
};

class TcxScheduler : public TCustomControl {
  VX_CLASS(TcxScheduler, TCustomControl)
  explicit TcxScheduler(TComponent* AOwner);
  ~TcxScheduler() override;

  // ---- the store ----
  TSchedulerDBStorage* Storage() const noexcept { return FStorage; }
  // The control follows the store's changes (its OnChanged, which it
  // chains to the handler found there). The store outlives the control, or
  // is taken away first with SetStorage(nullptr).
  void SetStorage(TSchedulerDBStorage* Value);

  // ---- views ----
  TcxSchedulerDayView& ViewDay() const noexcept { return *FViewDay; }
  TcxSchedulerWeekView& ViewWeek() const noexcept { return *FViewWeek; }
  TcxSchedulerWeeksView& ViewWeeks() const noexcept { return *FViewWeeks; }
  TcxSchedulerTimeGridView& ViewTimeGrid() const noexcept { return *FViewTimeGrid; }
  TcxSchedulerYearView& ViewYear() const noexcept { return *FViewYear; }
  TcxSchedulerCustomView& CurrentView() const noexcept { return *FCurrentView; }
  // Whether the view may be shown: its CanShow, then the hook.
  bool CanShowView(const TcxSchedulerCustomView& View);
  std::function<void(TObject* Sender, TcxSchedulerCustomView* View, bool& Allow)> OnCanShowView;

  // ---- dates ----
  // Shows the date in the current view; with a mode, the day, work week,
  // week or month around it in the view that fits.
  void GoToDate(TDateTime Date);
  void GoToDate(TDateTime Date, TcxSchedulerViewMode Mode);
  // The days shown: kept in the order given (whole days).
  void SelectDays(const std::vector<TDateTime>& Days);
  const std::vector<TDateTime>& SelectedDays() const noexcept { return FSelectedDays; }
  TDateTime FirstVisibleDate();
  TDateTime LastVisibleDate();
  // 1 Sunday .. 7 Saturday.
  Integer StartOfWeek() const noexcept { return FStartOfWeek; }
  void SetStartOfWeek(Integer Value);
  // Bit 0 Sunday .. bit 6 Saturday.
  Byte WorkDays = 0x3E;
  TDateTime WorkStart = 8.0 / 24;
  TDateTime WorkFinish = 17.0 / 24;
  bool IsWorkTime(Integer Resource, TDateTime Time);
  std::function<void(TObject* Sender, Integer Resource, TDateTime Time, bool& IsWork)> OnIsWorkTime;

  // ---- options ----
  TcxSchedulerGroupingKind GroupingKind = gkDefault;
  Integer GroupSeparatorWidth = 5;
  TColor DayBorderColor = clNone;
  TColor EventBorderColor = clNone;
  // The control shows no hint windows and no menus of its own (neither on
  // the time ruler): the owner's pop-up menu is the one that shows.
  // Events without a resource show with every resource.
  bool ShowEventsWithoutResource = true;
  TcxSchedulerColors Colors;

  // ---- resources ----
  Integer ResourcesPerPage() const noexcept { return FResourcesPerPage; }
  void SetResourcesPerPage(Integer Value);
  // The first visible resource shown (an index among the visible ones).
  Integer FirstVisibleResource() const noexcept { return FFirstResource; }
  void SetFirstVisibleResource(Integer Value);
  // The store's indexes of the resources shown now, in order.
  std::vector<Integer> ShownResources();
  bool ResourceNavigatorVisible = true;
  TcxHeaderImagePosition ResourceHeaderImagePosition = ipLeft;
  bool ResourceHeaderRotateCaption = false;
  // A button's click; Handled keeps the control's own paging from running.
  std::function<void(TObject* Sender, Integer Button, bool& Handled)> OnResourceNavigatorButtonClick;
  void ClickResourceNavigatorButton(Integer Button);
  // The store's resources or their names, colours or visibility changed.
  void LayoutChanged();
  // The store's events changed.
  void FullRefresh();

  // ---- the date navigator and the control box ----
  TDateNavigator* DateNavigator() const noexcept { return FNavigators.empty() ? nullptr : FNavigators[0]; }
  const std::vector<TDateNavigator*>& DateNavigators() const noexcept { return FNavigators; }
  TPanel* ControlBox() const noexcept { return FControlBox; }
  bool DateNavigatorVisible() const noexcept { return FNavigatorVisible; }
  void SetDateNavigatorVisible(bool Value);
  // The view on the right, the navigator on the left.
  bool ViewPositionRight() const noexcept { return FViewPositionRight; }
  void SetViewPositionRight(bool Value);
  // Months shown: columns and rows, 1 to 5 each.
  void SetNavigatorMonths(Integer Columns, Integer Rows);
  Integer NavigatorColumns() const noexcept { return FNavColumns; }
  Integer NavigatorRows() const noexcept { return FNavRows; }
  void SetFirstWeekOfYear(Integer Value);
  void SetShowWeekNumbers(bool Value);
  TNotifyEvent OnNavigatorPeriodChanged;
  TNotifyEvent OnNavigatorSelectionChanged;
  // Every month's content area (below its header) before its weekday
  // captions and days are drawn over it; Sender is that month's navigator.
  std::function<void(TObject* Sender, TCanvas* Canvas, const TRect& R, bool& Done)> OnDateNavigatorCustomDrawContent;

  // ---- paint hooks ----
  TcxSchedulerCustomDrawEventEvent OnCustomDrawEvent;
  TcxSchedulerCustomDrawItemEvent OnCustomDrawGroupSeparator;
  TcxSchedulerCustomDrawItemEvent OnCustomDrawResourceHeader;
  TcxSchedulerCustomDrawItemEvent OnCustomDrawDayHeader;
  TcxSchedulerDrawEvent OnCustomDrawBackground;
  std::function<void(TObject* Sender, TSchedulerEvent* Event, WideString& Text)> OnGetEventDisplayText;
  // The images an event shows (EventImage... indexes); the hook may empty them.
  std::function<void(TObject* Sender, TSchedulerEvent* Event, std::vector<Integer>& Images)> OnInitEventImages;
  std::vector<Integer> EventImages(TSchedulerEvent& Event);

  // ---- hit tests and the current time ----
  TcxSchedulerHitTest HitTest(Integer X, Integer Y);
  // "Now" of the current-time marker; the system clock when unset.
  std::function<TDateTime()> Clock;

  // ---- cell selection ----
  TDateTime SelStart() const noexcept { return FSelStart; }
  TDateTime SelFinish() const noexcept { return FSelFinish; }
  Integer SelResource() const noexcept { return FSelResource; }
  void SetSelection(TDateTime Start, TDateTime Finish, Integer Resource);
  TNotifyEvent OnSelectionChanged;

  // ---- events shown and selected ----
  // The events shown, in the order drawn.
  std::vector<TSchedulerEvent*> VisibleEvents();
  std::vector<TSchedulerEvent*> SelectedEvents();
  bool IsEventSelected(const TSchedulerEvent& Event) const;
  void SelectEvent(const TSchedulerEvent& Event, bool AddToSelection = false);
  void UnselectEvents();
  // Shows the event's day (and resource page) and scrolls to its time.
  void MakeEventVisible(const TSchedulerEvent& Event);
  TNotifyEvent OnEventSelectionChanged;
  // The event's rectangle in the layout; empty when not shown.
  TRect EventRect(const TSchedulerEvent& Event);
  // The cell holding Time of the resource (-1 for none); empty when not shown.
  TRect CellRect(TDateTime Time, Integer Resource = -1);
  TRect ResourceHeaderRect(Integer Resource);
  TRect NavigatorButtonRect(Integer Button);
  // A part of the view's scroll bar (TcxSchedulerScrollPart); empty when the
  // view has no bar (the day view whose rows share its height).
  TRect ScrollBarRect(Integer Part);
  // What a click on the part does: a row or a page of rows in the day view;
  // a minor unit or a page of them in a time grid wider than the view,
  // going on into the next or previous day at either end; the next or
  // previous period of the others (their thumbs do nothing).
  void ScrollByPart(Integer Part);

  // ---- editing ----
  void SetEventEditorClass(TcxSchedulerEventEditorClass Value) { FEditorClass = std::move(Value); }
  // Opens the editor on the event (for an occurrence, after the question);
  // true when it saved. FlagMarkerId and StoreCalendarNotes are the silent
  // modes of the owner.
  bool EditEventUsingDialog(TSchedulerEvent& Event, Integer FlagMarkerId = -1, bool StoreCalendarNotes = false);
  // A new event over the selected cells and resource, through the editor.
  bool CreateEventUsingDialog(bool AllDay = false, bool Recurring = false);
  // Deletes the selected events through the delete path; the number gone.
  Integer DeleteSelectedEvents();
  // The delete path of one event: OnBeforeDeleting, then for a series the
  // question (unless WholeSeries); true when something was deleted.
  bool DeleteEvent(TSchedulerEvent& Event, bool WholeSeries = false);
  // Moves or resizes through the before- and after-hooks; true when done.
  bool MoveEvent(TSchedulerEvent& Event, TDateTime NewStart, Integer NewResource);
  bool ResizeEvent(TSchedulerEvent& Event, TDateTime NewStart, TDateTime NewFinish);
  // The question for a recurring event: true when confirmed. Tests replace
  // it; the default shows TfmRecurrenceSelectionForm.
  std::function<bool(const TSchedulerEvent& Event, bool Deleting, bool& Occurrence)> RecurrenceQuestion;
  bool OverlapAllowed = true;
  bool SharingBetweenResources = false;
  bool RecurrenceAllowed = true;
  bool DeletingAllowed = true;
  bool ReadOnly = false;
  TcxSchedulerAllowEvent OnBeforeEditing;
  TcxSchedulerEventNotify OnAfterEditing;
  TcxSchedulerAllowEvent OnBeforeDeleting;
  TcxSchedulerAllowEvent OnBeforeDragEvent;
  TcxSchedulerEventNotify OnAfterDragEvent;
  TcxSchedulerAllowEvent OnBeforeSizingEvent;
  TcxSchedulerEventNotify OnAfterSizingEvent;

  // ---- clipboard ----
  void CopyToClipboard();
  void CutToClipboard();
  // The copied events at the selected time (the first at the selection's
  // start, the others keeping their distance); the number pasted.
  Integer PasteFromClipboard();
  bool CanPaste() const;
  // The clipboard text of events, and the events it holds (README.md).
  static std::string EventsToJson(const std::vector<const TSchedulerEvent*>& Events);
  static bool EventsFromJson(const std::string& Text, std::vector<TSchedulerEvent>& Out);

  // ---- time zones ----
  // The zone the control shows times in; empty for the system's.
  AnsiString TimeZone;
  WideString CurrentTimeZoneLabel() const;
  // Minutes the shown zone is ahead of the system's at Time.
  TDateTime DisplayOffset(TDateTime Time) const;
  static TDateTime ConvertTime(TDateTime Time, const AnsiString& FromZone, const AnsiString& ToZone);
  // The zones known to the system, sorted by display name.
  static std::vector<TcxSchedulerTimeZone> TimeZones();

  // ---- printing ----
  // The control as shown (the view part), at its size.
  using TCustomControl::PaintTo;
  void PaintTo(TBitmap& Out);

protected:
  void Paint() override;
  void Resize() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void DblClick() override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void WndProc(TMessage& Message) override;

private:
  friend class TcxSchedulerCustomView;
  friend class TcxSchedulerDayView;
  friend class TcxSchedulerTimeGridView;
  struct TLayout;
  void Activate(TcxSchedulerCustomView& View);
  void Changed();
  TLayout& Layout();
  TRect ViewBounds() const;
  void PlaceChildren();
  void NavigatorChanged(TDateNavigator* Sender);
  void SyncNavigators();
  void DrawOn(TCanvas* Canvas);
  TSchedulerEvent* FindShown(const TcxSchedulerEventKey& Key);
  // Stores the edited copy of a shown event (of its series' pattern for
  // Series); the stored event, or nullptr when it is gone.
  TSchedulerEvent* ApplyEdited(const TSchedulerEvent& Original, const TSchedulerEvent& Copy, bool Series);
  bool ApplyMoved(const TSchedulerEvent& Original, TSchedulerEvent& Copy, const TcxSchedulerEventNotify& After);
  Integer ResourceIndexOf(const WideString& ResourceID) const;
  // The store's visible resources, in order.
  std::vector<Integer> ShownResourcesAll() const;

  TSchedulerDBStorage* FStorage = nullptr;
  std::function<void(TSchedulerDBStorage&)> FChainedChanged;
  std::unique_ptr<TcxSchedulerDayView> FViewDay;
  std::unique_ptr<TcxSchedulerWeekView> FViewWeek;
  std::unique_ptr<TcxSchedulerWeeksView> FViewWeeks;
  std::unique_ptr<TcxSchedulerTimeGridView> FViewTimeGrid;
  std::unique_ptr<TcxSchedulerYearView> FViewYear;
  TcxSchedulerCustomView* FCurrentView = nullptr;
  std::vector<TDateTime> FSelectedDays;
  Integer FStartOfWeek = 2;
  Integer FResourcesPerPage = 3;
  Integer FFirstResource = 0;
  std::vector<TDateNavigator*> FNavigators;
  TPanel* FControlBox = nullptr;
  bool FNavigatorVisible = false;
  bool FViewPositionRight = true;
  Integer FNavColumns = 1;
  Integer FNavRows = 1;
  bool FSyncing = false;
  TDateTime FSelStart = 0;
  TDateTime FSelFinish = 0;
  Integer FSelResource = -1;
  std::vector<TcxSchedulerEventKey> FSelectedEvents;
  TcxSchedulerEventEditorClass FEditorClass;
  std::unique_ptr<TLayout> FLayout;
  bool FLayoutValid = false;
  // Mouse work in progress: selecting cells, moving or resizing an event.
  enum TDragKind { dkNone, dkSelect, dkEventPending, dkMove, dkSizeEnd, dkSizeStart, dkThumb };
  TDragKind FDrag = dkNone;
  TPoint FDragFrom;
  TcxSchedulerHitTest FDragHit;
  TcxSchedulerEventKey FDragEvent;
  TDateTime FDragAnchor = 0;
  // The first row when the day view's thumb was taken.
  Integer FThumbRow = 0;
};
