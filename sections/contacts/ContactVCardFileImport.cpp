/*
 * Maps a vCard to column values and stores them as one new contact row; it also lists the columns
 * a delimited file may fill. ImportFile reads and maps the card before it touches the table, then
 * appends, fills and posts the row, and cancels it when filling or posting fails. TextColumns
 * keeps no state and is registered with the import and export wizard during static initialisation,
 * so a change to the mapping reaches both ways of importing.
 */
#include "sections/contacts/ContactVCardFileImport.h"

#include <exception>

#include "datamodule/PlixDBInterface.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FieldTypes.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/vcard/IdVCard.h"
#include "sections/contacts/ContactListText.h"
#include "sections/contacts/ContactNames.h"
#include "sections/contacts/ContactVCardLabels.h"
#include "tools/import/uImportExportForm.h"

const std::vector<TContactImportField>& TContactImportFields::All() {
  static const std::vector<TContactImportField> fields = {
      {"Title", u""},
      {"FirstName", u""},
      {"Initials", u""},
      {"LastName", u""},
      {"MiddleName", u""},
      {"Suffix", u""},
      {"JobTitle", u""},
      {"CompanyName", u""},
      {"PrimaryTelephoneNumber", u""},
      {"TelephoneNumbers", u"Add to Telephones"},
      {"PrimaryEmailAddress", u""},
      {"EmailAddresses", u"Add to Mail Addresses"},
      {"PrimaryURL", u""},
      {"URLs", u"Add to URLs"},
      {"ExtraFields", u"Add to Extra Fields"},
      {"Anniversary", u""},
      {"Birthday", u""},
      {"Children", u""},
      {"Spouse", u""},
      {"ManagerName", u""},
      {"AssistantName", u""},
      {"Profession", u""},
      {"Department", u""},
      {"Hobby", u""},
      {"OfficeLocation", u""},
      {"OrganizationalIDNumber", u""},
      {"ComputerNetworkName", u""},
      {"NickName", u""},
      {"BusinessAddressStreet", u""},
      {"BusinessAddressCity", u""},
      {"BusinessAddressState", u""},
      {"BusinessAddressPostalCode", u""},
      {"BusinessAddressCountry", u""},
      {"HomeAddressStreet", u""},
      {"HomeAddressCity", u""},
      {"HomeAddressState", u""},
      {"HomeAddressPostalCode", u""},
      {"HomeAddressCountry", u""},
      {"OtherAddressStreet", u""},
      {"OtherAddressCity", u""},
      {"OtherAddressState", u""},
      {"OtherAddressPostalCode", u""},
      {"OtherAddressCountry", u""},
      {"Body", u"Notes"},
  };
  return fields;
}

namespace {

// Empty parts keep their line: "a", an empty part and "b" give three lines, the middle one empty.
// No break follows the last part.
WideString Lines(const std::vector<WideString>& Parts) {
  WideString out;
  for (size_t i = 0; i < Parts.size(); ++i) {
    if (i > 0) out += u"\r\n";
    out += Parts[i];
  }
  return out;
}

WideString NumW(Int64 Value) { return UTF8Decode(IntToStr(Value)); }

}  // namespace

// The names are string literals and the values copies, so the result stays valid after the card is
// gone. The birthday is not among the columns, as it is no text; ImportFile sets it itself.
std::vector<std::pair<const char*, WideString>> TContactVCardFileImport::TextColumns(const TIdVCard& Card) {
  std::vector<std::pair<const char*, WideString>> c;
  const TVCardName& n = Card.Name;
  // Only the first prefix and the first suffix are used; further ones do not reach the row.
  const WideString prefix = n.Prefixes.empty() ? WideString() : n.Prefixes.front();
  const WideString suffix = n.Suffixes.empty() ? WideString() : n.Suffixes.front();
  // Three sources are tried in turn: the card's sort name, the first built-in pattern, the
  // formatted name. Trim serves only the tests for blank text, so a sort name is stored with any
  // outer blanks it has.
  WideString fileAs = n.SortName;
  if (Trim(fileAs).empty()) {
    // As the editor would show it: the first file-as pattern.
    TplixPersonName person{prefix, n.GivenName, Lines(n.AdditionalNames), n.FamilyName, suffix, Card.Organization,
                           Lines(Card.NickNames)};
    // The pattern puts the company first, then last, first and middle name: without a company, Ann
    // Lee becomes "Lee Ann".
    fileAs = FormatFileAs(person, BuiltInFileAsPatterns().front());
    // A card without name parts still lists under a name.
    if (Trim(fileAs).empty()) fileAs = Card.FormattedName;
  }
  c.push_back({"FileAs", fileAs});
  c.push_back({"FullName", Card.FormattedName});
  c.push_back({"Title", prefix});
  c.push_back({"FirstName", n.GivenName});
  c.push_back({"LastName", n.FamilyName});
  c.push_back({"Suffix", suffix});
  c.push_back({"MiddleName", Lines(n.AdditionalNames)});
  c.push_back({"JobTitle", Card.Title});
  c.push_back({"CompanyName", Card.Organization});
  c.push_back({"Profession", Card.Role});
  c.push_back({"Body", Lines(Card.Notes)});
  c.push_back({"NickName", Lines(Card.NickNames)});
  // Business, home, then the mailing address, in card order.
  static const char* const addressColumns[3][5] = {
      {"BusinessAddressStreet", "BusinessAddressCity", "BusinessAddressState", "BusinessAddressPostalCode",
       "BusinessAddressCountry"},
      {"HomeAddressStreet", "HomeAddressCity", "HomeAddressState", "HomeAddressPostalCode", "HomeAddressCountry"},
      {"MailingAddressStreet", "MailingAddressCity", "MailingAddressState", "MailingAddressPostalCode",
       "MailingAddressCountry"}};
  // Addresses are assigned by position alone. With one address only the five business columns are
  // added and the others are absent from the result; a fourth address is ignored.
  for (size_t i = 0; i < 3 && i < Card.Addresses.size(); ++i) {
    const TVCardAddress& a = Card.Addresses[i];
    const WideString parts[5] = {a.StreetAddress, a.Locality, a.Region, a.PostalCode, a.Country};
    for (size_t k = 0; k < 5; ++k) c.push_back({addressColumns[i][k], parts[k]});
  }
  std::vector<TContactListEntry> phones, mails, urls;
  WideString primaryPhone, primaryMail, primaryURL;
  for (const TVCardTelephone& t : Card.Telephones) {
    if (t.Number.empty()) continue;
    phones.push_back({VCardTelephoneLabel(t.Attributes), t.Number});
    // The first number that is not empty becomes the primary one; a Preferred attribute affects
    // the label but not this choice.
    if (primaryPhone.empty()) primaryPhone = t.Number;
  }
  for (size_t i = 0; i < Card.EmailAddresses.size(); ++i) {
    if (Card.EmailAddresses[i].empty()) continue;
    // Numbered by position among all the card's addresses.
    mails.push_back({u"Email " + NumW(static_cast<Int64>(i) + 1), Card.EmailAddresses[i]});
    // If the first of two addresses is empty, the second is listed as "Email 2" and is still the
    // primary one.
    if (primaryMail.empty()) primaryMail = Card.EmailAddresses[i];
  }
  for (size_t i = 0; i < Card.URLs.size(); ++i) {
    if (Card.URLs[i].empty()) continue;
    urls.push_back({u"URL " + NumW(static_cast<Int64>(i) + 1), Card.URLs[i]});
    if (primaryURL.empty()) primaryURL = Card.URLs[i];
  }
  c.push_back({"TelephoneNumbers", WriteContactListText(phones)});
  c.push_back({"PrimaryTelephoneNumber", primaryPhone});
  c.push_back({"EmailAddresses", WriteContactListText(mails)});
  c.push_back({"PrimaryEmailAddress", primaryMail});
  c.push_back({"URLs", WriteContactListText(urls)});
  c.push_back({"PrimaryURL", primaryURL});
  // Nothing of the card goes into the extra fields, but the column is listed so that it is set to
  // the empty text.
  c.push_back({"ExtraFields", WideString()});
  return c;
}

Integer TContactVCardFileImport::ImportFile(TPlixDBTable& Contacts, const WideString& FileName, Integer FolderId,
                                            TDateTime Now) {
  TIdVCard card;
  // Loading and parsing share one handler, so a file that cannot be opened and one without a card
  // raise the same kind of message, with the file's name and the cause.
  try {
    TStringList lines;
    lines.LoadFromFile(UTF8Encode(FileName));
    card.ReadFromStrings(lines);
  } catch (const std::exception& error) {
    throw Exception("The vCard file " + UTF8Encode(FileName) + " could not be read: " + error.what());
  }
  // Mapped before Append, so an error here cannot leave a half-made row in the table.
  const auto columns = TextColumns(card);
  // The row is posted only when filled; a storing error leaves none.
  Contacts.Append();
  try {
    Contacts.SetInteger("Folder", FolderId);
    Contacts.SetDateTime("CreationTime", Now);
    Contacts.SetDateTime("LastModificationTime", Now);
    Contacts.SetWideString("EntryID", UTF8Decode(CreateGUIDText()));
    for (const auto& [column, value] : columns) {
      // Memo columns have their own setter, so the type is taken from the table for each column
      // and not fixed in the mapping.
      if (Contacts.GetFieldDataType(column) == ftWideMemo || Contacts.GetFieldDataType(column) == ftMemo)
        Contacts.SetWideMemo(column, value);
      else
        Contacts.SetWideString(column, value);
    }
    // A birthday not above 1 counts as none and is stored as 0.
    Contacts.SetDateTime("Birthday", card.Birthday > 1 ? card.Birthday : 0);
    Contacts.Post();
  } catch (const std::exception& error) {
    // Drops the row begun by Append, so the table is not left in the middle of an insert when the
    // error goes on to the caller.
    Contacts.Cancel();
    throw Exception("The contact of the vCard file " + UTF8Encode(FileName) + " could not be stored: " + error.what());
  }
  // Read only after Post, when the row has been stored.
  return Contacts.GetInteger("id");
}

namespace {
// The import and export wizard reads cards with the same mapping.
[[maybe_unused]] const bool VCardMapperRegistered =
    (RegisterVCardColumnMapper(&TContactVCardFileImport::TextColumns), true);
}  // namespace
