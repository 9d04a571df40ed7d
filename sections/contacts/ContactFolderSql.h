// The query that fills the contacts list of one folder, the top folder or
// several folders chosen together, narrowed by the alphabet tab.
#pragma once

#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

// The 57 alphabet tabs: "ALL", "123", A to Z and 29 Cyrillic capitals.
const std::vector<WideString>& ContactJumpTabCaptions();

struct TContactFolderSql {
  // The section's top folder lists every contact.
  bool TopFolder = false;
  Integer FolderId = 0;
  // With more than one folder selected in the tree: their ids in tree order
  // (the shown folder's id goes first by itself).
  std::vector<Integer> SelectedFolderIds;
  // The alphabet tab: 0 "ALL", 1 "123", 2 on a letter.
  Integer JumpIndex = 0;

  // At most this many folder ids go into the list.
  static constexpr std::size_t MaxFolderIds = 1000;
  WideString Text() const;
};
