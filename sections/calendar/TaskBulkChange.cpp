/*
 * Writes task changes through a table positioned by id and mirrors them into the list's row data.
 * Run takes a row through locate, edit, Apply, post and CopyBack, in that order, because CopyBack
 * reads the columns back from the table's current row. Apply and CopyBack switch over the same
 * codes, so a new code needs a case in both. Flags use a transaction for each row, a delete uses
 * one for the whole set, and the remaining functions append a to-do, rename a task and shape the
 * flag menu.
 */
#include "sections/calendar/TaskBulkChange.h"

#include "datamodule/PlixDBInterface.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/Variant.h"
#include "platform/win/Guids.h"

namespace {

// Leaves the status columns of an open task: Done off, the status text,
// and a completed date only while the task is completed.
void TbcReopenAs(TPlixDBTable& T, const WideString& Status) {
  // PercentComplete is left alone here; the codes that need another percentage set it after this
  // call.
  T.SetBoolean("Done", false);
  T.SetWideString("Status", Status);
  if (T.GetDateTime("CompletedDate") > 1) T.SetDateTime("CompletedDate", 0);
}

void TbcComplete(TPlixDBTable& T, TDateTime Today) {
  T.SetWideString("Status", u"Completed");
  T.SetInteger("PercentComplete", 100);
  // A task that already has a completed date keeps it, so completing it again does not move the
  // date to today. Done is left to the caller.
  if (!(T.GetDateTime("CompletedDate") >= 1)) T.SetDateTime("CompletedDate", Today);
}

void TbcAddStyle(TPlixDBTable& T, TFontStyle Style) {
  TFontStyles styles = TextToFontStyle(UTF8Encode(T.GetWideString("FontStyle")));
  // A style already present costs no write; otherwise it joins the styles the task has instead of
  // replacing them.
  if (styles.Contains(Style)) return;
  styles.Include(Style);
  T.SetWideString("FontStyle", UTF8Decode(FontStyleToText(styles)));
}

// A date moved by n days from its own value, or from today when it has none.
void TbcShiftDate(TPlixDBTable& T, const AnsiString& Field, Integer Days, TDateTime Today) {
  const TDateTime now = T.GetDateTime(Field);
  // With Days 3, a stored 100.5 becomes 103.5, time of day kept; an unset date with Today 200
  // becomes 203.
  T.SetDateTime(Field, (TaskDateSet(now) ? now : Today) + Days);
}

}  // namespace

void TTaskBulkChange::Apply(TPlixDBTable& T, Integer Code, Integer Value, const WideString& Text) const {
  switch (Code) {
    case 0:
      // AutoClose ties Done and the completed status together in both directions, here and in code
      // 100. With it off, this code leaves Done as it was and code 100 leaves the status columns
      // as they were.
      if (AutoClose) T.SetBoolean("Done", true);
      TbcComplete(T, Today);
      break;
    case 1:
      TbcReopenAs(T, u"Not Started");
      T.SetInteger("PercentComplete", 0);
      break;
    case 2:
      TbcReopenAs(T, u"In Progress");
      // Only a task at 0 is raised to 25; one at 60 percent keeps its 60.
      if (T.GetInteger("PercentComplete") == 0) T.SetInteger("PercentComplete", 25);
      break;
    case 3: TbcReopenAs(T, u"Waiting on someone"); break;
    case 4: TbcReopenAs(T, u"Waiting for something"); break;
    case 5: TbcReopenAs(T, u"Deferred"); break;
    case 10: T.SetInteger("BackColor", Value); break;
    case 11: T.SetInteger("FontColor", Value); break;
    case 12: TbcAddStyle(T, fsBold); break;
    case 13: TbcAddStyle(T, fsItalic); break;
    case 14: TbcAddStyle(T, fsStrikeOut); break;
    case 15:
    // Both codes empty the whole style text, so every style goes at once.
    case 17: T.SetWideString("FontStyle", WideString()); break;
    case 16:
      T.SetInteger("BackColor", TaskNoColor);
      T.SetInteger("FontColor", TaskNoColor);
      break;
    case 100:
      T.SetBoolean("Done", true);
      if (AutoClose) TbcComplete(T, Today);
      break;
    // Only Done is cleared; status, percentage and completed date keep their values, unlike codes
    // 1 to 5.
    case 101: T.SetBoolean("Done", false); break;
    case 200: TbcShiftDate(T, "StartDate", Value, Today); break;
    case 201: TbcShiftDate(T, "DueDate", Value, Today); break;
    // Counts from today and ignores the task's own date, unlike 200 and 201: with Today 200 and
    // Value 7 each selected task gets 207.
    case 202: T.SetDateTime("DueDate", Today + Value); break;
    case 203: T.SetDateTime("StartDate", Today + Value); break;
    case 300: T.SetWideString("ResourceID", Text); break;
    case 400:
      TbcReopenAs(T, u"In Progress");
      T.SetInteger("PercentComplete", Value);
      // A task with progress must have begun, so a missing start date becomes today; an existing
      // one stays.
      if (!TaskDateSet(T.GetDateTime("StartDate"))) T.SetDateTime("StartDate", Today);
      break;
    case 500: T.SetInteger("GenericType", Value); break;
    case 600: T.SetInteger("GenericCategory", Value); break;
    // An unknown code changes no column, yet Run still posts the row and counts it.
    default: break;
  }
}

void TTaskBulkChange::CopyBack(const TPlixDBTable& T, Integer Code, TTaskRowData& Row) const {
  // The four columns are copied together because one code can change several of them; code 0 may
  // touch all four.
  auto status = [&] {
    Row.Done = T.GetBoolean("Done");
    Row.Status = T.GetWideString("Status");
    Row.PercentComplete = T.GetInteger("PercentComplete");
    Row.CompletedDate = T.GetDateTime("CompletedDate");
  };
  switch (Code) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 100:
    case 101: status(); break;
    case 10:
    case 11:
    case 16:
      Row.BackColor = T.GetInteger("BackColor");
      Row.FontColor = T.GetInteger("FontColor");
      break;
    case 12:
    case 13:
    case 14:
    case 15:
    case 17: Row.FontStyle = UTF8Encode(T.GetWideString("FontStyle")); break;
    case 200:
    case 203: Row.StartDate = T.GetDateTime("StartDate"); break;
    case 201:
    case 202: Row.DueDate = T.GetDateTime("DueDate"); break;
    case 300:
      Row.ResourceId = T.GetWideString("ResourceID");
      // The caption is looked up again from the stored id, since the old one names the previous
      // owner; without a callback it becomes empty.
      Row.ResourceCaption = ResourceCaption ? ResourceCaption(Row.ResourceId) : WideString();
      break;
    case 400:
      status();
      Row.StartDate = T.GetDateTime("StartDate");
      Row.CompletedDate = 0;
      break;
    case 500: Row.TypeId = T.GetInteger("GenericType"); break;
    case 600: Row.CategoryId = T.GetInteger("GenericCategory"); break;
    default: break;
  }
}

Integer TTaskBulkChange::Run(TPlixDBTable& T, const std::vector<TTaskRowData*>& Rows, Integer Code, Integer Value,
                             const WideString& Text) const {
  Integer changed = 0;
  for (TTaskRowData* row : Rows) {
    // Locate also makes the row current, so Edit and Apply must follow it with no other move of
    // the table between.
    if (row == nullptr || row->Id <= 0 || !T.Locate("id", Variant(row->Id), {})) continue;
    T.Edit();
    Apply(T, Code, Value, Text);
    T.Post();
    CopyBack(T, Code, *row);
    ++changed;
  }
  return changed;
}

Integer SetTasksFlag(TPlixDB& Db, TPlixDBTable& T, const std::vector<TTaskRowData*>& Rows, Integer Flag,
                     const std::function<void(Integer)>& BeforePost) {
  Integer stored = 0;
  for (TTaskRowData* row : Rows) {
    if (row == nullptr || row->Id <= 0 || !T.Locate("id", Variant(row->Id), {})) continue;
    try {
      RunInOneTransaction(Db, [&] {
        T.Edit();
        T.SetInteger("flag1", Flag);
        // Runs after Edit and before Post, so an exception raised here ends in the Cancel below
        // with nothing posted for this row.
        if (BeforePost) BeforePost(row->Id);
        T.Post();
      });
      // Reached only when the transaction ended without an exception, so failed rows are not
      // counted.
      ++stored;
    } catch (...) {
      // A row that cannot take the flag keeps its own; the others go on.
      T.Cancel();
    }
    row->FlagId = Flag;
    row->FlagName.clear();
  }
  return stored;
}

std::vector<Integer> DeleteTaskRows(TPlixDB& Db, TPlixDBTable& T, const std::vector<Integer>& Ids) {
  std::vector<Integer> deleted;
  RunInOneTransaction(Db, [&] { deleted = DeleteTaskRowsWithin(Db, T, Ids); });
  return deleted;
}

std::vector<Integer> DeleteTaskRowsWithin(TPlixDB& Db, TPlixDBTable& T, const std::vector<Integer>& Ids) {
  std::vector<Integer> deleted;
  auto exec = [&Db](const WideString& Sql, Integer Id, bool Kind) {
    TPlixDBQuery q(&Db);
    q.SetDatabaseName(Db.DatabaseName());
    q.GetSQL().SetText(Sql);
    q.ParamByName("Id1")->SetAsInteger(Id);
    // The UPDATE statement names only :Id1; the other three parameters exist in the Links
    // statement alone, where the same id is bound once for each end.
    if (Kind) {
      q.ParamByName("Kind1")->SetAsInteger(TaskLinkItemKind);
      q.ParamByName("Id2")->SetAsInteger(Id);
      q.ParamByName("Kind2")->SetAsInteger(TaskLinkItemKind);
    }
    q.ExecSQL();
  };
  for (Integer id : Ids) {
    // An id that is not found is skipped whole: its sub-tasks and links are not touched and it is
    // missing from the result.
    if (id <= 0 || !T.LocateAndDelete("id", Variant(id), {})) continue;
    // Orphans would hang under an id that no longer exists.
    exec(u"UPDATE TaskEvents SET ParentID = 0 WHERE ParentID = :Id1;", id, false);
    exec(u"DELETE FROM Links WHERE ((FromId = :Id1) AND (FromIdType = :Kind1)) OR ((ToId = :Id2) AND (ToIdType = "
         u":Kind2));",
         id, true);
    deleted.push_back(id);
  }
  return deleted;
}

Integer AppendQuickTodo(TPlixDBTable& T, const TQuickTodo& Todo) {
  T.Append();
  T.SetInteger("FolderId", Todo.FolderId);
  T.SetInteger("ParentID", Todo.ParentId);
  T.SetWideString("EventID", UTF8Decode(CreateGUIDText()));
  T.SetWideString("ResourceID", Todo.ResourceId);
  T.SetWideString("Subject", Todo.Subject);
  // These columns get explicit zeros, and the ones below empty texts and false, so that a new row
  // does not depend on column defaults.
  for (const char* field : {"flag1", "PercentComplete", "BackColor", "FontColor", "FontSize", "GenericType",
                            "GenericCategory"})
    T.SetInteger(field, 0);
  for (const char* field : {"StartDate", "DueDate", "CompletedDate", "ReminderDate"}) T.SetDateTime(field, 0);
  for (const char* field : {"AlarmFileName", "Contact", "FontStyle", "OwnedBy"}) T.SetWideString(field, WideString());
  for (const char* field : {"Reminder", "Private", "Done"}) T.SetBoolean(field, false);
  T.SetWideString("Status", u"Not Started");
  T.SetWideString("Priority", u"Normal");
  T.SetInteger("EventKind", 1);
  T.SetDateTime("CreatedOn", Todo.Now);
  T.Post();
  // Read after Post, because the id is given out when the row is stored.
  return static_cast<Integer>(T.GetLastAutoInc("id"));
}

bool WriteTaskSubject(TPlixDBTable& T, Integer TaskId, const WideString& Subject) {
  if (TaskId <= 0 || !T.Locate("id", Variant(TaskId), {})) return false;
  T.Edit();
  T.SetWideString("Subject", Subject);
  T.Post();
  return true;
}

// Indexes 0 to 18 give 0, 19 to 38 give 1, and 39 starts depth 2: (39 - 19) / 20 + 1.
Integer TaskFlagMenuDepth(Integer Index) { return Index < 19 ? 0 : (Index - 19) / 20 + 1; }

WideString TaskFlagMenuCaption(const WideString& Name, bool OnHomePage) {
  WideString caption;
  for (char16_t c : Name) {
    caption += c;
    // A single "&" in a menu caption marks the shortcut letter and is not shown, so "R&D" must
    // become "R&&D".
    if (c == u'&') caption += c;
  }
  if (OnHomePage) caption += u" [On Home Page]";
  return caption;
}
