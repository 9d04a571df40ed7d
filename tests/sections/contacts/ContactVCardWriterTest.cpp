// The vCard export's cards: the exact lines of a plain contact, and a card
// with escaped and non-ASCII values as python3-vobject reads it back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "sections/contacts/ContactVCardWriter.h"
#include "tests/support/TestFolder.h"

namespace {

// The contact both tests start from and then alter. The nickname, the region and the country stay
// empty on purpose of the expected text, which shows how empty values are written.
TContactVCardFields Plain() {
  TContactVCardFields c;
  c.LastName = u"Lee";
  c.FirstName = u"Ann";
  c.Title = u"Dr.";
  c.FullName = u"Ann Lee";
  c.CompanyName = u"Acme";
  c.JobTitle = u"Engineer";
  c.PrimaryTelephoneNumber = u"555-0100";
  c.BusinessAddressStreet = u"1 Main St";
  c.BusinessAddressCity = u"Springfield";
  c.BusinessAddressPostalCode = u"12345";
  c.Profession = u"Builder";
  c.Birthday = EncodeDate(1980, 5, 14);
  c.PrimaryEmailAddress = u"ann@example.org";
  return c;
}

TEST(ContactVCardWriter, ThePlainCardLineByLine) {
  TContactVCardWriter w;
  w.Add(Plain());
  TContactVCardFields second = Plain();
  // 0 stands for no birthday, and the BDAY line is then left out altogether instead of being
  // written empty.
  second.Birthday = 0;
  second.FullName = u"Bo";
  w.Add(second);
  // Title lands in the prefix part of N, while JobTitle becomes TITLE and Profession becomes ROLE.
  // In ADR the second part is the fixed word "office", and the missing region and country leave
  // their semicolons in place.
  const std::string card =
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Lee;Ann;;Dr.;\r\nFN:Ann Lee\r\nNICKNAME:\r\nORG:Acme\r\nTITLE:Engineer\r\n"
      "TEL;WORK;VOICE:555-0100\r\nADR;WORK:;office;1 Main St;Springfield;;12345;\r\nROLE:Builder\r\n";
  // A blank line follows each card, the last one included.
  const std::string tail = "EMAIL;PREF;INTERNET:ann@example.org\r\nEND:VCARD\r\n\r\n";
  std::string expected = card + "BDAY:19800514\r\n" + tail;
  std::string without = card + tail;
  // The 10 is the length of "FN:Ann Lee". The N line stays as it was, because the second contact
  // changes FullName but not the name parts.
  without.replace(without.find("FN:Ann Lee"), 10, "FN:Bo");
  EXPECT_EQ(w.Text(), expected + without) << "no BDAY without a birthday; an empty nickname still has its line";
}

TEST(ContactVCardWriter, EscapedAndNonAsciiValuesReadBackByAnotherReader) {
  TContactVCardFields c = Plain();
  c.LastName = u"Müller";
  c.FullName = u"Ann Müller";
  // Without escaping, the semicolon would split ORG in two, and the reader's first part would be
  // "Smith" alone.
  c.CompanyName = u"Smith; Sons";
  // A raw line break would end the ADR line early, so it has to be encoded in the value.
  c.BusinessAddressStreet = u"1 Main St\r\nSuite 5";
  TTestFolder folder("vcardwriter");
  const std::string path = folder / "card.vcf";
  TContactVCardWriter w;
  w.Add(c);
  // The temporary stream closes at the end of this statement, before the export opens the same
  // path.
  std::ofstream(path) << "stale content that the export replaces\n";
  w.SaveToFile(path);
  // The script opens the card with newline='' so that Python leaves the CRLF pairs alone, and
  // allowQP lets the reader decode quoted-printable values.
  const std::string script = folder / "read.py";
  // Debian's own Python, where python3-vobject is installed; the values as
  // text, "|" between them.
  std::ofstream(script) << "import sys, vobject\n"
                           "card = next(vobject.readComponents(open(sys.argv[1], encoding='utf-8', newline='').read(),"
                           " allowQP=True))\n"
                           "n = card.n.value; a = card.adr.value\n"
                           "out = [n.family, n.given, card.fn.value, card.org.value[0], a.street, a.city,"
                           " card.email.value, card.tel.value, card.bday.value]\n"
                           "open(sys.argv[2], 'w', encoding='utf-8').write('|'.join(out))\n";
  const std::string out = folder / "out.txt";
  // A failed script may leave no output file, so the exit code is asserted before the file is
  // read.
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + path + "' '" + out + "'").c_str()), 0);
  // Binary mode keeps the CRLF inside the street as it is for the comparison.
  std::ifstream in(out, std::ios::binary);
  const std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seen,
            "Müller|Ann|Ann Müller|Smith; Sons|1 Main St\r\nSuite 5|Springfield|ann@example.org|555-0100|19800514");
}

}  // namespace
