/*
 * Computes the geometry of the scheduler's current view and paints it. Build turns the selected
 * days, the stored events and the resource groups into lists of rectangles, with separate branches
 * for the day, week, weeks, time grid and year views. PlaceScrollParts then divides the scroll bar
 * by the range, page and position that Build has set. DrawOn gets the layout and walks those lists
 * from back to front, letting event handlers restyle or replace the parts. The layout's events are
 * pointers into its own List, so the rectangles and the list have to be renewed together.
 */
#include "platform/scheduler/SchedulerViewInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/SchedulerUtils.h"
#include "platform/vcl/Graphics.h"

namespace {

// These sizes are in pixels and are used as they are, without any scaling.
constexpr Integer HeaderHeight = 20;
constexpr Integer ResourceHeaderHeight = 24;
constexpr Integer RotatedHeaderHeight = 64;
// The pitch of event lines: an event takes two pixels less than this, which leaves a gap to the
// next one.
constexpr Integer LineHeight = 18;
constexpr Integer RowHeight = 20;
constexpr Integer RulerWidth = 56;
constexpr Integer NavigatorButtonWidth = 22;
constexpr Integer NavigatorHeight = 18;
constexpr Integer TimeGridResourceWidth = 100;
constexpr Integer YearLabelWidth = 60;
constexpr Integer ScrollBarWidth = 16;

// Floor rather than truncation, so that times before day zero also fall on the day they belong to.
Integer DayNo(TDateTime Value) { return static_cast<Integer>(std::floor(Value)); }

WideString ToWide(const std::string& Value) { return UTF8Decode(Value); }

WideString TimeText(TDateTime Value) {
  // Rounding can reach 1440 just before midnight: 23:59:40 is 1439.67 minutes, rounds to 1440, and
  // the remainder turns it into "0:00" instead of "24:00".
  const Integer minutes = static_cast<Integer>(std::lround((Value - std::floor(Value)) * 1440)) % 1440;
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%d:%02d", minutes / 60, minutes % 60);
  return ToWide(buffer);
}

// Whether the event lies in the all-day area: marked so, or a day or longer.
bool IsLong(const TSchedulerEvent& E) { return E.AllDay || E.EndDate - E.StartDate >= 1 - 1e-9; }

// The range is half-open, so an event ending exactly at From is outside it. An event without
// length is tested by its start alone; the general test would miss one lying exactly on From.
bool Overlaps(const TSchedulerEvent& E, TDateTime From, TDateTime To) {
  if (E.EndDate <= E.StartDate) return E.StartDate >= From && E.StartDate < To;
  return E.StartDate < To && E.EndDate > From;
}

}  // namespace

// Rebuilds the whole layout for Bounds. The order matters: days, events and groups are settled
// first, then the navigator and scroll bar take their strips off the area, and the branch of the
// current view fills what is left. The scroll positions of the day view and the time grid are
// clamped and written back to the views along the way.
void TcxScheduler::TLayout::Build(TcxScheduler& S, const TRect& Bounds) {
  // Nothing of the former layout may survive: Events holds pointers to the events of List, and
  // List is replaced below.
  Cells.clear();
  Headers.clear();
  Events.clear();
  Rulers.clear();
  Separators.clear();
  Buttons.clear();
  Marker = {0, 0, 0, 0};
  List = TSchedulerEventList();
  ScrollParts.clear();
  ScrollRange = ScrollPage = ScrollPos = 0;

  // The days of the view.
  std::vector<TDateTime> days;
  // Sorted in a copy, so the scheduler's own selection keeps its order. At least one day must be
  // selected, because the first and last are read without a test.
  std::vector<TDateTime> selected = S.FSelectedDays;
  std::sort(selected.begin(), selected.end());
  const TDateTime anchor = selected.front();
  auto weekStart = [&](TDateTime Day) {
    // DayOfWeek runs from 1 for Sunday to 7 for Saturday. With a week starting on Monday (2), a
    // Wednesday gives (4 - 2 + 7) % 7 = 2 days back, and a Sunday gives 6. Adding 7 keeps the
    // remainder from going negative.
    return Day - (static_cast<Integer>(DayOfWeek(Day)) - S.FStartOfWeek + 7) % 7;
  };
  TcxSchedulerCustomView* view = S.FCurrentView;
  if (view == S.FViewDay.get()) {
    // The selected days are taken as they are, so days that do not adjoin stand side by side as
    // columns.
    days = selected;
  } else if (view == S.FViewWeek.get()) {
    for (Integer i = 0; i < 7; ++i) days.push_back(weekStart(anchor) + i);
  } else if (view == S.FViewWeeks.get()) {
    // The range is widened to whole weeks at both ends, so the number of days is a multiple of 7;
    // the weeks branch indexes its days on that basis.
    const TDateTime last = weekStart(selected.back()) + 6;
    for (TDateTime d = weekStart(anchor); d <= last; d += 1) days.push_back(d);
  } else if (view == S.FViewTimeGrid.get()) {
    // WorkDays is a bit mask with Sunday in bit 0, hence the shift by DayOfWeek - 1. Days between
    // the first and last selected are filled in, even when they are not selected themselves.
    for (TDateTime d = anchor; d <= selected.back(); d += 1)
      if (!S.FViewTimeGrid->WorkDaysOnly || (S.WorkDays >> (DayOfWeek(d) - 1) & 1)) days.push_back(d);
    // A selection of nothing but days off would leave the list empty, and the first and last day
    // are read from it below.
    if (days.empty()) days.push_back(anchor);
  } else {
    Word y = 0, m = 0, d = 0;
    DecodeDate(anchor, y, m, d);
    const TDateTime jan1 = EncodeDate(y, 1, 1);
    const TDateTime next = EncodeDate(static_cast<Word>(y + 1), 1, 1);
    for (TDateTime day = jan1; day < next; day += 1) days.push_back(day);
  }
  First = days.front();
  Last = days.back();
  Days = days.size();
  // The end is one day past Last so that the whole of the last day is covered. Without a storage
  // the list stays empty and the view is laid out without events.
  if (S.FStorage != nullptr) List = S.FStorage->EventsBetween(First, Last + 1);
  // Every view places events in this order: long ones first, then by start.
  std::vector<TSchedulerEvent*> ordered(List.begin(), List.end());
  // A stable sort keeps events of the same kind and start in the order of the list, so they do not
  // swap places between builds of the same list.
  std::stable_sort(ordered.begin(), ordered.end(), [](const TSchedulerEvent* a, const TSchedulerEvent* z) {
    if (IsLong(*a) != IsLong(*z)) return IsLong(*a);
    return a->StartDate < z->StartDate;
  });

  // The resource groups: the shown resources, or one group of all events.
  TcxSchedulerGroupingKind grouping = view->GroupingKind != gkDefault ? view->GroupingKind : S.GroupingKind;
  std::vector<Integer> groups = S.ShownResources();
  // The default resolves to grouping by resource as soon as there are resources to show.
  if (grouping == gkDefault) grouping = groups.empty() ? gkNone : gkByResource;
  // The index -1 stands for one group that takes all events. The tests of byResource and belongs
  // depend on it.
  if (grouping == gkNone || groups.empty()) {
    groups.assign(1, -1);
    grouping = gkNone;
  }
  // The year view has no room for groups and is laid out as a single one, whatever the grouping
  // says.
  const bool byResource = groups.front() != -1 && view != S.FViewYear.get();
  if (!byResource) groups.assign(1, -1);
  // An event without a resource appears either in each resource group or in none, depending on
  // ShowEventsWithoutResource.
  auto belongs = [&](const TSchedulerEvent& E, Integer Resource) {
    if (Resource < 0) return true;
    if (E.ResourceID.empty()) return S.ShowEventsWithoutResource;
    return E.ResourceID == S.FStorage->Resources(Resource).ResourceID;
  };

  // The area still free. Each strip laid out below is cut off it, so the scroll bar ends above the
  // navigator and the views see only the remainder.
  TRect b = Bounds;
  // The resource navigator: a strip of buttons along the bottom.
  if (byResource && S.ResourceNavigatorVisible) {
    const Integer top = b.Bottom - NavigatorHeight;
    for (Integer i = 0; i < ResourceNavigatorButtonCount; ++i) {
      // Counted back from the right edge, so the strip is aligned right and its last button ends
      // at b.Right.
      const Integer left = b.Right - (ResourceNavigatorButtonCount - i) * NavigatorButtonWidth;
      Buttons.push_back({left, top, left + NavigatorButtonWidth, b.Bottom});
    }
    b.Bottom = top;
  }
  // The scroll bar: along the foot of the time grid, which runs left to
  // right, beside the other views; the day view fitted to its height has
  // nothing to scroll.
  TRect bar{0, 0, 0, 0};
  ScrollVertical = view != S.FViewTimeGrid.get();
  if (!ScrollVertical) {
    bar = {b.Left, b.Bottom - ScrollBarWidth, b.Right, b.Bottom};
    b.Bottom = bar.Top;
  } else if (view != S.FViewDay.get() || !S.FViewDay->AutoContentHeight) {
    bar = {b.Right - ScrollBarWidth, b.Top, b.Right, b.Bottom};
    b.Right = bar.Left;
  }
  // Separators need groups to separate; without them the width is zero. A negative setting also
  // counts as zero.
  const Integer sep = byResource || grouping == gkByDate ? std::max<Integer>(0, S.GroupSeparatorWidth) : 0;
  const Integer resHeader = S.ResourceHeaderRotateCaption ? RotatedHeaderHeight : ResourceHeaderHeight;
  auto resourceHeader = [&](Integer Resource, const TRect& R) {
    Headers.push_back({R, shkResourceHeader, 0, Resource, S.FStorage->ResourceDisplayName(Resource)});
  };
  auto dayHeaderText = [](TDateTime Day, bool Long) {
    Word y = 0, m = 0, d = 0;
    DecodeDate(Day, y, m, d);
    const std::string name = FormatSettings.ShortDayNames[static_cast<size_t>(DayOfWeek(Day) - 1)];
    if (!Long) return ToWide(std::to_string(d));
    return ToWide(name + " " + std::to_string(d) + " " + FormatSettings.ShortMonthNames[static_cast<size_t>(m - 1)]);
  };
  // Event lines in a box of a day or more (week, weeks, year).
  auto eventLines = [&](const TRect& Box, TDateTime From, TDateTime To, Integer Resource) {
    // The lines fill the box from the top, and the first event that would pass the bottom ends the
    // loop. Since the events are ordered with long ones first, it is the later timed events that
    // drop out of a full box.
    Integer y = Box.Top;
    for (TSchedulerEvent* e : ordered) {
      if (!Overlaps(*e, From, To) || !belongs(*e, Resource)) continue;
      if (y + LineHeight > Box.Bottom) break;
      Events.push_back({{Box.Left + 2, y, Box.Right - 2, y + LineHeight - 2}, e, Resource, false});
      y += LineHeight;
    }
  };
  // A day's box: its header, its cell and its events.
  auto dayBox = [&](const TRect& R, TDateTime Day, Integer Resource) {
    // The cell covers the whole box, the header's strip included. That works because DrawOn paints
    // the cells before the headers.
    const TRect header{R.Left, R.Top, R.Right, R.Top + LineHeight};
    Headers.push_back({header, shkDayHeader, Day, Resource, dayHeaderText(Day, view == S.FViewWeek.get())});
    Cells.push_back({R, Day, Day + 1, Resource, shkTimeCell, false});
    eventLines({R.Left, header.Bottom, R.Right, R.Bottom}, Day, Day + 1, Resource);
  };
  // Splits a width into Count parts with separators between them.
  auto split = [&](Integer Left, Integer Right, Integer Count, Integer Gap, Integer Index) {
    // The last part takes the remainder of the division: 100 pixels in three parts without a gap
    // give 0 to 33, 33 to 66 and 66 to 100. A part is at least one pixel wide, even where the gaps
    // use up the space.
    const Integer width = std::max<Integer>(1, (Right - Left - Gap * (Count - 1)) / Count);
    const Integer left = Left + Index * (width + Gap);
    return std::pair<Integer, Integer>{left, Index == Count - 1 ? Right : left + width};
  };
  const Integer nGroups = static_cast<Integer>(groups.size());

  if (view == S.FViewDay.get()) {
    TcxSchedulerDayView& dv = *S.FViewDay;
    const Integer scale = dv.TimeScale();
    SlotsPerHour = 60 / scale;
    const Integer ruler = RulerWidth * (dv.AdditionalTimeZone.empty() ? 1 : 2);
    // Columns: resource by resource (or day by day), the other inside.
    struct TColumn {
      Integer Left, Right;
      TDateTime Day;
      Integer Resource;
    };
    std::vector<TColumn> columns;
    const Integer nDays = static_cast<Integer>(days.size());
    Integer top = b.Top;
    // Grouping by date puts the days outside and the resources within each day; otherwise each
    // resource holds all the days. Without groups there is a single outer part, so the same loops
    // serve all cases.
    const bool dateOuter = grouping == gkByDate;
    const Integer outer = dateOuter ? nDays : nGroups;
    const Integer inner = dateOuter ? nGroups : nDays;
    for (Integer o = 0; o < outer; ++o) {
      const auto [ol, orr] = split(b.Left + ruler, b.Right, outer, sep, o);
      // Separators lie in the gap that split leaves before each outer part but the first, and run
      // the full height.
      if (o > 0 && sep > 0) Separators.push_back({ol - sep, b.Top, ol, b.Bottom});
      for (Integer i = 0; i < inner; ++i) {
        const auto [il, ir] = split(ol, orr, inner, 0, i);
        const Integer dayIndex = dateOuter ? o : i;
        const Integer groupIndex = dateOuter ? i : o;
        columns.push_back({il, ir, days[static_cast<size_t>(dayIndex)], groups[static_cast<size_t>(groupIndex)]});
      }
      if (byResource && !dateOuter) resourceHeader(groups[static_cast<size_t>(o)], {ol, top, orr, top + resHeader});
      if (dateOuter)
        Headers.push_back({{ol, top, orr, top + HeaderHeight}, shkDayHeader, days[static_cast<size_t>(o)], -1,
                           dayHeaderText(days[static_cast<size_t>(o)], true)});
    }
    // The upper header row belongs to the outer parts and the lower one to the columns. Each step
    // has to match the height of the headers pushed for that row, or the rows would overlap or
    // leave a gap.
    top += dateOuter ? HeaderHeight : (byResource ? resHeader : 0);
    for (const TColumn& c : columns) {
      if (dateOuter && byResource) resourceHeader(c.Resource, {c.Left, top, c.Right, top + resHeader});
      else if (!dateOuter)
        Headers.push_back({{c.Left, top, c.Right, top + HeaderHeight}, shkDayHeader, c.Day, c.Resource,
                           dayHeaderText(c.Day, true)});
    }
    top += dateOuter ? (byResource ? resHeader : 0) : HeaderHeight;
    if (dv.AdditionalTimeZone.empty()) {
      Rulers.push_back({{b.Left, b.Top, b.Left + ruler, top}, 0, true, false, false, S.CurrentTimeZoneLabel()});
    } else {
      // Each ruler under its own caption: the shown zone's, then the other.
      Rulers.push_back({{b.Left, b.Top, b.Left + RulerWidth, top}, 0, true, false, false, S.CurrentTimeZoneLabel()});
      Rulers.push_back({{b.Left + RulerWidth, b.Top, b.Left + ruler, top}, 0, true, true, false,
                        dv.AdditionalTimeZoneLabel.empty() ? dv.AdditionalTimeZone : dv.AdditionalTimeZoneLabel});
    }
    // The all-day row, as high as its busiest column.
    Integer busiest = 1;
    // The test must be the same as the one that places the events below, or the row's height would
    // not fit them. Starting at 1 leaves a line free in an empty row, and three events give 3 * 18
    // + 4 = 58 pixels.
    for (const TColumn& c : columns) {
      Integer n = 0;
      for (TSchedulerEvent* e : ordered)
        if (IsLong(*e) && Overlaps(*e, c.Day, c.Day + 1) && belongs(*e, c.Resource)) ++n;
      busiest = std::max(busiest, n);
    }
    const Integer allDayBottom = top + busiest * LineHeight + 4;
    for (const TColumn& c : columns) {
      Cells.push_back({{c.Left, top, c.Right, allDayBottom}, c.Day, c.Day + 1, c.Resource, shkAllDayCell, false});
      Integer y = top + 2;
      for (TSchedulerEvent* e : ordered)
        if (IsLong(*e) && Overlaps(*e, c.Day, c.Day + 1) && belongs(*e, c.Resource)) {
          Events.push_back({{c.Left + 2, y, c.Right - 2, y + LineHeight - 2}, e, c.Resource, false});
          y += LineHeight;
        }
    }
    top = allDayBottom;
    // The rows of the time ruler.
    const Integer startMin = dv.WorkTimeOnly ? static_cast<Integer>(std::lround(S.WorkStart * 1440)) : 0;
    // Work times are fractions of a day, so they are rounded to whole minutes; plain truncation
    // could lose a minute to the floating-point representation.
    const Integer endMin = dv.WorkTimeOnly ? static_cast<Integer>(std::lround(S.WorkFinish * 1440)) : 1440;
    // Work hours from 8:00 to 17:00 at a scale of 30 give 540 / 30 = 18 rows.
    const Integer rows = std::max<Integer>(1, (endMin - startMin) / scale);
    const Integer body = std::max<Integer>(1, b.Bottom - top);
    // A fitted day divides the free height among all its rows; otherwise the rows have a fixed
    // height and the view scrolls.
    const Integer rowH = dv.AutoContentHeight ? std::max<Integer>(1, body / rows) : RowHeight;
    const Integer shown = std::min<Integer>(rows, std::max<Integer>(1, body / rowH));
    // The position is written back to the view, so a TopRow left over from a taller range or
    // another scale is corrected here. Since shown is at most rows, the upper limit cannot be
    // negative.
    dv.TopRow = std::clamp<Integer>(dv.TopRow, 0, rows - shown);
    const Integer first = dv.TopRow;
    ScrollRange = rows;
    ScrollPage = shown;
    ScrollPos = first;
    // One row more than fits is laid out, so the strip left by the division at the bottom is
    // covered by a partial row.
    for (Integer r = first; r < first + shown + 1 && r < rows; ++r) {
      const Integer y = top + (r - first) * rowH;
      const TDateTime offset = (startMin + r * scale) / 1440.0;
      for (const TColumn& c : columns)
        Cells.push_back({{c.Left, y, c.Right, y + rowH}, c.Day + offset, c.Day + offset + scale / 1440.0, c.Resource,
                         shkTimeCell, S.IsWorkTime(c.Resource, c.Day + offset)});
      const Integer minute = (startMin + r * scale) % 60;
      // The first visible row gets an hour box even in the middle of an hour, so the ruler's top
      // is not blank. With a first row at 8:30 and a scale of 15, the box spans (60 - 30) / 15 = 2
      // rows.
      if (minute == 0 || r == first) {
        const Integer hourRows = std::max<Integer>(1, (60 - minute) / scale);
        const TRect hr{b.Left, y, b.Left + RulerWidth, y + hourRows * rowH};
        Rulers.push_back({hr, offset, false, false, false, TimeText(offset)});
        if (!dv.AdditionalTimeZone.empty()) {
          // The conversion needs a full date-time and takes the first day shown for all columns.
          // The ruler entry therefore holds a date-time here, while that of the main zone holds
          // just the offset within the day.
          const TDateTime other = ConvertTime(days.front() + offset, S.TimeZone, UTF8Encode(dv.AdditionalTimeZone));
          Rulers.push_back({{hr.Right, hr.Top, hr.Right + RulerWidth, hr.Bottom}, other, false, true, false, TimeText(other)});
        }
      } else if (dv.ShowTimeRulerMinutes) {
        char minutes[4];
        std::snprintf(minutes, sizeof minutes, "%02d", static_cast<int>(minute));
        Rulers.push_back({{b.Left + RulerWidth * 3 / 5, y, b.Left + RulerWidth, y + rowH}, offset, false, false, true,
                          ToWide(minutes)});
      }
    }
    // Timed events, side by side where they overlap.
    const double pxPerMinute = static_cast<double>(rowH) / scale;
    // However short, a timed event is a line of text high; in its column the
    // events after it make room as if it lasted that long.
    const TDateTime shortest = LineHeight / pxPerMinute / 1440;
    // The end used for finding overlaps, not the one stored in the event: it is at least a line of
    // text or one minute after the start, so short neighbours do not cover each other's text.
    auto shownEnd = [shortest](const TSchedulerEvent* e) {
      return std::max({e->EndDate, e->StartDate + shortest, e->StartDate + 1.0 / 1440});
    };
    auto yOf = [&](TDateTime Day, TDateTime T) {
      // Minutes are counted from the first visible row. With a day starting at 8:00, a scale of 30
      // and first at 2, the time 9:00 gives 540 - 480 - 60 = 0 and lands on top.
      const double minutes = (T - Day) * 1440 - startMin - first * scale;
      return top + static_cast<Integer>(std::lround(minutes * pxPerMinute));
    };
    for (const TColumn& c : columns) {
      std::vector<TSchedulerEvent*> timed;
      for (TSchedulerEvent* e : ordered)
        if (!IsLong(*e) && Overlaps(*e, c.Day, c.Day + 1) && belongs(*e, c.Resource)) timed.push_back(e);
      std::stable_sort(timed.begin(), timed.end(),
                       [](TSchedulerEvent* a, TSchedulerEvent* z) { return a->StartDate < z->StartDate; });
      size_t i = 0;
      while (i < timed.size()) {
        // A cluster: events that overlap one another in a chain.
        size_t j = i;
        TDateTime end = shownEnd(timed[i]);
        std::vector<TDateTime> laneEnds;
        std::vector<Integer> lanes;
        // The cluster grows while the next event starts before the latest end so far. Of 9:00 to
        // 10:00, 9:30 to 11:00 and 10:15 to 10:45 all three join, in lanes 0, 1 and 0 again, as
        // lane 0 is free from 10:00. An event starting exactly at the end opens a new cluster.
        for (; j < timed.size() && (j == i || timed[j]->StartDate < end); ++j) {
          end = std::max(end, shownEnd(timed[j]));
          Integer lane = 0;
          while (lane < static_cast<Integer>(laneEnds.size()) && laneEnds[static_cast<size_t>(lane)] > timed[j]->StartDate)
            ++lane;
          if (lane == static_cast<Integer>(laneEnds.size())) laneEnds.push_back(0);
          laneEnds[static_cast<size_t>(lane)] = shownEnd(timed[j]);
          lanes.push_back(lane);
        }
        const Integer n = static_cast<Integer>(laneEnds.size());
        for (size_t k = i; k < j; ++k) {
          TSchedulerEvent* e = timed[k];
          // All events of a cluster share one width, so the lanes line up. The strip kept free at
          // the right leaves a part of the time cells uncovered beside the events.
          const auto [l, r] = split(c.Left + 1, c.Right - 6, n, 1, lanes[k - i]);
          Integer y1 = std::max(top, yOf(c.Day, std::max(e->StartDate, c.Day)));
          Integer y2 = std::min(b.Bottom, yOf(c.Day, std::min(std::max(e->EndDate, e->StartDate), c.Day + 1)));
          y2 = std::min(b.Bottom, std::max(y2, y1 + LineHeight));
          if (y1 >= b.Bottom || y2 <= top) continue;
          Events.push_back({{l, y1, r, y2}, e, c.Resource, true});
        }
        i = j;
      }
    }
    // The current-time line across today's columns.
    if (dv.ShowCurrentTimeMarker) {
      // The scheduler's own clock goes first when one is set, otherwise the system time is used.
      const TDateTime now = S.Clock ? S.Clock() : ::Now();
      for (const TColumn& c : columns)
        if (DayNo(now) == DayNo(c.Day)) {
          // A line outside the visible rows is not shown. With several columns for today the last
          // one decides the right end, and the line starts at the ruler's left edge in each case.
          const Integer y = yOf(c.Day, now);
          if (y >= top && y < b.Bottom) Marker = {b.Left, y, c.Right, y + 2};
        }
    }
  } else if (view == S.FViewWeek.get() || view == S.FViewWeeks.get()) {
    TcxSchedulerWeekView& wv = view == S.FViewWeek.get() ? *S.FViewWeek : *S.FViewWeeks;
    Integer top = b.Top;
    for (Integer g = 0; g < nGroups; ++g) {
      const auto [gl, gr] = split(b.Left, b.Right, nGroups, sep, g);
      if (g > 0 && sep > 0) Separators.push_back({gl - sep, b.Top, gl, b.Bottom});
      if (byResource) resourceHeader(groups[static_cast<size_t>(g)], {gl, b.Top, gr, b.Top + resHeader});
    }
    top += byResource ? resHeader : 0;
    const auto weekend = [](TDateTime Day) { return DayOfWeek(Day) == 1 || DayOfWeek(Day) == 7; };
    for (Integer g = 0; g < nGroups; ++g) {
      const Integer resource = groups[static_cast<size_t>(g)];
      const auto [gl, gr] = split(b.Left, b.Right, nGroups, sep, g);
      if (view == S.FViewWeek.get()) {
        // Slots of days; a compressed weekend shares one slot.
        std::vector<std::vector<TDateTime>> daySlots;
        // Saturday and Sunday share a slot only when they are neighbours in the list. A week from
        // Monday gives six slots; one from Sunday has its weekend days at opposite ends and keeps
        // seven.
        for (TDateTime d : days) {
          if (wv.CompressWeekEnd && weekend(d) && !daySlots.empty() && weekend(daySlots.back().front()) &&
              daySlots.back().size() == 1 && DayOfWeek(d) != DayOfWeek(daySlots.back().front()))
            daySlots.back().push_back(d);
          else
            daySlots.push_back({d});
        }
        const Integer cols = wv.SingleColumn ? 1 : 2;
        // Rounded up, so the left column takes the odd slot: six slots give 3 and 3, seven give 4
        // and 3. The column is s / perColumn and the row s % perColumn.
        const Integer perColumn = (static_cast<Integer>(daySlots.size()) + cols - 1) / cols;
        for (Integer s = 0; s < static_cast<Integer>(daySlots.size()); ++s) {
          const auto [cl, cr] = split(gl, gr, cols, 0, s / perColumn);
          const Integer h = std::max<Integer>(1, (b.Bottom - top) / perColumn);
          const Integer y = top + (s % perColumn) * h;
          const auto& slot = daySlots[static_cast<size_t>(s)];
          for (size_t k = 0; k < slot.size(); ++k) {
            const Integer part = h / static_cast<Integer>(slot.size());
            dayBox({cl, y + static_cast<Integer>(k) * part, cr, y + static_cast<Integer>(k + 1) * part}, slot[k],
                   resource);
          }
        }
      } else {
        // Weekday captions, then a row per week.
        std::vector<Integer> columnOf(7);
        Integer nCols = 0;
        for (Integer i = 0; i < 7; ++i) {
          const TDateTime d = days.front() + i;
          const bool joins = wv.CompressWeekEnd && weekend(d) && i > 0 && weekend(d - 1);
          columnOf[static_cast<size_t>(i)] = joins ? nCols - 1 : nCols++;
        }
        const Integer weeks = static_cast<Integer>(days.size()) / 7;
        const Integer h = std::max<Integer>(1, (b.Bottom - top - HeaderHeight) / std::max<Integer>(1, weeks));
        for (Integer i = 0; i < 7; ++i) {
          const TDateTime d = days.front() + i;
          const auto [cl, cr] = split(gl, gr, nCols, 0, columnOf[static_cast<size_t>(i)]);
          // The second day of a shared column gets no caption of its own; the first already
          // carries both names, such as "Sat/Sun".
          if (i > 0 && columnOf[static_cast<size_t>(i)] == columnOf[static_cast<size_t>(i - 1)]) continue;
          const std::string name = FormatSettings.ShortDayNames[static_cast<size_t>(DayOfWeek(d) - 1)];
          Headers.push_back({{cl, top, cr, top + HeaderHeight}, shkDayHeader, d, resource,
                             ToWide(columnOf[static_cast<size_t>(i)] != (i + 1 < 7 ? columnOf[static_cast<size_t>(i + 1)] : -1)
                                      ? name
                                      : name + "/" + FormatSettings.ShortDayNames[static_cast<size_t>(DayOfWeek(d + 1) - 1)])});
        }
        for (Integer w = 0; w < weeks; ++w)
          for (Integer i = 0; i < 7; ++i) {
            const TDateTime d = days[static_cast<size_t>(w * 7 + i)];
            const auto [cl, cr] = split(gl, gr, nCols, 0, columnOf[static_cast<size_t>(i)]);
            const Integer y = top + HeaderHeight + w * h;
            // Either day of a shared column gets half the row: the earlier one the upper half, the
            // later one the lower.
            const bool shared = (i > 0 && columnOf[static_cast<size_t>(i)] == columnOf[static_cast<size_t>(i - 1)]) ||
                                (i < 6 && columnOf[static_cast<size_t>(i)] == columnOf[static_cast<size_t>(i + 1)]);
            const bool second = i > 0 && columnOf[static_cast<size_t>(i)] == columnOf[static_cast<size_t>(i - 1)];
            TRect r{cl, y, cr, y + h};
            if (shared) r = second ? TRect{cl, y + h / 2, cr, y + h} : TRect{cl, y, cr, y + h / 2};
            dayBox(r, d, resource);
          }
      }
    }
  } else if (view == S.FViewTimeGrid.get()) {
    TcxSchedulerTimeGridView& tg = *S.FViewTimeGrid;
    // The lower limit also keeps the loop over the units moving; a step of zero would not end.
    const Integer step = std::clamp<Integer>(tg.TimeStep, 5, 1440);
    const Integer startMin = tg.WorkTimeOnly ? static_cast<Integer>(std::lround(S.WorkStart * 1440)) : 0;
    const Integer endMin = tg.WorkTimeOnly ? static_cast<Integer>(std::lround(S.WorkFinish * 1440)) : 1440;
    struct TUnit {
      TDateTime Start, Finish;
      Integer Left;
    };
    std::vector<TUnit> units;
    const Integer left = b.Left + (byResource ? TimeGridResourceWidth : 0);
    // All the days' units; those from the first shown on fill the width.
    std::vector<TUnit> all;
    // The last unit of a day is cut off at the end of the range: steps of 60 from 8:30 to 17:00
    // end with a unit from 16:30 to 17:00. Such a unit is as wide on screen as the others.
    for (TDateTime d : days)
      for (Integer m = startMin; m < endMin; m += step)
        all.push_back({d + m / 1440.0, d + std::min(m + step, endMin) / 1440.0, 0});
    const Integer total = static_cast<Integer>(all.size());
    const Integer fits = std::max<Integer>(1, (b.Right - left) / tg.MinorUnitWidth());
    // Clamped and written back, so the view cannot stay scrolled past its last page when the units
    // become fewer.
    tg.FirstUnit = std::clamp<Integer>(tg.FirstUnit, 0, std::max<Integer>(0, total - fits));
    ScrollRange = total;
    ScrollPage = std::min(fits, total);
    ScrollPos = tg.FirstUnit;
    Integer x = left;
    for (Integer i = tg.FirstUnit; i < total && x <= b.Right; ++i) {
      TUnit u = all[static_cast<size_t>(i)];
      u.Left = x;
      units.push_back(u);
      x += tg.MinorUnitWidth();
    }
    const Integer top = b.Top + 2 * HeaderHeight;
    // Gives neighbouring units the same number when they belong under one major caption. Months
    // and quarters include the year, so December and the next January differ. The small addition
    // for hours keeps a time stored a trace below the full hour from falling into the hour before.
    auto majorKey = [&](TDateTime T) -> Integer {
      Word y = 0, m = 0, d = 0;
      DecodeDate(T, y, m, d);
      switch (tg.MajorUnit()) {
        case 0: return static_cast<Integer>(std::floor(T * 24 + 1e-9));
        case 2: return DayNo(weekStart(T));
        case 3: return y * 12 + m;
        case 4: return y * 4 + (m - 1) / 3;
        case 5: return y;
        default: return DayNo(T);
      }
    };
    for (size_t i = 0; i < units.size(); ++i) {
      const TUnit& u = units[i];
      const Integer r = u.Left + tg.MinorUnitWidth();
      if (u.Left >= b.Right) break;
      Headers.push_back({{u.Left, b.Top + HeaderHeight, r, top}, shkDayHeader, u.Start, -1, TimeText(u.Start)});
      // A caption spans the run of visible units with the same key and is cut at the right edge.
      // The first visible unit opens one even if its day or month began further left.
      if (i == 0 || majorKey(units[i - 1].Start) != majorKey(u.Start)) {
        size_t j = i;
        while (j + 1 < units.size() && majorKey(units[j + 1].Start) == majorKey(u.Start)) ++j;
        const Integer right = std::min<Integer>(b.Right, units[j].Left + tg.MinorUnitWidth());
        Headers.push_back({{u.Left, b.Top, right, b.Top + HeaderHeight}, shkDayHeader, u.Start, -1,
                           tg.MajorUnit() == 0 ? TimeText(u.Start) : dayHeaderText(u.Start, true)});
      }
    }
    const Integer h = std::max<Integer>(1, (b.Bottom - top) / nGroups);
    for (Integer g = 0; g < nGroups; ++g) {
      const Integer resource = groups[static_cast<size_t>(g)];
      const Integer y = top + g * h;
      if (byResource) resourceHeader(resource, {b.Left, y, left, y + h});
      for (const TUnit& u : units)
        if (u.Left < b.Right)
          Cells.push_back({{u.Left, y, std::min<Integer>(b.Right, u.Left + tg.MinorUnitWidth()), y + h}, u.Start,
                           u.Finish, resource, shkTimeCell, S.IsWorkTime(resource, u.Start)});
      // Bars in lines, the first line that is free at the bar's start.
      std::vector<Integer> lineEnds;
      // Finds the first unit that ends after T and interpolates within it. A time in a gap, such
      // as a night left out by work hours, is before that unit's start and goes to its left edge;
      // a time past the last unit goes to the right end.
      auto xOf = [&](TDateTime T) {
        for (const TUnit& u : units)
          if (T < u.Finish - 1e-9)
            return u.Left + static_cast<Integer>(std::lround(std::max(0.0, (T - u.Start) / (u.Finish - u.Start)) *
                                                              tg.MinorUnitWidth()));
        return units.empty() ? left : units.back().Left + tg.MinorUnitWidth();
      };
      const Integer maxLines = std::clamp<Integer>(tg.EventMaxLineCount, 1, 10);
      for (TSchedulerEvent* e : ordered) {
        if (!belongs(*e, resource) || units.empty() || !Overlaps(*e, units.front().Start, units.back().Finish))
          continue;
        const Integer x1 = xOf(e->StartDate);
        // Six pixels is the least width, so an event without length remains visible.
        const Integer x2 = std::max(x1 + 6, xOf(e->EndDate));
        Integer line = 0;
        while (line < static_cast<Integer>(lineEnds.size()) && lineEnds[static_cast<size_t>(line)] > x1) ++line;
        // An event without a free line is passed over and not the end of the loop, because a later
        // one may start where a line is free again.
        if (line >= maxLines || y + (line + 1) * LineHeight > y + h) continue;
        if (line == static_cast<Integer>(lineEnds.size())) lineEnds.push_back(0);
        lineEnds[static_cast<size_t>(line)] = x2;
        Events.push_back({{x1, y + 2 + line * LineHeight, std::min<Integer>(x2, b.Right), y + (line + 1) * LineHeight},
                          e, resource, false});
      }
      if (g > 0 && sep > 0) Separators.push_back({b.Left, y - 1, b.Right, y + 1});
    }
  } else {
    // The year: a row per month, the days under their weekdays.
    const Integer cols = 37;
    // A month starts at most 6 columns in and has at most 31 days, which makes the 37 columns.
    const Integer cw = std::max<Integer>(1, (b.Width() - YearLabelWidth) / cols);
    const Integer rh = std::max<Integer>(1, (b.Height() - HeaderHeight) / 12);
    for (Integer c = 0; c < cols; ++c) {
      // Turns the one-based first weekday into an index from zero: with Monday (2), column 0 takes
      // index 1 and column 6 wraps to 0, which is Sunday.
      const Integer dow = (S.FStartOfWeek - 1 + c) % 7;
      Headers.push_back({{b.Left + YearLabelWidth + c * cw, b.Top, b.Left + YearLabelWidth + (c + 1) * cw,
                          b.Top + HeaderHeight},
                         shkDayHeader, 0, -1, ToWide(FormatSettings.ShortDayNames[static_cast<size_t>(dow)].substr(0, 1))});
    }
    Word year = 0, m0 = 0, d0 = 0;
    DecodeDate(First, year, m0, d0);
    for (Integer m = 1; m <= 12; ++m) {
      const TDateTime first = EncodeDate(year, static_cast<Word>(m), 1);
      const TDateTime next = m == 12 ? EncodeDate(static_cast<Word>(year + 1), 1, 1)
                                     : EncodeDate(year, static_cast<Word>(m + 1), 1);
      // The empty columns before the first of the month: a month beginning on Saturday (7) in a
      // week from Monday (2) leaves (7 - 2 + 7) % 7 = 5.
      const Integer offset = (static_cast<Integer>(DayOfWeek(first)) - S.FStartOfWeek + 7) % 7;
      const Integer y = b.Top + HeaderHeight + (m - 1) * rh;
      Headers.push_back({{b.Left, y, b.Left + YearLabelWidth, y + rh}, shkDayHeader, first, -1,
                         ToWide(FormatSettings.ShortMonthNames[static_cast<size_t>(m - 1)])});
      auto xOf = [&](TDateTime Day) {
        return b.Left + YearLabelWidth + (offset + DayNo(Day) - DayNo(first)) * cw;
      };
      for (TDateTime d = first; d < next; d += 1)
        Cells.push_back({{xOf(d), y, xOf(d) + cw, y + rh}, d, d + 1, -1, shkTimeCell,
                         (S.WorkDays >> (DayOfWeek(d) - 1) & 1) != 0, DayNo(d) - DayNo(first) + 1});
      // Each event a band over its days in the month, in the lowest lane
      // free over those days; bands past the row's last lane are not shown.
      const Integer lanes = std::max<Integer>(1, (rh - 4) / 6);
      std::vector<TSchedulerEvent*> banded;
      std::vector<std::pair<Integer, Integer>> spans;
      for (TSchedulerEvent* e : ordered) {
        if (!Overlaps(*e, first, next)) continue;
        // The event is widened to whole days and cut to the month. One from Monday 22:00 to
        // Tuesday 2:00 covers both days, one without length covers the day of its start, and one
        // crossing a month's end gets a band in each of the two rows.
        const TDateTime from = std::max(std::floor(e->StartDate), first);
        TDateTime to = std::min(e->EndDate > e->StartDate ? std::ceil(e->EndDate) : std::floor(e->StartDate) + 1, next);
        if (to <= from) to = from + 1;
        banded.push_back(e);
        spans.emplace_back(DayNo(from), DayNo(to));
      }
      // Lanes are numbered by position in spans, so banded has to be filled in step with it.
      const std::vector<Integer> lane = PackBandLanes(spans);
      for (size_t i = 0; i < banded.size(); ++i) {
        if (lane[i] >= lanes) continue;
        const Integer ly = y + 2 + lane[i] * 6;
        Events.push_back({{xOf(spans[i].first) + 1, ly, xOf(spans[i].second) - 1, ly + 5}, banded[i], -1, false});
      }
    }
  }
  // The bar keeps no extent when the day view is fitted to its height, and ScrollParts then stays
  // empty, which DrawOn takes as no scroll bar.
  if (bar.Width() > 0 && bar.Height() > 0) PlaceScrollParts(bar);
}

// Works on positions along the bar alone, so one calculation serves both directions. ScrollRange,
// ScrollPage and ScrollPos must be set before the call; a range of zero marks a view without fixed
// ends.
void TcxScheduler::TLayout::PlaceScrollParts(const TRect& Bar) {
  // Along the bar: a button at each end, the track between them.
  const Integer from = ScrollVertical ? Bar.Top : Bar.Left;
  const Integer to = ScrollVertical ? Bar.Bottom : Bar.Right;
  // A bar too short for two full buttons is shared equally between them, leaving at most a pixel
  // of track.
  const Integer button = std::min<Integer>(ScrollBarWidth, (to - from) / 2);
  const Integer trackFrom = from + button, trackTo = to - button;
  const Integer track = std::max<Integer>(0, trackTo - trackFrom);
  Integer thumbFrom = 0, thumbTo = 0;
  if (ScrollRange > 0) {
    // The day view: the thumb is the shown rows' share of all the rows.
    const Integer length = std::clamp<Integer>(track * ScrollPage / ScrollRange, std::min<Integer>(8, track), track);
    const Integer room = track - length;
    const Integer scrollable = ScrollRange - ScrollPage;
    // Position is measured against the scrollable part, so the thumb touches the end of the track
    // exactly at the last page. The test avoids a division by zero when everything fits.
    thumbFrom = trackFrom + (scrollable > 0 ? room * ScrollPos / scrollable : 0);
    thumbTo = thumbFrom + length;
  } else {
    // Dates run on both ways: the thumb stays in the middle.
    thumbFrom = trackFrom + track / 3;
    thumbTo = trackTo - track / 3;
  }
  auto along = [&](Integer A, Integer Z) {
    return ScrollVertical ? TRect{Bar.Left, A, Bar.Right, Z} : TRect{A, Bar.Top, Z, Bar.Bottom};
  };
  // The parts adjoin without gaps, and their order has to agree with the sp indexes by which
  // DrawOn picks them.
  ScrollParts = {along(from, trackFrom), along(trackFrom, thumbFrom), along(thumbFrom, thumbTo),
                 along(thumbTo, trackTo), along(trackTo, to)};
}

// ---- painting ----------------------------------------------------------------

void cxDrawEventStateImage(TCanvas* Canvas, const TRect& R, Integer State) {
  static const TColor fills[] = {clWhite, clWhite, static_cast<TColor>(0xE06C3A), static_cast<TColor>(0x993366)};
  Canvas->Brush()->SetStyle(bsSolid);
  // A state outside the table is drawn as the nearest one in it.
  Canvas->Brush()->SetColor(fills[std::clamp<Integer>(State, 0, 3)]);
  Canvas->FillRect(R);
  if (State == 1) {
    // Tentative: the busy colour in stripes.
    Canvas->Brush()->SetColor(fills[2]);
    // Two pixels of every four are filled over the white base, and the last stripe is cut at the
    // bottom edge.
    for (Integer y = R.Top; y < R.Bottom; y += 4) Canvas->FillRect({R.Left, y, R.Right, std::min(y + 2, R.Bottom)});
  }
  Canvas->Pen()->SetColor(clGray);
  // With a clear brush the rectangle is just an outline and leaves the fill intact. The brush is
  // made solid again for the caller's next fill.
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->Rectangle(R);
  Canvas->Brush()->SetStyle(bsSolid);
}

// Paints the layout in layers: cells, headers, rulers, separators, events, the time marker, then
// the navigator and scroll bar. Custom-draw handlers receive an item they may change, and the
// standard painting uses its colours and text afterwards. A handler that sets done replaces the
// standard painting of that part entirely.
void TcxScheduler::DrawOn(TCanvas* C) {
  TLayout& L = Layout();
  const TRect all = ViewBounds();
  C->Font()->Assign(Font());
  C->SetBkMode(TRANSPARENT);
  C->Pen()->SetWidth(1);
  C->Pen()->SetStyle(psSolid);
  bool done = false;
  if (OnCustomDrawBackground) OnCustomDrawBackground(this, C, all, done);
  if (!done) {
    C->Brush()->SetColor(Colors.Content);
    C->FillRect(all);
  }
  const TColor border = DayBorderColor != clNone ? DayBorderColor : Colors.GridLine;
  // Draws the bottom and right edges only, so adjoining cells share single lines. LineTo leaves
  // out its end point, hence the target one pixel above the top.
  auto frame = [&](const TRect& R, TColor Color) {
    C->Pen()->SetColor(Color);
    C->MoveTo(R.Left, R.Bottom - 1);
    C->LineTo(R.Right - 1, R.Bottom - 1);
    C->LineTo(R.Right - 1, R.Top - 1);
  };
  auto text = [&](const WideString& T, TRect R, Cardinal Flags, TColor Color) {
    // A brush change turns text opaque again; text here never fills.
    C->SetBkMode(TRANSPARENT);
    C->Font()->SetColor(Color);
    C->DrawText(T, R, Flags);
  };
  // Cells: work time lighter, the selection highlighted.
  for (const TLayout::TCell& cell : L.Cells) {
    // The tolerance absorbs rounding in the times, which are sums of fractions of a day. A
    // selection without length highlights nothing, and the cell's resource has to match too.
    const bool selected = cell.Resource == FSelResource && cell.Start >= FSelStart - 1e-9 &&
                          cell.Finish <= FSelFinish + 1e-9 && FSelFinish > FSelStart;
    TcxSchedulerCustomDrawItem item;
    item.Bounds = cell.R;
    item.Color = selected ? Colors.Selection : (cell.Work ? Colors.WorkTime : Colors.Content);
    item.Date = cell.Start;
    item.Resource = cell.Resource;
    item.Selected = selected;
    done = false;
    // The day view's container is its all-day row, one cell a column; the
    // time cells under it are the pack's own.
    if (cell.Kind == shkAllDayCell && &CurrentView() == FViewDay.get() && FViewDay->OnCustomDrawContainer)
      FViewDay->OnCustomDrawContainer(this, C, item, done);
    if (done) continue;
    C->Brush()->SetColor(item.Color);
    C->FillRect(cell.R);
    frame(cell.R, border);
    if (cell.DayNumber > 0) {
      // The year's cells carry their day of the month, small, at the foot.
      const Integer height = C->Font()->Height();
      C->Font()->SetHeight(-9);
      text(UTF8Decode(std::to_string(cell.DayNumber)), TRect{cell.R.Left, cell.R.Bottom - 12, cell.R.Right, cell.R.Bottom},
           DT_CENTER | DT_SINGLELINE | DT_BOTTOM, Colors.Text);
      C->Font()->SetHeight(height);
    }
  }
  // Headers.
  for (const TLayout::THeader& h : L.Headers) {
    TcxSchedulerCustomDrawItem item;
    item.Bounds = h.R;
    item.Color = Colors.Header;
    item.TextColor = Colors.HeaderText;
    item.Date = h.Date;
    item.Resource = h.Resource;
    item.Text = h.Text;
    done = false;
    if (h.Kind == shkResourceHeader && OnCustomDrawResourceHeader) OnCustomDrawResourceHeader(this, C, item, done);
    if (h.Kind == shkDayHeader && OnCustomDrawDayHeader) OnCustomDrawDayHeader(this, C, item, done);
    if (done) continue;
    C->Brush()->SetColor(item.Color);
    C->FillRect(h.R);
    frame(h.R, Colors.Separator);
    TRect r = h.R;
    if (h.Kind == shkResourceHeader && h.Resource >= 0 && FStorage != nullptr) {
      // The resource's colour as a swatch where its image goes.
      const TColor swatch = static_cast<TColor>(FStorage->Resources(h.Resource).Color);
      TRect s = r;
      // The side taken by the swatch is cut from r, so the caption is centred in what remains
      // beside it.
      switch (ResourceHeaderImagePosition) {
        case ipLeft: s = {r.Left + 3, r.Top + 4, r.Left + 15, r.Bottom - 4}; r.Left += 16; break;
        case ipRight: s = {r.Right - 15, r.Top + 4, r.Right - 3, r.Bottom - 4}; r.Right -= 16; break;
        case ipTop: s = {r.Left + 3, r.Top + 2, r.Right - 3, r.Top + 6}; r.Top += 6; break;
        case ipBottom: s = {r.Left + 3, r.Bottom - 6, r.Right - 3, r.Bottom - 2}; r.Bottom -= 6; break;
      }
      // In a tall header a swatch at the side would become a long bar, so it is reduced to 12
      // pixels around the middle.
      if (s.Bottom - s.Top > 12 && (ResourceHeaderImagePosition == ipLeft || ResourceHeaderImagePosition == ipRight))
        s = {s.Left, (r.Top + r.Bottom) / 2 - 6, s.Right, (r.Top + r.Bottom) / 2 + 6};
      C->Brush()->SetColor(swatch);
      C->FillRect(s);
      if (ResourceHeaderRotateCaption) {
        // Orientation is in tenths of a degree, so the caption reads upwards. It therefore starts
        // at the bottom, and its text height is what gets centred across the width. The font must
        // be turned back, or the texts after it would be drawn rotated.
        C->Font()->SetOrientation(900);
        C->Font()->SetColor(item.TextColor);
        C->SetBkMode(TRANSPARENT);
        C->TextOut(r.Left + (r.Width() - C->TextHeight(item.Text)) / 2, r.Bottom - 4, item.Text);
        C->Font()->SetOrientation(0);
        continue;
      }
    }
    text(item.Text, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, item.TextColor);
  }
  // The time ruler, and the additional zone's beside it.
  for (const TLayout::TRuler& ruler : L.Rulers) {
    TcxSchedulerTimeRulerDrawItem item;
    item.Bounds = ruler.R;
    item.Color = Colors.Header;
    item.TextColor = Colors.HeaderText;
    item.Date = ruler.Time;
    item.Text = ruler.Text;
    item.Header = ruler.Header;
    item.SlotsPerHour = L.SlotsPerHour;
    item.AdditionalZone = ruler.Additional;
    // Both fonts are made anew for each ruler entry, so a handler may alter them without affecting
    // the next. The item's pointers are valid for this pass only.
    TFont minute;
    minute.Assign(Font());
    TFont large;
    large.Assign(Font());
    large.SetHeight(Font()->Height() * 2);
    item.MinuteFont = &minute;
    item.LargeHourFont = &large;
    done = false;
    if (FViewDay->OnCustomDrawTimeRuler) FViewDay->OnCustomDrawTimeRuler(this, C, item, done);
    if (done) continue;
    // Minute labels get no background: Build lists an hour's box before the minute rows within it,
    // so the area is already filled.
    if (ruler.Minor) {
      C->Font()->Assign(item.MinuteFont);
      text(item.Text, TRect{ruler.R.Left + 2, ruler.R.Top + 2, ruler.R.Right, ruler.R.Bottom},
           DT_LEFT | DT_TOP | DT_SINGLELINE, item.TextColor);
      continue;
    }
    C->Brush()->SetColor(item.Color);
    C->FillRect(ruler.R);
    frame(ruler.R, Colors.Separator);
    if (ruler.Header) {
      text(item.Text, TRect{ruler.R.Left, ruler.R.Bottom - 18, ruler.R.Right, ruler.R.Bottom},
           DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, item.TextColor);
      continue;
    }
    const WideString whole = item.Text;
    // "9:30" is split into a large "9" and a small "30". A handler's text without a colon is shown
    // whole as the hour.
    const size_t colon = whole.find(u':');
    const WideString hour = colon == WideString::npos ? whole : whole.substr(0, colon);
    // The large hour only where the hour's row can hold it: rows of a day
    // fitted to the window are lower than its letters.
    C->Font()->Assign(item.LargeHourFont);
    if (C->TextHeight(hour) > ruler.R.Height()) C->Font()->Assign(item.MinuteFont);
    // The hour ends at three fifths of the width and the minutes begin just after it, the same
    // division Build uses for the minute rows.
    text(hour,
         TRect{ruler.R.Left, ruler.R.Top, ruler.R.Left + ruler.R.Width() * 3 / 5,
               std::min<Integer>(ruler.R.Bottom, ruler.R.Top + 2 * 20)},
         DT_RIGHT | DT_TOP | DT_SINGLELINE, item.TextColor);
    C->Font()->Assign(item.MinuteFont);
    const WideString minutes = colon == WideString::npos ? WideString() : whole.substr(colon + 1);
    text(minutes, TRect{ruler.R.Left + ruler.R.Width() * 3 / 5 + 2, ruler.R.Top + 2, ruler.R.Right, ruler.R.Top + 18},
         DT_LEFT | DT_TOP | DT_SINGLELINE, item.TextColor);
  }
  for (const TRect& s : L.Separators) {
    TcxSchedulerCustomDrawItem item;
    item.Bounds = s;
    item.Color = Colors.Separator;
    done = false;
    if (OnCustomDrawGroupSeparator) OnCustomDrawGroupSeparator(this, C, item, done);
    if (done) continue;
    C->Brush()->SetColor(item.Color);
    C->FillRect(s);
  }
  // Events.
  const bool weekish = &CurrentView() == FViewWeek.get() || &CurrentView() == FViewWeeks.get();
  for (const TLayout::TEventView& ev : L.Events) {
    TSchedulerEvent& e = *ev.Event;
    TcxSchedulerEventDrawItem item;
    item.Bounds = ev.R;
    item.Event = &e;
    item.Resource = ev.Resource;
    item.Selected = IsEventSelected(e);
    item.Color = e.BackColor == SchedulerDefaultColor || e.BackColor == SchedulerNoColor ? Colors.Event
                                                                                          : static_cast<TColor>(e.BackColor);
    item.TextColor = Colors.EventText;
    if (item.Color != Colors.Event) {
      // An event of its own colour gets the text that reads on it.
      const TColor rgb = ColorToRGB(item.Color);
      // The weights add up to 1000, so light runs from 0 to 255. Full green gives 149 and takes
      // black text, full red gives 76 and takes white. The low byte of a TColor is red.
      const Integer light = ((rgb & 0xFF) * 299 + ((rgb >> 8) & 0xFF) * 587 + ((rgb >> 16) & 0xFF) * 114) / 1000;
      item.TextColor = light >= 128 ? clBlack : clWhite;
    }
    WideString shown = e.Subject;
    if (!e.Location.empty()) shown += u" (" + e.Location + u")";
    // Long events show no time. The week views show it for the rest, the day view for its timed
    // events when AlwaysShowEventTime is set.
    const bool showTime = !IsLong(e) && (weekish || (ev.Vertical && FViewDay->AlwaysShowEventTime));
    if (showTime && !(weekish && (&CurrentView() == FViewWeek.get() ? FViewWeek->ShowTimeAsClock : FViewWeeks->ShowTimeAsClock))) {
      WideString t = TimeText(e.StartDate);
      // The end time is optional in the week views; in the day view it goes with the start.
      if (!weekish || (&CurrentView() == FViewWeek.get() ? FViewWeek->ShowEndTime : FViewWeeks->ShowEndTime))
        t += u"-" + TimeText(e.EndDate);
      shown = t + u" " + shown;
    }
    // The handler sees the finished text, time included, and may replace it before the event is
    // drawn.
    if (OnGetEventDisplayText) OnGetEventDisplayText(this, &e, shown);
    item.Text = shown;
    item.TextRect = {ev.R.Left + 3, ev.R.Top + 1, ev.R.Right - 2, ev.R.Bottom - 1};
    const std::vector<Integer> images = EventImages(e);
    if (!images.empty()) item.TextRect.Left += 12;
    done = false;
    if (OnCustomDrawEvent) OnCustomDrawEvent(this, C, item, done);
    if (done) continue;
    // Painted before the event, whose body then covers all but the two pixels at the right and
    // bottom.
    if (ev.Vertical && FViewDay->ShowShadows) {
      C->Brush()->SetColor(Colors.Separator);
      C->FillRect({ev.R.Left + 2, ev.R.Top + 2, ev.R.Right + 2, ev.R.Bottom + 2});
    }
    C->Brush()->SetColor(item.Color);
    C->FillRect(ev.R);
    // The clear brush keeps the outline from filling the body again. Pen width and brush style are
    // restored at once because the parts drawn later count on them.
    C->Brush()->SetStyle(bsClear);
    C->Pen()->SetColor(EventBorderColor != clNone ? EventBorderColor : Colors.Text);
    C->Pen()->SetWidth(item.Selected ? 2 : 1);
    C->Rectangle(ev.R);
    C->Pen()->SetWidth(1);
    C->Brush()->SetStyle(bsSolid);
    if (ev.Vertical && ev.R.Width() > 12) {
      // The show-time-as state along the event's left edge.
      cxDrawEventStateImage(C, {ev.R.Left, ev.R.Top, ev.R.Left + 5, ev.R.Bottom}, e.State);
      item.TextRect.Left += 4;
    }
    // The year's bands are five pixels high, so they get neither this mark nor the text further
    // down.
    if (!images.empty() && ev.R.Height() >= 8) {
      // A series' mark: a small ring; a single event's: a dot.
      C->Brush()->SetColor(Colors.Text);
      const Integer cy = ev.R.Top + std::min<Integer>(9, ev.R.Height() / 2);
      C->Ellipse(ev.R.Left + 3, cy - 3, ev.R.Left + 10, cy + 4);
      if (images.front() == 3) {
        // The middle is painted over in the event's own colour, which turns the dot into a ring.
        C->Brush()->SetColor(item.Color);
        C->Ellipse(ev.R.Left + 5, cy - 1, ev.R.Left + 8, cy + 2);
      }
    }
    if (weekish && showTime && (&CurrentView() == FViewWeek.get() ? FViewWeek->ShowTimeAsClock : FViewWeeks->ShowTimeAsClock)) {
      // The start as a clock face: a circle and its hour hand.
      const Integer cx = item.TextRect.Left + 6, cy = ev.R.Top + ev.R.Height() / 2;
      C->Brush()->SetColor(Colors.Content);
      C->Ellipse(cx - 6, cy - 6, cx + 7, cy + 7);
      // The remainder of half a day gives the hour on a twelve-hour dial: 3:00 is 0.125, a quarter
      // of the circle, so the hand points right. Screen y grows downwards, which is why the cosine
      // is subtracted.
      const double angle = std::fmod(e.StartDate, 0.5) * 2 * 2 * 3.14159265358979;
      C->MoveTo(cx, cy);
      C->LineTo(cx + static_cast<Integer>(std::lround(5 * std::sin(angle))),
                cy - static_cast<Integer>(std::lround(5 * std::cos(angle))));
      item.TextRect.Left += 15;
    }
    // Timed events in the day view wrap their text over several lines; the others have a single
    // centred line. DT_NOPREFIX keeps an ampersand in a subject from becoming an underline.
    if (ev.R.Height() >= 8)
      text(item.Text, item.TextRect,
           (ev.Vertical ? DT_WORDBREAK | DT_TOP : DT_SINGLELINE | DT_VCENTER) | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX,
           item.TextColor);
  }
  // Build leaves the marker empty when the current time is not in view.
  if (L.Marker.Width() > 0) {
    C->Brush()->SetColor(Colors.TimeMarker);
    C->FillRect(L.Marker);
  }
  // The resource navigator.
  for (size_t i = 0; i < L.Buttons.size(); ++i) {
    // There are eight glyphs, indexed by the button's position, so the layout must not hold more
    // buttons than that.
    static const char16_t* const glyphs[] = {u"|\u25C0", u"\u25C0\u25C0", u"\u25C0", u"\u25B6",
                                             u"\u25B6\u25B6", u"\u25B6|", u"\u2212", u"+"};
    C->Brush()->SetColor(Colors.Header);
    C->FillRect(L.Buttons[i]);
    frame(L.Buttons[i], Colors.Separator);
    text(WideString(glyphs[i]), L.Buttons[i], DT_CENTER | DT_VCENTER | DT_SINGLELINE, Colors.HeaderText);
  }
  // The scroll bar: the track, the thumb and the two arrow buttons.
  if (L.ScrollParts.size() == ScrollPartCount) {
    const auto& p = L.ScrollParts;
    C->Brush()->SetColor(Colors.Content);
    C->FillRect(p[spPageBack]);
    C->FillRect(p[spPageForward]);
    C->Brush()->SetColor(Colors.Separator);
    const TRect thumb = p[spThumb];
    // The thumb is inset more across the bar than along it, so it looks slimmer than its track.
    C->FillRect(L.ScrollVertical ? TRect{thumb.Left + 3, thumb.Top + 1, thumb.Right - 3, thumb.Bottom - 1}
                                 : TRect{thumb.Left + 1, thumb.Top + 3, thumb.Right - 1, thumb.Bottom - 3});
    const char16_t* const arrows[] = {L.ScrollVertical ? u"\u25B2" : u"\u25C0", L.ScrollVertical ? u"\u25BC" : u"\u25B6"};
    const Integer ends[] = {spLineBack, spLineForward};
    // The arrows use a smaller font; the former height is restored so the canvas font is not left
    // changed by them.
    const Integer height = C->Font()->Height();
    C->Font()->SetHeight(-8);
    for (Integer i = 0; i < 2; ++i) {
      const TRect& r = p[static_cast<size_t>(ends[i])];
      C->Brush()->SetColor(Colors.Header);
      C->FillRect(r);
      frame(r, Colors.Separator);
      text(WideString(arrows[i]), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, Colors.HeaderText);
    }
    C->Font()->SetHeight(height);
  }
}
