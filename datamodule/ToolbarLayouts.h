// The section toolbar layouts: the commands the user put on a window's main
// and sections toolbars, their order, icon size and caption mode, stored in
// the settings file under "<window>\<layout>" and rebuilt from the command
// names. The operations are Tdm's (ToolbarLayouts.cpp).
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

class TSpTBXToolbar;
class TTBCustomItem;

// The commands the main-toolbar customisation offers, in its order.
const std::vector<const char*>& MainToolbarCommands();

// The go-to commands the sections-toolbar customisation offers, in its order.
const std::vector<const char*>& SectionToolbarCommands();
// The window names of the section windows that share a toolbar layout
// under "Apply to all sections".
const std::vector<const char*>& SectionToolbarWindowNames();

// An entry of the toolbar customisation dialog's command tree.
struct TToolbarCommandEntry {
  WideString CommandName;
};

// The caption modes of a toolbar's items: 0 the caption under the image,
// 1 the caption right of the image, 2 the image only.
void SetToolbarItemCaptionMode(TTBCustomItem* Item, Integer Mode);
// The mode of the toolbar's first item (0 for an empty toolbar and for an
// item that matches no mode).
Integer ToolbarCaptionMode(const TSpTBXToolbar* Toolbar);

// The command names that make a plain button bound to the data module's
// action of that name.
bool IsPlainToolbarCommand(const WideString& Name);
