// What the reports tests share: a data module whose data folder is a test
// folder, a signed-in user with chosen rights, scripted answers to its
// questions, the model on the default report-settings file, and a reader of
// the file that does not go through the model's own file class.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>
#include <initializer_list>
#include <memory>
#include <string>

#include "datamodule/AppFolders.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/win/FastIniFile.h"
#include "sections/reports/ReportsModel.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

// The rights of a user who may do everything the reports window offers.
inline constexpr std::initializer_list<Integer> kAllReportRights = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12,
                                                                   19, 20, 52, 53, 54, 103};

class ReportsFixture : public ::testing::Test {
protected:
  void SetUp() override {
    Dm = std::make_unique<Tdm>(nullptr);
    Dm->Dialogs = &Dialogs;
    Dm->SetFolders(TAppFolders::InFolder(Folder.Path()));
    Dm->Settings.ConfirmDeleteItem = true;
    Dm->Settings.CurrentReportsFileName = UTF8Decode(DefaultFile());
    Dm->Settings.LastOpenReportsPath = UTF8Decode(Folder.Path() + "Data Files/Reports");
    GrantRights(kAllReportRights);
    Model = std::make_unique<TReportsModel>(*Dm);
  }

  void GrantRights(std::initializer_list<Integer> Rights) {
    TSignInState& state = Dm->SignInState();
    state.SignedIn = true;
    state.UserRights.fill(0);
    for (Integer right : Rights) state.UserRights[static_cast<std::size_t>(right) + 3] = 1;
  }

  std::string DefaultFile() const { return Folder.Path() + "Data Files/Reports/ReportSettings.vxr"; }
  std::string CurrentFile() const { return UTF8Encode(Dm->Settings.CurrentReportsFileName); }

  // A key of the current file as the INI class reads it ("<absent>" when the
  // key is missing).
  std::string Key(const std::string& Section, const std::string& Ident) const {
    TFastIniFile ini(CurrentFile());
    return ini.ValueExists(Section, Ident) ? ini.ReadString(Section, Ident, "") : "<absent>";
  }

  // Focuses the group row of a table and creates a report there; the new
  // report is current.
  Integer CreateReport(TReportTableKind Table) {
    Model->LoadReportList();
    Model->FocusListRow(-Table);
    EXPECT_TRUE(Model->actAddReportExecute());
    return Model->CurrentReportNumber();
  }

  // The numbers of the report rows of the list, in list order.
  std::vector<Integer> ListedReports() const {
    std::vector<Integer> numbers;
    for (const TRepListRow& group : Model->ReportList().Children)
      for (const TRepListRow& report : group.Children) numbers.push_back(report.Data.Number);
    return numbers;
  }

  const TRepParamRow& ParamGroup(Integer Role) const {
    for (const TRepParamRow& row : Model->Params())
      if (row.Data.Role == Role) return row;
    throw std::logic_error("no such group");
  }

  // The column numbers of the shown column rows, in tree order.
  std::vector<Integer> ShownColumns() const {
    std::vector<Integer> numbers;
    for (const TRepParamRow& row : ParamGroup(RoleColumnsGroup).Children) numbers.push_back(row.Data.Number);
    return numbers;
  }

  TTestFolder Folder{"reports"};
  TScriptedDialogs Dialogs;
  std::unique_ptr<Tdm> Dm;
  std::unique_ptr<TReportsModel> Model;
};
