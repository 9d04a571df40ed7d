// The scheduler's layout: what each view shows where, built from the store
// for the dates and options of the moment, read by painting and hit tests.
// Private to the pack.
#pragma once

#include <vector>

#include "platform/scheduler/Scheduler.h"

struct TcxScheduler::TLayout {
  struct TCell {
    TRect R;
    TDateTime Start = 0;
    TDateTime Finish = 0;
    Integer Resource = -1;
    TcxSchedulerHitKind Kind = shkTimeCell;
    bool Work = false;
    // The day of the month drawn in the cell (the year); 0 for none.
    Integer DayNumber = 0;
  };
  struct THeader {
    TRect R;
    TcxSchedulerHitKind Kind = shkDayHeader;
    TDateTime Date = 0;
    Integer Resource = -1;
    WideString Text;
  };
  struct TEventView {
    TRect R;
    TSchedulerEvent* Event = nullptr;
    Integer Resource = -1;
    // Drawn along the time ruler (the day view's body).
    bool Vertical = false;
  };
  struct TRuler {
    TRect R;
    TDateTime Time = 0;
    bool Header = false;
    bool Additional = false;
    // A slot inside the hour, its minutes shown.
    bool Minor = false;
    WideString Text;
  };
  std::vector<TCell> Cells;
  std::vector<THeader> Headers;
  std::vector<TEventView> Events;
  std::vector<TRuler> Rulers;
  std::vector<TRect> Separators;
  std::vector<TRect> Buttons;
  // The current-time line, when today is shown.
  TRect Marker;
  TDateTime First = 0;
  TDateTime Last = 0;
  TSchedulerEventList List;
  Integer SlotsPerHour = 2;
  // The scroll bar's parts (none without a bar), its direction, and for the
  // day view its rows: all of them, those shown and the first shown.
  std::vector<TRect> ScrollParts;
  bool ScrollVertical = true;
  Integer ScrollRange = 0;
  Integer ScrollPage = 0;
  Integer ScrollPos = 0;
  // The days laid out (the time grid's units are theirs).
  size_t Days = 0;

  void Build(TcxScheduler& S, const TRect& Bounds);
  void PlaceScrollParts(const TRect& Bar);
};
