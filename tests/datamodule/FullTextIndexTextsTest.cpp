// The full-text index's fixed texts and rules, without a database: the
// statements, the stamps, the cutting into words and the text of a stored
// message.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "FullTextMailFixtures.h"
#include "datamodule/FullTextIndex.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

namespace {

// Pins down the index's pure functions by comparing their results with literal expected values, so
// even a changed blank in a statement fails a test. Most tests walk a table of cases, and
// SCOPED_TRACE names the failing row. The two helpers turn wide word lists into UTF-8 strings that
// can be compared with plain literals and printed on failure. The mail tests push the raw fixture
// messages through MessageBodyText and then through the same word cutter the word tests use, so
// they depend on its rules too.
std::vector<std::string> Utf8(const std::vector<WideString>& Words) {
  std::vector<std::string> result;
  for (const WideString& word : Words) result.push_back(UTF8Encode(word));
  return result;
}

// Starts from an empty list on each call, because CutIntoWords adds to the list it is given and
// drops words already in it.
std::vector<std::string> WordsOf(const WideString& Text) {
  std::vector<WideString> words;
  CutIntoWords(Text, words);
  return Utf8(words);
}

}  // namespace

// A record id of -1 asks for all rows. For a real id the same statement gets one more condition at
// its end, which is why the cases hold only the added piece.
TEST(FullTextTexts, EachTableReadsItsRowsWithItsOwnStatementForAllRowsAndForOneRecord) {
  struct TCase {
    Integer Code;
    const char* All;
    // Begins with AND where the statement already has a WHERE (102, 202, 1400) and with WHERE
    // where it has none, as in 403.
    const char* One;  // what one record (id 7) adds
  };
  // clang-format off
  const TCase cases[] = {
      {102, "SELECT Folders.*, DiaryProperties.ModifiedDate as \"LMT\", DiaryProperties.LastIndexTime as \"LIT\", "
            "DiaryProperties.DocumentBody  FROM Folders, DiaryProperties  WHERE (Folders.id=DiaryProperties.DiaryId) "
            "and  (FolderType=102) ",
       " AND Folders.id = \"7\" "},
      {202, "SELECT Folders.*, NoteProperties.DocumentBody  FROM Folders, NoteProperties  WHERE "
            "(Folders.id=NoteProperties.NoteId) and  (FolderType=202) ",
       " AND Folders.id = \"7\" "},
      {302, "SELECT TaskEvents.* , TaskTypes.Name, Folders.Name, FlagMarkers.Name, TaskCategories.Name  FROM "
            "TaskEvents  LEFT JOIN TaskTypes  ON (TaskEvents.GenericType=TaskTypes.id)  LEFT JOIN FlagMarkers  ON "
            "(TaskEvents.flag1=FlagMarkers.id)  LEFT JOIN TaskCategories  ON "
            "(TaskEvents.GenericCategory=TaskCategories.id)  LEFT JOIN Folders  ON (TaskEvents.FolderId=Folders.id) ",
       " WHERE TaskEvents.id = \"7\" "},
      {403, "SELECT MindMapRecs.*  FROM MindMapRecs ", " WHERE MindMapRecs.id = \"7\" "},
      {503, "SELECT PlannerRecs.* , Folders.Name  FROM PlannerRecs  LEFT JOIN Folders  ON "
            "(PlannerRecs.PlannerId=Folders.id) ",
       " WHERE PlannerRecs.id = \"7\" "},
      {602, "SELECT Contacts.* , Folders.Name, FlagMarkers.Name  FROM Contacts  LEFT JOIN Folders  ON "
            "(Contacts.Folder=Folders.id)  LEFT JOIN FlagMarkers  ON (Contacts.flag1=FlagMarkers.id) ",
       " WHERE Contacts.id = \"7\" "},
      {802, "SELECT DayViewEvents.* , AppTypes.Name, FlagMarkers.Name, AppCategories.Name  FROM DayViewEvents  "
            "LEFT JOIN AppTypes  ON (DayViewEvents.GenericType=AppTypes.id)  LEFT JOIN FlagMarkers  ON "
            "(DayViewEvents.flag1=FlagMarkers.id)  LEFT JOIN AppCategories  ON "
            "(DayViewEvents.GenericCategory=AppCategories.id) ",
       " WHERE DayViewEvents.id = \"7\" "},
      {1102, "SELECT Bookmarks.* , Folders.Name, FlagMarkers.Name  FROM Bookmarks  LEFT JOIN FlagMarkers  ON "
             "(Bookmarks.flag1=FlagMarkers.id)  LEFT JOIN Folders  ON (Bookmarks.FolderId=Folders.id) ",
       " WHERE Bookmarks.id = \"7\" "},
      {1400, "SELECT EmailList.* , Folders.Name, FlagMarkers.Name, EmailBody.Body  FROM EmailList  LEFT JOIN "
             "FlagMarkers  ON (EmailList.FlagId=FlagMarkers.id)  LEFT JOIN Folders  ON "
             "(EmailList.FolderId=Folders.id)  LEFT JOIN EmailBody ON (EmailList.BodyId=EmailBody.id) WHERE "
             "(EmailList.FolderId<>\"17\") AND (EmailList.FolderId<>\"18\") ",
       " AND EmailList.id = \"7\" "},
      {1502, "SELECT Resources.* , ResourceTypes.Name, Folders.Name, FlagMarkers.Name, ResourceCategories.Name  "
             "FROM Resources  LEFT JOIN FlagMarkers  ON (Resources.flag1=FlagMarkers.id)  LEFT JOIN Folders  ON "
             "(Resources.FolderId=Folders.id)  LEFT JOIN ResourceTypes  ON (Resources.GenericType=ResourceTypes.id) "
             " LEFT JOIN ResourceCategories  ON (Resources.GenericCategory=ResourceCategories.id) ",
       " WHERE Resources.id = \"7\" "},
      {1750, "SELECT FinanceTrans.*, Folders.Name, FlagMarkers.Name  FROM FinanceTrans  LEFT JOIN FlagMarkers  ON "
             "(FinanceTrans.flag01=FlagMarkers.id)  LEFT JOIN Folders  ON (FinanceTrans.FolderId=Folders.id) ",
       " WHERE FinanceTrans.id = \"7\" "},
  };
  // clang-format on
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    // 17 and 18 are folder ids that show up only in the 1400 statement, which leaves out the
    // messages of those two folders. The other tables must ignore them.
    EXPECT_EQ(FullTextSelectText(c.Code, -1, 17, 18), c.All);
    EXPECT_EQ(FullTextSelectText(c.Code, 7, 17, 18), std::string(c.All) + c.One);
  }
  // Record id 0 is a record like any other.
  EXPECT_EQ(FullTextSelectText(403, 0, 0, 0), "SELECT MindMapRecs.*  FROM MindMapRecs  WHERE MindMapRecs.id = \"0\" ");
  // A code without a statement gives an empty text, whether all rows (-1) or one record (3) is
  // asked for. 0 is also the code FullTextTableCode gives for tables that have none.
  EXPECT_EQ(FullTextSelectText(0, -1, 0, 0), "");
  EXPECT_EQ(FullTextSelectText(1200, 3, 0, 0), "");
}

// Each script is one string holding several statements, each closed by a semicolon, so the table
// and its indexes are created together.
TEST(FullTextTexts, TheIndexTablesAreCreatedWithTheirOwnTexts) {
  // The number goes into the table name and into each index name: 3 gives FTBase_3 with ByRec3,
  // ByTableRecWord3 and ByWordId3.
  EXPECT_EQ(PostingTableScript(3),
            "CREATE TABLE FTBase_3 (OwnerTableid SIGNEDINT32,OwnerRecId SIGNEDINT32,WordId SIGNEDINT32,WrdPosition "
            "SIGNEDINT32 );CREATE INDEX ByRec3 ON FTBase_3 (OwnerRecId);CREATE INDEX ByTableRecWord3 ON FTBase_3 "
            "(OwnerTableid,OwnerRecId,WordId);CREATE INDEX ByWordId3 ON FTBase_3 (WordId);");
  EXPECT_EQ(PostingTableScript(32),
            "CREATE TABLE FTBase_32 (OwnerTableid SIGNEDINT32,OwnerRecId SIGNEDINT32,WordId SIGNEDINT32,WrdPosition "
            "SIGNEDINT32 );CREATE INDEX ByRec32 ON FTBase_32 (OwnerRecId);CREATE INDEX ByTableRecWord32 ON FTBase_32 "
            "(OwnerTableid,OwnerRecId,WordId);CREATE INDEX ByWordId32 ON FTBase_32 (WordId);");
  // There is a single lexicon, so its script takes no number. The id comes from the AUTOINC
  // column, and ByWordText is a plain index, not a unique one.
  EXPECT_EQ(LexiconTableScript(),
            "CREATE TABLE FTLexicon (WordText WIDECHAR (40),id  AUTOINC (AUTOINC INITIALVALUE 0 INCREMENT 1 NOMINVALUE "
            "NOMAXVALUE NOCYCLED),PRIMARY KEY PrimaryKey (id));CREATE UNIQUE INDEX @id ON FTLexicon (id);CREATE "
            "INDEX ByWordText ON FTLexicon (WordText);");
}

// The four forms come from two optional conditions: neither, table code only, record id only, or
// both joined by AND.
TEST(FullTextTexts, DeletingPostingsIsOneBatchOfThirtyStatementsInFourForms) {
  struct TCase {
    // An absent value leaves its condition out. Zero is a value like any other, so an Id of 0 must
    // still give OwnerRecId="0" and not a statement that empties the whole table.
    std::optional<Integer> Code;
    std::optional<Integer> Id;
    const char* First;
    const char* Last;
  };
  // First and Last are the statements for lengths 3 and 32. Their blanks differ between the forms:
  // the code-only form has a blank before the semicolon, the others do not.
  const TCase cases[] = {
      {std::nullopt, std::nullopt, "DELETE FROM FTBase_3; ", "DELETE FROM FTBase_32; "},
      {602, std::nullopt, "DELETE FROM FTBase_3 WHERE (OwnerTableid=\"602\") ; ",
       "DELETE FROM FTBase_32 WHERE (OwnerTableid=\"602\") ; "},
      {std::nullopt, 0, "DELETE FROM FTBase_3 WHERE (OwnerRecId=\"0\"); ",
       "DELETE FROM FTBase_32 WHERE (OwnerRecId=\"0\"); "},
      {1102, 0, "DELETE FROM FTBase_3 WHERE (OwnerTableid=\"1102\") AND (OwnerRecId=\"0\"); ",
       "DELETE FROM FTBase_32 WHERE (OwnerTableid=\"1102\") AND (OwnerRecId=\"0\"); "},
  };
  for (const TCase& c : cases) {
    const std::string script = DeletePostingsScript(c.Code, c.Id);
    SCOPED_TRACE(script.substr(0, 60));
    // Searching backwards from position 0 can match only at position 0, so this tests that the
    // script starts with First.
    EXPECT_EQ(script.rfind(c.First, 0), 0u);
    // The distance from the last match to the end equals the length of Last only if nothing
    // follows it, so this tests that the script ends with Last.
    EXPECT_EQ(script.size() - script.rfind(c.Last), std::string(c.Last).size());
    size_t statements = 0;
    for (size_t at = script.find("DELETE FROM "); at != std::string::npos; at = script.find("DELETE FROM ", at + 1))
      ++statements;
    // Tables 3 to 32 inclusive make 30 statements. Together with the loop below, which finds each
    // table by name, this rules out both a missing and an extra one.
    EXPECT_EQ(statements, 30u);
    // The text after the number matters: a search for "FTBase_3" alone would also match
    // "FTBase_32". The optionals are tested for presence, so an Id of 0 still expects " WHERE".
    for (Integer length = 3; length <= 32; ++length)
      EXPECT_NE(script.find("FTBase_" + std::to_string(length) + (c.Code || c.Id ? " WHERE" : ";")), std::string::npos);
  }
}

TEST(FullTextTexts, StampsAreWrittenAndReadAsDayMonthYearAndTime) {
  const TDateTime when = EncodeDate(2026, 3, 5) + EncodeTime(14, 7, 9, 0);
  // The fraction of a second is cut off, not rounded: 14:07:09.640 is written as 09, where
  // rounding would give 10.
  EXPECT_EQ(UTF8Encode(DateTimeToStampText(when + EncodeTime(0, 0, 0, 640))), "05-03-2026 14:07:09");
  struct TCase {
    const char16_t* Text;
    TDateTime Value;
  };
  // A good stamp has two-digit day and month, a four-digit year, one blank and a full time; text
  // after the seconds is ignored. Whatever does not parse gives 0 instead of an exception, so
  // callers see 0 as no stamp.
  const TCase cases[] = {
      {u"05-03-2026 14:07:09", when},
      {u"05-03-2026 14:07:09 and more", when},
      {u"31-12-1999 23:59:59", EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 0)},
      {u"05-03-2026", 0},             // no blank
      {u"05-03-2026T14:07:09", 0},    // no blank
      {u"", 0},
      {u"5-3-2026 14:07:09", 0},      // the date part does not parse
      {u"31-02-2026 10:00:00", 0},    // no such day
      {u"05-03-2026 14:07", 0},       // the time part is short
      {u"05-03-2026 25:00:00", 0},    // no such hour
      {u"xx-03-2026 14:07:09", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(UTF8Encode(c.Text));
    // The value is a floating-point count of days, and the expected ones are sums of a date and a
    // time, so the comparison allows for the last bits.
    EXPECT_DOUBLE_EQ(StampTextToDateTime(c.Text), c.Value);
  }
}

// Four names hang on each table: its code, its section word, the table that holds its index times
// and the columns for them.
TEST(FullTextTexts, EachTableHasItsSectionWordIndexTimeTableAndColumns) {
  struct TCase {
    const char* Table;
    Integer Code;
    const char* Word;
    const char* TimeTable;
  };
  // Code 0 marks a table without a code of its own. The note, diary, mind map and spreadsheet
  // tables keep their times in Folders, and EmailBody keeps them in EmailList. An unknown table
  // gets an empty section word and itself as time table.
  const TCase cases[] = {
      {"Contacts", 602, "Contacts", "Contacts"},
      {"PlannerRecs", 503, "PlannerEvents", "PlannerRecs"},
      {"Folders", 0, "Folders", "Folders"},
      {"NoteProperties", 202, "DocumentsNotes", "Folders"},
      {"MindMapProperties", 0, "Noteboards", "Folders"},
      {"DiaryProperties", 102, "Journals", "Folders"},
      {"Resources", 1502, "Resources", "Resources"},
      {"MindMapRecs", 403, "NoteboardData", "MindMapRecs"},
      {"TaskEvents", 302, "Tasks", "TaskEvents"},
      {"Vault", 0, "Vault", "Vault"},
      {"Bookmarks", 1102, "Bookmarks", "Bookmarks"},
      {"SpreadSheets", 0, "SpreadSheets", "Folders"},
      {"DayViewEvents", 802, "CalendarEvents", "DayViewEvents"},
      {"EmailList", 1400, "Messages", "EmailList"},
      {"EmailBody", 0, "Messages", "EmailList"},
      {"FinanceTrans", 1750, "FinanceTransactions", "FinanceTrans"},
      {"Unknown", 0, "", "Unknown"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Table);
    EXPECT_EQ(FullTextTableCode(c.Table), c.Code);
    EXPECT_EQ(FullTextSectionWord(c.Table), c.Word);
    EXPECT_EQ(FullTextIndexTimeTable(c.Table), c.TimeTable);
  }
  // The table name is matched without regard to case.
  EXPECT_EQ(FullTextTableCode("bookmarks"), 1102);
  // LMT and LIT are the aliases that the 102 statement gives to the diary's own date columns, so
  // these names and that statement must change together.
  EXPECT_EQ(FullTextModifiedColumn("DiaryProperties"), "LMT");
  EXPECT_EQ(FullTextIndexTimeColumn("DiaryProperties"), "LIT");
  EXPECT_EQ(FullTextModifiedColumn("NoteProperties"), "ModifiedDate");
  EXPECT_EQ(FullTextIndexTimeColumn("NoteProperties"), "LastIndexTime");
  EXPECT_EQ(FullTextModifiedColumn("TaskEvents"), "LastModificationTime");
}

TEST(FullTextTexts, TextIsCutIntoWordsKeptOnceInOrderOfFirstAppearance) {
  struct TCase {
    const char16_t* Text;
    std::vector<std::string> Words;
  };
  const TCase cases[] = {
      {u"E-mail", {"E", "mail"}},
      {u"Straße über Grüße", {"Straße", "über", "Grüße"}},
      {u"Word WORD word", {"Word"}},
      {u"ab cd ab", {"ab", "cd"}},
      {u"  lead,trail.  ", {"lead", "trail"}},
      {u"a1b2 3c4d", {"a1b2", "3c4d"}},
      {u"x_y z@w [v]{u}~t`s^r\\q", {"x", "y", "z", "w", "v", "u", "t", "s", "r", "q"}},
      {u"東京 東京都", {"東京", "東京都"}},
      {u"\u007fdel", {"\u007fdel"}},
      // Only A to Z are folded: the two spellings of a letter beyond them stay
      // two words, as the lexicon keeps them.
      {u"Über über ÜBER", {"Über", "über"}},
      {u"", {}},
      {u"!?;:", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(UTF8Encode(c.Text));
    EXPECT_EQ(WordsOf(c.Text), c.Words);
  }
  // The list is shared by every column of a row.
  std::vector<WideString> words;
  CutIntoWords(u"alpha beta", words);
  // BETA and Alpha are already in the list from the first call, so only gamma is added and the
  // order stays alpha, beta, gamma.
  CutIntoWords(u"BETA gamma Alpha", words);
  EXPECT_EQ(Utf8(words), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  // Only the ASCII capitals change; Ä and Ö keep their case, in line with the folding the cutter
  // uses.
  EXPECT_EQ(UTF8Encode(LexiconWordKey(u"MiXeD ÄÖ")), "mixed ÄÖ");
}

TEST(FullTextMailBody, TheTextPartTheRulesPickComesFirstThenSubjectAndAddresses) {
  struct TCase {
    const char* Name;
    const char* Raw;
    std::vector<std::string> Words;
  };
  // The words each message adds after its body, in order: the subject, the sender's display name
  // and address, then the To and Cc addresses. Display names of recipients are not in the text.
  // Words such as "example" recur in later addresses but are kept once.
  const std::vector<std::string> addresses = {"Quarterly", "figures", "Anna", "Berg", "example", "org",
                                              "carl",      "net",     "eve",  "com",  "fred"};
  // Builds the full expected list from the body words by adding the shared tail, skipping words
  // the head already has, just as the cutter would. Head is taken by value, so the caller's list
  // is not changed.
  auto with = [&](std::vector<std::string> Head) {
    for (const std::string& word : addresses)
      if (std::find(Head.begin(), Head.end(), word) == Head.end()) Head.push_back(word);
    return Head;
  };
  // The lists are compared whole, so unwanted words fail too: "plainonly" would mean the plain
  // part was taken as well, and "amp" that the HTML entity was left undecoded.
  const TCase cases[] = {
      {"multipart/alternative: the HTML part", MailAlternative, with({"htmlside", "bold", "more"})},
      {"HTML only", MailHtmlOnly, with({"onlyhtml", "paragraph"})},
      {"plain only", MailPlainOnly, with({"justplain", "text", "body"})},
      {"a part in ISO-8859-1", MailLatin1, with({"Grüße", "aus", "Köln"})},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const WideString text = MessageBodyText(c.Raw);
    EXPECT_EQ(WordsOf(text), c.Words) << UTF8Encode(text);
    // Neither HTML tags nor the angle brackets around addresses may reach the text.
    EXPECT_EQ(text.find(u'<'), WideString::npos);
  }
  const WideString encoded = MessageBodyText(MailEncodedSubject);
  // The blank in front is part of the check: the decoded subject must be set apart from the body
  // text, or its first word would run together with the last word of the body.
  EXPECT_NE(encoded.find(u" Résumé übersicht"), WideString::npos) << UTF8Encode(encoded);
}

// Such a message gives an empty text and no exception, even when it has a subject that could be
// read.
TEST(FullTextMailBody, ShortOrUnreadableMessagesGiveNoText) {
  EXPECT_EQ(MessageBodyText(""), u"");
  EXPECT_EQ(MessageBodyText("Subject: x"), u"");  // 10 bytes
}

// The reader tells the formats apart by their content alone. Text it cannot take gives an empty
// result, so no markup ends up among the words.
TEST(FullTextRichBody, TheTextOnlyReaderReadsUtf8AndGivesNoTextForRtfOrRvf) {
  TTextOnlyBodyReader reader;
  // Line breaks come through unchanged as CR LF.
  EXPECT_EQ(UTF8Encode(reader.PlainText("Plain words, Grüße\r\nsecond line")), "Plain words, Grüße\r\nsecond line");
  EXPECT_EQ(reader.PlainText("{\\rtf1\\ansi hello world}"), u"");
  EXPECT_EQ(reader.PlainText("-8 1 3\r\n0 1 0 0 0 0\r\nhello world"), u"");
  // The bytes FF and FE never occur in valid UTF-8, and one bad spot discards the whole text, not
  // just those bytes.
  EXPECT_EQ(reader.PlainText("bad \xff\xfe bytes here"), u"");
  // The length is given because a plain literal would end at the zero byte: 4 letters, the zero
  // and 9 more characters make 14.
  EXPECT_EQ(reader.PlainText(std::string("with\0zero byte", 14)), u"");
}
