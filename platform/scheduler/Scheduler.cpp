/*
 * Runs a calendar control that keeps the selected days, the current view, a time selection and a
 * set of selected events, and turns mouse, keyboard, clipboard and dialog input into changes of an
 * attached event store. A change that affects geometry marks the layout stale and asks for a
 * repaint; the next call of Layout() rebuilds it, and hit tests, rectangles and event lookups all
 * read from that result. A rebuild frees computed occurrences, so editing works on copies of
 * events, and selection and dragging remember keys instead of pointers. Edits from the dialog,
 * from moving and from resizing meet in ApplyEdited, which picks the stored event, the series or
 * one changed occurrence. The date navigators follow the selected days and also set them, with
 * FSyncing keeping the two directions from calling each other in a loop.
 */
#include "platform/scheduler/Scheduler.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/DateNavigator.h"
#include "platform/scheduler/SchedulerRecurrenceSelectionDialog.h"
#include "platform/scheduler/SchedulerViewInfo.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"

namespace {

// ViewBounds and PlaceChildren both count with these sizes, so the strip cut from the view matches
// the navigators placed in it: two columns take 440 pixels.
constexpr Integer NavigatorMonthWidth = 220;
constexpr Integer NavigatorMonthHeight = 160;
// Pixels the mouse moves before a press on an event becomes a drag.
constexpr Integer EventDragThreshold = 4;

// The static keeps the id from the first call, so copying, pasting and the paste check all ask for
// one and the same format.
Word EventsClipboardFormat() {
  static const Word format = RegisterClipboardFormat("scheduler-events");
  return format;
}

// True for the pattern of a series as well as for its occurrences. Callers that must tell them
// apart test etPattern besides.
bool Recurring(const TSchedulerEvent& E) { return E.EventType != etNone; }

}  // namespace

// The button number indexes the table directly, so the order of the texts has to follow the button
// constants. A number outside the range gives an empty string.
WideString cxResourceNavigatorHint(Integer Button) {
  static const char16_t* const hints[] = {u"First Resource", u"Previous Page", u"Previous Resource",
                                          u"Next Resource",  u"Next Page",     u"Last Resource",
                                          u"Show Fewer Resources", u"Show More Resources"};
  return Button >= 0 && Button < ResourceNavigatorButtonCount ? WideString(hints[Button]) : WideString();
}

// Builds an identity that outlives a layout rebuild. A computed occurrence is named by the id of
// its pattern and its index in the series; anything else by its own id and -1. Other methods read
// an index below zero as "can be looked up in the store by id".
TcxSchedulerEventKey TcxSchedulerEventKey::Of(const TSchedulerEvent& Event) {
  if (Event.Pattern() != nullptr) return {Event.Pattern()->StoreId(), Event.OccurrenceIndex};
  return {Event.StoreId(), -1};
}

// ---- views -------------------------------------------------------------------

bool TcxSchedulerCustomView::Active() const { return &FOwner.CurrentView() == this; }

// Passing false does nothing: a view is left by activating another one. The owner may also refuse
// the switch, so Active() can still be false afterwards.
void TcxSchedulerCustomView::SetActive(bool Value) {
  if (Value) FOwner.Activate(*this);
}

void TcxSchedulerDayView::SetTimeScale(Integer Value) {
  // Each value divides an hour into whole rows. Anything else falls back to 30 instead of the
  // nearest entry, so 12 gives 30 and not 10 or 15.
  static const Integer allowed[] = {60, 30, 20, 15, 10, 6, 5};
  FTimeScale = std::find(std::begin(allowed), std::end(allowed), Value) != std::end(allowed) ? Value : 30;
  FOwner.Changed();
}

void TcxSchedulerTimeGridView::SetMajorUnit(Integer Value) {
  FMajorUnit = std::clamp<Integer>(Value, 0, 5);
  FOwner.Changed();
}

void TcxSchedulerTimeGridView::SetMinorUnitWidth(Integer Value) {
  FMinorUnitWidth = std::clamp<Integer>(Value, 15, 500);
  FOwner.Changed();
}

// ---- the control ---------------------------------------------------------------

TcxScheduler::TcxScheduler(TComponent* AOwner)
    : TCustomControl(AOwner),
      FViewDay(std::make_unique<TcxSchedulerDayView>(*this)),
      FViewWeek(std::make_unique<TcxSchedulerWeekView>(*this)),
      FViewWeeks(std::make_unique<TcxSchedulerWeeksView>(*this)),
      FViewTimeGrid(std::make_unique<TcxSchedulerTimeGridView>(*this)),
      FViewYear(std::make_unique<TcxSchedulerYearView>(*this)),
      FLayout(std::make_unique<TLayout>()) {
  // A bare pointer to one of the views owned above. It is set here and replaced in Activate by the
  // address of another view, so it needs no null test.
  FCurrentView = FViewDay.get();
  SetTabStop(true);
  SetWidth(640);
  SetHeight(480);
  // The list must hold at least one day from here on: GoToDate, the navigators and the key
  // handling take its front without a test. SelectDays keeps the rule by ignoring an empty list.
  FSelectedDays.push_back(std::floor(::Date()));
  FControlBox = new TPanel(this);
  FControlBox->SetName("cxSchedulerControlBox");
  FControlBox->SetParent(this);
  FControlBox->SetVisible(false);
  // Comes after the day list and the control box exist, as it copies the days into the new
  // navigators and then places them and the box.
  SetNavigatorMonths(1, 1);
  // The default question about a recurring event. A false result means the user backed out;
  // otherwise Occurrence tells one occurrence from the whole series. Editing and deleting call it
  // without a null test, so a replacement has to be a callable function.
  RecurrenceQuestion = [](const TSchedulerEvent& Event, bool Deleting, bool& Occurrence) {
    return cxShowRecurrenceSelectionDialog(Event, Deleting ? rsmDeleting : rsmOpen, Occurrence);
  };
}

TcxScheduler::~TcxScheduler() {
  // The store goes on without the control: its handler as it was before.
  if (FStorage != nullptr) FStorage->OnChanged = FChainedChanged;
}

// The old store gets its handler back before the new one is read. This order also covers setting
// the same store twice: without it the control would save its own handler as the chained one, and
// that handler would then call itself without end.
void TcxScheduler::SetStorage(TSchedulerDBStorage* Value) {
  if (FStorage != nullptr) FStorage->OnChanged = FChainedChanged;
  FChainedChanged = nullptr;
  FStorage = Value;
  if (FStorage != nullptr) {
    FChainedChanged = FStorage->OnChanged;
    // The handler found in the store runs first and the control refreshes after it, so both hear
    // of each change.
    FStorage->OnChanged = [this](TSchedulerDBStorage& Sender) {
      if (FChainedChanged) FChainedChanged(Sender);
      FullRefresh();
    };
  }
  // The keys hold ids of the previous store, which could match unrelated events in the new one.
  FSelectedEvents.clear();
  LayoutChanged();
}

// Several changes in a row cost one rebuild, since the work waits until somebody asks for the
// layout. Call this after changing anything that Build reads; Invalidate alone repaints the old
// geometry.
void TcxScheduler::Changed() {
  FLayoutValid = false;
  Invalidate();
}

// Brings the first resource back into range, so callers may set it carelessly beforehand. With 5
// visible resources and 2 per page it is held within 0 to 3; with fewer resources than a page it
// becomes 0.
void TcxScheduler::LayoutChanged() {
  const Integer visible = static_cast<Integer>(ShownResourcesAll().size());
  FFirstResource = std::clamp<Integer>(FFirstResource, 0, std::max<Integer>(0, visible - FResourcesPerPage));
  Changed();
}

void TcxScheduler::FullRefresh() { Changed(); }

// The layout object itself stays the same, but its contents are replaced after a Changed. Event
// pointers and rectangles taken from it should therefore not be kept across a call that may change
// or repaint the control.
TcxScheduler::TLayout& TcxScheduler::Layout() {
  if (!FLayoutValid) {
    FLayout->Build(*this, ViewBounds());
    FLayoutValid = true;
  }
  return *FLayout;
}

// The handler has the last word and can also allow a view whose CanShow is false. The cast is
// there because the handler takes a view it may alter.
bool TcxScheduler::CanShowView(const TcxSchedulerCustomView& View) {
  bool allow = View.CanShow;
  if (OnCanShowView) OnCanShowView(this, const_cast<TcxSchedulerCustomView*>(&View), allow);
  return allow;
}

// A refused view leaves the current one in place without an error. GoToDate with a mode still
// selects its days in that case.
void TcxScheduler::Activate(TcxSchedulerCustomView& View) {
  if (FCurrentView == &View || !CanShowView(View)) return;
  FCurrentView = &View;
  Changed();
}

// ---- dates -----------------------------------------------------------------

void TcxScheduler::SelectDays(const std::vector<TDateTime>& Days) {
  // Times of day are cut off and repeated days dropped, while the caller's order is kept. That
  // order matters to code that takes the front as the main day, such as key handling and pasting.
  std::vector<TDateTime> days;
  for (TDateTime d : Days) {
    const TDateTime day = std::floor(d);
    if (std::find(days.begin(), days.end(), day) == days.end()) days.push_back(day);
  }
  if (days.empty()) return;
  FSelectedDays = days;
  SyncNavigators();
  Changed();
}

// Moves the whole selection so that its earliest day lands on the given date, keeping length and
// gaps. Days 10, 11 and 14 sent to 20 become 20, 21 and 24.
void TcxScheduler::GoToDate(TDateTime Date) {
  const TDateTime day = std::floor(Date);
  std::vector<TDateTime> days = FSelectedDays;
  std::sort(days.begin(), days.end());
  const TDateTime shift = day - days.front();
  for (TDateTime& d : days) d += shift;
  SelectDays(days);
}

void TcxScheduler::GoToDate(TDateTime Date, TcxSchedulerViewMode Mode) {
  const TDateTime day = std::floor(Date);
  // Steps back to the first day of the week. DayOfWeek counts Sunday as 1, so with weeks starting
  // on Monday (2) a Sunday gives (1 - 2 + 7) % 7 = 6 days back, and a Monday gives 0. Adding 7
  // keeps the remainder from going negative.
  const TDateTime week = day - (static_cast<Integer>(DayOfWeek(day)) - FStartOfWeek + 7) % 7;
  std::vector<TDateTime> days;
  switch (Mode) {
    case vmDay: days.push_back(day); break;
    case vmWorkWeek:
      // Bit 0 of WorkDays stands for DayOfWeek 1, bit 6 for 7. The loop follows the week's own
      // start, so the days come out in display order.
      for (Integer i = 0; i < 7; ++i)
        if (WorkDays >> (DayOfWeek(week + i) - 1) & 1) days.push_back(week + i);
      // With no working day marked, the day itself is used, as SelectDays would ignore an empty
      // list.
      if (days.empty()) days.push_back(day);
      break;
    case vmWeek:
      for (Integer i = 0; i < 7; ++i) days.push_back(week + i);
      break;
    case vmMonth: {
      Word y = 0, m = 0, d = 0;
      DecodeDate(day, y, m, d);
      const TDateTime first = EncodeDate(y, m, 1);
      // December has to roll over into January of the next year, as month 13 cannot be encoded.
      const TDateTime next = m == 12 ? EncodeDate(static_cast<Word>(y + 1), 1, 1) : EncodeDate(y, static_cast<Word>(m + 1), 1);
      for (TDateTime x = first; x < next; x += 1) days.push_back(x);
      break;
    }
  }
  // A week asked for while the day view is active stays there and shows as seven days side by
  // side. Single days and work weeks go to the day view in any case.
  if (Mode == vmMonth) Activate(*FViewWeeks);
  else if (Mode == vmWeek && !FViewDay->Active()) Activate(*FViewWeek);
  else Activate(*FViewDay);
  SelectDays(days);
}

TDateTime TcxScheduler::FirstVisibleDate() { return Layout().First; }

TDateTime TcxScheduler::LastVisibleDate() { return Layout().Last; }

void TcxScheduler::SetStartOfWeek(Integer Value) {
  // A value outside 1 to 7 falls back to 2, which is Monday in the DayOfWeek count.
  FStartOfWeek = Value >= 1 && Value <= 7 ? Value : 2;
  for (TDateNavigator* n : FNavigators) n->SetStartOfWeek(FStartOfWeek);
  Changed();
}

// A valid resource index replaces the control's days and hours with the resource's own; -1 or an
// index past the end uses those of the control. The handler sees the computed answer and may
// overturn it.
bool TcxScheduler::IsWorkTime(Integer Resource, TDateTime Time) {
  const TDateTime t = Time - std::floor(Time);
  Byte days = WorkDays;
  TDateTime start = WorkStart, finish = WorkFinish;
  if (Resource >= 0 && FStorage != nullptr && Resource < FStorage->ResourceCount()) {
    const TSchedulerResource& r = FStorage->Resources(Resource);
    days = r.WorkDays;
    start = r.WorkStart;
    finish = r.WorkFinish;
  }
  // The start belongs to the working time and the finish does not: with hours from 9:00 to 17:00,
  // 9:00 counts and 17:00 does not. The 1e-9 of a day, under a tenth of a millisecond, absorbs
  // rounding in times that were added up from fractions.
  bool work = (days >> (DayOfWeek(Time) - 1) & 1) != 0 && t >= start - 1e-9 && t < finish - 1e-9;
  if (OnIsWorkTime) OnIsWorkTime(this, Resource, Time, work);
  return work;
}

// ---- resources --------------------------------------------------------------

std::vector<Integer> TcxScheduler::ShownResourcesAll() const {
  // Holds indices into the store, not positions on the screen, so gaps appear where a resource is
  // hidden.
  std::vector<Integer> out;
  if (FStorage == nullptr) return out;
  for (Integer i = 0; i < FStorage->ResourceCount(); ++i)
    if (FStorage->Resources(i).Visible) out.push_back(i);
  return out;
}

std::vector<Integer> TcxScheduler::ShownResources() {
  std::vector<Integer> all = ShownResourcesAll();
  // The page is cut again here so that the iterators stay within the list even if resources have
  // gone since the last clamp. With 5 resources, first at 4 and 3 per page, the end is min(5, 7) =
  // 5 and one resource comes back. Without a store both ends are 0.
  const Integer first = std::clamp<Integer>(FFirstResource, 0, static_cast<Integer>(all.size()));
  const Integer last = std::min<Integer>(static_cast<Integer>(all.size()), first + std::max<Integer>(1, FResourcesPerPage));
  return {all.begin() + first, all.begin() + last};
}

void TcxScheduler::SetResourcesPerPage(Integer Value) {
  // Less than one resource on a page would leave the page buttons with no step to take.
  FResourcesPerPage = std::max<Integer>(1, Value);
  LayoutChanged();
}

void TcxScheduler::SetFirstVisibleResource(Integer Value) {
  // Stored as given; LayoutChanged pulls it into range.
  FFirstResource = Value;
  LayoutChanged();
}

// The handler can take over a click completely by setting handled. Otherwise the cases below may
// step outside the range, since LayoutChanged clamps the result.
void TcxScheduler::ClickResourceNavigatorButton(Integer Button) {
  bool handled = false;
  if (OnResourceNavigatorButtonClick) OnResourceNavigatorButtonClick(this, Button, handled);
  if (handled) return;
  const Integer count = static_cast<Integer>(ShownResourcesAll().size());
  switch (Button) {
    case nbFirst: FFirstResource = 0; break;
    case nbPrevPage: FFirstResource -= FResourcesPerPage; break;
    case nbPrev: --FFirstResource; break;
    case nbNext: ++FFirstResource; break;
    case nbNextPage: FFirstResource += FResourcesPerPage; break;
    // Deliberately past the end: with 5 resources and 2 per page, 5 is clamped to 3, which shows
    // the last two.
    case nbLast: FFirstResource = count; break;
    case nbShowFewer: FResourcesPerPage = std::max<Integer>(1, FResourcesPerPage - 1); break;
    case nbShowMore: FResourcesPerPage = std::min<Integer>(std::max<Integer>(1, count), FResourcesPerPage + 1); break;
    default: return;
  }
  LayoutChanged();
}

// Gives the store index of the first match, or -1 for an empty id, an unknown one or no store.
// Hidden resources are found too.
Integer TcxScheduler::ResourceIndexOf(const WideString& ResourceID) const {
  if (FStorage == nullptr || ResourceID.empty()) return -1;
  for (Integer i = 0; i < FStorage->ResourceCount(); ++i)
    if (FStorage->Resources(i).ResourceID == ResourceID) return i;
  return -1;
}

// ---- the date navigators and the control box -----------------------------------

void TcxScheduler::SetNavigatorMonths(Integer Columns, Integer Rows) {
  // At least one navigator exists after this, which the code reading FNavigators[0] and the
  // settings kept in the navigators depend on.
  FNavColumns = std::clamp<Integer>(Columns, 1, 5);
  FNavRows = std::clamp<Integer>(Rows, 1, 5);
  const size_t wanted = static_cast<size_t>(FNavColumns * FNavRows);
  // Navigators are removed from and added at the end, so the first one, whose settings are copied
  // to new ones, survives each change of size.
  while (FNavigators.size() > wanted) {
    delete FNavigators.back();
    FNavigators.pop_back();
  }
  while (FNavigators.size() < wanted) {
    auto* n = new TDateNavigator(this);
    n->SetName(AnsiString("cxSchedulerDateNavigator") + std::to_string(FNavigators.size() + 1));
    n->SetParent(this);
    n->SetVisible(FNavigatorVisible);
    n->SetStartOfWeek(FStartOfWeek);
    // The control keeps no copy of these two settings, so a new navigator takes them from the
    // first. The start of the week comes from the control's own field.
    if (!FNavigators.empty()) {
      n->SetFirstWeekOfYear(FNavigators[0]->FirstWeekOfYear());
      n->SetShowWeekNumbers(FNavigators[0]->ShowWeekNumbers());
    }
    n->SingleSelection = false;
    n->OnSelectionChanged = [this, n](TObject*) { NavigatorChanged(n); };
    // The event is tested when it is drawn, not when the navigator is made, so a handler assigned
    // later still takes effect.
    n->OnCustomDrawContent = [this](TObject* Sender, TCanvas* C, const TRect& R, bool& Done) {
      if (OnDateNavigatorCustomDrawContent) OnDateNavigatorCustomDrawContent(Sender, C, R, Done);
    };
    FNavigators.push_back(n);
  }
  // New navigators know no dates yet. They get their months and range first and their places
  // after.
  SyncNavigators();
  PlaceChildren();
}

void TcxScheduler::SetFirstWeekOfYear(Integer Value) {
  for (TDateNavigator* n : FNavigators) n->SetFirstWeekOfYear(Value);
}

void TcxScheduler::SetShowWeekNumbers(bool Value) {
  for (TDateNavigator* n : FNavigators) n->SetShowWeekNumbers(Value);
}

void TcxScheduler::SetDateNavigatorVisible(bool Value) {
  FNavigatorVisible = Value;
  for (TDateNavigator* n : FNavigators) n->SetVisible(Value);
  FControlBox->SetVisible(Value);
  PlaceChildren();
}

void TcxScheduler::SetViewPositionRight(bool Value) {
  FViewPositionRight = Value;
  PlaceChildren();
}

// The part left for the view once the navigators' strip is taken off. At a width of 640 with one
// column, the view runs from 0 to 420, or from 220 to 640 when it stands on the right. A control
// narrower than the strip gives an empty rectangle, not a reversed one.
TRect TcxScheduler::ViewBounds() const {
  TRect r{0, 0, Width(), Height()};
  if (!FNavigatorVisible) return r;
  const Integer w = FNavColumns * NavigatorMonthWidth;
  if (FViewPositionRight) r.Left = std::min(r.Right, w);
  else r.Right = std::max(r.Left, r.Right - w);
  return r;
}

void TcxScheduler::PlaceChildren() {
  // Sizing in the constructor comes before the children exist.
  if (FControlBox == nullptr) return;
  const Integer w = FNavColumns * NavigatorMonthWidth;
  const Integer left = FViewPositionRight ? 0 : std::max<Integer>(0, Width() - w);
  for (size_t i = 0; i < FNavigators.size(); ++i) {
    // Fills the grid row by row: with two columns, the navigator at index 3 goes to column 1, row
    // 1.
    const Integer c = static_cast<Integer>(i) % FNavColumns, r = static_cast<Integer>(i) / FNavColumns;
    FNavigators[i]->SetBounds(left + c * NavigatorMonthWidth, r * NavigatorMonthHeight, NavigatorMonthWidth,
                              NavigatorMonthHeight);
  }
  // The control box takes the height left beneath the navigators, and none when they already fill
  // the control.
  const Integer boxTop = FNavRows * NavigatorMonthHeight;
  FControlBox->SetBounds(left, boxTop, w, std::max<Integer>(0, Height() - boxTop));
  Changed();
}

void TcxScheduler::Resize() {
  TCustomControl::Resize();
  PlaceChildren();
}

// Shows the selected days in the navigators as one unbroken range from the earliest to the latest,
// even if the selection has gaps. The flag stops the navigators' own change events from coming
// back through NavigatorChanged and selecting days again.
void TcxScheduler::SyncNavigators() {
  if (FNavigators.empty() || FSyncing) return;
  FSyncing = true;
  std::vector<TDateTime> days = FSelectedDays;
  std::sort(days.begin(), days.end());
  const TDateTime oldFirst = FNavigators[0]->FirstDate();
  for (size_t i = 0; i < FNavigators.size(); ++i) {
    TDateNavigator* n = FNavigators[i];
    n->SelectRange(days.front(), days.back());
    Word y = 0, m = 0, d = 0;
    DecodeDate(days.front(), y, m, d);
    // Counts months from year 0, so that adding the position carries over the year's end. For
    // December 2023 the second navigator gets 2023 * 12 + 11 + 1 = 24288, which is year 2024,
    // remainder 0: January.
    const Integer month = y * 12 + m - 1 + static_cast<Integer>(i);
    n->SetFirstDate(EncodeDate(static_cast<Word>(month / 12), static_cast<Word>(month % 12 + 1), 1));
  }
  FSyncing = false;
  // Reported after the flag is cleared, so a handler that selects other days gets them carried
  // into the navigators. A change of days within the same first month is not reported.
  if (FNavigators[0]->FirstDate() != oldFirst && OnNavigatorPeriodChanged) OnNavigatorPeriodChanged(this);
}

// Handles a choice made in a navigator; changes made by SyncNavigators are turned away at the
// flag. The finish is part of the range, so one chosen day gives a list of one.
void TcxScheduler::NavigatorChanged(TDateNavigator* Sender) {
  if (FSyncing) return;
  std::vector<TDateTime> days;
  for (TDateTime d = Sender->SelStart(); d <= Sender->SelFinish(); d += 1) days.push_back(d);
  // A single day keeps the view's period: the week or month around it.
  if (days.size() == 1 && (FViewWeek->Active() || FViewWeeks->Active())) {
    GoToDate(days.front(), FViewWeeks->Active() ? vmMonth : vmWeek);
  } else {
    SelectDays(days);
  }
  if (OnNavigatorSelectionChanged) OnNavigatorSelectionChanged(this);
}

// ---- painting and hit tests ------------------------------------------------------

void TcxScheduler::Paint() { DrawOn(Canvas()); }

// DrawOn works in the control's coordinates, so the whole control is drawn to a bitmap of full
// size first and the view's part is cut out of it. The result leaves out the navigators' strip.
void TcxScheduler::PaintTo(TBitmap& Out) {
  const TRect r = ViewBounds();
  Out.SetSize(r.Width(), r.Height());
  TBitmap full;
  full.SetSize(Width(), Height());
  DrawOn(full.Canvas());
  Out.Canvas()->CopyRect({0, 0, r.Width(), r.Height()}, full.Canvas(), r);
}

std::vector<Integer> TcxScheduler::EventImages(TSchedulerEvent& Event) {
  // 2 marks a single event with a reminder, 3 one of a series.
  std::vector<Integer> images;
  if (Recurring(Event)) images.push_back(3);
  else if (Event.ReminderOn) images.push_back(2);
  if (OnInitEventImages) OnInitEventImages(this, &Event, images);
  return images;
}

// Tests the areas in order of precedence: scroll bar, navigator buttons, events, cells, then
// headers, rulers and separators. The first match decides, except that a cell under an event still
// adds its time.
TcxSchedulerHitTest TcxScheduler::HitTest(Integer X, Integer Y) {
  TLayout& L = Layout();
  TcxSchedulerHitTest hit;
  auto inside = [&](const TRect& R) { return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom; };
  for (size_t i = 0; i < L.ScrollParts.size(); ++i)
    if (inside(L.ScrollParts[i])) {
      hit.Kind = shkScrollBar;
      hit.Button = static_cast<Integer>(i);
      return hit;
    }
  for (size_t i = 0; i < L.Buttons.size(); ++i)
    if (inside(L.Buttons[i])) {
      hit.Kind = shkNavigatorButton;
      hit.Button = static_cast<Integer>(i);
      return hit;
    }
  // A cell does not end the search, as an event may lie over it. Its times stay in the result even
  // then, which lets a drag that ends on top of another event know the moment it was dropped at.
  for (const TLayout::TCell& c : L.Cells)
    if (inside(c.R)) {
      hit.Kind = c.Kind;
      hit.Resource = c.Resource;
      hit.Time = c.Start;
      hit.Finish = c.Finish;
      hit.HasTime = true;
      break;
    }
  // Runs backwards so that of two overlapping events the later one in the layout is taken.
  for (auto it = L.Events.rbegin(); it != L.Events.rend(); ++it)
    if (inside(it->R)) {
      hit.Kind = shkEvent;
      hit.Event = it->Event;
      hit.Resource = it->Resource;
      // The edges serve as grips for resizing. An event from 100 to 120 is held by its start at
      // 100 to 102 and by its end at 116 to 119. On a very low event the end wins. Events laid out
      // horizontally have a grip at the end alone.
      if (it->Vertical) {
        hit.EventEnd = Y >= it->R.Bottom - 4;
        hit.EventStart = !hit.EventEnd && Y < it->R.Top + 3;
      } else {
        hit.EventEnd = X >= it->R.Right - 4;
      }
      return hit;
    }
  if (hit.Kind != shkNone) return hit;
  for (const TLayout::THeader& h : L.Headers)
    if (inside(h.R)) {
      hit.Kind = h.Kind;
      hit.Resource = h.Resource;
      hit.Time = h.Date;
      // A day header without a real date must not pass for a moment in time.
      hit.HasTime = h.Kind == shkDayHeader && h.Date > 0;
      return hit;
    }
  for (const TLayout::TRuler& r : L.Rulers)
    if (inside(r.R)) {
      hit.Kind = shkTimeRuler;
      hit.Time = r.Time;
      return hit;
    }
  for (const TRect& s : L.Separators)
    if (inside(s)) {
      hit.Kind = shkGroupSeparator;
      return hit;
    }
  return hit;
}

// Compares keys, so an event object from before a rebuild still finds its place. An event drawn in
// several pieces gives the first one, and one that is not shown gives an empty rectangle.
TRect TcxScheduler::EventRect(const TSchedulerEvent& Event) {
  const TcxSchedulerEventKey key = TcxSchedulerEventKey::Of(Event);
  for (const TLayout::TEventView& e : Layout().Events)
    if (TcxSchedulerEventKey::Of(*e.Event) == key) return e.R;
  return {0, 0, 0, 0};
}

// An empty rectangle means that no such cell is in sight, which KeyDown uses to tell whether it
// must scroll. The finish belongs to the next cell, with the same small tolerance as in
// IsWorkTime.
TRect TcxScheduler::CellRect(TDateTime Time, Integer Resource) {
  for (const TLayout::TCell& c : Layout().Cells)
    if (c.Kind == shkTimeCell && c.Resource == Resource && Time >= c.Start - 1e-9 && Time < c.Finish - 1e-9) return c.R;
  return {0, 0, 0, 0};
}

TRect TcxScheduler::ResourceHeaderRect(Integer Resource) {
  for (const TLayout::THeader& h : Layout().Headers)
    if (h.Kind == shkResourceHeader && h.Resource == Resource) return h.R;
  return {0, 0, 0, 0};
}

// A number without a button in the current layout gives an empty rectangle.
TRect TcxScheduler::NavigatorButtonRect(Integer Button) {
  const std::vector<TRect>& b = Layout().Buttons;
  return Button >= 0 && Button < static_cast<Integer>(b.size()) ? b[static_cast<size_t>(Button)] : TRect{0, 0, 0, 0};
}

TRect TcxScheduler::ScrollBarRect(Integer Part) {
  const std::vector<TRect>& p = Layout().ScrollParts;
  return Part >= 0 && Part < static_cast<Integer>(p.size()) ? p[static_cast<size_t>(Part)] : TRect{0, 0, 0, 0};
}

void TcxScheduler::ScrollByPart(Integer Part) {
  // The thumb has no step of its own; MouseMove drags it. MouseDown can therefore pass each part
  // on without sorting it out first.
  if (Part == spThumb || Part < 0 || Part >= ScrollPartCount) return;
  const bool back = Part == spLineBack || Part == spPageBack;
  const bool page = Part == spPageBack || Part == spPageForward;
  if (FViewDay->Active()) {
    const TLayout& L = Layout();
    const Integer rows = page ? std::max<Integer>(1, L.ScrollPage) : 1;
    FViewDay->TopRow = std::clamp<Integer>(FViewDay->TopRow + (back ? -rows : rows), 0,
                                           std::max<Integer>(0, L.ScrollRange - L.ScrollPage));
    Changed();
    return;
  }
  // Sorted because the selection may be in any order, while the steps below count from its
  // earliest day.
  std::vector<TDateTime> days = FSelectedDays;
  std::sort(days.begin(), days.end());
  if (FViewTimeGrid->Active()) {
    const TLayout& L = Layout();
    if (L.ScrollRange > L.ScrollPage) {
      // Through the units; past either end the days move on by one, the
      // same moment keeping its place, so the bar runs on through time.
      const Integer delta = (page ? std::max<Integer>(1, L.ScrollPage) : 1) * (back ? -1 : 1);
      // Units in one day. Take 72 units over 3 days with 10 on a page: stepping on from unit 62
      // gives 63, past the last position of 62. The days move on by one and 24 units come off, so
      // unit 39 of the new days is the same moment as 63 was.
      const Integer perDay = std::max<Integer>(1, L.ScrollRange / std::max<Integer>(1, static_cast<Integer>(L.Days)));
      Integer first = FViewTimeGrid->FirstUnit + delta;
      if (first < 0 || first > L.ScrollRange - L.ScrollPage) {
        // A position out of range is either negative or past a limit above zero, so the sign alone
        // tells the direction.
        const bool forward = first > 0;
        first += forward ? -perDay : perDay;
        GoToDate(days.front() + (forward ? 1 : -1));
      }
      FViewTimeGrid->FirstUnit = std::max<Integer>(0, first);
      Changed();
      return;
    }
  }
  if (FViewYear->Active()) {
    // A year either way; the 29th of February becomes the 28th.
    Word y = 0, m = 0, d = 0;
    DecodeDate(days.front(), y, m, d);
    const Word year = static_cast<Word>(back ? y - 1 : y + 1);
    if (m == 2 && d == 29 && !IsLeapYear(year)) d = 28;
    GoToDate(EncodeDate(year, m, d));
    return;
  }
  // The time grid by a day or its days; the weeks by a week or the weeks shown.
  Integer step = 7;
  if (FViewTimeGrid->Active())
    step = page ? static_cast<Integer>(std::floor(days.back()) - std::floor(days.front())) + 1 : 1;
  else if (FViewWeeks->Active() && page)
    step = std::max<Integer>(7, static_cast<Integer>(std::lround(Layout().Last - Layout().First)) + 1);
  GoToDate(days.front() + (back ? -step : step));
}

// ---- selection ----------------------------------------------------------------

void TcxScheduler::SetSelection(TDateTime Start, TDateTime Finish, Integer Resource) {
  if (Finish < Start) std::swap(Start, Finish);
  if (Start == FSelStart && Finish == FSelFinish && Resource == FSelResource) return;
  FSelStart = Start;
  FSelFinish = Finish;
  FSelResource = Resource;
  Invalidate();
  if (OnSelectionChanged) OnSelectionChanged(this);
}

// An event can have several pieces in the layout and is listed once, at the place of its first
// piece. The pointers hold until the layout is rebuilt.
std::vector<TSchedulerEvent*> TcxScheduler::VisibleEvents() {
  std::vector<TSchedulerEvent*> out;
  for (const TLayout::TEventView& e : Layout().Events)
    if (std::find(out.begin(), out.end(), e.Event) == out.end()) out.push_back(e.Event);
  return out;
}

// Turns a remembered key back into a live event, or null when the current layout does not show it.
TSchedulerEvent* TcxScheduler::FindShown(const TcxSchedulerEventKey& Key) {
  for (const TLayout::TEventView& e : Layout().Events)
    if (TcxSchedulerEventKey::Of(*e.Event) == Key) return e.Event;
  return nullptr;
}

// Looks among the shown events first and then in the store. A computed occurrence outside the
// visible days has no object to return and is left out, though its key stays selected.
std::vector<TSchedulerEvent*> TcxScheduler::SelectedEvents() {
  std::vector<TSchedulerEvent*> out;
  for (const TcxSchedulerEventKey& k : FSelectedEvents) {
    TSchedulerEvent* e = FindShown(k);
    if (e == nullptr && k.Index < 0 && FStorage != nullptr) e = FStorage->FindEvent(k.StoreId);
    if (e != nullptr) out.push_back(e);
  }
  return out;
}

bool TcxScheduler::IsEventSelected(const TSchedulerEvent& Event) const {
  return std::find(FSelectedEvents.begin(), FSelectedEvents.end(), TcxSchedulerEventKey::Of(Event)) !=
         FSelectedEvents.end();
}

// Adding an event that is already selected changes nothing; it does not toggle. Comparing the
// whole list first keeps the event from firing when the result is the same.
void TcxScheduler::SelectEvent(const TSchedulerEvent& Event, bool AddToSelection) {
  const TcxSchedulerEventKey key = TcxSchedulerEventKey::Of(Event);
  std::vector<TcxSchedulerEventKey> next = AddToSelection ? FSelectedEvents : std::vector<TcxSchedulerEventKey>();
  if (std::find(next.begin(), next.end(), key) == next.end()) next.push_back(key);
  if (next == FSelectedEvents) return;
  FSelectedEvents = next;
  Invalidate();
  if (OnEventSelectionChanged) OnEventSelectionChanged(this);
}

void TcxScheduler::UnselectEvents() {
  if (FSelectedEvents.empty()) return;
  FSelectedEvents.clear();
  Invalidate();
  if (OnEventSelectionChanged) OnEventSelectionChanged(this);
}

// Moves only what is needed: the days if the event starts outside them, the resource page if its
// resource is off it, and the rows of the day view. A hidden resource is left hidden.
void TcxScheduler::MakeEventVisible(const TSchedulerEvent& Event) {
  const TDateTime day = std::floor(Event.StartDate);
  if (day < FirstVisibleDate() || day > LastVisibleDate()) GoToDate(day);
  const Integer resource = ResourceIndexOf(Event.ResourceID);
  if (resource >= 0) {
    const std::vector<Integer> all = ShownResourcesAll();
    const auto at = std::find(all.begin(), all.end(), resource);
    const Integer index = static_cast<Integer>(at - all.begin());
    if (at != all.end() && (index < FFirstResource || index >= FFirstResource + FResourcesPerPage))
      SetFirstVisibleResource(index);
  }
  if (FViewDay->Active() && !Event.AllDay) {
    // With working time alone shown, the first row is WorkStart and not midnight.
    const Integer startMin = FViewDay->WorkTimeOnly ? static_cast<Integer>(std::lround(WorkStart * 1440)) : 0;
    const Integer minute = static_cast<Integer>(std::lround((Event.StartDate - day) * 1440));
    // Leaves one row free above the event. For 10:00 at 30 minutes a row this is 600 / 30 - 1 =
    // 19, or (600 - 480) / 30 - 1 = 3 when the rows begin at 8:00.
    FViewDay->TopRow = std::max<Integer>(0, (minute - startMin) / FViewDay->TimeScale() - 1);
    Changed();
  }
}

// ---- editing -------------------------------------------------------------------

TSchedulerEvent* TcxScheduler::ApplyEdited(const TSchedulerEvent& Original, const TSchedulerEvent& Copy, bool Series) {
  if (FStorage == nullptr) return nullptr;
  if (Series) {
    TSchedulerEvent* pattern = FStorage->FindPattern(Original);
    // Covers an Original that is itself the pattern, should the search by series find nothing.
    if (pattern == nullptr) pattern = FStorage->FindEvent(Original.StoreId());
    if (pattern == nullptr) return nullptr;
    *pattern = Copy;
    FStorage->PostEvent(*pattern);
    return pattern;
  }
  // A computed occurrence becomes a changed occurrence of its series.
  if (Original.Pattern() != nullptr) return &FStorage->StoreOccurrence(Copy);
  TSchedulerEvent* stored = FStorage->FindEvent(Original.StoreId());
  if (stored == nullptr) return nullptr;
  *stored = Copy;
  FStorage->PostEvent(*stored);
  return stored;
}

// Returns true only if something was stored. Cancelling, a refusal by the handler and a deletion
// from within the editor all give false.
bool TcxScheduler::EditEventUsingDialog(TSchedulerEvent& Event, Integer FlagMarkerId, bool StoreCalendarNotes) {
  if (!FEditorClass || FStorage == nullptr) return false;
  bool allow = true;
  if (OnBeforeEditing) OnBeforeEditing(this, &Event, allow);
  if (!allow) return false;
  // The test of the pattern keeps a computed occurrence from being taken for a new event.
  const bool isNew = !Event.Posted() && Event.Pattern() == nullptr;
  // From here on a shown event is read from this copy only: the editor's
  // window repaints, and a repaint after a change of the store rebuilds the
  // layout, which frees the computed occurrences.
  const TSchedulerEvent original = Event;
  bool series = false;
  // A single occurrence could mean itself or its series, so the user is asked. A pattern that is
  // already stored can only mean the series and needs no question.
  if (!isNew && Recurring(original) && original.EventType != etPattern) {
    bool occurrence = true;
    if (!RecurrenceQuestion(original, false, occurrence)) return false;
    series = !occurrence;
  } else if (original.EventType == etPattern && original.Posted()) {
    series = true;
  }
  // The editor works on a copy: of the event, or of its pattern for the series.
  TSchedulerEvent copy = original;
  if (series) {
    TSchedulerEvent* pattern = original.Pattern() != nullptr ? original.Pattern() : FStorage->FindPattern(original);
    if (pattern != nullptr) copy = *pattern;
  }
  // A new event is a draft already made by the store, so it is edited in place and later posted or
  // cancelled. An existing one is edited as a copy, so that closing the editor without saving
  // leaves the store as it was.
  TSchedulerEvent& edited = isNew ? Event : copy;
  std::unique_ptr<TcxSchedulerEventEditor> editor = FEditorClass(edited, FlagMarkerId, StoreCalendarNotes);
  if (!editor) {
    // Without an editor the draft has to be taken back, or it would stay in the store unfinished.
    if (isNew) FStorage->CancelEvent(Event);
    return false;
  }
  editor->ResourcesPanelOn = SharingBetweenResources;
  editor->SeriesMode = series;
  editor->PatternFirst = isNew && original.EventType == etPattern;
  editor->SetOverlapAllowed(OverlapAllowed);
  editor->SetDeleteAllowed(DeletingAllowed && !isNew);
  editor->SetRecurrenceAllowed(RecurrenceAllowed);
  editor->SetReadOnlyMode(ReadOnly);
  bool deleted = false;
  // The hook refers to local variables, which is valid because the editor is destroyed before they
  // go out of scope. DeleteEvent gets a copy, as it takes an event it may alter, and original must
  // stay intact.
  editor->DeleteHook = [this, &original, series, &deleted]() {
    TSchedulerEvent target = original;
    deleted = DeleteEvent(target, series);
    return deleted;
  };
  editor->DisplayOffset = DisplayOffset(original.StartDate);
  const bool saved = editor->ShowModal() == mrOk && !ReadOnly;
  // What the editor knows has to be read before reset() destroys it.
  const bool modified = editor->Modified();
  const bool storesItself = editor->StoresEvent();
  TSchedulerEvent* selfStored = storesItself ? editor->StoredEvent() : nullptr;
  editor.reset();
  TSchedulerEvent* stored = nullptr;
  // An editor that stores by itself has done the writing already. What is left is to cancel a
  // draft it did not post, or to select one it did.
  if (storesItself) {
    stored = deleted ? nullptr : selfStored;
    if (isNew && !Event.Posted()) FStorage->CancelEvent(Event);
    else if (isNew && stored == &Event) SelectEvent(Event);
  } else if (isNew) {
    if (saved) {
      FStorage->PostEvent(Event);
      stored = &Event;
      SelectEvent(Event);
    } else {
      FStorage->CancelEvent(Event);
    }
  } else if (saved && modified && !deleted) {
    stored = ApplyEdited(original, copy, series);
  }
  Changed();
  // Called after a cancelled edit too, then with null.
  if (OnAfterEditing) OnAfterEditing(this, stored);
  return stored != nullptr;
}

// Makes a draft in the store and hands it to EditEventUsingDialog, which posts or cancels it.
bool TcxScheduler::CreateEventUsingDialog(bool AllDay, bool Recurring) {
  if (FStorage == nullptr || ReadOnly) return false;
  TSchedulerEvent& e = FStorage->CreateEvent();
  // Uses the time selection if there is one, otherwise the start of work on the first selected
  // day. The default length is one row of the day view, so 30 minutes at a scale of 30.
  TDateTime start = FSelFinish > FSelStart ? FSelStart : std::floor(FSelectedDays.front()) + WorkStart;
  TDateTime finish = FSelFinish > FSelStart ? FSelFinish : start + FViewDay->TimeScale() / 1440.0;
  if (AllDay) {
    start = std::floor(start);
    // Widens to whole days: 10:00 to 11:00 becomes midnight to the next midnight. Taking off 1e-9
    // keeps a finish at midnight with a tiny rounding excess from gaining another day.
    finish = std::max(start + 1, std::ceil(finish - 1e-9));
  }
  e.StartDate = start;
  e.EndDate = finish;
  e.AllDay = AllDay;
  // A new event is busy, or free when it lasts all day.
  e.State = AllDay ? 0 : 2;
  if (FSelResource >= 0 && FSelResource < FStorage->ResourceCount())
    e.ResourceID = FStorage->Resources(FSelResource).ResourceID;
  if (Recurring) {
    e.EventType = etPattern;
    e.Recurrence.PatternStart = std::floor(start);
  }
  return EditEventUsingDialog(e);
}

// Deletes a single event, one occurrence or a whole series. A pattern, or WholeSeries, skips the
// question and takes the series.
bool TcxScheduler::DeleteEvent(TSchedulerEvent& Event, bool WholeSeries) {
  if (FStorage == nullptr || ReadOnly || !DeletingAllowed) return false;
  bool allow = true;
  if (OnBeforeDeleting) OnBeforeDeleting(this, &Event, allow);
  if (!allow) return false;
  // The hook and the question may repaint: the copy stays valid.
  const TSchedulerEvent original = Event;
  // Taken before the deletion, since the event passed in may no longer exist when the key is
  // needed below.
  const TcxSchedulerEventKey key = TcxSchedulerEventKey::Of(original);
  if (!Recurring(original)) {
    TSchedulerEvent* stored = FStorage->FindEvent(original.StoreId());
    if (stored == nullptr) return false;
    FStorage->DeleteEvent(*stored);
  } else {
    // Stays false when no question is asked, which leads to the branch for the whole series.
    bool occurrence = false;
    if (!WholeSeries && original.EventType != etPattern && !RecurrenceQuestion(original, true, occurrence))
      return false;
    if (occurrence) {
      TSchedulerEvent computed = original;
      // A computed occurrence is not in the store and is passed as a copy; one stored as a change
      // of its series is found by its own id.
      TSchedulerEvent* target = original.Pattern() != nullptr ? &computed : FStorage->FindEvent(original.StoreId());
      if (target == nullptr) return false;
      FStorage->DeleteOccurrence(*target);
    } else {
      TSchedulerEvent* pattern = original.EventType == etPattern ? FStorage->FindEvent(original.StoreId())
                                                                  : FStorage->FindPattern(original);
      if (pattern == nullptr) return false;
      FStorage->DeleteEvent(*pattern);
    }
  }
  FSelectedEvents.erase(std::remove(FSelectedEvents.begin(), FSelectedEvents.end(), key), FSelectedEvents.end());
  Changed();
  return true;
}

Integer TcxScheduler::DeleteSelectedEvents() {
  Integer gone = 0;
  // Goes through a copy of the list, because DeleteEvent removes keys from the original. Each
  // event is looked up anew, as the deletion before it may have rebuilt the layout and freed the
  // pointers.
  for (const TcxSchedulerEventKey& key : std::vector<TcxSchedulerEventKey>(FSelectedEvents)) {
    TSchedulerEvent* e = FindShown(key);
    if (e == nullptr && key.Index < 0 && FStorage != nullptr) e = FStorage->FindEvent(key.StoreId);
    if (e != nullptr && DeleteEvent(*e)) ++gone;
  }
  // DeleteEvent does not report the change of selection itself, so it is reported here once for
  // the whole group.
  if (gone > 0 && OnEventSelectionChanged) OnEventSelectionChanged(this);
  return gone;
}

// Keeps the event's length and moves its start. A NewResource of -1 leaves the resource as it is.
// For a recurring event this concerns the one occurrence, as ApplyMoved does not write to the
// series.
bool TcxScheduler::MoveEvent(TSchedulerEvent& Event, TDateTime NewStart, Integer NewResource) {
  if (FStorage == nullptr || ReadOnly) return false;
  bool allow = true;
  if (OnBeforeDragEvent) OnBeforeDragEvent(this, &Event, allow);
  if (!allow) return false;
  const TSchedulerEvent original = Event;
  TSchedulerEvent copy = original;
  copy.StartDate = NewStart;
  copy.EndDate = NewStart + (original.EndDate - original.StartDate);
  if (NewResource >= 0 && NewResource < FStorage->ResourceCount())
    copy.ResourceID = FStorage->Resources(NewResource).ResourceID;
  return ApplyMoved(original, copy, OnAfterDragEvent);
}

// Refuses a finish at or before the start, so an event cannot be shrunk to nothing by dragging an
// edge.
bool TcxScheduler::ResizeEvent(TSchedulerEvent& Event, TDateTime NewStart, TDateTime NewFinish) {
  if (FStorage == nullptr || ReadOnly || NewFinish <= NewStart) return false;
  bool allow = true;
  if (OnBeforeSizingEvent) OnBeforeSizingEvent(this, &Event, allow);
  if (!allow) return false;
  const TSchedulerEvent original = Event;
  TSchedulerEvent copy = original;
  copy.StartDate = NewStart;
  copy.EndDate = NewFinish;
  return ApplyMoved(original, copy, OnAfterSizingEvent);
}

bool TcxScheduler::ApplyMoved(const TSchedulerEvent& Original, TSchedulerEvent& Copy,
                              const TcxSchedulerEventNotify& After) {
  // The reminder keeps its lead before the new start.
  if (Copy.ReminderOn) Copy.SetReminderLead(Copy.ReminderLeadMinutes);
  // Tested on the copy before anything is written, so a refused move leaves the store unchanged.
  // Both callers have already made sure that there is a store.
  if (!OverlapAllowed && FStorage->IsEventIntersect(Copy)) return false;
  TSchedulerEvent* stored = ApplyEdited(Original, Copy, false);
  if (stored == nullptr) return false;
  Changed();
  if (After) After(this, stored);
  return true;
}

// ---- mouse and keys -----------------------------------------------------------

void TcxScheduler::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (CanFocus()) SetFocus();
  if (Button != mbLeft) return;
  const TcxSchedulerHitTest hit = HitTest(X, Y);
  // Recorded before the branches, since DblClick has no coordinates of its own and MouseUp
  // measures the move against the cell that was pressed.
  FDragFrom = {X, Y};
  FDragHit = hit;
  FDrag = dkNone;
  if (hit.Kind == shkNavigatorButton) {
    ClickResourceNavigatorButton(hit.Button);
    return;
  }
  if (hit.Kind == shkScrollBar) {
    // The day view's thumb follows the pointer; the other parts act at once.
    if (hit.Button == spThumb && (FViewDay->Active() || FViewTimeGrid->Active())) {
      FDrag = dkThumb;
      FThumbRow = FViewDay->Active() ? FViewDay->TopRow : FViewTimeGrid->FirstUnit;
    }
    ScrollByPart(hit.Button);
    return;
  }
  if (hit.Kind == shkEvent) {
    if (Shift.Contains(ssCtrl)) SelectEvent(*hit.Event, true);
    else if (!IsEventSelected(*hit.Event)) SelectEvent(*hit.Event);
    // Kept as a key, because the layout may be rebuilt before the button is released.
    FDragEvent = TcxSchedulerEventKey::Of(*hit.Event);
    // A grip starts resizing at once, while a press on the body waits for the threshold, so a
    // slightly shaky click moves nothing.
    FDrag = hit.EventEnd ? dkSizeEnd : hit.EventStart ? dkSizeStart : dkEventPending;
    return;
  }
  if (hit.HasTime && (hit.Kind == shkTimeCell || hit.Kind == shkAllDayCell)) {
    UnselectEvents();
    // Shift widens the existing selection to include the pressed cell, but only within the same
    // resource.
    if (Shift.Contains(ssShift) && FSelFinish > FSelStart && hit.Resource == FSelResource)
      SetSelection(std::min(FSelStart, hit.Time), std::max(FSelFinish, hit.Finish), hit.Resource);
    else
      SetSelection(hit.Time, hit.Finish, hit.Resource);
    FDragAnchor = hit.Time;
    FDrag = dkSelect;
  }
}

void TcxScheduler::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (FDrag == dkNone) return;
  if (FDrag == dkThumb) {
    // The pointer's way along the track, as rows of the whole day (units
    // of the time grid's days).
    TLayout& L = Layout();
    if (L.ScrollParts.size() != ScrollPartCount || L.ScrollRange <= 0) return;
    const TRect& back = L.ScrollParts[spPageBack];
    const TRect& thumb = L.ScrollParts[spThumb];
    const TRect& fwd = L.ScrollParts[spPageForward];
    // The two page areas and the thumb together make up the track, whatever the thumb's position.
    const Integer track = L.ScrollVertical ? back.Height() + thumb.Height() + fwd.Height()
                                           : back.Width() + thumb.Width() + fwd.Width();
    if (track <= 0) return;
    const Integer moved = L.ScrollVertical ? Y - FDragFrom.Y : X - FDragFrom.X;
    // Counts from the row at the time of the press, so rounding does not add up over many small
    // moves. With 48 rows on a track of 240 pixels, 50 pixels make 50 * 48 / 240 = 10 rows.
    const Integer to =
        std::clamp<Integer>(FThumbRow + static_cast<Integer>(std::lround(static_cast<double>(moved) * L.ScrollRange / track)),
                            0, std::max<Integer>(0, L.ScrollRange - L.ScrollPage));
    if (FViewDay->Active()) FViewDay->TopRow = to;
    else if (FViewTimeGrid->Active()) FViewTimeGrid->FirstUnit = to;
    Changed();
    return;
  }
  const TcxSchedulerHitTest hit = HitTest(X, Y);
  if (FDrag == dkSelect) {
    // Stays within the resource where the press began. An event under the pointer counts too, as
    // the hit keeps the time of the cell beneath. The pressed cell remains inside the selection in
    // both directions: from 10:00 to 10:30, dragging up to 9:00 gives 9:00 to 10:30.
    if (hit.HasTime && hit.Resource == FSelResource && (hit.Kind == shkTimeCell || hit.Kind == shkEvent))
      SetSelection(std::min(FDragAnchor, hit.Time), std::max(FDragAnchor + (FDragHit.Finish - FDragHit.Time), hit.Finish),
                   FSelResource);
    return;
  }
  // Once the threshold is passed the drag stays a move, even if the pointer returns. Nothing is
  // written until the button is released.
  if (FDrag == dkEventPending &&
      (std::abs(X - FDragFrom.X) >= EventDragThreshold || std::abs(Y - FDragFrom.Y) >= EventDragThreshold))
    FDrag = dkMove;
}

void TcxScheduler::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  const TDragKind kind = FDrag;
  // Ended before anything else runs, so that handlers called from here on do not meet a drag still
  // in progress.
  FDrag = dkNone;
  if (kind != dkMove && kind != dkSizeEnd && kind != dkSizeStart) return;
  const TcxSchedulerHitTest target = HitTest(X, Y);
  // A release over something without a time, such as the scroll bar, drops the change.
  if (!target.HasTime) return;
  TSchedulerEvent* e = FindShown(FDragEvent);
  if (e == nullptr) return;
  if (kind == dkMove) {
    if (target.Time == FDragHit.Time && target.Resource == FDragHit.Resource) return;
    // The event keeps its place relative to the cell it was taken at.
    const TDateTime shift = target.Time - FDragHit.Time;
    const Integer resource = target.Resource != FDragHit.Resource ? target.Resource : -1;
    MoveEvent(*e, e->StartDate + shift, resource);
  } else if (kind == dkSizeEnd) {
    // The end snaps to the finish of the cell under the pointer. An edge put back where it was is
    // not treated as a change.
    if (target.Finish > e->StartDate && std::abs(target.Finish - e->EndDate) > 1e-9)
      ResizeEvent(*e, e->StartDate, target.Finish);
  } else if (target.Time < e->EndDate && std::abs(target.Time - e->StartDate) > 1e-9) {
    ResizeEvent(*e, target.Time, e->EndDate);
  }
}

void TcxScheduler::DblClick() {
  TCustomControl::DblClick();
  // Uses the position of the last press.
  const TcxSchedulerHitTest hit = HitTest(FDragFrom.X, FDragFrom.Y);
  // A second press on the scroll bar is another click of it (the press
  // that follows carries it out), never a double click on what lies under it.
  if (hit.Kind == shkScrollBar || FDragHit.Kind == shkScrollBar) return;
  // Ends the drag begun by the press, so the release after the dialog closes does not move or
  // resize the event.
  FDrag = dkNone;
  if (hit.Kind == shkEvent) EditEventUsingDialog(*hit.Event);
  else if (hit.HasTime && (hit.Kind == shkTimeCell || hit.Kind == shkAllDayCell))
    CreateEventUsingDialog(hit.Kind == shkAllDayCell);
}

bool TcxScheduler::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  // An inherited handler that takes the wheel goes first.
  if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  if (FViewDay->Active()) {
    FViewDay->TopRow += WheelDelta > 0 ? -3 : 3;
    Changed();
  } else {
    // Outside the day view the wheel moves by a week, whatever the size of the delta.
    GoToDate(FSelectedDays.front() + (WheelDelta > 0 ? -7 : 7));
  }
  return true;
}

void TcxScheduler::KeyDown(Word& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  // Zero means that the inherited handler has used up the key.
  if (Key == 0) return;
  if (Key == VK_RETURN) {
    std::vector<TSchedulerEvent*> selected = SelectedEvents();
    Key = 0;
    // Enter opens a single selected event and creates one when none is selected. With several
    // selected it does nothing.
    if (selected.size() == 1) EditEventUsingDialog(*selected.front());
    else if (selected.empty()) CreateEventUsingDialog();
    return;
  }
  if (Key == VK_DELETE) {
    Key = 0;
    DeleteSelectedEvents();
    return;
  }
  if (Shift.Contains(ssCtrl) && (Key == 'C' || Key == 'X' || Key == 'V')) {
    if (Key == 'C') CopyToClipboard();
    else if (Key == 'X') CutToClipboard();
    else PasteFromClipboard();
    Key = 0;
    return;
  }
  // Arrows move the selected cell; with Shift they stretch the selection.
  const bool dayBody = FViewDay->Active();
  // One row in the day view, a whole day elsewhere. In the other views up and down therefore move
  // by 7 days.
  const TDateTime step = dayBody ? FViewDay->TimeScale() / 1440.0 : 1.0;
  TDateTime delta = 0;
  if (Key == VK_UP) delta = dayBody ? -step : -7;
  else if (Key == VK_DOWN) delta = dayBody ? step : 7;
  else if (Key == VK_LEFT) delta = -1;
  else if (Key == VK_RIGHT) delta = 1;
  if (delta == 0) return;
  Key = 0;
  // With nothing selected, the first arrow key marks a starting cell and does not move yet.
  if (FSelFinish <= FSelStart) {
    const TDateTime start = std::floor(FSelectedDays.front()) + (dayBody ? WorkStart : 0);
    SetSelection(start, start + step, FSelResource);
    return;
  }
  if (Shift.Contains(ssShift)) {
    // Shift moves the finish and leaves the start. Shrinking stops before the selection becomes
    // empty: 10:00 to 10:30 in rows of 30 minutes stays as it is on Shift with Up.
    if (delta > 0) SetSelection(FSelStart, FSelFinish + delta, FSelResource);
    else if (FSelFinish + delta > FSelStart + 1e-9) SetSelection(FSelStart, FSelFinish + delta, FSelResource);
  } else {
    // Without Shift a longer selection collapses to one step, counted from its start.
    SetSelection(FSelStart + delta, FSelStart + delta + step, FSelResource);
  }
  const TDateTime day = std::floor(FSelStart);
  if (day < FirstVisibleDate() || day > LastVisibleDate()) GoToDate(day);
  // The day view scrolls the selected cell into sight, a row at a time,
  // until it shows or the view can go no further.
  if (!dayBody) return;
  // The finish is already the start of the next cell, so a moment just before it is used to find
  // the last selected one.
  const TDateTime edge = delta < 0 ? FSelStart : FSelFinish - 1e-6;
  // The limit of 1440 rounds, one for each minute of a day, makes sure the loop ends.
  for (Integer i = 0; i < 24 * 60 && CellRect(edge, FSelResource).Height() == 0; ++i) {
    const Integer before = FViewDay->TopRow;
    FViewDay->TopRow += delta < 0 ? -1 : 1;
    Changed();
    // Rebuilds at once, so that the comparison below sees TopRow as the build leaves it and not
    // merely as set here.
    Layout();
    if (FViewDay->TopRow == before) break;
  }
}

void TcxScheduler::WndProc(TMessage& Message) {
  if (Message.Msg == WM_GETDLGCODE) {
    // Without this answer a surrounding dialog would use the arrow keys to move the focus between
    // its controls.
    Message.Result = DLGC_WANTARROWS;
    return;
  }
  TCustomControl::WndProc(Message);
}

// ---- clipboard -----------------------------------------------------------------

namespace {

// Both strings hold UTF-16, so these two helpers copy by length without converting characters.
QString Q(const WideString& Value) {
  return QString::fromUtf16(Value.data(), static_cast<qsizetype>(Value.size()));
}
WideString W(const QString& Value) { return WideString(reinterpret_cast<const char16_t*>(Value.utf16()), Value.size()); }

}  // namespace

// Writes the plain fields of each event. EventType and the recurrence rule are left out, so a
// copied occurrence comes back as a single event. The version number is what EventsFromJson checks
// before it reads anything else.
std::string TcxScheduler::EventsToJson(const std::vector<const TSchedulerEvent*>& Events) {
  QJsonArray list;
  for (const TSchedulerEvent* e : Events) {
    QJsonObject o;
    o["subject"] = Q(e->Subject);
    o["location"] = Q(e->Location);
    o["notes"] = Q(e->Notes);
    o["start"] = e->StartDate;
    o["finish"] = e->EndDate;
    o["allDay"] = e->AllDay;
    o["state"] = e->State;
    o["resource"] = Q(e->ResourceID);
    o["color"] = e->BackColor;
    o["reminder"] = e->ReminderOn;
    o["reminderMinutes"] = e->ReminderLeadMinutes;
    o["recType"] = e->RecType;
    o["flag"] = e->flag1;
    o["category"] = e->GenericCategory;
    o["type"] = e->GenericType;
    list.append(o);
  }
  QJsonObject root;
  root["version"] = 1;
  root["events"] = list;
  return QJsonDocument(root).toJson(QJsonDocument::Compact).toStdString();
}

// Takes all events or none: Out is assigned at the very end, so on failure the caller's list is
// untouched.
bool TcxScheduler::EventsFromJson(const std::string& Text, std::vector<TSchedulerEvent>& Out) {
  QJsonParseError error;
  const QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray(Text.data(), static_cast<qsizetype>(Text.size())), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject() || doc.object()["version"].toInt() != 1 ||
      !doc.object()["events"].isArray())
    return false;
  std::vector<TSchedulerEvent> events;
  for (const QJsonValue& v : doc.object()["events"].toArray()) {
    if (!v.isObject()) return false;
    const QJsonObject o = v.toObject();
    // Start and finish are required; other fields fall back to a default when absent or of another
    // type.
    if (!o["start"].isDouble() || !o["finish"].isDouble()) return false;
    TSchedulerEvent e;
    e.Subject = W(o["subject"].toString());
    e.Location = W(o["location"].toString());
    e.Notes = W(o["notes"].toString());
    e.StartDate = o["start"].toDouble();
    e.EndDate = o["finish"].toDouble();
    e.AllDay = o["allDay"].toBool();
    // Brings a foreign number into the range 0 to 3 instead of rejecting the event.
    e.State = std::clamp(o["state"].toInt(), 0, 3);
    e.ResourceID = W(o["resource"].toString());
    e.BackColor = o["color"].toInt(SchedulerDefaultColor);
    e.ReminderOn = o["reminder"].toBool();
    e.ReminderLeadMinutes = o["reminderMinutes"].toInt();
    e.RecType = o["recType"].toInt(-1);
    e.flag1 = o["flag"].toInt();
    e.GenericCategory = o["category"].toInt();
    e.GenericType = o["type"].toInt();
    if (e.EndDate < e.StartDate) return false;
    events.push_back(e);
  }
  Out = std::move(events);
  return true;
}

// Offers two formats: the subjects as plain text, one on a line, for other programs, and the full
// events as JSON for PasteFromClipboard.
void TcxScheduler::CopyToClipboard() {
  std::vector<const TSchedulerEvent*> events;
  for (TSchedulerEvent* e : SelectedEvents()) events.push_back(e);
  if (events.empty()) return;
  const std::string json = EventsToJson(events);
  WideString text;
  for (const TSchedulerEvent* e : events) text += e->Subject + u"\n";
  Clipboard()->SetAsText(text);
  Clipboard()->AddBuffer(EventsClipboardFormat(), json);
}

void TcxScheduler::CutToClipboard() {
  // Keeps the clipboard as it is when nothing is selected. Deleting may still be refused, for
  // instance when read-only, and the events then stay although they were copied.
  if (SelectedEvents().empty()) return;
  CopyToClipboard();
  DeleteSelectedEvents();
}

// Asks for the control's own format; plain text on the clipboard is not enough.
bool TcxScheduler::CanPaste() const {
  return FStorage != nullptr && !ReadOnly && Clipboard()->HasFormat(EventsClipboardFormat());
}

Integer TcxScheduler::PasteFromClipboard() {
  if (!CanPaste()) return 0;
  std::vector<TSchedulerEvent> events;
  if (!EventsFromJson(Clipboard()->GetBuffer(EventsClipboardFormat()), events) || events.empty()) return 0;
  // The target is the start of the time selection or, without one, the start of work on the first
  // selected day.
  const TDateTime at = FSelFinish > FSelStart ? FSelStart : std::floor(FSelectedDays.front()) + WorkStart;
  TDateTime earliest = events.front().StartDate;
  for (const TSchedulerEvent& e : events) earliest = std::min(earliest, e.StartDate);
  // The earliest event lands on the target and the others keep their distance from it. Events at
  // 9:00 and 11:00 pasted at 14:00 go to 14:00 and 16:00.
  const TDateTime shift = at - earliest;
  FSelectedEvents.clear();
  FStorage->BeginUpdate();
  Integer pasted = 0;
  for (const TSchedulerEvent& source : events) {
    TSchedulerEvent& e = FStorage->AddEvent([&](TSchedulerEvent& E) {
      E.Subject = source.Subject;
      E.Location = source.Location;
      E.Notes = source.Notes;
      E.StartDate = source.StartDate + shift;
      E.EndDate = source.EndDate + shift;
      E.AllDay = source.AllDay;
      E.State = source.State;
      E.ResourceID = FSelResource >= 0 ? FStorage->Resources(FSelResource).ResourceID : source.ResourceID;
      E.BackColor = source.BackColor;
      E.ReminderOn = source.ReminderOn;
      // Follows the setting of StartDate, as the lead is counted back from the new start.
      E.SetReminderLead(source.ReminderLeadMinutes);
      E.RecType = source.RecType;
      E.flag1 = source.flag1;
      E.GenericCategory = source.GenericCategory;
      E.GenericType = source.GenericType;
    });
    // The pasted events replace the old selection, ready to be moved or deleted together.
    FSelectedEvents.push_back(TcxSchedulerEventKey::Of(e));
    ++pasted;
  }
  FStorage->EndUpdate();
  Changed();
  if (OnEventSelectionChanged) OnEventSelectionChanged(this);
  return pasted;
}

// ---- time zones ---------------------------------------------------------------

namespace {

// An empty or unknown id gives the system's zone, so callers get a usable zone in each case.
QTimeZone ZoneOf(const AnsiString& Id) {
  if (Id.empty()) return QTimeZone::systemTimeZone();
  QTimeZone zone(QByteArray(Id.data(), static_cast<qsizetype>(Id.size())));
  return zone.isValid() ? zone : QTimeZone::systemTimeZone();
}

// Whole milliseconds since the day-number epoch of TDateTime (30 Dec 1899).
QDateTime ToQt(TDateTime Value, const QTimeZone& Zone) {
  // The whole part is the day and the fraction the time: 2.25 is 1 January 1900 with 21600000
  // milliseconds, or 6:00.
  const qint64 day = static_cast<qint64>(std::floor(Value));
  const qint64 ms = static_cast<qint64>(std::llround((Value - std::floor(Value)) * 86400000.0));
  const QDate date = QDate(1899, 12, 30).addDays(day);
  return QDateTime(date, QTime(0, 0).addMSecs(static_cast<int>(ms)), Zone);
}

// The inverse of ToQt. It reads the date and clock time in the zone the value carries, so a
// conversion between zones shows in the number.
TDateTime FromQt(const QDateTime& Value) {
  const qint64 day = QDate(1899, 12, 30).daysTo(Value.date());
  return static_cast<double>(day) + Value.time().msecsSinceStartOfDay() / 86400000.0;
}

}  // namespace

// Counts from 0 for Monday to 6 for Sunday, unlike the 1 to 7 that SetStartOfWeek takes, so the
// result has to be converted before it is used there.
Integer LocaleFirstDayOfWeek() {
  const Qt::DayOfWeek first = QLocale::system().firstDayOfWeek();
  if (first < Qt::Monday || first > Qt::Sunday) return -1;
  return static_cast<Integer>(first) - 1;
}

WideString TcxScheduler::CurrentTimeZoneLabel() const {
  if (TimeZone.empty()) return u"Local";
  return UTF8Decode(TimeZone);
}

// The difference, as a fraction of a day, to add to a local time for display: two hours ahead is 2
// / 24. It depends on the moment, as daylight saving time may differ between the zones.
TDateTime TcxScheduler::DisplayOffset(TDateTime Time) const {
  if (TimeZone.empty()) return 0;
  return ConvertTime(Time, AnsiString(), TimeZone) - Time;
}

// Reads Time as clock time in the first zone and returns the clock time of the same instant in the
// second.
TDateTime TcxScheduler::ConvertTime(TDateTime Time, const AnsiString& FromZone, const AnsiString& ToZone) {
  const QDateTime from = ToQt(Time, ZoneOf(FromZone));
  return FromQt(from.toTimeZone(ZoneOf(ToZone)));
}

std::vector<TcxSchedulerTimeZone> TcxScheduler::TimeZones() {
  // Reading every zone is slow; the table is kept for an hour, within which
  // no offset of it changes but at a switch of daylight saving time.
  static std::vector<TcxSchedulerTimeZone> cache;
  static QDateTime made;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // The test for a negative age discards the table when the clock has been set back, which would
  // otherwise keep it for longer than an hour.
  if (!cache.empty() && made.secsTo(now) >= 0 && made.secsTo(now) < 3600) return cache;
  std::vector<TcxSchedulerTimeZone> out;
  // The system's zones, and the fixed offsets (Etc/GMT+6 is UTC-6), which
  // the system's list may leave out.
  QList<QByteArray> ids = QTimeZone::availableTimeZoneIds();
  // The signs in these names run the other way, so -14 stands for UTC+14 and 12 for UTC-12.
  for (int hours = -14; hours <= 12; ++hours) {
    const QByteArray fixed = hours == 0 ? QByteArray("Etc/GMT")
                                        : QByteArray("Etc/GMT") + (hours > 0 ? "+" : "-") + QByteArray::number(std::abs(hours));
    if (!ids.contains(fixed) && QTimeZone(fixed).isValid()) ids.append(fixed);
  }
  for (const QByteArray& id : ids) {
    const QTimeZone zone(id);
    if (!zone.isValid()) continue;
    TcxSchedulerTimeZone z;
    z.Id = id.toStdString();
    // The offset as of now, daylight saving time included, which is why the table goes out of
    // date.
    z.BiasMinutes = zone.offsetFromUtc(now) / 60;
    const Integer a = std::abs(z.BiasMinutes);
    // The sign is kept apart from the hours, because -30 minutes would give 0 hours and lose it.
    // An offset of -210 becomes "(UTC-03:30) ".
    char sign = z.BiasMinutes < 0 ? '-' : '+';
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "(UTC%c%02d:%02d) ", sign, a / 60, a % 60);
    z.DisplayName = UTF8Decode(std::string(buffer) + z.Id);
    out.push_back(std::move(z));
  }
  // The id settles equal offsets, so the order is the same on each rebuild.
  std::sort(out.begin(), out.end(), [](const TcxSchedulerTimeZone& a, const TcxSchedulerTimeZone& b) {
    return a.BiasMinutes != b.BiasMinutes ? a.BiasMinutes < b.BiasMinutes : a.Id < b.Id;
  });
  cache = out;
  made = now;
  return out;
}
