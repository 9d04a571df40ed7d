/*
 * Gives the browser form a window of its own, with a corner menu, a movable address bar and bounds
 * that outlast the session. The constructor builds the menu and then loads the stored state, and
 * the close query writes that state and the tabs back. The menu's size mode sets the tab offset,
 * and an address bar floating in the title row takes its left edge from that offset, so a change
 * of mode moves the bar as well.
 */
#include "shell/BrowserWinForm.h"

#include "shell/BrowserSideLists.h"

#include "controls/plixRegistry.h"
#include "datamodule/AppFolders.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/tabs/SmartTabs.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"

namespace {
constexpr Cardinal SC_MINIMIZE_COMMAND = 0xF020;
}

TBrowserWinForm::TBrowserWinForm(TComponent* AOwner) : TBrowserForm(AOwner) {
  SetName(AnsiString());
  // State and tabs are written before FormCloseQuery is asked, so they are stored whatever it
  // decides.
  OnCloseQuery = [this](TObject*, bool& CanClose) {
    SaveBrowserState();
    SaveTabs(AnsiString());
    CanClose = true;
    FormCloseQuery(CanClose);
  };
  // Must come before LoadBrowserState, which can call SetCornerMenuSizeMode and so needs smMenu.
  BuildCornerMenu();
  LoadBrowserState();
}

void TBrowserWinForm::BuildCornerMenu() {
  tbMainMenuCorner = new TSpTBXToolbar(this);
  tbMainMenuCorner->SetName("tbMainMenuCorner");
  tbMainMenuCorner->SetParent(PanHolder);
  tbMainMenuCorner->SetLeft(3);
  tbMainMenuCorner->SetTop(2);
  smMenu = new TSpTBXSubmenuItem(this);
  smMenu->SetName("smMenu");
  smMenu->SetCaption(u"Menu");
  tbMainMenuCorner->Items()->Add(smMenu);
  auto add = [this](TTBCustomItem* Parent, TBasicAction* Action) {
    auto* item = new TSpTBXItem(this);
    item->SetAction(Action);
    Parent->Add(item);
  };
  add(smMenu, actNewTab);
  add(smMenu, actTabsList);
  if (Lists != nullptr) {
    add(smMenu, Lists->actHistory);
    add(smMenu, Lists->actDownloads);
  }
  add(smMenu, actShowTabBalloon);
  smMenu->Add(new TSpTBXSeparatorItem(this));
  auto* closeWindow = new TSpTBXItem(this);
  closeWindow->SetName("smiClose");
  closeWindow->SetCaption(u"Close Window");
  closeWindow->OnClick = [this](TObject*) { Close(); };
  smMenu->Add(closeWindow);
  // Brings the actions up to date just as the menu opens, so that its items show the present
  // state.
  smMenu->OnPopup = [this](TObject*) {
    ActionList1->UpdateActions();
    if (Lists != nullptr) Lists->ActionListSide->UpdateActions();
  };

  pmCornerMenu = new TSpTBXPopupMenu(this);
  pmCornerMenu->SetName("pmCornerMenu");
  pmcmLargeButton = new TSpTBXItem(this);
  pmcmLargeButton->SetCaption(u"Large button with caption");
  pmcmLargeButton->OnClick = [this](TObject*) { SetCornerMenuSizeMode(0); };
  pmCornerMenu->Items()->Add(pmcmLargeButton);
  pmcmSmallButton = new TSpTBXItem(this);
  pmcmSmallButton->SetCaption(u"Small button without caption");
  pmcmSmallButton->OnClick = [this](TObject*) { SetCornerMenuSizeMode(1); };
  pmCornerMenu->Items()->Add(pmcmSmallButton);
  tbMainMenuCorner->SetPopupMenu(pmCornerMenu);
  SetCornerMenuSizeMode(0);

  brTabs->OnDblClick = [this](TObject*) { brTabsDblClick(); };
  PanHolder->OnResize = [this](TObject*) { PanHolderResize(); };
}

void TBrowserWinForm::SetCornerMenuSizeMode(Integer Mode) {
  // A mode other than 1 counts as 0, so a stored 7 gives the captioned button.
  CornerMenuSizeMode = Mode == 1 ? 1 : 0;
  smMenu->SetDisplayMode(CornerMenuSizeMode == 0 ? nbdmImageAndText : nbdmDefault);
  brTabs->SetTabOffset(CornerMenuSizeMode == 0 ? 65 : 25);
  // An address bar floating in the title row follows the offset.
  if (tbMainNavBar->Align() == alNone && tbMainNavBar->Top() == 3) {
    // The bar runs from the tab offset to 160 pixels before the right edge: a window 1000 wide
    // with offset 65 gives it 775.
    const Integer left = brTabs->TabOffset();
    tbMainNavBar->SetBounds(left, 3, Width() - left - 160, 31);
  }
}

void TBrowserWinForm::brTabsDblClick() {
  const TPoint p = brTabs->ScreenToClient(GetCursorPos());
  // A click on a tab leaves the window state alone; the swap is for the bare part of the strip.
  if (brTabs->TabAt(p) >= 0) return;
  SetWindowState(WindowState() == wsMaximized ? wsNormal : wsMaximized);
}

void TBrowserWinForm::PanHolderResize() {
  if (brTabs->Align() == alNone) brTabs->SetWidth(Width() - brTabs->Left() - 95);
}

void TBrowserWinForm::DoShow() {
  TBrowserForm::DoShow();
  tbMainMenuCorner->BringToFront();
}

void TBrowserWinForm::LoadBrowserState() {
  bool defaults = true;
  if (dm != nullptr) {
    TplixRegistry store(dm->Folders().SettingsFileName());
    if (store.KeyExists("vxBrowser") && store.OpenKey("vxBrowser", false)) {
      bool any = false;
      if (store.ValueExists("Top")) SetTop(store.ReadInteger("Top")), any = true;
      if (store.ValueExists("Left")) SetLeft(store.ReadInteger("Left")), any = true;
      if (store.ValueExists("Width")) SetWidth(store.ReadInteger("Width")), any = true;
      if (store.ValueExists("Height")) SetHeight(store.ReadInteger("Height")), any = true;
      // One stored bound, or a stored true Maximized, is enough to keep the default bounds off.
      defaults = !any && !(store.ValueExists("Maximized") && store.ReadBool("Maximized"));
      if (store.ValueExists("brTabs.Visible")) brTabs->SetVisible(store.ReadBool("brTabs.Visible"));
      if (store.ValueExists("ShowTabBalloon")) ShowTabBalloon = store.ReadBool("ShowTabBalloon");
      if (store.ValueExists("BookmarksGridSortBy")) BookmarkGridSortBy = store.ReadInteger("BookmarksGridSortBy");
      if (store.ValueExists("BookmarksGridCellWidth"))
        BookmarkGridCellWidth = store.ReadInteger("BookmarksGridCellWidth");
      // Set before the dock: with dock 2 the bar is placed at the tab offset chosen here.
      SetCornerMenuSizeMode(store.ValueExists("CornerMenuSizeMode") ? store.ReadInteger("CornerMenuSizeMode") : 0);
      SetNavBarDock(store.ValueExists("NavBarDock") ? store.ReadInteger("NavBarDock") : 0);
      if (store.ValueExists("MainNavBar.Visible")) tbMainNavBar->SetVisible(store.ReadBool("MainNavBar.Visible"));
    }
  }
  if (defaults) {
    const TRect work = Screen->WorkAreaRect();
    // With a work area from 0 to 1920 the width becomes 1820 and the left edge (1920 - 1820) / 2 =
    // 50.
    SetWidth(work.Width() - 100);
    SetHeight(work.Height() - 100);
    SetLeft((work.Right - Width()) / 2);
    SetTop((work.Bottom - Height()) / 2);
  }
}

void TBrowserWinForm::SetNavBarDock(Integer Value) {
  NavBarDock = Value;
  if (Value == 2) {
    // The address bar floats in the title row, after the tab offset.
    tbMainNavBar->SetAlign(alNone);
    tbMainNavBar->SetParent(this);
    const Integer left = brTabs->TabOffset();
    tbMainNavBar->SetBounds(left, 3, Width() - left - 160, 31);
    tbMainNavBar->BringToFront();
    // The bar takes the strip's place in the title row; the docks at top and bottom show the strip
    // again.
    brTabs->SetVisible(false);
    return;
  }
  tbMainNavBar->SetAlign(Value == 1 ? alBottom : alTop);
  // The title row stays the topmost: aligned again after the bar.
  PanHolder->SetAlign(alNone);
  PanHolder->SetAlign(alTop);
  brTabs->SetVisible(true);
}

void TBrowserWinForm::SaveBrowserState() {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  // Passing true creates the key on the first save; if it still cannot be opened, nothing is
  // stored.
  if (!store.OpenKey("vxBrowser", true)) return;
  store.WriteInteger("Top", Top());
  store.WriteInteger("Left", Left());
  store.WriteInteger("Width", Width());
  store.WriteInteger("Height", Height());
  store.WriteBool("brTabs.Visible", brTabs->Visible());
  store.WriteBool("ShowTabBalloon", ShowTabBalloon);
  store.WriteInteger("NavBarDock", NavBarDock);
  store.WriteBool("MainNavBar.Visible", tbMainNavBar->Visible());
  // Read back from the button itself, as the reverse of the choice in SetCornerMenuSizeMode.
  store.WriteInteger("CornerMenuSizeMode", smMenu->DisplayMode() == nbdmImageAndText ? 0 : 1);
  store.WriteInteger("BookmarksGridSortBy", BookmarkGridSortBy);
  store.WriteInteger("BookmarksGridCellWidth", BookmarkGridCellWidth);
  store.Close();
}

// Does nothing unless the setting is on and a vault window exists.
void TBrowserWinForm::LockVaultOnMinimize() {
  if (dm == nullptr || !dm->Settings.VaultLockMinimize) return;
  if (TSectionWindow* vault = dm->SectionForms[SectionVault]) vault->Lock();
}

void TBrowserWinForm::Minimize() {
  // Locks first, so the vault is closed by the time the window goes down.
  LockVaultOnMinimize();
  TBrowserForm::Minimize();
}

void TBrowserWinForm::WndProc(TMessage& Message) {
  // The caption button arrives here as a system command. Windows uses the low four bits of WParam
  // itself, so they are masked off: 0xF022 still compares as 0xF020.
  if (Message.Msg == WM_SYSCOMMAND && (Message.WParam & 0xFFF0) == SC_MINIMIZE_COMMAND) LockVaultOnMinimize();
  TBrowserForm::WndProc(Message);
}
