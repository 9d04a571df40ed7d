// Random steps of cell editing in a string tree through the editor link
// (starting edits, typing, Return and the arrow keys walking the column,
// Escape, leaving the editor, ending and cancelling from the tree, hiding
// nodes) against a model of the edited and focused node, the cell texts and
// where the editors are. VX_VSTEDIT_FUZZ_SEED replays a run,
// VX_VSTEDIT_FUZZ_STEPS makes it longer (scripts/fuzz does both).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "controls/VSTEdit.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "tests/controls/EditFixture.h"

namespace {

// An unset or empty variable gives the fixed default, so an ordinary run repeats the same steps
// each time. The text is read as decimal, and text that does not start with a number counts as
// seed 0.
std::uint32_t VSTEditSeed() {
  const char* text = std::getenv("VX_VSTEDIT_FUZZ_SEED");
  return text && *text ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : 20240613u;
}

// Text that is not a number becomes 0 through atoi, and then the test loop runs no step at all and
// passes.
int VSTEditSteps() {
  const char* text = std::getenv("VX_VSTEDIT_FUZZ_STEPS");
  return text && *text ? std::atoi(text) : 400;
}

constexpr int NodeCount = 7;

// The cells, the visible nodes and the edit by the link's rules.
struct TEditModel {
  // Indexed by node, then by column: 0 is the cell edited with the plain edit, 1 the one edited
  // with the combo box.
  std::vector<std::vector<WideString>> Texts;
  std::vector<bool> Visible = std::vector<bool>(NodeCount, true);
  int Edited = -1;  // the node being edited, -1 when none
  int Column = 0;
  // Outlives the edit: End and Cancel leave it on the node, and only a walk past the last visible
  // node sets it back to -1.
  int Focused = -1;
  WideString EditorText;
  // Set by typing, whatever was typed. Retyping "home" over "home" still counts as a change and
  // costs one write.
  bool Changed = false;
  // Compared with the fixture's own count, this shows a text stored twice or stored without need,
  // which equal cell texts would hide.
  int Writes = 0;

  // The search starts beside From and never returns From itself. With node 3 hidden,
  // NextVisible(2, 1) gives 4; NextVisible(0, -1) runs off the start and gives -1.
  int NextVisible(int From, int Step) const {
    for (int i = From + Step; i >= 0 && i < NodeCount; i += Step)
      if (Visible[static_cast<std::size_t>(i)]) return i;
    return -1;
  }
  void Begin(int Node, int Col) {
    // The old edit is stored before Edited and Column are overwritten, since End uses both to find
    // its cell. Reading the new text after it also means that reopening the same cell starts from
    // what was just stored.
    if (Edited >= 0) End();
    Edited = Focused = Node;
    Column = Col;
    EditorText = Texts[static_cast<std::size_t>(Node)][static_cast<std::size_t>(Col)];
    Changed = false;
  }
  void End() {
    if (Edited < 0) return;
    if (Changed) {
      Texts[static_cast<std::size_t>(Edited)][static_cast<std::size_t>(Column)] = EditorText;
      ++Writes;
    }
    Edited = -1;
    Changed = false;
  }
  void Cancel() {
    Edited = -1;
    Changed = false;
  }
  // Return, Down (Step 1) or Up (Step -1) in the editor.
  void Walk(int Step) {
    const int column = Column;
    // Ending comes first and leaves Focused alone, so the text is stored even when there is
    // nowhere to go, and the walk counts from the node just edited. Return on node 6, the last
    // one, stores its text and leaves both Edited and Focused at -1.
    End();
    const int next = Focused >= 0 ? NextVisible(Focused, Step) : -1;
    Focused = next;
    if (next >= 0) Begin(next, column);
  }
};

class VSTEditRandomized : public TreeEditTest {
protected:
  void SetUp() override {
    TreeEditTest::SetUp();
    // The handlers index Cells by the node's position under the root, which matches the order of
    // Nodes because SetUp adds them one after another and the test never moves them.
    Tree->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                             WideString& Text) { Text = Cells[Node->Index()][static_cast<std::size_t>(Column)]; };
    Tree->OnNewText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, const WideString& Text) {
      Cells[Node->Index()][static_cast<std::size_t>(Column)] = Text;
      ++Writes;
    };
    Tree->OnCreateEditor = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, IVTEditLinkPtr& Link) {
      const WideString text = Cells[Node->Index()][static_cast<std::size_t>(Column)];
      if (Column == 0)
        Editor->SetEditor(Link, text);
      else
        Editor->SetComboEditor(Link, text);
    };
    for (int i = 0; i < NodeCount; ++i) {
      Nodes.push_back(Tree->AddChild(nullptr));
      M.Texts.push_back({u"n" + UTF8Decode(IntToStr(i)), i % 2 == 0 ? u"home" : u"work"});
    }
    // Both sides start from the same texts; afterwards Cells changes only through OnNewText and M
    // only through the test. It is filled before the form is shown because OnGetText indexes it
    // without a check.
    Cells = M.Texts;
    ShowForm();
    Tree->SetFocus();
  }
  // Must make the same choice by column as OnCreateEditor, or the test would type into a control
  // that is not editing.
  TWinControl* EditorOf(int Column) const { return Column == 0 ? static_cast<TWinControl*>(Edit) : Combo; }
  // A null node gives -1, the model's value for "none", so the tree's answers can be compared with
  // M directly.
  int IndexOf(TVirtualNode* Node) const {
    for (int i = 0; i < NodeCount; ++i)
      if (Nodes[static_cast<std::size_t>(i)] == Node) return i;
    return -1;
  }
  std::vector<TVirtualNode*> Nodes;
  // What the tree wrote (the model's texts are what it should have).
  std::vector<std::vector<WideString>> Cells;
  int Writes = 0;
  TEditModel M;
};

TEST_F(VSTEditRandomized, FollowsItsModel) {
  const std::uint32_t seed = VSTEditSeed();
  std::mt19937 rng(seed);
  // Gives 0 to n - 1. The plain remainder keeps a seed's steps the same with every standard
  // library, which the library's distributions do not promise.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
  const std::vector<WideString> pool = {u"a", u"bc", u"home", u"work", u"x1", u"n3"};
  std::vector<std::string> history;
  std::string recent;
  for (int step = 0; step < VSTEditSteps(); ++step) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", step " << step << ", the steps before:" << recent);
    std::string what;
    const int op = pick(100);
    // One draw picks the step, but its ranges mean different things with and without an open edit.
    // Each branch acts on the tree and then makes the same move in M.
    if (M.Edited >= 0) {
      TWinControl* editor = EditorOf(M.Column);
      if (op < 30) {
        const WideString text = pool[static_cast<std::size_t>(pick(static_cast<int>(pool.size())))];
        what = "retype " + UTF8Encode(text);
        // Only the cast that fits the control does anything. Selecting all makes the typed text
        // replace the prefill, as the model assumes.
        if (auto* e = dynamic_cast<TCustomEdit*>(editor)) e->SelectAll();
        if (auto* c = dynamic_cast<TCustomComboBox*>(editor)) c->SelectAll();
        VclTest::TypeText(editor, text);
        M.EditorText = text;
        M.Changed = true;
      } else if (op < 60) {
        const int k = pick(3);
        const Word key = k == 0 ? VK_RETURN : k == 1 ? VK_DOWN : VK_UP;
        what = "key " + std::to_string(key);
        VclTest::Key(editor, key);
        M.Walk(key == VK_UP ? -1 : 1);
      } else if (op < 68) {
        what = "escape";
        VclTest::Key(editor, VK_ESCAPE);
        M.Cancel();
      } else if (op < 73) {
        // Ctrl+Down in the combo box is the combo's own (its completion).
        const bool shift = M.Column != 0 || pick(2) == 0;
        // M stays untouched here: these keys belong to the editor, so the checks below expect the
        // same node, column and text as before.
        what = shift ? "shift return" : "ctrl down";
        VclTest::Key(editor, shift ? VK_RETURN : VK_DOWN, shift ? TShiftState{ssShift} : TShiftState{ssCtrl});
      } else if (op < 81) {
        what = "focus elsewhere";
        Other->SetFocus();
        M.End();
      } else if (op < 86) {
        what = "tree ends";
        Tree->EndEditNode();
        M.End();
      } else if (op < 91) {
        what = "tree cancels";
        Tree->CancelEditNode();
        M.Cancel();
      } else {
        const int node = pick(NodeCount);
        const int column = pick(2);
        // A skipped step still uses up its random numbers and its turn in the loop, but is neither
        // recorded nor checked, as nothing happened.
        if (!M.Visible[static_cast<std::size_t>(node)]) continue;
        what = "edit " + std::to_string(node) + "/" + std::to_string(column) + " while editing";
        ASSERT_TRUE(Tree->EditNode(Nodes[static_cast<std::size_t>(node)], column)) << what;
        M.Begin(node, column);
      }
    } else if (op < 60) {
      const int node = pick(NodeCount);
      const int column = pick(2);
      if (!M.Visible[static_cast<std::size_t>(node)]) continue;
      what = "edit " + std::to_string(node) + "/" + std::to_string(column);
      ASSERT_TRUE(Tree->EditNode(Nodes[static_cast<std::size_t>(node)], column)) << what;
      M.Begin(node, column);
    } else if (op < 85) {
      const int node = pick(NodeCount);
      // The model has no rule for where the focus goes when its node is hidden, so the focused
      // node is left alone.
      if (node == M.Focused) continue;
      what = "toggle visibility of " + std::to_string(node);
      M.Visible[static_cast<std::size_t>(node)] = !M.Visible[static_cast<std::size_t>(node)];
      Tree->SetIsVisible(Nodes[static_cast<std::size_t>(node)], M.Visible[static_cast<std::size_t>(node)]);
    } else {
      what = "focus the tree";
      Tree->SetFocus();
    }
    history.push_back(what);
    // Keeps the last 12 steps, enough to see what led to a failure without printing the whole run.
    if (history.size() > 12) history.erase(history.begin());
    recent.clear();
    for (const std::string& h : history) recent += "\n  " + h;
    SCOPED_TRACE(testing::Message() << "after " << what);
    ASSERT_EQ(Tree->IsEditing(), M.Edited >= 0);
    ASSERT_EQ(IndexOf(Tree->EditedNode()), M.Edited);
    ASSERT_EQ(IndexOf(Tree->FocusedNode()), M.Focused);
    ASSERT_EQ(Writes, M.Writes);
    for (int i = 0; i < NodeCount; ++i)
      for (std::size_t c = 0; c < 2; ++c)
        ASSERT_EQ(UTF8Encode(Cells[static_cast<std::size_t>(i)][c]), UTF8Encode(M.Texts[static_cast<std::size_t>(i)][c]))
            << "cell " << i << "/" << c;
    if (M.Edited >= 0) {
      TWinControl* editor = EditorOf(M.Column);
      ASSERT_EQ(Tree->EditColumn(), M.Column);
      ASSERT_EQ(editor->Parent(), Tree);
      ASSERT_TRUE(editor->Visible());
      ASSERT_TRUE(editor->Focused());
      ASSERT_EQ(UTF8Encode(editor->Text()), UTF8Encode(M.EditorText));
      ASSERT_NE(Editor->CurrentLink(), nullptr);
    } else {
      ASSERT_EQ(Editor->CurrentLink(), nullptr);
    }
    // An editor not in use is home and hidden.
    for (int c = 0; c < 2; ++c) {
      // Passes over the control in use, which was checked above to be in the tree and visible.
      if (M.Edited >= 0 && c == M.Column) continue;
      ASSERT_EQ(EditorOf(c)->Parent(), Home) << "editor " << c;
      ASSERT_FALSE(EditorOf(c)->Visible()) << "editor " << c;
    }
  }
}

}  // namespace
