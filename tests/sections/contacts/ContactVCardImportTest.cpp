// What a vCard fills in a new contact, on the reader's fixture cards and on
// small cards made here.
#include <gtest/gtest.h>

#include "platform/rtl/Streams.h"
#include "platform/vcard/IdVCard.h"
#include "sections/contacts/ContactVCardImport.h"
#include "tests/platform/vcard/VCardTestSupport.h"

namespace {

// Puts the text in a memory stream and reads it as a card. The stream is handed over as the write
// left it, at its end, so the reader has to start from the beginning by itself.
TContactCardFields FromText(const AnsiString& Text) {
  TMemoryStream stream;
  stream.WriteBuffer(Text.data(), static_cast<Int64>(Text.size()));
  return ReadContactCard(stream);
}

TEST(ContactVCardImportTest, TelephoneLabelsComeFromTheTypesAndEmptyNumbersAreSkipped) {
  const TContactCardFields f = FromText(
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nN:Lee;Ann;;;\r\nTEL;TYPE=HOME:\r\n"
      "TEL;TYPE=WORK,FAX:+44 20 1\r\nTEL:555\r\nEND:VCARD\r\n");
  // The HOME number is empty and yields no entry. WORK and FAX become words before "Number", and a
  // number without types is called "Telephone Number". The primary number is the first one kept,
  // not the first TEL line.
  EXPECT_EQ(f.Phones, (std::vector<TContactListEntry>{{u"Work Fax Number", u"+44 20 1"}, {u"Telephone Number", u"555"}}));
  EXPECT_EQ(f.PrimaryPhone, u"+44 20 1");
  EXPECT_EQ(f.Name.FirstName, u"Ann");
  EXPECT_EQ(f.Name.LastName, u"Lee");
  EXPECT_EQ(f.FullName, u"Ann Lee");
}

TEST(ContactVCardImportTest, MailsAndURLsAreNumberedOverAllOfThem) {
  const TContactCardFields f = FromText(
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:X\r\nEMAIL:\r\nEMAIL:a@example.org\r\nEMAIL:b@example.org\r\n"
      "URL:http://one.example\r\nEND:VCARD\r\n");
  // The empty EMAIL still uses up number 1, so the two kept addresses are Mail 2 and Mail 3. The
  // primary mail is nevertheless the first address that has text.
  EXPECT_EQ(f.Mails, (std::vector<TContactListEntry>{{u"Mail 2", u"a@example.org"}, {u"Mail 3", u"b@example.org"}}));
  EXPECT_EQ(f.PrimaryMail, u"a@example.org");
  EXPECT_EQ(f.URLs, (std::vector<TContactListEntry>{{u"URL 1", u"http://one.example"}}));
  EXPECT_EQ(f.PrimaryURL, u"http://one.example");
}

TEST(ContactVCardImportTest, AddressesGoInCardOrderWhateverTheirTypes) {
  const TContactCardFields f = FromText(
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:X\r\nADR;TYPE=HOME:;;1 Main St;Springfield;IL;62701;USA\r\n"
      "ADR;TYPE=WORK:PO 9;Suite 2;5 Elm Rd;Leeds;;LS1;UK\r\nADR:;;a;b;c;d;e\r\nADR:;;f;g;h;i;j\r\nEND:VCARD\r\n");
  // The first two ADR parts, post office box and extended address, do not reach the contact: "PO
  // 9" and "Suite 2" of the second card line appear nowhere. The five that remain are street,
  // city, region, postal code and country.
  EXPECT_EQ(f.Addresses[0], (TContactAddress{u"1 Main St", u"Springfield", u"IL", u"62701", u"USA"}));
  EXPECT_EQ(f.Addresses[1], (TContactAddress{u"5 Elm Rd", u"Leeds", u"", u"LS1", u"UK"}));
  // The card has four ADR lines. The third slot keeps a to e, so the fourth line, f to j, does not
  // overwrite it.
  EXPECT_EQ(f.Addresses[2], (TContactAddress{u"a", u"b", u"c", u"d", u"e"}));
}

TEST(ContactVCardImportTest, AFormattedNameAloneLeavesTheNamePartsEmpty) {
  // There is no N line here, and FN is not split into guesses for the name parts.
  const TContactCardFields f = FromText("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Just A Label\r\nEND:VCARD\r\n");
  EXPECT_EQ(f.FullName, u"Just A Label");
  EXPECT_TRUE(f.Name.FirstName.empty() && f.Name.LastName.empty() && f.Name.Prefix.empty());
  EXPECT_TRUE(f.Name.CompanyName.empty());
}

TEST(ContactVCardImportTest, TheFixtureCards) {
  {
    const TIdVCard card = ReadCardFile("rfc6350-author.vcf");
    const TContactCardFields f = ContactFieldsFromCard(card);
    // Asserted rather than expected, because the next line indexes the first phone.
    ASSERT_FALSE(f.Phones.empty());
    EXPECT_EQ(f.Phones[0].Label, u"Work Preferred Voice Number");
    EXPECT_EQ(f.Name.FirstName, u"Simon");
    EXPECT_EQ(f.Name.LastName, u"Perreault");
    EXPECT_EQ(f.Name.Suffix, u"ing. jr, M.Sc.");
    EXPECT_EQ(f.Name.CompanyName, u"Viagenie");
    EXPECT_EQ(f.Addresses[0].City, u"Quebec");
    EXPECT_EQ(f.PrimaryURL, u"http://nomis80.org");
  }
  {
    const TContactCardFields f = ContactFieldsFromCard(ReadCardFile("rfc2426-tel.vcf"));
    ASSERT_EQ(f.Phones.size(), 2u);
    EXPECT_EQ(f.Phones[0].Label, u"VoiceMessaging Work Preferred Voice Number");
    EXPECT_EQ(f.Phones[1].Label, u"VoiceMessaging Work Number");
  }
}

TEST(ContactVCardImportTest, NotesJoinByLineBreaksAsPlainText) {
  // Four backslashes in the source are two in the card, and the card's own escaping makes them one
  // in the notes. The text then looks like the start of an RTF document but has to stay literal.
  const TContactCardFields f = FromText(
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:X\r\nNOTE:{\\\\rtf1 not a document}\r\nNOTE:second\r\nEND:VCARD\r\n");
  EXPECT_EQ(f.Notes, u"{\\rtf1 not a document}\r\nsecond");
}

TEST(ContactVCardImportTest, AStreamWithoutACardRaises) {
  EXPECT_THROW(FromText("no card here\r\n"), EIdVCardError);
}

}  // namespace
