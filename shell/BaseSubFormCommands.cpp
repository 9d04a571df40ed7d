// The commands every section window shares: the generic edit commands on
// the focused control, the current item's URL, import and export, the
// printer set-up, and the context menu of its toolbars, status bar and
// header.
#include "controls/uluDynaMess.h"
#include "datamodule/DatabaseState.h"
#include "datamodule/ItemLinks.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/PrintDialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/BaseSubForm.h"

namespace {

// Right numbers asked of the signed-in user. Either RightImport or RightExportData is enough for
// the import and export command, while the printer set-up and "Run Report..." each hang on a
// single right.
constexpr Integer RightImport = 13, RightExportData = 14, RightPrint = 19, RightAccessReports = 10;

// The focused control of the program, if any.
TWinControl* FocusedControl() { return Screen != nullptr ? Screen->ActiveControl() : nullptr; }

// The clipboard message goes to the focused control.
void SendToFocused(Cardinal Message) {
  // Both parameters go out as zero because the clipboard messages sent here carry no data. With
  // nothing focused the command simply does nothing.
  if (TWinControl* control = FocusedControl()) control->Perform(Message, 0, 0);
}

// A snapshot of the focus, taken once per update so that every command is judged on the same
// state. Each field implies the one before it: Selection is true only with an Edit, and Edit is
// set only with a focused control.
struct TEditState {
  bool Focus = false;
  TCustomEdit* Edit = nullptr;
  bool Selection = false;
};

// The cast of a null control yields null, so without a focus all three fields keep their empty
// values. A focused control that is no edit, such as a grid, gives Focus alone: Edit stays null
// and Selection false.
TEditState FocusedEditState() {
  TEditState state;
  TWinControl* control = FocusedControl();
  state.Focus = control != nullptr;
  state.Edit = dynamic_cast<TCustomEdit*>(control);
  state.Selection = state.Edit != nullptr && state.Edit->SelLength() > 0;
  return state;
}

// Home, reports, vault, finance and the search never have an item URL.
bool SectionHasItemURLs(Integer Section) {
  // The range test matters as well as the excluded sections, since the number may lie outside the
  // table. Section 2 passes, section 8 is refused by name, and -1 or SectionCount is refused by
  // the range.
  return Section != lsHome && Section != 8 && Section != 11 && Section != lsFinance && Section != 14 &&
         Section >= 0 && Section < SectionCount;
}

}  // namespace

// Makes the commands in two steps: the local make creates each action with its name, key, picture
// and update handler, then the execute handlers are attached one by one. Every action is owned by
// the form and listed in ActionBaseList. An image of -1 means no picture and a key of 0 means no
// shortcut.
void TBaseSubForm::BuildGenericActions() {
  ActionBaseList = new TActionList(this);
  ActionBaseList->SetName("ActionBaseList");
  if (dm != nullptr) ActionBaseList->SetImages(dm->ImageListSmall);
  // Field is a reference to the member pointer, so the call fills the member itself. The stored
  // update handler captures only the form and never Field, which is gone once make returns.
  auto make = [this](TAction*& Field, const char* Name, const char16_t* Caption, Integer Image, TShortCut Key) {
    Field = new TAction(this);
    Field->SetName(Name);
    Field->SetCaption(Caption);
    Field->SetImageIndex(Image);
    Field->SetShortCut(Key);
    Field->SetActionList(ActionBaseList);
    // An update asked of one action refreshes the whole set, because the commands depend on the
    // same focus, clipboard and sign-in state.
    Field->OnUpdate = [this](TObject*) { UpdateGenericActions(); };
  };
  // A shortcut is the modifier combined with the key's character code, so ctrl | 'C' stands for
  // Ctrl+C.
  const TShortCut ctrl = scCtrl;
  make(actGenCopy, "actGenCopy", u"Copy", 103, ctrl | 'C');
  make(actGenPaste, "actGenPaste", u"Paste", 109, ctrl | 'V');
  make(actGenCut, "actGenCut", u"Cut", 108, ctrl | 'X');
  make(actGenUndo, "actGenUndo", u"Undo", 432, ctrl | 'Z');
  make(actGenDelete, "actGenDelete", u"Delete", 220, 0);
  make(actPrintSettings, "actPrintSettings", u"Printer Settings...", -1, 0);
  make(actCloseWindow, "actCloseWindow", u"Close This Window", -1, 0);
  make(actCopyItemAsURL, "actCopyItemAsURL", u"Copy Item's Internal URL", -1, 0);
  make(actCopyItemAsNamedURL, "actCopyItemAsNamedURL", u"Copy Item's Internal URL with Name", -1, 0);
  make(actCreateDTShortCut, "actCreateDTShortCut", u"Create Desktop Shortcut to Item", -1, 0);
  make(actImportExport, "actImportExport", u"Import or Export Data...", -1, 0);

  // The edit commands look up the focus when they run, not when they were last updated, so the
  // message reaches whichever control is focused at that moment.
  actGenCopy->OnExecute = [](TObject*) { SendToFocused(WM_COPY); };
  actGenPaste->OnExecute = [](TObject*) { SendToFocused(WM_PASTE); };
  actGenCut->OnExecute = [](TObject*) { SendToFocused(WM_CUT); };
  actGenUndo->OnExecute = [](TObject*) { SendToFocused(WM_UNDO); };
  actGenDelete->OnExecute = [](TObject*) { SendToFocused(WM_CLEAR); };
  // Section windows live until the program ends.
  actCloseWindow->OnExecute = [](TObject*) {};
  // One routine serves three commands. WithTitle is passed on to GetItemURL, and Shortcut chooses
  // between a desktop shortcut and the clipboard. It captures nothing, so the handlers below can
  // hold copies of it that outlive this method.
  auto itemURL = [](bool WithTitle, bool Shortcut) {
    if (dm == nullptr) return;
    AnsiString url;
    dm->GetItemURL(WithTitle, url);
    // An empty URL means there is no item to point to, and the clipboard then keeps what it had.
    if (url.empty()) return;
    if (Shortcut)
      dm->CreateItemShortcut(url, UTF8Encode(dm->Settings.CurrentDatabaseFileName));
    else
      Clipboard()->SetAsText(UTF8Decode(url));
  };
  actCopyItemAsURL->OnExecute = [itemURL](TObject*) { itemURL(false, false); };
  actCopyItemAsNamedURL->OnExecute = [itemURL](TObject*) { itemURL(true, false); };
  actCreateDTShortCut->OnExecute = [itemURL](TObject*) { itemURL(true, true); };
  actImportExport->OnExecute = [](TObject*) {
    // The wizard is reached through the data module's CommandWindows, which may be unset, and the
    // command then does nothing. It is handed the CSV list path kept in the settings.
    if (dm != nullptr && dm->CommandWindows != nullptr)
      dm->CommandWindows->ShowImportExportWizard(0, dm->Settings.LastExportCSVListPath);
  };
  actPrintSettings->OnExecute = [this](TObject*) {
    // The check comes before the dialog is built, so a machine without a printer gets the
    // explanation instead of a set-up dialog.
    if (!IsPrinterInstalled()) {
      ShowMessageBox(mkError,
                     u"A default printer must be defined first. Please consult the Windows help on setting up a "
                     u"default printer.",
                     AnsiString());
      return;
    }
    TPrinterSetupDialog dialog(this);
    dialog.Execute();
  };
}

// Reads the focus, clipboard, sign-in and current item once, then sets every command from those
// values. Copy, Paste and Cut stay visible and are only greyed, while Delete, Undo and the item,
// import and printer commands disappear when they cannot be used. actCloseWindow is not touched
// here.
void TBaseSubForm::UpdateGenericActions() {
  const TEditState edit = FocusedEditState();
  const bool clipboardText = Clipboard()->HasFormat(CF_TEXT);
  // Whether there is something to undo is known to the edit control alone, so it is asked by
  // message. The null test must come first, as the focus may be on something other than an edit.
  const bool canUndo = edit.Edit != nullptr && edit.Edit->Perform(EM_CANUNDO, 0, 0) != 0;
  auto set = [](TAction* Action, bool Enabled, bool Visible) {
    Action->SetEnabled(Enabled);
    Action->SetVisible(Visible);
  };
  set(actGenCopy, edit.Focus && edit.Selection, true);
  set(actGenPaste, edit.Focus && edit.Edit != nullptr && clipboardText, true);
  set(actGenCut, edit.Focus && edit.Selection, true);
  set(actGenDelete, edit.Focus && edit.Selection, edit.Focus && edit.Selection);
  set(actGenUndo, edit.Focus && canUndo, edit.Focus && canUndo);

  bool item = false, signedIn = false;
  // user is null exactly when there is no data module. signedIn can only become true with a data
  // module, so the tests below that start with signedIn may use user without another null check.
  const TSignInState* user = dm != nullptr ? &dm->SignInState() : nullptr;
  if (dm != nullptr) {
    signedIn = user->SignedIn;
    TCurrentItemRef ref;
    // The tests run from cheap to specific: the current item is asked for only with a connected
    // database, a signed-in user and a section whose items have URLs. An item counts only with an
    // Id above 0.
    item = dm->VxOrg().GetConnected() && signedIn && SectionHasItemURLs(dm->CurrentSection) &&
           dm->GetCurrentItemRef(ref) != 0 && ref.Id > 0;
  }
  for (TAction* a : {actCopyItemAsURL, actCopyItemAsNamedURL, actCreateDTShortCut}) set(a, item, item);
  // One of the two rights suffices: a user who may only export still sees the command.
  const bool importExport = signedIn && (user->HasRight(RightImport) || user->HasRight(RightExportData));
  set(actImportExport, importExport, importExport);
  const bool print = user != nullptr && user->HasRight(RightPrint);
  set(actPrintSettings, print, print);
}

// ---- the toolbars' context menu ---------------------------------------------------

void TBaseSubForm::BuildToolbarsMenu() {
  // Builds the menu once and attaches it to all the controls it serves. It must run after the
  // toolbars, the status bar and the header panel exist, because the loop at the end calls each of
  // them. Which items show is decided later, at every opening, by pmToolbarsPopup.
  pmToolbars = new TSpTBXPopupMenu(this);
  pmToolbars->SetName("pmToolbars");
  // Each item is added in call order, which is the order on screen, and is returned so that the
  // pmt fields can switch it later.
  auto add = [this](const char16_t* Caption, std::function<void()> Click) {
    auto* item = new TSpTBXItem(this);
    item->SetCaption(Caption);
    item->OnClick = [Click](TObject*) { Click(); };
    pmToolbars->Items()->Add(item);
    return item;
  };
  auto separator = [this] { pmToolbars->Items()->Add(new TSpTBXSeparatorItem(this)); };
  // The header's panel and its paint box count as one target, and it is the panel that goes. A
  // target that is neither the header nor a toolbar is left alone.
  pmtHideToolbar = add(u"Hide This Toolbar", [this] {
    if (ToolbarsPopupTarget == pbSectionHeader || ToolbarsPopupTarget == PanelSectionHeader)
      PanelSectionHeader->Hide();
    else if (dynamic_cast<TSpTBXToolbar*>(ToolbarsPopupTarget) != nullptr)
      ToolbarsPopupTarget->Hide();
  });
  separator();
  // Two items bear the same caption, one per toolbar. pmToolbarsPopup shows only the one that fits
  // the target, so the user sees at most one of them.
  pmtCustomizeMain = add(u"Customize Toolbar...", [this] {
    if (dm != nullptr) dm->CustomizeMainToolbar(tbMain);
  });
  pmtCustomizeSections = add(u"Customize Toolbar...", [this] {
    if (dm != nullptr) dm->CustomizeSectionToolbar(tbSections);
  });
  separator();
  const char16_t* docks[] = {u"Dock To Top", u"Dock To Bottom", u"Dock To Left", u"Dock To Right"};
  // The index i is captured by value and is the dock number: 0 top, 1 bottom, 2 left, 3 right. The
  // captions here, the arrays in pmToolbarsPopup and DockToolbarTo and the pmtDock field must all
  // keep this order.
  for (Integer i = 0; i < 4; ++i) pmtDock[i] = add(docks[i], [this, i] { DockToolbarTo(i); });
  separator();
  pmtLargeIcons = add(u"Large Icons", [this] { SetToolbarImages(32); });
  pmtMediumIcons = add(u"Medium Icons", [this] { SetToolbarImages(24); });
  pmtSmallIcons = add(u"Small Icons", [this] { SetToolbarImages(16); });
  pmtCaptionsUnder = add(u"Show Captions Under Icon", [this] { SetToolbarCaptions(0); });
  pmtCaptionsRight = add(u"Show Captions On Right", [this] { SetToolbarCaptions(1); });
  pmtNoCaptions = add(u"No Captions", [this] { SetToolbarCaptions(2); });
  separator();
  // The View menu's own items, shown again here.
  pmtView = add(u"View", [] {});
  // The copies are thrown away and made anew at each opening, so their captions and enabled states
  // are those of the View menu at that moment. A copy has no action of its own: a click is passed
  // to its source, which has to live as long as the copy does.
  pmtView->OnPopup = [this](TObject*) {
    pmtView->Clear();
    for (Integer i = 0; i < smView->Count(); ++i) {
      TTBCustomItem* source = smView->Items(i);
      auto* copy = new TSpTBXItem(this);
      copy->SetCaption(source->Caption());
      copy->SetEnabled(source->Enabled());
      copy->SetVisible(source->Visible());
      copy->OnClick = [source](TObject*) { source->Click(); };
      pmtView->Add(copy);
    }
  };
  separator();
  pmtLockAll = add(u"Lock All Toolbars", [] {
    if (dm == nullptr) return;
    // The setting is flipped first and then applied through the data module, so the stored value
    // and the toolbars agree. The check mark follows at the next opening.
    dm->Settings.LockedAllToolbars = !dm->Settings.LockedAllToolbars;
    dm->LockAllToolbars(dm->Settings.LockedAllToolbars);
  });
  pmtCancel = add(u"Cancel", [] {});
  // The cast gives null when the menu was opened on something that is no control. pmToolbarsPopup
  // then finds no toolbar of its own and hides the toolbar items.
  pmToolbars->OnPopup = [this](TObject*) {
    pmToolbarsPopup(dynamic_cast<TControl*>(pmToolbars->PopupComponent()));
  };
  for (TControl* control : std::initializer_list<TControl*>{tbMainMenu, tbLogo, tbMain, tbSections, tbStatusBar,
                                                            PanelSectionHeader, pbSectionHeader})
    control->SetPopupMenu(pmToolbars);
}

// Remembers the target first, because the click handlers of the menu act on ToolbarsPopupTarget.
// Docking, icon sizes and captions are offered only for the main and sections toolbars, and the
// remaining targets see the general items.
void TBaseSubForm::pmToolbarsPopup(TControl* Target) {
  ToolbarsPopupTarget = Target;
  const bool sections = Target == tbSections, main = Target == tbMain;
  const bool own = sections || main;
  auto set = [](TTBCustomItem* Item, bool On) {
    Item->SetEnabled(On);
    Item->SetVisible(On);
  };
  auto* toolbar = dynamic_cast<TSpTBXToolbar*>(Target);
  TSpTBXDock* docks[] = {DockTop, DockBottom, DockLeft, DockRight};
  // own is tested before toolbar is used: it is true only for tbMain and tbSections, so the
  // pointer is valid there. The dock the toolbar already lies on is left out, so one at the top is
  // offered bottom, left and right.
  for (Integer i = 0; i < 4; ++i) set(pmtDock[i], own && toolbar->CurrentDock() != docks[i]);
  for (TTBCustomItem* item : {pmtLargeIcons, pmtMediumIcons, pmtSmallIcons, pmtCaptionsUnder, pmtCaptionsRight,
                              pmtNoCaptions})
    set(item, own);
  set(pmtCustomizeSections, sections);
  set(pmtCustomizeMain, main);
  if (own && dm != nullptr) {
    // The main toolbar has no large or medium list, so both are null for it. The test for images
    // being set keeps a toolbar without pictures from matching those nulls and showing a false
    // check mark.
    TCustomImageList* images = toolbar->Images();
    TCustomImageList* large = sections ? dm->ImageListSectionsLarge : nullptr;
    TCustomImageList* medium = sections ? dm->ImageListSectionsMedium : nullptr;
    TCustomImageList* small = sections ? dm->ImageListSectionsSmall : dm->ImageListSmall;
    pmtLargeIcons->SetChecked(images != nullptr && images == large);
    pmtMediumIcons->SetChecked(images != nullptr && images == medium);
    pmtSmallIcons->SetChecked(images != nullptr && images == small);
  }
  pmtLockAll->SetChecked(dm != nullptr && dm->Settings.LockedAllToolbars);
}

// Moving the toolbar is a change of parent to the chosen dock. The range test guards the array
// index, and a target that is no toolbar is ignored.
void TBaseSubForm::DockToolbarTo(Integer Dock) {
  auto* toolbar = dynamic_cast<TSpTBXToolbar*>(ToolbarsPopupTarget);
  if (toolbar == nullptr || Dock < 0 || Dock > 3) return;
  TSpTBXDock* docks[] = {DockTop, DockBottom, DockLeft, DockRight};
  toolbar->SetParent(docks[Dock]);
}

// For the sections toolbar 32 and 24 choose the large and medium lists and any other size the
// small one. A missing list leaves the present pictures in place.
void TBaseSubForm::SetToolbarImages(Integer Size) {
  if (dm == nullptr) return;
  if (ToolbarsPopupTarget == tbSections) {
    TCustomImageList* list = Size == 32   ? dm->ImageListSectionsLarge
                             : Size == 24 ? dm->ImageListSectionsMedium
                                          : dm->ImageListSectionsSmall;
    if (list != nullptr) tbSections->SetImages(list);
  } else if (ToolbarsPopupTarget == tbMain && Size == 16 && dm->ImageListSmall != nullptr) {
    // The data module has the 16-pixel main images only.
    tbMain->SetImages(dm->ImageListSmall);
  }
}

// Mode 0 puts captions under the icons, 1 beside them, and 2 returns to the default display.
// Options and display mode are both written in every mode, so nothing of the former choice stays:
// going from 0 to 2 clears tboImageAboveCaption.
void TBaseSubForm::SetToolbarCaptions(Integer Mode) {
  auto* toolbar = dynamic_cast<TSpTBXToolbar*>(ToolbarsPopupTarget);
  if (toolbar == nullptr || (toolbar != tbMain && toolbar != tbSections)) return;
  // The update bracket spans all items, so that the toolbar is not laid out again after each one.
  toolbar->BeginUpdate();
  for (Integer i = 0; i < toolbar->Items()->Count(); ++i) {
    TTBCustomItem* item = toolbar->Items()->Items(i);
    item->SetOptions(Mode == 0 ? TTBItemOptions{tboImageAboveCaption} : TTBItemOptions{});
    item->SetDisplayMode(Mode == 1 ? nbdmImageAndText : nbdmDefault);
  }
  toolbar->EndUpdate();
}

// Runs as the menu opens, so the items follow the rights of whoever is signed in now. Items are
// recognised by their caption: whoever renames "Run Report..." or "Admin" in the menu must rename
// it here too, or the rule stops applying.
void TBaseSubForm::smToolsPopup() {
  if (dm == nullptr) return;
  const TSignInState& user = dm->SignInState();
  for (Integer i = 0; i < smTools->Count(); ++i) {
    TTBCustomItem* item = smTools->Items(i);
    if (item->Caption() == u"Run Report...") item->SetEnabled(user.HasRight(RightAccessReports));
    if (item->Caption() == u"Admin") item->SetEnabled(user.IsAdministrator || user.IsManager);
  }
}
