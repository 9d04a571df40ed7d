// The built program, started as a person starts it: from a fresh copy of its
// folder, on the offscreen platform, asked to leave a picture of its window
// once the database is open and to close itself then.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "ShellTestSupport.h"
#include "controls/plixRegistry.h"
#include "engine/foundations/WideStringList.h"
#include "datamodule/DatabaseSchema.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/toolbar/TBXThemes.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/Graphics.h"
#include "shell/SmallMain.h"
#include "tests/support/TestFolder.h"

#include <chrono>
#include <csignal>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string ProgramFile() {
  const char* path = std::getenv("VX_PROGRAM");
  return path != nullptr ? path : "";
}

// Every file below the folder, by its path relative to it.
std::set<std::string> FilesBelow(const fs::path& Folder) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(Folder))
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), Folder).string());
  return files;
}

class ProgramTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(fs::is_regular_file(ProgramFile())) << ProgramFile();
    const fs::path built = fs::path(ProgramFile()).parent_path();
    fs::create_directories(Program());
    fs::copy_file(ProgramFile(), Program() / "Vellumix");
    fs::permissions(Program() / "Vellumix", fs::perms::owner_all, fs::perm_options::add);
    fs::copy(built / "System", Program() / "System", fs::copy_options::recursive);
    fs::create_directories(Folder / "run");
    fs::permissions(Folder / "run", fs::perms::owner_all, fs::perm_options::replace);
  }
  fs::path Program() const { return Folder / "prog"; }
  // The command line that runs the copy with its environment (Env: further
  // variables), its parameters already quoted, its output to Output.
  std::string Command(const std::string& Env, const std::string& Params, const std::string& Output) const {
    return "cd '" + Folder.Path() + "' && QT_QPA_PLATFORM=offscreen VELLUMIX_SOUND_DEVICE=null XDG_RUNTIME_DIR='" +
           (Folder / "run") + "' XDG_CONFIG_HOME='" + (Folder / "config") + "' " + Env + " exec '" +
           (Program() / "Vellumix").string() + "' " + Params + " > '" + Output + "' 2>&1";
  }
  // Runs the copy; the exit code.
  int Run(const std::string& Snapshot, const std::string& Params = "", const std::string& Env = "") {
    const std::string command =
        Command("VELLUMIX_SNAPSHOT='" + Snapshot + "' " + Env, Params, Folder / "output.txt");
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Output(const std::string& Name = "output.txt") const {
    std::ifstream in(Folder / Name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  TTestFolder Folder{"program"};
};

TEST_F(ProgramTest, AFirstStartMakesItsDatabaseShowsTheMiniBarAndALaterStartReopensIt) {
  const std::string picture = ShotFile("Vellumix.png");
  fs::remove(picture);
  ASSERT_EQ(Run(picture), 0) << Output();

  // The window's picture: its size, and more than the background.
  TPngImage png;
  ASSERT_NO_THROW(png.LoadFromFile(picture)) << Output();
  // The MiniBar of the shipped layout.
  EXPECT_EQ(png.Width(), 750);
  EXPECT_EQ(png.Height(), 30);
  std::set<Cardinal> colours;
  for (Integer y = 0; y < png.Height(); y += 2)
    for (Integer x = 0; x < png.Width(); x += 2) colours.insert(png.PixelARGB(x, y));
  EXPECT_GT(colours.size(), 1u);

  // The database of the first start, with the schema's tables.
  const fs::path database = Program() / "Data Files/Vellumix.vxm";
  ASSERT_TRUE(fs::is_regular_file(database));
  {
    TPlixDB db("ProgramTestCheck");
    db.OpenEmbedded(db.DatabaseName());
    db.SetDatabaseFileName(database.string());
    db.SetConnected(true);
    for (const TSchemaTable& table : SchemaTables()) EXPECT_TRUE(db.TableExists(table.Name)) << table.Name;
    db.SetConnected(false);
  }
  {
    TplixRegistry store((Program() / "VellumixSettings.ini").string());
    ASSERT_TRUE(store.OpenKey("App", false));
    EXPECT_EQ(store.ReadString("CurrentDatabaseFileName"), "Data Files/Vellumix.vxm");
    EXPECT_EQ(store.ReadString("LastParams"), "");
  }

  // A later start opens the same file and makes no new one.
  const std::set<std::string> before = FilesBelow(Program() / "Data Files");
  ASSERT_EQ(Run(picture), 0) << Output();
  EXPECT_EQ(FilesBelow(Program() / "Data Files"), before);
}

// The about box, opened in the running program by its command and pictured
// from inside its modal loop; closing it lets the program end.
TEST_F(ProgramTest, TheAboutCommandOpensTheAboutBoxInTheRunningProgram) {
  const std::string picture = ShotFile("Vellumix_About.png");
  fs::remove(picture);
  ASSERT_EQ(Run(picture, "", "VELLUMIX_SNAPSHOT_COMMAND=actAbout"), 0) << Output();
  TPngImage png;
  ASSERT_NO_THROW(png.LoadFromFile(picture)) << Output();
  EXPECT_EQ(png.Width(), 463);
  EXPECT_EQ(png.Height(), 300);
}

// The settings dialog, opened in the running program by its command (the
// one the main window's menus will call) and pictured from inside its modal
// loop.
TEST_F(ProgramTest, TheSettingsCommandOpensTheSettingsDialogInTheRunningProgram) {
  const std::string picture = ShotFile("Vellumix_Settings.png");
  fs::remove(picture);
  ASSERT_EQ(Run(picture, "", "VELLUMIX_SNAPSHOT_COMMAND=actSettings"), 0) << Output();
  TPngImage png;
  ASSERT_NO_THROW(png.LoadFromFile(picture)) << Output();
  // At least its 760 pixels; wider as its pages' captions need in the font.
  EXPECT_GE(png.Width(), 760);
  EXPECT_LE(png.Width(), 1000);
  EXPECT_EQ(png.Height(), 552);
}

// A tool window opened without a modal loop, pictured after its command:
// the calculator of F7 in the running program.
TEST_F(ProgramTest, TheCalculatorCommandOpensTheExpressionCalculatorInTheRunningProgram) {
  const std::string bar = ShotFile("Vellumix_CalculatorBar.png"), picture = ShotFile("Vellumix_Calculator.png");
  fs::remove(picture);
  ASSERT_EQ(Run(bar, "", "VELLUMIX_SNAPSHOT_COMMAND=actShowCalculator VELLUMIX_SNAPSHOT_WINDOW='" + picture + "'"), 0)
      << Output();
  TPngImage png;
  ASSERT_NO_THROW(png.LoadFromFile(picture)) << Output();
  EXPECT_EQ(png.Width(), 487);
  EXPECT_EQ(png.Height(), 150);
}

// The running copy and a later start, two processes: the later start hands
// its parameters to the running copy's MiniBar and ends at once; the running
// copy acts on them.
TEST_F(ProgramTest, ALaterStartHandsItsParametersToTheRunningCopyAndEnds) {
  const std::string picture = ShotFile("Vellumix_handover.png");
  fs::remove(picture);
  const std::string rcFile = Folder / "first.rc", pidFile = Folder / "first.pid";
  // The first copy in the background; it takes its picture and closes once
  // it has processed a hand-over.
  const std::string first = Command("VELLUMIX_SNAPSHOT='" + picture + "' VELLUMIX_SNAPSHOT_AFTER_HANDOVER=1", "",
                                    Folder / "first.txt");
  const std::string background = "sh -c \"(" + first + ") & echo \\$! > '" + pidFile + "'; wait \\$!; echo \\$? > '" +
                                 rcFile + "'\" > /dev/null 2>&1 &";
  ASSERT_EQ(std::system(background.c_str()), 0);
  auto waitFor = [](const fs::path& File, std::chrono::milliseconds Limit) {
    const auto end = std::chrono::steady_clock::now() + Limit;
    while (!fs::exists(File) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(File);
  };
  // The first copy's database is made while its MiniBar is being built: from
  // then on the MiniBar is there to take a hand-over.
  ASSERT_TRUE(waitFor(Program() / "Data Files/Vellumix.vxm", std::chrono::seconds(120))) << Output("first.txt");

  // The later start: a link to go to and a path with a blank in one
  // parameter. Should it ever find no running copy, it would take its own
  // picture and close instead of running on.
  const std::string other = Folder / "Other.vxm";
  fs::copy_file(Program() / "System/Defaults.ds4", other);
  const std::string params = "-go 'vellumix://tasks' '/data/My File.vxm' '" + other + "'";
  const std::string secondPicture = Folder / "second.png";
  const auto started = std::chrono::steady_clock::now();
  const int status = std::system(Command("VELLUMIX_SNAPSHOT='" + secondPicture + "'", params, Folder / "second.txt").c_str());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Output("second.txt"), "");
  // It ends at once (it waits for the running copy's answer at most a few
  // seconds), without a window of its own.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  EXPECT_FALSE(fs::exists(secondPicture));
  if (!waitFor(rcFile, std::chrono::seconds(120))) {
    std::ifstream pid(pidFile);
    int id = 0;
    if (pid >> id && id > 0) ::kill(id, SIGKILL);
    FAIL() << "the running copy never took the hand-over: " << Output("first.txt");
  }
  {
    std::ifstream rc(rcFile);
    int code = -1;
    rc >> code;
    EXPECT_EQ(code, 0) << Output("first.txt");
  }
  // The running copy saved its settings on closing; the hand-over value is
  // emptied then.
  {
    TplixRegistry store((Program() / "VellumixSettings.ini").string());
    ASSERT_TRUE(store.OpenKey("App", false));
    EXPECT_EQ(store.ReadString("LastParams"), "");
  }

  // The running copy opened the handed-over database in place of its own
  // (the path with a blank named no file) and kept it as the last one.
  {
    TplixRegistry store((Program() / "VellumixSettings.ini").string());
    ASSERT_TRUE(store.OpenKey("App", false));
    EXPECT_EQ(store.ReadString("CurrentDatabaseFileName"), other);
  }
  TPngImage shown;
  ASSERT_NO_THROW(shown.LoadFromFile(picture));
  EXPECT_EQ(shown.Width(), 750);
}

}  // namespace

TEST_F(ProgramTest, TheContactsTabOpenedInTheBrowserWindowIsBackAfterARestart) {
  // The first start shows the home section in a browser window; the
  // contacts command then opens its tab, and closing saves both.
  {
    fs::create_directories(Program());
    TplixRegistry store((Program() / "VellumixSettings.ini").string());
    store.OpenKey("App", true);
    store.WriteInteger("StartInSection", 1);
    store.Close();
  }
  const std::string bar = Folder / "bar.png";
  const std::string first = ShotFile("Browser_program_first.png");
  ASSERT_EQ(Run(bar, "", "VELLUMIX_SNAPSHOT_COMMAND=actGoToContacts VELLUMIX_SNAPSHOT_BROWSER='" + first + "'"), 0)
      << Output();
  auto tabs = [this] {
    TplixRegistry store((Program() / "VellumixSettings.ini").string());
    EXPECT_TRUE(store.OpenKey("BrowserWindowTabs", false));
    std::vector<std::string> urls;
    for (Integer n = 1; n <= store.ReadInteger("Count"); ++n) urls.push_back(store.ReadString("Tab." + IntToStr(n)));
    urls.push_back("current " + IntToStr(store.ReadInteger("CurrentPageTab")));
    return urls;
  };
  EXPECT_EQ(tabs(), (std::vector<std::string>{"vellumix://home", "vellumix://contacts", "current 1"}));
  TPngImage firstPicture;
  ASSERT_NO_THROW(firstPicture.LoadFromFile(first)) << Output();

  // Started again to restore the tabs: the contacts tab is back, current.
  {
    TplixRegistry store((Program() / "VellumixSettings.ini").string());
    store.OpenKey("App", true);
    store.WriteInteger("StartInSection", 0);
    store.Close();
  }
  const std::string second = ShotFile("Browser_program_restored.png");
  fs::remove(second);
  ASSERT_EQ(Run(bar, "", "VELLUMIX_SNAPSHOT_BROWSER='" + second + "'"), 0) << Output();
  EXPECT_EQ(tabs(), (std::vector<std::string>{"vellumix://home", "vellumix://contacts", "current 1"}));
  TPngImage picture;
  ASSERT_NO_THROW(picture.LoadFromFile(second)) << Output();
  EXPECT_EQ(picture.Width(), firstPicture.Width());
  EXPECT_EQ(picture.Height(), firstPicture.Height());
  {
    TplixRegistry store((Program() / "VellumixSettings.ini").string());
    ASSERT_TRUE(store.OpenKey("vxBrowser", false));
    EXPECT_EQ(store.ReadInteger("Width"), picture.Width());
  }
}

TEST_F(ProgramTest, TheHomeTabShowsTheHomePageOfTheOpenDatabase) {
  {
    fs::create_directories(Program());
    TplixRegistry store((Program() / "VellumixSettings.ini").string());
    store.OpenKey("App", true);
    store.WriteInteger("StartInSection", 1);
    store.WriteString("CurrentDatabaseFileName", "Data Files/Vellumix.vxm");
    store.Close();
  }
  // The database holds an event, a task and a transaction of today, which
  // the due and finance panels list.
  fs::create_directories(Program() / "Data Files");
  fs::copy_file(Program() / "System/Defaults.ds4", Program() / "Data Files/Vellumix.vxm");
  {
    TPlixDB db("ProgramTestRows");
    db.OpenEmbedded(db.DatabaseName());
    db.SetDatabaseFileName((Program() / "Data Files/Vellumix.vxm").string());
    db.SetConnected(true);
    const TDateTime today = Date();
    // Dates go as the parameters :d0, :d1 ... in their order.
    auto exec = [&](const WideString& Sql, std::vector<TDateTime> Dates = {}) {
      TPlixDBQuery q(&db);
      q.SetDatabaseName(db.DatabaseName());
      q.GetSQL().SetText(Sql);
      for (std::size_t i = 0; i < Dates.size(); ++i)
        q.ParamByName("d" + IntToStr(static_cast<Int64>(i)))->SetAsDateTime(Dates[i]);
      q.ExecSQL();
    };
    exec(u"INSERT INTO Resources (Caption, ResourceID, Visible, Status, FolderId) VALUES ('Ada', 'ada', TRUE, 0, 1);");
    exec(u"INSERT INTO DayViewEvents (Subject, Location, StartDate, EndDate, ResourceID, State, Options) VALUES "
         u"('Family dinner', 'Home', :d0, :d1, 'ada', 2, 2);",
         {today + 0.8, today + 0.9});
    exec(u"INSERT INTO TaskEvents (Subject, FolderId, ResourceID, Done, Status, Priority, StartDate, DueDate) VALUES "
         u"('Water the plants', 1, 'ada', FALSE, 'Not Started', 'Normal', :d0, :d1);",
         {today, today});
    exec(u"INSERT INTO FinanceTrans (FolderId, Description, GrossAmount, TransDate) VALUES "
         u"(169, 'Groceries', -42.5, :d0);",
         {today + 0.4});
    db.SetConnected(false);
  }
  const std::string picture = ShotFile("Home_program.png");
  fs::remove(picture);
  ASSERT_EQ(Run(Folder / "bar.png", "", "VELLUMIX_SNAPSHOT_BROWSER='" + picture + "'"), 0) << Output();
  TPngImage png;
  ASSERT_NO_THROW(png.LoadFromFile(picture)) << Output();
  // The home window saved its settings as the program closed.
  TplixRegistry store((Program() / "VellumixSettings.ini").string());
  ASSERT_TRUE(store.OpenKey("Home", false));
  EXPECT_EQ(store.ReadInteger("lblStarterHelp.tag"), 1);
}
