/*
 * Exercises the folder tree with real folders below Home: loading on expansion, browsing to a
 * path, mouse and keyboard, renaming in place, new folders and changes made from outside. Most
 * checks compare the captions of the visible rows or the path of the focused node. Actions in the
 * tree take effect at once, while outside changes arrive through the notifier and need pumping.
 * Refused operations are collected in Errors instead of being thrown.
 */
#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "platform/shellviews/ShellNotifier.h"
#include "platform/shellviews/VirtualExplorerTreeview.h"
#include "platform/vcl/StdCtrls.h"

namespace {

class TreeviewTest : public ShellTest_ {
protected:
  void SetUp() override {
    ShellTest_::SetUp();
    MakeFolder("Documents/Letters/Old");
    MakeFolder("Documents/Taxes");
    MakeFolder("Music");
    // Hidden folders must not appear among the rows, and browsing into one ends at the nearest
    // shown folder.
    MakeFolder(".config/app");
    MakeFile("Documents/readme.txt");
    Tree = new TVirtualExplorerTreeview(Form.get());
    Tree->SetParent(Form.get());
    Tree->SetBounds(0, 0, 300, 280);
    Tree->OnError = [this](TObject*, const AnsiString& Message) { Errors.push_back(Message); };
    ShowForm();
  }
  static std::vector<WideString> Captions(const std::vector<TShellTreeNode*>& Nodes) {
    std::vector<WideString> result;
    for (auto* n : Nodes) result.push_back(n->Caption);
    return result;
  }
  // The rows from top to bottom as one flat list, so expanding a node inserts its children right
  // after it.
  std::vector<WideString> Shown() const { return Captions(Tree->VisibleNodes()); }
  TVirtualExplorerTreeview* Tree = nullptr;
  std::vector<AnsiString> Errors;
};

TEST_F(TreeviewTest, FoldersLoadOnExpansionWithoutHiddenOnesOrFiles) {
  EXPECT_EQ(Shown(), (std::vector<WideString>{u"home", u"/"}));
  TShellTreeNode* home = Tree->Root(0);
  EXPECT_FALSE(home->Loaded);
  Tree->Expand(home);
  EXPECT_EQ(Shown(), (std::vector<WideString>{u"home", u"Documents", u"Music", u"/"}));
  EXPECT_FALSE(home->Children[0]->Loaded) << "only the expanded folder is read";
  // The expand box of a row expands and collapses it.
  const TRect r = Tree->NodeRect(home->Children[0].get());
  // Documents lies one level down, so its expand box starts one indent further right than a
  // root's. The rectangle stays valid for the second click, because expanding adds rows only below
  // it.
  VclTest::Click(Tree, 4 + TVirtualExplorerTreeview::Indent + 4, r.Top + 8);
  EXPECT_EQ(Shown(), (std::vector<WideString>{u"home", u"Documents", u"Letters", u"Taxes", u"Music", u"/"}));
  VclTest::Click(Tree, 4 + TVirtualExplorerTreeview::Indent + 4, r.Top + 8);
  EXPECT_EQ(Shown(), (std::vector<WideString>{u"home", u"Documents", u"Music", u"/"}));
}

TEST_F(TreeviewTest, BrowseToExpandsDownAndFocusesTheNearestExistingFolder) {
  struct Case {
    std::string Path;
    std::string Focused;
  };
  // A trailing slash changes nothing. Where the path goes on into something missing, a file or a
  // hidden folder, the focus stops at the last folder the tree can show:
  // Documents/Taxes/2026/missing ends at Documents/Taxes.
  const Case cases[] = {
      {In("Documents/Letters/Old"), In("Documents/Letters/Old")},
      {In("Documents/Letters/Old/"), In("Documents/Letters/Old")},
      {In("Documents/Taxes/2026/missing"), In("Documents/Taxes")},
      {In("Documents/readme.txt"), In("Documents")},
      {In(".config/app"), Home},  // hidden folders are not shown: the nearest shown one
      {"/", "/"},
      {Home, Home},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Tree->BrowseTo(c.Path)) << c.Path;
    ASSERT_NE(Tree->FocusedNode(), nullptr);
    EXPECT_EQ(Tree->FocusedNode()->Path, c.Focused) << c.Path;
    EXPECT_EQ(Tree->SelectedPath(), c.Focused);
    // A focused row can be seen only if each folder above it is open.
    for (auto* n = Tree->FocusedNode()->Parent; n != nullptr; n = n->Parent) EXPECT_TRUE(n->Expanded);
  }
  // A path that does not start at the root is refused instead of being resolved against the
  // current folder.
  EXPECT_FALSE(Tree->BrowseTo("relative/path"));
}

TEST_F(TreeviewTest, ClicksKeysAndSeveralSelectedSiblings) {
  Tree->BrowseTo(In("Documents/Letters"));
  int changes = 0;
  // Set after BrowseTo, so that only the click below is counted.
  Tree->OnChange = [&](TObject*) { ++changes; };
  const TRect taxes = Tree->NodeRect(Tree->FindNode(In("Documents/Taxes")));
  // x = 80 lies to the right of the expand box, so the click selects the row instead of opening
  // it.
  VclTest::Click(Tree, 80, taxes.Top + 8);
  EXPECT_EQ(Tree->SelectedPath(), In("Documents/Taxes"));
  EXPECT_EQ(changes, 1);
  const TRect letters = Tree->NodeRect(Tree->FindNode(In("Documents/Letters")));
  VclTest::Click(Tree, 80, letters.Top + 8, mbLeft, {ssCtrl});
  // The order is that of the rows, not of the clicks: Taxes was selected first but comes second.
  EXPECT_EQ(Tree->SelectedPaths(), (std::vector<AnsiString>{In("Documents/Letters"), In("Documents/Taxes")}));
  // Not a sibling: the selection starts again.
  const TRect music = Tree->NodeRect(Tree->FindNode(In("Music")));
  VclTest::Click(Tree, 80, music.Top + 8, mbLeft, {ssCtrl});
  EXPECT_EQ(Tree->SelectedPaths(), (std::vector<AnsiString>{In("Music")}));
  VclTest::Key(Tree, VK_UP);
  // Documents is still open, so the row above Music is its last child, Taxes.
  EXPECT_EQ(Tree->SelectedPath(), In("Documents/Taxes"));
  VclTest::Key(Tree, VK_LEFT);
  // Left on a folder that is not open moves to its parent. The next Left finds Documents open and
  // closes it, with the focus staying there.
  EXPECT_EQ(Tree->SelectedPath(), In("Documents"));
  VclTest::Key(Tree, VK_LEFT);
  EXPECT_FALSE(Tree->FocusedNode()->Expanded);
}

TEST_F(TreeviewTest, ExecutingAFolderOrALinkToOneBrowsesIntoIt) {
  ::symlink(In("Documents/Letters").c_str(), In("Shortcut").c_str());
  std::vector<AnsiString> executed;
  // The handler leaves its last argument alone, and the tree then browses into the folder by
  // itself.
  Tree->OnExecute = [&](TObject*, const AnsiString& Path, bool&) { executed.push_back(Path); };
  Tree->BrowseTo(Home);
  Tree->Expand(Tree->FocusedNode());
  const TRect r = Tree->NodeRect(Tree->FindNode(In("Shortcut")));
  ASSERT_FALSE(r.IsEmpty());
  VclTest::DoubleClick(Tree, 80, r.Top + 8);
  // The handler gets the path of the link, not that of its target. The children loaded below it
  // keep that prefix too, as in Shortcut/Old.
  ASSERT_EQ(executed, (std::vector<AnsiString>{In("Shortcut")}));
  EXPECT_TRUE(Tree->FocusedNode()->Expanded);
  EXPECT_EQ(Shown().back(), u"/");
  EXPECT_NE(Tree->FindNode(In("Shortcut/Old")), nullptr);
  Tree->SetFocusedNode(Tree->FindNode(In("Music")));
  VclTest::Key(Tree, VK_RETURN);
  EXPECT_EQ(executed.back(), In("Music"));
  // The handler may keep the tree where it is.
  Tree->OnExecute = [&](TObject*, const AnsiString&, bool& Browse) { Browse = false; };
  Tree->SetFocusedNode(Tree->FindNode(In("Documents")));
  // Closed first, because an expansion by the Return key could not be seen on a folder that is
  // already open.
  Tree->Collapse(Tree->FocusedNode());
  VclTest::Key(Tree, VK_RETURN);
  EXPECT_FALSE(Tree->FocusedNode()->Expanded);
}

TEST_F(TreeviewTest, InPlaceRenameKeepsTheOldNameOnEveryRefusal) {
  // Browsing down to Old loads the children of Letters, so the rename has a child path to correct
  // as well.
  Tree->BrowseTo(In("Documents/Letters/Old"));
  // The same node object lives on through the rename, with its caption and path changed in place.
  // That is why the pointer is used to the end of the test.
  TShellTreeNode* letters = Tree->FindNode(In("Documents/Letters"));
  Tree->SetFocusedNode(letters);
  VclTest::Key(Tree, 0x71);  // F2
  ASSERT_TRUE(Tree->IsEditing());
  EXPECT_EQ(Tree->Editor()->Text(), u"Letters");
  Tree->Editor()->SetText(u"Mail");
  VclTest::Key(Tree->Editor(), VK_RETURN);
  EXPECT_FALSE(Tree->IsEditing());
  EXPECT_EQ(letters->Caption, u"Mail");
  EXPECT_EQ(letters->Path, In("Documents/Mail"));
  EXPECT_EQ(letters->Children[0]->Path, In("Documents/Mail/Old")) << "loaded children move along";
  EXPECT_TRUE(Shell::IsFolder(In("Documents/Mail/Old")));
  EXPECT_TRUE(Errors.empty());
  // Refusals: a "/", a NUL, a taken name; each keeps the name and tells why.
  for (const WideString& bad : {WideString(u"a/b"), WideString(u"a\0b", 3), WideString(u"Taxes")}) {
    Tree->EditNode(letters);
    Tree->Editor()->SetText(bad);
    VclTest::Key(Tree->Editor(), VK_RETURN);
    EXPECT_EQ(letters->Caption, u"Mail");
    EXPECT_TRUE(Shell::IsFolder(In("Documents/Mail")));
  }
  // One error for each refusal, in the order of the loop: 0 is the slash, 1 the NUL and 2 the
  // taken name.
  ASSERT_EQ(Errors.size(), 3u);
  EXPECT_NE(Errors[0].find("Invalid argument"), AnsiString::npos) << Errors[0];
  EXPECT_NE(Errors[2].find("File exists"), AnsiString::npos) << Errors[2];
  // Escape cancels.
  Tree->EditNode(letters);
  Tree->Editor()->SetText(u"Other");
  VclTest::Key(Tree->Editor(), VK_ESCAPE);
  EXPECT_EQ(letters->Caption, u"Mail");
  // A file system that refuses.
  ::chmod(In("Documents").c_str(), 0555);
  {
    TUnprivileged nobody;
    // Where rights cannot be restricted the refusal cannot be provoked, so these checks are left
    // out.
    if (nobody.Restricted()) {
      // Renaming needs write permission on the parent folder, so it is Documents that was made
      // read-only and not Mail.
      EXPECT_FALSE(Tree->RenameNode(letters, u"Refused"));
      EXPECT_EQ(letters->Caption, u"Mail");
      EXPECT_NE(Errors.back().find("Permission denied"), AnsiString::npos) << Errors.back();
      EXPECT_FALSE(Tree->CanCreateFolder());
    }
  }
  ::chmod(In("Documents").c_str(), 0755);
}

TEST_F(TreeviewTest, NewFolderCountsUpAndOpensItsName) {
  Tree->BrowseTo(In("Music"));
  EXPECT_TRUE(Tree->CanCreateFolder());
  Tree->NewFolder();
  ASSERT_TRUE(Tree->IsEditing());
  EXPECT_EQ(Tree->SelectedPath(), In("Music/New Folder"));
  // Escape ends only the naming. The folder stays on disk as "New Folder", which is why the next
  // one gets "(2)".
  VclTest::Key(Tree->Editor(), VK_ESCAPE);
  // The new folder has the focus now and new ones are made inside the focused folder, so the focus
  // has to go back to Music first.
  Tree->SetFocusedNode(Tree->FindNode(In("Music")));
  Tree->NewFolder();
  EXPECT_EQ(Tree->SelectedPath(), In("Music/New Folder (2)"));
  Tree->Editor()->SetText(u"Jazz");
  VclTest::Key(Tree->Editor(), VK_RETURN);
  EXPECT_TRUE(Shell::IsFolder(In("Music/Jazz")));
  EXPECT_EQ(Tree->SelectedPath(), In("Music/Jazz"));
  EXPECT_EQ(Captions(Tree->SelectedNodes()), (std::vector<WideString>{u"Jazz"}));
}

TEST_F(TreeviewTest, FoldersMadeAndRemovedOutsideShowAfterTheNotification) {
  Tree->BrowseTo(In("Documents/Taxes"));
  // Documents was opened on the way to Taxes, and that is what put it under watch.
  EXPECT_TRUE(Tree->Notifier()->Watching(In("Documents")));
  MakeFolder("Documents/Receipts");
  ASSERT_TRUE(PumpUntil([&] { return Tree->FindNode(In("Documents/Receipts")) != nullptr; }));
  std::filesystem::remove_all(In("Documents/Taxes"));
  ASSERT_TRUE(PumpUntil([&] { return Tree->FindNode(In("Documents/Taxes")) == nullptr; }));
  EXPECT_EQ(Tree->SelectedPath(), In("Documents")) << "the focus moves up from a deleted folder";
  // Seen from outside, a rename takes one folder away and adds another. The focus does not follow
  // to Papers but moves up to Home.
  std::filesystem::rename(In("Documents"), In("Papers"));
  ASSERT_TRUE(PumpUntil([&] { return Tree->FindNode(In("Papers")) != nullptr; }));
  EXPECT_EQ(Tree->FindNode(In("Documents")), nullptr);
  EXPECT_EQ(Tree->SelectedPath(), Home);
}

}  // namespace
