// The calendar's overlays: tasks, contacts' birthdays and anniversaries,
// journal entries and finance transactions laid over the calendar store as
// events of their own kinds, each kind rebuilt by its own loader.
#include <cmath>
#include <functional>

#include "controls/PlixControls.h"
#include "datamodule/CalendarStorage.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/SchedulerDBStorage.h"

namespace {

// Rows of four other tables are laid over the calendar store as events that carry a RecType of
// their own. Each public loader hands LoadOverlay its kind, the right it needs, its setting and a
// callback. LoadOverlay checks that loading is possible, removes the old events of that kind and
// runs the callback, which opens one of the statements below and adds an event per qualifying row.
// CalendarLoading is shared with the store's notification handlers and stays set throughout, so
// overlay events are not written back to the tables while they are being built.
constexpr Integer RightAccessContacts = 2;
constexpr Integer RightAccessJournal = 5;
constexpr Integer RightAccessFinance = 103;
// The state "busy" of the overlay events, and "free" of journal entries.
constexpr Integer StateBusy = 2;
constexpr Integer StateFree = 0;

// The fraction of a TDateTime is its time of day, so 45000.5 has one and 45000.0 does not. A time
// of exactly midnight therefore counts as none.
bool HasTimeOfDay(TDateTime Value) { return Frac(Value) != 0; }

// The last moment of the day of Value.
TDateTime EndOfDay(TDateTime Value) { return std::trunc(Value) + EncodeTime(23, 59, 59, 999); }

// A colour column's value, or the palette's window colour for none.
Integer ColourOrWindow(Integer Value, bool NoColourToo) {
  // NoColourToo decides whether SchedulerNoColor is replaced as well or passed through; 0 is
  // replaced either way.
  return Value == 0 || (NoColourToo && Value == SchedulerNoColor) ? static_cast<Integer>(ThemeWindow) : Value;
}

// Whole-number colours of a floating column.
Integer IntegerOf(Double Value) {
  // The range is tested first because converting a double that does not fit an Integer is
  // undefined. NaN fails both comparisons and gives 0, which ColourOrWindow then turns into the
  // window colour. Fractions are cut off: 41.9 gives 41.
  return Value >= -2147483648.0 && Value <= 2147483647.0 ? static_cast<Integer>(Value) : 0;
}

// Sets the database and the text but does not open the query, since callers still have to fill the
// parameters. The result is the query passed in, not a copy.
TPlixDBQuery& Prepared(TPlixDBQuery& Query, TPlixDB& Db, const WideString& Text) {
  Query.SetDatabaseName(Db.DatabaseName());
  Query.GetSQL().SetText(Text);
  return Query;
}

// One column of the row of that id in Table; empty when the id is not
// above 0 or there is no such row.
WideString LookupText(TPlixDB& Db, const char16_t* Table, const char16_t* Column, Integer Id) {
  // Table and Column become part of the statement text, so they must be fixed names from the code;
  // only the id travels as a parameter. Contacts and FileAs give "SELECT FileAs FROM Contacts
  // WHERE id = :Id;".
  if (Id <= 0) return WideString();
  TPlixDBQuery query(&Db);
  Prepared(query, Db, WideString(u"SELECT ") + Column + u" FROM " + Table + u" WHERE id = :Id;");
  query.ParamByName("Id")->SetAsInteger(Id);
  query.Open();
  return query.GetEof() ? WideString() : query.GetWideString(UTF8Encode(Column));
}

}  // namespace

// The parameter DueDate1 exists only when WithNoDueDate is false, so whoever opens this statement
// must set it under the same condition. Type 2 leaves out finished tasks; other values add no
// condition on Done.
WideString TaskOverlaySQL(bool WithNoDueDate, Integer OverlayType) {
  WideString text = u"SELECT * FROM TaskEvents ";
  text += u"WHERE ( StartDate >= :StartDate1 ) ";
  if (!WithNoDueDate) {
    text += u" AND ";
    text += u" ( DueDate >= :DueDate1 ) ";
  }
  if (OverlayType == 2) {
    text += u" AND ";
    text += u" (Done = FALSE) ";
  }
  return text;
}

WideString ContactDatesOverlaySQL() {
  return WideString(u"SELECT * FROM Contacts ") + u"WHERE ( Birthday >= :Birthday1 ) ";
}

// The two tables are joined on the folder id, so a folder without a DiaryProperties row yields
// nothing. The limit applies to DiaryDate, although the loader places the event by CreationDate.
WideString JournalOverlaySQL() {
  return WideString(u"SELECT Folders.CreationDate,DiaryProperties.DiaryId, Folders.id, Folders.Name FROM Folders, "
                    u"DiaryProperties ") +
         u"WHERE (Folders.id=DiaryProperties.DiaryId) and (DiaryProperties.DiaryDate >= :DiaryDate1 ) ";
}

// Types 1 to 9 and negative ones stay out. Null has to be named separately because a comparison
// with null is never true in SQL.
WideString FinanceOverlaySQL() {
  return WideString(u"SELECT * FROM FinanceTrans ") +
         u"WHERE ( FinanceType >= 10 ) or ( FinanceType = 0 ) or ( FinanceType is null ) ";
}

// The list ends at its first negative entry or at its size, whichever comes first. In {12, 40, -1,
// 7} the id 40 gives 1, while 7 gives -1 because it stands behind the end mark.
Integer Tdm::IndexOfCachedId(Integer Id) const {
  const std::vector<Integer>& list = CalendarOverlayTaskFilter;
  for (size_t i = 0; i < list.size() && list[i] >= 0; ++i)
    if (list[i] == Id) return static_cast<Integer>(i);
  return -1;
}

void Tdm::AfterCalendarLoad() {}

// Rebuilds one kind of overlay without touching the others. When On is false the old events are
// still removed, so switching a setting off and loading again clears that overlay. Without a
// connection or the right, or during another load, it returns before removing anything and the
// present events stay.
void Tdm::LoadOverlay(Integer Kind, Integer Right, bool On, const std::function<void()>& AddEvents) {
  if (CalendarLoading || !FVxOrg->GetConnected() || !FSignIn.HasRight(Right)) return;
  TSchedulerDBStorage& store = *FSchedulerDBStorage;
  store.BeginUpdate();
  // Has to be set before the first removal: a removal reported to SchedulerDBStorageEventDeleted
  // would otherwise delete the TaskEvents row behind a task overlay.
  CalendarLoading = true;
  try {
    // Counting down keeps the indexes still to be visited valid when a removal moves the later
    // events forward.
    for (Integer i = store.EventCount() - 1; i >= 0; --i)
      if (store.Events(i).RecType == Kind) store.RemoveEvent(i);
    if (On) AddEvents();
  } catch (...) {
    // The events taken away stay away.
    CalendarLoading = false;
    // The flag and the update bracket are both undone before the exception goes on. A flag left
    // set would make each later load return at once and keep the handlers from saving the user's
    // changes.
    store.EndUpdate();
    throw;
  }
  CalendarLoading = false;
  store.EndUpdate();
}

// Filters in two stages: the statement picks tasks by date and completion, then the loop drops
// rows by owner and by the task filter list.
void Tdm::LoadTasksIntoCalendar() {
  LoadOverlay(TaskEventKind, RightAccessTasks, Settings.OverlayTasksOnCalendar, [this] {
    TSchedulerDBStorage& store = *FSchedulerDBStorage;
    TPlixDBQuery query(FVxOrg.get());
    Prepared(query, *FVxOrg, TaskOverlaySQL(Settings.OverlayTasksWithNoDueDate, Settings.OverlayTasksOnCalendarType));
    // Only dated tasks qualify.
    query.ParamByName("StartDate1")->SetAsDateTime(1.0);
    // Mirrors the condition in TaskOverlaySQL; without it the code would ask for a parameter the
    // statement does not have.
    if (!Settings.OverlayTasksWithNoDueDate) query.ParamByName("DueDate1")->SetAsDateTime(1.0);
    query.Open();
    for (; !query.GetEof(); query.Next()) {
      const WideString resource = query.GetWideString("ResourceID");
      // Tasks of other users are shown to administrators only. The same setting values can
      // therefore give different overlays for two users.
      if (resource != FSignIn.UserResourceKey && !FSignIn.IsAdministrator) continue;
      const Integer flag = query.GetInteger("flag1");
      // While CalendarOverlayOn is set, a task appears only if its flag1 is in the cached list;
      // otherwise flag1 plays no part.
      if (CalendarOverlayOn && IndexOfCachedId(flag) < 0) continue;
      const TDateTime start = query.GetDateTime("StartDate");
      // Stricter than the statement, which lets a start of exactly 1.0 through. Written as a
      // negation, it would also drop NaN.
      if (!(start > 1.0)) continue;
      // A due date of 45000.0 makes the event end at 45001.0, while 45000.75 is kept. An end of
      // 1.0, which stands for no due date, is turned back into 0 when
      // SchedulerDBStorageEventModified saves the task.
      const TDateTime due = query.GetDateTime("DueDate");
      // The callback reads the current row and the loop's locals by reference, so it has to run
      // before query.Next() moves on.
      store.AddEvent([&](TSchedulerEvent& event) {
        event.RecType = TaskEventKind;
        event.RecId = query.GetInteger("id");
        event.FolderId = query.GetInteger("FolderId");
        event.Subject = query.GetWideString("Subject");
        event.StartDate = start;
        // A whole-day due date covers its day; without one the task ends at 1.0.
        event.EndDate = HasTimeOfDay(due) ? due : due + 1;
        event.EventType = etNone;
        event.State = StateBusy;
        event.ResourceID = resource;
        event.BackColor = ColourOrWindow(IntegerOf(query.GetFloat("BackColor")), false);
        // A missing due date has no time of day either, so a task with a whole-day start and no
        // due date is also an all-day event.
        event.AllDay = !HasTimeOfDay(start) && !HasTimeOfDay(due);
        event.Enabled = true;
        event.ReminderOn = false;
        event.GenericType = query.GetInteger("GenericType");
        event.GenericCategory = query.GetInteger("GenericCategory");
        event.FontColor = query.GetInteger("FontColor");
        event.FontStyle = query.GetWideString("FontStyle");
        event.CreatedOn = query.GetDateTime("CreatedOn");
        event.flag1 = flag;
        event.Status = query.GetWideString("Status");
        event.Priority = query.GetWideString("Priority");
        event.PercentComplete = IntegerOf(query.GetFloat("PercentComplete"));
        event.CompletedDate = query.GetDateTime("CompletedDate");
        event.Done = query.GetBoolean("Done");
      });
    }
  });
}

// A contact gives up to two events, one for each date above 1.0. The dates are placed in the
// current year only, so one that has already passed is not moved on to the next year.
void Tdm::LoadContactDatesIntoCalendar() {
  LoadOverlay(ContactDateKind, RightAccessContacts, Settings.OverlayBirthdaysOnCalendar, [this] {
    TSchedulerDBStorage& store = *FSchedulerDBStorage;
    const TDateTime today = std::trunc(ReminderNow());
    Word year = 0, month = 0, day = 0;
    DecodeDate(today, year, month, day);
    TPlixDBQuery query(FVxOrg.get());
    Prepared(query, *FVxOrg, ContactDatesOverlaySQL());
    query.ParamByName("Birthday1")->SetAsDateTime(1.0);
    query.Open();
    // One event per date: the day moved into this year, the age reached
    // that day as its location.
    auto add = [&](TDateTime Date, const char16_t* Title, bool Remind, TDateTime ReminderTime, bool FromToday) {
      // Loaded in 2024, a birthday of 14 May 1980 becomes an event on 14 May 2024, and the age is
      // measured between these two dates. Truncating drops any time of day, so that the day can be
      // compared with today.
      const TDateTime moved = RecodeYear(year, Date);
      const TDateTime movedDay = std::trunc(moved);
      store.AddEvent([&](TSchedulerEvent& event) {
        event.RecType = ContactDateKind;
        event.RecId = query.GetInteger("id");
        event.FolderId = query.GetInteger("Folder");
        event.Subject = Title + query.GetWideString("FileAs");
        event.StartDate = movedDay;
        event.EndDate = EndOfDay(moved);
        event.Location = UTF8Decode(AgeTextBetween(Date, moved));
        // FromToday separates the two kinds. With today being 10 May, an anniversary on 20 May
        // already gets its reminder, whereas a birthday on 20 May gets one only from a load made
        // on that day.
        if (Remind && (FromToday ? movedDay >= today : movedDay == today)) {
          // The reminder time is added as a fraction of a day: 0.375 means 09:00 on the day
          // itself, with no lead time.
          event.ReminderDate = movedDay + ReminderTime;
          event.ReminderLeadMinutes = 0;
          event.ReminderOn = true;
        }
        event.EventType = etNone;
        event.State = StateBusy;
        event.BackColor = ColourOrWindow(query.GetInteger("flag5"), true);
        event.AllDay = true;
        event.Enabled = true;
        event.flag1 = query.GetInteger("flag1");
      });
    };
    for (; !query.GetEof(); query.Next()) {
      const TDateTime birthday = query.GetDateTime("Birthday");
      if (birthday > 1.0)
        add(birthday, u"Birthday: ", Settings.UseBirthdayReminder, Settings.BirthdayReminderTime, false);
      const TDateTime anniversary = query.GetDateTime("Anniversary");
      if (anniversary > 1.0)
        add(anniversary, u"Anniversary: ", Settings.UseAnnivsReminder, Settings.AnnivsReminderTime, true);
    }
  });
}

void Tdm::LoadJournalDatesIntoCalendar() {
  LoadOverlay(JournalEntryKind, RightAccessJournal, Settings.OverlayJournalsOnCalendar, [this] {
    TSchedulerDBStorage& store = *FSchedulerDBStorage;
    TPlixDBQuery query(FVxOrg.get());
    Prepared(query, *FVxOrg, JournalOverlaySQL());
    // The window reaches back 365 days from the start of today and has no upper end. With today at
    // 45000 it begins at 44635.
    query.ParamByName("DiaryDate1")->SetAsDateTime(std::trunc(ReminderNow()) - 365);
    query.Open();
    for (; !query.GetEof(); query.Next()) {
      const TDateTime created = query.GetDateTime("CreationDate");
      if (!(created > 1.0)) continue;
      store.AddEvent([&](TSchedulerEvent& event) {
        event.RecType = JournalEntryKind;
        event.RecId = query.GetInteger("id");
        event.Subject = query.GetWideString("Name");
        // The entry stands at its folder's creation time; the year's window
        // is that of its journal date.
        event.StartDate = created;
        event.ReminderDate = std::trunc(created);
        event.ReminderLeadMinutes = 15;
        // Half an hour as a fraction of a day, 1/48: an entry created at 12:00 ends at 12:30.
        event.EndDate = created + EncodeTime(0, 30, 0, 0);
        event.EventType = etNone;
        event.State = StateFree;
        event.BackColor = SchedulerNoColor;
        event.AllDay = !HasTimeOfDay(created);
        event.Enabled = true;
        event.ReminderOn = false;
      });
    }
  });
}

// Builds subject and location before the event is added, because both are put together from
// several columns and from two other tables.
void Tdm::LoadFinanceIntoCalendar() {
  LoadOverlay(FinanceTransactionKind, RightAccessFinance, Settings.OverlayFinanceEventsOnCalendar, [this] {
    TSchedulerDBStorage& store = *FSchedulerDBStorage;
    TPlixDB& db = *FVxOrg;
    TPlixDBQuery query(&db);
    Prepared(query, db, FinanceOverlaySQL());
    query.Open();
    for (; !query.GetEof(); query.Next()) {
      const TDateTime date = query.GetDateTime("TransDate");
      if (!(date > 1.0)) continue;
      // Each lookup with an id above 0 runs a query of its own, so a transaction costs up to two
      // more; an id of 0 or less costs none.
      const WideString contact = LookupText(db, u"Contacts", u"FileAs", query.GetInteger("ContactId"));
      const WideString resource = LookupText(db, u"Resources", u"Caption", query.GetInteger("ResourceId"));
      const Double amount = query.GetFloat("GrossAmount");
      const WideString description = query.GetWideString("Description");
      // Formats with two decimals in the currency style of the regional settings, so the text
      // differs between machines and should not be parsed.
      auto money = [](Double Value) { return UTF8Decode(FloatToStrF(Value, ffCurrency, 18, 2)); };
      WideString subject;
      // The prefix replaces the sign, which is why the amount is negated first: -25.5 with the
      // description "Rent" gives "DB ", the text for 25.5 and " Rent". Zero gets no prefix.
      if (amount < 0)
        subject = u"DB " + money(-amount) + u" " + description;
      else if (amount > 0)
        subject = u"CR " + money(amount) + u" " + description;
      else
        subject = money(amount) + u" " + description;
      // With contact A and resource B the location is "A / B", with the contact alone "A", and
      // with the resource alone " = B" including its leading blank.
      WideString location = contact;
      if (!contact.empty() && !resource.empty())
        location += u" / " + resource;
      else if (!resource.empty())
        location += u" = " + resource;
      store.AddEvent([&](TSchedulerEvent& event) {
        event.RecType = FinanceTransactionKind;
        event.RecId = query.GetInteger("id");
        event.FolderId = query.GetInteger("FolderId");
        event.Subject = subject;
        // The event runs from midnight to the last millisecond of the same day, so it does not
        // reach into the next one.
        event.StartDate = std::trunc(date);
        event.EndDate = EndOfDay(date);
        event.Location = location;
        event.GenericType = query.GetInteger("TransType");
        event.GenericCategory = query.GetInteger("TransCategory");
        event.EventType = etNone;
        event.State = StateBusy;
        event.BackColor = ColourOrWindow(query.GetInteger("BackColor"), true);
        event.AllDay = true;
        event.Enabled = true;
        event.flag1 = query.GetInteger("flag01");
      });
    }
  });
}
