#include "shell/BrowserWinForm.h"

#include "controls/plixRegistry.h"
#include "datamodule/AppFolders.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/tabs/SmartTabs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"

namespace {
constexpr Cardinal SC_MINIMIZE_COMMAND = 0xF020;
}

TBrowserWinForm::TBrowserWinForm(TComponent* AOwner) : TBrowserForm(AOwner) {
  SetName(AnsiString());
  OnCloseQuery = [this](TObject*, bool& CanClose) {
    SaveBrowserState();
    SaveTabs(AnsiString());
    CanClose = true;
    FormCloseQuery(CanClose);
  };
  LoadBrowserState();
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
      defaults = !any && !(store.ValueExists("Maximized") && store.ReadBool("Maximized"));
      if (store.ValueExists("brTabs.Visible")) brTabs->SetVisible(store.ReadBool("brTabs.Visible"));
      if (store.ValueExists("ShowTabBalloon")) ShowTabBalloon = store.ReadBool("ShowTabBalloon");
      if (store.ValueExists("BookmarksGridSortBy")) BookmarkGridSortBy = store.ReadInteger("BookmarksGridSortBy");
      if (store.ValueExists("BookmarksGridCellWidth"))
        BookmarkGridCellWidth = store.ReadInteger("BookmarksGridCellWidth");
      CornerMenuSizeMode = store.ValueExists("CornerMenuSizeMode") ? store.ReadInteger("CornerMenuSizeMode") : 0;
      brTabs->SetTabOffset(CornerMenuSizeMode == 1 ? 25 : 65);
      SetNavBarDock(store.ValueExists("NavBarDock") ? store.ReadInteger("NavBarDock") : 0);
      if (store.ValueExists("MainNavBar.Visible")) tbMainNavBar->SetVisible(store.ReadBool("MainNavBar.Visible"));
    }
  }
  if (defaults) {
    const TRect work = Screen->WorkAreaRect();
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
  if (!store.OpenKey("vxBrowser", true)) return;
  store.WriteInteger("Top", Top());
  store.WriteInteger("Left", Left());
  store.WriteInteger("Width", Width());
  store.WriteInteger("Height", Height());
  store.WriteBool("brTabs.Visible", brTabs->Visible());
  store.WriteBool("ShowTabBalloon", ShowTabBalloon);
  store.WriteInteger("NavBarDock", NavBarDock);
  store.WriteBool("MainNavBar.Visible", tbMainNavBar->Visible());
  store.WriteInteger("CornerMenuSizeMode", CornerMenuSizeMode);
  store.WriteInteger("BookmarksGridSortBy", BookmarkGridSortBy);
  store.WriteInteger("BookmarksGridCellWidth", BookmarkGridCellWidth);
  store.Close();
}

void TBrowserWinForm::LockVaultOnMinimize() {
  if (dm == nullptr || !dm->Settings.VaultLockMinimize) return;
  if (TSectionWindow* vault = dm->SectionForms[SectionVault]) vault->Lock();
}

void TBrowserWinForm::Minimize() {
  LockVaultOnMinimize();
  TBrowserForm::Minimize();
}

void TBrowserWinForm::WndProc(TMessage& Message) {
  if (Message.Msg == WM_SYSCOMMAND && (Message.WParam & 0xFFF0) == SC_MINIMIZE_COMMAND) LockVaultOnMinimize();
  TBrowserForm::WndProc(Message);
}
