#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "VclFixture.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"

namespace {

// A dialog built in its constructor, as a designed form is.
class TAskForm : public TForm {
  VX_CLASS(TAskForm, TForm)
  explicit TAskForm(TComponent* AOwner) : TForm(AOwner) {
    SetClientWidth(240);
    SetClientHeight(100);
    Edit = new TEdit(this);
    Edit->SetParent(this);
    Edit->SetBounds(10, 10, 150, 21);
    OK = new TButton(this);
    OK->SetParent(this);
    OK->SetBounds(70, 60, 75, 25);
    OK->SetCaption(u"&OK");
    OK->SetDefault(true);
    OK->SetModalResult(mrOk);
    Cancel = new TButton(this);
    Cancel->SetParent(this);
    Cancel->SetBounds(155, 60, 75, 25);
    Cancel->SetCaption(u"Cancel");
    Cancel->SetCancel(true);
    Cancel->SetModalResult(mrCancel);
    OnCreate = [this](TObject*) { CreatedLoading = Edit->ComponentState().Contains(csLoading); ++Created; };
    LoadingInConstructor = Edit->ComponentState().Contains(csLoading);
    Loaded();
  }
  TEdit* Edit;
  TButton* OK;
  TButton* Cancel;
  int Created = 0;
  bool CreatedLoading = true;
  bool LoadingInConstructor = false;
};

using FormsTest = VclTest_;

TEST_F(FormsTest, AFormBuiltInItsConstructorLoadsThenRunsOnCreate) {
  TAskForm f(nullptr);
  // Controls made in the constructor load with the form; OnCreate runs at
  // the end of loading, when they have finished.
  EXPECT_TRUE(f.LoadingInConstructor);
  EXPECT_EQ(f.Created, 1);
  EXPECT_FALSE(f.CreatedLoading);
  EXPECT_FALSE(f.ComponentState().Contains(csLoading));
  // CreateNew makes a form that does not load at all.
  TForm plain(nullptr, 0);
  EXPECT_FALSE(plain.ComponentState().Contains(csLoading));
}

TEST_F(FormsTest, WindowsOfOneKindOwnedByOneOwnerEachGetANameOfTheirOwn) {
  // Two section windows each make the same pane, owned by the application:
  // the second may not fail for its name. Each later one takes the first
  // free Name_n; another kind of component keeps the strict rule.
  TComponent owner(nullptr);
  TAskForm* first = new TAskForm(&owner);
  first->SetName("PaneForm");
  TAskForm* second = new TAskForm(&owner);
  second->SetName("BaseForm");
  second->SetName("PaneForm");
  TAskForm* third = new TAskForm(&owner);
  third->SetName("PaneForm");
  EXPECT_EQ(first->Name(), "PaneForm");
  EXPECT_EQ(second->Name(), "PaneForm_1");
  EXPECT_EQ(third->Name(), "PaneForm_2");
  EXPECT_EQ(owner.FindComponent("PaneForm_1"), second);
  // Once the first goes, its name is free again; a form keeps its own name.
  delete first;
  TAskForm* fourth = new TAskForm(&owner);
  fourth->SetName("PaneForm");
  EXPECT_EQ(fourth->Name(), "PaneForm");
  third->SetName("PaneForm_2");
  EXPECT_EQ(third->Name(), "PaneForm_2");
  EXPECT_THROW(third->SetName("not a name"), EComponentError);
  TTimer* timer = new TTimer(&owner);
  timer->SetName("Ticker");
  TTimer* other = new TTimer(&owner);
  EXPECT_THROW(other->SetName("Ticker"), EComponentError);
}

TEST_F(FormsTest, AFormWhoseActiveControlIsFreedHasNoneAndActivatesAfterwards) {
  // A section window docked in a browser window: its list is the browser
  // window's active control, then the section window goes (its tab closed).
  TAskForm host(nullptr);
  host.Show();
  auto* docked = new TForm(nullptr, 0);
  docked->SetParent(&host);
  auto* list = new TEdit(docked);
  list->SetParent(docked);
  host.SetActiveControl(list);
  ASSERT_EQ(host.ActiveControl(), list);
  delete docked;
  EXPECT_EQ(host.ActiveControl(), nullptr);
  // Activating the window again once read the freed control.
  host.Perform(WM_ACTIVATE, WA_INACTIVE, 0);
  host.Perform(WM_ACTIVATE, WA_ACTIVE, 0);
  VclTest::RunPostedMessages();
  EXPECT_NE(host.ActiveControl(), list);
  host.SetActiveControl(host.Edit);
  EXPECT_EQ(host.ActiveControl(), host.Edit);
}

TEST_F(FormsTest, AFormClosedToBeFreedIgnoresASecondCloseUntilItGoes) {
  // A progress window: its OnClose runs the messages for a moment, then
  // frees it. Asked to close again while its release waits (the MiniBar
  // closing every window still shown), it once ran OnClose again, whose
  // messages freed it in the middle of that second Close.
  auto* progress = new TAskForm(nullptr);
  int closes = 0;
  bool freed = false;
  progress->OnClose = [&](TObject*, TCloseAction& Action) {
    ++closes;
    VclTest::RunPostedMessages();
    Action = caFree;
  };
  progress->OnDestroy = [&](TObject*) { freed = true; };
  progress->Show();
  progress->Close();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(freed);
  progress->Close();
  EXPECT_EQ(closes, 1);
  VclTest::RunPostedMessages();
  EXPECT_TRUE(freed);
}

TEST_F(FormsTest, EscapeOnAModalFormReturnsTheCancelButtonsResult) {
  TAskForm f(nullptr);
  VclTest::AnswerModal([](TCustomForm* F) { VclTest::Key(static_cast<TAskForm*>(F)->Edit, VK_ESCAPE); });
  EXPECT_EQ(f.ShowModal(), mrCancel);
  EXPECT_FALSE(f.Visible());
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* a = static_cast<TAskForm*>(F);
    a->Edit->SetFocus();
    VclTest::TypeText(a->Edit, u"yes");
    VclTest::Key(a->Edit, VK_RETURN);
  });
  EXPECT_EQ(f.ShowModal(), mrOk);
  EXPECT_EQ(f.Edit->Text(), u"yes");
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(FormsTest, AModalFormWithoutAnAnswerClosesWithCancelInTests) {
  TAskForm f(nullptr);
  const Integer before = VclTest::UnansweredModals();
  EXPECT_EQ(f.ShowModal(), mrCancel);
  EXPECT_EQ(VclTest::UnansweredModals(), before + 1);
}

// A button clicked with the mouse opens a modal box; the box's own button,
// clicked from inside the box's loop, closes it. The outer click is still
// being delivered then, so the press of the first button must not keep the
// mouse away from the box.
TEST_F(FormsTest, AModalBoxOpenedByAClickTakesTheClicksOfItsOwnButtons) {
  auto* opener = new TButton(Form.get());
  opener->SetParent(Form.get());
  opener->SetBounds(10, 10, 120, 25);
  opener->SetCaption(u"Open...");
  ShowForm();
  const Integer unanswered = VclTest::UnansweredModals();
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    TAskForm box(nullptr);
    TModalResult result = mrNone;
    bool forced = false;
    std::vector<std::string> order;
    opener->OnClick = [&](TObject*) {
      order.push_back("open");
      result = box.ShowModal();
      order.push_back("closed");
    };
    VclTest::AnswerModal([&](TCustomForm* F) {
      ASSERT_EQ(F, &box);
      order.push_back("shown");
      VclTest::Click(ok ? box.OK : box.Cancel, 10, 10);
      // A click that did not reach the box would leave it open for ever: a
      // few rounds of the posted messages, then the box is closed by force
      // so that the test fails instead of hanging.
      for (int i = 0; i < 5 && box.ModalResult() == mrNone; ++i) VclTest::RunPostedMessages();
      if (box.ModalResult() == mrNone) {
        forced = true;
        box.SetModalResult(mrAbort);
      }
    });
    VclTest::Click(opener, 10, 10);
    EXPECT_FALSE(forced) << "the box's button did not get the click";
    EXPECT_EQ(result, ok ? mrOk : mrCancel);
    EXPECT_EQ(order, (std::vector<std::string>{"open", "shown", "closed"}));
    EXPECT_FALSE(box.Visible());
    EXPECT_EQ(opener->MouseCapture(), false) << "the first button does not keep the mouse";
  }
  // The first button takes later clicks again.
  bool clickedAgain = false;
  opener->OnClick = [&](TObject*) { clickedAgain = true; };
  VclTest::Click(opener, 10, 10);
  EXPECT_TRUE(clickedAgain);
  EXPECT_EQ(VclTest::UnansweredModals(), unanswered);
}

TEST_F(FormsTest, CloseAsksOnCloseQueryAndOnCloseDecides) {
  TAskForm f(nullptr);
  f.Show();
  bool allow = false;
  std::vector<std::string> log;
  f.OnCloseQuery = [&](TObject*, bool& CanClose) {
    log.push_back("query");
    CanClose = allow;
  };
  f.OnClose = [&](TObject*, TCloseAction& Action) {
    log.push_back("close");
    Action = caMinimize;
  };
  f.Close();
  EXPECT_TRUE(f.Visible());
  allow = true;
  f.OnClose = [&](TObject*, TCloseAction&) { log.push_back("close"); };
  f.Close();
  EXPECT_FALSE(f.Visible());
  EXPECT_EQ(log, (std::vector<std::string>{"query", "query", "close"}));
}

TEST_F(FormsTest, ReleasedAndFreedOnCloseFormsGoOnceTheMessagesAreHandled) {
  auto* f = new TAskForm(nullptr);
  bool destroyed = false;
  f->OnDestroy = [&](TObject*) { destroyed = true; };
  f->Show();
  f->OnClose = [](TObject*, TCloseAction& Action) { Action = caFree; };
  f->Close();
  EXPECT_FALSE(destroyed);
  VclTest::RunPostedMessages();
  EXPECT_TRUE(destroyed);
}

TEST_F(FormsTest, ShowRunsOnShowAndCentresOnTheScreen) {
  TAskForm f(nullptr);
  f.SetPosition(poScreenCenter);
  int shown = 0;
  f.OnShow = [&](TObject*) { ++shown; };
  f.Show();
  EXPECT_EQ(shown, 1);
  const TRect work = Screen->WorkAreaRect();
  EXPECT_EQ(f.Left(), work.Left + (work.Width() - f.Width()) / 2);
  EXPECT_EQ(f.Top(), work.Top + (work.Height() - f.Height()) / 2);
  EXPECT_TRUE(Screen->DesktopRect().Width() > 0);
}

// A pop-up window as the drop-down lists make them.
class TPopupForm : public TForm {
  VX_CLASS(TPopupForm, TForm)
  using TForm::TForm;

protected:
  void CreateParams(TCreateParams& Params) override {
    TForm::CreateParams(Params);
    Params.Style = (Params.Style & ~(WS_CHILD | WS_GROUP | WS_TABSTOP)) | WS_POPUP;
    Params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  }
};

TEST_F(FormsTest, WindowStylesRegionsAndAlphaReachTheWindow) {
  TPopupForm popup(nullptr, 0);
  popup.SetBorderStyle(bsNone);
  popup.SetBounds(10, 10, 100, 50);
  popup.Show();
  const NativeInt ex = GetWindowLong(popup.Handle(), GWL_EXSTYLE);
  EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(ex & WS_EX_TOPMOST);
  EXPECT_TRUE(ex & WS_EX_NOACTIVATE);
  EXPECT_TRUE(GetWindowLong(popup.Handle(), GWL_STYLE) & WS_POPUP);
  TAskForm top(nullptr);
  top.SetFormStyle(fsStayOnTop);
  top.Show();
  EXPECT_TRUE(GetWindowLong(top.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  top.SetAlphaBlend(true);
  top.SetAlphaBlendValue(225);
  EXPECT_EQ(top.AlphaBlendValue(), 225);
  // A rounded box joined with a pointer triangle, as the balloon hints are.
  HRGN box = CreateRoundRectRgn(0, 0, 100, 42, 2, 2);
  HRGN tip = CreatePolygonRgn({{60, 40}, {80, 50}, {80, 40}}, WINDING);
  HRGN both = CreateRectRgn(0, 0, 0, 0);
  EXPECT_NE(CombineRgn(both, box, tip, RGN_OR), NULLREGION);
  DeleteObject(box);
  DeleteObject(tip);
  EXPECT_TRUE(PtInRegion(both, 50, 20));
  EXPECT_TRUE(PtInRegion(both, 78, 46));
  EXPECT_FALSE(PtInRegion(both, 10, 47));
  EXPECT_EQ(SetWindowRgn(popup.Handle(), both, true), 1);
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_NE(GetWindowRgn(popup.Handle(), copy), RGNERROR);
  EXPECT_TRUE(PtInRegion(copy, 78, 46));
  DeleteObject(copy);
}

TEST_F(FormsTest, TabMovesTheFocusInTabOrder) {
  auto* a = new TEdit(Form.get());
  a->SetParent(Form.get());
  auto* b = new TEdit(Form.get());
  b->SetParent(Form.get());
  auto* c = new TEdit(Form.get());
  c->SetParent(Form.get());
  c->SetTabOrder(0);
  ShowForm();
  EXPECT_EQ(c->TabOrder(), 0);
  EXPECT_EQ(a->TabOrder(), 1);
  c->SetFocus();
  EXPECT_TRUE(c->Focused());
  std::vector<std::string> log;
  c->OnExit = [&](TObject*) { log.push_back("exit c"); };
  a->OnEnter = [&](TObject*) { log.push_back("enter a"); };
  VclTest::Key(c, VK_TAB);
  EXPECT_TRUE(a->Focused());
  EXPECT_EQ(Form->ActiveControl(), a);
  VclTest::Key(a, VK_TAB, {ssShift});
  EXPECT_TRUE(c->Focused());
  EXPECT_EQ(log, (std::vector<std::string>{"exit c", "enter a"}));
}

TEST_F(FormsTest, AnActionsUpdateAtIdleEnablesAndDisablesItsButton) {
  auto* list = new TActionList(Form.get());
  auto* action = new TAction(Form.get());
  action->SetActionList(list);
  action->SetCaption(u"&Save");
  bool canSave = false;
  int updates = 0, runs = 0;
  action->OnUpdate = [&](TObject* Sender) {
    ++updates;
    static_cast<TAction*>(Sender)->SetEnabled(canSave);
  };
  action->OnExecute = [&](TObject*) { ++runs; };
  auto* button = new TButton(Form.get());
  button->SetParent(Form.get());
  button->SetAction(action);
  EXPECT_EQ(button->Caption(), u"&Save");
  ShowForm();
  EXPECT_GT(updates, 0);
  EXPECT_FALSE(button->Enabled());
  canSave = true;
  VclTest::RunPostedMessages();
  EXPECT_TRUE(button->Enabled());
  VclTest::Click(button, 5, 5);
  EXPECT_EQ(runs, 1);
  // Execute updates first, and does nothing once disabled.
  canSave = false;
  EXPECT_FALSE(action->Execute());
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(action->Enabled());
}

TEST_F(FormsTest, APopupMenuShowsOnARightClickAndRunsTheChosenItem) {
  auto* menu = new TPopupMenu(Form.get());
  auto* open = new TMenuItem(menu);
  open->SetCaption(u"&Open");
  open->SetTag(7);
  menu->Items()->Add(open);
  auto* line = new TMenuItem(menu);
  line->SetCaption(u"-");
  menu->Items()->Add(line);
  int popups = 0, clicks = 0;
  menu->OnPopup = [&](TObject*) { ++popups; };
  open->OnClick = [&](TObject* S) { clicks += static_cast<TMenuItem*>(S)->Tag() == 7 ? 1 : 100; };
  auto* panel = new TPanel(Form.get());
  panel->SetParent(Form.get());
  panel->SetPopupMenu(menu);
  ShowForm();
  VclTest::AnswerPopups([](TPopupMenu* M) { return M->Items()->Items(0); });
  VclTest::Click(panel, 10, 10, mbRight);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(VclTest::LastPopup(), menu);
  EXPECT_EQ(menu->PopupComponent(), panel);
  EXPECT_EQ(menu->PopupPoint(), panel->ClientToScreen({10, 10}));
  delete menu;
  EXPECT_EQ(panel->PopupMenu(), nullptr);
}

TEST_F(FormsTest, HintsShowAfterThePauseAndAtOnceWhenAsked) {
  auto* panel = new TPanel(Form.get());
  panel->SetParent(Form.get());
  panel->SetHint(u"Panel hint");
  panel->SetShowHint(true);
  ShowForm();
  VclTest::MouseMove(panel, 5, 5);
  EXPECT_EQ(VclTest::ShownHint(), u"");
  VclTest::AdvanceClock(Application->HintPause());
  EXPECT_EQ(VclTest::ShownHint(), u"Panel hint");
  Application->CancelHint();
  EXPECT_EQ(VclTest::ShownHint(), u"");
  Application->ActivateHint(panel->ClientToScreen({5, 5}));
  EXPECT_EQ(VclTest::ShownHint(), u"Panel hint");
  VclTest::AdvanceClock(Application->HintHidePause());
  EXPECT_EQ(VclTest::ShownHint(), u"");
}

TEST_F(FormsTest, AnExceptionOutOfAHandlerGoesToOnException) {
  auto* b = new TButton(Form.get());
  b->SetParent(Form.get());
  b->OnClick = [](TObject*) { throw EConvertError("bad number"); };
  std::string seen;
  Application->OnException = [&](TObject*, const std::exception& E) { seen = E.what(); };
  ShowForm();
  VclTest::Click(b, 5, 5);
  Application->OnException = nullptr;
  EXPECT_EQ(seen, "bad number");
}

// A form docked into a panel of the main form, as a section is into its tab.
TEST_F(FormsTest, ShortcutsRunTheCommandsAroundTheFocusBeforeTheControlSeesTheKey) {
  std::map<std::string, int> runs;
  auto command = [&](TComponent* Owner, TActionList* List, const char* Name, TShortCut Key) {
    auto* a = new TAction(Owner);
    a->SetName(Name);
    a->SetShortCut(Key);
    a->SetActionList(List);
    a->OnExecute = [&runs, Name](TObject*) { ++runs[Name]; };
    return a;
  };
  auto* outerList = new TActionList(Form.get());
  command(Form.get(), outerList, "outerNew", ShortCut('N', scCtrl));
  command(Form.get(), outerList, "outerOnly", ShortCut('K', scCtrl));
  auto* host = new TPanel(Form.get());
  host->SetParent(Form.get());
  host->SetAlign(alClient);
  // Owned by the main form too: the main form's look-up must not reach into
  // it (its keys count only while the focus is inside it).
  auto* inner = new TForm(Form.get(), 0);
  inner->SetBorderStyle(bsNone);
  inner->SetParent(host);
  inner->SetAlign(alClient);
  auto* innerList = new TActionList(inner);
  command(inner, innerList, "innerNew", ShortCut('N', scCtrl));
  command(inner, innerList, "innerDelete", VK_DELETE);
  TAction* off = command(inner, innerList, "innerOff", ShortCut('E', scCtrl));
  off->SetEnabled(false);
  TAction* refused = command(inner, innerList, "innerRefused", ShortCut('D', scCtrl));
  int refusedUpdates = 0;
  refused->OnUpdate = [&](TObject*) {
    ++refusedUpdates;
    refused->SetEnabled(false);
  };
  // A hidden form owned by the docked one: its commands are not the docked one's.
  auto* dialog = new TForm(inner, 0);
  command(dialog, new TActionList(dialog), "dialogOnly", ShortCut('J', scCtrl));
  auto* box = new TPanel(inner);
  box->SetParent(inner);
  box->SetAlign(alClient);
  auto* menu = new TPopupMenu(inner);
  auto* print = new TMenuItem(menu);
  print->SetShortCut(ShortCut('P', scCtrl));
  print->OnClick = [&](TObject*) { ++runs["popupPrint"]; };
  menu->Items()->Add(print);
  auto* greyed = new TMenuItem(menu);
  greyed->SetShortCut(ShortCut('G', scCtrl));
  greyed->SetEnabled(false);
  greyed->OnClick = [&](TObject*) { ++runs["popupGreyed"]; };
  menu->Items()->Add(greyed);
  box->SetPopupMenu(menu);
  auto* edit = new TEdit(inner);
  edit->SetParent(box);
  edit->SetBounds(10, 10, 150, 21);
  std::vector<Word> editDowns;
  WideString editChars;
  edit->OnKeyDown = [&](TObject*, Word& Key, TShiftState) { editDowns.push_back(Key); };
  edit->OnKeyPress = [&](TObject*, WideChar& Key) { editChars += Key; };
  ShowForm();
  inner->Show();
  VclTest::RunPostedMessages();
  edit->SetFocus();

  struct Case {
    Word Key;
    TShiftState Shift;
    const char* Runs;  // the command that runs, or nullptr: the edit gets the key
  };
  const Case cases[] = {
      {'N', {ssCtrl}, "innerNew"},      // the docked form's command wins over the main form's
      {'K', {ssCtrl}, "outerOnly"},     // one the docked form lacks goes to the main form
      {'P', {ssCtrl}, "popupPrint"},    // the pop-up menu of a parent of the control
      {'G', {ssCtrl}, nullptr},         // a disabled menu item leaves the key
      {'E', {ssCtrl}, nullptr},         // a disabled command leaves the key
      {'D', {ssCtrl}, nullptr},         // so does one its update disables
      {'J', {ssCtrl}, nullptr},         // another form's commands are not asked
      {'N', {ssCtrl, ssShift}, nullptr},  // the modifiers count
      {VK_DELETE, {}, "innerDelete"},   // a window-wide Del is the command's, even in an edit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Key) + (c.Runs != nullptr ? c.Runs : " to the edit"));
    const std::map<std::string, int> before = runs;
    const std::size_t downs = editDowns.size();
    const std::size_t chars = editChars.size();
    VclTest::Key(edit, c.Key, c.Shift);
    std::map<std::string, int> expected = before;
    if (c.Runs != nullptr) ++expected[c.Runs];
    EXPECT_EQ(runs, expected);
    if (c.Runs != nullptr) {
      EXPECT_EQ(editDowns.size(), downs);
      EXPECT_EQ(editChars.size(), chars);
    } else {
      ASSERT_EQ(editDowns.size(), downs + 1);
      EXPECT_EQ(editDowns.back(), c.Key);
    }
  }
  EXPECT_GT(refusedUpdates, 0);
  EXPECT_EQ(runs["outerNew"], 0);

  // Del goes to the edit once the command is off: the text loses a character.
  edit->SetText(u"abc");
  edit->SetSelStart(0);
  VclTest::Key(edit, VK_DELETE);
  EXPECT_EQ(edit->Text(), u"abc");
  runs["innerDelete"] = 0;
  innerList->FindShortCut(VK_DELETE)->SetEnabled(false);
  VclTest::Key(edit, VK_DELETE);
  EXPECT_EQ(runs["innerDelete"], 0);
  EXPECT_EQ(edit->Text(), u"bc");

  // With the focus on the main form's own control only its commands count.
  auto* outerEdit = new TEdit(Form.get());
  outerEdit->SetParent(Form.get());
  outerEdit->SetAlign(alTop);
  outerEdit->SetFocus();
  VclTest::Key(outerEdit, 'N', {ssCtrl});
  EXPECT_EQ(runs["outerNew"], 1);
  EXPECT_EQ(runs["innerNew"], 1);
}

TEST_F(FormsTest, KeysTypedOnAFormWithoutControlsReachItsHandlers) {
  std::vector<Word> downs;
  WideString typed;
  Form->OnKeyDown = [&](TObject*, Word& Key, TShiftState) { downs.push_back(Key); };
  Form->OnKeyPress = [&](TObject*, WideChar& Key) { typed += Key; };
  std::string failure;
  Application->OnException = [&](TObject*, const std::exception& E) { failure = E.what(); };
  ShowForm();
  VclTest::Key(Form.get(), VK_DOWN);
  VclTest::Key(Form.get(), VK_RETURN);
  VclTest::TypeText(Form.get(), u"ab");
  Application->OnException = nullptr;
  EXPECT_EQ(failure, "");
  EXPECT_EQ(downs, (std::vector<Word>{VK_DOWN, VK_RETURN, 'A', 'B'}));
  EXPECT_EQ(typed, u"\rab");
}

}  // namespace
