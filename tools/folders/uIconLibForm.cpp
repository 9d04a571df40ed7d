/*
 * Shows an icon library kept in its own embedded database file, with folders in a tree on the left
 * and the focused folder's icons in a list on the right. The database opens only when the form is
 * shown; the tree is then rebuilt and the last folder focused. Focusing a folder sets the current
 * folder and reloads the list, and IconIds links list positions to row ids. Commands change the
 * table first and then the tree, or reload the list. The picker runs the same form modally and
 * reads the selected icon after it closes.
 */
#include "tools/folders/uIconLibForm.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "controls/FormPlace.h"
#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/plixRegistry.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "engine/components/Database.h"
#include "engine/components/DatabaseParams.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WholeFile.h"
#include "tools/folders/FolderTools.h"
#include "tools/folders/IconListView.h"

namespace {

// ReadSettings and WriteSettings both open this key, so a change here loses the placement and last
// folder already stored.
constexpr char IconLibSettingsKey[] = "IconLibForm";
constexpr const char16_t* IconFilter = u"Icon files (*.ico)|*.ico";
constexpr const char16_t* FolderWord = u"Folder";

// clang-format off
constexpr const char* CreateFoldersSql =
    "CREATE TABLE IconFolders (id AUTOINC (AUTOINC INITIALVALUE 1 INCREMENT 1 NOMINVALUE NOMAXVALUE NOCYCLED),"
    "`order` SIGNEDINT32,ParentId SIGNEDINT32,FolderType SIGNEDINT32,Expanded LOGICAL,Level SIGNEDINT32,"
    "Name WIDESTRING (160),Author WIDESTRING (160),Notes BLOB,CreationDate DATETIME,ModifiedDate DATETIME,"
    "ImageIndex SIGNEDINT32,FlagImageIndex SIGNEDINT32,NumOfItems SIGNEDINT32,flag1 SIGNEDINT32,flag2 SIGNEDINT32,"
    "flag3 SIGNEDINT32,flag4 SIGNEDINT32,flag5 SIGNEDINT32,fldrUseCustomColor LOGICAL,fldrusecustomfont LOGICAL,"
    "fldrfontname WIDESTRING (128),fldrfontcolor SIGNEDINT32,fldrfontsize SIGNEDINT32,fldrfontbold LOGICAL,"
    "fldrfontitalic LOGICAL,fldrfontunderline LOGICAL,fldrfontstrikeout LOGICAL,fldrfontCharSet SIGNEDINT32,"
    "customfoldericon BLOB,PRIMARY KEY PrimaryKey (id));"
    "CREATE INDEX ByParentId ON IconFolders (ParentId);"
    "CREATE INDEX Byflag1 ON IconFolders (flag1);"
    "CREATE INDEX ByCreationDate ON IconFolders (CreationDate);";
// The icon's name is wide text, so that names in any script survive.
constexpr const char* CreateIconsSql =
    "CREATE TABLE IconProperties (id AUTOINC (AUTOINC INITIALVALUE 1 INCREMENT 1 NOMINVALUE NOMAXVALUE NOCYCLED),"
    "FolderId SIGNEDINT32,IconLibId SIGNEDINT32,Position SIGNEDINT32,Author WIDESTRING (80),"
    "DocumentType SIGNEDINT32,DocumentSize SIGNEDINT32,DocumentBody BLOB,CreationDate DATETIME,"
    "ModifiedDate DATETIME,PRIMARY KEY PrimaryKey (id));"
    "CREATE INDEX ByIconLibId ON IconProperties (IconLibId);"
    "CREATE INDEX ByFolderId ON IconProperties (FolderId);"
    "CREATE INDEX ByPosition ON IconProperties (Position);";
// clang-format on

void RunStatements(TPlixDB& Db, const char* Text) {
  // The whole text goes to the engine as one batch, so a CREATE TABLE and the indexes that depend
  // on it must stay in that order within the string.
  TPlixDBQuery query(&Db);
  query.SetDatabaseName(Db.DatabaseName());
  query.GetSQL().SetText(UTF8Decode(Text));
  query.ExecSQL();
}

WideString Decimal(Int64 Value) { return UTF8Decode(std::to_string(Value)); }

// Only the last extension is dropped: "star.big.ico" gives "star.big". The result becomes the
// icon's name in the library.
WideString BaseName(const WideString& FileName) {
  return UTF8Decode(std::filesystem::path(UTF8Encode(FileName)).stem().string());
}

// A null node gives a null record, so callers can pass the focused node unchecked and test the
// record alone.
TFolderNodeData* FolderRecord(TBaseVirtualTree* Tree, const TVirtualNode* Node) {
  return Node != nullptr ? Tree->GetNodeRecord<TFolderNodeData>(Node) : nullptr;
}

// An unknown type gives an empty label. LoadIcons lists rows of type 0 only, so the list itself
// shows "ICO".
WideString TypeLabel(Integer Type) {
  switch (Type) {
    case 0: return u"ICO";
    case 1: return u"PNG";
    case 2: return u"JPG";
    default: return WideString();
  }
}

// Reads the whole stream from its start, wherever its position was. A null or empty stream gives
// an empty vector, which LoadIconBytes then rejects, so callers need no check of their own.
std::vector<Byte> ReadBlob(TStream* Stream) {
  std::vector<Byte> bytes;
  if (Stream == nullptr) return bytes;
  const Int64 size = Stream->Size();
  if (size <= 0) return bytes;
  bytes.resize(static_cast<std::size_t>(size));
  Stream->SetPosition(0);
  Stream->ReadBuffer(bytes.data(), size);
  return bytes;
}

// Doubles as the validity test for icon data: empty bytes or a decoder exception give false. The
// stream is rewound after writing because the icon loads from the current position. Don't rely on
// what Icon holds after a false result.
bool LoadIconBytes(const std::vector<Byte>& Bytes, TIcon& Icon) {
  if (Bytes.empty()) return false;
  TMemoryStream stream;
  stream.WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
  stream.SetPosition(0);
  try {
    Icon.LoadFromStream(stream);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Without a dialog layer the answer is the third button, which is "&Cancel" in each question asked
// here. A delete or a compaction therefore never goes ahead unasked.
Integer Ask(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons) {
  return dm != nullptr && dm->Dialogs != nullptr ? dm->Dialogs->Ask(Kind, Text, Buttons) : mrThirdButton;
}

// The message is dropped when there is no dialog layer, so nothing may depend on the user having
// seen it.
void Tell(TDataModuleMessage Kind, const WideString& Text) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(Kind, Text);
}

}  // namespace

// Builds the controls and connects the events, but opens no database; that waits for OnShow. The
// tables, Previews and the panels come first because the handlers, BuildMenus and ReadSettings use
// them. A null dm is allowed and leaves out the repository path, the folder images and the
// settings.
TIconLibForm::TIconLibForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("IconLibForm");
  SetCaption(u"Icon Library");
  SetPosition(poScreenCenter);
  SetClientWidth(760);
  SetClientHeight(520);
  // A second window (the picker beside the tool) registers its own name.
  static Integer windows = 0;
  // The first window gets "IconLib". For the second, the test sees 1 and the counter is already 2
  // when the name is built, giving "IconLib2". The counter never goes down, so a name isn't reused
  // while the program runs.
  ICODatabase = std::make_unique<TPlixDB>(windows++ == 0 ? AnsiString("IconLib") : "IconLib" + std::to_string(windows));
  kxIconFolders = std::make_unique<TPlixDBTable>(ICODatabase.get(), false, "IconFolders");
  kxIconProperties = std::make_unique<TPlixDBTable>(ICODatabase.get(), false, "IconProperties");
  Previews = new TPlixPngImageList(this);
  if (dm != nullptr) RepositoryFileName = UTF8Decode(dm->Folders().DataFolder + "/IconRepository.pi4");

  MenuBar = Place<TSpTBXToolbar>(this, this, 0, 0, 760, 24);
  MenuBar->SetName("MenuBar");
  MenuBar->SetMenuBar(true);
  MenuBar->SetAlign(alTop);

  // This panel and PanelButtons stay hidden until SetPickerMode(true) shows them; the plain tool
  // window has no OK or Cancel.
  PanelExplain = Place<TPanel>(this, this, 0, 24, 760, 60);
  PanelExplain->SetName("PanelExplain");
  PanelExplain->SetAlign(alTop);
  PanelExplain->SetBevelOuter(bvNone);
  PanelExplain->SetVisible(false);
  ImageExplain = Place<TImage>(PanelExplain, this, 8, 6, 48, 48);
  ImageExplain->SetName("ImageExplain");
  LabelExplain = Place<TLabel>(PanelExplain, this, 64, 8, 680, 44);
  LabelExplain->SetName("LabelExplain");
  LabelExplain->SetWordWrap(true);
  LabelExplain->SetCaption(u"You can select a different icon from this icon library to change your current item. "
                           u"Select a category to see the available icons.");

  PanelButtons = Place<TPanel>(this, this, 0, 480, 760, 40);
  PanelButtons->SetName("PanelButtons");
  PanelButtons->SetAlign(alBottom);
  PanelButtons->SetBevelOuter(bvNone);
  PanelButtons->SetVisible(false);
  btnHelp = Place<TButton>(PanelButtons, this, 8, 7, 76, 27);
  btnHelp->SetName("btnHelp");
  btnHelp->SetCaption(u"&Help");
  btnHelp->OnClick = [](TObject*) {
    if (dm != nullptr) dm->ShowHelpTopic("");
  };
  btnOK = Place<TButton>(PanelButtons, this, 592, 7, 76, 27);
  btnOK->SetName("btnOK");
  btnOK->SetCaption(u"&OK");
  // A modal result ends ShowModal, and ShowIconLibrary takes the icon only for mrOk.
  btnOK->SetModalResult(mrOk);
  btnOK->SetDefault(true);
  btnCancel = Place<TButton>(PanelButtons, this, 674, 7, 76, 27);
  btnCancel->SetName("btnCancel");
  btnCancel->SetCaption(u"&Cancel");
  btnCancel->SetModalResult(mrCancel);
  btnCancel->SetCancel(true);

  StatusText = Place<TLabel>(this, this, 0, 460, 760, 20);
  StatusText->SetName("StatusText");
  StatusText->SetAlign(alBottom);
  StatusText->SetCaption(u"Total icons: 0");

  Panel2 = Place<TPanel>(this, this, 0, 84, 270, 376);
  Panel2->SetName("Panel2");
  Panel2->SetAlign(alLeft);
  Panel2->SetBevelOuter(bvNone);
  tbFolders = Place<TSpTBXToolbar>(Panel2, this, 0, 0, 230, 24);
  tbFolders->SetName("tbFolders");
  tbFolders->SetCaption(u"Icon Folders");
  tbFolders->SetAlign(alTop);
  // The folder commands take two rows above the narrow tree.
  tbFolders2 = Place<TSpTBXToolbar>(Panel2, this, 0, 24, 230, 24);
  tbFolders2->SetName("tbFolders2");
  tbFolders2->SetAlign(alTop);
  vst = Place<TVirtualStringTree>(Panel2, this, 0, 48, 230, 328);
  vst->SetName("vst");
  vst->SetAlign(alClient);
  vst->SetShowStaticText(true);
  vst->SetEditable(true);
  if (dm != nullptr) vst->SetImages(dm->ImageListFolders);
  // Children are read on demand, one level at a time. Code that needs a node's real child count
  // must therefore expand the node first, as AddFolderNode and DeleteFolder do.
  vst->OnInitChildren = [this](TBaseVirtualTree*, TVirtualNode* Node) { LoadChildren(Node); };
  // Asks the database whether the folder has at least one child row, so the expand button is right
  // before the children are loaded. It costs one small query for each node initialized, and
  // ReinitNode runs it again after a record is attached.
  vst->OnInitNode = [this](TBaseVirtualTree* Sender, TVirtualNode* Node) {
    const TFolderNodeData* data = FolderRecord(Sender, Node);
    if (data == nullptr || !kxIconFolders->GetActive()) return;
    TPlixDBQuery query(ICODatabase.get());
    query.SetDatabaseName(ICODatabase->DatabaseName());
    query.GetSQL().SetText(u"SELECT id FROM IconFolders WHERE ParentId = :ParentId;");
    query.ParamByName("ParentId")->SetAsInteger(data->id);
    query.Open();
    Sender->SetHasChildren(Node, !query.GetEof());
  };
  // The tree asks twice for a node: once for the name, once for the static text behind it. A
  // folder with 12 items shows "(12)"; one with 0 shows no count.
  vst->OnGetText = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex, TVSTTextType Type,
                      WideString& Text) {
    const TFolderNodeData* data = FolderRecord(Sender, Node);
    if (data == nullptr) return;
    if (Type == ttNormal)
      Text = data->Name;
    else if (data->id != 0 && data->NumOfItems > 0)
      Text = u"(" + Decimal(data->NumOfItems) + u")";
  };
  // Other image kinds, such as state or overlay images, keep the index the tree passed in.
  vst->OnGetImageIndex = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex,
                            bool&, Integer& Index) {
    const TFolderNodeData* data = FolderRecord(Sender, Node);
    if (data != nullptr && (Kind == ikNormal || Kind == ikSelected)) Index = data->ImageIndex;
  };
  vst->OnPaintText = [](TBaseVirtualTree* Sender, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex,
                        TVSTTextType Type) { PaintFolderNodeText(Sender, Canvas, Node, Type); };
  vst->OnFocusChanged = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex) { FocusChanged(Node); };
  // Just the library's own folders can be edited or dragged. The root node has another type, so it
  // keeps its name and place.
  vst->OnEditing = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex, bool& Allowed) {
    const TFolderNodeData* data = FolderRecord(Sender, Node);
    Allowed = data != nullptr && data->FolderType == IconFolderType;
  };
  vst->OnNewText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, const WideString& Text) {
    FolderNewText(Node, Text);
  };
  vst->OnDragAllowed = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex, bool& Allowed) {
    const TFolderNodeData* data = FolderRecord(Sender, Node);
    Allowed = data != nullptr && data->FolderType == IconFolderType;
  };
  // Drops between nodes are refused: a drop means "into this folder", while the order among
  // siblings is changed with Move Up and Move Down.
  vst->OnDragOver = [this](TBaseVirtualTree* Sender, TObject* Source, TShiftState, TDragState, TPoint,
                           TDropMode Mode, bool& Accept) {
    Accept = Mode == dmOnNode && CanDrop(Source, Sender->FocusedNode(), Sender->DropTargetNode());
  };
  // The conditions are tested again at the drop itself, since the target is read afresh here. A
  // drag from the icon list moves icons; otherwise the focused tree node is the folder being
  // moved.
  vst->OnDragDrop = [this](TBaseVirtualTree* Sender, TObject* Source, TShiftState, TPoint, TDropMode Mode) {
    TVirtualNode* target = Sender->DropTargetNode();
    if (Mode != dmOnNode || !CanDrop(Source, Sender->FocusedNode(), target)) return;
    if (Source == LV)
      DropIcons(target);
    else
      DropFolder(Sender->FocusedNode(), target);
  };

  tbIcons = Place<TSpTBXToolbar>(this, this, 230, 84, 530, 24);
  tbIcons->SetName("tbIcons");
  tbIcons->SetCaption(u"Icons");
  tbIcons->SetAlign(alTop);
  LV = Place<TIconListView>(this, this, 230, 108, 530, 352);
  LV->SetName("LV");
  LV->SetAlign(alClient);
  LV->SetImages(Previews);
  LV->OnSelectionChanged = [this](TObject*) { UpdateCommands(); };
  // The edit is accepted only if the row was changed too, so the caption in the list can't differ
  // from the stored name.
  LV->OnEdited = [this](TObject*, Integer Index, const WideString& Text, bool& Accept) {
    Accept = RenameIcon(Index, Text);
  };

  BuildMenus();
  OnShow = [this](TObject*) { PrepareShow(); };
  // Settings are written on the close query and again on close. The second call overwrites the
  // same values, so running both does no harm.
  OnCloseQuery = [this](TObject*, bool&) { WriteSettings(); };
  OnClose = [this](TObject*, TCloseAction&) { WriteSettings(); };
  // Comes after the controls are built because it places the form and may set the width of Panel2.
  // The last folder it reads is used later, in PrepareShow.
  ReadSettings();
  Loaded();
}

// The tables work through ICODatabase, so they are closed here, while that object still exists.
TIconLibForm::~TIconLibForm() {
  kxIconProperties->SetActive(false);
  kxIconFolders->SetActive(false);
}

// ---- commands -------------------------------------------------------------------------

void TIconLibForm::BuildMenus() {
  auto make = [this](TTBCustomItem* Parent, const char16_t* Caption, std::function<void()> Run,
                     TShortCut Keys = scNone) {
    auto* item = new TSpTBXItem(this);
    item->SetCaption(Caption);
    if (Keys != scNone) item->SetShortCut(Keys);
    item->OnClick = [Run = std::move(Run)](TObject*) { Run(); };
    Parent->Add(item);
    return item;
  };
  auto submenu = [this](TTBCustomItem* Parent, const char16_t* Caption) {
    auto* item = new TSpTBXSubmenuItem(this);
    item->SetCaption(Caption);
    Parent->Add(item);
    return item;
  };
  auto separator = [this](TTBCustomItem* Parent) { Parent->Add(new TSpTBXSeparatorItem(this)); };

  TTBCustomItem* file = submenu(MenuBar->Items(), u"&File");
  SaveIconAsItem = make(file, u"Save Selected Icon as...", [this] { SaveIconAs(); });
  CompactItem = make(file, u"Compact Icon Database", [this] { CompactRepository(); });
  separator(file);
  // As a picker, the form must end with a cancel result, so that ShowIconLibrary returns false and
  // leaves the caller's icon alone.
  CloseItem = make(file, u"Close Icon Library", [this] {
    if (FPickerMode) SetModalResult(mrCancel);
    Close();
  });
  TTBCustomItem* edit = submenu(MenuBar->Items(), u"&Edit");
  // Shortcuts are given to one item per command. The toolbar and popup copies are made without, so
  // a key has a single target.
  AddNewIconItem = make(edit, u"Add a New Icon From File", [this] { AddNewIcon(); }, ShortCut('N', scCtrl));
  EditSelectedIconItem =
      make(edit, u"Replace Selected Icon", [this] { EditSelectedIcon(); }, ShortCut('R', scCtrl));
  DeleteSelectedIconItem = make(edit, u"Delete Selected Icon", [this] { DeleteSelectedIcon(); }, VK_DELETE);
  TTBCustomItem* help = submenu(MenuBar->Items(), u"&Help");
  HelpItem = make(help, u"Help on Icon Library", [] {
    if (dm != nullptr) dm->ShowHelpTopic("Introduction to the Icon Library");
  });

  TTBCustomItem* icons = tbIcons->Items();
  make(icons, u"Add a New Icon From File", [this] { AddNewIcon(); });
  make(icons, u"Replace Selected Icon", [this] { EditSelectedIcon(); });
  make(icons, u"Delete Selected Icon", [this] { DeleteSelectedIcon(); });
  make(icons, u"Save Selected Icon as...", [this] { SaveIconAs(); });
  separator(icons);
  TTBCustomItem* display = submenu(icons, u"Display As");
  Integer style = 0;
  for (const char16_t* caption : {u"Icon Only", u"List Grid", u"Icon Detail Tiles"}) {
    // Each handler needs its own copy of the number. Capturing the running counter by reference
    // would leave it dangling once this method returns.
    const Integer s = style++;
    DisplayItems.push_back(make(display, caption, [this, s] { SetDisplayStyle(s); }));
  }
  // Marks the first entry without calling SetDisplayStyle, so the list keeps the style it was
  // created with.
  DisplayItems[0]->SetChecked(true);

  TTBCustomItem* folders = tbFolders->Items();
  AddFolderItem = make(folders, u"Add a new Folder", [this] { AddFolder(false); });
  AddSubFolderItem = make(folders, u"Add Sub Folder", [this] { AddFolder(true); });
  TTBCustomItem* moves = tbFolders2->Items();
  RenameFolderItem = make(moves, u"Rename", [this] { RenameFolder(); });
  MoveUpItem = make(moves, u"Move Up", [this] { MoveFolder(true); });
  MoveDownItem = make(moves, u"Move Down", [this] { MoveFolder(false); });
  DeleteFolderItem = make(moves, u"Delete", [this] { DeleteFolder(); });

  pmIcons = new TSpTBXPopupMenu(this);
  TTBCustomItem* iconPopup = pmIcons->Items();
  make(iconPopup, u"Add a New Icon From File", [this] { AddNewIcon(); });
  make(iconPopup, u"Replace Selected Icon", [this] { EditSelectedIcon(); });
  make(iconPopup, u"Delete Selected Icon", [this] { DeleteSelectedIcon(); });
  separator(iconPopup);
  CopyIconItem = make(iconPopup, u"Copy Icon To Clipboard", [this] { CopyIconToClipboard(); }, ShortCut('C', scCtrl));
  separator(iconPopup);
  make(iconPopup, u"Cancel", [] {});
  LV->SetPopupMenu(pmIcons);

  pmFolders = new TSpTBXPopupMenu(this);
  TTBCustomItem* folderPopup = pmFolders->Items();
  make(folderPopup, u"Add a new Folder", [this] { AddFolder(false); });
  make(folderPopup, u"Add Sub Folder", [this] { AddFolder(true); });
  make(folderPopup, u"Rename", [this] { RenameFolder(); });
  make(folderPopup, u"Move Up", [this] { MoveFolder(true); });
  make(folderPopup, u"Move Down", [this] { MoveFolder(false); });
  make(folderPopup, u"Delete", [this] { DeleteFolder(); });
  separator(folderPopup);
  make(folderPopup, u"Cancel", [] {});
  vst->SetPopupMenu(pmFolders);
  // Must come last: UpdateCommands walks the items of pmIcons, which doesn't exist earlier in this
  // method.
  UpdateCommands();
}

// Enables the icon commands in the menu bar, the icon toolbar and the icon popup. Adding needs a
// current folder; replacing and deleting also need a selected icon. It has to run after each
// change of folder, selection or list content, so FocusChanged, LoadIcons and the list's selection
// event call it.
void TIconLibForm::UpdateCommands() {
  const bool folder = CurrentFolderId >= 0;
  const bool icon = folder && FirstSelectedIconId() > 0;
  for (TTBCustomItem* items : {MenuBar->Items(), tbIcons->Items(), pmIcons->Items()}) {
    // A work list replaces recursion: each item found is pushed, so the entries of submenus are
    // reached too. For an item without children the inner loop simply doesn't run.
    std::vector<TTBCustomItem*> pending{items};
    while (!pending.empty()) {
      TTBCustomItem* at = pending.back();
      pending.pop_back();
      for (Integer i = 0; i < at->Count(); ++i) {
        TTBCustomItem* item = at->Items(i);
        pending.push_back(item);
        const WideString& caption = item->Caption();
        if (caption == u"Add a New Icon From File") item->SetEnabled(folder);
        if (caption == u"Replace Selected Icon" || caption == u"Delete Selected Icon") item->SetEnabled(icon);
        if (caption == u"Save Selected Icon as..." || caption == u"Copy Icon To Clipboard")
          item->SetEnabled(folder && FirstSelectedIconId() >= 0);
      }
    }
  }
}

// The number is also the position in DisplayItems: 1 gives the report style, checks "List Grid"
// and unchecks the other two. A number outside 0 to 2 falls back to thumbnails with no entry
// checked.
void TIconLibForm::SetDisplayStyle(Integer Style) {
  LV->SetStyle(Style == 1 ? ilsReport : Style == 2 ? ilsTiles : ilsThumbnails);
  for (std::size_t i = 0; i < DisplayItems.size(); ++i) DisplayItems[i]->SetChecked(static_cast<Integer>(i) == Style);
}

// Call this before showing the form: it reveals the explanation and the OK and Cancel buttons, and
// makes the Close command act as a cancel.
void TIconLibForm::SetPickerMode(bool Value) {
  FPickerMode = Value;
  PanelExplain->SetVisible(Value);
  PanelButtons->SetVisible(Value);
  if (Value) SetShowHint(false);
}

// ---- settings --------------------------------------------------------------------------

void TIconLibForm::ReadSettings() {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  // The key isn't created for reading. On a first run the method stops here and the constructor's
  // sizes stand.
  if (!store.OpenKey(IconLibSettingsKey, false)) return;
  auto number = [&store](const char* Name, Integer Default) {
    return store.ValueExists(Name) ? store.ReadInteger(Name) : Default;
  };
  ReadToolWindowPlacement(store, *this);
  if (store.ValueExists("LastFolderPathId")) LastFolderPath = UTF8Decode(store.ReadString("LastFolderPathId"));
  LastFolderId = number("LastFolderId", 0);
  const Integer width = number("Panel2.width", 0);
  // A missing value reads as 0 and fails the lower bound, so the panel keeps its initial width of
  // 270. The bounds also reject stored widths that would hide the tree or fill the screen: 41 to
  // 999 are taken.
  if (width > 40 && width < 1000) Panel2->SetWidth(width);
}

void TIconLibForm::WriteSettings() {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  if (!store.OpenKey(IconLibSettingsKey, true)) return;
  WriteToolWindowPlacement(store, *this);
  // With no focused node the path from the last session is written back unchanged instead of being
  // cleared.
  TVirtualNode* focused = vst->FocusedNode();
  if (focused != nullptr && dm != nullptr) LastFolderPath = dm->GetNodePathText(vst, focused);
  store.WriteString("LastFolderPathId", UTF8Encode(LastFolderPath));
  store.WriteInteger("LastFolderId", LastFolderId);
  // The tree's splitter is never collapsed here.
  store.WriteBool("ExSplitter1.shrunken", false);
  store.WriteInteger("Panel2.width", Panel2->Width());
}

// ---- the repository --------------------------------------------------------------------

bool TIconLibForm::OpenRepository(const WideString& FileName) {
  TPlixDB& db = *ICODatabase;
  const AnsiString file = UTF8Encode(FileName);
  // EngineDatabase() is used below to set options and create the file, so the engine object has to
  // exist first. A form shown again keeps the one it has.
  if (db.EngineDatabase() == nullptr) db.OpenEmbedded(db.DatabaseName());
  db.SetDatabaseFileName(file);
  if (!std::filesystem::is_regular_file(file)) {
    std::error_code error;
    // With an error code the call doesn't throw. If the directory can't be made, the attempt to
    // create the database still follows.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
    // The page options describe the new file, so they are set before CreateDatabase. They are not
    // applied to a file that already exists.
    db.EngineDatabase()->Options().SetPageSize(4096);
    db.EngineDatabase()->Options().SetExtentPageCount(8);
    db.EngineDatabase()->CreateDatabase();
  }
  db.SetConnected(true);
  kxIconFolders->CreateEngineTable();
  kxIconFolders->SetTableName("IconFolders");
  kxIconProperties->CreateEngineTable();
  kxIconProperties->SetTableName("IconProperties");
  if (!db.TableExists("IconFolders")) {
    RunStatements(db, CreateFoldersSql);
    // The table must be open for AddFolderRecord, which returns -1 otherwise. The root row is
    // written first because its new id is the parent id of the starting folder.
    kxIconFolders->SetActive(true);
    const Integer root = AddFolderRecord(0, RootFolderType, Now(), 20, u"Icon Library");
    AddFolderRecord(root, IconFolderType, Now(), 20, u"New Folder");
  }
  if (!db.TableExists("IconProperties")) RunStatements(db, CreateIconsSql);
  kxIconFolders->SetActive(true);
  kxIconProperties->SetActive(true);
  return kxIconFolders->GetActive();
}

// Adds one folder row and returns its new id, or -1 when the table is closed. It doesn't touch the
// tree; AddFolderNode adds the node. A date below 1 counts as unset and is replaced by the current
// time.
Integer TIconLibForm::AddFolderRecord(Integer ParentId, Integer FolderType, TDateTime Date, Integer ImageIndex,
                                      const WideString& Name, Integer Order) {
  TPlixDBTable& folders = *kxIconFolders;
  if (!folders.GetActive()) return -1;
  folders.Append();
  folders.SetInteger("order", Order);
  folders.SetInteger("ParentId", ParentId);
  folders.SetInteger("FolderType", FolderType);
  folders.SetWideString("Name", Name);
  folders.SetDateTime("CreationDate", Date >= 1 ? Date : Now());
  folders.SetDateTime("ModifiedDate", 0);
  folders.SetInteger("ImageIndex", ImageIndex);
  folders.Post();
  // The id is assigned by the engine, so it can be asked for only after Post.
  return static_cast<Integer>(folders.GetLastAutoInc("id"));
}

// ---- the tree --------------------------------------------------------------------------

void TIconLibForm::BuildTree() {
  Integer rootId = 0;
  if (kxIconFolders->GetActive()) {
    TPlixDBQuery query(ICODatabase.get());
    query.SetDatabaseName(ICODatabase->DatabaseName());
    query.GetSQL().SetText(u"SELECT id FROM IconFolders WHERE FolderType = 1000 ORDER BY id;");
    query.Open();
    if (!query.GetEof()) rootId = query.GetInteger("id");
  }
  vst->BeginUpdate();
  vst->Clear();
  auto data = std::make_unique<TFolderNodeData>();
  data->id = rootId;
  data->Name = u"Icon Library";
  data->order = 0;
  data->FolderType = RootFolderType;
  data->ImageIndex = 21;
  TVirtualNode* top = vst->AddChild(nullptr);
  vst->SetNodeRecord(top, std::move(data));
  vst->ReinitNode(top, false);
  vst->EndUpdate();
  // Expanding the top node makes the tree ask for its children, which loads the first level of
  // folders.
  vst->SetExpanded(top, true);
}

// Adds one node for each child row. Rows with equal order values follow by id, so the sequence is
// stable even before a move has numbered them. It appends without looking for existing nodes, so
// it must run once per node; a second run would double the children.
void TIconLibForm::LoadChildren(TVirtualNode* Node) {
  TFolderNodeData* parent = FolderRecord(vst, Node);
  if (parent == nullptr || parent->FolderType < 0 || !kxIconFolders->GetActive()) return;
  TPlixDBQuery query(ICODatabase.get());
  query.SetDatabaseName(ICODatabase->DatabaseName());
  query.GetSQL().SetText(u"SELECT * FROM IconFolders WHERE ParentId = :ParentId ORDER BY `order`, id;");
  query.ParamByName("ParentId")->SetAsInteger(parent->id);
  query.Open();
  vst->BeginUpdate();
  for (; !query.GetEof(); query.Next()) {
    auto data = std::make_unique<TFolderNodeData>();
    data->id = query.GetInteger("id");
    data->FolderType = query.GetInteger("FolderType");
    data->Name = query.GetWideString("Name");
    data->NumOfItems = query.GetInteger("NumOfItems");
    data->order = query.GetInteger("order");
    {
      // The block ends the life of the notes stream before the query moves to its next row.
      std::unique_ptr<TStream> notes = query.CreateBlobStream("Notes", TPlixDBQuery::bsRead);
      const std::vector<Byte> text = ReadBlob(notes.get());
      data->SpareText = UTF8Decode(AnsiString(text.begin(), text.end()));
    }
    ReadFolderNodeStyle(query, data->Style);
    // The image follows from the folder's type; the ImageIndex stored in the row is not used here.
    data->ImageIndex = data->FolderType == IconFolderType ? 20 : 21;
    TVirtualNode* child = vst->AddChild(Node);
    vst->SetNodeRecord(child, std::move(data));
    // The node was added before its record existed. Initializing it again lets OnInitNode see the
    // id and decide on the expand button.
    vst->ReinitNode(child, false);
  }
  vst->EndUpdate();
}

// Runs on show. If the repository can't be opened it stops, leaving the tree unbuilt. Otherwise
// the last path is expanded before the last folder is selected, because a deeper folder has no
// node until its parents are loaded.
void TIconLibForm::PrepareShow() {
  if (dm != nullptr) {
    PanelExplain->SetColor(ThemeWindow);
    vst->SetColor(ThemeWindow);
  }
  if (!OpenRepository(RepositoryFileName)) return;
  BuildTree();
  if (dm != nullptr) {
    dm->ExpandNodesFromIdList(vst, LastFolderPath);
    dm->SelectRootNodeById(vst, LastFolderId);
  }
  // Applies on a first run, or when the last folder no longer exists: the root is focused, so
  // there is a current folder to start with.
  if (vst->FocusedNode() == nullptr) {
    if (TVirtualNode* first = vst->GetFirst()) {
      vst->SetExpanded(first, true);
      vst->SetFocusedNode(first);
      vst->SetSelected(first, true);
    }
  }
  if (TVirtualNode* focused = vst->FocusedNode()) vst->SetExpanded(focused, true);
}

// Returns null while the folder table is closed. The folder commands thus need no check of their
// own for a repository that isn't open.
TVirtualNode* TIconLibForm::FocusedFolder() const {
  return kxIconFolders->GetActive() ? vst->FocusedNode() : nullptr;
}

// The single place where the current folder is set from the tree. A root or icon folder becomes
// current and its icons are loaded; anything else sets the id to -1, the value the icon commands
// test for. UpdateCommands comes last because it depends on both the folder and the new list.
void TIconLibForm::FocusChanged(TVirtualNode* Node) {
  const TFolderNodeData* data = FolderRecord(vst, Node);
  if (Node == nullptr || data == nullptr) {
    CurrentFolderId = -1;
    CurrentFolderType = -1;
    LastFolderId = -1;
  } else if (data->FolderType == RootFolderType || data->FolderType == IconFolderType) {
    CurrentFolderId = data->id;
    CurrentFolderType = data->FolderType;
    CurrentFolderName = data->Name;
    CurrentFolderImageIndex = data->ImageIndex;
    LastFolderId = data->id;
    LoadIcons();
  } else {
    CurrentFolderId = -1;
    CurrentFolderType = -1;
  }
  UpdateCommands();
}

// Adds the row and then its node, focuses it and can open the name editor. Returns null, with no
// node added, when the table is closed, no parent is found or the row gets no id.
TVirtualNode* TIconLibForm::AddFolderNode(TVirtualNode* ParentNode, TDateTime Date, bool Edit,
                                          const WideString& Name, Integer FolderType) {
  if (!kxIconFolders->GetActive()) return nullptr;
  TFolderNodeData* parent = FolderRecord(vst, ParentNode);
  if (parent == nullptr) {
    // No parent node: the root folder stands for it.
    ParentNode = vst->GetFirst();
    parent = FolderRecord(vst, ParentNode);
    if (parent == nullptr) return nullptr;
  }
  // Expanding first loads the existing children. If the row were inserted before that, the load
  // would bring it in and AddChild would show it a second time. The child count is also right only
  // after this: three children give the new folder order 4.
  vst->SetExpanded(ParentNode, true);
  const Integer position = static_cast<Integer>(ParentNode->ChildCount());
  const WideString name = Name.empty() ? WideString(u"New Folder") : Name;
  const Integer image = dm != nullptr ? dm->GetFolderTypeImageIndex(FolderType) : 20;
  // The row keeps the order its node shows.
  const Integer id = AddFolderRecord(parent->id, FolderType, Date, image, name, position + 1);
  if (id <= 0) return nullptr;
  auto data = std::make_unique<TFolderNodeData>();
  data->id = id;
  data->Name = name;
  data->order = position + 1;
  data->FolderType = FolderType;
  data->ImageIndex = image;
  TVirtualNode* node = vst->AddChild(ParentNode);
  vst->SetNodeRecord(node, std::move(data));
  vst->ReinitNode(node, false);
  vst->ScrollIntoView(node);
  vst->ClearSelection();
  vst->SetFocusedNode(node);
  vst->SetSelected(node, true);
  vst->SetExpanded(node, true);
  // The row is already saved under its default name, so cancelling the edit keeps the folder. A
  // typed name arrives through FolderNewText.
  if (Edit) vst->EditNode(node, NoColumn);
  return node;
}

TVirtualNode* TIconLibForm::AddFolder(bool AsChild) {
  TVirtualNode* focused = FocusedFolder();
  const TFolderNodeData* data = FolderRecord(vst, focused);
  if (data == nullptr || dm == nullptr) return nullptr;
  // Beside the focused folder, or inside the root when that is focused.
  TVirtualNode* parent = AsChild || data->FolderType == RootFolderType ? focused : focused->Parent();
  // The parent of the top node is the tree's hidden root, which has no record. Null tells
  // AddFolderNode to use the first node instead.
  if (parent != nullptr && FolderRecord(vst, parent) == nullptr) parent = nullptr;
  const Integer count = parent != nullptr ? static_cast<Integer>(parent->ChildCount()) : 0;
  const WideString name = dm->MakeNewFolderName(IconFolderType, count + 1);
  return AddFolderNode(parent, Now(), true, name, IconFolderType);
}

// Only opens the editor; FolderNewText saves the name when the edit ends. The root's type doesn't
// pass the test.
void TIconLibForm::RenameFolder() {
  TVirtualNode* focused = FocusedFolder();
  const TFolderNodeData* data = FolderRecord(vst, focused);
  if (data == nullptr || data->FolderType != IconFolderType) return;
  vst->EditNode(focused, NoColumn);
}

// Saves a name from the in-place editor. An empty name or a missing row leaves both the folder and
// its node as they were.
void TIconLibForm::FolderNewText(TVirtualNode* Node, const WideString& NewText) {
  TFolderNodeData* data = FolderRecord(vst, Node);
  if (data == nullptr || NewText.empty() || !kxIconFolders->GetActive()) return;
  if (!kxIconFolders->Locate("id", Variant(data->id), {})) return;
  kxIconFolders->Edit();
  kxIconFolders->SetWideString("Name", NewText);
  kxIconFolders->Post();
  // The name is read back from the table, so the node shows what was stored, not just what was
  // typed. The column holds 160 characters.
  data->Name = kxIconFolders->GetWideString("Name");
  if (data->id == CurrentFolderId) CurrentFolderName = data->Name;
  vst->Invalidate();
}

// The node moves first, then its level is numbered from the new order in the tree. With A, B, C,
// moving C up gives A, C, B, stored as 1, 2, 3.
void TIconLibForm::MoveFolder(bool Up) {
  TVirtualNode* focused = FocusedFolder();
  if (focused == nullptr) return;
  MoveTreeNode(vst, focused, Up);
  vst->ScrollIntoView(focused);
  RenumberFolders(focused);
}

// Rewrites the order of all siblings of Node, itself included, counting from 1. Numbering the
// whole level also clears up gaps and equal values. Nodes without a record take no number, and a
// missing row doesn't stop the others.
void TIconLibForm::RenumberFolders(TVirtualNode* Node) {
  if (Node == nullptr) return;
  TVirtualNode* parent = Node->Parent();
  Integer order = 0;
  TVirtualNode* level = parent != nullptr ? parent : vst->RootNode();
  for (Cardinal i = 0; i < level->ChildCount(); ++i) {
    TVirtualNode* n = level->Child(i);
    TFolderNodeData* data = FolderRecord(vst, n);
    if (data == nullptr) continue;
    data->order = ++order;
    if (!kxIconFolders->Locate("id", Variant(data->id), {})) continue;
    kxIconFolders->Edit();
    kxIconFolders->SetInteger("order", order);
    kxIconFolders->Post();
  }
}

void TIconLibForm::DeleteFolder() {
  TVirtualNode* focused = FocusedFolder();
  const TFolderNodeData* data = FolderRecord(vst, focused);
  // A folder isn't deleted while a name is being edited in the tree, since the open editor belongs
  // to one of the nodes.
  if (data == nullptr || data->FolderType != IconFolderType || vst->IsEditing()) return;
  // Loads the children if they weren't yet; a folder that was never opened could otherwise look
  // empty and be deleted, leaving its subfolders without a parent.
  vst->SetExpanded(focused, true);
  const WideString folder = FolderWord;
  if (focused->ChildCount() > 0) {
    Tell(TDataModuleMessage::Error, u"Any " + folder +
                                        u" that contains sub-items cannot be deleted. You must first delete the "
                                        u"sub-items before attempting to delete this " +
                                        folder + u".");
    return;
  }
  const WideString text = data->Name + u"\r\n\r\nAre you sure you want to delete this " + folder +
                          u"? Once deleted, you will not be able to retrieve it.";
  if (Ask(TDataModuleMessage::Warning, text, {u"&Delete " + folder, u"Do &Not Delete", u"&Cancel"}) !=
      mrFirstButton)
    return;
  // The id is copied because the record behind data belongs to the node, which is deleted further
  // down.
  const Integer id = data->id;
  // The folder's icons cannot be reached any more: they go with it, in the
  // same transaction.
  TZDRDatabase& engine = *ICODatabase->EngineDatabase();
  engine.StartTransaction();
  bool deleted = false;
  try {
    TPlixDBQuery query(ICODatabase.get());
    query.SetDatabaseName(ICODatabase->DatabaseName());
    query.GetSQL().SetText(u"DELETE FROM IconProperties WHERE FolderId = :FolderId;");
    query.ParamByName("FolderId")->SetAsInteger(id);
    query.ExecSQL();
    deleted = kxIconFolders->LocateAndDelete("id", Variant(id), {});
    // If the folder row isn't found, the rollback brings back the icons deleted just above, so
    // both go or neither does. An exception takes the same way out and is passed on.
    if (deleted)
      engine.Commit(true);
    else
      engine.Rollback();
  } catch (...) {
    engine.Rollback();
    throw;
  }
  if (!deleted) return;
  // The neighbour has to be found before the node is gone. It becomes the focus, so that the
  // deleted folder doesn't stay the current one.
  TVirtualNode* above = vst->GetPrevious(focused);
  vst->DeleteNode(focused);
  if (above != nullptr) {
    vst->ClearSelection();
    vst->SetFocusedNode(above);
    vst->SetSelected(above, true);
  }
}

// Both drag handlers ask here, so the highlight during a drag and the drop itself follow one rule.
// Whether an icon is selected is passed along, because a drag from the list carries the selection.
bool TIconLibForm::CanDrop(TObject* Source, TVirtualNode*, TVirtualNode* Target) const {
  return FolderTreeTakesDrop(vst, Source, LV, LV->SelCount() > 0, Target, RootFolderType, IconFolderType);
}

// Asks first, then changes the row, then the node. If the user declines or the row isn't found,
// the tree is left alone and still matches the table.
void TIconLibForm::DropFolder(TVirtualNode* FolderNode, TVirtualNode* Target) {
  const TFolderNodeData* folder = FolderRecord(vst, FolderNode);
  const TFolderNodeData* target = FolderRecord(vst, Target);
  if (folder == nullptr || target == nullptr) return;
  if (!ConfirmFolderMove(folder->Name, target->Name)) return;
  if (!kxIconFolders->Locate("id", Variant(folder->id), {})) return;
  kxIconFolders->Edit();
  kxIconFolders->SetInteger("ParentId", target->id);
  kxIconFolders->Post();
  vst->MoveTo(FolderNode, Target, amAddChildLast);
  vst->SetExpanded(Target, true);
}

// Gives each selected icon the target's folder id. The list is reloaded only after the loop: doing
// it inside would rebuild IconIds and make the remaining indexes point at other icons. After the
// reload the moved icons are gone from the current folder's list.
void TIconLibForm::DropIcons(TVirtualNode* Target) {
  const TFolderNodeData* target = FolderRecord(vst, Target);
  if (target == nullptr) return;
  for (const Integer index : LV->SelectedIndexes()) {
    if (!LocateIcon(index)) continue;
    kxIconProperties->Edit();
    kxIconProperties->SetInteger("FolderId", target->id);
    kxIconProperties->Post();
  }
  LoadIcons();
}

// ---- the icons -------------------------------------------------------------------------

void TIconLibForm::LoadIcons() {
  StatusText->SetCaption(u"Total icons: 0");
  // An open caption editor is dropped without saving before the item it belongs to is removed.
  LV->EndEdit(false);
  LV->Clear();
  Previews->Clear();
  IconIds.clear();
  if (CurrentFolderType != RootFolderType && CurrentFolderType != IconFolderType) return;
  if (!kxIconProperties->GetActive()) return;
  LV->BeginUpdate();
  TPlixDBQuery query(ICODatabase.get());
  query.SetDatabaseName(ICODatabase->DatabaseName());
  query.GetSQL().SetText(u"SELECT * FROM IconProperties WHERE (FolderId = :FolderId) ORDER BY id");
  query.ParamByName("FolderId")->SetAsInteger(CurrentFolderId);
  query.Open();
  for (; !query.GetEof(); query.Next()) {
    if (query.GetInteger("DocumentType") != 0) continue;
    std::unique_ptr<TStream> blob = query.CreateBlobStream("DocumentBody", TPlixDBQuery::bsRead);
    const std::vector<Byte> bytes = ReadBlob(blob.get());
    TIcon icon;
    if (!LoadIconBytes(bytes, icon)) continue;
    const Integer before = Previews->Count();
    Previews->AddIcon(&icon, false, true);
    // AddIcon may add no image. The row is then skipped before its id is pushed, which keeps the
    // indexes in step.
    if (Previews->Count() == before) continue;
    IconIds.push_back(query.GetInteger("id"));
    const Integer n = static_cast<Integer>(IconIds.size());
    TIconListItem item;
    item.Caption = query.GetWideString("Author");
    // An icon without a name is shown by its position, such as "Icon 2". That caption is not
    // stored.
    if (item.Caption.empty()) item.Caption = u"Icon " + Decimal(n);
    item.Details[0] = Decimal(static_cast<Int64>(bytes.size()));
    // A date that was never set reads near zero and leaves the column blank instead of showing a
    // date around 1900.
    const TDateTime created = query.GetDateTime("CreationDate");
    if (created > 1) item.Details[1] = UTF8Decode(DateTimeToStr(created));
    item.Details[2] = TypeLabel(query.GetInteger("DocumentType"));
    item.ImageIndex = n - 1;
    LV->Add(item);
  }
  LV->EndUpdate();
  StatusText->SetCaption(u"Total icons: " + Decimal(LV->Count()));
  UpdateCommands();
}

// Returns -1 with nothing selected. The range check also covers the moment when the list still
// reports a selection but IconIds has been emptied.
Integer TIconLibForm::FirstSelectedIconId() const {
  const Integer first = LV->FirstSelected();
  if (first < 0 || first >= static_cast<Integer>(IconIds.size())) return -1;
  return IconIds[static_cast<std::size_t>(first)];
}

// Turns a list position into a row and leaves the table standing on it. Callers edit or read the
// current record right after a true result, so nothing that moves the table may come in between.
bool TIconLibForm::LocateIcon(Integer ListIndex) {
  if (ListIndex < 0 || ListIndex >= static_cast<Integer>(IconIds.size()) || !kxIconProperties->GetActive())
    return false;
  return kxIconProperties->Locate("id", Variant(IconIds[static_cast<std::size_t>(ListIndex)]), {});
}

// Returns the file's bytes unchanged, to be stored as they are; decoding into Icon proves that
// they are an icon. Both failures throw with a message fit for the user, and the callers catch it.
std::vector<Byte> TIconLibForm::ReadIconFile(const WideString& FileName, TIcon& Icon) {
  std::ifstream in(UTF8Encode(FileName), std::ios::binary);
  if (!in) throw Exception("Cannot open file \"" + UTF8Encode(FileName) + "\".");
  std::vector<Byte> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!LoadIconBytes(bytes, Icon)) throw Exception("\"" + UTF8Encode(FileName) + "\" is not a valid icon file.");
  return bytes;
}

namespace {

// The chosen bytes into the current row of the table.
void WriteIconRow(TPlixDBTable& Table, Integer FolderId, const WideString& Name, const std::vector<Byte>& Bytes) {
  Table.SetInteger("FolderId", FolderId);
  Table.SetWideString("Author", Name);
  Table.SetInteger("DocumentType", 0);
  Table.SetDateTime("CreationDate", Now());
  Table.SetInteger("DocumentSize", static_cast<Integer>(Bytes.size()));
  std::unique_ptr<TStream> blob = Table.CreateBlobStream("DocumentBody", TPlixDBTable::bsWrite);
  if (blob) {
    blob->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
    // The stream stands at its end after writing; it is rewound so that the load takes all of the
    // bytes.
    blob->SetPosition(0);
    Table.LoadBlobFromStream("DocumentBody", blob.get());
  }
}

TOpenDatabaseFileDialog IconOpenDialog() {
  TOpenDatabaseFileDialog dialog;
  dialog.Filter = IconFilter;
  dialog.FilterIndex = 1;
  return dialog;
}

}  // namespace

// Adds each chosen file as a row of its own. A file is read and checked before Append, so a bad
// one starts no row. With three files and the second bad, the first is kept and the third isn't
// tried.
void TIconLibForm::AddNewIcon() {
  if (CurrentFolderId < 0 || dm == nullptr || dm->Dialogs == nullptr || !kxIconProperties->GetActive()) return;
  std::vector<WideString> files;
  if (!dm->Dialogs->AskOpenFiles(IconOpenDialog(), files)) return;
  try {
    for (const WideString& file : files) {
      TIcon icon;
      const std::vector<Byte> bytes = ReadIconFile(file, icon);
      kxIconProperties->Append();
      WriteIconRow(*kxIconProperties, CurrentFolderId, BaseName(file), bytes);
      kxIconProperties->Post();
    }
  } catch (const std::exception& error) {
    // The icons added before the bad file stay.
    kxIconProperties->Cancel();
    LoadIcons();
    Tell(TDataModuleMessage::Error, UTF8Decode(error.what()));
    return;
  }
  LoadIcons();
}

// Replaces the image in the same row, so the icon keeps its id and its place in the list, which is
// ordered by id. The new file is read before the row is put into edit mode, so a bad file changes
// nothing.
void TIconLibForm::EditSelectedIcon() {
  if (CurrentFolderId < 0 || dm == nullptr || dm->Dialogs == nullptr) return;
  const Integer index = LV->FirstSelected();
  if (!LocateIcon(index)) return;
  std::vector<WideString> files;
  if (!dm->Dialogs->AskOpenFiles(IconOpenDialog(), files) || files.empty()) return;
  TIcon icon;
  std::vector<Byte> bytes;
  try {
    bytes = ReadIconFile(files.front(), icon);
  } catch (const std::exception& error) {
    Tell(TDataModuleMessage::Error, UTF8Decode(error.what()));
    return;
  }
  // The row is located again because the file dialog ran since the first check; Edit needs the
  // table to stand on this very row.
  if (!LocateIcon(index)) return;
  kxIconProperties->Edit();
  WriteIconRow(*kxIconProperties, CurrentFolderId, BaseName(files.front()), bytes);
  kxIconProperties->Post();
  LoadIcons();
}

// Deletes all selected icons after one question. Positions are looked up in IconIds, which stays
// unchanged until the final LoadIcons, so removing one row doesn't shift the others.
void TIconLibForm::DeleteSelectedIcon() {
  if (CurrentFolderId < 0 || LV->SelCount() == 0) return;
  const bool one = LV->SelCount() == 1;
  const WideString text = one ? u"Are you sure you want to delete the selected icon from the library?"
                              : u"Are you sure you want to delete the selected icons from the library?";
  if (Ask(TDataModuleMessage::Confirmation, text,
          {one ? u"&Delete Icon" : u"&Delete Icons", u"Do &Not Delete", u"&Cancel"}) != mrFirstButton)
    return;
  for (const Integer index : LV->SelectedIndexes())
    if (index < static_cast<Integer>(IconIds.size()))
      kxIconProperties->LocateAndDelete("id", Variant(IconIds[static_cast<std::size_t>(index)]), {});
  LoadIcons();
}

// The result tells the list whether to keep the new caption. An empty name is refused.
bool TIconLibForm::RenameIcon(Integer Index, const WideString& Name) {
  if (Name.empty() || !LocateIcon(Index)) return false;
  kxIconProperties->Edit();
  kxIconProperties->SetWideString("Author", Name);
  kxIconProperties->Post();
  return true;
}

// Writes the first selected icon's stored bytes to a file without decoding them, so each size and
// colour depth in the icon survives.
void TIconLibForm::SaveIconAs() {
  if (CurrentFolderId < 0 || dm == nullptr || dm->Dialogs == nullptr) return;
  if (!LocateIcon(LV->FirstSelected())) return;
  TSaveFileDialog dialog;
  dialog.Title = u"Vellumix  - Save selected icon as a file";
  dialog.DefaultExtension = u"ico";
  dialog.Filter = IconFilter;
  dialog.FilterIndex = 1;
  WideString file;
  if (!dm->Dialogs->AskSaveFile(dialog, file)) return;
  std::unique_ptr<TStream> blob = kxIconProperties->CreateBlobStream("DocumentBody", TPlixDBTable::bsRead);
  const std::vector<Byte> bytes = ReadBlob(blob.get());
  // Through the file layer: a file the program holds (the open database)
  // is refused, not written over. The user is told why the file could not
  // be written.
  try {
    WriteWholeFile(UTF8Encode(file), bytes.data(), bytes.size());
  } catch (const std::exception& e) {
    Tell(TDataModuleMessage::Error, u"Unable to write the icon file \"" + file + u"\": " + UTF8Decode(e.what()));
  }
}

// The icon is drawn into a bitmap first, so programs that take pictures but not icons can paste
// it.
void TIconLibForm::CopyIconToClipboard() {
  TIcon icon;
  if (!GetSelectedIcon(icon)) return;
  TBitmap bitmap;
  bitmap.Assign(&icon);
  Clipboard()->Assign(&bitmap);
}

// Reads the icon from the database, not from the preview list, so the caller gets the stored
// image. The picker calls it after the dialog has closed.
bool TIconLibForm::GetSelectedIcon(TIcon& Icon) {
  if (Previews->Count() == 0 || LV->SelCount() == 0) return false;
  const Integer id = FirstSelectedIconId();
  if (id <= 0 || !kxIconProperties->GetActive() || !kxIconProperties->Locate("id", Variant(id), {})) return false;
  std::unique_ptr<TStream> blob = kxIconProperties->CreateBlobStream("DocumentBody", TPlixDBTable::bsRead);
  // Decoding goes into a local icon first; Icon is assigned only on success, so a false result
  // leaves the caller's icon as it was.
  TIcon fresh;
  if (!LoadIconBytes(ReadBlob(blob.get()), fresh)) return false;
  Icon.Assign(&fresh);
  return true;
}

// ---- compaction ------------------------------------------------------------------------

void TIconLibForm::ShowProgress(Double Percent) {
  if (dm == nullptr || dm->Dialogs == nullptr) return;
  if (!FProgressShown) {
    dm->Dialogs->EngineProgress().Show(0);
    FProgressShown = true;
  }
  dm->Dialogs->EngineProgress().SetPosition(static_cast<Integer>(Percent + 0.5));
  dm->Dialogs->ProcessMessages();
}

// Compacts the database file after a warning, then reopens it and reloads the list. The tables are
// closed throughout the engine's work, so LoadIcons comes at the very end.
void TIconLibForm::CompactRepository() {
  TPlixDB& db = *ICODatabase;
  if (dm == nullptr || dm->Dialogs == nullptr || !db.GetConnected() || db.EngineDatabase() == nullptr) return;
  const Integer answer =
      Ask(TDataModuleMessage::Warning,
          u"This will attempt to make your icon database file smaller. It is advisable to make a backup before "
          u"attempting to run this utility.\r\n\r\nIf you haven't made a backup, please Cancel this facility and "
          u"make a duplicate copy of your database file.",
          {u"&Start Compacting...", u"&Backup...", u"&Cancel"});
  if (answer == mrSecondButton) {
    // Choosing the backup ends this command; compaction has to be started again afterwards.
    if (dm->actBackupDatabase != nullptr) dm->actBackupDatabase->Execute();
    return;
  }
  if (answer != mrFirstButton) return;
  TDataModuleDialogs& dialogs = *dm->Dialogs;
  TZDRDatabase& engine = *db.EngineDatabase();
  dm->MailSending = true;
  dialogs.SetBusyCursor(true);
  // Cleared first, so that the call below opens the progress window.
  FProgressShown = false;
  ShowProgress(0);
  try {
    // The order matters: tables, then connection, then exclusive mode, since the engine needs the
    // file to itself. Reopening runs the other way round, leaving exclusive mode before
    // connecting.
    kxIconProperties->SetActive(false);
    kxIconFolders->SetActive(false);
    db.SetConnected(false);
    db.SetExclusive(true);
    // Both callbacks feed the same window. They capture this form, so they are removed on success
    // and on failure alike.
    engine.OnProgress = [this](TObject*, Double Progress, TZDRDatabaseOperation, bool&) { ShowProgress(Progress); };
    engine.OnTableProgress = [this](TObject*, Double Progress, TZDRTableOperation, bool&) { ShowProgress(Progress); };
    dialogs.ProcessMessages();
    engine.CompactDatabase();
    engine.OnProgress = nullptr;
    engine.OnTableProgress = nullptr;
    db.SetExclusive(false);
    db.SetConnected(true);
    kxIconFolders->SetActive(true);
    kxIconProperties->SetActive(true);
    dialogs.EngineProgress().SetPosition(100);
    dialogs.EngineProgress().Close();
    dialogs.SetBusyCursor(false);
    Tell(TDataModuleMessage::Information, u"Compacting has finished.");
  } catch (const std::exception& error) {
    engine.OnProgress = nullptr;
    engine.OnTableProgress = nullptr;
    dialogs.EngineProgress().Close();
    dialogs.SetBusyCursor(false);
    // The engine keeps the old file when compaction fails: it opens again.
    try {
      // Reopening can fail as well; that second error is swallowed so the user is told the reason
      // compaction failed.
      db.SetExclusive(false);
      db.SetConnected(true);
      kxIconFolders->SetActive(true);
      kxIconProperties->SetActive(true);
    } catch (const std::exception&) {
    }
    Tell(TDataModuleMessage::Error, u"Compacting the icon database failed: " + UTF8Decode(error.what()));
  }
  // The window is closed by now, so the next run has to open it again.
  FProgressShown = false;
  dm->MailSending = false;
  LoadIcons();
}

// ---- the picker ------------------------------------------------------------------------

bool TIconLibraryPicker::ShowIconLibrary(TIcon& Icon) {
  TIconLibForm form(nullptr);
  form.SetPickerMode(true);
  if (form.ShowModal() != mrOk) return false;
  return form.GetSelectedIcon(Icon);
}
