// The record every node of the section folder trees carries: the folder's
// row as the tree shows it, with its display style.
#pragma once

#include <array>

#include "controls/vtree/VirtualTrees.h"
#include "datamodule/AppSettings.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

class TFolderNodeData : public TVTNodeRecord {
public:
  Integer id = 0;
  Integer order = 0;
  std::array<Byte, 2> FlagBytes{};
  Integer FolderType = 0;
  WideString Name;
  WideString SpareText;
  Integer Level = 0;
  Integer ImageIndex = -1;
  // Cached when the image is first drawn; 0 while not known.
  Integer ImageWidth = 0;
  Integer ImageHeight = 0;
  Integer NumOfItems = 0;
  // flag1, flag02 ... flag10: flag-marker ids, 0 for none.
  std::array<Integer, 10> Flags{};
  // numofread_user1 ... numofread_user10, per mail user group.
  std::array<Integer, 10> ReadCounts{};
  // The display fields, of the same layout as the folder types' default
  // styles (a new node starts as a copy of its type's).
  TDefTreeStyle Style;
  TDateTime CreationDate = 0;
};

// The record of a node of a section's item list (tasks, messages,
// bookmarks, finance, resources, contacts, vault): each section window's own
// list record derives from it, so that the data module's list lookups read
// the item id.
class TListNodeRecord : public TVTNodeRecord {
public:
  virtual Integer ListItemId() const = 0;
};

// A folder node's row height from the height of "Wy" in its font and its
// image's height (0 when it has none): t = text + 4 from 14 up, else 18;
// max(image + 4, t) when that is at most 48 and there is an image, else 16.
Integer FolderNodeHeight(Integer TextHeight, Integer ImageHeight);
