/*
 * Builds and drives the tree grids in which finance lines are edited. MakeLineGrid sets up the
 * tree; AddGridLine and HideFocusedLine change its lines, a removed line being hidden rather than
 * deleted, so that its record remains for a save. LineGridMouseUp turns a click into either a
 * handler, queued through TLineGridCalls, or cell editing. The queued handler runs later on the
 * main thread, so it shares a pending flag with the mouse-up and checks that its window still
 * exists.
 */
#include "sections/finance/FinanceLineGrid.h"

#include <utility>

#include "controls/plixRegistry.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/WinApi.h"

TVirtualStringTree* MakeLineGrid(TComponent* Owner, TWinControl* Parent, Tdm& Dm, const char* Name,
                                 std::initializer_list<TLineGridColumn> Columns) {
  auto* tree = new TVirtualStringTree(Owner);
  tree->SetName(Name);
  tree->SetParent(Parent);
  tree->SetEditable(true);
  tree->SetImages(Dm.ImageListSmall);
  tree->SetImagesInEveryColumn(true);
  tree->Header()->SetVisible(true);
  for (const TLineGridColumn& c : Columns) {
    TVirtualTreeColumn* column = tree->Header()->Columns()->Add();
    column->SetText(c.Caption);
    column->SetWidth(c.Width);
    // An empty option set drops the column's other options along with its visibility.
    if (!c.Visible) column->SetOptions({});
  }
  tree->SetFocusedColumn(1);
  return tree;
}

// Counts through the visible nodes until it meets Node. A node that is not among them, hidden or
// null, gets the number after the last: with three shown lines the result is 4.
Integer ShownLineNumber(TBaseVirtualTree* Tree, const TVirtualNode* Node) {
  Integer n = 0;
  for (TVirtualNode* v = Tree->GetFirstVisible(); v != nullptr; v = Tree->GetNextVisible(v)) {
    ++n;
    if (v == Node) return n;
  }
  return n + 1;
}

TVirtualNode* AddGridLine(TBaseVirtualTree* Tree, std::unique_ptr<TVTNodeRecord> Record, TColumnIndex Column) {
  if (Tree->IsEditing()) Tree->EndEditNode();
  TVirtualNode* node = Tree->AddChild(nullptr);
  Tree->SetNodeRecord(node, std::move(Record));
  Tree->ClearSelection();
  Tree->SetSelected(node, true);
  Tree->SetFocusedNode(node);
  Tree->SetFocusedColumn(Column);
  Tree->ScrollIntoView(node, false);
  return node;
}

bool HideFocusedLine(TBaseVirtualTree* Tree) {
  TVirtualNode* focused = Tree->FocusedNode();
  if (Tree->IsEditing() || focused == nullptr) return false;
  // Fetched before the hide. If it is the focused line itself, there is nothing to move to and the
  // grid ends up without a focused line.
  TVirtualNode* next = FirstTopLevelNode(Tree);
  Tree->SetIsVisible(focused, false);
  Tree->SetSelected(focused, false);
  if (next != nullptr && next != focused && Tree->IsVisible(next)) {
    Tree->SetFocusedNode(next);
    Tree->SetSelected(next, true);
  } else {
    Tree->SetFocusedNode(nullptr);
  }
  Tree->Invalidate();
  return true;
}

WideString GridAmountText(Currency Amount, bool Editing) {
  // The plain form leaves out the currency formatting, so that the edited text is a number
  // ReadGridAmount can parse again.
  return AnsiToWide(Editing ? FloatToStr(Amount.ToDouble()) : FloatToStrF(Amount.ToDouble(), ffCurrency, 18, 2));
}

Currency ReadGridAmount(const WideString& Text) {
  Double value = 0;
  Currency amount;
  // Both steps must succeed: a text that parses as a float but does not fit a Currency also gives
  // 0.
  if (!TryStrToFloat(Trim(WideToAnsi(Text)), value, FormatSettings) || !TryFloatToCurr(value, amount))
    return Currency();
  return amount;
}

void SaveLineEditorLayout(TplixRegistry& Settings, TCustomForm& Editor, TBaseVirtualTree* Tree) {
  // Keeps the last normal size in the settings instead of overwriting it with that of the
  // maximised window.
  if (Editor.WindowState() != wsMaximized) {
    Settings.WriteInteger("MainWindow.Width", Editor.Width());
    Settings.WriteInteger("MainWindow.Height", Editor.Height());
  }
  TVirtualTreeColumns* columns = Tree->Header()->Columns();
  for (Integer i = 0; i < columns->Count(); ++i)
    Settings.WriteInteger("vstTrans.ListViewColWid." + IntToStr(i), columns->Items(i)->Width());
}

void LoadLineEditorLayout(TplixRegistry& Settings, TCustomForm& Editor, TBaseVirtualTree* Tree) {
  if (Editor.WindowState() != wsMaximized) {
    if (Settings.ValueExists("MainWindow.Width")) Editor.SetWidth(Settings.ReadInteger("MainWindow.Width"));
    if (Settings.ValueExists("MainWindow.Height")) Editor.SetHeight(Settings.ReadInteger("MainWindow.Height"));
  }
  TVirtualTreeColumns* columns = Tree->Header()->Columns();
  for (Integer i = 0; i < columns->Count(); ++i) {
    const AnsiString key = "vstTrans.ListViewColWid." + IntToStr(i);
    if (Settings.ValueExists(key)) columns->Items(i)->SetWidth(Settings.ReadInteger(key));
  }
}

void TLineGridCalls::Post(std::function<void()> Handler) {
  FPending = true;
  // The lambda takes the flag's address and not this, because the object may be gone when it runs.
  // The flag itself has to outlive the queue.
  bool* pending = &FPending;
  QueueOnMainThread([pending, alive = std::weak_ptr<bool>(FAlive), handler = std::move(Handler)] {
    *pending = false;
    // FAlive dies with this object, which expires the weak pointer. The flag is cleared before
    // this test, as otherwise a window closed in between would leave clicks blocked for the next
    // one. Clearing it first also lets the handler post another.
    if (!alive.expired()) handler();
  });
}

void LineGridMouseUp(TVirtualStringTree* Tree, TLineGridCalls& Calls, TMouseButton Button, Integer X, Integer Y,
                     const std::function<bool(TColumnIndex Column, bool RightOfText)>& Click) {
  // Done before the checks below, so a right click or a click during a pending handler ends
  // editing too.
  if (Tree->IsEditing()) Tree->EndEditNode();
  if (Calls.Pending() || Button != mbLeft) return;
  const THitInfo hit = Tree->GetHitTestInfoAt(X, Y);
  if (hit.HitNode == nullptr || hit.HitColumn == NoColumn) return;
  Tree->SetFocusedNode(hit.HitNode);
  // The number column takes no focus.
  Tree->SetFocusedColumn(hit.HitColumn == 0 ? 1 : hit.HitColumn);
  // Stored before Click is called, since a handler it posts runs after this function has returned
  // and no longer has X and Y.
  Calls.ClickPoint = Tree->ClientToScreen(TPoint{X, Y});
  // The tree tells where its main column's text ends; the other cells' text
  // is measured here.
  const TRect text = Tree->GetDisplayRect(hit.HitNode, hit.HitColumn, true);
  // The margin is 4 pixels: with the text starting at 100 and 50 wide, a click counts as right of
  // it from X = 154.
  const bool right = X >= text.Left + Tree->Canvas()->TextWidth(Tree->Text(hit.HitNode, hit.HitColumn)) + 4;
  if (!Click(hit.HitColumn, right)) Tree->EditNode(hit.HitNode, hit.HitColumn);
}
