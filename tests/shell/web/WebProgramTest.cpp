// The built program opens a web page in a tab of its browser window: started
// from a fresh copy of its folder with a loopback address as its saved tab,
// it shows the page, and the visit is in its history database when that is
// opened again after the program ended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../ShellTestSupport.h"
#include "controls/plixRegistry.h"
#include "datamodule/PlixDBInterface.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Graphics.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ProgramRun.h"

namespace fs = std::filesystem;

namespace {

// Fixture that lays out a private install under Folder: the executable and its System directory in
// prog, a runtime directory in run, and captured output in output.txt. The child process and the
// later in-process data module get the same config folder, so the test can look up what the child
// stored.
class WebProgram : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // VX_PROGRAM must hold the path of the built executable, with a System directory beside it. If
    // it is unset, the fatal assertion ends SetUp and gtest skips the test body.
    const char* program = std::getenv("VX_PROGRAM");
    ASSERT_NE(program, nullptr);
    const fs::path built = fs::path(program).parent_path();
    fs::create_directories(Program());
    PlaceProgram(program, Program() / "Vellumix");
    fs::permissions(Program() / "Vellumix", fs::perms::owner_all, fs::perm_options::add);
    fs::copy(built / "System", Program() / "System", fs::copy_options::recursive);
    fs::create_directories(Folder / "run");
    // Replacing rather than adding leaves exactly mode 0700, the owner-only access expected of an
    // XDG runtime directory.
    fs::permissions(Folder / "run", fs::perms::owner_all, fs::perm_options::replace);
  }
  void TearDown() override {
    // Runs while Folder still exists, because members are destroyed only after TearDown. Clearing
    // the global keeps a later test from seeing a dangling pointer.
    delete dm;
    dm = nullptr;
    ShellTest::TearDown();
  }
  fs::path Program() const { return Folder / "prog"; }
  std::string Output() const {
    std::ifstream in(Folder / "output.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  TTestFolder Folder{"webprogram"};
};

TEST_F(WebProgram, ASavedWebTabOpensItsPageAndTheVisitIsInTheHistoryAfterwards) {
  const std::string page = THttpTestServer::Get().Url("/page.html");
  {
    TplixRegistry store((Program() / "VellumixSettings.ini").string());
    store.OpenKey("App", true);
    store.WriteInteger("StartInSection", 0);
    store.WriteBool("RememberLastVisited", true);
    store.Close();
    store.OpenKey("BrowserWindowTabs", true);
    store.WriteInteger("Count", 1);
    store.WriteString("Tab.1", page);
    store.WriteInteger("CurrentPageTab", 0);
    store.Close();
  }
  const std::string picture = ShotFile("Web_program_page.png");
  // With any earlier picture gone, the load below can succeed only on one written by this run.
  fs::remove(picture);
  const std::string command = "cd '" + Folder.Path() +
                              "' && QT_QPA_PLATFORM=offscreen VELLUMIX_SOUND_DEVICE=null XDG_RUNTIME_DIR='" +
                              (Folder / "run") + "' XDG_CONFIG_HOME='" + (Folder / "config") +
                              "' VELLUMIX_SNAPSHOT='" + (Folder / "bar.png") + "' VELLUMIX_SNAPSHOT_BROWSER='" +
                              picture + "' exec '" + (Program() / "Vellumix").string() + "' > '" +
                              (Folder / "output.txt") + "' 2>&1";
  // Blocks until the program ends. Because of exec, the shell is replaced and the status is the
  // program's own; both its streams land in output.txt for the failure messages.
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Output();
  TPngImage shot;
  ASSERT_NO_THROW(shot.LoadFromFile(picture)) << Output();
  {
    TplixRegistry store((Program() / "VellumixSettings.ini").string());
    ASSERT_TRUE(store.OpenKey("BrowserWindowTabs", false));
    EXPECT_EQ(store.ReadString("Tab.1"), page);
    // The title was not among the seeded values, so it must have been stored during the run.
    EXPECT_EQ(store.ReadString("Tab.Title.1"), "Loopback") << Output();
  }
  // The program's history database, opened again.
  setenv("XDG_CONFIG_HOME", (Folder / "config").c_str(), 1);
  dm = new Tdm(nullptr);
  dm->SetFolders(TAppFolders::InFolder(Program().string() + "/"));
  dm->DataModuleCreate();
  ASSERT_TRUE(dm->OpenHistoryDatabase());
  // The title check below depends on this lookup having moved to the matching row.
  EXPECT_TRUE(dm->History().Locate("URL", Variant(UTF8Decode(page)), {}));
  EXPECT_EQ(dm->History().GetWideString("Title"), u"Loopback");
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
