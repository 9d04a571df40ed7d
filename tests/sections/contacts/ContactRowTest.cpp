// A contact row written with the record model's encodings and read back
// through the data module's table on Contacts.
#include <gtest/gtest.h>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"
#include "sections/contacts/ContactColumns.h"
#include "sections/contacts/ContactListText.h"
#include "sections/contacts/ContactNames.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/support/TestFolder.h"

namespace {

// Stores contact rows through the encoding helpers, then finds them again by id and decodes them
// with the matching readers. Store plays the editor's part and hands back the new id; the test
// body plays the reader's part. GoogleTest builds a new fixture object for each test, so a test
// gets its own folder and its own connected data module.
class ContactRowTest : public ::testing::Test {
protected:
  ContactRowTest() { ConnectWithTables(Dm, Folder / "main.vxm", {"Contacts"}); }
  ~ContactRowTest() override { Disconnect(Dm); }

  // Appends a row as the editor stores one; answers its id.
  Integer Store(TDateTime Birthday, TColor Colour, const std::vector<TContactListEntry>& Phones) {
    TPlixDBTable& t = Dm.Table("Contacts");
    t.Append();
    TplixPersonName name;
    name.Prefix = u"Dr.";
    name.FirstName = u"Ann";
    name.LastName = u"Lee";
    TFileAsPatterns fileAs;
    fileAs.FileAsIndex = 1;
    // Index 1 turns the name into "Lee, Ann": the prefix is left out here, while FullName below
    // keeps it as "Dr. Ann Lee".
    fileAs.ApplyFileAsPattern(name);
    t.SetWideString("FileAs", fileAs.FileAs);
    t.SetWideString("FullName", ContactFullName(name.Prefix, name.FirstName, name.MiddleName, name.LastName, name.Suffix));
    t.SetDateTime("Birthday", ContactDateToColumn(Birthday));
    t.SetInteger("flag5", Colour);
    t.SetWideMemo("TelephoneNumbers", WriteContactListText(Phones));
    t.Post();
    // The id is read after Post, while the new row is still the current one.
    return t.GetInteger("id");
  }

  // Declared before Dm because members are destroyed in reverse order: the data module goes first,
  // and then the folder that holds its database file.
  TTestFolder Folder{"contactrow"};
  Tdm Dm{nullptr};
};

TEST_F(ContactRowTest, EncodingsSurviveTheTable) {
  // The middle entry is blank on both sides, so the comparison further down also proves that a
  // blank entry keeps its place in the list.
  const std::vector<TContactListEntry> phones = {{u"Home", u"555-1234"}, {u"", u""}, {u"Work Fax", u"+44 1 2"}};
  const Integer lee = Store(EncodeDate(1970, 1, 31), clNone, phones);
  // 0.5 is noon on day zero. The column gets 0 for it, the same value as a row without a birthday.
  const Integer early = Store(0.5, 0, {});
  const Integer red = Store(0, clRed, {});
  TPlixDBTable& t = Dm.Table("Contacts");

  ASSERT_TRUE(t.Locate("id", Variant(lee), {}));
  EXPECT_EQ(t.GetWideString("FileAs"), u"Lee, Ann");
  EXPECT_EQ(t.GetWideString("FullName"), u"Dr. Ann Lee");
  EXPECT_EQ(ContactDateFromColumn(t.GetDateTime("Birthday")), EncodeDate(1970, 1, 31));
  // The raw number is compared as well as the decoded colour, so a change made to the writer and
  // the reader together would still be noticed.
  EXPECT_EQ(t.GetInteger("flag5"), 536870911);
  EXPECT_EQ(ContactColorFromColumn(t.GetInteger("flag5")), clNone);
  EXPECT_EQ(ReadContactListText(t.GetWideMemo("TelephoneNumbers")), phones);
  {
    auto picture = t.CreateBlobStream("ContactImage", TPlixDBTable::bsRead);
    ASSERT_NE(picture, nullptr);
    // Store writes no picture. The stream must exist all the same, and whatever bytes it holds
    // must count as no image.
    AnsiString bytes(static_cast<std::size_t>(picture->GetSize()), '\0');
    if (!bytes.empty()) picture->Read(bytes.data(), static_cast<Integer>(bytes.size()));
    EXPECT_FALSE(ContactHasImage(bytes));
  }

  // A date on 30 December 1899 is stored as 0, black reads as no colour.
  ASSERT_TRUE(t.Locate("id", Variant(early), {}));
  EXPECT_EQ(t.GetDateTime("Birthday"), 0);
  EXPECT_EQ(ContactColorFromColumn(t.GetInteger("flag5")), clNone);
  EXPECT_EQ(t.GetWideMemo("TelephoneNumbers"), u"") << "an empty list is the empty text";
  EXPECT_TRUE(ReadContactListText(t.GetWideMemo("TelephoneNumbers")).empty());

  ASSERT_TRUE(t.Locate("id", Variant(red), {}));
  EXPECT_EQ(ContactDateFromColumn(t.GetDateTime("Birthday")), 0);
  EXPECT_EQ(ContactColorFromColumn(t.GetInteger("flag5")), clRed);
}

}  // namespace
