#include "shell/SmallMain.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ShellTestSupport.h"
#include "controls/plixRegistry.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SingleInstance.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/DBopenProgressForm.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

class SmallMainTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
    ASSERT_NE(templateFile, nullptr);
    fs::create_directories(Folder / "System");
    fs::copy_file(templateFile, Folder / "System/Defaults.ds4");
    setenv("XDG_CONFIG_HOME", (Folder / "config").c_str(), 1);
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder.Path()));
    dm->DataModuleCreate();
  }
  void TearDown() override {
    delete SmallMain;
    delete dm;
    dm = nullptr;
    fs::current_path(FormerFolder);
    unsetenv("XDG_CONFIG_HOME");
    ShellTest::TearDown();
  }
  AnsiString AppValue(const char* Name) {
    TplixRegistry store(Folder / "VellumixSettings.ini");
    store.OpenKey("App", true);
    return store.ReadString(Name);
  }
  fs::path FormerFolder = fs::current_path();
  TTestFolder Folder{"minibar"};
};

TEST_F(SmallMainTest, TheInfoLineNamesTablesVersionAndUser) {
  EXPECT_EQ(DatabaseInfoLine(34, u"2.72", u"Administrator"),
            u"34 tables \u00b7 structure version 2.72 \u00b7 signed in: Administrator");
}

TEST_F(SmallMainTest, AFirstStartMakesTheDatabaseFromTheTemplateAndShowsItsLines) {
  auto* window = new TSmallMain(nullptr);
  EXPECT_EQ(SmallMain, window);
  EXPECT_EQ(window->Caption(), u"Vellumix MiniBar");
  // The open-progress window came and went.
  EXPECT_EQ(DBopenProgressForm, nullptr);
  ASSERT_TRUE(dm->DatabaseOpen());
  const std::string database = Folder / "Data Files/Vellumix.vxm";
  EXPECT_TRUE(fs::is_regular_file(database));
  EXPECT_EQ(window->lblProduct->Caption(), u"Vellumix");
  EXPECT_EQ(window->lblDatabase->Caption(), u"Database: " + UTF8Decode(database));
  EXPECT_EQ(window->lblDatabaseInfo->Caption(),
            u"34 tables \u00b7 structure version 2.72 \u00b7 signed in: Administrator");
  EXPECT_EQ(window->lblSections->Caption(), u"Section windows are not built yet.");
  EXPECT_EQ(window->lblStatus->Caption(), u"");
  // The start-up message reads the hand-over of this start.
  VclTest::RunPostedMessages();
  EXPECT_EQ(window->lblStatus->Caption(), u"Command line: ");
  EXPECT_TRUE(VclTest::GrabPng(window, ShotFile("SmallMain.png")));

  // A later start's hand-over shows in the status line.
  {
    TplixRegistry store(Folder / "VellumixSettings.ini");
    store.OpenKey("App", true);
    store.WriteString("LastParams", "/data/Other File.vxm ");
    store.Close();
  }
  window->Perform(WM_SECOND_INSTANCE, 0, 0);
  // (The settings store keeps no blanks at the ends of a value.)
  EXPECT_EQ(window->lblStatus->Caption(), u"Command line: /data/Other File.vxm");
  window->SetStatusText(u"Checking mail...");
  EXPECT_EQ(window->lblStatus->Caption(), u"Checking mail...");

  // Closing saves the settings (the hand-over value emptied) and closes the
  // database.
  window->Close();
  EXPECT_FALSE(dm->DatabaseOpen());
  EXPECT_FALSE(dm->VxOrg().GetConnected());
  EXPECT_EQ(AppValue("CurrentDatabaseFileName"), "Data Files/Vellumix.vxm");
  EXPECT_EQ(AppValue("LastParams"), "");
}

TEST_F(SmallMainTest, WithoutOpenLastDatabaseNothingOpensAndTheFileSettingIsCleared) {
  dm->Settings.OpenLastDatabase = false;
  dm->Settings.CurrentDatabaseFileName = u"Data Files/Vellumix.vxm";
  auto* window = new TSmallMain(nullptr);
  EXPECT_FALSE(dm->DatabaseOpen());
  EXPECT_TRUE(dm->Settings.CurrentDatabaseFileName.empty());
  EXPECT_FALSE(fs::exists(Folder / "Data Files/Vellumix.vxm"));
  EXPECT_EQ(window->lblDatabase->Caption(), u"Database: ");
  EXPECT_EQ(window->lblDatabaseInfo->Caption(), u"No database is open.");
}

}  // namespace
