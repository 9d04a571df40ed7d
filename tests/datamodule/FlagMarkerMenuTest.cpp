// The flag-marker menu of a folder node on a database with the program's
// tables: its items by the folder's markers and the user's rights, the
// marker written into the folder, a marker made from the menu's edit box,
// and one folder node read again from its row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "FocusHost.h"
#include "FolderTreeTestSupport.h"
#include "TreeHost.h"
#include "controls/PlixPngImageList.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/toolbar/TBXPopup.h"
#include "tests/support/SolidIcon.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// The items as "caption|tag", "-" for a separator, "action <caption>" for a
// command, "edit <edit caption>" for the edit box, a "*" after a bold item.
std::vector<std::string> Shown(TTBCustomItem* Menu) {
  // A bold marker "Later" with id 7 comes out as "Later|7*". Items with an action show neither tag
  // nor star.
  std::vector<std::string> shown;
  for (Integer i = 0; i < Menu->Count(); ++i) {
    TTBCustomItem* item = Menu->Items(i);
    // The special item kinds are tested before the action and the plain caption, so a separator or
    // an edit box is reported by its kind whatever else it carries.
    if (dynamic_cast<TSpTBXSeparatorItem*>(item) != nullptr) {
      shown.push_back("-");
    } else if (auto* edit = dynamic_cast<TSpTBXEditItem*>(item)) {
      shown.push_back("edit " + UTF8Encode(edit->EditCaption()));
    } else if (item->Action() != nullptr) {
      shown.push_back("action " + UTF8Encode(item->Caption()));
    } else {
      shown.push_back(UTF8Encode(item->Caption()) + "|" + std::to_string(item->Tag()) +
                      (item->Options().Contains(tboDefault) ? "*" : ""));
    }
  }
  return shown;
}

// Keeps the pending tree and node that the data module passes on and ignores the rest, so a test
// can see when the node is set and when it is cleared.
class TPendingMiniBar : public TNavigatorMiniBar {
public:
  void ShowBalloon(Integer, Integer, const WideString&, const WideString&, Byte, Integer, Byte) override {}
  void HideBalloon() override {}
  Integer BalloonClientWidth() override { return 200; }
  WideString BalloonNodeId() override { return WideString(); }
  void SetBalloonNodeId(const WideString&) override {}
  bool TreeActionBusy() override { return false; }
  void SetTreeActionBusy(bool) override {}
  void SetPendingNode(TBaseVirtualTree* Tree, TVirtualNode* Node) override {
    PendingTree = Tree;
    PendingNode = Node;
  }
  void PostTreeAction(Cardinal) override {}
  TBaseVirtualTree* PendingTree = nullptr;
  TVirtualNode* PendingNode = nullptr;
};

// Sets up a signed-in user with all the rights the menu tests need, one folder "Work" in a tree,
// and empty flag markers. Tests change the node's flags or the rights, call Open to build the
// items, and then click items by their index, which depends on which optional items are there.
class FlagMarkerMenuTest : public ::testing::Test {
protected:
  FlagMarkerMenuTest() {
    ConnectWithTables(Dm, Folder / "main.vxm", {});
    // The filler row takes id 0, so real folders and markers get ids above it. A flag of 0 in a
    // folder means no marker, so a marker with id 0 could not be told from none.
    OpenTableWithFillerRow(Dm, "Folders");
    OpenTableWithFillerRow(Dm, "FlagMarkers");
    Host = std::make_unique<TTreeHost>();
    Dm.NavigatorMiniBar = &MiniBar;
    TSignInState& state = Dm.SignInState();
    state.SignedIn = true;
    // Right n is kept three places further on: right 58 is UserRights[61]. Tests that take a right
    // away use the same shift.
    for (size_t right = 1; right <= 301; ++right) state.UserRights[right + 3] = 1;
    Work = AddFolderRowAndNode(Dm, Host->Tree, nullptr, 201, u"Work", 0);
  }
  // The data module holds a plain pointer to MiniBar, which is declared after it and so destroyed
  // first; the pointer is cleared before that. The tree goes before the database is disconnected.
  ~FlagMarkerMenuTest() override {
    Dm.NavigatorMiniBar = nullptr;
    Host.reset();
    Disconnect(Dm);
  }
  // Returns the new marker's id, taken before the filler row is deleted. From the second call on
  // there is no row 0 left and the delete finds nothing.
  Integer AddMarker(const char16_t* Name, Integer Position, bool OnHomePage) {
    TPlixDBTable& markers = Dm.Table("FlagMarkers");
    markers.Append();
    markers.SetWideString("Name", Name);
    markers.SetInteger("Position", Position);
    markers.SetInteger("ShowOnHomePage", OnHomePage ? 1 : 0);
    markers.Post();
    const auto id = static_cast<Integer>(markers.GetLastAutoInc("id"));
    // The filler row (id 0, no marker) has done its part.
    markers.LocateAndDelete("id", Variant(0), {});
    return id;
  }
  TFolderNodeData& Data(TVirtualNode* Node) { return *Host->Tree->GetNodeRecord<TFolderNodeData>(Node); }
  // Reads the stored flag from the table, as opposed to the copy in the node. It moves the cursor
  // of Folders.
  Integer StoredFlag(Integer Id) {
    TPlixDBTable& folders = Dm.Table("Folders");
    EXPECT_TRUE(folders.Locate("id", Variant(Id), {}));
    return folders.GetInteger("flag1");
  }
  // The pending node must be set first, because the items that DoPopup builds depend on its flags.
  void Open() {
    Dm.SetFlagPendingNode(Host->Tree, Work);
    Dm.smiFlags->DoPopup();
  }

  // Declared first and so destroyed last: the database file lies in this folder and the data
  // module has to be gone before it.
  TTestFolder Folder{"flagmenu"};
  Tdm Dm{nullptr};
  TPendingMiniBar MiniBar;
  std::unique_ptr<TTreeHost> Host;
  TVirtualNode* Work = nullptr;
};

// The markers are created out of order, with positions 2, 1 and 3, so the expected list shows that
// the menu sorts by Position and not by id.
TEST_F(FlagMarkerMenuTest, ItemsFollowTheFolderAndTheRights) {
  const Integer later = AddMarker(u"Later", 2, false);
  const Integer rd = AddMarker(u"R&D", 1, true);
  const Integer other = AddMarker(u"Other", 3, false);
  ASSERT_NE(Dm.pmFlagMarkers, nullptr);
  ASSERT_EQ(Dm.smiFlags, static_cast<TSpTBXPopupMenu*>(Dm.pmFlagMarkers)->Items());

  // Slot 1 holds a marker, slot 5 another: both bold, "Clear" offered.
  Data(Work).Flags[0] = rd;
  // The array counts from 0, so slot 5 is index 4.
  Data(Work).Flags[4] = other;
  Open();
  const std::string r = std::to_string(rd), l = std::to_string(later), o = std::to_string(other);
  // The "&" of the name is doubled in the caption, where a single one would mark a shortcut
  // letter. A marker's tag is its id, and the other items have tag 0.
  EXPECT_EQ(Shown(Dm.smiFlags),
            (std::vector<std::string>{"Edit Flag Markers|0", "-", "Clear Item's Flag Markers|0",
                                      "edit Create a New Flag Marker:", "-", "R&&D [On Home Page]|" + r + "*",
                                      "Later|" + l, "Other|" + o + "*", "-", "Cancel|0"}));
  std::vector<std::string> launched;
  // The update handler is taken off first, so it can't set the action's state again before the
  // click.
  Dm.actLaunchFlagMarkers->OnUpdate = nullptr;
  Dm.actLaunchFlagMarkers->SetEnabled(true);
  Dm.actLaunchFlagMarkers->SetVisible(true);
  Dm.actLaunchFlagMarkers->OnExecute = [&](TObject*) { launched.push_back("editor"); };
  Dm.smiFlags->Items(0)->Click();
  EXPECT_EQ(launched, std::vector<std::string>{"editor"});
  EXPECT_EQ(Dm.smiFlags->Items(9)->OnClick, nullptr) << "Cancel only closes the menu";

  // Nothing in slot 1 and no right 58: neither "Clear" nor the edit box, and
  // opening again does not double the items.
  Data(Work).Flags = {};
  Dm.SignInState().UserRights[58 + 3] = 0;
  Open();
  Open();
  // The separators around the missing items stay, which is why two stand side by side. With all
  // slots empty no marker is bold.
  EXPECT_EQ(Shown(Dm.smiFlags), (std::vector<std::string>{"Edit Flag Markers|0", "-", "-",
                                                           "R&&D [On Home Page]|" + r, "Later|" + l, "Other|" + o,
                                                           "-", "Cancel|0"}));
  // Without a pending node every slot is empty.
  Dm.SetFlagPendingNode(nullptr, nullptr);
  // The folder has a marker in slot 1 again, but it isn't the pending node, so the menu must not
  // offer "Clear".
  Data(Work).Flags[0] = rd;
  // Open would make Work the pending node again, so the popup is run directly.
  Dm.smiFlags->DoPopup();
  // Eight items are the same number as in the list above, without "Clear" and the edit box.
  EXPECT_EQ(Shown(Dm.smiFlags).size(), 8u);
}

// Follows one choice through all the places it touches: the flag1 column, the node's copy of it,
// and the pending node in both the data module and the mini bar.
TEST_F(FlagMarkerMenuTest, ChoosingAMarkerWritesSlotOneAndClearsThePendingNode) {
  const Integer rd = AddMarker(u"R&D", 1, false);
  Data(Work).Flags[3] = 77;
  Open();
  EXPECT_EQ(MiniBar.PendingNode, Work);
  // Slot 1 is empty, so there is no "Clear": the editor command, a separator, the edit box and
  // another separator come first, and the single marker is item 4.
  Dm.smiFlags->Items(4)->Click();
  EXPECT_EQ(StoredFlag(Data(Work).id), rd);
  EXPECT_EQ(Data(Work).Flags[0], rd);
  EXPECT_EQ(Data(Work).Flags[3], 77) << "only slot 1 is written";
  EXPECT_EQ(Dm.PendingNode, nullptr);
  EXPECT_EQ(Dm.PendingTree, nullptr);
  EXPECT_EQ(MiniBar.PendingNode, nullptr);

  // "Clear" writes 0.
  Open();
  // With slot 1 filled, "Clear" takes index 2, where the edit box stood before.
  ASSERT_EQ(UTF8Encode(Dm.smiFlags->Items(2)->Caption()), "Clear Item's Flag Markers");
  Dm.smiFlags->Items(2)->Click();
  EXPECT_EQ(StoredFlag(Data(Work).id), 0);
  EXPECT_EQ(Data(Work).Flags[0], 0);

  // A closed Folders table writes nothing and the node stays pending.
  Dm.SetFlagPendingNode(Host->Tree, Work);
  Dm.Table("Folders").SetActive(false);
  // Sets the chosen marker and calls the handler directly. The node's flag must not change when
  // the row can't be written, or the tree would show a marker the table doesn't have.
  Dm.PendingFlagId = rd;
  Dm.ApplyFlagMarkerToNode(nullptr);
  EXPECT_EQ(Dm.PendingNode, Work);
  EXPECT_EQ(Data(Work).Flags[0], 0);
  // Without a pending node nothing happens at all.
  Dm.Table("Folders").SetActive(true);
  Dm.SetFlagPendingNode(nullptr, nullptr);
  Dm.ApplyFlagMarkerToNode(nullptr);
  EXPECT_EQ(StoredFlag(Data(Work).id), 0);
}

TEST_F(FlagMarkerMenuTest, TheEditBoxMakesAMarkerThatSortsFirstAndIsApplied) {
  AddMarker(u"Old", 0, false);
  // The markers are cached before the new one is made, so the name lookup further down also covers
  // a marker added after that.
  Dm.CacheFlagMarkers();
  Open();
  auto* edit = dynamic_cast<TSpTBXEditItem*>(Dm.smiFlags->Items(2));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->EditWidth(), 150);
  EXPECT_EQ(UTF8Encode(edit->Hint()), "Enter the text you want to call the new flag marker, then press Enter");
  TPlixDBTable& markers = Dm.Table("FlagMarkers");
  // Just "Old" is in the table, the filler row having been deleted, so this is 1.
  const Integer before = markers.GetRecordCount();

  // Blanks alone make nothing; the edit box never takes the text over.
  WideString text = u"   ";
  // Starts as true, so the false below has to come from the handler.
  bool accept = true;
  edit->OnAcceptText(edit, text, accept);
  EXPECT_FALSE(accept);
  EXPECT_EQ(markers.GetRecordCount(), before);

  text = u"  Call back ";
  edit->OnAcceptText(edit, text, accept);
  EXPECT_FALSE(accept);
  ASSERT_EQ(markers.GetRecordCount(), before + 1);
  ASSERT_TRUE(markers.Locate("Name", Variant(WideString(u"  Call back ")), {})) << "the name keeps its blanks";
  const Integer id = markers.GetInteger("id");
  // The new position is the negative of the former count, here -1, which sorts before the 0 of
  // "Old".
  EXPECT_EQ(markers.GetInteger("Position"), -before);
  EXPECT_EQ(markers.GetInteger("ImageIndex"), 1);
  EXPECT_EQ(markers.GetInteger("ShowOnHomePage"), 0);
  std::unique_ptr<TStream> icon = markers.CreateBlobStream("customicon", TPlixDBTable::bsRead);
  ASSERT_TRUE(icon);
  EXPECT_GT(icon->GetSize(), 0) << "the default flag icon";
  // The new marker goes straight to the pending folder, as if it had been chosen in the menu.
  EXPECT_EQ(StoredFlag(Data(Work).id), id);
  EXPECT_EQ(Data(Work).Flags[0], id);
  EXPECT_EQ(Dm.PendingNode, nullptr);
  EXPECT_EQ(UTF8Encode(Dm.GetFlagName(id, false)), "  Call back ");

  // Sorted before every older marker.
  Open();
  // Slot 1 is filled now, so "Clear" is back and moves the first marker from index 4 to 5.
  EXPECT_EQ(UTF8Encode(Dm.smiFlags->Items(5)->Caption()), "  Call back ");
  EXPECT_TRUE(Dm.smiFlags->Items(5)->Options().Contains(tboDefault));
}

// Writes a Folders row and reads it into node records, first without and then with a stored icon.
// The image list is counted around the reads, since an icon added again at each read would make it
// grow without end.
TEST_F(FlagMarkerMenuTest, ReadFolderNodeFillsTheRecordAndReusesIcons) {
  TPlixDBTable& folders = Dm.Table("Folders");
  const Integer id = Data(Work).id;
  ASSERT_TRUE(folders.Locate("id", Variant(id), {}));
  folders.Edit();
  folders.SetInteger("Level", 2);
  folders.SetInteger("flag1", 4);
  folders.SetInteger("flag10", 9);
  // This column is read into the style's fldrDividerType and not into the flags, unlike flag1 and
  // flag10.
  folders.SetInteger("flag2", 21);
  folders.SetInteger("numofread_user3", 5);
  folders.SetWideString("fldrfontname", u"Serif");
  folders.SetBoolean("fldrfontitalic", true);
  folders.SetInteger("ImageIndex", 61);
  folders.Post();

  // No icon stored: the type's own image.
  TFolderNodeData data;
  // Old text in the record shows whether the read clears it.
  data.SpareText = u"old";
  ASSERT_EQ(Dm.ReadFolderNode(id, data), 1);
  EXPECT_EQ(data.id, id);
  EXPECT_EQ(UTF8Encode(data.Name), "Work");
  EXPECT_EQ(data.FolderType, 201);
  EXPECT_EQ(data.Level, 2);
  EXPECT_EQ(data.Flags[0], 4);
  EXPECT_EQ(data.Flags[9], 9);
  EXPECT_EQ(data.Style.fldrDividerType, 21);
  EXPECT_EQ(data.ReadCounts[2], 5);
  EXPECT_EQ(UTF8Encode(data.Style.fldrfontname), "Serif");
  EXPECT_TRUE(data.Style.fldrfontitalic);
  EXPECT_TRUE(data.SpareText.empty());
  EXPECT_EQ(data.ImageIndex, Dm.GetFolderTypeImageIndex(201));

  // An icon stored: added once, the second read reuses it.
  const std::string icon = SolidIconFile(16, 16, 0xFF00FF00u);
  // The standard images come first: a custom icon's index is above 0.
  TIcon standard;
  LoadSolidIcon(standard, 16, 16, 0xFF0000FFu);
  Dm.ImageListFolders->AddIcon(&standard, false, true);
  ASSERT_TRUE(folders.Locate("id", Variant(id), {}));
  folders.Edit();
  {
    // The block ends the stream before Post, so the icon is completely written when the row is
    // stored.
    std::unique_ptr<TStream> out = folders.CreateBlobStream("customfoldericon", TPlixDBTable::bsWrite);
    out->WriteBuffer(icon.data(), static_cast<Int64>(icon.size()));
  }
  folders.Post();
  const Integer images = Dm.ImageListFolders->Count();
  ASSERT_EQ(Dm.ReadFolderNode(id, data), 1);
  EXPECT_EQ(Dm.ImageListFolders->Count(), images + 1);
  // Indexes count from 0, so the added icon's index equals the count before it.
  EXPECT_EQ(data.ImageIndex, images);
  // A fresh record carries nothing over from the first read, so the reuse can't rest on the
  // record's old index.
  TFolderNodeData again;
  ASSERT_EQ(Dm.ReadFolderNode(id, again), 1);
  EXPECT_EQ(Dm.ImageListFolders->Count(), images + 1);
  EXPECT_EQ(again.ImageIndex, images);

  // A missing row or a closed table: 0 and the record untouched.
  TFolderNodeData untouched;
  untouched.Name = u"keep";
  // The table has just a few small ids, so no row has this one.
  EXPECT_EQ(Dm.ReadFolderNode(id + 100, untouched), 0);
  folders.SetActive(false);
  EXPECT_EQ(Dm.ReadFolderNode(id, untouched), 0);
  EXPECT_EQ(UTF8Encode(untouched.Name), "keep");
}

TEST_F(FlagMarkerMenuTest, ScreenshotOfTheFlagMenu) {
  const char* folder = std::getenv("VX_SCREENSHOTS");
  if (folder == nullptr) GTEST_SKIP() << "VX_SCREENSHOTS names no folder";
  fs::create_directories(folder);
  const Integer urgent = AddMarker(u"Urgent", 1, true);
  AddMarker(u"Waiting for R&D", 2, false);
  AddMarker(u"Someday", 3, false);
  Data(Work).Flags[0] = urgent;
  // The items aren't built here: showing the popup does that, from the pending node set now.
  Dm.SetFlagPendingNode(Host->Tree, Work);
  const std::string png = std::string(folder) + "/flag-markers-menu.png";
  EXPECT_TRUE(GrabMenuPopup(Dm.smiFlags, png));
  EXPECT_TRUE(fs::exists(png));
  // Three markers and seven other items, "Clear" among them because slot 1 is filled.
  EXPECT_EQ(Dm.smiFlags->Count(), 10);
}

}  // namespace
