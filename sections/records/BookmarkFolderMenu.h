// The bookmark editor's folder menu: the bookmark folders below a parent that
// the signed-in user may choose; a folder with sub-folders is a sub-menu that
// is itself clickable and fills itself the same way when it opens.
#pragma once

#include <functional>

#include "platform/rtl/Strings.h"

class Tdm;
class TComponent;
class TTBCustomItem;

// The text that reads the folders below ParentId for the menu; the id is a
// number, never the user's text.
WideString BookmarkFolderMenuSQL(Integer ParentId);

using TBookmarkFolderChosen = std::function<void(Integer FolderId)>;

// Empties Menu and, when a database is open and the signed-in user may use
// the bookmarks section, fills it with the granted folders below ParentId
// (the bookmarks top folder for 0), a separator and "Cancel". Nothing is
// listed below a parent the user is not granted, unless an administrator.
// Chosen gets the id of the entry clicked; "Cancel" calls nothing. The
// entries are owned by Owner's items (Menu frees them when refilled).
void FillBookmarkFolderMenu(Tdm& dm, TComponent* Owner, TTBCustomItem* Menu, Integer ParentId,
                            const TBookmarkFolderChosen& Chosen);
