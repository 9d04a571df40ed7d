// The related-links lists of the section windows and the task editor: what
// their cells show, their order and painting, their menu and the commands
// that open, locate, launch and remove a link, and the commands that add a
// linked item.
#include <string>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/ItemLinks.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/ShellLauncher.h"

namespace {

// Folder type of a link to a file on disk. The menu shows its launch command just for this type,
// and locating such a link opens the file's folder instead of dispatching the URL.
constexpr Integer LocalFileFolderType = 2001;

// Where the folder part of a stored file name ends: after its last path
// delimiter ("\" and ":" of names stored on Windows, "/" of ours); 0 for
// none.
std::size_t FileNameStart(const WideString& Name) {
  // For "C:\Docs\plan.txt" the last delimiter is at index 7, so the name starts at 8. "C:plan.txt"
  // has only the colon at 1 and gives 2.
  const std::size_t at = Name.find_last_of(u"\\:/");
  return at == WideString::npos ? 0 : at + 1;
}

// The marker may stand anywhere in the URL, and the test is case-sensitive. An address with just
// two slashes after "file:" doesn't count as a file link here.
bool IsFileLink(const TLinkNodeData& Data) { return Data.URL.find("file:///") != AnsiString::npos; }

// The local path of a file link's URL: every "file:///", then every
// "file://", taken out.
AnsiString FileLinkPath(AnsiString URL) {
  for (const char* prefix : {"file:///", "file://"}) {
    const AnsiString marker = prefix;
    // After an erase the rest of the text has moved up to the same position, so the search goes on
    // from there. Each pass shortens the text, which ends the loop.
    for (std::size_t at = URL.find(marker); at != AnsiString::npos; at = URL.find(marker, at))
      URL.erase(at, marker.size());
  }
  return URL;
}

}  // namespace

// ---- the cells ------------------------------------------------------------------

void Tdm::vstNoteLinksGetText(TBaseVirtualTree* Sender, TVirtualNode* Node, Integer Column, TVSTTextType TextType,
                              WideString& CellText) {
  // Without a tree or node data the cell text stays as the tree passed it in.
  const TLinkNodeData* data = Sender != nullptr ? Sender->GetNodeRecord<TLinkNodeData>(Node) : nullptr;
  if (data == nullptr) return;
  // The tree asks separately for the static text it draws beside a cell's normal text. Only a
  // group header has one, its number of links: a ChildCount of 3 gives " 3  ". The return keeps
  // the caption from being written a second time as static text.
  if (TextType == ttStatic) {
    if (Column == 0 && data->LinkId < 0 && data->ChildCount > 0)
      CellText = u" " + UTF8Decode(std::to_string(data->ChildCount)) + u"  ";
    return;
  }
  // A file link's Caption holds the whole path. With the full-path setting off it is split over
  // two columns: "C:\Docs\plan.txt" shows "plan.txt" in column 0 and "C:\Docs\" in column 1, where
  // other links show their Details. A caption without a delimiter leaves column 1 empty.
  const bool splitFileName = !Settings.ShowFullPathnameofFileLinks && IsFileLink(*data);
  switch (Column) {
    case 0:
      CellText = splitFileName ? data->Caption.substr(FileNameStart(data->Caption)) : data->Caption;
      break;
    case 1:
      CellText = splitFileName ? data->Caption.substr(0, FileNameStart(data->Caption)) : data->Details;
      break;
    case 2:
      CellText = LinkDateText(data->ItemDate, Settings.MailListShowOnlyTimeIfToday, Date());
      break;
    default: break;
  }
}

void Tdm::vstNoteLinksGetImageIndex(TBaseVirtualTree* Sender, TVirtualNode* Node, TVTImageKind Kind, Integer Column,
                                    bool& Ghosted, Integer& ImageIndex) {
  (void)Ghosted;
  // -1 means no image. It is set before the checks so that each early return leaves the cell
  // without one.
  ImageIndex = -1;
  const TLinkNodeData* data = Sender != nullptr ? Sender->GetNodeRecord<TLinkNodeData>(Node) : nullptr;
  // FolderType -1 marks a group header, the one kind of node that gets an icon, and it gets it in
  // column 0 alone.
  if (data == nullptr || Column != 0 || data->FolderType != -1) return;
  // The tree also asks for state and overlay images; those requests keep the -1.
  if (Kind == ikNormal || Kind == ikSelected) ImageIndex = data->ImageIndex;
}

void Tdm::vstNoteLinksCompareNodes(TBaseVirtualTree* Sender, TVirtualNode* Node1, TVirtualNode* Node2, Integer Column,
                                   Integer& Result) {
  const TLinkNodeData* a = Sender->GetNodeRecord<TLinkNodeData>(Node1);
  const TLinkNodeData* b = Sender->GetNodeRecord<TLinkNodeData>(Node2);
  // Nodes without data and unknown columns compare as equal. The text columns compare the stored
  // Caption and Details without regard to case, not the shortened text the cells may show.
  Result = 0;
  if (a == nullptr || b == nullptr) return;
  switch (Column) {
    case 0: Result = WideCompareText(a->Caption, b->Caption); break;
    case 1: Result = WideCompareText(a->Details, b->Details); break;
    // Dates are compared as values rather than as the text LinkDateText makes of them, so the
    // order doesn't depend on the display setting.
    case 2: Result = a->ItemDate < b->ItemDate ? -1 : a->ItemDate > b->ItemDate ? 1 : 0; break;
    default: break;
  }
}

void Tdm::vstNoteLinksHeaderClick(TVTHeader* Sender, const TVTHeaderHitInfo& HitInfo) {
  // A negative column means the click fell beside the columns, where there is nothing to sort by.
  if (Sender == nullptr || HitInfo.Button != mbLeft || HitInfo.Column < 0) return;
  // A click on the column already sorted by turns the direction round; a click on another column
  // keeps the direction. This test has to come before SetSortColumn, or each click would look like
  // a second one on the same column.
  if (HitInfo.Column == Sender->SortColumn())
    Sender->SetSortDirection(Sender->SortDirection() == sdAscending ? sdDescending : sdAscending);
  Sender->SetSortColumn(HitInfo.Column);
  // SortTree orders the nodes through the tree's compare event, which AssignLinksListHandlers ties
  // to vstNoteLinksCompareNodes.
  Sender->Treeview()->SortTree(HitInfo.Column, Sender->SortDirection());
}

void Tdm::vstNoteLinksBeforeCellPaint(TBaseVirtualTree* Sender, TCanvas* TargetCanvas, TVirtualNode* Node,
                                      Integer Column, TVTCellPaintMode CellPaintMode, const TRect& CellRect,
                                      TRect& ContentRect) {
  (void)Column;
  (void)CellPaintMode;
  (void)ContentRect;
  const TLinkNodeData* data = Sender != nullptr ? Sender->GetNodeRecord<TLinkNodeData>(Node) : nullptr;
  // Ordinary links keep the tree's own background; only group headers are painted here.
  if (data == nullptr || data->FolderType != -1 || TargetCanvas == nullptr) return;
  // A group header is a band from a lighter face colour to the window's.
  GradientFillRect(TargetCanvas, CellRect, ShiftColor(ThemeBtnFace, 16), ThemeWindow, false);
  // A shadow line along the top edge sets the group off from the rows above it.
  TargetCanvas->Pen()->SetColor(ThemeBtnShadow);
  TargetCanvas->MoveTo(CellRect.Left, CellRect.Top);
  TargetCanvas->LineTo(CellRect.Right, CellRect.Top);
}

void Tdm::vstNoteLinksDblClick(TObject* Sender) {
  auto* tree = dynamic_cast<TBaseVirtualTree*>(Sender);
  if (tree == nullptr || pmLinksList == nullptr) return;
  // The click handler finds its tree through the menu's popup component. A double click opens no
  // menu, so without this line the command would act on the tree the menu was last opened for, or
  // on none.
  pmLinksList->SetPopupComponent(tree);
  // The handler itself checks what the node allows: a double click comes
  // without the menu's preparation.
  if (Settings.LinkListDblClickMode == 0) tbiOpenSelectedItemClick(tbiOpenSelectedItem);
  // Mode 0 opens the item and mode 1 locates it; with another value a double click does nothing.
  if (Settings.LinkListDblClickMode == 1) tbiOpenSelectedItemClick(tbiLocateGoSelectedItem);
}

void Tdm::AssignLinksListHandlers(TVirtualStringTree* Tree) {
  // The events below capture the data module itself, so it has to outlive the trees it is wired
  // to.
  if (Tree == nullptr) return;
  Tree->OnGetText = [this](TBaseVirtualTree* S, TVirtualNode* N, TColumnIndex C, TVSTTextType T, WideString& Text) {
    vstNoteLinksGetText(S, N, C, T, Text);
  };
  Tree->OnGetImageIndex = [this](TBaseVirtualTree* S, TVirtualNode* N, TVTImageKind K, TColumnIndex C, bool& G,
                                 Integer& I) { vstNoteLinksGetImageIndex(S, N, K, C, G, I); };
  Tree->OnCompareNodes = [this](TBaseVirtualTree* S, TVirtualNode* A, TVirtualNode* B, TColumnIndex C, Integer& R) {
    vstNoteLinksCompareNodes(S, A, B, C, R);
  };
  Tree->OnHeaderClick = [this](TVTHeader* H, const TVTHeaderHitInfo& Hit) { vstNoteLinksHeaderClick(H, Hit); };
  Tree->OnBeforeCellPaint = [this](TBaseVirtualTree* S, TCanvas* C, TVirtualNode* N, TColumnIndex Column,
                                   TVTCellPaintMode M, const TRect& Cell, TRect& Content) {
    vstNoteLinksBeforeCellPaint(S, C, N, Column, M, Cell, Content);
  };
  Tree->OnDblClick = [this](TObject* S) { vstNoteLinksDblClick(S); };
  // Without static text switched on the tree wouldn't ask for the link counts of the group
  // headers.
  Tree->SetShowStaticText(true);
  // The menu is taken as it is now, so CreateLinksListMenu has to run before a tree is wired for
  // its right click to show it.
  Tree->SetPopupMenu(pmLinksList);
  if (ImageListFolders != nullptr) Tree->SetImages(ImageListFolders);
}

// ---- the menu ---------------------------------------------------------------------

void Tdm::CreateLinksListMenu() {
  // LaunchFileLink opens its targets through this function and does nothing while it is empty.
  // Setting it here replaces one assigned earlier.
  ShellOpenFile = [](const WideString& Target) { return ShellLauncher().OpenDocument(Target); };
  // The data module owns the menu and the menu owns its items, so they are freed together.
  pmLinksList = new TPopupMenu(this);
  pmLinksList->SetName("pmLinksList");
  pmLinksList->OnPopup = [this](TObject* Sender) { pmLinksListPopup(Sender); };
  // Makes an item and appends it, so the order of the calls below is the order in the menu. Names
  // matter: pmLinksListPopup finds the history items by them. Separators have the caption "-" and
  // no name.
  auto add = [this](const char* Name, const char16_t* Caption, Integer Tag, TShortCut Key) {
    auto* item = new TMenuItem(pmLinksList);
    if (Name != nullptr) item->SetName(Name);
    item->SetCaption(Caption);
    item->SetTag(Tag);
    item->SetShortCut(Key);
    pmLinksList->Items()->Add(item);
    return item;
  };
  // The four link commands share one handler, which tells them apart by Tag: 0 locates, 1 opens, 2
  // removes and 3 launches. The tags given here must agree with the switch in
  // tbiOpenSelectedItemClick.
  auto clicked = [this](TMenuItem* Item) {
    Item->OnClick = [this](TObject* Sender) { tbiOpenSelectedItemClick(Sender); };
    return Item;
  };
  tbiOpenSelectedItem =
      clicked(add("tbiOpenSelectedItem", u"Open/View in Vellumix", 1, ShortCut(static_cast<Word>('O'), scCtrl)));
  tbiLocateGoSelectedItem =
      clicked(add("tbiLocateGoSelectedItem", u"Locate and Go to Selected Item", 0, ShortCut(VK_RETURN, scNone)));
  tbiLaunchSelectedItemInWindows = clicked(add("tbiLaunchSelectedItemInWindows", u"Launch in Windows", 3, scNone));
  add(nullptr, u"-", 0, scNone);
  tbiRemovelink = clicked(add("tbiRemovelink", u"Remove this link", 2, ShortCut(VK_DELETE, scNone)));
  add(nullptr, u"-", 0, scNone);
  // This item and the next three get no click handler here. pmLinksListPopup gives them their
  // actions when the menu opens.
  add("tbiHistoryBack", u"Back", 0, scNone);
  add("tbiHistoryForward", u"Forward", 0, scNone);
  add("tbiHistoryClear", u"Clear Related Links History", 0, scNone);
  add(nullptr, u"-", 0, scNone);
  add("tbiRelatedLinksSettings", u"Related Links Settings", 0, scNone);
  add(nullptr, u"-", 0, scNone);
  // Has no handler: choosing it just closes the menu.
  add("tbiCancel", u"Cancel", 0, scNone);
}

void Tdm::pmLinksListPopup(TObject* Sender) {
  (void)Sender;
  if (pmLinksList == nullptr) return;
  // The history commands are the shell's; their items take them once they
  // exist.
  const std::pair<const char*, const char16_t*> history[] = {
      {"tbiHistoryBack", u"actHistoryBack"},
      {"tbiHistoryForward", u"actHistoryForward"},
      {"tbiHistoryClear", u"actHistoryClear"},
      {"tbiRelatedLinksSettings", u"actRelatedLinksSettings"}};
  // Each opening of the menu ties the items that still have no action. One whose action can't be
  // found yet is tried again at the next opening, and one already tied is left alone.
  for (const auto& [itemName, actionName] : history)
    for (Integer i = 0; i < pmLinksList->Items()->Count(); ++i) {
      TMenuItem* item = pmLinksList->Items()->Items(i);
      if (item->Name() == itemName && item->Action() == nullptr)
        if (TBasicAction* action = FindAction(actionName)) item->SetAction(action);
    }

  // Everything is switched off first, so that a menu opened without a links tree or a focused node
  // offers no link command.
  tbiOpenSelectedItem->SetEnabled(false);
  tbiLocateGoSelectedItem->SetEnabled(false);
  tbiRemovelink->SetEnabled(false);
  tbiLaunchSelectedItemInWindows->SetVisible(false);
  auto* tree = dynamic_cast<TBaseVirtualTree*>(pmLinksList->PopupComponent());
  const TLinkNodeData* data = tree != nullptr ? tree->GetNodeRecord<TLinkNodeData>(tree->FocusedNode()) : nullptr;
  if (data == nullptr) return;
  // The default item is the one a double click runs, so the menu shows the user's current choice.
  tbiOpenSelectedItem->SetDefault(Settings.LinkListDblClickMode == 0);
  tbiLocateGoSelectedItem->SetDefault(Settings.LinkListDblClickMode == 1);
  tbiLaunchSelectedItemInWindows->SetVisible(data->FolderType == LocalFileFolderType);
  // Opening is offered only with a URL, although the handler can edit some kinds of item by their
  // id alone.
  tbiOpenSelectedItem->SetEnabled(!data->URL.empty());
  tbiLocateGoSelectedItem->SetEnabled(!data->URL.empty());
  // Group headers have a negative LinkId, so only a link with a stored row can be removed.
  tbiRemovelink->SetEnabled(data->LinkId > 0);
}

void Tdm::LaunchFileLink(const AnsiString& URL, bool Folder) {
  // Folder asks for the file's folder rather than the file. The locate command passes true and the
  // launch command false.
  const AnsiString path = FileLinkPath(URL);
  // A database made elsewhere can link to programs: a link never starts
  // one, it opens the program's folder, and always asks first.
  const bool program = !Folder && IsProgramFile(path);
  // When IsProgramFile accepts "C:/Tools/run.exe", the target becomes "C:/Tools/", and the
  // question below then speaks of a folder.
  const AnsiString target = Folder || program ? ExtractFilePath(path) : path;
  // A bare file name has no folder part, so asking for its folder gives an empty target and
  // nothing opens.
  if (target.empty() || !ShellOpenFile) return;
  if (Settings.AskBeforeLaunchingFile || program) {
    bool showAgain = true;
    const WideString text = UTF8Decode(target) +
                            u"\r\n\r\nA link can open a program as well as a document. Are you sure you want to "
                            u"open this " +
                            (Folder || program ? u"folder?" : u"file?");
    // The first button is Open. With another answer the function returns before the setting is
    // touched, so a cancelled question never changes it.
    const Integer answer = AskOnce(TDataModuleMessage::Confirmation, text, {u"&Open", u"&Cancel"}, showAgain);
    if (answer != mrFirstButton) return;
    // The question also appears for a program while the setting is off. showAgain starts as true,
    // so storing it in that case would turn the setting back on; hence the test.
    if (Settings.AskBeforeLaunchingFile) Settings.AskBeforeLaunchingFile = showAgain;
  }
  ShellOpenFile(UTF8Decode(target));
}

void Tdm::tbiOpenSelectedItemClick(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  // The sender's Tag selects the command, so a call from code must pass one of the menu's items,
  // as vstNoteLinksDblClick does.
  if (item == nullptr || pmLinksList == nullptr) return;
  auto* tree = dynamic_cast<TBaseVirtualTree*>(pmLinksList->PopupComponent());
  TVirtualNode* node = tree != nullptr ? tree->FocusedNode() : nullptr;
  TLinkNodeData* data = tree != nullptr ? tree->GetNodeRecord<TLinkNodeData>(node) : nullptr;
  if (data == nullptr) return;
  TLinkServices* s = LinkServices;
  // A copy rather than a reference, so the text stays valid even if a command rebuilds the list
  // and its nodes go away.
  const AnsiString url = data->URL;
  // ExecuteLinkURL gets the first try; a link it returns false for goes to a browser window. A
  // target of 1001 means a new tab in window 1.
  auto openLink = [&](Integer Target) {
    if (!ExecuteLinkURL(url, Target) && s != nullptr) s->OpenURLInBrowserWindow(url, Target);
  };
  switch (item->Tag()) {
    case 0:
      if (url.empty()) return;
      if (data->FolderType == LocalFileFolderType)
        LaunchFileLink(url, true);
      else
        openLink(1001);
      return;
    case 1: {
      const std::pair<Integer, const char*> editors[] = {
          {302, "actEditTask"}, {602, "actEditContact"}, {1102, "actEditBookmark"}, {1502, "actEditResource"}};
      // These four kinds have an editor of their own. The command takes no id, so the item must be
      // made the current one of its kind before RunCommand is called.
      for (const auto& [folderType, action] : editors)
        if (data->FolderType == folderType) {
          // Chooses the state field that goes with the folder type: 302 sets CurrentTaskID. The
          // last branch catches all remaining types, so a new row in the table above needs its own
          // branch here too.
          Integer& current = folderType == 302    ? DatabaseState.CurrentTaskID
                             : folderType == 602  ? DatabaseState.CurrentContactID
                             : folderType == 1102 ? DatabaseState.CurrentBookmarkID
                                                  : DatabaseState.CurrentResID;
          current = data->ItemId;
          if (s != nullptr) s->RunCommand(action);
          return;
        }
      // A calendar event is edited through the calendar: the link is dispatched first so that the
      // event gets selected, and then the selected event is edited. Without the calendar window or
      // a selection it stops after the dispatch.
      if (data->FolderType == 802) {
        if (url.empty()) return;
        ExecuteLinkURL(url, 0);
        if (s != nullptr && s->SectionWindowExists(1) && s->CalendarHasSelectedEvent()) s->EditSelectedCalendarEvent();
        return;
      }
      // A draft is opened by its item id and needs no URL.
      if (data->FolderType == 1400) {
        EditDraftMessage(data->ItemId);
        return;
      }
      if (data->FolderType == LocalFileFolderType || !url.empty()) openLink(1001);
      return;
    }
    case 2: {
      // The menu disables this item for group headers, but the handler checks again because it
      // doesn't rely on pmLinksListPopup having run.
      if (data->LinkId <= 0) return;
      if (Settings.ConfirmDeleteItem) {
        bool showAgain = true;
        const Integer answer = AskOnce(TDataModuleMessage::Confirmation,
                                   u"Are you sure you want to remove this link? This doesn't delete the actual item.",
                                   {u"&Remove Link", u"&Cancel"}, showAgain);
        // Cancel returns before the setting is stored, so ticking the box and then cancelling has
        // no effect.
        if (answer != mrFirstButton) return;
        Settings.ConfirmDeleteItem = showAgain;
      }
      TPlixDBTable& links = Table("Links");
      // Only the row in "Links" is deleted; the linked item itself stays. If the table is closed
      // or the row can't be deleted, the list is left as it is.
      if (!links.GetActive() || !links.LocateAndDelete("id", Variant(data->LinkId), {})) return;
      // The group's count feeds its static text, so it drops with the link, from 3 to 2 for
      // example. It has to be done before DeleteNode, while the node can still name its parent.
      if (TLinkNodeData* group = tree->GetNodeRecord<TLinkNodeData>(node->Parent()))
        if (group->ChildCount > 0) --group->ChildCount;
      // The node is deleted before the refresh, which may refill this same tree; neither node nor
      // data may be used after this point.
      tree->DeleteNode(node);
      // The same link may also show in the list of another window or an open task editor.
      RefreshLinkLists();
      return;
    }
    case 3:
      // The menu only hides this command for other kinds of link, so the type is checked again
      // here.
      if (data->FolderType == LocalFileFolderType && !url.empty()) LaunchFileLink(url, false);
      return;
    default: return;
  }
}

// ---- refreshing, noteboard blocks and the add-linked commands --------------------

void Tdm::RefreshLinkLists() {
  TLinkServices* s = LinkServices;
  if (s == nullptr) return;
  // Refills one section's list, and skips a section whose window doesn't exist. The order of
  // arguments differs: kind before id here, id before kind in ListItemLinks.
  auto list = [&](Integer Section, Integer Kind, Integer Id) {
    if (TBaseVirtualTree* tree = s->SectionLinksList(Section)) ListItemLinks(tree, Id, Kind);
  };
  const TDatabaseState& state = DatabaseState;
  Integer kind = -1, id = -1;
  // The calendar can show the links of several kinds of item, so the window is asked for both kind
  // and id. Without an owner its list is left alone.
  if (s->CalendarLinkOwner(kind, id)) list(lsCalendar, kind, id);
  // In these sections the kind is fixed and the current record gives the id.
  list(lsPlanner, itPlannerEvent, state.CurrentPlannerEventDBId);
  list(lsDocuments, itNote, state.CurrentNoteID);
  list(lsJournal, itJournal, s->CurrentJournalEntryId());
  list(lsNoteboard, itNoteboardBlock, state.CurrentNoteboardCellDBId);
  list(lsContacts, itContact, state.CurrentContactID);
  list(lsTasks, itTask, state.CurrentTaskID);
  list(lsMessages, itMessage, state.CurrentMailID);
  list(lsBookmarks, itBookmark, state.CurrentBookmarkID);
  list(lsResources, itResource, state.CurrentResID);
  // The finance window has one links list for two kinds of item, so what it shows now decides
  // whose links are read.
  if (s->FinanceShowsSpreadsheet())
    list(lsFinance, itSpreadsheet, state.CurrentSpreadSheetID);
  else
    list(lsFinance, itFinanceTransaction, state.CurrentFinanceTransID);
  s->RefreshFileExplorerLinks();
  // Several task editors can be open at once, each with its own task, whatever the current task of
  // the section is. One without a positive task id is skipped.
  for (const auto& [tree, taskId] : s->TaskEditorLinkLists())
    if (tree != nullptr && taskId > 0) ListItemLinks(tree, taskId, itTask);
}

bool Tdm::SelectNoteboardBlock(TNoteboardBlocks* Noteboard, Integer BlockId) {
  if (Noteboard == nullptr) return false;
  // The old selection goes first, so an id that isn't on the board leaves no block selected.
  Noteboard->SelectAll(false);
  bool found = false;
  for (Integer i = 0; i < Noteboard->BlockCount(); ++i)
    if (Noteboard->BlockId(i) == BlockId) {
      Noteboard->SetFocusedBlock(i);
      Noteboard->SetBlockSelected(i, true);
      // The count is taken after the flag is set, so that it includes this block.
      Noteboard->CountSelected();
      Noteboard->ScrollBlockIntoView(i);
      found = true;
      break;
    }
  // The view is refreshed even when the block wasn't found, because the selection was cleared
  // either way.
  if (LinkServices != nullptr && LinkServices->NoteboardBoard() != nullptr) LinkServices->RefreshNoteboardView();
  return found;
}

namespace {

// The right numbers of the add-linked commands (0: always hidden).
// The "Add ..." right of the kind each command creates.
constexpr Integer RightAddLinkedTask = 28, RightAddLinkedEvent = 31, RightAddLinkedContact = 34,
                  RightAddLinkedBookmark = 37, RightAddLinkedNote = 40, RightAddLinkedJournal = 43,
                  RightAddLinkedMail = 86, RightAddLinkedTransaction = 104, RightAddLinkedResource = 25;

}  // namespace

// The add-linked commands: visible with the right, enabled when also signed
// in and the current section has a current item.
static TCommandState AddLinkedState(const Tdm& Dm, Integer Right) {
  TCommandState state;
  // A right of 0 returns the initial state before the sign-in is looked at.
  if (Right <= 0) return state;
  state.Visible = Dm.SignInState().HasRight(Right);
  if (!state.Visible || !Dm.SignInState().SignedIn) return state;
  const TDatabaseState& s = Dm.DatabaseState;
  TLinkServices* services = Dm.LinkServices;
  // The current id is 0 or -1 when there is nothing to link to. Both fail the test for a positive
  // id at the end, so the command stays visible but disabled.
  Integer current = 0;
  switch (Dm.CurrentSection) {
    case lsDocuments: current = s.CurrentNoteID; break;
    case lsNoteboard: current = s.CurrentNoteboardCellDBId; break;
    case lsJournal: current = services != nullptr ? services->CurrentJournalEntryId() : -1; break;
    case lsPlanner: current = s.CurrentPlannerEventDBId; break;
    case lsTasks: current = s.CurrentTaskID; break;
    case lsContacts: current = s.CurrentContactID; break;
    case lsCalendar: current = services != nullptr ? services->CurrentCalendarEventId() : -1; break;
    case lsBookmarks: current = s.CurrentBookmarkID; break;
    case lsResources: current = s.CurrentResID; break;
    case lsFinance: current = s.CurrentFinanceTransID; break;
    case lsMessages: current = s.CurrentMailID; break;
    // Sections without a current item, such as home, end here and leave the command disabled.
    default: current = 0; break;
  }
  state.Enabled = current > 0;
  return state;
}

// These update methods differ only in the right they pass; the rules are all in AddLinkedState.
TCommandState Tdm::actAddLinkedTaskUpdate() const { return AddLinkedState(*this, RightAddLinkedTask); }
TCommandState Tdm::actAddLinkedAppointmentUpdate() const { return AddLinkedState(*this, RightAddLinkedEvent); }
TCommandState Tdm::actAddLinkedContactUpdate() const { return AddLinkedState(*this, RightAddLinkedContact); }
TCommandState Tdm::actAddLinkedBookmarkUpdate() const { return AddLinkedState(*this, RightAddLinkedBookmark); }
TCommandState Tdm::actAddLinkedNoteUpdate() const { return AddLinkedState(*this, RightAddLinkedNote); }
TCommandState Tdm::actAddLinkedJournalUpdate() const { return AddLinkedState(*this, RightAddLinkedJournal); }
TCommandState Tdm::actAddLinkedMailUpdate() const { return AddLinkedState(*this, RightAddLinkedMail); }
TCommandState Tdm::actAddLinkedTransactionUpdate() const { return AddLinkedState(*this, RightAddLinkedTransaction); }
TCommandState Tdm::actAddLinkedNoteboardUpdate() const { return AddLinkedState(*this, 0); }
TCommandState Tdm::actAddLinkedPasswordUpdate() const { return AddLinkedState(*this, 0); }
TCommandState Tdm::actAddLinkedResourceUpdate() const { return AddLinkedState(*this, RightAddLinkedResource); }
