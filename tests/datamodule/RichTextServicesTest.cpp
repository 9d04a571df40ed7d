// The data module's spelling objects and the command pack's control panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <fstream>

#include "controls/richactions/RVActions.h"
#include "controls/richactions/RVSpellForms.h"
#include "datamodule/AppFolders.h"
#include "datamodule/uDM.h"

namespace fs = std::filesystem;

namespace {

// Checks the spelling checker, thesaurus, auto-correct list and control panel that a data module
// sets up from its program folder. Two data modules run one after the other over the same
// temporary folder, so a word added in the first can reach the second only through the file on
// disk.
TEST(RichTextServices, SpellingObjectsAndTheControlPanel) {
  // The random part keeps runs side by side out of each other's folders.
  const fs::path prog = fs::temp_directory_path() / ("vx-rts-" + std::to_string(std::random_device{}())) / "prog";
  fs::create_directories(prog / "System");
  // The line starting with a semicolon is a comment, which leaves two pairs to count.
  std::ofstream(prog / "System" / "AutoCorrect.txt") << "; a list\nteh=the\nwich=which\n";
  {
    Tdm dm(nullptr);
    dm.SetFolders(TAppFolders::InFolder(prog.string() + "/"));
    ASSERT_NE(dm.SpellChecker(), nullptr);
    EXPECT_TRUE(dm.SpellChecker()->IsKnownWord(u"house"));
    EXPECT_FALSE(dm.SpellChecker()->IsKnownWord(u"hosue"));
    ASSERT_NE(dm.Thesaurus(), nullptr);
    EXPECT_FALSE(dm.Thesaurus()->Lookup(u"house").empty());
    EXPECT_EQ(dm.Spelling().AutoCorrect.Count(), 2);
    // The user's words go to the data files folder.
    dm.SpellChecker()->AddWord(u"Vellumix");
    EXPECT_TRUE(fs::exists(prog / "Data Files" / "Dictionaries" / "UserWords.txt"));
    TRVAControlPanel& panel = dm.RVAControlPanel1();
    EXPECT_EQ(panel.SpellChecker, dm.SpellChecker());
    EXPECT_EQ(panel.Thesaurus, dm.Thesaurus());
    EXPECT_EQ(panel.ColorDialog, dm.cd);
    EXPECT_EQ(panel.SettingsFile, prog.string() + "/VellumixSettings.ini");
    EXPECT_EQ(panel.DialogFontName, u"Tahoma");
    EXPECT_EQ(panel.Language, u"English (US)");
  }
  {
    // A new run knows the user's word.
    Tdm dm(nullptr);
    dm.SetFolders(TAppFolders::InFolder(prog.string() + "/"));
    EXPECT_TRUE(dm.SpellChecker()->IsKnownWord(u"Vellumix"));
  }
  // The parent goes too, as it was made for this run.
  fs::remove_all(prog.parent_path());
}

}  // namespace
