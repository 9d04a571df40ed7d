// A year planner of 2025 on a shown form, sized so that each day position is
// 20 pixels wide and each of the twelve month rows 40 pixels high, with grid
// colours that tell every area apart.
#pragma once

#include <memory>

#include "platform/planner/SPYearPlanner.h"
#include "platform/rtl/DateTime.h"
#include "tests/platform/vcl/VclFixture.h"

namespace PlannerColors {
constexpr TColor Back = RGB(200, 200, 255), Even = RGB(255, 255, 255), Odd = RGB(200, 230, 200),
                 Border = RGB(128, 0, 0), Weekend = RGB(255, 210, 170), Heading = RGB(220, 220, 250);
}

class PlannerGrid_ : public VclTest_ {
protected:
  static constexpr Integer DayW = 20, RowH = 40;
  void SetUp() override {
    VclTest_::SetUp();
    Form->SetClientWidth(820);
    Form->SetClientHeight(520);
    Source = std::make_unique<TSPPlannerSource>(nullptr);
    Grid = new TSPYearPlanner(Form.get());
    Grid->SetParent(Form.get());
    Grid->SetBounds(0, 0, SPMonthColumnWidth + SPDayPositions * DayW, SPHeadingHeight + 12 * RowH);
    Grid->Font()->SetName(u"Segoe UI");
    Grid->Font()->SetSize(8);
    Grid->Font()->SetColor(clBlack);
    Grid->SetSource(Source.get());
    Grid->SetYear(2025);
    Grid->SetViewCode(6);
    Grid->SetPlannerBackColor(PlannerColors::Back);
    Grid->SetEvenMonthColor(PlannerColors::Even);
    Grid->SetOddMonthColor(PlannerColors::Odd);
    Grid->SetMonthBorderColor(PlannerColors::Border);
    Grid->SetWeekEndColor(PlannerColors::Weekend);
    Grid->SetHeadingBackColor(PlannerColors::Heading);
    const TColor backs[] = {RGB(255, 200, 120), RGB(140, 200, 255), RGB(170, 230, 140), RGB(240, 150, 200),
                            RGB(250, 240, 130), RGB(190, 170, 250), RGB(120, 220, 210), RGB(250, 170, 150)};
    for (Integer i = 1; i <= 15; ++i)
      Grid->SetEventType(i, {backs[(i - 1) % 8], i > 8 ? clWhite : clBlack, u"Type"});
    ShowForm();
  }

  TSPPlanItem* AddItem(const char16_t* Text, TDateTime Start, TDateTime End, TColor Color) {
    TSPPlanItem* item = Source->Add();
    item->SetTag("vxorg");
    item->SetText(Text);
    item->SetStartDate(Start);
    item->SetEndDate(End);
    item->SetColor(Color);
    item->SetAllDay(true);
    return item;
  }
  static TDateTime Day(Word Month, Word D) { return EncodeDate(2025, Month, D); }
  // The middle of a day's cell, and a point near its bottom (below any bar
  // of a lightly filled row).
  TPoint Centre(Word Month, Word D) const {
    const TRect r = Grid->CellRect(Grid->DateToCell(Day(Month, D)));
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  TPoint Bottom(Word Month, Word D) const {
    const TRect r = Grid->CellRect(Grid->DateToCell(Day(Month, D)));
    return {(r.Left + r.Right) / 2, r.Bottom - 4};
  }
  TPoint BarCentre(TSPPlanItem* Item, Word Month, Word D) {
    const TRect bar = Grid->ItemRect(Item, Month);
    return {Centre(Month, D).X, (bar.Top + bar.Bottom) / 2};
  }

  std::unique_ptr<TSPPlannerSource> Source;
  TSPYearPlanner* Grid = nullptr;
};
