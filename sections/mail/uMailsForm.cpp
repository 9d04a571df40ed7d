/*
 * Builds and runs the messages section: a folder tree, a message list shown as rows or cards, and
 * a reading pane with tabs. Choosing a folder leads to LoadFolderList, which queries EmailList,
 * fills the list's row records, sorts them and makes the cards from them; choosing a row or card
 * leads to vstMailsListChange, which shows the message. CurrentNode, GroupColumn, the read filters
 * and the counters are shared by these steps. The constructor makes actions before toolbars and
 * controls before handlers, and settings load before the tree is built. Cards and rows point at
 * each other, so cards are dropped before rows.
 */
#include "sections/mail/uMailsForm.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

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
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/NavigationTreeActions.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/gr32/Color32.h"
#include "platform/richview/RVData.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"
#include "shell/BrowserForm.h"
#include "sections/mail/MailAttachments.h"
#include "sections/mail/MailCheckCommands.h"
#include "sections/mail/MailImports.h"
#include "sections/mail/MailJunk.h"
#include "sections/mail/MailMessageCommands.h"
#include "sections/mail/MailPreview.h"
#include "shell/SectionCardSelection.h"
#include "shell/SectionFormParts.h"
#include "shell/SectionForms.h"

// The one live window of this section, or null. The constructor sets it; the destructor, a failed
// construction and an accepted close clear it, each only if it still points to that same window,
// so a newer window is not forgotten by an older one going away.
TMailsForm* MailsForm = nullptr;

namespace {

// The rights the window tests.
constexpr Integer RightSeeWholeMailbox = 102;
constexpr Integer RightDeleteFolders = 105;
constexpr Integer RightAddFlagMarkers = 61;
constexpr Integer RightUseContacts = 5;
// The item kind of a message in Links.
constexpr Integer MessageItemKind = 51000;

// These are values of TFolderNodeData::FolderType, stored in the Folders table. The top type marks
// the tree's root, whose list spans folders; the user type is what actNavAddFolderExecute gives to
// new folders.
constexpr Integer MailTopType = 1300;
constexpr Integer MailUserFolderType = 1301;

// The folder types whose nodes load the list.
bool IsListedFolderType(Integer Type) {
  // LoadFolderList returns early for a type not listed here and leaves the shown list and
  // CurrentNode as they were. Type 1370, for example, can be deleted in the navigator but loads no
  // list. A new folder type with messages must be added here or choosing it does nothing.
  switch (Type) {
    case 1300: case 1301: case 1310: case 1320: case 1330: case 1340: case 1350: case 1360: case 1801:
    case 1901: return true;
    default: return false;
  }
}

WideString NumW(Int64 Value) { return UTF8Decode(IntToStr(Value)); }
AnsiString NumA(Int64 Value) { return IntToStr(Value); }

// The four column tables are parallel and indexed by the mlc column number, so an entry must be
// added at the same place in each. Index 9, for instance, is "Size", hint "Size", 70 wide, shown;
// index 10 is "Folder", 100 wide, hidden. The same numbers form setting keys such as
// "MailsList.ListViewColWid.9", so reordering would apply stored widths to other columns.
const char16_t* const ColumnTexts[MailListColumnCount] = {u"Flag Marker", u"Priority", u"Has Attachments",
                                                          u"Subject", u"From Sender", u"Date Sent",
                                                          u"Date Received", u"Age", u"To Recipient",
                                                          u"Size", u"Folder"};
const char16_t* const ColumnHints[MailListColumnCount] = {u"Flag Marker", u"Priority", u"Has Attachments",
                                                          u"Subject", u"From", u"Date Sent",
                                                          u"Date Received", u"Age", u"Sent To", u"Size",
                                                          u"Folder"};
constexpr Integer ColumnWidths[MailListColumnCount] = {20, 20, 20, 150, 150, 100, 100, 100, 120, 70, 100};
constexpr bool ColumnShown[MailListColumnCount] = {true, false, false, true, true, true, true, true, true, true, false};

// The position of a caption is the filter tab number, kept in FilterTabIndex, handed to
// MailListSQL and turned into words by FilterTabDescription. A change of order here needs the same
// change there.
const char16_t* const FilterTabCaptions[8] = {u"ALL",        u"Today",   u"Yesterday", u"This Week",
                                              u"This Month", u"60 days", u"90 days",   u"120 days"};

// Adds the captions in the given order, so a tab's index is its place in the list. No change
// handler is connected here; callers connect theirs once setting the first tab index can no longer
// trigger it.
TplixTabset* NewTabs(TComponent* Owner, TWinControl* Parent, const char* Name,
                     std::initializer_list<const char16_t*> Captions) {
  auto* tabs = new TplixTabset(Owner);
  tabs->SetName(Name);
  tabs->SetParent(Parent);
  tabs->SetTabStyle(tsSingleSlant);
  for (const char16_t* caption : Captions) tabs->AdvTabs()->Add()->SetCaption(caption);
  return tabs;
}

TColor32 Argb(TColor Colour) { return Color32(Colour); }

}  // namespace

// The window's own factory: the program's browser makes it at the first
// visit of the messages section.
namespace {
// The comma expression runs the registration while the program's static objects are initialised
// and then yields true. The factory only stores how to make the window; the window itself is made
// when the browser calls it.
const bool MailsFormRegistered =
    (RegisterSectionForm(SectionMessages, [](TComponent* Owner) -> TBaseSubForm* { return new TMailsForm(Owner); }),
     true);
}  // namespace

// ============================================================================
// creation
// ============================================================================

TMailsForm::TMailsForm(TComponent* AOwner) : TBaseSubForm(AOwner) {
  (void)MailsFormRegistered;
  SetName("MailsForm");
  Section = SectionMessages;
  MailsForm = this;
  // Step 1: the base set-up ran in the base constructor.
  SetCaption(u"Vellumix  - Messages");
  // Step 2: the download cache, made with its missing parents.
  if (dm != nullptr) {
    // create_directories reports through the error code instead of throwing, and the folder is
    // then tested on its own. If the path is empty or still no directory, DownloadCacheFolder ends
    // up empty, so an empty string is the sign for "no cache folder".
    DownloadCacheFolder = dm->Folders().DownloadCacheFolder;
    std::error_code error;
    if (!DownloadCacheFolder.empty()) std::filesystem::create_directories(DownloadCacheFolder.c_str(), error);
    if (DownloadCacheFolder.empty() || !std::filesystem::is_directory(DownloadCacheFolder.c_str(), error))
      DownloadCacheFolder.clear();
  }
  // Step 3.
  GroupColumn = -1;
  // Defaults that hold until LoadSettings replaces them: grouping off (-1), date filters working
  // on the received date, and layout 1, the vertical one.
  FilterDateField = "EmailRecdDate";
  PanelLayout = 1;

  // The order matters. The navigator toolbar takes actions that BuildMenusAndStatus creates, so
  // the menus come first, though their handlers name controls that do not exist yet; those
  // handlers touch them only when run. The helpers and handlers come after the trees, tabs and
  // views they work with.
  BuildMenusAndStatus();
  BuildNavigator();
  BuildListArea();
  BuildReadingArea();
  Preview = std::make_unique<TMailPreview>(*this);
  AssignTreeHandlers();
  AssignListHandlers();
  Commands = std::make_unique<TMailMessageCommands>(*this);
  Attachments = std::make_unique<TMailAttachments>(*this);
  Junk = std::make_unique<TMailJunk>(*this);
  Checks = std::make_unique<TMailCheckCommands>(*this);
  Imports = std::make_unique<TMailImports>(*this);

  // Step 12.
  if (dm != nullptr) PreviewCardTemplate = dm->Folders().DataFolder + "/PreviewCards/URL/Details.html";
  if (dm != nullptr && dm->FolderTreeViews == nullptr) dm->FolderTreeViews = this;
  try {
    // Steps 13 to 15.
    LoadSettings();
    // LoadSettings has just read FlagMarkerTag, so the button can show the marker last used. A tag
    // of 0 or less means no marker, and the button keeps its plain look.
    if (dm != nullptr && FlagMarkerTag > 0) TBXSubmenuItem31->SetImageIndex(dm->GetFlagImageIndex(FlagMarkerTag));
    BuildFolderTree();
    if (dm != nullptr) dm->RestoreTreeExpandedState(u"MailsTreeExpandedNodes", vstMailsTree);
    UpdateActions();
  } catch (...) {
    // A window that fails to come up (its database unreadable) runs no
    // destructor of its own: the data module and the unit forget it here,
    // or the folder trees would later ask a window that is gone.
    if (dm != nullptr && dm->FolderTreeViews == this) dm->FolderTreeViews = nullptr;
    // The pointers were published before the risky part, so both are taken back before the
    // exception goes on. Each is tested first: FolderTreeViews may belong to another window that
    // was there earlier.
    if (MailsForm == this) MailsForm = nullptr;
    throw;
  }
}

// Runs the teardown by hand where the order counts: first outside pointers to this window, then
// the cards, then the preview. The remaining helpers go with the members.
TMailsForm::~TMailsForm() {
  if (dm != nullptr && dm->FolderTreeViews == this) dm->FolderTreeViews = nullptr;
  if (MailsForm == this) MailsForm = nullptr;
  // The cards point into the list's rows; they go first.
  if (CardGrid != nullptr) CardGrid->Clear();
  // Its downloads stop before the controls they report to go.
  Preview.reset();
}

void TMailsForm::BuildMenusAndStatus() {
  // Makes a check action that flips its own state first and calls After second, so After reads the
  // new state. With "Filter Information Helper" on, a click sets Checked to false and the callback
  // then hides the panel. An empty After means that only the state is kept, for code that reads it
  // later.
  auto toggle = [this](const char* Name, const char16_t* Caption, bool Checked, std::function<void()> After) {
    TAction* action = NewAction(Name, Caption, {});
    action->SetChecked(Checked);
    action->OnExecute = [action, After](TObject*) {
      action->SetChecked(!action->Checked());
      if (After) After();
    };
    return action;
  };
  actAutoSwitchToMailMessageTab = toggle("actAutoSwitchToMailMessageTab", u"Auto Switch To Mail Message Tab", true, {});
  actShowFilterInfo = toggle("actShowFilterInfo", u"Filter Information Helper", true, [this] {
    PanelFilterInfo->SetVisible(actShowFilterInfo->Checked());
    UpdateStatusCounts();
  });
  // Only the root's list depends on this choice, so a reload is made just when the root is the
  // current folder. For another folder the new state simply waits until the root is loaded.
  actIgnoreDeleteFromRoot = toggle("actIgnoreDeleteFromRoot", u"Do Not Show Deleted", true, [this] {
    if (HasCurrentNode && CurrentNode.FolderType == MailTopType) ReloadCurrentFolder();
  });
  actIgnoreDeleteFromRoot->SetHint(u"Does not show deleted messages when root is selected");
  actIgnoreJunkFromRoot = toggle("actIgnoreJunkFromRoot", u"Do Not Show Junk", true, [this] {
    if (HasCurrentNode && CurrentNode.FolderType == MailTopType) ReloadCurrentFolder();
  });
  actIgnoreJunkFromRoot->SetHint(u"Does not show Junk messages when root is selected");
  // Used by the three sender icon switches. The list repaints and asks for its images again, which
  // runs EnsureSenderTests for tests not made before; the cards hold copies of the image index, so
  // they are rebuilt.
  auto repaintList = [this] {
    vstMailsList->Invalidate();
    FillCardView();
  };
  actShowIfKnownContact = toggle("actShowIfKnownContact", u"Show Known Contact Icon", false, repaintList);
  actShowIfKnownContact->OnUpdate = [this](TObject*) {
    const bool may = dm != nullptr && dm->SignInState().HasRight(RightUseContacts);
    actShowIfKnownContact->SetEnabled(may);
    actShowIfKnownContact->SetVisible(may);
  };
  actShowIfKnownWhitelist = toggle("actShowIfKnownWhitelist", u"Show Known Whitelist Icon", true, repaintList);
  actShowIfKnownBlacklist = toggle("actShowIfKnownBlacklist", u"Show Known Blacklist Icon", true, repaintList);
  // The check state doubles as the remembered wish: LoadFolderList expands all groups after a load
  // when it is set, and SaveSettings stores it. That is why both group commands set it explicitly.
  actExpandAllGroups = NewAction("actExpandAllGroups", u"Expand All Groups", [this] {
    vstMailsList->FullExpand();
    actExpandAllGroups->SetChecked(true);
  });
  actCollapseAllGroups = NewAction("actCollapseAllGroups", u"Collapse All Groups", [this] {
    for (TVirtualNode* n = vstMailsList->GetFirst(); n != nullptr; n = vstMailsList->GetNext(n))
      if (n->ChildCount() > 0) vstMailsList->SetExpanded(n, false);
    actExpandAllGroups->SetChecked(false);
  });
  // Without grouping there is nothing to expand or collapse, so both commands are disabled and
  // hidden while GroupColumn is -1.
  for (TAction* grouped : {actExpandAllGroups, actCollapseAllGroups})
    grouped->OnUpdate = [this, grouped](TObject*) {
      grouped->SetEnabled(GroupColumn != -1);
      grouped->SetVisible(GroupColumn != -1);
    };
  actCardViewShowMessage = toggle("actCardViewShowMessage", u"Show Part of Message", false, [this] {
    ReloadCurrentFolder();
  });
  // The three address actions behave like radio buttons without knowing each other: each writes
  // its number to MailListShowAddType, and each OnUpdate checks itself by comparing that number. 0
  // is the name, 1 the address, 2 both.
  auto addressMode = [this](const char* Name, const char16_t* Caption, Integer Mode) {
    TAction* action = NewAction(Name, Caption, [this, Mode] {
      if (dm != nullptr) dm->Settings.MailListShowAddType = Mode;
      vstMailsList->Invalidate();
      FillCardView();
    });
    action->OnUpdate = [action, Mode](TObject*) {
      action->SetChecked(dm != nullptr && dm->Settings.MailListShowAddType == Mode);
    };
    return action;
  };
  actShowMailListFullAddress = addressMode("actShowMailListFullAddress", u"Name and Mail Address", 2);
  actShowMailListNameOnly = addressMode("actShowMailListNameOnly", u"Name Only (if available)", 0);
  actShowMailListAddrOnly = addressMode("actShowMailListAddrOnly", u"Mail Address Only", 1);
  actShowOnlyTimeIfToday = NewAction("actShowOnlyTimeIfToday", u"Show Only Time If Today", [this] {
    if (dm != nullptr) dm->Settings.MailListShowOnlyTimeIfToday = !dm->Settings.MailListShowOnlyTimeIfToday;
    vstMailsList->Invalidate();
    FillCardView();
  });
  actShowOnlyTimeIfToday->OnUpdate = [this](TObject*) {
    actShowOnlyTimeIfToday->SetChecked(dm != nullptr && dm->Settings.MailListShowOnlyTimeIfToday);
  };
  actShowNavigatorTree = NewAction("actShowNavigatorTree", u"Navigator Tree", [this] {
    SplitterMails->SetCollapsed(!SplitterMails->Collapsed());
  });
  actShowNavigatorTree->OnUpdate = [this](TObject*) { actShowNavigatorTree->SetChecked(!SplitterMails->Collapsed()); };
  actShowRecordCard = NewAction("actShowRecordCard", u"Message Preview", [this] {
    SplitterMailsDet->SetCollapsed(!SplitterMailsDet->Collapsed());
  });
  actShowRecordCard->OnUpdate = [this](TObject*) { actShowRecordCard->SetChecked(!SplitterMailsDet->Collapsed()); };
  actLayoutHorz = NewAction("actLayoutHorz", u"Horizontal Layout", [this] { SetPanelLayout(0); });
  actLayoutHorz->OnUpdate = [this](TObject*) { actLayoutHorz->SetChecked(PanelLayout == 0); };
  actLayoutVert = NewAction("actLayoutVert", u"Vertical Layout", [this] { SetPanelLayout(1); });
  actLayoutVert->OnUpdate = [this](TObject*) { actLayoutVert->SetChecked(PanelLayout == 1); };
  // CardGrid must be visible before FillCardView is called, because that method leaves a hidden
  // grid empty. Swapping the two lines would show a grid without cards.
  actCardView = NewAction("actCardView", u"Card View", [this] {
    if (dm != nullptr) dm->Settings.CurrentMailListViewMode = 0;
    vstMailsList->SetVisible(false);
    CardGrid->SetVisible(true);
    FillCardView();
    if (CardGrid->CanFocus()) CardGrid->SetFocus();
  });
  actCardView->OnUpdate = [this](TObject*) {
    actCardView->SetEnabled(vstMailsList->Visible());
    actCardView->SetVisible(vstMailsList->Visible());
  };
  // The cards are left in place while hidden; the next FillCardView, after a load or a sort, drops
  // them and makes no new ones until the grid is visible again.
  actListView = NewAction("actListView", u"List View", [this] {
    if (dm != nullptr) dm->Settings.CurrentMailListViewMode = 1;
    CardGrid->SetVisible(false);
    vstMailsList->SetVisible(true);
    if (vstMailsList->CanFocus()) vstMailsList->SetFocus();
  });
  actListView->OnUpdate = [this](TObject*) {
    actListView->SetEnabled(CardGrid->Visible());
    actListView->SetVisible(CardGrid->Visible());
  };

  // The folder commands of the navigator.
  auto folders = [] { return dm != nullptr && dm->Table("Folders").GetActive(); };
  // Returns the record of the focused folder, or null when no node is focused or the tree has not
  // been built. The enabling tests below use the result both as "is there a folder" and for its
  // type.
  auto focusedType = [this]() -> const TFolderNodeData* {
    return vstMailsTree != nullptr ? vstMailsTree->GetNodeRecord<TFolderNodeData>(vstMailsTree->FocusedNode())
                                   : nullptr;
  };
  actNavAddFolder = NewAction("actNavAddFolder", u"Add New Folder", [this] { actNavAddFolderExecute(false); },
                              [folders, focusedType](TAction& A) {
                                // Ctrl+A in an edit box selects its text.
                                A.SetEnabled(folders() && focusedType() && !EditBoxHasFocus());
                              });
  actNavAddFolder->SetShortCut(ShortCut('A', scCtrl));
  actNavAddSubFolder = NewAction("actNavAddSubFolder", u"Add New Sub Folder", [this] { actNavAddFolderExecute(true); },
                                 [folders, focusedType](TAction& A) { A.SetEnabled(folders() && focusedType()); });
  actNavAddSubFolder->SetShortCut(ShortCut('A', scCtrl | scShift));
  // User folders can be renamed, and so can the account types 1801 and 1901 when their id is above
  // 0. Other types, such as the fixed Inbox (1310), keep the command disabled.
  actNavRename = NewAction("actNavRename", u"Rename", [this] { actNavRenameExecute(); },
                           [folders, focusedType](TAction& A) {
                             const TFolderNodeData* n = focusedType();
                             A.SetEnabled(folders() && n != nullptr &&
                                          (n->FolderType == MailUserFolderType ||
                                           ((n->FolderType == 1901 || n->FolderType == 1801) && n->id > 0)));
                           });
  actNavRename->SetShortCut(0x71);  // F2
  actNavProperties = NewAction(
      "actNavProperties", u"Properties...",
      [this] {
        if (dm != nullptr) dm->ShowFolderProperties(vstMailsTree, vstMailsTree->FocusedNode());
      },
      [folders, focusedType](TAction& A) { A.SetEnabled(folders() && focusedType()); });
  actNavProperties->SetShortCut(ShortCut('R', scCtrl));
  actNavMoveUp = NewAction("actNavMoveUp", u"Move Up", [this] { actNavMoveExecute(true); },
                           [this, folders](TAction& A) {
                             TVirtualNode* n = vstMailsTree->FocusedNode();
                             A.SetEnabled(folders() && n != nullptr && n->Index() > 0);
                           });
  actNavMoveUp->SetShortCut(ShortCut(0x26, scAlt));
  actNavMoveDown = NewAction("actNavMoveDown", u"Move Down", [this] { actNavMoveExecute(false); },
                             [this, folders](TAction& A) {
                               TVirtualNode* n = vstMailsTree->FocusedNode();
                               // Counts the node's siblings including itself. The test adds 1 to
                               // the index rather than subtracting 1 from the count, since both
                               // are unsigned and a count of 0 would wrap round. With 3 siblings,
                               // index 1 gives 2 < 3 and may move; index 2 gives 3 < 3 and may
                               // not.
                               const Cardinal siblings = n != nullptr && n->Parent() != nullptr
                                                             ? n->Parent()->ChildCount()
                                                             : vstMailsTree->RootNodeCount();
                               A.SetEnabled(folders() && n != nullptr && n->Index() + 1 < siblings);
                             });
  actNavMoveDown->SetShortCut(ShortCut(0x28, scAlt));
  // Needs an open Folders table, a deletable type and the user's right to delete folders.
  // actNavDeleteExecute tests the same three again, so the command holds its rules even when it is
  // not started from an updated button.
  actNavDelete = NewAction("actNavDelete", u"Delete", [this] { actNavDeleteExecute(); },
                           [folders, focusedType](TAction& A) {
                             const TFolderNodeData* n = focusedType();
                             const bool type = n != nullptr && (n->FolderType == 1301 || n->FolderType == 1370 ||
                                                                n->FolderType == 1801 || n->FolderType == 1901);
                             const bool right = dm != nullptr && dm->SignInState().HasRight(RightDeleteFolders);
                             A.SetEnabled(folders() && type && right);
                           });
  actNavRefresh = NewAction(
      "actNavRefresh", u"Refresh Navigator Tree",
      [this] {
        if (dm != nullptr && vstMailsTree->FocusedNode() != nullptr)
          dm->RefreshNavigationTree(vstMailsTree, vstMailsTree->FocusedNode());
      },
      [folders](TAction& A) { A.SetEnabled(folders()); });
  actSubFolderBold = NewAction("actSubFolderBold", u"Show Unread Bold for Sub-Folders", [this] {
    if (dm != nullptr) dm->Settings.MessagesShowSubFolderCumBold = !dm->Settings.MessagesShowSubFolderCumBold;
    vstMailsTree->Invalidate();
  });
  actSubFolderBold->OnUpdate = [this](TObject*) {
    actSubFolderBold->SetChecked(dm != nullptr && dm->Settings.MessagesShowSubFolderCumBold);
  };

  // The section's menus: the navigator, the list display and the commands
  // of the message commands, reading pane and imports, which come later
  // and stand disabled until then.
  auto item = [this](TTBCustomItem* Parent, TAction* Action) {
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
  auto disabled = [this](TTBCustomItem* Parent, const char16_t* Caption) {
    auto* i = new TSpTBXItem(this);
    i->SetCaption(Caption);
    i->SetEnabled(false);
    Parent->Add(i);
  };
  // submenu() appends at the end, so the menu is taken out and put back at position 3. "Messages"
  // then goes to position 4, right after it; done in the other order the positions would no longer
  // match.
  TSpTBXSubmenuItem* navigator = submenu(tbMainMenu->Items(), "smNavigator", u"&Navigator");
  tbMainMenu->Items()->Remove(navigator);
  tbMainMenu->Items()->Insert(3, navigator);
  for (TAction* a : {actNavAddFolder, actNavAddSubFolder, actNavRename, actNavProperties, actNavMoveUp,
                     actNavMoveDown, actNavDelete, actNavRefresh, actSubFolderBold})
    item(navigator, a);
  for (const char16_t* later : {u"Get New Messages for Selected Feed", u"Add a New Feed Account..."})
    disabled(navigator, later);
  TSpTBXSubmenuItem* messages = submenu(tbMainMenu->Items(), "smMessages", u"&Messages");
  tbMainMenu->Items()->Remove(messages);
  tbMainMenu->Items()->Insert(4, messages);
  for (const char16_t* later : {u"Mark as Junk", u"View Message Source"})
    disabled(messages, later);
  TSpTBXSubmenuItem* display = submenu(smView, "smMessageListDisplay", u"Message List Display");
  for (TAction* a : {actShowMailListFullAddress, actShowMailListNameOnly, actShowMailListAddrOnly,
                     actShowOnlyTimeIfToday, actShowIfKnownContact, actShowIfKnownWhitelist,
                     actShowIfKnownBlacklist, actExpandAllGroups, actCollapseAllGroups, actIgnoreDeleteFromRoot,
                     actIgnoreJunkFromRoot, actShowFilterInfo})
    item(display, a);
  for (TAction* a : {actShowNavigatorTree, actShowRecordCard, actAutoSwitchToMailMessageTab, actLayoutHorz,
                     actLayoutVert, actCardView, actListView, actCardViewShowMessage})
    item(smView, a);
  // The entries of this menu are made in smRecordTabsPopup at each opening, because they show
  // which tabs are visible at that moment.
  smRecordTabs = submenu(smView, "smRecordTabs", u"Show or Hide Record Tabs");
  smRecordTabs->OnPopup = [this](TObject*) { smRecordTabsPopup(); };
  TSpTBXSubmenuItem* position = submenu(smView, "smRecordTabsPosition", u"Record Tabs Position");
  AddRecordTabsPositionItems(this, position, [this](Integer Tag) { SetRecordTabsPosition(Tag); });

  // The status bar's counters, left of the caption.
  auto label = [this](const char16_t* Caption) {
    // Each label is put directly before the caption item, whose index is looked up anew and grows
    // by one each time. The labels therefore stand in the order of the calls: items, not replied,
    // unread, size.
    auto* l = new TSpTBXLabelItem(this);
    l->SetCaption(Caption);
    tbStatusBar->Items()->Insert(tbStatusBar->Items()->IndexOf(StatusBarCaptionItem), l);
    return l;
  };
  lblItems = label(u"Items: 0");
  lblNotReplied = label(u"Not Replied: 0");
  lblUnread = label(u"Unread: 0");
  lblTotalSize = label(u"Total Size: 0 b");
}

// Makes the left pane with its toolbar and folder tree. The actions on the toolbar come from
// BuildMenusAndStatus, which must have run.
void TMailsForm::BuildNavigator() {
  PanelMailsNav = NewSectionPanel(this, PanelBodyBack, "PanelMailsNav", alLeft);
  PanelMailsNav->SetWidth(200);
  SplitterMails = new TPlixSplitter(this);
  SplitterMails->SetName("SplitterMails");
  SplitterMails->SetParent(PanelBodyBack);
  SplitterMails->SetAlign(alLeft);
  // Controls with the same alignment are ordered by their position, so starting one pixel beyond
  // the panel's width makes the splitter dock to the right of the navigator and not to its left.
  SplitterMails->SetLeft(PanelMailsNav->Width() + 1);
  SplitterMails->SetWidth(3);
  DockNavigator = new TSpTBXDock(this);
  DockNavigator->SetParent(PanelMailsNav);
  DockNavigator->SetPosition(dpTop);
  tbNavigator = new TSpTBXToolbar(this);
  tbNavigator->SetName("tbNavigator");
  tbNavigator->SetCaption(u"Navigator Toolbar");
  tbNavigator->SetParent(DockNavigator);
  if (dm != nullptr) tbNavigator->SetImages(dm->ImageListSmall);
  for (TAction* a : {actNavAddFolder, actNavAddSubFolder, actNavDelete, actNavRefresh}) {
    auto* i = new TSpTBXItem(this);
    i->SetAction(a);
    tbNavigator->Items()->Add(i);
  }
  vstMailsTree = new TVirtualStringTree(this);
  vstMailsTree->SetName("vstMailsTree");
  vstMailsTree->SetParent(PanelMailsNav);
  vstMailsTree->SetAlign(alClient);
  vstMailsTree->SetTag(9);
  // The name, and the counts the data module's handlers give column 1.
  vstMailsTree->Header()->Columns()->Add()->SetWidth(136);
  vstMailsTree->Header()->Columns()->Add()->SetWidth(60);
  // Names are edited in the first column.
  vstMailsTree->SetFocusedColumn(0);
  vstMailsTree->SetEditable(true);
  if (dm != nullptr) vstMailsTree->SetImages(dm->ImageListFolders);
}

// Makes the middle and right panes: filter line, filter tabs, flag and search toolbars, and the
// list and card grid that share one place. Its handlers are set later in AssignListHandlers,
// except for the card grid's and the flag menu's.
void TMailsForm::BuildListArea() {
  Panel3 = NewSectionPanel(this, PanelBodyBack, "Panel3", alClient);
  PanelMailCards = NewSectionPanel(this, Panel3, "PanelMailCards", alLeft);
  PanelMailCards->SetWidth(420);
  SplitterMailsDet = new TPlixSplitter(this);
  SplitterMailsDet->SetName("SplitterMailsDet");
  SplitterMailsDet->SetParent(Panel3);
  SplitterMailsDet->SetAlign(alLeft);
  SplitterMailsDet->SetLeft(PanelMailCards->Width() + 1);
  SplitterMailsDet->SetWidth(3);
  PanelMailsDet = NewSectionPanel(this, Panel3, "PanelMailsDet", alClient);

  PanelFilterInfo = NewSectionPanel(this, PanelMailCards, "PanelFilterInfo", alTop);
  PanelFilterInfo->SetHeight(24);
  PanelFilterInfo->SetBorderWidth(3);
  lblFilterCount = new TLabel(this);
  lblFilterCount->SetName("lblFilterCount");
  lblFilterCount->SetParent(PanelFilterInfo);
  lblFilterCount->SetBounds(8, 5, 40, 16);
  lblFilterCount->SetCaption(u"0");
  lblFilterDescription = new TLabel(this);
  lblFilterDescription->SetName("lblFilterDescription");
  lblFilterDescription->SetParent(PanelFilterInfo);
  lblFilterDescription->SetBounds(52, 5, 320, 16);
  lblFilterDescription->SetCaption(u"Messages");

  FilterJumpBar = NewTabs(this, PanelMailCards, "FilterJumpBar",
                          {FilterTabCaptions[0], FilterTabCaptions[1], FilterTabCaptions[2], FilterTabCaptions[3],
                           FilterTabCaptions[4], FilterTabCaptions[5], FilterTabCaptions[6], FilterTabCaptions[7]});
  FilterJumpBar->SetAlign(alRight);
  FilterJumpBar->SetWidth(26);
  FilterJumpBar->SetTabPosition(pRight);
  FilterJumpBar->Font()->SetName(u"Verdana");
  FilterJumpBar->SetTabIndex(0);

  DockMailsList = new TSpTBXDock(this);
  DockMailsList->SetParent(PanelMailCards);
  DockMailsList->SetPosition(dpBottom);
  tbMailsList = new TSpTBXToolbar(this);
  tbMailsList->SetName("tbMailsList");
  tbMailsList->SetCaption(u"Message List Toolbar");
  tbMailsList->SetParent(DockMailsList);
  if (dm != nullptr) tbMailsList->SetImages(dm->ImageListFlagMarkers);
  TBXSubmenuItem31 = new TSpTBXSubmenuItem(this);
  TBXSubmenuItem31->SetName("TBXSubmenuItem31");
  TBXSubmenuItem31->SetCaption(u"Flag");
  TBXSubmenuItem31->OnPopup = [this](TObject*) {
    // Rebuilt at every opening: the markers as they stand now.
    TBXSubmenuItem31->Clear();
    if (dm == nullptr) return;
    // Appends one plain entry and returns it, so the caller can attach a tag, image or handler. An
    // entry without a handler, such as "Cancel", just closes the menu.
    auto add = [this](const WideString& Caption, bool Enabled) {
      auto* i = new TSpTBXItem(this);
      i->SetCaption(Caption);
      i->SetEnabled(Enabled);
      TBXSubmenuItem31->Add(i);
      return i;
    };
    if (TBasicAction* markers = dm->FindAction(u"actLaunchFlagMarkers")) {
      auto* i = new TSpTBXItem(this);
      i->SetAction(markers);
      TBXSubmenuItem31->Add(i);
    }
    TBXSubmenuItem31->Add(new TSpTBXSeparatorItem(this));
    add(u"Clear Item's Flag Markers", true)->OnClick = [this](TObject* S) { Commands->FlagMarkerClick(S); };
    // The entry field for a new marker appears only to a user with the right to add markers. Its
    // text goes to the message commands, which may change the text or refuse it through the two
    // reference parameters.
    if (dm->SignInState().HasRight(RightAddFlagMarkers)) {
      auto* edit = new TSpTBXEditItem(this);
      edit->SetCaption(u"Flag");
      edit->SetEditCaption(u"Create a New Flag Marker:");
      edit->SetEditWidth(150);
      edit->SetHint(u"Enter the text you want to call the new flag marker, then press Enter");
      edit->SetImageIndex(446);
      edit->OnAcceptText = [this](TObject*, WideString& Text, bool& Accept) {
        Commands->bfmAddNewFlagMarkerAcceptText(Text, Accept);
      };
      TBXSubmenuItem31->Add(edit);
    }
    TBXSubmenuItem31->Add(new TSpTBXSeparatorItem(this));
    if (dm->VxOrg().GetConnected()) {
      TPlixDBQuery query(&dm->VxOrg());
      query.SetDatabaseName(dm->VxOrg().DatabaseName());
      query.GetSQL().SetText(u"SELECT * FROM FlagMarkers ORDER BY Position;");
      try {
        query.Open();
        for (query.First(); !query.GetEof(); query.Next()) {
          // In a menu caption a single ampersand marks the access key, so it is doubled to be
          // shown as itself: a marker named "R&D" gets the caption "R&&D" and appears as "R&D".
          WideString caption = StringReplace(query.GetWideString("Name"), u"&", u"&&", rfReplaceAll);
          if (query.GetBoolean("ShowOnHomePage")) caption += u" [On Home Page]";
          TSpTBXItem* marker = add(caption, true);
          // The marker's id travels in the tag, since all markers share one click handler that
          // receives only the clicked item. The "Clear" entry uses the same handler and is given
          // no tag here.
          marker->SetTag(query.GetInteger("id"));
          marker->SetImageIndex(dm->GetFlagImageIndex(query.GetInteger("id")));
          marker->OnClick = [this](TObject* S) { Commands->FlagMarkerClick(S); };
        }
      } catch (const std::exception&) {
        // A database without markers gives a menu without them.
      }
    }
    TBXSubmenuItem31->Add(new TSpTBXSeparatorItem(this));
    add(u"Cancel", true);
  };
  TBXSubmenuItem31->OnClick = [this](TObject*) { Commands->TBXSubmenuItem31Click(); };
  tbMailsList->Items()->Add(TBXSubmenuItem31);
  tbQuickSearch = new TSpTBXToolbar(this);
  tbQuickSearch->SetName("tbQuickSearch");
  tbQuickSearch->SetCaption(u"Quick Search");
  tbQuickSearch->SetParent(DockMailsList);

  vstMailsList = new TVirtualStringTree(this);
  vstMailsList->SetName("vstMailsList");
  vstMailsList->SetParent(PanelMailCards);
  vstMailsList->SetAlign(alClient);
  vstMailsList->SetMultiSelect(true);
  vstMailsList->SetShowStaticText(true);
  vstMailsList->Header()->SetVisible(true);
  vstMailsList->Header()->SetHeight(22);
  // The loop index is the mlc column number used throughout the form, so columns must be added in
  // that order. Column 0 is only 20 wide and gets an empty header text; its hint still names it.
  for (Integer c = 0; c < MailListColumnCount; ++c) {
    TVirtualTreeColumn* column = vstMailsList->Header()->Columns()->Add();
    column->SetText(c == 0 ? WideString() : WideString(ColumnTexts[c]));
    column->SetHint(ColumnHints[c]);
    column->SetWidth(ColumnWidths[c]);
    column->SetOptions(ColumnShown[c] ? TVTColumnOptions{coVisible} : TVTColumnOptions{});
  }
  // Newest received messages first, until LoadSettings finds a stored sort column or direction.
  vstMailsList->Header()->SetSortColumn(mlcReceived);
  vstMailsList->Header()->SetSortDirection(sdDescending);
  vstMailsList->SetDragMode(dmManual);
  if (dm != nullptr) {
    vstMailsList->SetImages(dm->ImageListFlagMarkers);
    vstMailsList->SetStateImages(dm->ImageListSmall);
  }

  // Step 9: the card grid over the same place.
  CardGrid = new TplixContactGrid(this);
  CardGrid->SetName("CardGrid");
  CardGrid->SetParent(PanelMailCards);
  CardGrid->SetAlign(alClient);
  CardGrid->LeftMargin = 5;
  CardGrid->RightMargin = 10;
  CardGrid->TopMargin = 5;
  CardGrid->BottomMargin = 10;
  CardGrid->HorzSpacing = 5;
  CardGrid->VertSpacing = 5;
  CardGrid->DefaultCellWidth = 220;
  CardGrid->DefaultCellHeight = 350;
  // Keeps the list's selection in step with the cards, since the commands and the reading pane
  // work from the list. The way back is SelectCardsOfListSelection.
  CardGrid->OnFocusedCellChanged = [this](TObject*) { SelectListRowsOfCards(); };
  // View mode 0 means cards; any other value means the list. Both controls fill the same area, so
  // exactly one of them is made visible here, and the two view commands keep it that way.
  const bool cards = dm != nullptr && dm->Settings.CurrentMailListViewMode == 0;
  CardGrid->SetVisible(cards);
  vstMailsList->SetVisible(!cards);
}

// Makes the record tabs and one panel for each of the three. RecordTabsChange shows the panel
// whose number equals the tab index, so the panels and the captions must keep the same order.
void TMailsForm::BuildReadingArea() {
  RecordTabs = NewTabs(this, PanelMailsDet, "RecordTabs", {u"&Message", u"All &Related Links", u"Bro&wser"});
  RecordTabs->SetAlign(alTop);
  RecordTabs->SetHeight(24);
  RecordTabs->SetTabHeight(19);
  RecordTabs->SetTabIndex(0);
  // Step 10: the third tab is shown.
  RecordTabs->AdvTabs()->Items(2)->SetVisible(true);
  tbRecordTabsToolbar = new TSpTBXToolbar(this);
  tbRecordTabsToolbar->SetName("tbRecordTabsToolbar");
  tbRecordTabsToolbar->SetCaption(u"Record Tabs Toolbar");
  tbRecordTabsToolbar->SetParent(DockTop);
  tbRecordTabsToolbar->SetVisible(false);

  PanelTab1 = NewSectionPanel(this, PanelMailsDet, "PanelTab1", alClient);
  PanelAttachments = NewSectionPanel(this, PanelTab1, "PanelAttachments", alBottom);
  PanelAttachments->SetHeight(60);
  SplitterAttachments = new TPlixSplitter(this);
  SplitterAttachments->SetName("SplitterAttachments");
  SplitterAttachments->SetParent(PanelTab1);
  SplitterAttachments->SetAlign(alBottom);
  SplitterAttachments->SetHeight(3);
  vstAttachments = new TVirtualStringTree(this);
  vstAttachments->SetName("vstAttachments");
  vstAttachments->SetParent(PanelAttachments);
  vstAttachments->SetAlign(alClient);
  rvMailHdr = new TplixRichView(this);
  rvMailHdr->SetName("rvMailHdr");
  rvMailHdr->SetParent(PanelTab1);
  rvMailHdr->SetAlign(alTop);
  rvMailHdr->SetHeight(70);
  rvMail = new TplixRichView(this);
  rvMail->SetName("rvMail");
  rvMail->SetParent(PanelTab1);
  rvMail->SetAlign(alClient);
  // Header values wrap at the pane's width, under themselves; the body's
  // lines wrap there too, as a message is read top to bottom.
  rvMailHdr->SetOptions(rvMailHdr->Options() + rvoClientTextWidth);
  rvMail->SetOptions(rvMail->Options() + rvoClientTextWidth);
  for (TplixRichView* view : {rvMailHdr, rvMail}) {
    // The handler captures the view by value, since the loop variable is gone when a link is
    // clicked. An item's tag holds the real target and wins; without a tag the visible text is the
    // target. Numbers outside the item range are ignored.
    view->OnJump = [view, this](TObject*, Integer ItemNo) {
      if (ItemNo < 0 || ItemNo >= view->ItemCount()) return;
      WideString target = view->RVData().GetItemTag(ItemNo);
      if (target.empty()) target = view->RVData().GetItemTextW(ItemNo);
      MailLinkClicked(target);
    };
    view->OnItemHint = [](TObject*, TCustomRVData* Data, Integer ItemNo, WideString& Hint) {
      if (dm == nullptr || Data == nullptr || ItemNo < 0 || ItemNo >= Data->ItemCount()) return;
      dm->rveHomeItemHint(UTF8Encode(Data->GetItemTag(ItemNo)), Hint);
    };
  }

  PanelTab2 = NewSectionPanel(this, PanelMailsDet, "PanelTab2", alClient);
  PanelTab2->SetVisible(false);
  vstMailLinks = new TVirtualStringTree(this);
  vstMailLinks->SetName("vstMailLinks");
  vstMailLinks->SetParent(PanelTab2);
  vstMailLinks->SetAlign(alClient);
  vstMailLinks->Header()->SetVisible(true);
  for (const char16_t* caption : {u"Name", u"Details", u"Date"}) {
    TVirtualTreeColumn* column = vstMailLinks->Header()->Columns()->Add();
    column->SetText(caption);
    column->SetWidth(150);
  }
  if (dm != nullptr) dm->AssignLinksListHandlers(vstMailLinks);

  PanelBrowser = NewSectionPanel(this, PanelMailsDet, "PanelBrowser", alClient);
  PanelBrowser->SetVisible(false);
  // Connected last, so that setting the first tab above does not run RecordTabsChange while the
  // panels are still being made.
  RecordTabs->OnChange = [this](TObject*, Integer NewTab, bool& Allow) {
    Allow = true;
    RecordTabsChange(NewTab);
  };
}

// Makes the embedded browser once; later calls return at the first line, so callers may call it
// whenever they are about to need FBrowser. It is a child without a border that fills PanelBrowser
// and is limited to one tab.
void TMailsForm::CreateBrowser() {
  if (FBrowser != nullptr) return;
  // Made at the first visit of its tab: the browser engine loads then.
  FBrowser = new TBrowserForm(this);
  FBrowser->SetBorderStyle(bsNone);
  FBrowser->SetParent(PanelBrowser);
  FBrowser->SetBounds(0, 0, PanelBrowser->Width(), PanelBrowser->Height());
  FBrowser->SetAlign(alClient);
  FBrowser->LoadLayout("Messages");
  FBrowser->MaxTabs = 1;
  FBrowser->Show();
  if (FBrowser->PanHolder != nullptr) FBrowser->PanHolder->SetVisible(false);
  FBrowser->ApplyTheme();
}

// ============================================================================
// the folder tree
// ============================================================================

void TMailsForm::AssignTreeHandlers() {
  // The tree's handlers live in the data module. They must be set before BuildFolderTree expands
  // the root, whose children are supplied on demand.
  if (dm == nullptr) return;
  AssignNavigationTreeHandlers(*dm, *vstMailsTree);
}

// Fills the tree from the Folders table and, in a database without a messages root, first writes
// the fixed folders. It returns without touching the tree if the table is closed. Selecting a
// folder is left to SelectCurrentFolderNode.
void TMailsForm::BuildFolderTree() {
  if (dm == nullptr) return;
  Tdm& d = *dm;
  TPlixDBTable& folders = d.Table("Folders");
  if (!folders.GetActive()) return;
  Integer top = d.GetTopFolderId(MailTopType);
  // A returned 0 alone is no proof that the root is missing, since ids can start at 0; the Locate
  // decides. Only when both fail are the folders created, so a root with id 0 is not made a second
  // time.
  if (top == 0 && !folders.Locate("FolderType", Variant(MailTopType), {})) {
    // A new database: the fixed folders, in this order, and "General" made
    // the current folder.
    const TDateTime now = Now();
    top = d.AddFolderRecord(0, MailTopType, u"Messages", 26, now, 0, WideString(), false);
    struct TFixed {
      Integer Type;
      const char16_t* Name;
      Integer Image;
    };
    // The order of this table is the order of the folders on screen: each record gets the next
    // number in "order", so Inbox receives 1, Outbox 2 and General 7. General is the one plain
    // user folder, which is why its type tells the loop whose id to keep.
    constexpr TFixed fixed[] = {{1310, u"Inbox", 28}, {1330, u"Outbox", 29},  {1320, u"Drafts", 34},
                                {1340, u"Sent", 30},  {1350, u"Deleted", 31}, {1360, u"Junk", 33},
                                {1301, u"General", 27}};
    Integer order = 0;
    Integer general = -1;
    for (const TFixed& f : fixed) {
      const Integer id = d.AddFolderRecord(top, f.Type, f.Name, f.Image, now, 0, WideString(), false);
      // A negative id means the record was not added; its order number is then not used up, and
      // the next folder takes it.
      if (id >= 0 && folders.Locate("id", Variant(id), {})) {
        folders.Edit();
        folders.SetInteger("order", ++order);
        folders.Post();
      }
      if (f.Type == MailUserFolderType) general = id;
    }
    if (top >= 0 && folders.Locate("id", Variant(top), {})) {
      folders.Edit();
      folders.SetInteger("order", 1);
      folders.Post();
    }
    d.DatabaseState.LastMailFolderId = general;
  }
  vstMailsTree->BeginUpdate();
  vstMailsTree->Clear();
  TVirtualNode* root = vstMailsTree->AddChild(nullptr);
  auto record = std::make_unique<TFolderNodeData>();
  record->id = top;
  record->Name = u"Messages";
  record->FolderType = MailTopType;
  record->ImageIndex = 26;
  record->Style.fldrUseCustomColor = false;
  record->Style.fldrusecustomfont = false;
  // The plain pointer is taken before the record is moved into the tree. The move hands over
  // ownership but leaves the object where it is, so ReadFolderNode can still fill it through this
  // pointer.
  TFolderNodeData* data = record.get();
  vstMailsTree->SetNodeRecord(root, std::move(record));
  d.ReadFolderNode(top, *data);
  vstMailsTree->ReinitNode(root, false);
  // The node is marked as having children before it is expanded, because only then does the tree
  // ask the handlers for them. An expand on a node without that mark would show an empty root.
  vstMailsTree->SetHasChildren(root, true);
  vstMailsTree->SetExpanded(root, true);
  vstMailsTree->EndUpdate();
  vstMailsTree->Invalidate();
}

// Walks the tree from the top and returns the first node with this id, or null if the folder has
// no node. Callers must handle null: ReloadCurrentFolder then loads without the tree, and the
// count methods do nothing.
TVirtualNode* TMailsForm::FindFolderNode(Integer FolderId) const {
  for (TVirtualNode* n = vstMailsTree->GetFirst(); n != nullptr; n = vstMailsTree->GetNext(n)) {
    const TFolderNodeData* data = vstMailsTree->GetNodeRecord<TFolderNodeData>(n);
    if (data != nullptr && data->id == FolderId) return n;
  }
  return nullptr;
}

void TMailsForm::SelectCurrentFolderNode() {
  if (dm == nullptr) return;
  TVirtualNode* node = nullptr;
  const Integer current = dm->DatabaseState.LastMailFolderId;
  // Ids start at 0, so only a negative number means that no folder was remembered. If the folder
  // cannot be selected, for example because it was deleted, the inbox takes its place: from the
  // cached ids if known, otherwise looked up by its type.
  if (current >= 0) node = dm->SelectNodeById(vstMailsTree, current);
  if (node == nullptr || vstMailsTree->FocusedNode() == nullptr) {
    Integer inbox = dm->FixedFolders().Inbox;
    if (inbox <= 0) inbox = dm->GetTopFolderId(1310);
    dm->SelectNodeById(vstMailsTree, inbox);
  }
}

// Repeats the work of construction and first showing in the same order: build the tree, restore
// which nodes were open, then select the folder. The selection comes last because the rebuilt tree
// has lost it.
void TMailsForm::WMReloadSection() {
  BuildFolderTree();
  if (dm != nullptr) dm->RestoreTreeExpandedState(u"MailsTreeExpandedNodes", vstMailsTree);
  SelectCurrentFolderNode();
  if (dm != nullptr && dm->Settings.MailPreviewAnimation) rvMail->StartAnimation();
  if (vstMailsList->Visible() && vstMailsList->CanFocus()) vstMailsList->SetFocus();
}

// Sub chooses between a child of the focused folder and a sibling of it. The proposed name counts
// the folders already at that level: with 3 children the number handed to MakeNewFolderName is 4.
void TMailsForm::actNavAddFolderExecute(bool Sub) {
  if (dm == nullptr || !dm->Table("Folders").GetActive()) return;
  TVirtualNode* focused = vstMailsTree->FocusedNode();
  if (focused == nullptr) return;
  if (Sub) {
    const WideString name = dm->MakeNewFolderName(MailUserFolderType, static_cast<Integer>(focused->ChildCount()) + 1);
    dm->AddFolderNode(vstMailsTree, focused, name, WideString(), Now(), true, MailUserFolderType);
  } else {
    TVirtualNode* parent = focused->Parent();
    // The tree's hidden root node is no folder, so it is turned into null, which stands for the
    // top level both here and in the call below.
    if (parent == vstMailsTree->RootNode()) parent = nullptr;
    const Cardinal siblings = parent != nullptr ? parent->ChildCount() : vstMailsTree->RootNodeCount();
    const WideString name = dm->MakeNewFolderName(MailUserFolderType, static_cast<Integer>(siblings) + 1);
    dm->AddSectionFolderNode(vstMailsTree, parent, name, WideString(), Now(), true, MailUserFolderType);
  }
  vstMailsTree->Invalidate();
}

void TMailsForm::actNavRenameExecute() {
  TVirtualNode* focused = vstMailsTree->FocusedNode();
  if (focused != nullptr) vstMailsTree->EditNode(focused, 0);
}

// Moves the focused folder one place among its siblings and then lets the data module store the
// new order. At either end of the row it returns before anything is moved or renumbered.
void TMailsForm::actNavMoveExecute(bool Up) {
  if (dm == nullptr || !dm->Table("Folders").GetActive()) return;
  TVirtualNode* node = vstMailsTree->FocusedNode();
  if (node == nullptr) return;
  TVirtualNode* parent = node->Parent();
  if (parent == nullptr) return;
  if (Up) {
    if (node->Index() == 0) return;
    vstMailsTree->MoveTo(node, parent->Child(node->Index() - 1), amInsertBefore);
  } else {
    if (node->Index() + 1 >= parent->ChildCount()) return;
    vstMailsTree->MoveTo(node, parent->Child(node->Index() + 1), amInsertAfter);
  }
  vstMailsTree->ScrollIntoView(node, true);
  dm->RenumberFolders(vstMailsTree, node);
  vstMailsTree->Invalidate();
}

// Deletes a folder with everything in it, after these gates: a deletable type, the user's right,
// no sub-folders, and the user's answer. The database work succeeds or fails as a whole; the tree
// node goes only afterwards, so a failure leaves the tree matching the database.
void TMailsForm::actNavDeleteExecute() {
  if (dm == nullptr) return;
  Tdm& d = *dm;
  TPlixDBTable& folders = d.Table("Folders");
  if (!folders.GetActive() || vstMailsTree->IsEditing()) return;
  TVirtualNode* node = vstMailsTree->GetFirstSelected();
  if (node == nullptr) node = vstMailsTree->FocusedNode();
  if (node == nullptr) return;
  const TFolderNodeData* data = vstMailsTree->GetNodeRecord<TFolderNodeData>(node);
  if (data == nullptr) return;
  const Integer type = data->FolderType;
  if (type != 1301 && type != 1370 && type != 1801 && type != 1901) return;
  if (!d.SignInState().HasRight(RightDeleteFolders)) return;
  // The folder kinds and their words.
  const bool account = type == 1801 || type == 1901;
  const WideString kind = type == 1801 ? u"IMAP Account" : type == 1901 ? u"Feed Account" : u"Folder";
  if (type == 1301 || type == 1370) {
    node = vstMailsTree->FocusedNode() != nullptr ? vstMailsTree->FocusedNode() : node;
    data = vstMailsTree->GetNodeRecord<TFolderNodeData>(node);
  }
  vstMailsTree->SetExpanded(node, true);
  // Id and name are copied out of the node's record, since the rest of the method must not depend
  // on the record once the node is deleted.
  const Integer id = data->id;
  const WideString name = data->Name;
  if (d.FolderHasChildren(id)) {
    d.ShowMessage(TDataModuleMessage::Information,
                  account ? u"Any " + kind + u" that contains sub-folders cannot be deleted. You must first delete "
                                             u"the sub-folders before attempting to delete this " + kind + u"."
                          : u"Any " + kind + u" that contains sub-items cannot be deleted. You must first delete the "
                                             u"sub-items before attempting to delete this " + kind + u".");
    return;
  }
  const Integer count = d.CountFolderItems("EmailList", id);
  WideString text;
  if (count == 0)
    text = name + u"\r\n\r\nAre you sure you want to delete this folder? Once deleted, you will not be able to "
                  u"retrieve it.";
  else if (count == 1)
    text = name + u" (Contains 1 record)\r\n\r\nAre you sure you want to delete this folder and the 1 record "
                  u"residing in this folder? Once deleted, you will not be able to retrieve the data.";
  else
    text = name + u" (Contains " + NumW(count) + u" records)\r\n\r\nAre you sure you want to delete this folder and "
                  u"all " + NumW(count) + u" records residing in this folder? Once deleted, you will not be able "
                  u"to retrieve the data.";
  // The choice not to be asked again is stored whatever the user answered. Anything but the second
  // button, "Delete", ends the command, so closing the box deletes nothing.
  if (d.Settings.ConfirmDeleteItem) {
    bool showAgain = true;
    const Integer answer =
        d.AskOnce(TDataModuleMessage::Warning, text, {u"Do &Not Delete", u"&Delete " + kind}, showAgain);
    d.Settings.ConfirmDeleteItem = showAgain;
    if (answer != mrSecondButton) return;
  }
  d.SetBusyCursor(true);
  // The folder, its messages, their bodies and their links go together, or
  // none of them: a body or link left behind would belong to nothing.
  std::vector<Integer> messages;
  // This flag and the message ids live outside the transaction because the steps after it need
  // them. An exception returns from the method, so the flag is looked at only after the
  // transaction has ended normally.
  bool deleted = false;
  try {
    RunInOneTransaction(d.VxOrg(), [&] {
      // If the folder record is no longer there, the rest is skipped and nothing is removed. With
      // a count of 0 the folder record is all there was to delete.
      deleted = folders.LocateAndDelete("id", Variant(id), {});
      if (!deleted || count == 0) return;
      TPlixDBQuery rows(&d.VxOrg());
      rows.SetDatabaseName(d.VxOrg().DatabaseName());
      // The ids are collected before anything else goes: the body of a message is known only
      // through its EmailList row, which DeleteFolderItems removes at the end.
      rows.GetSQL().SetText(u"SELECT id, BodyId FROM EmailList WHERE FolderId = :Folder;");
      rows.ParamByName("Folder")->SetAsInteger(id);
      rows.Open();
      std::vector<Integer> bodies;
      for (rows.First(); !rows.GetEof(); rows.Next()) {
        messages.push_back(rows.GetInteger("id"));
        bodies.push_back(rows.GetInteger("BodyId"));
      }
      rows.Close();
      TPlixDBQuery work(&d.VxOrg());
      work.SetDatabaseName(d.VxOrg().DatabaseName());
      work.GetSQL().SetText(u"DELETE FROM EmailBody WHERE id = :Id;");
      for (const Integer body : bodies) {
        work.ParamByName("Id")->SetAsInteger(body);
        work.ExecSQL();
      }
      // The query object is reused with a new text; its parameters are set for each message. A
      // link can hold the message at either end, so both ends are tested, each with the item kind,
      // since an id alone may also belong to another kind of item.
      work.GetSQL().SetText(
          u"DELETE FROM Links WHERE ((FromId = :Id1) AND (FromIdType = :Kind1)) OR ((ToId = :Id2) AND (ToIdType = "
          u":Kind2));");
      for (const Integer message : messages) {
        work.ParamByName("Id1")->SetAsInteger(message);
        work.ParamByName("Kind1")->SetAsInteger(MessageItemKind);
        work.ParamByName("Id2")->SetAsInteger(message);
        work.ParamByName("Kind2")->SetAsInteger(MessageItemKind);
        work.ExecSQL();
      }
      d.DeleteFolderItems("EmailList", id);
    });
  } catch (const std::exception& error) {
    d.SetBusyCursor(false);
    d.ShowMessage(TDataModuleMessage::Error, u"The folder could not be deleted: " + UTF8Decode(error.what()));
    return;
  }
  // Runs after the transaction, so nothing is removed through the hook for messages whose deletion
  // was rolled back. The hook may be unset and is tested first.
  if (deleted && !messages.empty() && d.Hooks.DeleteRecordPostings)
    for (const Integer message : messages) d.Hooks.DeleteRecordPostings("EmailList", message);
  if (deleted) {
    // The previous node is looked up while the deleted one still has its place in the tree. It
    // then becomes the focused and selected one, so the commands still have a folder to work on.
    TVirtualNode* before = vstMailsTree->GetPrevious(node);
    vstMailsTree->DeleteNode(node);
    if (before != nullptr) {
      vstMailsTree->ClearSelection();
      vstMailsTree->SetFocusedNode(before);
      vstMailsTree->SetSelected(before, true);
    }
  }
  d.SetBusyCursor(false);
}

// ============================================================================
// the message list
// ============================================================================

TMailListRow* TMailsForm::Row(TVirtualNode* Node) const {
  // Returns the record behind a list node, or null for a null node or a node without a record. A
  // node exists for a moment before its record is set, which is why the handlers below all test
  // for null.
  return Node != nullptr ? vstMailsList->GetNodeRecord<TMailListRow>(Node) : nullptr;
}

// Clock, when set, replaces the system time for everything that depends on today: the filter, the
// ages and the groups.
TDateTime TMailsForm::NowTime() const { return Clock ? Clock() : Now(); }

// Collects what the free formatting functions need to know of the window, so that they need no
// access to it. Now and Today come from a single reading of the time; Today is its whole part, so
// 45000.75 gives 45000.
TMailListView TMailsForm::ListView() const {
  TMailListView view;
  view.GroupColumn = GroupColumn;
  view.ShowAddType = dm != nullptr ? dm->Settings.MailListShowAddType : 0;
  view.OnlyTimeIfToday = dm != nullptr ? dm->Settings.MailListShowOnlyTimeIfToday : true;
  view.Printing = PrintingMessages;
  view.ShowKnownContactIcon = actShowIfKnownContact->Checked();
  view.Now = NowTime();
  view.Today = std::floor(view.Now);
  return view;
}

// Looks up the flag and folder names of a row at most once and keeps them in the row. Drawing,
// sorting and grouping all call it first, so the cost falls only on rows that are really used.
void TMailsForm::EnsureLookups(TMailListRow& Row) {
  if (dm == nullptr) return;
  if (!Row.FlagNameLoaded) {
    Row.FlagName = Row.FlagId > 0 ? dm->GetFlagName(Row.FlagId, false) : WideString();
    Row.FlagNameLoaded = true;
  }
  if (!Row.FolderNameLoaded) {
    const bool root = HasCurrentNode && CurrentNode.FolderType == MailTopType;
    // When a single folder is open, its name is already in CurrentNode and the lookup is saved.
    // Under the root, or for a row from another folder, the data module is asked.
    Row.FolderName = !root && HasCurrentNode && Row.FolderId == CurrentNode.id ? CurrentNode.Name
                                                                              : dm->GetFolderName(Row.FolderId);
    Row.FolderNameLoaded = true;
  }
}

// Runs the contact, whitelist and blacklist tests that are switched on and not yet made for this
// row. Each test has its own "checked" mark, so switching an icon on later runs only that test and
// keeps the other answers.
void TMailsForm::EnsureSenderTests(TVirtualNode* Node) {
  TMailListRow* row = Row(Node);
  if (dm == nullptr || row == nullptr || row->IsGroup()) return;
  const bool contact = actShowIfKnownContact->Checked() && !row->KnownContactChecked;
  const bool white = actShowIfKnownWhitelist->Checked() && !row->WhitelistChecked;
  const bool black = actShowIfKnownBlacklist->Checked() && !row->BlacklistChecked;
  if (!contact && !white && !black) return;
  if (contact) {
    row->IsKnownContact = dm->FindContactIdByEmail(row->RawSentFrom) > 0;
    row->KnownContactChecked = true;
  }
  if (white) {
    row->Whitelisted = dm->IndexInSenderWhitelist(row->RawSentFrom) >= 0;
    row->WhitelistChecked = true;
  }
  if (black) {
    row->Blacklisted = dm->IndexInSenderBlacklist(row->RawSentFrom) >= 0;
    row->BlacklistChecked = true;
  }
  // Every row of the same sender takes the answers, so that each sender is
  // looked up once.
  for (TVirtualNode* n = vstMailsList->GetFirst(); n != nullptr; n = vstMailsList->GetNext(n)) {
    TMailListRow* other = Row(n);
    // The comparison is exact, which works because ReadRow stored the addresses in lower case.
    // With 200 rows of one sender, the first one drawn makes the lookup and 199 take its answer.
    if (other == nullptr || other == row || other->IsGroup() || other->RawSentFrom != row->RawSentFrom) continue;
    if (contact) {
      other->IsKnownContact = row->IsKnownContact;
      other->KnownContactChecked = true;
    }
    if (white) {
      other->Whitelisted = row->Whitelisted;
      other->WhitelistChecked = true;
    }
    if (black) {
      other->Blacklisted = row->Blacklisted;
      other->BlacklistChecked = true;
    }
  }
}

// An answer counts only while its icon is switched on; results of earlier tests stay in the row
// but are held back. It makes no tests itself, so EnsureSenderTests must have run for fresh
// answers.
Integer TMailsForm::SenderImage(TMailListRow& Row) {
  return MailSenderImage(actShowIfKnownContact->Checked() && Row.IsKnownContact,
                         actShowIfKnownWhitelist->Checked() && Row.Whitelisted,
                         actShowIfKnownBlacklist->Checked() && Row.Blacklisted);
}

WideString TMailsForm::CellText(TVirtualNode* Node, Integer Column) {
  TMailListRow* row = Row(Node);
  if (row == nullptr) return WideString();
  EnsureLookups(*row);
  // On screen the sender tests run when the image is asked for. While printing they are made here,
  // so the answers are in the row before its text is put together.
  if (PrintingMessages && Column == mlcFrom) EnsureSenderTests(Node);
  return MailCellText(*row, Column, ListView());
}

// Connects the list to its row records: text, images, colours, comparison and clicks. Every
// handler that reads a row first tests for null, and most of them treat group rows apart, since
// those hold no message.
void TMailsForm::AssignListHandlers() {
  TVirtualStringTree* l = vstMailsList;
  l->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType Type,
                        WideString& Text) {
    TMailListRow* row = Row(Node);
    if (row == nullptr) return;
    // Static text is the extra text after a cell's own. Only a group row uses it, in the grouping
    // column, for the number of its messages; every other cell clears it.
    if (Type == ttStatic) {
      Text = row->IsGroup() && Column == GroupColumn ? MailGroupCountText(Node->ChildCount()) : WideString();
      return;
    }
    Text = CellText(Node, Column);
  };
  l->OnGetImageIndex = [this](TBaseVirtualTree*, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex Column, bool&,
                              Integer& Index) {
    TMailListRow* row = Row(Node);
    if (row == nullptr) return;
    // A group row shows an image only in the column it groups by, and none at all when grouped by
    // subject.
    if (row->IsGroup() && (Column != GroupColumn || GroupColumn == mlcSubject)) return;
    if (Kind == ikNormal || Kind == ikSelected) {
      if (Column == mlcFlag && row->FlagId >= 0) {
        // A negative FlagImage means the image has not been looked up. The result is kept in the
        // row, where AddCard and RefreshCard use it too, so a change of FlagId must also renew
        // FlagImage.
        if (row->FlagImage < 0 && dm != nullptr && row->FlagId > 0) row->FlagImage = dm->GetFlagImageIndex(row->FlagId);
        Index = row->FlagImage;
      }
      return;
    }
    if (Kind != ikState) return;
    // The tests run here, at the moment the icon is needed, so only senders that come into view
    // are looked up. All other columns take their state image from the row alone.
    if (Column == mlcFrom) {
      EnsureSenderTests(Node);
      Index = SenderImage(*row);
      return;
    }
    Index = MailStateImage(*row, Column, dm != nullptr ? dm->SignInState().UserMailIndex : 0);
  };
  l->OnPaintText = [this](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex, TVSTTextType Type) {
    TMailListRow* row = Row(Node);
    if (row == nullptr) return;
    if (row->IsGroup()) {
      // A selected group keeps the selection's own text colour, as the link colour might not be
      // readable on it.
      if (Type == ttNormal && !vstMailsList->Selected(Node)) Canvas->Font()->SetColor(ThemeHyperlink);
      return;
    }
    const bool read = row->ReadBy(dm != nullptr ? dm->SignInState().UserMailIndex : 0);
    Canvas->Font()->SetStyle(read ? TFontStyles{} : TFontStyles{fsBold});
  };
  l->OnBeforeCellPaint = [this](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex,
                                TVTCellPaintMode, const TRect& Cell, TRect&) {
    TMailListRow* row = Row(Node);
    if (row == nullptr) return;
    if (row->IsGroup()) {
      GradientFillRect(Canvas, Cell, ShiftColor(ThemeBtnFace, 16), ThemeWindow, true);
      Canvas->Pen()->SetColor(ThemeBtnShadow);
      Canvas->MoveTo(Cell.Left, Cell.Top);
      Canvas->LineTo(Cell.Right, Cell.Top);
      return;
    }
    TColor colour = ThemeWindow;
    // A stored colour wins over the alternating shade. Without one, odd rows get the tint: rows 1,
    // 3 and 5 are shaded, 0, 2 and 4 are plain. The index counts within the parent, so the pattern
    // starts anew in each group.
    if (row->RowColor > 0 && row->RowColor != MailNoRowColor)
      colour = static_cast<TColor>(row->RowColor);
    else if (Node->Index() % 2 == 1)
      colour = ShiftColor(ThemeWindow, dm != nullptr ? dm->Settings.ListViewAltColorTint : -8);
    Canvas->Brush()->SetColor(colour);
    Canvas->FillRect(Cell);
  };
  l->OnCompareNodes = [this](TBaseVirtualTree*, TVirtualNode* A, TVirtualNode* B, TColumnIndex Column,
                             Integer& Result) {
    TMailListRow* a = Row(A);
    TMailListRow* b = Row(B);
    if (a == nullptr || b == nullptr) return;
    // Both rows need their names before they are compared, or a sort by flag or folder would place
    // rows not yet drawn as if they had no name.
    EnsureLookups(*a);
    EnsureLookups(*b);
    Result = CompareMailRows(*a, *b, Column);
  };
  l->OnHeaderClick = [this](TVTHeader*, const TVTHeaderHitInfo& Hit) {
    if (Hit.Button == mbLeft && Hit.Column != NoColumn) HeaderClick(Hit.Column);
  };
  l->OnChange = [this](TBaseVirtualTree*, TVirtualNode* Node) { vstMailsListChange(Node); };
  l->OnDragAllowed = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, bool& Allowed) {
    Allowed = Row(Node) != nullptr;
  };
  l->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
    if (Button != mbLeft) return;
    const THitInfo hit = vstMailsList->GetHitTestInfoAt(X, Y);
    if (Row(hit.HitNode) == nullptr) return;
    // The menu is not opened inside the mouse event but posted, so the tree finishes handling the
    // click first. The pending mark keeps a second click from posting a second menu, and no menu
    // opens while mail is being received.
    if (hit.HitColumn == mlcFlag && dm != nullptr && !dm->MailReceiving && !FFlagMenuPending) {
      FFlagMenuPending = true;
      PostMessage(Handle(), WM_MAILS_SHOW_FLAG_MENU, 0, 0);
    }
    vstMailsList->Invalidate();
  };
}

// Prefers the id cached by the data module and asks for it by folder type when the cache holds
// none, that is 0 or less.
Integer TMailsForm::DeletedFolderId() {
  if (dm == nullptr) return 0;
  const Integer cached = dm->FixedFolders().Deleted;
  return cached > 0 ? cached : dm->GetTopFolderId(1350);
}

Integer TMailsForm::JunkFolderId() {
  if (dm == nullptr) return 0;
  const Integer cached = dm->FixedFolders().Junk;
  return cached > 0 ? cached : dm->GetTopFolderId(1360);
}

// Copies one EmailList record into a row; LoadFolderList and AddStoredMessageToList share it so
// that both make the same rows. The query must stand on a record. Addresses become lower case for
// later comparison, SubjectKey is derived from the subject, and the row colour is kept in the
// column SpamIndex.
void TMailsForm::ReadRow(TPlixDBQuery& Query, TMailListRow& Row) const {
  Row.Id = Query.GetInteger("id");
  Row.FolderId = Query.GetInteger("FolderId");
  Row.EntryId = Query.GetWideString("EntryID");
  Row.SentFrom = Query.GetWideString("SentFrom");
  Row.SentTo = Query.GetWideString("SentTo");
  Row.RawSentFrom = WideLowerCase(Query.GetWideString("RawSentFrom"));
  Row.RawSentTo = WideLowerCase(Query.GetWideString("RawSentTo"));
  Row.Subject = Query.GetWideString("Subject");
  Row.SubjectKey = SubjectKey(Row.Subject);
  Row.SentDate = Query.GetDateTime("EmailSentDate");
  Row.ReceivedDate = Query.GetDateTime("EmailRecdDate");
  Row.Size = Query.GetInteger("EmailSize");
  Row.Priority = Query.GetInteger("Priority");
  Row.IsKnownContact = Query.GetBoolean("IsKnownContact");
  Row.HasAttachments = Query.GetBoolean("HasAttachments");
  Row.HasRepliedTo = Query.GetBoolean("HasRepliedTo");
  Row.HasRead = Query.GetBoolean("HasRead");
  Row.HasReadMU = Query.GetCardinal("HasReadMU");
  Row.BodyId = Query.GetInteger("BodyId");
  Row.RowColor = Query.GetInteger("SpamIndex");
  Row.MailType = Query.GetInteger("MailType");
  Row.FlagId = Query.GetInteger("FlagId");
}

// Finds the top-level row whose group text for this column equals Text. It asks MailGroupText for
// group rows just as for messages, so a row made by MailGroupRowFor must give the same text as the
// message it was made from.
TVirtualNode* TMailsForm::FindGroupNode(Integer Column, const WideString& Text) {
  const TMailListView view = ListView();
  for (Cardinal i = 0; i < vstMailsList->RootNodeCount(); ++i) {
    TVirtualNode* node = vstMailsList->RootNode()->Child(i);
    TMailListRow* row = Row(node);
    if (row == nullptr) continue;
    EnsureLookups(*row);
    if (MailGroupText(*row, Column, view) == Text) return node;
  }
  return nullptr;
}

// Adds one message, under its group when grouping is on. The first message of a group creates the
// group row. The record is taken by value and moved into the tree at the end, after the group has
// been worked out from it.
TVirtualNode* TMailsForm::AddRowNode(TMailListRow Record) {
  TVirtualNode* parent = nullptr;
  if (GroupColumn != -1) {
    // Grouping by flag or folder needs the names before the group text is made; otherwise all
    // messages would fall into one group without a name.
    EnsureLookups(Record);
    const WideString text = MailGroupText(Record, GroupColumn, ListView());
    parent = FindGroupNode(GroupColumn, text);
    if (parent == nullptr) {
      parent = vstMailsList->AddChild(nullptr);
      vstMailsList->SetNodeRecord(parent, std::make_unique<TMailListRow>(MailGroupRowFor(Record, GroupColumn)));
      vstMailsList->SetNodeHeight(parent, vstMailsList->DefaultNodeHeight() + 6);
    }
  }
  TVirtualNode* node = vstMailsList->AddChild(parent);
  vstMailsList->SetNodeRecord(node, std::make_unique<TMailListRow>(std::move(Record)));
  return node;
}

// Replaces the list by the messages of a folder, or of several when more are selected in the tree.
// The path is: remember the folder, build the SQL, filter and count the rows, sort, fill the
// cards, show the counts, and finally correct the folder's stored counts.
void TMailsForm::LoadFolderList(const TFolderNodeData& Node) {
  if (dm == nullptr) return;
  Tdm& d = *dm;
  if (!d.VxOrg().GetConnected() || !d.Table("EmailList").GetActive()) return;
  if (!IsListedFolderType(Node.FolderType)) return;
  // Node may be CurrentNode itself, as ReloadCurrentFolder passes it; the copy is then harmless.
  // The folder is remembered even if the user may not see its messages, so a later reload tries
  // the same folder.
  CurrentNode = Node;
  HasCurrentNode = true;
  const bool root = Node.FolderType == MailTopType;
  // Empties the counters and both views. The cards go first because they hold pointers to list
  // nodes.
  auto clear = [this] {
    ItemCount = UnreadCount = NotRepliedCount = ReadCount = 0;
    TotalSize = 0;
    CardGrid->Clear();
    vstMailsList->Clear();
  };
  if (root && !d.SignInState().HasRight(RightSeeWholeMailbox)) {
    clear();
    UpdateStatusCounts();
    return;
  }
  TMailListQuery q;
  q.Root = root;
  q.FolderId = Node.id;
  // A single selection is fully described by FolderId. Only with two or more selected folders are
  // their ids collected, so an empty SelectedIds means just the one folder.
  if (vstMailsTree->SelectedCount() > 1)
    for (TVirtualNode* n = vstMailsTree->GetFirstSelected(); n != nullptr; n = vstMailsTree->GetNextSelected(n))
      if (const TFolderNodeData* s = vstMailsTree->GetNodeRecord<TFolderNodeData>(n)) q.SelectedIds.push_back(s->id);
  q.IgnoreDeleted = actIgnoreDeleteFromRoot->Checked();
  q.IgnoreJunk = actIgnoreJunkFromRoot->Checked();
  if (root && q.IgnoreDeleted) q.DeletedFolderId = DeletedFolderId();
  if (root && q.IgnoreJunk) q.JunkFolderId = JunkFolderId();
  q.FilterTab = FilterTabIndex;
  q.FilterDateField = FilterDateField;
  // The whole day number, without the time, so that date filters start at midnight.
  q.Today = std::floor(NowTime());

  TPlixDBQuery query(&d.VxOrg());
  query.SetDatabaseName(d.VxOrg().DatabaseName());
  query.GetSQL().SetText(MailListSQL(q));
  // The query is opened before the old rows are cleared: if opening throws, the list on screen
  // still stands.
  query.Open();
  const Integer group = d.SignInState().UserMailIndex;
  const bool oneFolder = !root && vstMailsTree->SelectedCount() <= 1;
  clear();
  vstMailsList->BeginUpdate();
  for (query.First(); !query.GetEof(); query.Next()) {
    const Cardinal marks = query.GetCardinal("HasReadMU");
    // The read marks differ from user group to user group, so the read filter is applied here and
    // not in the SQL. Rows left out are not counted either, and the totals describe what is shown.
    if (!PassesReadFilter(marks, group, ShowUnreadMessages, ShowReadMessages)) continue;
    TMailListRow row;
    ReadRow(query, row);
    // With a single folder its name is known for every row, so it is filled in now and
    // EnsureLookups has nothing left to ask for it.
    if (oneFolder) {
      row.FolderName = Node.Name;
      row.FolderNameLoaded = true;
    }
    ++ItemCount;
    if (!row.HasRepliedTo) ++NotRepliedCount;
    if (row.ReadBy(group))
      ++ReadCount;
    else
      ++UnreadCount;
    TotalSize += row.Size;
    AddRowNode(std::move(row));
  }
  query.Close();
  // The rows are sorted before the cards are made, because FillCardView takes them in the order of
  // the list.
  SortList();
  vstMailsList->EndUpdate();
  FillCardView();
  UpdateStatusCounts();
  if (GroupColumn != -1 && actExpandAllGroups->Checked()) vstMailsList->FullExpand();
  RepairCounts(Node);
  RepaintSectionHeader();
}

// Brings a folder's stored item and read counts in line with what was just loaded. This is valid
// only if the load covered the whole folder, so it returns for the root, for a filter tab other
// than 0, for several selected folders and when either read state is filtered out.
void TMailsForm::RepairCounts(const TFolderNodeData& Node) {
  if (dm == nullptr) return;
  Tdm& d = *dm;
  if (Node.FolderType == MailTopType || FilterTabIndex != 0 || vstMailsTree->SelectedCount() > 1 ||
      !ShowUnreadMessages || !ShowReadMessages)
    return;
  TVirtualNode* treeNode = FindFolderNode(Node.id);
  TFolderNodeData* data = treeNode != nullptr ? vstMailsTree->GetNodeRecord<TFolderNodeData>(treeNode) : nullptr;
  if (data == nullptr) return;
  // While mail is being received the stored item count is left alone, since the number of messages
  // is still changing.
  if (!d.MailReceiving && data->NumOfItems != ItemCount) {
    data->NumOfItems = ItemCount;
    vstMailsTree->Invalidate();
    d.SetFolderItemCount(Node.id, ItemCount);
  }
  // Keeps the index within the ten counters. The columns are numbered from 1, so group 0 writes to
  // numofread_user1 and group 9 to numofread_user10.
  const Integer group = std::clamp(d.SignInState().UserMailIndex, 0, 9);
  if (data->ReadCounts[static_cast<std::size_t>(group)] != ReadCount) {
    data->ReadCounts[static_cast<std::size_t>(group)] = ReadCount;
    vstMailsTree->Invalidate();
    if (!d.MailReceiving) {
      try {
        TPlixDBQuery update(&d.VxOrg());
        update.SetDatabaseName(d.VxOrg().DatabaseName());
        update.GetSQL().SetText(u"UPDATE Folders SET numofread_user" + NumW(group + 1) + u"=" + NumW(ReadCount) +
                                u" WHERE id=\"" + NumW(Node.id) + u"\";");
        update.ExecSQL();
      } catch (const std::exception&) {
        // The counter is repaired again at the next load.
      }
    }
  }
  // CurrentNode is a copy of the tree's record and takes the corrected numbers too, so the two do
  // not drift apart.
  CurrentNode.NumOfItems = data->NumOfItems;
  CurrentNode.ReadCounts = data->ReadCounts;
}

void TMailsForm::SortList() {
  const TColumnIndex column = vstMailsList->Header()->SortColumn();
  if (column == NoColumn) return;
  vstMailsList->SortTree(column, vstMailsList->Header()->SortDirection());
}

// A click on the sorted column turns the direction round; a click on another column sorts by it
// and keeps the direction. The cards are rebuilt, since they follow the order of the rows.
void TMailsForm::HeaderClick(Integer Column) {
  TVTHeader* header = vstMailsList->Header();
  if (header->SortColumn() == Column)
    header->SetSortDirection(header->SortDirection() == sdAscending ? sdDescending : sdAscending);
  else
    header->SetSortColumn(Column);
  SortList();
  if (vstMailsList->FocusedNode() != nullptr) vstMailsList->ScrollIntoView(vstMailsList->FocusedNode(), true);
  FillCardView();
}

// Switches grouping to a column, or off for any number outside the columns. The grouping column is
// made visible, because group rows show their text and count in it. The groups themselves are made
// by the reload, as each row is added.
void TMailsForm::SetGroupColumn(Integer Column) {
  GroupColumn = Column >= 0 && Column < MailListColumnCount ? Column : -1;
  if (GroupColumn != -1) {
    TVirtualTreeColumn* column = vstMailsList->Header()->Columns()->Items(GroupColumn);
    column->SetOptions(TVTColumnOptions{coVisible});
  }
  ReloadCurrentFolder();
}

// Loads the current folder again after a filter or display change. If the folder still has a node,
// the data module refreshes it through the tree; otherwise the remembered copy is loaded directly.
// Before the first load there is nothing to do.
void TMailsForm::ReloadCurrentFolder() {
  if (!HasCurrentNode) return;
  TVirtualNode* node = FindFolderNode(CurrentNode.id);
  if (dm != nullptr && node != nullptr)
    dm->RefreshNavigationTree(vstMailsTree, node);
  else
    LoadFolderList(CurrentNode);
}

// Writes the counters to the status bar and the filter line. It only reads the counters, so
// whoever changes them must call it.
void TMailsForm::UpdateStatusCounts() {
  lblItems->SetCaption(u"Items: " + NumW(ItemCount));
  lblNotReplied->SetCaption(u"Not Replied: " + NumW(NotRepliedCount));
  lblUnread->SetCaption(u"Unread: " + NumW(UnreadCount));
  lblUnread->FontSettings().Style = UnreadCount > 0 ? TFontStyles{fsBold} : TFontStyles{};
  // The total is kept in 64 bits but formatted as a 32-bit number. It is capped first:
  // 3,000,000,000 bytes become 2,147,483,647 and not a negative size.
  lblTotalSize->SetCaption(u"Total Size: " + FormatMessageSize(static_cast<Integer>(std::min<Int64>(TotalSize, 0x7FFFFFFF))));
  Integer shown = ItemCount;
  WideString prefix;
  // The number and the word in front follow the two read filters. With 12 rows of which 5 are
  // unread, both filters on give "12" and no prefix, while "unread only" shows the unread count
  // with "Unread " before the description.
  if (ShowUnreadMessages && !ShowReadMessages) {
    shown = UnreadCount;
    prefix = u"Unread ";
  } else if (!ShowUnreadMessages && ShowReadMessages) {
    shown = ItemCount - UnreadCount;
    prefix = u"Read ";
  } else if (!ShowUnreadMessages && !ShowReadMessages) {
    prefix = u"New ";
  }
  lblFilterCount->SetCaption(NumW(shown));
  lblFilterDescription->SetCaption(prefix + FilterTabDescription(FilterTabIndex, FilterDateField));
}

// Any field but "EmailSentDate" counts as the received date, and any tab outside 1 to 7 gives the
// plain "Messages". Tab 2 on the sent date gives "Messages Sent Yesterday".
WideString TMailsForm::FilterTabDescription(Integer Tab, const AnsiString& DateField) {
  const WideString verb = DateField == "EmailSentDate" ? u"Sent" : u"Received";
  switch (Tab) {
    case 1: return u"Messages " + verb + u" Today";
    case 2: return u"Messages " + verb + u" Yesterday";
    case 3: return u"Messages " + verb + u" This Week";
    case 4: return u"Messages " + verb + u" This Month";
    case 5: return u"Messages " + verb + u" Last 60 days";
    case 6: return u"Messages " + verb + u" Last 90 days";
    case 7: return u"Messages " + verb + u" Last 120 days";
    default: return u"Messages";
  }
}

// The number is limited to the eight tabs before it is used. The labels are written at once with
// the new description; the reload then brings the matching counts.
void TMailsForm::FilterJumpBarChange(Integer NewTab) {
  FilterTabIndex = std::clamp(NewTab, 0, 7);
  UpdateStatusCounts();
  ReloadCurrentFolder();
  vstMailsTree->Invalidate();
}

// Follows a change of selection: matches the cards, makes the message the current one and fills
// whichever record tab is open. A null node falls back to the focused row. For a group row only
// the cards are matched and the old message stays on show.
void TMailsForm::vstMailsListChange(TVirtualNode* Node) {
  if (!FSelectingListFromCards) SelectCardsOfListSelection();
  TMailListRow* row = Row(Node != nullptr ? Node : vstMailsList->FocusedNode());
  if (row == nullptr || row->IsGroup() || dm == nullptr) return;
  // Must be set before the tab is switched below, because RecordTabsChange reads the current
  // message from here; set later, the switch would show the previous message.
  dm->DatabaseState.CurrentMailID = row->Id;
  FocusedSubject = row->Subject;
  if (actAutoSwitchToMailMessageTab->Checked() && RecordTabs->TabIndex() != 0) RecordTabs->SetTabIndex(0);
  if (RecordTabs->TabIndex() == 0) ShowRecordDetails(row->Id);
  if (RecordTabs->TabIndex() == 1) dm->ListItemLinks(vstMailLinks, row->Id, MessageItemKind);
  // The second tab tells how many links the message has.
  Integer links = 0;
  try {
    TPlixDBQuery count(&dm->VxOrg());
    count.SetDatabaseName(dm->VxOrg().DatabaseName());
    count.GetSQL().SetText(
        u"SELECT COUNT(*) AS N FROM Links WHERE ((FromId = :Id1) AND (FromIdType = :Kind1)) OR ((ToId = :Id2) AND "
        u"(ToIdType = :Kind2));");
    // As in the folder deletion, the message may stand at either end of a link. If the count
    // fails, the number is taken as 0 and the caption shows none; three links give "All &Related
    // Links (3)".
    count.ParamByName("Id1")->SetAsInteger(row->Id);
    count.ParamByName("Kind1")->SetAsInteger(MessageItemKind);
    count.ParamByName("Id2")->SetAsInteger(row->Id);
    count.ParamByName("Kind2")->SetAsInteger(MessageItemKind);
    count.Open();
    count.First();
    if (!count.GetEof()) links = count.GetInteger("N");
  } catch (const std::exception&) {
    links = 0;
  }
  RecordTabs->AdvTabs()->Items(1)->SetCaption(links == 0 ? WideString(u"All &Related Links")
                                                         : u"All &Related Links (" + NumW(links) + u")");
}

// ---- cards ----

void TMailsForm::PaintCardColours(TcgCellObject& Card, const TMailListRow& Row) {
  // Sets the colours, title style and state icon that depend on the row's state. A row colour,
  // darkened by 32, fills body and header. Without one the caller's colours stay, so the caller
  // must set the plain colours first, as AddCard and RefreshCard do.
  if (Row.RowColor != 0 && Row.RowColor != MailNoRowColor) {
    const TColor shade = ShiftColor(static_cast<TColor>(Row.RowColor), -32);
    Card.BodyColor = Argb(shade);
    Card.HeaderColor = Argb(shade);
  }
  const bool read = Row.ReadBy(dm != nullptr ? dm->SignInState().UserMailIndex : 0);
  // Comes after the row colour so that an unread message's header stands out even on a coloured
  // card; the body keeps the row colour.
  if (!read) Card.HeaderColor = Argb(static_cast<TColor>(0x0075EA));
  if (Card.TitleFont) Card.TitleFont->SetStyle(read ? TFontStyles{} : TFontStyles{fsBold});
  Card.HeaderImageIndex = MailStateImage(Row, mlcSubject, dm != nullptr ? dm->SignInState().UserMailIndex : 0);
}

// Makes the card of one row and links it in Row.Card. The card copies text and images, so later
// changes to the row need RefreshCard or a new fill. FillCardView sets the way back from card to
// node.
void TMailsForm::AddCard(TMailListRow& Row) {
  TcgCellObject* card = CardGrid->AddCell(-1, -1, false);
  if (card == nullptr) return;
  Row.Card = card;
  card->Height = CardGrid->DefaultCellHeight;
  card->BodyColor = Argb(ThemeWindow);
  card->HeaderColor = Argb(ThemeBtnFace);
  card->ID = Row.Id;
  card->Title = Row.Subject;
  if (!card->TitleFont) card->TitleFont = std::make_unique<TFont>();
  card->TitleFont->SetColor(ThemeWindowText);
  card->Description = Row.Excerpt;
  if (dm != nullptr) {
    card->HeaderImages = dm->ImageListSmall;
    card->HeaderImages2 = dm->ImageListFlagMarkers;
  }
  if (Row.FlagImage < 0 && dm != nullptr && Row.FlagId > 0) Row.FlagImage = dm->GetFlagImageIndex(Row.FlagId);
  card->HeaderImageIndex2 = Row.FlagImage;
  const TMailListView view = ListView();
  if (TcgCellData* date = card->AddData(1)) {
    // With "only time if today" on, a message sent on the current day shows just its time; one
    // sent the day before shows the full date and time. Days are compared by their whole part.
    date->Name = "Date";
    date->Text = view.OnlyTimeIfToday && std::floor(Row.SentDate) == view.Today
                     ? UTF8Decode(FormatDateTime("t", Row.SentDate))
                     : UTF8Decode(FormatDateTime("dddddd tt", Row.SentDate));
    date->TextColor = Argb(ThemeWindowTextSoft);
  }
  if (TcgCellData* sender = card->AddData(2)) {
    sender->Name = UTF8Encode(Row.RawSentFrom);
    sender->Text = MailAddressText(Row.SentFrom, Row.RawSentFrom, view.ShowAddType);
    // Uses whatever sender tests the row already has; none are made here, so many cards do not
    // cause many lookups.
    sender->ImageIndex = SenderImage(Row);
    if (dm != nullptr) sender->Images = dynamic_cast<TPlixPngImageList*>(dm->ImageListSmall);
  }
  PaintCardColours(*card, Row);
}

// Rebuilds all cards from the list, in its order. It is called after every load, sort, removal and
// display change, and for a hidden grid it does no more than drop the old cards.
void TMailsForm::FillCardView() {
  CardGrid->Clear();
  // Clearing the grid destroyed the cards, so the pointers in the rows are reset, even when the
  // grid is hidden. RefreshCard relies on this: a null pointer tells it there is no card.
  for (TVirtualNode* n = vstMailsList->GetFirst(); n != nullptr; n = vstMailsList->GetNext(n))
    if (TMailListRow* row = Row(n)) row->Card = nullptr;
  CardGrid->SetColor(ThemeBtnFace);
  if (!CardGrid->Visible()) return;
  for (TVirtualNode* n = vstMailsList->GetFirst(); n != nullptr; n = vstMailsList->GetNext(n)) {
    TMailListRow* row = Row(n);
    // A message's id counts from 0: only group rows are left out.
    if (row == nullptr || row->IsGroup()) continue;
    AddCard(*row);
    // The card remembers its list node, so a selected card can select its row. The pointer holds
    // only as long as the node does, which is why the cards are cleared before the rows.
    if (row->Card != nullptr) row->Card->Data = n;
  }
  CardGrid->ArrangeCells(true);
  CardGrid->UpdateView();
}

// Repaints one card after its row has changed, without a full rebuild. It renews the flag image,
// colours, title style and state icon but not the texts. Rows without a card are passed over.
void TMailsForm::RefreshCard(TMailListRow& Row) {
  if (Row.Card == nullptr) return;
  TcgCellObject& card = *Row.Card;
  card.HeaderImageIndex2 = Row.FlagImage;
  card.HeaderColor = Argb(ThemeBtnShadow);
  card.BodyColor = Argb(ThemeWindow);
  PaintCardColours(card, Row);
  CardGrid->UpdateView();
}

// Carries the list's selection over to the cards. The mark set here makes SelectListRowsOfCards
// ignore the focus changes this causes; without it the two selections would keep setting each
// other. With the cards hidden there is nothing to do.
void TMailsForm::SelectCardsOfListSelection() {
  if (FSelectingCardsFromList || !CardGrid->Visible()) return;
  FSelectingCardsFromList = true;
  CardGrid->SelectAll(false);
  SelectCardsOfSelectedRows(*CardGrid, *vstMailsList, [this](TVirtualNode* Node) -> TcgCellObject* {
    TMailListRow* row = Row(Node);
    return row != nullptr ? row->Card : nullptr;
  });
  FSelectingCardsFromList = false;
}

// Carries the selection of the cards over to the list, the opposite way. Both marks are tested, so
// it neither answers its own changes nor those of SelectCardsOfListSelection.
void TMailsForm::SelectListRowsOfCards() {
  if (FSelectingCardsFromList || FSelectingListFromCards) return;
  FSelectingListFromCards = true;
  vstMailsList->BeginUpdate();
  vstMailsList->ClearSelection();
  TVirtualNode* first = nullptr;
  for (const auto& card : CardGrid->Cells()) {
    if (!card->Selected || card->Data == nullptr) continue;
    auto* node = static_cast<TVirtualNode*>(card->Data);
    vstMailsList->SetSelected(node, true);
    // Picks the row to focus: the first selected card, unless the focused card is among them. With
    // cards 1, 2 and 3 selected and 2 focused, it goes from 1 to 2 and stays there.
    if (first == nullptr || card.get() == CardGrid->FocusedCell()) first = node;
  }
  // A card can have the focus without being marked as selected; its row is then selected alone, so
  // the list is not left without a selection.
  if (first == nullptr && CardGrid->FocusedCell() != nullptr && CardGrid->FocusedCell()->Data != nullptr) {
    first = static_cast<TVirtualNode*>(CardGrid->FocusedCell()->Data);
    vstMailsList->SetSelected(first, true);
  }
  if (first != nullptr) vstMailsList->SetFocusedNode(first);
  vstMailsList->EndUpdate();
  if (first != nullptr) vstMailsList->ScrollIntoView(first, true);
  FSelectingListFromCards = false;
  // Called once more after the mark is taken back, so that the reading pane ends on the focused
  // card's message and not on the row that happened to be selected last.
  if (first != nullptr) vstMailsListChange(first);
}

// ============================================================================
// the operations other code calls
// ============================================================================

void TMailsForm::ShowRecordDetails(Integer Id) {
  // The current id is set first, as the attachments call gets no id of its own. The helpers are
  // tested because tab events may arrive before the constructor has made them.
  if (dm != nullptr) dm->DatabaseState.CurrentMailID = Id;
  if (Preview) Preview->ShowMessagePreview(Id);
  if (Attachments) Attachments->FillAttachmentsList();
}

// Shows the panel of the chosen tab and fills it for the current message. Hidden tabs are not kept
// up to date; they are filled on being opened. The index is kept for SaveSettings.
void TMailsForm::RecordTabsChange(Integer NewTab) {
  RecordTabIndex = NewTab;
  PanelTab1->SetVisible(NewTab == 0);
  PanelTab2->SetVisible(NewTab == 1);
  PanelBrowser->SetVisible(NewTab == 2);
  if (dm == nullptr) return;
  const Integer current = dm->DatabaseState.CurrentMailID;
  if (NewTab == 0) ShowRecordDetails(current);
  if (NewTab == 1) dm->ListItemLinks(vstMailLinks, current, MessageItemKind);
  if (NewTab == 2) CreateBrowser();
}

void TMailsForm::smRecordTabsPopup() {
  smRecordTabs->Clear();
  TTabCollection* tabs = RecordTabs->AdvTabs();
  // Starts at 1, so the message tab is not offered and cannot be hidden here. The tab in use is
  // shown but disabled, which keeps the open one from being hidden under the user.
  for (Integer i = 1; i < tabs->Count(); ++i) {
    TTabCollectionItem* tab = tabs->Items(i);
    auto* item = new TSpTBXItem(this);
    item->SetCaption(tab->Caption());
    item->SetChecked(tab->Visible());
    const bool current = RecordTabs->ItemOfPosition(RecordTabs->TabIndex()) == i;
    if (current) {
      item->SetOptions(TTBItemOptions{tboDefault});
      item->SetEnabled(false);
    }
    // Captures the number and looks the tab up again when clicked, so no pointer to a tab is kept
    // in the menu.
    item->OnClick = [this, i](TObject*) {
      TTabCollectionItem* t = RecordTabs->AdvTabs()->Items(i);
      t->SetVisible(!t->Visible());
    };
    smRecordTabs->Add(item);
  }
}

// 0 is top, 1 bottom, 2 left and 3 right; other values change nothing. The first two need a height
// and the last two a width, since the alignment stretches the other side.
void TMailsForm::SetRecordTabsPosition(Integer Position) {
  if (Position < 0 || Position > 3) return;
  RecordTabsPosition = Position;
  switch (Position) {
    case 0:
    case 1:
      RecordTabs->SetAlign(Position == 0 ? alTop : alBottom);
      RecordTabs->SetHeight(24);
      RecordTabs->SetTabPosition(Position == 0 ? pTop : pBottom);
      break;
    default:
      RecordTabs->SetAlign(Position == 2 ? alLeft : alRight);
      RecordTabs->SetWidth(24);
      RecordTabs->SetTabPosition(Position == 2 ? pLeft : pRight);
      break;
  }
  RecordTabs->SetTabHeight(19);
  RecordTabs->SetStartMargin(2);
}

// Quotes at most the first 50 characters of the target, so a very long link cannot blow up the
// box, and names the host on its own line, so the user sees where the link leads whatever the text
// around it says.
WideString TMailsForm::LaunchQuestionText(const WideString& Target) {
  const WideString host = UTF8Decode(ExtractURLHost(UTF8Encode(Target)));
  return Target.substr(0, 50) + u"...\r\n\r\nYou are about to go to \"" + host +
         u"\"\r\n\r\nClicking on links from emails to the Web can be a security risk. Are you really sure you want "
         u"to do this?";
}

// Decides what a click in a message does. Mail addresses go to the mail composer, or to the
// general link opener when the program's own messages are not used; everything else opens in the
// browser tab, after a question if that is switched on.
void TMailsForm::MailLinkClicked(const WideString& Target) {
  if (dm == nullptr || Target.empty()) return;
  Tdm& d = *dm;
  const AnsiString target = UTF8Encode(Target);
  if (IsEmailAddress(target)) {
    if (d.Settings.UseMessages) {
      AnsiString address = target;
      // The seven characters of "mailto:" are removed in any letter case, so "MailTo:" works too.
      // The length is tested first, as a plain address may be shorter.
      if (address.size() >= 7 && LowerCase(address.substr(0, 7)) == "mailto:") address.erase(0, 7);
      if (d.LinkServices != nullptr) d.LinkServices->ComposeNewMail(address);
    } else {
      d.OpenLink(target, 2);
    }
    return;
  }
  if (d.Settings.AskBeforeLaunchingURLfromemail) {
    bool showAgain = true;
    const Integer answer = d.AskOnce(TDataModuleMessage::Confirmation, LaunchQuestionText(Target),
                                     {u"&Cancel", u"&Yes, I'm sure. Launch it"}, showAgain);
    d.Settings.AskBeforeLaunchingURLfromemail = showAgain;
    // Only the launch button launches; a closed box launches nothing.
    if (answer != mrSecondButton) return;
  }
  RecordTabs->SetTabIndex(2);
  // The tab change normally makes the browser already. The call costs nothing then, and it
  // guarantees that FBrowser exists before the next line uses it.
  CreateBrowser();
  FBrowser->Navigate(Target);
}

WideString TMailsForm::HeaderTitle() const {
  if (dm == nullptr) return WideString();
  return dm->ChosenFolders[static_cast<std::size_t>(SectionMessages)].FolderName;
}

TBaseVirtualTree* TMailsForm::ItemList() { return vstMailsList; }

// The tasks window may not exist, or the slot may hold some other form; the cast then gives null
// and the answer is false.
bool TMailsForm::TasksListFiltered() {
  auto* tasks = dm != nullptr ? dynamic_cast<TTasksSectionWindow*>(dm->SectionForms[static_cast<size_t>(SectionTasks)])
                              : nullptr;
  return tasks != nullptr && tasks->ListFiltered();
}

TBaseVirtualTree* TMailsForm::FolderTree() { return vstMailsTree; }

// Rows and cards both stand for messages, so a drag from either control is accepted as coming from
// this window.
bool TMailsForm::IsItemSource(const TObject* Source) {
  return Source != nullptr && (Source == vstMailsList || Source == CardGrid);
}

// Takes messages out of the list by id. The inner walk ends right after a deletion, because the
// node it stood on is gone; each id starts again from the top. The cards are rebuilt once at the
// end, and only if something was removed.
void TMailsForm::RemoveItems(const std::vector<Integer>& Ids) {
  bool removed = false;
  for (const Integer id : Ids) {
    for (TVirtualNode* n = vstMailsList->GetFirst(); n != nullptr; n = vstMailsList->GetNext(n)) {
      TMailListRow* row = Row(n);
      if (row == nullptr || row->IsGroup() || row->Id != id) continue;
      vstMailsList->DeleteNode(n);
      removed = true;
      break;
    }
  }
  if (removed) FillCardView();
}

// Items and Read are differences and may be negative. Only the tree's record is changed here, not
// the database. A folder without a node is ignored, and a group outside 0 to 9 changes just the
// item count.
void TMailsForm::AddToFolderNodeCounts(Integer FolderId, Integer Items, Integer Group, Integer Read) {
  TVirtualNode* node = FindFolderNode(FolderId);
  TFolderNodeData* data = node != nullptr ? vstMailsTree->GetNodeRecord<TFolderNodeData>(node) : nullptr;
  if (data == nullptr) return;
  data->NumOfItems += Items;
  if (Group >= 0 && Group < 10) data->ReadCounts[static_cast<std::size_t>(Group)] += Read;
  vstMailsTree->Invalidate();
}

// Puts a newly stored message into the list without loading the folder again. It first applies
// tests that LoadFolderList also uses: the right folder or the root, the user's rights, the root's
// hidden folders and the read filter. A message failing one of them is left for the next load.
void TMailsForm::AddStoredMessageToList(Integer FolderId, Integer MessageId) {
  if (dm == nullptr || !HasCurrentNode) return;
  Tdm& d = *dm;
  const bool root = CurrentNode.FolderType == MailTopType;
  if (!root && CurrentNode.id != FolderId) return;
  // The root shows nothing to a user without the whole mailbox.
  if (root && !d.SignInState().HasRight(RightSeeWholeMailbox)) return;
  if (root && ((actIgnoreDeleteFromRoot->Checked() && FolderId == DeletedFolderId()) ||
               (actIgnoreJunkFromRoot->Checked() && FolderId == JunkFolderId())))
    return;
  if (!d.VxOrg().GetConnected()) return;
  TPlixDBQuery query(&d.VxOrg());
  query.SetDatabaseName(d.VxOrg().DatabaseName());
  query.GetSQL().SetText(u"SELECT EmailList.* FROM EmailList WHERE (EmailList.id=\"" + NumW(MessageId) + u"\") ;");
  query.Open();
  query.First();
  if (query.GetEof()) return;
  const Integer group = d.SignInState().UserMailIndex;
  if (!PassesReadFilter(query.GetCardinal("HasReadMU"), group, ShowUnreadMessages, ShowReadMessages)) return;
  TMailListRow row;
  ReadRow(query, row);
  query.Close();
  // A stored message is not grouped: it shows at the top level.
  TVirtualNode* node = vstMailsList->AddChild(nullptr);
  ++ItemCount;
  if (!row.HasRepliedTo) ++NotRepliedCount;
  if (row.ReadBy(group))
    ++ReadCount;
  else
    ++UnreadCount;
  TotalSize += row.Size;
  // The counters are taken from the row before this line, because the move leaves it empty.
  // Sorting and the cards come after it, since a node without a record is skipped by both.
  vstMailsList->SetNodeRecord(node, std::make_unique<TMailListRow>(std::move(row)));
  SortList();
  FillCardView();
  UpdateStatusCounts();
}

// ============================================================================
// settings
// ============================================================================

void TMailsForm::LoadColumns(TplixRegistry& S, const AnsiString& Prefix, TVirtualStringTree* Tree) {
  // Reads width and visibility for each column the tree has. Each key is tested on its own, so a
  // column added since the settings were written keeps its designed values.
  for (Integer c = 0; c < Tree->Header()->Columns()->Count(); ++c) {
    TVirtualTreeColumn* column = Tree->Header()->Columns()->Items(c);
    const AnsiString n = NumA(c);
    if (S.ValueExists(Prefix + ".ListViewColWid." + n)) column->SetWidth(S.ReadInteger(Prefix + ".ListViewColWid." + n));
    if (S.ValueExists(Prefix + ".ListViewColVis." + n))
      column->SetOptions(S.ReadBool(Prefix + ".ListViewColVis." + n) ? TVTColumnOptions{coVisible}
                                                                     : TVTColumnOptions{});
  }
}

// The counterpart of LoadColumns; the key names must match. The position is written too, but
// LoadColumns does not read it.
void TMailsForm::SaveColumns(TplixRegistry& S, const AnsiString& Prefix, TVirtualStringTree* Tree) {
  for (Integer c = 0; c < Tree->Header()->Columns()->Count(); ++c) {
    const TVirtualTreeColumn* column = Tree->Header()->Columns()->Items(c);
    const AnsiString n = NumA(c);
    S.WriteInteger(Prefix + ".ListViewColWid." + n, column->Width());
    // The list keeps its columns in their designed order.
    S.WriteInteger(Prefix + ".ListViewColPos." + n, c);
    S.WriteBool(Prefix + ".ListViewColVis." + n, column->IsVisible());
  }
}

// Restores the window's state from the settings file. Missing keys leave the values set during
// construction. It sets members and controls only and loads no messages, so it must run before the
// first folder is chosen.
void TMailsForm::LoadSettings() {
  if (dm == nullptr) return;
  TplixRegistry s(dm->Folders().SettingsFileName());
  if (!s.OpenKey(MailsSettingsSection, false) || !s.KeyExists(MailsSettingsSection)) {
    // Without a stored section the layout still has to be applied once, because the panels are
    // placed by SetPanelLayout.
    SetPanelLayout(PanelLayout);
    UpdateStatusCounts();
    return;
  }
  auto readBool = [&s](const char* Key, bool& Value) {
    if (s.ValueExists(Key)) Value = s.ReadBool(Key);
  };
  auto readInt = [&s](const char* Key, Integer& Value) {
    if (s.ValueExists(Key)) Value = s.ReadInteger(Key);
  };
  auto readCheck = [&s](const char* Key, TAction* Action) {
    if (s.ValueExists(Key)) Action->SetChecked(s.ReadBool(Key));
  };
  readCheck("AutoSwitchToMailMessageTab", actAutoSwitchToMailMessageTab);
  readCheck("ShowFilterInfo", actShowFilterInfo);
  PanelFilterInfo->SetVisible(actShowFilterInfo->Checked());
  if (s.ValueExists("PanelSectionHeader.visible")) PanelSectionHeader->SetVisible(s.ReadBool("PanelSectionHeader.visible"));
  if (s.ValueExists("StatusBar.visible")) tbStatusBar->SetVisible(s.ReadBool("StatusBar.visible"));
  readInt("TBXSubmenuItem31.tag", FlagMarkerTag);
  readInt("RecordTabs.index", RecordTabIndex);
  RecordTabIndex = std::clamp(RecordTabIndex, 0, 2);
  readBool("ShowUnreadMessages", ShowUnreadMessages);
  readBool("ShowReadMessages", ShowReadMessages);
  if (s.ValueExists("FilterJumpBar.visible")) FilterJumpBar->SetVisible(s.ReadBool("FilterJumpBar.visible"));
  readInt("FilterJumpBar.index", FilterTabIndex);
  // A stored number outside the eight tabs is brought into range before it reaches the tab bar.
  // The bar's change handler is connected only in DoShow, so this line starts no reload.
  FilterTabIndex = std::clamp(FilterTabIndex, 0, 7);
  FilterJumpBar->SetTabIndex(FilterTabIndex);
  if (s.ValueExists("FilterTabSortField.index"))
    FilterDateField = s.ReadInteger("FilterTabSortField.index") == 1 ? "EmailSentDate" : "EmailRecdDate";
  readCheck("IgnoreDeletedFromRoot", actIgnoreDeleteFromRoot);
  readCheck("IgnoreJunkFromRoot", actIgnoreJunkFromRoot);
  readCheck("ShowIconIfKnownContact", actShowIfKnownContact);
  readCheck("ShowIconIfKnownWhitelist", actShowIfKnownWhitelist);
  readCheck("ShowIconIfKnownBlacklist", actShowIfKnownBlacklist);
  readInt("groupbycolumn", GroupColumn);
  // An unknown column turns grouping off, as the number is later used to pick a header column.
  if (GroupColumn < -1 || GroupColumn >= MailListColumnCount) GroupColumn = -1;
  readCheck("ExpandAllGroups", actExpandAllGroups);
  if (s.ValueExists("MailsList.Header.SortColumn")) {
    const Integer column = s.ReadInteger("MailsList.Header.SortColumn");
    if (column >= 0 && column < MailListColumnCount) vstMailsList->Header()->SetSortColumn(column);
  }
  if (s.ValueExists("MailsList.Header.SortDirection"))
    vstMailsList->Header()->SetSortDirection(s.ReadInteger("MailsList.Header.SortDirection") == 1 ? sdDescending
                                                                                                  : sdAscending);
  LoadColumns(s, "MailsList", vstMailsList);
  if (s.ValueExists("vstMailLinks.Header.SortColumn"))
    vstMailLinks->Header()->SetSortColumn(s.ReadInteger("vstMailLinks.Header.SortColumn"));
  if (s.ValueExists("vstMailLinks.Header.SortDirection"))
    vstMailLinks->Header()->SetSortDirection(s.ReadInteger("vstMailLinks.Header.SortDirection") == 1 ? sdDescending
                                                                                                     : sdAscending);
  LoadColumns(s, "vstMailLinks", vstMailLinks);
  readInt("PanelLayoutStyle", PanelLayout);
  // Comes before the pane sizes, because it splits the space in halves and opens the splitters;
  // called later it would overwrite the stored sizes. For the same reason the card width is read
  // further down: layout 0 sets it to 220.
  SetPanelLayout(PanelLayout);
  // A collapsed splitter keeps the stored size as the size it restores.
  auto pane = [&s](const char* ShrunkKey, TPlixSplitter* Splitter, const char* SizeKey, TControl* Panel, bool Width) {
    const bool shrunk = s.ValueExists(ShrunkKey) && s.ReadBool(ShrunkKey);
    if (!s.ValueExists(SizeKey)) {
      if (shrunk) Splitter->SetCollapsed(true);
      return;
    }
    const Integer size = s.ReadInteger(SizeKey);
    if (shrunk) {
      Splitter->SetCollapsed(true);
      Splitter->SetRestoreSize(size);
    } else if (Width) {
      Panel->SetWidth(size);
    } else {
      Panel->SetHeight(size);
    }
  };
  // The layouts use different sizes: layout 0 splits by height and stores the reading pane's
  // height, layout 1 splits by width and stores the list's width. Each has its own key, so
  // changing the layout does not apply a height as a width.
  if (PanelLayout == 0) {
    pane("SplitterMailsDet.shrunken", SplitterMailsDet, "PanelMailsDet.height", PanelMailsDet, false);
    pane("SplitterMails.shrunken", SplitterMails, "PanelMailsNav.width", PanelMailsNav, true);
    pane("SplitterAttachments.shrunken", SplitterAttachments, "PanelAttachments.width", PanelAttachments, true);
  } else {
    pane("SplitterMailsDet.shrunken", SplitterMailsDet, "PanelMailCards.width", PanelMailCards, true);
    pane("SplitterMails.shrunken", SplitterMails, "PanelMailsNav.width", PanelMailsNav, true);
  }
  // The mark is set while the card measures are being read, so that code watching it can tell this
  // filling from a change made by the user.
  FFillingCardSpinners = true;
  readInt("CardViewPageMarginLeft", CardGrid->LeftMargin);
  readInt("CardViewPageMarginRight", CardGrid->RightMargin);
  readInt("CardViewPageMarginTop", CardGrid->TopMargin);
  readInt("CardViewPageMarginBottom", CardGrid->BottomMargin);
  readInt("CardViewCellSpacingH", CardGrid->HorzSpacing);
  readInt("CardViewCellSpacingV", CardGrid->VertSpacing);
  readInt("CardViewDefaultCell_Width", CardGrid->DefaultCellWidth);
  readInt("CardViewDefaultCell_Height", CardGrid->DefaultCellHeight);
  readInt("CardViewArrangementLayout", CardGrid->Orientation);
  FFillingCardSpinners = false;
  readCheck("CardViewShowMessage", actCardViewShowMessage);
  UpdateStatusCounts();
}

// Writes the state that LoadSettings reads. Does nothing if the section cannot be opened for
// writing.
void TMailsForm::SaveSettings() {
  if (dm == nullptr) return;
  TplixRegistry s(dm->Folders().SettingsFileName());
  if (!s.OpenKey(MailsSettingsSection, true)) return;
  s.WriteBool("AutoSwitchToMailMessageTab", actAutoSwitchToMailMessageTab->Checked());
  s.WriteBool("ShowFilterInfo", actShowFilterInfo->Checked());
  s.WriteBool("PanelSectionHeader.visible", PanelSectionHeader->Visible());
  s.WriteBool("StatusBar.visible", tbStatusBar->Visible());
  s.WriteInteger("TBXSubmenuItem31.tag", FlagMarkerTag);
  s.WriteInteger("RecordTabs.Index", RecordTabIndex);
  s.WriteBool("ShowUnreadMessages", ShowUnreadMessages);
  s.WriteBool("ShowReadMessages", ShowReadMessages);
  s.WriteBool("FilterJumpBar.visible", FilterJumpBar->Visible());
  s.WriteInteger("FilterJumpBar.Index", FilterTabIndex);
  s.WriteBool("IgnoreDeletedFromRoot", actIgnoreDeleteFromRoot->Checked());
  s.WriteBool("IgnoreJunkFromRoot", actIgnoreJunkFromRoot->Checked());
  s.WriteBool("ShowIconIfKnownContact", actShowIfKnownContact->Checked());
  s.WriteBool("ShowIconIfKnownWhitelist", actShowIfKnownWhitelist->Checked());
  s.WriteBool("ShowIconIfKnownBlacklist", actShowIfKnownBlacklist->Checked());
  s.WriteInteger("groupbycolumn", GroupColumn);
  s.WriteBool("ExpandAllGroups", actExpandAllGroups->Checked());
  s.WriteInteger("MailsList.Header.SortColumn", vstMailsList->Header()->SortColumn());
  s.WriteInteger("MailsList.Header.SortDirection", vstMailsList->Header()->SortDirection() == sdDescending ? 1 : 0);
  SaveColumns(s, "MailsList", vstMailsList);
  s.WriteInteger("vstMailLinks.Header.SortColumn", vstMailLinks->Header()->SortColumn());
  s.WriteInteger("vstMailLinks.Header.SortDirection",
                 vstMailLinks->Header()->SortDirection() == sdDescending ? 1 : 0);
  SaveColumns(s, "vstMailLinks", vstMailLinks);
  s.WriteInteger("PanelLayoutStyle", PanelLayout);
  // A collapsed pane has no useful size of its own, so the size its splitter would restore is
  // stored. A navigator 200 wide and then collapsed is saved as 200, not as what is left of it.
  auto size = [](TPlixSplitter* Splitter, Integer Shown) { return Splitter->Collapsed() ? Splitter->RestoreSize() : Shown; };
  s.WriteBool("SplitterMailsDet.shrunken", SplitterMailsDet->Collapsed());
  s.WriteBool("SplitterMails.shrunken", SplitterMails->Collapsed());
  if (PanelLayout == 0) {
    s.WriteBool("SplitterAttachments.shrunken", SplitterAttachments->Collapsed());
    s.WriteInteger("PanelMailsDet.height", size(SplitterMailsDet, PanelMailsDet->Height()));
    s.WriteInteger("PanelMailsNav.width", size(SplitterMails, PanelMailsNav->Width()));
    s.WriteInteger("PanelAttachments.width", size(SplitterAttachments, PanelAttachments->Width()));
  } else {
    s.WriteInteger("PanelMailCards.width", size(SplitterMailsDet, PanelMailCards->Width()));
    s.WriteInteger("PanelMailsNav.width", size(SplitterMails, PanelMailsNav->Width()));
  }
  s.WriteInteger("CardViewPageMarginLeft", CardGrid->LeftMargin);
  s.WriteInteger("CardViewPageMarginRight", CardGrid->RightMargin);
  s.WriteInteger("CardViewPageMarginTop", CardGrid->TopMargin);
  s.WriteInteger("CardViewPageMarginBottom", CardGrid->BottomMargin);
  s.WriteInteger("CardViewCellSpacingH", CardGrid->HorzSpacing);
  s.WriteInteger("CardViewCellSpacingV", CardGrid->VertSpacing);
  s.WriteInteger("CardViewDefaultCell_Width", CardGrid->DefaultCellWidth);
  s.WriteInteger("CardViewDefaultCell_Height", CardGrid->DefaultCellHeight);
  s.WriteInteger("CardViewArrangementLayout", CardGrid->Orientation);
  s.WriteBool("CardViewShowMessage", actCardViewShowMessage->Checked());
  s.CloseKey();
}

// Arranges list and reading pane one above the other (0) or side by side (1). Both splitters are
// opened first, so real sizes are measured. Another number is remembered but moves nothing.
void TMailsForm::SetPanelLayout(Integer Layout) {
  SplitterMailsDet->SetCollapsed(false);
  SplitterAttachments->SetCollapsed(false);
  PanelLayout = Layout;
  if (Layout != 0 && Layout != 1) return;
  // All alignments are released first. Otherwise each new size would move the aligned neighbours
  // at once, and the next measure would be taken from a half-changed layout.
  for (TControl* c : std::initializer_list<TControl*>{PanelMailCards, SplitterMailsDet, PanelMailsDet,
                                                      PanelAttachments, SplitterAttachments})
    c->SetAlign(alNone);
  SplitterMailsDet->SetWidth(3);
  SplitterMailsDet->SetHeight(3);
  SplitterAttachments->SetWidth(3);
  SplitterAttachments->SetHeight(3);
  if (Layout == 1) {
    // The 3 is the splitter's width. With a width of 1003, half is 501, the reading pane gets 1003
    // - 501 - 3 = 499, and the three parts add up to 1003 again.
    const Integer half = Panel3->Width() / 2;
    PanelMailCards->SetWidth(half);
    PanelMailsDet->SetWidth(Panel3->Width() - half - 3);
    PanelAttachments->SetHeight(SplitterMails->Height() / 5);
    PanelMailCards->SetAlign(alLeft);
    // Placing the splitter just past the list makes it dock between list and reading pane. The
    // reading pane is aligned last, as it takes what remains.
    SplitterMailsDet->SetLeft(PanelMailCards->Width() + 1);
    SplitterMailsDet->SetAlign(alLeft);
    PanelMailsDet->SetAlign(alClient);
    PanelAttachments->SetAlign(alBottom);
    SplitterAttachments->SetTop(PanelAttachments->Top() - 1);
    SplitterAttachments->SetAlign(alBottom);
  } else {
    const Integer half = Panel3->Height() / 2;
    PanelMailCards->SetHeight(half);
    PanelMailsDet->SetHeight(Panel3->Height() - half - 3);
    PanelAttachments->SetWidth(PanelMailsDet->Width() / 4);
    PanelMailsDet->SetAlign(alBottom);
    // One pixel above the reading pane, so that the splitter, docked to the bottom as well, comes
    // to lie above it and not beneath it.
    SplitterMailsDet->SetTop(PanelMailsDet->Top() - 1);
    SplitterMailsDet->SetAlign(alBottom);
    PanelMailCards->SetAlign(alClient);
    PanelAttachments->SetAlign(alRight);
    SplitterAttachments->SetLeft(PanelAttachments->Left() - 1);
    SplitterAttachments->SetAlign(alRight);
    CardGrid->DefaultCellWidth = 220;
  }
  // The next message with attachments opens the attachments pane again.
  SplitterAttachments->SetCollapsed(true);
  CardGrid->ArrangeCells(true);
  CardGrid->UpdateView();
}

// ============================================================================
// theme, showing, closing, messages
// ============================================================================

void TMailsForm::ApplyTheme() {
  // The base class colours the shared parts first, then this window sets its own shades over them.
  // The browser is passed the theme only if it has been made; a later one gets it in
  // CreateBrowser.
  TBaseSubForm::ApplyTheme();
  RecordTabs->SetBackgroundColor(ShiftColor(ThemeBtnFace, -32));
  PanelFilterInfo->SetColor(ShiftColor(ThemeBtnFace, -32));
  lblFilterCount->Font()->SetColor(ThemeWindowText);
  lblFilterDescription->Font()->SetColor(ThemeWindowText);
  CardGrid->SetColor(ThemeBtnFace);
  vstMailsTree->SetColor(ShiftColor(ThemeBtnFace, 8));
  rvMailHdr->SetColor(ShiftColor(ThemeBtnFace, 16));
  if (FBrowser != nullptr) FBrowser->ApplyTheme();
}

// The first showing does the steps that need a visible window: choosing the folder, which loads
// the list, and setting the focus. FShown makes later calls end after the base class's part.
void TMailsForm::DoShow() {
  TBaseSubForm::DoShow();
  if (FShown) return;
  FShown = true;
  SelectCurrentFolderNode();
  if (dm != nullptr && dm->Settings.MailPreviewAnimation) rvMail->StartAnimation();
  if (vstMailsList->Visible() && vstMailsList->CanFocus()) vstMailsList->SetFocus();
  // Connected now, so that the tab set while loading triggered nothing.
  FilterJumpBar->OnChange = [this](TObject*, Integer NewTab, bool& Allow) {
    Allow = true;
    FilterJumpBarChange(NewTab);
  };
  FFilterTabsConnected = true;
  // Opens the stored tab only now. The comparison avoids a needless change when the right tab is
  // already open; a stored browser tab makes the browser at this point.
  if (RecordTabIndex != RecordTabs->TabIndex()) RecordTabs->SetTabIndex(RecordTabIndex);
}

// Saves settings, the open tree nodes and the browser's state while all controls still exist. The
// base class may then change Action; if it becomes caNone the window stays, and the global pointer
// with it.
void TMailsForm::DoClose(TCloseAction& Action) {
  SaveSettings();
  if (dm != nullptr) dm->SaveTreeExpandedState(u"MailsTreeExpandedNodes", vstMailsTree);
  if (FBrowser != nullptr) {
    if (dm != nullptr && dm->Settings.RememberLastBrowserTabsForBookmarks) FBrowser->SaveTabs("Messages");
    FBrowser->SaveLayout("Messages");
  }
  TBaseSubForm::DoClose(Action);
  if (Action != caNone && MailsForm == this) MailsForm = nullptr;
}

// Handles the two messages the section uses itself and passes all others to the base class.
void TMailsForm::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_RELOAD_SECTION:
      WMReloadSection();
      Message.Result = 0;
      return;
    case WM_MAILS_SHOW_FLAG_MENU: {
      // Taken back before the menu opens, so a click made after this menu can ask for the next
      // one. The popup returns the chosen item, or null if the user chose nothing, and the click
      // is carried out only after the menu has closed.
      FFlagMenuPending = false;
      const TPoint at = GetCursorPos();
      if (TTBCustomItem* chosen = TBPopupSubItems(TBXSubmenuItem31, dm != nullptr ? dm->ImageListFlagMarkers : nullptr,
                                                  Font(), at, TRect{}))
        chosen->Click();
      Message.Result = 0;
      return;
    }
    default: TBaseSubForm::WndProc(Message);
  }
}
