/*
 * Builds a dialog that edits the FlagMarkers table through a working copy in memory. LoadMarkers
 * gives each record a tree node with its own row, and the buttons change only these rows and nodes
 * and set Modified. LuButton1Click then writes the whole tree back in its current order and has
 * the data module renew its flag images and cache. Deleted markers stay in the tree as hidden
 * nodes until that save. While Modified is set, closing by any way but a save leads to a question
 * in CanCloseDialog.
 */
#include "sections/records/FlagMarkersForm.h"

#include "controls/FormPlace.h"
#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "datamodule/utils/vx_shell.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/ItemEditorWindows.h"

namespace {

constexpr Integer RightAddFlagMarkers = 58;
constexpr Integer RightEditFlagMarkers = 59;
constexpr Integer RightDeleteFlagMarkers = 60;

// Without a data module no right is held, so LoadMarkers hides the buttons that change markers.
bool HoldsMarkerRight(Integer Right) { return dm != nullptr && dm->SignInState().HasRight(Right); }

TButton* NewButton(TFlagMarkersForm* Form, const char* Name, const char16_t* Caption, const char16_t* Hint,
                   Integer Left, Integer Top) {
  auto* button = Place<TButton>(Form, Form, Left, Top, 96, 26);
  button->SetName(Name);
  button->SetCaption(Caption);
  if (Hint != nullptr) {
    button->SetHint(Hint);
    button->SetShowHint(true);
  }
  return button;
}

}  // namespace

TFlagMarkersForm::TFlagMarkersForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("FlagMarkersForm");
  SetCaption(u"Flag Markers");
  SetPosition(poScreenCenter);
  SetClientWidth(360);
  SetClientHeight(440);
  PanelHeader = Place<TPanel>(this, this, 0, 0, 360, 64);
  PanelHeader->SetName("PanelHeader");
  PanelHeader->SetCaption(u"");
  PanelHeader->SetBevelOuter(bvNone);
  LabelTitle = Place<TLabel>(PanelHeader, this, 12, 8, 336, 18);
  LabelTitle->SetParentFont(false);
  LabelTitle->Font()->SetStyle({fsBold});
  LabelTitle->SetCaption(u"Flag Markers");
  LabelNote = Place<TLabel>(PanelHeader, this, 12, 26, 336, 36);
  LabelNote->SetWordWrap(true);
  LabelNote->SetCaption(u"Flag markers mark any record with a name of your own, such as \"Watch This Item\" or \"To Be "
                        u"Done\".");
  vstFlags = Place<TVirtualStringTree>(this, this, 8, 72, 236, 320);
  vstFlags->SetName("vstFlags");
  vstFlags->SetMultiSelect(true);
  vstFlags->SetEditable(true);
  vstFlags->Header()->Columns()->Add()->SetText(u"Name");
  vstFlags->Header()->Columns()->Items(0)->SetWidth(230);
  ImageListFlags = new TPlixPngImageList(this);
  ImageListFlags->SetName("ImageListFlags");
  vstFlags->SetImages(ImageListFlags);
  vstFlags->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, TVSTTextType, WideString& Text) {
    if (const TFlagMarkerRow* row = Row(Node)) Text = row->Name;
  };
  vstFlags->OnGetImageIndex = [this](TBaseVirtualTree*, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex Column,
                                     bool&, Integer& Index) {
    const TFlagMarkerRow* row = Row(Node);
    // A negative ImageIndex leaves Index untouched, so the row shows no icon. The column test
    // keeps the image out of columns after the first.
    if (row != nullptr && Column <= 0 && (Kind == ikNormal || Kind == ikSelected) && row->ImageIndex >= 0)
      Index = row->ImageIndex;
  };
  // Every odd row a little darker than the window.
  vstFlags->OnBeforeCellPaint = [](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex,
                                   TVTCellPaintMode, const TRect& Cell, TRect&) {
    const TColor window = ThemeWindow;
    Canvas->Brush()->SetColor(Node->Index() % 2 == 1 ? ShiftColor(window, -8) : window);
    Canvas->FillRect(Cell);
  };
  vstFlags->OnFocusChanged = [this](TBaseVirtualTree*, TVirtualNode*, TColumnIndex) { FocusChanged(); };
  vstFlags->OnNewText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, const WideString& Text) {
    // Only the row changes here; the tree shows the new name through OnGetText, and the table
    // receives it in LuButton1Click.
    if (TFlagMarkerRow* row = Row(Node)) {
      row->Name = Text;
      SetModified();
    }
  };
  LuButton3 = NewButton(this, "LuButton3", u"&Add", u"Add a new flag marker", 252, 72);
  LuButton4 = NewButton(this, "LuButton4", u"&Rename", u"Rename the selected flag marker", 252, 102);
  LuButton5 = NewButton(this, "LuButton5", u"&Delete", u"Delete the selected flag marker", 252, 132);
  LuButton7 = NewButton(this, "LuButton7", u"&Up", u"Move Up", 252, 176);
  LuButton8 = NewButton(this, "LuButton8", u"D&own", u"move Down", 252, 206);
  LuButton6 = NewButton(this, "LuButton6", u"Change &Icon", u"Change Icon of Selected Flag Marker", 252, 250);
  ButtonHelp = NewButton(this, "ButtonHelp", u"&Help", nullptr, 8, 404);
  LuButton1 = NewButton(this, "LuButton1", u"&Save", nullptr, 148, 404);
  LuButton2 = NewButton(this, "LuButton2", u"&Cancel", nullptr, 252, 404);
  LuButton2->SetCancel(true);
  LuButton2->SetModalResult(mrCancel);
  for (TButton* b : {LuButton4, LuButton5, LuButton7, LuButton8, LuButton6, LuButton1}) b->SetEnabled(false);
  LuButton3->OnClick = [this](TObject*) { LuButton3Click(); };
  LuButton4->OnClick = [this](TObject*) { LuButton4Click(); };
  LuButton5->OnClick = [this](TObject*) { LuButton5Click(); };
  LuButton6->OnClick = [this](TObject*) { LuButton6Click(); };
  LuButton7->OnClick = [this](TObject*) { MoveFocused(true); };
  LuButton8->OnClick = [this](TObject*) { MoveFocused(false); };
  LuButton1->OnClick = [this](TObject*) { LuButton1Click(); };
  ButtonHelp->OnClick = [](TObject*) {
    if (dm != nullptr && dm->LinkServices != nullptr) dm->LinkServices->ShowHelpTopic("Flag Markers");
  };
  OnCloseQuery = [this](TObject*, bool& CanClose) { CanClose = CanCloseDialog(); };
  Loaded();
  LoadMarkers();
}

TFlagMarkersForm::~TFlagMarkersForm() = default;

void TFlagMarkersForm::LoadMarkers() {
  PanelHeader->SetColor(ShiftColor(ThemeWindow, -16));
  PanelHeader->SetVisible(dm == nullptr || !dm->Settings.HideHelperPanels);
  vstFlags->Clear();
  // Cleared together with the tree, as each row's ImageIndex is a position in this list.
  ImageListFlags->Clear();
  if (dm != nullptr) {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    // LuButton1Click numbers Position from the tree order, so the markers return in the order last
    // saved.
    query.GetSQL().SetText(u"SELECT * FROM FlagMarkers ORDER BY Position;");
    query.Open();
    for (query.First(); !query.GetEof(); query.Next()) {
      auto row = std::make_unique<TFlagMarkerRow>();
      row->Id = query.GetInteger("id");
      row->Name = query.GetWideString("Name");
      row->ShowOnHomePage = query.GetInteger("ShowOnHomePage");
      row->Icon = std::make_unique<TIcon>();
      // The try stands inside the loop, so an unreadable icon costs that marker its image and not
      // the rest of the list.
      try {
        std::unique_ptr<TStream> blob = query.CreateBlobStream("customicon", TPlixDBQuery::bsRead);
        if (blob && blob->GetSize() > 0) {
          blob->SetPosition(0);
          row->Icon->LoadFromStream(*blob);
          ImageListFlags->AddIcon(row->Icon.get(), true, true);
          // The icon just added is the last one: when it is the third in the list, its index is 2.
          row->ImageIndex = ImageListFlags->Count() - 1;
        }
      } catch (const std::exception&) {
        // An icon that cannot be read shows as none.
        row->ImageIndex = -1;
      }
      vstFlags->SetNodeRecord(vstFlags->AddChild(nullptr), std::move(row));
    }
  }
  const bool add = HoldsMarkerRight(RightAddFlagMarkers), edit = HoldsMarkerRight(RightEditFlagMarkers),
             remove = HoldsMarkerRight(RightDeleteFlagMarkers);
  LuButton3->SetVisible(add);
  for (TButton* b : {LuButton4, LuButton6, LuButton7, LuButton8}) b->SetVisible(edit);
  LuButton5->SetVisible(remove);
  LuButton1->SetVisible(add || edit || remove);
  Modified = false;
}

void TFlagMarkersForm::SetModified() {
  Modified = true;
  LuButton1->SetEnabled(true);
}

void TFlagMarkersForm::FocusChanged() {
  const bool focused = vstFlags->FocusedNode() != nullptr;
  LuButton3->SetEnabled(true);
  // These five act on the focused marker, while Save depends only on whether something has
  // changed.
  for (TButton* b : {LuButton4, LuButton5, LuButton6, LuButton7, LuButton8}) b->SetEnabled(focused);
  LuButton1->SetEnabled(Modified);
}

void TFlagMarkersForm::LuButton3Click() {
  TVirtualNode* node = vstFlags->AddChild(nullptr);
  // The row gets no Id here, which is how LuButton1Click knows to append a record for it.
  auto row = std::make_unique<TFlagMarkerRow>();
  // The new node is already counted, so with three markers present the name becomes "Flag 4".
  row->Name = u"Flag " + UTF8Decode(IntToStr(static_cast<Int64>(vstFlags->RootNodeCount())));
  vstFlags->SetNodeRecord(node, std::move(row));
  vstFlags->ScrollIntoView(node);
  vstFlags->ClearSelection();
  vstFlags->SetFocusedNode(node);
  vstFlags->SetSelected(node, true);
  vstFlags->EditNode(node, 0);
  SetModified();
}

void TFlagMarkersForm::LuButton4Click() {
  if (TVirtualNode* node = vstFlags->FocusedNode()) vstFlags->EditNode(node, 0);
}

void TFlagMarkersForm::LuButton5Click() {
  if (vstFlags->FocusedNode() == nullptr || dm == nullptr || dm->Dialogs == nullptr) return;
  if (dm->Dialogs->AskTwoButtons(TDataModuleMessage::Warning,
                                 u"Are you sure you want to delete this Flag Marker? Any database items that are "
                                 u"flagged with this marker will be incorrectly marked.",
                                 u"&Delete ", u"Do &Not Delete") != mrFirstButton)
    return;
  // Nodes are hidden, not removed, because the save needs their Ids to delete the records; leaving
  // without a save therefore keeps them in the table. The one question above covers the whole
  // selection.
  for (TVirtualNode* n = vstFlags->GetFirstSelected(); n != nullptr; n = vstFlags->GetNextSelected(n))
    vstFlags->SetIsVisible(n, false);
  SetModified();
}

void TFlagMarkersForm::LuButton6Click() {
  TVirtualNode* node = vstFlags->FocusedNode();
  TFlagMarkerRow* row = Row(node);
  if (row == nullptr || dm == nullptr) return;
  if (!row->Icon) row->Icon = std::make_unique<TIcon>();
  // The choice goes into a separate icon first, so any result but 1 leaves the row's own icon as
  // it was.
  TIcon chosen;
  if (dm->ShowIconLibrary(&chosen) != 1) return;
  row->Icon->Assign(&chosen);
  // The new image is appended and the old one stays in the list, since taking it out would shift
  // the indexes that other rows hold.
  ImageListFlags->AddIcon(row->Icon.get(), true, true);
  row->ImageIndex = ImageListFlags->Count() - 1;
  vstFlags->Invalidate();
  SetModified();
}

void TFlagMarkersForm::MoveFocused(bool Up) {
  TVirtualNode* node = vstFlags->FocusedNode();
  // When MoveTreeNode answers false, nothing is marked as changed. A new order reaches the table
  // through the positions written on save.
  if (node == nullptr || !MoveTreeNode(vstFlags, node, Up)) return;
  vstFlags->ScrollIntoView(node);
  SetModified();
}

void TFlagMarkersForm::LuButton1Click() {
  if (dm == nullptr) return;
  TPlixDBTable& markers = dm->Table("FlagMarkers");
  // With the table closed the dialog stays open and keeps its changes.
  if (!markers.GetActive()) return;
  Modified = false;
  auto writeIcon = [&](const TFlagMarkerRow& Row, bool Always) {
    // New rows pass Always, so their ImageIndex is not asked. A stored row with a negative
    // ImageIndex is left alone, which keeps an icon that could not be read as it is in the table.
    // This must run between Edit or Append and Post, as it writes into the current record.
    if (!Row.Icon || (!Always && Row.ImageIndex < 0) || Row.Icon->Empty()) return;
    std::unique_ptr<TStream> blob = markers.CreateBlobStream("customicon", TPlixDBTable::bsWrite);
    Row.Icon->SaveToStream(*blob);
  };
  Integer position = 0;
  // The position advances for hidden and skipped nodes too, so gaps are possible: three nodes with
  // the middle one deleted store 0 and 2. Only the order matters to LoadMarkers.
  for (TVirtualNode* n = vstFlags->GetFirst(); n != nullptr; n = vstFlags->GetNext(n), ++position) {
    TFlagMarkerRow* row = Row(n);
    if (row == nullptr) continue;
    const bool visible = vstFlags->IsVisible(n);
    // An Id above 0 means the marker came from the table; visibility then decides between deleting
    // and updating its record.
    if (row->Id > 0) {
      if (!visible) {
        markers.LocateAndDelete("id", Variant(row->Id), {});
        continue;
      }
      // A record that has gone from the table since loading is passed over, not created again.
      if (!markers.Locate("id", Variant(row->Id), {})) continue;
      markers.Edit();
    } else {
      // A marker added and deleted before the save is never stored.
      if (!visible) continue;
      markers.Append();
    }
    markers.SetWideString("Name", row->Name);
    markers.SetInteger("Position", position);
    markers.SetInteger("ShowOnHomePage", row->ShowOnHomePage);
    markers.SetInteger("ImageIndex", row->ImageIndex);
    writeIcon(*row, row->Id <= 0);
    markers.Post();
  }
  // The flag images are loaded again as the menus and lists ask for them,
  // after the built-in ones.
  dm->LoadBuiltInFlagIcons();
  dm->FlagMarkerImageMap.assign(FlagMarkerImageMapSize, 0);
  // Freed before it is filled again, and only after the records are posted; filled earlier, the
  // cache would miss the changes just saved.
  dm->FreeFlagMarkerCache();
  dm->CacheFlagMarkers();
  SetModalResult(mrOk);
}

bool TFlagMarkersForm::CanCloseDialog() {
  if (!Modified || ModalResult() == mrOk) return true;
  // Without the dialog service the question cannot be put, so the form stays open and the changes
  // are kept.
  if (dm == nullptr || dm->Dialogs == nullptr) return false;
  // Only the first button lets the form close; the other two both return to it.
  return dm->Dialogs->Ask(TDataModuleMessage::Warning,
                          u"The Flags have been changed. Are you sure you want to cancel any changes?",
                          {u"&Cancel Changes", u"Do &Not Cancel", u"&Abort"}) == mrFirstButton;
}

namespace {
// The comma expression registers the window during static initialisation and then yields true, so
// the constant exists only for that side effect.
const bool FlagMarkersRegistered = (RegisterManagerWindow(mkFlagMarkers, ShowFlagMarkersDialog), true);
}  // namespace

void ShowFlagMarkersDialog() {
  (void)FlagMarkersRegistered;
  // The save writes through this table, so the dialog does not open while it is closed.
  if (dm == nullptr || !dm->Table("FlagMarkers").GetActive()) return;
  // Lives on the stack without an owner and ends with this function, after ShowModal returns.
  TFlagMarkersForm form(nullptr);
  form.ShowModal();
}
