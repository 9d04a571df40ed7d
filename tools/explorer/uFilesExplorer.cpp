/*
 * Runs a file browser window: a folder tree above a preview pane on the left, a filtered file list
 * on the right. A selection in the list drives PreviewFile, which picks the rich text view, the
 * picture view or a message, and then UpdateFileLinks, which looks up the file's link record. The
 * picture commands and mouse handlers share the scale, the mouse mode and the selection band, and
 * UpdateCommands copies that state back to the menus in idle time. The list is not filtered and
 * nothing is previewed until FormShow sets FShown. Closing the window saves its settings and
 * clears the global pointer through which the tool window at the end finds it.
 */
#include "tools/explorer/uFilesExplorer.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "controls/FormPlace.h"
#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/uluDynaMess.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/CommandFocus.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/ItemLinks.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/RichViewBodies.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/gr32/ImgView32.h"
#include "platform/gr32/RubberbandLayer.h"
#include "platform/richview/RVDocument.h"
#include "platform/richview/RVRtf.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RVTextFiles.h"
#include "platform/richview/RichView.h"
#include "platform/richview/RichViewXML.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Unicode.h"
#include "platform/shellviews/VirtualExplorerEasyListview.h"
#include "platform/shellviews/VirtualExplorerTreeview.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"

// Set by the tool window's Show, not by the constructor, and cleared on close and in the
// destructor, so code that tests it for null does not reach a destroyed window.
TFilesExplorer* FilesExplorer = nullptr;

namespace {

constexpr const char* ExplorerSection = "vxFilesExplorer";
// The toolbar's name is appended, so tbView keeps its place under
// "vxFilesExplorer\Toolbar_tbView".
constexpr const char* ExplorerToolbarPrefix = "vxFilesExplorer\\Toolbar_";
constexpr Integer ExplorerZoomSteps[] = {300, 200, 150, 100, 75, 50, 25, 10, 5};

// Holds the whole file in memory. The exception for a file that does not open travels through
// LoadRichPreview to PreviewFile, which shows the no-preview text instead.
AnsiString ReadFileBytes(const AnsiString& File) {
  std::ifstream in(File, std::ios::binary);
  if (!in) throw Exception("The file " + File + " cannot be read.");
  return AnsiString(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A text file as paragraphs of text style 0: UTF-8 when the bytes are, else
// one character per byte.
void AddPlainText(TCustomRichView& View, const AnsiString& Bytes) {
  const WideString text = RVIsValidUtf8(Bytes) ? UTF8Decode(Bytes) : WideString(Bytes.begin(), Bytes.end());
  std::size_t from = 0;
  // The test is <= so that an empty file still gives one empty paragraph and a final line break
  // gives an empty last one. "a\r\nb" becomes the two paragraphs "a" and "b", the "\r" being cut
  // off each line's end.
  while (from <= text.size()) {
    std::size_t end = text.find(u'\n', from);
    WideString line = text.substr(from, end == WideString::npos ? WideString::npos : end - from);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    View.AddNLW(line, 0, 0);
    if (end == WideString::npos) break;
    from = end + 1;
  }
}

// With the error code overload a path that does not exist gives false instead of an exception. A
// symbolic link is judged by the file it points to.
bool RegularFile(const WideString& Path) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::path(UTF8Encode(Path)), error);
}

}  // namespace

// Builds the window in code. The order matters: the controls come first, because the commands and
// menus refer to them, and the settings come after both, because loading them resizes panes, sets
// the list's view and changes toolbar images. Handlers set on the way may be called before the
// window is shown, which is why several of them test FShown.
TFilesExplorer::TFilesExplorer(TComponent* AOwner) : TWinMagnetForm(AOwner), FStyle(std::make_unique<TRVStyle>()) {
  SetName("FilesExplorer");
  SetCaption(u"Harlaxon Files Explorer");
  SetClientWidth(692);
  SetClientHeight(473);
  Font()->SetName(u"Segoe UI");

  ImageList16 = new TPlixPngImageList(this);
  ImageList16->SetName("ImageList16");
  ImageList24 = new TPlixPngImageList(this);
  ImageList24->SetName("ImageList24");
  ImageList32 = new TPlixPngImageList(this);
  ImageList32->SetName("ImageList32");
  for (auto [list, size] : {std::pair{ImageList16, 16}, std::pair{ImageList24, 24}, std::pair{ImageList32, 32}}) {
    list->SetWidth(size);
    list->SetHeight(size);
  }
  LoadIcons();

  DockTop = Place<TSpTBXDock>(this, this, 0, 0, 692, 78);
  DockTop->SetName("DockTop");
  DockTop->SetPosition(dpTop);
  tbMainMenu = Place<TSpTBXToolbar>(DockTop, this, 0, 0, 692, 24);
  tbMainMenu->SetName("tbMainMenu");
  tbMainMenu->SetCaption(u"Main Menu");
  tbMainMenu->SetMenuBar(true);
  tbMainToolbar = Place<TSpTBXToolbar>(DockTop, this, 0, 24, 500, 30);
  tbMainToolbar->SetName("tbMainToolbar");
  tbMainToolbar->SetCaption(u"Main Toolbar");
  tbMainToolbar->SetDockRow(1);
  tbView = Place<TSpTBXToolbar>(DockTop, this, 0, 54, 400, 30);
  tbView->SetName("tbView");
  tbView->SetCaption(u"Preview Control Toolbar");
  tbView->SetDockRow(2);

  StatusBar = Place<TSpTBXStatusBar>(this, this, 0, 450, 692, 23);
  StatusBar->SetName("StatusBar");
  StatusBar->SetAlign(alBottom);
  StatusBar->Items()->Add(new TSpTBXRightAlignSpacerItem(this));
  StatusBarCaptionR = new TSpTBXLabelItem(this);
  StatusBarCaptionR->SetName("StatusBarCaptionR");
  StatusBarCaptionR->SetAlignment(taRightJustify);
  StatusBar->Items()->Add(StatusBarCaptionR);

  PanelMain = Place<TPanel>(this, this, 0, 78, 692, 372);
  PanelMain->SetName("PanelMain");
  PanelMain->SetAlign(alClient);
  PanelMain->SetBevelOuter(bvNone);
  Panel1 = Place<TPanel>(PanelMain, this, 0, 0, 237, 372);
  Panel1->SetName("Panel1");
  Panel1->SetAlign(alLeft);
  Panel1->SetBevelOuter(bvNone);
  ExSplitter1 = new TPlixSplitter(this);
  ExSplitter1->SetName("ExSplitter1");
  ExSplitter1->SetParent(PanelMain);
  ExSplitter1->SetAlign(alLeft);
  // 238 lies just beyond Panel1's width of 237, so that among the controls aligned to the left the
  // splitter comes after the panel. ExSplitter2 is placed below the tree in the same way, at 100
  // after a height of 99.
  ExSplitter1->SetLeft(238);
  ExSplitter1->SetWidth(4);
  ExSplitter1->SetMinSize(60);
  Panel2 = Place<TPanel>(PanelMain, this, 242, 0, 450, 372);
  Panel2->SetName("Panel2");
  Panel2->SetAlign(alClient);
  Panel2->SetBevelOuter(bvNone);

  ctlTreeview = Place<TVirtualExplorerTreeview>(Panel1, this, 0, 0, 237, 99);
  ctlTreeview->SetName("ctlTreeview");
  ctlTreeview->SetAlign(alTop);
  ExSplitter2 = new TPlixSplitter(this);
  ExSplitter2->SetName("ExSplitter2");
  ExSplitter2->SetParent(Panel1);
  ExSplitter2->SetAlign(alTop);
  ExSplitter2->SetTop(100);
  ExSplitter2->SetHeight(4);
  ExSplitter2->SetMinSize(60);
  PanelPreview = Place<TPanel>(Panel1, this, 0, 104, 237, 268);
  PanelPreview->SetName("PanelPreview");
  PanelPreview->SetAlign(alClient);
  PanelPreview->SetBevelOuter(bvNone);
  PanelPrevContent = Place<TPanel>(PanelPreview, this, 0, 0, 237, 268);
  PanelPrevContent->SetName("PanelPrevContent");
  PanelPrevContent->SetAlign(alClient);
  PanelPrevContent->SetBevelOuter(bvNone);
  PanelPrevTabs = Place<TPanel>(PanelPrevContent, this, 0, 0, 237, 24);
  PanelPrevTabs->SetName("PanelPrevTabs");
  PanelPrevTabs->SetAlign(alTop);
  PanelPrevTabs->SetBevelOuter(bvNone);
  tbPreviewQuick = Place<TSpTBXToolbar>(PanelPrevTabs, this, 213, 0, 24, 24);
  tbPreviewQuick->SetName("tbPreviewQuick");
  tbPreviewQuick->SetAlign(alRight);
  RecordTabs = new TplixTabset(this);
  RecordTabs->SetName("RecordTabs");
  RecordTabs->SetParent(PanelPrevTabs);
  RecordTabs->SetAlign(alClient);
  RecordTabs->SetTabStyle(tsSingleSlant);
  for (const char16_t* caption : {u"Previe&w", u"&Related Links"}) RecordTabs->AdvTabs()->Add()->SetCaption(caption);
  RecordTabs->SetTabIndex(0);
  // FTab must be stored before UpdateFileLinks runs, since that method decides from it whether the
  // links list is shown. The preview beneath is not touched, so going back to the first tab
  // uncovers it as it was.
  RecordTabs->OnChange = [this](TObject*, Integer NewTab, bool& Allow) {
    Allow = true;
    FTab = NewTab;
    UpdateFileLinks();
  };
  PanelPrevViews = Place<TPanel>(PanelPrevContent, this, 0, 24, 237, 244);
  PanelPrevViews->SetName("PanelPrevViews");
  PanelPrevViews->SetAlign(alClient);
  PanelPrevViews->SetBevelOuter(bvNone);
  lblNoPreview = Place<TLabel>(PanelPrevViews, this, 0, 0, 237, 244);
  lblNoPreview->SetName("lblNoPreview");
  lblNoPreview->SetAlign(alClient);
  lblNoPreview->SetWordWrap(true);
  lblNoPreview->SetAlignment(taCenter);
  lblNoPreview->SetLayout(tlCenter);
  lblNoPreview->SetVisible(false);

  rveNotes = Place<TplixRichView>(PanelPrevViews, this, 0, 0, 237, 244);
  rveNotes->SetName("rveNotes");
  rveNotes->SetAlign(alClient);
  rveNotes->SetStyle(FStyle.get());
  rveNotes->SetVisible(false);
  ApplyThemeToUnicodeRichView(rveNotes);
  // Adds the size and the lower-case class name of a picture to its hint, as in "(Width: 64
  // Height: 32 ...". Items that are not pictures, or have no graphic, keep the hint they came
  // with.
  rveNotes->OnItemHint = [](TObject*, TCustomRVData* Data, Integer ItemNo, WideString& Hint) {
    if (Data == nullptr || ItemNo < 0 || ItemNo >= Data->ItemCount()) return;
    const TCustomRVItemInfo& item = Data->GetItem(ItemNo);
    if ((item.Kind != rvkPicture && item.Kind != rvkHotPicture) || item.Graphic == nullptr) return;
    if (!Hint.empty()) Hint += u" ";
    Hint += u" (Width: " + UTF8Decode(std::to_string(item.Graphic->Width())) + u"  Height: " +
            UTF8Decode(std::to_string(item.Graphic->Height())) + u"  Type: " +
            UTF8Decode(LowerCase(item.Graphic->ClassName())) + u")";
  };

  ivDoodle = Place<TImgView32>(PanelPrevViews, this, 0, 0, 237, 244);
  ivDoodle->SetName("ivDoodle");
  ivDoodle->SetAlign(alClient);
  ivDoodle->SetVisible(false);
  // The custom stage makes the view call OnPaintStage for its background, which is where
  // PaintStage draws the checker squares, the frame and the size label.
  ivDoodle->SetBackgroundStage(pstCustom);
  ivDoodle->SetScrollBarStyle(ThemeBtnFace == clBtnFace ? rbsDefault : rbsMac);
  ivDoodle->OnPaintStage = [this](TObject*, TBitmap32* Buffer) { PaintStage(Buffer); };
  ivDoodle->OnMouseDown = [this](TObject*, TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    ivDoodleMouseDown(Button, Shift, X, Y);
  };
  ivDoodle->OnMouseMove = [this](TObject*, TShiftState Shift, Integer X, Integer Y) { ivDoodleMouseMove(Shift, X, Y); };
  // Releasing whichever button ends the band's drag; the band itself stays where the last move put
  // it.
  ivDoodle->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, Integer, Integer) { FBandDragging = false; };
  // AlwaysFit goes off before the scale changes. Left on, the next resize would fit a large
  // picture again and undo the user's zoom. The zoom commands and the middle drag do the same.
  ivDoodle->OnMouseWheelUp = [this](TObject*, TShiftState, TPoint, bool& Handled) {
    Handled = true;
    AlwaysFit = false;
    SetPreviewScale(PreviewWheelUp(ivDoodle->Scale()));
  };
  ivDoodle->OnMouseWheelDown = [this](TObject*, TShiftState, TPoint, bool& Handled) {
    Handled = true;
    AlwaysFit = false;
    SetPreviewScale(PreviewWheelDown(ivDoodle->Scale()));
  };
  ivDoodle->OnKeyUp = [this](TObject*, Word& Key, TShiftState) { ivDoodleKeyUp(Key); };
  // A resize refits with false, so a picture smaller than the view keeps its present scale instead
  // of jumping to 100%.
  ivDoodle->OnResize = [this](TObject*) {
    if (AlwaysFit) ApplyFit(false);
  };
  RubberBand = ivDoodle->AddLayer<TRubberbandLayer>();
  // A scaled layer keeps its location in picture pixels, so the band stays on the same part of the
  // picture through zooming and scrolling, and its location can be used directly to copy the area.
  RubberBand->SetScaled(true);
  RubberBand->SetVisible(false);

  vstFileLinks = Place<TVirtualStringTree>(PanelPrevViews, this, 0, 0, 237, 244);
  vstFileLinks->SetName("vstFileLinks");
  vstFileLinks->SetAlign(alClient);
  vstFileLinks->SetVisible(false);
  vstFileLinks->SetNodeDataSize(72);
  vstFileLinks->Header()->SetVisible(true);
  for (auto [caption, width] : {std::pair{u"Name", 150}, std::pair{u"Details", 250}, std::pair{u"Date", 100}}) {
    TVirtualTreeColumn* column = vstFileLinks->Header()->Columns()->Add();
    column->SetText(caption);
    column->SetWidth(width);
  }
  if (dm != nullptr) dm->AssignLinksListHandlers(vstFileLinks);

  cbFileTypes = Place<TComboBox>(Panel2, this, 0, 0, 450, 23);
  cbFileTypes->SetName("cbFileTypes");
  cbFileTypes->SetAlign(alTop);
  cbFileTypes->SetStyle(csDropDownList);
  // Before the first show a rebuild would be wasted, as FormShow does one after it has gone to the
  // last folder.
  cbFileTypes->OnChange = [this](TObject*) {
    if (FShown) ctlListView->Rebuild();
  };
  ctlListView = Place<TVirtualExplorerEasyListview>(Panel2, this, 0, 23, 450, 349);
  ctlListView->SetName("ctlListView");
  ctlListView->SetAlign(alClient);
  ctlListView->SetFileObjects({foNonFolders});
  ctlListView->SetThumbsSize(128, 146);
  ctlListView->SetView(elsThumbnail);
  ctlListView->SetExplorerTreeview(ctlTreeview);
  ctlListView->OnEnumFolder = [this](TObject*, const AnsiString& Name, bool IsFolder, bool& Allow) {
    ctlListViewEnumFolder(UTF8Decode(Name), IsFolder, Allow);
  };
  // Handled is set first so that the list leaves the opening to ctlListViewShellExecute, with its
  // question and its test for a plain file.
  ctlListView->OnShellExecute = [this](TObject*, const AnsiString& Path, bool& Handled) {
    Handled = true;
    ctlListViewShellExecute(UTF8Decode(Path));
  };
  // The links come second so that, with the second tab chosen, their list ends up in front of the
  // view PreviewFile has just shown. An empty selection gives an empty path, which clears the
  // preview.
  ctlListView->OnItemSelectionChanged = [this](TObject*) {
    PreviewFile(SelectedPath());
    UpdateFileLinks();
  };

  // BuildMenus attaches the actions made here to its items, so the two calls cannot change places.
  BuildCommands();
  BuildMenus();

  ChooseColor = [](Integer& Color) { return dm != nullptr && dm->ColorDialog(Color); };
  // Held in a member, like the colour chooser and the two openers around it, so that the behaviour
  // can be replaced. The openers and the chooser are tested before use, but this one is called
  // directly and must stay set. An answer of 6 means that the file is opened.
  AskLaunch = [](bool& ShowAgain, const WideString& Text) {
    return static_cast<Integer>(
        AskQuestionOnce(ShowAgain, mkConfirmation, Text, AnsiString(), u"&Open", u"Do &Not Open"));
  };
  OpenJotlet = [this](const WideString& Path) {
    if (dm != nullptr) dm->MRUJotletsClick(this, Path);
  };
  OpenDatabase = [this](const WideString& Path) {
    if (dm != nullptr) dm->mruDatabasesClick(this, Path);
  };
  OnShow = [this](TObject*) { FormShow(); };
  // The settings are written while the controls still exist, since sizes, view and folder are read
  // from them. The global pointer is cleared here too, so that a Show after the close makes a new
  // window instead of raising one that is about to be freed.
  OnClose = [this](TObject*, TCloseAction& Action) {
    SaveSettings();
    Action = caFree;
    if (FilesExplorer == this) FilesExplorer = nullptr;
  };

  Loaded();
  if (dm != nullptr) dm->ApplyThemeToForm(this);
  PanelPrevTabs->SetColor(ShiftColor(ThemeBtnFace, -32));
  RecordTabs->SetBackgroundColor(ShiftColor(ThemeBtnFace, -32));
  for (TWinControl* view : std::initializer_list<TWinControl*>{ctlListView, ctlTreeview, cbFileTypes}) {
    view->SetColor(ThemeWindow);
    view->Font()->SetColor(ThemeWindowText);
  }
  LoadSettings();
  // Comes after LoadSettings, which may have replaced the default colour.
  ivDoodle->SetColor(WinColor(PaintOptions.CheckerColor1));
  FileTypes = ExplorerFileTypes();
  for (const TFileTypeEntry& entry : FileTypes) cbFileTypes->Items()->Add(entry.Description);
  // Starts on the first type, "All Files (*.*)"; -1 stands for an empty list, which
  // ctlListViewEnumFolder turns into no current type.
  cbFileTypes->SetItemIndex(FileTypes.empty() ? -1 : 0);
  UpdateCommands();
}

// Covers a window destroyed without going through OnClose. The comparison keeps one window from
// clearing the pointer to another.
TFilesExplorer::~TFilesExplorer() {
  if (FilesExplorer == this) FilesExplorer = nullptr;
}

// Loads the icons at 32 pixels and copies them to the other two lists, so that one image index
// means the same icon in all three. Command and SetToolbarImageSize depend on that.
void TFilesExplorer::LoadIcons() {
  if (ImageList32->Count() != 0) return;
  try {
    LoadPngIconResources(ImageList32, "FILESEXP_", 30);
  } catch (const std::exception&) {
    // A program without the icons shows its commands by caption only.
  }
  CopyPngImageList(ImageList32, ImageList24);
  CopyPngImageList(ImageList32, ImageList16);
}

// Makes an action owned by the window, with its caption doubling as the hint. Run is moved into
// the handler and lives as long as the action, so it may capture the window but no local variable
// by reference. Keys of 0 leave the action without a shortcut.
TAction* TFilesExplorer::Command(const char* Name, const char16_t* Caption, std::function<void()> Run, Integer Image,
                                 TShortCut Keys) {
  auto* action = new TAction(this);
  action->SetName(Name);
  action->SetCaption(Caption);
  action->SetHint(Caption);
  action->SetImageIndex(Image);
  if (Keys != 0) action->SetShortCut(Keys);
  action->SetActionList(ActionList1);
  action->OnExecute = [Run = std::move(Run)](TObject*) { Run(); };
  return action;
}

void TFilesExplorer::BuildCommands() {
  ActionList1 = new TActionList(this);
  ActionList1->SetName("ActionList1");
  ActionList1->SetImages(ImageList16);
  actExit = Command("actExit", u"Exit", [this] { Close(); }, 0);
  // One idle update for the whole window: every command's state and the
  // status caption.
  actExit->OnUpdate = [this](TObject*) { UpdateCommands(); };
  actCreateLinkTo = Command("actCreateLinkTo", u"Link Selected File To...", [this] { actCreateLinkToExecute(); }, 1);
  // Flips the flag that ctlListViewEnumFolder reads and lists the folder again, because the filter
  // works while entries are being listed. UpdateCommands sets the check mark later.
  actShowKnownFilesOnly = Command("actShowKnownFilesOnly", u"Show Known Files Only", [this] {
    ShowOnlyKnownFiles = !ShowOnlyKnownFiles;
    if (FShown) ctlListView->Rebuild();
  });
  actThumbnailsView = Command("actThumbnailsView", u"Thumbnails View", [this] { SetView(elsThumbnail); }, 2);
  actIconsView = Command("actIconsView", u"Icons View", [this] { SetView(elsIcon); }, 3);
  actListView = Command("actListView", u"List View", [this] { SetView(elsSmallIcon); }, 4);
  actDetailsView = Command("actDetailsView", u"Details View", [this] { SetView(elsReport); }, 5);
  actSmallThumbs = Command("actSmallThumbs", u"Small Thumbnails", [this] { SetThumbSize(82); }, 6);
  actMediumThumbs = Command("actMediumThumbs", u"Medium Thumbnails", [this] { SetThumbSize(146); }, 7);
  actLargeThumbs = Command("actLargeThumbs", u"Large Thumbnails", [this] { SetThumbSize(274); }, 8);
  // Collapses or restores the splitter below the tree, which gives the tree's space to the
  // preview.
  actShowFolderNavigator = Command("actShowFolderNavigator", u"Show Folder Navigator",
                                   [this] { ExSplitter2->SetCollapsed(!ExSplitter2->Collapsed()); }, 9);
  actExpandFullSizePreview = Command("actExpandFullSizePreview", u"Expand Full Size Preview",
                                     [this] { SetFullSizePreview(!FFullSize); }, 10, VK_F12);
  actUpOneFolder = Command("actUpOneFolder", u"Up One Folder", [this] { ctlListView->BrowseToParent(); }, 11);
  actNewFolder = Command("actNewFolder", u"New Folder", [this] { ctlTreeview->NewFolder(); }, 12);
  const auto busy = [](bool On) {
    if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(On);
  };
  // The list is used when it has the focus, otherwise the tree. UpdateCommands keeps Cut, Copy and
  // Delete disabled unless the focus is on one of these two, so the else branch means the tree and
  // not some other control.
  actCut = Command("actCut", u"Cut", [this, busy] {
    busy(true);
    if (ListHasFocus())
      ctlListView->CutToClipboard();
    else
      ctlTreeview->CutToClipboard();
    busy(false);
  }, 13, ShortCut('X', scCtrl));
  actCopy = Command("actCopy", u"Copy", [this] {
    if (ListHasFocus())
      ctlListView->CopyToClipboard();
    else
      ctlTreeview->CopyToClipboard();
  }, 14, ShortCut('C', scCtrl));
  actPaste = Command("actPaste", u"Paste", [this, busy] {
    busy(true);
    if (ListHasFocus())
      ctlListView->PasteFromClipboard();
    else
      ctlTreeview->PasteFromClipboard();
    busy(false);
  }, 15, ShortCut('V', scCtrl));
  actDelete = Command("actDelete", u"Delete", [this, busy] {
    busy(true);
    if (ListHasFocus())
      ctlListView->DeleteSelected();
    else
      ctlTreeview->DeleteSelected();
    busy(false);
  }, 16, VK_DELETE);
  // The action's own check mark is the setting: PreviewFile reads it and UpdateCommands leaves it
  // alone. Running the preview again empties the pane when it is switched off and shows the
  // selected file when it is switched on. It is not saved, so a new window starts with it on.
  actAutoPreview = Command("actAutoPreview", u"Auto Preview Selected File", [this] {
    actAutoPreview->SetChecked(!actAutoPreview->Checked());
    PreviewFile(SelectedPath());
  }, 17);
  actAutoPreview->SetChecked(true);
  // Passing true also brings a picture smaller than the view back to 100%, which the automatic
  // fits do not do.
  actAlwaysFit = Command("actAlwaysFit", u"Always Fit to Window", [this] {
    AlwaysFit = true;
    ApplyFit(true);
  }, 18);
  actOriginalSize = Command("actOriginalSize", u"Original Size (100%)", [this] {
    AlwaysFit = false;
    SetPreviewScale(1);
  }, 19);
  actZoomIn = Command("actZoomIn", u"Zoom In", [this] { ZoomBy(&PreviewZoomIn); }, 20);
  actZoomOut = Command("actZoomOut", u"Zoom Out", [this] { ZoomBy(&PreviewZoomOut); }, 21);
  actPanZoom = Command("actPanZoom", u"Pan and Zoom", [this] { SetMouseMode(2); }, 22);
  actSelectArea = Command("actSelectArea", u"Select Area of Image", [this] { SetMouseMode(0); }, 23);
  // SetMouseMode(0) makes the band visible and ready for the mouse; the location is then the full
  // picture in its own pixels, whatever the scale.
  actSelectWholeImage = Command("actSelectWholeImage", u"Select Whole Image", [this] {
    SetMouseMode(0);
    RubberBand->SetLocation({0, 0, static_cast<Double>(ivDoodle->Bitmap()->Width()),
                             static_cast<Double>(ivDoodle->Bitmap()->Height())});
  }, 24);
  actCopySelectedArea = Command("actCopySelectedArea", u"Copy Selected Area to Clipboard", [this] { CopySelectedArea(); },
                                25);
  // The number is an index into the filters of ApplyQuality, and is also what the settings store.
  actQualityFast = Command("actQualityFast", u"Quick and Dirty (Fast)", [this] {
    ResizeQuality = 0;
    ApplyQuality();
  });
  actQualityGood = Command("actQualityGood", u"Good Quality", [this] {
    ResizeQuality = 1;
    ApplyQuality();
  });
  actQualityHigh = Command("actQualityHigh", u"High Quality (Slow)", [this] {
    ResizeQuality = 2;
    ApplyQuality();
  });
  // Takes a pointer to one of the flags in PaintOptions, so one helper serves three commands. They
  // capture it by value because it is a local that is gone once BuildCommands returns.
  const auto toggle = [this](bool TPreviewPaintOptions::*Option) {
    PaintOptions.*Option = !(PaintOptions.*Option);
    ivDoodle->Invalidate();
  };
  actShowCheckered = Command("actShowCheckered", u"Show Checkered Background",
                             [toggle] { toggle(&TPreviewPaintOptions::ShowCheckeredBack); }, 26);
  actShowBorder = Command("actShowBorder", u"Show Preview Image Border",
                          [toggle] { toggle(&TPreviewPaintOptions::ShowImageBorder); }, 27);
  actShowDimensions = Command("actShowDimensions", u"Show Image Dimensions",
                              [toggle] { toggle(&TPreviewPaintOptions::ShowImageDimensions); }, 28);
  // The argument chooses the colour: 1 and 2 are the checker colours, 0 is the border.
  actBackgroundColor1 = Command("actBackgroundColor1", u"Background Color 1", [this] { ChooseBackgroundColor(1); }, 29);
  actBackgroundColor2 = Command("actBackgroundColor2", u"Background Color 2", [this] { ChooseBackgroundColor(2); }, 29);
  actBorderColor = Command("actBorderColor", u"Border Color", [this] { ChooseBackgroundColor(0); }, 30);
}

// Fills the menu bar, both toolbars, the quick menu and the popup menus from the shared actions.
// Since an action carries the caption, state and handler, UpdateCommands can set it once for all
// the places where it appears. The small lambdas return the item they add, so calls can be nested.
void TFilesExplorer::BuildMenus() {
  auto add = [this](TTBCustomItem* Parent, TAction* Action) {
    auto* item = new TSpTBXItem(this);
    item->SetAction(Action);
    Parent->Add(item);
    return item;
  };
  auto separator = [this](TTBCustomItem* Parent) { Parent->Add(new TSpTBXSeparatorItem(this)); };
  auto submenu = [this](TTBCustomItem* Parent, const char16_t* Caption) {
    auto* sub = new TSpTBXSubmenuItem(this);
    sub->SetCaption(Caption);
    Parent->Add(sub);
    return sub;
  };
  // The zoom drop-down: each step's number / 100.
  auto zoomSteps = [this](TTBCustomItem* Parent) {
    for (Integer percent : ExplorerZoomSteps) {
      auto* step = new TSpTBXItem(this);
      step->SetCaption(UTF8Decode(std::to_string(percent) + "%"));
      // percent is captured by value, so each item keeps its own step after the loop has moved on.
      step->OnClick = [this, percent](TObject*) {
        AlwaysFit = false;
        // 150 gives a scale of 1.5. The step goes straight to SetPreviewScale without the limits
        // of the zoom commands, so 10% and 5% can be reached here although Zoom Out stops at 20%.
        SetPreviewScale(static_cast<Double>(percent) / 100);
      };
      Parent->Add(step);
    }
  };
  // Used for the Preview menu, the quick menu and the picture's popup menu, so a command added
  // here appears in all three.
  auto previewCommands = [&](TTBCustomItem* Parent) {
    add(Parent, actAutoPreview);
    separator(Parent);
    add(Parent, actAlwaysFit);
    add(Parent, actOriginalSize);
    add(Parent, actZoomIn);
    add(Parent, actZoomOut);
    zoomSteps(submenu(Parent, u"Zoom"));
    separator(Parent);
    add(Parent, actPanZoom);
    add(Parent, actSelectArea);
    add(Parent, actSelectWholeImage);
    add(Parent, actCopySelectedArea);
  };

  TTBCustomItem* menu = tbMainMenu->Items();
  TTBCustomItem* file = submenu(menu, u"&File");
  add(file, actCreateLinkTo);
  separator(file);
  add(file, actExit);
  TTBCustomItem* edit = submenu(menu, u"&Edit");
  for (TAction* a : {actCut, actCopy, actPaste, actDelete}) add(edit, a);
  separator(edit);
  add(edit, actNewFolder);
  TTBCustomItem* view = submenu(menu, u"&View");
  for (TAction* a : {actThumbnailsView, actIconsView, actListView, actDetailsView}) add(view, a);
  separator(view);
  for (TAction* a : {actSmallThumbs, actMediumThumbs, actLargeThumbs}) add(view, a);
  separator(view);
  add(view, actShowFolderNavigator);
  add(view, actExpandFullSizePreview);
  // "Show Known Files Only" has no menu item: its state comes from the
  // settings.
  separator(view);
  TTBCustomItem* quality = submenu(view, u"Image Preview Quality");
  for (TAction* a : {actQualityFast, actQualityGood, actQualityHigh}) add(quality, a);
  for (TAction* a : {actShowCheckered, actShowBorder, actShowDimensions}) add(view, a);
  for (TAction* a : {actBackgroundColor1, actBackgroundColor2, actBorderColor}) add(view, a);
  previewCommands(submenu(menu, u"&Preview"));
  TSpTBXSubmenuItem* tools = submenu(menu, u"&Tools");
  // Filled anew at each opening, because the data module's submenu can change while this window is
  // open. Its own popup step runs first to bring the source up to date, and the old copies are
  // cleared before new ones are added, or they would pile up.
  tools->OnPopup = [tools](TObject*) {
    // The data module's tools submenu, as every window shows it.
    if (dm == nullptr || dm->ToolsSubmenuItem == nullptr) return;
    dm->ToolsSubmenuItemPopup();
    tools->Clear();
    TTBCustomItem* source = dm->ToolsSubmenuItem;
    for (Integer i = 0; i < source->Count(); ++i) {
      TTBCustomItem* from = source->Items(i);
      auto* item = new TSpTBXItem(tools);
      item->SetCaption(from->Caption());
      item->SetAction(from->Action());
      tools->Add(item);
    }
  };

  TTBCustomItem* bar = tbMainToolbar->Items();
  add(bar, actUpOneFolder);
  add(bar, actNewFolder);
  separator(bar);
  for (TAction* a : {actCut, actCopy, actPaste, actDelete}) add(bar, a);
  separator(bar);
  for (TAction* a : {actThumbnailsView, actIconsView, actListView, actDetailsView}) add(bar, a);
  separator(bar);
  add(bar, actShowFolderNavigator);
  add(bar, actExpandFullSizePreview);
  add(bar, actCreateLinkTo);
  TTBCustomItem* preview = tbView->Items();
  for (TAction* a : {actAlwaysFit, actOriginalSize, actZoomIn, actZoomOut}) add(preview, a);
  tbiZoom = submenu(preview, u"Zoom");
  tbiZoom->SetName("tbiZoom");
  zoomSteps(tbiZoom);
  separator(preview);
  for (TAction* a : {actPanZoom, actSelectArea, actSelectWholeImage, actCopySelectedArea}) add(preview, a);

  // This menu sits inside PanelPrevContent, the panel that moves to the form in full size, so it
  // stays at hand while the rest of the window is hidden.
  auto* quick = submenu(tbPreviewQuick->Items(), u"");
  quick->SetName("tbiPreviewQuickMenu");
  quick->SetHint(u"Preview Options");
  quick->SetImageIndex(17);
  tbPreviewQuick->SetImages(ImageList16);
  add(quick, actCreateLinkTo);
  separator(quick);
  previewCommands(quick);
  pmPreview = new TSpTBXPopupMenu(this);
  pmPreview->SetName("pmPreview");
  add(pmPreview->Items(), actCreateLinkTo);
  separator(pmPreview->Items());
  previewCommands(pmPreview->Items());
  ivDoodle->SetPopupMenu(pmPreview);

  pmToolbarOptions = new TSpTBXPopupMenu(this);
  pmToolbarOptions->SetName("pmToolbarOptions");
  // Adds one entry of the toolbars' popup menu. The menu is shared, so the toolbar to act on is
  // looked up at click time from the component it was opened on, with tbMainToolbar as the
  // fallback.
  auto option = [this](const char* Name, const char16_t* Caption, std::function<void(TSpTBXToolbar*)> Run) {
    auto* item = new TSpTBXItem(this);
    item->SetName(Name);
    item->SetCaption(Caption);
    item->OnClick = [this, Run = std::move(Run)](TObject*) {
      auto* bar = dynamic_cast<TSpTBXToolbar*>(pmToolbarOptions->PopupComponent());
      Run(bar != nullptr ? bar : tbMainToolbar);
    };
    pmToolbarOptions->Items()->Add(item);
    return item;
  };
  tbiLargeIcons = option("tbiLargeIcons", u"Large Icons", [this](TSpTBXToolbar* T) { SetToolbarImageSize(T, 32); });
  tbiMediumIcons = option("tbiMediumIcons", u"Medium Icons", [this](TSpTBXToolbar* T) { SetToolbarImageSize(T, 24); });
  tbiSmallIcons = option("tbiSmallIcons", u"Small Icons", [this](TSpTBXToolbar* T) { SetToolbarImageSize(T, 16); });
  pmToolbarOptions->Items()->Add(new TSpTBXSeparatorItem(this));
  tbiShowCaptions = option("tbiShowCaptions", u"Show Captions", [this](TSpTBXToolbar* T) { SetToolbarCaptions(T, true); });
  tbiHideCaptions = option("tbiHideCaptions", u"Hide Captions", [this](TSpTBXToolbar* T) { SetToolbarCaptions(T, false); });
  // The check marks follow the width of the images the toolbar now has, so no separate size
  // setting has to be kept in step.
  pmToolbarOptions->OnPopup = [this](TObject*) {
    auto* bar = dynamic_cast<TSpTBXToolbar*>(pmToolbarOptions->PopupComponent());
    const Integer size = bar != nullptr && bar->Images() != nullptr ? bar->Images()->Width() : 24;
    tbiLargeIcons->SetChecked(size == 32);
    tbiMediumIcons->SetChecked(size == 24);
    tbiSmallIcons->SetChecked(size == 16);
  };
  // The menu bar is left out: it gets neither the options menu nor images.
  for (TSpTBXToolbar* bar : {tbMainToolbar, tbView}) {
    bar->SetPopupMenu(pmToolbarOptions);
    bar->SetImages(ImageList24);
  }
}

// ---- showing, selection and the filter ---------------------------------------------------

void TFilesExplorer::FormShow() {
  // Later shows change nothing, so a window brought up again keeps its folder. On the first one
  // the tree goes to the saved folder while FShown is still false, which keeps PreviewFile quiet
  // meanwhile. FShown must be true before Rebuild, because ctlListViewEnumFolder lets entries pass
  // unfiltered until then.
  if (FShown) return;
  if (!LastOpenPath.empty()) ctlTreeview->BrowseTo(UTF8Encode(LastOpenPath));
  FShown = true;
  ctlListView->Rebuild();
}

// With several files selected the first one stands for the selection, in the preview as well as in
// the links. The result is empty when nothing is selected.
WideString TFilesExplorer::SelectedPath() const {
  const std::vector<AnsiString> paths = ctlListView->SelectedPaths();
  return paths.empty() ? WideString() : UTF8Decode(paths.front());
}

void TFilesExplorer::ctlListViewEnumFolder(const WideString& Name, bool IsFolder, bool& Allow) {
  // Leaves Allow as the list set it.
  if (!FShown) return;
  // An index outside FileTypes gives a null entry, for which ExplorerListsEntry takes no file when
  // known files alone are wanted.
  const Integer index = cbFileTypes->ItemIndex();
  const TFileTypeEntry* current =
      index >= 0 && index < static_cast<Integer>(FileTypes.size()) ? &FileTypes[static_cast<std::size_t>(index)]
                                                                    : nullptr;
  Allow = ExplorerListsEntry(ShowOnlyKnownFiles, IsFolder, Name, current);
}

void TFilesExplorer::ctlListViewShellExecute(const WideString& Path) {
  // Nothing opens without the data module, not even through a replaced OpenJotlet or OpenDatabase.
  if (dm == nullptr) return;
  switch (ExplorerLaunchOf(Path)) {
    case elJotlet:
      if (OpenJotlet) OpenJotlet(Path);
      return;
    case elDatabase:
      if (OpenDatabase) OpenDatabase(Path);
      return;
    case elShell: break;
  }
  // Programs, desktop entries and anything but a plain file are never
  // started from here; the data module's opener keeps its own rule too.
  if (!RegularFile(Path)) return;
  // AskLaunch gets a copy by reference and may clear it when the user does not want to be asked
  // again. The copy is stored back whatever the answer was, and SaveSettings keeps it. When no
  // question is due, the answer counts as 6 at once.
  bool ask = ConfirmLaunch;
  const Integer answer = ask ? AskLaunch(ask, ExplorerLaunchQuestion(Path)) : 6;
  ConfirmLaunch = ask;
  if (answer == 6 && dm->ShellOpenFile) dm->ShellOpenFile(Path);
}

// ---- file links -------------------------------------------------------------------------

namespace {

// The FileLinkProperties row whose LinkedFileName is Path, exactly; -1.
Integer FindFileLinkId(const WideString& Path) {
  // Uses dm without testing it, so the callers make sure of it first.
  TPlixDBQuery query(&dm->VxOrg());
  query.SetDatabaseName(dm->VxOrg().DatabaseName());
  query.GetSQL().SetText(u"SELECT id, LinkedFileName FROM FileLinkProperties WHERE LinkedFileName = :Name;");
  // The path is bound as a parameter, so a quote in a file name does not disturb the statement.
  query.ParamByName("Name")->SetAsWideString(Path);
  query.Open();
  Integer id = -1;
  // The engine may compare without case; the file name is matched exactly.
  for (; !query.GetEof() && id < 0; query.Next())
    if (query.GetWideString("LinkedFileName") == Path) id = query.GetInteger("id");
  query.Close();
  return id;
}

}  // namespace

void TFilesExplorer::UpdateFileLinks() {
  // Reset first, so that an empty or too long path, a closed table or an unrecorded file leaves -1
  // and not the id of the file selected before.
  FFileLinkId = -1;
  const WideString path = SelectedPath();
  if (dm != nullptr && dm->Table("FileLinkProperties").GetActive() && FileLinkPathRecorded(path))
    FFileLinkId = FindFileLinkId(path);
  // On the preview tab the list is just hidden; the id has still been looked up for the current
  // file.
  if (FTab == 0) {
    vstFileLinks->SetVisible(false);
    return;
  }
  vstFileLinks->SetVisible(true);
  vstFileLinks->BringToFront();
  if (dm != nullptr)
    dm->ListItemLinks(vstFileLinks, FFileLinkId, itLocalFile);
  else
    vstFileLinks->Clear();
}

// Links the selected file to an item the user chooses. It needs the record's id for that, so it
// looks for the path's record and adds one if there is none. Using the record found keeps a second
// link to the same file from making a second record.
void TFilesExplorer::actCreateLinkToExecute() {
  if (dm == nullptr || !dm->Table("Folders").GetActive()) return;
  const WideString path = SelectedPath();
  if (!FileLinkPathRecorded(path)) return;
  Integer id = FindFileLinkId(path);
  if (id < 0) {
    TPlixDBTable& links = dm->Table("FileLinkProperties");
    links.Append();
    links.SetWideString("LinkedFileName", path);
    links.SetInteger("ConnectionType", itLocalFile);
    // The automatic id exists once the record is posted, so it is read after this. A record added
    // here is not taken back by this method when the user cancels the choice below.
    links.Post();
    id = static_cast<Integer>(links.GetLastAutoInc("id"));
    if (id < 0) return;
  }
  if (!dm->ChooseAndAddLink(itLocalFile, id)) return;
  dm->RefreshLinkLists();
  // Without the program's link services nothing else lists this window's links.
  if (dm->LinkServices == nullptr) UpdateFileLinks();
}

// ---- the preview ------------------------------------------------------------------------

void TFilesExplorer::HidePreview() {
  // Besides hiding the views this empties the bitmap, so that the mouse handlers, which test for
  // an empty one, do nothing. The links list is left as it is, since it belongs to the other tab.
  ivDoodle->SetVisible(false);
  rveNotes->SetVisible(false);
  lblNoPreview->SetVisible(false);
  ivDoodle->Bitmap()->SetSize(0, 0);
  FPreviewPath.clear();
}

void TFilesExplorer::ShowNoPreview(const WideString& Path) {
  // Does not empty the bitmap or the text view; PreviewFile has done that before it calls.
  ivDoodle->SetVisible(false);
  rveNotes->SetVisible(false);
  lblNoPreview->SetCaption(NoPreviewText(Path));
  lblNoPreview->SetVisible(true);
}

// Fills rveNotes from the file and returns false for native rich text that does not load. Failures
// to read, and exceptions from the loaders other than the XML one, go on to PreviewFile. The view
// is cleared first, so that nothing of the previous file is left if that happens.
bool TFilesExplorer::LoadRichPreview(TPreviewKind Kind, const AnsiString& File) {
  rveNotes->SetColor(ThemeWindow);
  rveNotes->Clear();
  const AnsiString bytes = ReadFileBytes(File);
  switch (Kind) {
    case pkRVF: {
      TMemoryStream stream;
      stream.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
      // Writing has left the position at the end, where the loader would find nothing to read.
      stream.SetPosition(0);
      if (!rveNotes->LoadRVFFromStream(stream)) return false;
      break;
    }
    case pkXML: {
      bool read = false;
      if (dm != nullptr) {
        try {
          // The binding is a local of the try block, so it ends there whether loading succeeds or
          // throws, before the fallback below writes to the same view.
          TRichViewXMLBinding binding(dm->RichViewXML1(), rveNotes->Document());
          dm->RichViewXML1().LoadFromString(bytes);
          read = true;
        } catch (const std::exception&) {
        }
      }
      if (!read) {
        // A failed load may have left some paragraphs behind; without this they would stand before
        // the plain text.
        rveNotes->Clear();
        AddPlainText(*rveNotes, bytes);
      }
      break;
    }
    case pkRTF: TRtfDocumentReader().Read(rveNotes->Document(), bytes); break;
    default: AddPlainText(*rveNotes, bytes); break;
  }
  // One FStyle serves file after file, so styles the present text does not use are dropped to keep
  // them from piling up. Format comes last because the view lays out its content there, and it
  // must see the final styles.
  rveNotes->Document().DeleteUnusedStyles(true, true, true);
  rveNotes->Format();
  return true;
}

// Shows one file, or clears the pane for an empty path or with auto preview off. Rich text and
// pictures exclude each other: each branch hides the other's view first. Both branches catch
// loading errors and end in ShowNoPreview, so a damaged file does not disturb browsing.
void TFilesExplorer::PreviewFile(const WideString& FullPath) {
  if (!FShown) return;
  if (!actAutoPreview->Checked() || FullPath.empty()) {
    HidePreview();
    return;
  }
  FPreviewPath = FullPath;
  lblNoPreview->SetVisible(false);
  const TPreviewKind kind = PreviewKindOf(ExplorerFileExt(FullPath));
  const AnsiString file = UTF8Encode(FullPath);
  if (PreviewIsRichText(kind)) {
    ivDoodle->SetVisible(false);
    // Releases the last picture's pixels while a text is shown.
    ivDoodle->Bitmap()->SetSize(0, 0);
    bool shown = false;
    try {
      shown = LoadRichPreview(kind, file);
    } catch (const std::exception&) {
    }
    if (!shown) {
      rveNotes->Clear();
      ShowNoPreview(FullPath);
      return;
    }
    rveNotes->SetVisible(true);
    return;
  }
  rveNotes->SetVisible(false);
  TBitmap32& bitmap = *ivDoodle->Bitmap();
  bitmap.SetSize(0, 0);
  // Blending lets the background painted by PaintStage show through the transparent parts of an
  // icon or PNG.
  bitmap.SetDrawMode(dmBlend);
  try {
    // Icons (their largest size) and PNGs keep their alpha over the
    // transparent bitmap; other pictures come in opaque.
    bitmap.LoadFromFile(file);
  } catch (const std::exception&) {
    // Loading may have failed halfway, so what was read so far is thrown away.
    bitmap.SetSize(0, 0);
    ShowNoPreview(FullPath);
    return;
  }
  // The band's location belongs to the previous picture. The mouse mode is kept, so in select mode
  // a press of the left button brings a new band up.
  RubberBand->SetVisible(false);
  ivDoodle->SetVisible(true);
  // Must follow loading, since the fit depends on the new size. Without AlwaysFit the picture
  // appears at the scale the last one had.
  if (AlwaysFit) ApplyFit(false);
  ivDoodle->Invalidate();
}

void TFilesExplorer::SetPreviewScale(Double Value) { ivDoodle->SetScale(Value); }

// For a 100 x 50 picture in a 237 x 244 view at scale 0.5, false keeps 0.5 and true sets 1. A
// picture larger than the view is fitted either way.
void TFilesExplorer::ApplyFit(bool FitCommand) {
  const TBitmap32& bitmap = *ivDoodle->Bitmap();
  SetPreviewScale(PreviewFitScale(bitmap.Width(), bitmap.Height(), ivDoodle->ClientWidth(), ivDoodle->ClientHeight(),
                                  ivDoodle->Scale(), FitCommand));
}

// Step is one of the preview rules that take the present scale and return the next, so from 1 Zoom
// In gives 1.1. Their limits are applied there, not here.
void TFilesExplorer::ZoomBy(Double (*Step)(Double)) {
  AlwaysFit = false;
  SetPreviewScale(Step(ivDoodle->Scale()));
}

// 0 selects an area and 2 pans; the handlers compare with these numbers. Outside select mode the
// band is hidden and gets no mouse events, so that drags reach the picture. Its location is kept,
// so going back to 0 shows the old band again.
void TFilesExplorer::SetMouseMode(Integer Mode) {
  FMouseMode = Mode;
  RubberBand->SetVisible(Mode == 0);
  RubberBand->SetMouseEvents(Mode == 0);
}

void TFilesExplorer::ivDoodleMouseDown(TMouseButton Button, TShiftState, Integer X, Integer Y) {
  if (ivDoodle->Bitmap()->Empty()) return;
  // Stored before the button is tested, because the middle button's zoom in ivDoodleMouseMove also
  // measures from this point.
  FLastX = X;
  FLastY = Y;
  if (Button != mbLeft) return;
  if (FMouseMode == 0) {
    // The corner is kept in picture pixels, the same measure as the band's location. The band
    // starts with no size and grows in ivDoodleMouseMove.
    FBandFrom = ivDoodle->ControlToBitmap(TFloatPoint{static_cast<Double>(X), static_cast<Double>(Y)});
    FBandDragging = true;
    RubberBand->SetLocation({FBandFrom.X, FBandFrom.Y, FBandFrom.X, FBandFrom.Y});
    RubberBand->SetVisible(true);
  } else if (RubberBand->Visible()) {
    RubberBand->SetVisible(false);
  }
}

void TFilesExplorer::ivDoodleMouseMove(TShiftState Shift, Integer X, Integer Y) {
  TBitmap32& bitmap = *ivDoodle->Bitmap();
  if (bitmap.Empty()) return;
  // The middle button is tested first, so with both held the drag zooms. Moving up from y 110 to
  // 100 adds 10 / 100 = 0.1 to the scale.
  if (Shift.Contains(ssMiddle)) {
    AlwaysFit = false;
    SetPreviewScale(PreviewDragZoom(ivDoodle->Scale(), FLastY, Y));
  } else if (Shift.Contains(ssLeft)) {
    if (FMouseMode == 2) {
      // Moving the mouse from x 100 to 90 scrolls by 10, so the picture follows the pointer.
      ivDoodle->Scroll(FLastX - X, FLastY - Y);
    } else if (FBandDragging) {
      const TFloatPoint to = ivDoodle->ControlToBitmap(TFloatPoint{static_cast<Double>(X), static_cast<Double>(Y)});
      const auto clampX = [&](Double V) { return std::clamp<Double>(V, 0, bitmap.Width()); };
      const auto clampY = [&](Double V) { return std::clamp<Double>(V, 0, bitmap.Height()); };
      // Smaller and larger values are sorted so that a drag up or to the left still gives Left <=
      // Right and Top <= Bottom, then held inside the picture. From (50, 40) to (-5, 60) in a 100
      // x 100 picture the band is 0, 40, 50, 60.
      RubberBand->SetLocation({clampX(std::min(FBandFrom.X, to.X)), clampY(std::min(FBandFrom.Y, to.Y)),
                               clampX(std::max(FBandFrom.X, to.X)), clampY(std::max(FBandFrom.Y, to.Y))});
    }
  }
  // Updated on each move, so the next one adds just its own difference to the scroll or the scale.
  FLastX = X;
  FLastY = Y;
}

void TFilesExplorer::ivDoodleKeyUp(Word Key) {
  // Enter switches full size in either mouse mode and without a picture too; the tests for a band
  // apply to the keys handled below.
  if (Key == VK_RETURN) {
    SetFullSizePreview(!FFullSize);
    return;
  }
  if (FMouseMode != 0 || !RubberBand->Visible()) return;
  TFloatRect r = RubberBand->Location();
  MoveBandByKey(r.Left, r.Top, r.Right, r.Bottom, Key, ivDoodle->Bitmap()->Width(), ivDoodle->Bitmap()->Height());
  // MoveBandByKey changes the copy r. When the key was no arrow or the band is at the edge, r is
  // equal to the old location and the layer is left alone.
  if (!(r == RubberBand->Location())) RubberBand->SetLocation(r);
}

void TFilesExplorer::PaintStage(TBitmap32* Buffer) {
  if (Buffer == nullptr) return;
  const TBitmap32& bitmap = *ivDoodle->Bitmap();
  // GetBitmapRect is where the picture lies in the view at the present scale, and places the frame
  // and the label. The width and height passed are the picture's own, which the label prints.
  PaintPreviewBackground(*Buffer, PaintOptions, ivDoodle->GetBitmapRect(), bitmap.Width(), bitmap.Height(),
                         ivDoodle->Scale());
}

void TFilesExplorer::ChooseBackgroundColor(Integer Which) {
  // A reference, so the assignment below writes the chosen member. A number other than 1 or 2
  // means the border.
  TColor32& item = Which == 1 ? ItemColor1 : Which == 2 ? ItemColor2 : ItemBorderColor;
  Integer color = WinColor(item);
  // A cancelled dialog, or no chooser at all, leaves the colours as they were.
  if (!ChooseColor || !ChooseColor(color)) return;
  // System colours resolved, opaque.
  item = Color32(ColorToRGB(static_cast<TColor>(color))) | 0xFF000000u;
  if (Which == 0) {
    PaintOptions.BorderColor = item;
  } else {
    PaintOptions.CheckerColor1 = ItemColor1;
    PaintOptions.CheckerColor2 = ItemColor2;
    // The second colour appears in the checker squares alone, so choosing it turns them on;
    // otherwise the choice would have no visible effect.
    if (Which == 2) PaintOptions.ShowCheckeredBack = true;
  }
  ivDoodle->Invalidate();
}

// Puts the band's part of the picture on the clipboard in two forms: a plain bitmap that other
// programs can read, and the alpha values in a private format.
void TFilesExplorer::CopySelectedArea() {
  if (!ivDoodle->Visible() || !RubberBand->Visible()) return;
  const TFloatRect r = RubberBand->Location();
  TBitmap32 area;
  // The edges are truncated to whole pixels, so a band from 10.7 to 20.9 copies from 10 to 20, a
  // width of 10.
  CopyImageArea(*ivDoodle->Bitmap(), BandPixels(r.Left, r.Top, r.Right, r.Bottom), area);
  TBitmap plain;
  area.AssignTo(&plain);
  Clipboard()->Assign(&plain);
  // Has to come after Assign, which replaces the clipboard's content, whereas this adds a second
  // format beside it.
  Clipboard()->AddBuffer(RegisterClipboardFormat(AlphaChannelFormatName), AlphaChannelBytes(area));
}

void TFilesExplorer::ApplyQuality() {
  static constexpr TStretchFilter filters[] = {sfNearest, sfLinear, sfLanczos};
  // The clamp keeps the index inside the three filters; 0 is nearest, 1 linear and 2 Lanczos.
  ivDoodle->Bitmap()->SetStretchFilter(filters[std::clamp(ResizeQuality, 0, 2)]);
  ivDoodle->Invalidate();
}

// ---- views and panes --------------------------------------------------------------------

void TFilesExplorer::SetView(Integer Style) { ctlListView->SetView(Style); }

// The width is 18 less than the height: 82 gives 64 x 82, 146 gives 128 x 146 and 274 gives 256 x
// 274. UpdateCommands recognises the size by these heights, so a new size must be changed in both
// places.
void TFilesExplorer::SetThumbSize(Integer Height) {
  ctlListView->SetThumbsSize(Height - 18, Height);
  ctlListView->SetView(elsThumbnail);
}

bool TFilesExplorer::ListHasFocus() const { return ctlListView->Focused(); }

// Moves the preview panel itself between its pane and the form, so the picture, scale and band
// survive the switch. It is refused while a name is being edited in the tree, which would be
// hidden in the middle of that.
void TFilesExplorer::SetFullSizePreview(bool Value) {
  if (Value == FFullSize || ctlTreeview->IsEditing()) return;
  FFullSize = Value;
  if (Value) {
    // The panel has to leave PanelMain before that is hidden, or it would disappear with it.
    PanelPrevContent->SetParent(this);
    PanelMain->SetVisible(false);
  } else {
    PanelPrevContent->SetParent(PanelPreview);
    PanelMain->SetVisible(true);
  }
  PanelPrevContent->SetAlign(alClient);
  // Run at once and not left to the next idle update, so that the commands for the hidden list are
  // off from the start.
  UpdateCommands();
}

void TFilesExplorer::SetToolbarImageSize(TSpTBXToolbar* Toolbar, Integer Size) {
  if (Toolbar == nullptr) return;
  // A size other than 32 or 16, also one read from the settings, ends up as 24.
  Toolbar->SetImages(Size == 32 ? ImageList32 : Size == 16 ? ImageList16 : ImageList24);
}

void TFilesExplorer::SetToolbarCaptions(TSpTBXToolbar* Toolbar, bool Show) {
  if (Toolbar == nullptr) return;
  // Holds back the layout until the items are done, so the toolbar is arranged once and not per
  // item.
  Toolbar->BeginUpdate();
  for (Integer i = 0; i < Toolbar->Items()->Count(); ++i) {
    TTBCustomItem* item = Toolbar->Items()->Items(i);
    item->SetDisplayMode(Show ? nbdmImageAndText : nbdmDefault);
    item->SetOptions(Show ? TTBItemOptions{tboImageAboveCaption} : TTBItemOptions{});
  }
  Toolbar->EndUpdate();
}

// Derives the enabled and checked states from the window's present state, so handlers change that
// state and need not touch their action. It runs in idle time, after construction and on a switch
// to full size, so it must stay cheap and free of side effects.
void TFilesExplorer::UpdateCommands() {
  // PreviewFile makes the picture view visible after a successful load and hides it otherwise, so
  // its visibility tells whether there is a picture to work on.
  const bool image = ivDoodle->Visible();
  for (TAction* a : {actAlwaysFit, actOriginalSize, actZoomIn, actZoomOut, actPanZoom, actSelectArea,
                     actSelectWholeImage})
    a->SetEnabled(image);
  actCopySelectedArea->SetEnabled(image && RubberBand->Visible());
  actSelectArea->SetChecked(FMouseMode == 0);
  actPanZoom->SetChecked(FMouseMode == 2);
  actAlwaysFit->SetChecked(AlwaysFit);
  const Integer style = ctlListView->View();
  actThumbnailsView->SetChecked(style == elsThumbnail);
  actIconsView->SetChecked(style == elsIcon);
  actListView->SetChecked(style == elsSmallIcon);
  actDetailsView->SetChecked(style == elsReport);
  const Integer thumbs = ctlListView->ThumbsHeight();
  actSmallThumbs->SetChecked(thumbs == 82);
  actMediumThumbs->SetChecked(thumbs == 146);
  actLargeThumbs->SetChecked(thumbs == 274);
  actShowFolderNavigator->SetChecked(!ExSplitter2->Collapsed());
  actExpandFullSizePreview->SetChecked(FFullSize);
  actShowKnownFilesOnly->SetChecked(ShowOnlyKnownFiles);
  actQualityFast->SetChecked(ResizeQuality == 0);
  actQualityGood->SetChecked(ResizeQuality == 1);
  actQualityHigh->SetChecked(ResizeQuality == 2);
  actShowCheckered->SetChecked(PaintOptions.ShowCheckeredBack);
  actShowBorder->SetChecked(PaintOptions.ShowImageBorder);
  actShowDimensions->SetChecked(PaintOptions.ShowImageDimensions);
  // In full size the list and tree are hidden, so commands on them are disabled. Otherwise their
  // shortcuts could change files the user cannot see.
  const bool open = !FFullSize;
  for (TAction* a : {actThumbnailsView, actIconsView, actListView, actDetailsView, actSmallThumbs, actMediumThumbs,
                     actLargeThumbs, actShowFolderNavigator})
    a->SetEnabled(open);
  // A node at level 0 has no parent to go up to.
  const TShellTreeNode* focused = ctlTreeview->FocusedNode();
  actUpOneFolder->SetEnabled(open && focused != nullptr && focused->Level() > 0);
  actNewFolder->SetEnabled(open && ctlTreeview->CanCreateFolder());
  const bool list = ListHasFocus();
  // Their keys (Ctrl+X, Ctrl+C, Del) are the window's: typed in another of
  // its controls they must not cut or trash the tree's folder.
  const bool views = CommandFocusOn({ctlListView, ctlTreeview}, this);
  actCut->SetEnabled(open && views && (list ? ctlListView->CanCut() : ctlTreeview->CanCut()));
  actCopy->SetEnabled(open && views && (list ? ctlListView->CanCopy() : ctlTreeview->CanCopy()));
  actDelete->SetEnabled(open && views && (list ? ctlListView->CanDelete() : ctlTreeview->CanDelete()));
  actPaste->SetEnabled(open && Clipboard()->HasFormat(CF_HDROP) && ctlTreeview->CanPaste());
  const TFloatRect r = RubberBand->Location();
  // The present caption is passed in so that it comes back unchanged when neither a path nor a
  // band is to be shown. The comparison below then saves a needless repaint on each idle update.
  const WideString status = PreviewStatusText(FMouseMode, RubberBand->Visible(), BandPixels(r.Left, r.Top, r.Right, r.Bottom),
                                              SelectedPath(), StatusBarCaptionR->Caption());
  if (status != StatusBarCaptionR->Caption()) StatusBarCaptionR->SetCaption(status);
}

// ---- settings ---------------------------------------------------------------------------

void TFilesExplorer::LoadSettings() {
  // Without the data module there is no settings file, and the defaults stay. Below, each key is
  // tested before it is read, so one that has not been written leaves its default as well.
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  if (store.OpenKey(ExplorerSection, false)) {
    const auto has = [&store](const char* Key) { return store.ValueExists(Key); };
    // The stored bounds are not read for a maximized window.
    if (has("Maximized") && store.ReadBool("Maximized")) {
      SetWindowState(wsMaximized);
    } else {
      if (has("Top")) SetTop(store.ReadInteger("Top"));
      if (has("Left")) SetLeft(store.ReadInteger("Left"));
      if (has("Width")) SetWidth(store.ReadInteger("Width"));
      if (has("Height")) SetHeight(store.ReadInteger("Height"));
    }
    // Restores one pane beside or above its splitter. For a collapsed pane the size goes to the
    // splitter as the one to return to, since setting it on the control would open the pane: with
    // shrunken true and a width of 237, Panel1 starts closed and opens to 237.
    const auto pane = [&](const char* ShrunkKey, TPlixSplitter* Splitter, const char* SizeKey, TControl* Control,
                          bool Width) {
      const bool shrunk = has(ShrunkKey) && store.ReadBool(ShrunkKey);
      if (!has(SizeKey)) {
        if (shrunk) Splitter->SetCollapsed(true);
        return;
      }
      const Integer size = store.ReadInteger(SizeKey);
      if (shrunk) {
        Splitter->SetCollapsed(true);
        Splitter->SetRestoreSize(size);
      } else if (Width) {
        Control->SetWidth(size);
      } else {
        Control->SetHeight(size);
      }
    };
    pane("ExSplitter1.shrunken", ExSplitter1, "Panel1.width", Panel1, true);
    pane("ExSplitter2.shrunken", ExSplitter2, "ctlTreeview.height", ctlTreeview, false);
    if (has("ConfirmLaunchFile")) ConfirmLaunch = store.ReadBool("ConfirmLaunchFile");
    if (has("AlwaysFitToWindow")) AlwaysFit = store.ReadBool("AlwaysFitToWindow");
    if (has("LastOpenPath")) LastOpenPath = UTF8Decode(store.ReadString("LastOpenPath"));
    if (has("ShowOnlyKnownFiles")) ShowOnlyKnownFiles = store.ReadBool("ShowOnlyKnownFiles");
    if (has("Explorer.View")) ctlListView->SetView(store.ReadInteger("Explorer.View"));
    if (has("Explorer.ThumbSize")) {
      // The height alone is stored; the width follows by the same rule of 18 less as in
      // SetThumbSize.
      const Integer height = store.ReadInteger("Explorer.ThumbSize");
      ctlListView->SetThumbsSize(height - 18, height);
    }
    if (has("ResizeQuality")) ResizeQuality = std::clamp(store.ReadInteger("ResizeQuality"), 0, 2);
    const auto color = [&](const char* Key, TColor32& Value) {
      // Colours are stored as signed numbers, so 0xFFFFFFFF is read as -1 and the cast gives back
      // the same bits.
      if (has(Key)) Value = static_cast<TColor32>(store.ReadInteger(Key));
    };
    color("PreviewImageBorderColor", PaintOptions.BorderColor);
    color("PreviewCheckeredBackColor1", PaintOptions.CheckerColor1);
    color("PreviewCheckeredBackColor2", PaintOptions.CheckerColor2);
    if (has("ShowImageBorder")) PaintOptions.ShowImageBorder = store.ReadBool("ShowImageBorder");
    if (has("ShowCheckeredBack")) PaintOptions.ShowCheckeredBack = store.ReadBool("ShowCheckeredBack");
    if (has("ShowImageDimensions")) PaintOptions.ShowImageDimensions = store.ReadBool("ShowImageDimensions");
    store.CloseKey();
  }
  // The colour items start from the colours in use, so that choosing one
  // keeps the other.
  ItemColor1 = PaintOptions.CheckerColor1;
  ItemColor2 = PaintOptions.CheckerColor2;
  ItemBorderColor = PaintOptions.BorderColor;
  // Outside the block above, so that the default quality reaches the bitmap even when no settings
  // exist.
  ApplyQuality();
  if (store.OpenKey("ToolbarOptions", false)) {
    for (TSpTBXToolbar* bar : {tbMainToolbar, tbView}) {
      // The key carries the toolbar's name, as in "tbView_ImageSize", because both toolbars share
      // this section.
      const AnsiString key = bar->Name() + "_ImageSize";
      if (store.ValueExists(key)) SetToolbarImageSize(bar, store.ReadInteger(key));
    }
    store.CloseKey();
  }
  for (TSpTBXToolbar* bar : {tbMainMenu, tbMainToolbar, tbView}) {
    if (!store.OpenKey(ExplorerToolbarPrefix + bar->Name(), false)) continue;
    if (store.ValueExists("DockRow")) bar->SetDockRow(store.ReadInteger("DockRow"));
    if (store.ValueExists("DockPos")) bar->SetDockPos(store.ReadInteger("DockPos"));
    store.CloseKey();
  }
}

void TFilesExplorer::SaveSettings() {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  if (store.OpenKey(ExplorerSection, true)) {
    const bool maximized = WindowState() == wsMaximized;
    store.WriteBool("Maximized", maximized);
    // Bounds are written from a normal window alone, so a maximized or minimized one does not
    // replace the stored normal size and place with its own.
    if (WindowState() == wsNormal) {
      store.WriteInteger("Top", Top());
      store.WriteInteger("Left", Left());
      store.WriteInteger("Width", Width());
      store.WriteInteger("Height", Height());
    }
    store.WriteBool("ExSplitter1.shrunken", ExSplitter1->Collapsed());
    // A collapsed pane has no useful size, so the stored one is left for LoadSettings to hand to
    // the splitter. The tree's height below follows the same rule.
    if (!ExSplitter1->Collapsed()) store.WriteInteger("Panel1.width", Panel1->Width());
    store.WriteBool("ExSplitter2.shrunken", ExSplitter2->Collapsed());
    if (!ExSplitter2->Collapsed()) store.WriteInteger("ctlTreeview.height", ctlTreeview->Height());
    store.WriteBool("ConfirmLaunchFile", ConfirmLaunch);
    store.WriteBool("AlwaysFitToWindow", AlwaysFit);
    // Takes the folder from the tree, not from the LastOpenPath member, which holds what was
    // loaded at the start. FormShow goes back to it in the next window.
    store.WriteString("LastOpenPath", ctlTreeview->SelectedPath());
    store.WriteBool("ShowOnlyKnownFiles", ShowOnlyKnownFiles);
    store.WriteInteger("Explorer.View", ctlListView->View());
    store.WriteInteger("Explorer.ThumbSize", ctlListView->ThumbsHeight());
    store.WriteInteger("ResizeQuality", ResizeQuality);
    store.WriteInteger("PreviewImageBorderColor", static_cast<Integer>(PaintOptions.BorderColor));
    store.WriteInteger("PreviewCheckeredBackColor1", static_cast<Integer>(PaintOptions.CheckerColor1));
    store.WriteInteger("PreviewCheckeredBackColor2", static_cast<Integer>(PaintOptions.CheckerColor2));
    store.WriteBool("ShowImageBorder", PaintOptions.ShowImageBorder);
    store.WriteBool("ShowCheckeredBack", PaintOptions.ShowCheckeredBack);
    store.WriteBool("ShowImageDimensions", PaintOptions.ShowImageDimensions);
    store.CloseKey();
  }
  if (store.OpenKey("ToolbarOptions", true)) {
    for (TSpTBXToolbar* bar : {tbMainToolbar, tbView})
      if (bar->Images() != nullptr) store.WriteInteger(bar->Name() + "_ImageSize", bar->Images()->Width());
    store.CloseKey();
  }
  for (TSpTBXToolbar* bar : {tbMainMenu, tbMainToolbar, tbView}) {
    if (!store.OpenKey(ExplorerToolbarPrefix + bar->Name(), true)) continue;
    store.WriteInteger("DockRow", bar->DockRow());
    store.WriteInteger("DockPos", bar->DockPos());
    store.CloseKey();
  }
  try {
    store.Close();
  } catch (const std::exception&) {
    // A settings file that cannot be written loses the window's state only.
  }
}

// ---- the tool window --------------------------------------------------------------------

namespace {

// The data module's "Files Explorer" command: one window in the global
// reference, made on first use and shown again on later ones.
class TFilesExplorerToolWindow : public TToolWindow {
public:
  // The stored hint setting is applied when a window is made; a later SetShowHints waits for the
  // next window. The window has no owner and is freed by its own close action, after which the
  // global pointer is null and the next call makes another.
  void Show() override {
    if (FilesExplorer == nullptr) {
      FilesExplorer = new TFilesExplorer(nullptr);
      FilesExplorer->SetShowHint(FShowHints);
    }
    FilesExplorer->Show();
    FilesExplorer->BringToFront();
  }
  void SetShowHints(bool Value) override { FShowHints = Value; }

private:
  bool FShowHints = true;
};

// The variable exists for the effect of its initializer, which registers the window without a call
// from elsewhere.
const bool ExplorerRegistered = [] {
  RegisterToolWindowMaker(twFilesExplorer, [](Tdm&) -> TToolWindow* {
    // A static local, so repeated calls return the same object and its hint setting is kept. The
    // receiver gets a plain pointer and must not delete it.
    static TFilesExplorerToolWindow window;
    return &window;
  });
  RegisterFileExplorerLinksRefresh([] {
    // The refresh may be called while the window is closed, when there is nothing to update.
    if (FilesExplorer != nullptr) FilesExplorer->UpdateFileLinks();
  });
  return true;
}();

}  // namespace
