/*
 * Drives copy, cut, paste and delete through a tree and a list that share one form, and checks the
 * outcome on disk. The tree chooses the folder, the list follows it and reads the files in the
 * background, and the clipboard carries the chosen paths from one folder to the next. Tests
 * therefore pump messages until the list has settled before they select or count anything.
 * Failures of either control end up in one error list.
 */
#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "platform/shellviews/ShellOperations.h"
#include "platform/shellviews/VirtualExplorerEasyListview.h"
#include "platform/shellviews/VirtualExplorerTreeview.h"
#include "platform/vcl/Clipbrd.h"

namespace {

class ShellOperationsTest : public ShellTest_ {
protected:
  void SetUp() override {
    // The base set-up has to run first, because the folders and controls made below rely on its
    // Home and Form.
    ShellTest_::SetUp();
    MakeFolder("From/Sub");
    MakeFolder("To");
    MakeFile("From/Sub/deep.txt", "deep");
    for (const auto& n : OddNames) MakeFile("From/" + n, "content of " + n);
    Tree = new TVirtualExplorerTreeview(Form.get());
    Tree->SetParent(Form.get());
    Tree->SetBounds(0, 0, 150, 300);
    List = new TVirtualExplorerEasyListview(Form.get());
    List->SetParent(Form.get());
    List->SetBounds(150, 0, 250, 300);
    // With only files listed, the folder "Sub" never counts as an item. After pasting the seven
    // odd names ItemCount is 7.
    List->SetFileObjects({foNonFolders});
    // This link makes the list show whatever folder the tree browses to, so Show only has to move
    // the tree.
    List->SetExplorerTreeview(Tree);
    List->OnError = [this](TObject*, const AnsiString& Message) { Errors.push_back(Message); };
    Tree->OnError = List->OnError;
    ShowForm();
    // The clipboard outlives a single test, so files left by an earlier one would make CanPaste
    // true too soon.
    Clipboard()->Clear();
  }
  // Returns once the list has finished reading the folder. A failed ASSERT leaves only this
  // helper, not the test that called it.
  void Show(const std::string& Relative) {
    Tree->BrowseTo(In(Relative));
    ASSERT_TRUE(PumpUntil([&] { return !List->Enumerating(); }));
  }
  // Replaces the selection. The names must already be listed, so call it after Show or after
  // waiting for the item: IndexOf is negative for a name the list does not have.
  void Select(const std::vector<std::string>& Names) {
    List->ClearSelection();
    for (const auto& n : Names) {
      const Integer i = List->IndexOf(n);
      ASSERT_GE(i, 0) << n;
      List->SelectItem(i, true);
    }
  }
  static std::vector<std::string> NamesIn(const std::string& Folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Folder)) names.push_back(e.path().filename().string());
    // A directory iterator gives its entries in no set order, so they are sorted to compare with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Names that break careless code: a blank, quotes, a line break, a byte that is not UTF-8, a
  // percent sign and a shell substitution.
  const std::vector<std::string> OddNames = {"plain.txt", "with blank.txt", "q\"uo'te", "new\nline", "bad\xff.bin",
                                             "50%.txt", "$(echo x)"};
  TVirtualExplorerTreeview* Tree = nullptr;
  TVirtualExplorerEasyListview* List = nullptr;
  std::vector<AnsiString> Errors;
};

TEST_F(ShellOperationsTest, EnablingFollowsSelectionClipboardAndFolder) {
  Show("From");
  EXPECT_FALSE(List->CanCopy());
  EXPECT_FALSE(List->CanCut());
  EXPECT_FALSE(List->CanDelete());
  EXPECT_FALSE(List->CanPaste()) << "nothing on the clipboard";
  Select({"plain.txt"});
  EXPECT_TRUE(List->CanCopy());
  EXPECT_TRUE(List->CanCut());
  EXPECT_TRUE(List->CanDelete());
  List->CopyToClipboard();
  EXPECT_TRUE(List->CanPaste());
  EXPECT_TRUE(Tree->CanPaste());
  EXPECT_TRUE(Clipboard()->HasFormat(CF_HDROP)) << "other readers see a file list";
  EXPECT_EQ(Clipboard()->Files(), (std::vector<AnsiString>{In("From/plain.txt")}));
  // The tree's focused folder is what the tree's operations take.
  EXPECT_TRUE(Tree->CanCopy());
  EXPECT_TRUE(Tree->CanDelete());
  Tree->SetFocusedNode(Tree->Root(1));  // "/" has no folder above it to delete it from
  EXPECT_FALSE(Tree->CanDelete());
}

TEST_F(ShellOperationsTest, CopyThenPasteNeverOverwrites) {
  Show("From");
  Select(OddNames);
  List->CopyToClipboard();
  // Starts with the opposite of the expected value, so the check fails if the call does not write
  // it.
  bool cut = true;
  const auto onClipboard = Shell::ClipboardFiles(cut);
  EXPECT_FALSE(cut);
  EXPECT_EQ(onClipboard.size(), OddNames.size());
  Show("To");
  List->PasteFromClipboard();
  ASSERT_TRUE(PumpUntil([&] { return !List->Enumerating() && List->ItemCount() == Integer(OddNames.size()); }));
  for (const auto& n : OddNames) EXPECT_EQ(FileContent(In("To/" + n)), "content of " + n) << n;
  // Again: every name is taken now.
  List->PasteFromClipboard();
  // The second paste gives each file a new name beside the first, so 2 * 7 = 14 items must appear.
  ASSERT_TRUE(PumpUntil([&] { return !List->Enumerating() && List->ItemCount() == Integer(2 * OddNames.size()); }));
  EXPECT_EQ(FileContent(In("To/plain (copy).txt")), "content of plain.txt");
  EXPECT_EQ(FileContent(In("To/bad\xff (copy).bin")), "content of bad\xff.bin");
  EXPECT_EQ(FileContent(In("To/new\nline (copy)")), "content of new\nline");
  // The extra one is the folder "Sub", which was not selected.
  EXPECT_EQ(NamesIn(In("From")).size(), OddNames.size() + 1) << "the originals stay";
  EXPECT_TRUE(Errors.empty());
}

TEST_F(ShellOperationsTest, CutThenPasteMovesOnce) {
  Show("From");
  Select({"plain.txt", "new\nline"});
  List->CutToClipboard();
  bool cut = false;
  Shell::ClipboardFiles(cut);
  EXPECT_TRUE(cut) << "the cut mark travels with the list";
  Show("To");
  List->PasteFromClipboard();
  ASSERT_TRUE(PumpUntil([&] { return List->ItemCount() == 2; }));
  EXPECT_EQ(NamesIn(In("To")), (std::vector<std::string>{"new\nline", "plain.txt"}));
  EXPECT_FALSE(Shell::Exists(In("From/plain.txt")));
  EXPECT_FALSE(List->CanPaste()) << "moved files are not pasted twice";
}

TEST_F(ShellOperationsTest, TheTreeCopiesWholeFolders) {
  Tree->BrowseTo(In("From/Sub"));
  Tree->CopyToClipboard();
  Tree->BrowseTo(In("To"));
  Tree->PasteFromClipboard();
  // The copy is read without pumping, so the tree's paste has to be complete on return. Only the
  // new node may come later.
  EXPECT_EQ(FileContent(In("To/Sub/deep.txt")), "deep");
  ASSERT_TRUE(PumpUntil([&] { return Tree->FindNode(In("To/Sub")) != nullptr; }));
  // Into itself: refused, nothing made.
  Tree->BrowseTo(In("To/Sub"));
  Tree->CopyToClipboard();
  // Source and target are both To/Sub here. A copy that went ahead would put a folder "Sub" beside
  // deep.txt.
  Tree->PasteFromClipboard();
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(NamesIn(In("To/Sub")), (std::vector<std::string>{"deep.txt"}));
}

TEST_F(ShellOperationsTest, DeleteMovesIntoTheTrashWithItsInfo) {
  Show("From");
  Select({"plain.txt", "new\nline"});
  List->DeleteSelected();
  ASSERT_TRUE(PumpUntil([&] { return !List->Enumerating() && List->IndexOf("plain.txt") < 0; }));
  EXPECT_FALSE(Shell::Exists(In("From/new\nline")));
  const std::string trash = Data + "/Trash";
  EXPECT_EQ(FileContent(trash + "/files/plain.txt"), "content of plain.txt");
  EXPECT_EQ(FileContent(trash + "/files/new\nline"), "content of new\nline");
  const std::string info = FileContent(trash + "/info/new\nline.trashinfo");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // stops before the date, which differs on each run.
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + Shell::EncodeUriPath(In("From/new\nline")) + "\nDeletionDate=", 0), 0u)
      << info;
  // The info file is read line by line, so a raw line break in the name would cut the path in two.
  // It is stored as %0A.
  EXPECT_NE(info.find("%0Aline"), std::string::npos);
  EXPECT_EQ(Shell::DecodeUriPath(Shell::EncodeUriPath(In("From/new\nline"))), In("From/new\nline"));
  // A second file of the same name gets a name of its own there.
  MakeFile("From/plain.txt", "second");
  // The file was made behind the list's back, so wait until the list has noticed it before
  // selecting it.
  ASSERT_TRUE(PumpUntil([&] { return List->IndexOf("plain.txt") >= 0; }));
  Select({"plain.txt"});
  List->DeleteSelected();
  // The number goes before the extension, and the info file takes the same new name. Its Path
  // still holds the original place, which is what a restore needs.
  EXPECT_EQ(FileContent(trash + "/files/plain.2.txt"), "second");
  EXPECT_NE(FileContent(trash + "/info/plain.2.txt.trashinfo").find("Path=" + Shell::EncodeUriPath(In("From/plain.txt"))),
            std::string::npos);
  EXPECT_TRUE(Errors.empty());
}

TEST_F(ShellOperationsTest, PasteOntoAReadOnlyFolderReportsAndChangesNothing) {
  Show("From");
  Select({"plain.txt"});
  List->CopyToClipboard();
  Show("To");
  ::chmod(In("To").c_str(), 0555);
  {
    // Root is not held back by mode bits, so the refusal can only be seen with restricted rights.
    // The inner block ends them before the mode is set back.
    TUnprivileged nobody;
    ASSERT_TRUE(nobody.Restricted());
    EXPECT_FALSE(List->CanPaste());
    // Called although CanPaste is false: the operation itself must fail cleanly and report through
    // OnError.
    List->PasteFromClipboard();
  }
  ::chmod(In("To").c_str(), 0755);
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("Permission denied"), AnsiString::npos) << Errors[0];
  EXPECT_TRUE(NamesIn(In("To")).empty());
  EXPECT_EQ(FileContent(In("From/plain.txt")), "content of plain.txt");
}

}  // namespace
