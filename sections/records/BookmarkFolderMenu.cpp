/*
 * Builds a menu of bookmark folders one level at a time. Each fill empties the menu, checks the
 * user's rights, then reads the folders below one parent. A folder with children gets a handler
 * that runs the same fill for its own id on opening, so deeper levels are read only when visited.
 * Clicks at every level end in the same callback.
 */
#include "sections/records/BookmarkFolderMenu.h"

#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"

namespace {

constexpr Integer BookmarksTopFolderType = 1100;
// The folder picture of the folder image list every entry shows.
constexpr Integer FolderMenuImage = 23;

}  // namespace

WideString BookmarkFolderMenuSQL(Integer ParentId) {
  return u"SELECT id,Name,ImageIndex,FolderType FROM Folders WHERE (ParentId=\"" + UTF8Decode(IntToStr(ParentId)) +
         u"\") ORDER BY Folders.order;";
}

void FillBookmarkFolderMenu(Tdm& dm, TComponent* Owner, TTBCustomItem* Menu, Integer ParentId,
                            const TBookmarkFolderChosen& Chosen) {
  Menu->Clear();
  if (!dm.DatabaseOpen()) return;
  const TSignInState& user = dm.SignInState();
  if (!user.SignedIn || !user.HasRight(RightAccessBookmarks)) return;
  // Any id of 0 or less stands for the top folder.
  const Integer parent = ParentId > 0 ? ParentId : dm.GetTopFolderId(BookmarksTopFolderType);
  if (!user.IsAdministrator && dm.UserFolderIndex(parent) == -1) return;
  TPlixDBQuery query(&dm.VxOrg());
  query.SetDatabaseName(dm.VxOrg().DatabaseName());
  query.GetSQL().SetText(BookmarkFolderMenuSQL(parent));
  query.Open();
  for (query.First(); !query.GetEof(); query.Next()) {
    const Integer id = query.GetInteger("id");
    if (dm.UserFolderIndex(id) == -1) continue;
    TTBCustomItem* entry = nullptr;
    if (dm.FolderHasChildren(id)) {
      auto* sub = new TSpTBXSubmenuItem(Owner);
      sub->SetDropdownCombo(true);
      // Chosen is copied, since the caller's reference may be gone when the sub-menu opens; dm is
      // held by reference and must outlive the menu.
      sub->OnPopup = [&dm, Owner, sub, id, Chosen](TObject*) { FillBookmarkFolderMenu(dm, Owner, sub, id, Chosen); };
      entry = sub;
    } else {
      entry = new TSpTBXItem(Owner);
    }
    entry->SetCaption(query.GetWideString("Name"));
    entry->SetImageIndex(FolderMenuImage);
    entry->SetTag(id);
    entry->OnClick = [Chosen, id](TObject*) {
      if (Chosen) Chosen(id);
    };
    Menu->Add(entry);
  }
  query.Close();
  Menu->Add(new TSpTBXSeparatorItem(Owner));
  auto* cancel = new TSpTBXItem(Owner);
  cancel->SetCaption(u"Cancel");
  cancel->SetTag(-1);
  Menu->Add(cancel);
}
