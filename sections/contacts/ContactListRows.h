// The rows of the contacts list and its cards: the record each list node
// carries, the columns with their texts and compare rules, the day counts
// of birthdays and anniversaries, and the custom-field columns. Nothing here
// touches a window; the section window fills and draws with these.
#pragma once

#include <vector>

#include "datamodule/NavigationTree.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Graphics.h"

class TcgCellObject;

inline constexpr Integer ContactListColumnCount = 56;
// The custom-field columns 43 to 52.
inline constexpr Integer ContactFirstExtraColumn = 43;
inline constexpr Integer ContactExtraColumnCount = 10;

// One contact of the list, filled from the Contacts columns of the same
// names; the dates are 0 when not set.
class TContactRow : public TListNodeRecord {
public:
  Integer ListItemId() const override { return Id; }

  // The flag marker's name, looked up once when first shown.
  WideString FlagName;
  bool FlagNameLoaded = false;
  TcgCellObject* Card = nullptr;
  Integer FlagImageIndex = -1;
  Integer Id = 0;
  WideString SortFileAs;
  Integer FlagId = 0;
  Integer Folder = 0;
  WideString EntryID;
  WideString FileAs, FullName, Title, FirstName, Initials, LastName, MiddleName, Suffix, JobTitle, CompanyName,
      Companies;
  TDateTime Created = 0, Modified = 0;
  WideString Mileage, Account;
  TDateTime Anniversary = 0;
  WideString AssistantName;
  TDateTime Birthday = 0;
  WideString PrimaryTelephoneNumber, TelephoneNumbers, PrimaryEmailAddress, EmailAddresses, PrimaryURL, URLs,
      ExtraFields, Body;
  WideString BusinessAddressCity, BusinessAddressCountry, BusinessAddressPostalCode, BusinessAddressState,
      BusinessAddressStreet;
  WideString Children, ComputerNetworkName, CustomerID, Department, Hobby;
  WideString HomeAddressCity, HomeAddressCountry, HomeAddressPostalCode, HomeAddressState, HomeAddressStreet;
  WideString MailingAddressCity, MailingAddressCountry, MailingAddressPostalCode, MailingAddressState,
      MailingAddressStreet;
  WideString ManagerName, NetMeetingAlias, NetMeetingServer, NickName, OfficeLocation, OrganizationalIDNumber;
  WideString OtherAddressCity, OtherAddressCountry, OtherAddressPostalCode, OtherAddressState, OtherAddressStreet;
  WideString Profession, ReferredBy, Spouse;
  // flag5, the card colour.
  Integer Color = 0;
  TDateTime CreationTime = 0, LastModificationTime = 0;
  TDateTime AnniversaryThisYear = 0;
  Integer AnniversaryDue = 0;
  TDateTime BirthdayThisYear = 0;
  Integer BirthdayDue = 0;
  // Whole days from today to the birth date (negative).
  Integer BirthDays = 0;
  WideString Extra[ContactExtraColumnCount];
};

struct TContactColumn {
  const char16_t* Caption;
  const char16_t* Hint;
  Integer Width;
  bool Shown;
  bool RightAligned;
};
// The designed column; Column 0 to 55.
const TContactColumn& ContactColumn(Integer Column);
// The designed caption of a custom-field column at the start of every fill.
WideString ContactExtraCaption(Integer Index);

// "Due today.", "Due tomorrow.", "Due in N days.", "Due yesterday." and
// "Over by N days.".
WideString ContactDueText(Integer Days);
// The same month and day in Year; a 29 February becomes 1 March in a year
// without that day. 0 for a date not above 1.
TDateTime ContactDateInYear(Word Year, TDateTime Date);
// The dates of this year and the day counts from Today's whole day.
void SetContactDayCounts(TContactRow& Row, TDateTime Today);
// The cell text of the list; Today is the clock the age is counted on.
WideString ContactCellText(const TContactRow& Row, Integer Column, TDateTime Today);

// Text columns: by UTF-16 code units with only a to z folded to capitals, a
// prefix first.
Integer CompareContactText(const WideString& A, const WideString& B);
// Negative when A sorts before B; column 0 compares the flag names, which the
// caller has looked up.
Integer CompareContactRows(const TContactRow& A, const TContactRow& B, Integer Column);
// The sort key of a text column (and of column 0, the flag name) with a to z
// folded: two rows' keys compare as plain UTF-16 strings exactly as
// CompareContactRows compares the rows. False for the other columns.
bool ContactSortKey(const TContactRow& Row, Integer Column, WideString& Key);

// The labels of the custom fields met in a fill, at most ten, in order of
// first appearance.
class TContactExtraLabels {
public:
  // Puts the values of the row's ExtraFields into its Extra columns.
  void Take(TContactRow& Row);
  const std::vector<WideString>& Labels() const noexcept { return FLabels; }

private:
  std::vector<WideString> FLabels;
};

// An address of the card: the non-empty parts, each followed by CR LF.
WideString ContactAddressText(const WideString& Street, const WideString& City, const WideString& State,
                              const WideString& PostalCode, const WideString& Country);
// The flag column's balloon: "Flagged as " and the name, "&amp;" read as
// "and", wrapped at 90 characters and trimmed; empty without a marker.
WideString ContactFlagBalloonText(const WideString& FlagName);

// The background of a list cell. Without alternate colours: the row's colour,
// the window colour for 0, clNone and clWindow. With them: the base colour
// under the mouse, the tinted window colour on odd rows, else the window
// colour.
TColor ContactRowBackground(Integer RowColor, bool Alternate, bool Hot, bool OddRow, Integer Tint, TColor Window,
                            TColor Base);
