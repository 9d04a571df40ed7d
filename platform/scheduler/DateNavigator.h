// The scheduler pack's month navigator: one month as a grid of days under
// its header and weekday captions, a selected day or range of days, marked
// (bold) days, week rules of the settings, and paint hooks through which the
// owner draws each part in its theme before (or instead of) the default.
#pragma once

#include <functional>
#include <set>

#include "platform/vcl/Controls.h"

class TCanvas;

// Done = true skips the navigator's own drawing of that part.
using TDateNavigatorDrawEvent = std::function<void(TObject* Sender, TCanvas* Canvas, const TRect& R, bool& Done)>;
// DayOfWeek 1 = Sunday .. 7 = Saturday.
using TDateNavigatorDayCaptionEvent =
    std::function<void(TObject* Sender, TCanvas* Canvas, const TRect& R, Integer DayOfWeek, bool& Done)>;
using TDateNavigatorDayNumberEvent = std::function<void(TObject* Sender, TCanvas* Canvas, const TRect& R,
                                                        TDateTime Day, bool Selected, bool& Done)>;

class TDateNavigator : public TCustomControl {
  VX_CLASS(TDateNavigator, TCustomControl)
  explicit TDateNavigator(TComponent* AOwner);

  // The selected range's first and last day (whole days); one day when equal.
  TDateTime Date() const noexcept { return FSelStart; }
  TDateTime SelStart() const noexcept { return FSelStart; }
  TDateTime SelFinish() const noexcept { return FSelFinish; }
  // Selects the one day and shows its month; OnSelectionChanged when it
  // changed.
  void SetDate(TDateTime Value);
  // Selects the days from one to the other (in either order), unless
  // SingleSelection, which keeps the first alone.
  void SelectRange(TDateTime From, TDateTime To);
  bool SingleSelection = true;

  // The shown month's first day.
  TDateTime FirstDate() const noexcept { return FFirstDate; }
  void SetFirstDate(TDateTime Value);
  // The first day of the grid (the week holding the month's first day).
  TDateTime GridStart() const;

  // 1 Sunday .. 7 Saturday.
  Integer StartOfWeek() const noexcept { return FStartOfWeek; }
  void SetStartOfWeek(Integer Value);
  // 0 and 1 from 1 January, 2 the first full week, 3 the first week of
  // four days or more.
  Integer FirstWeekOfYear() const noexcept { return FFirstWeekOfYear; }
  void SetFirstWeekOfYear(Integer Value);
  bool ShowWeekNumbers() const noexcept { return FShowWeekNumbers; }
  void SetShowWeekNumbers(bool Value);
  // The number of the week starting on WeekStart by the rules above.
  Integer WeekNumber(TDateTime WeekStart) const;

  // Days drawn bold (whole days).
  void SetMarkedDays(const std::set<Integer>& Days);
  bool IsMarked(TDateTime Day) const;

  // Geometry: the header, the captions and six week rows share the height.
  TRect HeaderRect() const;
  TRect DayRect(TDateTime Day) const;
  // The day under a client point; -1 outside the days.
  TDateTime DayAt(Integer X, Integer Y) const;

  TNotifyEvent OnSelectionChanged;
  // The shown month changed (after OnSelectionChanged when a selection
  // moved it).
  TNotifyEvent OnPeriodChanged;
  TDateNavigatorDrawEvent OnCustomDrawBackground;
  TDateNavigatorDrawEvent OnCustomDrawContent;
  TDateNavigatorDayCaptionEvent OnCustomDrawDayCaption;
  TDateNavigatorDayNumberEvent OnCustomDrawDayNumber;
  TDateNavigatorDrawEvent OnCustomDrawHeader;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void WndProc(TMessage& Message) override;

private:
  Integer RowHeight() const;
  Integer ColumnWidth() const;
  Integer DaysLeft() const;
  void Select(TDateTime From, TDateTime To);

  TDateTime FSelStart = 0;
  TDateTime FSelFinish = 0;
  TDateTime FFirstDate = 0;
  Integer FStartOfWeek = 2;
  Integer FFirstWeekOfYear = 0;
  bool FShowWeekNumbers = false;
  std::set<Integer> FMarkedDays;
};
