// Random folder and file changes made behind the views' back (create,
// rename, delete, move), against a model of the tree: after the watcher's
// notifications the tree and the list must show exactly the model.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>

#include "ShellFixture.h"
#include "platform/shellviews/VirtualExplorerEasyListview.h"
#include "platform/shellviews/VirtualExplorerTreeview.h"
#include "tests/support/EnvNumber.h"

namespace {

// Keeps a model of the home folder as two sets of relative paths. Each step of the test changes
// the disk and the model alike, and Difference() then compares the model with what the views show.
// A path is in one set at most, the folder above each entry is in Folders, and "" stays there
// throughout.
class ChangesModelTest : public ShellTest_ {
protected:
  // Relative paths ("" is the home folder) of the folders and the files.
  std::set<std::string> Folders{""}, Files;

  std::string Full(const std::string& Relative) const { return Relative.empty() ? Home : Home + "/" + Relative; }
  // "a/b" gives "a", and a name without a slash gives "", the home folder.
  static std::string ParentOf(const std::string& Relative) {
    const auto slash = Relative.rfind('/');
    return slash == std::string::npos ? std::string() : Relative.substr(0, slash);
  }
  static std::string Child(const std::string& Folder, const std::string& Name) {
    return Folder.empty() ? Name : Folder + "/" + Name;
  }
  bool Taken(const std::string& Relative) const { return Folders.count(Relative) != 0 || Files.count(Relative) != 0; }
  // The slash is added before comparing so that "ab" does not count as below "a". The folder
  // itself does count.
  static bool Below(const std::string& Path, const std::string& Folder) {
    return Path == Folder || Path.rfind(Folder + "/", 0) == 0;
  }
  // Moves a model entry (and all below it) to a new path.
  void MoveInModel(const std::string& From, const std::string& To) {
    // Moved paths are collected apart and put in after the loop, so the walk cannot meet them and
    // move them a second time.
    auto move = [&](std::set<std::string>& Set) {
      std::set<std::string> moved;
      for (auto it = Set.begin(); it != Set.end();) {
        if (Below(*it, From)) {
          // Keeps what follows the old path: moving "a" to "b/a" turns "a/x.txt" into "b/a/x.txt",
          // and "a" itself into "b/a".
          moved.insert(To + it->substr(From.size()));
          it = Set.erase(it);
        } else {
          ++it;
        }
      }
      Set.insert(moved.begin(), moved.end());
    };
    move(Folders);
    move(Files);
  }
  void RemoveFromModel(const std::string& Path) {
    for (auto* set : {&Folders, &Files})
      for (auto it = set->begin(); it != set->end();) it = Below(*it, Path) ? set->erase(it) : std::next(it);
  }
  std::set<std::string> SubFolders(const std::string& Folder) const {
    std::set<std::string> result;
    // The home folder is skipped because ParentOf("") is "" too, which would make it a child of
    // itself.
    for (const auto& f : Folders)
      if (!f.empty() && ParentOf(f) == Folder) result.insert(f);
    return result;
  }

  // What the views show against the model; empty when they agree.
  std::string Difference() const {
    std::ostringstream out;
    std::function<void(const TShellTreeNode*)> check = [&](const TShellTreeNode* Node) {
      // The extra 1 skips the slash after Home; Home itself has none and becomes "".
      const std::string rel = Node->Path == Home ? std::string() : Node->Path.substr(Home.size() + 1);
      if (Folders.count(rel) == 0) out << "tree shows a folder the model lacks: " << rel << "\n";
      // A node that was not read yet does not know its children, so there is nothing to compare
      // below it.
      if (!Node->Loaded) return;
      std::set<std::string> shown;
      for (const auto& c : Node->Children) shown.insert(c->Path.substr(Home.size() + 1));
      if (shown != SubFolders(rel)) out << "tree children of \"" << rel << "\" differ\n";
      for (const auto& c : Node->Children) check(c.get());
    };
    check(Tree->Root(0));
    const AnsiString listed = Tree->SelectedPath();
    // The list must have followed the tree to its selected folder before its items mean anything.
    if (List->RootFolder() != listed) out << "list shows " << List->RootFolder() << ", tree " << listed << "\n";
    if (List->Enumerating()) out << "list still reading\n";
    if (!listed.empty()) {
      const std::string rel = listed == Home ? std::string() : listed.substr(Home.size() + 1);
      std::set<std::string> expected, shown;
      // Only files are expected, as the test sets the list to show no folders. Paths are cut to
      // bare names, and being sets they are compared without regard to order.
      for (const auto& f : Files)
        if (ParentOf(f) == rel) expected.insert(f.substr(rel.empty() ? 0 : rel.size() + 1));
      for (Integer i = 0; i < List->ItemCount(); ++i) shown.insert(List->Item(i).Name);
      if (shown != expected) out << "list of \"" << rel << "\" differs\n";
    }
    return out.str();
  }

  TVirtualExplorerTreeview* Tree = nullptr;
  TVirtualExplorerEasyListview* List = nullptr;
};

TEST_F(ChangesModelTest, TheViewsFollowRandomChangesOfTheDisk) {
  const unsigned seed = EnvNumber("VX_SHELLVIEWS_SEED", 15001);
  const unsigned steps = EnvNumber("VX_SHELLVIEWS_STEPS", 150);
  // The same seed gives the same sequence of draws, and a failure prints the seed and the step so
  // that the run can be repeated.
  std::mt19937 random(seed);
  // N must not be 0. The folders always include the home folder, and the cases that pick an entry
  // leave first when there is none.
  auto pick = [&](std::size_t N) { return static_cast<std::size_t>(random() % N); };
  // So few names make clashes and reuse frequent. Quotes, a line break and a byte that is not
  // valid UTF-8 are all legal in a Linux file name and must come through unharmed.
  const std::vector<std::string> names = {"a", "b", "c", "d e", "q\"uote'", "bad\xff", "new\nline", "x.txt"};

  Tree = new TVirtualExplorerTreeview(Form.get());
  Tree->SetParent(Form.get());
  Tree->SetBounds(0, 0, 150, 300);
  List = new TVirtualExplorerEasyListview(Form.get());
  List->SetParent(Form.get());
  List->SetBounds(150, 0, 250, 300);
  List->SetFileObjects({foNonFolders});
  List->SetExplorerTreeview(Tree);
  ShowForm();
  Tree->BrowseTo(Home);

  for (unsigned step = 0; step < steps; ++step) {
    // Every folder the tree has is read, so that every change is watched.
    std::function<void(TShellTreeNode*)> expand = [&](TShellTreeNode* N) {
      // Expanding comes before the loop, since it is what fills Children.
      Tree->Expand(N);
      for (auto& c : N->Children) expand(c.get());
    };
    expand(Tree->Root(0));

    const std::vector<std::string> folders(Folders.begin(), Folders.end());
    std::vector<std::string> entries(Files.begin(), Files.end());
    // The home folder is left out of the entries, so it is never renamed, deleted or moved.
    for (const auto& f : folders)
      if (!f.empty()) entries.push_back(f);
    std::string what;
    // Draws 0 and 1 both create, which makes creation twice as likely as each other action. A step
    // that breaks early changes nothing and leaves the description empty.
    switch (pick(6)) {
      case 0:
      case 1: {  // a new file or folder
        const std::string path = Child(folders[pick(folders.size())], names[pick(names.size())]);
        if (Taken(path)) break;
        if (random() % 2) {
          WriteFileContent(Full(path), "data");
          Files.insert(path);
          what = "file " + path;
        } else {
          std::filesystem::create_directory(Full(path));
          Folders.insert(path);
          what = "folder " + path;
        }
        break;
      }
      case 2: {  // rename in place
        if (entries.empty()) break;
        const std::string from = entries[pick(entries.size())];
        const std::string to = Child(ParentOf(from), names[pick(names.size())]);
        // A rename on disk would replace an existing file without asking, while the model would
        // not know of it. This also skips renaming an entry to its own name.
        if (Taken(to)) break;
        std::filesystem::rename(Full(from), Full(to));
        MoveInModel(from, to);
        what = "rename " + from + " to " + to;
        break;
      }
      case 3: {  // delete
        if (entries.empty()) break;
        const std::string path = entries[pick(entries.size())];
        std::filesystem::remove_all(Full(path));
        RemoveFromModel(path);
        what = "delete " + path;
        break;
      }
      case 4: {  // move into another folder
        if (entries.empty()) break;
        const std::string from = entries[pick(entries.size())];
        const std::string folder = folders[pick(folders.size())];
        // Takes the last part of the path: "a/b" gives "b", and a path without a slash is taken
        // whole.
        const std::string to = Child(folder, from.substr(from.rfind('/') == std::string::npos ? 0 : from.rfind('/') + 1));
        // A folder cannot move into itself or below itself. Moving to the folder it is in already
        // gives the same path, which is taken.
        if (Taken(to) || Below(folder, from)) break;
        std::filesystem::rename(Full(from), Full(to));
        MoveInModel(from, to);
        what = "move " + from + " to " + to;
        break;
      }
      default: {  // the user lists another folder
        const std::string folder = folders[pick(folders.size())];
        Tree->BrowseTo(Full(folder));
        what = "browse " + folder;
        break;
      }
    }
    // Changes reach the views through queued messages, so the comparison is repeated until it
    // finds nothing or the rounds run out.
    const bool agreed = PumpUntil([&] { return Difference().empty(); }, 500000);
    ASSERT_TRUE(agreed) << "seed " << seed << ", step " << step << " (" << what << "):\n" << Difference();
  }
}

}  // namespace
