/*
 * Turns a vCard into the fields of a new contact without touching a table. ReadContactCard parses
 * the stream's lines and hands the card to ContactFieldsFromCard, which copies the single values,
 * joins the repeated ones and builds the labelled lists.
 */
#include "sections/contacts/ContactVCardImport.h"

#include "platform/rtl/Lists.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/vcard/IdVCard.h"
#include "sections/contacts/ContactVCardLabels.h"

namespace {

// The separator goes only between parts with text: an empty part, "A", an empty part and "B"
// joined by ", " give "A, B".
WideString Joined(const std::vector<WideString>& Parts, const WideString& Separator) {
  WideString text;
  for (const WideString& part : Parts) {
    if (part.empty()) continue;
    if (!text.empty()) text += Separator;
    text += part;
  }
  return text;
}

// Entries numbered by their place among all of the card's values; empty
// values are skipped but keep their number.
void NumberedEntries(const std::vector<WideString>& Values, const char16_t* Word,
                     std::vector<TContactListEntry>& Entries, WideString& Primary) {
  for (std::size_t i = 0; i < Values.size(); ++i) {
    if (Values[i].empty()) continue;
    Entries.push_back({Word + AnsiToWide(IntToStr(static_cast<Int64>(i) + 1)), Values[i]});
    // Primary must come in empty, since a value already there is kept.
    if (Primary.empty()) Primary = Values[i];
  }
}

}  // namespace

TContactCardFields ContactFieldsFromCard(const TIdVCard& Card) {
  TContactCardFields f;
  f.Name.Prefix = Joined(Card.Name.Prefixes, u" ");
  f.Name.FirstName = Card.Name.GivenName;
  f.Name.LastName = Card.Name.FamilyName;
  f.Name.MiddleName = Joined(Card.Name.AdditionalNames, u" ");
  f.Name.Suffix = Joined(Card.Name.Suffixes, u", ");
  f.Name.CompanyName = Card.Organization;
  f.Name.NickName = Joined(Card.NickNames, u", ");
  f.FullName = Card.FormattedName;
  f.JobTitle = Card.Title;
  f.Profession = Card.Role;
  if (Card.Birthday > 1) f.Birthday = Card.Birthday;
  // Addresses beyond the third are dropped, and places without one keep their default.
  for (std::size_t i = 0; i < Card.Addresses.size() && i < 3; ++i) {
    const TVCardAddress& a = Card.Addresses[i];
    f.Addresses[i] = {a.StreetAddress, a.Locality, a.Region, a.PostalCode, a.Country};
  }
  for (const TVCardTelephone& tel : Card.Telephones) {
    if (tel.Number.empty()) continue;
    f.Phones.push_back({VCardTelephoneLabel(tel.Attributes), tel.Number});
    if (f.PrimaryPhone.empty()) f.PrimaryPhone = tel.Number;
  }
  NumberedEntries(Card.EmailAddresses, u"Mail ", f.Mails, f.PrimaryMail);
  NumberedEntries(Card.URLs, u"URL ", f.URLs, f.PrimaryURL);
  for (const WideString& note : Card.Notes) {
    // Looks at the text gathered so far, so empty notes at the start add no break, while one
    // between "a" and "b" leaves an empty line.
    if (!f.Notes.empty()) f.Notes += u"\r\n";
    f.Notes += note;
  }
  return f;
}

TContactCardFields ReadContactCard(TStream& Stream) {
  // A stream that was just written stands at its end and would otherwise give no lines.
  Stream.SetPosition(0);
  TStringList lines;
  lines.LoadFromStream(Stream);
  TIdVCard card;
  card.ReadFromStrings(lines);
  return ContactFieldsFromCard(card);
}
