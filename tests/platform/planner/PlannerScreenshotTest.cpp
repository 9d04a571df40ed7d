// Pictures of the year planner for a person to look at, under
// <build>/screenshots/planner/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "PlannerGridFixture.h"
#include "controls/PlixControls.h"
#include "controls/PlixPackHooks.h"

namespace {

// VX_SCREENSHOTS names the folder; without it the pictures go under the system's temporary
// directory. An existing folder is fine, and one that can't be made throws, which fails the test.
std::filesystem::path ShotFolder() {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path out =
      dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path() / "planner-screenshots";
  std::filesystem::create_directories(out);
  return out;
}

class PlannerScreenshot_ : public PlannerGrid_ {
protected:
  // Twenty bars of several types over the year, some overlapping, one
  // across a month's end, one in a colour of its own and one without colour.
  void FillYear() {
    struct Bar {
      const char16_t* Text;
      // The end is the first day after the bar, so New Year, from 1/1 to 1/2, covers 1 January
      // only.
      Word M1, D1, M2, D2;
      TColor Color;
    };
    const Bar bars[] = {
        {u"New Year", 1, 1, 1, 2, 0},        {u"Ski week", 1, 18, 1, 26, 1},
        {u"Audit", 1, 20, 1, 23, 2},         {u"Fair", 2, 10, 2, 14, 3},
        {u"Launch", 2, 24, 3, 5, 4},         {u"Trip", 3, 1, 3, 4, 5},
        {u"Easter", 4, 18, 4, 22, 6},        {u"Review", 4, 7, 4, 12, 7},
        {u"Training", 5, 12, 5, 17, 8},      {u"Holiday", 6, 2, 6, 21, 9},
        {u"Conference", 6, 10, 6, 13, 10},   {u"Summer", 7, 14, 8, 2, 11},
        {u"Move", 8, 25, 8, 29, 12},         {u"Open day", 9, 6, 9, 7, 13},
        {u"Budget", 9, 15, 9, 27, 14},       {u"Visit", 10, 3, 10, 6, RGB(255, 160, 0)},
        {u"Team", 10, 20, 10, 25, 2},        {u"Inventory", 11, 3, 11, 8, 4},
        {u"Gala", 12, 12, 12, 13, clNone},   {u"Break", 12, 22, 12, 32, 6},
    };
    Source->BeginUpdate();
    for (const Bar& b : bars) {
      // Day 32 stands for 1 January 2026, the exclusive end that lets Break cover 31 December; no
      // day of December 2025 could express it.
      const TDateTime end = b.D2 == 32 ? EncodeDate(2026, 1, 1) : Day(b.M2, b.D2);
      AddItem(b.Text, Day(b.M1, b.D1), end, b.Color);
    }
    Source->EndUpdate();
    ASSERT_EQ(Source->Count(), 20);
  }
  void Shoot(const char* Name) {
    const std::filesystem::path file = ShotFolder() / Name;
    // The grab must succeed before the size is read, because file_size throws for a missing file.
    ASSERT_TRUE(VclTest::GrabPng(Grid, file.string()));
    EXPECT_GT(std::filesystem::file_size(file), 0u);
  }
};

TEST_F(PlannerScreenshot_, FullYear) {
  for (Integer i = 1; i <= 15; ++i) {
    // The entry is read, renamed and written back whole, so its colours stay as they were.
    TSPEventType t = Grid->EventType(i);
    t.Name = u"Type";
    Grid->SetEventType(i, t);
  }
  FillYear();
  Grid->SetOddMonthColor(RGB(240, 246, 255));
  Grid->SetEvenMonthColor(clWhite);
  Grid->SetWeekEndColor(RGB(230, 230, 230));
  Grid->SetPlannerBackColor(RGB(250, 250, 250));
  Grid->SetMonthBorderColor(RGB(192, 192, 192));
  Grid->SelectItem(Source->Items(9));
  Shoot("full-year.png");
}

TEST_F(PlannerScreenshot_, QuarterWithGradientsAndShadows) {
  FillYear();
  // Code 0 shows January to March, so the days selected in March below lie in a visible row.
  Grid->SetViewCode(0);
  Grid->SetItemGradient(true);
  Grid->SetMonthGradient(true);
  Grid->SetDaysGradient(true);
  Grid->SetEventShadows(true);
  Grid->SetFocus();
  Grid->SelectCells(Grid->DateToCell(Day(3, 17)), Grid->DateToCell(Day(3, 19)));
  Shoot("quarter-gradients-shadows.png");
}

TEST_F(PlannerScreenshot_, OneMonthWithDayNumbers) {
  FillYear();
  // This bar and the next fall inside Holiday, 2 to 20 June, so the row has to stack them beside
  // it.
  AddItem(u"Dentist", Day(6, 4), Day(6, 5), 3);
  AddItem(u"Report due", Day(6, 16), Day(6, 19), 7);
  Grid->SetViewCode(12);  // June
  Grid->SetShowDayDates(true);
  // The width leaves 21 pixels for each of the 37 day positions, 777 in all, beside the month
  // column.
  Grid->SetBounds(0, 0, SPMonthColumnWidth + SPDayPositions * 21, 140);
  Shoot("june-day-numbers.png");
}

TEST_F(PlannerScreenshot_, DarkPalette) {
  SetThemeColor(RGB(45, 45, 48));
  InstallPlixPackHooks();
  ASSERT_TRUE(ThemeIsDark);
  FillYear();
  Grid->SetPlannerBackColor(RGB(30, 30, 32));
  Grid->SetEvenMonthColor(RGB(58, 58, 62));
  Grid->SetOddMonthColor(RGB(50, 54, 62));
  Grid->SetWeekEndColor(RGB(72, 62, 62));
  Grid->SetMonthBorderColor(RGB(90, 90, 96));
  Grid->SetHeadingBackColor(RGB(40, 40, 44));
  // Code 4 shows January to June, which keeps the January row on screen for the pixel check below.
  Grid->SetViewCode(4);
  Grid->SetItemGradient(true);
  Shoot("dark-palette.png");
  // The month names stand on the palette's face colour, not the system's.
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(Grid, shot));
  // The cell only serves to find the bottom of the January row; the pixel is read from the month
  // column to its left.
  const TRect jan = Grid->CellRect({1, 1});
  EXPECT_EQ(shot.Canvas()->Pixel(20, jan.Bottom - 3), ColorToRGB(ThemeBtnFace));
  // The hooks and the theme colour are not part of the grid, so they are put back here; otherwise
  // later tests in the same process would draw with the dark palette.
  SPPlannerHooks() = {};
  SetThemeColor(clBtnFace);
}

}  // namespace
