/*
 * Runs a window that edits one rich-text note, which is either untitled, tied to a file, or tied
 * to a database row. FOpenFilename, BoundNoteId, BoundDiaryId and the modified flag together
 * decide where a save goes. Open, New and Close first pass through AskToSave, which leads by way
 * of actSaveExecute to SaveFile, where both the file and the row are written. The constructor
 * builds actions, then toolbar, then menus, then loads the layout, and each step uses what the one
 * before it made. Open windows are kept in one list, which they join when built and leave when
 * destroyed.
 */
#include "sections/notes/uJotletForm.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "controls/PlixPngImageList.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/ToolbarPlaces.h"
#include "controls/plixRegistry.h"
#include "datamodule/AppFolders.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/richview/RVDocument.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVRuler.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/WinApi.h"
#include "platform/win/FileStream.h"
#include "sections/notes/NoteBodyStore.h"
#include "sections/notes/RichEditCommands.h"
#include "sections/notes/uNoteEditForm.h"

namespace {

constexpr const char* LayoutSection = "JotletForm";
constexpr const char* ToolbarPrefix = "JotletForm_Toolbar_";
constexpr const char* OptionsSection = "JotletForm_ToolbarOptions";
constexpr const char16_t* JotletFilter = u"Jotlet files (*.jtl)|*.jtl";
constexpr Cardinal SC_MINIMIZE_COMMAND = 0xF020, SC_MAXIMIZE_COMMAND = 0xF030, SC_RESTORE_COMMAND = 0xF120;
// The icons of the main toolbar's items in the three lists.
constexpr Integer IconNew = 0, IconOpen = 1, IconSave = 2, IconSaveAs = 3, IconSend = 4;

// Without a data module the name is empty, which LoadLayout and SaveLayout both take as "no layout
// to keep" and return at once.
AnsiString JotletSettingsFile() { return dm != nullptr ? dm->Folders().SettingsFileName() : AnsiString(); }

// Cuts the folder off for display: "/home/notes/list.jtl" gives "list.jtl", and a name without any
// separator comes back whole.
WideString JotletNamePart(const WideString& FileName) {
  return UTF8Decode(std::filesystem::path(UTF8Encode(FileName)).filename().string());
}

// A folder as LastOpenJotletsPath keeps it: with its final separator.
WideString JotletFolderOf(const WideString& FileName) {
  // parent_path drops the last separator, so it is put back: "/home/notes/list.jtl" gives
  // "/home/notes/".
  return UTF8Decode(std::filesystem::path(UTF8Encode(FileName)).parent_path().string() + "/");
}

// With no dialogs to ask through, the answer is the third button, which is Cancel in both callers,
// so edits are neither saved nor dropped without the user's word.
Integer JotletAsk(const WideString& Text, const std::vector<WideString>& Buttons) {
  if (dm == nullptr || dm->Dialogs == nullptr) return mrThirdButton;
  return dm->Dialogs->Ask(TDataModuleMessage::Confirmation, Text, Buttons);
}

void JotletError(const WideString& Text) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(TDataModuleMessage::Error, Text);
}

TTBCustomItem* JotletToolButton(TTBCustomItem* Parent, TBasicAction* Action, const char* Name) {
  auto* item = new TSpTBXItem(Parent);
  item->SetName(Name);
  item->SetAction(Action);
  Parent->Add(item);
  return item;
}

// Separators and unnamed entries leave Name empty and skip SetName. Named ones need a name that is
// unique within Owner, as the VCL demands of components.
TMenuItem* JotletMenuItem(TComponent* Owner, TMenuItem* Parent, const WideString& Caption, const char* Name = "") {
  auto* item = new TMenuItem(Owner);
  if (Name[0] != 0) item->SetName(Name);
  item->SetCaption(Caption);
  Parent->Add(item);
  return item;
}

TMenuItem* JotletMenuAction(TComponent* Owner, TMenuItem* Parent, TBasicAction* Action) {
  auto* item = new TMenuItem(Owner);
  item->SetAction(Action);
  Parent->Add(item);
  return item;
}

}  // namespace

// ---- the list of open windows -------------------------------------------------

std::vector<TJotletWindow*> TJotletWindowList::OpenWindows() {
  // Hands out a copy, so a caller may close windows while walking it: closing one erases it from
  // FForms but not from the copy. The pointers themselves do not outlive their windows.
  return std::vector<TJotletWindow*>(FForms.begin(), FForms.end());
}

// Nobody has to keep or free the result: the form adds itself to the list in its constructor and
// frees itself on close.
TJotletWindow* TJotletWindowList::NewWindow() { return new TJotletForm(nullptr); }

void TJotletWindowList::Removed(TJotletForm* Form) { std::erase(FForms, Form); }

// The local static is built on first call, so the registration below can use it during static
// initialisation, whatever order the program's source files are initialised in.
TJotletWindowList& JotletWindowList() {
  static TJotletWindowList list;
  return list;
}

namespace {
// The comma expression exists for its side effect: the list is registered before main runs, and
// the constant is merely something to initialise.
const bool JotletsRegistered = (RegisterJotletWindows(&JotletWindowList()), true);
}  // namespace


// ---- creation -------------------------------------------------------------------

TJotletForm::TJotletForm(TComponent* AOwner) : TBaseRichEditForm(AOwner) {
  SetName("JotletForm");
  SetCaption(Untitled);
  SetClientWidth(490);
  SetClientHeight(371);
  // SaveFile puts the window's position and size into the document properties; these two options
  // let such properties travel with the RVF stream in both directions.
  rve->Document().RVFOptions.Include(rvfoSaveDocProperties);
  rve->Document().RVFOptions.Include(rvfoLoadDocProperties);
  tbrveFontFormat->SetVisible(false);
  tbrveParagraph->SetVisible(false);
  rimFieldMarker->SetCaption(u"Database Field");
  if (Commands && Commands->tbiFieldMarkers != nullptr) Commands->tbiFieldMarkers->SetCaption(u"Insert Field Marker");

  // The three lists are still empty here. They must exist before BuildToolbar, which gives
  // ImageList24 to the toolbar, and are filled further down.
  ImageList16 = new TPlixPngImageList(this);
  ImageList16->SetName("ImageList16");
  ImageList16->SetWidth(16);
  ImageList16->SetHeight(16);
  ImageList24 = new TPlixPngImageList(this);
  ImageList24->SetName("ImageList24");
  ImageList24->SetWidth(24);
  ImageList24->SetHeight(24);
  ImageList32 = new TPlixPngImageList(this);
  ImageList32->SetName("ImageList32");
  ImageList32->SetWidth(32);
  ImageList32->SetHeight(32);

  JotletActions = new TActionList(this);
  JotletActions->SetName("JotletActions");
  // Builds one action and hangs it in JotletActions, the list the key handler below searches.
  // Image -1 means no icon and Key 0 no shortcut. Run is copied into the handler, so it outlives
  // this constructor.
  auto action = [this](const char* Name, const WideString& Caption, const WideString& Hint, Integer Image,
                       TShortCut Key, std::function<void()> Run) {
    auto* a = new TAction(this);
    a->SetName(Name);
    a->SetCaption(Caption);
    a->SetHint(Hint);
    a->SetImageIndex(Image);
    a->SetShortCut(Key);
    a->SetActionList(JotletActions);
    a->OnExecute = [Run](TObject*) { Run(); };
    return a;
  };
  actNew = action("actJotletNew", u"New Jotlet", u"Create New Jotlet", IconNew, ShortCut('N', scCtrl),
                  [this] { actNewExecute(); });
  actOpen = action("actJotletOpen", u"Open...", u"Open a different Jotlet", IconOpen, ShortCut('O', scCtrl),
                   [this] { actOpenExecute(); });
  actSave = action("actJotletSave", u"Save", u"Save", IconSave, ShortCut('S', scCtrl), [this] { actSaveExecute(); });
  actSaveAs = action("actJotletSaveAs", u"Save As...", u"Save As...", IconSaveAs, ShortCut('S', scCtrl | scShift),
                     [this] { SaveAs(); });
  // Opening another window is left to the data module's own action, so nothing happens here when
  // there is no data module.
  actNewWindow = action("actJotletNewWindow", u"New Jotlet Window", u"New Jotlet Window", -1, 0, [] {
    if (dm != nullptr && dm->actNewJotlet != nullptr) dm->actNewJotlet->Execute();
  });
  actClose = action("actJotletClose", u"Close", u"Close", -1, 0, [this] { Close(); });
  actSend = action("actJotletSend", u"Send", u"Send Note over Network", IconSend, 0, [this] {
    if (dm != nullptr) dm->SendNetworkNote(NoteView(), FOpenFilename);
  });
  // Save is enabled only while there are changes; the state is worked out anew at each action
  // update.
  actSave->OnUpdate = [this](TObject*) { actSave->SetEnabled(IsModified()); };

  BuildToolbar();
  BuildMenus();

  // The window's own shortcuts come before the editor's.
  TKeyEvent editorKeys = rve->OnKeyDown;
  // The editor's earlier handler is kept as a copy and gets the keys that match no action here.
  // Ctrl+S, for example, is found in JotletActions, so the editor's handler never sees it.
  rve->OnKeyDown = [this, editorKeys](TObject* Sender, Word& Key, TShiftState Shift) {
    const TShortCut pressed =
        ShortCutOfKey(Key, Shift.Contains(ssShift), Shift.Contains(ssCtrl), Shift.Contains(ssAlt));
    if (TCustomAction* a = JotletActions->FindShortCut(pressed)) {
      // A key set to 0 counts as used up, by VCL convention. It is cleared before Execute, since
      // the command may open a dialog or close the window.
      Key = 0;
      a->Execute();
      return;
    }
    if (editorKeys) editorKeys(Sender, Key, Shift);
  };
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
  // The inherited handler runs first and its choice is then replaced by caFree, so closing
  // destroys the window and the destructor takes it off the list.
  TCloseEvent baseClose = OnClose;
  OnClose = [baseClose](TObject* Sender, TCloseAction& Action) {
    if (baseClose) baseClose(Sender, Action);
    Action = caFree;
  };

  // FormCreate: the icons, an empty unbound note, the shared layout.
  if (ImageList32->Count() == 0) {
    try {
      LoadPngIconResources(ImageList32, "MainToolbar_", 34);
    } catch (const std::exception&) {
      // A program without the icons still shows the captions.
    }
    // The smaller lists are filled from the 32 pixel one, so this has to follow the load.
    CopyPngImageList(ImageList32, ImageList24);
    CopyPngImageList(ImageList32, ImageList16);
  }
  EditorMode = 0;
  ExSplitter3->SetVisible(false);
  PanelRichTools->SetVisible(false);
  FieldMarkersAllowed = true;
  FOpenFilename = Untitled;
  if (dm != nullptr && dm->Settings.JotletAlwaysOnTop) SetFormStyle(fsStayOnTop);
  LoadLayout();
  SetIsModified(false);
  UpdateCaption();
  // Comes last, so the list holds only finished windows. A constructor that throws runs no
  // destructor, and an earlier entry would then stay behind as a dangling pointer.
  JotletWindowList().Added(this);
}

// Leaving the list here and not in OnClose also covers a window that is deleted without being
// closed.
TJotletForm::~TJotletForm() { JotletWindowList().Removed(this); }

// Needs the actions and ImageList24 to exist already. The buttons take caption, hint, icon and
// enabled state from their actions, so changes belong in the action.
void TJotletForm::BuildToolbar() {
  tbMainToolbar = new TSpTBXToolbar(this);
  tbMainToolbar->SetName("tbMainToolbar");
  tbMainToolbar->SetCaption(u"Main Toolbar");
  tbMainToolbar->SetParent(RVEDockTop);
  tbMainToolbar->SetDockRow(0);
  tbMainToolbar->SetImages(ImageList24);
  TTBCustomItem* items = tbMainToolbar->Items();
  tbiNew = JotletToolButton(items, actNew, "tbiJotletNew");
  auto* open = new TSpTBXSubmenuItem(items);
  open->SetName("tbiJotletOpen");
  open->SetAction(actOpen);
  // Splits the button: its face runs actOpen, while the arrow opens the list that OnPopup fills.
  open->SetDropdownCombo(true);
  // The Jotlet folder's files, as the data module lists them.
  open->OnPopup = [](TObject* Sender) {
    if (dm != nullptr && dm->sbmJotletsFilesPopup) dm->sbmJotletsFilesPopup(Sender);
  };
  items->Add(open);
  tbiOpen = open;
  tbiSave = JotletToolButton(items, actSave, "tbiJotletSave");
  tbiSaveAs = JotletToolButton(items, actSaveAs, "tbiJotletSaveAs");
  items->Add(new TSpTBXSeparatorItem(items));
  tbiSend = JotletToolButton(items, actSend, "tbiJotletSend");
  // The title bar cannot carry a button of the program's own under a window
  // manager's frame: the editor menu opens from the toolbar's end instead.
  tbiEditorMenu = new TSpTBXItem(items);
  tbiEditorMenu->SetName("tbiJotletEditorMenu");
  tbiEditorMenu->SetCaption(u"v");
  tbiEditorMenu->SetHint(u"Menu");
  tbiEditorMenu->OnClick = [this](TObject*) {
    // Places the menu just under the bar, 16 pixels in from its right end: a bar 400 wide and 30
    // high gives the client point (384, 30), then turned into screen coordinates.
    const TPoint at = tbMainToolbar->ClientToScreen(TPoint{tbMainToolbar->Width() - 16, tbMainToolbar->Height()});
    pmFullEditorMenu->Popup(at.X, at.Y);
  };
  items->Add(tbiEditorMenu);
}

// Must follow BuildToolbar, because the table below copies the pointer in tbMainToolbar as it is
// at this moment.
void TJotletForm::BuildMenus() {
  const std::vector<std::pair<WideString, TControl*>> bars = {
      {u"Main Toolbar", tbMainToolbar},   {u"Text Color Bar", twNoteTextColors},
      {u"Font Format", tbrveFontFormat},  {u"Paragraph Format", tbrveParagraph},
      {u"Table Tools", tbrveTable},       {u"Insert Tools", tbrveInsertTools},
      {u"Ruler", RVRuler1}};
  // Adds one show/hide entry per bar to Parent and returns a function that refreshes their checks.
  // The number after the prefix keeps names apart, here "pbToolbars0" to "pbToolbars6", and the
  // differing prefixes let the same bars appear in two menus.
  auto toggles = [this, &bars](TMenuItem* Parent, const char* Prefix) {
    Integer n = 0;
    for (const auto& [caption, control] : bars) {
      TMenuItem* item = JotletMenuItem(this, Parent, caption, (AnsiString(Prefix) + IntToStr(n++)).c_str());
      // A plain copy of the pointer for the handler to capture; control itself is only a reference
      // into bars, which is gone once BuildMenus returns.
      TControl* target = control;
      item->OnClick = [target](TObject*) { target->SetVisible(!target->Visible()); };
    }
    // The checks follow the bars as the menu opens.
    return [Parent, bars] {
      // Pairs entries with bars by position from 0, so nothing may be put in front of the toggles
      // in Parent. The function holds its own copy of bars, since it runs long after BuildMenus
      // has ended.
      for (Integer i = 0; i < static_cast<Integer>(bars.size()); ++i) Parent->Items(i)->SetChecked(bars[i].second->Visible());
    };
  };

  pbToolbars = new TPopupMenu(this);
  pbToolbars->SetName("pbToolbars");
  // The toggles go in first and the separator and Cancel after them, which keeps entry i on bar i.
  auto checkBars = toggles(pbToolbars->Items(), "pbToolbars");
  JotletMenuItem(this, pbToolbars->Items(), u"-");
  // Has no handler: choosing it just closes the menu.
  JotletMenuItem(this, pbToolbars->Items(), u"Cancel", "pbToolbarsCancel");
  pbToolbars->OnPopup = [checkBars](TObject*) { checkBars(); };

  pmToolbarOptions = new TPopupMenu(this);
  pmToolbarOptions->SetName("pmToolbarOptions");
  TMenuItem* options = pmToolbarOptions->Items();
  // The order is tied to the OnPopup handler below, which expects 32, 24 and 16 at positions 0, 1
  // and 2 of the menu.
  const Integer sizes[] = {32, 24, 16};
  const WideString sizeCaptions[] = {u"Large Icons", u"Medium Icons", u"Small Icons"};
  for (Integer i = 0; i < 3; ++i) {
    TMenuItem* item = JotletMenuItem(this, options, sizeCaptions[i], (AnsiString("pmtoIconSize") + IntToStr(sizes[i])).c_str());
    item->SetRadioItem(true);
    // One shared group makes the three sizes exclude each other as radio items.
    item->SetGroupIndex(1);
    const Integer size = sizes[i];
    // The target is looked up at the click, not now: it is the toolbar the menu was opened on, or
    // the main toolbar when none was noted.
    item->OnClick = [this, size](TObject*) { SetToolbarImageSize(FOptionsToolbar ? FOptionsToolbar : tbMainToolbar, size); };
  }
  JotletMenuItem(this, options, u"-");
  TMenuItem* show = JotletMenuItem(this, options, u"Show Captions", "pmtoShowCaptions");
  show->SetHint(u"Show or Hide Captions");
  show->OnClick = [this](TObject*) {
    if (dm != nullptr) dm->SetToolbarDisplayMode(FOptionsToolbar ? FOptionsToolbar : tbMainToolbar, 0);
  };
  JotletMenuItem(this, options, u"Hide Captions", "pmtoHideCaptions")->OnClick = [this](TObject*) {
    if (dm != nullptr) dm->SetToolbarDisplayMode(FOptionsToolbar ? FOptionsToolbar : tbMainToolbar, 2);
  };
  JotletMenuItem(this, options, u"-");
  TMenuItem* showBars = JotletMenuItem(this, options, u"Show Toolbars", "pmtoShowToolbars");
  // These toggles sit in a submenu of their own, so their positions start at 0 there, whatever
  // stands before "Show Toolbars".
  auto checkShown = toggles(showBars, "pmtoShowToolbars");
  JotletMenuItem(this, options, u"-");
  JotletMenuItem(this, options, u"Cancel", "pmtoCancel");
  pmToolbarOptions->OnPopup = [this, options, checkShown](TObject*) {
    // Notes which toolbar was right-clicked, for the size and caption entries. The cast gives null
    // for a component of another kind, and the main toolbar then stands in.
    FOptionsToolbar = dynamic_cast<TSpTBXToolbar*>(pmToolbarOptions->PopupComponent());
    TSpTBXToolbar* bar = FOptionsToolbar ? FOptionsToolbar : tbMainToolbar;
    const Integer width = bar->Images() != nullptr ? bar->Images()->Width() : 0;
    // A width of 24 checks only entry 1; a bar without images counts as 0 wide and checks none.
    for (Integer i = 0; i < 3; ++i) options->Items(i)->SetChecked(width == (i == 0 ? 32 : i == 1 ? 24 : 16));
    checkShown();
  };

  // This menu also marks the bars whose icon size is kept: LoadLayout and SaveLayout skip a bar
  // with a different popup menu. Giving it to another toolbar would make that bar's size persist
  // too.
  tbMainToolbar->SetPopupMenu(pmToolbarOptions);
  for (TControl* bar : std::initializer_list<TControl*>{RVRuler1, tbrveFontFormat, tbrveParagraph, tbrveTable,
                                                         tbrveInsertTools, twNoteTextColors})
    bar->SetPopupMenu(pbToolbars);

  // "Document" in front of the editor menu's entries.
  pmfeDocument = new TMenuItem(this);
  pmfeDocument->SetName("pmfeDocument");
  pmfeDocument->SetCaption(u"Document");
  pmFullEditorMenu->Items()->Insert(0, pmfeDocument);
  JotletMenuAction(this, pmfeDocument, actNew);
  JotletMenuAction(this, pmfeDocument, actOpen);
  JotletMenuAction(this, pmfeDocument, actSave);
  JotletMenuAction(this, pmfeDocument, actSaveAs);
  // The View entry is found by its component name. If none has that name, or it is no menu item,
  // the extra toggle is left out without an error.
  if (auto* view = dynamic_cast<TMenuItem*>(FindComponent("pmfeView"))) {
    auto* item = new TMenuItem(this);
    item->SetName("pmfeViewMainToolbar");
    item->SetCaption(u"Main Toolbar");
    item->OnClick = [this](TObject*) { tbMainToolbar->SetVisible(!tbMainToolbar->Visible()); };
    view->Insert(0, item);
  }
}

// Runs when the window handle is created, so the topmost style is there from the start and again
// after the handle is recreated.
void TJotletForm::CreateParams(TCreateParams& Params) {
  TBaseRichEditForm::CreateParams(Params);
  if (dm != nullptr && dm->Settings.JotletAlwaysOnTop) Params.ExStyle |= WS_EX_TOPMOST;
}

void TJotletForm::WndProc(TMessage& Message) {
  // Each Jotlet minimises, maximises and restores on its own, not with the
  // program.
  if (Message.Msg == WM_SYSCOMMAND) {
    // Windows uses the low four bits of this parameter itself, so they are masked off before
    // comparing: 0xF032 becomes 0xF030 and counts as maximise. The three cases return early, which
    // keeps the inherited handling from seeing them.
    switch (Message.WParam & 0xFFF0) {
      case SC_MINIMIZE_COMMAND: TForm::SetWindowState(wsMinimized); Message.Result = 0; return;
      case SC_MAXIMIZE_COMMAND: TForm::SetWindowState(wsMaximized); Message.Result = 0; return;
      case SC_RESTORE_COMMAND: TForm::SetWindowState(wsNormal); Message.Result = 0; return;
      default: break;
    }
  }
  TBaseRichEditForm::WndProc(Message);
}

// Raises a size that is too small to the minimum, including one read from the settings by
// LoadLayout. The position passes through unchanged.
void TJotletForm::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  TForm::SetBounds(ALeft, ATop, std::max(AWidth, MinWidth), std::max(AHeight, MinHeight));
}

void TJotletForm::BringToFront() {
  TControl::BringToFront();
  // The VCL raises an exception when a hidden or disabled window is given the focus, hence the
  // test.
  if (Visible() && Enabled()) SetFocus();
}

void TJotletForm::SetAlwaysOnTop(bool OnTop) { SetFormStyle(OnTop ? fsStayOnTop : fsNormal); }

// ---- state ----------------------------------------------------------------------

void TJotletForm::SetOpenFilename(const WideString& Value) {
  FOpenFilename = Value;
  UpdateCaption();
}

void TJotletForm::SetIsModified(bool Value) {
  // The flag is stored first because UpdateCaption reads it back through IsModified.
  TBaseRichEditForm::SetIsModified(Value);
  UpdateCaption();
}

// A changed "/home/notes/list.jtl" shows as "Jotlet - list.jtl (Has Changed) ". The caption is set
// only when it differs, as this runs at each change of the flag or the name.
void TJotletForm::UpdateCaption() {
  WideString caption = u"Jotlet - " + JotletNamePart(FOpenFilename);
  if (IsModified()) caption += u" (Has Changed) ";
  if (caption != Caption()) SetCaption(caption);
}

// Replaces the contents only. The modified flag, the name and the row ids stay as they are, so the
// caller has to reset them, as actNewExecute does.
void TJotletForm::EmptyDocument() {
  ClearAndTheme();
  EnsureUnicodeStyles(rve);
  FinishLoad();
}

// ---- files and rows -------------------------------------------------------------

bool TJotletForm::OpenFile(const WideString& FileName) {
  std::error_code error;
  // Passing an error code makes a missing or unreachable path a plain false instead of an
  // exception. Testing before the question spares the user from deciding about edits for a file
  // that cannot be opened.
  if (!std::filesystem::is_regular_file(std::filesystem::path(UTF8Encode(FileName)), error)) return false;
  // Unsaved edits are not thrown away by reading the file over them.
  if (IsModified() && !AskToSave()) return false;
  return LoadFile(FileName);
}

// Loads without asking about unsaved edits; OpenFile and actOpenExecute settle that before they
// call it. The file test is repeated because actOpenExecute comes here directly.
bool TJotletForm::LoadFile(const WideString& FileName) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::path(UTF8Encode(FileName)), error)) return false;
  if (dm != nullptr && dm->MRUJotlets != nullptr) dm->MRUJotlets->Add(FileName);
  try {
    ClearAndTheme();
    EnsureUnicodeStyles(rve);
    // Others may read the file meanwhile but not write to it, so the content cannot change halfway
    // through.
    TFileStream stream(UTF8Encode(FileName), fmOpenRead | fmShareDenyWrite);
    const bool read = rve->LoadRVFFromStream(stream);
    FinishLoad();
    if (!read) return false;
  } catch (const std::exception&) {
    return false;
  }
  // The note leaves its database row only once the file has been read; from here on SaveFile
  // writes to the file.
  BoundNoteId = -1;
  BoundDiaryId = -1;
  // The field is set directly because SetIsModified on the next line refreshes the caption, and
  // needs the new name for it.
  FOpenFilename = FileName;
  SetIsModified(false);
  if (dm != nullptr) dm->Settings.LastOpenJotletsPath = JotletFolderOf(FileName);
  return true;
}

// Writes to a file when the note is unbound, otherwise to its row. A file failure throws
// EFCreateError, a row failure shows a message and returns; both skip the last line, so the note
// still counts as modified and AskToSave can tell.
void TJotletForm::SaveFile(const WideString& FileName) {
  SetOpenFilename(FileName);
  if (!Bound()) {
    std::vector<WideString>& properties = rve->Document().DocProperties;
    // Replaces the whole property list, and must come before the document is streamed. A window at
    // 100, 80 sized 490 by 371 gives "WL=100", "WT=80", "WW=490", "WH=371".
    properties = {u"WL=" + UTF8Decode(IntToStr(Left())), u"WT=" + UTF8Decode(IntToStr(Top())),
                  u"WW=" + UTF8Decode(IntToStr(Width())), u"WH=" + UTF8Decode(IntToStr(Height()))};
    // The document is turned into bytes in memory first, so an error while doing that touches
    // nothing on disk.
    TMemoryStream bytes;
    rve->SaveRVFToStream(bytes, false);
    // Written beside the file and moved over it: a failed write leaves the
    // old note whole.
    const std::string target = UTF8Encode(FileName);
    // The temporary file lies in the target's own folder, so the rename stays within one file
    // system: "a.jtl" is written as "a.jtl.saving".
    const std::string temporary = target + ".saving";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out.write(static_cast<const char*>(bytes.Memory()), static_cast<std::streamsize>(bytes.GetSize()));
      // Closing flushes what is still buffered, so the single test after it catches a failed open,
      // write or flush.
      out.close();
      if (!out) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw EFCreateError("Cannot create file \"" + target + "\"");
      }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
      std::filesystem::remove(temporary, error);
      throw EFCreateError("Cannot create file \"" + target + "\"");
    }
    if (dm != nullptr && dm->MRUJotlets != nullptr) dm->MRUJotlets->Add(FileName);
  } else {
    // The journal id decides: from 0 upward the entry goes to the journal side, otherwise
    // BoundNoteId is used. The value -1 stands for "no row".
    const bool journal = BoundDiaryId >= 0;
    if (dm == nullptr || !dm->Table("Folders").GetActive() ||
        !dm->Table(journal ? "DiaryProperties" : "NoteProperties").GetActive()) {
      JotletError(u"The database is not open, so the note could not be saved.");
      return;
    }
    if (!SaveDocumentBody(*this, journal, journal ? BoundDiaryId : BoundNoteId)) {
      // Clearing the flag here would lose the edits on close.
      JotletError(journal ? u"This Journal Entry no longer exists in the database, so the note could not be saved. "
                          u"Use \"Save As...\" to keep it as a file."
                        : u"This document no longer exists in the database, so the note could not be saved. "
                          u"Use \"Save As...\" to keep it as a file.");
      return;
    }
  }
  SetIsModified(false);
}

// ---- commands -------------------------------------------------------------------

void TJotletForm::actSaveExecute() {
  // An untitled note has no target yet, so Save turns into Save As for it.
  if (FOpenFilename != Untitled)
    SaveFile(FOpenFilename);
  else
    SaveAs();
}

// Returns false when the user backs out at either question, with the note still bound as before.
// True means SaveFile came back; a failed file write leaves by exception instead.
bool TJotletForm::SaveAs() {
  if (Bound()) {
    const WideString text =
        BoundDiaryId >= 0
            ? WideString(u"If you save this Journal Entry as a file, it will no longer be a Journal Entry document. "
                         u"The original Journal Entry will still be intact.\r\n\r\nDo you wish to continue:")
            : WideString(u"If you save this document as a file, it will no longer be a database document. The "
                         u"original document will still be intact.\r\n\r\nDo you wish to continue:");
    if (JotletAsk(text, {u"&Save as a file...", u"Do &Not Save", u"&Cancel"}) != mrFirstButton) return false;
  }
  if (dm == nullptr || dm->Dialogs == nullptr) return false;
  // The dialog object belongs to the data module and is reused, so title, filter and extension are
  // set afresh each time. Its folder is filled in only when empty, which keeps the last one used.
  TSaveFileDialog& dialog = dm->SaveDialog1;
  dialog.Title = u"Vellumix  - Save Jotlet";
  dialog.DefaultExtension = u"jtl";
  dialog.Filter = JotletFilter;
  dialog.FilterIndex = 1;
  if (dialog.InitialFolder.empty()) dialog.InitialFolder = dm->Settings.LastOpenJotletsPath;
  WideString file;
  if (!dm->Dialogs->AskSaveFile(dialog, file) || file.empty()) return false;
  dialog.InitialFolder = JotletFolderOf(file);
  dm->Settings.LastOpenJotletsPath = dialog.InitialFolder;
  // The ids must be cleared before SaveFile, or it would write to the row instead of the file.
  // Waiting until a file is chosen keeps a cancelled dialog from unbinding the note.
  BoundNoteId = -1;
  BoundDiaryId = -1;
  SaveFile(file);
  return true;
}

// True means the caller may replace or close the note. After "Do Not Save" the modified flag is
// still set, so the caller has to clear it. An answer other than the first two counts as Cancel.
bool TJotletForm::AskToSave() {
  const Integer answer =
      JotletAsk(u"Do you want to save changes to: " + JotletNamePart(FOpenFilename), {u"&Save", u"Do &Not Save", u"&Cancel"});
  if (answer == mrSecondButton) return true;
  if (answer != mrFirstButton) return false;
  // Only a save that happened lets the caller go on: a cancelled save dialog
  // or a failed bound save keeps the note.
  actSaveExecute();
  return !IsModified();
}

void TJotletForm::actOpenExecute() {
  // Asked before the dialog opens. If the user declines to save and then cancels the dialog, the
  // note and its modified flag are still as they were.
  if (IsModified() && !AskToSave()) return;
  if (dm == nullptr || dm->Dialogs == nullptr) return;
  TOpenDatabaseFileDialog dialog;
  dialog.Title = u"Vellumix  - Open an Existing Jotlet";
  dialog.InitialFolder = dm->Settings.LastOpenJotletsPath;
  dialog.Filter = JotletFilter;
  dialog.FilterIndex = 1;
  dialog.FileMustExist = true;
  WideString file;
  if (!dm->Dialogs->AskOpenDatabaseFile(dialog, file) || file.empty()) return;
  dm->Settings.LastOpenJotletsPath = JotletFolderOf(file);
  // SaveAs fills this folder only when it is empty, so it is set here too; the next Save As then
  // starts where the file was opened.
  dm->SaveDialog1.InitialFolder = dm->Settings.LastOpenJotletsPath;
  // The user was asked about the edits already.
  LoadFile(file);
}

void TJotletForm::actNewExecute() {
  if (IsModified() && !AskToSave()) return;
  // Clearing the ids cuts the note off from its row, and the Untitled name set at the end sends
  // the next Save to Save As.
  BoundNoteId = -1;
  BoundDiaryId = -1;
  EmptyDocument();
  SetIsModified(false);
  SetOpenFilename(Untitled);
}

void TJotletForm::FormCloseQuery(TObject* Sender, bool& CanClose) {
  // The layout is stored before the question about edits, so it is kept even if the user then
  // cancels the close.
  SaveLayout();
  TBaseRichEditForm::FormCloseQuery(Sender, CanClose);
  if (IsModified() && !AskToSave()) {
    CanClose = false;
    return;
  }
  // After "Do Not Save" the flag is still set; clearing it keeps a second close query from asking
  // again. CanClose is then set outright, whatever the inherited handler put there.
  SetIsModified(false);
  CanClose = true;
}

// ---- layout ---------------------------------------------------------------------

std::vector<TSpTBXToolbar*> TJotletForm::Toolbars() const {
  // LoadLayout and SaveLayout both use this list, so a toolbar added here is restored and stored
  // alike. It needs BuildToolbar to have run.
  return {tbMainToolbar, tbrveFontFormat, tbrveParagraph, tbrveTable, tbrveInsertTools, twNoteTextColors};
}

// A size other than 16, 24 or 32 finds no list and leaves the toolbar as it is, so a stored 20 has
// no effect.
void TJotletForm::SetToolbarImageSize(TSpTBXToolbar* Toolbar, Integer Size) {
  TPlixPngImageList* list = Size == 16 ? ImageList16 : Size == 24 ? ImageList24 : Size == 32 ? ImageList32 : nullptr;
  if (Toolbar != nullptr && list != nullptr) Toolbar->SetImages(list);
}

void TJotletForm::LoadLayout() {
  const AnsiString file = JotletSettingsFile();
  if (file.empty()) return;
  TplixRegistry settings(file);
  LoadToolbarPositions(settings, ToolbarPrefix, Toolbars());
  const bool options = settings.OpenKey(OptionsSection, false);
  for (TSpTBXToolbar* bar : Toolbars()) {
    if (bar->PopupMenu() != pmToolbarOptions || bar->Images() == nullptr) continue;
    const AnsiString name = bar->Name() + "_ImageSize";
    // The size is kept per toolbar, as in "tbMainToolbar_ImageSize"; without the key or the value
    // it falls back to 24.
    SetToolbarImageSize(bar, options && settings.ValueExists(name) ? settings.ReadInteger(name) : 24);
  }
  if (options) settings.CloseKey();
  if (settings.KeyExists(LayoutSection) && settings.OpenKey(LayoutSection, false)) {
    // Maximising comes first, because the stored bounds are applied only to a window in its normal
    // state.
    if (settings.ValueExists("Maximized") && settings.ReadBool("Maximized")) TForm::SetWindowState(wsMaximized);
    if (TForm::WindowState() == wsNormal) {
      // Starts from the present bounds, so a value absent from the settings keeps what the window
      // has: with only Width stored, the other three do not move.
      Integer left = Left(), top = Top(), width = Width(), height = Height();
      if (settings.ValueExists("Top")) top = settings.ReadInteger("Top");
      if (settings.ValueExists("Left")) left = settings.ReadInteger("Left");
      if (settings.ValueExists("Width")) width = settings.ReadInteger("Width");
      if (settings.ValueExists("Height")) height = settings.ReadInteger("Height");
      SetBounds(left, top, width, height);
    }
    ReadEditorPanes(settings, *this);
    settings.CloseKey();
  }
  settings.Close();
}

void TJotletForm::SaveLayout() {
  const AnsiString file = JotletSettingsFile();
  if (file.empty()) return;
  TplixRegistry settings(file);
  SaveToolbarPositions(settings, ToolbarPrefix, Toolbars());
  // Unlike the loading side, which passes false, true lets the key be created on the first save.
  if (settings.OpenKey(OptionsSection, true)) {
    for (TSpTBXToolbar* bar : Toolbars())
      if (bar->PopupMenu() == pmToolbarOptions && bar->Images() != nullptr)
        settings.WriteInteger(bar->Name() + "_ImageSize", bar->Images()->Width());
    settings.CloseKey();
  }
  if (settings.OpenKey(LayoutSection, true)) {
    if (BorderStyle() != bsNone) {
      settings.WriteBool("Maximized", TForm::WindowState() == wsMaximized);
      // Bounds are written only in the normal state. Closing a maximised window stores Maximized
      // as true and leaves the earlier Top, Left, Width and Height in the settings untouched.
      if (TForm::WindowState() == wsNormal) {
        settings.WriteInteger("Top", Top());
        settings.WriteInteger("Left", Left());
        settings.WriteInteger("Width", Width());
        settings.WriteInteger("Height", Height());
      }
    }
    WriteEditorPanes(settings, *this);
    settings.CloseKey();
  }
  settings.Close();
}
