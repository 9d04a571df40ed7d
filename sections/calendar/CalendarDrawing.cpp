/*
 * Decides what the calendar's cells look like, paints them, and builds the balloon shown over an
 * event. The static rules turn plain values into colours, image positions and text, and the form's
 * hooks feed them from the scheduler's items and carry the results out on the canvas.
 * BindSchedulerDrawing attaches the hooks, so it has to run before any of them can take effect.
 * While an event is painted, one running offset collects the width of the icons on the left, and
 * the text starts after it. For the balloon, a mouse move runs the hit test, builds title and
 * text, and compares the date line kept by the form with the id held by the navigator bar.
 */
#include "sections/calendar/CalendarDrawing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "controls/Balloon.h"
#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "datamodule/BlobBytes.h"
#include "datamodule/CalendarStorage.h"
#include "datamodule/Lookups.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ImgList.h"
#include "sections/calendar/uCalendarForm.h"

namespace {

// The item kinds the drawing tells apart.
constexpr Integer cdEventKind = 3000, cdTaskKind = 4000, cdContactKind = 2000, cdJournalKind = 6000,
                  cdFinanceKind = 81000;

TColor cdLower(TColor Color, Integer By) { return ShiftColor(Color, -By); }

bool cdStartsWith(const WideString& Text, const WideString& Prefix) {
  return Text.size() >= Prefix.size() && Text.compare(0, Prefix.size(), Prefix) == 0;
}

// The search resumes after the inserted text, so a To that contains From is not replaced again.
// From must not be empty, as an empty text is found at every position.
WideString cdReplaceAll(WideString Text, const WideString& From, const WideString& To) {
  for (size_t at = Text.find(From); at != WideString::npos; at = Text.find(From, at + To.size()))
    Text.replace(at, From.size(), To);
  return Text;
}

}  // namespace

// ============================================================================
// the rules
// ============================================================================

TColor TCalendarDrawRules::EventColor(Integer Kind, TColor LabelColor, bool UseCustomColor, TColor CustomColor,
                                      bool Selected, TColor Window, TColor Highlight) {
  // Selection is tested first, so neither a label nor the custom task colour shows on a selected
  // cell.
  if (Selected) return Highlight;
  TColor c = Kind == cdTaskKind && UseCustomColor ? CustomColor : LabelColor;
  // Tested after the choice above, so it covers the custom colour as well as the label. Black has
  // the value 0 too and therefore also ends up as the window colour.
  if (c == 0 || c == clNone) c = Window;
  return c;
}

Integer TCalendarDrawRules::GaugeWidth(Integer Percent, Integer CellWidth) {
  // Dividing by 100.0 keeps the fraction until the final cut. 50 percent of a 16 pixel cell gives
  // 8 and is drawn; 50 percent of 15 gives 7.5, cut to 7, and so 0.
  const Integer w = static_cast<Integer>(std::trunc(Percent / 100.0 * CellWidth));
  return w > 7 ? w : 0;
}

Integer TCalendarDrawRules::TaskStatusImage(const WideString& Status) {
  static const std::pair<const char16_t*, Integer> images[] = {
      {u"Deferred", 86},  {u"Waiting for something", 95}, {u"Waiting on someone", 94},
      {u"Completed", 88}, {u"In Progress", 91},           {u"Not Started", 93}};
  // The match is exact, including case, against the English status texts. Any other status, an
  // empty one included, gives -1, which TaskImages turns into an empty slot.
  for (const auto& [name, image] : images)
    if (Status == name) return image;
  return -1;
}

Integer TCalendarDrawRules::TaskPriorityImage(const WideString& Priority) {
  if (Priority == u"Urgent") return 488;
  if (Priority == u"Low") return 487;
  if (Priority == u"Important") return 486;
  return -1;
}

// Adds to Shift rather than setting it, so the caller's offset carries on. With all three options
// on and a cell 60 wide starting at 100, the icons stand at 102, 120 and 138 and Shift grows by
// 54. Narrow cells drop icons from the right: a width of 15 leaves room for the open/closed icon
// only.
std::vector<TCalendarCellImage> TCalendarDrawRules::TaskImages(const TRect& R, const TCalendarTaskLook& Look,
                                                               bool Done, const WideString& Status,
                                                               const WideString& Priority, Integer& Shift) {
  std::vector<TCalendarCellImage> out;
  Integer x = R.Left + 2;
  const Integer y = R.Top + 2;
  const Integer width = R.Width();
  if (Look.OpenClosed && width > 10) {
    out.push_back({Done ? 88 : 92, x, y, 255});
    x += 18;
    Shift += 18;
  }
  if (Look.Status && width > 20) {
    const Integer image = TaskStatusImage(Status);
    // An unknown status draws nothing but still uses up its 18 pixels, so the priority icon and
    // the text keep the same place from task to task.
    if (image >= 0) out.push_back({image, x, y, 255});
    x += 18;
    Shift += 18;
  }
  if (Look.Priority && width > 40) {
    const Integer image = TaskPriorityImage(Priority);
    if (image >= 0) out.push_back({image, x, y, 96});
    // Only Shift moves here, because no icon of this method follows. The slot is reserved even
    // when the priority has no image.
    Shift += 18;
  }
  return out;
}

Integer TCalendarDrawRules::KindImage(Integer Kind, const WideString& Caption, bool TimeGrid, TColor& Tint) {
  // Reset on entry, so a tint left in the caller's variable cannot colour a journal or contact
  // icon.
  Tint = clNone;
  switch (Kind) {
    case cdJournalKind: return 190;
    case cdContactKind: return 380;
    case cdFinanceKind:
      if (TimeGrid) return -1;
      // A debit shows red, a credit green.
      if (cdStartsWith(Caption, u"DB ")) {
        // A TColor holds red in its lowest byte, so 0x88 there is a dark red, and 0x8800 below is
        // a dark green.
        Tint = 0x00000088;
        return 290;
      }
      Tint = 0x00008800;
      return 291;
    default: return -1;
  }
}

std::vector<TCalendarCellImage> TCalendarDrawRules::ReminderImages(const TRect& R, bool Reminder, bool Recurring,
                                                                   Integer& Shift) {
  std::vector<TCalendarCellImage> out;
  if (Reminder && Recurring)
    out = {{297, R.Left + 1, R.Top + 1, 255}, {298, R.Left + 2, R.Top + 9, 255}};
  else if (Reminder)
    out = {{297, R.Left + 1, R.Top + 1, 255}};
  else if (Recurring)
    out = {{298, R.Left + 2, R.Top + 1, 255}};
  // Counted once even for two marks: with both present the recurrence mark sits 8 pixels below the
  // reminder mark, not beside it.
  if (!out.empty()) Shift += 10;
  return out;
}

TColor TCalendarDrawRules::FontColor(Integer Kind, bool Selected, Integer EventFontColor, TColor Window,
                                     TColor WindowText, TColor HighlightText) {
  // A journal entry ignores the event's own font colour, but selection still comes before the
  // kind.
  TColor c = Selected ? HighlightText : Kind == cdJournalKind ? WindowText : static_cast<TColor>(EventFontColor);
  // Text in the window colour would not read on the cell.
  if (c == Window) c = WindowText;
  return c;
}

bool TCalendarDrawRules::IsWorkTime(const TdvResData& User, TDateTime Time) {
  // DayOfWeek counts from Sunday = 1; the user's days from Monday.
  const Integer day = (DayOfWeek(Time) + 5) % 7;
  // The index above maps Sunday, 1, to (1 + 5) % 7 = 6 and Monday, 2, to 0. A day that is not
  // flagged is never working time, whatever its hours say.
  if (!User.IsWorkDay[day]) return false;
  // Compared in whole minutes: the cell starts are sums of fractions.
  const auto minutes = [](TDateTime T) { return std::lround((T - std::floor(T)) * 1440.0); };
  // Only the time of day of each value counts, so the dates stored with the user's hours do not
  // matter. With hours from 8:00 to 17:00, that is 480 to 1020, 16:59 is working time and 17:00 is
  // not.
  const long t = minutes(Time);
  return minutes(User.DayBegins[day]) <= t && t < minutes(User.DayEnds[day]);
}

WideString TCalendarDrawRules::WithTypeAndCategory(const WideString& Caption, const WideString& TypeName,
                                                   const WideString& CategoryName) {
  WideString names = TypeName;
  // The slash appears only between two names. An empty type with the category "Private" turns
  // "Lunch" into "Lunch [Private]".
  if (!CategoryName.empty()) names += (names.empty() ? u"" : u" / ") + CategoryName;
  return names.empty() ? Caption : Caption + u" [" + names + u"]";
}

// Walks the text once, with lineStart at the first character not yet copied to the result. Width
// must be at least 1, or a hard break would not move forward. For "hello world foo" and a width of
// 10, the limit is met at index 10, the last blank before it is at 5, and the result is "hello ",
// CR LF, "world foo".
WideString TCalendarDrawRules::Wrap(const WideString& Text, Integer Width) {
  WideString out;
  size_t lineStart = 0;
  size_t i = 0;
  while (i < Text.size()) {
    if (Text[i] == u'\n' || Text[i] == u'\r') {
      // A line break already in the text is copied as it is and restarts the column count. CR LF
      // passes through here twice, once for each character, and is not doubled.
      out += Text.substr(lineStart, i + 1 - lineStart);
      lineStart = ++i;
      continue;
    }
    if (static_cast<Integer>(i - lineStart) >= Width) {
      // Breaks after the last break character of the line, or hard at Width.
      size_t at = WideString::npos;
      for (size_t j = i; j > lineStart; --j) {
        const char16_t c = Text[j - 1];
        if (c == u' ' || c == u'\t' || c == u'.') {
          at = j;
          break;
        }
      }
      // A word longer than the line has no break character, so it is cut at the limit.
      if (at == WideString::npos) at = i;
      out += Text.substr(lineStart, at - lineStart) + u"\r\n";
      lineStart = at;
      // Goes back to the start of the new line, so the characters carried over from the old one
      // count towards its width.
      i = at;
      continue;
    }
    ++i;
  }
  // The last line has no break after it; a text of exactly Width characters therefore comes back
  // unchanged.
  out += Text.substr(lineStart);
  return out;
}

WideString TCalendarDrawRules::BalloonBody(const WideString& Notes) {
  WideString body = Notes.substr(0, 4024);
  // Only notes that begin with the XML declaration are converted; a blank in front of it leaves
  // them as they are. Converting before the next cut makes the 400 characters count readable text,
  // not markup.
  if (cdStartsWith(body, u"<?xml")) body = HTMLToPlainText(body);
  if (body.size() >= 401) body = body.substr(0, 400) + u".....";
  // Replaced before wrapping, because "and" is shorter than the entity and the line lengths have
  // to be those of the final text.
  body = cdReplaceAll(body, u"&amp;", u"and");
  return Wrap(body, 90);
}

// ============================================================================
// the clock
// ============================================================================

Integer TAnalogClock::HourPosition(Integer Hour, Integer Minute) {
  // Two places per hour, with the minutes rounding to the nearest one: 3:20 gives 6, 3:30 gives 7
  // and 3:46 gives 8. 11:50 gives 24, which HandEnd turns into the same direction as 0.
  Integer p = 2 * (Hour % 12);
  if (Minute >= 30) ++p;
  if (Minute >= 46) ++p;
  return p;
}

TPoint TAnalogClock::HandEnd(TPoint Centre, Integer K, Integer N, Integer Length) {
  constexpr double pi = 3.14159265358979323846;
  // Starts at twelve o'clock and turns clockwise as K grows, a full circle for K = N. K = 15 of 60
  // gives the angle 0, a hand pointing right. The sine is subtracted below because Y grows
  // downwards on the canvas.
  const double a = pi / 2 - 2 * pi * K / N;
  return {Centre.X + static_cast<Integer>(std::trunc(std::cos(a) * Length)),
          Centre.Y - static_cast<Integer>(std::trunc(std::sin(a) * Length))};
}

void TAnalogClock::Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Hour, Integer Minute, TColor Color) {
  const TPoint centre{X + 18, Y + 18};
  Canvas->Pen()->SetColor(Color);
  Canvas->Pen()->SetWidth(1);
  // With a clear brush the rounded frame leaves the background visible, so the caller fills the
  // header before drawing the clock. The brush is set back to solid at the end for the fills that
  // follow.
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->RoundRect(X + 4, Y + 4, X + 32, Y + 32, 3, 3);
  for (const TPoint end : {HandEnd(centre, HourPosition(Hour, Minute), 24, 9), HandEnd(centre, Minute, 60, 12)}) {
    Canvas->MoveTo(centre.X, centre.Y);
    Canvas->LineTo(end.X, end.Y);
  }
  Canvas->Brush()->SetStyle(bsSolid);
}

// ============================================================================
// the window's paint hooks
// ============================================================================

namespace {

// Gives nullptr when there is no data module or the list is of another class; cdDraw then leaves
// the icon out and the rest of the cell is still painted.
TPlixPngImageList* cdSmallImages() { return dm != nullptr ? dynamic_cast<TPlixPngImageList*>(dm->ImageListSmall) : nullptr; }

void cdDraw(TCanvas* Canvas, const TCalendarCellImage& I) {
  if (TPlixPngImageList* list = cdSmallImages()) DrawPngImage(list, I.Image, Canvas, I.X, I.Y, I.Opacity, 0);
}

}  // namespace

// Most handlers capture this form, so the scheduler must not call them once the form is gone.
void TCalendarForm::BindSchedulerDrawing() {
  TcxScheduler& s = *cxScheduler1;
  s.OnCustomDrawEvent = [this](TObject*, TCanvas* C, TcxSchedulerEventDrawItem& Item, bool& Done) {
    cxScheduler1CustomDrawEvent(C, Item, Done);
  };
  s.OnCustomDrawGroupSeparator = [](TObject*, TCanvas* C, TcxSchedulerCustomDrawItem& Item, bool& Done) {
    C->Brush()->SetColor(clBtnFace);
    // Reaches one pixel below the item's bounds, so no line of another colour remains under the
    // separator.
    C->FillRect({Item.Bounds.Left, Item.Bounds.Top, Item.Bounds.Right, Item.Bounds.Bottom + 1});
    Done = true;
  };
  // Done is not passed on: the handler only changes the item's colours and leaves the painting to
  // the scheduler.
  s.OnCustomDrawResourceHeader = [this](TObject*, TCanvas*, TcxSchedulerCustomDrawItem& Item, bool&) {
    cxScheduler1CustomDrawResourceHeader(Item);
  };
  s.ViewDay().OnCustomDrawContainer = [this](TObject*, TCanvas* C, TcxSchedulerCustomDrawItem& Item, bool& Done) {
    cxScheduler1ViewDayCustomDrawContainer(C, Item, Done);
  };
  s.ViewDay().OnCustomDrawTimeRuler = [this](TObject*, TCanvas* C, TcxSchedulerTimeRulerDrawItem& Item, bool& Done) {
    cxScheduler1ViewDayCustomDrawTimeRuler(C, Item, Done);
  };
  s.OnIsWorkTime = [this](TObject*, Integer Resource, TDateTime Time, bool& IsWork) {
    cxScheduler1IsWorkTime(Resource, Time, IsWork);
  };
  s.OnMouseMove = [this](TObject*, TShiftState Shift, Integer X, Integer Y) { cxScheduler1MouseMove(Shift, X, Y); };
  s.OnMouseLeave = [](TObject*) { HideEventBalloon(); };
  // The months stand on the face colour; each navigator draws its captions
  // and days over it in its own font.
  s.OnDateNavigatorCustomDrawContent = [](TObject*, TCanvas* C, const TRect& R, bool& Done) {
    C->Brush()->SetColor(clBtnFace);
    C->FillRect(R);
    Done = true;
  };
}

// The calendar user of a resource's key; nullptr for none.
static TdvResData* CalendarUserOf(const WideString& ResourceID) {
  return dm != nullptr && !ResourceID.empty() ? dm->FindResourceByResourceID(ResourceID) : nullptr;
}

void TCalendarForm::cxScheduler1CustomDrawEvent(TCanvas* C, TcxSchedulerEventDrawItem& Item, bool& Done) {
  TSchedulerEvent* e = Item.Event;
  if (e == nullptr) return;
  const TRect r = Item.Bounds;
  // An event without a record type of its own is treated as a plain calendar event.
  const Integer kind = e->RecType > 0 ? e->RecType : cdEventKind;
  Integer x = 0;
  // 1, 2: the colour and the background.
  TColor label = Item.Color;
  // A task's own background replaces the scheduler's colour as its label, but the custom overlay
  // colour, when switched on, still wins in EventColor.
  if (kind == cdTaskKind && e->BackColor != SchedulerDefaultColor) label = static_cast<TColor>(e->BackColor);
  const TColor c = TCalendarDrawRules::EventColor(kind, label, actShowTasksOtherColor->Checked(),
                                                  static_cast<TColor>(OverlayTaskColor), Item.Selected, clWindow,
                                                  clHighlight);
  Item.Color = c;
  if (TCalendarDrawRules::Solid(Item.Selected, actEventGradients->Checked())) {
    C->Brush()->SetColor(c);
    C->FillRect(r);
  } else {
    C->GradientFill(r, c, cdLower(c, 64), true);
  }
  const bool timeGrid = &cxScheduler1->CurrentView() == &cxScheduler1->ViewTimeGrid();
  // 3: a task's bar and icons.
  if (kind == cdTaskKind) {
    if (actShowOverlayTaskGauge->Checked()) {
      const Integer w = TCalendarDrawRules::GaugeWidth(e->PercentComplete, r.Width());
      // The bar is a strip 4 pixels high along the bottom edge, painted over the background and
      // before the icons.
      if (w > 0) C->GradientFill({r.Left, r.Bottom - 4, r.Left + w, r.Bottom}, ShiftColor(clYellow, 48),
                                 cdLower(clYellow, 64), true);
    }
    const TCalendarTaskLook look{actShowOverlayTaskIcons->Checked(), actShowOverlayTaskIcons_Status->Checked(),
                                 actShowOverlayTaskIcons_Priority->Checked(), actShowOverlayTaskGauge->Checked()};
    for (const TCalendarCellImage& i :
         TCalendarDrawRules::TaskImages(r, look, e->Done, e->Status, e->Priority, x))
      cdDraw(C, i);
  }
  // 4 - 6: the kind's icon.
  TColor tint = clNone;
  // The icon goes to the left edge without adding x. That works because only tasks have moved x so
  // far, and KindImage has no icon for them.
  const Integer kindImage = TCalendarDrawRules::KindImage(kind, e->Subject, timeGrid, tint);
  // The background is already painted at this point, so this changes the colour left in the item,
  // not the fill of the cell.
  if (kind == cdFinanceKind) Item.Color = clWindow;
  if (kindImage >= 0) {
    // The tint is a setting shared beyond this cell, so it is put back right after the icon;
    // otherwise the red or green would carry over to icons drawn later.
    const TColor saved = MainThemeIconTintColor;
    if (tint != clNone) MainThemeIconTintColor = tint;
    cdDraw(C, {kindImage, r.Left + 2, r.Top + 2, 255});
    MainThemeIconTintColor = saved;
  }
  if (kindImage >= 0 || (kind == cdFinanceKind && !timeGrid)) x += 18;
  // 7: reminder and recurrence.
  for (const TCalendarCellImage& i : TCalendarDrawRules::ReminderImages(
           r, e->ReminderOn, e->IsRecurring() || e->Pattern() != nullptr, x))
    cdDraw(C, i);
  // 8: the flag.
  if (dm != nullptr && e->flag1 > 0) {
    const Integer flag = dm->LoadFlagImageIndex(e->flag1);
    if (flag >= 0 && dm->ImageListFlagMarkers != nullptr) {
      // Placed after whatever icons came before it, and x grows only when a flag is really drawn,
      // so a missing image leaves no gap.
      DrawPngImage(dm->ImageListFlagMarkers, flag, C, r.Left + x, r.Top + 2, 255, 0);
      x += 18;
    }
  }
  // 9: the calendar user, when the view does not group by user.
  if (cxScheduler1->CurrentView().GroupingKind == gkNone) {
    const TdvResData* user = CalendarUserOf(e->ResourceID);
    // The users' icons are the data module's list the user editor made.
    auto* icons = dm != nullptr ? dynamic_cast<TCustomImageList*>(dm->FindComponent("ImageListUsers")) : nullptr;
    // The index is checked against the list, since a user may have no icon or one the list does
    // not hold. The icon stands at the right edge and does not move the text.
    if (user != nullptr && icons != nullptr && user->ImageIndex >= 0 && user->ImageIndex < icons->Count())
      icons->Draw(C, r.Right - 20, r.Top + 2, user->ImageIndex);
  }
  // 10: the font.
  if (!e->FontStyle.empty()) C->Font()->SetStyle(TextToFontStyle(UTF8Encode(e->FontStyle)));
  // A font colour of 0 means that none was chosen, so the window's text colour is used.
  const Integer fontColor = e->FontColor != 0 ? e->FontColor : static_cast<Integer>(clWindowText);
  C->Font()->SetColor(TCalendarDrawRules::FontColor(kind, Item.Selected, fontColor, clWindow, clWindowText,
                                                    clHighlightText));
  // 11: the text, in the rectangle moved past the icons.
  Item.TextRect.Left += x;
  C->SetBkMode(TRANSPARENT);
  const bool dayView = &cxScheduler1->CurrentView() == &cxScheduler1->ViewDay();
  // All-day events, the other views and cells lower than 24 pixels get one line ending in an
  // ellipsis. Only a taller timed cell of the day view wraps its text, within the item's own text
  // rectangle.
  if (e->AllDay || !dayView || r.Height() < 24) {
    TRect t{r.Left + x + 3, r.Top + 3, r.Right, r.Bottom};
    C->DrawText(Item.Text, t, DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX | DT_END_ELLIPSIS);
  } else {
    TRect t = Item.TextRect;
    C->DrawText(Item.Text, t, DT_WORDBREAK | DT_TOP | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  // The canvas goes on to other cells, so an event's bold or italic must not stay set.
  C->Font()->SetStyle({});
  // 12: the rectangle moved back.
  Item.TextRect.Left -= x;
  Done = true;
}

void TCalendarForm::cxScheduler1CustomDrawResourceHeader(TcxSchedulerCustomDrawItem& Item) {
  if (Item.Resource < 0 || dm == nullptr) return;
  try {
    TSchedulerDBStorage& store = dm->SchedulerDBStorage();
    // The resource index comes from the scheduler and is checked against the storage before it is
    // used, as the two may differ in length.
    if (Item.Resource >= store.ResourceCount()) return;
    const TdvResData* user = CalendarUserOf(store.Resources(Item.Resource).ResourceID);
    if (Item.Resource == cxScheduler1->SelResource()) {
      Item.Color = user != nullptr ? static_cast<TColor>(user->Color) : clHighlight;
      Item.TextColor = clHighlightText;
    } else if (user != nullptr) {
      Item.Color = static_cast<TColor>(user->Color);
      // The text is a shade of the header's own colour: 100 darker on a light colour, 100 lighter
      // on a dark one, so it stays readable on whatever colour the user has.
      Item.TextColor = ColorLightness(Item.Color) > 89 ? ShiftColor(Item.Color, -100) : ShiftColor(Item.Color, 100);
    } else {
      Item.Color = clBtnFace;
      Item.TextColor = clWindowText;
    }
  } catch (...) {
    // A header is painted in the pack's colours rather than not at all.
  }
}

// The all-day row takes its user's colour, darker, so each user's column
// reads as theirs; without a user, the face colour, darker.
void TCalendarForm::cxScheduler1ViewDayCustomDrawContainer(TCanvas* C, TcxSchedulerCustomDrawItem& Item,
                                                           bool& Done) {
  TColor fill = clBtnFace;
  if (TSchedulerDBStorage* store = cxScheduler1->Storage();
      store != nullptr && Item.Resource >= 0 && Item.Resource < store->ResourceCount())
    fill = static_cast<TColor>(store->Resources(Item.Resource).Color);
  // The face colour is a system colour index, not an RGB value, so it is resolved before its
  // channels are lowered.
  C->Brush()->SetColor(cdLower(ColorToRGB(fill), 64));
  C->FillRect(Item.Bounds);
  Done = true;
}

void TCalendarForm::cxScheduler1ViewDayCustomDrawTimeRuler(TCanvas* C, TcxSchedulerTimeRulerDrawItem& Item,
                                                           bool& Done) {
  const TRect& r = Item.Bounds;
  if (Item.Header) {
    C->Brush()->SetColor(clBtnFace);
    C->FillRect(r);
    // The scheduler's own clock, when set, replaces the system time, so the header follows the
    // same time as the scheduler.
    TDateTime now = cxScheduler1->Clock ? cxScheduler1->Clock() : Now();
    if (Item.AdditionalZone && !AdditionalZoneId.empty())
      now = TcxScheduler::ConvertTime(now, AnsiString(), AdditionalZoneId);
    Word h = 0, m = 0, sec = 0, ms = 0;
    DecodeTime(now, h, m, sec, ms);
    const Integer centre = (r.Left + r.Right) / 2;
    TAnalogClock::Draw(C, centre - 19, r.Top + 2, h, m, clBtnShadow);
    // The text starts 38 pixels down, just under the 36 pixel clock, so a lower header shows the
    // clock alone.
    if (r.Height() > 50) {
      C->Font()->SetName(u"Tahoma");
      C->Font()->SetSize(7);
      C->Font()->SetColor(clBtnShadow);
      C->SetBkMode(TRANSPARENT);
      TRect t{r.Left, r.Top + 38, r.Right, r.Bottom};
      // Midnight and noon read as 12: 0:05 becomes "12:05 am" and 13:07 becomes "1:07 pm".
      const Integer h12 = h % 12 == 0 ? 12 : h % 12;
      const std::string text = std::to_string(h12) + ":" + (m < 10 ? "0" : "") + std::to_string(m) +
                               (h < 12 ? " am" : " pm");
      C->DrawText(UTF8Decode(text), t, DT_CENTER | DT_TOP | DT_SINGLELINE);
    }
    Done = true;
    return;
  }
  // With a second zone the pack paints the hours.
  if (!cxScheduler1->ViewDay().AdditionalTimeZone.empty()) return;
  C->Brush()->SetColor(clBtnFace);
  C->FillRect(r);
  // At least one slot, because n divides the row height and the hour below.
  const Integer n = std::max<Integer>(1, Item.SlotsPerHour);
  const Integer middle = (r.Left + r.Right) / 2;
  C->SetBkMode(TRANSPARENT);
  if (Item.MinuteFont != nullptr) C->Font()->Assign(Item.MinuteFont);
  C->Font()->SetColor(clWindowText);
  for (Integer k = 1; k < n; ++k) {
    // Multiplying before dividing spreads the rounding over the row. With 4 slots in a row 80
    // high, the lines fall at 20, 40 and 60 with the labels 15, 30 and 45; with 12 slots the first
    // label is padded to "05".
    const Integer y = r.Top + r.Height() * k / n;
    C->Pen()->SetColor(cdLower(clWindow, 16));
    C->MoveTo(middle + 4, y);
    C->LineTo(r.Right - 6, y);
    const std::string label = std::to_string(std::lround(60.0 * k / n));
    C->TextOut(middle + 4, y + 1, UTF8Decode(label.size() < 2 ? "0" + label : label));
  }
  const WideString& text = Item.Text;
  // The split below expects a text that ends in a separator and two digits, such as "9:00", giving
  // "9" and "00". A shorter text, or a row with a single slot, is drawn whole.
  if (n < 2 || text.size() < 3) {
    TRect t{r.Left, r.Top, middle, r.Bottom};
    C->DrawText(text, t, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  } else {
    TRect minutes{middle + 2, r.Top + 2, r.Right, r.Top + 18};
    C->DrawText(text.substr(text.size() - 2), minutes, DT_LEFT | DT_TOP | DT_SINGLELINE);
    const WideString hourText = text.substr(0, text.size() - 3);
    // The large hour only where the row can hold it (the minutes' font keeps
    // in a row fitted to the window).
    if (Item.LargeHourFont != nullptr) C->Font()->Assign(Item.LargeHourFont);
    if (C->TextHeight(hourText) > r.Height() && Item.MinuteFont != nullptr) C->Font()->Assign(Item.MinuteFont);
    // Assigning a font brings its colour along, so the text colour is set again.
    C->Font()->SetColor(clWindowText);
    TRect hour{r.Left, r.Top, middle, r.Top + std::min<Integer>(r.Height(), 40)};
    C->DrawText(hourText, hour, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  }
  C->Pen()->SetColor(clBtnShadow);
  Word h = 0, m = 0, sec = 0, ms = 0;
  DecodeTime(Item.Date, h, m, sec, ms);
  // The line under the last hour of the day starts at the left edge; the others are indented by 5
  // pixels.
  C->MoveTo(h == 23 ? r.Left : r.Left + 5, r.Bottom - 1);
  C->LineTo(r.Right, r.Bottom - 1);
  Done = true;
}

void TCalendarForm::cxScheduler1IsWorkTime(Integer Resource, TDateTime Time, bool& IsWork) {
  if (Resource < 0 || dm == nullptr || Resource >= dm->SchedulerDBStorage().ResourceCount()) return;
  const TdvResData* user = CalendarUserOf(dm->SchedulerDBStorage().Resources(Resource).ResourceID);
  // Without a user the scheduler's own answer in IsWork stays as it was.
  if (user != nullptr) IsWork = TCalendarDrawRules::IsWorkTime(*user, Time);
}

// ============================================================================
// the event balloon
// ============================================================================

void TCalendarForm::HideEventBalloon() {
  if (dm == nullptr || dm->NavigatorMiniBar == nullptr) return;
  dm->NavigatorMiniBar->HideBalloon();
  // Clearing the id matters as much as hiding: cxScheduler1MouseMove skips an event whose date
  // line equals the id, so the same event could not show its balloon again.
  dm->NavigatorMiniBar->SetBalloonNodeId(WideString());
}

void TCalendarForm::EventBalloonText(const TSchedulerEvent& E, WideString& Title, WideString& Text) {
  const Integer kind = E.RecType > 0 ? E.RecType : cdEventKind;
  const WideString date = DateTimeToLongText(E.StartDate);
  Title = E.Subject;
  if (dm != nullptr && (kind == cdEventKind || kind == cdTaskKind || kind == cdFinanceKind)) {
    // The lookup tables stand in pairs, the type at first and the category right after it: 0 and 1
    // for events, 2 and 3 for tasks, 6 and 7 for finance.
    const int first = kind == cdEventKind ? 0 : kind == cdTaskKind ? 2 : 6;
    const auto name = [&](int Index, Integer Id) {
      return dm->GetLookupName(&dm->Table(LookupTableNames[Index]), Id, false);
    };
    Title = TCalendarDrawRules::WithTypeAndCategory(E.Subject, name(first, E.GenericType),
                                                    name(first + 1, E.GenericCategory));
  }
  if (kind == cdTaskKind) Title = u"Task: " + Title;
  WideString body = E.Notes;
  // A journal entry's text comes from its own record; the notes remain only when that record is
  // not found. BalloonBody still cuts and wraps the result like any other text.
  if (kind == cdJournalKind && dm != nullptr) JournalBalloonBody(E.RecId, body);
  Text = date + u"\r\r" + TCalendarDrawRules::BalloonBody(body);
  if ((kind == cdFinanceKind || kind == cdJournalKind || kind == cdContactKind) && !E.Location.empty())
    Text += u"\r" + E.Location;
  Title.shrink_to_fit();
  Text.shrink_to_fit();
  // The date line decides whether the balloon is shown again.
  BalloonDateLine = date;
}

void TCalendarForm::JournalBalloonBody(Integer DiaryId, WideString& Body) {
  TPlixDBQuery q(&dm->VxOrg());
  q.SetDatabaseName(dm->VxOrg().DatabaseName());
  q.GetSQL().SetText(u"SELECT DocumentBody FROM DiaryProperties WHERE DiaryId = :Id;");
  q.ParamByName("Id")->SetAsInteger(DiaryId);
  q.Open();
  // Returns before Body is touched, so the caller's text survives a missing row. The caller must
  // have checked dm, which is used here without a test.
  if (q.GetEof()) return;
  const AnsiString stored = ReadBlobBytes(q, "DocumentBody");
  Body.clear();
  // From here on Body is already empty, so a document that is very short or does not begin with a
  // tag gives a balloon without a body.
  if (stored.size() <= 10 || stored[0] != '<') return;
  // A rich-text XML body is read whole: its first bytes alone would leave
  // a cut tag in the text.
  if (stored.compare(0, 5, "<?xml") == 0) {
    Body = HTMLToPlainText(UTF8Decode(stored));
    return;
  }
  Body = HTMLToPlainText(UTF8Decode(stored.substr(0, 501)));
  if (Body.size() >= 501) Body = Body.substr(0, 500) + u"...";
}

void TCalendarForm::cxScheduler1MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (!actShowEventBalloon->Checked() || dm == nullptr || dm->NavigatorMiniBar == nullptr) return;
  const TcxSchedulerHitTest hit = cxScheduler1->HitTest(X, Y);
  // A pressed button means a click or a drag is going on, and the balloon would be in its way.
  if (hit.Event == nullptr || Shift.Contains(ssLeft) || Shift.Contains(ssRight)) {
    HideEventBalloon();
    return;
  }
  WideString title, text;
  EventBalloonText(*hit.Event, title, text);
  TNavigatorMiniBar& bar = *dm->NavigatorMiniBar;
  // EventBalloonText has just set BalloonDateLine, so it has to run before this test. When the
  // line is unchanged the balloon stays where it is and does not follow each small move of the
  // mouse.
  if (BalloonDateLine == bar.BalloonNodeId()) return;
  bar.SetBalloonNodeId(BalloonDateLine);
  const TPoint at = cxScheduler1->ClientToScreen({X + 4, Y + 4});
  bar.ShowBalloon(at.X, at.Y, title, text, 0, 30, at.X < bar.BalloonClientWidth() ? 1 : 0);
}
