// What the calendar paints into the cells its scheduler hands over, and the
// text of its event balloon, as rules free of any window: the window's
// paint hooks (CalendarDrawing.cpp) only carry them out on a canvas.
#pragma once

#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Graphics.h"

struct TdvResData;

// One image a cell shows: its index in the small image list, where, and how
// opaque (0..255).
struct TCalendarCellImage {
  Integer Image = -1;
  Integer X = 0;
  Integer Y = 0;
  Integer Opacity = 255;
  bool operator==(const TCalendarCellImage& O) const {
    return Image == O.Image && X == O.X && Y == O.Y && Opacity == O.Opacity;
  }
};

// The task options of the window that change a task cell.
struct TCalendarTaskLook {
  bool OpenClosed = true;
  bool Status = false;
  bool Priority = false;
  bool Gauge = true;
};

class TCalendarDrawRules {
public:
  // The cell's colour: a task's is the custom overlay colour when chosen,
  // else its label; 0 and the scheduler's "no colour" become the window
  // colour; a selected event takes the selection colour.
  static TColor EventColor(Integer Kind, TColor LabelColor, bool UseCustomColor, TColor CustomColor, bool Selected,
                           TColor Window, TColor Highlight);
  // Whether the cell is filled solid rather than with a gradient.
  static bool Solid(bool Selected, bool Gradients) { return Selected || !Gradients; }
  // The percentage bar's width in a cell of that width; 0 draws nothing
  // (a bar of 7 pixels or less is not drawn).
  static Integer GaugeWidth(Integer Percent, Integer CellWidth);
  static Integer TaskStatusImage(const WideString& Status);
  static Integer TaskPriorityImage(const WideString& Priority);
  // A task cell's icons from its left edge, and how far they move the text.
  static std::vector<TCalendarCellImage> TaskImages(const TRect& R, const TCalendarTaskLook& Look, bool Done,
                                                    const WideString& Status, const WideString& Priority,
                                                    Integer& Shift);
  // The kind's own icon (journal, contact, finance; none in the time grid
  // for finance), at the cell's left; Tint is the finance icon's tint or
  // clNone. -1 for none.
  static Integer KindImage(Integer Kind, const WideString& Caption, bool TimeGrid, TColor& Tint);
  // The reminder and recurrence marks at the cell's left edge; Shift grows
  // by 10 when there are any.
  static std::vector<TCalendarCellImage> ReminderImages(const TRect& R, bool Reminder, bool Recurring,
                                                        Integer& Shift);
  // The text colour of a cell.
  static TColor FontColor(Integer Kind, bool Selected, Integer EventFontColor, TColor Window, TColor WindowText,
                          TColor HighlightText);
  // Whether Time is working time of the user: the weekday's flag and
  // start <= time of day < end.
  static bool IsWorkTime(const TdvResData& User, TDateTime Time);
  // "Caption [Type / Category]", the brackets only when there is a name.
  static WideString WithTypeAndCategory(const WideString& Caption, const WideString& TypeName,
                                        const WideString& CategoryName);
  // The balloon's body from the event's notes: cut to 4024, XML turned to
  // plain text, cut to 400 + ".....", "&amp;" read as "and", wrapped at 90.
  static WideString BalloonBody(const WideString& Notes);
  // Breaks Text before column Width at tab, line feed, carriage return,
  // blank or period, with CR LF.
  static WideString Wrap(const WideString& Text, Integer Width);
};

// The clock of the time ruler's header: hands computed here, drawn into a
// 36 x 36 box.
class TAnalogClock {
public:
  // The hour hand's place of 24 on the dial.
  static Integer HourPosition(Integer Hour, Integer Minute);
  // Where a hand of that length ends when it points at K of N.
  static TPoint HandEnd(TPoint Centre, Integer K, Integer N, Integer Length);
  // Draws the clock for the time into the box at (X, Y).
  static void Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Hour, Integer Minute, TColor Color);
};
