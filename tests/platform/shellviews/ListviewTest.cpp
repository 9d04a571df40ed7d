/*
 * Drives the list view against real folders on disk, alone or tied to a tree view whose focused
 * folder it follows. Reading a folder goes on in the background, so the tests pump messages until
 * the list is no longer enumerating before they look at its items. They cover filtering, selecting
 * and executing items, hit tests in several view styles, and changes of the disk that arrive by
 * notification. One large folder checks that the list already answers while it is still filling.
 */
#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "platform/shellviews/VirtualExplorerEasyListview.h"
#include "platform/shellviews/VirtualExplorerTreeview.h"

namespace {

// Sets up both views and a small set of files for each test but leaves the views untied: a test
// that wants the list to follow the tree calls SetExplorerTreeview first. Show() relies on that,
// as it only moves the tree.
class ListviewTest : public ShellTest_ {
protected:
  void SetUp() override {
    ShellTest_::SetUp();
    MakeFolder("Pictures/Trips");
    MakeFile("Pictures/b.png", "12345");
    MakeFile("Pictures/a.jpg", std::string(3000, 'x'));
    MakeFile("Pictures/.hidden");
    MakeFile("Pictures/notes");
    MakeFolder("Other");
    MakeFile("Other/one.txt");
    Tree = new TVirtualExplorerTreeview(Form.get());
    Tree->SetParent(Form.get());
    Tree->SetBounds(0, 0, 150, 300);
    List = new TVirtualExplorerEasyListview(Form.get());
    List->SetParent(Form.get());
    List->SetBounds(150, 0, 250, 300);
    List->OnRootChanging = [this](TObject*, const AnsiString& Folder) { Roots.push_back(Folder); };
    List->OnItemSelectionChanged = [this](TObject*) { ++SelectionChanges; };
    ShowForm();
  }
  // Lists Relative (through the tree) and waits for the whole folder.
  void Show(const std::string& Relative) {
    Tree->BrowseTo(In(Relative));
    // A failed assertion here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(PumpUntil([&] { return !List->Enumerating(); }));
  }
  std::vector<AnsiString> Names() const {
    std::vector<AnsiString> names;
    for (Integer i = 0; i < List->ItemCount(); ++i) names.push_back(List->Item(i).Name);
    return names;
  }
  TVirtualExplorerTreeview* Tree = nullptr;
  TVirtualExplorerEasyListview* List = nullptr;
  std::vector<AnsiString> Roots;
  int SelectionChanges = 0;
};

TEST_F(ListviewTest, ListsTheTreesFocusedFolderFilteredAsAsked) {
  List->SetExplorerTreeview(Tree);
  Show("Pictures");
  EXPECT_EQ(List->RootFolder(), In("Pictures"));
  EXPECT_EQ(Roots.back(), In("Pictures"));
  EXPECT_EQ(Names(), (std::vector<AnsiString>{"Trips", "a.jpg", "b.png", "notes"})) << "folders first, hidden left out";
  // Item 2 is b.png, written with the five characters "12345".
  EXPECT_EQ(List->Item(2).Size, 5);
  List->SetFileObjects({foNonFolders});
  // A new filter reads the folder again, so the items must be waited for once more.
  ASSERT_TRUE(PumpUntil([&] { return !List->Enumerating(); }));
  EXPECT_EQ(Names(), (std::vector<AnsiString>{"a.jpg", "b.png", "notes"}));
  std::vector<std::pair<AnsiString, bool>> asked;
  // Set before the filter changes, so that the new reading asks it about each entry. It lets
  // through names with a dot, which drops "Trips" and "notes".
  List->OnEnumFolder = [&](TObject*, const AnsiString& Name, bool IsFolder, bool& Allow) {
    asked.emplace_back(Name, IsFolder);
    Allow = Name.find('.') != AnsiString::npos;
  };
  List->SetFileObjects({foFolders, foNonFolders, foHidden});
  ASSERT_TRUE(PumpUntil([&] { return !List->Enumerating(); }));
  EXPECT_EQ(Names(), (std::vector<AnsiString>{".hidden", "a.jpg", "b.png"}));
  // All five entries are asked about: Trips, a.jpg, b.png, notes and .hidden.
  EXPECT_EQ(asked.size(), 5u);
  EXPECT_NE(std::find(asked.begin(), asked.end(), std::make_pair(AnsiString("Trips"), true)), asked.end());
  // The tree moves on: the list follows.
  Show("Other");
  // The handler is still in place; "one.txt" passes it because of its dot.
  EXPECT_EQ(Names(), (std::vector<AnsiString>{"one.txt"}));
  EXPECT_EQ(Roots.back(), In("Other"));
  // A root entry that is not a folder lists nothing... every root here is
  // one, so a cleared focus stands for it.
  Tree->SetFocusedNode(nullptr);
  EXPECT_EQ(List->RootFolder(), "");
  EXPECT_EQ(List->ItemCount(), 0);
}

TEST_F(ListviewTest, SelectionByClicksAndExecution) {
  List->SetExplorerTreeview(Tree);
  List->SetView(elsReport);
  Show("Pictures");
  ASSERT_EQ(Names(), (std::vector<AnsiString>{"Trips", "a.jpg", "b.png", "notes"}));
  // A point five pixels below the top of a row. The rows are 0 Trips, 1 a.jpg, 2 b.png and 3
  // notes.
  auto rowY = [&](Integer Index) { return List->ItemRect(Index).Top + 5; };
  const int before = SelectionChanges;
  VclTest::Click(List, 30, rowY(1));
  EXPECT_EQ(List->SelectedPaths(), (std::vector<AnsiString>{In("Pictures/a.jpg")}));
  VclTest::Click(List, 30, rowY(3), mbLeft, {ssCtrl});
  EXPECT_EQ(List->SelectedPaths(), (std::vector<AnsiString>{In("Pictures/a.jpg"), In("Pictures/notes")}));
  // A plain click drops the earlier selection and sets the row from which the Shift click below
  // extends, so that one gives rows 2 and 3.
  VclTest::Click(List, 30, rowY(2));
  EXPECT_EQ(List->SelectedPaths(), (std::vector<AnsiString>{In("Pictures/b.png")}));
  VclTest::Click(List, 30, rowY(3), mbLeft, {ssShift});
  EXPECT_EQ(List->SelectedPaths(), (std::vector<AnsiString>{In("Pictures/b.png"), In("Pictures/notes")}));
  // At least one notice per click; a click may cause more than one, so the count is not exact.
  EXPECT_GE(SelectionChanges - before, 4);
  // A file: the handler is asked with the full path.
  std::vector<AnsiString> executed;
  List->OnShellExecute = [&](TObject*, const AnsiString& Path, bool& Handled) {
    executed.push_back(Path);
    Handled = true;
  };
  VclTest::DoubleClick(List, 30, rowY(1));
  EXPECT_EQ(executed, (std::vector<AnsiString>{In("Pictures/a.jpg")}));
  // A folder: the tree browses into it and the list follows.
  VclTest::DoubleClick(List, 30, rowY(0));
  ASSERT_TRUE(PumpUntil([&] { return !List->Enumerating(); }));
  EXPECT_EQ(Tree->SelectedPath(), In("Pictures/Trips"));
  EXPECT_EQ(List->RootFolder(), In("Pictures/Trips"));
  // Still one: the folder was browsed into without asking the execute handler.
  EXPECT_EQ(executed.size(), 1u);
  // "Up One Folder".
  List->BrowseToParent();
  ASSERT_TRUE(PumpUntil([&] { return !List->Enumerating(); }));
  EXPECT_EQ(Tree->SelectedPath(), In("Pictures"));
  EXPECT_EQ(List->ItemCount(), 4);
  // Enter executes the focused item.
  List->SetFocusedIndex(3);
  VclTest::Key(List, VK_RETURN);
  EXPECT_EQ(executed.back(), In("Pictures/notes"));
}

TEST_F(ListviewTest, HitTestsFollowTheViewStyle) {
  // No tree is tied here, so the list is sent to the folder directly.
  List->BrowseToFolder(In("Pictures"));
  ASSERT_TRUE(PumpUntil([&] { return !List->Enumerating(); }));
  EXPECT_EQ(List->View(), elsThumbnail);
  EXPECT_EQ(List->ThumbsWidth(), 128);
  EXPECT_EQ(List->ThumbsHeight(), 146);
  for (Integer style : {0, 1, 3, 4}) {
    List->SetView(style);
    for (Integer i = 0; i < List->ItemCount(); ++i) {
      const TRect r = List->ItemRect(i);
      // The middle of an item's rectangle must lead back to the same item, which ties ItemRect and
      // ItemAt together in each style.
      EXPECT_EQ(List->ItemAt(r.Left + r.Width() / 2, r.Top + r.Height() / 2), i) << "style " << style;
    }
  }
  List->SetView(elsThumbnail);
  List->SetThumbsSize(64, 82);
  // Cells 64 wide fit three times into 250 pixels (192, while four need 256), so item 1 starts at
  // 64 and item 3 opens the second line at 82.
  EXPECT_EQ(List->ItemRect(1).Left, 64);
  EXPECT_EQ(List->ItemRect(3).Top, 82) << "three cells to a line of 250 pixels";
}

TEST_F(ListviewTest, FilesMadeRenamedAndDeletedShowAfterTheNotification) {
  List->SetExplorerTreeview(Tree);
  Show("Other");
  // Selected so that the reading after the next change can be seen to keep the selection.
  List->SelectItem(0, true);
  MakeFile("Other/two.txt");
  ASSERT_TRUE(PumpUntil([&] { return List->IndexOf("two.txt") >= 0; }));
  EXPECT_EQ(List->SelectedPaths(), (std::vector<AnsiString>{In("Other/one.txt")})) << "the selection stays";
  std::filesystem::rename(In("Other/two.txt"), In("Other/three.txt"));
  // Both halves are needed: the new name may show while the old one is still listed.
  ASSERT_TRUE(PumpUntil([&] { return List->IndexOf("three.txt") >= 0 && List->IndexOf("two.txt") < 0; }));
  std::filesystem::remove(In("Other/one.txt"));
  ASSERT_TRUE(PumpUntil([&] { return List->IndexOf("one.txt") < 0; }));
  // The selected file was the one deleted, and its selection goes with it.
  EXPECT_TRUE(List->SelectedPaths().empty());
  EXPECT_EQ(Names(), (std::vector<AnsiString>{"three.txt"}));
  // The folder left is no longer watched: changes there leave the list alone.
  Show("Pictures");
  MakeFile("Other/four.txt");
  // That nothing happens cannot be waited for, so a fixed number of rounds gives a stray notice
  // the chance to arrive.
  for (int i = 0; i < 50; ++i) VclTest::RunPostedMessages();
  EXPECT_EQ(List->IndexOf("four.txt"), -1);
  EXPECT_EQ(List->ItemCount(), 4);
}

TEST_F(ListviewTest, AFolderOfTwentyThousandFilesListsWhole) {
  MakeFolder("Big");
  // Counting from 100000 gives each name six digits, so sorting by name is also sorting by number:
  // f100000 first, f119999 last.
  for (int i = 0; i < 20000; ++i) WriteFileContent(In("Big/f" + std::to_string(100000 + i)), "");
  List->SetExplorerTreeview(Tree);
  // Show() is not used because it would wait for the whole folder, and the click has to come
  // earlier.
  Tree->BrowseTo(In("Big"));
  // The view answers while the entries come: a click on the first row
  // selects it even before the last batch.
  ASSERT_TRUE(PumpUntil([&] { return List->ItemCount() > 0; }));
  List->SetView(elsReport);
  VclTest::Click(List, 30, List->ItemRect(0).Top + 5);
  ASSERT_TRUE(PumpUntil([&] { return !List->Enumerating(); }));
  EXPECT_EQ(List->ItemCount(), 20000);
  EXPECT_EQ(List->Item(0).Name, "f100000");
  EXPECT_EQ(List->Item(19999).Name, "f119999");
  // The selection made during the reading is still there after the last batch.
  EXPECT_EQ(List->SelectedPaths().size(), 1u);
}

}  // namespace
