/*
 * Runs one window class for two sections, documents and journals: a tree on the left, and on the
 * right either cards for a folder's children or the rich-text pane with an item's body.
 * JournalMode decides captions, section, rights and date handling. The current item is taken from
 * the data module's state, not from the window, so SaveCurrent has to run before that state moves
 * to another item. In journal mode the date navigator limits which entries get a card, and
 * NavigatorGuard keeps date changes made by code from re-entering its handlers. Settings are read
 * when the mode is set and written once a close goes through.
 */
#include "sections/notes/uNotesAndJournalsForm.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "controls/ColumnPlaces.h"
#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/Scroller.h"
#include "controls/ToolbarPlaces.h"
#include "controls/WindowPlaces.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/AppFolders.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/NavigationTreeActions.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/gr32/Color32.h"
#include "platform/richview/RVEdit.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/scheduler/DateNavigator.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/DropTarget.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"
#include "sections/noteboard/canvas/SuperNoteboardObj.h"
#include "sections/notes/NoteBodyStore.h"
#include "sections/notes/uJotletForm.h"
#include "sections/notes/uNoteEditForm.h"
#include "shell/QuickSearch.h"
#include "shell/SectionForms.h"

// The latest window made for each mode, or null. The destructor clears a pointer only while it
// still names the window being destroyed.
TNotesAndJournalsForm* NotesForm = nullptr;
TNotesAndJournalsForm* JournalsForm = nullptr;

namespace {

// Whole days as the navigator and the date columns hold them.
Integer NJDay(TDateTime Value) { return static_cast<Integer>(std::floor(Value)); }

// Gives the last day of First's month at midnight: 10 February 2024 has 29 days in its month and
// yields 29 February 2024. As the result has no time of day, callers compare by whole days or
// widen the end themselves.
TDateTime NJMonthEnd(TDateTime First) {
  Word year = 0, month = 0, day = 0;
  DecodeDate(First, year, month, day);
  return EncodeDate(year, month, DaysInAMonth(year, month));
}

// The constructor ends in document mode, so a journal window is set up as a document window first
// and then renamed, relabelled and given its own settings by the second SetJournalMode call.
TNotesAndJournalsForm* MakeNotesWindow(TComponent* Owner, bool Journal) {
  auto* window = new TNotesAndJournalsForm(Owner);
  window->SetJournalMode(Journal);
  (Journal ? JournalsForm : NotesForm) = window;
  return window;
}

// The comma expression runs during static initialisation and is there for its side effect: both
// factories are registered before any section is asked for. The value itself is just true.
const bool NotesAndJournalsRegistered =
    (RegisterSectionForm(SectionDocuments, [](TComponent* Owner) -> TBaseSubForm* { return MakeNotesWindow(Owner, false); }),
     RegisterSectionForm(SectionJournal, [](TComponent* Owner) -> TBaseSubForm* { return MakeNotesWindow(Owner, true); }),
     true);

TPanel* NJPanel(TComponent* Owner, TWinControl* Parent, const char* Name, TAlign Align) {
  auto* panel = new TPanel(Owner);
  panel->SetName(Name);
  panel->SetParent(Parent);
  panel->SetAlign(Align);
  panel->SetBevelOuter(bvNone);
  panel->SetShowCaption(false);
  return panel;
}

// Only the thickness is set, 3 pixels across the direction of the split; the alignment stretches
// the other dimension to the parent.
TPlixSplitter* NJSplitter(TComponent* Owner, TWinControl* Parent, const char* Name, TAlign Align) {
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

}  // namespace

// The build order matters: the navigator's toolbar takes the actions made by BuildActions, the
// pane docks into the PanelRVE made by BuildRightSide, and SetJournalMode comes last because it
// touches the tree, the navigator, the filter menu and the pane.
TNotesAndJournalsForm::TNotesAndJournalsForm(TComponent* AOwner) : TBaseSubForm(AOwner) {
  SetName("NotesAndJournalsForm");
  SetCaption(u"Vellumix ");
  Section = SectionDocuments;
  BuildActions();
  BuildNavigator();
  BuildRightSide();
  BuildQuickSearchBar();
  BuildImportExport();

  // The pane as every host docks it: owned by the application, no border,
  // filling its panel.
  NoteEdit = new TNoteEditForm(Application);
  NoteEdit->SetName("NJNoteEdit");
  // A pane closed on its own (and so freed) is forgotten here.
  NoteEdit->FreeNotification(this);
  // Docking hides the ruler, the tools panel and two toolbars, so it comes before SetJournalMode
  // loads the stored layout, which may show them again.
  NoteEdit->DockInto(PanelRVE);
  NoteEdit->EditorMode = 0;
  // Nothing can be typed until ShowNode has found an item to which the text belongs.
  NoteEdit->rve->SetReadOnly(true);

  if (dm != nullptr) {
    vstNJTree->SetImages(dm->ImageListFolders);
    vstNJTree->SetStateImages(dm->ImageListFlagMarkers);
    AssignNavigationTreeHandlers(*dm, *vstNJTree);
    dm->AssignLinksListHandlers(vstNoteLinksList);
    mmfolder->CustomIcons = dm->ImageListFolders;
    mmfolder->SmallImages = dm->ImageListFolders;
    mmfolder->FlagImages = dm->ImageListFlagMarkers;
  }
  SetJournalMode(false);
}

// The FAlive flag goes down first, so that a closure still queued by DoShow leaves the window
// alone. FolderTreeViews and the two global pointers are changed only where they point at this
// window, because another one may have taken them over.
TNotesAndJournalsForm::~TNotesAndJournalsForm() {
  *FAlive = false;
  // The conversion view goes before its sheet.
  delete rveNotes;
  rveNotes = nullptr;
  if (dm != nullptr && dm->FolderTreeViews == this) {
    // The messages window answers the folder trees again when it is there.
    dm->FolderTreeViews = dynamic_cast<TFolderTreeViews*>(dm->SectionForms[static_cast<size_t>(SectionMessages)]);
  }
  if (NotesForm == this) NotesForm = nullptr;
  if (JournalsForm == this) JournalsForm = nullptr;
  // The pane goes with its window.
  if (NoteEdit != nullptr) {
    // The notification is withdrawn before the delete, so that freeing the pane does not call back
    // into a window that is itself being destroyed.
    NoteEdit->RemoveFreeNotification(this);
    delete NoteEdit;
  }
  // The preview editor was created without an owner, so nobody else frees it; it is null when no
  // preview was ever read, which delete accepts.
  delete FPreviewEditor;
}

// Drops pointers to components that are being freed elsewhere. The component is compared by
// address only, since it is already on its way out.
void TNotesAndJournalsForm::Notification(TComponent* AComponent, TOperation Operation) {
  TBaseSubForm::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == NoteEdit) NoteEdit = nullptr;
  if (AComponent == FJotletWindow) {
    FJotletWindow = nullptr;
    // The item is shown again as the other window left it, editable.
    if (const TFolderNodeData* focused = FocusedFolder();
        focused != nullptr && focused->id == FJotletItemId && CurrentItemId() == FJotletItemId &&
        !ComponentState().Contains(csDestroying))
      ShowNode(*focused);
    // Reset after the comparison above, which needs the id to tell whether the item on show is the
    // one the other window was editing.
    FJotletItemId = -1;
  }
}

// ---- building ----

void TNotesAndJournalsForm::BuildNavigator() {
  PanelNotesNav = NJPanel(this, PanelBodyBack, "PanelNotesNav", alLeft);
  PanelNotesNav->SetWidth(250);
  SplitterNotes = NJSplitter(this, PanelBodyBack, "SplitterNotes", alLeft);
  // Controls with the same alignment are ordered by position, so the splitter is placed just past
  // the panel, at 251 for a width of 250, to end up on its right side.
  SplitterNotes->SetLeft(PanelNotesNav->Width() + 1);

  auto* dock = new TSpTBXDock(this);
  dock->SetName("tbNavigatorDock");
  dock->SetParent(PanelNotesNav);
  dock->SetPosition(dpTop);
  tbNavigator = new TSpTBXToolbar(this);
  tbNavigator->SetName("tbNavigator");
  tbNavigator->SetCaption(u"Navigator Toolbar");
  tbNavigator->SetParent(dock);
  if (dm != nullptr) tbNavigator->SetImages(dm->ImageListSmall);
  for (TAction* a : {actAddNote, actAddSubFolder, actRename, actDelete, actMoveUp, actMoveDown}) {
    auto* item = new TSpTBXItem(this);
    item->SetAction(a);
    tbNavigator->Items()->Add(item);
  }
  smFilter = new TSpTBXSubmenuItem(this);
  smFilter->SetName("SpTBXSubmenuItem6");
  smFilter->SetCaption(u"Filter");
  static const char16_t* const filters[] = {u"Show Journals for All Shown Dates", u"Show Journals for Selected Dates",
                                            u"Show All Journals"};
  // The tag is the view mode itself: 0 shows the navigator's month, 1 the selected dates and 2
  // everything. The item names run from SpTBXItem41 to SpTBXItem43.
  for (Integer tag = 0; tag < 3; ++tag) {
    auto* item = new TSpTBXItem(this);
    item->SetName(("SpTBXItem4" + IntToStr(tag + 1)).c_str());
    item->SetCaption(filters[tag]);
    item->SetTag(tag);
    item->SetRadioItem(true);
    item->OnClick = [this, tag](TObject*) { FilterItemClick(tag); };
    smFilter->Add(item);
    FilterItems.push_back(item);
  }
  // The check marks are worked out each time the menu opens, because the mode also changes when
  // settings are loaded, not just by a click here.
  smFilter->OnPopup = [this](TObject*) {
    for (TSpTBXItem* item : FilterItems) item->SetChecked(item->Tag() == ViewMode());
  };
  tbNavigator->Items()->Add(smFilter);

  // The date toolbar is kept, hidden, for its date box.
  auto* dateDock = new TSpTBXDock(this);
  dateDock->SetName("tbJournalDateDock");
  dateDock->SetParent(PanelNotesNav);
  dateDock->SetPosition(dpTop);
  tbJournalDate = new TSpTBXToolbar(this);
  tbJournalDate->SetName("tbJournalDate");
  tbJournalDate->SetCaption(u"Journal Date");
  tbJournalDate->SetParent(dateDock);
  edDateFrom = new TplixEdit(this);
  edDateFrom->SetName("edDateFrom");
  edDateFrom->SetParent(tbJournalDate);
  edDateFrom->SetWidth(90);
  // Enter runs the same command as the action; clearing the key keeps the edit box from handling
  // it as well.
  edDateFrom->OnKeyPress = [this](TObject*, WideChar& Key) {
    if (Key != u'\r') return;
    Key = 0;
    actGoToDateExecute();
  };
  dateDock->SetVisible(false);

  JournalDateNavigator = new TDateNavigator(this);
  JournalDateNavigator->SetName("JournalDateNavigator");
  JournalDateNavigator->SetParent(PanelNotesNav);
  JournalDateNavigator->SetAlign(alTop);
  // Below the navigator's toolbar.
  JournalDateNavigator->SetTop(dock->Top() + dock->Height() + 1);
  // The navigator's tag is the storage of the view mode that ViewMode and SetViewMode work on, so
  // it must not be used for anything else.
  JournalDateNavigator->SetTag(0);
  JournalDateNavigator->OnSelectionChanged = [this](TObject*) { JournalDateNavigatorSelectionChanged(); };
  JournalDateNavigator->OnPeriodChanged = [this](TObject*) { JournalDateNavigatorPeriodChanged(); };
  // A tree node dropped on a day re-dates it.
  JournalDateNavigator->OnDragOver = [this](TObject*, TObject* Source, Integer, Integer, TDragState, bool& Accept) {
    // Only a drag that starts in this window's own tree is taken, and only with a focused node,
    // since RedateFocusedNode works on the focus and not on the dragged data.
    Accept = FoldersOpen() && vstNJTree->FocusedNode() != nullptr && Source == vstNJTree;
  };
  JournalDateNavigator->OnDragDrop = [this](TObject*, TObject* Source, Integer X, Integer Y) {
    if (Source != vstNJTree) return;
    // A drop counts only when the point gives a day above 0; otherwise the entry keeps its date.
    const TDateTime day = JournalDateNavigator->DayAt(X, Y);
    if (day > 0) RedateFocusedNode(day);
  };

  PanelNotesDet = NJPanel(this, PanelNotesNav, "PanelNotesDet", alBottom);
  PanelNotesDet->SetHeight(160);
  SplitterNotesDet = NJSplitter(this, PanelNotesNav, "SplitterNotesDet", alBottom);
  // One pixel above the panel, so that among the controls aligned to the bottom the splitter lands
  // over the panel and not under it.
  SplitterNotesDet->SetTop(PanelNotesDet->Top() - 1);
  PanelRecordTabs = NJPanel(this, PanelNotesDet, "PanelRecordTabs", alTop);
  PanelRecordTabs->SetHeight(20);
  // One slanted tab over the links, in the record windows' strip style.
  RecordTabs = new TplixTabset(this);
  RecordTabs->SetName("RecordTabs");
  RecordTabs->SetParent(PanelRecordTabs);
  RecordTabs->SetAlign(alClient);
  RecordTabs->SetTabStyle(tsSingleSlant);
  RecordTabs->AdvTabs()->Add()->SetCaption(u"Related Links");
  RecordTabs->SetTabIndex(0);
  if (dm != nullptr && dm->ImageListSmall != nullptr) {
    RecordTabs->Scroller()->SetArrowImages(dm->ImageListSmall);
    RecordTabs->Scroller()->SetPrevImageIndex(232);
    RecordTabs->Scroller()->SetNextImageIndex(233);
  }
  vstNoteLinksList = new TVirtualStringTree(this);
  vstNoteLinksList->SetName("vstNoteLinks");
  vstNoteLinksList->SetParent(PanelNotesDet);
  vstNoteLinksList->SetAlign(alClient);
  vstNoteLinksList->Header()->SetVisible(true);
  for (const auto& [caption, width] :
       std::initializer_list<std::pair<const char16_t*, Integer>>{{u"Name", 150}, {u"Details", 100}, {u"Date", 100}}) {
    TVirtualTreeColumn* column = vstNoteLinksList->Header()->Columns()->Add();
    column->SetText(caption);
    column->SetWidth(width);
  }

  vstNJTree = new TVirtualStringTree(this);
  vstNJTree->SetName("vstNJTree");
  vstNJTree->SetParent(PanelNotesNav);
  vstNJTree->SetAlign(alClient);
  vstNJTree->Header()->Columns()->Add()->SetWidth(220);
  vstNJTree->SetFocusedColumn(0);
  vstNJTree->SetEditable(true);
}

void TNotesAndJournalsForm::BuildRightSide() {
  // PanelFolder and PanelRVE both fill the same space, so only one may be visible at a time.
  // ShowNode, ShowFolderCards and ShowNoNode swap them as a pair.
  PanelFolder = NJPanel(this, PanelBodyBack, "PanelFolder", alClient);
  mmfolder = new TNoteboard(this);
  mmfolder->SetName("mmfolder");
  mmfolder->SetParent(PanelFolder);
  mmfolder->SetAlign(alClient);
  mmfolder->DefaultCanvasColor = mmfolder->CanvasColor = Color32(ThemeBtnFace);
  mmfolder->BodyEditors = false;
  // With AutoArrange on, ShowFolderCards lays the cards out in rows each time it fills the board,
  // so a position chosen by hand would not last; moving cells is turned off to match.
  mmfolder->AutoArrange = true;
  mmfolder->CanMoveCells = false;
  mmfolder->ShowSizeHandles = false;
  mmfolder->DefaultBlock.Width = 100;
  mmfolder->DefaultBlock.Height = 90;
  mmfolder->DefaultBlock.BorderWidth = 1;
  mmfolder->DefaultBlock.BorderVisible = true;
  mmfolder->DefaultBlock.ShadowVisible = false;
  mmfolder->OnDoubleClick = [this](TObject*) { mmfolderDoubleClick(); };
  PanelRVE = NJPanel(this, PanelBodyBack, "PanelRVE", alClient);
  PanelRVE->SetVisible(false);
  DropFiles = new TDropComboTarget(this);
  DropFiles->SetName("NJDropFiles");
  // A drag without files, such as plain text, is refused before it can reach the drop handler.
  DropFiles->OnAcceptFormat = [](TDropComboTarget& Drop, TWinControl*, bool& Accept) {
    Accept = !Drop.Files().empty();
  };
  DropFiles->OnDrop = [this](TDropComboTarget& Drop, TWinControl* Target, TPoint) {
    // On the links list the data module links them to the current item.
    if (Target == vstNoteLinksList && dm != nullptr)
      dm->LinkFilesToCurrentItem(Drop.Files());
    else
      LinkDroppedFiles(Drop.Files());
  };
}

// ---- the two modes ----

void TNotesAndJournalsForm::SetJournalMode(bool Journal) {
  // Set before anything else, since the code called from here, LoadSettings among it, reads
  // JournalMode to choose what it does.
  JournalMode = Journal;
  // The program's second window of this kind: the toolbar layouts are kept
  // under the window's name.
  SetName(Journal ? "NotesAndJournalsForm_1" : "NotesAndJournalsForm");
  Section = Journal ? SectionJournal : SectionDocuments;
  vstNJTree->SetTag(Section);
  JournalDateNavigator->SetVisible(Journal);
  actAddNewFolder->SetCaption(u"Add Folder");
  actAddNewFolder->SetHint(u"Add Folder");
  actAddSubFolder->SetCaption(u"Add Sub Folder");
  actAddSubFolder->SetHint(u"Add Sub Folder");
  actAddNote->SetCaption(Journal ? u"Add A New Journal" : u"Add a New Note");
  actAddNote->SetHint(actAddNote->Caption());
  smFilter->SetVisible(Journal);
  smFilter->SetEnabled(Journal);
  actGoToToday->SetVisible(Journal);
  actGoToDate->SetVisible(Journal);
  if (dm != nullptr) {
    NoteEdit->LoadLayout(LayoutName());
    JournalDateNavigator->SetStartOfWeek(dm->Settings.dnStartOfWeek);
    JournalDateNavigator->SetFirstWeekOfYear(dm->Settings.dnFirstWeekOfYear);
    JournalDateNavigator->SetShowWeekNumbers(dm->Settings.dnShowWeekNumbers);
  }
  // The height follows the font, with 8 as the smallest size counted: size 8 gives 144 pixels and
  // size 10 gives 180. Font sizes below 8, negative ones included, also give 144.
  JournalDateNavigator->SetHeight(18 * std::max<Integer>(8, JournalDateNavigator->Font()->Size()));
  LoadSettings();
  // The journal window takes over the folder tree role from whoever held it; the destructor hands
  // it back to the messages window. A document window never claims it.
  if (dm != nullptr && Journal) dm->FolderTreeViews = this;
}

// Yields -1 unless the section's chosen folder is an item of this window's kind. The id alone is
// not enough, because it may still name the last item after a folder has been chosen.
Integer TNotesAndJournalsForm::CurrentItemId() const {
  if (dm == nullptr) return -1;
  const auto& chosen = dm->ChosenFolders[static_cast<size_t>(Section)];
  const Integer id = JournalMode ? dm->CurrentJournalID : dm->DatabaseState.CurrentNoteID;
  return chosen.FolderType == ItemType() && id >= 0 ? id : -1;
}

bool TNotesAndJournalsForm::FoldersOpen() const { return dm != nullptr && dm->Table("Folders").GetActive(); }

// The record belongs to its tree node, so the pointer must not be kept across LoadFolderTree,
// which clears the tree. Callers test it for null.
const TFolderNodeData* TNotesAndJournalsForm::FocusedFolder() const {
  return vstNJTree->GetNodeRecord<TFolderNodeData>(vstNJTree->FocusedNode());
}

TBaseVirtualTree* TNotesAndJournalsForm::vstNoteLinks() { return vstNoteLinksList; }
TBaseVirtualTree* TNotesAndJournalsForm::FolderTree() { return vstNJTree; }
TBaseVirtualTree* TNotesAndJournalsForm::JournalTree() { return JournalMode ? vstNJTree : nullptr; }

// This window can stand in as the folder tree view, but the mail list belongs to the messages
// window, so the question is passed on. The test against this prevents an endless call to itself;
// without a messages window the answer is false.
bool TNotesAndJournalsForm::MailListFiltered() {
  auto* mail = dm != nullptr ? dynamic_cast<TFolderTreeViews*>(dm->SectionForms[static_cast<size_t>(SectionMessages)])
                             : nullptr;
  return mail != nullptr && mail != this && mail->MailListFiltered();
}

// Passed on to the messages window in the same way as MailListFiltered, with the same guard and
// the same default.
bool TNotesAndJournalsForm::TasksListFiltered() {
  auto* mail = dm != nullptr ? dynamic_cast<TFolderTreeViews*>(dm->SectionForms[static_cast<size_t>(SectionMessages)])
                             : nullptr;
  return mail != nullptr && mail != this && mail->TasksListFiltered();
}

WideString TNotesAndJournalsForm::HeaderTitle() const {
  if (dm == nullptr) return WideString();
  return dm->ChosenFolders[static_cast<size_t>(Section)].FolderName;
}

// ---- the tree ----

void TNotesAndJournalsForm::LoadFolderTree() {
  // Rebuilds the tree from a single root node and tries to bring the user back to the same place.
  // Without an open Folders table the tree is left as it is.
  if (!FoldersOpen()) return;
  Tdm& d = *dm;
  Integer select = JournalMode ? -1 : d.DatabaseState.CurrentNoteID;
  WideString path;
  if (TVirtualNode* focused = vstNJTree->FocusedNode()) {
    // The path and the id are taken now, because Clear below destroys the focused node together
    // with its record.
    path = d.GetNodePathText(vstNJTree, focused);
    if (const TFolderNodeData* data = FocusedFolder()) select = data->id;
  }
  const Integer top = d.GetTopFolderId(TopFolderType());
  vstNJTree->BeginUpdate();
  vstNJTree->Clear();
  TVirtualNode* root = vstNJTree->AddChild(nullptr);
  auto record = std::make_unique<TFolderNodeData>();
  record->id = top;
  record->Name = JournalMode ? u"Journals" : u"Documents";
  record->FolderType = TopFolderType();
  record->ImageIndex = JournalMode ? 13 : 15;
  // The raw pointer stays valid after the move, since the node then owns the same record;
  // ReadFolderNode fills it in place.
  TFolderNodeData* data = record.get();
  vstNJTree->SetNodeRecord(root, std::move(record));
  if (top > 0) d.ReadFolderNode(top, *data);
  vstNJTree->ReinitNode(root, false);
  // A node must be marked as having children before it can be expanded, so the flag is set between
  // ReinitNode and SetExpanded.
  vstNJTree->SetHasChildren(root, true);
  vstNJTree->SetExpanded(root, true);
  vstNJTree->EndUpdate();
  if (!JournalMode) d.RestoreTreeExpandedState(u"DocumentsTreeExpandedNodes", vstNJTree);
  if (!path.empty()) d.ExpandNodesFromIdList(vstNJTree, path);
  // The focus falls back in steps: the item focused before, then the top folder, then simply the
  // first node. In journal mode without an earlier focus select is -1, so the search normally ends
  // at the top folder.
  if (d.LocateRootNodeById(vstNJTree, select) == nullptr) d.LocateRootNodeById(vstNJTree, top);
  if (vstNJTree->FocusedNode() == nullptr) vstNJTree->SetFocusedNode(vstNJTree->GetFirst());
  if (TVirtualNode* focused = vstNJTree->FocusedNode()) vstNJTree->SetExpanded(focused, true);
  vstNJTree->Invalidate();
  // Two zeros stand for the month the navigator shows.
  if (JournalMode) LoadJournalDates(0, 0);
}

// ---- showing and saving ----

void TNotesAndJournalsForm::ShowNoNode() {
  // The text is thrown away here, so callers save first. The modified flag is cleared after the
  // load; otherwise the next SaveCurrent could write the emptied pane over an item.
  if (NoteEdit != nullptr) {
    NoteEdit->LoadContentFromText(WideString());
    NoteEdit->rve->SetReadOnly(true);
    NoteEdit->SetIsModified(false);
  }
  mmfolder->ClearBoard();
  mmfolder->RefreshBoard();
  PanelRVE->SetVisible(false);
  PanelFolder->SetVisible(true);
}

// Fills the right side for a tree node: an item opens in the editor, a folder or the top node
// shows cards, and another type just leaves the editor empty. Changes in the pane are replaced
// without a question, so SaveCurrent has to come before this.
void TNotesAndJournalsForm::ShowNode(const TFolderNodeData& Node) {
  if (NoteEdit == nullptr) return;
  const Integer type = Node.FolderType;
  if (type != ItemType()) {
    NoteEdit->LoadContentFromText(WideString());
    NoteEdit->rve->SetReadOnly(true);
    NoteEdit->SetIsModified(false);
    if (type == TopFolderType() || type == FolderKind()) ShowFolderCards(Node);
    return;
  }
  PanelFolder->SetVisible(false);
  PanelRVE->SetVisible(true);
  IsLoading = true;
  TPlixDBTable* table = dm != nullptr ? &dm->Table(PropertiesTable()) : nullptr;
  // Locate moves the shared table to the item's row, and ReadDocumentBody then reads from that
  // current row; the order cannot be swapped. No row means an empty editor.
  if (table != nullptr && table->GetActive() && table->Locate(PropertiesKey(), Variant(Node.id), {})) {
    try {
      ReadDocumentBody(*NoteEdit, *table);
    } catch (const std::exception&) {
      // A body that cannot be read leaves the editor empty.
      NoteEdit->LoadContentFromText(WideString());
    }
  } else {
    NoteEdit->LoadContentFromText(WideString());
  }
  NoteEdit->rve->CaretToStart();
  // Cleared after the load and the caret move, so that merely looking at an item does not make
  // SaveCurrent write it back.
  NoteEdit->SetIsModified(false);
  bool readOnly = NoteEdit->BodyUnread();
  if (dm != nullptr && !dm->SignInState().HasRight(JournalMode ? 44 : 41)) readOnly = true;
  // Asked last, and only while the item would still be editable, because the call does more than
  // answer: it also brings the other window to the front. Read-only here keeps the same body from
  // being edited in two places.
  if (!readOnly && IsOpenInJotletWindow(Node.id)) readOnly = true;
  NoteEdit->rve->SetReadOnly(readOnly);
  IsLoading = false;
}

// Shows and raises each Jotlet window bound to the item and tells whether there was one. The loop
// runs on after a match, so several windows on one item all come forward. Id must be a real id,
// since unbound windows hold -1 and would match it.
bool TNotesAndJournalsForm::IsOpenInJotletWindow(Integer Id) {
  bool found = false;
  for (TJotletForm* jotlet : JotletWindowList().Forms()) {
    if ((JournalMode ? jotlet->BoundDiaryId : jotlet->BoundNoteId) != Id) continue;
    jotlet->Show();
    jotlet->BringToFront();
    found = true;
  }
  return found;
}

// Writes the pane's text to the current item when it was changed. The target comes from
// CurrentItemId, so the call has to precede any change of the chosen folder or of the current ids.
// With no current item it returns quietly and the pane stays modified.
void TNotesAndJournalsForm::SaveCurrent() {
  if (dm == nullptr || !FoldersOpen() || NoteEdit == nullptr || !NoteEdit->IsModified()) return;
  const Integer id = CurrentItemId();
  if (id < 0) return;
  Tdm& d = *dm;
  if (!d.Table(PropertiesTable()).GetActive()) return;
  // The body first: when it cannot be written nothing is posted and the
  // pane stays modified, so that the user's text is not dropped.
  if (!SaveDocumentBody(*NoteEdit, JournalMode, id)) {
    if (d.Dialogs != nullptr)
      d.Dialogs->ShowMessage(TDataModuleMessage::Error,
                             JournalMode ? u"The journal entry could not be saved." : u"The document could not be saved.");
    return;
  }
  TPlixDBTable& folders = d.Table("Folders");
  if (folders.Locate("id", Variant(id), {})) {
    folders.Edit();
    folders.SetDateTime("ModifiedDate", Now());
    folders.SetDateTime("LastIndexTime", 0);
    folders.Post();
  }
  // Reached even when the Folders row was not found, because the body itself has been stored by
  // then.
  NoteEdit->SetIsModified(false);
}

// ---- the cards ----

void TNotesAndJournalsForm::ShowFolderCards(const TFolderNodeData& Node) {
  // Fills the board with one card for each child row that passes the type, date and access tests
  // below. Each way out, the error path included, has to lower IsLoading again.
  PanelRVE->SetVisible(false);
  PanelFolder->SetVisible(true);
  IsLoading = true;
  mmfolder->ClearBoard();
  mmfolder->CanvasColor = Color32(ThemeBtnFace);
  if (dm == nullptr || !dm->VxOrg().GetConnected()) {
    mmfolder->RefreshBoard();
    IsLoading = false;
    return;
  }
  Tdm& d = *dm;
  // Zero means no limit. Documents, and journals in view mode 2, leave both at zero, so the date
  // tests in the loop let every row pass.
  TDateTime from = 0, until = 0;
  if (JournalMode) {
    switch (ViewMode()) {
      case 0: ShownDates(from, until); break;
      case 1:
        // Selected dates were asked for but none are selected: the board stays empty instead of
        // showing everything.
        if (!JournalSelectedDates(from, until)) {
          mmfolder->RefreshBoard();
          IsLoading = false;
          return;
        }
        break;
      default: break;
    }
  }
  TPlixDBQuery query(&d.VxOrg());
  query.SetDatabaseName(d.VxOrg().DatabaseName());
  // The node's id is a number: no text of a row reaches the statement.
  query.GetSQL().SetText(u"SELECT * FROM Folders WHERE (ParentId=\"" + UTF8Decode(IntToStr(Node.id)) +
                         u"\") ORDER BY Folders.CreationDate;");
  // Worked out once, as it is the same for all children. It starts from the focused tree node, so
  // Node is expected to be the focused one.
  const bool grantedAbove = d.GetNearestFolderId(vstNJTree, vstNJTree->FocusedNode()) > 0;
  mmfolder->BeginUpdate();
  try {
    query.Open();
    for (; !query.GetEof(); query.Next()) {
      const Integer type = query.GetInteger("FolderType");
      // In this loop 201 and 101 are handled as folders, 202 and 102 as items; other child types
      // get no card.
      if (type != 201 && type != 202 && type != 101 && type != 102) continue;
      const Integer id = query.GetInteger("id");
      const TDateTime created = query.GetDateTime("CreationDate");
      if (type == 101 || type == 102) {
        // Both sides are cut to whole days. An entry made on 31 March at 18:00 stays within a
        // range ending 31 March, although that end is held as midnight.
        if (from > 0 && NJDay(created) < NJDay(from)) continue;
        if (until > 0 && NJDay(created) > NJDay(until)) continue;
      }
      // A child is shown when the user's folder list has it or when a folder above grants it;
      // failing both, it is skipped without a trace.
      if (d.UserFolderIndex(id) == -1 && !grantedAbove) continue;
      TmmObjectBase* card = mmfolder->AddBlock(-1, -1);
      // The card carries the id of its Folders row, by which mmfolderDoubleClick finds the
      // matching tree node.
      card->id = id;
      card->InternalId = id;
      card->TitleText = query.GetWideString("Name");
      const bool folder = type == 201 || type == 101;
      card->TitleBackground = Color32(folder ? ThemeBtnFace : ThemeBtnHighlight);
      card->BodyBackground = Color32(ThemeWindow);
      card->BorderColor = Color32(ThemeBtnShadow);
      // Folders show their notes. Items show the start of their body and fall back to the notes
      // when the preview is empty, which includes a body that could not be read.
      card->DescriptionText = folder ? query.GetWideString("Notes") : CardPreview(id);
      if (!folder && card->DescriptionText.empty()) card->DescriptionText = query.GetWideString("Notes");
      card->DescriptionFont->SetColor(ThemeBtnShadow);
      const Integer flag = query.GetInteger("flag1");
      // Rows keep 0 (or -1) for no marker.
      if (flag > 0) {
        card->FlagId = flag;
        card->FlagIndex = d.GetFlagImageIndex(flag);
      }
      if (type == 102 && created > 0) {
        card->FooterVisible = true;
        card->FooterBackground = Color32(ThemeBtnFace);
        card->FooterFont->SetColor(ThemeWindowText);
        card->FooterText = UTF8Decode(FormatDateTime("dddddd", created));
      }
      const bool custom = query.GetBoolean("fldrusecustomfont");
      const WideString fontName = query.GetWideString("fldrfontname");
      const Integer fontSize = query.GetInteger("fldrfontsize");
      TFont& title = *card->TitleFont;
      title.SetName(custom && !fontName.empty() ? fontName : WideString(u"MS Shell Dlg 2"));
      // Only sizes from 1 to 499 are taken from the row: 12 stays 12, while 0 or 500 gives the
      // default of 8.
      title.SetSize(custom && fontSize > 0 && fontSize < 500 ? fontSize : 8);
      title.SetColor(ThemeWindowText);
      TFontStyles style{};
      if (custom) {
        const TColor color = static_cast<TColor>(query.GetInteger("fldrfontcolor"));
        // A stored 0 counts as no colour chosen, although it is also the value of black, so such a
        // title keeps the theme's text colour and stays readable on dark themes.
        if (color != 0 && color != clNone && color != clWindowText) title.SetColor(color);
        if (query.GetBoolean("fldrfontbold")) style.Include(fsBold);
        if (query.GetBoolean("fldrfontitalic")) style.Include(fsItalic);
        if (query.GetBoolean("fldrfontunderline")) style.Include(fsUnderline);
        if (query.GetBoolean("fldrfontstrikeout")) style.Include(fsStrikeOut);
      }
      title.SetStyle(style);
      // The tile's icon: the folder type's, or the row's own.
      const Integer stored = query.GetInteger("ImageIndex");
      // A stored index of 61 goes to FolderRowImageIndex; 60 and below give the picture of the
      // folder type.
      card->CustomIconIndex =
          stored > 60 ? d.FolderRowImageIndex(id, type, stored, query) : d.GetFolderTypeImageIndex(type);
    }
  } catch (...) {
    // Balances BeginUpdate and lowers IsLoading before the error travels on, so the board is not
    // left locked after a failed query.
    mmfolder->EndUpdate();
    IsLoading = false;
    throw;
  }
  mmfolder->EndUpdate();
  if (mmfolder->AutoArrange) mmfolder->ArrangeInRows();
  mmfolder->RefreshBoard();
  IsLoading = false;
}

// Returns the first plain text of an item's body, at most 500 characters for a journal entry and
// 1500 for a document. It moves the current row of the shared properties table, so a caller must
// not count on that row afterwards. Failures give an empty text, so one bad body does not stop the
// other cards.
WideString TNotesAndJournalsForm::CardPreview(Integer Id) {
  TPlixDBTable& table = dm->Table(PropertiesTable());
  if (!table.GetActive() || !table.Locate(PropertiesKey(), Variant(Id), {})) return WideString();
  const std::size_t limit = JournalMode ? 500 : 1500;
  try {
    std::unique_ptr<TStream> blob = table.CreateBlobStream("DocumentBody", TPlixDBTable::bsRead);
    // Bodies of 10 bytes or fewer are taken as empty, which spares the editor a load.
    if (!blob || blob->GetSize() <= 10) return WideString();
    // Every stored form, XML included, is read by the editor and its plain
    // text taken: converting the XML's markup showed its style sheet.
    if (FPreviewEditor == nullptr) {
      // One hidden editor is made for the first preview and used again for all later ones, as
      // creating a whole form for each card would be slow.
      FPreviewEditor = new TNoteEditForm(nullptr);
      FPreviewEditor->SetName("NJPreviewEditor");
    }
    ReadDocumentBody(*FPreviewEditor, table);
    WideString text;
    TCustomRVData& data = FPreviewEditor->rve->RVData();
    // The loop ends as soon as the limit is reached, so a long body is not walked to its end. The
    // last item may overshoot: 480 characters plus an item of 100 make 580, which the resize below
    // cuts to 500 for a journal entry.
    for (Integer i = 0; i < data.ItemCount() && text.size() < limit; ++i) {
      // A line break goes in only where an item starts a paragraph; several items within one
      // paragraph are joined directly. Items that are not text, such as pictures, add nothing.
      if (i > 0 && data.IsParaStart(i)) text += u"\r\n";
      if (data.GetItem(i).IsText()) text += data.GetItemTextW(i);
    }
    if (text.size() > limit) text.resize(limit);
    return text;
  } catch (const std::exception&) {
    return WideString();
  }
}

void TNotesAndJournalsForm::mmfolderDoubleClick() {
  // Opening a card means selecting its node in the tree.
  if (dm != nullptr && mmfolder->FocusedBlock != nullptr) dm->SelectNodeById(vstNJTree, mmfolder->FocusedBlock->id);
}

// ---- the journal's navigator ----

Integer TNotesAndJournalsForm::ViewMode() const { return static_cast<Integer>(JournalDateNavigator->Tag()); }

// A mode outside 0 to 2, for instance a damaged setting of 7, becomes 0.
void TNotesAndJournalsForm::SetViewMode(Integer Mode) {
  JournalDateNavigator->SetTag(Mode >= 0 && Mode <= 2 ? Mode : 0);
}

// The range runs from the navigator's first date to the end of that same month: 1 March gives 1 to
// 31 March. Both ends are at midnight.
void TNotesAndJournalsForm::ShownDates(TDateTime& First, TDateTime& Last) const {
  First = JournalDateNavigator->FirstDate();
  Last = NJMonthEnd(First);
}

// Returns false when nothing is selected; the two dates are assigned even then and should not be
// used.
bool TNotesAndJournalsForm::JournalSelectedDates(TDateTime& First, TDateTime& Last) {
  First = JournalDateNavigator->SelStart();
  Last = JournalDateNavigator->SelFinish();
  return First > 0;
}

// Describes the period for the status bar. One selected day is written as a single date instead of
// a range from the day to itself, and a failure gives an empty text because the caption is not
// worth an error.
WideString TNotesAndJournalsForm::GetSelectedPeriodText() {
  try {
    TDateTime first = 0, last = 0;
    switch (ViewMode()) {
      case 0:
        ShownDates(first, last);
        return UTF8Decode(FormatDateTime("dddddd", first) + " to " + FormatDateTime("dddddd", last));
      case 1:
        if (!JournalSelectedDates(first, last)) return WideString();
        if (NJDay(first) == NJDay(last)) return UTF8Decode(FormatDateTime("dddddd", first));
        return UTF8Decode(FormatDateTime("dddddd", first) + " to " + FormatDateTime("dddddd", last));
      default: return u"All";
    }
  } catch (const std::exception&) {
    return WideString();
  }
}

void TNotesAndJournalsForm::UpdateStatusText(TDateTime From, TDateTime Until) {
  if (StatusBarCaptionItem == nullptr) return;
  StatusBarCaptionItem->SetCaption(UTF8Decode("Calendar: " + DateToStr(From) + " to " + DateToStr(Until)) +
                                   u"   Selected Period: " + GetSelectedPeriodText());
}

// Reads which days have entries and marks them in the navigator. A zero for either date is
// replaced by the matching end of the month shown. The days come from DiaryDate, whereas the cards
// are filtered by CreationDate.
void TNotesAndJournalsForm::LoadJournalDates(TDateTime FromDate, TDateTime ToDate) {
  if (dm == nullptr || !dm->VxOrg().GetConnected() || !FoldersOpen() || !dm->Table("DiaryProperties").GetActive())
    return;
  TDateTime first = 0, last = 0;
  ShownDates(first, last);
  if (FromDate == 0) FromDate = first;
  if (ToDate == 0) ToDate = last;
  UpdateStatusText(FromDate, ToDate);
  FMarkedDays.clear();
  TPlixDBQuery query(&dm->VxOrg());
  query.SetDatabaseName(dm->VxOrg().DatabaseName());
  query.GetSQL().SetText(
      u"SELECT DiaryDate FROM DiaryProperties WHERE (DiaryDate>=:deFrom) and (DiaryDate<=:deUntil) ");
  query.ParamByName("deFrom")->SetAsDateTime(std::floor(FromDate));
  // The whole last day: entries hold their day with a time of day.
  query.ParamByName("deUntil")->SetAsDateTime(std::floor(ToDate) + 1 - 1.0 / 86400);
  query.Open();
  // The set holds whole days, so three entries on one date give one mark.
  for (; !query.GetEof(); query.Next()) FMarkedDays.insert(NJDay(query.GetDateTime("DiaryDate")));
  JournalDateNavigator->SetMarkedDays(FMarkedDays);
  JournalDateNavigator->Invalidate();
}

// The navigator is updated only when the day was not marked before, which the second member of the
// insert result tells.
void TNotesAndJournalsForm::AddMarkedDay(TDateTime Day) {
  if (FMarkedDays.insert(NJDay(Day)).second) JournalDateNavigator->SetMarkedDays(FMarkedDays);
}

void TNotesAndJournalsForm::GoToDate(TDateTime Date) {
  JournalDateNavigator->SetDate(Date);
  Refresh();
}

// The common reaction to a new date, period or filter: save, forget the current entry, empty the
// right side and refresh. SetDateBox also copies the selection's start into the date box.
void TNotesAndJournalsForm::NavigatorChanged(bool SetDateBox) {
  // Saving must come first. The lines below set the current ids to -1, and after that SaveCurrent
  // would find no item to write to.
  SaveCurrent();
  // Raised while the window refreshes, so that navigator events caused by the refresh do not start
  // this method again. The catch below lowers it too, or the navigator would stay deaf after an
  // error.
  NavigatorGuard = true;
  try {
    if (dm != nullptr) {
      dm->JournalFolderId = -1;
      dm->CurrentJournalID = -1;
      dm->ChosenFolders[static_cast<size_t>(SectionJournal)].FolderType = -1;
    }
    ShowNoNode();
    if (dm != nullptr) dm->ListItemLinks(vstNoteLinksList, -1, 6000);
    Refresh();
    if (SetDateBox) edDateFrom->SetText(UTF8Decode(DateToStr(JournalDateNavigator->SelStart())));
  } catch (...) {
    NavigatorGuard = false;
    throw;
  }
  NavigatorGuard = false;
}

// A selection matters only in mode 1; in the other modes the cards do not depend on it, and the
// open entry stays on show.
void TNotesAndJournalsForm::JournalDateNavigatorSelectionChanged() {
  if (NavigatorGuard || ViewMode() != 1) return;
  NavigatorChanged(true);
}

void TNotesAndJournalsForm::JournalDateNavigatorPeriodChanged() {
  if (NavigatorGuard) return;
  NavigatorChanged(false);
}

// The mode is stored even under the guard; only the refresh is held back.
void TNotesAndJournalsForm::FilterItemClick(Integer Tag) {
  SetViewMode(Tag);
  if (!NavigatorGuard) NavigatorChanged(false);
}

void TNotesAndJournalsForm::actGoToTodayExecute() {
  // The selection's own handler refreshes only in mode 1; the guard keeps
  // it from running twice.
  NavigatorGuard = true;
  JournalDateNavigator->SetDate(Date());
  NavigatorGuard = false;
  // In mode 1 the cards depend on the selected date and need the full refresh. Otherwise only the
  // marked days and the status text are read again, and the open entry is left alone.
  if (ViewMode() == 1) NavigatorChanged(false);
  else LoadJournalDates(0, 0);
}

void TNotesAndJournalsForm::actGoToDateExecute() {
  TDateTime day = 0;
  // Text that is no date is ignored without a message, as are values up to 1, which in this date
  // type means 31 December 1899 or earlier.
  if (!TryStrToDate(UTF8Encode(edDateFrom->Text()), day) || day <= 1) return;
  NavigatorGuard = true;
  JournalDateNavigator->SetDate(day);
  NavigatorGuard = false;
  if (ViewMode() == 1) NavigatorChanged(false);
  else LoadJournalDates(0, 0);
}

// Moves the focused entry to another day in three places: the Folders row, the DiaryProperties row
// and the tree node's own record. When the Folders row is missing nothing is changed.
void TNotesAndJournalsForm::RedateFocusedNode(TDateTime Day) {
  if (!FoldersOpen()) return;
  TVirtualNode* node = vstNJTree->FocusedNode();
  auto* data = vstNJTree->GetNodeRecord<TFolderNodeData>(node);
  if (data == nullptr) return;
  Tdm& d = *dm;
  // Only the whole day of the drop is used. With an entry at 45000.75 dropped on day 45010, the
  // floor gives 45010, the node gives the fraction .75, and the new date is 45010.75.
  const TDateTime day = std::floor(Day);
  TPlixDBTable& folders = d.Table("Folders");
  if (!folders.Locate("id", Variant(data->id), {})) return;
  // The time of day the entry had stays.
  const TDateTime dated = day + (data->CreationDate - std::floor(data->CreationDate));
  folders.Edit();
  folders.SetDateTime("CreationDate", dated);
  folders.Post();
  TPlixDBTable& diary = d.Table("DiaryProperties");
  // Both tables must carry the same date, because the marked days are read from DiaryDate and the
  // cards are chosen by CreationDate.
  if (diary.GetActive() && diary.Locate("DiaryId", Variant(data->id), {})) {
    diary.Edit();
    diary.SetDateTime("DiaryDate", dated);
    diary.Post();
  }
  data->CreationDate = dated;
  // Without the guard, moving the navigator would run NavigatorChanged, which resets the current
  // entry.
  NavigatorGuard = true;
  JournalDateNavigator->SetDate(day);
  NavigatorGuard = false;
  LoadJournalDates(0, 0);
  Refresh();
  vstNJTree->Invalidate();
}

// ---- files dropped ----

void TNotesAndJournalsForm::LinkDroppedFiles(const std::vector<WideString>& FileNames) {
  // Links each dropped file to the current item; with no current item the drop does nothing.
  if (dm == nullptr || CurrentItemId() < 0) return;
  Tdm& d = *dm;
  TPlixDBTable& files = d.Table("FileLinkProperties");
  if (!files.GetActive()) return;
  for (const WideString& name : FileNames) {
    files.Append();
    files.SetWideString("LinkedFileName", name);
    files.SetInteger("ConnectionType", 60000);
    files.Post();
    // The row's number is assigned by the database when it is posted, so it is read after Post and
    // before the next Append.
    const Integer fileId = static_cast<Integer>(files.GetLastAutoInc("id"));
    d.AddLink(LinkItemKind(), CurrentItemId(), 60000, fileId);
  }
  // The list is read again once, after the loop, and not for each file.
  d.ListItemLinks(vstNoteLinksList, CurrentItemId(), LinkItemKind());
}

// ---- theme, settings, showing and closing ----

void TNotesAndJournalsForm::ApplyThemeColors() {
  // The base applies its colours first, so that those set below are the ones that remain.
  TBaseSubForm::ApplyTheme();
  mmfolder->CanvasColor = Color32(ThemeBtnFace);
  mmfolder->RefreshBoard();
  vstNJTree->SetColor(ShiftColor(ThemeBtnFace, 8));
  if (NoteEdit != nullptr && dm != nullptr) dm->ApplyThemeToForm(NoteEdit);
  JournalDateNavigator->SetColor(ThemeBtnFace);
  PanelRecordTabs->SetColor(ShiftColor(ThemeBtnFace, -32));
  RecordTabs->SetBackgroundColor(ShiftColor(ThemeBtnFace, -32));
}

// Loading and saving both take this list, so a toolbar left out here loses its place. Bars that
// were not created are skipped.
std::vector<TSpTBXToolbar*> TNotesAndJournalsForm::PlacedToolbars() const {
  std::vector<TSpTBXToolbar*> bars;
  for (TSpTBXToolbar* bar : {tbMainMenu, tbMain, tbSections, tbNavigator, tbQuickSearch})
    if (bar != nullptr) bars.push_back(bar);
  return bars;
}

// Runs from SetJournalMode, which means twice for a journal window. Most values are applied only
// when stored, so a first start keeps the sizes set while building.
void TNotesAndJournalsForm::LoadSettings() {
  if (dm == nullptr) return;
  TplixRegistry settings(dm->Folders().SettingsFileName());
  LoadToolbarPositions(settings, UTF8Encode(SettingsSection()) + "\\Toolbar_", PlacedToolbars());
  // The main toolbar's commands have pictures of one size; the sections
  // toolbar takes its three from the data module.
  dm->LoadToolbarLayout(this, "ToolbarOptions", nullptr, nullptr, dm->ImageListSmall);
  if (!settings.OpenKey(UTF8Encode(SettingsSection()), false)) return;
  // A window of its own (not docked in the main window) keeps its place.
  LoadWindowPlace(settings, *this);
  LoadListColumns(settings, *vstNoteLinksList, "vstNoteLinks");
  if (settings.ValueExists("JournalDateNavigator.viewmode"))
    SetViewMode(settings.ReadInteger("JournalDateNavigator.viewmode"));
  // A collapsed splitter keeps the stored size for its restore.
  if (settings.ValueExists("SplitterNotes.shrunken") && settings.ReadBool("SplitterNotes.shrunken"))
    SplitterNotes->SetCollapsed(true);
  if (settings.ValueExists("PanelNotesNav.width")) {
    const Integer width = settings.ReadInteger("PanelNotesNav.width");
    SplitterNotes->Collapsed() ? SplitterNotes->SetRestoreSize(width) : PanelNotesNav->SetWidth(width);
  }
  // The collapsed state has to be read before the height, since it decides whether the height goes
  // to the splitter or straight to the panel.
  if (settings.ValueExists("SplitterNotesDet.shrunken") && settings.ReadBool("SplitterNotesDet.shrunken"))
    SplitterNotesDet->SetCollapsed(true);
  if (settings.ValueExists("PanelNotesDet.height")) {
    const Integer height = settings.ReadInteger("PanelNotesDet.height");
    SplitterNotesDet->Collapsed() ? SplitterNotesDet->SetRestoreSize(height) : PanelNotesDet->SetHeight(height);
  }
  if (settings.ValueExists("PanelSectionHeader.visible"))
    PanelSectionHeader->SetVisible(settings.ReadBool("PanelSectionHeader.visible"));
  if (settings.ValueExists("StatusBar.visible")) tbStatusBar->SetVisible(settings.ReadBool("StatusBar.visible"));
  if (settings.ValueExists("mmfolder.DefaultCell_Width"))
    mmfolder->DefaultBlock.Width = settings.ReadInteger("mmfolder.DefaultCell_Width");
  if (JournalMode) {
    // Without a stored date, or with one that is not above 1, the box starts with today.
    const TDateTime last = settings.ValueExists("LastJournal.Date") ? settings.ReadDateTime("LastJournal.Date") : 0;
    edDateFrom->SetText(UTF8Decode(DateToStr(last > 1 ? last : Date())));
  }
  if (settings.ValueExists("MRUQuickSearchs.Count")) {
    MRUQuickSearch.clear();
    // Counts down so that the newest entry is added last: with a count of 3 the entries go in as
    // 2, 1, 0. Empty ones are left out.
    for (Integer i = settings.ReadInteger("MRUQuickSearchs.Count") - 1; i >= 0; --i) {
      const WideString entry = UTF8Decode(settings.ReadString("MRUQuickSearch" + IntToStr(i)));
      if (!entry.empty()) AddQuickSearchHistory(MRUQuickSearch, entry);
    }
  }
  if (settings.ValueExists("GridFieldsSearchTerm.text"))
    edQuickSearchTerm->SetText(UTF8Decode(settings.ReadString("GridFieldsSearchTerm.text")));
}

void TNotesAndJournalsForm::SaveSettings() {
  if (dm == nullptr) return;
  {
    TplixRegistry settings(dm->Folders().SettingsFileName());
    SaveToolbarPositions(settings, UTF8Encode(SettingsSection()) + "\\Toolbar_", PlacedToolbars());
    if (settings.OpenKey(UTF8Encode(SettingsSection()), true)) {
      SaveWindowPlace(settings, *this);
      SaveListColumns(settings, *vstNoteLinksList, "vstNoteLinks");
      settings.WriteInteger("JournalDateNavigator.viewmode", ViewMode());
      // Left unwritten while collapsed, so that the last real width survives for the restore.
      if (!SplitterNotes->Collapsed()) settings.WriteInteger("PanelNotesNav.width", PanelNotesNav->Width());
      settings.WriteBool("SplitterNotes.shrunken", SplitterNotes->Collapsed());
      if (!SplitterNotesDet->Collapsed()) settings.WriteInteger("PanelNotesDet.height", PanelNotesDet->Height());
      settings.WriteBool("SplitterNotesDet.shrunken", SplitterNotesDet->Collapsed());
      settings.WriteBool("PanelSectionHeader.visible", PanelSectionHeader->Visible());
      settings.WriteBool("StatusBar.visible", tbStatusBar->Visible());
      settings.WriteInteger("mmfolder.DefaultCell_Width", mmfolder->DefaultBlock.Width);
      TDateTime day = 0;
      // A half-typed or invalid date is not written, and the one stored earlier remains.
      if (JournalMode && TryStrToDate(UTF8Encode(edDateFrom->Text()), day) && day > 1)
        settings.WriteDateTime("LastJournal.Date", day);
      settings.WriteInteger("MRUQuickSearchs.Count", static_cast<Integer>(MRUQuickSearch.size()));
      // Entry 0 is the newest; loading runs from the highest number down.
      for (std::size_t i = 0; i < MRUQuickSearch.size(); ++i)
        settings.WriteString("MRUQuickSearch" + IntToStr(static_cast<Integer>(i)), UTF8Encode(MRUQuickSearch[i]));
      settings.WriteString("GridFieldsSearchTerm.text", UTF8Encode(edQuickSearchTerm->Text()));
    }
    settings.Close();
  }
  // The layout goes through a store of its own: written after the one above
  // has been written, which would otherwise put back the file it read.
  dm->SaveToolbarLayout(this, "ToolbarOptions");
  if (!JournalMode) dm->SaveTreeExpandedState(u"DocumentsTreeExpandedNodes", vstNJTree);
}

// Runs at each showing, but the part after FirstShowDone only once: drop targets are registered,
// colours applied and the tree is loaded when the window is first needed, not when it is built.
void TNotesAndJournalsForm::DoShow() {
  TBaseSubForm::DoShow();
  // The pane shows once its window does, inside its panel.
  if (NoteEdit != nullptr && !NoteEdit->Visible()) NoteEdit->Show();
  if (FirstShowDone) return;
  FirstShowDone = true;
  DropFiles->Register(mmfolder);
  DropFiles->Register(vstNoteLinksList);
  ApplyThemeColors();
  LoadFolderTree();
  // The navigator is laid out again once the window has its size.
  TNotesAndJournalsForm* self = this;
  // The closure may run after the window has been destroyed, so it tests the flag before it
  // touches self.
  QueueOnMainThread([self, alive = FAlive] {
    if (*alive) self->JournalDateNavigator->SetHeight(18 * std::max<Integer>(8, self->JournalDateNavigator->Font()->Size()));
  });
}

void TNotesAndJournalsForm::DoClose(TCloseAction& Action) {
  // The text is saved before the base decides about the close, so it is stored even when the
  // window then stays open. Settings are written only if the close goes ahead.
  SaveCurrent();
  if (NoteEdit != nullptr) NoteEdit->SaveLayout(LayoutName());
  TBaseSubForm::DoClose(Action);
  if (Action != caNone) SaveSettings();
}
