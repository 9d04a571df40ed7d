// The date palettes of the tasks list's pop-up menu: 7 columns by 4 rows of
// cells "+1" .. "+28" standing for that many days after a base date (the
// focused task's start or due day, or today), with today's cell highlighted
// and each cell's hint the date it gives; and the four buttons "Today",
// "Tomorrow", "Today+7 Days", "Today+28 Days". A cell moves each selected
// task's own date (codes 200 start, 201 due), a button sets today + n
// (203 start, 202 due).
#pragma once

#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

class TTaskDatePalette {
public:
  static constexpr Integer ColCount = 7, RowCount = 4;
  static constexpr Integer CellWidth = 24, CellHeight = 18;

  // Due false: the start-date palette.
  explicit TTaskDatePalette(bool Due) : FDue(Due) {}
  bool Due() const noexcept { return FDue; }
  // "Adjust Start Date to:" / "Adjust Due Date to:".
  WideString Label() const;
  // The code a cell runs (200 / 201) and a button runs (203 / 202).
  Integer CellCode() const noexcept { return FDue ? 201 : 200; }
  Integer ButtonCode() const noexcept { return FDue ? 202 : 203; }

  // The whole-day part of the task's date, or Today when it has none (not
  // after 1). Until set up (no focused task) there is no base.
  void SetUp(TDateTime TaskDate, TDateTime Today);
  void Clear() noexcept { FReady = false; }
  bool Ready() const noexcept { return FReady; }
  TDateTime BaseDate() const noexcept { return FBase; }
  TDateTime Today() const noexcept { return FToday; }

  // The days a cell stands for: Row * 7 + Col + 1.
  static Integer CellDays(Integer Col, Integer Row) noexcept { return Row * ColCount + Col + 1; }
  static WideString CellCaption(Integer Col, Integer Row);
  // Base + n as a long date.
  WideString CellHint(Integer Col, Integer Row) const;
  // Base + n is today.
  bool CellIsToday(Integer Col, Integer Row) const noexcept;

  struct TButton {
    WideString Caption;
    Integer Days;
  };
  static const std::vector<TButton>& Buttons();

private:
  bool FDue;
  bool FReady = false;
  TDateTime FBase = 0;
  TDateTime FToday = 0;
};
