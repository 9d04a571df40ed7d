// Random creates, duplicates, deletes and column and condition changes
// against a simple model of the file: numbers are never reused, nothing is
// deleted, and the stored column order gives the shown order. Replay with
// VX_REPORTS_SEED=<seed> and VX_REPORTS_STEPS=<steps>.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ReportsFixture.h"
#include "tests/support/EnvNumber.h"

namespace {

// What the test expects of one report. The test body keeps these in a vector where index r stands
// for report number r + 1. A deletion sets a flag and leaves the entry in place, so the vector
// sizes equal the stored counters and the next number is the size plus one.
struct TModelReport {
  bool Live = true;
  std::vector<bool> ColumnDeleted;     // by column number - 1
  // Holds exactly the numbers whose ColumnDeleted flag is false. Three columns with 2 removed and
  // 3 moved up give {3, 1}.
  std::vector<Integer> Shown;          // live column numbers in shown order
  std::vector<bool> ConditionDeleted;  // by condition number - 1
};

// The columns a new report of each table starts with, by table code.
const Integer kStartColumns[] = {0, 1, 2, 3, 2, 0, 4, 1, 1, 3, 4, 7};

// Compares the file with the model. The assertions sit in a helper, where a fatal one leaves just
// the helper, so the caller wraps the call in ASSERT_NO_FATAL_FAILURE to stop the test too.
class ReportsRandomized : public ReportsFixture {
protected:
  void CheckFile(const std::vector<TModelReport>& Reports) {
    TFastIniFile ini(CurrentFile());
    ASSERT_EQ(ini.ReadString("ReportsConfig", "NumOfReports", "0"), std::to_string(Reports.size()));
    for (std::size_t r = 0; r < Reports.size(); ++r) {
      const TModelReport& report = Reports[r];
      const Integer n = static_cast<Integer>(r + 1);
      SCOPED_TRACE("report " + std::to_string(n));
      const AnsiString section = ReportSection(n);
      ASSERT_EQ(ini.ReadString(section, "State", ""), report.Live ? "" : "Deleted");
      ASSERT_EQ(ini.ReadString(section, "NumOfColumns", "0"), std::to_string(report.ColumnDeleted.size()));
      ASSERT_EQ(ini.ReadString(section, "NumOfConditions", "0"), std::to_string(report.ConditionDeleted.size()));
      // The order comes first in the pair so that sorting arranges the columns as shown. A column
      // with no numeric DataFieldOrder counts its own number as its order.
      std::vector<std::pair<Integer, Integer>> stored;  // order, number
      for (std::size_t i = 0; i < report.ColumnDeleted.size(); ++i) {
        const Integer number = static_cast<Integer>(i + 1);
        const AnsiString state = ini.ReadString(ColumnSection(n, number), "State", "");
        ASSERT_EQ(state, report.ColumnDeleted[i] ? "Deleted" : "") << "column " << number;
        if (!report.ColumnDeleted[i])
          stored.emplace_back(StrToIntDef(ini.ReadString(ColumnSection(n, number), "DataFieldOrder", ""), number),
                              number);
      }
      std::sort(stored.begin(), stored.end());
      std::vector<Integer> shown;
      for (std::size_t k = 0; k < stored.size(); ++k) {
        // The comparison is strict because the sort settles equal orders by column number, which
        // would otherwise hide a tie.
        if (k > 0) {
          ASSERT_LT(stored[k - 1].first, stored[k].first) << "two columns share an order";
        }
        shown.push_back(stored[k].second);
      }
      ASSERT_EQ(shown, report.Shown);
      // The default here is "<absent>", so a live condition must have a State entry that is
      // present and empty. For reports and columns a missing State also passes as live.
      for (std::size_t i = 0; i < report.ConditionDeleted.size(); ++i)
        ASSERT_EQ(ini.ReadString(ConditionSection(n, static_cast<Integer>(i + 1)), "State", "<absent>"),
                  report.ConditionDeleted[i] ? "Deleted" : "");
    }
    std::vector<Integer> live;
    for (std::size_t r = 0; r < Reports.size(); ++r)
      if (Reports[r].Live) live.push_back(static_cast<Integer>(r + 1));
    std::vector<Integer> listed = ListedReports();
    // Sorted by number because this check is about which reports are listed, not in which order.
    std::sort(listed.begin(), listed.end());
    ASSERT_EQ(listed, live);
  }
};

}  // namespace

TEST_F(ReportsRandomized, OperationsKeepTheFileEqualToTheModel) {
  const unsigned seed = EnvNumber("VX_REPORTS_SEED", 143);
  const unsigned steps = EnvNumber("VX_REPORTS_STEPS", 150);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Returns 0 to n - 1. n must be above zero, since n - 1 would wrap for an empty list; the cases
  // therefore test for emptiness before they draw.
  const auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  Dm->Settings.ConfirmDeleteItem = false;
  std::vector<TModelReport> reports;
  Model->LoadReportList();
  for (unsigned step = 0; step < steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    std::vector<Integer> live;
    for (std::size_t r = 0; r < reports.size(); ++r)
      if (reports[r].Live) live.push_back(static_cast<Integer>(r + 1));
    const Integer current = Model->CurrentReportNumber();
    // Points into the vector, so it is good only until a push_back in this step.
    TModelReport* report = current > 0 ? &reports[static_cast<std::size_t>(current - 1)] : nullptr;
    switch (pick(10)) {
      case 0: {  // create in a random table
        // Gives 1 to 11, so entry 0 of kStartColumns just fills the place before table 1.
        const Integer table = static_cast<Integer>(pick(11) + 1);
        // A negative row stands for a table and a positive one for a report number.
        Model->FocusListRow(-table);
        ASSERT_TRUE(Model->actAddReportExecute());
        TModelReport created;
        const Integer columns = kStartColumns[table];
        created.ColumnDeleted.assign(static_cast<std::size_t>(columns), false);
        for (Integer i = 1; i <= columns; ++i) created.Shown.push_back(i);
        reports.push_back(created);
        // The new report becomes the current one. Its number counts deleted reports too: with
        // three made and one deleted, the next is 4.
        ASSERT_EQ(Model->CurrentReportNumber(), static_cast<Integer>(reports.size()));
        break;
      }
      case 1:  // focus another live report
        if (!live.empty()) Model->FocusListRow(live[pick(live.size())]);
        break;
      case 2:
        if (report == nullptr) break;
        ASSERT_TRUE(Model->DuplicateReport());
        // The copy takes over the deletion flags, so a duplicate must keep the gaps in its column
        // and condition numbers. The push may move the vector's storage, and report is not used
        // after it.
        reports.push_back(*report);
        break;
      case 3:
        // One draw in three deletes, which lets reports live long enough to collect changes.
        if (report == nullptr || pick(3) != 0) break;
        ASSERT_TRUE(Model->DeleteReport());
        report->Live = false;
        break;
      case 4:
        if (report == nullptr) break;
        // The limit counts shown columns, not numbers given out: 30 made and 7 deleted leave 23,
        // and one more may be added.
        if (report->Shown.size() >= 24) {
          ASSERT_FALSE(Model->AddDataColumn());
          break;
        }
        ASSERT_TRUE(Model->AddDataColumn());
        report->ColumnDeleted.push_back(false);
        report->Shown.push_back(static_cast<Integer>(report->ColumnDeleted.size()));
        break;
      case 5: {
        if (report == nullptr || report->Shown.empty()) break;
        const std::size_t k = pick(report->Shown.size());
        // k is a place in the shown order, number the column's lasting number. With Shown {3, 1},
        // k = 0 removes column 3 and sets flag 2.
        const Integer number = report->Shown[k];
        ASSERT_TRUE(Model->RemoveDataColumn(number));
        report->ColumnDeleted[static_cast<std::size_t>(number - 1)] = true;
        report->Shown.erase(report->Shown.begin() + static_cast<std::ptrdiff_t>(k));
        break;
      }
      case 6: {
        if (report == nullptr || report->Shown.empty()) break;
        const std::size_t k = pick(report->Shown.size());
        const bool up = pick(2) == 0;
        // The first column cannot go up nor the last one down; the call must then return false and
        // change nothing.
        const bool possible = up ? k > 0 : k + 1 < report->Shown.size();
        ASSERT_EQ(Model->MoveDataColumn(report->Shown[k], up), possible);
        if (possible) std::swap(report->Shown[k], report->Shown[up ? k - 1 : k + 1]);
        break;
      }
      case 7:
        if (report == nullptr) break;
        ASSERT_TRUE(Model->AddCondition());
        report->ConditionDeleted.push_back(false);
        break;
      case 8: {
        if (report == nullptr) break;
        std::vector<Integer> shown;
        // The model keeps no order for conditions, so the live numbers are gathered from the
        // flags.
        for (std::size_t i = 0; i < report->ConditionDeleted.size(); ++i)
          if (!report->ConditionDeleted[i]) shown.push_back(static_cast<Integer>(i + 1));
        if (shown.empty()) break;
        const Integer number = shown[pick(shown.size())];
        ASSERT_TRUE(Model->RemoveCondition(number));
        report->ConditionDeleted[static_cast<std::size_t>(number - 1)] = true;
        break;
      }
      case 9:  // reload, as a new window would
        // The new object starts from the file alone, so state held just in the old one would show
        // up as a difference.
        Model = std::make_unique<TReportsModel>(*Dm);
        Model->LoadReportList();
        if (!live.empty()) Model->FocusListRow(live[pick(live.size())]);
        break;
    }
    Model->LoadReportList();
    ASSERT_NO_FATAL_FAILURE(CheckFile(reports));
    const Integer now = Model->CurrentReportNumber();
    if (now > 0) {
      // The shown rows agree with the file after a reload too.
      Model->LoadReportDefinition();
      ASSERT_EQ(ShownColumns(), reports[static_cast<std::size_t>(now - 1)].Shown);
    }
  }
}
