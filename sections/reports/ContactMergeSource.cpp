/*
 * Supplies a contact merge with its data from two classes that do not call each other: one turns a
 * field code into text, the other turns a range choice into a list of contact ids. Field values
 * come from the row the Contacts table stands on, so the table must be on the wanted contact
 * before its codes are looked up. The ids come from the contacts section window, the search
 * window's result tree or a query.
 */
#include "sections/reports/ContactMergeSource.h"

#include <utility>

#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/FieldTypes.h"
#include "platform/rtl/Strings.h"
#include "controls/PlixControls.h"
#include "sections/reports/search/uAllSearchForm.h"

namespace {

// The search window's section tag of the contacts.
constexpr Integer ContactsSearchTag = 1;
constexpr Integer FieldSearchTab = 1;

}  // namespace

TContactMergeFields::TContactMergeFields(TPlixDBTable& Contacts, std::function<TDateTime()> Clock)
    : FContacts(Contacts), FClock(std::move(Clock)) {}

// The order of the tests decides which source wins: a table column hides an extra field of the
// same name, even when the column is empty.
WideString TContactMergeFields::GetFieldValue(const WideString& Code) const {
  if (Code == u"Sys.CurrentTime") return UTF8Decode(TimeToShortText(FClock()));
  if (Code == u"Sys.ShortDate") return UTF8Decode(FormatDateTime("ddddd", FClock()));
  if (Code == u"Sys.LongDate") return UTF8Decode(FormatDateTime("dddddd", FClock()));
  if (Code == u"FullBusinessAddress") {
    WideString address;
    for (const char* name : {"BusinessAddressStreet", "BusinessAddressCity", "BusinessAddressState",
                             "BusinessAddressPostalCode"}) {
      const WideString part = FContacts.GetWideString(name);
      // Empty parts leave no blank line: street "1 Main St", no city, state "TX" and no postal
      // code give two lines, each ended by CR LF. Without a country the result ends in that last
      // CR LF.
      if (!part.empty()) address += part + u"\r\n";
    }
    return address + FContacts.GetWideString("BusinessAddressCountry");
  }
  const AnsiString name = UTF8Encode(Code);
  if (!name.empty() && FContacts.FieldExists(name)) {
    switch (FContacts.GetFieldDataType(name)) {
      case ftDate:
      case ftDateTime: {
        const TDateTime value = FContacts.GetDateTime(name);
        // Day 0 of TDateTime is 30 December 1899, so a zero or a bare time such as 0.5 counts as
        // no date.
        return value > 1 ? UTF8Decode(DateTimeToShortText(value)) : WideString();
      }
      case ftWideMemo:
        return FContacts.GetWideMemo(name);
      default:
        return FContacts.GetWideString(name);
    }
  }
  const WideString extra = FContacts.GetWideMemo("ExtraFields");
  std::size_t start = 0;
  while (start < extra.size()) {
    // Stopping at either CR or LF yields an empty piece between the two, which has no tab and is
    // passed over.
    std::size_t end = extra.find_first_of(u"\r\n", start);
    if (end == WideString::npos) end = extra.size();
    const WideString line = extra.substr(start, end - start);
    const std::size_t tab = line.find(u'\t');
    // The whole name must match: for code "Fax" the line "Fax2", tab, "555" fails, its tab being
    // at 4 and not 3.
    if (tab != WideString::npos && line.compare(0, tab, Code) == 0 && tab == Code.size())
      return line.substr(tab + 1);
    start = end + 1;
  }
  return WideString();
}

// Each false return comes before the first id is added, so Ids is empty on failure. True can also
// come with empty Ids, for example without a database connection, and duplicate ids are kept.
bool TContactMergeSource::ContactIds(TMergeRange Range, std::vector<Integer>& Ids, WideString& Error) const {
  Ids.clear();
  Error.clear();
  auto take = [&Ids](Integer Id) {
    if (Id > 0) Ids.push_back(Id);
  };
  switch (Range) {
    case mrInFolder:
    case mrOnlySelected: {
      auto* list = dynamic_cast<TContactListRows*>(FDm.SectionForms[SectionContacts]);
      if (list == nullptr) {
        Error = NoContactsSectionText;
        return false;
      }
      for (Integer id : list->ContactIds(Range == mrOnlySelected)) take(id);
      return true;
    }
    case mrUseQuery: {
      if (AllSearchForm == nullptr) {
        Error = NoSearchWindowText;
        return false;
      }
      // Only a field search of the contacts gives contact ids; the rows of
      // any other search are ids of other tables.
      TVirtualStringTree* tree = AllSearchForm->vst;
      if (tree->GetFirst() == nullptr || AllSearchForm->RecordTabs->TabIndex() != FieldSearchTab ||
          AllSearchForm->smSearchIn->Tag() != ContactsSearchTag) {
        Error = NoSearchResultsText;
        return false;
      }
      for (TVirtualNode* node = tree->GetFirst(); node != nullptr; node = tree->GetNext(node))
        if (const TSearchResultRow* row = AllSearchForm->RowOf(node)) take(row->RecordId);
      return true;
    }
    case mrAllContacts: {
      if (!FDm.VxOrg().GetConnected()) return true;
      TPlixDBQuery query(&FDm.VxOrg());
      query.SetDatabaseName(FDm.VxOrg().DatabaseName());
      // The id settles ties, so contacts with the same FileAs come in a fixed order.
      query.GetSQL().SetText(u"SELECT id FROM Contacts ORDER BY FileAs, id;");
      query.Open();
      for (; !query.GetEof(); query.Next()) take(query.GetInteger("id"));
      return true;
    }
  }
  return true;
}
