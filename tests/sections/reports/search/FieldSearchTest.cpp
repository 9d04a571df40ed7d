// The field search's statements, result columns, captions and field lists,
// and the SQL tab's telling of queries from commands.
#include <gtest/gtest.h>

#include "engine/components/ZDRDefinitions.h"
#include "engine/foundations/DataTypes.h"
#include "platform/rtl/Strings.h"
#include "sections/reports/search/FieldSearch.h"

namespace {

// Fills in a complete choice. FieldTag gets the section's number, which counts as a chosen field;
// a test that needs no field chosen sets it to -1 afterwards.
TFieldSearch Choice(Integer Section, const char16_t* Field, TFieldMatch Match, bool Case, const char16_t* Text) {
  TFieldSearch s;
  s.SectionTag = Section;
  s.FieldCaption = Field;
  s.FieldTag = Section;
  s.Match = Match;
  s.CaseSensitive = Case;
  s.Text = Text;
  return s;
}

TEST(FieldSearchTest, StatementsCharacterForCharacter) {
  struct TCase {
    TFieldSearch Search;
    const char* Expected;
  };
  // Ignoring case changes both sides: ABC becomes Lower(Subject) Like "%abc%". A quote in the text
  // is doubled, so a"b ends up as "%a""b". Section 4 adds FolderType=202 when it searches by name.
  // A "Content of" caption is replaced by the real body column, joined to a second table for mail
  // and documents. Empty text leaves "%%", and an unknown "Content of" caption gives an empty
  // statement.
  const TCase cases[] = {
      {Choice(6, u"Subject", fmContains, false, u"ABC"),
       "Select StartDate,EndDate,DueDate,ReminderDate,Subject,Notes,CreatedOn,ResourceID,id From TaskEvents Where "
       "Lower(Subject) Like \"%abc%\";"},
      {Choice(6, u"Subject", fmContains, true, u"ABC"),
       "Select StartDate,EndDate,DueDate,ReminderDate,Subject,Notes,CreatedOn,ResourceID,id From TaskEvents Where "
       "Subject Like \"%ABC%\";"},
      {Choice(1, u"FileAs", fmStartsWith, true, u"Sm"),
       "Select FileAs,FullName,JobTitle,CompanyName,PrimaryTelephoneNumber,PrimaryEmailAddress,PrimaryURL,"
       "BusinessAddressStreet,BusinessAddressCity,BusinessAddressState,BusinessAddressPostalCode,"
       "BusinessAddressCountry,id From Contacts Where FileAs Like \"Sm%\";"},
      {Choice(9, u"Caption", fmEndsWith, true, u"a\"b"),
       "Select Caption,ShortDesc,URL,Email,id From Resources Where Caption Like \"%a\"\"b\";"},
      {Choice(4, u"Name", fmContains, false, u"Plan"),
       "Select Name,CreationDate,id From Folders Where (FolderType=202) and (Name Like \"%Plan%\");"},
      {Choice(7, u"Content of Mail Message", fmContains, true, u"x"),
       "Select SentFrom,SentTo,Subject,CC,BCC,EmailSentDate,EmailSize,id From EmailList, EmailBody Where "
       "(EmailList.BodyId=EmailBody.id) and (Body Like \"%x%\");"},
      {Choice(4, u"Content of Document", fmContains, true, u"x"),
       "Select Name,CreationDate,id From Folders, NoteProperties Where (Folders.id=NoteProperties.NoteId) and "
       "(DocumentBody Like \"%x%\");"},
      {Choice(2, u"Content of Journal", fmContains, true, u"x"),
       "Select Name,DiaryDate,id From DiaryProperties Where (DocumentBody Like \"%x%\");"},
      {Choice(3, u"Content of Note Block", fmContains, true, u"x"),
       "Select TitleText,MindMapId,id From MindMapRecs Where (DescriptionText Like \"%x%\");"},
      {Choice(8, u"Title", fmContains, true, u""),
       "Select Title,URL,SubmitDate,LastVisit,LastCheck,ExpiryDate,Email,id From Bookmarks Where Title Like \"%%\";"},
      {Choice(3, u"Content of Something", fmContains, true, u"x"), ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(UTF8Encode(c.Search.BuildFieldSearchSQL()), c.Expected);
}

TEST(FieldSearchTest, LowersNonLatinTextAsTheEngineDoes) {
  // Only A to Z were lowered before: a Cyrillic or accented text was never
  // found by the case-insensitive search.
  const TFieldSearch s = Choice(1, u"FileAs", fmContains, false, u"ÄПРИВЕТ");
  // The engine lowers the column, so the text has to be lowered by the same rule or the two sides
  // could never match. Only the pattern is checked, since the rest of the statement is covered
  // above.
  EXPECT_NE(s.BuildFieldSearchSQL().find(u"\"%äпривет%\""), WideString::npos);
}

TEST(FieldSearchTest, ResultColumnsAndSectionMenu) {
  // The position in this array is the section tag, so the order must not change. Every list ends
  // with id, which ties a result row to its record.
  const char* columns[] = {
      "StartDate,EndDate,ReminderDate,Subject,Notes,CreatedOn,ResourceID,id",
      "FileAs,FullName,JobTitle,CompanyName,PrimaryTelephoneNumber,PrimaryEmailAddress,PrimaryURL,"
      "BusinessAddressStreet,BusinessAddressCity,BusinessAddressState,BusinessAddressPostalCode,"
      "BusinessAddressCountry,id",
      "Name,DiaryDate,id",
      "TitleText,MindMapId,id",
      "Name,CreationDate,id",
      "Description,Notes,StartDate,EndDate,EventCategory,id",
      "StartDate,EndDate,DueDate,ReminderDate,Subject,Notes,CreatedOn,ResourceID,id",
      "SentFrom,SentTo,Subject,CC,BCC,EmailSentDate,EmailSize,id",
      "Title,URL,SubmitDate,LastVisit,LastCheck,ExpiryDate,Email,id",
      "Caption,ShortDesc,URL,Email,id",
      "Description,ItemReference,TransactionRef,FinanceType,TransDate,Quantity,GrossAmount,TaxAmount,NetAmount,id",
  };
  for (Integer tag = 0; tag <= 10; ++tag) {
    TFieldSearch s;
    s.SectionTag = tag;
    EXPECT_EQ(s.GetResultColumns(), columns[tag]) << tag;
  }
  TFieldSearch none;
  // One past the last section: an unknown tag falls back to all columns instead of failing.
  none.SectionTag = 11;
  EXPECT_EQ(none.GetResultColumns(), "*");
  EXPECT_EQ(SearchedTableOf(-1), "NoTable");
  std::vector<WideString> captions;
  // The menu has its own order, alphabetical by caption, which is not the order of the tags. All
  // eleven sections appear once.
  for (Integer tag : SectionMenuOrder()) captions.push_back(SectionCaptionOf(tag));
  const std::vector<WideString> expected{u"Bookmarks", u"Calendar", u"Contacts", u"Documents",
                                         u"Finance",   u"Journals", u"Messages", u"Noteboards",
                                         u"Planner",   u"Resources", u"Tasks"};
  EXPECT_EQ(captions, expected);
}

TEST(FieldSearchTest, MatchCaptions) {
  struct TCase {
    const char16_t* Text;
    bool Case;
    Integer FieldTag;
    const char16_t* Contains;
  };
  // Case-sensitive text is shown in quotes, and text that ignores case is lowered without them. Of
  // the quoted samples, the one with 14 letters stays as it is and the one with 15 gains three
  // dots after its last letter. The lowered text of 23 characters is not marked this way. A
  // FieldTag of -1 gives the general wording for no field chosen.
  const TCase cases[] = {
      {u"", true, -1, u"Field Contains Any Text"},
      {u"", false, 1, u"FileAs Contains "},
      {u"Smith", true, 1, u"FileAs Contains \"Smith\""},
      {u"Smith", false, 1, u"FileAs Contains smith"},
      {u"abcdefghijklmno", true, 1, u"FileAs Contains \"abcdefghijklmno...\""},
      {u"abcdefghijklmn", true, 1, u"FileAs Contains \"abcdefghijklmn\""},
      {u"A Very Long Text Indeed", false, 1, u"FileAs Contains a very long text indeed"},
  };
  for (const TCase& c : cases) {
    TFieldSearch s = Choice(1, u"FileAs", fmContains, c.Case, c.Text);
    s.FieldTag = c.FieldTag;
    const std::vector<WideString> captions = s.MatchCaptions();
    EXPECT_EQ(UTF8Encode(captions[0]), UTF8Encode(c.Contains));
    // Turns the second caption into the first by swapping the words between field and text; 13 is
    // the length of " Starts With " with its spaces. So "FileAs Starts With smith" becomes "FileAs
    // Contains smith", which shows that both treat the text alike.
    EXPECT_EQ(captions[1].substr(0, captions[1].find(u" Starts With ")) + u" Contains " +
                  captions[1].substr(captions[1].find(u" Starts With ") + 13),
              captions[0]);
  }
  EXPECT_TRUE(Choice(4, u"Content of Document", fmContains, true, u"").IsBodySearch());
  // The caption alone does not decide: the same words under section 3 are not a body search, and
  // neither is the note block's content.
  EXPECT_FALSE(Choice(3, u"Content of Document", fmContains, true, u"").IsBodySearch());
  EXPECT_FALSE(Choice(3, u"Content of Note Block", fmContains, true, u"").IsBodySearch());
}

TEST(FieldSearchTest, FieldListFromDefinitions) {
  // The definitions are added unsorted and mix kinds on purpose. The id, the date field and
  // fldrfontname must drop out, DescriptionText must appear as Content of Note Block, and the
  // lists must come back sorted.
  TZDRAdvFieldDefs defs;
  defs.AddFieldDef(u"Name", aftWideVarchar, false, 80);
  defs.AddFieldDef(u"id", aftAutoInc, false, 0);
  defs.AddFieldDef(u"DescriptionText", aftWideMemo, false, 0);
  defs.AddFieldDef(u"fldrfontname", aftVarchar, false, 40);
  defs.AddFieldDef(u"Author", aftChar, false, 40);
  defs.AddFieldDef(u"Created", aftDateTime, false, 0);
  defs.AddFieldDef(u"Body", aftMemo, false, 0);
  // Content of Document is offered for section 4 although no such column is defined here; the list
  // for section 6 below lacks it.
  const std::vector<WideString> documents{u"Author", u"Body", u"Content of Document", u"Content of Note Block",
                                          u"Name"};
  EXPECT_EQ(FieldListFromDefs(4, defs), documents);
  const std::vector<WideString> tasks{u"Author", u"Body", u"Content of Note Block", u"Name"};
  EXPECT_EQ(FieldListFromDefs(6, defs), tasks);
}

TEST(FieldSearchTest, QueriesAreToldByTheirFirstKeyword) {
  EXPECT_TRUE(IsQueryStatement(u"select * from Contacts"));
  // Leading blanks and a comment line are passed over before the first keyword is read, and its
  // case does not matter.
  EXPECT_TRUE(IsQueryStatement(u"  -- rows\n SELECT id FROM Contacts;"));
  EXPECT_FALSE(IsQueryStatement(u"UPDATE Contacts SET Notes='select' WHERE id=1"));
  // A nested SELECT does not make the statement a query, because only the first keyword counts.
  EXPECT_FALSE(IsQueryStatement(u"DELETE FROM Contacts WHERE id IN (SELECT id FROM Contacts)"));
}

}  // namespace
