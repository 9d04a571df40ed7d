// What the tasks list's menus hold when they open, window-free: the owning
// resources (codes 300), the task types and categories of their lookup
// tables (500 / 600) with their colours, and the "Progress %" steps (400,
// with "Not Started" and "Completed 100%"). The window turns the entries
// into menu items and runs the code of the one chosen.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

class TPlixDB;
class TSchedulerStorage;
struct TdvResData;

struct TTaskMenuEntry {
  WideString Caption;
  WideString Hint;
  // The code the entry runs with Value and Text.
  Integer Code = 0;
  Integer Value = 0;
  WideString Text;
  // -1 none.
  Integer ImageIndex = -1;
  // The swatch colour of a type or category.
  Integer Color = 0;
};

// One entry per resource of the storage, in its order: the resource's name
// ("?" when it cannot be read), its id text as hint and text, the picture of
// the cached resource record of that id when Cached knows one.
std::vector<TTaskMenuEntry> TaskOwnerMenuEntries(
    TSchedulerStorage& Storage, const std::function<const TdvResData*(const WideString& ResourceId)>& Cached);

// "TaskTypes" (code 500) or "TaskCategories" (600): one entry per row in
// Position order, the name with each "&" doubled, the row's colour and id.
std::vector<TTaskMenuEntry> TaskLookupMenuEntries(TPlixDB& Db, bool Categories);

// "Not Started" (code 1), 5 % .. 90 % (code 400), "Completed 100%" (code 0).
const std::vector<TTaskMenuEntry>& TaskProgressMenuEntries();

// Whether choosing the entry changes the tasks: an owner with an id text, a
// type or category with a caption.
bool TaskMenuEntryRuns(const TTaskMenuEntry& Entry);
