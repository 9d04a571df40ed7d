// The calendar's own painting and editing: the drawing rules and the clock
// as tables, the editing rights by kind, and on one database the painted
// cells, the balloon, the delete question, the event text, the Flag menu
// and an event dragged and flagged in the window that survives a reopen.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CalendarSuiteDatabase.h"
#include "RecordingBalloon.h"
#include "controls/Balloon.h"
#include "controls/PlixControls.h"
#include "datamodule/BlobBytes.h"
#include "datamodule/CalendarStorage.h"
#include "platform/rtl/Variant.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/Lookups.h"
#include "datamodule/SectionWindows.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/scheduler/DateNavigator.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Graphics.h"
#include "sections/calendar/CalendarDrawing.h"
#include "sections/calendar/CalendarEventEditing.h"
#include "sections/calendar/uCalendarForm.h"
#include "sections/calendar/uFlagMarkersChooserForm.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "platform/vcl/Forms.h"

namespace fs = std::filesystem;

namespace {

// Comparing in UTF-8 lets the cases use plain narrow literals and gives readable text when a check
// fails.
std::string DrawText8(const WideString& Text) { return UTF8Encode(Text); }
WideString DrawText8Decode(const std::string& Text) { return UTF8Decode(Text); }

// The corner is fixed at 100, 50, so an expected icon position of 102, 52 in the tables below
// means two pixels in from the left and from the top.
TRect Cell(Integer Width) { return {100, 50, 100 + Width, 80}; }

// ---- the drawing rules ----

TEST(CalendarDrawRules, TheCellColourByKindSelectionAndMissingColours) {
  constexpr TColor window = 0xFFFFFF, highlight = 0x996633, custom = 0xA9E6E9;
  // The rows fix an order of precedence. Selection beats everything, then the custom colour
  // applies to kind 4000, then the label colour counts, and a label of 0 or clNone falls back to
  // the window colour.
  struct TCase {
    Integer Kind;
    TColor Label;
    bool UseCustom, Selected;
    TColor Expected;
  } cases[] = {
      {3000, 0x112233, true, false, 0x112233},  // the custom colour is the tasks' only
      {4000, 0x112233, true, false, custom},    {4000, 0x112233, false, false, 0x112233},
      {3000, 0, false, false, window},          {6000, clNone, false, false, window},
      {3000, 0x112233, false, true, highlight}, {4000, 0x112233, true, true, highlight},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TCalendarDrawRules::EventColor(c.Kind, c.Label, c.UseCustom, custom, c.Selected, window, highlight),
              c.Expected)
        << c.Kind << " " << c.Label;
  // Of the three pairs tried, false with true is the one that is not solid. It matches the window
  // case further down, where an unselected event is shaded once gradients are on and a selected
  // one is not.
  EXPECT_TRUE(TCalendarDrawRules::Solid(true, true));
  EXPECT_TRUE(TCalendarDrawRules::Solid(false, false));
  EXPECT_FALSE(TCalendarDrawRules::Solid(false, true));
}

TEST(CalendarDrawRules, ThePercentageBarIsDrawnOnlyWhenWiderThanSevenPixels) {
  // Each row is percent, cell width and bar width. The product is truncated and dropped below 8:
  // 50% of 15 is 7.5, so 7, so nothing, while 40% of 20 is exactly 8 and is drawn. 99% of 50 is
  // 49.5 and gives 49.
  const std::vector<std::array<Integer, 3>> cases = {
      {30, 20, 0}, {30, 100, 30}, {0, 100, 0}, {100, 8, 8}, {50, 15, 0}, {99, 50, 49}, {40, 20, 8}};
  for (const auto& [percent, width, expected] : cases)
    EXPECT_EQ(TCalendarDrawRules::GaugeWidth(percent, width), expected) << percent << "% of " << width;
}

TEST(CalendarDrawRules, TaskIconsByCellWidthStatusAndPriority) {
  // The four flags switch parts of a task's look on or off. The shift is passed by reference and
  // grows by 18 for each icon placed, so the caller knows where its text can begin.
  const TCalendarTaskLook all{true, true, true, true};
  Integer shift = 0;
  // 15 pixels: only the open/closed icon.
  EXPECT_EQ(TCalendarDrawRules::TaskImages(Cell(15), all, false, u"Deferred", u"Urgent", shift),
            (std::vector<TCalendarCellImage>{{92, 102, 52, 255}}));
  EXPECT_EQ(shift, 18);
  shift = 0;
  // At 45 pixels the icons start at 102, 120 and 138. The third has just 7 pixels before the right
  // edge at 145, yet it is still returned, with 96 instead of 255 as its last number.
  EXPECT_EQ(TCalendarDrawRules::TaskImages(Cell(45), all, true, u"Waiting on someone", u"Important", shift),
            (std::vector<TCalendarCellImage>{{88, 102, 52, 255}, {94, 120, 52, 255}, {486, 138, 52, 96}}));
  EXPECT_EQ(shift, 54);
  // Options off leave their place to the next icon.
  shift = 0;
  // With the first and third flags off, the open/closed icon and the priority icon are missing.
  // The status icon moves up to 102 and the shift is 18 rather than 54.
  EXPECT_EQ(TCalendarDrawRules::TaskImages(Cell(45), {false, true, false, true}, true, u"In Progress", u"Low", shift),
            (std::vector<TCalendarCellImage>{{91, 102, 52, 255}}));
  EXPECT_EQ(shift, 18);
  // Status and priority are matched by their text. One without an icon of its own, such as Normal
  // or an unknown status, answers -1.
  const std::vector<std::pair<const char16_t*, Integer>> statuses = {
      {u"Deferred", 86},  {u"Waiting for something", 95}, {u"Waiting on someone", 94}, {u"Completed", 88},
      {u"In Progress", 91}, {u"Not Started", 93},         {u"Other", -1}};
  for (const auto& [status, image] : statuses) EXPECT_EQ(TCalendarDrawRules::TaskStatusImage(status), image);
  const std::vector<std::pair<const char16_t*, Integer>> priorities = {
      {u"Urgent", 488}, {u"Low", 487}, {u"Important", 486}, {u"Normal", -1}};
  for (const auto& [priority, image] : priorities) EXPECT_EQ(TCalendarDrawRules::TaskPriorityImage(priority), image);
}

TEST(CalendarDrawRules, KindIconsRemindersAndFontColours) {
  // The tint is a second result beside the image number. It is clNone for an icon drawn in its own
  // colours, so it is checked straight after the calls that set it.
  TColor tint = 0;
  EXPECT_EQ(TCalendarDrawRules::KindImage(6000, u"Diary", false, tint), 190);
  EXPECT_EQ(tint, clNone);
  EXPECT_EQ(TCalendarDrawRules::KindImage(2000, u"Ann's birthday", false, tint), 380);
  // Kind 81000 takes its icon from the start of the subject: DB gives 290 in dark red and CR gives
  // 291 in dark green. The low byte of a TColor is red, the next one green.
  EXPECT_EQ(TCalendarDrawRules::KindImage(81000, u"DB Rent", false, tint), 290);
  EXPECT_EQ(tint, 0x00000088);
  EXPECT_EQ(TCalendarDrawRules::KindImage(81000, u"CR Salary", false, tint), 291);
  EXPECT_EQ(tint, 0x00008800);
  EXPECT_EQ(TCalendarDrawRules::KindImage(81000, u"DB Rent", true, tint), -1) << "none in the time grid";
  EXPECT_EQ(TCalendarDrawRules::KindImage(3000, u"Meeting", false, tint), -1);

  Integer shift = 0;
  // Two icons stack, the second 8 pixels below the first at 59 instead of 51; one alone takes the
  // upper place. The shift is not reset between the calls, and each call that yields an icon adds
  // 10 whether it yields one or two, which makes the 30 below.
  EXPECT_EQ(TCalendarDrawRules::ReminderImages(Cell(60), true, true, shift),
            (std::vector<TCalendarCellImage>{{297, 101, 51, 255}, {298, 102, 59, 255}}));
  EXPECT_EQ(TCalendarDrawRules::ReminderImages(Cell(60), true, false, shift),
            (std::vector<TCalendarCellImage>{{297, 101, 51, 255}}));
  EXPECT_EQ(TCalendarDrawRules::ReminderImages(Cell(60), false, true, shift),
            (std::vector<TCalendarCellImage>{{298, 102, 51, 255}}));
  EXPECT_TRUE(TCalendarDrawRules::ReminderImages(Cell(60), false, false, shift).empty());
  EXPECT_EQ(shift, 30);

  constexpr TColor window = 0xFFFFFF, text = 0x000000, selText = 0xEEEEEE;
  // Selection comes first. Kind 6000 ignores its own colour, and a colour equal to the window's
  // would be invisible, so the plain text colour replaces it.
  EXPECT_EQ(TCalendarDrawRules::FontColor(3000, true, 0x0000FF, window, text, selText), selText);
  EXPECT_EQ(TCalendarDrawRules::FontColor(6000, false, 0x0000FF, window, text, selText), text);
  EXPECT_EQ(TCalendarDrawRules::FontColor(3000, false, 0x0000FF, window, text, selText), 0x0000FF);
  EXPECT_EQ(TCalendarDrawRules::FontColor(3000, false, window, window, text, selText), text);
}

TEST(CalendarDrawRules, WorkingTimeIsTheUsersDayFromStartToBeforeEnd) {
  TdvResData user;
  // Index 0 is Monday, so the loop fills Monday to Friday and leaves the weekend without working
  // hours. A TDateTime counts in days, which makes nine o'clock 9.0 / 24.
  for (int d = 0; d < 5; ++d) {
    user.IsWorkDay[d] = true;
    user.DayBegins[d] = 9.0 / 24;
    user.DayEnds[d] = 17.0 / 24;
  }
  const TDateTime monday = EncodeDate(2026, 3, 2), saturday = EncodeDate(2026, 3, 7);
  // The start belongs to the working time and the end does not. 17.0 / 24 has no exact binary
  // form, so adding the date can change its last bits, and 17:00 must count as outside all the
  // same.
  const std::vector<std::pair<TDateTime, bool>> cases = {
      {monday + 9.0 / 24, true},     {monday + 8.0 / 24, false},    {monday + 17.0 / 24, false},
      {monday + 16.5 / 24, true},    {monday + 4 + 12.0 / 24, true}, {saturday + 12.0 / 24, false},
      {monday + 8.5 / 24, false}};
  for (const auto& [time, work] : cases) EXPECT_EQ(TCalendarDrawRules::IsWorkTime(user, time), work) << time;
}

TEST(CalendarDrawRules, TheEventTextAndTheBalloonBody) {
  EXPECT_EQ(DrawText8(TCalendarDrawRules::WithTypeAndCategory(u"Project review", u"Meeting", u"Internal")),
            "Project review [Meeting / Internal]");
  EXPECT_EQ(DrawText8(TCalendarDrawRules::WithTypeAndCategory(u"Project review", u"Meeting", u"")), "Project review [Meeting]");
  EXPECT_EQ(DrawText8(TCalendarDrawRules::WithTypeAndCategory(u"Project review", u"", u"Internal")),
            "Project review [Internal]");
  EXPECT_EQ(DrawText8(TCalendarDrawRules::WithTypeAndCategory(u"Project review", u"", u"")), "Project review");

  EXPECT_EQ(DrawText8(TCalendarDrawRules::BalloonBody(u"Tom &amp; Ann")), "Tom and Ann");
  EXPECT_EQ(DrawText8(TCalendarDrawRules::BalloonBody(u"<?xml version=\"1.0\"?><p>Agenda</p>")), "Agenda");
  // 401 characters and more: cut to 400 and dots; 400 stays.
  const WideString word = u"abcdefghi ";
  // Forty words of ten characters, blank included, make exactly 400, the longest body that is left
  // uncut. The added x makes it 401.
  WideString long400;
  for (int i = 0; i < 40; ++i) long400 += word;
  const std::string cut = DrawText8(TCalendarDrawRules::BalloonBody(long400 + u"x"));
  EXPECT_EQ(cut.substr(cut.size() - 5), ".....");
  EXPECT_EQ(DrawText8(TCalendarDrawRules::BalloonBody(long400)).find("....."), std::string::npos);
  // Every line of the wrapped body fits in 90 columns.
  std::string body = cut;
  size_t at = 0, lines = 0;
  // Counts the line breaks and measures the text before each one; what follows the last break is
  // not measured here.
  for (size_t next; (next = body.find("\r\n", at)) != std::string::npos; at = next + 2, ++lines)
    EXPECT_LE(next - at, 90u);
  // Nine ten-character words fill 90 columns, so four breaks take up 360 characters. The last 40
  // and the five dots stand on a fifth line.
  EXPECT_EQ(lines, 4u);
  // Breaks after a blank or a period, hard when there is none; line ends stay.
  EXPECT_EQ(DrawText8(TCalendarDrawRules::Wrap(u"aaa bbb.ccc", 5)), "aaa \r\nbbb.\r\nccc");
  EXPECT_EQ(DrawText8(TCalendarDrawRules::Wrap(u"abcdefgh", 5)), "abcde\r\nfgh");
  EXPECT_EQ(DrawText8(TCalendarDrawRules::Wrap(u"ab\ncd", 5)), "ab\ncd");
  EXPECT_EQ(DrawText8(TCalendarDrawRules::Wrap(u"'quoted' \"x\"", 20)), "'quoted' \"x\"");
}

TEST(AnalogClock, HandsByHourMinuteAndTruncation) {
  // The dial has 24 half-hour places, and hours count modulo 12. Minute 29 adds nothing, 30 and 45
  // add one place, and 46 adds two: 10:45 is 20 + 1 = 21 and 10:46 is already 22, the place of
  // eleven o'clock.
  EXPECT_EQ(TAnalogClock::HourPosition(10, 45), 21);
  EXPECT_EQ(TAnalogClock::HourPosition(10, 46), 22);
  EXPECT_EQ(TAnalogClock::HourPosition(22, 15), 20);
  EXPECT_EQ(TAnalogClock::HourPosition(12, 29), 0);
  EXPECT_EQ(TAnalogClock::HourPosition(0, 30), 1);
  // A hand at step K of N turns clockwise from the top. The offset from the centre is truncated
  // towards zero before it is added: step 7 of 60 is 42 degrees, so a length of 12 gives 8.03
  // across and 8.92 up, both cut to 8, and the end is 26, 10.
  const TPoint c{18, 18};
  struct TCase {
    Integer K, N, Length;
    TPoint End;
  } cases[] = {{0, 60, 12, {18, 6}}, {15, 60, 12, {30, 18}}, {30, 60, 12, {18, 30}},
               {7, 60, 12, {26, 10}}, {37, 60, 12, {10, 26}}, {6, 24, 9, {27, 18}}};
  for (const TCase& t : cases) {
    const TPoint end = TAnalogClock::HandEnd(c, t.K, t.N, t.Length);
    EXPECT_EQ(end.X, t.End.X) << t.K << " of " << t.N;
    EXPECT_EQ(end.Y, t.End.Y) << t.K << " of " << t.N;
  }
}

// ---- the editing rights ----

TEST(CalendarEditRights, EachRightOpensOnlyItsKinds) {
  const Integer kinds[] = {3000, 4000, 2000, 6000, 81000, -1};
  // Each row grants a single right. The strings have one letter per kind, in the order of the
  // kinds array above, so E in first place means that kind 3000 opens in the event editor.
  struct TRow {
    Integer Right;
    const char* Open;  // per kind: E editor, J journal, T task, C contact, - refused
    const char* Delete;  // A allowed, Q asks, - refused
    const char* Drag;
    bool Size;
  } rows[] = {
      {31, "------", "------", "------", false}, {32, "E-----", "------", "X-----", true},
      {33, "------", "Q-----", "------", false}, {29, "-T----", "------", "-X----", false},
      {30, "------", "-A----", "------", false}, {5, "---J--", "------", "------", false},
      {44, "------", "------", "---X--", false}, {35, "--C---", "------", "------", false},
  };
  for (const TRow& row : rows) {
    // The rights object asks this function about a number, so a row shows what its right allows
    // with the others withheld.
    const TCalendarEditRights rights([&](Integer R) { return R == row.Right; });
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE("right " + std::to_string(row.Right) + " kind " + std::to_string(kinds[k]));
      // The answers are used as indexes into these letters, so the tables depend on the order of
      // the enumeration values. A value inserted among them would shift the letters.
      static const char open[] = {'-', 'E', 'J', 'T', 'C'};
      // Any id other than -1 stands for an event that exists already; here 7 does.
      EXPECT_EQ(open[rights.Open(kinds[k], 7)], row.Open[k]);
      static const char del[] = {'-', 'A', 'Q'};
      EXPECT_EQ(del[rights.Delete(kinds[k], false)], row.Delete[k]);
      EXPECT_EQ(rights.Drag(kinds[k]) ? 'X' : '-', row.Drag[k]);
    }
    EXPECT_EQ(rights.Size(), row.Size);
    // A new event needs right 31 whatever its kind.
    EXPECT_EQ(rights.Open(3000, -1), row.Right == 31 ? orEventEditor : orRefuse);
  }
  // Even with each right granted, kinds 81000 and 2000 cannot be dragged.
  const TCalendarEditRights all([](Integer) { return true; });
  EXPECT_EQ(all.Delete(3000, true), drAllow) << "cutting asks nothing";
  EXPECT_FALSE(all.Drag(81000));
  EXPECT_FALSE(all.Drag(2000));
}

}  // namespace

namespace {


// A fixed Tuesday keeps the views and the pictures independent of the day on which the tests run.
const TDateTime DrawDay = EncodeDate(2026, 3, 3);

// Answers the full path for a picture and makes its folder first. VX_SCREENSHOTS chooses the
// folder, and without it the pictures go below the system's temporary folder.
std::string DrawingShot(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const fs::path out = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "calendar-screenshots";
  fs::create_directories(out);
  return (out / Name).string();
}

// One database for the suite; each case starts from an empty calendar.
class CalendarDrawingWindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Db.Begin("calendardrawing", "drawing.vxm"); }
  static void TearDownTestSuite() { Db.End(); }
  void SetUp() override {
    // Skipping here still runs TearDown, which is why that method tests dm as well before it
    // touches it.
    if (dm == nullptr) GTEST_SKIP() << "the build made no template of new databases";
    // Options that an earlier case may have left in the settings file must not reach the next
    // form.
    fs::remove(dm->Folders().SettingsFileName());
    // The events exist twice, as rows and as objects in the storage. Both are emptied, or an event
    // of an earlier case would turn up again.
    Exec(u"DELETE FROM DayViewEvents;");
    dm->SchedulerDBStorage().Clear();
    dm->LoadSchedulerResources();
    TSignInState& state = dm->SignInState();
    state.SignedIn = true;
    // Each case starts with every right granted. A case withdraws one by writing 0 at the index of
    // the right plus 3, so right 33 is entry 36.
    state.UserRights.fill(1);
    // The same key is written into the events by AddEvent, so they belong to the signed-in user.
    state.UserResourceKey = u"ada";
    Db.ClearMessages();
    dm->NavigatorMiniBar = &Bar;
  }
  void TearDown() override {
    if (dm == nullptr) return;
    CloseForm();
    dm->NavigatorMiniBar = nullptr;
  }
  static void Exec(const WideString& Sql) { TCalendarSuiteDatabase::Exec(Sql); }
  // Gives the id of the row just inserted, as long as ids ascend and nothing else has been
  // inserted since.
  static Integer LastId(const WideString& Table) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"SELECT MAX(id) AS n FROM " + Table + u";");
    q.Open();
    return q.GetInteger("n");
  }
  // Builds a fresh form on DrawDay in the one-day view and runs the posted messages, so that
  // rectangles can be read right away. An earlier form is deleted first, so references to it must
  // not be used after this call.
  TCalendarForm& NewForm() {
    CloseForm();
    Form = new TCalendarForm(nullptr);
    Form->SetBounds(0, 0, 1100, 640);
    // The data module finds the calendar through this entry. The form has no owner, so the entry
    // and the object are both given up in CloseForm.
    dm->SectionForms[1] = Form;
    Form->Show();
    Form->cxScheduler1->GoToDate(DrawDay, vmDay);
    Form->Show1DayCalendar->Execute();
    // With half-hour rows, row 16 is 8:00. Events from nine o'clock on are then in view, where
    // they have a rectangle to click and to sample.
    Form->cxScheduler1->ViewDay().TopRow = 16;
    VclTest::RunPostedMessages();
    return *Form;
  }
  void CloseForm() {
    if (Form == nullptr) return;
    // The entry is cleared before the form is deleted, so the data module never holds a pointer to
    // a dead form. Another form registered there meanwhile is left alone.
    if (dm->SectionForms[1] == Form) dm->SectionForms[1] = nullptr;
    delete Form;
    Form = nullptr;
    VclTest::RunPostedMessages();
  }
  // Adds an event for the signed-in user and answers a reference, so that a case can fill in
  // further fields. Hours are divided by 24 because a TDateTime counts days.
  static TSchedulerEvent& AddEvent(const WideString& Subject, Integer Kind, TDateTime Start, double Hours = 1) {
    return dm->SchedulerDBStorage().AddEvent([&](TSchedulerEvent& E) {
      E.Subject = Subject;
      E.StartDate = Start;
      E.EndDate = Start + Hours / 24;
      E.RecType = Kind;
      E.ResourceID = u"ada";
    });
  }
  // Finds an event by subject among those the current view shows, and answers null when there is
  // none. Subjects therefore have to be unique within a case.
  TSchedulerEvent* Shown(const WideString& Subject) {
    for (TSchedulerEvent* e : Form->cxScheduler1->VisibleEvents())
      if (e->Subject == Subject) return e;
    return nullptr;
  }
  // Selects one event as a click would and tells the data module which one it is. A failed ASSERT
  // leaves just this helper, so the calling case carries on after it.
  void Select(const WideString& Subject) {
    TSchedulerEvent* e = Shown(Subject);
    ASSERT_NE(e, nullptr) << DrawText8(Subject);
    // The copy keeps the event's data apart from the scheduler's list while the old selection is
    // dropped.
    const TSchedulerEvent copy = *e;
    Form->cxScheduler1->UnselectEvents();
    Form->cxScheduler1->SelectEvent(copy);
    dm->SelectedCalendarEventId = copy.RecId > 0 ? copy.RecId : 1;
  }
  static TPoint Inside(const TRect& R) { return {R.Left + R.Width() / 2, R.Top + R.Height() / 2}; }
  static inline TCalendarSuiteDatabase Db;
  static inline TRecordingBalloon Bar;
  TCalendarForm* Form = nullptr;
};

TEST_F(CalendarDrawingWindowTest, CellsArePaintedInTheirKindsColoursWithTheTaskBar) {
  TSchedulerEvent& task = AddEvent(u"Write report", 4000, DrawDay + 9.0 / 24, 2);
  task.PercentComplete = 50;
  task.Status = u"In Progress";
  // In progress and half done, so the cell has a status, a priority and a bar that ends in the
  // middle.
  task.Priority = u"Urgent";
  dm->SchedulerDBStorage().PostEvent(task);
  AddEvent(u"Standup", 3000, DrawDay + 12.0 / 24).BackColor = 0x40C040;
  AddEvent(u"DB Rent", 81000, DrawDay + 14.0 / 24);
  AddEvent(u"Diary", 6000, DrawDay + 16.0 / 24);
  TCalendarForm& f = NewForm();
  TcxScheduler& s = *f.cxScheduler1;
  f.actShowOverlayTaskIcons_Status->Execute();
  f.actShowOverlayTaskIcons_Priority->Execute();
  // Paints anew on each call, so it sees what changed since the last one. The bitmap is smaller
  // than the control, and the difference is taken off the point: with a control 1100 wide and a
  // bitmap 900 wide, x 500 is read at 300.
  const auto pixel = [&](TPoint At) {
    // The picture is the view part: the date navigators' box lies left of it.
    TBitmap shot;
    s.PaintTo(shot);
    return ColorToRGB(shot.Canvas()->Pixel(At.X - (s.Width() - shot.Width()), At.Y - (s.Height() - shot.Height())));
  };
  const TRect taskRect = s.EventRect(*Shown(u"Write report"));
  const TRect standup = s.EventRect(*Shown(u"Standup"));
  // The bar is sampled near the left edge and just past the middle, and the cell's colour near the
  // right edge. A narrow cell would bring these points together.
  ASSERT_GT(taskRect.Width(), 40);
  // The custom overlay colour, and the yellow bar at the foot over half the cell.
  EXPECT_EQ(pixel({taskRect.Right - 3, taskRect.Top + 20}), static_cast<TColor>(f.OverlayTaskColor));
  // The low byte is red, the next green and the third blue. Yellow is high in the first two and
  // low in the last.
  const TColor bar = pixel({taskRect.Left + 3, taskRect.Bottom - 2});
  EXPECT_GT(bar & 0xFF, 0xC0);
  EXPECT_GT((bar >> 8) & 0xFF, 0xC0);
  EXPECT_LT((bar >> 16) & 0xFF, 0x60) << std::hex << bar;
  // Six pixels past the middle lies beyond a bar of 50%, so the task's colour must show again.
  EXPECT_EQ(pixel({taskRect.Left + taskRect.Width() / 2 + 6, taskRect.Bottom - 2}),
            static_cast<TColor>(f.OverlayTaskColor));
  // Solid without gradients; with them the foot is 64 darker.
  EXPECT_EQ(pixel({standup.Right - 3, standup.Top + 1}), 0x40C040);
  // The command switches gradients on. The green part of 0x40C040 falls from C0 at the top to
  // about 80 at the foot, below the limit of 90 used here.
  f.actEventGradients->Execute();
  EXPECT_NEAR(pixel({standup.Right - 3, standup.Top}) & 0xFF, 0x40, 2);
  EXPECT_LT(pixel({standup.Right - 3, standup.Bottom - 2}) & 0xFF00, 0x9000);
  // A selected event is the selection colour, gradients or not.
  Select(u"Standup");
  EXPECT_EQ(pixel({standup.Right - 3, standup.Bottom - 2}), ColorToRGB(clHighlight));
  // A second run switches the gradients off again, so both pictures show solid cells.
  f.actEventGradients->Execute();
  ASSERT_TRUE(VclTest::GrabPng(&f, DrawingShot("calendar-overlays.png")));
  // The time grid: finance without its icon.
  f.ShowTimeGridCalendar->Execute();
  VclTest::RunPostedMessages();
  ASSERT_TRUE(VclTest::GrabPng(&f, DrawingShot("calendar-overlays-timegrid.png")));
}

// The overlay menu's colour pair: the task's own colour, or the custom one
// taken from the colour dialog only when it is confirmed; the months of the
// date navigators stand on the face colour.
TEST_F(CalendarDrawingWindowTest, TaskColoursFollowTheOverlayMenuAndTheColourDialog) {
  // The colour pair can be chosen only while tasks are laid over the calendar.
  dm->Settings.OverlayTasksOnCalendar = true;
  TSchedulerEvent& task = AddEvent(u"Own colour", 4000, DrawDay + 10.0 / 24, 2);
  task.BackColor = 0x3060F0;
  dm->SchedulerDBStorage().PostEvent(task);
  TCalendarForm& f = NewForm();
  TcxScheduler& s = *f.cxScheduler1;
  // Looks up the event's rectangle on each call and reads a point to the right of the text, where
  // the cell's plain colour shows.
  const auto taskPixel = [&] {
    TBitmap shot;
    s.PaintTo(shot);
    const TRect r = s.EventRect(*Shown(u"Own colour"));
    return ColorToRGB(shot.Canvas()->Pixel(r.Right - 3 - (s.Width() - shot.Width()),
                                           r.Top + 20 - (s.Height() - shot.Height())));
  };
  // Check marks and the enabled state are worked out in Update. Nothing calls it here between a
  // click and a check, so the case does it itself.
  const auto update = [&] {
    for (TAction* a : {f.actShowTasksOrigColor, f.actShowTasksOtherColor}) a->Update();
  };
  // The menu holds the pair and the four look options after the filters.
  f.SpTBXSubmenuItem13Popup();
  std::vector<TBasicAction*> bound;
  for (Integer i = 0; i < f.SpTBXSubmenuItem13->Count(); ++i)
    if (TBasicAction* a = f.SpTBXSubmenuItem13->Items(i)->Action(); a != nullptr && a != f.actOverlayTasks)
      bound.push_back(a);
  EXPECT_EQ(bound, (std::vector<TBasicAction*>{f.actShowTasksOrigColor, f.actShowTasksOtherColor,
                                                f.actShowOverlayTaskIcons, f.actShowOverlayTaskIcons_Status,
                                                f.actShowOverlayTaskIcons_Priority, f.actShowOverlayTaskGauge}));
  EXPECT_EQ(DrawText8(f.actShowTasksOrigColor->Caption()), "Use Task's Background Color");
  EXPECT_EQ(DrawText8(f.actShowOverlayTaskGauge->Caption()), "Show Percentage Complete Bar");
  update();
  // At the start the custom colour is in force, not the task's own.
  EXPECT_TRUE(f.actShowTasksOtherColor->Checked());
  EXPECT_FALSE(f.actShowTasksOrigColor->Checked());
  EXPECT_EQ(taskPixel(), static_cast<TColor>(f.OverlayTaskColor));
  // The task's own colour.
  f.actShowTasksOrigColor->Execute();
  update();
  EXPECT_TRUE(f.actShowTasksOrigColor->Checked());
  EXPECT_FALSE(f.actShowTasksOtherColor->Checked());
  EXPECT_EQ(taskPixel(), 0x3060F0);
  // A cancelled dialog, preset to the custom colour, keeps the choice.
  TColor preset = clNone;
  // The answer is registered before the command runs, because Execute does not return until the
  // dialog is closed. The callback notes the colour the dialog opens with and then cancels.
  VclTest::AnswerColorDialog([&](VclTest::TColorDialogView& D) {
    preset = D.CurrentColor();
    D.Cancel();
  });
  f.actShowTasksOtherColor->Execute();
  update();
  EXPECT_EQ(preset, static_cast<TColor>(0x00A9E6E9));
  EXPECT_TRUE(f.actShowTasksOrigColor->Checked());
  EXPECT_FALSE(f.actShowTasksOtherColor->Checked());
  EXPECT_EQ(taskPixel(), 0x3060F0);
  // Confirmed: the chosen colour, checked, kept with the layout.
  VclTest::AnswerColorDialog([](VclTest::TColorDialogView& D) {
    D.ChooseColor(static_cast<TColor>(0x80F080));
    D.Accept();
  });
  f.actShowTasksOtherColor->Execute();
  update();
  // Both registered answers have been used and no dialog was left without one.
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  EXPECT_EQ(f.OverlayTaskColor, 0x80F080);
  EXPECT_TRUE(f.actShowTasksOtherColor->Checked());
  EXPECT_FALSE(f.actShowTasksOrigColor->Checked());
  EXPECT_EQ(taskPixel(), 0x80F080);
  ASSERT_TRUE(VclTest::GrabPng(&f, DrawingShot("calendar-task-colours.png")));
  // With the overlay off neither can be chosen.
  dm->Settings.OverlayTasksOnCalendar = false;
  // Update has to run again, since changing the setting alone does not touch the two commands.
  update();
  EXPECT_FALSE(f.actShowTasksOrigColor->Enabled());
  EXPECT_FALSE(f.actShowTasksOtherColor->Enabled());
  dm->Settings.OverlayTasksOnCalendar = true;
  // The months: the face colour under the captions, the navigator's own
  // colour without the handler.
  TDateNavigator* month = s.DateNavigator();
  ASSERT_NE(month, nullptr);
  // Samples two pixels below the month's caption and one in from the left edge, where no day
  // number gets in the way.
  const auto monthPixel = [&] {
    TBitmap shot;
    EXPECT_TRUE(VclTest::Grab(month, shot));
    return ColorToRGB(shot.Canvas()->Pixel(1, month->HeaderRect().Bottom + 2));
  };
  EXPECT_EQ(monthPixel(), ColorToRGB(clBtnFace));
  const auto handler = s.OnDateNavigatorCustomDrawContent;
  // Without the handler the navigator paints its own background, which shows that the face colour
  // above came from the handler. It is put back at the end.
  s.OnDateNavigatorCustomDrawContent = nullptr;
  EXPECT_EQ(monthPixel(), ColorToRGB(month->Color()));
  EXPECT_NE(ColorToRGB(month->Color()), ColorToRGB(clBtnFace)) << "the test tells the two apart";
  s.OnDateNavigatorCustomDrawContent = handler;
}

// The day view's all-day row stands on its user's colour lowered by 64
// (the face colour lowered without a user); the time cells below keep the
// pack's colours and an all-day event is drawn over its row.
TEST_F(CalendarDrawingWindowTest, TheAllDayRowTakesItsUsersColourDarker) {
  dm->SchedulerDBStorage().Resources(0).Color = 0x80C0FF;
  TSchedulerEvent& trip = AddEvent(u"Trip", 3000, DrawDay, 24);
  // An event of a whole day stands in the all-day row above the time cells.
  trip.AllDay = true;
  trip.BackColor = 0x40C040;
  dm->SchedulerDBStorage().PostEvent(trip);
  TCalendarForm& f = NewForm();
  TcxScheduler& s = *f.cxScheduler1;
  const auto pixel = [&](TPoint At) {
    TBitmap shot;
    s.PaintTo(shot);
    return ColorToRGB(shot.Canvas()->Pixel(At.X - (s.Width() - shot.Width()), At.Y - (s.Height() - shot.Height())));
  };
  // A point of the all-day row beside its event, and one of the time cell below.
  const auto allDayPoint = [&](Integer& Resource) {
    const TRect event = s.EventRect(*Shown(u"Trip"));
    const Integer x = event.Left + event.Width() / 2;
    // Walks down the middle of the event and takes the first all-day point below it. The resource
    // of that point goes back through the parameter. A lambda that returns a value cannot use
    // ASSERT, hence the recorded failure and the dummy point.
    for (Integer y = 0; y < s.Height(); ++y) {
      const TcxSchedulerHitTest hit = s.HitTest(x, y);
      if (hit.Kind == shkAllDayCell && y > event.Bottom) {
        Resource = hit.Resource;
        return TPoint{x, y};
      }
    }
    ADD_FAILURE() << "no all-day row under the event";
    return TPoint{x, 0};
  };
  struct TCase {
    TcxSchedulerGroupingKind Grouping;
    bool ByUser;
    TColor Expected;
  };
  // Each channel drops by 64: 0x80C0FF becomes 0x4080BF, as 80 gives 40, C0 gives 80 and FF gives
  // BF. Without grouping the row has no user, and the face colour is lowered in the same way.
  const TCase cases[] = {{gkByResource, true, static_cast<TColor>(0x4080BF)},
                         {gkNone, false, ShiftColor(ColorToRGB(clBtnFace), -64)}};
  for (const TCase& c : cases) {
    s.ViewDay().GroupingKind = c.Grouping;
    // Regrouping moves the columns, so the rectangles are fetched again after this call and not
    // carried over between the two rounds.
    s.FullRefresh();
    // The value -2 is neither a resource nor the -1 passed on below for none, so it marks a search
    // that has not answered yet.
    Integer resource = -2;
    const TPoint at = allDayPoint(resource);
    EXPECT_EQ(resource >= 0, c.ByUser) << c.Grouping;
    EXPECT_EQ(pixel(at), c.Expected) << c.Grouping;
    const TRect event = s.EventRect(*Shown(u"Trip"));
    EXPECT_EQ(pixel({event.Right - 3, event.Top + 2}), 0x40C040) << "the event over its row";
    // A quarter past nine lies inside a time cell and off its borders. The column is that of the
    // user found above, or -1 when the view is not grouped.
    const TRect nine = s.CellRect(DrawDay + 9.25 / 24, resource >= 0 ? resource : -1);
    ASSERT_FALSE(nine.IsEmpty());
    EXPECT_NE(pixel({nine.Left + 8, nine.Top + 4}), c.Expected) << "the time cells are the pack's";
  }
  s.ViewDay().GroupingKind = gkDefault;
  ASSERT_TRUE(VclTest::GrabPng(&f, DrawingShot("calendar-all-day-row.png")));
}

// In the day view's automatic height a half hour is lower than a line of
// text: the event is a line high all the same, and the one after it moves
// beside it rather than over it.
TEST_F(CalendarDrawingWindowTest, AShortEventIsALineHighAndTheNextOneGoesBesideIt) {
  // The first two events touch at 10:30 and do not overlap in time. They collide just because each
  // is drawn taller than its half hour.
  AddEvent(u"Quick call", 3000, DrawDay + 10.0 / 24, 0.5);
  AddEvent(u"Follow-up", 3000, DrawDay + 10.5 / 24, 0.5);
  AddEvent(u"Alone", 3000, DrawDay + 13.0 / 24, 0.25);
  TCalendarForm& f = NewForm();
  TcxScheduler& s = *f.cxScheduler1;
  const TRect call = s.EventRect(*Shown(u"Quick call"));
  const TRect next = s.EventRect(*Shown(u"Follow-up"));
  const TRect alone = s.EventRect(*Shown(u"Alone"));
  TBitmap canvas;
  canvas.Canvas()->Font()->Assign(s.Font());
  // Measured with the scheduler's own font, so the limits below follow the font of the machine.
  // The letters W and y reach to the top and the bottom of a line.
  const Integer line = canvas.Canvas()->TextHeight(u"Wy");
  // This is the condition the case rests on. With rows as high as a line the events would not
  // collide and the checks below would prove nothing.
  ASSERT_LT(next.Top - call.Top, line + 3) << "the rows are lower than a line here";
  for (const TRect& r : {call, next, alone}) EXPECT_GE(r.Height(), line + 3);
  EXPECT_TRUE(call.Right <= next.Left || next.Right <= call.Left) << "side by side";
  // Two events side by side take about half the column each, so one alone must be nearly twice as
  // wide. The 8 pixels allow for borders and gaps.
  EXPECT_GT(alone.Width(), 2 * call.Width() - 8) << "an event alone keeps the whole column";
  ASSERT_TRUE(VclTest::GrabPng(&f, DrawingShot("calendar-short-events.png")));
}

TEST_F(CalendarDrawingWindowTest, TheBalloonShowsOnceADateLineAndClosesOnLeaveOrAButton) {
  TSchedulerEvent& e = AddEvent(u"Review", 3000, DrawDay + 10.0 / 24);
  e.Notes = u"Bring the figures &amp; charts";
  dm->SchedulerDBStorage().PostEvent(e);
  TSchedulerEvent& task = AddEvent(u"Call Bob", 4000, DrawDay + 13.0 / 24);
  task.Location = u"Office";
  dm->SchedulerDBStorage().PostEvent(task);
  TCalendarForm& f = NewForm();
  TcxScheduler& s = *f.cxScheduler1;
  // The recorder is shared by the whole suite, so what earlier steps left in it is thrown away
  // before counting.
  Bar = TRecordingBalloon();
  const TPoint at = Inside(s.EventRect(*Shown(u"Review")));
  VclTest::MouseMove(&s, at.X, at.Y);
  ASSERT_EQ(Bar.Shown.size(), 1u);
  EXPECT_EQ(Bar.Shown[0].first, "Review");
  // The body is the long date, an empty line and the notes. The notes are turned into plain text,
  // which makes the &amp; an "and".
  EXPECT_EQ(Bar.Shown[0].second, DrawText8(DateTimeToLongText(DrawDay + 10.0 / 24)) + "\r\rBring the figures and charts");
  EXPECT_EQ(Bar.LastSeconds, 30);
  // The pointer stays on the same event and the date line is unchanged, so nothing new may be
  // shown although the mouse has moved.
  VclTest::MouseMove(&s, at.X + 1, at.Y + 1);
  EXPECT_EQ(Bar.Shown.size(), 1u) << "the same date line is not shown again";
  const TPoint taskAt = Inside(s.EventRect(*Shown(u"Call Bob")));
  VclTest::MouseMove(&s, taskAt.X, taskAt.Y);
  ASSERT_EQ(Bar.Shown.size(), 2u);
  EXPECT_EQ(Bar.Shown[1].first, "Task: Call Bob");
  EXPECT_EQ(Bar.Shown[1].second.find("Office"), std::string::npos) << "a task's location is not shown";
  // Pressing the button takes the balloon away once. The move with the button down and the release
  // neither show it again nor hide it a second time.
  VclTest::MouseDown(&s, taskAt.X, taskAt.Y);
  VclTest::MouseMove(&s, taskAt.X + 1, taskAt.Y);
  VclTest::MouseUp(&s, taskAt.X + 1, taskAt.Y);
  EXPECT_EQ(Bar.Hidden, 1);
  EXPECT_TRUE(Bar.NodeId.empty());
  s.OnMouseLeave(&s);
  EXPECT_EQ(Bar.Hidden, 2);
  {
    // The balloon the MiniBar shows for the event, pictured.
    TBalloon balloon(nullptr);
    balloon.ShowBalloon(300, 300, DrawText8Decode(Bar.Shown[0].first), DrawText8Decode(Bar.Shown[0].second), 0, 0, 1);
    VclTest::RunPostedMessages();
    ASSERT_TRUE(VclTest::GrabPng(&balloon, DrawingShot("calendar-balloon.png")));
  }
  // A journal entry's body is its stored one, rich-text XML read as text,
  // and its location follows.
  const Integer top = dm->GetTopFolderId(100);
  ASSERT_GT(top, 0);
  // The entry is a record of its own in the folder tree. The event below points to it through
  // RecId.
  const Integer entry = dm->AddFolderRecord(top, 102, u"Today", 0, Now(), 1, WideString(), false);
  TPlixDBTable& diary = dm->Table("DiaryProperties");
  ASSERT_TRUE(diary.Locate("DiaryId", Variant(entry), {}));
  diary.Edit();
  WriteBlobBytes(diary, "DocumentBody", "<?xml version=\"1.0\"?><doc><p>Dear diary</p></doc>");
  diary.Post();
  TSchedulerEvent& journal = AddEvent(u"Today", 6000, DrawDay + 16.0 / 24);
  journal.RecId = entry;
  journal.Location = u"Home";
  // These notes must not appear. The body has to come from the entry's DocumentBody, written
  // above.
  journal.Notes = u"not this";
  WideString title, text;
  f.EventBalloonText(journal, title, text);
  EXPECT_EQ(DrawText8(title), "Today");
  EXPECT_EQ(DrawText8(text), DrawText8(DateTimeToLongText(DrawDay + 16.0 / 24)) + "\r\rDear diary\rHome");
  // Switched off, nothing shows.
  f.actShowEventBalloon->Execute();
  VclTest::MouseMove(&s, at.X, at.Y);
  EXPECT_EQ(Bar.Shown.size(), 2u);
}

TEST_F(CalendarDrawingWindowTest, DeletingAsksForEventsOnlyAndRefusesOtherKinds) {
  for (const char16_t* subject : {u"One", u"Two", u"Three", u"Four"}) AddEvent(subject, 3000, DrawDay + 9.0 / 24);
  AddEvent(u"Task", 4000, DrawDay + 11.0 / 24);
  AddEvent(u"DB Rent", 81000, DrawDay + 12.0 / 24);
  AddEvent(u"Ann", 2000, DrawDay + 13.0 / 24);
  TCalendarForm& f = NewForm();
  // Selects the event, refreshes the command and runs it, then tells by the view whether the event
  // has gone.
  const auto remove = [&](const char16_t* Subject) {
    Select(Subject);
    f.DeleteSelectedAppointment->Update();
    f.DeleteSelectedAppointment->Execute();
    return Shown(Subject) == nullptr;
  };
  // Answers are laid out before the command runs. The second button is "Do Not Delete", so the
  // event stays.
  Db.Dialogs->Answers = {mrSecondButton};
  EXPECT_FALSE(remove(u"One"));
  ASSERT_EQ(Db.Dialogs->Questions.size(), 1u);
  EXPECT_EQ(DrawText8(Db.Dialogs->Questions[0].Text), "Are you sure you want to delete the selected Calendar Event?");
  EXPECT_EQ(Db.Dialogs->Questions[0].Buttons, (std::vector<WideString>{u"&Delete", u"Do &Not Delete"}));
  Db.Dialogs->Answers = {mrFirstButton};
  EXPECT_TRUE(remove(u"One"));
  // While cutting, the event goes without a question.
  f.Cutting = true;
  EXPECT_TRUE(remove(u"Two"));
  f.Cutting = false;
  f.AskBeforeDeletingEvent = false;
  EXPECT_TRUE(remove(u"Three"));
  EXPECT_TRUE(remove(u"Task"));
  EXPECT_FALSE(remove(u"DB Rent"));
  EXPECT_FALSE(remove(u"Ann"));
  // Two questions in all, both for the first event. The cut, the switched-off question, the task
  // and the two refused kinds asked nothing.
  EXPECT_EQ(Db.Dialogs->Questions.size(), 2u);
  // Without right 33 the command is hidden and an event stays.
  dm->SignInState().UserRights[33 + 3] = 0;
  Select(u"Four");
  f.DeleteSelectedAppointment->Update();
  EXPECT_FALSE(f.DeleteSelectedAppointment->Visible());
  // Deletes through the scheduler instead of the hidden command, so the right must be tested on
  // this way too.
  f.cxScheduler1->DeleteSelectedEvents();
  EXPECT_NE(Shown(u"Four"), nullptr);
}

TEST_F(CalendarDrawingWindowTest, RightsDecideEditingDraggingAndTheFlagButton) {
  AddEvent(u"Meeting", 3000, DrawDay + 9.0 / 24);
  AddEvent(u"Salary", 81000, DrawDay + 12.0 / 24);
  TCalendarForm& f = NewForm();
  TcxScheduler& s = *f.cxScheduler1;
  // A finance transaction never moves, whatever the rights.
  const TRect salary = s.EventRect(*Shown(u"Salary"));
  const TRect later = s.CellRect(DrawDay + 14.0 / 24, 0);
  // Pulls the event from noon towards 14:00. Both points lie a little inside their rectangles, so
  // the drag starts on the event and not on its border.
  VclTest::Drag(&s, {salary.Left + 5, salary.Top + 8}, &s, {later.Left + 5, later.Top + 8});
  // A billionth of a day is less than a tenth of a millisecond, so even a small move would be
  // noticed.
  EXPECT_NEAR(Shown(u"Salary")->StartDate, DrawDay + 12.0 / 24, 1e-9);
  // Right 31 without 32: new events yes, the existing one is not opened
  // and the Flag button is hidden.
  dm->SignInState().UserRights[32 + 3] = 0;
  Select(u"Meeting");
  f.EditSelectedAppointmentCmd->Update();
  EXPECT_FALSE(f.TBXSubmenuItem31->Visible());
  bool opened = false;
  // Notes that an editor was asked for and hands back none, so no dialog opens and the case does
  // not block.
  s.SetEventEditorClass([&](TSchedulerEvent&, Integer, bool) {
    opened = true;
    return std::unique_ptr<TcxSchedulerEventEditor>();
  });
  EXPECT_FALSE(s.EditEventUsingDialog(*Shown(u"Meeting")));
  EXPECT_FALSE(opened);
  // The new event needs a place, so an empty half hour is selected before the dialog is asked for.
  s.SetSelection(DrawDay + 15.0 / 24, DrawDay + 15.5 / 24, 0);
  s.CreateEventUsingDialog();
  EXPECT_TRUE(opened) << "right 31 creates";
  f.AddNewAppointment->Update();
  EXPECT_TRUE(f.AddNewAppointment->Enabled());
  EXPECT_EQ(f.AddNewAppointment->ShortCut(), ShortCut('N', scCtrl));
  // No event images of the scheduler's own.
  EXPECT_TRUE(s.EventImages(*Shown(u"Meeting")).empty());
}

TEST_F(CalendarDrawingWindowTest, TheEventTextNamesTypeAndCategoryForEventsAndTasks) {
  Exec(u"INSERT INTO AppTypes (Name) VALUES ('Meeting');");
  const Integer meeting = LastId(u"AppTypes");
  Exec(u"INSERT INTO AppCategories (Name) VALUES ('Internal');");
  const Integer internal = LastId(u"AppCategories");
  // The rows were inserted by plain SQL, past the data module, so cached names have to be dropped
  // or the new ids would not be found.
  dm->FreeLookupCaches();
  TSchedulerEvent& both = AddEvent(u"Project review", 3000, DrawDay + 9.0 / 24);
  both.GenericType = meeting;
  both.GenericCategory = internal;
  TSchedulerEvent& type = AddEvent(u"Planning", 3000, DrawDay + 11.0 / 24);
  type.GenericType = meeting;
  TSchedulerEvent& journal = AddEvent(u"Diary", 6000, DrawDay + 13.0 / 24);
  // The journal event has a type as well, so its unchanged text below is due to its kind and not
  // to a missing type.
  journal.GenericType = meeting;
  TCalendarForm& f = NewForm();
  TcxScheduler& s = *f.cxScheduler1;
  const auto text = [&](const char16_t* Subject) {
    // The preset text stands for what the scheduler would draw. If it comes back unchanged, the
    // handler has left it alone.
    WideString t = u"pack's";
    s.OnGetEventDisplayText(&s, Shown(Subject), t);
    return DrawText8(t);
  };
  EXPECT_EQ(text(u"Project review"), "Project review [Meeting / Internal]");
  EXPECT_EQ(text(u"Planning"), "Planning [Meeting]");
  EXPECT_EQ(text(u"Diary"), "pack's");
  f.actShowAppTypeOnEvent->Execute();
  EXPECT_EQ(text(u"Project review"), "pack's");
}

TEST_F(CalendarDrawingWindowTest, TheFlagMenuListsTheMarkersAndARecurringEventAsksFirst) {
  Exec(u"DELETE FROM FlagMarkers;");
  Exec(u"INSERT INTO FlagMarkers (Name, Position, ShowOnHomePage) VALUES ('R&D', 1, 1);");
  Exec(u"INSERT INTO FlagMarkers (Name, Position, ShowOnHomePage) VALUES ('Later', 2, 0);");
  const Integer later = LastId(u"FlagMarkers");
  // As the markers were changed by SQL, the cached list is dropped before the menu is built from
  // it.
  dm->FreeFlagMarkerCache();
  TSchedulerEvent& series = AddEvent(u"Weekly", 3000, DrawDay + 9.0 / 24);
  // Makes the event a series of three, which is what brings up the question about a recurring
  // item.
  series.EventType = etPattern;
  series.Recurrence.OccurrenceLimit = 3;
  dm->SchedulerDBStorage().PostEvent(series);
  TCalendarForm& f = NewForm();
  // The marker kept here is the one the menu shows as its default item, checked by tboDefault
  // below.
  f.FlagMarkerTag = later;
  Select(u"Weekly");
  f.TBXSubmenuItem31->OnPopup(f.TBXSubmenuItem31);
  std::vector<std::string> captions;
  TTBCustomItem* menu = f.TBXSubmenuItem31;
  // Items with an action belong to the menu permanently and are passed over. The rest are added
  // for the popup, and those with an empty caption are separators.
  for (Integer i = 0; i < menu->Count(); ++i)
    if (menu->Items(i)->Action() == nullptr) captions.push_back(DrawText8(menu->Items(i)->Caption()));
  // An ampersand in a name is doubled, or the menu would take it for an access key mark. A marker
  // shown on the home page says so after its name.
  EXPECT_EQ(captions, (std::vector<std::string>{"", "Clear Flag Marker", "", "R&&D [On Home Page]", "Later", "", "Cancel"}));
  TTBCustomItem* laterItem = nullptr;
  for (Integer i = 0; i < menu->Count(); ++i)
    if (menu->Items(i)->Tag() == later && menu->Items(i)->Caption() == u"Later") laterItem = menu->Items(i);
  ASSERT_NE(laterItem, nullptr);
  EXPECT_TRUE(laterItem->Options().Contains(tboDefault));
  // "Open Recurring Item": Cancel changes nothing.
  std::vector<bool> asked;
  // Returning false is the user's Cancel. The flag passed in tells the delete question from the
  // open one, and false is expected here.
  f.cxScheduler1->RecurrenceQuestion = [&](const TSchedulerEvent&, bool Deleting, bool&) {
    asked.push_back(Deleting);
    return false;
  };
  laterItem->Click();
  EXPECT_EQ(asked, std::vector<bool>{false});
  // Looked up afresh in the storage, so a flag stored in spite of the Cancel would be found.
  EXPECT_EQ(dm->SchedulerDBStorage().FindEvent(series.StoreId())->flag1, 0);
}

// The end-to-end case: an event dragged to another hour in the day view and
// flagged through the Flag menu is found so after the database is reopened;
// "Clear Flag Marker" stores 0.
TEST_F(CalendarDrawingWindowTest, AnEventDraggedAndFlaggedInTheWindowIsSoAfterAReopen) {
  Exec(u"DELETE FROM FlagMarkers;");
  Exec(u"INSERT INTO FlagMarkers (Name, Position, ShowOnHomePage) VALUES ('Urgent', 1, 0);");
  const Integer urgent = LastId(u"FlagMarkers");
  dm->FreeFlagMarkerCache();
  AddEvent(u"Dentist", 3000, DrawDay + 10.0 / 24);
  TCalendarForm& f = NewForm();
  TcxScheduler& s = *f.cxScheduler1;
  const TRect event = s.EventRect(*Shown(u"Dentist"));
  const TRect ten = s.CellRect(DrawDay + 10.0 / 24, 0);
  const TRect one = s.CellRect(DrawDay + 13.0 / 24, 0);
  ASSERT_GT(ten.Height(), 0);
  // The event is grabbed half a row below 10:00 and dropped half a row below 13:00. The distance
  // is whole hours, so the new start is exactly 13:00.
  VclTest::Drag(&s, {event.Left + event.Width() / 2, ten.Top + ten.Height() / 2}, &s,
                {one.Left + one.Width() / 2, one.Top + one.Height() / 2});
  ASSERT_NEAR(Shown(u"Dentist")->StartDate, DrawDay + 13.0 / 24, 1e-9);
  Select(u"Dentist");
  // Goes through the member Form and not through f, because the form is deleted and built anew
  // before the second use.
  const auto choose = [&](Integer Tag) {
    TSpTBXSubmenuItem* menu = Form->TBXSubmenuItem31;
    menu->OnPopup(menu);
    // Tag 0 means clearing the flag, and separators could carry it too, so an empty caption is
    // ruled out. The first match is taken, and "Clear Flag Marker" comes before "Cancel".
    for (Integer i = 0; i < menu->Count(); ++i)
      if (menu->Items(i)->Tag() == Tag && menu->Items(i)->Action() == nullptr && !menu->Items(i)->Caption().empty()) {
        menu->Items(i)->Click();
        return;
      }
    FAIL() << "no item of tag " << Tag;
  };
  choose(urgent);
  ASSERT_GT(Shown(u"Dentist")->flag1, 0);
  ASSERT_TRUE(VclTest::GrabPng(&f, DrawingShot("calendar-flagged.png")));
  // The order matters: the form goes before the database it reads from, and the storage is emptied
  // before the reopen. What is found afterwards must have been read from the file.
  CloseForm();
  dm->CloseDatabase();
  dm->SchedulerDBStorage().Clear();
  ASSERT_TRUE(Db.Open());
  // Reads the row by SQL, past the storage, so it shows what was written and not what is held in
  // memory.
  const auto row = [] {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"SELECT StartDate, flag1 FROM DayViewEvents WHERE Subject = 'Dentist';");
    q.Open();
    EXPECT_FALSE(q.GetEof());
    return std::make_pair(q.GetDateTime("StartDate"), q.GetInteger("flag1"));
  };
  // Allows one second, since the start time has been through the database and back.
  EXPECT_NEAR(row().first, DrawDay + 13.0 / 24, 1.0 / 86400);
  EXPECT_EQ(row().second, urgent);
  NewForm();
  ASSERT_NE(Shown(u"Dentist"), nullptr);
  EXPECT_EQ(Shown(u"Dentist")->flag1, urgent);
  Select(u"Dentist");
  choose(0);
  EXPECT_EQ(row().second, 0);
}

}  // namespace

namespace {

TEST(FlagOverlayChoice, TickedIdsInOrderClosedByMinusOneGrowingByAHundred) {
  // The sevens stand for an old choice, so the check shows that ids and the closing -1 are written
  // over it.
  std::vector<Integer> filter(200, 7);
  bool on = false;
  StoreFlagOverlayChoice(filter, {5, 3}, on);
  EXPECT_TRUE(on);
  EXPECT_EQ(std::vector<Integer>(filter.begin(), filter.begin() + 3), (std::vector<Integer>{5, 3, -1}));
  EXPECT_EQ(filter.size(), 200u);
  // An empty choice puts -1 in first place and switches the filter off. The vector keeps its
  // length, so readers have to stop at the -1.
  StoreFlagOverlayChoice(filter, {}, on);
  EXPECT_FALSE(on);
  EXPECT_EQ(filter[0], -1);
  // Full: 200 ids need a 201st place for the -1.
  std::vector<Integer> many;
  for (Integer i = 1; i <= 200; ++i) many.push_back(i);
  StoreFlagOverlayChoice(filter, many, on);
  EXPECT_EQ(filter.size(), 300u);
  EXPECT_EQ(filter[199], 200);
  EXPECT_EQ(filter[200], -1);
  std::vector<Integer> small(2, 0);
  // Two ids and the -1 need three places where there are two, so 100 are added and the size is
  // 102.
  StoreFlagOverlayChoice(small, {9, 8}, on);
  EXPECT_EQ(small.size(), 102u) << "grown by 100";
  EXPECT_EQ(std::vector<Integer>(small.begin(), small.begin() + 3), (std::vector<Integer>{9, 8, -1}));
}

}  // namespace

namespace {

TEST_F(CalendarDrawingWindowTest, TheFlagChooserTicksTheFilterAndItsOkStoresTheChoice) {
  Exec(u"DELETE FROM FlagMarkers;");
  // Each marker gets a position one above the highest id so far, so the list keeps the order Red,
  // Blue, Green.
  for (const char16_t* name : {u"Red", u"Blue", u"Green"})
    Exec(WideString(u"INSERT INTO FlagMarkers (Name, Position, ShowOnHomePage) VALUES ('") + name + u"', " +
         UTF8Decode(std::to_string(LastId(u"FlagMarkers") + 1)) + u", 0);");
  const Integer green = LastId(u"FlagMarkers");
  // The rows were inserted one after another, so their ids are consecutive.
  const Integer blue = green - 1;
  // The choice is stored before the chooser is made, because the chooser takes its ticks from it.
  StoreFlagOverlayChoice(dm->CalendarOverlayTaskFilter, {blue}, dm->CalendarOverlayOn);
  TCalendarForm& f = NewForm();
  {
    TFlagMarkersChooserForm chooser(nullptr);
    EXPECT_EQ(DrawText8(chooser.Caption()), "Choose Flag Markers");
    ASSERT_EQ(chooser.vstFlags->Items()->Count(), 3);
    std::vector<bool> ticks;
    for (Integer i = 0; i < 3; ++i) ticks.push_back(chooser.vstFlags->Items()->Item(i)->Checked());
    EXPECT_EQ(ticks, (std::vector<bool>{false, true, false}));
    // Unticking everything and cancelling leaves the choice.
    chooser.vstFlags->Items()->Item(1)->SetChecked(false);
  }
  // The chooser was destroyed without OK, so Blue is still the first id of the filter.
  EXPECT_EQ(dm->IndexOfCachedId(blue), 0);
  // Through "Filtered By Flag...": Green and Blue ticked, in list order.
  VclTest::AnswerModal([&](TCustomForm* Form) {
    // The callback gets whichever form is opened modally, so its type is checked before the list
    // is used.
    auto* chooser = dynamic_cast<TFlagMarkersChooserForm*>(Form);
    ASSERT_NE(chooser, nullptr);
    chooser->vstFlags->Items()->Item(2)->SetChecked(true);
    // The click on OK stores the ticks and also ends the modal loop. Without it the Click on the
    // menu item below would not return.
    chooser->btnOK->Click();
  });
  f.SpTBXSubmenuItem13->OnPopup(f.SpTBXSubmenuItem13);
  TTBCustomItem* byFlag = nullptr;
  for (Integer i = 0; i < f.SpTBXSubmenuItem13->Count(); ++i)
    if (f.SpTBXSubmenuItem13->Items(i)->Caption() == u"Filtered By Flag...") byFlag = f.SpTBXSubmenuItem13->Items(i);
  ASSERT_NE(byFlag, nullptr);
  byFlag->Click();
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  EXPECT_TRUE(dm->CalendarOverlayOn);
  EXPECT_EQ(dm->IndexOfCachedId(blue), 0);
  // Green was ticked later but also stands later in the list, so it follows Blue, and the -1
  // closes the row at index 2.
  EXPECT_EQ(dm->IndexOfCachedId(green), 1);
  EXPECT_EQ(dm->CalendarOverlayTaskFilter[2], -1);
  // Nothing ticked: only -1, and the filter is off.
  {
    TFlagMarkersChooserForm chooser(nullptr);
    for (Integer i = 0; i < 3; ++i) chooser.vstFlags->Items()->Item(i)->SetChecked(false);
    // This chooser was never shown modally, so the handler is called directly and the result is
    // read from the form.
    chooser.btnOKClick();
    EXPECT_EQ(chooser.ModalResult(), mrOk);
  }
  EXPECT_FALSE(dm->CalendarOverlayOn);
  EXPECT_EQ(dm->CalendarOverlayTaskFilter[0], -1);
  // Switching the overlay off and on again flips the setting each time.
  const bool overlay = dm->Settings.OverlayTasksOnCalendar;
  f.actOverlayTasks->Execute();
  EXPECT_NE(dm->Settings.OverlayTasksOnCalendar, overlay);
  f.actOverlayTasks->Update();
  // The gauge option depends on the overlay setting, but it takes the change over only when it is
  // updated.
  f.actShowOverlayTaskGauge->Update();
  EXPECT_EQ(f.actShowOverlayTaskGauge->Enabled(), dm->Settings.OverlayTasksOnCalendar);
  f.actOverlayTasks->Execute();
  EXPECT_EQ(dm->Settings.OverlayTasksOnCalendar, overlay);
  // A picture of the chooser with a tick.
  {
    TFlagMarkersChooserForm chooser(nullptr);
    chooser.vstFlags->Items()->Item(0)->SetChecked(true);
    chooser.Show();
    VclTest::RunPostedMessages();
    ASSERT_TRUE(VclTest::GrabPng(&chooser, DrawingShot("calendar-flag-chooser.png")));
  }
}

}  // namespace

namespace {

TEST_F(CalendarDrawingWindowTest, TheOverlayTaskCommandsSayWhenTheTaskIsGone) {
  TCalendarForm& f = NewForm();
  // No task is chosen at -1, so the command hides itself.
  f.SelectedTaskId = -1;
  f.actOpenTaskItem->Update();
  EXPECT_FALSE(f.actOpenTaskItem->Visible());
  // No task has this id. Both commands stay enabled, since the missing record is noticed when they
  // run and not while they are updated.
  f.SelectedTaskId = 999999;
  for (TAction* a : {f.actOpenTaskItem, f.actGoToTaskItem}) {
    a->Update();
    EXPECT_TRUE(a->Enabled());
    a->Execute();
  }
  // One message for each command, in the order of the loop: first opening, then locating.
  ASSERT_EQ(Db.Dialogs->Messages.size(), 2u);
  EXPECT_EQ(DrawText8(Db.Dialogs->Messages[0].second),
            "Unable to edit this Task record because it no longer exists in the database.");
  EXPECT_EQ(DrawText8(Db.Dialogs->Messages[1].second),
            "Unable to locate this Task record because it no longer exists in the database.");
  // Without right 3 neither shows.
  dm->SignInState().UserRights[3 + 3] = 0;
  f.actGoToTaskItem->Update();
  EXPECT_FALSE(f.actGoToTaskItem->Visible());
}

}  // namespace

namespace {

// Records where the data module's link dispatcher sends a journal link.
class TJournalLinks : public TLinkServices {
public:
  // The interface has to be implemented in full. Apart from the two calls that record something,
  // the methods do nothing or give a fixed answer.
  void PopupThemeMenu() override {}
  void RunCommand(const AnsiString&) override {}
  void CustomizeHomePage() override {}
  void OpenRecentDatabase(const WideString&) override {}
  void RebuildHomePage() override {}
  void OpenJotletFile(const WideString&) override {}
  void SwitchToSection(Integer) override {}
  void ShowHelpTopic(const AnsiString&) override {}
  bool SectionWindowExists(Integer) override { return true; }
  // Answers true as if the node had been found and selected, and keeps the id for the check.
  bool SelectFolderNode(Integer, Integer Id) override {
    Selected = Id;
    return true;
  }
  void SelectListItem(Integer, Integer) override {}
  void FocusSectionList(Integer) override {}
  void ShowCalendarEvent(TDateTime, Integer, bool) override {}
  void ShowJournalDate(TDateTime Date) override { Day = Date; }
  void GoToDocumentAnchor(const WideString&) override {}
  void RunDocumentQuickSearch(const WideString&) override {}
  void DialPhoneNumber(const AnsiString&) override {}
  void ComposeNewMail(const AnsiString&) override {}
  void OpenURLInBrowserWindow(const AnsiString&, Integer) override {}
  bool IsEmailAddressText(const AnsiString&) override { return false; }
  bool CalendarLinkOwner(Integer&, Integer&) override { return false; }
  // Start values that no journal link in this case produces, so a call that never came can be told
  // from one that did.
  Integer Selected = -1;
  TDateTime Day = 0;
};

TEST_F(CalendarDrawingWindowTest, OpeningAJournalEventOpensTheEntryThroughItsLink) {
  const Integer top = dm->GetTopFolderId(100);
  ASSERT_GT(top, 0);
  // The entry was made at noon on 14 February, while its event lies on 3 March. The day that
  // arrives below must be the entry's own, with the time of day taken off.
  const TDateTime created = EncodeDate(2026, 2, 14) + 0.5;
  const Integer entry = dm->AddFolderRecord(top, 102, u"Valentine", 0, created, 1, WideString(), false);
  TSchedulerEvent& journal = AddEvent(u"Valentine", 6000, DrawDay + 9.0 / 24);
  journal.RecId = entry;
  dm->SchedulerDBStorage().PostEvent(journal);
  TCalendarForm& f = NewForm();
  TJournalLinks links;
  // The recorder is a local object, so the old pointer has to be back before the case ends.
  TLinkServices* saved = dm->LinkServices;
  dm->LinkServices = &links;
  bool opened = false;
  f.cxScheduler1->SetEventEditorClass([&](TSchedulerEvent&, Integer, bool) {
    opened = true;
    return std::unique_ptr<TcxSchedulerEventEditor>();
  });
  // The answer is false because the scheduler's own dialog is not used, although the entry has
  // been opened through its link.
  EXPECT_FALSE(f.cxScheduler1->EditEventUsingDialog(*Shown(u"Valentine")));
  dm->LinkServices = saved;
  EXPECT_FALSE(opened) << "the scheduler's editor stays closed";
  EXPECT_EQ(links.Selected, entry);
  EXPECT_EQ(links.Day, EncodeDate(2026, 2, 14));
}

}  // namespace
