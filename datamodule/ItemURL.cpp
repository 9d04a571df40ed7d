// The item URL of the current item of the current section: the text the
// link dispatcher resolves back to the item, with its title when asked.
#include "datamodule/ItemLinks.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

namespace {

// One URL form: the table whose row names the item, the template (or the
// prefix the id follows, for the forms without one), the column of the
// "~Folder~" placeholder, the date column of the date placeholder and the
// title column.
struct TURLForm {
  Integer Kind;
  const char* Table;
  const char* Template;
  bool Templated;
  const char* FolderColumn;
  const char* DateColumn;
  const char* TitleColumn;
};

// clang-format off
constexpr TURLForm URLForms[] = {
    {itCalendarEvent, "DayViewEvents", "calendar://~StartDateOnly~@~id~^~ResourceID~", true, nullptr, "StartDate", "Subject"},
    {itContact, "Contacts", "contact://~Folder~/~id~", true, "Folder", nullptr, "FileAs"},
    {itTask, "TaskEvents", "task://~Folder~/~id~", true, "FolderId", nullptr, "Subject"},
    {itNote, "Folders", "quillary://id.", false, nullptr, nullptr, "Name"},
    {itJournal, "Folders", "journal://~JournalDate~@~id~", true, nullptr, "CreationDate", "Name"},
    {itNoteboardBlock, "MindMapRecs", "noteboardblock://~Folder~/~id~", true, "MindMapId", nullptr, "TitleText"},
    {itPlannerEvent, "PlannerRecs", "planner://~Folder~/~id~", true, "PlannerId", nullptr, "Description"},
    {itMessage, "EmailList", "messages://~Folder~/~id~", true, "FolderId", nullptr, "Subject"},
    {itBookmark, "Bookmarks", "urlbookmark://~Folder~/~id~", true, "FolderId", nullptr, "Title"},
    {itFinanceTransaction, "FinanceTrans", "financetrans://~Folder~/~id~", true, "FolderId", nullptr, "TransactionRef"},
    {itSpreadsheet, "Folders", "financesheet://", false, nullptr, nullptr, "Name"},
    {itResource, "Resources", "resource://~Folder~/~id~", true, "FolderId", nullptr, "Caption"},
};
// clang-format on

// Replaces the first occurrence, letter case significant.
void ReplaceFirstPlaceholder(AnsiString& Text, const AnsiString& Placeholder, const AnsiString& Value) {
  if (const std::size_t at = Text.find(Placeholder); at != AnsiString::npos)
    Text.replace(at, Placeholder.size(), Value);
}

}  // namespace

void Tdm::GetItemURL(bool WithTitle, AnsiString& Result) {
  Result.clear();
  if (!FVxOrg->GetConnected()) return;
  const TCurrentItemRef current = CurrentItemOfSection();
  // The reports and vault sections and the search have no item URL; the
  // noteboard's and planner's items are their blocks and events.
  const TURLForm* form = nullptr;
  for (const TURLForm& f : URLForms)
    if (f.Kind == current.Kind) form = &f;
  if (form == nullptr || current.Id <= 0) return;
  TPlixDBQuery query(FVxOrg.get());
  query.SetDatabaseName(FVxOrg->DatabaseName());
  query.GetSQL().SetText(u"SELECT * FROM " + AnsiToWide(form->Table) + u" WHERE id = :id;");
  query.ParamByName("id")->SetAsInteger(current.Id);
  query.Open();
  // A row that is gone gives no URL: a copied link or a shortcut would only
  // name nothing.
  if (query.GetEof()) return;
  AnsiString url = form->Template;
  const AnsiString id = IntToStr(current.Id);
  if (!form->Templated) {
    url += id;
  } else {
    if (form->DateColumn != nullptr) {
      const AnsiString date = DateToStr(Trunc(query.GetDateTime(form->DateColumn)));
      ReplaceFirstPlaceholder(url, current.Kind == itJournal ? "~JournalDate~" : "~StartDateOnly~", date);
    }
    ReplaceFirstPlaceholder(url, "~id~", id);
    if (form->FolderColumn != nullptr) ReplaceFirstPlaceholder(url, "~Folder~", IntToStr(query.GetInteger(form->FolderColumn)));
    if (current.Kind == itCalendarEvent) ReplaceFirstPlaceholder(url, "~ResourceID~", UTF8Encode(query.GetWideString("ResourceID")));
  }
  if (WithTitle) url += " " + UTF8Encode(query.GetWideString(form->TitleColumn));
  Result = url;
}
