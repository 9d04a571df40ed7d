/*
 * Builds and runs the contacts window: a folder tree, the contacts of the chosen folder as rows or
 * as cards, and a record pane with details, comments and links. LoadFolderList runs one query and
 * fills the list and the card grid together; a list node owns its TContactRow, the row points at
 * its card and the card points back at the node. A selection made in either view is mirrored to
 * the other under two guard flags and reaches vstContactsListChange, which saves pending comments,
 * publishes the contact's id in dm->DatabaseState and refreshes the record pane. The constructor
 * builds actions before the menus and toolbars that hold them, then controls, then settings, and
 * DoShow finishes what waits for the first showing.
 */
#include "sections/contacts/uContactsForm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "controls/ToolbarPlaces.h"
#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/cgCellObject.h"
#include "controls/plixContactGrid.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/CommandFocus.h"
#include "datamodule/AppFolders.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/ItemLinks.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/NavigationTreeActions.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/RichViewBodies.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/gr32/Color32.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVRuler.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/WinApi.h"
#include "sections/contacts/ContactColumns.h"
#include "sections/contacts/ContactFolderTypes.h"
#include "sections/contacts/ContactFolderSql.h"
#include "sections/notes/uNoteEditForm.h"
#include "shell/SectionCardSelection.h"
#include "shell/SectionFormParts.h"
#include "shell/SectionForms.h"

// Set by the constructor. The destructor and DoClose clear it only while it still points at the
// window that is going away, so a window made in the meantime keeps its entry.
TContactsForm* ContactsForm = nullptr;

namespace {

// The rights the window tests, by their catalogue numbers.
constexpr Integer RightEditContacts = 35;
// Tested in LoadFolderList for the top folder alone: without it that folder shows an empty list
// and empty cards, while the ordinary folders below it still load.
constexpr Integer RightAccessContactsRoot = 92;

// The flag cursor of the list's flag column.
constexpr TCursor FlagCursor = -151;

// IntToStr gives plain ASCII digits, so decoding them as UTF-8 only widens the characters.
WideString ContactsNumW(Int64 Value) { return UTF8Decode(IntToStr(Value)); }
// Makes the numbered settings keys: "ContactList.ColWid." + NumA(3) is "ContactList.ColWid.3".
AnsiString NumA(Int64 Value) { return IntToStr(Value); }

// The tag set here is read again by NewToolbar, so it has to be in place before a toolbar is made
// on the dock.
TSpTBXDock* NewDock(TComponent* Owner, TWinControl* Parent, const char* Name, TTBDockPosition Position, Integer Tag) {
  auto* dock = new TSpTBXDock(Owner);
  dock->SetName(Name);
  dock->SetParent(Parent);
  dock->SetPosition(Position);
  dock->SetTag(Tag);
  return dock;
}

// Takes its tag from the dock, so that a toolbar and the dock it starts on carry the same number.
TSpTBXToolbar* NewToolbar(TComponent* Owner, TSpTBXDock* Dock, const char* Name, const char16_t* Caption) {
  auto* bar = new TSpTBXToolbar(Owner);
  bar->SetName(Name);
  bar->SetCaption(Caption);
  bar->SetParent(Dock);
  bar->SetTag(Dock->Tag());
  return bar;
}

// Tabs are added in the order of the captions, and callers rely on that order as the item number:
// for RecordTabs 0 is the details, 1 the comments and 2 the links.
TplixTabset* NewTabs(TComponent* Owner, TWinControl* Parent, const char* Name,
                     const std::vector<WideString>& Captions) {
  auto* tabs = new TplixTabset(Owner);
  tabs->SetName(Name);
  tabs->SetParent(Parent);
  tabs->SetTabStyle(tsSingleSlant);
  for (const WideString& caption : Captions) tabs->AdvTabs()->Add()->SetCaption(caption);
  return tabs;
}

// The browser window section registration: the program's browser makes the
// window at the first visit of the contacts section.
const bool ContactsFormRegistered =
    (RegisterSectionForm(SectionContacts, [](TComponent* Owner) -> TBaseSubForm* { return new TContactsForm(Owner); }),
     true);

}  // namespace

// ============================================================================
// creation
// ============================================================================

TContactsForm::TContactsForm(TComponent* AOwner) : TBaseSubForm(AOwner) {
  (void)ContactsFormRegistered;
  SetName("ContactsForm");
  Section = SectionContacts;
  ContactsForm = this;
  SetCaption(u"Vellumix  - Contacts");
  // The actions come first because the menus and toolbars built next attach to them. Their lambdas
  // read the trees, the grid and the splitters through this when they run, so an action may be
  // made before the control it works on, but should not be updated or executed before then.
  BuildActions();
  BuildMenus();
  BuildNavigator();
  BuildListArea();
  BuildQuickSearchBar();
  BuildContactCommandItems();
  BuildImportExportItems();
  BuildPrintItems();
  BuildDetails();
  BuildPreviewCard();
  AssignTreeHandlers();
  AssignListHandlers();
  // Needs PanelTab2, which BuildDetails makes, as the place the pane is docked into.
  BuildNotesPane();
  // Tab 0 of the jump bar stands for the whole folder; LoadFolderList corrects the stored record
  // count only while this is 0.
  JumpIndex = 0;
  if (dm != nullptr) TemplatePath = dm->Folders().SystemFolder + "System/PreviewCards/Contact/Details.html";
  // Waits until the controls exist, because the stored widths, check marks and visibility are
  // written straight into them. What the builders set counts as the default wherever a key is
  // absent.
  LoadSettings();
  if (NotesPane != nullptr) NotesPane->LoadLayout(u"List");
  // The root node has to be there before the stored expansion can be put back on the tree.
  BuildContactsTree();
  if (dm != nullptr) dm->RestoreTreeExpandedState(u"ContactsTreeExpandedNodes", vstContactsTree);
  // Last, since several update handlers use the splitters, the grid and the list without testing
  // for null.
  UpdateActions();
}

TContactsForm::~TContactsForm() {
  // Another window may have registered itself since; its pointer is left alone.
  if (ContactsForm == this) ContactsForm = nullptr;
  // The cards point into the list's rows; they go first.
  if (CardGrid != nullptr) CardGrid->Clear();
  // The pane is owned by Application, not by this window, so the window's own clean-up would not
  // free it. The notification is withdrawn first, so that deleting the pane does not call back
  // into a form that is already being destroyed.
  if (NotesPane != nullptr) {
    NotesPane->RemoveFreeNotification(this);
    delete NotesPane;
    NotesPane = nullptr;
  }
}

// Runs for the pane because BuildNotesPane asked for a free notification. If something else
// destroys the pane first, the pointer becomes null here, and the destructor and the comment
// methods, which test it, do not touch freed memory.
void TContactsForm::Notification(TComponent* AComponent, TOperation Operation) {
  TBaseSubForm::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == NotesPane) NotesPane = nullptr;
}

// Without a data module no right is granted, so the window then behaves as read-only.
bool TContactsForm::HasRight(Integer Right) const { return dm != nullptr && dm->SignInState().HasRight(Right); }

// A TDateTime counts days, with the time of day as its fraction: 45000.75 becomes 45000. Clock,
// when set, takes the place of the system time.
TDateTime TContactsForm::Today() const { return std::floor(Clock ? Clock() : Now()); }

// An action pairs what it does with an update lambda that decides whether it is enabled, visible
// or checked. The execute methods repeat the important tests themselves, since state can change
// between an update and a click.
void TContactsForm::BuildActions() {
  // Both helpers are copied into the lambdas that use them. Capturing them by reference would
  // leave the actions with references to locals that are gone once this method returns.
  auto folders = [] { return dm != nullptr && dm->Table("Folders").GetActive(); };
  // Gives null while the tree does not exist yet, which the update lambdas read as "no folder" and
  // so disable their action.
  auto focused = [this]() -> const TFolderNodeData* {
    return vstContactsTree != nullptr ? vstContactsTree->GetNodeRecord<TFolderNodeData>(vstContactsTree->FocusedNode())
                                      : nullptr;
  };
  actNavAddFolder = NewAction("actNavAddFolder", u"Add New Folder", [this] { actNavAddFolderExecute(false); },
                              [folders, focused](TAction& A) {
                                // Ctrl+A in an edit box selects its text.
                                A.SetEnabled(folders() && focused() && !EditBoxHasFocus());
                              });
  actNavAddFolder->SetShortCut(ShortCut('A', scCtrl));
  actNavAddSubFolder = NewAction("actNavAddSubFolder", u"Add New Sub Folder",
                                 [this] { actNavAddFolderExecute(true); },
                                 [folders, focused](TAction& A) { A.SetEnabled(folders() && focused()); });
  actNavAddSubFolder->SetShortCut(ShortCut('A', scCtrl | scShift));
  actNavRename = NewAction(
      "actNavRename", u"Rename",
      [this] {
        if (TVirtualNode* n = vstContactsTree->FocusedNode()) vstContactsTree->EditNode(n, 0);
      },
      [focused](TAction& A) {
        // Only an ordinary contacts folder can be renamed. The top folder has another type, and
        // BuildContactsTree gives it a fixed caption anyway.
        const TFolderNodeData* n = focused();
        A.SetEnabled(n != nullptr && n->FolderType == ContactsFolderType);
      });
  actNavRename->SetShortCut(0x71);  // F2
  actNavProperties = NewAction(
      "actNavProperties", u"Properties...",
      [this] {
        if (dm != nullptr && vstContactsTree->FocusedNode() != nullptr)
          dm->ShowFolderProperties(vstContactsTree, vstContactsTree->FocusedNode());
      },
      [folders, focused](TAction& A) { A.SetEnabled(folders() && focused()); });
  actNavProperties->SetShortCut(ShortCut('R', scCtrl));
  actNavMoveUp = NewAction("actNavMoveUp", u"Move Up", [this] { actNavMoveExecute(true); },
                           [this, folders](TAction& A) {
                             TVirtualNode* n = vstContactsTree->FocusedNode();
                             A.SetEnabled(folders() && n != nullptr && n->Index() > 0);
                           });
  actNavMoveUp->SetShortCut(ShortCut(0x26, scAlt));
  actNavMoveDown = NewAction("actNavMoveDown", u"Move Down", [this] { actNavMoveExecute(false); },
                             [this, folders](TAction& A) {
                               TVirtualNode* n = vstContactsTree->FocusedNode();
                               // A node without a parent is measured against the root count. The
                               // index starts at 0, so with three siblings the last one has index
                               // 2, the test 2 + 1 < 3 fails and Move Down is disabled.
                               const Cardinal siblings = n != nullptr && n->Parent() != nullptr
                                                             ? n->Parent()->ChildCount()
                                                             : vstContactsTree->RootNodeCount();
                               A.SetEnabled(folders() && n != nullptr && n->Index() + 1 < siblings);
                             });
  actNavMoveDown->SetShortCut(ShortCut(0x28, scAlt));
  actNavDelete = NewAction("actNavDelete", u"Delete", [this] { actNavDeleteExecute(); },
                           [this, focused](TAction& A) {
                             // ChildCount knows only the nodes already in the tree, so a folder
                             // whose subfolders are not loaded can pass this test.
                             // actNavDeleteExecute therefore asks the table again before it
                             // deletes anything.
                             const TFolderNodeData* n = focused();
                             // Del in the list or an edit box is theirs, not the folder's.
                             A.SetEnabled(n != nullptr && n->FolderType == ContactsFolderType &&
                                          vstContactsTree->FocusedNode()->ChildCount() == 0 &&
                                          CommandFocusOn({vstContactsTree}, this));
                           });
  actNavDelete->SetShortCut(0x2E);  // Del
  // Kept as designed: this window gives it no handler.
  actNavRefresh = NewAction("actNavRefresh", u"Refresh Navigator Tree", {});
  actNavRefresh->SetShortCut(0x74);  // F5

  // This action and actListView use opposite tests on the same setting, so the toolbar offers just
  // the view that is not showing. A missing data module counts as card mode, as it does in
  // BuildListArea.
  actCardView = NewAction("actCardView", u"Card View", [this] { SetViewMode(0); }, [](TAction& A) {
    const bool list = dm != nullptr && dm->Settings.CurrentContactListViewMode == 1;
    A.SetEnabled(list);
    A.SetVisible(list);
  });
  actListView = NewAction("actListView", u"List View", [this] { SetViewMode(1); }, [](TAction& A) {
    const bool cards = dm == nullptr || dm->Settings.CurrentContactListViewMode != 1;
    A.SetEnabled(cards);
    A.SetVisible(cards);
  });
  actListView->SetShortCut(ShortCut('V', scCtrl));
  // Adding and editing open the contact editor through the data module.
  actAddContact = NewAction(
      "actAddContact", u"Add Contact",
      [folders] {
        // folders() is true only when dm is set, so dm can be used after it without a test of its
        // own.
        if (folders() && dm->actAddNewContact != nullptr) dm->actAddNewContact->Execute();
      },
      [this](TAction& A) { A.SetEnabled(vstContactsTree->FocusedNode() != nullptr); });
  actAddContact->SetShortCut(ShortCut('N', scCtrl));
  actEditContact = NewAction(
      "actEditContact", u"Edit Contact",
      [] {
        if (dm != nullptr && dm->actEditContact != nullptr) dm->actEditContact->Execute();
      },
      [](TAction& A) {
        // An id of 0 or more means a contact is current; vstContactsListChange writes -1 when the
        // Contacts table is closed.
        A.SetEnabled(dm != nullptr && dm->VxOrg().GetConnected() && dm->DatabaseState.CurrentContactID >= 0);
      });
  actEditContact->SetShortCut(ShortCut('E', scCtrl));
  // These have to finish before BuildMenus runs, which puts actDeleteContact, actMoveContacts and
  // the action named actPrintAddressLabels into the Contacts menu.
  BuildContactCommands();
  BuildImportExportActions();
  BuildPrintActions();

  // The check mark is read back from the splitter and not kept by the action, so it is also right
  // after LoadSettings has collapsed the pane. The record card action works the same way.
  actShowNavigatorTree = NewAction(
      "actShowNavigatorTree", u"Navigator Tree",
      [this] { SplitterContacts->SetCollapsed(!SplitterContacts->Collapsed()); },
      [this](TAction& A) { A.SetChecked(!SplitterContacts->Collapsed()); });
  actShowRecordCard = NewAction(
      "actShowRecordCard", u"Record Card",
      [this] { SplitterContactsDet->SetCollapsed(!SplitterContactsDet->Collapsed()); },
      [this](TAction& A) { A.SetChecked(!SplitterContactsDet->Collapsed()); });
  actShowFileAsFilter = NewAction(
      "actShowFileAsFilter", u"FileAs Filter Tabs", [this] { ContactJumpBar->SetVisible(!ContactJumpBar->Visible()); },
      [this](TAction& A) { A.SetChecked(ContactJumpBar->Visible()); });
  // Pictures are read from the database while the cards are filled, and only if this is checked. A
  // repaint would not bring them in, so the switch reloads the folder.
  actCardViewShowImage = NewAction(
      "actCardViewShowImage", u"Show Contact Image in Card View",
      [this] {
        actCardViewShowImage->SetChecked(!actCardViewShowImage->Checked());
        ReloadCurrentFolder();
      },
      [this](TAction& A) {
        A.SetEnabled(CardGrid->Visible());
        A.SetVisible(CardGrid->Visible());
      });
  actCardViewShowImage->SetChecked(true);
  // Makes one action per layout, with the layout number held by value. Both actions write the same
  // Orientation and compare it with their own number, so at most one of them shows a check mark.
  auto arrangement = [this](const char* Name, const char16_t* Caption, Integer Layout) {
    return NewAction(
        Name, Caption,
        [this, Layout] {
          CardGrid->Orientation = Layout;
          CardGrid->ArrangeCells(true);
          CardGrid->UpdateView();
        },
        [this, Layout](TAction& A) {
          A.SetEnabled(CardGrid->Visible());
          A.SetVisible(CardGrid->Visible());
          A.SetChecked(CardGrid->Orientation == Layout);
        });
  };
  actCardViewArrangeVertical = arrangement("actCardViewArrangeVertical", u"Vertical Scrolling Card View", 0);
  actCardViewArrangeHorizontal = arrangement("actCardViewArrangeHorizontal", u"Horizontal Scrolling Card View", 1);
  actAlternateListViewRowColors = NewAction(
      "actAlternateListViewRowColors", u"Alternate List View Row Colors",
      [this] {
        // A repaint is enough here, because the cell paint handler reads the check mark each time
        // it fills a background. ListMouseMove also reads it to decide whether to follow the row
        // under the pointer.
        actAlternateListViewRowColors->SetChecked(!actAlternateListViewRowColors->Checked());
        vstContactsList->Invalidate();
      },
      [this](TAction& A) {
        A.SetEnabled(vstContactsList->Visible());
        A.SetVisible(vstContactsList->Visible());
      });
  actAlternateListViewRowColors->SetChecked(true);
  // Enabled and visible together, so the button appears once the comments have been changed and
  // goes away again after a save.
  actSaveComments = NewAction("actSaveComments", u"Save", [this] { actSaveCommentsExecute(); },
                              [this](TAction& A) {
                                const bool can = CanSaveComments();
                                A.SetEnabled(can);
                                A.SetVisible(can);
                              });
  actSaveComments->SetShortCut(ShortCut('S', scCtrl));
}

void TContactsForm::BuildMenus() {
  // Caption, shortcut and state come from the action. The item is owned by the window, which frees
  // it.
  auto item = [this](TTBCustomItem* Parent, TAction* Action) {
    auto* i = new TSpTBXItem(this);
    i->SetAction(Action);
    Parent->Add(i);
    return i;
  };
  auto submenu = [this](TTBCustomItem* Parent, const char* Name, const char16_t* Caption) {
    auto* s = new TSpTBXSubmenuItem(this);
    s->SetName(Name);
    s->SetCaption(Caption);
    Parent->Add(s);
    return s;
  };
  TSpTBXSubmenuItem* navigator = submenu(tbMainMenu->Items(), "smContactsNavigator", u"&Navigator");
  // submenu() appends at the end, so the new menu is taken out and put back at its place.
  // Positions start at 0: Navigator becomes the fourth entry and Contacts, inserted at 4, the one
  // right after it.
  tbMainMenu->Items()->Remove(navigator);
  tbMainMenu->Items()->Insert(3, navigator);
  for (TAction* a : {actNavAddFolder, actNavAddSubFolder, actNavRename, actNavProperties, actNavMoveUp,
                     actNavMoveDown, actNavDelete, actNavRefresh})
    item(navigator, a);
  TSpTBXSubmenuItem* contacts = submenu(tbMainMenu->Items(), "smContactsCommands", u"&Contacts");
  tbMainMenu->Items()->Remove(contacts);
  tbMainMenu->Items()->Insert(4, contacts);
  item(contacts, actAddContact);
  item(contacts, actEditContact);
  for (TAction* a : {actDeleteContact, actMoveContacts, actCreateLinkTo, actChangeColorOfContact}) item(contacts, a);
  // The print action is looked up by its name in the window's action list; if no action has that
  // name, the menu simply gets no such item.
  for (TAction* a : Actions)
    if (a->Name() == "actPrintAddressLabels") item(contacts, a);
  item(smFile, actSaveComments);
  for (TAction* a : {actShowNavigatorTree, actShowRecordCard, actShowFileAsFilter, actCardView, actListView,
                     actCardViewShowImage, actCardViewArrangeVertical, actCardViewArrangeHorizontal,
                     actAlternateListViewRowColors})
    item(smView, a);
  // "Card View Details Shown": each switch reloads the folder.
  TSpTBXSubmenuItem* details = submenu(smView, "smCardViewDetails", u"Card View Details Shown");
  // The check marks are read by AddCard while a card is being built, so cards already made do not
  // change by themselves. The check is flipped before the reload, which has to see the new state.
  // The Checked argument is only the default; LoadSettings may replace it.
  auto addressItem = [this, details](const char* Name, const char16_t* Caption, bool Checked) {
    auto* i = new TSpTBXItem(this);
    i->SetName(Name);
    i->SetCaption(Caption);
    i->SetChecked(Checked);
    i->OnClick = [this, i](TObject*) {
      i->SetChecked(!i->Checked());
      ReloadCurrentFolder();
    };
    details->Add(i);
    return i;
  };
  itemBusinessAddress = addressItem("itemBusinessAddress", u"Business Address", true);
  itemHomeAddress = addressItem("itemHomeAddress", u"Home Address", false);
  itemOtherAddress = addressItem("itemOtherAddress", u"Other Address", false);
  smRecordTabs = submenu(smView, "smRecordTabs", u"Show or Hide Record Tabs");
  // Filled at each opening and not here, because the tab in use and the hidden tabs change while
  // the window is open.
  smRecordTabs->OnPopup = [this](TObject*) { smRecordTabsPopup(); };
  TSpTBXSubmenuItem* position = submenu(smView, "smRecordTabsPosition", u"Record Tabs Position");
  AddRecordTabsPositionItems(this, position, [this](Integer Tag) { SetRecordTabsPosition(Tag); });
}

void TContactsForm::BuildNavigator() {
  PanelContactsNav = NewSectionPanel(this, PanelBodyBack, "PanelContactsNav", alLeft);
  PanelContactsNav->SetWidth(189);
  SplitterContacts = new TPlixSplitter(this);
  SplitterContacts->SetName("SplitterContacts");
  SplitterContacts->SetParent(PanelBodyBack);
  SplitterContacts->SetAlign(alLeft);
  // Controls aligned to the same side are ordered by their Left value. At 189 + 1 = 190 the
  // splitter lies beyond the panel's left edge and so settles on its right side; with a smaller
  // value it could land to the left of the panel.
  SplitterContacts->SetLeft(PanelContactsNav->Width() + 1);
  SplitterContacts->SetWidth(3);
  TBXDock5 = NewDock(this, PanelContactsNav, "TBXDock5", dpTop, 5);
  tbNavigator = NewToolbar(this, TBXDock5, "tbNavigator", u"Navigator Toolbar");
  if (dm != nullptr) tbNavigator->SetImages(dm->ImageListSmall);
  for (TAction* a : {actNavAddFolder, actNavAddSubFolder, actNavDelete, actNavRefresh}) {
    auto* i = new TSpTBXItem(this);
    i->SetAction(a);
    tbNavigator->Items()->Add(i);
  }
  vstContactsTree = new TVirtualStringTree(this);
  vstContactsTree->SetName("vstContactsTree");
  vstContactsTree->SetParent(PanelContactsNav);
  vstContactsTree->SetAlign(alClient);
  vstContactsTree->SetTag(SectionContacts);
  vstContactsTree->SetMultiSelect(true);
  vstContactsTree->Header()->Columns()->Add()->SetWidth(136);
  vstContactsTree->Header()->Columns()->Add()->SetWidth(50);
  vstContactsTree->SetFocusedColumn(0);
  // In-place editing is what actNavRename starts with EditNode on column 0.
  vstContactsTree->SetEditable(true);
  if (dm != nullptr) {
    vstContactsTree->SetImages(dm->ImageListFolders);
    vstContactsTree->SetStateImages(dm->ImageListFlagMarkers);
  }
}

void TContactsForm::BuildListArea() {
  Panel3 = NewSectionPanel(this, PanelBodyBack, "Panel3", alClient);
  TBXDock11 = NewDock(this, Panel3, "TBXDock11", dpTop, 11);
  tbContactsList = NewToolbar(this, TBXDock11, "tbContactsList", u"Contacts List Toolbar");
  if (dm != nullptr) tbContactsList->SetImages(dm->ImageListFlagMarkers);
  for (TAction* a : {actAddContact, actEditContact, actCardView, actListView}) {
    auto* i = new TSpTBXItem(this);
    i->SetAction(a);
    tbContactsList->Items()->Add(i);
  }
  // The flag marker last applied; its menu comes with the contact commands.
  TBXSubmenuItem31 = new TSpTBXSubmenuItem(this);
  TBXSubmenuItem31->SetName("TBXSubmenuItem31");
  TBXSubmenuItem31->SetCaption(u"Flag");
  // The tag holds the number of a flag. LoadSettings puts the stored one in its place, and DoShow
  // picks the button's image from that number.
  TBXSubmenuItem31->SetTag(1);
  tbContactsList->Items()->Add(TBXSubmenuItem31);

  PanelContactsDet = NewSectionPanel(this, Panel3, "PanelContactsDet", alBottom);
  PanelContactsDet->SetHeight(162);
  SplitterContactsDet = new TPlixSplitter(this);
  SplitterContactsDet->SetName("SplitterContactsDet");
  SplitterContactsDet->SetParent(Panel3);
  SplitterContactsDet->SetAlign(alBottom);
  // Among controls aligned to the bottom the one with the smaller Top ends up higher, so one pixel
  // less places the splitter above the details panel.
  SplitterContactsDet->SetTop(PanelContactsDet->Top() - 1);
  SplitterContactsDet->SetHeight(3);
  PanelContactCards = NewSectionPanel(this, Panel3, "PanelContactCards", alClient);

  ContactJumpBar = NewTabs(this, PanelContactCards, "ContactJumpBar", ContactJumpTabCaptions());
  ContactJumpBar->SetAlign(alBottom);
  ContactJumpBar->SetHeight(20);
  ContactJumpBar->SetTabPosition(pBottom);
  // Nothing is reloaded by this, since the bar gets its change handler only in DoShow.
  ContactJumpBar->SetTabIndex(0);
  TBXDock17 = NewDock(this, PanelContactCards, "TBXDock17", dpBottom, 17);
  tbQuickSearch = NewToolbar(this, TBXDock17, "tbQuickSearch", u"Quick Search");
  tbQuickSearch->SetVisible(false);

  vstContactsList = new TVirtualStringTree(this);
  vstContactsList->SetName("vstContactsList");
  vstContactsList->SetParent(PanelContactCards);
  vstContactsList->SetAlign(alClient);
  vstContactsList->SetMultiSelect(true);
  vstContactsList->Header()->SetVisible(true);
  vstContactsList->Header()->SetHeight(20);
  // The loop number becomes the column's index, and the cell text, the sort comparison and the
  // settings keys all address columns by it. A column not shown at first is still created, just
  // without coVisible, so the numbers behind it do not shift.
  for (Integer c = 0; c < ContactListColumnCount; ++c) {
    const TContactColumn& designed = ContactColumn(c);
    TVirtualTreeColumn* column = vstContactsList->Header()->Columns()->Add();
    column->SetText(designed.Caption);
    column->SetHint(designed.Hint);
    column->SetWidth(designed.Width);
    column->SetOptions(designed.Shown ? TVTColumnOptions{coVisible} : TVTColumnOptions{});
  }
  // The default order; LoadSettings replaces it when a stored column and direction are found.
  vstContactsList->Header()->SetSortColumn(1);
  vstContactsList->Header()->SetSortDirection(sdAscending);
  vstContactsList->SetDragMode(dmManual);
  if (dm != nullptr) vstContactsList->SetImages(dm->ImageListFlagMarkers);

  CardGrid = new TplixContactGrid(this);
  CardGrid->SetName("CardGrid");
  CardGrid->SetParent(PanelContactCards);
  CardGrid->SetAlign(alClient);
  CardGrid->ResizeAllCells = true;
  CardGrid->RememberCellWidth = true;
  CardGrid->AllowResizeLeft = false;
  CardGrid->AllowResizeTop = false;
  CardGrid->AllowResizeBottom = false;
  CardGrid->AllowResizeRight = true;
  CardGrid->AutoHeight = true;
  CardGrid->LeftMargin = CardGrid->RightMargin = CardGrid->TopMargin = CardGrid->BottomMargin = 10;
  CardGrid->HorzSpacing = CardGrid->VertSpacing = 10;
  CardGrid->DefaultCellWidth = 200;
  // Horizontal scrolling, the value that actCardViewArrangeHorizontal sets and checks.
  CardGrid->Orientation = 1;
  CardGrid->OnFocusedCellChanged = [this](TObject*) { SelectListFromCards(); };
  // A double click on a card leaves that card focused and edits its contact; with no focused card
  // it starts a new contact.
  CardGrid->OnDoubleClick = [this](TObject*) {
    if (CardGrid->FocusedCell() != nullptr)
      actEditContact->Execute();
    else
      actAddContact->Execute();
  };
  CardGrid->OnLaunchHyperLink = [this](TObject*, const WideString&, TcgCellObject*, TPcgCellData Line) {
    GridLaunchHyperLink(Line);
  };
  // The same test as in the view actions, so that exactly one of the two controls is visible and
  // the matching button is offered.
  const bool cards = dm == nullptr || dm->Settings.CurrentContactListViewMode != 1;
  CardGrid->SetVisible(cards);
  vstContactsList->SetVisible(!cards);
}

void TContactsForm::BuildDetails() {
  PanelRecordTabs = NewSectionPanel(this, PanelContactsDet, "PanelRecordTabs", alTop);
  PanelRecordTabs->SetHeight(24);
  tbRecordTabsToolbar = new TSpTBXToolbar(this);
  tbRecordTabsToolbar->SetName("tbRecordTabsToolbar");
  tbRecordTabsToolbar->SetCaption(u"Record Tabs Toolbar");
  tbRecordTabsToolbar->SetParent(PanelRecordTabs);
  tbRecordTabsToolbar->SetAlign(alRight);
  {
    // Shares actSaveComments with the File menu, so it shows up in this strip only while there are
    // comments to save.
    auto* save = new TSpTBXItem(this);
    save->SetAction(actSaveComments);
    tbRecordTabsToolbar->Items()->Add(save);
  }
  RecordTabs = NewTabs(this, PanelRecordTabs, "RecordTabs",
                       {u"Contact &Details", u"Co&mments", u"All &Related Links"});
  // Uses both the tab strip and the toolbar beside it, so it cannot run before the two exist.
  // DoShow calls it again when the final panel sizes are known.
  SetRecordTabsPosition(0);
  RecordTabs->SetTabIndex(0);

  PanelTab1 = NewSectionPanel(this, PanelContactsDet, "PanelTab1", alClient);
  rveContact = new TplixRichView(this);
  rveContact->SetName("rveContact");
  rveContact->SetParent(PanelTab1);
  rveContact->SetAlign(alClient);
  if (dm != nullptr && dm->pmRV != nullptr) rveContact->SetPopupMenu(dm->pmRV);

  // The three tab panels fill the same area, so only one may be visible at a time. The first
  // starts visible, the others hidden, and RecordTabsChange switches them.
  PanelTab2 = NewSectionPanel(this, PanelContactsDet, "PanelTab2", alClient);
  PanelTab2->SetVisible(false);
  PanelTab3 = NewSectionPanel(this, PanelContactsDet, "PanelTab3", alClient);
  PanelTab3->SetVisible(false);
  vstContactLinks = new TVirtualStringTree(this);
  vstContactLinks->SetName("vstContactLinks");
  vstContactLinks->SetParent(PanelTab3);
  vstContactLinks->SetAlign(alClient);
  vstContactLinks->Header()->SetVisible(true);
  const std::pair<const char16_t*, Integer> links[] = {{u"Name", 200}, {u"Details", 285}, {u"Date", 100}};
  for (const auto& [caption, width] : links) {
    TVirtualTreeColumn* column = vstContactLinks->Header()->Columns()->Add();
    column->SetText(caption);
    column->SetWidth(width);
  }
  if (dm != nullptr) {
    dm->AssignLinksListHandlers(vstContactLinks);
    if (dm->pmLinksList != nullptr) vstContactLinks->SetPopupMenu(dm->pmLinksList);
  }
  // Connected after SetTabIndex(0) above, so that the initial choice does not ask for a record
  // while the window is still being built.
  RecordTabs->OnChange = [this](TObject*, Integer NewTab, bool& Allow) {
    Allow = true;
    RecordTabsChange(NewTab);
  };
}

void TContactsForm::BuildNotesPane() {
  // Application is the owner, so this window has to delete the pane itself, which its destructor
  // does. The free notification below covers the case that the pane is destroyed by someone else
  // first.
  NotesPane = new TNoteEditForm(Application);
  NotesPane->FreeNotification(this);
  NotesPane->DockInto(PanelTab2);
  // Without the right to edit, both editing toolbars are hidden and the text is read-only.
  // CanSaveComments tests the same right again before anything is written.
  const bool edit = HasRight(RightEditContacts);
  NotesPane->RVEDockTop->SetVisible(edit);
  NotesPane->RVEDockBottom->SetVisible(edit);
  NotesPane->rve->SetReadOnly(!edit);
  NotesPane->LayoutPrefix = u"contacts";
  // Shown with the window (DoShow): shown now, while the window has no
  // parent yet, it would make the window one of its own on the screen.
}

// ============================================================================
// the folder tree
// ============================================================================

void TContactsForm::AssignTreeHandlers() {
  if (dm == nullptr) return;
  AssignNavigationTreeHandlers(*dm, *vstContactsTree);
}

void TContactsForm::BuildContactsTree() {
  if (dm == nullptr) return;
  Tdm& d = *dm;
  // With the folder table closed the tree is left as it is, not emptied.
  if (!d.Table("Folders").GetActive()) return;
  const Integer top = d.GetTopFolderId(ContactsTopType);
  vstContactsTree->BeginUpdate();
  vstContactsTree->Clear();
  TVirtualNode* root = vstContactsTree->AddChild(nullptr);
  auto record = std::make_unique<TFolderNodeData>();
  record->id = top;
  record->Name = u"Contacts";
  record->FolderType = ContactsTopType;
  record->ImageIndex = 11;
  record->Style.fldrUseCustomColor = false;
  record->Style.fldrusecustomfont = false;
  // The node takes over the record in the next line. Moving a unique_ptr hands over ownership
  // without moving the object, so this plain pointer stays good for filling the record afterwards.
  TFolderNodeData* data = record.get();
  vstContactsTree->SetNodeRecord(root, std::move(record));
  // Reads the folder's row into the record the node already owns. It may overwrite caption and
  // image, which is why those are set a second time below.
  d.ReadFolderNode(top, *data);
  // The top folder keeps its own caption and image whatever its row holds.
  data->Name = u"Contacts";
  data->ImageIndex = 11;
  vstContactsTree->ReinitNode(root, false);
  // Marked as a parent before it is expanded: the subfolders are not added here, and a node that
  // counts as childless would have nothing to open.
  vstContactsTree->SetHasChildren(root, true);
  vstContactsTree->SetExpanded(root, true);
  vstContactsTree->EndUpdate();
  vstContactsTree->Invalidate();
}

// Has three wordings, for an empty folder, for one record and for several. A count of 1 gives
// "(Contains 1 record)" and "the 1 record", a count of 5 gives "(Contains 5 records)" and "all 5
// records". The caption always leads the text.
WideString TContactsForm::DeleteFolderQuestion(const WideString& Caption, Integer Count) {
  if (Count == 0)
    return Caption + u"\r\n\r\nAre you sure you want to delete this folder? Once deleted, you will not be able to "
                     u"retrieve it.";
  const WideString n = ContactsNumW(Count);
  if (Count == 1)
    return Caption + u" (Contains " + n + u" record)\r\n\r\nAre you sure you want to delete this folder and the " + n +
           u" record residing in this folder? Once deleted, you will not be able to retrieve the data.";
  return Caption + u" (Contains " + n + u" records)\r\n\r\nAre you sure you want to delete this folder and all " + n +
         u" records residing in this folder? Once deleted, you will not be able to retrieve the data.";
}

// With Sub the new folder goes below the focused one, otherwise beside it, under the same parent.
void TContactsForm::actNavAddFolderExecute(bool Sub) {
  if (dm == nullptr || !dm->Table("Folders").GetActive()) return;
  TVirtualNode* focused = vstContactsTree->FocusedNode();
  if (focused == nullptr) return;
  if (Sub) {
    // The number offered for the name is one more than the children in the tree: with two
    // subfolders the new one is numbered 3.
    const WideString name =
        dm->MakeNewFolderName(ContactsFolderType, static_cast<Integer>(focused->ChildCount()) + 1);
    dm->AddFolderNode(vstContactsTree, focused, name, WideString(), Now(), true, ContactsFolderType);
  } else {
    TVirtualNode* parent = focused->Parent();
    // The tree's hidden root is not a folder and has no record, so a new folder at the top level
    // is described by a null parent.
    if (parent == vstContactsTree->RootNode()) parent = nullptr;
    const Cardinal siblings = parent != nullptr ? parent->ChildCount() : vstContactsTree->RootNodeCount();
    const WideString name = dm->MakeNewFolderName(ContactsFolderType, static_cast<Integer>(siblings) + 1);
    dm->AddSectionFolderNode(vstContactsTree, parent, name, WideString(), Now(), true, ContactsFolderType);
  }
  vstContactsTree->Invalidate();
}

void TContactsForm::actNavMoveExecute(bool Up) {
  if (dm == nullptr || !dm->Table("Folders").GetActive()) return;
  TVirtualNode* node = vstContactsTree->FocusedNode();
  if (node == nullptr || node->Parent() == nullptr) return;
  TVirtualNode* parent = node->Parent();
  if (Up) {
    // The first node has nothing above it. For the others the neighbour is the target: a node at
    // index 2 that moves up is inserted before the child at index 1.
    if (node->Index() == 0) return;
    vstContactsTree->MoveTo(node, parent->Child(node->Index() - 1), amInsertBefore);
  } else {
    if (node->Index() + 1 >= parent->ChildCount()) return;
    vstContactsTree->MoveTo(node, parent->Child(node->Index() + 1), amInsertAfter);
  }
  vstContactsTree->ScrollIntoView(node, true);
  // Runs after the move, so that it numbers the folders in their new order.
  dm->RenumberFolders(vstContactsTree, node);
  vstContactsTree->Invalidate();
}

void TContactsForm::actNavDeleteExecute() {
  if (dm == nullptr) return;
  Tdm& d = *dm;
  TPlixDBTable& folders = d.Table("Folders");
  // While a caption is being edited in place, the deletion is refused.
  if (vstContactsTree->IsEditing() || !folders.GetActive()) return;
  TVirtualNode* node = vstContactsTree->FocusedNode();
  // Repeats the type test of the update handler, so the top folder cannot be deleted even if this
  // is called in another way.
  const TFolderNodeData* data = vstContactsTree->GetNodeRecord<TFolderNodeData>(node);
  if (data == nullptr || data->FolderType != ContactsFolderType) return;
  vstContactsTree->SetExpanded(node, true);
  // Copied out of the node's record, so that the question and the transaction work with plain
  // values and not with memory that belongs to the tree.
  const Integer id = data->id;
  const WideString caption = data->Name;
  // Asked of the table, so that subfolders not yet loaded count too.
  if (d.FolderHasChildren(id)) {
    d.ShowMessage(TDataModuleMessage::Information,
        u"Any Folder that contains sub-items cannot be deleted. You must first delete the sub-items before "
        u"attempting to delete this Folder.");
    return;
  }
  // The count words the question and also decides whether the transaction has any contacts to deal
  // with.
  const Integer count = d.CountFolderItems("Contacts", id);
  bool showAgain = d.Settings.ConfirmDeleteItem;
  if (d.Settings.ConfirmDeleteItem) {
    const Integer answer = d.AskOnce(TDataModuleMessage::Warning, DeleteFolderQuestion(caption, count),
                                     {u"&Cancel", u"&Delete Folder"}, showAgain);
    // The dialog returns this choice through showAgain, and it is stored before the answer is
    // looked at. Asking not to be shown the question again therefore holds even when the deletion
    // is cancelled.
    d.Settings.ConfirmDeleteItem = showAgain;
    // The second caption in the list is the delete button; every other answer leaves the folder
    // alone.
    if (answer != mrSecondButton) return;
  }
  d.SetBusyCursor(true);
  // The folder, its contacts, their links and their index postings go
  // together or not at all.
  bool deleted = false;
  try {
    RunInOneTransaction(d.VxOrg(), [&] {
      deleted = folders.LocateAndDelete("id", Variant(id), {});
      // If the folder's row was not found, its contacts are not touched either, and the node stays
      // in the tree. An empty folder is finished at this point.
      if (!deleted || count == 0) return;
      // The ids are collected before DeleteFolderItems, because once the contacts are gone nothing
      // would tell whose links and postings to remove. The inner block ends the query before the
      // rows it reads are deleted.
      std::vector<Integer> contacts;
      {
        TPlixDBQuery rows(&d.VxOrg());
        rows.SetDatabaseName(d.VxOrg().DatabaseName());
        rows.GetSQL().SetText(u"SELECT id FROM Contacts WHERE Folder = :Folder;");
        rows.ParamByName("Folder")->SetAsInteger(id);
        rows.Open();
        for (rows.First(); !rows.GetEof(); rows.Next()) contacts.push_back(rows.GetInteger("id"));
      }
      d.DeleteFolderItems("Contacts", id);
      DeleteContactLinksAndPostings(contacts);
    });
  } catch (const std::exception& error) {
    // The busy cursor goes before the message comes up. The flag deleted may already be true if a
    // later step threw, so this return is also what keeps the folder's node in the tree after a
    // failure.
    d.SetBusyCursor(false);
    d.ShowMessage(TDataModuleMessage::Error, u"The folder could not be deleted: " + UTF8Decode(error.what()));
    return;
  }
  if (deleted) {
    // Found before the node is deleted, since a deleted node can no longer be asked for its
    // neighbour. In tree order this may be the parent or the last open descendant of the folder
    // above.
    TVirtualNode* before = vstContactsTree->GetPrevious(node);
    vstContactsTree->DeleteNode(node);
    if (before != nullptr) {
      vstContactsTree->ClearSelection();
      vstContactsTree->SetFocusedNode(before);
      vstContactsTree->SetSelected(before, true);
    }
  }
  d.SetBusyCursor(false);
}

// ============================================================================
// the list and the cards
// ============================================================================

TContactRow* TContactsForm::Row(TVirtualNode* Node) const {
  // A null node gives a null row, so callers can pass hit-test and focus results straight in and
  // test the row alone. The row belongs to its node and dies with it.
  return Node != nullptr ? vstContactsList->GetNodeRecord<TContactRow>(Node) : nullptr;
}

// The flag's name is looked up when it is first needed. FlagNameLoaded remembers that this
// happened even if the name is empty; without it a contact with no flag name would be looked up
// again at each paint. SortList and ListMouseMove call this just to get the name loaded.
WideString TContactsForm::CellText(TVirtualNode* Node, Integer Column) {
  TContactRow* row = Row(Node);
  if (row == nullptr) return WideString();
  if (Column == 0 && !row->FlagNameLoaded) {
    row->FlagName = dm != nullptr && row->FlagId > 0 ? dm->GetFlagName(row->FlagId, false) : WideString();
    row->FlagNameLoaded = true;
  }
  return ContactCellText(*row, Column, Clock ? Clock() : Now());
}

namespace {

// The text columns a list row keeps, each beside its member.
constexpr std::pair<WideString TContactRow::*, const char*> ContactTextColumns[] = {
    {&TContactRow::CompanyName, "CompanyName"},
    {&TContactRow::PrimaryTelephoneNumber, "PrimaryTelephoneNumber"},
    {&TContactRow::PrimaryURL, "PrimaryURL"},
    {&TContactRow::PrimaryEmailAddress, "PrimaryEmailAddress"},
    {&TContactRow::FullName, "FullName"},
    {&TContactRow::Title, "Title"},
    {&TContactRow::FirstName, "FirstName"},
    {&TContactRow::Initials, "Initials"},
    {&TContactRow::LastName, "LastName"},
    {&TContactRow::MiddleName, "MiddleName"},
    {&TContactRow::Suffix, "Suffix"},
    {&TContactRow::ComputerNetworkName, "ComputerNetworkName"},
    {&TContactRow::Department, "Department"},
    {&TContactRow::OfficeLocation, "OfficeLocation"},
    {&TContactRow::Profession, "Profession"},
    {&TContactRow::NickName, "NickName"},
    {&TContactRow::Spouse, "Spouse"},
    {&TContactRow::ManagerName, "ManagerName"},
    {&TContactRow::AssistantName, "AssistantName"},
    {&TContactRow::BusinessAddressStreet, "BusinessAddressStreet"},
    {&TContactRow::BusinessAddressCity, "BusinessAddressCity"},
    {&TContactRow::BusinessAddressState, "BusinessAddressState"},
    {&TContactRow::BusinessAddressPostalCode, "BusinessAddressPostalCode"},
    {&TContactRow::BusinessAddressCountry, "BusinessAddressCountry"},
    {&TContactRow::HomeAddressStreet, "HomeAddressStreet"},
    {&TContactRow::HomeAddressCity, "HomeAddressCity"},
    {&TContactRow::HomeAddressState, "HomeAddressState"},
    {&TContactRow::HomeAddressPostalCode, "HomeAddressPostalCode"},
    {&TContactRow::HomeAddressCountry, "HomeAddressCountry"},
    {&TContactRow::OtherAddressStreet, "OtherAddressStreet"},
    {&TContactRow::OtherAddressCity, "OtherAddressCity"},
    {&TContactRow::OtherAddressState, "OtherAddressState"},
    {&TContactRow::OtherAddressPostalCode, "OtherAddressPostalCode"},
    {&TContactRow::OtherAddressCountry, "OtherAddressCountry"},
    {&TContactRow::JobTitle, "JobTitle"},
    {&TContactRow::ExtraFields, "ExtraFields"},
};
// Also sizes TContactColumns::Texts, so a pair added to the table gets its slot there without a
// second change.
constexpr std::size_t ContactTextColumnCount = std::size(ContactTextColumns);

// The positions of a row's columns in the open query, looked up once per
// fill: a fill of many rows would otherwise look 46 names up per row.
struct TContactColumns {
  // Has to be made after the query is opened and is good for that query only, since the positions
  // follow its result columns.
  explicit TContactColumns(const TPlixDBQuery& Q)
      : Id(Q.FieldIndex("id")),
        FlagId(Q.FieldIndex("flag1")),
        Color(Q.FieldIndex("flag5")),
        Folder(Q.FieldIndex("Folder")),
        EntryID(Q.FieldIndex("EntryID")),
        FileAs(Q.FieldIndex("FileAs")),
        CreationTime(Q.FieldIndex("CreationTime")),
        LastModificationTime(Q.FieldIndex("LastModificationTime")),
        Anniversary(Q.FieldIndex("Anniversary")),
        Birthday(Q.FieldIndex("Birthday")),
        Image(Q.FieldIndex("ContactImage")) {
    // Slot i belongs to pair i of ContactTextColumns; ReadRow depends on the two running in step.
    for (std::size_t i = 0; i < ContactTextColumnCount; ++i) Texts[i] = Q.FieldIndex(ContactTextColumns[i].second);
  }
  Integer Id, FlagId, Color, Folder, EntryID, FileAs;
  Integer CreationTime, LastModificationTime, Anniversary, Birthday, Image;
  std::array<Integer, ContactTextColumnCount> Texts{};
};

// Dates are read and caught one by one, so an unreadable birthday does not cost the row its other
// dates.
TDateTime ReadDateAt(const TPlixDBQuery& Query, Integer Column) {
  try {
    return ContactDateFromColumn(Query.GetDateTimeAt(Column));
  } catch (const std::exception&) {
    // A date that cannot be read is no date; the row is still listed.
    return 0;
  }
}

void ReadRow(const TPlixDBQuery& Q, const TContactColumns& C, TContactRow& R) {
  R.Id = Q.GetIntegerAt(C.Id);
  R.FlagId = Q.GetIntegerAt(C.FlagId);
  R.Color = Q.GetIntegerAt(C.Color);
  R.Folder = Q.GetIntegerAt(C.Folder);
  R.EntryID = Q.GetWideStringAt(C.EntryID);
  R.FileAs = Q.GetWideStringAt(C.FileAs);
  // The sort form starts as the displayed name.
  R.SortFileAs = R.FileAs;
  // The first half of a pair names the member to fill and Texts[i] the column to read: pair 0 puts
  // the CompanyName column into R.CompanyName.
  for (std::size_t i = 0; i < ContactTextColumnCount; ++i)
    R.*ContactTextColumns[i].first = Q.GetWideStringAt(C.Texts[i]);
  R.CreationTime = ReadDateAt(Q, C.CreationTime);
  R.LastModificationTime = ReadDateAt(Q, C.LastModificationTime);
  R.Anniversary = ReadDateAt(Q, C.Anniversary);
  R.Birthday = ReadDateAt(Q, C.Birthday);
}

}  // namespace

// Fills the card from a row that has already been read and has its node. The card's address lines
// depend on the View menu's check marks at this moment, so a later switch needs a reload.
void TContactsForm::AddCard(TContactRow& R, TVirtualNode* Node) {
  TcgCellObject* card = CardGrid->AddCell(-1, -1, false);
  // The row is then listed without a card. That is why the code that follows a row to its card
  // tests Card for null.
  if (card == nullptr) return;
  // Ties the two views together: the list reaches the card through the row, and the card reaches
  // the list through the node. Neither pointer owns anything, so whoever deletes a row must also
  // drop its card, as RemoveItems does.
  R.Card = card;
  card->Data = Node;
  card->ID = R.Id;
  card->Title = R.FileAs;
  card->FrameWidth = 1;
  card->ShowFrame = true;
  card->Width = CardGrid->DefaultCellWidth;
  // clNone stands for a contact without a colour of its own, which gets the theme's colours. A
  // coloured one uses a single shifted shade for both header and frame.
  const TColor colour = ContactColorFromColumn(R.Color);
  if (colour != clNone) {
    const TColor shade = ShiftColor(colour, -32);
    card->BodyColor = Color32(colour);
    card->HeaderColor = Color32(shade);
    card->FrameColor = Color32(shade);
  } else {
    card->BodyColor = Color32(ThemeWindow);
    card->HeaderColor = Color32(ThemeBtnFace);
    card->FrameColor = Color32(ThemeBtnShadow);
  }
  if (!card->TitleFont) card->TitleFont = std::make_unique<TFont>();
  card->TitleFont->SetColor(ThemeWindowText);
  card->TitleFont->SetStyle(TFontStyles{fsBold});
  // The cast gives null when the list is of another kind, and the card's lines then have no image
  // list to draw icons from.
  auto* images = dm != nullptr ? dynamic_cast<TPlixPngImageList*>(dm->ImageListSmall) : nullptr;
  card->DataImages = images;
  if (dm != nullptr) {
    // Kept in the row as well, so the list's image handler finds it there and need not ask again.
    // A contact without a flag gets -1.
    R.FlagImageIndex = R.FlagId > 0 ? dm->GetFlagImageIndex(R.FlagId) : -1;
    card->HeaderImages2 = dm->ImageListFlagMarkers;
  }
  card->HeaderImageIndex = -1;
  card->HeaderImageIndex2 = R.FlagImageIndex;
  Integer key = 0;
  // Adds one line to the card. The key counts up at each call, also when AddData gives nothing, so
  // keys are never reused within a card. Kind 1 gets the link colour and its own font size; other
  // kinds get the normal text colour. A line is added even when its text is empty.
  auto line = [&](const char* Name, const WideString& Text, Integer Kind, Integer Image) {
    TcgCellData* data = card->AddData(key++);
    if (data == nullptr) return;
    data->Name = Name;
    data->Text = Text;
    data->Kind = Kind;
    data->ImageIndex = Image;
    data->Images = images;
    if (Kind == 1) {
      data->TextColor = Color32(ThemeHyperlink);
      data->FontSize = 9;
    } else {
      data->TextColor = Color32(ThemeWindowText);
    }
  };
  line("JobTitle", R.JobTitle, 0, -1);
  line("CompanyName", R.CompanyName, 2, -1);
  if (itemBusinessAddress->Checked())
    line("Address",
         ContactAddressText(R.BusinessAddressStreet, R.BusinessAddressCity, R.BusinessAddressState,
                            R.BusinessAddressPostalCode, R.BusinessAddressCountry),
         2, 181);
  if (itemHomeAddress->Checked())
    line("Home",
         ContactAddressText(R.HomeAddressStreet, R.HomeAddressCity, R.HomeAddressState, R.HomeAddressPostalCode,
                            R.HomeAddressCountry),
         2, 181);
  if (itemOtherAddress->Checked())
    line("Other",
         ContactAddressText(R.OtherAddressStreet, R.OtherAddressCity, R.OtherAddressState, R.OtherAddressPostalCode,
                            R.OtherAddressCountry),
         2, 181);
  line("PrimaryEmailAddress", R.PrimaryEmailAddress, 1, 182);
  line("PrimaryURL", R.PrimaryURL, 1, 180);
  // Image 179 is more than decoration: GridLaunchHyperLink recognises a telephone line by it and
  // dials the text instead of opening it. The two places have to keep the same number.
  line("PrimaryTelephoneNumber", R.PrimaryTelephoneNumber, 1, 179);
}

// Replaces the contents of the list and the cards with the contacts of one folder, or of several
// when more than one tree node is selected. Clearing, reading, sorting and arranging happen in one
// pass, and at the end the folder's stored count is brought in line with what was found.
void TContactsForm::LoadFolderList(const TFolderNodeData& Node) {
  if (dm == nullptr) return;
  Tdm& d = *dm;
  TPlixDBTable& contacts = d.Table("Contacts");
  // Without a connection or an open table this returns before anything is cleared, so what was
  // listed stays on screen.
  if (!d.VxOrg().GetConnected() || !contacts.GetActive()) return;
  if (Node.FolderType != ContactsTopType && Node.FolderType != ContactsFolderType) return;
  // A copy, which ReloadCurrentFolder falls back on when no tree node is focused. It is taken
  // before the rights test, so a refused folder still counts as the current one.
  CurrentNode = Node;
  HasCurrentNode = true;
  const bool top = Node.FolderType == ContactsTopType;
  // The node under the pointer is about to be freed, and the paint handler compares nodes with
  // this pointer.
  HotNode = nullptr;
  // The top folder needs a right of its own. The controls are emptied here so that the contacts of
  // the folder shown before do not remain under it.
  if (top && !HasRight(RightAccessContactsRoot)) {
    CardGrid->Clear();
    CardGrid->SetColor(ThemeBtnFace);
    vstContactsList->Clear();
    CardGrid->UpdateView();
    return;
  }
  TContactFolderSql sql;
  sql.TopFolder = top;
  sql.FolderId = Node.id;
  sql.JumpIndex = JumpIndex;
  // With none or one selected node the query is for Node alone. With two or more, the ids of all
  // selected folders are handed over, and the count correction at the end is skipped because the
  // rows no longer belong to one folder.
  const bool oneNode = vstContactsTree->SelectedCount() <= 1;
  if (!oneNode)
    for (TVirtualNode* n = vstContactsTree->GetFirstSelected(); n != nullptr; n = vstContactsTree->GetNextSelected(n))
      if (const TFolderNodeData* s = vstContactsTree->GetNodeRecord<TFolderNodeData>(n))
        sql.SelectedFolderIds.push_back(s->id);
  TPlixDBQuery query(&d.VxOrg());
  query.SetDatabaseName(d.VxOrg().DatabaseName());
  query.GetSQL().SetText(sql.Text());
  query.Open();

  // Puts the default captions back first; otherwise the labels of the previous folder would stay
  // above columns that this folder does not use.
  for (Integer k = 0; k < ContactExtraColumnCount; ++k) {
    TVirtualTreeColumn* column = vstContactsList->Header()->Columns()->Items(ContactFirstExtraColumn + k);
    column->SetText(ContactExtraCaption(k));
    column->SetHint(WideString());
  }
  TContactExtraLabels labels;
  // Taken once before the loop, so that all rows count their days from the same date even if the
  // load runs past midnight.
  const TDateTime today = Today();
  const bool showImage = actCardViewShowImage->Checked();
  // Nothing is drawn until the matching EndUpdate below, which comes after the sort, so the rows
  // appear once and in order.
  vstContactsList->BeginUpdate();
  vstContactsList->Clear();
  CardGrid->Clear();
  Integer listed = 0;
  // Needs the open query, and saves looking the names up for each contact.
  const TContactColumns columns(query);
  for (query.First(); !query.GetEof(); query.Next()) {
    // Default-initialised: every member has its initialiser, and a row
    // value-initialised by make_unique is zero-filled whole first.
    std::unique_ptr<TContactRow> record(new TContactRow);
    // The reference stays good after the record is moved into its node, because only the ownership
    // moves. The card and the picture below rely on that.
    TContactRow& row = *record;
    ReadRow(query, columns, row);
    labels.Take(row);
    SetContactDayCounts(row, today);
    TVirtualNode* node = vstContactsList->AddChild(nullptr);
    vstContactsList->SetNodeRecord(node, std::move(record));
    // Comes after the node has its record, since the card stores the node and the row stores the
    // card.
    AddCard(row, node);
    // Most contacts have no picture: a NULL one opens no stream.
    if (showImage && row.Card != nullptr && !query.IsNullAt(columns.Image)) {
      std::unique_ptr<TStream> blob = query.CreateBlobStream("ContactImage", TPlixDBQuery::bsRead);
      if (blob != nullptr && blob->GetSize() > 0) {
        // The bitmap is handed to the card only after it has loaded completely, so a card never
        // holds a half-read picture or claims one it does not have.
        auto picture = std::make_unique<TBitmap32>();
        try {
          picture->LoadFromStream(*blob);
          row.Card->Picture = std::move(picture);
          row.Card->HasPicture = true;
        } catch (const std::exception&) {
          // A picture that cannot be read leaves the card without one.
        }
      }
    }
    ++listed;
  }
  query.Close();
  // Label k goes to column ContactFirstExtraColumn + k. Extra columns beyond the labels found in
  // this folder keep the default captions set before the loop.
  for (std::size_t k = 0; k < labels.Labels().size(); ++k) {
    TVirtualTreeColumn* column =
        vstContactsList->Header()->Columns()->Items(ContactFirstExtraColumn + static_cast<Integer>(k));
    column->SetText(labels.Labels()[k]);
    column->SetHint(labels.Labels()[k]);
  }
  SortList();
  vstContactsList->EndUpdate();
  CardGrid->SetColor(ThemeBtnFace);
  CardGrid->ArrangeCells(true);
  CardGrid->UpdateView();
  // The stored count follows one folder's whole list; a letter tab's list is
  // only part of it.
  if (!top && oneNode && JumpIndex == 0 && Node.NumOfItems != listed) {
    // The records in the tree, the CurrentNode copy and the database all get the new number, so
    // that they agree at the next load. With 12 stored and 10 rows read, all three become 10.
    // Every node with this folder's id is updated, not just the focused one.
    for (TVirtualNode* n = vstContactsTree->GetFirst(); n != nullptr; n = vstContactsTree->GetNext(n))
      if (TFolderNodeData* data = vstContactsTree->GetNodeRecord<TFolderNodeData>(n); data != nullptr &&
                                                                                       data->id == Node.id)
        data->NumOfItems = listed;
    CurrentNode.NumOfItems = listed;
    vstContactsTree->Invalidate();
    d.SetFolderItemCount(Node.id, listed);
  }
}

void TContactsForm::SortList() {
  const TColumnIndex column = vstContactsList->Header()->SortColumn();
  if (column == NoColumn) return;
  // Flag names are loaded on demand, so rows that were never painted do not have theirs yet. They
  // are fetched for all rows before the comparison; otherwise those rows would sort as if they had
  // no flag.
  if (column == 0)
    for (TVirtualNode* n = vstContactsList->GetFirst(); n != nullptr; n = vstContactsList->GetNext(n)) CellText(n, 0);
  const TSortDirection direction = vstContactsList->Header()->SortDirection();
  // The fast way handles plain text columns. When it reports false, the tree sorts itself through
  // OnCompareNodes.
  if (SortTextColumn(column, direction)) return;
  vstContactsList->SortTree(column, direction);
}

// True means the list now stands in the wanted order. False sends SortList to the general sort:
// the column has no text key, a node has no row or has children, or the tree did not accept the
// new order.
bool TContactsForm::SortTextColumn(Integer Column, TSortDirection Direction) {
  // A text column sorts by keys folded once per row: comparing the rows
  // themselves reached three separate blocks of memory per side at every
  // comparison, which is what a sort of many rows waited for. The list is
  // flat; the order is the one SortTree gives (stable, equal keys keep
  // their places in both directions).
  struct TKeyed {
    WideString Key;
    TVirtualNode* Node;
  };
  std::vector<TKeyed> keyed;
  keyed.reserve(vstContactsList->RootNodeCount());
  TVirtualNode* first = vstContactsList->GetFirst();
  // The parent of the first node is the tree's hidden root, which gives direct access to the rows
  // by index. An empty list leaves it null: the loop does nothing, no keys count as sorted, and
  // the result is true.
  TVirtualNode* top = first != nullptr ? first->Parent() : nullptr;
  for (Cardinal i = 0; top != nullptr && i < top->ChildCount(); ++i) {
    TVirtualNode* n = top->Child(i);
    const TContactRow* row = Row(n);
    if (row == nullptr || vstContactsList->HasChildren(n)) return false;
    keyed.push_back({WideString(), n});
    // A column without a text key is noticed at the first row, before any time has gone into
    // sorting.
    if (!ContactSortKey(*row, Column, keyed.back().Key)) return false;
  }
  // Descending swaps the two sides and does not negate the result, which keeps the comparison
  // strict. Given Bob 1, Bob 2 and Ann, descending order is Bob 1, Bob 2, Ann; turning the
  // ascending result around would put Bob 2 before Bob 1.
  const auto before = [Direction](const TKeyed& A, const TKeyed& B) {
    return Direction == sdAscending ? A.Key < B.Key : B.Key < A.Key;
  };
  // Rows that are already in order need no rearranging of nodes.
  if (std::is_sorted(keyed.begin(), keyed.end(), before)) return true;
  std::stable_sort(keyed.begin(), keyed.end(), before);
  std::vector<TVirtualNode*> order;
  order.reserve(keyed.size());
  for (const TKeyed& k : keyed) order.push_back(k.Node);
  vstContactsList->BeginUpdate();
  const bool done = vstContactsList->ReorderChildren(nullptr, order);
  vstContactsList->EndUpdate();
  return done;
}

// A click on the current sort column turns the direction around; a click on another keeps the
// direction in force. Sorted by column 3 descending, a click on column 5 sorts by 5, still
// descending.
void TContactsForm::HeaderClick(Integer Column) {
  TVTHeader* header = vstContactsList->Header();
  if (header->SortColumn() == Column)
    header->SetSortDirection(header->SortDirection() == sdAscending ? sdDescending : sdAscending);
  header->SetSortColumn(Column);
  SortList();
}

void TContactsForm::SetViewMode(Integer Mode) {
  // Stored before UpdateActions runs below, because the two view actions decide by this setting
  // which of them is offered. Mode 1 is the list; any other value shows the cards.
  if (dm != nullptr) dm->Settings.CurrentContactListViewMode = Mode;
  vstContactsList->SetVisible(Mode == 1);
  CardGrid->SetVisible(Mode != 1);
  if (Mode == 1) {
    if (vstContactsList->CanFocus()) vstContactsList->SetFocus();
  } else {
    // Arranged after the grid has become visible, so that the cards fit the area it has now.
    // Margins or layout may have been changed since it was last shown.
    CardGrid->ArrangeCells(true);
    CardGrid->UpdateView();
    if (CardGrid->CanFocus()) CardGrid->SetFocus();
  }
  UpdateActions();
}

void TContactsForm::SelectCardsFromList() {
  // The change came from the cards, whose selection is already right; copying it back would
  // disturb it halfway through.
  if (FSelectingListFromCards) return;
  // Setting the focused cell can raise OnFocusedCellChanged. While this flag is up,
  // SelectListFromCards returns at once, so the two methods do not call each other without end.
  FSelectingCardsFromList = true;
  CardGrid->SelectAll(false);
  CardGrid->SetFocusedCell(nullptr);
  SelectCardsOfSelectedRows(*CardGrid, *vstContactsList, [this](TVirtualNode* Node) -> TcgCellObject* {
    TContactRow* row = Row(Node);
    return row != nullptr ? row->Card : nullptr;
  });
  FSelectingCardsFromList = false;
}

void TContactsForm::SelectListFromCards() {
  if (FSelectingCardsFromList || FSelectingListFromCards) return;
  // Stays up while the rows are being selected, so that change events from the list do not rewrite
  // the cards that are being read in the loop.
  FSelectingListFromCards = true;
  vstContactsList->BeginUpdate();
  vstContactsList->ClearSelection();
  vstContactsList->SetFocusedNode(nullptr);
  TVirtualNode* first = nullptr;
  for (TVirtualNode* n = vstContactsList->GetFirst(); n != nullptr; n = vstContactsList->GetNext(n)) {
    TContactRow* row = Row(n);
    if (row == nullptr || row->Card == nullptr || !row->Card->Selected) continue;
    vstContactsList->SetSelected(n, true);
    // The first selected row in list order gets the focus and is the one whose record is shown.
    if (first == nullptr) first = n;
  }
  if (first != nullptr) vstContactsList->SetFocusedNode(first);
  vstContactsList->EndUpdate();
  if (first != nullptr) vstContactsList->ScrollIntoView(first, true);
  FSelectingListFromCards = false;
  // Called with the flag already down, so SelectCardsFromList runs once more and sets the cards
  // from the rows just selected, protected by its own flag. With no card selected, first is null
  // and the list's focus has been cleared, so the record pane keeps the contact it shows.
  vstContactsListChange(first);
}

// Where a selection from either view ends up. The order matters: mirror the selection, save the
// old contact's comments, publish the new id, and only then load the pane.
void TContactsForm::vstContactsListChange(TVirtualNode* Node) {
  if (!FSelectingListFromCards) SelectCardsFromList();
  if (dm == nullptr) return;
  // Both ids go to -1, so that Edit Contact is disabled and no comments can be saved to a contact
  // that cannot be reached.
  if (!dm->Table("Contacts").GetActive()) {
    dm->DatabaseState.CurrentContactID = -1;
    CommentsContactId = -1;
    return;
  }
  // A change event may come without a node; the focused row stands in for it. If there is none
  // either, the current contact stays as it was.
  TContactRow* row = Row(Node != nullptr ? Node : vstContactsList->FocusedNode());
  if (row == nullptr) return;
  // Pending comments are saved before the pane is reloaded, also when the
  // change is for the contact they belong to: the reload would lose them.
  actSaveCommentsExecute();
  dm->DatabaseState.CurrentContactID = row->Id;
  // LoadContactComments skips a contact whose id is already recorded. Resetting it makes the
  // comments load again even if the same contact was chosen.
  CommentsContactId = -1;
  // The links tab has its own list. For the two other tabs ShowRecordDetails works out by itself
  // whether to load the preview or the comments.
  if (RecordTabIndex == 2)
    dm->ListItemLinks(vstContactLinks, row->Id, itContact);
  else
    ShowRecordDetails(row->Id);
}

void TContactsForm::ListMouseMove(Integer X, Integer Y, bool LeftDown) {
  // While the left button is held, the highlighted row, the cursor and the balloon stay as they
  // are.
  if (LeftDown) return;
  const THitInfo hit = vstContactsList->GetHitTestInfoAt(X, Y);
  // Repaints only when the pointer reaches another row, not at every movement within one.
  if (actAlternateListViewRowColors->Checked() && hit.HitNode != HotNode) {
    HotNode = hit.HitNode;
    vstContactsList->Invalidate();
  }
  TContactRow* row = Row(hit.HitNode);
  TNavigatorMiniBar* bar = dm != nullptr ? dm->NavigatorMiniBar : nullptr;
  // A non-empty node id means that a balloon is showing. Clearing it lets the same row bring its
  // balloon up again later.
  auto hide = [bar] {
    if (bar == nullptr || bar->BalloonNodeId().empty()) return;
    bar->SetBalloonNodeId(WideString());
    bar->HideBalloon();
  };
  // Only the flag column of a real row has the special cursor and the balloon.
  if (row == nullptr || hit.HitColumn != 0) {
    vstContactsList->SetCursor(crDefault);
    hide();
    return;
  }
  vstContactsList->SetCursor(FlagCursor);
  if (bar == nullptr || !dm->Settings.ShowNavFlagMarkerIconBalloon) return;
  const WideString id = ContactsNumW(row->Id);
  // The balloon for this contact is already up; showing it again at every movement would make it
  // follow the pointer.
  if (bar->BalloonNodeId() == id) return;
  // Called for its side effect: it loads row->FlagName, which the next line reads. The returned
  // text is not needed.
  CellText(hit.HitNode, 0);
  const WideString text = ContactFlagBalloonText(row->FlagName);
  if (text.empty()) {
    hide();
    return;
  }
  const TPoint at = vstContactsList->ClientToScreen(TPoint{X - 6, Y - 6});
  bar->SetBalloonNodeId(id);
  // The last argument is 1 when the point is closer to the left edge of the screen than the
  // balloon is wide: with a width of 200, a point at 150 gives 1 and a point at 400 gives 0.
  bar->ShowBalloon(at.X, at.Y, row->FileAs, text, 0, 30, at.X < bar->BalloonClientWidth() ? 1 : 0);
}

void TContactsForm::ListMouseUp(Integer X, Integer Y) {
  // FFlagMenuPending stays up from the post until WndProc takes the message, so quick clicks do
  // not queue several menus.
  if (dm == nullptr || FFlagMenuPending || dm->MailReceiving) return;
  const THitInfo hit = vstContactsList->GetHitTestInfoAt(X, Y);
  if (hit.HitColumn == 0 && Row(hit.HitNode) != nullptr) {
    FFlagMenuPending = true;
    // Posted and not opened here, so that the list finishes handling the mouse button before the
    // menu takes over the input.
    PostMessage(Handle(), WM_CONTACTS_SHOW_FLAG_MENU, 0, 0);
  }
  vstContactsList->Invalidate();
}

void TContactsForm::AssignListHandlers() {
  TVirtualStringTree* l = vstContactsList;
  l->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType Type,
                        WideString& Text) {
    if (Type == ttNormal) Text = CellText(Node, Column);
  };
  // The index is looked up at the first request and then kept in the row, where AddCard may
  // already have put it. Other columns, and image kinds other than normal and selected, leave
  // Index unchanged.
  l->OnGetImageIndex = [this](TBaseVirtualTree*, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex Column, bool&,
                              Integer& Index) {
    TContactRow* row = Row(Node);
    if (row == nullptr || Column != 0 || (Kind != ikNormal && Kind != ikSelected)) return;
    if (row->FlagImageIndex < 0 && row->FlagId > 0 && dm != nullptr)
      row->FlagImageIndex = dm->GetFlagImageIndex(row->FlagId);
    Index = row->FlagImageIndex;
  };
  // Used by SortTree when the fast text sort does not apply. Result is left as it came if either
  // node has no row.
  l->OnCompareNodes = [this](TBaseVirtualTree*, TVirtualNode* A, TVirtualNode* B, TColumnIndex Column,
                             Integer& Result) {
    const TContactRow* a = Row(A);
    const TContactRow* b = Row(B);
    if (a != nullptr && b != nullptr) Result = CompareContactRows(*a, *b, Column);
  };
  l->OnHeaderClick = [this](TVTHeader*, const TVTHeaderHitInfo& Hit) {
    if (Hit.Button == mbLeft && Hit.Column != NoColumn) HeaderClick(Hit.Column);
  };
  l->OnBeforeCellPaint = [this](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex,
                                TVTCellPaintMode, const TRect& Cell, TRect&) {
    const TContactRow* row = Row(Node);
    if (row == nullptr) return;
    // The contact's own colour, the alternate shading and the row under the pointer all go into
    // one background. Indexes start at 0, so the second, fourth and later even-placed rows are the
    // shaded ones. Without a data module the tint is -8.
    Canvas->Brush()->SetColor(ContactRowBackground(row->Color, actAlternateListViewRowColors->Checked(),
                                                   Node == HotNode, Node->Index() % 2 == 1,
                                                   dm != nullptr ? dm->Settings.ListViewAltColorTint : -8,
                                                   ThemeWindow, ThemeBtnFace));
    Canvas->FillRect(Cell);
  };
  l->OnChange = [this](TBaseVirtualTree*, TVirtualNode* Node) { vstContactsListChange(Node); };
  l->OnDragAllowed = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, bool& Allowed) {
    Allowed = Row(Node) != nullptr;
  };
  l->OnDblClick = [this](TObject*) {
    // A double click with nothing selected does not open the editor, which would otherwise act on
    // the last current contact.
    if (vstContactsList->SelectedCount() > 0) actEditContact->Execute();
  };
  l->OnMouseMove = [this](TObject*, TShiftState Shift, Integer X, Integer Y) {
    ListMouseMove(X, Y, Shift.Contains(ssLeft));
  };
  l->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
    if (Button == mbLeft) ListMouseUp(X, Y);
  };
}

// Dials a telephone line and opens anything else as a link. Lines without text are added to the
// cards too, so an empty one is ignored here.
void TContactsForm::GridLaunchHyperLink(TcgCellData* Line) {
  if (dm == nullptr || Line == nullptr || Line->Text.empty()) return;
  if (Line->ImageIndex == 179) {
    if (dm->LinkServices != nullptr) dm->LinkServices->DialPhoneNumber(UTF8Encode(Line->Text));
    return;
  }
  OpenLink(Line->Text);
}

void TContactsForm::OpenLink(const WideString& Target) {
  if (dm == nullptr || Target.empty()) return;
  const AnsiString text = UTF8Encode(Target);
  // The data module gets the first try at the link; only if it reports false, and link services
  // exist, does the address go to a browser window.
  if (!dm->ExecuteLinkURL(text, 1001) && dm->LinkServices != nullptr)
    dm->LinkServices->OpenURLInBrowserWindow(text, 1001);
}

// The tab number is held between 0 and the last caption before it is stored, since LoadFolderList
// passes it on to the query.
void TContactsForm::ContactJumpBarChange(Integer NewTab) {
  JumpIndex = std::clamp(NewTab, 0, static_cast<Integer>(ContactJumpTabCaptions().size()) - 1);
  ReloadCurrentFolder();
}

// Goes through the focused tree node when there is one. Without it, the folder loaded last is read
// again from the CurrentNode copy, and if no folder was ever loaded nothing happens.
void TContactsForm::ReloadCurrentFolder() {
  TVirtualNode* node = vstContactsTree->FocusedNode();
  if (dm != nullptr && node != nullptr)
    dm->RefreshNavigationTree(vstContactsTree, node);
  else if (HasCurrentNode)
    LoadFolderList(CurrentNode);
}

// Applies one spinner value to the grid and lays the cards out again at once.
void TContactsForm::SetCardSpinValue(TCardSpin Which, Double Value) {
  // Up while LoadSettings is filling in stored values, which must not come back as changes made by
  // the user.
  if (FFillingCardSpinners) return;
  // Limited first, then cut to a whole number: 12.9 gives 12, -5 gives 0 and 5000 gives 1000.
  const Integer v = static_cast<Integer>(std::trunc(std::clamp(Value, 0.0, 1000.0)));
  switch (Which) {
    case csSpacingH: CardGrid->HorzSpacing = v; break;
    case csSpacingV: CardGrid->VertSpacing = v; break;
    case csMarginTop: CardGrid->TopMargin = v; break;
    case csMarginLeft: CardGrid->LeftMargin = v; break;
    case csMarginRight: CardGrid->RightMargin = v; break;
    case csMarginBottom: CardGrid->BottomMargin = v; break;
    case csCardSize:
      // AddCard copies the default width only when a card is made, so the cards that already exist
      // have to be given the new width one by one.
      CardGrid->DefaultCellWidth = v;
      for (const auto& card : CardGrid->Cells()) card->Width = v;
      break;
  }
  CardGrid->ArrangeCells(true);
  CardGrid->UpdateView();
}

// ============================================================================
// the record card
// ============================================================================

void TContactsForm::ShowRecordDetails(Integer Id) {
  // Emptied before the contact is looked for, so that a contact that cannot be found leaves an
  // empty pane and not the previous one's details.
  rveContact->Clear();
  ApplyThemeToUnicodeRichView(rveContact);
  if (dm != nullptr && Id > 0 && dm->Table("Contacts").GetActive() &&
      dm->Table("Contacts").Locate("id", Variant(Id), {})) {
    // Returns at once unless the comments tab is open, so the call costs nothing on the other
    // tabs.
    LoadContactComments(Id);
    if (RecordTabIndex == 0) {
      LoadPreviewCard(TemplatePath, Id);
      return;
    }
  }
  // Reached when there is no preview to load. The view has been cleared, and a rich view must be
  // formatted again after its contents change before it can be drawn.
  rveContact->Format();
}

void TContactsForm::LoadContactComments(Integer Id) {
  // A contact whose comments are already in the pane is not read again, because that would throw
  // away text being typed. Callers that do want a fresh load set CommentsContactId to -1 first.
  if (RecordTabIndex != 1 || CommentsContactId == Id) return;
  // What is in the pane still belongs to the former contact and has to be saved under that id,
  // before the next line replaces it.
  if (CommentsContactId >= 0) actSaveCommentsExecute();
  CommentsContactId = Id;
  if (NotesPane == nullptr) return;
  TPlixDBTable& contacts = dm->Table("Contacts");
  // Saving may have moved the table; the comments are this contact's.
  if (!contacts.Locate("id", Variant(Id), {})) return;
  NotesPane->LoadContentFromField(&contacts, "Body");
  NotesPane->rve->SetReadOnly(!HasRight(RightEditContacts));
}

// All four conditions must hold: the pane belongs to a contact, it exists, it was changed, and the
// user may edit. The save action and the save itself both use this test, so the button and the
// effect agree.
bool TContactsForm::CanSaveComments() const {
  return CommentsContactId >= 0 && NotesPane != nullptr && NotesPane->IsModified() && HasRight(RightEditContacts);
}

// Called from the action, on a change of contact and on closing. Without changes it does nothing,
// so callers need not ask first.
void TContactsForm::actSaveCommentsExecute() {
  if (!CanSaveComments()) return;
  // CanSaveComments is true only if HasRight is, and HasRight is false without dm, so dm is set
  // here.
  Tdm& d = *dm;
  TPlixDBTable& contacts = d.Table("Contacts");
  // If the contact's row cannot be found, nothing is written and the pane stays marked as
  // modified.
  if (!contacts.GetActive() || !contacts.Locate("id", Variant(CommentsContactId), {})) return;
  AnsiString body;
  try {
    // Read before the table goes into edit mode, so a failure here leaves no half-begun edit
    // behind.
    body = NotesPane->GetContentText();
  } catch (const std::exception& error) {
    // An unreadable body is never written over; the user hears why.
    d.ShowMessage(TDataModuleMessage::Error, u"The comments could not be saved: " + UTF8Decode(error.what()));
    return;
  }
  contacts.Edit();
  contacts.SetWideString("Body", StoredBodyToWideText(body));
  contacts.SetDateTime("LastModificationTime", Now());
  // Set back to 0 because whatever was indexed before no longer matches the new text.
  contacts.SetDateTime("LastIndexTime", 0);
  contacts.Post();
  if (d.Hooks.MarkTableChanged) d.Hooks.MarkTableChanged("Contacts", Now());
  // The new text is indexed at once only in build mode 1 and when the hook is set. This follows
  // Post, so the stored record is already the new one.
  if (d.Settings.IndexBuildMode == 1 && d.Hooks.IndexRecordText) d.Hooks.IndexRecordText("Contacts", CommentsContactId, true);
  // Comes last: if a step before it throws, the text still counts as changed and can be saved
  // again.
  NotesPane->SetIsModified(false);
}

void TContactsForm::RecordTabsChange(Integer NewTab) {
  // The strip reports a position, while the rest of the code uses the designed item number. The
  // two differ once a tab is hidden: without the comments tab, the links are second on the strip
  // but still item 2.
  const Integer tab = RecordTabs->ItemOfPosition(NewTab);
  // Set before the loading below, because ShowRecordDetails and LoadContactComments decide by it
  // what to fill.
  RecordTabIndex = tab;
  PanelTab1->SetVisible(tab == 0);
  PanelTab2->SetVisible(tab == 1);
  PanelTab3->SetVisible(tab == 2);
  if (dm == nullptr) return;
  const Integer current = dm->DatabaseState.CurrentContactID;
  // Both ways reload for the current contact, since a hidden tab is not kept up to date when the
  // contact changes.
  if (tab == 2)
    dm->ListItemLinks(vstContactLinks, current, itContact);
  else
    ShowRecordDetails(current);
}

void TContactsForm::smRecordTabsPopup() {
  smRecordTabs->Clear();
  TTabCollection* tabs = RecordTabs->AdvTabs();
  // Starts at 1, so the details tab is not offered and one tab always remains.
  for (Integer i = 1; i < tabs->Count(); ++i) {
    TTabCollectionItem* tab = tabs->Items(i);
    auto* item = new TSpTBXItem(this);
    item->SetCaption(tab->Caption());
    item->SetChecked(tab->Visible());
    // The open tab is shown as the default and disabled, so that it cannot be hidden while its
    // panel is in view.
    if (RecordTabs->ItemOfPosition(RecordTabs->TabIndex()) == i) {
      item->SetOptions(TTBItemOptions{tboDefault});
      item->SetEnabled(false);
    }
    // Holds the tab's number and looks the tab up at the click, so no pointer to a tab is kept in
    // the menu.
    item->OnClick = [this, i](TObject*) {
      TTabCollectionItem* t = RecordTabs->AdvTabs()->Items(i);
      t->SetVisible(!t->Visible());
    };
    smRecordTabs->Add(item);
  }
}

// Positions are 0 top, 1 bottom, 2 left and 3 right; other numbers change nothing. Top and bottom
// use a strip 24 high, left and right a strip 24 wide.
void TContactsForm::SetRecordTabsPosition(Integer Position) {
  if (Position < 0 || Position > 3) return;
  RecordTabsPosition = Position;
  // Measured before the visibility is changed further down. A hidden toolbar takes no room from
  // the tabs.
  const Integer toolbar = tbRecordTabsToolbar->Visible() ? tbRecordTabsToolbar->Width() : 0;
  if (Position <= 1) {
    PanelRecordTabs->SetAlign(Position == 0 ? alTop : alBottom);
    PanelRecordTabs->SetHeight(24);
    RecordTabs->SetAlign(alNone);
    RecordTabs->SetTabPosition(Position == 0 ? pTop : pBottom);
    // The tabs get what the toolbar leaves: with a panel 600 wide and a toolbar of 60 that is 600
    // - 60 - 8 = 532. The lower limit of 0 covers a panel not yet laid out or narrower than its
    // toolbar.
    RecordTabs->SetBounds(2, Position == 0 ? 4 : 0, std::max(0, PanelRecordTabs->Width() - toolbar - 8), 19);
    // Set after the bounds, so that the distances to the panel's edges are taken from the new
    // place and kept when the panel is resized.
    RecordTabs->SetAnchors(TAnchors{akLeft, akTop, akRight});
    tbRecordTabsToolbar->SetVisible(true);
  } else {
    PanelRecordTabs->SetAlign(Position == 2 ? alLeft : alRight);
    PanelRecordTabs->SetWidth(24);
    RecordTabs->SetAlign(alNone);
    RecordTabs->SetTabPosition(Position == 2 ? pLeft : pRight);
    RecordTabs->SetBounds(Position == 2 ? 0 : 2, 0, 19, PanelRecordTabs->Height());
    RecordTabs->SetAnchors(TAnchors{akLeft, akTop, akBottom});
    // The upright strip is only 24 wide and leaves no room for the toolbar. Saving stays possible
    // through the File menu and the shortcut.
    tbRecordTabsToolbar->SetVisible(false);
  }
}

// ============================================================================
// settings
// ============================================================================

std::vector<TSpTBXToolbar*> TContactsForm::Toolbars() const {
  // Used for loading as well as saving, so that both handle the same toolbars.
  return {tbNavigator, tbContactsList, tbQuickSearch, tbRecordTabsToolbar};
}

// Overwrites the designed values key by key; a missing key leaves the control as it was built. The
// record tab is only remembered here and is opened in DoShow.
void TContactsForm::LoadSettings() {
  if (dm == nullptr) return;
  TplixRegistry s(dm->Folders().SettingsFileName());
  LoadToolbarPositions(s, AnsiString(ContactsSettingsSection) + "\\Toolbar_", Toolbars());
  dm->LoadToolbarLayout(this, "ToolbarOptions", dm->ImageListSectionsLarge, dm->ImageListSectionsMedium,
                        dm->ImageListSectionsSmall);
  // The section is not created for reading. On a first run there is none, and the defaults stand.
  if (!s.OpenKey(ContactsSettingsSection, false)) return;
  LoadQuickSearchSettings(s);
  auto readInt = [&s](const AnsiString& Key, Integer& Value) {
    if (s.ValueExists(Key)) Value = s.ReadInteger(Key);
  };
  auto readCheck = [&s](const char* Key, auto* Target) {
    if (s.ValueExists(Key)) Target->SetChecked(s.ReadBool(Key));
  };
  auto readVisible = [&s](const char* Key, TControl* Control) {
    if (s.ValueExists(Key)) Control->SetVisible(s.ReadBool(Key));
  };
  // Stored bounds are applied only to a window with a border of its own. For a maximized one they
  // are not read at all.
  if (BorderStyle() != bsNone) {
    if (s.ValueExists("Maximized") && s.ReadBool("Maximized")) {
      SetWindowState(wsMaximized);
    } else {
      Integer top = Top(), left = Left(), width = Width(), height = Height();
      readInt("Top", top);
      readInt("Left", left);
      readInt("Width", width);
      readInt("Height", height);
      SetBounds(left, top, width, height);
    }
  }
  readCheck("AlternateListViewRowColors", actAlternateListViewRowColors);
  readVisible("PanelSectionHeader.visible", PanelSectionHeader);
  readVisible("StatusBar.visible", tbStatusBar);
  readInt("TBXSubmenuItem31.tag", FlagMarkerTag);
  TBXSubmenuItem31->SetTag(FlagMarkerTag);
  readInt("RecordTabs.index", RecordTabIndex);
  // Keeps a stored number within the three tabs: 7 becomes 2 and -1 becomes 0.
  RecordTabIndex = std::clamp(RecordTabIndex, 0, 2);
  readVisible("ContactJumpBar.visible", ContactJumpBar);
  readCheck("CardViewShowImage", actCardViewShowImage);
  readCheck("ShowBusinessAddressInCardView", itemBusinessAddress);
  readCheck("ShowHomeAddressInCardView", itemHomeAddress);
  readCheck("ShowOtherAddressInCardView", itemOtherAddress);
  TVTHeader* header = vstContactsList->Header();
  if (s.ValueExists("ContactList.Header.SortColumn")) {
    const Integer column = s.ReadInteger("ContactList.Header.SortColumn");
    // A number outside the present columns is ignored and the designed sort column stays.
    if (column >= 0 && column < ContactListColumnCount) header->SetSortColumn(column);
  }
  if (s.ValueExists("ContactList.Header.SortDirection"))
    header->SetSortDirection(s.ReadInteger("ContactList.Header.SortDirection") == 1 ? sdDescending : sdAscending);
  // Serves both lists; they differ in the beginning of their keys. The column number is appended,
  // so a stored width belongs to a column by its position in the design.
  auto loadColumns = [&s](const AnsiString& Width, const AnsiString& Shown, TVirtualStringTree* Tree) {
    for (Integer c = 0; c < Tree->Header()->Columns()->Count(); ++c) {
      TVirtualTreeColumn* column = Tree->Header()->Columns()->Items(c);
      if (s.ValueExists(Width + NumA(c))) column->SetWidth(s.ReadInteger(Width + NumA(c)));
      if (s.ValueExists(Shown + NumA(c)))
        column->SetOptions(s.ReadBool(Shown + NumA(c)) ? TVTColumnOptions{coVisible} : TVTColumnOptions{});
    }
  };
  loadColumns("ContactList.ColWid.", "ContactList.ColVis.", vstContactsList);
  // The values go straight into the grid's fields while this flag is up, and SetCardSpinValue
  // ignores calls meanwhile. The cards are arranged later, when a folder is loaded or the view is
  // set.
  FFillingCardSpinners = true;
  readInt("ContactGrid.PageMarginLeft", CardGrid->LeftMargin);
  readInt("ContactGrid.PageMarginRight", CardGrid->RightMargin);
  readInt("ContactGrid.PageMarginTop", CardGrid->TopMargin);
  readInt("ContactGrid.PageMarginBottom", CardGrid->BottomMargin);
  readInt("ContactGrid.CellSpacingH", CardGrid->HorzSpacing);
  readInt("ContactGrid.CellSpacingV", CardGrid->VertSpacing);
  readInt("ContactGrid.DefaultCell_Width", CardGrid->DefaultCellWidth);
  readInt("ContactGrid.ArrangementLayout", CardGrid->Orientation);
  FFillingCardSpinners = false;
  TVTHeader* links = vstContactLinks->Header();
  if (s.ValueExists("vstContactLinks.Header.SortColumn"))
    links->SetSortColumn(s.ReadInteger("vstContactLinks.Header.SortColumn"));
  if (s.ValueExists("vstContactLinks.Header.SortDirection"))
    links->SetSortDirection(s.ReadInteger("vstContactLinks.Header.SortDirection") == 1 ? sdDescending
                                                                                       : sdAscending);
  loadColumns("vstContactLinks.ListViewColWid.", "vstContactLinks.ListViewColVis.", vstContactLinks);
  // A collapsed splitter keeps the stored size as the size it restores.
  auto pane = [&s](const char* ShrunkKey, TPlixSplitter* Splitter, const char* SizeKey, TControl* Panel, bool Width) {
    const bool shrunk = s.ValueExists(ShrunkKey) && s.ReadBool(ShrunkKey);
    // Collapsed before the restore size is set, so that the stored size is the last one written.
    // With a stored height of 162 the pane stays closed and opens to 162.
    if (shrunk) Splitter->SetCollapsed(true);
    if (!s.ValueExists(SizeKey)) return;
    const Integer size = s.ReadInteger(SizeKey);
    if (shrunk)
      Splitter->SetRestoreSize(size);
    else if (Width)
      Panel->SetWidth(size);
    else
      Panel->SetHeight(size);
  };
  pane("SplitterContactsDet.shrunken", SplitterContactsDet, "PanelContactsDet.height", PanelContactsDet, false);
  pane("SplitterContacts.shrunken", SplitterContacts, "PanelContactsNav.width", PanelContactsNav, true);
  s.CloseKey();
}

// The counterpart of LoadSettings: key names and number meanings must stay the same in both, or a
// stored value is silently not found again.
void TContactsForm::SaveSettings() {
  if (dm == nullptr) return;
  TplixRegistry s(dm->Folders().SettingsFileName());
  dm->SaveTreeExpandedState(u"ContactsTreeExpandedNodes", vstContactsTree);
  SaveToolbarPositions(s, AnsiString(ContactsSettingsSection) + "\\Toolbar_", Toolbars());
  dm->SaveToolbarLayout(this, "ToolbarOptions");
  // Here the section is created if it does not exist yet.
  if (!s.OpenKey(ContactsSettingsSection, true)) return;
  SaveQuickSearchSettings(s);
  if (BorderStyle() != bsNone) {
    const bool maximized = WindowState() == wsMaximized;
    s.WriteBool("Maximized", maximized);
    // The bounds of a maximized window are left out, so those stored from its normal state remain.
    if (!maximized) {
      s.WriteInteger("Top", Top());
      s.WriteInteger("Left", Left());
      s.WriteInteger("Width", Width());
      s.WriteInteger("Height", Height());
    }
  }
  s.WriteBool("AlternateListViewRowColors", actAlternateListViewRowColors->Checked());
  s.WriteBool("PanelSectionHeader.visible", PanelSectionHeader->Visible());
  s.WriteBool("StatusBar.visible", tbStatusBar->Visible());
  s.WriteInteger("TBXSubmenuItem31.tag", FlagMarkerTag);
  s.WriteInteger("RecordTabs.index", RecordTabIndex);
  s.WriteBool("ContactJumpBar.visible", ContactJumpBar->Visible());
  s.WriteBool("CardViewShowImage", actCardViewShowImage->Checked());
  s.WriteBool("ShowBusinessAddressInCardView", itemBusinessAddress->Checked());
  s.WriteBool("ShowHomeAddressInCardView", itemHomeAddress->Checked());
  s.WriteBool("ShowOtherAddressInCardView", itemOtherAddress->Checked());
  s.WriteInteger("ContactList.Header.SortColumn", vstContactsList->Header()->SortColumn());
  // Directions are stored as 1 for descending and 0 for ascending, which is how LoadSettings reads
  // them.
  s.WriteInteger("ContactList.Header.SortDirection", vstContactsList->Header()->SortDirection() == sdDescending ? 1 : 0);
  auto saveColumns = [&s](const AnsiString& Width, const AnsiString& Position, const AnsiString& Shown,
                          TVirtualStringTree* Tree) {
    for (Integer c = 0; c < Tree->Header()->Columns()->Count(); ++c) {
      const TVirtualTreeColumn* column = Tree->Header()->Columns()->Items(c);
      s.WriteInteger(Width + NumA(c), column->Width());
      // The columns keep their designed order.
      s.WriteInteger(Position + NumA(c), c);
      s.WriteBool(Shown + NumA(c), column->IsVisible());
    }
  };
  saveColumns("ContactList.ColWid.", "ContactList.ColPos.", "ContactList.ColVis.", vstContactsList);
  s.WriteInteger("ContactGrid.PageMarginLeft", CardGrid->LeftMargin);
  s.WriteInteger("ContactGrid.PageMarginRight", CardGrid->RightMargin);
  s.WriteInteger("ContactGrid.PageMarginTop", CardGrid->TopMargin);
  s.WriteInteger("ContactGrid.PageMarginBottom", CardGrid->BottomMargin);
  s.WriteInteger("ContactGrid.CellSpacingH", CardGrid->HorzSpacing);
  s.WriteInteger("ContactGrid.CellSpacingV", CardGrid->VertSpacing);
  s.WriteInteger("ContactGrid.DefaultCell_Width", CardGrid->DefaultCellWidth);
  s.WriteInteger("ContactGrid.ArrangementLayout", CardGrid->Orientation);
  s.WriteInteger("vstContactLinks.Header.SortColumn", vstContactLinks->Header()->SortColumn());
  s.WriteInteger("vstContactLinks.Header.SortDirection",
                 vstContactLinks->Header()->SortDirection() == sdDescending ? 1 : 0);
  saveColumns("vstContactLinks.ListViewColWid.", "vstContactLinks.ListViewColPos.",
              "vstContactLinks.ListViewColVis.", vstContactLinks);
  // A size is written only while its pane is shown: a collapsed one keeps
  // the size stored before.
  s.WriteBool("SplitterContactsDet.shrunken", SplitterContactsDet->Collapsed());
  if (!SplitterContactsDet->Collapsed()) s.WriteInteger("PanelContactsDet.height", PanelContactsDet->Height());
  s.WriteBool("SplitterContacts.shrunken", SplitterContacts->Collapsed());
  if (!SplitterContacts->Collapsed()) s.WriteInteger("PanelContactsNav.width", PanelContactsNav->Width());
  s.CloseKey();
}

// ============================================================================
// theme, showing, closing, messages
// ============================================================================

void TContactsForm::ApplyTheme() {
  TBaseSubForm::ApplyTheme();
  // The panel and the strip on it get the same shade, so the margins around the tabs do not stand
  // out.
  PanelRecordTabs->SetColor(ShiftColor(ThemeBtnFace, -32));
  RecordTabs->SetBackgroundColor(ShiftColor(ThemeBtnFace, -32));
  ContactJumpBar->SetBackgroundColor(ThemeBtnFace);
  CardGrid->SetColor(ThemeBtnFace);
  CardGrid->BackgroundColor = Color32(ThemeBtnFace);
  CardGrid->UpdateView();
  vstContactsTree->SetColor(ShiftColor(ThemeBtnFace, 8));
  PanelContactsDet->SetColor(ThemeBtnFace);
  ApplyThemeToUnicodeRichView(rveContact);
}

void TContactsForm::DoShow() {
  TBaseSubForm::DoShow();
  // The rest is done at the first showing only; a later one must not move the user back to the
  // stored folder and tab.
  if (FShown) return;
  FShown = true;
  if (NotesPane != nullptr && !NotesPane->Visible()) NotesPane->Show();
  ApplyTheme();
  if (dm != nullptr) {
    dm->SelectRootNodeById(vstContactsTree, dm->DatabaseState.LastContactFolderId);
    if (FlagMarkerTag > 0) TBXSubmenuItem31->SetImageIndex(dm->GetFlagImageIndex(FlagMarkerTag));
  }
  // Connected now, so that setting the tab while loading reloaded nothing.
  ContactJumpBar->OnChange = [this](TObject*, Integer NewTab, bool& Allow) {
    // Allow is set because the handler accepts every tab; it only follows the change.
    Allow = true;
    ContactJumpBarChange(NewTab);
  };
  // The stored tab is put aside and RecordTabIndex is set to what the strip really shows. With 1
  // stored and 0 showing, SetTabIndex(1) raises the change event, and RecordTabsChange then
  // switches the panels and sets RecordTabIndex to 1. If both are equal there is nothing to
  // switch.
  const Integer tab = RecordTabIndex;
  RecordTabIndex = RecordTabs->ItemOfPosition(RecordTabs->TabIndex());
  if (tab != RecordTabIndex) RecordTabs->SetTabIndex(tab);
  SetViewMode(dm != nullptr ? dm->Settings.CurrentContactListViewMode : 0);
  // The strip's width follows the panel as laid out now.
  SetRecordTabsPosition(RecordTabsPosition);
}

void TContactsForm::DoClose(TCloseAction& Action) {
  // Done first, while the pane, the table and the current contact are still as the user left them.
  actSaveCommentsExecute();
  SaveSettings();
  if (NotesPane != nullptr) NotesPane->SaveLayout(u"List");
  TBaseSubForm::DoClose(Action);
  // The base class may change Action, so it is read afterwards. caNone means the window stays
  // open, and then it must stay registered.
  if (Action != caNone && ContactsForm == this) ContactsForm = nullptr;
}

void TContactsForm::WndProc(TMessage& Message) {
  if (Message.Msg == WM_CONTACTS_SHOW_FLAG_MENU) {
    // Lowered before the menu opens, so a new click can ask for a menu again whatever happens
    // while this one is up.
    FFlagMenuPending = false;
    // The message carries no position, so the menu opens where the pointer is when the message is
    // handled.
    const TPoint at = GetCursorPos();
    // No item comes back when the menu is closed without a choice, and then nothing is clicked.
    if (TTBCustomItem* chosen = TBPopupSubItems(TBXSubmenuItem31, dm != nullptr ? dm->ImageListFlagMarkers : nullptr,
                                                Font(), at, TRect{}))
      chosen->Click();
    Message.Result = 0;
    return;
  }
  TBaseSubForm::WndProc(Message);
}

WideString TContactsForm::HeaderTitle() const {
  // Without a data module there is no chosen folder to name, so the title is empty.
  if (dm == nullptr) return WideString();
  return dm->ChosenFolders[static_cast<std::size_t>(SectionContacts)].FolderName;
}

TBaseVirtualTree* TContactsForm::ItemList() { return vstContactsList; }

bool TContactsForm::IsItemSource(const TObject* Source) {
  // The list and the grid show the same contacts, so either may be the source of an item.
  return Source != nullptr && (Source == vstContactsList || Source == CardGrid);
}

// Takes the given contacts out of both views only; the database is not touched here. Ids that are
// not in the list are passed over.
void TContactsForm::RemoveItems(const std::vector<Integer>& Ids) {
  bool removed = false;
  for (const Integer id : Ids)
    for (TVirtualNode* n = vstContactsList->GetFirst(); n != nullptr; n = vstContactsList->GetNext(n)) {
      TContactRow* row = Row(n);
      if (row == nullptr || row->Id != id) continue;
      // The card goes before the row, since it points at the row's node. The grid deletes whatever
      // is selected, so the selection is cleared first and then holds this card alone.
      if (row->Card != nullptr) {
        CardGrid->SelectAll(false);
        CardGrid->SetCellSelected(row->Card, true);
        CardGrid->DeleteSelectedCells();
      }
      vstContactsList->DeleteNode(n);
      removed = true;
      // The node has just been freed, so the loop must not go on to ask for the one after it.
      break;
    }
  if (removed) {
    // The cards are arranged once after all removals, which closes the gaps they left.
    CardGrid->ArrangeCells(true);
    CardGrid->UpdateView();
  }
}
