// The Jotlet commands: the recent list's click, opening notes in their
// windows, and the submenus that browse the note folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "FocusHost.h"
#include "datamodule/AppFolders.h"
#include "datamodule/AppSettings.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"

namespace {

namespace fs = std::filesystem;
using TLog = std::vector<std::string>;

// Drives the note commands of the data module with windows that exist as log lines alone. The
// fixture hands TMenuJotlets to the module and writes real files below its Jotlet folder; clicks,
// actions and submenu items then go through the module, which asks the fake for the open windows
// or a new one. The windows append to the fixture's one log, so the tests can compare calls across
// windows in their order. JotletShown turns a filled submenu into text, and scripted dialog
// answers take the user's place.
class TMenuJotlet : public TJotletWindow {
public:
  TMenuJotlet(TLog& Log, std::string Name, WideString File) : FLog(Log), FName(std::move(Name)), FFile(std::move(File)) {}
  WideString OpenFileName() const override { return FFile; }
  // Takes over the name, so a later OpenFileName reports the file just read. Reading succeeds even
  // when Changed is set.
  bool OpenFile(const WideString& FileName) override {
    FFile = FileName;
    FLog.push_back(FName + " reads " + UTF8Encode(FileName));
    return true;
  }
  Integer WindowState() const override { return 0; }
  void SetWindowState(Integer) override {}
  bool Zoomed() const override { return false; }
  Integer Left() const override { return 0; }
  Integer Top() const override { return 0; }
  Integer Width() const override { return 100; }
  Integer Height() const override { return 100; }
  void SetBounds(Integer, Integer, Integer, Integer) override {}
  void Show() override { FLog.push_back(FName + " shows"); }
  bool Modified() const override { return Changed; }
  void BringToFront() override { FLog.push_back(FName + " in front"); }

  bool Changed = false;

private:
  TLog& FLog;
  std::string FName;
  WideString FFile;
};

class TMenuJotlets : public TJotletWindows {
public:
  explicit TMenuJotlets(TLog& Log) : FLog(Log) {}
  std::vector<TJotletWindow*> OpenWindows() override {
    std::vector<TJotletWindow*> windows;
    for (auto& w : Windows) windows.push_back(w.get());
    return windows;
  }
  TJotletWindow* NewWindow() override {
    const std::string name = "new " + std::to_string(++FMade);
    FLog.push_back(name);
    return Add(name, u"untitled.jtl");
  }
  // The returned pointer stays good while the list grows, since the vector moves the unique_ptr
  // and not the window.
  TMenuJotlet* Add(const std::string& Name, const WideString& File) {
    Windows.push_back(std::make_unique<TMenuJotlet>(FLog, Name, File));
    return Windows.back().get();
  }
  std::vector<std::unique_ptr<TMenuJotlet>> Windows;

private:
  TLog& FLog;
  // Counts windows made through NewWindow and not those put in by Add, so the first one asked for
  // is "new 1" whatever is open.
  Integer FMade = 0;
};

// Makes the folders on the way too. The unnamed stream closes at the end of its statement, so the
// file is complete on return.
void Touch(const std::string& Path) {
  fs::create_directories(fs::path(Path).parent_path());
  std::ofstream(Path) << "note";
}

// The captions of the menu's items, "-" for a separator, with the image
// and tag of each item shown after a "|".
std::vector<std::string> JotletShown(TTBCustomItem* Menu) {
  std::vector<std::string> shown;
  for (Integer i = 0; i < Menu->Count(); ++i) {
    TTBCustomItem* item = Menu->Items(i);
    // Separators are told by type before any caption is read. An item with an action shows the
    // action's caption, without image and tag; the cast expects a TCustomAction there.
    if (dynamic_cast<TSpTBXSeparatorItem*>(item) != nullptr) {
      shown.push_back("-");
    } else if (item->Action() != nullptr) {
      shown.push_back("action " + UTF8Encode(static_cast<TCustomAction*>(item->Action())->Caption()));
    } else {
      shown.push_back(UTF8Encode(item->Caption()) + "|" + std::to_string(item->ImageIndex()) + "|" +
                      std::to_string(item->Tag()));
    }
  }
  return shown;
}

class JotletMenusTest : public ::testing::Test {
protected:
  void SetUp() override {
    Dm.JotletWindows = &Windows;
    Root = Dm.Folders().JotletFolder + "/";
    fs::create_directories(Root);
  }
  void TearDown() override {
    // The read-only folder would stay behind for a user without root.
    std::error_code ignored;
    // The error_code form does not throw, which matters for the tests that make no Archive folder.
    fs::permissions(Root + "Archive", fs::perms::owner_all, ignored);
  }

  TDataModuleUnderTest Under;
  Tdm& Dm = Under.Dm;
  TLog Log;
  TMenuJotlets Windows{Log};
  std::string Root;
};

TEST_F(JotletMenusTest, AMissingRecentNoteOffersItsRemoval) {
  const WideString gone = UTF8Decode(Root + "Gone.jtl");
  Dm.MRUJotlets->Add(gone);
  // The second button is answered first: the entry has to survive a refusal. The first button then
  // removes it.
  Under.Dialogs.Answers = {mrSecondButton};
  Dm.MRUJotlets->OnClick(Dm.MRUJotlets, gone);
  ASSERT_EQ(Under.Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Under.Dialogs.Questions[0].Kind, TDataModuleMessage::Error);
  EXPECT_EQ(Under.Dialogs.Questions[0].Text,
            gone + u"\r\n\r\nThis Jotlet cannot be found. Would you like to remove it from the Recently Opened List?");
  EXPECT_EQ(Under.Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Remove from List", u"Do &Not Remove"}));
  EXPECT_EQ(Dm.MRUJotlets->Items(), std::vector<WideString>{gone});
  Under.Dialogs.Answers = {mrFirstButton};
  Dm.MRUJotletsClick(nullptr, gone);
  EXPECT_TRUE(Dm.MRUJotlets->Items().empty());
  EXPECT_TRUE(Log.empty());
}

// A window with changes is asked to read the file too: it asks its user
// about the changes itself.
TEST_F(JotletMenusTest, AnOpenNoteIsRaisedAndReadAgain) {
  const std::string file = Root + "Plans.jtl";
  Touch(file);
  const WideString name = UTF8Decode(file);
  Windows.Add("first", name);
  Windows.Add("other", u"untitled.jtl");
  TMenuJotlet* second = Windows.Add("second", name);
  second->Changed = true;
  Dm.MRUJotletsClick(nullptr, name);
  // The windows are walked from last to first, so "second" is done before "first", which ends up
  // in front. "other" holds a different file and is left alone.
  EXPECT_EQ(Log, (TLog{"second reads " + file, "second shows", "second in front", "first reads " + file, "first shows",
                       "first in front"}));
  EXPECT_TRUE(Under.Dialogs.Questions.empty());

  // Not open: a new window with the file.
  const std::string other = Root + "Other.jtl";
  Touch(other);
  Log.clear();
  Dm.MRUJotletsClick(nullptr, UTF8Decode(other));
  EXPECT_EQ(Log, (TLog{"new 1", "new 1 reads " + other, "new 1 shows", "new 1 in front"}));

  // "Create New Jotlet" makes an untitled one in front.
  Log.clear();
  ASSERT_NE(Dm.actNewJotlet, nullptr);
  EXPECT_EQ(Dm.actNewJotlet->Caption(), u"Create New Jotlet");
  Dm.actNewJotlet->Execute();
  EXPECT_EQ(Log, (TLog{"new 2", "new 2 shows", "new 2 in front"}));
}

TEST_F(JotletMenusTest, TheSubmenuListsNotesThenFoldersLevelByLevel) {
  Touch(Root + "b note.jtl");
  Touch(Root + "A Note.JTL");
  Touch(Root + "readme.txt");
  // The caption stops at the dot and reads "Ideas", so the full folder name has to travel in the
  // hint.
  Touch(Root + "Ideas.2024/Deep.jtl");
  Touch(Root + ".hidden/Secret.jtl");
  Touch(Dm.Folders().ReceivedNotesFolder + "/From Ann.jtl");
  fs::create_directories(Root + "Archive");
  // Takes away the write permission. Such a folder is expected to be left out of the list, as are
  // the dotted folder and the text file.
  fs::permissions(Root + "Archive", fs::perms::owner_read | fs::perms::owner_exec);
  TSpTBXSubmenuItem menu(nullptr);
  // Tag 0 lists the Jotlet folder itself; tag 1, as on the folder items, makes the popup read the
  // folder named in the hint.
  menu.SetTag(0);
  menu.OnPopup = Dm.sbmJotletsFilesPopup;
  menu.DoPopup();
  EXPECT_EQ(JotletShown(&menu), (std::vector<std::string>{"action Files Explorer", "-", "A Note|12|0", "b note|12|0", "-",
                                                   "Ideas|454|1", "Received Notes|63|1", "-", "Cancel|-1|0"}));
  EXPECT_EQ(UTF8Encode(menu.Items(2)->Hint()), Root + "A Note.JTL");
  EXPECT_EQ(UTF8Encode(menu.Items(5)->Hint()), Root + "Ideas.2024");
  EXPECT_EQ(menu.Items(8)->OnClick, nullptr);

  // A sub-folder is read when it opens; opening again does not double it.
  TTBCustomItem* ideas = menu.Items(5);
  ideas->DoPopup();
  ideas->DoPopup();
  // With no sub-folders the folder group is empty, so two separators stand side by side.
  EXPECT_EQ(JotletShown(ideas), (std::vector<std::string>{"action Files Explorer", "-", "Deep|12|0", "-", "-", "Cancel|-1|0"}));
  // A file item opens its note.
  ideas->Items(2)->Click();
  EXPECT_EQ(Log, (TLog{"new 1", "new 1 reads " + Root + "Ideas.2024/Deep.jtl", "new 1 shows", "new 1 in front"}));

  // An empty folder: only the command, the separators and "Cancel".
  TSpTBXSubmenuItem empty(nullptr);
  empty.SetTag(1);
  fs::create_directories(Root + "Empty");
  empty.SetHint(UTF8Decode(Root + "Empty"));
  Dm.JotletsFilesPopup(&empty);
  EXPECT_EQ(JotletShown(&empty), (std::vector<std::string>{"action Files Explorer", "-", "-", "-", "Cancel|-1|0"}));
}

TEST_F(JotletMenusTest, ScreenshotOfTheJotletsSubmenu) {
  const char* folder = std::getenv("VX_SCREENSHOTS");
  // GTEST_SKIP returns from the test, so nothing below runs with a null folder.
  if (folder == nullptr) GTEST_SKIP() << "VX_SCREENSHOTS names no folder";
  fs::create_directories(folder);
  Touch(Root + "Shopping list.jtl");
  Touch(Root + "Call the plumber.jtl");
  Touch(Root + "Ideas.2024/Deep.jtl");
  Touch(Dm.Folders().ReceivedNotesFolder + "/From Ann.jtl");
  TSpTBXSubmenuItem menu(nullptr);
  menu.SetCaption(u"Open from Jotlets Folder");
  menu.SetSubMenuImages(Dm.ImageListSmall);
  menu.OnPopup = Dm.sbmJotletsFilesPopup;
  const std::string png = std::string(folder) + "/jotlets-submenu.png";
  EXPECT_TRUE(GrabMenuPopup(&menu, png));
  EXPECT_TRUE(fs::exists(png));
  // The command, a separator, two notes, a separator, two folders, a separator and "Cancel" make
  // 9; the count shows that the popup filled the menu while the picture was taken.
  EXPECT_EQ(menu.Count(), 9);
}

}  // namespace
