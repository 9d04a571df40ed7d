// The home page's events due, tasks due and finance panels: what is due in
// the date windows around the panels' day, and the latest transactions of a
// finance folder with its balance.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/cgCellObject.h"
#include "datamodule/CalendarStorage.h"
#include "datamodule/Lookups.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "shell/HomeDueWindows.h"
#include "shell/HomeForm.h"
#include "shell/HomePanelLines.h"
#include "shell/HomePanelSources.h"

using namespace HomeLines;

namespace {

// The formats used below follow the locale: "t" is the short time and "dddddd" the long date.
WideString DayText(const char* Format, TDateTime Value) { return UTF8Decode(FormatDateTime(Format, Value)); }

// A filter-description line: plain, soft text, a separator below.
void AddFilterLine(TcgCellObject* Panel, const WideString& Text) {
  // AddLine can hand back nullptr, so each caller here tests the line before it sets a property on
  // it.
  TcgCellData* line = AddLine(Panel, LinePlain, Text, ThemeWindowTextSoft, 4);
  if (line != nullptr) line->Separator = true;
}

// Converting to Currency first rounds the amount to four decimals in fixed point; the text then
// shows two, with the locale's currency sign.
WideString Money(double Amount) { return UTF8Decode(CurrToStrF(FloatToCurr(Amount), ffCurrency, 2)); }

}  // namespace

// ---------------------------------------------------------------------------
// Events due

Integer THomeForm::FillEventsDuePanel(TcgCellObject* Panel) {
  // The date window picks the events, the user's filters thin them out, and each event left adds a
  // time line and a linked subject line. The title comes last because it needs the count, which is
  // also the result.
  const TDatabaseState& s = dm->DatabaseState;
  const TSignInState& user = dm->SignInState();
  const Integer code = s.Home_AppointmentFilterProps_StartDate;
  const TDueDateWindow window = EventsDueWindow(code, PanelDay());
  // Code 0 stands for no date filter, so there is nothing to describe; a window marked None has no
  // From and To to print.
  if (s.ShowHomeAppsFilterDesc && code != 0 && !window.None) {
    AddLine(Panel, LinePlain, DateFilterName(code), ThemeWindowTextSoft, 0);
    AddLine(Panel, LinePlain, u"From: " + DayText("dddddd", window.Start), ThemeWindowTextSoft, 0);
    TcgCellData* to = AddLine(Panel, LinePlain, u"To: " + DayText("dddddd", window.End), ThemeWindowTextSoft, 4);
    if (to != nullptr) {
      to->Separator = true;
      to->SeparatorColor = HomeColor32(ThemeGrayText);
    }
  }
  Integer count = 0;
  if (!window.None) {
    // A TDateTime counts days, so 1.0 / 86400 is one second: a window that starts at midnight is
    // asked for from 00:00:01.
    const TSchedulerEventList list = dm->SchedulerDBStorage().EventsBetween(window.Start + 1.0 / 86400, window.End);
    // Only pointers are gathered for sorting, so list has to stay in scope until the loop below is
    // done.
    std::vector<TSchedulerEvent*> events;
    for (TSchedulerEvent* event : list) events.push_back(event);
    // The stable sort keeps events with the same start in the order the storage gave them.
    std::stable_sort(events.begin(), events.end(),
                     [](const TSchedulerEvent* A, const TSchedulerEvent* B) { return A->StartDate < B->StartDate; });
    const TDateTime now = Now(), today = ::Date();
    // Indexed by event->State, so the order is fixed: 0 free, 1 tentative, 2 busy, 3 out of
    // office.
    const bool states[4] = {s.Home_AppointmentFilterProps_StatusFree, s.Home_AppointmentFilterProps_StatusTentative,
                            s.Home_AppointmentFilterProps_StatusBusy, s.Home_AppointmentFilterProps_StatusOutOfOffice};
    for (const TSchedulerEvent* event : events) {
      if (event->RecType != CalendarEventKind && event->RecType != ContactDateKind) continue;
      // The test is on the end, not the start: an event from 9:00 to 10:00 still shows at 9:30 and
      // drops out after 10:00 unless past ones are wanted.
      if (event->EndDate < now && !s.ShowAppsIncludePastDueOnHomePage) continue;
      // Users who are not administrators see only the events of their own resource.
      if (event->ResourceID != user.UserResourceKey && !user.IsAdministrator) continue;
      // A type of 0 in the settings means no restriction; the category below works the same way.
      if (s.Home_AppointmentFilterProps_GenericType != 0 && event->GenericType != s.Home_AppointmentFilterProps_GenericType)
        continue;
      if (s.Home_AppointmentFilterProps_GenericCategory != 0 &&
          event->GenericCategory != s.Home_AppointmentFilterProps_GenericCategory)
        continue;
      // The range test has to come first, as it keeps states[] from being read outside its four
      // entries.
      if (event->State < 0 || event->State > 3 || !states[event->State]) continue;
      // An event whose resource can't be found is neither shown nor counted; the caption is read
      // from this pointer further down.
      const TdvResData* resource = dm->FindResourceByResourceID(event->ResourceID);
      if (resource == nullptr) continue;

      // The link packs the start day, the record id after "@" and the resource id after "^". With
      // no hour before it, "mm" formats as the month.
      const AnsiString link = "calendarfd://" + FormatDateTime("dd-mm-yyyy", event->StartDate) + "@" +
                              IntToStr(event->RecId) + "^" + UTF8Encode(event->ResourceID);
      const TColor32 back = s.HomeUseAppBackColor ? TaskBackColor(event->BackColor) : NoBackground;
      const WideString times =
          EventTimeLine({event->StartDate, event->EndDate, event->AllDay}, today, s.ShowAppointmentsDurationOnHomePage);
      TcgCellData* time = AddLine(Panel, LineDetail, times,
                                  s.HomeUseAppTextColor ? TaskTextColor(event->FontColor) : ThemeWindowText, 4);
      if (time != nullptr) {
        time->BackColor = back;
        // A contact's date carries the small list's icon 380 (none when that
        // list holds no pictures the panel can draw).
        if (auto* small = dynamic_cast<TPlixPngImageList*>(dm->ImageListSmall);
            small != nullptr && event->RecType == ContactDateKind) {
          time->Images = small;
          time->ImageIndex = 380;
        }
      }
      // With both options in play, subject "Review" of resource "Room 1" at location "Hall" reads
      // "Room 1: Review (Hall)".
      WideString subject = event->Subject;
      if (s.ShowAppointmentsUserNameOnHomePage) subject = resource->Caption + u": " + subject;
      if (!event->Location.empty()) subject += u" (" + event->Location + u")";
      TcgCellData* item = AddItemLine(Panel, link, subject, event->flag1,
                                      s.HomeUseAppTextColor ? TaskTextColor(event->FontColor) : ThemeHyperlink);
      if (item != nullptr) {
        item->BackColor = back;
        item->Separator = true;
      }
      // Counts events, not lines, and does so even when AddItemLine returned nullptr.
      ++count;
    }
  }
  Panel->Title = EventsDueTitle(count);
  Panel->HeaderImageIndex = 0;
  if (count == 0) AddEmptyLine(Panel, u"There are no events due.");
  return count;
}

// ---------------------------------------------------------------------------
// Tasks due

Integer THomeForm::FillTasksDuePanel(TcgCellObject* Panel) {
  // The statement from TasksDueQuery applies the filter built here; status and priority are tested
  // row by row afterwards, because they are compared as texts.
  const TDatabaseState& s = dm->DatabaseState;
  const TDateTime day = PanelDay();
  TTasksDueFilter filter;
  // This order ties three things together: filter.DateCodes, the words of the description lines
  // and the codes tested beside them. A change to one must be made in all.
  const Integer codes[7] = {s.Home_TaskFilterProps_DueDate,        s.Home_TaskFilterProps_StartDate,
                            s.Home_TaskFilterProps_CompletedDate,  s.Home_TaskFilterProps_ReviewDate,
                            s.Home_TaskFilterProps_CustomDate,     s.Home_TaskFilterProps_LastActivityDate,
                            s.Home_TaskFilterProps_ReminderDate};
  std::copy(std::begin(codes), std::end(codes), filter.DateCodes);
  filter.StatusOpen = s.Home_TaskFilterProps_StatusOpen;
  filter.StatusClosed = s.Home_TaskFilterProps_StatusClosed;
  filter.FolderId = s.Home_TaskFilterProps_FolderId;
  filter.GenericType = s.Home_TaskFilterProps_GenericType;
  filter.GenericCategory = s.Home_TaskFilterProps_GenericCategory;
  filter.IncludeOverdue = s.HomePageTasksIncludeOverdueItems;
  filter.Administrator = dm->SignInState().IsAdministrator;

  if (s.ShowHomeTasksFilterDesc) {
    static const char16_t* const words[7] = {u"Due ",    u"Start ",         u"Completed ", u"Review ",
                                             u"Tickle ", u"Last Activity ", u"Reminder "};
    // Each date filter that is set gets its own line; the words end in a blank because the
    // filter's name follows directly.
    for (int i = 0; i < 7; ++i)
      if (codes[i] != 0) AddFilterLine(Panel, words[i] + DateFilterName(codes[i]));
  }

  const TTasksDueQuery statement = TasksDueQuery(filter, day, CalendarDateSelection());
  THomeQuery q(statement.Sql);
  // Names and Bounds run in parallel: the parameter Names[i] takes the date Bounds[i].
  for (std::size_t i = 0; i < statement.Names.size(); ++i)
    q->ParamByName(statement.Names[i])->SetAsDateTime(statement.Bounds[i]);
  // Bound only when the statement says it needs the resource, since otherwise there may be no such
  // parameter to find.
  if (statement.NeedsResource) q->ParamByName("res")->SetAsWideString(dm->SignInState().UserResourceKey);
  q->Open();

  // TaskStatusPasses takes these by position, so the order must stay as it is.
  const bool statuses[6] = {s.Home_TaskFilterProps_StatusNotStarted,      s.Home_TaskFilterProps_StatusInProgress,
                            s.Home_TaskFilterProps_StatusCompleted,       s.Home_TaskFilterProps_StatusWaitingSomeone,
                            s.Home_TaskFilterProps_StatusWaitingSomething, s.Home_TaskFilterProps_StatusDeferred};
  const Integer priority = s.Home_TaskFilterProps_Priority;
  const WideString priorityText = TaskPriorityText(priority);
  const TDateTime today = ::Date();
  Integer count = 0;
  for (; !q->GetEof(); q->Next()) {
    if (!TaskStatusPasses(q->GetWideString("Status"), statuses)) continue;
    // Priority 0 lets every task through. A positive priority without a text lets none through,
    // rather than matching tasks whose priority is empty.
    if (priority > 0 && (priorityText.empty() || q->GetWideString("Priority") != priorityText)) continue;
    THomePanelRow row;
    row.Id = q->GetInteger("id");
    row.Folder = q->GetInteger("FolderId");
    row.Done = q->GetBoolean("Done");
    row.FontColor = q->GetInteger("FontColor");
    row.BackColor = q->GetInteger("BackColor");
    row.ResourceID = q->GetWideString("ResourceID");
    row.Flag = q->GetInteger("flag1");
    const TDateTime due = q->GetDateTime("DueDate");
    const TColor32 back = s.HomeUseTasksBackColor ? TaskBackColor(row.BackColor) : NoBackground;

    WideString dateText;
    // The starting colour only; an overdue task replaces it below.
    TColor dateColor = s.HomeUseTasksTextColor ? TaskTextColor(row.FontColor) : ThemeWindowTextSoft;
    // Values up to 1.0 count as no due date. The date line is still added then, with an empty
    // text.
    if (due > 1.0) {
      // The fraction of a TDateTime is the time of day: a due value of 45000.5 shows noon and the
      // date, 45000 the date alone.
      dateText = DayText(due != std::floor(due) ? "t, dddddd" : "dddddd", due);
      // Both sides are floored so that d counts calendar days: with today 45000, a due value of
      // 45000.75 gives 0 and 44999.9 gives -1.
      const Integer d = static_cast<Integer>(std::floor(due) - std::floor(today));
      if (!row.Done && s.ShowTasksTimeDueOnHomePage) dateText += HomeTaskDueText(d, true);
      // Overdue wins over the task's own text colour, but a task that is done keeps its colour.
      if (!row.Done && d < 0) dateColor = ThemeWarning;
    }
    TcgCellData* date = AddLine(Panel, LineDetail, dateText, dateColor, 4);
    if (date != nullptr) date->BackColor = back;
    TcgCellData* item = AddItemLine(Panel, HomePanelLink(302, row), TaskResourcePrefix(row) + q->GetWideString("Subject"),
                                    row.Flag, s.HomeUseTasksTextColor ? TaskTextColor(row.FontColor) : ThemeHyperlink);
    if (item != nullptr) {
      item->BackColor = back;
      item->Separator = true;
    }
    ++count;
  }
  Panel->Title = TasksDueTitle(count);
  Panel->HeaderImageIndex = 7;
  if (count == 0) AddEmptyLine(Panel, u"There are no tasks due.");
  return count;
}

// ---------------------------------------------------------------------------
// Finance

namespace {

// Rows are kept in memory because the cut to the last 50 needs their total number, known only
// after the whole result has been read.
struct TFinanceRow {
  Integer Id = 0, Folder = 0, ContactId = 0, ResourceId = 0, Flag = 0, BackColor = 0;
  WideString Description;
  double Amount = 0;
  TDateTime TransDate = 0;
  TDateTime Custom[3] = {};
};

// One column of the row of that id, read once per id.
class TNameCache {
public:
  // Both names become part of the statement's text in Get, as SQL can't bind a table or column
  // name; only the id is a parameter.
  TNameCache(const char16_t* Table, const char* Column) : FTable(Table), FColumn(Column) {}
  WideString Get(Integer Id) {
    const auto it = FNames.find(Id);
    if (it != FNames.end()) return it->second;
    THomeQuery q(u"SELECT " + UTF8Decode(FColumn) + u" FROM " + FTable + u" WHERE id = :id;");
    q->ParamByName("id")->SetAsInteger(Id);
    q->Open();
    // An id without a row gives an empty name, which is cached too, so it isn't queried again.
    const WideString name = q->GetEof() ? WideString() : q->GetWideString(FColumn);
    FNames[Id] = name;
    return name;
  }

private:
  WideString FTable;
  AnsiString FColumn;
  std::map<Integer, WideString> FNames;
};

}  // namespace

// Reads the folder's rows in date order, sums the balance over them and shows those of the last 50
// that pass all four date windows. Returns the number shown.
Integer THomeForm::FillFinancePanel(TcgCellObject* Panel, const WideString& Caption, const AnsiString& Table) {
  (void)Caption;
  const TDatabaseState& s = dm->DatabaseState;
  // Floored to midnight, so that day + 1.0 below is the next midnight: for day 45000, a row at
  // 45000.9 counts towards the balance and one at 45001.5 doesn't.
  const TDateTime day = std::floor(PanelDay());
  TCalendarDateSelection* selection = CalendarDateSelection();
  // Index 0 is the transaction date and 1 to 3 the custom dates; captions and windows use the same
  // order.
  const Integer codes[4] = {s.Home_FinanceFilterProps_TransDate, s.Home_FinanceFilterProps_CustomDate1,
                            s.Home_FinanceFilterProps_CustomDate2, s.Home_FinanceFilterProps_CustomDate3};
  if (s.ShowHomeFinanceFilterDesc) {
    const WideString captions[4] = {u"Transaction Date", dm->Settings.GenFinancelabCustomDate1,
                                    dm->Settings.GenFinancelabCustomDate2, dm->Settings.GenFinancelabCustomDate3};
    for (int i = 0; i < 4; ++i)
      if (codes[i] != 0) AddFilterLine(Panel, captions[i] + u" " + DateFilterName(codes[i]));
  }
  TDueDateWindow windows[4];
  for (int i = 0; i < 4; ++i) windows[i] = DueDateWindow(codes[i], day, selection);

  const Integer folder = s.FolderIdFinanceOnHomePage;
  // NULL needs its own test because it never equals a number in SQL. The parentheses keep the
  // folder condition, added with AND, from binding to the last type alone.
  WideString sql = u"SELECT id, FolderId, TransactionRef, Description, ContactId, ResourceId, CreationDate, FinanceType, "
                   u"flag01, BackColor, GrossAmount, TransDate, CustomDate1, CustomDate2, CustomDate3 FROM " +
                   UTF8Decode(Table) +
                   u" WHERE (FinanceType IS NULL OR FinanceType = 0 OR FinanceType = 3 OR FinanceType = 10 OR "
                   u"FinanceType = 20)";
  if (folder >= 1) sql += u" AND FolderId = :folder";
  // The cut to the last 50 rows relies on this order to keep the latest transactions.
  sql += u" ORDER BY TransDate;";
  std::vector<TFinanceRow> rows;
  {
    // The block ends this query before the name lookups below open their own.
    THomeQuery q(sql);
    if (folder >= 1) q->ParamByName("folder")->SetAsInteger(folder);
    q->Open();
    for (; !q->GetEof(); q->Next()) {
      TFinanceRow row;
      row.Id = q->GetInteger("id");
      row.Folder = q->GetInteger("FolderId");
      row.ContactId = q->GetInteger("ContactId");
      row.ResourceId = q->GetInteger("ResourceId");
      row.Flag = q->GetInteger("flag01");
      row.BackColor = q->GetInteger("BackColor");
      row.Description = q->GetWideString("Description");
      row.Amount = q->GetFloat("GrossAmount");
      row.TransDate = q->GetDateTime("TransDate");
      row.Custom[0] = q->GetDateTime("CustomDate1");
      row.Custom[1] = q->GetDateTime("CustomDate2");
      row.Custom[2] = q->GetDateTime("CustomDate3");
      rows.push_back(row);
    }
  }

  TNameCache contacts(u"Contacts", "FileAs"), resources(u"Resources", "Caption");
  const TDateTime today = ::Date();
  const std::size_t R = rows.size();
  // Summing in Currency adds fixed-point values, so many small amounts don't build up binary
  // rounding errors.
  Currency balance = FloatToCurr(0);
  Integer count = 0;
  for (std::size_t n = 1; n <= R; ++n) {
    const TFinanceRow& row = rows[n - 1];
    // Every row counts towards the balance up to the midnight after the day.
    if (row.TransDate <= day + 1.0) balance = balance + FloatToCurr(row.Amount);
    bool passes = windows[0].Contains(row.TransDate);
    // Custom[i] belongs to windows[i + 1], as window 0 is the transaction date's; one miss is
    // enough to reject the row.
    for (int i = 0; i < 3 && passes; ++i) passes = windows[i + 1].Contains(row.Custom[i]);
    // With 120 rows, n up to 70 is skipped and 71 to 120 can show; with 50 or fewer nothing is
    // cut. The limit counts rows read, not rows that passed, and the balance above has already
    // taken the skipped ones in.
    if (!passes || n + 50 <= R) continue;

    const TColor32 back = s.HomeUseFinanceBackColor ? TaskBackColor(row.BackColor) : NoBackground;
    if (row.TransDate > 1.0) {
      // Today's transactions show only the time, others the time and the date.
      TcgCellData* date = AddLine(Panel, LineDetail,
                                  DayText(std::floor(row.TransDate) == today ? "t" : "t, dddddd", row.TransDate),
                                  ThemeWindowTextSoft, 4);
      if (date != nullptr) date->BackColor = back;
    }
    const WideString contact =
        s.HomeUseFinanceShowContact && row.ContactId > 0 ? contacts.Get(row.ContactId) : WideString();
    const WideString resource =
        s.HomeUseFinanceShowResource && row.ResourceId > 0 ? resources.Get(row.ResourceId) : WideString();
    // When one name is empty, joining the two gives just the other, without a stray comma.
    const WideString party = !contact.empty() && !resource.empty() ? contact + u", " + resource : contact + resource;
    if (!party.empty()) AddLine(Panel, LineDetail, party, ThemeWindowTextSoft, 4);
    // Only the id and the folder are filled in; the link's other fields keep their defaults.
    THomePanelRow link;
    link.Id = row.Id;
    link.Folder = row.Folder;
    TcgCellData* item = AddItemLine(Panel, HomePanelLink(1750, link), Money(row.Amount) + u" " + row.Description,
                                    row.Flag, row.Amount < 0 ? ThemeWarning : ThemeHyperlink);
    if (item != nullptr) {
      item->BackColor = back;
      item->Separator = true;
    }
    ++count;
  }
  WideString title = folder >= 1 ? dm->GetFolderName(folder) : WideString(u"All");
  // The balance covers the rows left out by the windows and the limit as well, so it needn't match
  // the amounts listed. Zero counts as "CR".
  if (s.HomeShowFinanceBalance)
    title += u" " + UTF8Decode(CurrToStrF(balance, ffCurrency, 2)) + (balance.Value >= 0 ? u" CR" : u" DB");
  Panel->Title = title;
  Panel->HeaderImageIndex = 14;
  if (count == 0) AddEmptyLine(Panel, u"There are no transactions.");
  return count;
}
