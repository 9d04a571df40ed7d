/*
 * Collects rows from the scheduler storage or a lookup table, or a fixed list of progress steps,
 * into entries whose Code, Value and Text tell the window what a click applies. The owner and
 * lookup lists are read again on every call, while the progress list is built once and shared by
 * reference. TaskMenuEntryRuns is a separate question for the moment of the click, so an entry
 * with nothing to apply can still be shown.
 */
#include "sections/calendar/TaskListMenus.h"

#include <exception>

#include "datamodule/Lookups.h"
#include "datamodule/MenuItems.h"
#include "datamodule/PlixDBInterface.h"
#include "engine/foundations/WideStringList.h"
#include "datamodule/ReminderTimer.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"

std::vector<TTaskMenuEntry> TaskOwnerMenuEntries(
    TSchedulerStorage& Storage, const std::function<const TdvResData*(const WideString& ResourceId)>& Cached) {
  std::vector<TTaskMenuEntry> entries;
  const Integer count = Storage.ResourceCount();
  for (Integer i = 0; i < count; ++i) {
    TTaskMenuEntry entry;
    entry.Code = 300;
    // A resource whose name cannot be read still gets its entry.
    try {
      entry.Caption = Storage.DisplayName(i);
    } catch (const std::exception&) {
      entry.Caption = u"?";
    }
    // Read outside the try: an exception here, unlike one from the name, ends the whole list.
    entry.Text = Storage.ResourceID(i);
    entry.Hint = entry.Text;
    if (Cached)
      if (const TdvResData* resource = Cached(entry.Text); resource != nullptr) entry.ImageIndex = resource->ImageIndex;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<TTaskMenuEntry> TaskLookupMenuEntries(TPlixDB& Db, bool Categories) {
  std::vector<TTaskMenuEntry> entries;
  TPlixDBQuery query(&Db);
  query.SetDatabaseName(Db.DatabaseName());
  query.GetSQL().SetText(Categories ? u"SELECT * FROM TaskCategories ORDER BY Position;"
                                    : u"SELECT * FROM TaskTypes ORDER BY Position;");
  query.Open();
  for (query.First(); !query.GetEof(); query.Next()) {
    TTaskMenuEntry entry;
    entry.Code = Categories ? 600 : 500;
    // A single "&" in a menu caption marks the access key, so a name like "R&D" goes in as "R&&D".
    entry.Caption = DoubledAmpersands(query.GetWideString("Name"));
    entry.Value = query.GetInteger("id");
    entry.Color = query.GetInteger("Color");
    entries.push_back(std::move(entry));
  }
  query.Close();
  return entries;
}

const std::vector<TTaskMenuEntry>& TaskProgressMenuEntries() {
  static const std::vector<TTaskMenuEntry> entries = [] {
    std::vector<TTaskMenuEntry> list;
    TTaskMenuEntry notStarted;
    notStarted.Caption = u"Not Started";
    notStarted.Code = 1;
    list.push_back(notStarted);
    for (Integer percent : {5, 10, 20, 30, 40, 50, 60, 70, 80, 90}) {
      TTaskMenuEntry step;
      step.Caption = UTF8Decode(IntToStr(percent)) + u"%";
      step.Code = 400;
      step.Value = percent;
      list.push_back(step);
    }
    TTaskMenuEntry completed;
    completed.Caption = u"Completed 100%";
    // Value stays 0 here as it does for "Not Started"; only the codes, 0 and 1, tell the two
    // apart.
    completed.Code = 0;
    list.push_back(completed);
    return list;
  }();
  return entries;
}

bool TaskMenuEntryRuns(const TTaskMenuEntry& Entry) {
  if (Entry.Code == 300) return !Entry.Text.empty();
  if (Entry.Code == 500 || Entry.Code == 600) return !Entry.Caption.empty();
  return true;
}
