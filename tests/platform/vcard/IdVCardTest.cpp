// The vCard reader on the example cards of the vCard standards, on 2.1 cards
// written for the tests from the 2.1 rules, and on bad input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "VCardTestSupport.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Strings.h"
#include "platform/vcard/IdVCard.h"

namespace {

using A = TVCardTelephoneAttribute;

// Builds the expected set. Tests compare it as a whole, so an attribute too many fails just as a
// missing one does.
TVCardTelephoneAttributes Attrs(std::initializer_list<A> Items) { return TVCardTelephoneAttributes(Items); }

TEST(IdVCardStandardCards, TelephoneTypesOf30) {
  const TIdVCard card = ReadCardFile("rfc2426-tel.vcf");
  EXPECT_EQ(card.Version, "3.0");
  ASSERT_EQ(card.Telephones.size(), 2u);
  EXPECT_EQ(card.Telephones[0].Number, u"+1-213-555-1234");
  EXPECT_EQ(card.Telephones[0].Attributes, Attrs({A::Work, A::Voice, A::Preferred, A::VoiceMessaging}));
  EXPECT_EQ(card.Telephones[1].Number, u"+1-213-555-9876");
  // A Voice or Preferred added by default would fail here, as the set must hold these two and no
  // more.
  EXPECT_EQ(card.Telephones[1].Attributes, Attrs({A::Work, A::VoiceMessaging}));
}

// Complete is true although more cards follow: reading ends at the END of the first card, and
// nothing of the later ones is added to the lists.
TEST(IdVCardStandardCards, AuthorsCardsOf30ReadTheFirstCardOnly) {
  const TIdVCard card = ReadCardFile("rfc2426-authors.vcf");
  EXPECT_TRUE(card.Complete);
  EXPECT_EQ(card.FormattedName, u"Frank Dawson");
  EXPECT_EQ(card.Organization, u"Lotus Development Corporation");
  // The parts of the name are not guessed from the formatted name; they stay empty while
  // FormattedName is filled.
  EXPECT_EQ(card.Name.FamilyName, u"");
  ASSERT_EQ(card.Addresses.size(), 1u);
  const TVCardAddress& a = card.Addresses[0];
  // The street was folded onto a second line just before a separator.
  EXPECT_EQ(a.POBox, u"");
  EXPECT_EQ(a.ExtendedAddress, u"");
  EXPECT_EQ(a.StreetAddress, u"6544 Battleford Drive");
  EXPECT_EQ(a.Locality, u"Raleigh");
  EXPECT_EQ(a.Region, u"NC");
  EXPECT_EQ(a.PostalCode, u"27613-3502");
  EXPECT_EQ(a.Country, u"U.S.A.");
  EXPECT_EQ(a.Types, TVCardAddressTypes({TVCardAddressType::Work, TVCardAddressType::Postal,
                                         TVCardAddressType::Parcel}));
  ASSERT_EQ(card.Telephones.size(), 2u);
  EXPECT_EQ(card.Telephones[0].Attributes, Attrs({A::Voice, A::VoiceMessaging, A::Work}));
  EXPECT_EQ(card.Telephones[1].Number, u"+1-919-676-9564");
  EXPECT_EQ(card.Telephones[1].Attributes, Attrs({A::Fax, A::Work}));
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(card.EmailAddresses, (std::vector<WideString>{u"Frank_Dawson@Lotus.com", u"fdawson@earthlink.net"}));
  EXPECT_EQ(card.URLs, std::vector<WideString>{u"http://home.earthlink.net/~fdawson"});
}

TEST(IdVCardStandardCards, AuthorsCardOf40) {
  const TIdVCard card = ReadCardFile("rfc6350-author.vcf");
  EXPECT_EQ(card.Version, "4.0");
  EXPECT_EQ(card.FormattedName, u"Simon Perreault");
  EXPECT_EQ(card.Name.FamilyName, u"Perreault");
  EXPECT_EQ(card.Name.GivenName, u"Simon");
  EXPECT_TRUE(card.Name.AdditionalNames.empty());
  EXPECT_TRUE(card.Name.Prefixes.empty());
  // A blank does not separate list entries, so "ing. jr" remains one suffix.
  EXPECT_EQ(card.Name.Suffixes, (std::vector<WideString>{u"ing. jr", u"M.Sc."}));
  // 0 stands for no birthday, and a partial date must not be completed with an invented year.
  EXPECT_EQ(card.Birthday, 0) << "a birthday without a year is no date";
  EXPECT_EQ(card.Organization, u"Viagenie");
  ASSERT_EQ(card.Addresses.size(), 1u);
  EXPECT_EQ(card.Addresses[0].ExtendedAddress, u"Suite D2-630");
  EXPECT_EQ(card.Addresses[0].StreetAddress, u"2875 Laurier");
  EXPECT_EQ(card.Addresses[0].Locality, u"Quebec");
  EXPECT_EQ(card.Addresses[0].PostalCode, u"G1V 2M2");
  EXPECT_EQ(card.Addresses[0].Country, u"Canada");
  ASSERT_EQ(card.Telephones.size(), 2u);
  // A semicolon does not end a telephone value, so the extension stays part of the number.
  EXPECT_EQ(card.Telephones[0].Number, u"+1-418-656-9254;ext=102");
  EXPECT_EQ(card.Telephones[0].Attributes, Attrs({A::Work, A::Voice, A::Preferred}));
  EXPECT_EQ(card.Telephones[1].Number, u"+1-418-262-6501");
  EXPECT_EQ(card.Telephones[1].Attributes, Attrs({A::Work, A::Cellular, A::Voice, A::Video}));
  EXPECT_EQ(card.EmailAddresses, std::vector<WideString>{u"simon.perreault@viagenie.ca"});
  EXPECT_EQ(card.URLs, std::vector<WideString>{u"http://nomis80.org"});
}

TEST(IdVCard21Cards, QuotedPrintableUtf8WithSoftBreaksGroupsAndLineBreaks) {
  const TIdVCard card = ReadCardFile("v21-utf8-qp.vcf");
  EXPECT_EQ(card.Version, "2.1");
  EXPECT_EQ(card.Name.FamilyName, u"Müller");
  EXPECT_EQ(card.Name.GivenName, u"Jürgen");
  EXPECT_EQ(card.Name.Prefixes, std::vector<WideString>{u"Dr."});
  EXPECT_EQ(card.FormattedName, u"Dr. Jürgen Müller");
  EXPECT_EQ(card.Organization, u"Stadtwerke");
  EXPECT_EQ(card.Title, u"Leiter");
  ASSERT_EQ(card.Telephones.size(), 4u);
  EXPECT_EQ(card.Telephones[0].Attributes, Attrs({A::Work, A::Voice}));
  EXPECT_EQ(card.Telephones[1].Attributes, Attrs({A::Home, A::Fax}));
  // The entry is kept with its attributes, so the positions in the list still match the TEL lines
  // of the card.
  EXPECT_EQ(card.Telephones[2].Number, u"") << "an empty number keeps its place";
  EXPECT_EQ(card.Telephones[2].Attributes, Attrs({A::Cellular}));
  EXPECT_EQ(card.Telephones[3].Attributes, Attrs({A::Pager, A::Preferred}));
  ASSERT_EQ(card.Addresses.size(), 1u);
  // An encoded line break inside one address part arrives as CR LF and does not end the property.
  EXPECT_EQ(card.Addresses[0].StreetAddress, u"Hauptstraße 1\r\nHinterhaus");
  EXPECT_EQ(card.Addresses[0].Locality, u"Berlin") << "the soft break joins the line without a blank";
  EXPECT_EQ(card.Addresses[0].PostalCode, u"10115");
  EXPECT_EQ(card.Addresses[0].Country, u"Deutschland");
  EXPECT_EQ(card.EmailAddresses, std::vector<WideString>{u"juergen@example.de"});
  EXPECT_EQ(card.Notes, std::vector<WideString>{u"Erste Zeile\r\nZweite Zeile mit ä"});
  EXPECT_EQ(card.Birthday, EncodeDate(1965, 4, 12));
}

TEST(IdVCard21Cards, EightBitCharsets) {
  const TIdVCard card = ReadCardFile("v21-latin1.vcf");
  EXPECT_EQ(card.Name.FamilyName, u"Niño");
  EXPECT_EQ(card.Name.GivenName, u"José");
  EXPECT_EQ(card.FormattedName, u"José Niño");
  // No CHARSET and no valid UTF-8: windows-1252, where 0x80 is the euro sign.
  EXPECT_EQ(card.Organization, u"Café €uro");
  EXPECT_EQ(card.EmailAddresses, std::vector<WideString>{u"jose@example.es"});
}

TEST(IdVCard21Cards, LowerCaseNamesBareTypesAndFoldingKeepingTheBlank) {
  const TIdVCard card = ReadCardFile("v21-lower.vcf");
  EXPECT_TRUE(card.Complete);
  EXPECT_EQ(card.Name.FamilyName, u"lee");
  EXPECT_EQ(card.Name.Prefixes, std::vector<WideString>{u"dr."});
  EXPECT_EQ(card.FormattedName, u"Dr. Ann Lee");
  ASSERT_EQ(card.Telephones.size(), 2u);
  EXPECT_EQ(card.Telephones[0].Attributes, Attrs({A::Work, A::Voice}));
  EXPECT_EQ(card.Telephones[1].Attributes, Attrs({A::Cellular, A::Car}));
  // The empty address in the middle is kept as well, so the third address stays at index 2.
  EXPECT_EQ(card.EmailAddresses, (std::vector<WideString>{u"ann@example.com", u"", u"ann.lee@example.org"}));
  EXPECT_EQ(card.URLs, std::vector<WideString>{u"http://example.com/ann"});
  ASSERT_EQ(card.Addresses.size(), 1u);
  EXPECT_EQ(card.Addresses[0].Types, TVCardAddressTypes({TVCardAddressType::Home}));
  EXPECT_EQ(card.Addresses[0].Region, u"West Yorkshire");
  EXPECT_EQ(card.NickNames, std::vector<WideString>{u"Annie"});
}

TEST(IdVCard30Cards, EscapesAndLists) {
  const TIdVCard card = ReadCardFile("v30-escapes.vcf");
  // An escaped separator belongs to the text: the semicolon stays inside the family name instead
  // of starting the given name.
  EXPECT_EQ(card.Name.FamilyName, u"O;Brien");
  EXPECT_EQ(card.Name.GivenName, u"Sea,n");
  EXPECT_EQ(card.Name.AdditionalNames, (std::vector<WideString>{u"Pat", u"Mike"}));
  EXPECT_EQ(card.Name.Prefixes, (std::vector<WideString>{u"Mr.", u"Dr."}));
  // The escaped comma keeps this as one suffix, while plain commas split the additional names and
  // the prefixes above into two entries each.
  EXPECT_EQ(card.Name.Suffixes, std::vector<WideString>{u"Jr., Esq."});
  EXPECT_EQ(card.Name.SortName, u"OBrien");
  EXPECT_EQ(card.FormattedName, u"Sean O;Brien");
  EXPECT_EQ(card.Organization, u"Acme, Inc.");
  // The backslash before "temp" is still there in the second note and has not turned into a tab.
  EXPECT_EQ(card.Notes, (std::vector<WideString>{u"Line one\r\nLine two\\ok, yes", u"C:\\temp stays"}));
  EXPECT_EQ(card.NickNames, (std::vector<WideString>{u"Shay", u"Seanie"}));
  ASSERT_EQ(card.Addresses.size(), 1u);
  EXPECT_EQ(card.Addresses[0].StreetAddress, u"1 Main St.\r\nApt 2");
  EXPECT_EQ(card.Addresses[0].Locality, u"Town;ville");
  EXPECT_EQ(card.EmailAddresses, (std::vector<WideString>{u"", u"sean@example.com"}));
  EXPECT_EQ(card.Birthday, EncodeDate(1970, 1, 31));
}

// Small cards inline: one property or rule each.
struct TPropertyCase {
  // The whole card as a C string, which ends at the first NUL; cards with NUL bytes therefore have
  // a test of their own.
  const char* Card;
  const char16_t* Expected;
  // Picks the one field to compare and returns it as text, so names, notes and dates can share one
  // table.
  WideString (*Field)(const TIdVCard&);
};

WideString Formatted(const TIdVCard& c) { return c.FormattedName; }
WideString SortName(const TIdVCard& c) { return c.Name.SortName; }
WideString Organization(const TIdVCard& c) { return c.Organization; }
// The marker tells a card without notes from one with an empty note, and avoids indexing an empty
// list.
WideString FirstNote(const TIdVCard& c) { return c.Notes.empty() ? u"<none>" : c.Notes[0]; }
WideString Family(const TIdVCard& c) { return c.Name.FamilyName; }
WideString Role(const TIdVCard& c) { return c.Role; }
// Shows 0 as "none", so a rejected date cannot pass for a formatted one.
WideString Birthday(const TIdVCard& c) { return c.Birthday == 0 ? u"none" : UTF8Decode(FormatDateTime("yyyy-mm-dd", c.Birthday)); }

// Several pairs differ only in version. Unfolding "Long", line break, two blanks, "name" drops the
// break and one blank in 3.0, giving one blank, but only the break in 2.1, giving two. A lone byte
// E9 is invalid UTF-8: 3.0 yields U+FFFD, while 2.1 falls back to windows-1252 and reads é, as it
// also does for an unknown charset.
TEST(IdVCardRules, PropertyTable) {
  // In 2.1 a doubled backslash and an escaped semicolon are resolved, but \n and \, stay as
  // written; in 4.0 \N becomes CR LF. In quoted-printable =3D becomes an equals sign, =ZZ is no
  // hex pair and stays, and blanks after a final = are ignored, so "pad=" and " ded" join to "pad
  // ded". ORG gives its first part only, a group prefix such as "A." is dropped, and the first FN
  // wins over a second.
  const TPropertyCase cases[] = {
      {"BEGIN:VCARD\nVERSION:4.0\nN;SORT-AS=\"Harten,Rene\":van der Harten;Rene;;;\nEND:VCARD", u"Harten Rene", SortName},
      {"BEGIN:VCARD\nVERSION:3.0\nFN:First\nFN:Second\nEND:VCARD", u"First", Formatted},
      {"BEGIN:VCARD\nVERSION:3.0\nFN:Long\n  name\nEND:VCARD", u"Long name", Formatted},
      {"BEGIN:VCARD\nVERSION:2.1\nFN:Long\n  name\nEND:VCARD", u"Long  name", Formatted},
      {"BEGIN:VCARD\nVERSION:3.0\nFN:caf\xC3\xA9\nEND:VCARD", u"café", Formatted},
      {"BEGIN:VCARD\nVERSION:3.0\nFN:caf\xE9\nEND:VCARD", u"caf\uFFFD", Formatted},
      {"BEGIN:VCARD\nVERSION:2.1\nFN:caf\xC3\xA9\nEND:VCARD", u"café", Formatted},
      {"BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=windows-1251:\xCF\xF0\xE8\nEND:VCARD", u"При", Formatted},
      {"BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=no-such-set:caf\xE9\nEND:VCARD", u"café", Formatted},
      {"BEGIN:VCARD\nVERSION:2.1\nFN;QUOTED-PRINTABLE:a=3Db=\nEND:VCARD", u"a=b=", Formatted},
      {"BEGIN:VCARD\nVERSION:2.1\nFN;ENCODING=QUOTED-PRINTABLE:cut=", u"cut=", Formatted},
      {"BEGIN:VCARD\nVERSION:2.1\nFN;ENCODING=QUOTED-PRINTABLE:pad= \t\n ded\nEND:VCARD", u"pad ded", Formatted},
      {"BEGIN:VCARD\nVERSION:2.1\nFN;ENCODING=QUOTED-PRINTABLE:odd=4=ZZ\nEND:VCARD", u"odd=4=ZZ", Formatted},
      {"BEGIN:VCARD\nVERSION:2.1\nFN;ENCODING=BASE64:SGVsbG8=\nEND:VCARD", u"Hello", Formatted},
      {"BEGIN:VCARD\nVERSION:2.1\nN:a\\;b;c\nEND:VCARD", u"a;b", Family},
      {"BEGIN:VCARD\nVERSION:2.1\nNOTE:a\\nb\\,c\\\\d\nEND:VCARD", u"a\\nb\\,c\\d", FirstNote},
      {"BEGIN:VCARD\nVERSION:4.0\nNOTE:a\\Nb\nEND:VCARD", u"a\r\nb", FirstNote},
      {"BEGIN:VCARD\nVERSION:3.0\nORG:Big Co;Sales;East\nEND:VCARD", u"Big Co", Organization},
      {"BEGIN:VCARD\nVERSION:3.0\nA.ROLE:Lead\nEND:VCARD", u"Lead", Role},
      {"junk\nBEGIN:VCARD\nFN:No version\nEND:VCARD", u"No version", Formatted},
      // A nested card (2.1 AGENT) is skipped whole.
      {"BEGIN:VCARD\nVERSION:2.1\nAGENT:\nBEGIN:VCARD\nFN:Agent\nEND:VCARD\nFN:Owner\nEND:VCARD", u"Owner", Formatted},
      {"BEGIN:VCARD\nVERSION:3.0\nBDAY:1996-04-15\nEND:VCARD", u"1996-04-15", Birthday},
      {"BEGIN:VCARD\nVERSION:3.0\nBDAY:19531015T231000Z\nEND:VCARD", u"1953-10-15", Birthday},
      {"BEGIN:VCARD\nVERSION:4.0\nBDAY:--0415\nEND:VCARD", u"none", Birthday},
      {"BEGIN:VCARD\nVERSION:4.0\nBDAY:1985\nEND:VCARD", u"none", Birthday},
      {"BEGIN:VCARD\nVERSION:4.0\nBDAY:1985-02-30\nEND:VCARD", u"none", Birthday},
      {"BEGIN:VCARD\nVERSION:4.0\nBDAY;VALUE=text:circa 1800\nEND:VCARD", u"none", Birthday},
  };
  // Of the birthdays, a full date counts with or without a time: 19531015T231000Z gives
  // 1953-10-15, not moved to another day. A missing year, a year alone, free text and the
  // impossible February 30 all give none.
  for (const TPropertyCase& c : cases) {
    // All rows share one EXPECT, so the trace is what names the failing card.
    SCOPED_TRACE(c.Card);
    EXPECT_EQ(c.Field(ReadCardText(c.Card)), WideString(c.Expected));
  }
}

TEST(IdVCardRules, TelephoneNumbersAndTypes) {
  // Repeated TYPE parameters and comma lists add up, so the first line gets three attributes. The
  // TEL: prefix inside the value is removed whatever its case, leaving 5. PREF=2 also counts as
  // preferred, not just rank 1. The value "tel:" leaves an empty number whose entry is kept, and
  // the type text has no attribute, so the last set is empty.
  const TIdVCard card = ReadCardText(
      "BEGIN:VCARD\nVERSION:4.0\n"
      "TEL;TYPE=home;TYPE=bbs,modem:TEL:5\n"
      "TEL;TYPE=isdn,pcs;PREF=2:6\n"
      "TEL:tel:\n"
      "TEL;TYPE=text:7\n"
      "END:VCARD");
  ASSERT_EQ(card.Telephones.size(), 4u);
  EXPECT_EQ(card.Telephones[0].Number, u"5");
  EXPECT_EQ(card.Telephones[0].Attributes, Attrs({A::Home, A::BBS, A::Modem}));
  EXPECT_EQ(card.Telephones[1].Attributes, Attrs({A::ISDN, A::PCS, A::Preferred}));
  EXPECT_EQ(card.Telephones[2].Number, u"");
  EXPECT_TRUE(card.Telephones[3].Attributes.Empty());
}

TEST(IdVCardBadInput, NoCardIsAnError) {
  // The inputs are an empty text, a card body without BEGIN, another kind of object, three NUL
  // bytes, and BEGIN:VCARDS, which shows that the name must match in full and not only at its
  // start.
  for (const AnsiString& text : {AnsiString(), AnsiString("FN:Nobody\nEND:VCARD"),
                                 AnsiString("BEGIN:VCALENDAR\nEND:VCALENDAR"), AnsiString(3, '\0'),
                                 AnsiString("BEGIN:VCARDS\nEND:VCARD")}) {
    TStringList lines;
    lines.SetText(text);
    // A new card for each text, so no pass depends on what an earlier one left behind.
    TIdVCard card;
    EXPECT_THROW(card.ReadFromStrings(lines), EIdVCardError) << text;
  }
}

// A missing END is reported through Complete, not by an exception. The last line has no line break
// after it and must still be read, so TEL:1 counts.
TEST(IdVCardBadInput, ACardWithoutEndGivesWhatWasRead) {
  const TIdVCard card = ReadCardText("BEGIN:VCARD\nVERSION:3.0\nFN:Half\nEMAIL:a@b\nTEL:1");
  EXPECT_FALSE(card.Complete);
  EXPECT_EQ(card.FormattedName, u"Half");
  EXPECT_EQ(card.EmailAddresses, std::vector<WideString>{u"a@b"});
  ASSERT_EQ(card.Telephones.size(), 1u);
}

TEST(IdVCardBadInput, NulBytesAndLinesWithoutColon) {
  AnsiString text = "BEGIN:VCARD\nVERSION:3.0\nFN:a";
  // The NUL is appended as a single character, because text built from a literal would end at it.
  text += '\0';
  // A line without a colon, a lone colon and bare semicolons name no property. They are passed
  // over, and the EMAIL after them is still read.
  text += "b\nno colon here\n:\n;;;\nEMAIL:x@y\nEND:VCARD";
  const TIdVCard card = ReadCardText(text);
  // The length 3 is given, since otherwise the expected text would stop after the "a".
  EXPECT_EQ(card.FormattedName, WideString(u"a\0b", 3));
  EXPECT_EQ(card.EmailAddresses, std::vector<WideString>{u"x@y"});
  EXPECT_TRUE(card.Complete);
}

TEST(IdVCardBadInput, OverlongLinesAreSkippedWhole) {
  // A 10 MB line, and a 5 MB picture folded as writers fold base64.
  AnsiString text = "BEGIN:VCARD\nVERSION:3.0\nNOTE:" + AnsiString(10 * 1024 * 1024, 'x') + "\nFN:After\n";
  text += "PHOTO;ENCODING=b;TYPE=JPEG:";
  // 5 * 1024 * 1024 / 72 gives 72817 folded lines. Each is short, and only together do they make a
  // value of 5242824 characters, so the size has to be watched while unfolding.
  for (int i = 0; i < 5 * 1024 * 1024 / 72; ++i) text += "\n " + AnsiString(72, 'A');
  text += "\nEMAIL:after@photo\nEND:VCARD";
  const TIdVCard card = ReadCardText(text);
  // The overlong note is dropped, not cut to the limit. The FN and EMAIL that follow the two large
  // properties show that reading resumes at the next real line.
  EXPECT_TRUE(card.Notes.empty());
  EXPECT_EQ(card.FormattedName, u"After");
  EXPECT_EQ(card.EmailAddresses, std::vector<WideString>{u"after@photo"});
  EXPECT_TRUE(card.Complete);
}

TEST(IdVCardBadInput, ALineJustBelowTheLimitIsKept) {
  // The limit counts name, colon and value: "NOTE:" takes 5, so this line is exactly MaxLineLength
  // long and is still accepted.
  const std::size_t room = TIdVCard::MaxLineLength - 5;  // "NOTE:" and the value
  const TIdVCard card = ReadCardText("BEGIN:VCARD\nVERSION:3.0\nNOTE:" + AnsiString(room, 'n') + "\nEND:VCARD");
  ASSERT_EQ(card.Notes.size(), 1u);
  EXPECT_EQ(card.Notes[0].size(), room);
}

TEST(IdVCardBadInput, ASoftBreakDoesNotSwallowTheEnd) {
  // The final = asks for the next line to be joined, but that line is END:VCARD. The reader must
  // let it end the card, which leaves the = in the note, and the FN after it belongs to no card
  // read here.
  const TIdVCard card =
      ReadCardText("BEGIN:VCARD\nVERSION:2.1\nNOTE;ENCODING=QUOTED-PRINTABLE:open=\nEND:VCARD\nFN:Second card");
  EXPECT_TRUE(card.Complete);
  EXPECT_EQ(card.Notes, std::vector<WideString>{u"open="});
  EXPECT_EQ(card.FormattedName, u"");
}

TEST(IdVCardBadInput, ReadingAgainClearsTheFields) {
  TIdVCard card;
  TStringList lines;
  lines.SetText("BEGIN:VCARD\nVERSION:3.0\nFN:One\nEMAIL:a@b\nEND:VCARD");
  card.ReadFromStrings(lines);
  // The second card has neither FN nor EMAIL, so anything left over from the first would show in
  // those fields.
  lines.SetText("BEGIN:VCARD\nVERSION:3.0\nTEL:2\nEND:VCARD");
  card.ReadFromStrings(lines);
  EXPECT_EQ(card.FormattedName, u"");
  EXPECT_TRUE(card.EmailAddresses.empty());
  // One entry, so the list is filled afresh by the second reading.
  EXPECT_EQ(card.Telephones.size(), 1u);
}

}  // namespace
