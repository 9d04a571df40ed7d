// The schema's declarations: the 34 tables in creation order, the statement
// text of each as the program writes it, and the rules every table follows.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "datamodule/DatabaseSchema.h"

namespace {

TEST(DatabaseSchemaTest, ThirtyFourTablesInCreationOrder) {
  // Compared as a sequence, so a table that is moved fails just like one that is missing. The
  // spelling counts too, including the lower-case initials of dbBoss and pop3UIDL.
  const std::vector<std::string> expected = {
      "Bookmarks",          "Vault",             "TaskEvents",         "EMailRules",
      "EmailList",          "EmailBody",         "MindMapRecs",        "Resources",
      "DayViewEvents",      "PlannerCategories", "TaskCategories",     "TaskTypes",
      "AppTypes",           "AppCategories",     "Contacts",           "FlagMarkers",
      "PlannerRecs",        "PlannerProperties", "CellLinks",          "MindMapProperties",
      "DiaryProperties",    "NoteProperties",    "Links",              "Folders",
      "EmailAccounts",      "dbBoss",            "pop3UIDL",           "FileLinkProperties",
      "ResourceCategories", "ResourceTypes",     "SpreadSheets",       "FinanceTrans",
      "FinanceTransTypes",  "FinanceTransCategories"};
  std::vector<std::string> names;
  for (const TSchemaTable& table : SchemaTables()) names.push_back(table.Name);
  EXPECT_EQ(names, expected);
  // The mail rules are declared "EMailRules" and opened as "EmailRules".
  ASSERT_NE(FindSchemaTable("EmailRules"), nullptr);
  // The lookup ignores case but returns the declared entry, so callers get the spelling of the
  // schema and not the one they asked with. An unknown name gives nullptr.
  EXPECT_STREQ(FindSchemaTable("EmailRules")->Name, "EMailRules");
  EXPECT_EQ(FindSchemaTable("Nothing"), nullptr);
}

TEST(DatabaseSchemaTest, TheLinksStatementsAreWrittenExactly) {
  // The comparison is exact to the character, including the two spaces after id and the missing
  // space after each comma.
  EXPECT_EQ(SchemaStatements(*FindSchemaTable("Links")),
            "CREATE TABLE Links (FromId SIGNEDINT32,ToId SIGNEDINT32,FromIdType SIGNEDINT32,ToIdType SIGNEDINT32,"
            "id  AUTOINC (AUTOINC INITIALVALUE 0 INCREMENT 1 NOMINVALUE NOMAXVALUE NOCYCLED),"
            "PRIMARY KEY PrimaryKey (id));CREATE UNIQUE INDEX @id ON Links (id);"
            "CREATE INDEX ByFromId ON Links (FromId);CREATE INDEX ByToId ON Links (ToId);");
}

TEST(DatabaseSchemaTest, CountersMemosAndIndexesFollowTheSchemasRules) {
  // These two tables cap their counter at 2147483647, the largest signed 32-bit value; the others
  // declare no maximum.
  const std::set<std::string> bounded = {"Folders", "EmailAccounts"};
  for (const TSchemaTable& table : SchemaTables()) {
    SCOPED_TRACE(table.Name);
    const std::string text = SchemaStatements(table);
    const std::string name = table.Name;
    const std::string counter =
        bounded.count(name) != 0
            ? "id  AUTOINC (AUTOINC INITIALVALUE 0 INCREMENT 1 NOMINVALUE MAXVALUE 2147483647 NOCYCLED)"
            : "id  AUTOINC (AUTOINC INITIALVALUE 0 INCREMENT 1 NOMINVALUE NOMAXVALUE NOCYCLED)";
    EXPECT_NE(text.find(counter), std::string::npos);
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // text begins with the CREATE TABLE statement.
    EXPECT_EQ(text.rfind("CREATE TABLE " + name + " (", 0), 0u);
    EXPECT_NE(text.find(",PRIMARY KEY PrimaryKey (id));"), std::string::npos);
    // Folders is the one table without a unique index on id. The flag in the declaration and the
    // generated text are checked separately, so that they cannot drift apart.
    EXPECT_EQ(table.UniqueIdIndex, name != "Folders");
    EXPECT_EQ(text.find("CREATE UNIQUE INDEX @id ON " + name + " (id);") != std::string::npos, name != "Folders");
    // Every memo and BLOB column carries the block size and no compression.
    size_t blobs = 0, options = 0;
    // Counts the memo and BLOB columns in the declaration, then the storage options in the text.
    // Starting the next search at at + 1 steps past the hit just counted. For a table without such
    // columns the first search finds nothing and both counts are 0.
    for (const TSchemaColumn& column : table.Columns)
      if (std::string(column.Type) == "WIDEMEMO" || std::string(column.Type) == "BLOB") ++blobs;
    for (size_t at = text.find(" BLOBBLOCKSIZE 102400 BLOBCOMPRESSIONALGORITHM NONE BLOBCOMPRESSIONMODE 0");
         at != std::string::npos; at = text.find(" BLOBBLOCKSIZE", at + 1))
      ++options;
    EXPECT_EQ(options, blobs);
    // Statements end with ";" and nothing stands between them.
    EXPECT_EQ(text.back(), ';');
    EXPECT_EQ(text.find("; "), std::string::npos);
  }
}

TEST(DatabaseSchemaTest, OnlyContactsIndexesTextWithoutRegardToCase) {
  const TSchemaTable& contacts = *FindSchemaTable("Contacts");
  const std::string text = SchemaStatements(contacts);
  EXPECT_NE(text.find("CREATE INDEX ByFileAs ON Contacts (FileAs NOCASE);"), std::string::npos);
  EXPECT_NE(text.find("CREATE INDEX ByLastName ON Contacts (LastName NOCASE);"), std::string::npos);
  // The other tables must not contain the word anywhere in their statements, not merely in their
  // indexes.
  for (const TSchemaTable& table : SchemaTables())
    if (std::string(table.Name) != "Contacts") {
      EXPECT_EQ(SchemaStatements(table).find("NOCASE"), std::string::npos) << table.Name;
    }
}

}  // namespace
