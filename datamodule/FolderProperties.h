// What the folder properties dialog's filling and applying rest on: the
// item type texts, the folder types whose name may be changed, and the
// divider and background code of a folder (its flag2) in both directions.
#pragma once

#include "datamodule/SectionWindows.h"
#include "platform/rtl/Types.h"

// "Top Journals Folder", ..., "Deleted Items"; empty for any other type.
WideString FolderItemTypeText(Integer FolderType);
// Whether the dialog lets the user rename a folder of that type (top
// folders, fixed mail and finance folders and account folders keep their
// names).
bool FolderNameEditable(Integer FolderType);
// "Created on": the creation date as short text, with the time when it has
// one.
WideString FolderCreatedText(TDateTime Created);

// The look one divider and background code stands for.
struct TDividerLook {
  bool TopDivider = false;
  bool BottomDivider = false;
  TFolderBackground Background = fbTransparent;
};
// False for a code that is not one of the 16.
bool DividerLookOfCode(Integer Code, TDividerLook& Look);
Integer DividerCodeOf(const TDividerLook& Look);
