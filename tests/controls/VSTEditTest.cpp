/*
 * Edits cells of a string tree through editor links and checks where the text, the focus and the
 * editing control end up. OnCreateEditor hands out a link for an edit, a combo box, a number edit
 * or a date picker, while the tree's text handlers read and write Texts and count the stores. An
 * edit moves the control from its home into the tree; once the edit is over and the link is
 * released, the control goes back. Tests change Texts, Kind or the controls first, then show the
 * form, and then start an edit with EditNode or drive a link by hand.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "controls/VSTEdit.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "tests/controls/EditFixture.h"

namespace {

// The tree over a table of texts, with the number edit and the picker as
// further editors.
class VSTEditTest : public TreeEditTest {
protected:
  void SetUp() override {
    TreeEditTest::SetUp();
    Num = Hidden<TMFNumEdit>();
    Picker = Hidden<TMFDateTimeEdit>();
    Combo->Items()->Add(u"mobile");
    Editor->SetNumEditor(Num);
    Editor->SetDateTimeEditor(Picker);
    Tree->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                             WideString& Text) { Text = Texts[Node->Index()][static_cast<std::size_t>(Column)]; };
    Tree->OnNewText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, const WideString& Text) {
      Texts[Node->Index()][static_cast<std::size_t>(Column)] = Text;
      ++Writes;
    };
    // Kind is looked at first and then holds for both columns; with the default ekEdit the column
    // decides, 0 for the edit and 1 for the combo box.
    Tree->OnCreateEditor = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, IVTEditLinkPtr& Link) {
      const WideString text = Texts[Node->Index()][static_cast<std::size_t>(Column)];
      if (Kind == ekNumEdit)
        Editor->SetNumEditor(Link, text);
      else if (Kind == ekDateTimeEdit)
        Editor->SetDateTimeEditor(Link, text);
      else if (Column == 0)
        Editor->SetEditor(Link, text);
      else
        Editor->SetComboEditor(Link, text);
    };
    // Gives "name 0" to "name 4", with "home" on even and "work" on odd nodes; the tests count on
    // these values.
    for (Integer i = 0; i < 5; ++i) {
      Nodes.push_back(Tree->AddChild(nullptr));
      Texts.push_back({u"name " + UTF8Decode(IntToStr(i)), i % 2 == 0 ? u"home" : u"work"});
    }
  }
  // Not called from SetUp, so that a test can still change texts and controls before anything is
  // displayed.
  void ShowForm() {
    TreeEditTest::ShowForm();
    Tree->SetFocus();
  }
  // Replaces the editor's text as a user would.
  void Retype(TWinControl* C, const WideString& Text) {
    // Without the selection the typed letters would join the prefilled text instead of replacing
    // it.
    if (auto* e = dynamic_cast<TCustomEdit*>(C)) e->SelectAll();
    if (auto* c = dynamic_cast<TCustomComboBox*>(C)) c->SelectAll();
    VclTest::TypeText(C, Text);
  }
  TMFNumEdit* Num = nullptr;
  TMFDateTimeEdit* Picker = nullptr;
  Integer Kind = ekEdit;
  std::vector<TVirtualNode*> Nodes;
  std::vector<std::vector<WideString>> Texts;
  Integer Writes = 0;
};

TEST_F(VSTEditTest, ReturnStoresTheTextAndEditsTheNextNodeInTheSameColumn) {
  ShowForm();
  ASSERT_TRUE(Tree->EditNode(Nodes[2], 0));
  EXPECT_EQ(Edit->Parent(), Tree);
  EXPECT_TRUE(Edit->Visible());
  EXPECT_TRUE(Edit->Focused());
  EXPECT_EQ(Edit->Text(), u"name 2");
  // The editor spans the whole column.
  const TRect cell = Tree->GetDisplayRect(Nodes[2], 0);
  EXPECT_EQ(Edit->Left(), cell.Left);
  EXPECT_EQ(Edit->Width(), 120);
  Retype(Edit, u"Ann");
  VclTest::Key(Edit, VK_RETURN);
  EXPECT_EQ(Texts[2][0], u"Ann");
  EXPECT_TRUE(Tree->IsEditing());
  EXPECT_EQ(Tree->EditedNode(), Nodes[3]);
  EXPECT_EQ(Tree->EditColumn(), 0);
  EXPECT_TRUE(Tree->Selected(Nodes[3]));
  EXPECT_EQ(Edit->Text(), u"name 3");
  // Down walks the same way; a cell left alone is not written.
  const Integer writes = Writes;
  VclTest::Key(Edit, VK_DOWN);
  EXPECT_EQ(Tree->EditedNode(), Nodes[4]);
  EXPECT_EQ(Writes, writes);
  // On the last node the edit ends and no node is focused.
  Retype(Edit, u"Zed");
  VclTest::Key(Edit, VK_RETURN);
  EXPECT_EQ(Texts[4][0], u"Zed");
  EXPECT_FALSE(Tree->IsEditing());
  EXPECT_EQ(Tree->FocusedNode(), nullptr);
  // The editor is home again, and no link is current.
  EXPECT_EQ(Edit->Parent(), Home);
  EXPECT_FALSE(Edit->Visible());
  EXPECT_EQ(Editor->CurrentLink(), nullptr);
}

TEST_F(VSTEditTest, UpEditsTheNodeBeforeAndEscapeKeepsTheOldText) {
  ShowForm();
  ASSERT_TRUE(Tree->EditNode(Nodes[1], 0));
  Retype(Edit, u"first");
  VclTest::Key(Edit, VK_UP);
  EXPECT_EQ(Texts[1][0], u"first");
  EXPECT_EQ(Tree->EditedNode(), Nodes[0]);
  // Up from the first node: the edit ends without a focused node.
  VclTest::Key(Edit, VK_UP);
  EXPECT_FALSE(Tree->IsEditing());
  EXPECT_EQ(Tree->FocusedNode(), nullptr);

  // The walk above left no focused node. EditNode sets it again, and Escape, unlike a walk off the
  // end, keeps it and gives the keyboard focus back to the tree.
  ASSERT_TRUE(Tree->EditNode(Nodes[3], 0));
  Retype(Edit, u"dropped");
  VclTest::Key(Edit, VK_ESCAPE);
  EXPECT_EQ(Texts[3][0], u"name 3");
  EXPECT_FALSE(Tree->IsEditing());
  EXPECT_EQ(Tree->FocusedNode(), Nodes[3]);
  EXPECT_TRUE(Tree->Focused());
  EXPECT_EQ(Edit->Parent(), Home);
}

TEST_F(VSTEditTest, ShiftReturnStaysWithTheEditor) {
  ShowForm();
  ASSERT_TRUE(Tree->EditNode(Nodes[0], 0));
  Retype(Edit, u"x");
  // Only the plain keys walk. With Shift or Ctrl held the edit stays open on node 0, and the typed
  // "x" remains in the control without reaching Texts.
  VclTest::Key(Edit, VK_RETURN, TShiftState{ssShift});
  EXPECT_TRUE(Tree->IsEditing());
  EXPECT_EQ(Tree->EditedNode(), Nodes[0]);
  EXPECT_EQ(Texts[0][0], u"name 0");
  EXPECT_EQ(Edit->Text(), u"x");
  VclTest::Key(Edit, VK_DOWN, TShiftState{ssCtrl});
  EXPECT_EQ(Tree->EditedNode(), Nodes[0]);
}

TEST_F(VSTEditTest, LeavingTheEditorEndsTheEditAndStoresTheText) {
  ShowForm();
  ASSERT_TRUE(Tree->EditNode(Nodes[1], 0));
  Retype(Edit, u"kept");
  Other->SetFocus();
  EXPECT_FALSE(Tree->IsEditing());
  EXPECT_EQ(Texts[1][0], u"kept");
  EXPECT_EQ(Edit->Parent(), Home);
  // Once the edit is over, the editor's focus is its own business again.
  Edit->SetParent(Form.get());
  Edit->SetVisible(true);
  Edit->SetFocus();
  Other->SetFocus();
  EXPECT_EQ(Texts[1][0], u"kept");
}

TEST_F(VSTEditTest, OpeningTheCombosListDoesNotEndTheEdit) {
  ShowForm();
  ASSERT_TRUE(Tree->EditNode(Nodes[0], 1));
  EXPECT_EQ(Combo->Parent(), Tree);
  EXPECT_EQ(Combo->Text(), u"home");
  Combo->SetDroppedDown(true);
  ASSERT_TRUE(Combo->DroppedDown());
  // The focus leaving for the list does not end the edit.
  Combo->Perform(WM_KILLFOCUS, 0, 0);
  EXPECT_TRUE(Tree->IsEditing());
  // Return in the open list is the list's.
  VclTest::Key(Combo, VK_RETURN);
  // The list has to be closed before the next Return, which would otherwise go to the list again
  // and not walk on.
  Combo->SetDroppedDown(false);
  EXPECT_TRUE(Tree->IsEditing());
  EXPECT_EQ(Tree->EditedNode(), Nodes[0]);
  Retype(Combo, u"mobile");
  VclTest::Key(Combo, VK_RETURN);
  EXPECT_EQ(Texts[0][1], u"mobile");
  EXPECT_EQ(Tree->EditedNode(), Nodes[1]);
  EXPECT_EQ(Tree->EditColumn(), 1);
  EXPECT_EQ(Combo->Text(), u"work");
  // The walk opened a new edit on node 1; it is closed here without storing anything.
  Tree->CancelEditNode();
}

TEST_F(VSTEditTest, ADropDownListComboShowsNoSelectionForAnUnknownText) {
  Combo->SetStyle(csDropDownList);
  // No item has this text, so the prefill finds nothing to select and the combo box shows an empty
  // text. Node 1 holds "work", the item at index 1, and serves as the comparison.
  Texts[2][1] = u"pager";
  ShowForm();
  ASSERT_TRUE(Tree->EditNode(Nodes[1], 1));
  EXPECT_EQ(Combo->ItemIndex(), 1);
  Tree->CancelEditNode();
  ASSERT_TRUE(Tree->EditNode(Nodes[2], 1));
  EXPECT_EQ(Combo->ItemIndex(), -1);
  EXPECT_EQ(Combo->Text(), u"");
  Tree->CancelEditNode();
}

TEST_F(VSTEditTest, OpeningTheNumberEditsTrackBarDoesNotEndTheEdit) {
  Kind = ekNumEdit;
  Num->SetMaxValue(100);
  Texts[0][0] = u"40";
  ShowForm();
  ASSERT_TRUE(Tree->EditNode(Nodes[0], 0));
  EXPECT_DOUBLE_EQ(Num->Value(), 40);
  // Pressing the button opens the track bar, and the focus message that follows must be ignored
  // while it is down, as with the combo box's list.
  VclTest::MouseDown(Num->DropButton(), 5, 5);
  ASSERT_TRUE(Num->DroppedDown());
  Num->Perform(WM_KILLFOCUS, 0, 0);
  EXPECT_TRUE(Tree->IsEditing());
  // The arrow keys are the spin's, Return walks on.
  VclTest::MouseUp(Num->DropButton(), 5, 5);
  Num->SetValue(42.5);
  VclTest::Key(Num, VK_RETURN);
  EXPECT_EQ(Texts[0][0], u"42.5");
  EXPECT_EQ(Tree->EditedNode(), Nodes[1]);
  // Kind holds for the next cell as well, so the walk has opened the number edit there. Cancelling
  // ends that edit and sends the control home.
  Tree->CancelEditNode();
  EXPECT_EQ(Num->Parent(), Home);
}

TEST_F(VSTEditTest, DatesAndTimesAreWrittenInTheSettingsFormats) {
  Kind = ekDateTimeEdit;
  // Read with the month first, as the expected EncodeDate(2024, 3, 7) shows.
  Texts[0][0] = u"3/7/2024";
  ShowForm();
  ASSERT_TRUE(Tree->EditNode(Nodes[0], 0));
  EXPECT_EQ(Picker->Date(), EncodeDate(2024, 3, 7));
  Picker->SetDate(EncodeDate(2025, 12, 24));
  // The picker reports the change.
  Picker->OnChange(Picker);
  Tree->EndEditNode();
  EXPECT_EQ(Texts[0][0], UTF8Decode(FormatDateTime(FormatSettings.ShortDateFormat, EncodeDate(2025, 12, 24))));
  EXPECT_EQ(Texts[0][0], u"12/24/2025");

  // The picker's kind selects the format: a date is stored with ShortDateFormat, a time with
  // LongTimeFormat.
  Picker->SetKind(dtkTime);
  Texts[1][0] = u"1:30:00 PM";
  ASSERT_TRUE(Tree->EditNode(Nodes[1], 0));
  Picker->SetTime(EncodeTime(9, 5, 7, 0));
  Picker->OnChange(Picker);
  Tree->EndEditNode();
  EXPECT_EQ(Texts[1][0], UTF8Decode(FormatDateTime(FormatSettings.LongTimeFormat, EncodeTime(9, 5, 7, 0))));
  // Without a reported change nothing is written.
  const Integer writes = Writes;
  ASSERT_TRUE(Tree->EditNode(Nodes[2], 0));
  Tree->EndEditNode();
  EXPECT_EQ(Writes, writes);
}

TEST_F(VSTEditTest, ASecondLinkIsRefusedAndNothingChanges) {
  ShowForm();
  ASSERT_TRUE(Tree->EditNode(Nodes[0], 0));
  TVSTEditorLink* current = Editor->CurrentLink();
  ASSERT_NE(current, nullptr);
  TVSTEditorLink other;
  try {
    // The call has to throw before it touches anything. The checks after the catch find the first
    // link, both controls and the running edit as they were.
    Editor->SetLink(&other);
    FAIL() << "the second link was taken";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "TVSTEditor: Failure in SetLink (must be nil)!");
  }
  EXPECT_EQ(Editor->CurrentLink(), current);
  EXPECT_EQ(Editor->Editor(), Edit);
  EXPECT_EQ(Editor->ComboEditor(), Combo);
  EXPECT_EQ(Edit->Parent(), Tree);
  EXPECT_TRUE(Tree->IsEditing());
  Tree->EndEditNode();
  // With no link current one is taken.
  Editor->SetLink(&other);
  EXPECT_EQ(Editor->CurrentLink(), &other);
  // The link is taken back before the local object goes out of scope, so the editor does not keep
  // its address.
  Editor->SetLink(nullptr);
  EXPECT_EQ(Editor->CurrentLink(), nullptr);
}

TEST_F(VSTEditTest, WithoutTheKindsEditorTheTreeDoesNotEditTheCell) {
  // The combo box kind now has no control, so the link cannot prepare the edit; EditNode answers
  // false and no link stays current.
  Editor->SetComboEditor(nullptr);
  ShowForm();
  EXPECT_FALSE(Tree->EditNode(Nodes[0], 1));
  EXPECT_FALSE(Tree->IsEditing());
  EXPECT_EQ(Editor->CurrentLink(), nullptr);
  // A link without an owner edits nothing either.
  TVSTEditorLink orphan;
  EXPECT_FALSE(orphan.PrepareEdit(Tree, Nodes[0], 0));
  // Nor one for another kind of tree.
  TBaseVirtualTree plain(Form.get());
  IVTEditLinkPtr link;
  Editor->SetEditor(link, u"x");
  EXPECT_FALSE(link->PrepareEdit(&plain, Nodes[0], 0));
}

TEST_F(VSTEditTest, AStoppedLinkDoesNothingMore) {
  ShowForm();
  // Goes through a link's life by hand, in the order prepare, bounds, begin, cancel, without the
  // tree starting the edit.
  IVTEditLinkPtr link;
  Editor->SetEditor(link, u"text");
  ASSERT_TRUE(link->PrepareEdit(Tree, Nodes[0], 0));
  // The rectangle is 50 wide, yet the bounds come back 120 wide: the top is taken from the caller,
  // the width from the column.
  link->SetBounds(TRect{0, 20, 50, 38});
  EXPECT_EQ(link->GetBounds().Top, 20);
  EXPECT_EQ(link->GetBounds().Width(), 120);
  ASSERT_TRUE(link->BeginEdit());
  // The first cancel succeeds and stops the link. From then on begin, end, cancel and even prepare
  // answer false, and the control is hidden but still a child of the tree.
  ASSERT_TRUE(link->CancelEdit());
  EXPECT_FALSE(link->BeginEdit());
  EXPECT_FALSE(link->EndEdit());
  EXPECT_FALSE(link->CancelEdit());
  EXPECT_FALSE(link->PrepareEdit(Tree, Nodes[0], 0));
  EXPECT_FALSE(Edit->Visible());
  // Dropping the last reference sends the editor home.
  EXPECT_EQ(Edit->Parent(), Tree);
  link.reset();
  EXPECT_EQ(Edit->Parent(), Home);
  EXPECT_EQ(Editor->CurrentLink(), nullptr);
}

TEST_F(VSTEditTest, TheEditorsOwnEventsComeBackAfterTheEdit) {
  Integer ownChanges = 0, ownKeys = 0;
  // These handlers are set before the edit starts, so they are the ones that have to be back in
  // place when it is over.
  Edit->OnChange = [&](TObject*) { ++ownChanges; };
  Edit->OnKeyDown = [&](TObject*, Word&, TShiftState) { ++ownKeys; };
  ShowForm();
  ASSERT_TRUE(Tree->EditNode(Nodes[0], 0));
  // The prefill is the editor's own change; typing in the edit is the link's.
  const Integer prefill = ownChanges;
  Retype(Edit, u"q");
  EXPECT_EQ(ownChanges, prefill);
  VclTest::Key(Edit, VK_ESCAPE);
  EXPECT_EQ(ownKeys, 0);
  Edit->SetText(u"after");
  EXPECT_EQ(ownChanges, prefill + 1);
  VclTest::Key(Edit, 'A');
  EXPECT_EQ(ownKeys, 1);
}

}  // namespace
