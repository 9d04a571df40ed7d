/*
 * Builds the noteboard section's window and keeps its parts in step: the folder tree, the block
 * and line property panels, the list of blocks and two TNoteboard canvases. ShowTreeNode is the
 * entry for a chosen node: it empties mm and then either fills mmfolder with one tile per child
 * folder or has FStore load the noteboard into mm. Edits on mm go through MarkModified, and
 * RefreshView then refills the panels and the list from the board's focused block and current
 * link. IsSyncingControls, IsSyncingCellsList and IsLoading keep such refills from being taken for
 * the user's own changes. SaveIfModified writes the board back and drops the modified flags only
 * after the store has returned.
 */
#include "sections/noteboard/uNoteboardForm.h"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <utility>

#include "controls/ColorPickerButton.h"
#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixRVE.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/plixTabset.h"
#include "controls/richactions/RVActions.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/NavigationTreeActions.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/gr32/Color32.h"
#include "platform/gr32/GaugeBars.h"
#include "platform/gr32/PaintBox32.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXColorPalette.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/DropTarget.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"
#include "sections/noteboard/NoteboardStore.h"
#include "sections/noteboard/canvas/SuperNoteboardObj.h"
#include "shell/FolderTiles.h"
#include "shell/SectionFormParts.h"
#include "shell/SectionForms.h"

// The current form, set by the constructor. The destructor and DoClose reset it only while it
// still points at their own instance, so closing an older form leaves a newer one's pointer alone.
TNoteboardForm* NoteboardForm = nullptr;

namespace {

// A block of a noteboard as an item of the Links table.
constexpr Integer ItemKindNoteboardBlock = 20000;
// Height in pixels of the strip in which mmDoubleClick accepts a click as one on the title. The
// painted title height is measured from the block's font and need not be 20.
constexpr Integer TitleStripHeight = 20;
// Dropped text up to this length becomes a block's title.
constexpr std::size_t TitleDropLimit = 80;

// The initialiser runs for its side effect: the factory is registered when this constant is
// initialised, and the comma operator makes the constant true whatever the call returns. The
// constructor mentions it so that it counts as used.
const bool NoteboardFormRegistered =
    (RegisterSectionForm(SectionNoteboard,
                         [](TComponent* Owner) -> TBaseSubForm* { return new TNoteboardForm(Owner); }),
     true);

// What a node of the cells list stands for: its block's place in the
// board's list.
class TCellNodeData : public TVTNodeRecord {
public:
  explicit TCellNodeData(Integer AIndex) : Index(AIndex) {}
  // A place in the board's list and not a pointer, so it goes stale when blocks are added, removed
  // or reordered. Readers check it against BlockCount, and RebuildCellsList gives out new ones.
  Integer Index;
};

WideString NumW(Int64 Value) { return UTF8Decode(IntToStr(Value)); }

TPlixSplitter* NewSplitter(TComponent* Owner, TWinControl* Parent, const char* Name, TAlign Align) {
  auto* splitter = new TPlixSplitter(Owner);
  splitter->SetName(Name);
  splitter->SetParent(Parent);
  splitter->SetAlign(Align);
  // An upright splitter is 3 pixels wide and a lying one 3 pixels high; the alignment stretches
  // the other dimension.
  if (Align == alLeft || Align == alRight)
    splitter->SetWidth(3);
  else
    splitter->SetHeight(3);
  return splitter;
}

// Gives the toolbar a dock of its own at the top of Parent, named after the bar: tbNavigator sits
// in tbNavigatorDock. Bars that share a dock, as those in DockNoteboard do, are made without this
// helper.
TSpTBXToolbar* NewToolbar(TComponent* Owner, TWinControl* Parent, const char* Name, const char16_t* Caption) {
  auto* dock = new TSpTBXDock(Owner);
  dock->SetName((AnsiString(Name) + "Dock").c_str());
  dock->SetParent(Parent);
  dock->SetPosition(dpTop);
  auto* bar = new TSpTBXToolbar(Owner);
  bar->SetName(Name);
  bar->SetCaption(Caption);
  bar->SetParent(dock);
  return bar;
}

// The spin fields share one wide range, negative numbers included, because block positions may
// need them. The range says nothing about what is sensible for a width or a margin; code that
// reads a field has to limit the value itself.
TTBXSpinEditItem* AddSpin(TComponent* Owner, TTBCustomItem* Parent, const char* Name, const char16_t* Caption) {
  auto* spin = new TTBXSpinEditItem(Owner);
  spin->SetName(Name);
  spin->SetCaption(Caption);
  spin->SetMinValue(-100000);
  spin->SetMaxValue(100000);
  spin->SetEditWidth(60);
  Parent->Add(spin);
  return spin;
}

void Separator(TComponent* Owner, TTBCustomItem* Parent) { Parent->Add(new TSpTBXSeparatorItem(Owner)); }

// The query comes back unopened and without parameter values: the caller binds them, then opens or
// executes it. It closes with the returned pointer, so it must outlive the reading of its rows.
std::unique_ptr<TPlixDBQuery> NewQuery(Tdm& D, const WideString& Sql) {
  auto query = std::make_unique<TPlixDBQuery>(&D.VxOrg());
  query->SetDatabaseName(D.VxOrg().DatabaseName());
  query->GetSQL().SetText(Sql);
  return query;
}

bool IsImageFileName(const WideString& Name) {
  const WideString lower = WideLowerCase(Name);
  for (const char16_t* ext : {u".jpg", u".jpeg", u".png", u".bmp"}) {
    const WideString e(ext);
    // Compares the tail of the lowered name with the extension. "photo.PNG" has 9 characters, so
    // the last 4 are compared from position 5 and match ".png". The strict size test rejects a
    // name that is nothing but an extension.
    if (lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0) return true;
  }
  return false;
}

const char16_t* BorderStyleCaption(Integer Style) {
  static const char16_t* const captions[] = {u"Single Line", u"Small Dots",  u"Medium Dots", u"Long Dashes",
                                             u"Dots and Dashes", u"Inset", u"Raised",      u"Circle",
                                             u"Triangle",    u"Round Rect", u"Ellipse",     u"Diamond"};
  // -1 is not a stored style: UpdateBlockPanel passes it for a block whose border is switched off.
  if (Style == -1) return u"None";
  if (Style >= 0 && Style < 12) return captions[Style];
  // Styles from 12 up have no caption here. SetCaptionOf treats the nullptr as "leave the item's
  // caption as it is".
  return nullptr;
}

// The index is the stored arrow head type of TmmCellLink, so the order of the captions must follow
// that coding.
const char16_t* ArrowCaption(Integer Type) {
  static const char16_t* const captions[] = {u"None", u"Arrow", u"Circle", u"Square"};
  return Type >= 0 && Type < 4 ? captions[Type] : nullptr;
}

const char16_t* AnchorCaption(Integer Side) {
  static const char16_t* const captions[] = {u"Top", u"Bottom", u"Left", u"Right"};
  // -1 stands for an end without a fixed side. UpdateConnectorPanel makes it from StaticFromPos
  // and StaticToPos; it is not the stored side.
  if (Side == -1) return u"Automatic";
  return Side >= 0 && Side < 4 ? captions[Side] : nullptr;
}

// A nullptr caption comes from the lookup functions above for a value they do not know; the item
// then keeps its former caption.
void SetCaptionOf(TTBCustomItem* Item, const char16_t* Caption) {
  if (Caption != nullptr) Item->SetCaption(Caption);
}

}  // namespace

// ============================================================================
// creation
// ============================================================================

TNoteboardForm::TNoteboardForm(TComponent* AOwner) : TBaseSubForm(AOwner) {
  (void)NoteboardFormRegistered;
  SetName("NoteboardForm");
  Section = SectionNoteboard;
  NoteboardForm = this;
  SetCaption(u"Vellumix  - Noteboard");
  // The order of these steps matters. The actions must exist before menus and toolbars take them,
  // BuildMenus makes the popup menus that BuildLeftSide and BuildCanvases attach, and
  // BuildRightSide needs the navigator toolbar from BuildLeftSide for its "View" toggles.
  BuildActions();
  BuildCommands();
  BuildTextCommands();
  BuildMenus();
  BuildLeftSide();
  BuildRightSide();
  BuildCommandBars();
  BuildTextBars();
  BuildMapAndQuickSearch();
  WirePropertyControls();
  if (dm != nullptr) {
    AssignNavigationTreeHandlers(*dm, *vstNoteboardTree);
    dm->AssignLinksListHandlers(vstNoteboardLinks);
    if (dm->pmLinksList != nullptr) vstNoteboardLinks->SetPopupMenu(dm->pmLinksList);
  }
  // The list's handlers read mm when they run, not when they are bound, and mm is made only by the
  // next step. Nothing may put nodes into vstCells before that.
  BindCellsList();
  BuildCanvases();
  TitleEditBlock = nullptr;
  FStore->DeletedBlockIds.clear();
  KeyboardStep = 4;
  MapZoom = 1.0;
  PanelTab1->BringToFront();
  LoadSettings();
  // The tree gets its nodes before the remembered expansion is restored, since the latter is
  // applied to existing nodes.
  BuildNavigatorTree();
  if (dm != nullptr) dm->RestoreTreeExpandedState(u"NoteboardTreeExpandedNodes", vstNoteboardTree);
  // Comes last because the update functions of the actions read mm, the tree and the splitter
  // without testing all of them for null.
  UpdateActions();
}

TNoteboardForm::~TNoteboardForm() {
  // The test keeps the destruction of a form that is no longer the current one from clearing its
  // successor's pointer.
  if (NoteboardForm == this) NoteboardForm = nullptr;
  // The store's editors are children of the board: it goes first.
  FStore.reset();
}

// Besides the table's state this settles that dm is there: handlers that return when it is false
// use dm afterwards without a test of their own.
bool TNoteboardForm::FoldersOpen() const { return dm != nullptr && dm->Table("Folders").GetActive(); }

// The record belongs to its tree node, so the pointer holds only as long as the node does. Do not
// keep it across a deletion or a rebuilding of the tree.
const TFolderNodeData* TNoteboardForm::FocusedFolder() const {
  return vstNoteboardTree != nullptr
             ? vstNoteboardTree->GetNodeRecord<TFolderNodeData>(vstNoteboardTree->FocusedNode())
             : nullptr;
}

void TNoteboardForm::BuildActions() {
  auto focusedKind = [this]() -> Integer {
    const TFolderNodeData* n = FocusedFolder();
    return n != nullptr ? n->FolderType : -1;
  };
  // These readers fetch the data module's state on each call and give -1 without a data module.
  // The update functions capture the readers and not their results, so they see the present choice
  // and not the one at creation time.
  auto noteboardId = [] { return dm != nullptr ? dm->DatabaseState.CurrentNoteboardId : -1; };
  auto blockId = [] { return dm != nullptr ? dm->DatabaseState.CurrentNoteboardCellDBId : -1; };
  auto folderType = [] { return dm != nullptr ? dm->ChosenFolders[SectionNoteboard].FolderType : -1; };
  actAddNewFolder =
      NewAction("actAddNewFolder", u"Add Folder", [this] { actAddFolderExecute(false); },
                [this](TAction& A) { A.SetEnabled(FoldersOpen() && vstNoteboardTree->FocusedNode() != nullptr); });
  actAddSubFolder =
      NewAction("actAddSubFolder", u"Add Sub Folder", [this] { actAddFolderExecute(true); },
                [this](TAction& A) { A.SetEnabled(FoldersOpen() && vstNoteboardTree->FocusedNode() != nullptr); });
  actAddNoteboard = NewAction("actAddNoteboard", u"Add a New Noteboard", [this] { actAddNoteboardExecute(); });
  actRename = NewAction(
      "actRename", u"Rename",
      [this] {
        if (!FoldersOpen()) return;
        if (TVirtualNode* n = vstNoteboardTree->FocusedNode()) vstNoteboardTree->EditNode(n, 0);
      },
      [this, focusedKind](TAction& A) {
        // 401 is a folder and 402 a noteboard. The section's top node has type 400 and can be
        // neither renamed nor deleted.
        const Integer kind = focusedKind();
        A.SetEnabled(FoldersOpen() && (kind == 401 || kind == 402));
      });
  actRename->SetShortCut(0x71);  // F2
  actMoveUp = NewAction("actMoveUp", u"Move Up", [this] { actMoveExecute(true); }, [this](TAction& A) {
    TVirtualNode* n = vstNoteboardTree->FocusedNode();
    A.SetEnabled(FoldersOpen() && n != nullptr && n->Index() > 0);
  });
  actMoveDown = NewAction("actMoveDown", u"Move Down", [this] { actMoveExecute(false); }, [this](TAction& A) {
    TVirtualNode* n = vstNoteboardTree->FocusedNode();
    // Any visible sibling further down enables the action, not just the directly following one;
    // the loop stops at the first it finds. A node that is last among its visible siblings cannot
    // move down.
    bool next = false;
    if (n != nullptr && n->Parent() != nullptr)
      for (Cardinal i = n->Index() + 1; i < n->Parent()->ChildCount() && !next; ++i)
        next = vstNoteboardTree->IsVisible(n->Parent()->Child(i));
    A.SetEnabled(FoldersOpen() && next);
  });
  actNavProperties = NewAction(
      "actNavProperties", u"Properties...",
      [this] {
        if (dm != nullptr && vstNoteboardTree->FocusedNode() != nullptr)
          dm->ShowFolderProperties(vstNoteboardTree, vstNoteboardTree->FocusedNode());
      },
      [this](TAction& A) { A.SetEnabled(FoldersOpen() && vstNoteboardTree->FocusedNode() != nullptr); });
  actDelete = NewAction("actDelete", u"Delete", [this] { actDeleteExecute(); }, [this, focusedKind](TAction& A) {
    const Integer kind = focusedKind();
    A.SetEnabled(FoldersOpen() && (kind == 401 || kind == 402));
  });
  actSaveNoteboardToDB = NewAction(
      "actSaveNoteboardToDB", u"Save",
      [this, folderType, noteboardId] {
        if (folderType() == 402 && noteboardId() >= 0 && IsModified) {
          SaveNoteboard();
          IsModified = false;
          mm->Modified = false;
        }
      },
      [this, folderType, noteboardId](TAction& A) {
        A.SetEnabled(folderType() == 402 && noteboardId() >= 0 && (IsModified || mm->Modified));
      });
  actShowNavigator = NewAction(
      "actShowNavigator", u"Navigator Tree",
      [this] { SplitterNoteboard->SetCollapsed(!SplitterNoteboard->Collapsed()); },
      [this](TAction& A) { A.SetChecked(!SplitterNoteboard->Collapsed()); });
  // Kept as designed: the detail pane is never offered.
  actShowNoteboardDetail = NewAction("actShowNoteboardDetail", u"Noteboard Detail", {}, [](TAction& A) {
    A.SetEnabled(false);
    A.SetVisible(false);
  });
  actLinkToDatabaseItem = NewAction("actLinkToDatabaseItem", u"Link Current Block To Database",
                                    [this] { actLinkToDatabaseItemExecute(); },
                                    [noteboardId, blockId](TAction& A) {
                                      // A link names the block by its database id, so a block that
                                      // still has the initial id of -1 cannot be linked.
                                      A.SetEnabled(noteboardId() > 0 && blockId() >= 0);
                                    });
  actDocStats = NewAction("actDocStats", u"Word Count and Statistics", {});
  actEditCellTitle = NewAction("actEditCellTitle", u"Edit Note Block Title", [this] { actEditCellTitleExecute(); },
                               [this, noteboardId](TAction& A) {
                                 A.SetEnabled(noteboardId() > 0 && mm != nullptr && mm->FocusedBlock != nullptr);
                               });
}

void TNoteboardForm::BuildMenus() {
  auto top = [this](const char* Name, const char16_t* Caption, Integer At) {
    TSpTBXSubmenuItem* s = AddNamedSubmenu(this, tbMainMenu->Items(), Name, Caption);
    // The helper adds the submenu to the main menu by itself; it is taken out and put back at its
    // wanted place. The calls below go upward from 3 to 6, so no later insertion shifts an earlier
    // one.
    tbMainMenu->Items()->Remove(s);
    tbMainMenu->Items()->Insert(At, s);
    return s;
  };
  smNavigator = top("smNoteboardNavigator", u"&Navigator", 3);
  smNoteBlocks = top("smNoteboardBlocks", u"Note &Blocks", 4);
  smConnector = top("smNoteboardConnector", u"&Connector", 5);
  smFormat = top("smNoteboardFormat", u"F&ormat", 6);
  // Used for the main menu and again for the tree's popup menu. Both get items of their own over
  // the same actions, so the enabled state and the behaviour agree in both places.
  auto navigator = [this](TTBCustomItem* Parent) {
    for (TAction* a : {actAddNewFolder, actAddSubFolder, actAddNoteboard}) AddActionItem(this, Parent, a);
    Separator(this, Parent);
    AddActionItem(this, Parent, actRename);
    Separator(this, Parent);
    for (TAction* a : {actMoveUp, actMoveDown}) AddActionItem(this, Parent, a);
    Separator(this, Parent);
    for (TAction* a : {actNavProperties, actDelete}) AddActionItem(this, Parent, a);
  };
  navigator(smNavigator);
  AddActionItem(this, smFile, actSaveNoteboardToDB);
  AddActionItem(this, smNoteBlocks, actEditCellTitle);
  AddActionItem(this, smNoteBlocks, actLinkToDatabaseItem);
  // Added by later work; until then they do nothing.
  TSpTBXSubmenuItem* other = AddNamedSubmenu(this, smNoteBlocks, "smAddOtherLinkedItem", u"Add Other Linked Item");
  for (const char16_t* caption :
       {u"Add Linked Note", u"Add Linked Contact", u"Add Linked Journal", u"Add Linked Noteboard",
        u"Add Linked Event", u"Add Linked Task", u"Add Linked Mail Message", u"Add Linked Bookmark",
        u"Add Linked Transaction", u"Add Link to File...", u"Add Link to Disk Folder..."}) {
    auto* i = new TSpTBXItem(this);
    i->SetCaption(caption);
    other->Add(i);
  }
  BuildCommandMenus();
  BuildPrintCommands(smFile);
  BuildTextMenus();
  AddActionItem(this, smTools, actDocStats);
  pmNavigator = new TSpTBXPopupMenu(this);
  pmNavigator->SetName("pmNavigator");
  navigator(pmNavigator->Items());
  pmNoteboard = new TSpTBXPopupMenu(this);
  pmNoteboard->SetName("pmNoteboard");
  AddActionItem(this, pmNoteboard->Items(), actLinkToDatabaseItem);
  pmCell = new TSpTBXPopupMenu(this);
  pmCell->SetName("pmCell");
  for (TAction* a : {actSaveNoteboardToDB, actEditCellTitle}) AddActionItem(this, pmCell->Items(), a);
}

void TNoteboardForm::BuildLeftSide() {
  PanelNoteboardNav = NewSectionPanel(this, PanelBodyBack, "PanelNoteboardNav", alLeft);
  PanelNoteboardNav->SetWidth(260);
  SplitterNoteboard = NewSplitter(this, PanelBodyBack, "SplitterNoteboard", alLeft);
  // Controls of equal alignment are ordered by their position. A left edge of 261, one past the
  // 260 pixel panel, puts the splitter on the panel's right side instead of at the window's edge.
  SplitterNoteboard->SetLeft(PanelNoteboardNav->Width() + 1);
  tbNavigator = NewToolbar(this, PanelNoteboardNav, "tbNavigator", u"Navigator Toolbar");
  if (dm != nullptr) tbNavigator->SetImages(dm->ImageListSmall);
  for (TAction* a : {actAddNoteboard, actAddSubFolder, actRename, actDelete, actMoveUp, actMoveDown})
    AddActionItem(this, tbNavigator->Items(), a);

  PanelCellsNav = NewSectionPanel(this, PanelNoteboardNav, "PanelCellsNav", alBottom);
  PanelCellsNav->SetHeight(420);
  SplitterCellsNav = NewSplitter(this, PanelNoteboardNav, "SplitterCellsNav", alBottom);
  // One pixel above the panel's top, so that the bottom alignment places the splitter over the
  // panel and not under it.
  SplitterCellsNav->SetTop(PanelCellsNav->Top() - 1);
  vstNoteboardTree = new TVirtualStringTree(this);
  vstNoteboardTree->SetName("vstNoteboardTree");
  vstNoteboardTree->SetParent(PanelNoteboardNav);
  vstNoteboardTree->SetAlign(alClient);
  vstNoteboardTree->SetTag(SectionNoteboard);
  vstNoteboardTree->Header()->Columns()->Add()->SetWidth(200);
  vstNoteboardTree->SetFocusedColumn(0);
  vstNoteboardTree->SetEditable(true);
  vstNoteboardTree->SetPopupMenu(pmNavigator);
  if (dm != nullptr) {
    vstNoteboardTree->SetImages(dm->ImageListFolders);
    vstNoteboardTree->SetStateImages(dm->ImageListFlagMarkers);
  }

  PanelMinimap = NewSectionPanel(this, PanelCellsNav, "PanelMinimap", alBottom);
  PanelMinimap->SetHeight(170);
  SplitterMinimap = NewSplitter(this, PanelCellsNav, "SplitterMinimap", alBottom);
  SplitterMinimap->SetTop(PanelMinimap->Top() - 1);
  vstCells = new TVirtualStringTree(this);
  vstCells->SetName("vstCells");
  vstCells->SetParent(PanelMinimap);
  vstCells->SetAlign(alClient);
  // Several nodes can be selected because RebuildCellsList copies the board's selection, which may
  // hold more than one block, into the list.
  vstCells->SetMultiSelect(true);
  vstCells->Header()->SetVisible(true);
  {
    TVirtualTreeColumn* column = vstCells->Header()->Columns()->Add();
    column->SetText(u"Noteboard Note Blocks");
    column->SetWidth(200);
  }
  // Only the starting order: a header click changes it, and RebuildCellsList sorts by what the
  // header says, so the user's choice outlives a refill.
  vstCells->Header()->SetSortColumn(0);
  vstCells->Header()->SetSortDirection(sdAscending);
  if (dm != nullptr) vstCells->SetImages(dm->ImageListSmall);

  PanelRecordTabs = NewSectionPanel(this, PanelCellsNav, "PanelRecordTabs", alTop);
  PanelRecordTabs->SetHeight(24);
  tbRecordTabsToolbar = new TSpTBXToolbar(this);
  tbRecordTabsToolbar->SetName("tbRecordTabsToolbar");
  tbRecordTabsToolbar->SetCaption(u"Record Tabs Toolbar");
  tbRecordTabsToolbar->SetParent(PanelRecordTabs);
  tbRecordTabsToolbar->SetAlign(alRight);
  tbRecordTabsToolbar->SetWidth(30);
  {
    TSpTBXSubmenuItem* blocks = AddNamedSubmenu(this, tbRecordTabsToolbar->Items(), "smRecordTabsBlocks", WideString());
    blocks->SetHint(u"Note Blocks Menu");
    // The "Note &Blocks" menu's items, as they are when it opens.
    blocks->OnPopup = [this, blocks](TObject*) {
      // The items of the previous opening go first, otherwise each opening would add another set.
      blocks->Clear();
      // Entries without an action, such as the submenu of linked items, are left out. The copies
      // share the actions of the menu and with them caption and enabled state.
      for (Integer i = 0; i < smNoteBlocks->Count(); ++i)
        if (TBasicAction* a = smNoteBlocks->Items(i)->Action()) {
          auto* item = new TSpTBXItem(this);
          item->SetAction(a);
          blocks->Add(item);
        }
    };
  }
  RecordTabs = new TplixTabset(this);
  RecordTabs->SetName("RecordTabs");
  RecordTabs->SetParent(PanelRecordTabs);
  RecordTabs->SetAlign(alClient);
  RecordTabs->SetTabStyle(tsSingleSlant);
  for (const char16_t* caption : {u"Block", u"Line", u"&Related Links"}) RecordTabs->AdvTabs()->Add()->SetCaption(caption);
  // Chosen before OnChange is set. RecordTabsChange uses the three tab panels, which are made only
  // further down.
  RecordTabs->SetTabIndex(0);
  RecordTabs->OnChange = [this](TObject*, Integer NewTab, bool& Allow) {
    Allow = true;
    RecordTabsChange(NewTab);
  };
  // The three panels fill the same area and exactly one of them is visible; RecordTabsChange does
  // the switching, so the first tab's panel is the one left visible here.
  PanelTab1 = NewSectionPanel(this, PanelCellsNav, "PanelTab1", alClient);
  PanelTab2 = NewSectionPanel(this, PanelCellsNav, "PanelTab2", alClient);
  PanelTab2->SetVisible(false);
  PanelTab3 = NewSectionPanel(this, PanelCellsNav, "PanelTab3", alClient);
  PanelTab3->SetVisible(false);
  vstNoteboardLinks = new TVirtualStringTree(this);
  vstNoteboardLinks->SetName("vstNoteboardLinks");
  vstNoteboardLinks->SetParent(PanelTab3);
  vstNoteboardLinks->SetAlign(alClient);
  vstNoteboardLinks->Header()->SetVisible(true);
  for (const auto& [caption, width] :
       std::initializer_list<std::pair<const char16_t*, Integer>>{{u"Name", 120}, {u"Details", 120}, {u"Date", 80}}) {
    TVirtualTreeColumn* column = vstNoteboardLinks->Header()->Columns()->Add();
    column->SetText(caption);
    column->SetWidth(width);
  }
  BuildBlockPanel();
  BuildConnectorPanel();
}

void TNoteboardForm::BuildBlockPanel() {
  plixEdit1 = new TplixEdit(this);
  plixEdit1->SetName("plixEdit1");
  plixEdit1->SetParent(PanelTab1);
  plixEdit1->SetAlign(alTop);
  auto check = [this](const char* Name, const char16_t* Caption) {
    auto* box = new TplixCheckBox(this);
    box->SetName(Name);
    box->SetCaption(Caption);
    box->SetParent(PanelTab1);
    box->SetAlign(alTop);
    box->SetHeight(20);
    return box;
  };
  cbTitleVisible = check("cbTitleVisible", u"Title Visible");
  cbShadowVisible = check("cbShadowVisible", u"Shadow Visible");
  auto gauge = [this](const char* Name, Integer Max) {
    auto* bar = new TGaugeBar(this);
    bar->SetName(Name);
    bar->SetParent(PanelTab1);
    bar->SetAlign(alTop);
    bar->SetHeight(16);
    bar->SetMin(0);
    bar->SetMax(Max);
    return bar;
  };
  gbSharpness = gauge("gbSharpness", 32);
  gbOpacity = gauge("gbOpacity", 255);
  auto* dock = new TSpTBXDock(this);
  dock->SetName("PanelTab1Dock");
  dock->SetParent(PanelTab1);
  dock->SetPosition(dpTop);
  tbBlockPanel = new TSpTBXToolbar(this);
  tbBlockPanel->SetName("tbBlockPanel");
  tbBlockPanel->SetCaption(u"Block Properties");
  tbBlockPanel->SetParent(dock);
  TTBCustomItem* items = tbBlockPanel->Items();
  smIconImage = AddNamedSubmenu(this, items, "smIconImage", u"Icon");
  cbTitleFont = AddNamedSubmenu(this, items, "cbTitleFont", u"Title Font");
  cbTitleFontColor = AddNamedSubmenu(this, items, "cbTitleFontColor", u"Title Font Color");
  cbTitleBackColor = AddNamedSubmenu(this, items, "cbTitleBackColor", u"Title Background");
  smCellBorderColor = AddNamedSubmenu(this, items, "smCellBorderColor", u"Border Color");
  // The caption doubles as the display of the value: UpdateBlockPanel replaces "Single Line" by
  // the focused block's style. The arrow and anchor menus of the line panel work in the same way.
  smBorderStyle = AddNamedSubmenu(this, items, "smBorderStyle", u"Single Line");
  seCellBorderWidth = AddSpin(this, items, "seCellBorderWidth", u"Border Width");
  smCellBorderOffset = AddSpin(this, items, "smCellBorderOffset", u"Border Offset");
  seCellTop = AddSpin(this, items, "seCellTop", u"Top");
  seCellLeft = AddSpin(this, items, "seCellLeft", u"Left");
  seCellWidth = AddSpin(this, items, "seCellWidth", u"Width");
  seCellHeight = AddSpin(this, items, "seCellHeight", u"Height");
  seTopMargin = AddSpin(this, items, "seTopMargin", u"Top Margin");
  seLeftMargin = AddSpin(this, items, "seLeftMargin", u"Left Margin");
  seBottomMargin = AddSpin(this, items, "seBottomMargin", u"Bottom Margin");
  seRightMargin = AddSpin(this, items, "seRightMargin", u"Right Margin");
}

void TNoteboardForm::BuildConnectorPanel() {
  auto* dock = new TSpTBXDock(this);
  dock->SetName("PanelTab2Dock");
  dock->SetParent(PanelTab2);
  dock->SetPosition(dpTop);
  tbLinePanel = new TSpTBXToolbar(this);
  tbLinePanel->SetName("tbLinePanel");
  tbLinePanel->SetCaption(u"Line Properties");
  tbLinePanel->SetParent(dock);
  TTBCustomItem* items = tbLinePanel->Items();
  smiStartArrowType = AddNamedSubmenu(this, items, "smiStartArrowType", u"None");
  smiEndArrowType = AddNamedSubmenu(this, items, "smiEndArrowType", u"None");
  smiStartAnchorPos = AddNamedSubmenu(this, items, "smiStartAnchorPos", u"Automatic");
  smiEndAnchorPos = AddNamedSubmenu(this, items, "smiEndAnchorPos", u"Automatic");
  seStartArrowheadSize = AddSpin(this, items, "seStartArrowheadSize", u"Start Size");
  seStartTailSize = AddSpin(this, items, "seStartTailSize", u"Start Tail");
  seEndArrowheadSize = AddSpin(this, items, "seEndArrowheadSize", u"End Size");
  seEndTailSize = AddSpin(this, items, "seEndTailSize", u"End Tail");
  speLineWidth = AddSpin(this, items, "speLineWidth", u"Line Width");
  auto radio = [this](const char* Name, const char16_t* Caption) {
    auto* button = new TplixRadioButton(this);
    button->SetName(Name);
    button->SetCaption(Caption);
    button->SetParent(PanelTab2);
    button->SetAlign(alTop);
    button->SetHeight(20);
    return button;
  };
  cpLineColor = new TColorPickerButton(this);
  cpLineColor->SetName("cpLineColor");
  cpLineColor->SetParent(PanelTab2);
  cpLineColor->SetAlign(alTop);
  cpLineColor->SetHeight(22);
  // Made bottom up: each takes the top of what is left.
  rbSquare = radio("rbSquare", u"Square");
  rbRounded = radio("rbRounded", u"Rounded");
  rbDart = radio("rbDart", u"Dart");
  rbSwoosh = radio("rbSwoosh", u"Swoosh");
  rbCurve = radio("rbCurve", u"Curve");
  rbLine = radio("rbLine", u"Line");
}

void TNoteboardForm::BuildRightSide() {
  Panel14 = NewSectionPanel(this, PanelBodyBack, "Panel14", alClient);
  PanelNoteboardTop = NewSectionPanel(this, Panel14, "PanelNoteboardTop", alTop);
  PanelNoteboardTop->SetHeight(26);
  tbQuickSearch = NewToolbar(this, PanelNoteboardTop, "tbQuickSearch", u"Quick Search");
  edQuickSearchTerm = new TSpTBXEditItem(this);
  edQuickSearchTerm->SetName("edQuickSearchTerm");
  edQuickSearchTerm->SetEditWidth(160);
  tbQuickSearch->Items()->Add(edQuickSearchTerm);
  MRUQuickSearch = new TTBMRUList(this);
  MRUQuickSearch->SetName("MRUQuickSearch");
  DockNoteboard = new TSpTBXDock(this);
  DockNoteboard->SetName("DockNoteboard");
  DockNoteboard->SetParent(Panel14);
  DockNoteboard->SetPosition(dpTop);
  auto bar = [this](const char* Name, const char16_t* Caption) {
    auto* b = new TSpTBXToolbar(this);
    b->SetName(Name);
    b->SetCaption(Caption);
    b->SetParent(DockNoteboard);
    return b;
  };
  tbNoteboardControlBar = bar("tbNoteboardControlBar", u"Current Noteboard Toolbar");
  tbrveFontFormat = bar("tbrveFontFormat", u"Font Format");
  tbrveParagraph = bar("tbrveParagraph", u"Paragraph Format");
  tvrveTableToolbar = bar("tvrveTableToolbar", u"Table Toolbar");
  lstFonts = new TSpTBXEditItem(this);
  lstFonts->SetName("lstFonts");
  lstFonts->SetEditWidth(120);
  lstFonts->SetText(u"Segoe UI");
  tbrveFontFormat->Items()->Add(lstFonts);
  cmbFontSize = new TSpTBXEditItem(this);
  cmbFontSize->SetName("cmbFontSize");
  cmbFontSize->SetEditWidth(36);
  cmbFontSize->SetText(u"10");
  tbrveFontFormat->Items()->Add(cmbFontSize);
  if (dm != nullptr) tbNoteboardControlBar->SetImages(dm->ImageListFlagMarkers);
  AddActionItem(this, tbNoteboardControlBar->Items(), actSaveNoteboardToDB);
  TBXSubmenuItem31 = AddNamedSubmenu(this, tbNoteboardControlBar->Items(), "TBXSubmenuItem31", u"Flag");
  TBXSubmenuItem31->SetDropdownCombo(true);
  // The tag is the id of the marker that a click on the button itself applies, while the arrow
  // opens the list. FlagMarkerClick replaces it by the marker last chosen; 1 is the value until
  // then.
  TBXSubmenuItem31->SetTag(1);
  TBXSubmenuItem31->OnPopup = [this](TObject*) { TBXSubmenuItem31Popup(); };
  TBXSubmenuItem31->OnClick = [this](TObject*) { FlagMarkerClick(static_cast<Integer>(TBXSubmenuItem31->Tag())); };
  AddActionItem(this, tbNoteboardControlBar->Items(), actLinkToDatabaseItem);

  PanelFolder = NewSectionPanel(this, Panel14, "PanelFolder", alClient);
  // Shares the client area with PanelFolder. ShowTreeNode and ShowFolderPage show one and hide the
  // other, so the panels must be switched together.
  PanelNoteboard = NewSectionPanel(this, Panel14, "PanelNoteboard", alClient);
  PanelNoteboard->SetVisible(false);
  tbBlock = NewToolbar(this, PanelNoteboard, "tbBlock", u"Block Control Toolbar");
  AddActionItem(this, tbBlock->Items(), actEditCellTitle);
  // One edit serves the titles of all blocks. It is a child of PanelNoteboard and so a sibling of
  // the board, which is why PlaceTitleEdit adds the board's own position.
  edtInPlace = new TplixEdit(this);
  edtInPlace->SetName("edtInPlace");
  edtInPlace->SetParent(PanelNoteboard);
  edtInPlace->SetVisible(false);
  edtInPlace->OnChange = [this](TObject*) { edtInPlaceChange(); };
  edtInPlace->OnExit = [this](TObject*) { edtInPlaceExit(); };
  edtInPlace->OnKeyUp = [this](TObject*, Word& Key, TShiftState) { edtInPlaceKeyUp(Key); };

  // The "View" menu's visibility toggles, in their order.
  const std::pair<const char16_t*, TControl*> toggles[] = {
      {u"Main Toolbar", tbMain},
      {u"Sections Toolbar", tbSections},
      {u"Status Bar", tbStatusBar},
      {u"Section Header", PanelSectionHeader},
      {u"Navigator Toolbar", tbNavigator},
      {u"Current Noteboard Toolbar", tbNoteboardControlBar},
      {u"Block Control Toolbar", tbBlock},
      {u"Note Block Paragraph Format", tbrveParagraph},
      {u"Note Block Font Format", tbrveFontFormat},
      {u"Note Block Table Toolbar", tvrveTableToolbar},
      {u"Quick Search", tbQuickSearch},
      {u"Helper Bar", tbLogo}};
  Integer n = 0;
  for (const auto& [caption, control] : toggles) {
    // The closures outlive the loop, so they capture a plain pointer by value. C++17 does not
    // allow a lambda to capture a structured binding.
    TControl* target = control;
    // The names follow the position in the list, actNoteboardView1 to actNoteboardView12.
    // Inserting a row therefore renames the actions after it.
    const AnsiString name = "actNoteboardView" + IntToStr(++n);
    TAction* a = NewAction(
        name.c_str(), caption,
        [target] {
          if (target != nullptr) target->SetVisible(!target->Visible());
        },
        [target](TAction& A) {
          A.SetEnabled(target != nullptr);
          A.SetChecked(target != nullptr && target->Visible());
        });
    ViewToggles.push_back(a);
    AddActionItem(this, smView, a);
  }
  Separator(this, smView);
  AddActionItem(this, smView, actShowNavigator);
  AddActionItem(this, smView, actShowNoteboardDetail);
  BuildGridMenu(smView);
}

void TNoteboardForm::BuildCanvases() {
  mmfolder = new TNoteboard(this);
  mmfolder->SetName("mmfolder");
  mmfolder->SetParent(PanelFolder);
  mmfolder->SetAlign(alClient);
  mmfolder->DefaultCanvasColor = mmfolder->CanvasColor = Color32(ThemeBtnFace);
  mmfolder->SetColor(ThemeBtnFace);
  if (dm != nullptr) {
    // Tiles show folder icons: the CustomIconIndex that ShowFolderPage sets on a tile is an index
    // into this list.
    mmfolder->CustomIcons = dm->ImageListFolders;
    mmfolder->SmallImages = dm->ImageListFolders;
    mmfolder->FlagImages = dm->ImageListFlagMarkers;
  }
  mmfolder->BodyEditors = false;
  mmfolder->FullDrawWhileMoving = true;
  mmfolder->AutoArrange = true;
  mmfolder->WidthSetsDefault = true;
  mmfolder->SizeAllBlocks = true;
  mmfolder->ShowSizeHandles = false;
  // The page of tiles is laid out by ArrangeInRows and not by hand: moving is off and only the
  // right edge has a size handle.
  mmfolder->SizeHandleLeft = mmfolder->SizeHandleTop = mmfolder->SizeHandleBottom = false;
  mmfolder->SizeHandleRight = true;
  mmfolder->CanMoveCells = false;
  mmfolder->ArrangeMarginLeft = mmfolder->ArrangeMarginRight = 15;
  mmfolder->ArrangeMarginTop = mmfolder->ArrangeMarginBottom = 15;
  mmfolder->ArrangeSpacingX = mmfolder->ArrangeSpacingY = 15;
  {
    // New tiles copy these values. ShowFolderPage then replaces the border and the colours with
    // theme colours, while size and shadow stay as set here.
    TmmBlockDefaults& tile = mmfolder->DefaultBlock;
    tile.Width = 100;
    tile.Height = 90;
    tile.TitleBackground = 0xFFFFFFAA;
    tile.BodyBackground = 0xFFFFFFFF;
    tile.BorderColor = 0xFF000000;
    // BorderWidth is a packed value: 1 means a width of 1, style 0 (single line) and an offset of
    // 0.
    tile.BorderWidth = 1;
    tile.BorderVisible = true;
    tile.ShadowVisible = false;
    tile.ShadowColor = 0xFF000000;
    tile.ShadowOffsetX = tile.ShadowOffsetY = 0;
    tile.ShadowBlur = 5;
    tile.ShadowIntensity = 16;
  }
  mmfolder->OnDoubleClick = [this](TObject*) { mmfolderDoubleClick(); };
  mmfolder->RefreshBoard();

  mm = new TNoteboard(this);
  mm->SetName("mm");
  mm->SetParent(PanelNoteboard);
  mm->SetAlign(alClient);
  mm->DefaultCanvasColor = 0xFFFFFFFF;
  mm->CanvasColor =
      dm != nullptr ? static_cast<TColor32>(dm->Settings.DefaultNoteboardBackgroundColor) : TColor32(0xFFFFFFFF);
  mm->SetColor(clWhite);
  mm->BodyEditors = true;
  mm->FullDrawWhileMoving = true;
  mm->ConnectButtons = true;
  mm->AutoArrange = false;
  mm->ArrangeMarginLeft = mm->ArrangeMarginRight = mm->ArrangeMarginTop = mm->ArrangeMarginBottom = 10;
  mm->ArrangeSpacingX = mm->ArrangeSpacingY = 30;
  mm->ShowGrid = mm->SnapToGrid = false;
  mm->SnapSize = 5;
  mm->GridLineTint = 10;
  {
    // AddLink copies this style into new connectors, those of mmPickingCell included: a rounded
    // line of width 1 with a circle at its start and an arrow at its end. Both ends are automatic,
    // so the board picks their sides.
    TmmCellLink& c = mm->DefaultConnector;
    c.LineColor = 0xFF0000FF;
    c.LineWidth = 1;
    c.ConnectorType = 5;
    c.ToArrowHeadSize = 10;
    c.ToArrowHeadTailSize = 5;
    c.ToArrowHeadType = 1;
    c.FromArrowHeadSize = 10;
    c.FromArrowHeadTailSize = 5;
    c.FromArrowHeadType = 2;
    c.StaticFromPos = c.StaticToPos = false;
    c.ToArrowColor = c.FromArrowColor = 0xFF0000FF;
  }
  mm->SetPopupMenu(pmNoteboard);
  if (dm != nullptr) {
    mm->SmallImages = dm->ImageListSmall;
    mm->FlagImages = dm->ImageListFlagMarkers;
  }
  // The board does its own mouse work; the form's handlers only bring the panels, the status text
  // and the list of blocks into line with it.
  mm->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, Integer, Integer) { mmMouseDown(); };
  mm->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, Integer, Integer) { mmMouseUp(); };
  mm->OnMouseMove = [](TObject*, TShiftState, Integer, Integer) {};
  mm->OnDoubleClick = [this](TObject*) { mmDoubleClick(); };
  mm->OnPickingCell = [this](TObject*) { mmPickingCell(); };
  mm->OnScroll = [this](TObject*) { mmOnScroll(); };
  if (dm != nullptr) {
    // The store makes the body editors and sets the custom icons.
    FStore = std::make_unique<TNoteboardStore>(*dm, *mm);
    FStore->Events.EditorMade = [this](TPlixRVE& Editor) {
      // The closures are stored in the editor itself, so the captured pointer cannot outlive what
      // it points to. rveEnter needs it to find the block the editor belongs to.
      TPlixRVE* editor = &Editor;
      editor->OnChange = [this](TObject*) { DocModified(); };
      editor->OnEnter = [this, editor](TObject*) { rveEnter(*editor); };
      editor->SetPopupMenu(pmCell);
      editor->OnItemHint = [this](TObject*, TCustomRVData* Data, Integer ItemNo, WideString& Hint) {
        rveItemHint(Data, ItemNo, Hint);
      };
      editor->OnJump = [this, editor](TObject*, Integer ItemNo) { rveJump(*editor, ItemNo); };
      editor->OnKeyDown = [this](TObject*, Word& Key, TShiftState Shift) {
        // A key that rveKeyDown has dealt with is set to 0 so that the editor does not act on it a
        // second time.
        if (rveKeyDown(Key, Shift)) Key = 0;
      };
    };
    FStore->Events.Loaded = [this] {
      // The flag makes edtInPlaceChange and DocModified ignore events raised by the refill. It is
      // a plain bool and not a counter: UpdateBlockPanel clears it on its way out, so RefreshView
      // is called only after the flag has been dropped here.
      IsSyncingControls = true;
      RebuildCellsList();
      IsSyncingControls = false;
      RefreshView();
    };
    FStore->Events.FlagsCleared = [this] { IsModified = false; };
    // OnGetImageIndex answers the state image with the block's CustomIconIndex, so the list must
    // be the one the store keeps for the blocks' icons.
    vstCells->SetStateImages(&FStore->ImageListCells());
  }
  mm->RefreshBoard();
  DropComboTarget1 = new TDropComboTarget(this);
  DropComboTarget1->SetName("DropComboTarget1");
  DropComboTarget1->OnAcceptFormat = [this](TDropComboTarget&, TWinControl* Target, bool& Accept) {
    DropComboTarget1AcceptFormat(Target, Accept);
  };
  DropComboTarget1->OnDragOver = [this](TDropComboTarget&, TWinControl* Target, TPoint Point) {
    DropComboTarget1DragOver(Target, Point);
  };
  DropComboTarget1->OnDrop = [this](TDropComboTarget&, TWinControl* Target, TPoint Point) {
    DropComboTarget1Drop(Target, Point);
  };
  // The board is registered when the window is first shown: its window
  // must not be made before the window is docked into its tab.
}

void TNoteboardForm::BindCellsList() {
  vstCells->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, TVSTTextType, WideString& Text) {
    Text = CellText(Node);
  };
  vstCells->OnGetImageIndex = [this](TBaseVirtualTree*, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex Column,
                                     bool&, Integer& Image) {
    // Images belong to the first column alone; for others Image keeps the value the tree passed
    // in.
    if (Column > 0) return;
    const auto* data = vstCells->GetNodeRecord<TCellNodeData>(Node);
    if (data == nullptr || data->Index < 0 || data->Index >= mm->BlockCount()) return;
    // A node can show two pictures: the state image is the block's own icon, and the normal image
    // tells from CellImage which way its connectors run.
    if (Kind == ikState)
      Image = mm->Block(data->Index)->CustomIconIndex;
    else if (Kind == ikNormal || Kind == ikSelected)
      Image = CellImage(Node);
  };
  vstCells->OnCompareNodes = [this](TBaseVirtualTree*, TVirtualNode* A, TVirtualNode* B, TColumnIndex Column,
                                    Integer& Result) {
    // Nodes are ordered by the block's title and not by the shown text, which starts with the
    // index. A node without a valid block counts as equal to the other.
    Result = 0;
    if (Column != 0) return;
    const auto* a = vstCells->GetNodeRecord<TCellNodeData>(A);
    const auto* b = vstCells->GetNodeRecord<TCellNodeData>(B);
    if (a == nullptr || b == nullptr) return;
    const bool aIn = a->Index >= 0 && a->Index < mm->BlockCount(), bIn = b->Index >= 0 && b->Index < mm->BlockCount();
    if (!aIn || !bIn) return;
    // Titles in any script: the root collation without case.
    Result = WideCompareText(mm->Block(a->Index)->TitleText, mm->Block(b->Index)->TitleText);
  };
  vstCells->OnHeaderClick = [this](TVTHeader*, const TVTHeaderHitInfo& Hit) {
    // A negative column means a click on the header beside the columns, which must not become a
    // sort column.
    if (Hit.Button == mbLeft && Hit.Column >= 0) vstCellsHeaderClick(Hit.Column);
  };
  vstCells->OnChange = [this](TBaseVirtualTree*, TVirtualNode* Node) { vstCellsChange(Node); };
}

// ============================================================================
// the navigator
// ============================================================================

void TNoteboardForm::BuildNavigatorTree() {
  if (dm == nullptr) return;
  Tdm& d = *dm;
  if (!FoldersOpen()) return;
  const Integer top = d.GetTopFolderId(400);
  vstNoteboardTree->BeginUpdate();
  vstNoteboardTree->Clear();
  TVirtualNode* root = vstNoteboardTree->AddChild(nullptr);
  auto record = std::make_unique<TFolderNodeData>();
  record->id = top;
  record->Name = u"Noteboard";
  record->FolderType = 400;
  // Moving the unique_ptr into the tree hands over ownership but leaves the object where it is, so
  // this pointer stays good for ReadFolderNode after the move.
  TFolderNodeData* data = record.get();
  vstNoteboardTree->SetNodeRecord(root, std::move(record));
  d.ReadFolderNode(top, *data);
  vstNoteboardTree->ReinitNode(root, false);
  // Marked as having children before any exist: expanding the root then makes the tree ask its
  // handlers for them. Without the mark there would be nothing to expand.
  vstNoteboardTree->SetHasChildren(root, true);
  vstNoteboardTree->SetExpanded(root, true);
  vstNoteboardTree->EndUpdate();
  vstNoteboardTree->Invalidate();
}

void TNoteboardForm::ShowTreeNode(const TFolderNodeData& Node) {
  // The list's nodes hold indexes into the board, so the list is emptied before the board.
  vstCells->Clear();
  if (IsTitleEditing || TitleEditBlock != nullptr) {
    IsTitleEditing = false;
    // Cleared before ClearBoard frees the block it points to, and before the edit is hidden:
    // should hiding raise OnExit, edtInPlaceExit finds no block and does not mark the board as
    // modified.
    TitleEditBlock = nullptr;
    edtInPlace->SetVisible(false);
  }
  mm->ClearBoard();
  // What was not saved is gone with the cleared board. A caller that switches nodes must have run
  // SaveIfModified beforehand.
  IsModified = false;
  if (Node.FolderType == 400 || Node.FolderType == 401) {
    ShowFolderPage(Node);
  } else if (Node.FolderType == 402) {
    PanelNoteboard->SetVisible(true);
    PanelFolder->SetVisible(false);
    // Filling the body editors raises their OnChange, which DocModified ignores while this is set.
    // The handler below resets it before passing the exception on, since otherwise edits of the
    // text would go unnoticed after a failed load.
    IsLoading = true;
    try {
      if (FStore) FStore->LoadNoteboard();
      mm->ScrollToBoardOrigin(-10);
    } catch (...) {
      IsLoading = false;
      throw;
    }
    IsLoading = false;
  }
  RefreshView();
}

void TNoteboardForm::ShowFolderPage(const TFolderNodeData& Node) {
  PanelFolder->SetVisible(true);
  PanelNoteboard->SetVisible(false);
  IsLoading = true;
  mmfolder->ClearBoard();
  mmfolder->Modified = false;
  mmfolder->CanvasColor = Color32(ThemeBtnFace);
  // Without a connection the page stays empty, and the loading flag is reset on this way out too.
  if (dm == nullptr || !dm->VxOrg().GetConnected()) {
    IsLoading = false;
    return;
  }
  Tdm& d = *dm;
  // The node's id is a number: no text of the row reaches the statement.
  auto query = NewQuery(d, u"SELECT * FROM Folders WHERE (ParentId=\"" + NumW(Node.id) +
                               u"\") ORDER BY Folders.order;");
  // Looked up once for the whole page: a positive result lets all child rows through. Otherwise a
  // row is shown only if UserFolderIndex finds an entry for its own id, -1 being none.
  const bool grantedAbove = d.GetNearestFolderId(vstNoteboardTree, vstNoteboardTree->FocusedNode()) > 0;
  // Each BeginUpdate needs its EndUpdate, so the handler for exceptions calls it as well before it
  // rethrows.
  mmfolder->BeginUpdate();
  try {
    query->Open();
    for (query->First(); !query->GetEof(); query->Next()) {
      const Integer type = query->GetInteger("FolderType");
      if (type != 401 && type != 402) continue;
      const Integer id = query->GetInteger("id");
      if (d.UserFolderIndex(id) == -1 && !grantedAbove) continue;
      TmmObjectBase* tile = mmfolder->AddBlock(-1, -1);
      // Replaces the board's serial number by the folder's database id. mmfolderDoubleClick relies
      // on this when it selects the matching tree node.
      tile->InternalId = id;
      // Packed as described at BorderWidth: width 2 in bits 0-7, style 9 (round rectangle) in bits
      // 8-15, offset 1 in bits 16-23 and 100 in the top byte, which the block keeps.
      tile->BorderWidth = 2 | (9 << 8) | (1 << 16) | (100 << 24);
      tile->TitleBackground = Color32(type == 401 ? ThemeBtnFace : ThemeBtnHighlight);
      tile->BodyBackground = Color32(ThemeWindow);
      tile->BorderColor = Color32(ThemeBtnShadow);
      tile->TitleText = query->GetWideString("Name");
      tile->DescriptionText = query->GetWideString("Notes");
      tile->DescriptionFont->SetColor(ThemeBtnShadow);
      ReadFolderTileTitleFont(*tile->TitleFont, *query);
      tile->TitleVisible = true;
      // The tile's icon: the folder type's, or the row's own.
      const Integer stored = query->GetInteger("ImageIndex");
      // A stored index of 60 still gives the picture of the folder type; 61 is the first that asks
      // for the row's own.
      tile->CustomIconIndex =
          stored > 60 ? d.FolderRowImageIndex(id, type, stored, *query) : d.GetFolderTypeImageIndex(type);
    }
  } catch (...) {
    mmfolder->EndUpdate();
    IsLoading = false;
    throw;
  }
  mmfolder->EndUpdate();
  // Tiles were added without a real position, so they are laid out once all of them are there.
  // They follow the query's order, which is the folder order.
  if (mmfolder->AutoArrange) mmfolder->ArrangeInRows();
  mmfolder->RefreshBoard();
  IsLoading = false;
}

void TNoteboardForm::mmfolderDoubleClick() {
  if (dm != nullptr && mmfolder->FocusedBlock != nullptr)
    dm->SelectNodeById(vstNoteboardTree, mmfolder->FocusedBlock->InternalId);
}

void TNoteboardForm::actAddFolderExecute(bool Sub) {
  if (!FoldersOpen()) return;
  TVirtualNode* focused = vstNoteboardTree->FocusedNode();
  if (focused == nullptr || FocusedFolder() == nullptr) return;
  if (Sub) {
    // The proposed number is one more than the present count: under a node with 3 children the new
    // folder is offered as number 4.
    const WideString name = dm->MakeNewFolderName(401, static_cast<Integer>(focused->ChildCount()) + 1);
    dm->AddFolderNode(vstNoteboardTree, focused, name, WideString(), Now(), true, 401);
  } else {
    TVirtualNode* parent = focused->Parent();
    // RootNode is the tree's invisible root. A focused top-level node has it as parent, and a new
    // sibling is then added with nullptr as parent and the number 1.
    if (parent == vstNoteboardTree->RootNode()) parent = nullptr;
    const Integer number = parent != nullptr ? static_cast<Integer>(parent->ChildCount()) + 1 : 1;
    dm->AddSectionFolderNode(vstNoteboardTree, parent, dm->MakeNewFolderName(401, number), WideString(), Now(), true,
                             401);
  }
  vstNoteboardTree->Invalidate();
}

void TNoteboardForm::actAddNoteboardExecute() {
  if (!FoldersOpen()) return;
  TVirtualNode* parent = vstNoteboardTree->FocusedNode();
  const TFolderNodeData* data = FocusedFolder();
  if (parent == nullptr || data == nullptr) return;
  // A noteboard holds no other noteboards, so with one focused the new one is put beside it, into
  // the folder above.
  if (data->FolderType == 402) {
    parent = parent->Parent();
    // A noteboard at the root has no folder to add beside it in.
    if (parent == nullptr || parent == vstNoteboardTree->RootNode()) return;
  }
  const WideString name = dm->MakeNewFolderName(402, static_cast<Integer>(parent->ChildCount()) + 1);
  dm->AddFolderNode(vstNoteboardTree, parent, name, WideString(), Now(), true, 402);
  vstNoteboardTree->Invalidate();
}

void TNoteboardForm::actMoveExecute(bool Up) {
  if (!FoldersOpen()) return;
  TVirtualNode* node = vstNoteboardTree->FocusedNode();
  if (node == nullptr || node->Parent() == nullptr) return;
  TVirtualNode* parent = node->Parent();
  if (Up) {
    // The first node has no sibling at Index - 1. The test is repeated here because the action's
    // enabled state is only as fresh as its last update.
    if (node->Index() == 0) return;
    vstNoteboardTree->MoveTo(node, parent->Child(node->Index() - 1), amInsertBefore);
  } else {
    if (node->Index() + 1 >= parent->ChildCount()) return;
    vstNoteboardTree->MoveTo(node, parent->Child(node->Index() + 1), amInsertAfter);
  }
  vstNoteboardTree->ScrollIntoView(node, true);
  // Runs after the move so that it finds the siblings in their new order. ShowFolderPage reads its
  // tiles by the same folder order.
  dm->RenumberFolders(vstNoteboardTree, node);
  vstNoteboardTree->Invalidate();
}

// Deletes the folder row and, for a noteboard, all rows that hang on it in one transaction, so a
// failing statement does not leave half a noteboard. The result is false when no row with that id
// was found. Needs dm; actDeleteExecute has tested it.
bool TNoteboardForm::DeleteNodeRows(Integer Id, Integer FolderType) {
  Tdm& d = *dm;
  bool deleted = false;
  RunInOneTransaction(d.VxOrg(), [&] {
    deleted = d.Table("Folders").LocateAndDelete("id", Variant(Id), {});
    // Leaves only the lambda, not the method. A folder of type 401 has just its own row, and when
    // that row was missing the dependent tables are left alone.
    if (!deleted || FolderType != 402) return;
    // Every parameter of the statements is the noteboard's id.
    auto exec = [&d](const WideString& Sql, Integer Value, bool Two) {
      auto q = NewQuery(d, Sql);
      q->ParamByName("A")->SetAsInteger(Value);
      // The statements on Links name the id twice, as :A and :B, and both get the same value.
      if (Two) q->ParamByName("B")->SetAsInteger(Value);
      q->ExecSQL();
    };
    // The links naming the noteboard's blocks or the noteboard, then its rows.
    exec(u"DELETE FROM Links WHERE ((FromIdType = 20000) AND FromId IN (SELECT id FROM MindMapRecs WHERE "
         u"MindMapId = :A)) OR ((ToIdType = 20000) AND ToId IN (SELECT id FROM MindMapRecs WHERE MindMapId = :B));",
         Id, true);
    exec(u"DELETE FROM Links WHERE ((FromIdType = 402) AND (FromId = :A)) OR ((ToIdType = 402) AND (ToId = :B));",
         Id, true);
    exec(u"DELETE FROM CellLinks WHERE MindMapId = :A;", Id, false);
    // The block rows go only after the links: the first statement finds the links of the
    // noteboard's blocks by looking up their ids in this table. In the other order those links
    // would stay behind.
    exec(u"DELETE FROM MindMapRecs WHERE MindMapId = :A;", Id, false);
    exec(u"DELETE FROM MindMapProperties WHERE MindMapId = :A;", Id, false);
  });
  return deleted;
}

void TNoteboardForm::actDeleteExecute() {
  if (dm == nullptr) return;
  Tdm& d = *dm;
  // While a name is being edited in the tree, a delete command must not remove the node under the
  // editor.
  if (vstNoteboardTree->IsEditing() || !FoldersOpen()) return;
  TVirtualNode* node = vstNoteboardTree->FocusedNode();
  const TFolderNodeData* data = vstNoteboardTree->GetNodeRecord<TFolderNodeData>(node);
  if (data == nullptr || (data->FolderType != 401 && data->FolderType != 402)) return;
  // Child nodes are created when a node is expanded, so it is expanded before ChildCount is asked.
  // An unopened folder could otherwise pass for an empty one.
  vstNoteboardTree->SetExpanded(node, true);
  const WideString kind = data->FolderType == 401 ? u"Folder" : u"Noteboard";
  if (node->ChildCount() > 0) {
    d.ShowMessage(TDataModuleMessage::Information,
        u"Any " + kind + u" that contains sub-items cannot be deleted. You must first delete the sub-items before "
                         u"attempting to delete this " + kind + u".");
    return;
  }
  // Found while the node is still in the tree; it takes the focus once the node is gone.
  TVirtualNode* above = vstNoteboardTree->GetPreviousVisible(node);
  // data points into the node's record, so the values needed after the question are copied out of
  // it.
  const Integer id = data->id, type = data->FolderType;
  const WideString text = data->Name + u"\r\n\r\nAre you sure you want to delete this " + kind +
                          u"? Once deleted, you will not be able to retrieve it.";
  // Only the first button deletes. The other two, and any other way of leaving the dialog that
  // gives a different result, keep the node.
  if (d.Ask(TDataModuleMessage::Warning, text, {u"&Delete " + kind, u"Do &Not Delete", u"&Cancel"}) != mrFirstButton) return;
  // The shown noteboard goes with its rows: nothing of it is saved later.
  if (type == 402 && d.DatabaseState.CurrentNoteboardId == id) {
    IsModified = false;
    mm->Modified = false;
  }
  bool deleted = false;
  try {
    deleted = DeleteNodeRows(id, type);
  } catch (const std::exception& error) {
    d.ShowMessage(TDataModuleMessage::Error, u"The " + kind + u" could not be deleted: " + UTF8Decode(error.what()));
    return;
  }
  if (!deleted) return;
  if (type == 402 && d.DatabaseState.CurrentNoteboardId == id) {
    // With -1 here SaveIfModified does nothing, so a change of focus caused by the steps below
    // cannot write the deleted noteboard again.
    d.DatabaseState.CurrentNoteboardId = -1;
    mm->ClearBoard();
  }
  vstNoteboardTree->DeleteNode(node);
  if (above != nullptr) {
    vstNoteboardTree->ClearSelection();
    vstNoteboardTree->SetFocusedNode(above);
    vstNoteboardTree->SetSelected(above, true);
  }
}

void TNoteboardForm::RecordTabsChange(Integer NewTab) {
  // Suspended updates stand for the locked desktop of the original.
  PanelCellsNav->DisableAlign();
  // UpdateBlockPanel reads this tag to learn whether the list of links is on show and has to
  // follow the focused block.
  PanelRecordTabs->SetTag(NewTab);
  if (NewTab == 2 && dm != nullptr)
    dm->ListItemLinks(vstNoteboardLinks, dm->DatabaseState.CurrentNoteboardCellDBId, ItemKindNoteboardBlock);
  PanelTab1->SetVisible(NewTab == 0);
  PanelTab2->SetVisible(NewTab == 1);
  PanelTab3->SetVisible(NewTab == 2);
  PanelCellsNav->EnableAlign();
}

// ============================================================================
// saving and the view
// ============================================================================

void TNoteboardForm::SaveNoteboard() {
  // There is no store when the form was made without a data module.
  if (!FStore) return;
  FStore->SaveNoteboard();
}

void TNoteboardForm::SaveIfModified() {
  if (dm == nullptr) return;
  if (dm->ChosenFolders[SectionNoteboard].FolderType == 402 && dm->DatabaseState.CurrentNoteboardId >= 0 &&
      (IsModified || mm->Modified)) {
    // The flags are reset after the save has returned. If it throws, the board stays marked as
    // modified, and the caller decides what to tell the user, as DoClose does.
    SaveNoteboard();
    IsModified = false;
    mm->Modified = false;
  }
}

void TNoteboardForm::MarkModified() {
  // Two flags stand for one state: the form's own and the board's. Setting both keeps the save
  // action and SaveIfModified in agreement about there being something to save.
  IsModified = true;
  mm->Modified = true;
}

// Brings all that depends on the board up to date. It also hides the title edit, through
// UpdateBlockPanel, and replaces the nodes of the cells list, so it must not run for each typed
// letter, and node pointers do not survive it.
void TNoteboardForm::RefreshView() {
  mm->RefreshBoard();
  UpdateStatusCaption();
  UpdateBlockPanel();
  UpdateConnectorPanel();
  RebuildCellsList();
}

TBaseVirtualTree* TNoteboardForm::NoteboardLinksList() { return vstNoteboardLinks; }
TBaseVirtualTree* TNoteboardForm::FolderTree() { return vstNoteboardTree; }

void TNoteboardForm::RebuildCellsList() {
  // Selecting and focusing nodes below raises OnChange. Without the flag vstCellsChange would take
  // that for a click, reduce the board's selection to one block and start another rebuild.
  IsSyncingCellsList = true;
  vstCells->BeginUpdate();
  vstCells->Clear();
  TVirtualNode* focused = nullptr;
  for (Integer i = 0; i < mm->BlockCount(); ++i) {
    TmmObjectBase* b = mm->Block(i);
    TVirtualNode* node = vstCells->AddChild(nullptr);
    vstCells->SetNodeRecord(node, std::make_unique<TCellNodeData>(i));
    if (b->Selected) vstCells->SetSelected(node, true);
    if (b == mm->FocusedBlock) focused = node;
    // Below each block come the targets of its connectors, so one block can appear several times.
    // With a connector from block 0 to block 2, node 0 gets a child for 2, and 2 has its own
    // top-level node too. A connector whose target is not on the board gets no child.
    for (const auto& link : b->Links) {
      const Integer target = mm->IndexOfInternalId(link->LinkToId);
      if (target < 0) continue;
      TVirtualNode* child = vstCells->AddChild(node);
      vstCells->SetNodeRecord(child, std::make_unique<TCellNodeData>(target));
    }
  }
  // Sorted once after all nodes are in, by the column and direction the header holds.
  vstCells->SortTree(vstCells->Header()->SortColumn(), vstCells->Header()->SortDirection());
  if (focused != nullptr) {
    vstCells->SetFocusedNode(focused);
    vstCells->ScrollIntoView(focused);
  }
  vstCells->EndUpdate();
  IsSyncingCellsList = false;
  if (pbMap != nullptr) pbMap->Invalidate();
}

WideString TNoteboardForm::CellText(TVirtualNode* Node) const {
  const auto* data = vstCells->GetNodeRecord<TCellNodeData>(Node);
  if (data == nullptr) return WideString();
  if (data->Index < 0 || data->Index >= mm->BlockCount()) return NumW(data->Index);
  // The zero-based index comes first, then the title: the fourth block, titled "Plan", reads "3:
  // Plan".
  return NumW(data->Index) + u": " + mm->Block(data->Index)->TitleText;
}

Integer TNoteboardForm::CellBlockIndex(TVirtualNode* Node) const {
  const auto* data = vstCells->GetNodeRecord<TCellNodeData>(Node);
  return data != nullptr ? data->Index : -1;
}

// Chooses the picture by the connectors' directions: 184 for both, 185 for outgoing only, 186 for
// incoming only and -1 for none. Incoming ones are stored with their source blocks, so the whole
// board may be searched for a single node.
Integer TNoteboardForm::CellImage(TVirtualNode* Node) const {
  const auto* data = vstCells->GetNodeRecord<TCellNodeData>(Node);
  if (data == nullptr || data->Index < 0 || data->Index >= mm->BlockCount()) return -1;
  const TmmObjectBase* block = mm->Block(data->Index);
  bool outgoing = false;
  // Only a connector whose target is on the board counts, which matches what the board draws.
  for (const auto& link : block->Links) outgoing = outgoing || mm->IndexOfInternalId(link->LinkToId) >= 0;
  bool incoming = false;
  for (Integer i = 0; i < mm->BlockCount() && !incoming; ++i)
    if (i != data->Index) incoming = mm->Block(i)->HasLinkTo(block->InternalId);
  if (outgoing && incoming) return 184;
  if (outgoing) return 185;
  if (incoming) return 186;
  return -1;
}

void TNoteboardForm::vstCellsHeaderClick(Integer Column) {
  TVTHeader* header = vstCells->Header();
  // A click on the column already sorted by turns the direction round; a click on another column
  // keeps the direction and changes the column.
  if (header->SortColumn() == Column)
    header->SetSortDirection(header->SortDirection() == sdAscending ? sdDescending : sdAscending);
  header->SetSortColumn(Column);
  vstCells->SortTree(Column, header->SortDirection());
}

void TNoteboardForm::vstCellsChange(TVirtualNode* Node) {
  if (IsSyncingCellsList || Node == nullptr) return;
  const auto* data = vstCells->GetNodeRecord<TCellNodeData>(Node);
  if (data == nullptr || data->Index < 0 || data->Index >= mm->BlockCount()) return;
  IsSyncingCellsList = true;
  // A click in the list reduces the board's selection to the one block, also when the node is a
  // connector's target below another block: then the target is selected.
  mm->SelectAll(false);
  mm->FocusedBlock = mm->Block(data->Index);
  mm->SetBlockSelected(mm->FocusedBlock, true);
  mm->CountSelected();
  IsSyncingCellsList = false;
  // Rebuilds the list and with it destroys Node and data; neither may be used after this call.
  RefreshView();
}

void TNoteboardForm::UpdateStatusCaption() {
  if (StatusBarCaptionItem != nullptr)
    StatusBarCaptionItem->SetCaption(u"Selected: " + NumW(mm->SelectedCount()) + u"   Total Cells: " +
                                     NumW(mm->BlockCount()));
}

void TNoteboardForm::UpdateBlockPanel() {
  TmmObjectBase* b = mm->FocusedBlock;
  edtInPlace->SetVisible(false);
  const bool has = b != nullptr;
  for (TControl* c : std::initializer_list<TControl*>{plixEdit1, cbTitleVisible, cbShadowVisible, gbSharpness, gbOpacity})
    c->SetEnabled(has);
  for (TTBCustomItem* i : std::initializer_list<TTBCustomItem*>{
           smIconImage, cbTitleFont, cbTitleFontColor, cbTitleBackColor, smCellBorderColor, smBorderStyle,
           seCellBorderWidth, smCellBorderOffset, seCellTop, seCellLeft, seCellWidth, seCellHeight, seTopMargin,
           seLeftMargin, seBottomMargin, seRightMargin})
    i->SetEnabled(has);
  if (dm == nullptr) return;
  // A reference into the data module's state: the assignment below is what tells the link actions,
  // the flag menu and the list of links which block is current.
  Integer& blockId = dm->DatabaseState.CurrentNoteboardCellDBId;
  // A block that has not been given a database id yet carries -1, the same value as no block at
  // all.
  blockId = has ? b->id : -1;
  if (PanelRecordTabs->Tag() == 2) dm->ListItemLinks(vstNoteboardLinks, blockId, ItemKindNoteboardBlock);
  if (RecordTabs->AdvTabs()->Count() > 2) {
    const Integer links = blockId >= 0 ? dm->OpenItemLinksQuery(blockId, ItemKindNoteboardBlock) : 0;
    RecordTabs->AdvTabs()->Items(2)->SetCaption(links <= 0 ? WideString(u"&Related Links")
                                                           : u"&Related Links (" + NumW(links) + u")");
  }
  if (!has || blockId == -1) return;
  // Filling the controls can raise their change events; with the flag set, handlers that test it
  // do not write the values back into the block.
  IsSyncingControls = true;
  smIconImage->SetImageIndex(b->CustomIconIndex);
  plixEdit1->SetText(b->TitleText);
  cpTitleTextColor->SetColor(b->TitleFont->Color());
  cpTitleBackColor->SetColor(WinColor(b->TitleBackground));
  cbTitleVisible->SetChecked(b->TitleVisible);
  cbShadowVisible->SetChecked(b->ShadowVisible);
  // The bar runs against the stored value: a blur of 10 shows as a sharpness of 22, and a blur of
  // 0 as the full 32.
  gbSharpness->SetPosition(32 - b->ShadowBlur);
  gbOpacity->SetPosition(b->ShadowIntensity);
  // Bits 8-15 hold the style: a BorderWidth of 0x010902 gives 9, with a width of 2 and an offset
  // of 1. A hidden border gives -1, which is captioned "None".
  const Integer style = b->BorderVisible ? (b->BorderWidth >> 8) & 0xFF : -1;
  smBorderStyle->SetTag(style);
  // Width, colour and offset mean nothing without a border, so they are switched off again after
  // the general enabling above. The style menu stays enabled.
  if (!b->BorderVisible)
    for (TTBCustomItem* i : std::initializer_list<TTBCustomItem*>{seCellBorderWidth, smCellBorderColor, smCellBorderOffset})
      i->SetEnabled(false);
  SetCaptionOf(smBorderStyle, BorderStyleCaption(style));
  seCellBorderWidth->SetValue(b->BorderWidth & 0xFF);
  seCellBorderWidth->SetTag(style);
  smCellBorderOffset->SetValue((b->BorderWidth >> 16) & 0xFF);
  seCellTop->SetValue(b->Top);
  seCellLeft->SetValue(b->Left);
  seCellWidth->SetValue(b->Width);
  seCellHeight->SetValue(b->Height);
  // The margins belong to the rich-text editor; a block without one has none to show.
  if (TPlixRVE* editor = TNoteboardStore::BodyEditorOf(*b)) {
    seTopMargin->SetValue(editor->TopMargin());
    seLeftMargin->SetValue(editor->LeftMargin());
    seBottomMargin->SetValue(editor->BottomMargin());
    seRightMargin->SetValue(editor->RightMargin());
  }
  IsSyncingControls = false;
}

void TNoteboardForm::UpdateConnectorPanel() {
  const TmmCellLink* l = mm->CurrentLink;
  const bool has = l != nullptr;
  for (TControl* c :
       std::initializer_list<TControl*>{cpLineColor, rbLine, rbCurve, rbSwoosh, rbDart, rbRounded, rbSquare})
    c->SetEnabled(has);
  for (TTBCustomItem* i : std::initializer_list<TTBCustomItem*>{
           smiStartArrowType, smiEndArrowType, smiStartAnchorPos, smiEndAnchorPos, seStartArrowheadSize,
           seStartTailSize, seEndArrowheadSize, seEndTailSize, speLineWidth})
    i->SetEnabled(has);
  if (!has) return;
  IsSyncingControls = true;
  cpLineColor->SetSelectedColor(WinColor(l->LineColor));
  const std::pair<TplixRadioButton*, Integer> kinds[] = {{rbLine, 0},    {rbCurve, 2},   {rbSwoosh, 3},
                                                          {rbDart, 4},    {rbRounded, 5}, {rbSquare, 6}};
  // The numbers are the stored connector types. Type 1, end decorations only, has no button.
  for (const auto& [button, type] : kinds)
    if (l->ConnectorType == type) button->SetChecked(true);
  // Checking one radio button clears the others, but a type without a button checks none. The
  // button of the connector shown before would stay marked if all were not cleared here.
  if (std::none_of(std::begin(kinds), std::end(kinds), [l](const auto& K) { return K.second == l->ConnectorType; }))
    for (const auto& k : kinds) k.first->SetChecked(false);
  smiStartArrowType->SetTag(l->FromArrowHeadType);
  SetCaptionOf(smiStartArrowType, ArrowCaption(l->FromArrowHeadType));
  smiEndArrowType->SetTag(l->ToArrowHeadType);
  SetCaptionOf(smiEndArrowType, ArrowCaption(l->ToArrowHeadType));
  // The side of an automatic end is also filled in, because the board writes the one it chose back
  // into the connector. Only the Static flags tell whether the user fixed it, so an automatic end
  // is shown as -1.
  const Integer from = l->StaticFromPos ? l->iFromPos : -1, to = l->StaticToPos ? l->iToPos : -1;
  smiStartAnchorPos->SetTag(from);
  SetCaptionOf(smiStartAnchorPos, AnchorCaption(from));
  smiEndAnchorPos->SetTag(to);
  SetCaptionOf(smiEndAnchorPos, AnchorCaption(to));
  seStartArrowheadSize->SetValue(l->FromArrowHeadSize);
  seStartTailSize->SetValue(l->FromArrowHeadTailSize);
  seEndArrowheadSize->SetValue(l->ToArrowHeadSize);
  seEndTailSize->SetValue(l->ToArrowHeadTailSize);
  speLineWidth->SetValue(l->LineWidth);
  IsSyncingControls = false;
}

// ============================================================================
// the board's handlers
// ============================================================================

void TNoteboardForm::mmMouseDown() { RefreshView(); }
// A drag that ends here may have changed the block's place or size, which the panel's spin fields
// show.
void TNoteboardForm::mmMouseUp() { RefreshView(); }

void TNoteboardForm::PlaceTitleEdit(TmmObjectBase& Block, bool IconShift) {
  // Turns board coordinates into view coordinates by subtracting the scroll position, then into
  // the panel's by adding the board's own place. A block at Left 200 with the view scrolled by 50,
  // the board at 0 and room for the icon puts the edit at 166; a block width of 100 leaves it 92
  // wide.
  edtInPlace->SetBounds(Block.Left + mm->Left() - mm->HorzPosition() + (IconShift ? 16 : 0),
                        Block.Top + mm->Top() - mm->VertPosition(), Block.Width - 8, edtInPlace->Height());
}

void TNoteboardForm::mmDoubleClick() {
  TmmObjectBase* b = mm->FocusedBlock;
  if (b == nullptr) return;
  const Integer h = mm->HorzPosition(), v = mm->VertPosition();
  // The title strip in view coordinates, because DownPoint is given in them. A block at (200, 80)
  // and 100 wide, with the view scrolled to (50, 30), has its strip from (150, 50) to (250, 70).
  const TRect strip{b->Left - h, b->Top - v, b->Left + b->Width - h, b->Top + TitleStripHeight - v};
  const TPoint down = mm->DownPoint();
  if (!b->TitleVisible || !strip.Contains(down)) return;
  IsTitleEditing = true;
  // SetText raises OnChange. The flag keeps edtInPlaceChange from writing this title into a block
  // that was being edited before.
  IsSyncingControls = true;
  edtInPlace->SetText(b->TitleText);
  IsSyncingControls = false;
  PlaceTitleEdit(*b, b->TitleIconVisible);
  edtInPlace->SetVisible(true);
  edtInPlace->BringToFront();
  if (edtInPlace->CanFocus()) edtInPlace->SetFocus();
  // Set last: until then edtInPlaceChange has no newly chosen block to write to, whatever events
  // showing and focusing the edit raise.
  TitleEditBlock = b;
}

// Joins the selected blocks to the one just picked. With A, B and C selected and C focused, the
// connectors A to C and B to C are made.
void TNoteboardForm::mmPickingCell() {
  TmmObjectBase* target = mm->FocusedBlock;
  // The target is itself among the selected blocks, so a count of 1 means that there is no source.
  if (target == nullptr || mm->SelectedCount() <= 1) return;
  for (Integer i = 0; i < mm->BlockCount(); ++i) {
    TmmObjectBase* source = mm->Block(i);
    if (!source->Selected || source == target) continue;
    // AddLink gives the board's default connector style and no second
    // connector to the same block.
    if (TmmCellLink* link = source->AddLink(target->InternalId)) {
      // Ends up as the last connector that was really made, which the line panel then shows. If
      // all of them existed already, the current one is left as it was.
      mm->CurrentLink = link;
      mm->CurrentLinkOwner = source;
    }
  }
  // The new connectors have no end points yet; this makes the next paint choose the anchors anew.
  mm->GeometryValid = false;
  mm->SelectAll(false);
  mm->FocusedBlock = target;
  mm->SetBlockSelected(target, true);
  mm->CountSelected();
  RebuildCellsList();
  MarkModified();
  RefreshView();
}

void TNoteboardForm::mmOnScroll() {
  // The map's view rectangle follows the board.
  if (pbMap != nullptr) pbMap->Invalidate();
  TmmObjectBase* b = mm->FocusedBlock;
  if (b == nullptr || TitleEditBlock == nullptr || !edtInPlace->Visible()) return;
  PlaceTitleEdit(*b, true);
  const Integer x = b->Left - mm->HorzPosition(), y = b->Top - mm->VertPosition();
  // The edit has to fit into the view as a whole, otherwise it is closed instead of being cut off.
  // The text is not lost by that, because edtInPlaceChange has already copied it into the block.
  if (x < 0 || y < 0 || x + edtInPlace->Width() > mm->Width() || y + edtInPlace->Height() > mm->Height()) {
    IsTitleEditing = false;
    edtInPlace->SetVisible(false);
    TitleEditBlock = nullptr;
  }
}

// ============================================================================
// drops
// ============================================================================

void TNoteboardForm::DropComboTarget1AcceptFormat(TWinControl* Target, bool& Accept) {
  const TDropComboTarget& drop = *DropComboTarget1;
  if (Target == mm) {
    // Exactly one file, and one with a picture's extension: a drop of several files is refused
    // unless it also brings a bitmap.
    const bool imageFile = drop.Files().size() == 1 && IsImageFileName(drop.Files().front());
    // Text as well: the drop rule makes a title or a block of it.
    Accept = imageFile || drop.HasBitmap() || (drop.Files().empty() && !drop.Text().empty());
    return;
  }
  if (dynamic_cast<TplixEdit*>(Target) != nullptr || dynamic_cast<TplixMemo*>(Target) != nullptr) {
    Accept = Target->Enabled();
    return;
  }
  Accept = false;
}

void TNoteboardForm::DropComboTarget1DragOver(TWinControl* Target, TPoint Point) {
  // The drop inserts the text at the memo's caret, so the caret follows the pointer to show where
  // it will go.
  if (auto* memo = dynamic_cast<TplixMemo*>(Target)) TDropComboTarget::MoveCaretToPoint(*memo, Point);
}

void TNoteboardForm::DropComboTarget1Drop(TWinControl* Target, TPoint Point) {
  const TDropComboTarget& drop = *DropComboTarget1;
  const bool imageFile = drop.Files().size() == 1 && IsImageFileName(drop.Files().front());
  if (Target == mm) {
    // The drop point is in view coordinates; blocks are found and placed in board coordinates.
    const Integer x = Point.X + mm->HorzPosition(), y = Point.Y + mm->VertPosition();
    // Called only when there is a picture. A dropped file goes before a bitmap that came with it.
    auto picture = [&]() -> std::unique_ptr<TBitmap32> {
      auto image = std::make_unique<TBitmap32>();
      if (imageFile)
        image->LoadFromFile(UTF8Encode(drop.Files().front()));
      else
        image->Assign(&drop.Bitmap());
      return image;
    };
    if (TmmObjectBase* b = mm->BlockAt(x, y)) {
      if (imageFile || drop.HasBitmap()) {
        std::unique_ptr<TBitmap32> image = picture();
        // The block keeps a bitmap of its own, and a later drop reuses the existing one.
        if (!b->BackImage) b->BackImage = std::make_unique<TBitmap32>();
        b->BackImage->Assign(image.get());
        b->ShowBackImage = true;
      } else if (!drop.Text().empty() && drop.Text().size() < TitleDropLimit) {
        b->TitleText = drop.Text();
      } else {
        // Text that is too long for a title leaves the block alone: 79 characters still become the
        // title, 80 do not. Nothing was changed, so the board is not marked as modified.
        return;
      }
      MarkModified();
      RefreshView();
      return;
    }
    if (imageFile || drop.HasBitmap()) {
      std::unique_ptr<TBitmap32> image = picture();
      // A picture dropped beside the blocks becomes the background of the whole board.
      if (!mm->CanvasImage) mm->CanvasImage = std::make_unique<TBitmap32>();
      mm->CanvasImage->Assign(image.get());
      mm->ShowCanvasImage = true;
      MarkModified();
      RefreshView();
    } else if (!drop.Text().empty()) {
      // On an empty spot text of any length makes a new block at the drop point; the limit for
      // titles applies only to drops on a block.
      mm->AddTextBlock(x, y, drop.Text());
      MarkModified();
      RefreshView();
    }
    return;
  }
  // Tested again at the drop, since the control may have been disabled after it accepted the drag.
  if (!Target->Enabled()) return;
  // An edit gets its whole text replaced, while a memo has the text put in at its selection.
  if (auto* edit = dynamic_cast<TplixEdit*>(Target))
    edit->SetText(drop.Text());
  else if (auto* memo = dynamic_cast<TplixMemo*>(Target))
    memo->SetSelText(drop.Text());
}

// ============================================================================
// flags and links
// ============================================================================

void TNoteboardForm::TBXSubmenuItem31Popup() {
  // The menu is built anew at each opening, so markers that were added or renamed in the meantime
  // show up.
  TBXSubmenuItem31->Clear();
  if (dm == nullptr) return;
  if (TBasicAction* markers = dm->FindAction(u"actLaunchFlagMarkers")) {
    auto* i = new TSpTBXItem(this);
    i->SetAction(markers);
    TBXSubmenuItem31->Add(i);
  }
  auto add = [this](const WideString& Caption, Integer Tag, bool Clicks) {
    auto* i = new TSpTBXItem(this);
    i->SetCaption(Caption);
    i->SetTag(Tag);
    // Tag is captured by value because the click comes long after this call has returned.
    if (Clicks) i->OnClick = [this, Tag](TObject*) { FlagMarkerClick(Tag); };
    TBXSubmenuItem31->Add(i);
    return i;
  };
  Separator(this, TBXSubmenuItem31);
  add(u"Clear Flag Marker", 0, true);
  Separator(this, TBXSubmenuItem31);
  if (dm->VxOrg().GetConnected()) {
    auto query = NewQuery(*dm, u"SELECT id,Name,ShowOnHomePage FROM FlagMarkers ORDER BY Position;");
    try {
      query->Open();
      for (query->First(); !query->GetEof(); query->Next()) {
        const Integer id = query->GetInteger("id");
        // Menus take a single ampersand as the mark of a shortcut letter, so "R&D" has to be
        // passed as "R&&D" to be shown as written.
        WideString caption = StringReplace(query->GetWideString("Name"), u"&", u"&&", rfReplaceAll);
        if (query->GetInteger("ShowOnHomePage") != 0) caption += u" [On Home Page]";
        add(caption, id, true)->SetImageIndex(dm->GetFlagImageIndex(id));
      }
    } catch (const std::exception&) {
      // A database without markers gives a menu without them.
    }
  }
  Separator(this, TBXSubmenuItem31);
  // Has no click handler, so its tag of -1 does not reach FlagMarkerClick.
  add(u"Cancel", -1, false);
}

void TNoteboardForm::FlagMarkerClick(Integer Tag) {
  if (!FoldersOpen() || mm->FocusedBlock == nullptr || dm->DatabaseState.CurrentNoteboardCellDBId < 0) return;
  TmmObjectBase& block = *mm->FocusedBlock;
  // 0 takes the flag off the block but leaves the button as it is: a later click on the button
  // still applies the marker chosen last.
  if (Tag != 0) {
    TBXSubmenuItem31->SetTag(Tag);
    const Integer image = dm->GetFlagImageIndex(Tag);
    TBXSubmenuItem31->SetImageIndex(image);
    // The stored form is the marker's id; the board draws its image.
    block.FlagId = Tag;
    block.FlagIndex = image;
  } else {
    block.FlagId = 0;
    block.FlagIndex = -1;
  }
  MarkModified();
  RefreshView();
}

void TNoteboardForm::actLinkToDatabaseItemExecute() {
  if (!FoldersOpen() || vstNoteboardTree->FocusedNode() == nullptr) return;
  const Integer block = dm->DatabaseState.CurrentNoteboardCellDBId;
  if (block < 0) return;
  if (dm->ChooseAndAddLink(ItemKindNoteboardBlock, block)) dm->RefreshLinkLists();
  // Brings the number of links in the tab's caption up to date, which RefreshLinkLists is not
  // relied on to do.
  UpdateBlockPanel();
}

// ============================================================================
// titles and bodies
// ============================================================================

void TNoteboardForm::actEditCellTitleExecute() {
  TmmObjectBase* b = mm->FocusedBlock;
  // A hidden title has no strip over which the edit could be placed.
  if (b == nullptr || !b->TitleVisible) return;
  IsTitleEditing = true;
  IsSyncingControls = true;
  edtInPlace->SetText(b->TitleText);
  IsSyncingControls = false;
  // Unlike mmDoubleClick this always leaves room for an icon. The other steps and their order are
  // the same, for the reasons given there.
  PlaceTitleEdit(*b, true);
  edtInPlace->SetVisible(true);
  edtInPlace->BringToFront();
  if (edtInPlace->CanFocus()) edtInPlace->SetFocus();
  TitleEditBlock = b;
}

void TNoteboardForm::edtInPlaceChange() {
  if (IsSyncingControls || TitleEditBlock == nullptr) return;
  if (edtInPlace->Visible()) {
    // The block takes over the text with each change, so there is no former title to go back to
    // when editing ends.
    TitleEditBlock->TitleText = edtInPlace->Text();
    MarkModified();
  }
  // Repaints only. RefreshView would hide the edit through UpdateBlockPanel and so end the typing
  // after the first letter.
  vstCells->Invalidate();
  mm->Invalidate();
  UpdateStatusCaption();
}

void TNoteboardForm::edtInPlaceExit() {
  if (IsSyncingControls) return;
  IsTitleEditing = false;
  if (TitleEditBlock == nullptr) return;
  // Cleared before the edit is hidden. Should hiding raise OnExit again, the second call returns
  // at the test above instead of refreshing twice.
  TitleEditBlock = nullptr;
  edtInPlace->SetVisible(false);
  MarkModified();
  RefreshView();
}

void TNoteboardForm::edtInPlaceKeyUp(Word& Key) {
  if (Key != VK_ESCAPE && Key != VK_RETURN && Key != VK_TAB) return;
  // Set to 0 so that the key has no further effect once editing ends.
  Key = 0;
  // What was typed stays, Escape too.
  edtInPlaceExit();
  // Typing goes on in the block's body. A block without a rich-text editor has no BodyEditor, and
  // the focus is then left alone.
  if (TmmObjectBase* b = mm->FocusedBlock)
    if (b->BodyEditor) {
      b->BodyEditor->Show();
      if (b->BodyEditor->CanFocus()) b->BodyEditor->SetFocus();
    }
}

void TNoteboardForm::DocModified() {
  // The editors raise their change event also while a noteboard is being loaded or the panels are
  // being filled; only what remains is the user's work.
  if (!IsSyncingControls && !IsLoading) MarkModified();
}

// Makes the block whose text gets the focus the board's focused one. The editor does not know its
// block, so the blocks are searched for the one that owns it.
void TNoteboardForm::rveEnter(TPlixRVE& Editor) {
  for (Integer i = 0; i < mm->BlockCount(); ++i) {
    TmmObjectBase* b = mm->Block(i);
    if (TNoteboardStore::BodyEditorOf(*b) != &Editor) continue;
    mm->FocusedBlock = b;
    // Adds the block to the selection without clearing the others.
    mm->SetBlockSelected(b, true);
    mm->CountSelected();
    RefreshView();
    return;
  }
}

// ============================================================================
// the blocks, for the data module's links
// ============================================================================

Integer TNoteboardForm::BlockCount() { return mm->BlockCount(); }
// Index must be below BlockCount and not negative: Block looks it up with at(), which throws
// std::out_of_range otherwise. The same holds for the other methods here that take an index.
Integer TNoteboardForm::BlockId(Integer Index) { return mm->Block(Index)->id; }
void TNoteboardForm::SelectAll(bool Selected) { mm->SelectAll(Selected); }
void TNoteboardForm::SetBlockSelected(Integer Index, bool Selected) { mm->SetBlockSelected(mm->Block(Index), Selected); }
void TNoteboardForm::SetFocusedBlock(Integer Index) { mm->FocusedBlock = mm->Block(Index); }
void TNoteboardForm::CountSelected() { mm->CountSelected(); }
void TNoteboardForm::ScrollBlockIntoView(Integer Index) { mm->ScrollBlockIntoView(mm->Block(Index)); }

// ============================================================================
// theme, showing, closing
// ============================================================================

WideString TNoteboardForm::HeaderTitle() const {
  if (dm == nullptr) return WideString();
  return dm->ChosenFolders[static_cast<std::size_t>(SectionNoteboard)].FolderName;
}

void TNoteboardForm::ApplyThemeColors() {
  // Comes first so that the base form's colouring does not overwrite the shades set below.
  TBaseSubForm::ApplyTheme();
  PanelRecordTabs->SetColor(ShiftColor(ThemeBtnFace, -32));
  RecordTabs->SetBackgroundColor(ShiftColor(ThemeBtnFace, -32));
  vstNoteboardTree->SetColor(ShiftColor(ThemeBtnFace, 8));
}

void TNoteboardForm::DoShow() {
  TBaseSubForm::DoShow();
  // What follows is done once, at the first showing; later ones run only the base form's part.
  if (FirstShowDone) return;
  FirstShowDone = true;
  DropComboTarget1->Register(mm);
  ApplyThemeColors();
  if (dm == nullptr) return;
  dm->SelectRootNodeById(vstNoteboardTree, dm->DatabaseState.LastNoteboardFolderId);
  TBXSubmenuItem31->SetImageIndex(dm->GetFlagImageIndex(static_cast<Integer>(TBXSubmenuItem31->Tag())));
  // The remembered folder may have been deleted since, or there may be none. If no node took the
  // focus, the section's top folder is chosen.
  if (vstNoteboardTree->FocusedNode() == nullptr) dm->SelectRootNodeById(vstNoteboardTree, dm->GetTopFolderId(400));
}

void TNoteboardForm::DoClose(TCloseAction& Action) {
  try {
    // Saves before the base form handles the closing, while board and store are still complete.
    SaveIfModified();
  } catch (const std::exception& error) {
    // The window closes all the same; the user hears what was not saved.
    if (dm != nullptr) dm->ShowMessage(TDataModuleMessage::Error, u"The noteboard could not be saved: " + UTF8Decode(error.what()));
  }
  TBaseSubForm::DoClose(Action);
  SaveSettings();
  // Tested after the base call, which may change Action. With caNone the window stays open and
  // remains the current form.
  if (Action != caNone && NoteboardForm == this) NoteboardForm = nullptr;
}
