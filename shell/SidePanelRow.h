// The record behind every row of the browser window's side-panel lists
// (tabs, history, downloads) and of its address suggestions.
#pragma once

#include "controls/vtree/VirtualTrees.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

struct TSidePanelRow : TVTNodeRecord {
  // A tab's index + 1, a table row's id; 0 for a day row.
  Integer Id = 0;
  TDateTime Date = 0;
  WideString Title;
  WideString URL;
  Integer TotalSize = 0;
  Integer FileSize = 0;
  bool IsCancelled = false;
  bool IsComplete = false;
  WideString Folder;
  Integer AvgSpeed = 0;
  // A day row of the history and downloads lists (their tables number rows
  // from 0, so an id cannot tell).
  bool IsDay = false;
};
