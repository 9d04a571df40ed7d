/*
 * Runs toolbars, pop-up menus, embedded editors, buttons and hints through simulated mouse,
 * keyboard and clock input, and checks state, event counts and painted pixels. Each test starts
 * with an empty bar in a dock on the form, adds items, and usually shows the form before asking
 * for item rectangles or clicking. Pop-ups and modal forms block their caller, so the answer to
 * one is queued before the step that opens it, and results are checked once that step returns. The
 * paint and hint hooks are global state: tests that set them restore the empty set when they are
 * done with them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ToolbarFixture.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/toolbar/TBXEditor.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// Shared fixture that puts a toolbar in a dock on the test form. Both are created with the form as
// owner, so the tests keep only plain pointers to them.
class BehaviourTest : public ToolbarTest {
protected:
  // The base set-up runs first because Form is used right after it. The bar's parent is the dock
  // rather than the form, so the dock has to be parented before it.
  void SetUp() override {
    ToolbarTest::SetUp();
    Dock = new TSpTBXDock(Form.get());
    Dock->SetParent(Form.get());
    Bar = new TSpTBXToolbar(Form.get());
    Bar->SetParent(Dock);
  }
  // The rectangle is looked up at each call, so the click follows an item that has moved or
  // changed width. It needs a laid-out bar, hence the tests call it after ShowForm.
  void ClickItem(TTBCustomItem* Item) {
    const TPoint p = Centre(Bar->ItemRect(Item));
    VclTest::Click(Bar, p.X, p.Y);
  }
  TSpTBXDock* Dock = nullptr;
  TSpTBXToolbar* Bar = nullptr;
};

// Clicks the item of the pop-up window shown, once it shows.
void AnswerPopupWith(std::function<TTBCustomItem*(TTBPopupWindow*)> Pick) {
  // This only queues the answer; call it before the step that opens the pop-up. When a submenu is
  // involved, queue one answer per window, the outer window's first.
  VclTest::AnswerModal([Pick](TCustomForm* F) {
    auto* p = dynamic_cast<TTBPopupWindow*>(F);
    // A form that is not a pop-up, a null pick and an item without a rectangle all end up as an
    // empty r.
    TTBCustomItem* item = p != nullptr ? Pick(p) : nullptr;
    const TRect r = p != nullptr && item != nullptr ? p->ItemRect(item) : TRect{};
    // Cancelling ends the modal run when there is nothing to click; otherwise the window would
    // stay open and the test would hang instead of failing.
    if (r.IsEmpty()) {
      F->SetModalResult(mrCancel);
      return;
    }
    VclTest::Click(p, Centre(r).X, Centre(r).Y);
  });
}

// Follows one action through its whole link with an item: values set before linking, changes made
// afterwards, the idle update, and the action's deletion.
TEST_F(BehaviourTest, ActionsDriveItemsAndClicksExecuteThem) {
  auto* list = new TActionList(Form.get());
  auto* act = new TAction(Form.get());
  act->SetActionList(list);
  act->SetCaption(u"Save");
  act->SetHint(u"Save the note");
  act->SetImageIndex(4);
  int executed = 0;
  act->OnExecute = [&](TObject*) { ++executed; };
  auto* item = new TSpTBXItem(Form.get());
  item->SetAction(act);
  Bar->Items()->Add(item);
  EXPECT_EQ(item->Caption(), u"Save");
  EXPECT_EQ(item->Hint(), u"Save the note");
  EXPECT_EQ(item->ImageIndex(), 4);
  ShowForm();
  ClickItem(item);
  EXPECT_EQ(executed, 1);
  // Measured after the form is shown, so the comparison below proves that a longer caption lays
  // the bar out again without any explicit call.
  const Integer widthBefore = Bar->ItemRect(item).Width();
  act->SetCaption(u"Save everything now");
  EXPECT_EQ(item->Caption(), u"Save everything now");
  EXPECT_GT(Bar->ItemRect(item).Width(), widthBefore);
  act->SetChecked(true);
  EXPECT_TRUE(item->Checked());
  act->SetEnabled(false);
  EXPECT_FALSE(item->Enabled());
  // The click lands on the disabled item's own rectangle, and the count must stay at 1.
  ClickItem(item);
  EXPECT_EQ(executed, 1);
  act->SetEnabled(true);
  act->SetVisible(false);
  EXPECT_FALSE(item->Visible());
  // A hidden item has an empty rectangle, not a stale one; making it visible again restores the
  // space.
  EXPECT_TRUE(Bar->ItemRect(item).IsEmpty());
  act->SetVisible(true);
  EXPECT_FALSE(Bar->ItemRect(item).IsEmpty());
  // An action's update handler reaches the item through the idle step.
  bool enable = false;
  // The handler captures the flag by reference, so changing enable later alters what the next idle
  // step does. The action is enabled at this point, so finding the item disabled below shows that
  // the handler really ran.
  act->OnUpdate = [&](TObject*) { act->SetEnabled(enable); };
  VclTest::RunPostedMessages();
  EXPECT_FALSE(item->Enabled());
  enable = true;
  VclTest::RunPostedMessages();
  EXPECT_TRUE(item->Enabled());
  ClickItem(item);
  EXPECT_EQ(executed, 2);
  // A freed action leaves the item alone.
  delete act;
  // The item's pointer must be cleared along with the action, because the click that follows would
  // otherwise go through a deleted object.
  EXPECT_EQ(item->Action(), nullptr);
  ClickItem(item);
  EXPECT_EQ(executed, 2);
}

// Menu-bar items without a command of the form's answer their shortcuts;
// a pop-up menu's only from the control it belongs to.
TEST_F(BehaviourTest, ShortcutsReachMenuBarItemsAndTheFocusedControlsPopupMenu) {
  // Two edits tell the cases apart: only the second gets the pop-up menu, so the same Del key must
  // act differently depending on which one has the focus.
  auto* edit = new TEdit(Form.get());
  edit->SetParent(Form.get());
  edit->SetBounds(10, 80, 120, 21);
  auto* other = new TEdit(Form.get());
  other->SetParent(Form.get());
  other->SetBounds(10, 110, 120, 21);
  int finds = 0, removes = 0, greyed = 0;
  std::vector<Word> editDowns;
  // Records the keys that get as far as the edit. An empty list after a shortcut means the key was
  // consumed before the control saw it.
  edit->OnKeyDown = [&](TObject*, Word& Key, TShiftState) { editDowns.push_back(Key); };
  auto* menu = new TSpTBXSubmenuItem(Form.get());
  menu->SetCaption(u"&Edit");
  Bar->Items()->Add(menu);
  auto* find = new TSpTBXItem(Form.get());
  find->SetCaption(u"Find First");
  // Function key codes are consecutive, so VK_F1 + 2 is F3 and the shortcut is Ctrl+F3.
  find->SetShortCut(ShortCut(VK_F1 + 2, scCtrl));
  find->OnClick = [&](TObject*) { ++finds; };
  menu->Add(find);
  auto* off = new TSpTBXItem(Form.get());
  off->SetCaption(u"Greyed");
  off->SetShortCut(ShortCut('G', scCtrl));
  // A disabled item must not swallow its shortcut: Ctrl+G runs nothing here and arrives at the
  // edit as an ordinary key, which makes it the only entry in editDowns.
  off->SetEnabled(false);
  off->OnClick = [&](TObject*) { ++greyed; };
  menu->Add(off);
  auto* popup = new TSpTBXPopupMenu(Form.get());
  auto* remove = new TSpTBXItem(Form.get());
  remove->SetCaption(u"Remove this link");
  remove->SetShortCut(VK_DELETE);
  remove->OnClick = [&](TObject*) { ++removes; };
  popup->Items()->Add(remove);
  other->SetPopupMenu(popup);
  ShowForm();
  edit->SetFocus();
  VclTest::Key(edit, VK_F1 + 2, {ssCtrl});
  EXPECT_EQ(finds, 1);
  EXPECT_TRUE(editDowns.empty());
  VclTest::Key(edit, 'G', {ssCtrl});
  EXPECT_EQ(greyed, 0);
  EXPECT_EQ(editDowns, std::vector<Word>{'G'});
  // Del in the edit without the pop-up is the edit's.
  edit->SetText(u"xy");
  // With the caret at 0, Del removes the character after it, turning "xy" into "y".
  edit->SetSelStart(0);
  VclTest::Key(edit, VK_DELETE);
  EXPECT_EQ(removes, 0);
  EXPECT_EQ(edit->Text(), u"y");
  other->SetText(u"xy");
  other->SetSelStart(0);
  // The same key now runs the menu item, and the unchanged "xy" shows that the edit did not handle
  // it as well.
  VclTest::Key(other, VK_DELETE);
  EXPECT_EQ(removes, 1);
  EXPECT_EQ(other->Text(), u"xy");
}

// Both items share group 1, so checking b must uncheck a even though nothing touches a directly.
TEST_F(BehaviourTest, AutoCheckAndRadioGroups) {
  auto* a = new TSpTBXItem(Form.get());
  auto* b = new TSpTBXItem(Form.get());
  for (auto* i : {a, b}) {
    i->SetCaption(u"X");
    i->SetAutoCheck(true);
    i->SetGroupIndex(1);
    Bar->Items()->Add(i);
  }
  ShowForm();
  ClickItem(a);
  EXPECT_TRUE(a->Checked());
  ClickItem(b);
  EXPECT_TRUE(b->Checked());
  EXPECT_FALSE(a->Checked());
}

// A combo item has two click zones: 4 pixels in from the left is the button proper, 3 pixels in
// from the right is the arrow. Each click must raise only its own event.
TEST_F(BehaviourTest, SplitButtonDropsDownOnlyFromItsArrow) {
  auto* split = new TSpTBXSubmenuItem(Form.get());
  split->SetCaption(u"Open");
  split->SetDropdownCombo(true);
  int ownClicks = 0, opened = 0, chosenClicks = 0;
  split->OnClick = [&](TObject*) { ++ownClicks; };
  auto* recent = new TSpTBXItem(Form.get());
  recent->SetCaption(u"Recent");
  recent->OnClick = [&](TObject*) { ++chosenClicks; };
  split->OnPopup = [&](TObject*) {
    ++opened;
    // The handler fills the menu as it opens.
    if (split->Count() == 0) split->Add(recent);
  };
  Bar->Items()->Add(split);
  ShowForm();
  const TRect r = Bar->ItemRect(split);
  VclTest::Click(Bar, r.Left + 4, Centre(r).Y);
  EXPECT_EQ(ownClicks, 1);
  EXPECT_EQ(opened, 0);
  // Set only inside the queued answer, so a non-null value proves that the arrow opened a pop-up.
  TTBPopupWindow* shown = nullptr;
  AnswerPopupWith([&](TTBPopupWindow* p) {
    shown = p;
    EXPECT_EQ(p->ParentItem(), split);
    // It opens under the button.
    EXPECT_EQ(p->Top(), Bar->ClientToScreen({0, r.Bottom}).Y);
    return recent;
  });
  VclTest::Click(Bar, r.Right - 3, Centre(r).Y);
  EXPECT_NE(shown, nullptr);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(chosenClicks, 1);
  // Choosing an entry from the drop-down runs that entry's handler and leaves the button's own
  // count at 1.
  EXPECT_EQ(ownClicks, 1);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

// Popup returns only after the menu has closed, so the log can be compared straight after each
// call. The log accumulates through the test, so later checks include the earlier choices.
TEST_F(BehaviourTest, PopupMenusChooseCancelAndNest) {
  auto* menu = new TSpTBXPopupMenu(Form.get());
  std::vector<std::string> log;
  // The handler runs long after this call has returned, so it keeps its own copy of tag; log is
  // captured by reference because it lives for the whole test.
  auto add = [&](TTBCustomItem* parent, const char16_t* caption, const std::string& tag) {
    auto* i = new TSpTBXItem(Form.get());
    i->SetCaption(caption);
    i->OnClick = [&log, tag](TObject*) { log.push_back(tag); };
    parent->Add(i);
    return i;
  };
  TTBCustomItem* first = add(menu->Items(), u"First", "first");
  TTBCustomItem* off = add(menu->Items(), u"Off", "off");
  off->SetEnabled(false);
  auto* sub = new TSpTBXSubmenuItem(Form.get());
  sub->SetCaption(u"More");
  menu->Items()->Add(sub);
  TTBCustomItem* deep = add(sub, u"Deep", "deep");
  int popups = 0;
  menu->OnPopup = [&](TObject*) { ++popups; };

  AnswerPopupWith([&](TTBPopupWindow*) { return first; });
  menu->Popup(200, 200);
  EXPECT_EQ(log, std::vector<std::string>{"first"});
  EXPECT_EQ(popups, 1);

  // A disabled item does not close the menu; Escape closes it unchosen.
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* p = static_cast<TTBPopupWindow*>(F);
    const TPoint c = Centre(p->ItemRect(off));
    VclTest::Click(p, c.X, c.Y);
    // The click on the disabled item must leave the window up, and only then does Escape close it.
    // Both happen within one answer, so the log still has its single entry afterwards.
    EXPECT_TRUE(p->Visible());
    VclTest::Key(p, VK_ESCAPE);
  });
  menu->Popup(200, 200);
  EXPECT_EQ(log.size(), 1u);

  // The submenu opens in a window of its own beside its item.
  AnswerPopupWith([&](TTBPopupWindow*) { return sub; });
  // This second answer serves the submenu's window, which opens while the first is still up; that
  // is why two pop-ups are counted as open. Choosing the deep item must then close both.
  AnswerPopupWith([&](TTBPopupWindow* p) {
    EXPECT_EQ(p->ParentItem(), sub);
    EXPECT_EQ(TTBPopupWindow::OpenPopups().size(), 2u);
    return deep;
  });
  menu->Popup(200, 200);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "deep"}));
  EXPECT_TRUE(TTBPopupWindow::OpenPopups().empty());

  // The keyboard: Down moves to the first item, Enter chooses it.
  VclTest::AnswerModal([&](TCustomForm* F) {
    VclTest::Key(static_cast<TWinControl*>(F), VK_DOWN);
    VclTest::Key(static_cast<TWinControl*>(F), VK_RETURN);
  });
  menu->Popup(200, 200);
  // The last entry was "deep" before this run, so finding "first" at the end proves that the
  // keyboard made a new choice.
  EXPECT_EQ(log.back(), "first");
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

// The title is pressed and released as two separate events. The answer is queued before the press
// because the menu runs modally while those events are being delivered.
TEST_F(BehaviourTest, MenuBarTitlesDropTheirMenusDown) {
  Bar->SetMenuBar(true);
  auto* file = new TSpTBXSubmenuItem(Form.get());
  file->SetCaption(u"&File");
  auto* exit = new TSpTBXItem(Form.get());
  exit->SetCaption(u"E&xit");
  int exits = 0;
  exit->OnClick = [&](TObject*) { ++exits; };
  file->Add(exit);
  Bar->Items()->Add(file);
  ShowForm();
  AnswerPopupWith([&](TTBPopupWindow*) { return exit; });
  const TPoint c = Centre(Bar->ItemRect(file));
  VclTest::MouseDown(Bar, c.X, c.Y);
  VclTest::MouseUp(Bar, c.X, c.Y);
  EXPECT_EQ(exits, 1);
}

// The list item has no line of its own in the menu: it is replaced by one line per recent entry,
// and the number of lines is worked out each time the menu opens.
TEST_F(BehaviourTest, RecentListsShowTheirEntriesInMenus) {
  auto* mru = new TTBMRUList(Form.get());
  mru->SetMaxItems(3);
  mru->SetHidePathExtension(true);
  WideString opened;
  mru->OnClick = [&](TObject*, const WideString& F) { opened = F; };
  mru->Add(u"/data/One.vxm");
  mru->Add(u"/data/Two & Co.vxm");
  auto* menu = new TSpTBXPopupMenu(Form.get());
  auto* list = new TSpTBXMRUListItem(Form.get());
  list->SetMRUList(mru);
  menu->Items()->Add(list);
  auto* clear = new TSpTBXItem(Form.get());
  clear->SetCaption(u"Clear History");
  clear->OnClick = [&](TObject*) { mru->Clear(); };
  menu->Items()->Add(clear);
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* p = static_cast<TTBPopupWindow*>(F);
    // Two entries plus "Clear History" make three.
    ASSERT_EQ(p->View().Viewers().size(), 3u);
    TTBCustomItem* second = p->View().Viewers()[1].Item;
    // The entry added last comes first. Path and extension are dropped, and the ampersand is
    // doubled so that it is drawn as a character instead of marking an access key.
    EXPECT_EQ(p->View().Viewers()[0].Item->Caption(), u"Two && Co");
    EXPECT_EQ(second->Caption(), u"One");
    const TPoint c = Centre(p->ItemRect(second));
    VclTest::Click(p, c.X, c.Y);
  });
  menu->Popup(100, 100);
  // The handler receives the full stored path, not the shortened caption.
  EXPECT_EQ(opened, u"/data/One.vxm");
  AnswerPopupWith([&](TTBPopupWindow*) { return clear; });
  menu->Popup(100, 100);
  EXPECT_EQ(mru->Count(), 0);
  // With no entries the list item shows nothing.
  VclTest::AnswerModal([&](TCustomForm* F) {
    // Only "Clear History" is left. The explicit cancel is needed because nothing is clicked to
    // end the menu.
    EXPECT_EQ(static_cast<TTBPopupWindow*>(F)->View().Viewers().size(), 1u);
    F->SetModalResult(mrCancel);
  });
  menu->Popup(100, 100);
}

TEST_F(BehaviourTest, EditItemsAcceptOrCancelTypedText) {
  auto* edit = new TSpTBXEditItem(Form.get());
  edit->SetEditWidth(100);
  edit->SetText(u"old");
  int changes = 0;
  edit->OnChange = [&](TObject*) { ++changes; };
  Bar->Items()->Add(edit);
  ShowForm();
  // Find yields the item's entry in the laid-out view, so the form must be shown first. The point
  // is kept for all three clicks because the item does not move between them.
  const TPoint c = Centre(Bar->View().EditTextRect(*Bar->View().Find(edit)));
  VclTest::Click(Bar, c.X, c.Y);
  ASSERT_NE(Bar->Editor(), nullptr);
  ASSERT_TRUE(Bar->Editor()->Editing());
  // The same edit box serves the later rounds too, which is why the pointer is fetched only once.
  TEdit* box = Bar->Editor()->Edit();
  EXPECT_EQ(box->Text(), u"old");
  // Emptied first so that the typed characters do not mix with "old".
  box->SetText(u"");
  VclTest::TypeText(box, u"new");
  VclTest::Key(box, VK_RETURN);
  EXPECT_FALSE(Bar->Editor()->Editing());
  EXPECT_EQ(edit->Text(), u"new");
  // Accepting text counts as one change however many characters were typed.
  EXPECT_EQ(changes, 1);
  // Escape keeps the old text; a handler may refuse a text.
  VclTest::Click(Bar, c.X, c.Y);
  box->SetText(u"dropped");
  VclTest::Key(box, VK_ESCAPE);
  EXPECT_EQ(edit->Text(), u"new");
  // Accept is the handler's verdict: false for "no" drops the text, so the item keeps "new" and
  // the change count stays at 1.
  edit->OnAcceptText = [](TObject*, WideString& Text, bool& Accept) { Accept = Text != u"no"; };
  VclTest::Click(Bar, c.X, c.Y);
  box->SetText(u"no");
  VclTest::Key(box, VK_RETURN);
  EXPECT_EQ(edit->Text(), u"new");
  EXPECT_EQ(changes, 1);
}

// Covers stepping with the arrows, clamping to the range, and typed text that is no number, is out
// of range, or has too many decimals.
TEST_F(BehaviourTest, SpinEditItemsStepClampAndParse) {
  auto* spin = new TTBXSpinEditItem(Form.get());
  spin->SetMinValue(1);
  spin->SetMaxValue(3);
  std::vector<double> values;
  spin->OnValueChange = [&](TObject*, double V) { values.push_back(V); };
  Bar->Items()->Add(spin);
  // No value was set, yet it reads 1: the minimum already holds before the item is shown.
  EXPECT_EQ(spin->Value(), 1);
  EXPECT_EQ(spin->Text(), u"1");
  ShowForm();
  const TRect box = Bar->View().EditRect(*Bar->View().Find(spin));
  // The up arrow is in the upper part of the box's right edge and the down arrow in the lower.
  // Three clicks up from 1 give 2, then 3, and the third is stopped by the maximum without an
  // event; one click down gives 2, so the events are 2, 3, 2.
  VclTest::Click(Bar, box.Right - 4, box.Top + 3);
  VclTest::Click(Bar, box.Right - 4, box.Top + 3);
  VclTest::Click(Bar, box.Right - 4, box.Top + 3);
  EXPECT_EQ(spin->Value(), 3);
  EXPECT_EQ(spin->Text(), u"3");
  VclTest::Click(Bar, box.Right - 4, box.Bottom - 3);
  EXPECT_EQ(spin->Value(), 2);
  EXPECT_EQ(values, (std::vector<double>{2, 3, 2}));
  // Text that does not parse changes nothing, and the displayed text goes back to the current
  // value.
  spin->AcceptText(u"abc");
  EXPECT_EQ(spin->Value(), 2);
  EXPECT_EQ(spin->Text(), u"2");
  // The blanks around the number are ignored, and 9 is clamped to the maximum of 3.
  spin->AcceptText(u" 9 ");
  EXPECT_EQ(spin->Value(), 3);
  spin->SetValueType(evtFloat);
  spin->SetDecimal(1);
  spin->SetMaxValue(10);
  // 2.25 is exact in binary, so one decimal place is a true tie: rounding away from zero gives
  // 2.3, where rounding to even would give 2.2.
  spin->AcceptText(u"2.25");
  EXPECT_EQ(spin->Text(), u"2.3");
}

// Deletes an item at the worst moment, between press and release, while the mouse is over it. The
// view must drop its references so that the release and the repaint do not reach the freed item.
TEST_F(BehaviourTest, ItemsFreedWhileShownAreForgotten) {
  auto* a = new TSpTBXItem(Form.get());
  a->SetCaption(u"A");
  auto* b = new TSpTBXItem(Form.get());
  b->SetCaption(u"B");
  Bar->Items()->Add(a);
  Bar->Items()->Add(b);
  ShowForm();
  const TPoint pa = Centre(Bar->ItemRect(a));
  VclTest::MouseMove(Bar, pa.X, pa.Y);
  VclTest::MouseDown(Bar, pa.X, pa.Y);
  delete a;
  VclTest::MouseUp(Bar, pa.X, pa.Y);
  PaintNow(Bar);
  EXPECT_EQ(Bar->View().Viewers().size(), 1u);
  EXPECT_EQ(Bar->View().HotItem, nullptr);
  Bar->Items()->Clear();
  EXPECT_TRUE(Bar->View().Viewers().empty());
  // Asking an empty item list for an index raises an exception and does not return null.
  EXPECT_THROW(Bar->Items()->Items(0), EListError);
}

// Runs the form modally three times. Enter and Escape are sent to the form, not to a button, so it
// is the form that must find the default and cancel buttons; Escape must not count as a click on
// ok.
TEST_F(BehaviourTest, ButtonsSetTheModalResultAndAnswerEnterAndEscape) {
  auto* ok = new TSpTBXButton(Form.get());
  ok->SetParent(Form.get());
  ok->SetModalResult(mrOk);
  ok->SetDefault(true);
  auto* cancel = new TSpTBXButton(Form.get());
  cancel->SetParent(Form.get());
  cancel->SetLeft(100);
  cancel->SetModalResult(mrCancel);
  cancel->SetCancel(true);
  int clicks = 0;
  ok->OnClick = [&](TObject*) { ++clicks; };
  VclTest::AnswerModal([&](TCustomForm*) { VclTest::Click(ok, 10, 10); });
  EXPECT_EQ(Form->ShowModal(), mrOk);
  EXPECT_EQ(clicks, 1);
  VclTest::AnswerModal([&](TCustomForm* F) { VclTest::Key(F, VK_RETURN); });
  EXPECT_EQ(Form->ShowModal(), mrOk);
  EXPECT_EQ(clicks, 2);
  VclTest::AnswerModal([&](TCustomForm* F) { VclTest::Key(F, VK_ESCAPE); });
  EXPECT_EQ(Form->ShowModal(), mrCancel);
  EXPECT_EQ(clicks, 2);
}

TEST_F(BehaviourTest, CheckBoxesRadioButtonsAndProgress) {
  auto* check = new TSpTBXCheckBox(Form.get());
  check->SetParent(Form.get());
  check->SetCaption(u"Once");
  int clicks = 0;
  check->OnClick = [&](TObject*) { ++clicks; };
  auto* r1 = new TSpTBXRadioButton(Form.get());
  auto* r2 = new TSpTBXRadioButton(Form.get());
  auto* r3 = new TSpTBXRadioButton(Form.get());
  // r3 is put in another group under the same parent, so the choice between r1 and r2 must leave
  // it checked.
  r3->SetGroupIndex(1);
  Integer top = 30;
  for (auto* r : {r1, r2, r3}) {
    r->SetParent(Form.get());
    r->SetTop(top);
    top += 20;
  }
  ShowForm();
  VclTest::Click(check, 5, 8);
  EXPECT_TRUE(check->Checked());
  EXPECT_EQ(clicks, 1);
  // With the grey state allowed, clicks go from checked to grey to unchecked.
  check->SetAllowGrayed(true);
  VclTest::Click(check, 5, 8);
  EXPECT_EQ(check->State(), cbGrayed);
  VclTest::Click(check, 5, 8);
  EXPECT_EQ(check->State(), cbUnchecked);
  check->SetChecked(true);
  // Three mouse clicks plus the SetChecked call above, which fires the click event as well.
  EXPECT_EQ(clicks, 4);
  r3->SetChecked(true);
  VclTest::Click(r1, 5, 8);
  EXPECT_TRUE(r1->Checked());
  VclTest::Click(r2, 5, 8);
  EXPECT_TRUE(r2->Checked());
  EXPECT_FALSE(r1->Checked());
  EXPECT_TRUE(r3->Checked());

  auto* bar = new TSpTBXProgressBar(Form.get());
  bar->SetParent(Form.get());
  bar->SetBounds(0, 200, 104, 17);
  bar->SetPosition(50);
  // A 2-pixel border on each side leaves 100 of the 104 pixels for the bar, so position 50 fills
  // from 2 to 52; the height of 17 leaves 2 to 15.
  EXPECT_EQ(bar->ProgressRect(), TRect(2, 2, 52, 15));
  bar->SetPosition(500);
  EXPECT_EQ(bar->Position(), 100);
  bar->SetPosition(-5);
  EXPECT_EQ(bar->ProgressRect().Width(), 0);
  // With an empty range there is no proportion to compute, and the filled part must simply be
  // empty.
  bar->SetMax(0);
  EXPECT_EQ(bar->ProgressRect().Width(), 0);
}

// Goes from the choice of look without hooks, through a hook that overrides it, to hooks that
// replace single painting steps and system colours.
TEST_F(BehaviourTest, HooksChooseSkinsColoursAndSteps) {
  // Without a hook: the default theme gives the plain look, other themes
  // paint what asks for them; the system's look is the plain one.
  struct Row {
    const char* Theme;
    TSpTBXSkinType Requested, Painted;
  };
  UseRecordingTheme();
  for (const Row& r : {Row{"Default", sknSkin, sknNone}, Row{"Default", sknWindows, sknNone},
                       Row{"Default", sknNone, sknNone}, Row{"Recording", sknSkin, sknSkin},
                       Row{"Recording", sknWindows, sknNone}, Row{"Recording", sknNone, sknNone}}) {
    TBXSetTheme(r.Theme);
    EXPECT_EQ(SpTBXSkinChoice(r.Requested), r.Painted) << r.Theme << " " << r.Requested;
  }
  // A hook decides, but cannot bring back the system's look.
  SpTBXHooks().SkinChoice = [](TSpTBXSkinType) { return sknWindows; };
  // The hook's answer is itself filtered: sknWindows comes out as sknNone.
  EXPECT_EQ(SpTBXSkinChoice(sknSkin), sknNone);
  SpTBXHooks().SkinChoice = [](TSpTBXSkinType) { return sknSkin; };
  TBXSetTheme("Default");
  // The hook outranks both the default theme and a request for no skin.
  EXPECT_EQ(SpTBXSkinChoice(sknNone), sknSkin);
  SpTBXHooks() = {};
  auto* status = new TSpTBXStatusBar(Form.get());
  status->SetParent(Form.get());
  auto* button = new TSpTBXButton(Form.get());
  button->SetParent(Form.get());
  button->SetSkinType(sknWindows);
  ShowForm();
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(status, shot));
  EXPECT_EQ(shot.Canvas()->Pixel(100, 10), ColorToRGB(clBtnFace));
  std::vector<TSpTBXPaintStep> steps;
  SpTBXHooks().SystemColor = [](TColor C) { return C == clBtnFace ? RGB(50, 60, 70) : C; };
  SpTBXHooks().SkinChoice = [](TSpTBXSkinType) { return sknNone; };
  // Returning true means the step has been painted; false leaves it to the normal drawing. Every
  // step is recorded, but only the button frame is taken over.
  SpTBXHooks().PaintStep = [&](TSpTBXPaintStep Step, TCanvas* C, const TRect& R, const TSpTBXPaintInfo&) {
    steps.push_back(Step);
    if (Step != psButtonFrame) return false;
    FillRectColor(C, R, RGB(1, 2, 3));
    return true;
  };
  button->Invalidate();
  ASSERT_TRUE(VclTest::Grab(button, shot));
  EXPECT_EQ(shot.Canvas()->Pixel(3, 3), RGB(1, 2, 3));
  status->Invalidate();
  ASSERT_TRUE(VclTest::Grab(status, shot));
  // The theme's status bar body stays the theme's (the step was declined);
  // the colour hook reaches the pack's own drawing.
  EXPECT_EQ(shot.Canvas()->Pixel(100, 10), ColorToRGB(clBtnFace));
  auto* label = new TSpTBXLabel(Form.get());
  label->SetParent(Form.get());
  label->SetTop(60);
  label->SetCaption(u"Due");
  ASSERT_TRUE(VclTest::Grab(label, shot));
  // The top right corner is clear of the caption, so it shows the label's background in the
  // replaced clBtnFace.
  EXPECT_EQ(shot.Canvas()->Pixel(label->Width() - 1, 0), RGB(50, 60, 70));
  SpTBXHooks() = {};
  EXPECT_NE(std::find(steps.begin(), steps.end(), psButtonFrame), steps.end());
  EXPECT_NE(std::find(steps.begin(), steps.end(), psStatusBarBackground), steps.end());
  // Resetting the hooks does not repaint anything by itself, so the label is invalidated before
  // its normal colour is checked.
  label->Invalidate();
  ASSERT_TRUE(VclTest::Grab(label, shot));
  EXPECT_EQ(shot.Canvas()->Pixel(label->Width() - 1, 0), ColorToRGB(clBtnFace));
}

// Time moves only through AdvanceClock, so each pause is tested on both sides of its limit: one
// millisecond short, then exactly there.
TEST_F(BehaviourTest, ItemHintsShowAfterThePauseAndHideAfterTheHidePause) {
  Form->SetShowHint(true);
  auto* item = new TSpTBXItem(Form.get());
  item->SetCaption(u"Save");
  item->SetHint(u"Save the note");
  Bar->Items()->Add(item);
  auto* plain = new TSpTBXItem(Form.get());
  plain->SetCaption(u"Open");
  Bar->Items()->Add(plain);
  ShowForm();
  const TRect r = Bar->ItemRect(item);
  auto hover = [&](TTBCustomItem* I) {
    const TPoint p = Centre(Bar->ItemRect(I));
    VclTest::MouseMove(Bar, p.X, p.Y);
  };
  // The hint window may not exist before the first hint, so null counts as not shown.
  auto shown = [&] { return Bar->ItemHintWindow() != nullptr && Bar->ItemHintWindow()->Visible(); };
  hover(item);
  VclTest::AdvanceClock(static_cast<Cardinal>(Application->HintPause() - 1));
  EXPECT_FALSE(shown());
  VclTest::AdvanceClock(1);
  ASSERT_TRUE(shown());
  TSpTBXItemHintWindow* hint = Bar->ItemHintWindow();
  EXPECT_EQ(hint->HintText(), u"Save the note");
  // Below the item, the item's hint only: the layer's own hint stays away.
  EXPECT_EQ(hint->Left(), Bar->ClientToScreen(r.TopLeft()).X);
  EXPECT_EQ(hint->Top(), Bar->ClientToScreen({r.Left, r.Bottom}).Y + 2);
  EXPECT_TRUE(VclTest::ShownHint().empty());
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(hint, shot));
  // Two opposite corners stand for the border, and a pixel just inside it for the background.
  EXPECT_EQ(shot.Canvas()->Pixel(0, 0), clBlack);
  EXPECT_EQ(shot.Canvas()->Pixel(hint->Width() - 1, hint->Height() - 1), clBlack);
  EXPECT_EQ(shot.Canvas()->Pixel(2, hint->Height() - 2), ColorToRGB(clInfoBk));
  // Where the letters fall depends on the font, so any one pixel in the text colour within the
  // inner area is enough.
  bool text = false;
  for (Integer x = 4; x < hint->Width() - 4; ++x)
    for (Integer y = 2; y < hint->Height() - 2; ++y) text = text || shot.Canvas()->Pixel(x, y) == ColorToRGB(clInfoText);
  EXPECT_TRUE(text);
  // The application's hide pause, unless the hook gives another.
  VclTest::AdvanceClock(static_cast<Cardinal>(Application->HintHidePause() - 1));
  EXPECT_TRUE(shown());
  VclTest::AdvanceClock(1);
  EXPECT_FALSE(shown());
  SpTBXHooks().ItemHintHidePause = [](Integer Pause) { return Pause * 4; };
  // The mouse is still over the item whose hint has expired; it has to leave and come back for the
  // pause to start again.
  hover(plain);
  hover(item);
  VclTest::AdvanceClock(static_cast<Cardinal>(Application->HintPause()));
  ASSERT_TRUE(shown());
  VclTest::AdvanceClock(static_cast<Cardinal>(Application->HintHidePause() * 4 - 1));
  EXPECT_TRUE(shown());
  // Moving to an item without a hint, or pressing, hides it at once.
  hover(plain);
  EXPECT_FALSE(shown());
  VclTest::AdvanceClock(static_cast<Cardinal>(Application->HintPause() * 2));
  EXPECT_FALSE(shown());
  hover(item);
  VclTest::AdvanceClock(static_cast<Cardinal>(Application->HintPause()));
  ASSERT_TRUE(shown());
  VclTest::MouseDown(Bar, Centre(r).X, Centre(r).Y);
  EXPECT_FALSE(shown());
  VclTest::MouseUp(Bar, Centre(r).X, Centre(r).Y);
  SpTBXHooks() = {};
  // Without hints switched on nothing shows.
  Form->SetShowHint(false);
  hover(plain);
  hover(item);
  VclTest::AdvanceClock(static_cast<Cardinal>(Application->HintPause() * 2));
  EXPECT_FALSE(shown());
}

// Most of the test paints straight onto a bitmap, with no window involved, and compares single
// pixels with and without a hook. The last part grabs a real button.
TEST_F(BehaviourTest, HooksChooseGlyphColoursViewColoursAndButtonImages) {
  TTBXTheme* theme = CurrentTheme();
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(100, 20);
  TCanvas* c = bmp.Canvas();
  auto clear = [&] { FillRectColor(c, {0, 0, 100, 20}, clWhite); };
  TTBXItemInfo info;
  info.ViewType = VT_POPUPMENU;
  info.ItemOptions = IO_SUBMENUITEM;
  // The pack's submenu arrow: a triangle 2/3 of the check width from the
  // right, in the menu text colour.
  const Integer x = 100 - 2 * TBXMenuCheckWidth / 3, y = 10;
  clear();
  theme->PaintMenuItem(c, {0, 0, 100, 20}, info);
  EXPECT_EQ(c->Pixel(x, y), ColorToRGB(clMenuText));
  // This pixel is blank in the plain drawing, so colour here later on can only come from the
  // embossed copy.
  EXPECT_EQ(c->Pixel(x + 4, y + 1), clWhite);
  std::vector<bool> enabled;
  // Declining for enabled items keeps the theme's own colour, while disabled ones get red with a
  // blue copy. The recorded flags also show that the hook ran once per painted item.
  SpTBXHooks().ItemGlyphColors = [&](const TTBXItemInfo& I, TSpTBXGlyphColors& G) {
    enabled.push_back(I.Enabled);
    if (I.Enabled) return false;
    G.Color = clRed;
    G.Emboss = clBlue;
    return true;
  };
  clear();
  theme->PaintMenuItem(c, {0, 0, 100, 20}, info);
  EXPECT_EQ(c->Pixel(x, y), ColorToRGB(clMenuText));
  info.Enabled = false;
  clear();
  theme->PaintMenuItem(c, {0, 0, 100, 20}, info);
  EXPECT_EQ(c->Pixel(x, y), clRed);
  EXPECT_EQ(c->Pixel(x + 4, y + 1), clBlue);  // the embossed copy's tip
  EXPECT_EQ(enabled, (std::vector<bool>{true, false}));
  SpTBXHooks().ItemGlyphColors = [](const TTBXItemInfo&, TSpTBXGlyphColors& G) {
    G.Shift = true;
    return true;
  };
  // A drop-down arrow moves one pixel right and down.
  info = {};
  // The item info was reset first, so the disabled state of the previous part does not carry over.
  info.ViewType = VT_NORMALTOOLBAR;
  info.ItemOptions = IO_TOOLBARSTYLE;
  clear();
  theme->PaintDropDownArrow(c, {0, 0, 20, 20}, info);
  // Shifted by one, the arrow pixel that would be at (8, 9) lies at (9, 10), so the old place must
  // stay white.
  EXPECT_EQ(c->Pixel(8, 9), clWhite);
  EXPECT_EQ(c->Pixel(9, 10), ColorToRGB(clBtnText));
  // The selection bar and the text colour of an item.
  info = {};
  info.ViewType = VT_POPUPMENU;
  info.HoverKind = hkMouseHover;
  clear();
  theme->PaintMenuItemFrame(c, {0, 0, 100, 20}, info);
  EXPECT_EQ(c->Pixel(50, 10), ColorToRGB(clHighlight));
  EXPECT_EQ(theme->GetItemTextColor(info), clHighlightText);
  SpTBXHooks().ViewColors = [](const TTBXItemInfo& I, TColor& Back, TColor& Text) {
    Back = clLime;
    Text = I.HoverKind != hkNone ? clFuchsia : clTeal;
    return true;
  };
  clear();
  theme->PaintMenuItemFrame(c, {0, 0, 100, 20}, info);
  EXPECT_EQ(c->Pixel(50, 10), clLime);
  EXPECT_EQ(theme->GetItemTextColor(info), clFuchsia);
  info.HoverKind = hkNone;
  // The hook supplies the text colour for items that are not hot as well, although its background
  // colour is used only for the hot bar.
  EXPECT_EQ(theme->GetItemTextColor(info), clTeal);
  clear();
  theme->PaintMenuItemFrame(c, {0, 0, 100, 20}, info);
  EXPECT_EQ(c->Pixel(50, 10), clWhite);  // not hot: no bar
  SpTBXHooks() = {};

  // A skinned button's image goes through the glyph step.
  auto* images = new TImageList(Form.get());
  TBitmap glyph;
  glyph.SetPixelFormat(pf24bit);
  glyph.SetSize(16, 16);
  FillRectColor(glyph.Canvas(), {0, 0, 16, 16}, clMaroon);
  images->Add(&glyph, nullptr);
  auto* button = new TSpTBXButton(Form.get());
  button->SetParent(Form.get());
  button->SetImages(images);
  button->SetImageIndex(0);
  ShowForm();
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(button, shot));
  // The image is centred in a 75 by 25 button with whole-number division: 59 / 2 is 29 and 9 / 2
  // is 4. Adding 8 to each samples the middle of the glyph.
  const Integer gx = (75 - 16) / 2, gy = (25 - 16) / 2;
  EXPECT_EQ(shot.Canvas()->Pixel(gx + 8, gy + 8), clMaroon);
  TSpTBXPaintInfo seen;
  TRect seenRect;
  // The step's arguments are copied out because the checks run after painting has finished. Steps
  // other than the glyph are declined, so the rest of the button is drawn as usual.
  SpTBXHooks().PaintStep = [&](TSpTBXPaintStep Step, TCanvas* C, const TRect& R, const TSpTBXPaintInfo& I) {
    if (Step != psGlyph) return false;
    seen = I;
    seenRect = R;
    FillRectColor(C, R, clNavy);
    return true;
  };
  button->Invalidate();
  ASSERT_TRUE(VclTest::Grab(button, shot));
  SpTBXHooks() = {};
  EXPECT_EQ(seen.Images, images);
  EXPECT_EQ(seen.ImageIndex, 0);
  EXPECT_EQ(seenRect, Bounds(gx, gy, 16, 16));
  EXPECT_EQ(shot.Canvas()->Pixel(gx + 8, gy + 8), clNavy);
}

}  // namespace
