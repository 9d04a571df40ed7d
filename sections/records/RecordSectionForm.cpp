/*
 * Runs one window for bookmarks, vault entries or resources, with the differences taken from the
 * Traits row and from branches on Kind(). The constructor builds the panes in a fixed order and
 * then applies the stored settings. LoadFolderList queries a folder and makes a list row and a
 * card for each record, the two pointing at each other. A selection in either view is mirrored to
 * the other and ends in ListChange, which sets the current record and fills the selected details
 * tab. Edited comments are saved before another record takes the editor, and closing stores the
 * window's layout.
 */
#include "sections/records/RecordSectionForm.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/ToolbarPlaces.h"
#include "controls/cgCellObject.h"
#include "controls/plixContactGrid.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/NavigationTreeActions.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/RichViewBodies.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/gr32/Color32.h"
#include "platform/htmlview/RvHtmlImporter.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVRuler.h"
#include "platform/richview/RichViewXML.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"
#include "platform/win/Kernel.h"
#include "sections/notes/uNoteEditForm.h"
#include "sections/records/PreviewCards.h"
#include "shell/QuickSearch.h"
#include "sections/records/RecordDetailsPane.h"
#include "shell/BrowserForm.h"
#include "shell/SectionCardSelection.h"
#include "shell/SectionFormParts.h"

// The columns of a query or a table row, read by name only when the row
// has them (the sections' tables grew columns over the versions).
struct TRowSource {
  // Callers set one of the two pointers: the query while a folder loads, or the section's table
  // for a single added record. The readers test Q first, so T must not be null when Q is.
  TPlixDBQuery* Q = nullptr;
  TPlixDBTable* T = nullptr;
  std::unordered_set<AnsiString> Columns;
  // The query's column names are gathered once, in capitals, so that Has needs only a set lookup
  // and letter case does not matter. For a table the question goes to FieldExists instead.
  TRowSource(TPlixDBQuery* Query, TPlixDBTable* Table) : Q(Query), T(Table) {
    if (Q != nullptr)
      for (Integer i = 0; i < Q->GetFieldCount(); ++i) Columns.insert(UpperCase(Q->GetFieldName(i)));
  }
  bool Has(const char* Name) const { return Q != nullptr ? Columns.count(UpperCase(Name)) > 0 : T->FieldExists(Name); }
  // This reader and those below give an empty text, 0 or false for a column the source does not
  // have, so a row loads with defaults instead of raising an error.
  WideString W(const char* Name) const {
    if (!Has(Name)) return WideString();
    return Q != nullptr ? Q->GetWideString(Name) : T->GetWideString(Name);
  }
  Integer I(const char* Name) const {
    if (!Has(Name)) return 0;
    return Q != nullptr ? Q->GetInteger(Name) : T->GetInteger(Name);
  }
  TDateTime D(const char* Name) const {
    if (!Has(Name)) return 0;
    return Q != nullptr ? Q->GetDateTime(Name) : T->GetDateTime(Name);
  }
  double F(const char* Name) const {
    if (!Has(Name)) return 0;
    return Q != nullptr ? Q->GetFloat(Name) : T->GetFloat(Name);
  }
  WideString Memo(const char* Name) const {
    if (!Has(Name)) return WideString();
    return Q != nullptr ? Q->GetWideMemo(Name) : T->GetWideMemo(Name);
  }
  bool B(const char* Name) const {
    if (!Has(Name)) return false;
    return Q != nullptr ? Q->GetBoolean(Name) : T->GetBoolean(Name);
  }
};

namespace {

// The WParam that ListMouseUp posts with WM_RECORDS_LAUNCH_URL. WndProc tests it together with the
// message number, so both places have to use this constant.
constexpr NativeUInt LaunchURLValue = 1064;

WideString NumW(Int64 Value) { return UTF8Decode(IntToStr(Value)); }
AnsiString NumA(Int64 Value) { return IntToStr(Value); }

// The splitter is 3 pixels thick across its direction of travel: the width for one at the left or
// right side, the height for the others.
TPlixSplitter* NewSplitter(TComponent* Owner, TWinControl* Parent, const AnsiString& Name, TAlign Align) {
  auto* splitter = new TPlixSplitter(Owner);
  splitter->SetName(Name);
  splitter->SetParent(Parent);
  splitter->SetAlign(Align);
  if (Align == alLeft || Align == alRight)
    splitter->SetWidth(3);
  else
    splitter->SetHeight(3);
  return splitter;
}

TColor32 Argb(TColor Colour) { return Color32(Colour); }

// 0 is the value of a record without a stored colour, so pure black, which is also 0, cannot be
// used as a row colour.
bool IsNoColour(Integer Colour) { return Colour == 0 || static_cast<TColor>(Colour) == clNone; }

// Maps a band from RatingColorBand to the user's colour. The range test stands before the array
// access, so -1, the band of a rating such as 150, gives the default colour and does not index the
// array.
TColor RatingColour(Integer Band) {
  if (dm == nullptr) return clWindowText;
  const TAppSettings& s = dm->Settings;
  const Integer colours[10] = {s.ListRatingTextColor00, s.ListRatingTextColor01, s.ListRatingTextColor02,
                               s.ListRatingTextColor03, s.ListRatingTextColor04, s.ListRatingTextColor05,
                               s.ListRatingTextColor06, s.ListRatingTextColor07, s.ListRatingTextColor08,
                               s.ListRatingTextColor09};
  return static_cast<TColor>(Band < 0 || Band > 9 ? s.ListRatingTextColorDef : colours[Band]);
}

bool UseRatingColours() { return dm != nullptr && dm->Settings.UseListRatingTextColor; }

// Right 0 in the traits table means that no right is needed. For other rights a missing data
// module counts as a refusal.
bool HasRight(Integer Right) { return Right == 0 || (dm != nullptr && dm->SignInState().HasRight(Right)); }

// A program command planted in a record's stored text is not run from a
// list or a card (the link dispatcher finds the marker anywhere in a text).
bool IsProgramCommand(const WideString& URL) { return WideLowerCase(URL).find(u"vxsys://") != WideString::npos; }

// The JPEG thumbnail of a row; an empty blob gives none, bytes that do not
// decode raise.
std::unique_ptr<TBitmap32> ReadThumbnail(const TRowSource& Row) {
  if (!Row.Has("ThumbImage")) return nullptr;
  std::unique_ptr<TStream> blob = Row.Q != nullptr ? Row.Q->CreateBlobStream("ThumbImage", TPlixDBQuery::bsRead)
                                                   : Row.T->CreateBlobStream("ThumbImage", TPlixDBTable::bsRead);
  // A record without a thumbnail is the ordinary case and gives null, in contrast to damaged
  // bytes, which raise.
  if (blob == nullptr || blob->Size() == 0) return nullptr;
  blob->SetPosition(0);
  TJPEGImage jpeg;
  jpeg.LoadFromStream(*blob);
  auto picture = std::make_unique<TBitmap32>();
  picture->Assign(&jpeg);
  // A picture that decodes to nothing is treated like damaged bytes. In a folder load the
  // exception ends the row loop of LoadFolderList; AddRecordNodeFromTable catches it and keeps the
  // card.
  if (picture->Empty()) throw Exception("the thumbnail is no picture");
  return picture;
}

}  // namespace

// ============================================================================
// creation
// ============================================================================

TRecordSectionForm::TRecordSectionForm(TComponent* AOwner, TRecordKind Kind)
    : TBaseSubForm(AOwner), Traits(RecordTraits(Kind)) {
  // The calls below depend on their order. BuildMenus inserts the actions of BuildActions,
  // CreateCommentsEditor docks into the panel that BuildDetailsPane makes, and LoadWindowSettings
  // writes to the controls that the builders made.
  SetName(Traits.FormName);
  Section = Traits.Section;
  SearchFieldCaption = Traits.SearchFieldCaption;
  FShowImage = Kind == TRecordKind::Bookmarks;
  // Step 1: the base set-up ran in the base constructor.
  SetCaption(Traits.Caption);
  // Step 2: the vault starts locked unless it was left within the timed
  // lock's time-out.
  if (Kind == TRecordKind::Vault) {
    // Locked is the starting state, and only a recorded leave time with the timed lock switched on
    // can lift it here. The time comes from ShowUnlockedView or DoClose.
    Locked = true;
    if (dm != nullptr && dm->Settings.VaultLockTimed && dm->VaultLeaveTime > 0) {
      const UInt64 now = dm->MonotonicSeconds ? dm->MonotonicSeconds() : GetTickCount64() / 1000;
      // With a leave time of 1000 seconds and a time-out of 300, the window opens unlocked at
      // 1299, since 299 is below 300, and stays locked from 1300 on.
      if (now - dm->VaultLeaveTime < static_cast<UInt64>(dm->Settings.VaultTimeout_value)) Locked = false;
    }
  }
  BuildActions();
  BuildMenus();
  BuildNavigator();
  BuildRecordsArea();
  BuildDetailsPane();
  if (Kind == TRecordKind::Vault) BuildVaultAccess();
  CreateCommentsEditor();
  BuildCommands();
  BuildImportExportMenus();
  // Step 9.
  if (dm != nullptr && Kind == TRecordKind::Vault)
    GuardianImageFile = dm->Folders().SystemFolder + "System/PreviewCards/Vault/Guardian Images/001.png";
  // Steps 12 and 13.
  SetUpAlphabetBar();
  // Index 0 is the "ALL" tab, so the first folder load has no letter condition.
  AlphabetIndex = 0;
  ListToCardsRunning = CardsToListRunning = false;
  // Step 14.
  if (dm != nullptr) {
    const AnsiString system = dm->Folders().SystemFolder + "System/";
    if (Kind == TRecordKind::Bookmarks) TemplatePaths = {system + "PreviewCards/Bookmarks/Details.html"};
    // The order is fixed by ShowRecordDetails, which maps the item types 0, 20 and 30 to the
    // positions 0, 1 and 2 of this list.
    if (Kind == TRecordKind::Resources)
      TemplatePaths = {system + ResourcePreviewTemplate(0), system + ResourcePreviewTemplate(20),
                       system + ResourcePreviewTemplate(30)};
  }
  // Step 15: the browser tab is shown; its pane is made at its first visit.
  if (HasBrowserPane()) {
    PanelTab1->BringToFront();
    RecordTabs->AdvTabs()->Items(3)->SetVisible(true);
  }
  // Step 16.
  LoadWindowSettings();
  // Step 17.
  if (Kind == TRecordKind::Bookmarks && FCommentsEditor != nullptr) FCommentsEditor->LoadLayout(u"BookmarksList");
  // Step 18.
  if (Kind != TRecordKind::Vault) {
    // The root has to exist before the stored expansion can be applied to it. The vault is left
    // out because its tree is filled by ShowUnlockedView, once it is open.
    SetUpNavigatorRoot();
    if (dm != nullptr) dm->RestoreTreeExpandedState(Traits.ExpandedKey, vstTree);
  }
  UpdateActions();
}

TRecordSectionForm::~TRecordSectionForm() {
  // The data module keeps pointers to its section windows; clearing this one's slots keeps it from
  // using a freed window.
  if (dm != nullptr)
    for (TSectionWindow*& slot : dm->SectionForms)
      if (slot == this) slot = nullptr;
  // The cards point into the rows; they go first.
  if (Grid != nullptr) Grid->Clear();
  // The comments pane goes with its host.
  if (FCommentsEditor != nullptr) {
    // The notification is taken back first, so that deleting the editor does not call Notification
    // on a window that is being destroyed.
    FCommentsEditor->RemoveFreeNotification(this);
    delete FCommentsEditor;
    FCommentsEditor = nullptr;
  }
}

// For each action the first lambda runs the command and the second sets its enabled, visible and
// checked state. The state lambdas use Grid, the splitters and the panels, which do not exist yet,
// so the states may be updated only after the builders have run; the constructor calls
// UpdateActions last.
void TRecordSectionForm::BuildActions() {
  const bool vault = Kind() == TRecordKind::Vault;
  actCardView = NewAction("actCardView", u"Card View", [this] { SetViewMode(0); }, [this, vault](TAction& A) {
    // An action is offered when its view is not the present one: with mode 1, the list, Card View
    // is shown and List View is hidden; with mode 0 it is the other way round.
    const bool on = dm != nullptr && (vault ? dm->Settings.CurrentPasswordListViewMode
                                            : Kind() == TRecordKind::Bookmarks ? dm->Settings.CurrentBookmarkListViewMode
                                                                               : dm->Settings.CurrentResourceListViewMode) != 0;
    A.SetEnabled(on && !(vault && Locked));
    A.SetVisible(on);
  });
  actCardView->SetHint(vault ? u"Show as Card View" : u"Show as Contacts Cards");
  actListView = NewAction("actListView", u"List View", [this] { SetViewMode(1); }, [this, vault](TAction& A) {
    const bool on = dm != nullptr && (vault ? dm->Settings.CurrentPasswordListViewMode
                                            : Kind() == TRecordKind::Bookmarks ? dm->Settings.CurrentBookmarkListViewMode
                                                                               : dm->Settings.CurrentResourceListViewMode) != 1;
    A.SetEnabled(on && !(vault && Locked));
    A.SetVisible(on);
  });
  actListView->SetHint(u"Show as Listing");
  if (!vault) {
    actCardViewShowImage = NewAction(
        "actCardViewShowImage", u"Show Thumbnail in Card View",
        [this] {
          // The pictures are read together with the rows, so the switch takes effect through a
          // reload of the folder and not through a repaint.
          FShowImage = !FShowImage;
          actCardViewShowImage->SetChecked(FShowImage);
          ReloadCurrentFolder();
        },
        [this](TAction& A) {
          A.SetChecked(FShowImage);
          A.SetEnabled(Grid->Visible());
          A.SetVisible(Grid->Visible());
        });
    actCardViewShowImage->SetHint(u"Show Thumbnail in Card View");
    // Orientation 0 scrolls vertically, 1 horizontally. The cells keep their old places until
    // ArrangeCells lays them out again.
    auto arrange = [this](Integer Orientation) {
      Grid->Orientation = Orientation;
      Grid->ArrangeCells(true);
      Grid->UpdateView();
    };
    actCardViewArrangeVertical = NewAction(
        "actCardViewArrangeVertical", u"Vertical Scrolling Card View", [arrange] { arrange(0); },
        [this](TAction& A) {
          A.SetEnabled(Grid->Visible());
          A.SetVisible(Grid->Visible());
          A.SetChecked(Grid->Orientation == 0);
        });
    actCardViewArrangeHorizontal = NewAction(
        "actCardViewArrangeHorizontal", u"Horizontal Scrolling Card View", [arrange] { arrange(1); },
        [this](TAction& A) {
          A.SetEnabled(Grid->Visible());
          A.SetVisible(Grid->Visible());
          A.SetChecked(Grid->Orientation == 1);
        });
  }
  // Shared first step of the state lambdas below: the vault's view commands are disabled while it
  // is locked, and in the other windows they stay enabled.
  auto lockedOff = [this, vault](TAction& A) { A.SetEnabled(!(vault && Locked)); };
  actShowNavigatorTree = NewAction(
      "actShowNavigatorTree", u"Navigator Tree", [this] { SplitterNav->SetCollapsed(!SplitterNav->Collapsed()); },
      [this, lockedOff](TAction& A) {
        lockedOff(A);
        A.SetChecked(!SplitterNav->Collapsed());
      });
  actShowRecordCard = NewAction(
      "actShowRecordCard", u"Record Card", [this] { SplitterDet->SetCollapsed(!SplitterDet->Collapsed()); },
      [this, lockedOff](TAction& A) {
        lockedOff(A);
        A.SetChecked(!SplitterDet->Collapsed());
      });
  actShowFileAsFilter = NewAction(
      "actShowFileAsFilter", u"Filter Tabs", [this] { JumpBar->SetVisible(!JumpBar->Visible()); },
      [this, lockedOff](TAction& A) {
        lockedOff(A);
        A.SetChecked(JumpBar->Visible());
      });
  if (Kind() != TRecordKind::Resources) {
    actTogglePanel_Nav = NewAction("actTogglePanel_Nav", u"Toggle Navigator Panel", [this] { TogglePanelNav(); },
                                   [this](TAction& A) { A.SetEnabled(PanelNav->Visible()); });
    // Depends on the bottom alignment because TogglePanelDetailsFull sets the pane to alClient.
    // While the pane fills the window there is no splitter in view to collapse.
    actTogglePanel_Details = NewAction(
        "actTogglePanel_Details", u"Toggle Details Panel", [this] { TogglePanelDetails(); },
        [this](TAction& A) { A.SetEnabled(PanelDet->Align() == alBottom && PanelDet->Visible()); });
    actTogglePanel_Both = NewAction(
        "actTogglePanel_Both", u"Toggle Navigator and Details Panel", [this] { TogglePanelBoth(); },
        [this](TAction& A) {
          // In layout 2 of the bookmarks window this command is switched off and hidden. Otherwise
          // it needs both panels in their ordinary places.
          const bool research = Kind() == TRecordKind::Bookmarks && CurrentLayout == 2;
          A.SetEnabled(PanelNav->Visible() && PanelDet->Align() == alBottom && PanelDet->Visible() && !research);
          if (Kind() == TRecordKind::Bookmarks) A.SetVisible(!research);
        });
    actTogglePanel_DetailsFull = NewAction(
        "actTogglePanel_DetailsFull", u"Toggle Details In Full", [this] { TogglePanelDetailsFull(); },
        [this](TAction& A) {
          const bool research = Kind() == TRecordKind::Bookmarks && CurrentLayout == 2;
          A.SetEnabled(!SplitterDet->Collapsed() && !research);
          if (Kind() == TRecordKind::Bookmarks) A.SetVisible(!research);
        });
  }
  if (vault) {
    actHidePasswords = NewAction("actHidePasswords", u"Show Passwords as Stars", [this] {
      actHidePasswords->SetChecked(!actHidePasswords->Checked());
      // The two views need different refreshes. The list asks CellText at each paint, so a repaint
      // is enough, while the cards hold finished texts and have to be built again by a reload.
      vstList->Invalidate();
      ReloadCurrentFolder();
    });
  }
  actSaveComments = NewAction("actSaveComments", u"Save", [this] { SaveComments(); }, [this](TAction& A) {
    // These are the conditions that SaveComments itself tests before writing, so the button is
    // enabled when there is an edited text, a record for it and the right to change it.
    A.SetEnabled(FCommentsEditor != nullptr && FCommentsEditor->IsModified() && CommentsRecordId > 0 &&
                 HasRight(Traits.EditRight));
  });
}

void TRecordSectionForm::BuildMenus() {
  auto item = [this](TTBCustomItem* Parent, TAction* Action) {
    // BuildActions leaves some members null according to the kind, such as the thumbnail action in
    // the vault and the password action elsewhere. The menu loop passes the full set and relies on
    // this test.
    if (Action == nullptr) return;
    auto* i = new TSpTBXItem(this);
    i->SetAction(Action);
    Parent->Add(i);
  };
  auto submenu = [this](TTBCustomItem* Parent, const char* Name, const char16_t* Caption) {
    auto* s = new TSpTBXSubmenuItem(this);
    s->SetName(Name);
    s->SetCaption(Caption);
    Parent->Add(s);
    return s;
  };
  for (TAction* a : {actShowNavigatorTree, actShowRecordCard, actShowFileAsFilter, actCardView, actListView,
                     actCardViewShowImage, actCardViewArrangeVertical, actCardViewArrangeHorizontal, actHidePasswords})
    item(smView, a);
  SpTBXSubmenuItem7 = submenu(smView, "SpTBXSubmenuItem7", u"Show or Hide Record Tabs");
  SpTBXSubmenuItem7->OnPopup = [this](TObject*) { SpTBXSubmenuItem7Popup(); };
  TSpTBXSubmenuItem* position = submenu(smView, "SpTBXSubmenuItem8", u"Record Tabs Position");
  AddRecordTabsPositionItems(this, position, [this](Integer Tag) { SpTBXItem53Click(Tag); });
  if (Kind() != TRecordKind::Vault) {
    smiCVLayout = submenu(smView, "smiCVLayout", u"Card View Spacing and Layout");
    const char16_t* const captions[7] = {u"Horizontal Card Spacing", u"Vertical Card Spacing", u"Top Margin",
                                         u"Left Margin", u"Right Margin", u"Bottom Margin", u"Card Size"};
    const char* const names[7] = {"speCardSpacingH", "speCardSpacingV", "speCVPageMarginTop", "speCVPageMarginLeft",
                                  "speCVPageMarginRight", "speCVPageMarginBottom", "speCVDefaultCell_Width"};
    // The position is the meaning of the spin box: index 2 is the top margin here, in
    // CardSpinEditChange and in the values array of LoadWindowSettings. A change of order has to
    // be made in all three places.
    for (Integer i = 0; i < 7; ++i) {
      auto* spin = new TTBXSpinEditItem(this);
      spin->SetName(names[i]);
      spin->SetCaption(captions[i]);
      spin->SetMinValue(0);
      spin->SetMaxValue(1000);
      spin->OnValueChange = [this, i](TObject*, double Value) { CardSpinEditChange(i, Value); };
      smiCVLayout->Add(spin);
      CardSpinEdits[static_cast<std::size_t>(i)] = spin;
    }
  }
  // The section's menu; its commands come with BuildCommands.
  smRecords = submenu(tbMainMenu->Items(), "smRecords",
                      Kind() == TRecordKind::Bookmarks ? u"&Bookmarks"
                      : Kind() == TRecordKind::Vault   ? u"&Vault"
                                                       : u"&Resources");
  // The helper appends the submenu at the end of the main menu, so it is taken out and put back at
  // position 3.
  tbMainMenu->Items()->Remove(smRecords);
  tbMainMenu->Items()->Insert(3, smRecords);
  if (Kind() != TRecordKind::Resources) {
    auto status = [this](TAction* Action) {
      auto* i = new TSpTBXItem(this);
      i->SetAction(Action);
      // The vault keeps the actions without showing them.
      i->SetVisible(Kind() == TRecordKind::Bookmarks);
      // Each item goes in directly ahead of the caption item, whose index grows by one each time,
      // so the buttons end up in the order of the loop below.
      tbStatusBar->Items()->Insert(tbStatusBar->Items()->IndexOf(StatusBarCaptionItem), i);
    };
    for (TAction* a : {actTogglePanel_Nav, actTogglePanel_Details, actTogglePanel_Both, actTogglePanel_DetailsFull})
      status(a);
  }
}

void TRecordSectionForm::BuildNavigator() {
  PanelNav = NewSectionPanel(this, PanelBodyBack, Traits.NavPanel, alLeft);
  PanelNav->SetWidth(189);
  SplitterNav = NewSplitter(this, PanelBodyBack, Traits.NavSplitter, alLeft);
  // Panel and splitter are both aligned left and are stacked by their Left values; this places the
  // splitter to the right of the panel.
  SplitterNav->SetLeft(PanelNav->Width() + 1);
  TBXDock5 = new TSpTBXDock(this);
  TBXDock5->SetName("TBXDock5");
  TBXDock5->SetParent(PanelNav);
  TBXDock5->SetPosition(dpTop);
  tbNavigator = new TSpTBXToolbar(this);
  tbNavigator->SetName("tbNavigator");
  tbNavigator->SetCaption(u"Navigator Toolbar");
  tbNavigator->SetParent(TBXDock5);
  if (dm != nullptr) tbNavigator->SetImages(dm->ImageListSmall);
  vstTree = new TVirtualStringTree(this);
  vstTree->SetName(Traits.Tree);
  vstTree->SetParent(PanelNav);
  vstTree->SetAlign(alClient);
  // Step 4.
  vstTree->SetTag(Traits.Section);
  vstTree->Header()->Columns()->Add()->SetWidth(136);
  vstTree->Header()->Columns()->Add()->SetWidth(50);
  vstTree->SetFocusedColumn(0);
  vstTree->SetEditable(true);
  // Without a data module the tree stays bare: it has neither folder images nor the shared
  // navigation handlers that fill and edit it.
  if (dm == nullptr) return;
  vstTree->SetImages(dm->ImageListFolders);
  AssignNavigationTreeHandlers(*dm, *vstTree);
}

void TRecordSectionForm::BuildRecordsArea() {
  Panel3 = NewSectionPanel(this, PanelBodyBack, "Panel3", alClient);
  PanelDet = NewSectionPanel(this, Panel3, Traits.DetPanel, alBottom);
  PanelDet->SetHeight(162);
  SplitterDet = NewSplitter(this, Panel3, Traits.DetSplitter, alBottom);
  // The splitter and the details panel are both aligned to the bottom, so the smaller Top puts the
  // splitter above the panel.
  SplitterDet->SetTop(PanelDet->Top() - 1);
  PanelCards = NewSectionPanel(this, Panel3, Traits.CardsPanel, alClient);

  TBXDock11 = new TSpTBXDock(this);
  TBXDock11->SetName("TBXDock11");
  TBXDock11->SetParent(PanelCards);
  TBXDock11->SetPosition(dpTop);
  tbList = new TSpTBXToolbar(this);
  tbList->SetName(Traits.ListToolbar);
  tbList->SetCaption(u"List Toolbar");
  tbList->SetParent(TBXDock11);
  if (dm != nullptr) tbList->SetImages(dm->ImageListSmall);
  for (TAction* a : {actCardView, actListView}) {
    auto* i = new TSpTBXItem(this);
    i->SetAction(a);
    tbList->Items()->Add(i);
  }
  TBXSubmenuItem31 = new TSpTBXSubmenuItem(this);
  TBXSubmenuItem31->SetName("TBXSubmenuItem31");
  // The submenu's tag holds the flag that the button stands for. FirstShowSteps picks the button's
  // image by it, and FlagMarkerTag is the value kept in the settings.
  TBXSubmenuItem31->SetCaption(u"Flag");
  TBXSubmenuItem31->SetTag(FlagMarkerTag);
  tbList->Items()->Add(TBXSubmenuItem31);

  JumpBar = new TplixTabset(this);
  JumpBar->SetName(Traits.JumpBar);
  JumpBar->SetParent(PanelCards);
  JumpBar->SetAlign(alBottom);
  JumpBar->SetHeight(24);
  JumpBar->SetVisible(false);

  TBXDock17 = new TSpTBXDock(this);
  TBXDock17->SetName("TBXDock17");
  TBXDock17->SetParent(PanelCards);
  TBXDock17->SetPosition(dpBottom);
  tbQuickSearch = new TSpTBXToolbar(this);
  tbQuickSearch->SetName("tbQuickSearch");
  tbQuickSearch->SetCaption(u"Quick Search");
  tbQuickSearch->SetParent(TBXDock17);
  // The two menus are made here with the default captions. BuildQuickSearchBar adds the rest of
  // the bar, and LoadWindowSettings puts the stored choices in.
  cbQuickSearchField = new TSpTBXSubmenuItem(this);
  cbQuickSearchField->SetName("cbQuickSearchField");
  cbQuickSearchField->SetCaption(SearchFieldCaption);
  tbQuickSearch->Items()->Add(cbQuickSearchField);
  smiQuickSearchOperator = new TSpTBXSubmenuItem(this);
  smiQuickSearchOperator->SetName("smiQuickSearchOperator");
  smiQuickSearchOperator->SetCaption(SearchOperatorCaption);
  tbQuickSearch->Items()->Add(smiQuickSearchOperator);

  vstList = new TVirtualStringTree(this);
  vstList->SetName(Traits.List);
  vstList->SetParent(PanelCards);
  vstList->SetAlign(alClient);
  vstList->SetMultiSelect(true);
  vstList->Header()->SetVisible(true);
  vstList->Header()->SetHeight(22);
  const std::vector<TRecordColumn>& columns = RecordColumns(Kind());
  // The column index is the key to everything else in the list: CellText, the sort, the stored
  // widths and the search field use it. Hidden columns are therefore created too and only lack the
  // visible option.
  for (std::size_t c = 0; c < columns.size(); ++c) {
    TVirtualTreeColumn* column = vstList->Header()->Columns()->Add();
    // The first column holds the flag image, so its header stays blank although the column table
    // has a caption for it.
    column->SetText(c == 0 ? WideString() : WideString(columns[c].Caption));
    column->SetHint(columns[c].Hint);
    column->SetWidth(columns[c].Width);
    column->SetOptions(columns[c].Visible ? TVTColumnOptions{coVisible} : TVTColumnOptions{});
  }
  // The starting order is ascending by column 1. LoadWindowSettings replaces it when the settings
  // hold a usable sort column or direction.
  vstList->Header()->SetSortColumn(1);
  vstList->Header()->SetSortDirection(sdAscending);
  vstList->SetDragMode(dmManual);
  if (dm != nullptr) {
    vstList->SetImages(dm->ImageListFlagMarkers);
    vstList->SetStateImages(dm->ImageListSmall);
  }
  AssignListHandlers();

  // Step 10: the card grid over the same place.
  Grid = new TplixContactGrid(this);
  Grid->SetName(Traits.Grid);
  Grid->SetParent(PanelCards);
  Grid->SetAlign(alClient);
  Grid->AllowResizeLeft = Grid->AllowResizeTop = Grid->AllowResizeBottom = false;
  Grid->AllowResizeRight = true;
  Grid->ResizeAllCells = true;
  Grid->RememberCellWidth = true;
  Grid->AutoHeight = true;
  Grid->LeftMargin = Grid->RightMargin = Grid->TopMargin = Grid->BottomMargin = 10;
  Grid->HorzSpacing = Grid->VertSpacing = 10;
  Grid->Orientation = 1;
  Grid->DefaultCellWidth = Traits.CardWidth;
  Grid->OnDoubleClick = [this](TObject*) { GridDblClick(); };
  // A focus change in the grid also comes from this window's own mirroring;
  // MirrorCardSelectionToList recognises that case by its flags.
  Grid->OnFocusedCellChanged = [this](TObject*) { MirrorCardSelectionToList(); };
  Grid->OnLaunchHyperLink = [this](TObject*, const WideString& URL, TcgCellObject*, TPcgCellData) {
    GridLaunchHyperLink(URL);
  };
  // Step 11.
  const Integer mode = dm == nullptr                          ? 0
                       : Kind() == TRecordKind::Bookmarks    ? dm->Settings.CurrentBookmarkListViewMode
                       : Kind() == TRecordKind::Vault        ? dm->Settings.CurrentPasswordListViewMode
                                                             : dm->Settings.CurrentResourceListViewMode;
  // List and grid fill the same place, so exactly one of them is visible. Mode 1 is the list;
  // other values, and a missing data module, give the cards.
  vstList->SetVisible(mode == 1);
  Grid->SetVisible(mode != 1);
}

void TRecordSectionForm::BuildDetailsPane() {
  PanelRecordTabs = NewSectionPanel(this, PanelDet, "PanelRecordTabs", alTop);
  PanelRecordTabs->SetHeight(24);
  // The panel's tag is the selected record tab, read through SelectedRecordTab. The code asks it
  // and not the tab strip, so RecordTabsChange has to keep it current.
  PanelRecordTabs->SetTag(0);
  tbRecordTabsToolbar = new TSpTBXToolbar(this);
  tbRecordTabsToolbar->SetName("tbRecordTabsToolbar");
  tbRecordTabsToolbar->SetCaption(u"Record Tabs");
  tbRecordTabsToolbar->SetParent(PanelRecordTabs);
  tbRecordTabsToolbar->SetAlign(alRight);
  tbRecordTabsToolbar->SetWidth(90);
  riSaveComments = new TSpTBXItem(this);
  riSaveComments->SetName("riSaveComments");
  riSaveComments->SetAction(actSaveComments);
  tbRecordTabsToolbar->Items()->Add(riSaveComments);
  smRecordTabsItem = new TSpTBXSubmenuItem(this);
  smRecordTabsItem->SetName("smRecordTabsItem");
  smRecordTabsItem->SetHint(Traits.RecordMenuHint);
  tbRecordTabsToolbar->Items()->Add(smRecordTabsItem);
  if (Kind() == TRecordKind::Bookmarks) {
    auto* full = new TSpTBXItem(this);
    full->SetName("riTogglePanel_DetailsFull");
    full->SetAction(actTogglePanel_DetailsFull);
    tbRecordTabsToolbar->Items()->Add(full);
  }
  RecordTabs = new TplixTabset(this);
  RecordTabs->SetName("RecordTabs");
  RecordTabs->SetParent(PanelRecordTabs);
  RecordTabs->SetTabStyle(tsSingleSlant);
  // The tab's position decides its pane in RecordTabsChange: 0 the preview card, 1 the comments, 2
  // the links, 3 the browser. The traits table has to list the captions in this order.
  for (std::size_t i = 0; i < Traits.TabCaptions.size(); ++i) {
    TTabCollectionItem* tab = RecordTabs->AdvTabs()->Add();
    tab->SetCaption(Traits.TabCaptions[i]);
    // The browser tab shows only in the bookmarks window, made visible there.
    if (i == 3) tab->SetVisible(false);
  }
  // The index is set before the handler is attached, because RecordTabsChange uses PanelTab1 to
  // PanelTab3, which are made further down.
  RecordTabs->SetTabIndex(0);
  RecordTabs->OnChange = [this](TObject*, Integer NewTab, bool& Allow) {
    Allow = true;
    RecordTabsChange(NewTab);
  };
  ApplyRecordTabsGeometry();

  PanelTab1 = NewSectionPanel(this, PanelDet, "PanelTab1", alClient);
  rveDet = new TplixRichView(this);
  rveDet->SetName(Traits.DetView);
  rveDet->SetParent(PanelTab1);
  rveDet->SetAlign(alClient);
  rveDet->SetStyle(&rvsDet);
  // The importer writes what LoadHtml reads into rveDet. The fonts and colours given here hold
  // wherever the HTML names none.
  rvhiDet = new TRvHtmlImporter(this);
  rvhiDet->RichView = rveDet;
  rvhiDet->DefaultFontName = u"Segoe UI";
  rvhiDet->DefaultFontSize = 8;
  rvhiDet->DefaultCFontName = u"Courier New";
  rvhiDet->DefaultCFontSize = 8;
  rvhiDet->TextColor = rvclBlack;
  rvhiDet->BackgroundColor = 0xFFFFFF;
  // Called for the images of a card while the importer runs; ImageRequired supplies the record's
  // thumbnail or a blank picture.
  rvhiDet->OnImageRequired2 = [this](TObject*, const WideString& Source, Integer Width, Integer Height,
                                     std::unique_ptr<TGraphic>& Graphic) {
    ImageRequired(Source, Width, Height, Graphic);
  };
  // Step 6.
  rveDet->OnJump = [this](TObject*, Integer ItemNo) {
    // Jumps outside the items the view now holds are dropped, since the content is replaced with
    // each record.
    if (dm == nullptr || ItemNo < 0 || ItemNo >= rveDet->ItemCount()) return;
    // TDetailsLinks wraps the view for the length of the call, so the data module's link handlers
    // can serve this pane without knowing the window.
    TDetailsLinks links(*rveDet);
    dm->rveHomeJump(&links, ItemNo);
  };
  rveDet->OnItemHint = [this](TObject*, TCustomRVData*, Integer ItemNo, WideString& Hint) {
    if (dm == nullptr || ItemNo < 0 || ItemNo >= rveDet->ItemCount()) return;
    TDetailsLinks links(*rveDet);
    dm->rveHomeItemHint(&links, ItemNo, Hint);
  };

  PanelTab2 = NewSectionPanel(this, PanelDet, "PanelTab2", alClient);
  // Tab 0 is the one selected at creation, so the panels of the other tabs start hidden.
  // RecordTabsChange swaps them later.
  PanelTab2->SetVisible(false);
  PanelTab3 = NewSectionPanel(this, PanelDet, "PanelTab3", alClient);
  PanelTab3->SetVisible(false);
  vstLinks = new TVirtualStringTree(this);
  vstLinks->SetName(Traits.Links);
  vstLinks->SetParent(PanelTab3);
  vstLinks->SetAlign(alClient);
  vstLinks->Header()->SetVisible(true);
  for (auto [caption, width] : {std::pair{u"Name", 150}, std::pair{u"Details", 250}, std::pair{u"Date", 100}}) {
    TVirtualTreeColumn* column = vstLinks->Header()->Columns()->Add();
    column->SetText(caption);
    column->SetWidth(width);
  }
  vstLinks->Header()->SetSortColumn(0);
  if (dm != nullptr) dm->AssignLinksListHandlers(vstLinks);
  if (HasBrowserPane()) {
    // Only an empty host panel is made here; CreateBrowserPane puts the browser into it at the
    // first visit of the tab.
    PanelBrowser = NewSectionPanel(this, PanelDet, "PanelBrowser", alClient);
    PanelBrowser->SetVisible(false);
  }
}

void TRecordSectionForm::BuildVaultAccess() {
  PanelAccess = NewSectionPanel(this, PanelBodyBack, "PanelAccess", alClient);
  // Stays hidden until DoShow or ShowAccessState finds the vault locked. It then covers the panes,
  // which share its parent.
  PanelAccess->SetVisible(false);
  plixPanel1 = NewSectionPanel(this, PanelAccess, "plixPanel1", alNone);
  plixPanel1->SetBounds(40, 40, 360, 120);
  plixLabel2 = new TLabel(this);
  plixLabel2->SetName("plixLabel2");
  plixLabel2->SetParent(plixPanel1);
  plixLabel2->SetBounds(16, 12, 320, 20);
  plixLabel2->SetCaption(u"Protected Vault Access");
  edPass = new TEdit(this);
  edPass->SetName("edPass");
  edPass->SetParent(plixPanel1);
  edPass->SetBounds(16, 48, 220, 22);
  edPass->SetPasswordChar(u'*');
}

void TRecordSectionForm::CreateCommentsEditor() {
  // Step 8: owned by the application, as every host docks the pane; it
  // goes with this window (the destructor), and a pane freed on its own
  // is forgotten here (Notification).
  try {
    FCommentsEditor = new TNoteEditForm(Application);
  } catch (const std::exception&) {
    // A failed editor does not stop the window. The member stays null, and the code that uses the
    // editor tests for that.
    FCommentsEditor = nullptr;
  }
  if (FCommentsEditor == nullptr) return;
  TNoteEditForm& e = *FCommentsEditor;
  e.FreeNotification(this);
  e.DockInto(PanelTab2);
  e.EditorMode = 0;
  // Where the right is needed and missing, the text can still be read: the editing bars are hidden
  // and the editor is set to read-only.
  const bool mayEdit = HasRight(Traits.EditRight);
  if (Kind() != TRecordKind::Resources) {
    e.RVEDockTop->SetVisible(mayEdit);
    e.RVEDockBottom->SetVisible(mayEdit);
  }
  if (Kind() != TRecordKind::Resources) e.rve->SetReadOnly(!mayEdit);
  if (Kind() == TRecordKind::Bookmarks) e.LayoutPrefix = u"Bookmarks";
}

void TRecordSectionForm::Notification(TComponent* AComponent, TOperation Operation) {
  TBaseSubForm::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FCommentsEditor) FCommentsEditor = nullptr;
}

void TRecordSectionForm::CreateBrowserPane() {
  // Callers need not know whether the pane exists: a second call does nothing, and neither does a
  // call in a window without a browser panel.
  if (FBrowser != nullptr || PanelBrowser == nullptr) return;
  // Made at the first visit of the browser tab: the web engine starts then.
  FBrowser = new TBrowserForm(this);
  FBrowser->SetBorderStyle(bsNone);
  FBrowser->SetParent(PanelBrowser);
  FBrowser->SetBounds(0, 0, PanelBrowser->Width(), PanelBrowser->Height());
  FBrowser->SetAlign(alClient);
  FBrowser->LoadLayout("Bookmarks");
  FBrowser->Show();
  if (dm != nullptr && dm->Settings.RememberLastBrowserTabsForBookmarks) FBrowser->RestoreTabs("Bookmarks");
  FBrowser->ApplyTheme();
}

// Tabs and layout are written before the pane is deleted, as they can be read only from a living
// one. The member is set to null afterwards, so CreateBrowserPane can make a new pane and the
// destructor path does not meet a stale pointer.
void TRecordSectionForm::FreeBrowserPane() {
  if (FBrowser == nullptr) return;
  if (dm != nullptr && dm->Settings.RememberLastBrowserTabsForBookmarks) FBrowser->SaveTabs("Bookmarks");
  FBrowser->SaveLayout("Bookmarks");
  delete FBrowser;
  FBrowser = nullptr;
}

TplixRichViewEdit* TRecordSectionForm::GetCommentsEditor() const {
  return FCommentsEditor != nullptr ? FCommentsEditor->rve : nullptr;
}

// Writes the editor's content to a memory stream and decodes the bytes as UTF-8. The result is
// empty when there is no editor.
WideString TRecordSectionForm::GetCommentsXML() const {
  if (FCommentsEditor == nullptr) return WideString();
  TMemoryStream stream;
  if (!FCommentsEditor->SaveContentToStream(stream)) return WideString();
  AnsiString bytes(static_cast<std::size_t>(stream.Size()), '\0');
  // Saving leaves the stream's position at the end, so it has to go back to the start before the
  // bytes are read.
  stream.SetPosition(0);
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  return UTF8Decode(bytes);
}

// ============================================================================
// the navigator root and the alphabet bar
// ============================================================================

void TRecordSectionForm::SetUpNavigatorRoot() {
  // Makes sure that the section has a root folder and at least one ordinary folder, then rebuilds
  // the tree with the root as its one top node. It needs an active Folders table and otherwise
  // leaves the tree as it is.
  if (dm == nullptr) return;
  Tdm& d = *dm;
  TPlixDBTable& folders = d.Table("Folders");
  if (!folders.GetActive()) return;
  Integer root = d.GetTopFolderId(Traits.TopType);
  WideString rootName = Traits.RootName;
  // A database without the section's folders gets its root and "General";
  // one made from the program's template has the bare root, which gets
  // "General" the same way.
  const bool noRoot = root <= 0;
  // The new root's id is needed at once: it becomes the parent of "General" below and the id of
  // the tree's top node.
  if (noRoot) root = d.AddFolderRecord(0, Traits.TopType, Traits.RootName, Traits.RootImage, Now(), 0, WideString(), false);
  // A database with a root and at least one folder of the section's type skips this block, so a
  // later start adds nothing.
  if (noRoot || d.GetTopFolderId(Traits.FolderType) <= 0) {
    const Integer general =
        d.AddFolderRecord(root, Traits.FolderType, u"General", Traits.GeneralImage, Now(), 0, WideString(), false);
    switch (Kind()) {
      // The new folder is remembered as the last one used, and FirstShowSteps selects it when the
      // window first appears.
      case TRecordKind::Bookmarks: d.DatabaseState.LastBookmarkFolderId = general; break;
      case TRecordKind::Vault: d.DatabaseState.LastPasswordFolderId = general; break;
      case TRecordKind::Resources: d.DatabaseState.LastResourceFolderId = general; break;
    }
  }
  // A root already in the table may carry another name, and the stored name then wins over the
  // traits table's.
  if (folders.Locate("id", Variant(root), {})) rootName = folders.GetWideString("Name");
  vstTree->BeginUpdate();
  vstTree->Clear();
  TVirtualNode* node = vstTree->AddChild(nullptr);
  auto record = std::make_unique<TFolderNodeData>();
  record->id = root;
  record->Name = rootName;
  record->FolderType = Traits.TopType;
  record->ImageIndex = Traits.RootImage;
  // The plain pointer is taken before the record is moved into the tree, which owns it from then
  // on. ReadFolderNode still needs it to fill in the remaining data.
  TFolderNodeData* data = record.get();
  vstTree->SetNodeRecord(node, std::move(record));
  d.ReadFolderNode(root, *data);
  vstTree->ReinitNode(node, false);
  // The node has no children yet. Marking it as having some is what lets SetExpanded open it, and
  // the tree's handlers can then supply the subfolders.
  vstTree->SetHasChildren(node, true);
  vstTree->SetExpanded(node, true);
  vstTree->EndUpdate();
  vstTree->Invalidate();
}

void TRecordSectionForm::SetUpAlphabetBar() {
  JumpBar->SetTabStyle(tsSingleSlant);
  JumpBar->AdvTabs()->Clear();
  for (const WideString& caption : AlphabetTabCaptions()) JumpBar->AdvTabs()->Add()->SetCaption(caption);
  JumpBar->SetTabIndex(0);
}

// The tab's index is kept in AlphabetIndex, and the next folder load turns it into the query's
// condition. Rows already loaded are not filtered; the folder is read again.
void TRecordSectionForm::JumpBarChange(Integer NewTab) {
  AlphabetIndex = NewTab;
  ReloadCurrentFolder();
}

void TRecordSectionForm::ReloadCurrentFolder() {
  // The reload is asked of the data module's refresh of the focused folder and is not done here
  // directly. Without a focused folder nothing happens.
  if (dm != nullptr && vstTree->FocusedNode() != nullptr) dm->RefreshNavigationTree(vstTree, vstTree->FocusedNode());
}

// ============================================================================
// lists and cards
// ============================================================================

TPlixDBTable* TRecordSectionForm::SectionTable() const {
  // Gives null while the table is closed, so callers must test the result. It is the data module's
  // shared table: a Locate by one method moves the record that the others read, and they have to
  // locate again when that matters.
  if (dm == nullptr) return nullptr;
  TPlixDBTable& table = dm->Table(Traits.TableName);
  return table.GetActive() ? &table : nullptr;
}

// A TDateTime counts days with the time of day as the fraction, so 45000.75 becomes 45000. A set
// Clock replaces the system time.
TDateTime TRecordSectionForm::Today() const { return std::floor(Clock ? Clock() : Now()); }

TRecordListRow* TRecordSectionForm::Row(TVirtualNode* Node) const {
  return Node != nullptr ? vstList->GetNodeRecord<TRecordListRow>(Node) : nullptr;
}

bool TRecordSectionForm::CardViewShowImage() const { return FShowImage; }

bool TRecordSectionForm::HidePasswords() const { return actHidePasswords != nullptr && actHidePasswords->Checked(); }

void TRecordSectionForm::ClearRows() {
  // The grid goes first for the reason given in the destructor: cards hold pointers to list nodes.
  Grid->Clear();
  vstList->Clear();
}

// Replaces the rows and cards by the records of one folder or of the selected folders. Folder
// types of other sections are ignored, as is a call without an open database, and the old content
// then stays.
void TRecordSectionForm::LoadFolderList(const TFolderNodeData& Node) {
  if (dm == nullptr) return;
  Tdm& d = *dm;
  // Step 1.
  if (!d.VxOrg().GetConnected() || SectionTable() == nullptr) return;
  const bool top = Node.FolderType == Traits.TopType;
  if (!top && Node.FolderType != Traits.FolderType) return;
  // A copy is kept, so the folder is still known when the tree's own record has been changed or
  // freed.
  CurrentNode = Node;
  HasCurrentNode = true;
  // Step 2.
  if (top && !d.SignInState().HasRight(Traits.RootRight)) {
    ClearRows();
    Grid->BackgroundColor = Argb(ThemeBtnFace);
    Grid->UpdateView();
    LoadedCount = 0;
    return;
  }
  // Step 3.
  std::vector<Integer> selected;
  // A single selected folder is already given by Node, so the selection matters only from two
  // folders up. FolderListIds joins both into one list.
  if (vstTree->SelectedCount() > 1)
    for (TVirtualNode* n = vstTree->GetFirstSelected(); n != nullptr; n = vstTree->GetNextSelected(n))
      if (const TFolderNodeData* s = vstTree->GetNodeRecord<TFolderNodeData>(n)) selected.push_back(s->id);
  const std::vector<WideString> tabs = AlphabetTabCaptions();
  // The first two tabs are "ALL" and "123", so index 2 gives "A" and index 27 gives "Z". For 0 and
  // 1, and for an index past the tabs, the letter stays empty.
  const AnsiString letter =
      AlphabetIndex >= 2 && AlphabetIndex < static_cast<Integer>(tabs.size()) ? UTF8Encode(tabs[AlphabetIndex]) : "";
  const AnsiString sql = RecordFolderListSQL(Kind(), top, FolderListIds(Node.id, selected), AlphabetIndex, letter);
  // Step 4: an error here reaches the caller.
  TPlixDBQuery query(&d.VxOrg());
  query.SetDatabaseName(d.VxOrg().DatabaseName());
  query.GetSQL().SetText(UTF8Decode(sql));
  // The query is opened before the views are cleared, so when the SQL fails the rows of the former
  // folder are still there.
  query.Open();
  // Step 5.
  Grid->Clear();
  Grid->BackgroundColor = Argb(ThemeBtnFace);
  // The update lock spans the loop and the sort. Both ways out below have to release it, or the
  // list would stop repainting.
  vstList->BeginUpdate();
  vstList->Clear();
  Integer count = 0;
  bool failed = false;
  try {
    for (query.First(); !query.GetEof(); query.Next()) {
      AddRecordNode(query);
      ++count;
    }
  } catch (const std::exception&) {
    // The rows read so far stay; sorting, arranging and the count wait for
    // a load that reads every row.
    failed = true;
  }
  // Set on both paths, so after a broken load it tells how many rows were read before the error.
  LoadedCount = count;
  if (failed) {
    vstList->EndUpdate();
    Grid->UpdateView();
    return;
  }
  // Step 6.
  SortList();
  // The list is released only after sorting, so that it is painted once in its final order. The
  // cards are laid out once for the whole load and not for each added one.
  vstList->EndUpdate();
  Grid->ArrangeCells(true);
  Grid->UpdateView();
  // Step 7.
  if (!top && vstTree->SelectedCount() <= 1 && count != Node.NumOfItems) {
    for (TVirtualNode* n = vstTree->GetFirst(); n != nullptr; n = vstTree->GetNext(n))
      if (TFolderNodeData* data = vstTree->GetNodeRecord<TFolderNodeData>(n); data != nullptr && data->id == Node.id)
        data->NumOfItems = count;
    CurrentNode.NumOfItems = count;
    vstTree->Invalidate();
    d.SetFolderItemCount(Node.id, count);
  }
}

// Copies the source's current record into a row: first the columns the sections share, then those
// of the kind. Absent columns come back as defaults from TRowSource, so nothing here has to test
// for them.
void TRecordSectionForm::ReadRow(const TRowSource& S, TRecordListRow& R) const {
  R.Id = S.I("id");
  R.FolderId = S.I("FolderId");
  R.EntryID = S.W("EntryID");
  R.Flag1 = S.I("flag1");
  R.Flag2 = S.I("flag2");
  R.Flag3 = S.I("flag3");
  R.Flag4 = S.I("flag4");
  R.Flag5 = S.I("flag5");
  // The one shared value whose column differs by section: Title, Name or Caption, as the traits
  // table says.
  R.Title = S.W(Traits.TitleColumn);
  R.CreationDate = S.D("CreationDate");
  R.ExpiryDate = S.D("ExpiryDate");
  R.LastModificationTime = S.D("LastModificationTime");
  switch (Kind()) {
    case TRecordKind::Bookmarks: {
      R.URL = S.W("URL");
      R.Email = S.W("Email");
      const WideString comments = S.Memo("Comments");
      // Comments kept in the editor's XML form are turned into plain text for list and card; text
      // without that beginning is used as it is. Calling rfind with position 0 tests for a prefix
      // only, so "<?xml" further inside a text does not count.
      R.Comments = comments.rfind(u"<?xml", 0) == 0 ? HTMLToPlainText(comments) : comments;
      R.SubmitDate = S.D("SubmitDate");
      R.LastVisit = S.D("LastVisit");
      R.LastCheck = S.D("LastCheck");
      R.Status = S.I("Status");
      break;
    }
    case TRecordKind::Vault:
      R.Description = S.W("Description");
      R.UserName = S.W("UserName");
      R.Password = S.W("Password");
      R.Password2 = S.W("Password2");
      R.Comments = S.Memo("Comments");
      R.Web = S.W("Field04");
      R.VaultEmail = S.W("Field05");
      R.ItemType = S.I("ItemType");
      break;
    case TRecordKind::Resources:
      R.ShortDesc = S.W("ShortDesc");
      R.SerialNum = S.W("SerialNum");
      R.ContactName = S.W("ContactName");
      R.Otherref1 = S.W("Otherref1");
      R.URL = S.W("URL");
      R.Email = S.W("Email");
      R.ProdSizeDesc = S.W("ProdSizeDesc");
      R.StartDate = S.D("StartDate");
      R.LastVisit = S.D("LastVisit");
      R.LastCheck = S.D("LastCheck");
      R.Status = S.I("Status");
      R.ItemType = S.I("ItemType");
      R.GenericType = S.I("GenericType");
      R.GenericCategory = S.I("GenericCategory");
      R.Customvalue4 = S.F("Customvalue4");
      R.ProdSize = S.F("ProdSize");
      // A resource whose Visible is false gets -1, which stands for no image, whatever index is
      // stored.
      R.ImageIndex = S.B("Visible") ? S.I("ImageIndex") : -1;
      if (dm != nullptr) {
        TPlixDBTable& types = dm->Table("ResourceTypes");
        TPlixDBTable& categories = dm->Table("ResourceCategories");
        // Type and category are stored as ids and shown by name. An id of 0 means that none was
        // chosen, so it is not looked up and the name stays empty.
        if (R.GenericType > 0) R.TypeName = dm->GetLookupName(&types, R.GenericType, false);
        if (R.GenericCategory > 0) R.CategoryName = dm->GetLookupName(&categories, R.GenericCategory, false);
      }
      break;
  }
  if (Kind() != TRecordKind::Vault && dm != nullptr) {
    // In a vault row FlagImageLoaded stays false here. FillCard or EnsureLookups fetches the image
    // later and sets the mark.
    R.FlagImage = dm->GetFlagImageIndex(R.Flag1);
    R.FlagImageLoaded = true;
  }
}

TRecordListRow* TRecordSectionForm::AppendRow(TRecordListRow Record, bool FromTable) {
  TVirtualNode* node = vstList->AddChild(nullptr);
  // The record is moved to its final place before the card is made, because FillCard stores the
  // card pointer in the row it is given. Filling the local record first and keeping its address
  // would leave the card tied to a temporary.
  vstList->SetNodeRecord(node, std::make_unique<TRecordListRow>(std::move(Record)));
  TRecordListRow* row = Row(node);
  FillCard(*row, FromTable);
  // Gives the way back from card to row, which MirrorCardSelectionToList uses for the focused
  // card.
  if (row->Card != nullptr) row->Card->Data = node;
  return row;
}

// Adds the row on which the query stands. Sorting and arranging are left to LoadFolderList, which
// does both once after the last row.
TRecordListRow* TRecordSectionForm::AddRecordNode(TPlixDBQuery& Query) {
  // The list of column names is built for the query's first row and kept for the following ones,
  // since gathering it for each record would repeat the same work.
  if (!FLoadSource || FLoadSource->Q != &Query) FLoadSource = std::make_unique<TRowSource>(&Query, nullptr);
  TRecordListRow row;
  ReadRow(*FLoadSource, row);
  TRecordListRow* added = AppendRow(std::move(row), false);
  if (Kind() != TRecordKind::Vault && FShowImage && added->Card != nullptr) {
    // The picture is read after the card exists, because the card takes over its ownership.
    if (std::unique_ptr<TBitmap32> picture = ReadThumbnail(*FLoadSource)) {
      added->Card->Picture = std::move(picture);
      added->Card->HasPicture = true;
      added->Card->PicturePosition = 0;
      if (Kind() == TRecordKind::Bookmarks) added->Card->PictureURL = UTF8Encode(added->URL);
    }
  }
  return added;
}

// Adds the record on which the section's table stands at the moment, so the caller has to position
// it first. The row goes to the end of the list without a new sort. Null is returned while the
// table is closed.
TRecordListRow* TRecordSectionForm::AddRecordNodeFromTable() {
  TPlixDBTable* table = SectionTable();
  if (table == nullptr) return nullptr;
  const TRowSource source(nullptr, table);
  TRecordListRow row;
  ReadRow(source, row);
  TRecordListRow* added = AppendRow(std::move(row), true);
  if (Kind() != TRecordKind::Vault && FShowImage && added->Card != nullptr) {
    try {
      if (std::unique_ptr<TBitmap32> picture = ReadThumbnail(source)) {
        added->Card->Picture = std::move(picture);
        added->Card->HasPicture = true;
        if (Kind() == TRecordKind::Bookmarks) added->Card->PictureURL = UTF8Encode(added->URL);
      }
    } catch (const std::exception&) {
      // A single bookmark made from a drop keeps its card without a picture.
    }
  }
  // There is no load loop around this call to lay the cards out at the end, so it is done here for
  // the single new card.
  Grid->ArrangeCells(true);
  Grid->UpdateView();
  return added;
}

// Makes the card for a row and fills it from values already in the row. The row must be the one
// held by the list, as its Card member is set here.
void TRecordSectionForm::FillCard(TRecordListRow& R, bool FromTable) {
  TcgCellObject* card = Grid->AddCell(-1, -1, false);
  // When the grid gives no cell, Card stays null. The row then exists in the list alone, and the
  // other methods test for that.
  if (card == nullptr) return;
  R.Card = card;
  card->ID = R.Id;
  card->Title = R.Title;
  card->Height = 200;
  card->Width = Grid->DefaultCellWidth;
  card->FrameWidth = 1;
  card->ShowFrame = true;
  card->Shadow = false;
  card->Expanded = true;
  if (!card->TitleFont) card->TitleFont = std::make_unique<TFont>();
  card->TitleFont->SetColor(ThemeWindowText);
  if (Kind() != TRecordKind::Resources) {
    if (!card->DescriptionFont) card->DescriptionFont = std::make_unique<TFont>();
    card->DescriptionFont->SetColor(ThemeWindowTextSoft);
    card->Description = R.Comments;
  }
  if (dm != nullptr) {
    card->HeaderImages = dm->ImageListFlagMarkers;
    card->DataImages = dynamic_cast<TPlixPngImageList*>(dm->ImageListSmall);
  }
  if (Kind() == TRecordKind::Vault && !R.FlagImageLoaded && dm != nullptr) {
    R.FlagImage = dm->GetFlagImageIndex(R.Flag1);
    R.FlagImageLoaded = true;
  }
  card->HeaderImageIndex = R.FlagImage;
  // Step 3: colours by section.
  TColor header = Kind() == TRecordKind::Bookmarks ? ThemeWindow : ThemeBtnFace;
  TColor border = Kind() == TRecordKind::Bookmarks ? ThemeBtnFace : ThemeBtnShadow;
  if (UseRatingColours()) {
    // The sections differ for a rating outside 1 to 100. A bookmark with 0 keeps the neutral
    // border, while a resource's border always comes from the rating colours, with the default
    // colour for a value such as 150.
    if (Kind() == TRecordKind::Bookmarks && R.Flag2 >= 1 && R.Flag2 <= 100) border = RatingColour(RatingColorBand(R.Flag2));
    if (Kind() == TRecordKind::Resources) border = RatingColour(RatingColorBand(R.Flag2));
  }
  TColor body = ThemeWindow;
  // Step 4.
  if (!IsNoColour(R.Flag5)) {
    // The record's own colour wins over section and rating colours. The body takes it as stored,
    // and header and frame take it shifted by -32, so that they stand out from the body.
    header = border = ShiftColor(static_cast<TColor>(R.Flag5), -32);
    body = static_cast<TColor>(R.Flag5);
  }
  card->HeaderColor = Argb(header);
  card->FrameColor = Argb(border);
  card->BodyColor = Argb(body);
  // Step 5.
  for (const TRecordCardLine& line : RecordCardLines(Kind(), R, HidePasswords(), FromTable)) {
    // The texts are copied into the card at this point. A later change of the password option
    // therefore does not reach existing cards until the folder is loaded again.
    TcgCellData* data = card->AddData(line.Key);
    if (data == nullptr) continue;
    data->Kind = line.Kind;
    data->Name = line.Name;
    data->Text = line.Text;
    data->TextColor = Argb(line.Colour == TCardLineColour::Link ? ThemeHyperlink : ThemeWindowText);
    data->ImageIndex = line.ImageIndex;
    data->FontSize = line.FontSize;
  }
}

// Looks names up when a cell first needs them and not while the folder loads. The marks are set
// even when a lookup gives nothing, so an empty name is not looked up again at each paint.
void TRecordSectionForm::EnsureLookups(TRecordListRow& R) {
  if (dm == nullptr) return;
  if (!R.FlagNameLoaded) {
    // Flag1 of 0 stands for no flag: the name is empty and no lookup is made.
    R.FlagName = R.Flag1 > 0 ? dm->GetFlagName(R.Flag1, false) : WideString();
    R.FlagNameLoaded = true;
  }
  if (Kind() == TRecordKind::Vault) {
    if (!R.FlagImageLoaded) {
      R.FlagImage = dm->GetFlagImageIndex(R.Flag1);
      R.FlagImageLoaded = true;
    }
    if (!R.FolderNameLoaded) {
      R.FolderName = dm->GetFolderName(R.FolderId);
      R.FolderNameLoaded = true;
    }
  }
}

// The one source of cell texts for both painting and quick search, so the search finds what the
// user sees; a hidden password is matched by its stars. Today is asked at each call, so the due
// texts change with the day.
WideString TRecordSectionForm::CellText(TVirtualNode* Node, Integer Column) {
  TRecordListRow* row = Row(Node);
  if (row == nullptr) return WideString();
  EnsureLookups(*row);
  TRecordListView view;
  view.Today = Today();
  view.HidePasswords = HidePasswords();
  return RecordCellText(Kind(), *row, Column, view);
}

void TRecordSectionForm::SortList() {
  const TColumnIndex column = vstList->Header()->SortColumn();
  // Without a sort column the rows keep the order of the query.
  if (column == NoColumn) return;
  vstList->SortTree(column, vstList->Header()->SortDirection());
}

void TRecordSectionForm::HeaderClick(Integer Column) {
  TVTHeader* header = vstList->Header();
  // A click on the sorted column turns the direction round; a click on another keeps the direction
  // and changes the column. From column 1 ascending, a click on 1 gives descending, and a click on
  // 3 then sorts column 3 descending.
  if (header->SortColumn() == Column)
    header->SetSortDirection(header->SortDirection() == sdAscending ? sdDescending : sdAscending);
  header->SetSortColumn(Column);
  SortList();
}

// The tests run from weak to strong and the last that applies wins: link colour, then rating
// colour, then red. A bookmark with Status 404 or -1 is red in every column whatever its rating,
// while one with 200 keeps the colour chosen before.
TColor TRecordSectionForm::RowTextColour(const TRecordListRow& R, Integer Column, TColor Base) const {
  TColor colour = Base;
  if (Column == URLColumn && Kind() != TRecordKind::Vault) colour = ThemeHyperlink;
  if (UseRatingColours() && Kind() != TRecordKind::Vault) colour = RatingColour(RatingColorBand(R.Flag2));
  if (Kind() == TRecordKind::Bookmarks && (R.Status > 399 || R.Status == -1)) colour = clRed;
  return colour;
}

void TRecordSectionForm::PaintListCell(TCanvas* Canvas, TVirtualNode* Node, Integer Column, const TRect& Cell) {
  TRecordListRow* row = Row(Node);
  if (row == nullptr) return;
  TColor background = ThemeWindow;
  // Rows with an odd index get the tinted background. Without a data module the tint is -8.
  if (Node->Index() % 2 == 1) background = ShiftColor(ThemeWindow, dm != nullptr ? dm->Settings.ListViewAltColorTint : -8);
  // The record's own colour replaces the alternating background, as it replaces the section's
  // colours on a card.
  if (!IsNoColour(row->Flag5)) background = static_cast<TColor>(row->Flag5);
  Canvas->Brush()->SetColor(background);
  Canvas->FillRect(Cell);
  // From here on only the rating bar is drawn, and the vault has none.
  if (Column != RatingColumn || Kind() == TRecordKind::Vault) return;
  const TColor band = RatingColour(RatingColorBand(row->Flag2));
  const TRect bar = RatingBarRect(Cell, row->Flag2);
  const Integer barWidth = bar.Right - bar.Left;
  if (Kind() == TRecordKind::Bookmarks) {
    Canvas->Pen()->SetColor(ThemeBtnFace);
    Canvas->Brush()->SetColor(background);
    Canvas->RoundRect(Cell.Left + 2, Cell.Top + 2, Cell.Right - 2, Cell.Bottom - 2, 3, 3);
    // The gradient lies 2 pixels inside the bar on each side, so a bar of 5 leaves 1 pixel to fill
    // and one of 4 leaves none. The frame around the whole cell is drawn in either case.
    if (barWidth > 4)
      GradientFillRect(Canvas, TRect{bar.Left + 2, bar.Top + 2, bar.Right - 2, bar.Bottom - 2}, ShiftColor(band, 16), band,
                       true);
  } else if (barWidth > 7) {
    // A resource's frame goes round the bar itself and not round the cell. Bars of 7 pixels or
    // fewer are left out, frame included.
    Canvas->Pen()->SetColor(ThemeBtnShadow);
    Canvas->Brush()->SetColor(background);
    Canvas->RoundRect(bar.Left, bar.Top, bar.Right, bar.Bottom, 3, 3);
    GradientFillRect(Canvas, TRect{bar.Left + 1, bar.Top + 1, bar.Right - 1, bar.Bottom - 1}, ShiftColor(band, 16), band,
                     true);
  }
}

// Connects the tree to the row records. The vault returns before the mouse handlers, as it has no
// URL column.
void TRecordSectionForm::AssignListHandlers() {
  TVirtualStringTree* l = vstList;
  l->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType Type,
                        WideString& Text) {
    // The tree also asks for static text beside the normal one; answering just for ttNormal keeps
    // the cell text from appearing twice.
    if (Type == ttNormal) Text = CellText(Node, Column);
  };
  l->OnGetImageIndex = [this](TBaseVirtualTree*, TVirtualNode* Node, TVTImageKind ImageKind, TColumnIndex Column,
                              bool&, Integer& Index) {
    TRecordListRow* row = Row(Node);
    if (row == nullptr) return;
    EnsureLookups(*row);
    // The index belongs to the flag images for the normal and selected kinds, and to the small
    // images for the state kind, as BuildRecordsArea assigned them. The kind must be tested before
    // an index is given.
    if ((ImageKind == ikNormal || ImageKind == ikSelected) && Column == 0) Index = row->FlagImage;
    if (ImageKind != ikState) return;
    if (Kind() == TRecordKind::Vault && Column == 2) Index = VaultTypeImage(row->ItemType);
    if (Kind() == TRecordKind::Resources && Column == 1) Index = row->ImageIndex;
  };
  l->OnPaintText = [this](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column, TVSTTextType) {
    TRecordListRow* row = Row(Node);
    // Vault rows and selected rows keep the colours the tree has set, so selected text stays
    // readable on the selection's background.
    if (row == nullptr || Kind() == TRecordKind::Vault || vstList->Selected(Node)) return;
    Canvas->Font()->SetColor(RowTextColour(*row, Column, Canvas->Font()->Color()));
    if (Column == URLColumn) Canvas->Font()->SetStyle(TFontStyles{fsUnderline});
  };
  l->OnBeforeCellPaint = [this](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column,
                                TVTCellPaintMode, const TRect& Cell, TRect&) { PaintListCell(Canvas, Node, Column, Cell); };
  l->OnCompareNodes = [this](TBaseVirtualTree*, TVirtualNode* A, TVirtualNode* B, TColumnIndex Column,
                             Integer& Result) {
    TRecordListRow* a = Row(A);
    TRecordListRow* b = Row(B);
    if (a == nullptr || b == nullptr) return;
    // The texts of these columns come from the delayed lookups. Both rows have to be completed
    // before the comparison, which reads only what the rows hold.
    if (Column == 0 || (Kind() == TRecordKind::Vault && Column == 7)) {
      EnsureLookups(*a);
      EnsureLookups(*b);
    }
    Result = CompareRecordRows(Kind(), *a, *b, Column);
  };
  l->OnHeaderClick = [this](TVTHeader*, const TVTHeaderHitInfo& Hit) {
    if (Hit.Button == mbLeft && Hit.Column != NoColumn) HeaderClick(Hit.Column);
  };
  l->OnChange = [this](TBaseVirtualTree*, TVirtualNode* Node) { ListChange(Node); };
  l->OnDblClick = [this](TObject*) { ListDblClick(); };
  l->OnDragAllowed = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, bool& Allowed) {
    Allowed = Row(Node) != nullptr;
  };
  if (Kind() == TRecordKind::Vault) return;
  l->OnMouseMove = [this](TObject*, TShiftState Shift, Integer X, Integer Y) {
    // While the left button is down the user may be dragging, so the cursor is left alone.
    if (Shift.Contains(ssLeft)) return;
    const THitInfo hit = vstList->GetHitTestInfoAt(X, Y);
    TRecordListRow* row = Row(hit.HitNode);
    const bool link = row != nullptr && hit.HitColumn == URLColumn &&
                      (Kind() == TRecordKind::Bookmarks || !row->URL.empty());
    vstList->SetCursor(link ? crHandPoint : crDefault);
  };
  l->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
    // The tick is passed in as a value, so ListMouseUp itself does not depend on the system clock.
    ListMouseUp(Button, X, Y, GetTickCount());
  };
}

// Opens the URL under a released left button. The time test subtracts unsigned ticks, so it holds
// when the counter wraps: with the last release at 4294967290 and this one at 10, the difference
// is 16 and the release is ignored. A release of another button starts the half second too.
void TRecordSectionForm::ListMouseUp(TMouseButton Button, Integer X, Integer Y, Cardinal Tick) {
  // A second release within half a second is the same click.
  if (FHasUrlClick && Tick - FLastUrlClick < 500) return;
  FHasUrlClick = true;
  FLastUrlClick = Tick;
  if (vstList->IsEditing()) vstList->EndEditNode();
  if (Button != mbLeft) return;
  const THitInfo hit = vstList->GetHitTestInfoAt(X, Y);
  TRecordListRow* row = Row(hit.HitNode);
  if (row == nullptr || hit.HitColumn != URLColumn || row->URL.empty()) return;
  // The newest URL replaces one that is still waiting, and FLaunchPending keeps a second message
  // from being posted for it.
  FPendingURL = row->URL;
  if (!FLaunchPending) {
    FLaunchPending = true;
    // The launch is posted and not called, so that the list's mouse handling is finished before
    // another window or program opens. WndProc picks it up.
    PostMessage(Handle(), WM_RECORDS_LAUNCH_URL, LaunchURLValue, 0);
  }
}

void TRecordSectionForm::LaunchRecordURL(const WideString& URL) {
  // Blank texts and program commands end here, for list and cards alike, since both come through
  // this method.
  if (dm == nullptr || Trim(URL).empty() || IsProgramCommand(URL)) return;
  const AnsiString url = UTF8Encode(Trim(URL));
  // The data module's link handling gets the URL first; the browser window is opened only when
  // that returns false.
  if (!dm->ExecuteLinkURL(url, 1001)) dm->OpenURLInBrowserWindow(url, 1001);
}

void TRecordSectionForm::GridLaunchHyperLink(const WideString& URL) {
  LaunchRecordURL(URL);
  // After the launch the selected tab is filled again for the current record, so it shows what the
  // launch may have changed in the record. The vault is left out.
  if (Kind() == TRecordKind::Vault || dm == nullptr) return;
  const Integer current =
      Kind() == TRecordKind::Bookmarks ? dm->DatabaseState.CurrentBookmarkID : dm->DatabaseState.CurrentResID;
  const Integer tab = SelectedRecordTab();
  if (tab == 0 || tab == 1) ShowRecordDetails(current);
  if (tab == 2) dm->ListItemLinks(vstLinks, current, Traits.ItemKind);
}

// The single place where a selection becomes the current record. The tree's change event,
// MirrorCardSelectionToList and quick search all end here. A null Node stands for the focused row.
void TRecordSectionForm::ListChange(TVirtualNode* Node) {
  // Step 1.
  if (!CardsToListRunning) MirrorListSelectionToCards();
  // Step 2.
  TRecordListRow* row = Row(Node != nullptr ? Node : vstList->FocusedNode());
  if (row == nullptr || dm == nullptr) return;
  // A reference, so the assignments below write straight into the data module's own variable for
  // the section.
  Integer& current = Kind() == TRecordKind::Bookmarks ? dm->DatabaseState.CurrentBookmarkID
                     : Kind() == TRecordKind::Vault   ? dm->CurrentVaultID
                                                      : dm->DatabaseState.CurrentResID;
  if (SectionTable() == nullptr) {
    // With the table closed there is no current record, and -1 in these ids keeps later steps from
    // working on the former one.
    current = -1;
    if (Kind() == TRecordKind::Vault) dm->CurrentVaultItemID = -1;
    CommentsRecordId = -1;
    return;
  }
  // Step 3.
  if (row->Id != CommentsRecordId && CommentsRecordId >= 0 && FCommentsEditor != nullptr &&
      FCommentsEditor->IsModified() && HasRight(Traits.ListEditRight))
    SaveComments();
  // Step 4.
  current = row->Id;
  if (Kind() == TRecordKind::Vault) dm->CurrentVaultItemID = row->Id;
  // By this point edited comments have been saved under the old id. Setting -1 makes the next
  // ShowPreviewCard see a different record and load the editor afresh.
  CommentsRecordId = -1;
  // Step 5.
  const Integer tab = SelectedRecordTab();
  // The vault always goes through the details path. In the other windows just the selected tab is
  // filled, and the rest waits until RecordTabsChange shows it.
  if (Kind() == TRecordKind::Vault || tab == 0 || tab == 1) {
    ShowRecordDetails(current);
  } else if (tab == 2) {
    dm->ListItemLinks(vstLinks, current, Traits.ItemKind);
    if (RecordTabs->AdvTabs()->Count() > 2) {
      const Integer links = dm->OpenItemLinksQuery(current, Traits.ItemKind);
      const WideString base = Kind() == TRecordKind::Bookmarks ? u"&Related Links" : u"All &Related Links";
      // With three links the caption becomes "&Related Links (3)" for a bookmark. Zero or a
      // negative count shows the bare caption.
      RecordTabs->AdvTabs()->Items(2)->SetCaption(links <= 0 ? base : base + u" (" + NumW(links) + u")");
    }
  }
}

void TRecordSectionForm::ListDblClick() {
  // A double click on the empty part of the list, with nothing selected, must not open the editor
  // for a record chosen earlier.
  if (vstList->SelectedCount() == 0 || dm == nullptr) return;
  GridDblClick();
}

void TRecordSectionForm::GridDblClick() {
  if (dm == nullptr) return;
  // Editing belongs to the data module, so its action is looked up by name. If the action is not
  // found, the double click has no effect.
  const char16_t* name = Kind() == TRecordKind::Bookmarks ? u"actEditBookmark"
                         : Kind() == TRecordKind::Vault   ? u"actEditPassword"
                                                          : u"actEditResource";
  if (TBasicAction* edit = dm->FindAction(name)) edit->Execute();
}

void TRecordSectionForm::SetViewMode(Integer Mode) {
  if (dm != nullptr) {
    // A reference to the section's own setting, so the chosen mode is also what FirstShowSteps and
    // the state lambdas of BuildActions read.
    Integer& setting = Kind() == TRecordKind::Bookmarks ? dm->Settings.CurrentBookmarkListViewMode
                       : Kind() == TRecordKind::Vault   ? dm->Settings.CurrentPasswordListViewMode
                                                        : dm->Settings.CurrentResourceListViewMode;
    setting = Mode;
  }
  vstList->SetVisible(Mode == 1);
  Grid->SetVisible(Mode != 1);
  // The hidden view cannot take the focus, so of these two calls the one for the visible view has
  // effect.
  if (vstList->CanFocus()) vstList->SetFocus();
  if (Grid->CanFocus()) Grid->SetFocus();
  UpdateActions();
}

void TRecordSectionForm::CardSpinEditChange(Integer Which, double Value) {
  // LoadWindowSettings fills the boxes with values taken from the grid. Without the guard each of
  // them would be written back and arrange the cards again.
  if (SpinEditGuard) return;
  // The spin box reports a floating-point value, and the fraction is dropped: 10.7 becomes 10.
  const Integer v = static_cast<Integer>(std::trunc(Value));
  switch (Which) {
    case 0: Grid->HorzSpacing = v; break;
    case 1: Grid->VertSpacing = v; break;
    case 2: Grid->TopMargin = v; break;
    case 3: Grid->LeftMargin = v; break;
    case 4: Grid->RightMargin = v; break;
    case 5: Grid->BottomMargin = v; break;
    case 6:
      Grid->DefaultCellWidth = v;
      // The default width applies to cards added later, so the existing ones are set one by one.
      for (const auto& card : Grid->Cells()) card->Width = v;
      break;
    default: return;
  }
  Grid->ArrangeCells(true);
  Grid->UpdateView();
}

// ============================================================================
// the details pane
// ============================================================================

Integer TRecordSectionForm::SelectedRecordTab() const { return static_cast<Integer>(PanelRecordTabs->Tag()); }

// Fills the details pane for a record and locates it in the section's table first, since
// ShowPreviewCard and the field texts read the table's current record. An Id of 0 or below empties
// the view.
void TRecordSectionForm::ShowRecordDetails(Integer Id) {
  if (Kind() == TRecordKind::Vault) {
    if (Id <= 0 || Locked) {
      rveDet->Clear();
      rveDet->Format();
      // Edits have to be saved before the editor is cleared. When the vault is locked this is the
      // last moment at which the text still exists.
      if (CommentsRecordId >= 0 && FCommentsEditor != nullptr && FCommentsEditor->IsModified() &&
          HasRight(Traits.EditRight))
        SaveComments();
      if (FCommentsEditor != nullptr) {
        FCommentsEditor->rve->Clear();
        FCommentsEditor->rve->Format();
      }
      CommentsRecordId = Id;
      return;
    }
    TPlixDBTable* table = SectionTable();
    if (table == nullptr || !table->Locate("id", Variant(Id), {})) return;
    // The vault's template depends on the entry's item type, so the path is made for each record
    // and not taken from TemplatePaths.
    const AnsiString path =
        (dm != nullptr ? dm->Folders().SystemFolder + "System/" : AnsiString()) + VaultPreviewTemplate(table->GetInteger("ItemType"));
    ShowPreviewCard(path, Id);
    return;
  }
  // Bookmarks and resources.
  if (RecordTabs->AdvTabs()->Count() > 2)
    RecordTabs->AdvTabs()->Items(2)->SetCaption(Kind() == TRecordKind::Bookmarks ? u"&Related Links"
                                                                                : u"All &Related Links");
  ApplyThemeToUnicodeRichView(rveDet);
  rveDet->Clear();
  TPlixDBTable* table = SectionTable();
  if (Id > 0 && table != nullptr && table->Locate("id", Variant(Id), {})) {
    AnsiString path;
    if (Kind() == TRecordKind::Bookmarks) {
      path = TemplatePaths.empty() ? AnsiString() : TemplatePaths[0];
    } else {
      const Integer type = table->FieldExists("ItemType") ? table->GetInteger("ItemType") : 0;
      // Turns the item type into a position in TemplatePaths: 0 gives 0, 20 gives 1 and 30 gives
      // 2. Other types give -1, the path stays empty and no card is shown.
      const Integer index = type == 0 ? 0 : type == 20 ? 1 : type == 30 ? 2 : -1;
      if (index >= 0 && static_cast<std::size_t>(index) < TemplatePaths.size()) path = TemplatePaths[index];
    }
    if (!path.empty()) ShowPreviewCard(path, Id);
  }
  // Runs with or without a card, so that a view that was only cleared is laid out anew and does
  // not show the former record.
  rveDet->Format();
}

// Fills the selected tab from the record on which the section's table stands: the comments editor
// for tab 1, the HTML card for tab 0. Callers must have located Id beforehand.
void TRecordSectionForm::ShowPreviewCard(const AnsiString& TemplatePath, Integer Id) {
  if (dm == nullptr) return;
  TPlixDBTable* table = SectionTable();
  if (table == nullptr) return;
  // Step 1.
  if (Kind() == TRecordKind::Resources && RecordTabs->AdvTabs()->Count() > 2) {
    const Integer links = dm->OpenItemLinksQuery(Id, Traits.ItemKind);
    RecordTabs->AdvTabs()->Items(2)->SetCaption(links <= 0 ? WideString(u"&Related Links")
                                                           : u"&Related Links (" + NumW(links) + u")");
    // The count's query moved no row of the table; it stays on the resource.
  }
  const Integer tab = SelectedRecordTab();
  // Step 2.
  if (tab == 1 && FCommentsEditor != nullptr) {
    // For bookmarks and the vault, showing the same record again does not load the editor, which
    // keeps text that is being typed.
    const bool reload = Kind() == TRecordKind::Resources || Id != CommentsRecordId;
    if (reload) {
      if (Kind() == TRecordKind::Vault && CommentsRecordId >= 0 && FCommentsEditor->IsModified() &&
          HasRight(Traits.EditRight)) {
        SaveComments();
        // SaveComments has moved the table to the record it saved. Without this second Locate the
        // editor would be filled with the comments of the former record.
        table->Locate("id", Variant(Id), {});
      }
      CommentsRecordId = Id;
      if (table->FieldExists(Traits.NotesColumn)) {
        FCommentsEditor->LoadContentFromField(table, Traits.NotesColumn);
      } else {
        FCommentsEditor->rve->Clear();
        FCommentsEditor->rve->Format();
      }
      // Loading is not an edit. With the mark left set, the next change of record would write the
      // unchanged text back.
      FCommentsEditor->SetIsModified(false);
      // Set again with each loaded record, so the editor follows the rights in force now and not
      // those at creation.
      if (Kind() != TRecordKind::Resources) FCommentsEditor->rve->SetReadOnly(!HasRight(Traits.EditRight));
    }
    return;
  }
  // The links and browser tabs are filled elsewhere, so reading a template for them would be
  // wasted work.
  if (tab != 0) return;
  // Step 3.
  std::vector<WideString> lines;
  WideString html;
  if (ReadPreviewTemplate(TemplatePath, lines)) {
    // The template's lines are joined with the record's values, and the builder asks for each
    // value by column name through this callback. A template that cannot be read leads to a page
    // that names the missing path.
    html = BuildPreviewCard(lines, [this](const WideString& Name) { return GetPreviewFieldText(Name); });
  } else {
    ApplyThemeToUnicodeRichView(rveDet);
    rveDet->Clear();
    html = MissingPreviewTemplatePage(UTF8Decode(TemplatePath));
    if (Kind() == TRecordKind::Resources) {
      rvhiDet->DefaultFontName = MainThemeFontName;
      rvhiDet->DefaultFontSize = MainThemeFontSize;
    }
  }
  if (dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(true);
  try {
    rveDet->Clear();
    rvhiDet->LoadHtml(html);
  } catch (const std::exception&) {
    // The view shows what the importer managed; the cursor comes back below.
  }
  if (dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(false);
  rveDet->Format();
}

// Gives the text for one field of a card. With the table closed the card shows "Unknown Field:"
// and the name, so the gap can be seen.
WideString TRecordSectionForm::GetPreviewFieldText(const WideString& ColumnName) {
  TPlixDBTable* table = SectionTable();
  if (table == nullptr) return u"Unknown Field:" + ColumnName;
  const TPreviewTexts kind = Kind() == TRecordKind::Bookmarks ? TPreviewTexts::Bookmarks
                             : Kind() == TRecordKind::Vault   ? TPreviewTexts::Vault
                                                              : TPreviewTexts::Resources;
  return PreviewFieldText(kind, *table, ColumnName, HidePasswords(), [](const char* Lookup, Integer Id) {
    if (dm == nullptr) return WideString();
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    // A table name cannot be a query parameter, so it is joined into the text; it comes from the
    // calling code. The id is passed as a parameter.
    query.GetSQL().SetText(u"SELECT Name FROM " + UTF8Decode(Lookup) + u" WHERE id = :Id;");
    query.ParamByName("Id")->SetAsInteger(Id);
    try {
      query.Open();
      query.First();
      // An id without a row gives an empty text, and so does a failing query below, so one lost
      // lookup does not stop the card.
      return query.GetEof() ? WideString() : query.GetWideString("Name");
    } catch (const std::exception&) {
      return WideString();
    }
  });
}

void TRecordSectionForm::ImageRequired(const WideString& Source, Integer Width, Integer Height,
                                       std::unique_ptr<TGraphic>& Graphic) {
  // Vault cards get no picture from here; Graphic stays as the importer passed it.
  if (Kind() == TRecordKind::Vault) return;
  const WideString mark = Kind() == TRecordKind::Bookmarks ? u"|~img=BookmarkImage~|" : u"|~img=ResourceImage~|";
  TPlixDBTable* table = SectionTable();
  if (Source.find(mark) != WideString::npos && table != nullptr && dm != nullptr) {
    const Integer current =
        Kind() == TRecordKind::Bookmarks ? dm->DatabaseState.CurrentBookmarkID : dm->DatabaseState.CurrentResID;
    // The marker in the source stands for the current record's thumbnail. The table is located
    // anew, since it may have moved since the card was begun.
    if (table->Locate("id", Variant(current), {})) Graphic = CardThumbnail(*table);
  }
  if (Graphic) return;
  // Reached for other sources and for records without a thumbnail. The blank picture has the
  // requested size, so the card keeps its layout.
  Graphic = BlankCardPicture(Width, Height);
}

// Writes the edited comments to the record they belong to. Because the conditions are tested here,
// callers such as DoClose can call it without tests of their own.
void TRecordSectionForm::SaveComments() {
  if (FCommentsEditor == nullptr || !FCommentsEditor->IsModified() || CommentsRecordId <= 0 ||
      !HasRight(Traits.EditRight))
    return;
  TPlixDBTable* table = SectionTable();
  // The record is found by CommentsRecordId and not by the current id, as the editor may still
  // hold the record the user is leaving. The table stays on that record afterwards.
  if (table == nullptr || !table->FieldExists(Traits.NotesColumn) ||
      !table->Locate("id", Variant(CommentsRecordId), {}))
    return;
  const WideString xml = GetCommentsXML();
  table->Edit();
  table->SetWideMemo(Traits.NotesColumn, xml);
  if (table->FieldExists("LastModificationTime")) table->SetDateTime("LastModificationTime", Now());
  // The vault is kept out of the full-text index.
  const bool indexed = Kind() != TRecordKind::Vault;
  // The index time goes back to 0 because the text is newer than what the index holds.
  if (indexed) table->SetDateTime("LastIndexTime", 0);
  table->Post();
  if (indexed) {
    // The hooks are optional and run after Post, so what they read from the table is the saved
    // text.
    if (dm->Hooks.MarkTableChanged) dm->Hooks.MarkTableChanged(Traits.TableName, Now());
    if (dm->Settings.IndexBuildMode == 1 && dm->Hooks.IndexRecordText)
      dm->Hooks.IndexRecordText(Traits.TableName, CommentsRecordId, true);
  }
  // Cleared last: if writing raises an error, the text still counts as modified and can be saved
  // again.
  FCommentsEditor->SetIsModified(false);
}

// ============================================================================
// record tabs, toggles, mirroring
// ============================================================================

void TRecordSectionForm::RecordTabsChange(Integer NewTab) {
  // The tag is set first, because ShowRecordDetails below asks SelectedRecordTab which pane to
  // fill.
  PanelRecordTabs->SetTag(NewTab);
  // In other layouts the browser panel stands outside the details pane. Its visibility then does
  // not depend on the record tabs.
  const bool browserHere = PanelBrowser != nullptr && PanelBrowser->Parent() == PanelDet;
  PanelTab1->SetVisible(NewTab == 0);
  PanelTab2->SetVisible(NewTab == 1);
  PanelTab3->SetVisible(NewTab == 2);
  if (browserHere) PanelBrowser->SetVisible(NewTab == 3);
  if (dm == nullptr) return;
  const Integer current = Kind() == TRecordKind::Bookmarks ? dm->DatabaseState.CurrentBookmarkID
                          : Kind() == TRecordKind::Vault   ? dm->CurrentVaultID
                                                           : dm->DatabaseState.CurrentResID;
  if (NewTab == 0 || NewTab == 1) {
    if (NewTab == 1 && FCommentsEditor != nullptr)
      FCommentsEditor->SetBounds(0, 0, PanelTab2->ClientWidth(), PanelTab2->ClientHeight());
    ShowRecordDetails(current);
  }
  // An ItemKind of 0 means that the section has no links, so there is nothing to list.
  if (NewTab == 2 && Traits.ItemKind != 0) dm->ListItemLinks(vstLinks, current, Traits.ItemKind);
  if (NewTab == 3 && browserHere) CreateBrowserPane();
}

void TRecordSectionForm::SpTBXSubmenuItem7Popup() {
  FillRecordTabsMenu(this, *SpTBXSubmenuItem7, *RecordTabs, SelectedRecordTab());
}

void TRecordSectionForm::ShowOrHideTabRecordTab(Integer Index) { ToggleRecordTab(*RecordTabs, Index); }

void TRecordSectionForm::SpTBXItem53Click(Integer Tag) {
  // The four positions are numbered 0 to 3; another tag leaves the present position as it is.
  if (Tag < 0 || Tag > 3) return;
  RecordTabsPosition = Tag;
  ApplyRecordTabsGeometry();
}

void TRecordSectionForm::ApplyRecordTabsGeometry() {
  // The vault's strip has no toolbar of its own.
  PlaceRecordTabs(*PanelRecordTabs, *RecordTabs, Kind() == TRecordKind::Vault ? nullptr : tbRecordTabsToolbar,
                  RecordTabsPosition);
}

void TRecordSectionForm::TogglePanelNav() {
  SplitterNav->SetCollapsed(!SplitterNav->Collapsed());
  // A pane opened again with less than 50 pixels would be hard to see, so it gets a quarter of the
  // window: 300 of 1200.
  if (!SplitterNav->Collapsed() && PanelNav->Width() < 50) PanelNav->SetWidth(Width() / 4);
}

void TRecordSectionForm::TogglePanelDetails() {
  SplitterDet->SetCollapsed(!SplitterDet->Collapsed());
  // The same rule as for the navigator, with half of the window's height: 400 of 800.
  if (!SplitterDet->Collapsed() && PanelDet->Height() < 50) PanelDet->SetHeight(Height() / 2);
}

// Acts when both panels are in the same state. With just one of them collapsed nothing changes, as
// there is no common state to turn round.
void TRecordSectionForm::TogglePanelBoth() {
  const bool nav = SplitterNav->Collapsed();
  const bool det = SplitterDet->Collapsed();
  if (!nav && !det) {
    SplitterNav->SetCollapsed(true);
    SplitterDet->SetCollapsed(true);
  } else if (nav && det) {
    SplitterNav->SetCollapsed(false);
    SplitterDet->SetCollapsed(false);
    if (PanelNav->Width() < 50) PanelNav->SetWidth(Width() / 4);
    if (PanelDet->Height() < 50) PanelDet->SetHeight(Height() / 2);
  }
}

void TRecordSectionForm::TogglePanelDetailsFull() {
  if (SplitterDet->Collapsed()) return;
  // The navigator's visibility tells the two states apart: visible means the ordinary arrangement,
  // hidden means that the details fill the window. A collapsed splitter has already ended the
  // method.
  if (PanelNav->Visible()) {
    // The height is kept in the panel's tag, since alClient is about to change the panel's real
    // height.
    PanelDet->SetTag(PanelDet->Height());
    PanelCards->SetVisible(false);
    PanelNav->SetVisible(false);
    SplitterNav->SetVisible(false);
    SplitterDet->SetVisible(false);
    PanelDet->SetAlign(alClient);
  } else {
    PanelNav->SetVisible(true);
    SplitterNav->SetVisible(true);
    PanelCards->SetVisible(true);
    PanelDet->SetAlign(alBottom);
    const Integer kept = static_cast<Integer>(PanelDet->Tag());
    // A kept height below 10 counts as none, and the panel gets a third of the window: 300 of 900.
    PanelDet->SetHeight(kept < 10 ? Height() / 3 : kept);
    PanelDet->SetTag(0);
    SplitterDet->SetVisible(true);
    // Controls on the same side are stacked by position, so both splitters are placed beside their
    // panels again after the panels have come back.
    SplitterDet->SetTop(PanelDet->Top() - 1);
    SplitterNav->SetLeft(PanelNav->Width() + 1);
  }
  FocusFirstOf();
}

void TRecordSectionForm::FocusFirstOf() {
  // The order is the preference: list, folder tree, links, details, comments. Controls that are
  // hidden or missing are passed over, which is needed after panes have been shown or hidden.
  for (TWinControl* c : std::initializer_list<TWinControl*>{vstList, vstTree, vstLinks, rveDet, GetCommentsEditor()})
    if (c != nullptr && c->CanFocus()) {
      c->SetFocus();
      return;
    }
}

void TRecordSectionForm::MirrorListSelectionToCards() {
  // Setting the focused cell raises the grid's event, and with this flag set
  // MirrorCardSelectionToList returns at once. Without it the two views would answer each other.
  ListToCardsRunning = true;
  Grid->SelectAll(false);
  Grid->SetFocusedCell(nullptr);
  SelectCardsOfSelectedRows(*Grid, *vstList, [this](TVirtualNode* Node) -> TcgCellObject* {
    TRecordListRow* row = Row(Node);
    return row != nullptr ? row->Card : nullptr;
  });
  ListToCardsRunning = false;
}

void TRecordSectionForm::MirrorCardSelectionToList() {
  // Both flags are tested: one marks changes that came from the list, the other a run of this
  // method still in progress.
  if (ListToCardsRunning || CardsToListRunning) return;
  // The list reports the selections made below to ListChange, which skips its own mirroring while
  // this flag is set.
  CardsToListRunning = true;
  vstList->BeginUpdate();
  vstList->ClearSelection();
  vstList->SetFocusedNode(nullptr);
  TVirtualNode* focused = nullptr;
  for (TVirtualNode* n = vstList->GetFirst(); n != nullptr; n = vstList->GetNext(n)) {
    TRecordListRow* row = Row(n);
    if (row == nullptr || row->Card == nullptr) continue;
    vstList->SetSelected(n, row->Card->Selected);
    if (focused == nullptr) {
      focused = n;
      vstList->SetFocusedNode(n);
    }
  }
  vstList->EndUpdate();
  if (focused != nullptr) vstList->ScrollIntoView(focused, true);
  // Dropped before ListChange is called for the focused card, so that call mirrors the list to the
  // cards once more; ListToCardsRunning stops the answer.
  CardsToListRunning = false;
  // The record of the focused card is the one the pane shows.
  if (TcgCellObject* card = Grid->FocusedCell(); card != nullptr && card->Data != nullptr)
    ListChange(static_cast<TVirtualNode*>(card->Data));
}

// ============================================================================
// settings
// ============================================================================

void TRecordSectionForm::LoadColumns(TplixRegistry& S, TVirtualStringTree* Tree, const AnsiString& Prefix) {
  // Values without a stored key keep what BuildRecordsArea or BuildDetailsPane set. The direction
  // is stored as 1 for descending, and other numbers read as ascending.
  if (S.ValueExists(Prefix + ".Header.SortDirection"))
    Tree->Header()->SetSortDirection(S.ReadInteger(Prefix + ".Header.SortDirection") == 1 ? sdDescending : sdAscending);
  if (S.ValueExists(Prefix + ".Header.SortColumn")) {
    const Integer column = S.ReadInteger(Prefix + ".Header.SortColumn");
    // A stored column that the list does not have is ignored: in a list of 10 columns a stored 15
    // leaves the sort as it is. NoColumn is accepted and means unsorted.
    if (column >= NoColumn && column < Tree->Header()->Columns()->Count()) Tree->Header()->SetSortColumn(column);
  }
  for (Integer c = 0; c < Tree->Header()->Columns()->Count(); ++c) {
    TVirtualTreeColumn* column = Tree->Header()->Columns()->Items(c);
    const AnsiString n = NumA(c);
    if (S.ValueExists(Prefix + ".ListViewColWid." + n)) column->SetWidth(S.ReadInteger(Prefix + ".ListViewColWid." + n));
    if (S.ValueExists(Prefix + ".ListViewColVis." + n))
      column->SetOptions(S.ReadBool(Prefix + ".ListViewColVis." + n) ? TVTColumnOptions{coVisible}
                                                                     : TVTColumnOptions{});
  }
}

// The counterpart of LoadColumns: key names and the 1 for descending have to agree in both. List
// and links tree share the routine and differ by prefix.
void TRecordSectionForm::SaveColumns(TplixRegistry& S, TVirtualStringTree* Tree, const AnsiString& Prefix) {
  for (Integer c = 0; c < Tree->Header()->Columns()->Count(); ++c) {
    const TVirtualTreeColumn* column = Tree->Header()->Columns()->Items(c);
    const AnsiString n = NumA(c);
    S.WriteInteger(Prefix + ".ListViewColWid." + n, column->Width());
    // The lists keep their columns in their designed order.
    S.WriteInteger(Prefix + ".ListViewColPos." + n, c);
    S.WriteBool(Prefix + ".ListViewColVis." + n, column->IsVisible());
  }
  S.WriteInteger(Prefix + ".Header.SortColumn", Tree->Header()->SortColumn());
  S.WriteInteger(Prefix + ".Header.SortDirection", Tree->Header()->SortDirection() == sdDescending ? 1 : 0);
}

AnsiString TRecordSectionForm::ToolbarPlacesPrefix() const {
  return AnsiString(Traits.SettingsSection) + "\\Toolbar_";
}

std::vector<TSpTBXToolbar*> TRecordSectionForm::PlacedToolbars() const {
  std::vector<TSpTBXToolbar*> bars;
  // The bars differ by window and some may not have been made, so null ones are left out. Loading
  // and saving both use this list, which keeps them to the same set.
  for (TSpTBXToolbar* bar : {tbMainMenu, tbMain, tbSections, tbNavigator, tbList, tbQuickSearch, tbRecordTabsToolbar})
    if (bar != nullptr) bars.push_back(bar);
  return bars;
}

void TRecordSectionForm::LoadWindowSettings() {
  if (dm == nullptr) return;
  // Step 2: the toolbars' layout (their docking stays as built: the
  // docked windows' toolbars do not float).
  dm->LoadToolbarLayout(this, "ToolbarOptions", nullptr, nullptr, dm->ImageListSmall);
  SettingsLayout = 0;
  // Step 4.
  TplixRegistry s(dm->Folders().SettingsFileName());
  LoadToolbarPositions(s, ToolbarPlacesPrefix(), PlacedToolbars());
  // Without a stored section the values set by the builders stay in force, and only the tab strip
  // is put back to its first tab.
  if (!s.OpenKey(Traits.SettingsSection, false) || !s.KeyExists(Traits.SettingsSection)) {
    if (RecordTabs->TabIndex() != 0) RecordTabs->SetTabIndex(0);
    return;
  }
  const bool vault = Kind() == TRecordKind::Vault;
  auto readInt = [&s](const AnsiString& Key, Integer& Value) {
    // A missing key leaves the variable untouched, so the defaults are whatever it held before the
    // call.
    if (s.ValueExists(Key)) Value = s.ReadInteger(Key);
  };
  // Step 5.2 to 5.4.
  if (Kind() == TRecordKind::Bookmarks) readInt("CurrentLayout", SettingsLayout);
  if (s.ValueExists("PanelSectionHeader.visible")) PanelSectionHeader->SetVisible(s.ReadBool("PanelSectionHeader.visible"));
  if (s.ValueExists("StatusBar.visible")) tbStatusBar->SetVisible(s.ReadBool("StatusBar.visible"));
  readInt("TBXSubmenuItem31.tag", FlagMarkerTag);
  TBXSubmenuItem31->SetTag(FlagMarkerTag);
  Integer tab = 0;
  readInt("RecordTabs.index", tab);
  // The tag is set directly, so the right tab counts as selected whether or not the strip reports
  // a change.
  PanelRecordTabs->SetTag(tab);
  // A stored tab beyond the last one becomes the last one (the strip's rule).
  RecordTabs->SetTabIndex(tab);
  // Step 5.5.
  if (!vault && s.ValueExists("CardViewShowImage")) FShowImage = s.ReadBool("CardViewShowImage");
  if (vault && s.ValueExists("VaultGuardianImageFile")) {
    const AnsiString stored = s.ReadString("VaultGuardianImageFile");
    // A path that begins with a slash is complete; others are taken from the program's folder.
    // With the program in "/opt/app/", a stored "img/001.png" becomes "/opt/app/img/001.png".
    // SaveWindowSettings does the reverse.
    GuardianImageFile = !stored.empty() && stored[0] == '/' ? stored : dm->Folders().ProgramFolder + stored;
  }
  // Steps 5.6 and 5.7.
  LoadColumns(s, vstList, Traits.List);
  LoadColumns(s, vstLinks, Traits.Links);
  // Steps 5.8 and 5.9: a collapsed pane keeps the stored size to restore.
  auto pane = [&s](const AnsiString& ShrunkKey, TPlixSplitter* Splitter, const AnsiString& SizeKey, TControl* Panel,
                   bool Width) {
    if (s.ValueExists(ShrunkKey)) Splitter->SetCollapsed(s.ReadBool(ShrunkKey));
    if (!s.ValueExists(SizeKey)) return;
    const Integer size = s.ReadInteger(SizeKey);
    if (Splitter->Collapsed())
      Splitter->SetRestoreSize(size);
    else if (Width)
      Panel->SetWidth(size);
    else
      Panel->SetHeight(size);
  };
  pane(AnsiString(Traits.DetSplitter) + ".shrunken", SplitterDet, AnsiString(Traits.DetPanel) + ".height", PanelDet,
       false);
  pane(AnsiString(Traits.NavSplitter) + ".shrunken", SplitterNav, AnsiString(Traits.NavPanel) + ".width", PanelNav,
       true);
  // Step 5.10.
  const AnsiString prefix = vault ? "PasswordGrid." : "CardView";
  // The vault's prefix ends in a dot and the other windows' does not, so the keys read
  // "PasswordGrid.PageMarginLeft" and "CardViewPageMarginLeft". SaveLayoutKeys has to build them
  // in the same way.
  readInt(prefix + (vault ? "PageMarginLeft" : "PageMarginLeft"), Grid->LeftMargin);
  readInt(prefix + "PageMarginRight", Grid->RightMargin);
  readInt(prefix + "PageMarginTop", Grid->TopMargin);
  readInt(prefix + "PageMarginBottom", Grid->BottomMargin);
  readInt(prefix + "CellSpacingH", Grid->HorzSpacing);
  readInt(prefix + "CellSpacingV", Grid->VertSpacing);
  readInt(prefix + "DefaultCell_Width", Grid->DefaultCellWidth);
  readInt(prefix + "ArrangementLayout", Grid->Orientation);
  if (vault && s.ValueExists("HidePasswords")) actHidePasswords->SetChecked(s.ReadBool("HidePasswords"));
  // Step 5.11.
  if (!vault) {
    // The grid already has these values, so CardSpinEditChange is kept from reacting while the
    // boxes are filled.
    SpinEditGuard = true;
    const Integer values[7] = {Grid->HorzSpacing, Grid->VertSpacing,  Grid->TopMargin,      Grid->LeftMargin,
                               Grid->RightMargin, Grid->BottomMargin, Grid->DefaultCellWidth};
    for (std::size_t i = 0; i < 7; ++i) CardSpinEdits[i]->SetValue(values[i]);
    SpinEditGuard = false;
  }
  // Step 5.12: read from the oldest so that the newest ends first.
  QuickSearchHistory.clear();
  Integer count = 0;
  readInt("MRUQuickSearchs.Count", count);
  // With a count of 3 the keys 2, 1 and 0 are read and each entry goes to the front, which leaves
  // entry 0 first.
  for (Integer n = count - 1; n >= 0; --n) {
    const AnsiString key = "MRUQuickSearch" + NumA(n);
    // The numbering may have gaps, since saving passes over empty entries while the count includes
    // them.
    if (!s.ValueExists(key)) continue;
    const WideString entry = Trim(UTF8Decode(s.ReadString(key)));
    if (!entry.empty()) QuickSearchHistory.insert(QuickSearchHistory.begin(), entry);
  }
  // Step 5.13.
  if (s.ValueExists("GridFieldsSearchTerm.text")) QuickSearchTerm = UTF8Decode(s.ReadString("GridFieldsSearchTerm.text"));
  readInt("GridSearchOperator", SearchOperatorTag);
  readInt("GridSearchField", SearchFieldTag);
  if (s.ValueExists("GridSearchOperator.caption"))
    SearchOperatorCaption = UTF8Decode(s.ReadString("GridSearchOperator.caption"));
  if (s.ValueExists("GridSearchField.caption")) SearchFieldCaption = UTF8Decode(s.ReadString("GridSearchField.caption"));
  // The menus were made with the default captions, so the restored choice has to be copied to
  // them. The same copies are made in GridSearchFieldClick and GridSearchOperatorTypeClick.
  smiQuickSearchOperator->SetCaption(SearchOperatorCaption);
  smiQuickSearchOperator->SetTag(SearchOperatorTag);
  cbQuickSearchField->SetCaption(SearchFieldCaption);
  cbQuickSearchField->SetTag(SearchFieldTag);
  // The same rule as in GridSearchFieldClick: a search in the comments does not use the operator.
  smiQuickSearchOperator->SetEnabled(SearchFieldTag != QuickSearchComments);
  if (edQuickSearchTerm != nullptr) edQuickSearchTerm->SetText(QuickSearchTerm);
  s.CloseKey();
}

// The counterpart of LoadWindowSettings, called from DoClose. A bookmarks window in another layout
// writes only the keys that do not depend on the layout here, so the normal layout's sizes are not
// overwritten.
void TRecordSectionForm::SaveWindowSettings() {
  if (dm == nullptr) return;
  const bool vault = Kind() == TRecordKind::Vault;
  dm->SaveToolbarLayout(this, "ToolbarOptions");
  dm->SaveTreeExpandedState(Traits.ExpandedKey, vstTree);
  TplixRegistry s(dm->Folders().SettingsFileName());
  // The bookmarks window away from its normal layout keeps the layout's
  // own set (SaveCurrentLayoutSet); the section keeps the rest.
  const bool ownSet = Kind() != TRecordKind::Bookmarks || CurrentLayout == 0;
  if (ownSet) SaveToolbarPositions(s, ToolbarPlacesPrefix(), PlacedToolbars());
  if (!s.OpenKey(Traits.SettingsSection, true)) return;
  if (Kind() == TRecordKind::Bookmarks) s.WriteInteger("CurrentLayout", CurrentLayout);
  if (ownSet) s.WriteBool("PanelSectionHeader.visible", PanelSectionHeader->Visible());
  if (ownSet) s.WriteBool("StatusBar.visible", tbStatusBar->Visible());
  if (ownSet && Kind() == TRecordKind::Bookmarks) s.WriteBool("BookmarkJumpBar.visible", JumpBar->Visible());
  s.WriteInteger("TBXSubmenuItem31.tag", FlagMarkerTag);
  s.WriteInteger("RecordTabs.index", SelectedRecordTab());
  if (ownSet && !vault) s.WriteBool("CardViewShowImage", FShowImage);
  if (vault) {
    // Kept relative to the program's folder when it lies inside it.
    const AnsiString program = dm->Folders().ProgramFolder;
    AnsiString stored = GuardianImageFile;
    // Only the leading program folder is cut off: "/opt/app/img/001.png" is stored as
    // "img/001.png" when the program is in "/opt/app/". A path elsewhere is stored whole.
    if (!program.empty() && stored.rfind(program, 0) == 0) stored = stored.substr(program.size());
    s.WriteString("VaultGuardianImageFile", stored);
  }
  if (ownSet) SaveLayoutKeys(s);
  if (vault) s.WriteBool("HidePasswords", HidePasswords());
  s.WriteInteger("MRUQuickSearchs.Count", static_cast<Integer>(QuickSearchHistory.size()));  for (std::size_t n = 0; n < QuickSearchHistory.size(); ++n)
    if (!QuickSearchHistory[n].empty())
      s.WriteString("MRUQuickSearch" + NumA(static_cast<Int64>(n)), UTF8Encode(QuickSearchHistory[n]));
  s.WriteString("GridFieldsSearchTerm.text", UTF8Encode(QuickSearchTerm));
  s.WriteInteger("GridSearchOperator", SearchOperatorTag);
  s.WriteInteger("GridSearchField", SearchFieldTag);
  s.WriteString("GridSearchOperator.caption", UTF8Encode(SearchOperatorCaption));
  s.WriteString("GridSearchField.caption", UTF8Encode(SearchFieldCaption));
  s.CloseKey();
  if (!ownSet) SaveCurrentLayoutSet();
}

// Writes the sizes, columns and card measures that belong to one layout. The caller has to have
// opened the key under which they go.
void TRecordSectionForm::SaveLayoutKeys(TplixRegistry& s) {
  const bool vault = Kind() == TRecordKind::Vault;
  SaveColumns(s, vstList, Traits.List);
  SaveColumns(s, vstLinks, Traits.Links);
  if (Kind() == TRecordKind::Bookmarks && CurrentLayout == 2 && SplitterNav2 != nullptr) {
    if (!SplitterNav2->Collapsed()) s.WriteInteger("Panel3.height", Panel3->Height());
    s.WriteBool("SplitterNav2.shrunken", SplitterNav2->Collapsed());
  }
  // A size is written only while its pane is open. The size of a collapsed pane would replace the
  // stored one that LoadWindowSettings needs to restore it.
  if (!SplitterDet->Collapsed()) s.WriteInteger(AnsiString(Traits.DetPanel) + ".height", PanelDet->Height());
  s.WriteBool(AnsiString(Traits.DetSplitter) + ".shrunken", SplitterDet->Collapsed());
  if (!SplitterNav->Collapsed()) s.WriteInteger(AnsiString(Traits.NavPanel) + ".width", PanelNav->Width());
  s.WriteBool(AnsiString(Traits.NavSplitter) + ".shrunken", SplitterNav->Collapsed());
  const AnsiString prefix = vault ? "PasswordGrid." : "CardView";
  s.WriteInteger(prefix + "PageMarginLeft", Grid->LeftMargin);
  s.WriteInteger(prefix + "PageMarginRight", Grid->RightMargin);
  s.WriteInteger(prefix + "PageMarginTop", Grid->TopMargin);
  s.WriteInteger(prefix + "PageMarginBottom", Grid->BottomMargin);
  s.WriteInteger(prefix + "CellSpacingH", Grid->HorzSpacing);
  s.WriteInteger(prefix + "CellSpacingV", Grid->VertSpacing);
  s.WriteInteger(prefix + "DefaultCell_Width", Grid->DefaultCellWidth);
  s.WriteInteger(prefix + "ArrangementLayout", Grid->Orientation);
}

// ============================================================================
// theme, vault access, showing, closing
// ============================================================================

void TRecordSectionForm::ApplyTheme() {
  TBaseSubForm::ApplyTheme();
  PanelRecordTabs->SetColor(ShiftColor(ThemeBtnFace, -32));
  RecordTabs->SetBackgroundColor(ShiftColor(ThemeBtnFace, -32));
  Grid->BackgroundColor = Argb(ThemeBtnFace);
  if (Kind() == TRecordKind::Bookmarks) Grid->SetColor(ThemeBtnFace);
  vstTree->SetColor(ShiftColor(ThemeBtnFace, 8));
  // The editor is a form of its own, owned by the application, so the base class's theming is
  // followed by a separate call for it.
  if (FCommentsEditor != nullptr) RestyleForm(FCommentsEditor);
  if (FBrowser != nullptr) FBrowser->ApplyTheme();
  // Only the vault has the access panel; in the other windows the member is null.
  if (PanelAccess != nullptr) {
    plixPanel1->SetColor(ThemeWindow);
    plixLabel2->Font()->SetColor(ThemeWindowText);
  }
  Grid->UpdateView();
  vstList->Invalidate();
}

void TRecordSectionForm::Lock() {
  if (Kind() != TRecordKind::Vault) return;
  // The flag has to be set first, since ShowAccessState and ShowRecordDetails choose what to do by
  // it.
  Locked = true;
  ShowAccessState();
}

// Brings the window into line with Locked: the unlocked view, or emptied panes with the password
// panel in front.
void TRecordSectionForm::ShowAccessState() {
  if (Kind() != TRecordKind::Vault) return;
  if (!Locked) {
    ShowUnlockedView();
    return;
  }
  ClearRows();
  // An id of -1 clears preview and comments, and edited comments are saved on the way, before they
  // disappear.
  ShowRecordDetails(-1);
  PanelAccess->SetVisible(true);
  PanelAccess->BringToFront();
  if (edPass->CanFocus()) edPass->SetFocus();
}

// Does for the vault what the constructor and the first showing do for the other windows: fill the
// tree, restore its expansion and select the last folder. A locked vault is turned away at the
// start.
void TRecordSectionForm::ShowUnlockedView() {
  if (Kind() != TRecordKind::Vault || Locked) return;
  PanelAccess->SetVisible(false);
  // The stamp lets the constructor leave the vault open when the window is made again within the
  // time-out.
  if (dm != nullptr) dm->VaultLeaveTime = dm->MonotonicSeconds ? dm->MonotonicSeconds() : GetTickCount64() / 1000;
  SetUpNavigatorRoot();
  if (dm != nullptr) dm->RestoreTreeExpandedState(Traits.ExpandedKey, vstTree);
  FirstShowSteps();
}

void TRecordSectionForm::FirstShowSteps() {
  if (dm == nullptr) return;
  // Step 3.
  const Integer last = Kind() == TRecordKind::Bookmarks ? dm->DatabaseState.LastBookmarkFolderId
                       : Kind() == TRecordKind::Vault   ? dm->DatabaseState.LastPasswordFolderId
                                                        : dm->DatabaseState.LastResourceFolderId;
  dm->SelectRootNodeById(vstTree, last);
  // The last folder may have been deleted or never set. The first node then takes the focus, so
  // that there is a current folder.
  if (vstTree->FocusedNode() == nullptr && vstTree->GetFirst() != nullptr) {
    vstTree->SetFocusedNode(vstTree->GetFirst());
    vstTree->SetSelected(vstTree->GetFirst(), true);
  }
  // Step 4.
  TBXSubmenuItem31->SetImageIndex(dm->GetFlagImageIndex(static_cast<Integer>(TBXSubmenuItem31->Tag())));
  // Step 5.
  JumpBar->OnChange = [this](TObject*, Integer NewTab, bool& Allow) {
    Allow = true;
    JumpBarChange(NewTab);
  };
  // Steps 6 and 7.
  const Integer mode = Kind() == TRecordKind::Bookmarks ? dm->Settings.CurrentBookmarkListViewMode
                       : Kind() == TRecordKind::Vault   ? dm->Settings.CurrentPasswordListViewMode
                                                        : dm->Settings.CurrentResourceListViewMode;
  // The settings decide again which view is visible, and the visible one receives the focus.
  vstList->SetVisible(mode == 1);
  Grid->SetVisible(mode != 1);
  if (vstList->CanFocus()) vstList->SetFocus();
  if (Grid->CanFocus()) Grid->SetFocus();
}

void TRecordSectionForm::DoShow() {
  TBaseSubForm::DoShow();
  // The steps below belong to the first showing. Later calls stop here and leave folder, selection
  // and lock state alone.
  if (FShown) return;
  FShown = true;
  ApplyTheme();
  if (Kind() == TRecordKind::Vault) {
    const bool hasPassword = dm != nullptr && !dm->ReadProtectedValue(1, u"vltps").empty();
    if (Locked && !hasPassword) {
      // No vault password yet: the vault opens; setting one is offered by
      // the vault's own commands.
      Locked = false;
      PanelAccess->SetVisible(false);
      PanelAccess->SendToBack();
      // Locked is already false here, so this leads to ShowUnlockedView, which fills the tree and
      // selects a folder.
      ShowAccessState();
    } else if (Locked) {
      PanelAccess->SetVisible(true);
      PanelAccess->BringToFront();
      if (edPass->CanFocus()) edPass->SetFocus();
    } else {
      ShowAccessState();
    }
  } else {
    FirstShowSteps();
  }
  UpdateActions();
}

void TRecordSectionForm::DoClose(TCloseAction& Action) {
  // The close query's work: pending comments, then the settings.
  SaveComments();
  // Runs while the controls still exist, because sizes, columns and the selected tab are read from
  // them.
  SaveWindowSettings();
  if (Kind() == TRecordKind::Bookmarks) {
    if (FCommentsEditor != nullptr) FCommentsEditor->SaveLayout(u"BookmarksList");
    if (FBrowser != nullptr) {
      if (dm != nullptr && dm->Settings.RememberLastBrowserTabsForBookmarks) FBrowser->SaveTabs("Bookmarks");
      FBrowser->SaveLayout("Bookmarks");
    }
  }
  // The moment of closing starts the time-out that the constructor tests when the vault window is
  // next made.
  if (Kind() == TRecordKind::Vault && dm != nullptr)
    dm->VaultLeaveTime = dm->MonotonicSeconds ? dm->MonotonicSeconds() : GetTickCount64() / 1000;
  TBaseSubForm::DoClose(Action);
}

void TRecordSectionForm::WndProc(TMessage& Message) {
  if (Message.Msg == WM_RECORDS_LAUNCH_URL && Message.WParam == LaunchURLValue) {
    // Message mark and URL are reset before the launch, so a click made while the launch is
    // running can post a new message without being lost.
    FLaunchPending = false;
    const WideString url = FPendingURL;
    FPendingURL.clear();
    LaunchRecordURL(url);
    Message.Result = 0;
    return;
  }
  TBaseSubForm::WndProc(Message);
}

// ============================================================================
// the data module's interfaces
// ============================================================================

TBaseVirtualTree* TRecordSectionForm::ItemList() { return vstList; }

TBaseVirtualTree* TRecordSectionForm::FolderTree() { return vstTree; }

// Drags may start in the list or on a card, and both carry this section's records.
bool TRecordSectionForm::IsItemSource(const TObject* Source) { return Source == vstList || Source == Grid; }

void TRecordSectionForm::RemoveItems(const std::vector<Integer>& Ids) {
  // The nodes are gathered first and deleted afterwards, because deleting during the walk would
  // free the node from which GetNext goes on.
  std::vector<TVirtualNode*> gone;
  for (TVirtualNode* n = vstList->GetFirst(); n != nullptr; n = vstList->GetNext(n))
    if (TRecordListRow* row = Row(n); row != nullptr && std::find(Ids.begin(), Ids.end(), row->Id) != Ids.end())
      gone.push_back(n);
  if (gone.empty()) return;
  // A row and its card go together.
  Grid->SelectAll(false);
  for (TVirtualNode* n : gone)
    if (TRecordListRow* row = Row(n); row != nullptr && row->Card != nullptr) Grid->SetCellSelected(row->Card, true);
  // The grid deletes by selection, so by now just the cards of the departing rows are selected.
  // They go before their rows, whose Card pointers were needed to find them.
  Grid->DeleteSelectedCells();
  for (TVirtualNode* n : gone) vstList->DeleteNode(n);
  Grid->ArrangeCells(true);
  Grid->UpdateView();
}
