// The section toolbar layouts on the offscreen platform: toolbars rebuilt
// from stored command names, the split buttons' drop-downs, image sizes,
// the layouts a window saves, and the caption modes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "datamodule/AppFolders.h"
#include "datamodule/ToolbarLayouts.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/TestSupport.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// The section of the settings file a window's layout lives in.
std::map<std::string, std::string> Section(const std::string& FileName, const std::string& Name) {
  std::map<std::string, std::string> values;
  std::ifstream in(FileName);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    // getline cuts at the line feed alone, and the settings file ends its lines with a carriage
    // return as well, which would otherwise stay in the value or spoil the match of a header.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      // Each header switches collecting on or off, so keys of other sections are passed over.
      inside = line == "[" + Name + "]";
      continue;
    }
    // Splits at the first equals sign, so a value may contain further ones. A key that occurs
    // twice keeps its last value.
    const size_t equals = line.find('=');
    if (inside && equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// Each test gets a data module with its own program folder, a form named frmTasks and two toolbars
// on it. A test usually writes a settings file, calls Load and compares the toolbar's items with
// the stored names.
class ToolbarLayoutsTest : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    fs::create_directories(Program());
    Dm = std::make_unique<Tdm>(nullptr);
    Dm->SetFolders(TAppFolders::InFolder(Program()));
    for (const char* name : {"actGoToHome", "actGoToTasks", "actOpenDatabase", "actOpenJotlet",
                             "actLaunchFilesExplorer", "actStartCheckingMails", "actSettings"}) {
      // The data module's own command where it has one.
      auto* action = dynamic_cast<TAction*>(Dm->FindAction(UTF8Decode(name)));
      // Commands that the data module lacks are added with the data module as owner and under
      // their stored name, which lets FindAction find them.
      if (action == nullptr) {
        action = new TAction(Dm.get());
        action->SetName(name);
      }
      action->SetCaption(UTF8Decode(std::string(name).substr(3)));
      action->SetImageIndex(3);
    }
    // The lists hold no pictures. The tests compare pointers, so one separate object for each size
    // and kind is enough.
    for (Integer size : {16, 24, 32}) {
      auto list = std::make_unique<TCustomImageList>(nullptr);
      list->SetWidth(size);
      list->SetHeight(size);
      Main[size] = std::move(list);
      auto sections = std::make_unique<TCustomImageList>(nullptr);
      sections->SetWidth(size);
      sections->SetHeight(size);
      Sections[size] = std::move(sections);
    }
    // The section lists reach the loader through the data module, while the main lists are passed
    // as arguments in Load.
    Dm->ImageListSectionsSmall = Sections[16].get();
    Dm->ImageListSectionsMedium = Sections[24].get();
    Dm->ImageListSectionsLarge = Sections[32].get();
    Form = std::make_unique<TForm>(nullptr, 0);
    // The form's name is the first part of the settings section: frmTasks\ToolbarOptions.
    Form->SetName("frmTasks");
    Form->SetBounds(100, 100, 700, 200);
    Menu = new TPopupMenu(Form.get());
    MainBar = NewToolbar("tbMain", u"Main Toolbar", 0);
    SectionsBar = NewToolbar("tbSections", u"Sections Toolbar", 60);
  }
  void TearDown() override {
    // The form goes first because its toolbar items refer to actions owned by the data module. The
    // image lists are members of the fixture and outlive both.
    Form.reset();
    Dm.reset();
    VclTest::RunPostedMessages();
    VclTest::End();
  }

  TSpTBXToolbar* NewToolbar(const char* Name, const char16_t* Caption, Integer Top) {
    auto* bar = new TSpTBXToolbar(Form.get());
    bar->SetName(Name);
    bar->SetCaption(Caption);
    bar->SetParent(Form.get());
    bar->SetBounds(0, Top, 680, 50);
    // The pop-up menu is what makes a toolbar take part when layouts are saved; the saving test
    // removes it to leave one out.
    bar->SetPopupMenu(Menu);
    // Starts with the medium list, so a test that expects another size sees a real change.
    bar->SetImages(Main[24].get());
    // What the window designed: one button.
    auto* designed = new TSpTBXItem(nullptr);
    designed->SetCaption(u"Designed");
    bar->Items()->Add(designed);
    return bar;
  }
  std::string Program() const { return Folder.Path() + "prog/"; }
  std::string SettingsFile() const { return Program() + "VellumixSettings.ini"; }
  void WriteLayout(const std::vector<std::string>& Lines) {
    std::string text = "[frmTasks\\ToolbarOptions]\r\n";
    for (const std::string& line : Lines) text += line + "\r\n";
    // Replaces the whole file with this one section. Binary mode keeps the line ends as written on
    // every platform.
    std::ofstream(SettingsFile(), std::ios::binary) << text;
  }
  // The lists are passed from large to small: 32, 24, 16.
  void Load() { Dm->LoadToolbarLayout(Form.get(), "ToolbarOptions", Main[32].get(), Main[24].get(), Main[16].get()); }
  TBasicAction* Action(const char* Name) { return Dm->FindAction(UTF8Decode(Name)); }
  static std::vector<WideString> Captions(TTBCustomItem* Parent) {
    std::vector<WideString> captions;
    for (Integer i = 0; i < Parent->Count(); ++i) {
      TTBCustomItem* item = Parent->Items(i);
      // Separators and recent lists are recognised by kind before the action is asked for. An item
      // with an action is shown by the action's name, others by their caption.
      captions.push_back(item->ItemKind() == ikSeparator ? u"-"
                         : item->ItemKind() == ikMRUList ? u"(recent)"
                         : item->Action() != nullptr     ? UTF8Decode(item->Action()->Name())
                                                         : item->Caption());
    }
    return captions;
  }

  TTestFolder Folder{"toolbars"};
  std::unique_ptr<Tdm> Dm;
  std::map<Integer, std::unique_ptr<TCustomImageList>> Main, Sections;
  std::unique_ptr<TForm> Form;
  TPopupMenu* Menu = nullptr;
  TSpTBXToolbar* MainBar = nullptr;
  TSpTBXToolbar* SectionsBar = nullptr;
};

TEST_F(ToolbarLayoutsTest, AMainToolbarIsRebuiltWithAButtonASeparatorAndTheRecentDatabasesSplitButton) {
  // Captions=1 gives picture and text side by side without further options; the separator at
  // position 1 is left out of that check.
  WriteLayout({"tbMain_ImageSize=16", "tbMain_Items.Count=3", "tbMain_Items.Captions=1",
               "tbMain_Items.0.Action=actGoToHome", "tbMain_Items.1.Action=Separator",
               "tbMain_Items.2.Action=actOpenDatabase"});
  Dm->mruDatabases->Add(u"/srv/a.vxm");
  Load();
  EXPECT_EQ(MainBar->Images(), Main[16].get());
  TTBCustomItem* items = MainBar->Items();
  ASSERT_EQ(items->Count(), 3);
  EXPECT_EQ(items->Items(0)->ItemKind(), ikItem);
  EXPECT_EQ(items->Items(0)->Action(), Action("actGoToHome"));
  EXPECT_EQ(items->Items(1)->ItemKind(), ikSeparator);
  TTBCustomItem* split = items->Items(2);
  EXPECT_EQ(split->ItemKind(), ikSubmenu);
  EXPECT_TRUE(split->DropdownCombo());
  EXPECT_EQ(split->Tag(), -1);
  EXPECT_EQ(split->Action(), Action("actOpenDatabase"));
  for (Integer i : {0, 2}) {
    EXPECT_EQ(items->Items(i)->DisplayMode(), nbdmImageAndText) << i;
    EXPECT_TRUE(items->Items(i)->Options().Empty()) << i;
  }
  // The drop-down begins with the command of the button itself, then the recent files and the
  // entry that clears them.
  EXPECT_EQ(Captions(split), (std::vector<WideString>{u"actOpenDatabase", u"-", u"(recent)", u"-", u"Clear History"}));
  EXPECT_EQ(static_cast<TSpTBXMRUListItem*>(split->Items(2))->MRUList(), Dm->mruDatabases);
  // Item 4 is Clear History; the click has to empty the data module's own list, not a copy.
  split->Items(4)->Click();
  EXPECT_EQ(Dm->mruDatabases->Count(), 0);
  EXPECT_EQ(ToolbarCaptionMode(MainBar), 1);

  Form->Show();
  VclTest::RunPostedMessages();
  const char* folder = std::getenv("VX_SCREENSHOTS");
  if (folder != nullptr) {
    fs::create_directories(folder);
    EXPECT_TRUE(VclTest::GrabPng(MainBar, std::string(folder) + "/toolbar_layout_mode1.png"));
  }
}

TEST_F(ToolbarLayoutsTest, WithoutAStoredCountTheDesignedToolbarStays) {
  // A count of zero and a missing count are treated alike, even where an item's action is stored.
  const std::vector<std::vector<std::string>> layouts = {
      {"tbMain_Items.Count=0", "tbMain_Items.0.Action=actGoToHome"},
      {"tbMain_Items.0.Action=actGoToHome"},
  };
  for (const auto& layout : layouts) {
    WriteLayout(layout);
    Load();
    ASSERT_EQ(MainBar->Items()->Count(), 1);
    EXPECT_EQ(MainBar->Items()->Items(0)->Caption(), u"Designed");
    EXPECT_EQ(MainBar->Images(), Main[24].get());
  }
  // No section at all: not even the default image size is applied.
  MainBar->SetImages(Main[32].get());
  // Written directly, because WriteLayout writes the section of frmTasks and this case needs a
  // file without it.
  std::ofstream(SettingsFile(), std::ios::binary) << "[frmOther\\ToolbarOptions]\r\ntbMain_Items.Count=1\r\n";
  Load();
  EXPECT_EQ(MainBar->Images(), Main[32].get());
  EXPECT_EQ(MainBar->Items()->Items(0)->Caption(), u"Designed");
}

TEST_F(ToolbarLayoutsTest, ImageSizesPickTheirListsAndAnotherSizeKeepsTheList) {
  struct {
    const char* Size;
    Integer Main;
    // Both toolbars start with their 32 list, so the unsupported size 20 expects 32, the list left
    // in place, while an absent size expects the default of 24.
    Integer Sections;
  } cases[] = {{"16", 16, 16}, {"24", 24, 24}, {"32", 32, 32}, {"20", 32, 32}, {nullptr, 24, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Size ? c.Size : "absent");
    MainBar->SetImages(Main[32].get());
    SectionsBar->SetImages(Sections[32].get());
    // This line keeps the section present when no size is stored; without a section not even the
    // default size would be applied.
    std::vector<std::string> lines = {"tbMain_Items.Count=0"};
    if (c.Size) {
      lines.push_back(std::string("tbMain_ImageSize=") + c.Size);
      lines.push_back(std::string("tbSections_ImageSize=") + c.Size);
    }
    WriteLayout(lines);
    Load();
    EXPECT_EQ(MainBar->Images(), Main[c.Main].get());
    EXPECT_EQ(SectionsBar->Images(), Sections[c.Sections].get());
  }
}

TEST_F(ToolbarLayoutsTest, UnknownNamesMissingPositionsAndMissingActionsAreSkipped) {
  // Of six positions two survive, 0 and 4. Position 1 has an unknown name, 2 has no key, 3 names a
  // command without an action and 5 is empty.
  WriteLayout({"tbSections_Items.Count=6", "tbSections_Items.Captions=2", "tbSections_Items.0.Action=actGoToHome",
               "tbSections_Items.1.Action=actNoSuchThing", "tbSections_Items.3.Action=actIESettings",
               "tbSections_Items.4.Action=actGoToTasks", "tbSections_Items.5.Action="});
  Load();
  EXPECT_EQ(Captions(SectionsBar->Items()), (std::vector<WideString>{u"actGoToHome", u"actGoToTasks"}))
      << "actIESettings is a command the data module has no action for here";
  EXPECT_EQ(SectionsBar->Items()->Items(0)->DisplayMode(), nbdmDefault);
  EXPECT_EQ(ToolbarCaptionMode(SectionsBar), 2);
  EXPECT_EQ(MainBar->Items()->Items(0)->Caption(), u"Designed");
}

TEST_F(ToolbarLayoutsTest, ASavedLayoutCountsEveryPositionButKeysOnlySeparatorsAndActions) {
  MainBar->Items()->Clear();
  Dm->AddToolbarItem(MainBar, u"actSettings", nullptr, 0);
  Dm->AddToolbarItem(MainBar, u"Separator", nullptr, 0);
  auto* custom = new TSpTBXItem(nullptr);
  custom->SetCaption(u"Custom");
  MainBar->Items()->Add(custom);
  // The entry's name wins over the name passed beside it: the call below says actGoToHome, but
  // actStartCheckingMails is saved.
  const TToolbarCommandEntry entry{u"actStartCheckingMails"};
  Dm->AddToolbarItem(MainBar, u"actGoToHome", &entry, 0);
  MainBar->SetImages(Main[32].get());
  // A toolbar without pop-up menu takes no part.
  SectionsBar->SetPopupMenu(nullptr);
  Dm->SaveToolbarLayout(Form.get(), "ToolbarOptions");
  const auto saved = Section(SettingsFile(), "frmTasks\\ToolbarOptions");
  // The count is 4, yet position 2 has no key, because the custom item has neither an action nor
  // the separator kind. Loading skips that gap and builds three items.
  const std::map<std::string, std::string> expected = {
      {"tbMain_ImageSize", "32"},
      {"tbMain_Items.Captions", "0"},
      {"tbMain_Items.Count", "4"},
      {"tbMain_Items.0.Action", "actSettings"},
      {"tbMain_Items.1.Action", "Separator"},
      {"tbMain_Items.3.Action", "actStartCheckingMails"}};
  EXPECT_EQ(saved, expected);

  SectionsBar->SetPopupMenu(Menu);
  Load();
  EXPECT_EQ(Captions(MainBar->Items()), (std::vector<WideString>{u"actSettings", u"-", u"actStartCheckingMails"}))
      << "the custom item is gone after the next load";
  EXPECT_EQ(MainBar->Items()->Items(0)->Options(), TTBItemOptions{tboImageAboveCaption});
}

TEST_F(ToolbarLayoutsTest, TheJotletDropDownOffersOnlyFoldersThatHoldJotlets) {
  fs::create_directories(Dm->Folders().ReceivedNotesFolder);
  // A text file in the Jotlet folder does not count as a jotlet, so the first drop-down offers
  // just the received notes.
  std::ofstream(Dm->Folders().JotletFolder + "/readme.txt") << "x";
  std::ofstream(Dm->Folders().ReceivedNotesFolder + "/From Ann.jtl") << "x";
  Dm->AddToolbarItem(MainBar, u"actOpenJotlet", nullptr, 1);
  // Index 1, since the designed button is still at 0.
  TTBCustomItem* split = MainBar->Items()->Items(1);
  EXPECT_EQ(split->Action(), Action("actOpenJotlet"));
  EXPECT_EQ(Captions(split), (std::vector<WideString>{u"actLaunchFilesExplorer", u"(recent)", u"-", u"Clear History",
                                                      u"-", u"Received Notes", u"-", u"Cancel"}));
  TTBCustomItem* received = split->Items(5);
  EXPECT_EQ(received->ImageIndex(), 63);
  // The tag tells the two folder entries apart, 1 for received notes and 0 for the Jotlet folder,
  // and the hint carries the path.
  EXPECT_EQ(received->Tag(), 1);
  EXPECT_EQ(UTF8Encode(received->Hint()), Dm->Folders().ReceivedNotesFolder);
  TObject* popped = nullptr;
  // Opening the submenu calls this handler with the submenu itself as sender.
  Dm->sbmJotletsFilesPopup = [&](TObject* Sender) { popped = Sender; };
  received->DoPopup();
  EXPECT_EQ(popped, received);
  EXPECT_EQ(split->Items(7)->Action(), nullptr);

  // The extension in capitals counts as well. The folder entry is tested on a newly added button,
  // whose drop-down now has nine items instead of eight.
  std::ofstream(Dm->Folders().JotletFolder + "/Shopping.JTL") << "x";
  Dm->AddToolbarItem(MainBar, u"actOpenJotlet", nullptr, 1);
  TTBCustomItem* again = MainBar->Items()->Items(2);
  ASSERT_EQ(again->Count(), 9);
  EXPECT_EQ(again->Items(5)->Caption(), u"Open from Jotlets Folder");
  EXPECT_EQ(again->Items(5)->ImageIndex(), 456);
  EXPECT_EQ(again->Items(5)->Tag(), 0);
  EXPECT_TRUE(Dm->HasJotletFiles(UTF8Decode(Dm->Folders().JotletFolder)));
  // A folder that does not exist gives false, not an exception.
  EXPECT_FALSE(Dm->HasJotletFiles(UTF8Decode(Folder.Path() + "nowhere")));
}

TEST_F(ToolbarLayoutsTest, TheMailCheckButtonListsTheAccountsWhenItOpens) {
  Dm->AddToolbarItem(MainBar, u"actStartCheckingMails", nullptr, 2);
  TTBCustomItem* split = MainBar->Items()->Items(1);
  EXPECT_TRUE(split->DropdownCombo());
  EXPECT_EQ(split->Count(), 0);
  Integer calls = 0;
  // Assigned after the button was added and still called, so the handler is looked up when the
  // drop-down opens.
  Dm->smiCheckMailPopup = [&](TObject*) { ++calls; };
  split->DoPopup();
  EXPECT_EQ(calls, 1);
  Dm->AddToolbarItem(MainBar, u"", nullptr, 2);
  EXPECT_EQ(MainBar->Items()->Count(), 2) << "an empty name adds nothing";
}

TEST_F(ToolbarLayoutsTest, DisplayModesTurnEveryItem) {
  MainBar->Items()->Clear();
  // The separator is included on purpose: the display mode is set on it as on the commands.
  for (const char16_t* name : {u"actGoToHome", u"Separator", u"actOpenDatabase", u"actGoToTasks"})
    Dm->AddToolbarItem(MainBar, name, nullptr, 0);
  Dm->SetToolbarDisplayMode(MainBar, 2);
  for (Integer i = 0; i < MainBar->Items()->Count(); ++i) {
    EXPECT_EQ(MainBar->Items()->Items(i)->DisplayMode(), nbdmDefault) << i;
    EXPECT_TRUE(MainBar->Items()->Items(i)->Options().Empty()) << i;
  }
  EXPECT_EQ(ToolbarCaptionMode(MainBar), 2);
  Dm->SetToolbarDisplayMode(MainBar, 1);
  EXPECT_EQ(ToolbarCaptionMode(MainBar), 1);
  // Mode 3 is tried while mode 1 is set, so an unknown mode that fell back to 0 or 2 would show.
  Dm->SetToolbarDisplayMode(MainBar, 3);
  EXPECT_EQ(ToolbarCaptionMode(MainBar), 1) << "another mode leaves the items";
  Dm->SetToolbarDisplayMode(MainBar, 0);
  EXPECT_EQ(ToolbarCaptionMode(MainBar), 0);
  EXPECT_EQ(MainBar->Items()->Items(3)->Options(), TTBItemOptions{tboImageAboveCaption});
}

}  // namespace
