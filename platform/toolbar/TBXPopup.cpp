/*
 * Shows the children of an item as a modal pop-up window and returns the one the user chose.
 * Execute measures the view, places the window and blocks in ShowModal until a mouse, key or
 * activation handler sets the modal result. Mouse releases and keys meet in ClickItem, which
 * starts an edit, opens a child window or calls Choose; a child's choice travels up as each parent
 * chooses the same item. The window does not click the chosen item: TSpTBXPopupMenu::Popup does so
 * once the window is gone, and TBPopupSubItems leaves it to its caller.
 */
#include "platform/toolbar/TBXPopup.h"

#include <algorithm>

#include "platform/toolbar/TBXCellItems.h"
#include "platform/toolbar/TBXColorPalette.h"
#include "platform/toolbar/TBXEditor.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Messages.h"

namespace {

// The windows now inside Execute, outermost first. Deactivate searches this list to see whether
// the activation only moved to another menu.
std::vector<TTBPopupWindow*>& Open() {
  static std::vector<TTBPopupWindow*> open;
  return open;
}

// Item must not be null. Changes anywhere in the tree are reported through the root's
// OnRootChange, so that is where a menu hooks in.
TTBCustomItem* RootOf(TTBCustomItem* Item) {
  while (Item->Parent() != nullptr) Item = Item->Parent();
  return Item;
}

// Whether a click may act on the item. MoveHot has its own test without Enabled, so the keyboard
// can highlight a disabled item that ClickItem then refuses.
bool Selectable(const TTBCustomItem* Item) {
  const TTBItemKind k = Item->ItemKind();
  return Item->Enabled() && k != ikSeparator && k != ikLabel && k != ikSpacer;
}

}  // namespace

const std::vector<TTBPopupWindow*>& TTBPopupWindow::OpenPopups() { return Open(); }

TTBPopupWindow::TTBPopupWindow(TComponent* AOwner, TTBCustomItem* ParentItem, TCustomImageList* Images,
                               const TFont* AFont, TTBPopupWindow* ParentPopup)
    : TCustomForm(AOwner, 0), FParentItem(ParentItem), FParentPopup(ParentPopup), FView(vkPopup, ParentItem),
      FViewFont(std::make_unique<TFont>()) {
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  SetKeyPreview(true);
  // A submenu's window takes the face colour, as the pack's pop-ups do.
  SetColor(TBXSysColor(clBtnFace));
  if (AFont != nullptr)
    FViewFont->Assign(AFont);
  else if (Screen != nullptr)
    FViewFont->Assign(Screen->MenuFont());
  Font()->Assign(FViewFont.get());
  FView.Font = FViewFont.get();
  // A submenu's own image list wins over the one handed down by the caller.
  FView.Images = ParentItem != nullptr && ParentItem->SubMenuImages() != nullptr ? ParentItem->SubMenuImages() : Images;
  if (ParentItem != nullptr) {
    // Changes of the items shown reach the menu as well as their own view.
    TTBCustomItem* root = RootOf(ParentItem);
    // The earlier handler is kept and called first, so a submenu's window on the same root still
    // passes changes to its parent menu. Because each window puts back what it found, they must be
    // destroyed in reverse order of creation.
    FSavedRootChange = root->OnRootChange;
    root->OnRootChange = [this](TTBCustomItem* Item, TTBItemChange Change) {
      if (FSavedRootChange) FSavedRootChange(Item, Change);
      OnItemChange(Item, Change);
    };
  }
  FEditor = new TTBItemEditor(this, FView, [this] { Invalidate(); });
  // The callback captures this window, so the destructor has to remove it by its token. A new
  // theme may have other borders and margins, hence the full Arrange.
  FThemeToken = AddTBXThemeNotify([this] {
    Arrange();
    Invalidate();
  });
}

TTBPopupWindow::~TTBPopupWindow() {
  Destroying();
  HideItemHint();
  RemoveTBXThemeNotify(FThemeToken);
  // FParentItem is null here if the item was deleted while the menu was open; OnItemChange has
  // then put the handler back already.
  if (FParentItem != nullptr) RootOf(FParentItem)->OnRootChange = FSavedRootChange;
  delete FEditor;
  auto& open = Open();
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

void TTBPopupWindow::CreateParams(TCreateParams& Params) {
  TCustomForm::CreateParams(Params);
  Params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
}

void TTBPopupWindow::OnItemChange(TTBCustomItem* Item, TTBItemChange Change) {
  // The item is on its way out, so each pointer to it or to something inside it is dropped now,
  // and the view is not laid out again.
  if (Change == tbicDeleting) {
    FEditor->Forget(Item);
    FView.Forget(Item);
    if (FParentItem != nullptr)
      for (TTBCustomItem* p = FParentItem; p != nullptr; p = p->Parent())
        if (p == Item) {
          // The menu's own item goes: nothing is left to choose.
          RootOf(FParentItem)->OnRootChange = FSavedRootChange;
          // Cleared so that the destructor does not walk up from a deleted item.
          FParentItem = nullptr;
          SetModalResult(mrCancel);
          return;
        }
    // With FChosen cleared, Execute returns null even if the result was already mrOk.
    if (FChosen != nullptr)
      for (TTBCustomItem* p = FChosen; p != nullptr; p = p->Parent())
        if (p == Item) FChosen = nullptr;
    return;
  }
  if (Visible()) {
    // A plain invalidation changes no sizes, so it only repaints; other changes may move items and
    // need a new layout.
    if (Change != tbicInvalidated) Arrange();
    Invalidate();
  }
}

// Sizes the window around its items and stores the border for Paint. With a border of {2, 2},
// margins of 1 on each side and a layout of 100 by 60, items start at (3, 3) and the client area
// becomes 106 by 66.
TSize TTBPopupWindow::Arrange() {
  TTBXTheme* theme = CurrentTheme();
  theme->GetViewBorder(FView.ViewType(), FBorder);
  TTBXMargins m;
  theme->GetViewMargins(FView.ViewType(), m);
  const TSize s = FView.Layout({FBorder.X + m.LeftWidth, FBorder.Y + m.TopHeight}, 0);
  const Integer w = s.cx + 2 * FBorder.X + m.LeftWidth + m.RightWidth;
  // The minimum of 4 keeps some height when the layout comes out empty.
  const Integer h = std::max<Integer>(s.cy, 4) + 2 * FBorder.Y + m.TopHeight + m.BottomHeight;
  SetClientWidth(w);
  SetClientHeight(h);
  return {w, h};
}

TTBCustomItem* TTBPopupWindow::Execute(TPoint At, const TRect& ParentRect) {
  const TSize s = Arrange();
  // With nothing to show the window is never opened, and the caller gets the same null as for a
  // cancelled menu.
  if (FView.Viewers().empty()) return nullptr;
  // Keep the menu on the desktop: above the item when there is no room
  // below, left of the point when there is none to the right.
  TRect desk = Screen != nullptr ? Screen->DesktopRect() : TRect{0, 0, 1024, 768};
  Integer x = At.X, y = At.Y;
  // For a desktop ending at 1024, a menu 120 wide at X 950 would reach 1070. With a parent
  // rectangle starting at 800 it moves to 680, without one to 830; the desktop's left edge is the
  // limit.
  if (x + s.cx > desk.Right) x = std::max(desk.Left, (ParentRect.IsEmpty() ? At.X : ParentRect.Left) - s.cx);
  if (y + s.cy > desk.Bottom) y = std::max(desk.Top, (ParentRect.IsEmpty() ? At.Y : ParentRect.Top) - s.cy);
  SetLeft(x);
  SetTop(y);
  FChosen = nullptr;
  // Listed before ShowModal so that Deactivate in other menus can find this one while it runs.
  Open().push_back(this);
  ShowModal();
  HideItemHint();
  auto& open = Open();
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
  // An edit still open when the menu closes keeps its text only if the menu ended with a choice.
  if (FEditor->Editing()) FEditor->End(ModalResult() == mrOk);
  return ModalResult() == mrOk ? FChosen : nullptr;
}

TRect TTBPopupWindow::ItemRect(const TTBCustomItem* Item) {
  if (TTBItemViewer* v = FView.Find(Item)) return v->BoundsRect;
  return {};
}

void TTBPopupWindow::Paint() {
  TTBXTheme* theme = CurrentTheme();
  const Integer w = ClientWidth(), h = ClientHeight();
  if (w <= 0 || h <= 0) return;
  TBXPaintBuffered(Canvas(), w, h, [&](TCanvas* c) {
  const Integer vt = FView.ViewType();
  TTBXPopupInfo info;
  info.ViewType = vt;
  info.BorderSize = FBorder;
  theme->PaintPopupNCArea(c, {0, 0, w, h}, info);
  const TRect client{FBorder.X, FBorder.Y, w - FBorder.X, h - FBorder.Y};
  theme->PaintBackgnd(c, client, client, client, theme->GetViewColor(vt), false, vt);
  FView.PaintItems(c);
  });
}

void TTBPopupWindow::SetHot(TTBCustomItem* Item, TTBXHoverKind Kind) {
  // Mouse moves arrive constantly; returning here avoids a repaint while the pointer stays on one
  // item.
  if (FView.HotItem == Item && FView.HoverKind == Kind) return;
  FView.HotItem = Item;
  FView.HoverKind = Item != nullptr ? Kind : hkNone;
  Invalidate();
}

void TTBPopupWindow::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomForm::MouseMove(Shift, X, Y);
  TTBItemViewer* v = FView.ViewerAt({X, Y});
  TTBCustomItem* item = v != nullptr && v->Item->ItemKind() != ikSeparator ? v->Item : nullptr;
  WideString hint = item != nullptr ? item->Hint() : WideString();
  TRect where = v != nullptr ? v->BoundsRect : TRect{};
  if (auto* cells = v != nullptr ? dynamic_cast<TTBXCellPalette*>(v->Item) : nullptr) {
    Integer col = -1, row = -1;
    // CellAt wants coordinates relative to the viewer. Off the cells both indexes go back to -1,
    // which is then passed on as the hot cell.
    if (!cells->CellAt({X - v->BoundsRect.Left, Y - v->BoundsRect.Top}, col, row)) col = row = -1;
    cells->SetHotCell(col, row);
    // A cell's own hint; the frame around the cells has the item's.
    if (col >= 0) {
      if (const WideString text = cells->CellHint(col, row); !text.empty()) {
        hint = text;
        where = cells->CellRect(col, row);
        // CellRect is relative to the viewer, while the hint's place is kept in window
        // coordinates.
        OffsetRect(where, v->BoundsRect.Left, v->BoundsRect.Top);
      }
    }
    Invalidate();
  }
  SetHot(item, hkMouseHover);
  HintFor(hint, where);
}

void TTBPopupWindow::HintFor(const WideString& Text, const TRect& Where) {
  // The same text at the same place leaves the timers alone, so moving within one item does not
  // restart the pause.
  if (Text == FHintText && Where == FHintWhere) return;
  HideItemHint();
  FHintText = Text;
  FHintWhere = Where;
  if (Text.empty() || Application == nullptr || !Application->ShowHint()) return;
  if (FHintShowTimer == nullptr) {
    FHintShowTimer = new TTimer(this);
    FHintShowTimer->OnTimer = [this](TObject*) { ShowItemHint(); };
  }
  // At least 1, since a VCL timer with an interval of 0 does not fire.
  FHintShowTimer->SetInterval(static_cast<Cardinal>(std::max(1, Application->HintPause())));
  FHintShowTimer->SetEnabled(true);
}

void TTBPopupWindow::ShowItemHint() {
  // Timers repeat, so this one is stopped on its first tick to act as a one-shot.
  FHintShowTimer->SetEnabled(false);
  if (FHintText.empty() || !Visible() || !HandleAllocated()) return;
  if (FHintWindow == nullptr) FHintWindow = new TSpTBXItemHintWindow(this);
  FHintWindow->ActivateHint(ClientToScreen({FHintWhere.Left, FHintWhere.Bottom + 2}), FHintText);
  if (FHintHideTimer == nullptr) {
    FHintHideTimer = new TTimer(this);
    FHintHideTimer->OnTimer = [this](TObject*) { HideItemHint(); };
  }
  FHintHideTimer->SetInterval(static_cast<Cardinal>(std::max(1, SpTBXItemHintHidePause())));
  FHintHideTimer->SetEnabled(true);
}

void TTBPopupWindow::HideItemHint() {
  if (FHintShowTimer != nullptr) FHintShowTimer->SetEnabled(false);
  if (FHintHideTimer != nullptr) FHintHideTimer->SetEnabled(false);
  if (FHintWindow != nullptr && FHintWindow->Visible()) FHintWindow->Hide();
}

void TTBPopupWindow::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomForm::MouseDown(Button, Shift, X, Y);
  HideItemHint();
  if (!ClientRect().Contains({X, Y})) {
    SetModalResult(mrCancel);
    return;
  }
  TTBItemViewer* v = FView.ViewerAt({X, Y});
  if (v == nullptr || !v->Item->Enabled()) return;
  if (auto* e = dynamic_cast<TSpTBXEditItem*>(v->Item)) {
    const TRect text = FView.EditTextRect(*v);
    if (text.Contains({X, Y})) {
      FEditor->Begin(e, text);
    } else if (auto* spin = dynamic_cast<TTBXSpinEditItem*>(e); spin != nullptr && spin->ButtonType() != 0 &&
                                                                   FView.EditRect(*v).Contains({X, Y})) {
      // The upper half of the item steps up, the lower half down: between 40 and 60 the middle is
      // 50, so Y 49 steps up and Y 50 steps down.
      if (Y < (v->BoundsRect.Top + v->BoundsRect.Bottom) / 2)
        spin->StepUp();
      else
        spin->StepDown();
    }
  }
}

void TTBPopupWindow::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomForm::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft && Button != mbRight) return;
  TTBItemViewer* v = FView.ViewerAt({X, Y});
  // Edit items have been dealt with in MouseDown, so the release must not choose them.
  if (v == nullptr || v->Item->ItemKind() == ikEdit) return;
  if (auto* palette = dynamic_cast<TTBXColorPalette*>(v->Item)) {
    // Only a cell chooses; the frame around the cells does nothing.
    Integer col = -1, row = -1;
    // The palette's cells begin 2 pixels inside the viewer: with its left edge at 10, X 12 becomes
    // 0 in cell coordinates.
    if (!TTBXColorPalette::CellAt({X - v->BoundsRect.Left - 2, Y - v->BoundsRect.Top - 2}, col, row)) return;
    // The cell is stored before ClickItem, as the choice itself carries only the item.
    palette->SetPendingCell(col, row);
  }
  if (auto* cells = dynamic_cast<TTBXCellPalette*>(v->Item)) {
    Integer col = -1, row = -1;
    if (!cells->CellAt({X - v->BoundsRect.Left, Y - v->BoundsRect.Top}, col, row)) return;
    cells->SetPendingCell(col, row);
  }
  ClickItem(v->Item);
}

void TTBPopupWindow::ClickItem(TTBCustomItem* Item) {
  TTBItemViewer* v = FView.Find(Item);
  if (v == nullptr || !Selectable(Item)) return;
  if (Item->ItemKind() == ikEdit) {
    FEditor->Begin(static_cast<TSpTBXEditItem*>(Item), FView.EditTextRect(*v));
    return;
  }
  // A drop-down combo without children has no menu to open and is chosen like a plain item.
  if (Item->HasSubmenu() && !(Item->DropdownCombo() && Item->Count() == 0)) {
    OpenSubmenu(*v);
    return;
  }
  Choose(Item);
}

void TTBPopupWindow::Choose(TTBCustomItem* Item) {
  // Only records the item and ends the modal loop; Execute hands it to its caller.
  FChosen = Item;
  SetModalResult(mrOk);
}

void TTBPopupWindow::OpenSubmenu(TTBItemViewer& V) {
  TTBCustomItem* item = V.Item;
  // The handler may fill or change the submenu, so it runs before the children are looked at.
  item->DoPopup();
  // The handler may have rebuilt this menu too.
  if (FView.Find(item) == nullptr) return;
  bool any = false;
  for (Integer i = 0; i < item->Count(); ++i) any = any || item->Items(i)->Visible();
  if (!any) return;
  TRect r = ItemRect(item);
  const TPoint tl = ClientToScreen(r.TopLeft()), br = ClientToScreen(r.BottomRight());
  // Marks the item as the open one for as long as the child runs.
  FView.PopupItem = item;
  Invalidate();
  auto child = std::make_unique<TTBPopupWindow>(nullptr, item, FView.ItemImages(), FViewFont.get(), this);
  // Set before Execute so that the loss of activation or the mouse to the child neither closes
  // this menu nor clears its highlight.
  FChild = child.get();
  // The child overlaps the item by 2 pixels and starts one border higher, which brings its first
  // item level with the parent's apart from the margin. For an item ending at 200 with top 50 and
  // a border of 2, that is (198, 48).
  TTBCustomItem* chosen = child->Execute({br.X - 2, tl.Y - FBorder.Y}, TRect{tl, br});
  FChild = nullptr;
  // Destroying the child puts back this menu's change handler before the choice goes further up.
  child.reset();
  FView.PopupItem = nullptr;
  Invalidate();
  if (chosen != nullptr) Choose(chosen);
}

void TTBPopupWindow::MoveHot(Integer Delta) {
  const auto& vs = FView.Viewers();
  if (vs.empty()) return;
  Integer index = -1;
  for (std::size_t i = 0; i < vs.size(); ++i)
    if (vs[i].Item == FView.HotItem) index = static_cast<Integer>(i);
  const Integer n = static_cast<Integer>(vs.size());
  for (Integer step = 0; step < n; ++step) {
    // Adding n keeps the remainder from going negative: of 5 items, up from index 0 gives (0 - 1 +
    // 5) % 5 = 4. With nothing highlighted, down starts at the first item and up at the last. The
    // loop makes at most n steps, so it also ends when no item qualifies.
    index = index < 0 ? (Delta > 0 ? 0 : n - 1) : (index + Delta + n) % n;
    const TTBItemViewer& v = vs[static_cast<std::size_t>(index)];
    const TTBItemKind k = v.Item->ItemKind();
    if (v.Show && k != ikSeparator && k != ikLabel && k != ikSpacer) {
      SetHot(v.Item, hkKeyboardHover);
      return;
    }
  }
}

void TTBPopupWindow::KeyDown(Word& Key, TShiftState Shift) {
  TCustomForm::KeyDown(Key, Shift);
  // KeyPreview lets the window see keys before the edit box does; during an edit they belong to
  // the box.
  if (FEditor->Editing()) return;
  switch (Key) {
    case VK_ESCAPE:
      SetModalResult(mrCancel);
      Key = 0;
      break;
    case VK_LEFT:
      // Left closes a submenu and returns to its parent; in the outermost menu the key is
      // swallowed without effect.
      if (FParentPopup != nullptr) SetModalResult(mrCancel);
      Key = 0;
      break;
    case VK_DOWN: MoveHot(1); Key = 0; break;
    case VK_UP: MoveHot(-1); Key = 0; break;
    case VK_RIGHT:
    case VK_RETURN:
    case VK_SPACE:
      if (FView.HotItem != nullptr) {
        TTBCustomItem* hot = FView.HotItem;
        // Right only opens submenus, while Enter and Space act on the highlighted item whatever
        // its kind.
        if (Key != VK_RIGHT || hot->HasSubmenu()) ClickItem(hot);
      }
      Key = 0;
      break;
    default: break;
  }
}

void TTBPopupWindow::WndProc(TMessage& Message) {
  if (Message.Msg == CM_MOUSELEAVE && FChild == nullptr) {
    // A highlight set by the keyboard stays when the mouse leaves.
    if (FView.HotItem != nullptr && FView.HoverKind == hkMouseHover) SetHot(nullptr, hkNone);
    // An empty text hides the hint and stops one that is still waiting for its pause.
    HintFor(WideString(), {});
  }
  TCustomForm::WndProc(Message);
}

void TTBPopupWindow::Deactivate() {
  TCustomForm::Deactivate();
  // Another application's window or a click outside takes the activation
  // away: the menu closes, but not for its own submenu or edit box.
  if (FChild != nullptr || FEditor->Editing() || !Visible() || !(FormState().Contains(fsModal))) return;
  // If another open menu is now active, the user is still within the menus and this one stays.
  for (TTBPopupWindow* p : Open())
    if (p != this && p->Active()) return;
  SetModalResult(mrCancel);
}

// ---- pop-up menu ------------------------------------------------------------

TSpTBXPopupMenu::TSpTBXPopupMenu(TComponent* AOwner)
    : TPopupMenu(AOwner), FItems(std::make_unique<TTBRootItem>(nullptr)) {}

TSpTBXPopupMenu::~TSpTBXPopupMenu() { Destroying(); }

bool TSpTBXPopupMenu::IsShortCut(TShortCut Key) {
  TTBCustomItem* item = FItems->FindShortCut(Key);
  // Finding an item is not enough; it is asked itself whether it takes the key.
  return item != nullptr && item->IsShortCut(Key);
}

void TSpTBXPopupMenu::Popup(Integer X, Integer Y) {
  if (OnPopup) OnPopup(this);
  // Both handlers run before the window is built, so items they add or hide are measured with the
  // rest.
  FItems->DoPopup();
  TTBCustomItem* chosen = nullptr;
  {
    // The inner block destroys the window before Click, so the item's handler runs with the menu
    // gone and the root's change handler restored.
    TTBPopupWindow window(nullptr, FItems.get(), Images(), nullptr, nullptr);
    chosen = window.Execute({X, Y}, {});
  }
  if (chosen != nullptr) chosen->Click();
}

// Shows an item's children without a parent pop-up and returns the choice unclicked, or null if
// cancelled. ParentRect is in screen coordinates like At, and lets the menu flip to the other side
// of its opener.
TTBCustomItem* TBPopupSubItems(TTBCustomItem* Item, TCustomImageList* Images, const TFont* Font, TPoint At,
                               const TRect& ParentRect) {
  if (Item == nullptr) return nullptr;
  Item->DoPopup();
  TTBPopupWindow window(nullptr, Item, Images, Font, nullptr);
  return window.Execute(At, ParentRect);
}
