// The commands of the bookmarks, vault and resources windows over their two
// panes: the folder commands of the navigator, the record commands of the
// list and cards, flags, ratings and the colour of records.
#include <algorithm>
#include <unordered_set>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/cgCellObject.h"
#include "controls/plixContactGrid.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/CommandFocus.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "datamodule/utils/vx_shell.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/gr32/Color32.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "sections/notes/uNoteEditForm.h"
#include "sections/records/RecordSectionForm.h"

namespace {

constexpr Integer RightAddRelatedLinks = 23;
constexpr Integer ResourceAdministratorStatus = 1;

WideString Num(Int64 Value) { return UTF8Decode(IntToStr(Value)); }

void SayRecords(TDataModuleMessage Kind, const WideString& Text) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(Kind, Text);
}
// Without dialogs (a run without windows) a question answers Cancel.
Integer AskOf(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons) {
  return dm != nullptr && dm->Dialogs != nullptr ? dm->Dialogs->Ask(Kind, Text, Buttons) : mrThirdButton;
}
// ConfirmDeleteItem off asks nothing and answers Yes.
bool ConfirmDelete(const WideString& Text, const WideString& Yes, const WideString& No) {
  bool& ask = dm->Settings.ConfirmDeleteItem;
  if (!ask) return true;
  if (dm->Dialogs == nullptr) return false;
  bool showAgain = true;
  const Integer answer = dm->Dialogs->AskOnce(TDataModuleMessage::Warning, Text, {Yes, No}, showAgain);
  ask = showAgain;
  return answer == mrFirstButton;
}

bool HoldsRight(Integer Right) { return Right == 0 || (dm != nullptr && dm->SignInState().HasRight(Right)); }

TColor RatingSwatch(Integer Rating) {
  const TAppSettings& s = dm->Settings;
  const Integer colours[10] = {s.ListRatingTextColor00, s.ListRatingTextColor01, s.ListRatingTextColor02,
                               s.ListRatingTextColor03, s.ListRatingTextColor04, s.ListRatingTextColor05,
                               s.ListRatingTextColor06, s.ListRatingTextColor07, s.ListRatingTextColor08,
                               s.ListRatingTextColor09};
  // 90 % and 100 % share the last band.
  return static_cast<TColor>(colours[std::min(Rating / 10, 9)]);
}

WideString FolderQuestion(TRecordKind Kind, const WideString& Caption, Integer Count) {
  const WideString n = Num(Count);
  if (Count == 0)
    return Caption + u"\r\n\r\nAre you sure you want to delete this folder? Once deleted, you will not be able to "
                     u"retrieve it.";
  const WideString head = Caption + u" (Contains " + n + (Count == 1 ? u" record)" : u" records)") + u"\r\n\r\n";
  if (Kind == TRecordKind::Resources)
    return head + u"Are you sure you want to delete this folder? There " + (Count == 1 ? u"is " : u"are ") + n +
           (Count == 1 ? u" record" : u" records") +
           u" residing in this folder. Once deleted, you will not be able to retrieve the data.";
  return head + (Count == 1 ? u"Are you sure you want to delete this folder and the " + n + u" record"
                            : u"Are you sure you want to delete this folder and all " + n + u" records") +
         u" residing in this folder? Once deleted, you will not be able to retrieve the data.";
}

WideString RecordsQuestion(TRecordKind Kind, Integer Count) {
  const WideString n = Num(Count);
  switch (Kind) {
    case TRecordKind::Bookmarks:
      return Count == 1 ? WideString(u"Are you sure you want to delete the selected URL? Once deleted, you will not be "
                                     u"able to retrieve the data.")
                        : u"Are you sure you want to delete all the " + n +
                              u" selected URLs? Once deleted, you will not be able to retrieve these URLs.";
    case TRecordKind::Vault:
      return Count == 1 ? WideString(u"Are you sure you want to delete the selected record? Once deleted, you will not "
                                     u"be able to retrieve the data.")
                        : u"Are you sure you want to delete " + n +
                              u" selected records? Once deleted, you will not be able to retrieve the data.";
    case TRecordKind::Resources:
      return Count == 1 ? WideString(u"Are you sure you want to delete the selected resource? Once deleted, you will "
                                     u"not be able to retrieve the data.")
                        : u"Are you sure you want to delete all the " + n +
                              u" selected resources? Once deleted, you will not be able to retrieve these resources.";
  }
  return WideString();
}

// The rows of the section's table with their links in either direction and
// their full-text postings go together, in one transaction.
void DeleteRecordRows(const TRecordSectionTraits& Traits, const std::vector<Integer>& Ids, Integer FolderId) {
  Tdm& d = *dm;
  RunInOneTransaction(d.VxOrg(), [&] {
    if (Traits.ItemKind != 0 && !Ids.empty()) {
      TPlixDBQuery work(&d.VxOrg());
      work.SetDatabaseName(d.VxOrg().DatabaseName());
      work.GetSQL().SetText(
          u"DELETE FROM Links WHERE ((FromId = :Id1) AND (FromIdType = :Kind1)) OR ((ToId = :Id2) AND (ToIdType = "
          u":Kind2));");
      for (const Integer id : Ids) {
        work.ParamByName("Id1")->SetAsInteger(id);
        work.ParamByName("Kind1")->SetAsInteger(Traits.ItemKind);
        work.ParamByName("Id2")->SetAsInteger(id);
        work.ParamByName("Kind2")->SetAsInteger(Traits.ItemKind);
        work.ExecSQL();
      }
    }
    if (FolderId > 0) {
      d.DeleteFolderItems(Traits.TableName, FolderId);
    } else {
      TPlixDBTable& table = d.Table(Traits.TableName);
      for (const Integer id : Ids) table.LocateAndDelete("id", Variant(id), {});
    }
    if (d.Hooks.DeleteRecordPostings && Traits.Kind != TRecordKind::Vault)
      for (const Integer id : Ids) d.Hooks.DeleteRecordPostings(Traits.TableName, id);
  });
}

std::vector<Integer> FolderRecordIds(const TRecordSectionTraits& Traits, Integer FolderId) {
  std::vector<Integer> ids;
  TPlixDBQuery rows(&dm->VxOrg());
  rows.SetDatabaseName(dm->VxOrg().DatabaseName());
  rows.GetSQL().SetText(u"SELECT id FROM " + UTF8Decode(Traits.TableName) + u" WHERE FolderId = :Folder;");
  rows.ParamByName("Folder")->SetAsInteger(FolderId);
  rows.Open();
  for (rows.First(); !rows.GetEof(); rows.Next()) ids.push_back(rows.GetInteger("id"));
  return ids;
}

void Separator(TComponent* Owner, TTBCustomItem* Parent) { Parent->Add(new TSpTBXSeparatorItem(Owner)); }

}  // namespace

TSpTBXItem* NewRecordMenuItem(TComponent* Owner, TTBCustomItem* Parent, const WideString& Caption, Integer Tag,
                              std::function<void()> Click) {
  auto* item = new TSpTBXItem(Owner);
  item->SetCaption(Caption);
  item->SetTag(Tag);
  if (Click) item->OnClick = [Click](TObject*) { Click(); };
  Parent->Add(item);
  return item;
}

// ============================================================================
// the commands
// ============================================================================

bool TRecordSectionForm::FoldersOpen() const { return dm != nullptr && dm->Table("Folders").GetActive(); }

TFolderNodeData* TRecordSectionForm::FocusedFolder() const {
  return vstTree->GetNodeRecord<TFolderNodeData>(vstTree->FocusedNode());
}

Integer& TRecordSectionForm::CurrentRecordId() const {
  return Kind() == TRecordKind::Bookmarks ? dm->DatabaseState.CurrentBookmarkID
         : Kind() == TRecordKind::Vault   ? dm->CurrentVaultID
                                          : dm->DatabaseState.CurrentResID;
}

void TRecordSectionForm::BuildCommands() {
  const TRecordKind kind = Kind();
  const bool vault = kind == TRecordKind::Vault;
  // The vault's commands all wait for it to be unlocked.
  auto open = [this, vault] { return !(vault && Locked); };
  auto folders = [this, open] { return open() && FoldersOpen(); };
  auto ofType = [this] {
    const TFolderNodeData* n = FocusedFolder();
    return n != nullptr && n->FolderType == Traits.FolderType;
  };
  actNavAddFolder = NewAction("actNavAddFolder", u"Add New Folder", [this] { actNavAddFolderExecute(false); },
                              [this, folders](TAction& A) {
                                // Ctrl+A in an edit box selects its text.
                                A.SetEnabled(folders() && FocusedFolder() != nullptr && !EditBoxHasFocus());
                              });
  actNavAddFolder->SetShortCut(ShortCut('A', scCtrl));
  actNavAddSubFolder = NewAction("actNavAddSubFolder", u"Add New Sub Folder", [this] { actNavAddFolderExecute(true); },
                                 [this, folders](TAction& A) { A.SetEnabled(folders() && FocusedFolder() != nullptr); });
  actNavAddSubFolder->SetHint(u"Add Sub Folder");
  actNavAddSubFolder->SetShortCut(ShortCut('A', scCtrl | scShift));
  actNavRename = NewAction("actNavRename", u"Rename", [this] { actNavRenameExecute(); },
                           [folders, ofType](TAction& A) { A.SetEnabled(folders() && ofType()); });
  actNavRename->SetShortCut(0x71);  // F2
  actNavProperties = NewAction(
      "actNavProperties", u"Properties...",
      [this] {
        if (vstTree->FocusedNode() != nullptr) dm->ShowFolderProperties(vstTree, vstTree->FocusedNode());
      },
      [this, folders](TAction& A) { A.SetEnabled(folders() && FocusedFolder() != nullptr); });
  actNavProperties->SetHint(WideString());
  actNavProperties->SetShortCut(ShortCut('R', scCtrl));
  actNavMoveUp = NewAction("actNavMoveUp", u"Move Up", [this] { actNavMoveExecute(true); },
                           [this, folders](TAction& A) {
                             TVirtualNode* n = vstTree->FocusedNode();
                             A.SetEnabled(folders() && n != nullptr && n->Index() > 0);
                           });
  actNavMoveUp->SetShortCut(ShortCut(0x26, scAlt));
  actNavMoveDown = NewAction("actNavMoveDown", u"Move Down", [this] { actNavMoveExecute(false); },
                             [this, folders](TAction& A) {
                               TVirtualNode* n = vstTree->FocusedNode();
                               bool next = false;
                               if (n != nullptr && n->Parent() != nullptr)
                                 for (Cardinal i = n->Index() + 1; i < n->Parent()->ChildCount() && !next; ++i)
                                   next = vstTree->IsVisible(n->Parent()->Child(i));
                               A.SetEnabled(folders() && next);
                             });
  actNavMoveDown->SetShortCut(ShortCut(0x28, scAlt));
  actNavDelete = NewAction("actNavDelete", u"Delete", [this] { actNavDeleteExecute(); },
                           [this, folders, ofType](TAction& A) {
                             // Del in the list or an edit box is theirs, not the folder's.
                             A.SetEnabled(folders() && ofType() && vstTree->FocusedNode()->ChildCount() == 0 &&
                                          CommandFocusOn({vstTree}, this));
                           });
  actNavDelete->SetShortCut(0x2E);  // Del
  if (kind != TRecordKind::Bookmarks) {
    actNavRefresh = NewAction("actNavRefresh", u"Refresh Navigator Tree", {}, [](TAction& A) { A.SetEnabled(false); });
    actNavRefresh->SetShortCut(0x74);  // F5
  }

  struct TNames {
    const char *Add, *Edit, *Delete, *Move, *Colour;
    const char16_t *AddCaption, *AddHint, *EditCaption, *EditHint, *DeleteCaption, *DeleteHint, *MoveHint,
        *ColourCaption, *ColourHint;
  };
  static const TNames names[3] = {
      {"actAddBookmark", "actEditBookmark", "actDeleteBookmark", "actMoveBookmarks", "actChangeColorOfBookmark",
       u"Add Bookmark", u"Add a New Bookmark", u"Edit Bookmark", u"Edit Current Bookmark", u"Delete Bookmark",
       u"Delete Selected Bookmarks", u"Move selected Bookmarks to a different folder",
       u"Change Bookmark Background Color...", u"Change Background Color of Bookmark"},
      {"actAddPassword", "actEditPassword", "actDeletePassword", "actMovePasswords", "actChangeColorOfPassword",
       u"Add Password", u"Add a New Password", u"Edit Password", u"Edit Current Password", u"Delete Password",
       u"Delete Selected Passwords", u"Move selected Passwords to a different folder", u"Change Password Color...",
       u"Change Color of Password"},
      {"actAddResource", "actEditResource", "actDeleteResource", "actMoveResources", "actChangeColorOfResource",
       u"Add Resource", u"Add a New Resource", u"Edit Resource", u"Edit Current Resource", u"Delete Resource",
       u"Delete Selected Resources", u"Move selected Resources to a different folder",
       u"Change Resource Background Color...", u"Change Background Color of Resource"},
  };
  const TNames& n = names[static_cast<int>(kind)];
  auto focusedRow = [this, open] { return open() && vstList->FocusedNode() != nullptr; };
  auto selected = [this, open] { return open() && vstList->SelectedCount() > 0; };
  actAddRecord = NewAction(n.Add, n.AddCaption, [this] { AddRecordExecute(); },
                           [this, open](TAction& A) { A.SetEnabled(open() && FocusedFolder() != nullptr); });
  actAddRecord->SetHint(n.AddHint);
  actAddRecord->SetShortCut(ShortCut('N', scCtrl));
  actEditRecord = NewAction(n.Edit, n.EditCaption, [this] { EditRecordExecute(); },
                            [focusedRow](TAction& A) { A.SetEnabled(focusedRow()); });
  actEditRecord->SetHint(n.EditHint);
  actEditRecord->SetShortCut(ShortCut('E', scCtrl));
  actDeleteRecord = NewAction(n.Delete, n.DeleteCaption, [this] { DeleteRecordsExecute(); },
                              [focusedRow](TAction& A) { A.SetEnabled(focusedRow()); });
  actDeleteRecord->SetHint(n.DeleteHint);
  actMoveRecords = NewAction(n.Move, u"Move to...", [this] { MoveRecordsExecute(); },
                             [selected](TAction& A) { A.SetEnabled(selected()); });
  actMoveRecords->SetHint(n.MoveHint);
  actMoveRecords->SetShortCut(ShortCut('M', scCtrl));
  actChangeColor = NewAction(n.Colour, n.ColourCaption, [this] { ChangeColorExecute(); },
                             [selected](TAction& A) { A.SetEnabled(selected()); });
  actChangeColor->SetHint(n.ColourHint);
  if (!vault) {
    const bool resources = kind == TRecordKind::Resources;
    actCreateLinkTo = NewAction("actCreateLinkTo", u"Link to...", [this] { CreateLinkToExecute(); },
                                [this, focusedRow, resources](TAction& A) {
                                  const bool right = !resources || HoldsRight(RightAddRelatedLinks);
                                  A.SetEnabled(focusedRow() && CurrentRecordId() >= 0 && right);
                                  if (resources) A.SetVisible(right);
                                });
    actCreateLinkTo->SetHint(resources ? u"Link Selected Resource to a Different Record"
                                       : u"Link Selected Bookmark to a Different Record");
    actCreateLinkTo->SetShortCut(ShortCut('L', scCtrl));
    actLaunchURL = NewAction("actLaunchURL",
                             resources ? u"Open Selected Resources in Browser..." : u"Open Bookmark in Browser...",
                             [this] { LaunchURLExecute(); }, [selected](TAction& A) { A.SetEnabled(selected()); });
    actLaunchURL->SetShortCut(ShortCut('G', scCtrl));
    actFlagSelectedItem = NewAction("actFlagSelectedItem", u"Flag Selected Item", {},
                                    [folders, ofType](TAction& A) { A.SetEnabled(folders() && ofType()); });
    actRating = NewAction(resources ? "actResourceRating" : "actBookmarkRating",
                          resources ? u"Rating of Resource" : u"Rating of Bookmark", {},
                          [selected](TAction& A) { A.SetEnabled(selected()); });
    actRating->SetHint(resources ? u"Change Rating of Selected Resources" : u"Change Rating of Selected Bookmarks");
    actUseRatingColors = NewAction(
        resources ? "actResourceatingColors" : "actUseRatingColors", u"Show List View Text Rating Colors",
        [this] {
          dm->Settings.UseListRatingTextColor = !dm->Settings.UseListRatingTextColor;
          vstList->Invalidate();
        },
        [](TAction& A) { A.SetChecked(dm != nullptr && dm->Settings.UseListRatingTextColor); });
  } else {
    actPasswordRating = NewAction("actPasswordRating", u"Rating", {}, [](TAction& A) { A.SetEnabled(false); });
  }
  // Save shows only while it can be used.
  actSaveComments->SetHint(u"Save comments to record");
  if (kind != TRecordKind::Resources) actSaveComments->SetShortCut(ShortCut('S', scCtrl));
  actSaveComments->OnUpdate = [this](TObject*) {
    const bool on = FCommentsEditor != nullptr && FCommentsEditor->IsModified() && CommentsRecordId >= 0 &&
                    HoldsRight(Traits.ListEditRight);
    actSaveComments->SetEnabled(on);
    actSaveComments->SetVisible(on);
  };

  // The navigator's toolbar and popup, the section menu, the list toolbar.
  auto add = [this](TTBCustomItem* Parent, TAction* Action) {
    if (Action == nullptr) return;
    auto* i = new TSpTBXItem(this);
    i->SetAction(Action);
    Parent->Add(i);
  };
  for (TAction* a : {actNavAddFolder, actNavAddSubFolder, actNavDelete}) add(tbNavigator->Items(), a);
  auto* nav = new TSpTBXPopupMenu(this);
  nav->SetName(AnsiString("pm") + Traits.Tree);
  for (TAction* a : {actNavAddFolder, actNavAddSubFolder, actNavRename, actNavProperties, actNavMoveUp, actNavMoveDown,
                     actNavDelete, actNavRefresh})
    add(nav->Items(), a);
  if (!vault) {
    sbmFlagSelectedNavItem = new TSpTBXSubmenuItem(this);
    sbmFlagSelectedNavItem->SetName("sbmFlagSelectedNavItem");
    sbmFlagSelectedNavItem->SetAction(actFlagSelectedItem);
    sbmFlagSelectedNavItem->SetCaption(u"Flag Selected Item");
    sbmFlagSelectedNavItem->SetSubMenuImages(dm != nullptr ? dm->ImageListFlagMarkers : nullptr);
    sbmFlagSelectedNavItem->OnPopup = [this](TObject*) { sbmFlagSelectedNavItemPopup(); };
    nav->Items()->Add(sbmFlagSelectedNavItem);
  }
  vstTree->SetPopupMenu(nav);

  for (TAction* a : {actAddRecord, actEditRecord, actDeleteRecord, actMoveRecords, actCreateLinkTo, actChangeColor,
                     actLaunchURL, actSaveComments})
    add(smRecords, a);
  TBXSubmenuItem31->SetHint(kind == TRecordKind::Bookmarks ? u"Flag/Mark the Selected Bookmark as..."
                            : vault                        ? u"Flag/Mark the Selected Password as..."
                                                           : u"Flag/Mark the Selected Resource as...");
  TBXSubmenuItem31->SetDropdownCombo(true);
  if (dm != nullptr) TBXSubmenuItem31->SetSubMenuImages(dm->ImageListFlagMarkers);
  TBXSubmenuItem31->OnPopup = [this](TObject*) { TBXSubmenuItem31Popup(); };
  TBXSubmenuItem31->OnClick = [this](TObject*) { TBXSubmenuItem31Click(); };
  if (!vault) {
    SpTBXSubmenuItem11 = new TSpTBXSubmenuItem(this);
    SpTBXSubmenuItem11->SetName("SpTBXSubmenuItem11");
    SpTBXSubmenuItem11->SetAction(actRating);
    SpTBXSubmenuItem11->OnPopup = [this](TObject*) { SpTBXSubmenuItem11Popup(); };
    tbList->Items()->Add(SpTBXSubmenuItem11);
    add(smView, actUseRatingColors);
  }
  auto* list = new TSpTBXPopupMenu(this);
  list->SetName(AnsiString("pm") + Traits.List);
  for (TAction* a :
       {actAddRecord, actEditRecord, actDeleteRecord, actMoveRecords, actCreateLinkTo, actChangeColor, actLaunchURL})
    add(list->Items(), a);
  vstList->SetPopupMenu(list);
  BuildQuickSearchBar();
}

// ---- folders -----------------------------------------------------------------

void TRecordSectionForm::actNavAddFolderExecute(bool Sub) {
  if (!FoldersOpen() || (Kind() == TRecordKind::Vault && Locked)) return;
  TVirtualNode* focused = vstTree->FocusedNode();
  if (focused == nullptr) return;
  if (Sub) {
    const WideString name = dm->MakeNewFolderName(Traits.FolderType, static_cast<Integer>(focused->ChildCount()) + 1);
    dm->AddFolderNode(vstTree, focused, name, WideString(), Now(), true, Traits.FolderType);
  } else {
    TVirtualNode* parent = focused->Parent();
    const WideString name = dm->MakeNewFolderName(Traits.FolderType, static_cast<Integer>(parent->ChildCount()) + 1);
    dm->AddSectionFolderNode(vstTree, parent == vstTree->RootNode() ? nullptr : parent, name, WideString(), Now(),
                             true, Traits.FolderType);
  }
}

void TRecordSectionForm::actNavRenameExecute() {
  const TFolderNodeData* n = FocusedFolder();
  if (FoldersOpen() && n != nullptr && n->FolderType == Traits.FolderType) vstTree->EditNode(vstTree->FocusedNode(), 0);
}

void TRecordSectionForm::actNavMoveExecute(bool Up) {
  if (!FoldersOpen()) return;
  TVirtualNode* node = vstTree->FocusedNode();
  if (node == nullptr || !MoveTreeNode(vstTree, node, Up)) return;
  vstTree->ScrollIntoView(node, true);
  dm->RenumberFolders(vstTree, node);
  vstTree->Invalidate();
}

void TRecordSectionForm::actNavDeleteExecute() {
  if (dm == nullptr || vstTree->IsEditing() || !FoldersOpen()) return;
  TVirtualNode* node = vstTree->FocusedNode();
  const TFolderNodeData* data = FocusedFolder();
  if (data == nullptr || data->FolderType != Traits.FolderType) return;
  vstTree->SetExpanded(node, true);
  const Integer id = data->id;
  // Asked of the table, so that sub-folders not loaded yet count too.
  if (dm->FolderHasChildren(id)) {
    const bool vault = Kind() == TRecordKind::Vault;
    SayRecords(TDataModuleMessage::Information,
        WideString(u"Any Folder") +
            (vault ? u" that contains sub-items cannot be deleted. You must first delete the sub-items before "
                     u"attempting to delete this "
                   : u" that contains sub-folders cannot be deleted. You must first delete the sub-folders before "
                     u"attempting to delete this ") +
            u"Folder.");
    return;
  }
  TVirtualNode* before = vstTree->GetPreviousVisible(node);
  const Integer count = dm->CountFolderItems(Traits.TableName, id);
  if (!ConfirmDelete(FolderQuestion(Kind(), data->Name, count), u"&Delete Folder", u"&Cancel")) return;
  if (dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(true);
  bool deleted = false;
  try {
    const std::vector<Integer> records = count > 0 ? FolderRecordIds(Traits, id) : std::vector<Integer>{};
    RunInOneTransaction(dm->VxOrg(), [&] {
      deleted = dm->Table("Folders").LocateAndDelete("id", Variant(id), {});
      if (deleted && !records.empty()) DeleteRecordRows(Traits, records, id);
    });
  } catch (const std::exception& error) {
    if (dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(false);
    SayRecords(TDataModuleMessage::Error, u"The folder could not be deleted: " + UTF8Decode(error.what()));
    return;
  }
  if (deleted) {
    vstTree->DeleteNode(node);
    if (before != nullptr) {
      vstTree->ClearSelection();
      vstTree->SetFocusedNode(before);
      vstTree->SetSelected(before, true);
    }
  }
  if (dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(false);
}

// ---- records -------------------------------------------------------------------

void TRecordSectionForm::AddRecordExecute() {
  if (dm == nullptr || FocusedFolder() == nullptr) return;
  switch (Kind()) {
    case TRecordKind::Bookmarks:
      if (dm->actAddBookmark != nullptr) dm->actAddBookmark->Execute();
      break;
    case TRecordKind::Resources:
      if (dm->actAddNewResource != nullptr) dm->actAddNewResource->Execute();
      break;
    case TRecordKind::Vault:
      if (!Locked && FoldersOpen() && dm->CommandWindows != nullptr) {
        const bool hidden = HidePasswords();
        dm->CommandWindows->OpenItemEditor(ekVaultItem, -1, &hidden);
      }
      break;
  }
}

void TRecordSectionForm::EditRecordExecute() {
  if (dm == nullptr || vstList->FocusedNode() == nullptr) return;
  switch (Kind()) {
    case TRecordKind::Bookmarks: dm->actEditBookmarkExecute(nullptr); break;
    case TRecordKind::Resources: dm->actEditResourceExecute(nullptr); break;
    case TRecordKind::Vault:
      if (!Locked && FoldersOpen() && dm->actEditPassword != nullptr) dm->actEditPassword->Execute();
      break;
  }
}

void TRecordSectionForm::DeleteRecordsExecute() {
  if (dm == nullptr || FocusedFolder() == nullptr || vstList->SelectedCount() == 0) return;
  const Integer count = static_cast<Integer>(vstList->SelectedCount());
  std::vector<Integer> ids;
  for (TVirtualNode* n = vstList->GetFirstSelected(); n != nullptr; n = vstList->GetNextSelected(n))
    if (const TRecordListRow* row = Row(n); row != nullptr && row->Id > 0) ids.push_back(row->Id);
  if (Kind() == TRecordKind::Resources) {
    if (dm->Table("Resources").GetRecordCount() == 1) {
      SayRecords(TDataModuleMessage::Error,
          u"You cannot delete this Resource because there must be at least one Resource in your database.");
      return;
    }
    // The signed-in user's own resource, and the last administrator of a
    // database that asks for a sign-in, would lock everyone out.
    const TSignInState& user = dm->SignInState();
    if (user.SignedIn && user.UserResourceKey != u"Administrator") {
      if (std::find(ids.begin(), ids.end(), dm->UserResourceId) != ids.end()) {
        SayRecords(TDataModuleMessage::Error, u"You cannot delete the resource you are signed in as.");
        return;
      }
      Integer administratorsLeft = 0;
      {
        TPlixDBQuery rows(&dm->VxOrg());
        rows.SetDatabaseName(dm->VxOrg().DatabaseName());
        rows.GetSQL().SetText(u"SELECT id FROM Resources WHERE Status = " + Num(ResourceAdministratorStatus) + u";");
        rows.Open();
        for (rows.First(); !rows.GetEof(); rows.Next())
          if (std::find(ids.begin(), ids.end(), rows.GetInteger("id")) == ids.end()) ++administratorsLeft;
      }
      if (administratorsLeft == 0) {
        SayRecords(TDataModuleMessage::Error, u"You cannot delete the last administrator of this database.");
        return;
      }
    }
    if (AskOf(TDataModuleMessage::Warning,
              u"Deleting this resource may affect Events in the calendar as well as SignIn security for this item. Do "
              u"you wish to abort the deletion?",
              {u"&Do Not Delete", u"D&elete Resource", u"&Cancel"}) != mrSecondButton)
      return;
  }
  if (!ConfirmDelete(RecordsQuestion(Kind(), count), u"&Delete",
                     Kind() == TRecordKind::Vault ? u"Do &Not Delete" : u"&Cancel"))
    return;
  if (TVirtualNode* next = FirstTopLevelNode(vstList))
    if (const TRecordListRow* row = Row(next); row != nullptr && row->Id > 0) CurrentRecordId() = row->Id;
  try {
    DeleteRecordRows(Traits, ids, 0);
  } catch (const std::exception& error) {
    SayRecords(TDataModuleMessage::Error, u"The records could not be deleted: " + UTF8Decode(error.what()));
  }
  dm->RefreshNavigationTree(vstTree, vstTree->FocusedNode());
}

void TRecordSectionForm::ForEachSelectedRecord(bool Whole,
                                               const std::function<void(TPlixDBTable&, TRecordListRow&)>& Work) {
  TPlixDBTable* table = SectionTable();
  if (table == nullptr) return;
  std::vector<TRecordListRow*> rows;
  for (TVirtualNode* n = vstList->GetFirstSelected(); n != nullptr; n = vstList->GetNextSelected(n))
    if (TRecordListRow* row = Row(n); row != nullptr && row->Id > 0) rows.push_back(row);
  auto one = [&](TRecordListRow& Row) {
    if (!table->Locate("id", Variant(Row.Id), {})) return;
    table->Edit();
    Work(*table, Row);
    table->Post();
  };
  if (Whole) {
    try {
      dm->StartTransaction();
      for (TRecordListRow* row : rows) one(*row);
      dm->CommitTransaction();
    } catch (const std::exception&) {
      dm->RollbackTransaction();
    }
    return;
  }
  for (TRecordListRow* row : rows) {
    try {
      dm->StartTransaction();
      one(*row);
      dm->CommitTransaction();
    } catch (const std::exception&) {
      dm->RollbackTransaction();
    }
  }
}

void TRecordSectionForm::MoveRecordsExecute() {
  if (dm == nullptr || vstList->FocusedNode() == nullptr || FocusedFolder() == nullptr) return;
  const Integer folder = dm->ChooseFolder(Traits.TopType, Traits.FolderType, -1);
  if (folder == -1) return;
  TPlixDBTable* table = SectionTable();
  if (table == nullptr) return;
  std::vector<Integer> ids;
  for (TVirtualNode* n = vstList->GetFirstSelected(); n != nullptr; n = vstList->GetNextSelected(n))
    if (const TRecordListRow* row = Row(n); row != nullptr && row->Id > 0) ids.push_back(row->Id);
  auto move = [&](Integer Id) {
    if (!table->Locate("id", Variant(Id), {})) return;
    table->Edit();
    table->SetInteger("FolderId", folder);
    table->Post();
  };
  if (Kind() == TRecordKind::Bookmarks) {
    try {
      dm->StartTransaction();
      for (const Integer id : ids) move(id);
      dm->CommitTransaction();
    } catch (const std::exception&) {
      dm->RollbackTransaction();
    }
  } else {
    for (const Integer id : ids) move(id);
  }
  if (dm->Settings.FocuseDestinationFolderAfterDD)
    dm->SelectRootNodeById(vstTree, folder);
  else
    dm->RefreshNavigationTree(vstTree, vstTree->FocusedNode());
  vstTree->Invalidate();
}

void TRecordSectionForm::CreateLinkToExecute() {
  if (dm == nullptr || !FoldersOpen() || FocusedFolder() == nullptr || CurrentRecordId() < 0) return;
  if (dm->ChooseAndAddLink(Traits.ItemKind, CurrentRecordId())) dm->RefreshLinkLists();
}

void TRecordSectionForm::ChangeColorExecute() {
  if (dm == nullptr || !FoldersOpen() || dm->cd == nullptr) return;
  if (Kind() != TRecordKind::Vault && FocusedFolder() == nullptr) return;
  if (Kind() == TRecordKind::Vault) {
    const TRecordListRow* row = Row(vstList->FocusedNode());
    if (row == nullptr)
      dm->cd->SetColor(ThemeWindow);
    else if (row->Id > 0)
      dm->cd->SetColor(static_cast<TColor>(row->Flag5));
  }
  if (!dm->cd->Execute()) return;
  const TColor colour = dm->cd->Color();
  ForEachSelectedRecord(Kind() == TRecordKind::Bookmarks, [&](TPlixDBTable& Table, TRecordListRow& Row) {
    Table.SetInteger("flag5", static_cast<Integer>(colour));
    Row.Flag5 = static_cast<Integer>(colour);
    if (Row.Card != nullptr && colour != clBlack && colour != clNone) {
      const TColor darker = ShiftColor(ColorToRGB(colour), -32);
      Row.Card->HeaderColor = Color32(darker);
      Row.Card->FrameColor = Color32(darker);
      Row.Card->BodyColor = Color32(colour);
    }
  });
  vstList->Invalidate();
  Grid->UpdateView();
}

void TRecordSectionForm::LaunchURLExecute() {
  if (dm == nullptr || vstList->FocusedNode() == nullptr || vstList->SelectedCount() == 0) return;
  TRecordListRow* row = Row(Kind() == TRecordKind::Bookmarks ? vstList->GetFirstSelected() : vstList->FocusedNode());
  if (row == nullptr) return;
  const WideString url = Kind() == TRecordKind::Bookmarks ? row->URL : row->Web;
  if (url.empty()) return;
  row->LastVisit = Now();
  ++row->Flag3;
  vstList->Invalidate();
  LaunchRecordURL(url);
  RefreshDetailsPane();
}

void TRecordSectionForm::RefreshDetailsPane() {
  const Integer tab = SelectedRecordTab();
  if (tab == 0 || tab == 1)
    ShowRecordDetails(CurrentRecordId());
  else if (tab == 2 && Traits.ItemKind != 0)
    dm->ListItemLinks(vstLinks, CurrentRecordId(), Traits.ItemKind);
}

void TRecordSectionForm::DropFileTarget1Drop(const std::vector<WideString>& FileNames) {
  if (dm == nullptr || Kind() == TRecordKind::Vault) return;
  std::vector<WideString> names;
  for (const WideString& name : FileNames)
    if (name.size() < 250) names.push_back(name);
  dm->LinkFilesToCurrentItem(names);
}

// ---- flags and ratings -----------------------------------------------------------

void TRecordSectionForm::FillFlagMenu(TTBCustomItem* Menu, const WideString& Sql, bool HomePageSuffix,
                                      bool MarkDefault, const std::function<void(Integer)>& Click) {
  Menu->Clear();
  if (dm == nullptr) return;
  if (dm->actLaunchFlagMarkers != nullptr) {
    auto* markers = new TSpTBXItem(this);
    markers->SetAction(dm->actLaunchFlagMarkers);
    Menu->Add(markers);
  }
  Separator(this, Menu);
  NewRecordMenuItem(this, Menu, u"Clear Flag Marker", 0, [Click] { Click(0); });
  Separator(this, Menu);
  TPlixDBQuery query(&dm->VxOrg());
  query.SetDatabaseName(dm->VxOrg().DatabaseName());
  query.GetSQL().SetText(Sql);
  query.Open();
  for (query.First(); !query.GetEof(); query.Next()) {
    const Integer id = query.GetInteger("id");
    // "&" shows as itself, not as an accelerator.
    WideString caption = StringReplace(query.GetWideString("Name"), u"&", u"&&", rfReplaceAll);
    if (HomePageSuffix && query.GetInteger("ShowOnHomePage") != 0) caption += u" [On Home Page]";
    TSpTBXItem* item = NewRecordMenuItem(this, Menu, caption, id, [Click, id] { Click(id); });
    item->SetImageIndex(dm->GetFlagImageIndex(id));
    if (MarkDefault && id == FlagMarkerTag) item->SetOptions({tboDefault});
  }
  Separator(this, Menu);
  NewRecordMenuItem(this, Menu, u"Cancel", 0, {});
}

void TRecordSectionForm::TBXSubmenuItem31Popup() {
  const bool vault = Kind() == TRecordKind::Vault;
  FillFlagMenu(TBXSubmenuItem31,
               vault ? u"SELECT * FROM FlagMarkers ORDER BY Position;"
                     : u"SELECT id,Name,ShowOnHomePage FROM FlagMarkers ORDER BY Position;",
               !vault, Kind() != TRecordKind::Bookmarks, [this](Integer Id) { FlagMarkerClick(Id); });
}

void TRecordSectionForm::FlagMarkerClick(Integer FlagId) {
  if (dm == nullptr || !FoldersOpen() || FocusedFolder() == nullptr) return;
  if (Kind() == TRecordKind::Vault && (Locked || CurrentRecordId() < 0)) return;
  if (FlagId > 0) {
    FlagMarkerTag = FlagId;
    TBXSubmenuItem31->SetTag(FlagId);
    TBXSubmenuItem31->SetImageIndex(dm->GetFlagImageIndex(FlagId));
  }
  const Integer image = FlagId == 0 ? -1 : TBXSubmenuItem31->ImageIndex();
  ForEachSelectedRecord(Kind() == TRecordKind::Bookmarks, [&](TPlixDBTable& Table, TRecordListRow& Row) {
    Table.SetInteger("flag1", FlagId);
    Row.Flag1 = FlagId;
    Row.FlagName.clear();
    Row.FlagNameLoaded = false;
    Row.FlagImage = image;
    Row.FlagImageLoaded = true;
    if (Row.Card != nullptr) Row.Card->HeaderImageIndex = image;
  });
  vstList->Invalidate();
  Grid->UpdateView();
}

void TRecordSectionForm::TBXSubmenuItem31Click() {
  if (FlagMarkerTag >= 0) FlagMarkerClick(FlagMarkerTag);
}

void TRecordSectionForm::sbmFlagSelectedNavItemPopup() {
  if (sbmFlagSelectedNavItem == nullptr) return;
  FillFlagMenu(sbmFlagSelectedNavItem, u"SELECT * FROM FlagMarkers ORDER BY Position;", false, false,
               [this](Integer Id) { FlagSelNavItemClick(Id); });
}

void TRecordSectionForm::FlagSelNavItemClick(Integer FlagId) {
  if (dm == nullptr || !FoldersOpen() || FocusedFolder() == nullptr) return;
  TPlixDBTable& folders = dm->Table("Folders");
  for (TVirtualNode* n = vstTree->GetFirstSelected(); n != nullptr; n = vstTree->GetNextSelected(n)) {
    TFolderNodeData* data = vstTree->GetNodeRecord<TFolderNodeData>(n);
    if (data == nullptr || data->id <= 0 || !folders.Locate("id", Variant(data->id), {})) continue;
    try {
      dm->StartTransaction();
      folders.Edit();
      folders.SetInteger("flag1", FlagId);
      folders.Post();
      dm->CommitTransaction();
      data->Flags[0] = FlagId;
    } catch (const std::exception&) {
      dm->RollbackTransaction();
    }
  }
  vstTree->Invalidate();
}

void TRecordSectionForm::SpTBXSubmenuItem11Popup() {
  if (SpTBXSubmenuItem11 != nullptr) FillRatingMenu(SpTBXSubmenuItem11);
}

void TRecordSectionForm::FillRatingMenu(TTBCustomItem* Menu) {
  if (Menu == nullptr || dm == nullptr) return;
  Menu->Clear();
  // The swatches are drawn into the menu's own images.
  if (FRatingImages == nullptr) {
    FRatingImages = new TImageList(this);
    FRatingImages->SetName("ImageListRatingSwatches");
  }
  FRatingImages->Clear();
  for (Integer rating = 0; rating <= 100; rating += 10) {
    TBitmap swatch;
    swatch.SetSize(16, 16);
    swatch.Canvas()->Brush()->SetColor(clGray);
    swatch.Canvas()->FillRect(TRect(0, 0, 16, 16));
    swatch.Canvas()->Brush()->SetColor(RatingSwatch(rating));
    swatch.Canvas()->FillRect(TRect(1, 1, 15, 15));
    FRatingImages->AddMasked(&swatch, clFuchsia);
    TSpTBXItem* item = NewRecordMenuItem(this, Menu, Num(rating) + u"%", rating,
                                [this, rating] { RatingClick(rating); });
    item->SetImageIndex(rating / 10);
  }
  Menu->SetSubMenuImages(FRatingImages);
  Separator(this, Menu);
  NewRecordMenuItem(this, Menu, u"Cancel", 0, {});
}

void TRecordSectionForm::RatingClick(Integer Rating) {
  if (dm == nullptr || !FoldersOpen()) return;
  ForEachSelectedRecord(Kind() == TRecordKind::Bookmarks, [&](TPlixDBTable& Table, TRecordListRow& Row) {
    Table.SetInteger("flag2", Rating);
    Row.Flag2 = Rating;
  });
  vstList->Invalidate();
  Grid->UpdateView();
  RefreshDetailsPane();
}
