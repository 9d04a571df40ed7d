/*
 * Turns contact rows of the database into vCard 2.1 text and saves it. FromRow copies the row the
 * table stands on into plain fields, Card renders those fields as one card, and Add appends the
 * card to the text that SaveToFile writes in one go. The caller has to position the table before
 * each FromRow, and nothing reaches the disk until SaveToFile.
 */
#include "sections/contacts/ContactVCardWriter.h"

#include <fstream>

#include "datamodule/PlixDBInterface.h"
#include "platform/rtl/Exception.h"
#include "platform/vcard/VCardPropertyLine.h"
#include "platform/win/WholeFile.h"
#include "sections/contacts/ContactColumns.h"

TContactVCardFields TContactVCardFields::FromRow(const TPlixDBTable& Row) {
  TContactVCardFields f;
  auto text = [&Row](const char* Column) { return Row.GetWideString(Column); };
  f.LastName = text("LastName");
  f.FirstName = text("FirstName");
  f.MiddleName = text("MiddleName");
  f.Title = text("Title");
  f.Suffix = text("Suffix");
  f.FullName = text("FullName");
  f.NickName = text("NickName");
  f.CompanyName = text("CompanyName");
  f.JobTitle = text("JobTitle");
  f.PrimaryTelephoneNumber = text("PrimaryTelephoneNumber");
  f.BusinessAddressStreet = text("BusinessAddressStreet");
  f.BusinessAddressCity = text("BusinessAddressCity");
  f.BusinessAddressState = text("BusinessAddressState");
  f.BusinessAddressPostalCode = text("BusinessAddressPostalCode");
  f.BusinessAddressCountry = text("BusinessAddressCountry");
  f.Profession = text("Profession");
  f.Birthday = ContactDateFromColumn(Row.GetDateTime("Birthday"));
  f.PrimaryEmailAddress = text("PrimaryEmailAddress");
  return f;
}

AnsiString TContactVCardWriter::Card(const TContactVCardFields& C) {
  AnsiString out = "BEGIN:VCARD\r\nVERSION:2.1\r\n";
  auto line = [&out](const AnsiString& Name, const std::vector<AnsiString>& Parameters,
                     const std::vector<WideString>& Components) {
    out += VCardPropertyLine(Name, Parameters, Components) + "\r\n";
  };
  // The N parts are positional in vCard: family, given, additional, prefix, suffix. Title is the
  // prefix, and an empty part must still hold its place.
  line("N", {}, {C.LastName, C.FirstName, C.MiddleName, C.Title, C.Suffix});
  line("FN", {}, {C.FullName});
  line("NICKNAME", {}, {C.NickName});
  line("ORG", {}, {C.CompanyName});
  line("TITLE", {}, {C.JobTitle});
  line("TEL", {"WORK", "VOICE"}, {C.PrimaryTelephoneNumber});
  // Seven positional parts: the empty first one is the post office box and the constant fills the
  // extended address, so the street comes third.
  line("ADR", {"WORK"},
       {WideString(), u"office", C.BusinessAddressStreet, C.BusinessAddressCity, C.BusinessAddressState,
        C.BusinessAddressPostalCode, C.BusinessAddressCountry});
  line("ROLE", {}, {C.Profession});
  // Digits need no escaping, so this line bypasses VCardPropertyLine; 12 March 1980 gives
  // BDAY:19800312.
  if (C.Birthday > 1) out += "BDAY:" + FormatDateTime("yyyymmdd", C.Birthday) + "\r\n";
  line("EMAIL", {"PREF", "INTERNET"}, {C.PrimaryEmailAddress});
  out += "END:VCARD\r\n\r\n";
  return out;
}

void TContactVCardWriter::SaveToFile(const AnsiString& FileName) const {
  // Through the file layer: a file the program holds (the open database)
  // is refused with the layer's "Cannot create file" error, not written over.
  WriteWholeFile(FileName, FText);
}
