// The tasks window's commands on its task folders: add a folder beside the
// focused one or under it, rename, properties, flag the selected folders,
// move up and down, and delete a folder with its tasks. They sit on the
// navigator's toolbar, the "&Navigator" menu and the navigator's pop-up.
#include <exception>
#include <vector>

#include "controls/PlixPngImageList.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/CommandFocus.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "engine/foundations/WideStringList.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Menus.h"
#include "sections/calendar/TaskBulkChange.h"
#include "sections/calendar/TasksNavigatorCommands.h"
#include "sections/calendar/uTasksForm.h"

namespace {

// The kind of node the add commands create, and the one kind for which the rename, flag and delete
// actions are enabled.
constexpr Integer NavTaskFolderType = 301;
// A document node kind the commands rename and delete too.
constexpr Integer NavTaskDocumentType = 302;

// Guards the folder commands: dm may be absent and the Folders table closed, and the null test has
// to come first for the table to be asked at all.
bool NavFoldersOpen() { return dm != nullptr && dm->Table("Folders").GetActive(); }

bool NavRenamable(const TFolderNodeData* Node) {
  return Node != nullptr && (Node->FolderType == NavTaskFolderType || Node->FolderType == NavTaskDocumentType);
}

// The item is owned by Owner, not by the menu that shows it, and takes its behaviour from Action,
// so one action can stand in several menus and be enabled or disabled in them together.
TSpTBXItem* NavActionItem(TComponent* Owner, TTBCustomItem* Parent, TAction* Action) {
  auto* item = new TSpTBXItem(Owner);
  item->SetAction(Action);
  Parent->Add(item);
  return item;
}

// Whether an open task editor holds one of the tasks.
bool NavTaskBeingEdited(const std::vector<Integer>& Tasks) {
  if (dm == nullptr || dm->CommandWindows == nullptr || Tasks.empty()) return false;
  for (TItemEditorWindow* editor : dm->CommandWindows->ItemEditors()) {
    // Only task and sub-task editors count, because an editor of another kind may hold an item
    // whose id happens to equal a task's.
    if (editor == nullptr || (editor->EditorKind() != ekTask && editor->EditorKind() != ekSubTask)) continue;
    for (const Integer id : Tasks)
      if (editor->EditedId() == id) return true;
  }
  return false;
}

}  // namespace

// Creates the actions first and then hangs them on three places: the front of the navigator's
// toolbar, the menu bar and the tree's pop-up. BuildTaskSubFolderCommand has to run earlier, since
// it creates actNavShowSubRecords, which goes into the menu below.
void TTasksForm::BuildTaskNavigatorCommands() {
  // Looked up afresh on each call and captured by value in the actions, which outlive this method.
  // The result can be null, so FolderType is read only after a test.
  auto focused = [this]() -> const TFolderNodeData* {
    return vstTasksTree->GetNodeRecord<TFolderNodeData>(vstTasksTree->FocusedNode());
  };
  auto anyFocused = [focused](TAction& A) { A.SetEnabled(NavFoldersOpen() && focused() != nullptr); };
  actNavAddFolder = NewAction("actNavAddFolder", u"Add a New Folder", [this] { actNavAddFolderExecute(false); },
                              [focused](TAction& A) {
                                // Ctrl+A in an edit box selects its text.
                                A.SetEnabled(NavFoldersOpen() && focused() != nullptr && !EditBoxHasFocus());
                              });
  actNavAddFolder->SetShortCut(ShortCut('A', scCtrl));
  actnavAddSubFolder = NewAction("actnavAddSubFolder", u"Add Sub Folder", [this] { actNavAddFolderExecute(true); },
                                 anyFocused);
  actnavAddSubFolder->SetShortCut(ShortCut('A', scCtrl | scShift));
  actNavRename = NewAction(
      "actNavRename", u"Rename",
      [this, focused] {
        if (NavFoldersOpen() && NavRenamable(focused())) vstTasksTree->EditNode(vstTasksTree->FocusedNode(), 0);
      },
      [focused](TAction& A) {
        const TFolderNodeData* n = focused();
        A.SetEnabled(NavFoldersOpen() && n != nullptr && n->FolderType == NavTaskFolderType);
      });
  actNavRename->SetShortCut(0x71);  // F2
  actNavProperties = NewAction(
      "actNavProperties", u"Properties...",
      [this] {
        if (NavFoldersOpen() && vstTasksTree->FocusedNode() != nullptr)
          dm->ShowFolderProperties(vstTasksTree, vstTasksTree->FocusedNode());
      },
      anyFocused);
  actNavProperties->SetShortCut(ShortCut('R', scCtrl));
  // The action runs nothing itself: its command is empty because the submenu items do the work,
  // and the update function just decides whether the submenu is enabled.
  actFlagSelectedItem = NewAction("actFlagSelectedItem", u"Flag Selected Item", {}, [focused](TAction& A) {
    const TFolderNodeData* n = focused();
    A.SetEnabled(NavFoldersOpen() && n != nullptr && n->FolderType == NavTaskFolderType);
  });
  // Index counts from 0 among the siblings, so the first one has nowhere to go up.
  actNavMoveUp = NewAction("actNavMoveUp", u"Move Up", [this] { actNavMoveExecute(true); }, [this](TAction& A) {
    TVirtualNode* n = vstTasksTree->FocusedNode();
    A.SetEnabled(NavFoldersOpen() && n != nullptr && n->Index() > 0);
  });
  actNavMoveUp->SetShortCut(ShortCut(0x26, scAlt));
  actNavMoveDown = NewAction("actNavMoveDown", u"Move Down", [this] { actNavMoveExecute(false); }, [this](TAction& A) {
    TVirtualNode* n = vstTasksTree->FocusedNode();
    // The last sibling cannot go down: of three children the last has index 2, and 2 + 1 < 3 is
    // false.
    A.SetEnabled(NavFoldersOpen() && n != nullptr && n->Parent() != nullptr &&
                 n->Index() + 1 < n->Parent()->ChildCount());
  });
  actNavMoveDown->SetShortCut(ShortCut(0x28, scAlt));
  // The child count covers just the nodes in the tree, a quick test for the enabled state;
  // actNavDeleteExecute asks the table again before it deletes.
  actNavDelete = NewAction("actNavDelete", u"Delete", [this] { actNavDeleteExecute(); }, [this, focused](TAction& A) {
    const TFolderNodeData* n = focused();
    // Del in the list or an edit box is theirs, not the folder's.
    A.SetEnabled(NavFoldersOpen() && n != nullptr && n->FolderType == NavTaskFolderType &&
                 vstTasksTree->FocusedNode()->ChildCount() == 0 && CommandFocusOn({vstTasksTree}, this));
  });
  actNavDelete->SetShortCut(0x2E);  // Del

  // The flag submenu, built on each opening.
  auto flagMenu = [this](TComponent* Owner) {
    auto* menu = new TSpTBXSubmenuItem(Owner);
    menu->SetAction(actFlagSelectedItem);
    menu->SetCaption(u"Flag Selected Item");
    if (dm != nullptr) menu->SetSubMenuImages(dm->ImageListFlagMarkers);
    // The handler gets the submenu that is opening, so one method fills both the one in the menu
    // bar and the one in the pop-up.
    menu->OnPopup = [this, menu](TObject*) { sbmFlagSelectedNavItemPopup(menu); };
    return menu;
  };
  const std::vector<TAction*> commands{actNavAddFolder, actnavAddSubFolder, actNavRename, actNavProperties,
                                       actNavMoveUp,    actNavMoveDown,     actNavDelete};
  // The navigator's own toolbar starts with add, add under and delete.
  Integer place = 0;
  // Inserted at 0, 1 and 2, which pushes the items already on the toolbar to the right and keeps
  // the order of this list.
  for (TAction* a : {actNavAddFolder, actnavAddSubFolder, actNavDelete}) {
    auto* item = new TSpTBXItem(this);
    item->SetAction(a);
    tbNavigatorToolbar->Items()->Insert(place++, item);
  }
  // The "&Navigator" menu before "&Tasks".
  auto* navigator = new TSpTBXSubmenuItem(this);
  navigator->SetName("smTasksNavigator");
  navigator->SetCaption(u"&Navigator");
  // Used when no item named smTasksCommands is found. When there is one, say at index 4, the
  // navigator menu takes index 4 and the tasks menu moves to 5.
  Integer at = 3;
  for (Integer i = 0; i < tbMainMenu->Items()->Count(); ++i)
    if (tbMainMenu->Items()->Items(i)->Name() == "smTasksCommands") at = i;
  tbMainMenu->Items()->Insert(at, navigator);
  for (TAction* a : commands) NavActionItem(this, navigator, a);
  TSpTBXSubmenuItem* menuFlags = flagMenu(this);
  navigator->Add(menuFlags);
  NavActionItem(this, navigator, actNavShowSubRecords);
  // The navigator's pop-up menu.
  pmTasksTree = new TSpTBXPopupMenu(this);
  pmTasksTree->SetName("pmTasksTree");
  for (TAction* a : commands) NavActionItem(this, pmTasksTree->Items(), a);
  sbmFlagSelectedNavItem = flagMenu(this);
  sbmFlagSelectedNavItem->SetName("sbmFlagSelectedNavItem");
  pmTasksTree->Items()->Add(sbmFlagSelectedNavItem);
  vstTasksTree->SetPopupMenu(pmTasksTree);
}

// Adds under the focused node when Sub is set and beside it otherwise. The number handed to
// MakeNewFolderName is one more than the nodes already on that level, so a parent with two
// children asks for number 3.
void TTasksForm::actNavAddFolderExecute(bool Sub) {
  if (!NavFoldersOpen()) return;
  TVirtualNode* focused = vstTasksTree->FocusedNode();
  if (focused == nullptr) return;
  if (Sub) {
    const WideString name = dm->MakeNewFolderName(NavTaskFolderType, static_cast<Integer>(focused->ChildCount()) + 1);
    dm->AddFolderNode(vstTasksTree, focused, name, WideString(), Now(), true, NavTaskFolderType);
  } else {
    // Beside the focused node: on the top folder's level for the top folder.
    TVirtualNode* parent = focused->Parent();
    const Cardinal siblings = parent != nullptr ? parent->ChildCount() : vstTasksTree->RootNodeCount();
    const WideString name = dm->MakeNewFolderName(NavTaskFolderType, static_cast<Integer>(siblings) + 1);
    // A node on the top level has the tree's root node as its parent; that root is no folder, so
    // nullptr stands for the top level here.
    dm->AddSectionFolderNode(vstTasksTree, parent == vstTasksTree->RootNode() ? nullptr : parent, name, WideString(),
                             Now(), true, NavTaskFolderType);
  }
  vstTasksTree->Invalidate();
}

// The tree moves first and RenumberFolders follows with the node in its new place, so a move that
// MoveTreeNode refuses changes no numbering.
void TTasksForm::actNavMoveExecute(bool Up) {
  if (!NavFoldersOpen()) return;
  TVirtualNode* node = vstTasksTree->FocusedNode();
  if (node == nullptr || !MoveTreeNode(vstTasksTree, node, Up)) return;
  vstTasksTree->ScrollIntoView(node, true);
  dm->RenumberFolders(vstTasksTree, node);
  vstTasksTree->Invalidate();
}

// Deletes the focused folder after a chain of refusals: sub-folders, then tasks open in an editor,
// then the user's answer. The tree loses the node only when DeleteTaskFolder reports the row as
// deleted, so a failure leaves it on screen.
void TTasksForm::actNavDeleteExecute() {
  if (vstTasksTree->IsEditing() || !NavFoldersOpen()) return;
  Tdm& d = *dm;
  TVirtualNode* node = vstTasksTree->FocusedNode();
  const TFolderNodeData* data = vstTasksTree->GetNodeRecord<TFolderNodeData>(node);
  if (!NavRenamable(data)) return;
  vstTasksTree->SetExpanded(node, true);
  const Integer id = data->id;
  const WideString name = data->Name;
  auto tell = [&d](const WideString& Text) {
    if (d.Dialogs != nullptr) d.Dialogs->ShowMessage(TDataModuleMessage::Information, Text);
  };
  // Asked of the table, so that sub-folders not loaded yet count too.
  if (d.FolderHasChildren(id)) {
    tell(FolderWithSubItemsText(u"Folder"));
    return;
  }
  if (NavTaskBeingEdited(FolderTaskIds(d.VxOrg(), id))) {
    tell(TaskBeingEditedText);
    return;
  }
  // Taken while the node still exists; it receives the focus and the selection once the node is
  // gone. It is null when the folder is the first visible row.
  TVirtualNode* before = vstTasksTree->GetPreviousVisible(node);
  // Counted before the delete, for the wording of the question and to know afterwards whether the
  // reminders have to be read again.
  const Integer count = d.CountFolderItems("TaskEvents", id);
  // A reference into the settings: storing showAgain in it changes the setting itself, and while
  // it is false the question is skipped.
  bool& ask = d.Settings.ConfirmDeleteItem;
  if (ask) {
    if (d.Dialogs == nullptr) return;
    bool showAgain = true;
    const Integer answer = d.Dialogs->AskOnce(TDataModuleMessage::Warning, TaskFolderDeleteQuestion(name, count),
                                              {u"&Delete Folder", u"&Cancel"}, showAgain);
    ask = showAgain;
    if (answer != mrFirstButton) return;
  }
  if (d.Dialogs != nullptr) d.Dialogs->SetBusyCursor(true);
  bool deleted = false;
  try {
    deleted = DeleteTaskFolder(d.VxOrg(), d.Table("Folders"), d.Table("TaskEvents"), id);
  } catch (const std::exception& error) {
    if (d.Dialogs != nullptr) {
      // The busy cursor is taken back before the message, which waits for the user; the normal way
      // out resets it at the end.
      d.Dialogs->SetBusyCursor(false);
      d.Dialogs->ShowMessage(TDataModuleMessage::Error, u"The folder could not be deleted: " + UTF8Decode(error.what()));
    }
    return;
  }
  if (deleted) {
    vstTasksTree->DeleteNode(node);
    if (before != nullptr) {
      vstTasksTree->ClearSelection();
      vstTasksTree->SetFocusedNode(before);
      vstTasksTree->SetSelected(before, true);
    }
    // The reminders of the deleted tasks go too.
    if (count > 0) d.LoadTaskReminders();
  }
  if (d.Dialogs != nullptr) d.Dialogs->SetBusyCursor(false);
}

// Fills the submenu anew at each opening, so flags added or renamed since the last time show up.
// Without a connection it stays empty after the Clear.
void TTasksForm::sbmFlagSelectedNavItemPopup(TTBCustomItem* Menu) {
  TTBCustomItem* menu = Menu;
  if (menu == nullptr) return;
  menu->Clear();
  if (dm == nullptr || !dm->VxOrg().GetConnected()) return;
  // Choose is false for the Cancel entry, which gets no click handler. Flag is captured by value
  // because the item is clicked after this method has returned.
  auto add = [this, menu](const WideString& Caption, Integer Flag, bool Choose) {
    auto* item = new TSpTBXItem(this);
    item->SetCaption(Caption);
    item->SetTag(Flag);
    if (Choose) item->OnClick = [this, Flag](TObject*) { SetSelectedFoldersFlag(Flag); };
    menu->Add(item);
    return item;
  };
  if (dm->actLaunchFlagMarkers != nullptr) NavActionItem(this, menu, dm->actLaunchFlagMarkers);
  menu->Add(new TSpTBXSeparatorItem(this));
  add(u"Clear Flag Marker", 0, true);
  menu->Add(new TSpTBXSeparatorItem(this));
  TPlixDBQuery q(&dm->VxOrg());
  q.SetDatabaseName(dm->VxOrg().DatabaseName());
  q.GetSQL().SetText(u"SELECT id,Name,ShowOnHomePage FROM FlagMarkers ORDER BY Position;");
  q.Open();
  for (q.First(); !q.GetEof(); q.Next()) {
    const Integer flag = q.GetInteger("id");
    TSpTBXItem* item = add(TaskFlagMenuCaption(q.GetWideString("Name"), q.GetInteger("ShowOnHomePage") != 0), flag, true);
    item->SetImageIndex(dm->GetFlagImageIndex(flag));
    // The submenu's tag stays 0: no flag is the default.
    if (flag == menu->Tag()) item->SetOptions(TTBItemOptions{tboDefault});
  }
  menu->Add(new TSpTBXSeparatorItem(this));
  add(u"Cancel", 0, false);
}

// Passes the tree's own records, not copies, so that SetFoldersFlag can set the flag kept in them;
// the repaint afterwards makes the change visible. Nodes without a record are left out.
void TTasksForm::SetSelectedFoldersFlag(Integer Flag) {
  if (!NavFoldersOpen() || vstTasksTree->FocusedNode() == nullptr) return;
  std::vector<TFolderNodeData*> nodes;
  for (TVirtualNode* n = vstTasksTree->GetFirstSelected(); n != nullptr; n = vstTasksTree->GetNextSelected(n))
    if (TFolderNodeData* data = vstTasksTree->GetNodeRecord<TFolderNodeData>(n)) nodes.push_back(data);
  SetFoldersFlag(dm->VxOrg(), dm->Table("Folders"), nodes, Flag);
  vstTasksTree->Invalidate();
}
