// The tasks window's navigator and panel rules without a window: the texts
// of deleting a task folder and the sizes the panels get back when they are
// restored.
#pragma once

#include "platform/rtl/Strings.h"

// The question before a folder holding Count tasks is deleted.
WideString TaskFolderDeleteQuestion(const WideString& FolderName, Integer Count);
// Why a folder with sub-folders stays.
WideString FolderWithSubItemsText(const WideString& Noun);
extern const char16_t* const TaskBeingEditedText;

// The navigator restored narrower than 50 pixels gets a quarter of the window.
Integer RestoredNavigatorWidth(Integer Width, Integer WindowWidth);
// The detail pane restored lower than 50 pixels gets half of the window.
Integer RestoredDetailsHeight(Integer Height, Integer WindowHeight);
// The pane's height back from "in full": a third of the window when the
// remembered height is under 10.
Integer DetailsHeightAfterFull(Integer Remembered, Integer WindowHeight);

// What "Toggle Navigator and Details Panel" does with the panels' states.
enum class TBothPanelsToggle { bpNothing, bpCollapseBoth, bpRestoreBoth };
TBothPanelsToggle BothPanelsToggle(bool NavigatorCollapsed, bool DetailsCollapsed);
