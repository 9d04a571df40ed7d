// The server schema script on the MariaDB test server: run as its
// administrator would run it, every table's DESCRIBE, indexes and collations
// match the program's declared schema with the columns an open adds to older
// files, and the data module's table objects
// read their columns from it without creating anything.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "tests/datamodule/mysql/ServerBackEnd.h"

namespace {

// Checks the MariaDB tables that ServerSchemaScript makes against the schema declared in the
// program, from two sides: what the server itself reports, and what the data module's table
// objects find once they are opened on the same schema. The fixture builds a fresh back end and
// runs the script before each of its tests, so both begin with the full set of tables. Admin
// answers come as tab-separated text, which is split into cells that the tests address by
// position, so the order of the server's output columns matters throughout. Declared type words
// are translated into the server's own spelling before they are compared.
std::vector<std::vector<std::string>> Rows(const std::string& Output) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(Output);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      cells.push_back(line.substr(start, tab - start));
    // The text after the last tab is a cell too, even when it is empty. A DESCRIBE row with
    // nothing in its last column ends in a tab, and without this cell the check of described[n][5]
    // would read past the row.
    cells.push_back(line.substr(start));
    rows.push_back(cells);
  }
  return rows;
}

// What DESCRIBE shows for each type word of the declared schema.
std::string DescribedType(const std::string& Type) {
  // "WIDESTRING (40)" is cut at " (" to "WIDESTRING"; a word without a size makes find return
  // npos, and substr then keeps the whole text.
  const std::string word = Type.substr(0, Type.find(" ("));
  const size_t open = Type.find('(');
  // For "WIDESTRING (40)" the brackets stand at 11 and 14, so 14 - 11 - 1 = 2 characters, "40",
  // are taken.
  const std::string size = open == std::string::npos ? "" : Type.substr(open + 1, Type.find(')') - open - 1);
  if (word == "SIGNEDINT32" || word.rfind("AUTOINC", 0) == 0) return "int(11)";
  if (word == "UNSIGNEDINT32") return "int(10) unsigned";
  if (word == "FLOAT") return "double";
  if (word == "LOGICAL") return "tinyint(1)";
  if (word == "DATETIME") return "datetime";
  if (word == "DATE") return "date";
  if (word == "WIDESTRING" || word == "STRING") return "varchar(" + size + ")";
  if (word == "CHAR") return "char(" + size + ")";
  if (word == "WIDEMEMO") return "mediumtext";
  if (word == "BLOB") return "mediumblob";
  // An unlisted word comes back with a question mark, so the comparison fails and its message
  // names the declared type.
  return "?" + Type;
}

class ServerSchemaTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The back end makes the empty schema that the script then fills, so it has to come first. Its
    // destructor drops the schema again when the fixture goes.
    BackEnd = std::make_unique<TServerBackEnd>(TestDatabaseName());
    Server().Admin(ServerSchemaScript(), BackEnd->Schema());
  }
  std::unique_ptr<TServerBackEnd> BackEnd;
};

TEST_F(ServerSchemaTest, EveryTableMatchesTheDeclaredSchema) {
  const auto tables = Rows(BackEnd->Admin("SHOW TABLES"));
  // Equal counts, together with a DESCRIBE of each declared name below, leave no room for a
  // surplus table on the server.
  ASSERT_EQ(tables.size(), SchemaTables().size());
  for (const TSchemaTable& table : SchemaTables()) {
    SCOPED_TRACE(table.Name);
    // One table is spelled differently on the server. Depending on the platform, MariaDB tells
    // table names apart by case, so the server's spelling is used in the queries.
    const std::string name = std::string(table.Name) == "EMailRules" ? "EmailRules" : table.Name;
    const auto described = Rows(BackEnd->Admin("DESCRIBE `" + name + "`"));
    const std::vector<TSchemaColumn> columns = ServerColumns(table);
    // This must stop the test, not just report: the loop below uses the position in columns to
    // index described.
    ASSERT_EQ(described.size(), columns.size());
    std::set<std::string> nocase, indexed;
    // An index spec is a column name, optionally followed by words such as NOCASE. For "Title
    // NOCASE" the part before the blank, "Title", goes into both sets; for plain "Title" only into
    // indexed.
    for (const TSchemaIndex& index : table.Indexes) {
      const std::string spec = index.Column;
      indexed.insert(spec.substr(0, spec.find(' ')));
      if (spec.find(" NOCASE") != std::string::npos) nocase.insert(spec.substr(0, spec.find(' ')));
    }
    // IFNULL gives columns without a collation, such as numbers and dates, a "-" that the check
    // can skip. The ordering by position makes collations[n] belong to columns[n].
    const auto collations = Rows(BackEnd->Admin(
        "SELECT COLUMN_NAME, IFNULL(COLLATION_NAME, '-') FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
        "DATABASE() AND TABLE_NAME = '" + name + "' ORDER BY ORDINAL_POSITION"));
    for (size_t n = 0; n < columns.size(); ++n) {
      const TSchemaColumn& column = columns[n];
      SCOPED_TRACE(column.Name);
      EXPECT_EQ(described[n][0], column.Name);
      EXPECT_EQ(described[n][1], DescribedType(column.Type));
      const bool isId = std::string(column.Name) == "id";
      // Cell 3 of DESCRIBE is the key and cell 5 the extra column. The id shows "PRI" even where
      // "@id" covers it as well, because the primary key takes precedence.
      EXPECT_EQ(described[n][3], isId ? "PRI" : indexed.count(column.Name) ? "MUL" : "");
      EXPECT_EQ(described[n][5], isId ? "auto_increment" : "");
      const std::string collation = collations[n][1];
      if (collation != "-") {
        EXPECT_EQ(collation, nocase.count(column.Name) ? "utf8mb4_unicode_ci" : "utf8mb4_bin");
      }
    }
    // Every index by its name on its column, "@id" unique.
    std::map<std::string, std::pair<std::string, std::string>> indexes;
    // In SHOW INDEX cell 2 is the index name, cell 4 the column and cell 1 the non-unique flag, so
    // "0" means unique and "1" means that duplicates are allowed.
    for (const auto& row : Rows(BackEnd->Admin("SHOW INDEX FROM `" + name + "`")))
      indexes[row[2]] = {row[4], row[1]};
    std::map<std::string, std::pair<std::string, std::string>> expected = {{"PRIMARY", {"id", "0"}}};
    if (table.UniqueIdIndex) expected["@id"] = {"id", "0"};
    for (const TSchemaIndex& index : table.Indexes) {
      const std::string spec = index.Column;
      expected[index.Name] = {spec.substr(0, spec.find(' ')), "1"};
    }
    EXPECT_EQ(indexes, expected);
  }
  // Each column that a local open adds is on the server already, after the
  // declared ones, with its type.
  std::map<std::string, size_t> seen;
  for (const TAddedColumn& added : AddedColumns()) {
    SCOPED_TRACE(std::string(added.Table) + "." + added.Column.Name);
    const TSchemaTable* table = FindSchemaTable(added.Table);
    ASSERT_NE(table, nullptr);
    const std::string name = std::string(table->Name) == "EMailRules" ? "EmailRules" : table->Name;
    const auto described = Rows(BackEnd->Admin("DESCRIBE `" + name + "`"));
    // Added columns are expected in the order of AddedColumns, counted per table. With 9 declared
    // columns the first added one is looked up at position 9 and the next at 10, since seen starts
    // at zero for a new name and grows after each use.
    const size_t at = table->Columns.size() + seen[name]++;
    ASSERT_LT(at, described.size());
    EXPECT_EQ(described[at][0], added.Column.Name);
    EXPECT_EQ(described[at][1], DescribedType(added.Column.Type));
    EXPECT_EQ(described[at][2], "YES");
  }
  // The total has to be exact, so nothing may follow the last added column.
  for (const auto& [name, count] : seen)
    EXPECT_EQ(Rows(BackEnd->Admin("DESCRIBE `" + name + "`")).size(), FindSchemaTable(name)->Columns.size() + count)
        << name;
}

TEST_F(ServerSchemaTest, TheDataModulesTablesReadTheirColumnsAndNothingIsCreated) {
  Tdm dm(nullptr);
  // OpenMySQL comes before the client is configured, because MySQLClient() is dereferenced there,
  // and the login must be set before SetConnected uses it.
  dm.VxOrg().OpenMySQL(BackEnd->Schema());
  ConfigureClient(*dm.VxOrg().MySQLClient());
  dm.VxOrg().SetConnected(true);
  ASSERT_TRUE(dm.VxOrg().GetConnected());
  dm.CreateTables();
  for (const auto& table : dm.Tables()) {
    SCOPED_TRACE(table->GetTableName());
    const TSchemaTable* schema = FindSchemaTable(table->GetTableName());
    ASSERT_NE(schema, nullptr);
    const std::vector<TSchemaColumn> columns = ServerColumns(*schema);
    ASSERT_EQ(table->RowFields().size(), columns.size());
    EXPECT_TRUE(table->GetActive());
    for (size_t n = 0; n < columns.size(); ++n) {
      const std::string type = columns[n].Type;
      // Types that can carry a size or a suffix are compared by prefix, the others as whole words.
      // FLOAT, LOGICAL and DATE fall through to ftUnknown, which is the expected answer here and
      // not a failure.
      const TFieldType expected = type.rfind("WIDESTRING", 0) == 0 || type.rfind("STRING", 0) == 0 || type.rfind("CHAR", 0) == 0
                                      ? ftWideString
                                  : type == "SIGNEDINT32" || type == "UNSIGNEDINT32" || type.rfind("AUTOINC", 0) == 0
                                      ? ftInteger
                                  : type == "DATETIME" ? ftDateTime
                                  : type == "WIDEMEMO" ? ftString
                                  : type == "BLOB"     ? ftBlob
                                                       : ftUnknown;  // DOUBLE, TINYINT(1), DATE
      EXPECT_EQ(table->RowFields()[n]->DataType(), expected) << columns[n].Name;
    }
  }
  // The script had already made every table, so one created by CreateTables would raise this
  // count.
  EXPECT_EQ(Rows(BackEnd->Admin("SHOW TABLES")).size(), SchemaTables().size());
  EXPECT_EQ(dm.VxOrg().LastServerError(), "");
}

// The id column has a known type, so the exception can come only from "a".
TEST(ServerSchemaTextTest, ATypeWithoutServerTypeIsRefused) {
  const TSchemaTable table = {"T", {{"a", "CURRENCY"}, {"id", "AUTOINC"}}, {}, false};
  EXPECT_THROW(ServerTableStatement(table), std::exception);
}

}  // namespace
