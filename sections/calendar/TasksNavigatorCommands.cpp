#include "sections/calendar/TasksNavigatorCommands.h"

#include "platform/rtl/Numbers.h"

const char16_t* const TaskBeingEditedText =
    u"You cannot delete a Task that is being edited. First close the appropriate editor.";

WideString TaskFolderDeleteQuestion(const WideString& FolderName, Integer Count) {
  const WideString n = AnsiToWide(IntToStr(Count));
  WideString text = FolderName;
  if (Count == 1) text += u" (Contains " + n + u" record)";
  if (Count > 1) text += u" (Contains " + n + u" records)";
  text += u"\r\n\r\n";
  if (Count <= 0)
    text += u"Are you sure you want to delete this folder? Once deleted, you will not be able to retrieve it.";
  else if (Count == 1)
    text += u"Are you sure you want to delete this folder and the " + n +
            u" record residing in this folder? Once deleted, you will not be able to retrieve the data.";
  else
    text += u"Are you sure you want to delete this folder and all " + n +
            u" records residing in this folder? Once deleted, you will not be able to retrieve the data.";
  return text;
}

WideString FolderWithSubItemsText(const WideString& Noun) {
  return u"Any " + Noun + u" that contains sub-items cannot be deleted. You must first delete the sub-items before "
                          u"attempting to delete this " +
         Noun + u".";
}

Integer RestoredNavigatorWidth(Integer Width, Integer WindowWidth) { return Width < 50 ? WindowWidth / 4 : Width; }

Integer RestoredDetailsHeight(Integer Height, Integer WindowHeight) { return Height < 50 ? WindowHeight / 2 : Height; }

Integer DetailsHeightAfterFull(Integer Remembered, Integer WindowHeight) {
  return Remembered < 10 ? WindowHeight / 3 : Remembered;
}

TBothPanelsToggle BothPanelsToggle(bool NavigatorCollapsed, bool DetailsCollapsed) {
  if (!NavigatorCollapsed && !DetailsCollapsed) return TBothPanelsToggle::bpCollapseBoth;
  if (NavigatorCollapsed && DetailsCollapsed) return TBothPanelsToggle::bpRestoreBoth;
  return TBothPanelsToggle::bpNothing;
}
