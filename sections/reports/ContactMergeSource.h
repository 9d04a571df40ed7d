// The contacts a merge print runs over and the values their field codes
// take: the data module's Contacts table at its current row, the system's
// date and time, the full business address and the contact's extra fields.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "sections/reports/MergeCodes.h"

class Tdm;
class TPlixDBTable;

// The field codes of the contact at the table's current row.
class TContactMergeFields : public TMergeFields {
public:
  explicit TContactMergeFields(TPlixDBTable& Contacts, std::function<TDateTime()> Clock = Now);
  // "Sys.CurrentTime", "Sys.ShortDate", "Sys.LongDate", "FullBusinessAddress"
  // (street, city, state and postal code each followed by CR LF when not
  // empty, then the country), a column of the table (date-time columns as a
  // short date, empty at 1 or less), else the value of the first line of
  // "ExtraFields" (name, tab, value) with that name; empty otherwise.
  WideString GetFieldValue(const WideString& Code) const override;

private:
  TPlixDBTable& FContacts;
  std::function<TDateTime()> FClock;
};

// The range choices of the merge print window, in the order of its radio
// buttons.
enum TMergeRange { mrInFolder, mrAllContacts, mrOnlySelected, mrUseQuery };

// The contact ids a range gives, in printing order.
class TContactMergeSource {
public:
  explicit TContactMergeSource(Tdm& Dm) : FDm(Dm) {}
  // False with the error text for the user when the range gives no rows to
  // use (the contacts window or the search window missing, an empty result
  // list, or results of anything but a field search of the contacts).
  // Ids of 0 or less are left out.
  bool ContactIds(TMergeRange Range, std::vector<Integer>& Ids, WideString& Error) const;

private:
  Tdm& FDm;
};

inline constexpr const char16_t* NoContactsSectionText =
    u"You must open the Contacts Section first to get records to use.";
inline constexpr const char16_t* NoSearchWindowText = u"You must run the Database Search first to get records to use.";
inline constexpr const char16_t* NoSearchResultsText =
    u"There are no records in the results list of the Database Search to use. Switch to Search By Field, then "
    u"search for some Contacts.";
