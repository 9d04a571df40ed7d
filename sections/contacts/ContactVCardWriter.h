// The vCard export of contacts: one 2.1 card per contact, in the line order
// and with the names other readers of these files expect, every value
// escaped and, when it holds line breaks or characters outside ASCII,
// written as UTF-8 in QUOTED-PRINTABLE (VCardPropertyLine).
#pragma once

#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Types.h"

class TPlixDBTable;

// The columns of a Contacts row that a card carries.
struct TContactVCardFields {
  WideString LastName, FirstName, MiddleName, Title, Suffix;
  WideString FullName, NickName, CompanyName, JobTitle;
  WideString PrimaryTelephoneNumber;
  WideString BusinessAddressStreet, BusinessAddressCity, BusinessAddressState, BusinessAddressPostalCode,
      BusinessAddressCountry;
  WideString Profession;
  // Not above 1: no birthday.
  TDateTime Birthday = 0;
  WideString PrimaryEmailAddress;

  // The row the table is positioned on.
  static TContactVCardFields FromRow(const TPlixDBTable& Row);
};

class TContactVCardWriter {
public:
  // BEGIN, VERSION, N, FN, NICKNAME, ORG, TITLE, TEL, ADR, ROLE, BDAY (only
  // with a birthday), EMAIL and END, each ending in CR LF, then an empty
  // line; every line is written also when its value is empty.
  static AnsiString Card(const TContactVCardFields& Contact);
  void Add(const TContactVCardFields& Contact) { FText += Card(Contact); }
  const AnsiString& Text() const noexcept { return FText; }
  // The cards into the file, replacing it; raises when it cannot be written.
  void SaveToFile(const AnsiString& FileName) const;

private:
  AnsiString FText;
};
