// The built program, started as a person starts it: from a fresh copy of its
// folder, on the offscreen platform, asked to leave a picture of its window
// once the database is open and to close itself then.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "ShellTestSupport.h"
#include "controls/plixRegistry.h"
#include "datamodule/DatabaseSchema.h"
#include "datamodule/PlixDBInterface.h"
#include "platform/vcl/Graphics.h"
#include "tests/support/TestFolder.h"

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
  // Runs the copy with its environment; the exit code.
  int Run(const std::string& Snapshot) {
    const std::string command = "cd '" + Folder.Path() + "' && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" +
                                (Folder / "run") + "' XDG_CONFIG_HOME='" + (Folder / "config") +
                                "' VELLUMIX_SNAPSHOT='" + Snapshot + "' '" + (Program() / "Vellumix").string() +
                                "' > '" + (Folder / "output.txt") + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Output() const {
    std::ifstream in(Folder / "output.txt");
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
  EXPECT_EQ(png.Width(), 580);
  EXPECT_EQ(png.Height(), 176);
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

}  // namespace
