// TMysqlClient and TMysqlResult against the MariaDB server that
// scripts/mysql-test-server started; what they write is read back with the
// mariadb command-line client.
#include "platform/mysql/MysqlClient.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/MysqlTestServer.h"
#include "tests/support/EnvNumber.h"

namespace {

const TMysqlTestServer& Server() { return TMysqlTestServer::Get(); }

// Sets the connection details without connecting, so a test can still change one before it calls
// Connect, as the wrong-password test does with SetPassword.
void Configure(TMysqlClient& Client, const std::string& Schema = std::string()) {
  Client.SetHost(Server().Host());
  Client.SetPort(Server().Port());
  Client.SetUser(Server().User());
  Client.SetPassword(Server().Password());
  Client.SetDb(Schema);
}

// Runs a statement that must succeed; answers its result.
std::unique_ptr<TMysqlResult> Exec(TMysqlClient& Client, const std::string& SQL, bool Store = true) {
  // Starts as false, so a Query that left the flag untouched would fail the check below.
  bool accepted = false;
  auto result = Client.Query(SQL, Store, accepted);
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failure is only recorded
  // here. The result is also null for accepted statements without rows, such as INSERT. Callers
  // therefore check the pointer before they read from it.
  EXPECT_TRUE(accepted) << SQL << ": " << Client.LastError();
  return result;
}

// Builds the string from the reported length, because a value may contain zero bytes. NULL becomes
// the marker "<null>", which keeps it apart from an empty text.
std::string Text(const TMysqlResult& Result, int Index) {
  const char* value = Result.FieldValue(Index);
  return value != nullptr ? std::string(value, Result.FieldLength(Index)) : std::string("<null>");
}

// One schema per suite, so that suites running side by side keep apart.
class MysqlSuite : public ::testing::Test {
protected:
  // GoogleTest calls SetUpTestSuite without arguments, so each derived class declares its own
  // version that hides this one and passes its suffix. TearDownTestSuite needs no suffix and is
  // inherited as it stands.
  static void SetUpTestSuite(const char* Suffix) { SchemaName() = Server().FreshSchema(Suffix); }
  static void TearDownTestSuite() { Server().DropSchema(SchemaName()); }
  // The derived suites all share this one string. That works because GoogleTest runs the suites of
  // a process one after another and tears one down before it sets up the next, so the name is
  // replaced only after its schema was dropped.
  static std::string& SchemaName() {
    static std::string name;
    return name;
  }
  // Each test gets a new connection, but the schema lasts for the whole suite. Tables made by one
  // test are still there for the next, so tests of a suite must use different table names or row
  // ids.
  void SetUp() override {
    Configure(Client, SchemaName());
    ASSERT_TRUE(Client.Connect()) << Client.LastError();
  }
  std::string Schema() const { return SchemaName(); }

  // The fixture outlives the test body, so results held in local variables are destroyed before
  // this client.
  TMysqlClient Client;
};

class MysqlClientConnectTest : public MysqlSuite {
protected:
  static void SetUpTestSuite() { MysqlSuite::SetUpTestSuite("connect"); }
};

// Needs no server: it reads the settings of a client that was never configured or connected.
TEST(MysqlClientDefaultsTest, PortAndCompressionBeforeAnySetting) {
  TMysqlClient client;
  EXPECT_EQ(client.GetPort(), 3306);
  EXPECT_TRUE(client.GetCompress());
  EXPECT_EQ(client.GetHost(), "");
  EXPECT_FALSE(client.Connected());
}

TEST_F(MysqlClientConnectTest, OpensTheSessionInUtf8mb4AndTheSchema) {
  EXPECT_TRUE(Client.Connected());
  EXPECT_EQ(Client.LastError(), "");
  auto result = Exec(Client, "SELECT @@character_set_connection, @@character_set_results, DATABASE(), CURRENT_USER()");
  ASSERT_TRUE(result);
  EXPECT_EQ(Text(*result, 0), "utf8mb4");
  EXPECT_EQ(Text(*result, 1), "utf8mb4");
  EXPECT_EQ(Text(*result, 2), Schema());
  // CURRENT_USER() gives the account the server matched, not the name the client sent, so the host
  // part has to be 127.0.0.1.
  EXPECT_EQ(Text(*result, 3), Server().User() + "@127.0.0.1");
}

TEST_F(MysqlClientConnectTest, TheSessionModeKeepsQuotesAndBackslashesAsLiterals) {
  // After C++ unescaping the server receives "a\"b" with its outer quotes. Under ANSI_QUOTES that
  // would be an identifier, and under NO_BACKSLASH_ESCAPES the literal would end at the second
  // quote, so the value itself proves that both modes are off.
  auto result = Exec(Client, "SELECT @@SESSION.sql_mode, \"a\\\"b\"");
  ASSERT_TRUE(result);
  const std::string modes = Text(*result, 0);
  EXPECT_EQ(modes.find("ANSI_QUOTES"), std::string::npos) << modes;
  EXPECT_EQ(modes.find("NO_BACKSLASH_ESCAPES"), std::string::npos) << modes;
  // A double-quoted literal with an escaped quote is one text.
  EXPECT_EQ(Text(*result, 1), "a\"b");
}

// The server's mode for new sessions is made to quote identifiers with double
// quotes and to take backslashes literally, for as long as it takes to
// connect one client; the client's session still reads the literals right.
TEST_F(MysqlClientConnectTest, ModesThatChangeLiteralsAreSwitchedOffForTheSession) {
  std::string saved = Server().Admin("SELECT @@GLOBAL.sql_mode");
  // The command-line client ends its output with a line feed, which must not get into the SET
  // statement. If the mode is empty, find_last_not_of gives npos, npos + 1 wraps to 0, and the
  // whole text is erased.
  saved.erase(saved.find_last_not_of('\n') + 1);
  // Puts the global mode back even if the test leaves early. On the normal path the statement
  // after Connect has already done so, and the destructor just sets the same value again.
  struct TRestore {
    std::string Mode;
    ~TRestore() { Server().Admin("SET GLOBAL sql_mode = '" + Mode + "'"); }
  } restore{saved};
  Server().Admin("SET GLOBAL sql_mode = 'ANSI,NO_BACKSLASH_ESCAPES,STRICT_ALL_TABLES'");
  TMysqlClient client;
  Configure(client, Schema());
  // The outcome is kept and asserted later, so that the global mode is restored first and other
  // new sessions see the changed one as briefly as possible.
  const bool connected = client.Connect();
  Server().Admin("SET GLOBAL sql_mode = '" + saved + "'");
  ASSERT_TRUE(connected) << client.LastError();
  auto result = Exec(client, "SELECT @@SESSION.sql_mode, \"a\\\"b\"");
  ASSERT_TRUE(result);
  // The server expands ANSI into REAL_AS_FLOAT, PIPES_AS_CONCAT, ANSI_QUOTES, IGNORE_SPACE and
  // ANSI itself. What is left here is that list without ANSI_QUOTES and ANSI, followed by the
  // strict mode; NO_BACKSLASH_ESCAPES is gone as well.
  EXPECT_EQ(Text(*result, 0), "REAL_AS_FLOAT,PIPES_AS_CONCAT,IGNORE_SPACE,STRICT_ALL_TABLES");
  EXPECT_EQ(Text(*result, 1), "a\"b");
}

// Combination names such as ANSI, ORACLE or DB2 must go too, because setting one of them would
// switch ANSI_QUOTES on again; the harmless modes they stand for remain where they are listed by
// name. The cases also fix that names are compared whole and without regard to case, and that
// empty list entries vanish: ",,ERROR_FOR_DIVISION_BY_ZERO," becomes the bare name.
TEST(MysqlSqlModeTest, DropsTheModesThatChangeLiterals) {
  const struct {
    const char* Given;
    const char* Kept;
  } cases[] = {
      {"", ""},
      {"STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION", "STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION"},
      {"ANSI_QUOTES", ""},
      {"NO_BACKSLASH_ESCAPES,STRICT_ALL_TABLES", "STRICT_ALL_TABLES"},
      {"REAL_AS_FLOAT,PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,ONLY_FULL_GROUP_BY,ANSI",
       "REAL_AS_FLOAT,PIPES_AS_CONCAT,IGNORE_SPACE,ONLY_FULL_GROUP_BY"},
      {"PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,NO_KEY_OPTIONS,NO_TABLE_OPTIONS,NO_FIELD_OPTIONS,ORACLE",
       "PIPES_AS_CONCAT,IGNORE_SPACE,NO_KEY_OPTIONS,NO_TABLE_OPTIONS,NO_FIELD_OPTIONS"},
      {"DB2,MAXDB,MSSQL,POSTGRESQL,no_backslash_escapes", ""},
      // Names that merely contain one of them stay.
      {"ANSI_QUOTES_X,XANSI", "ANSI_QUOTES_X,XANSI"},
      {",,ERROR_FOR_DIVISION_BY_ZERO,", "ERROR_FOR_DIVISION_BY_ZERO"},
  };
  for (const auto& c : cases) EXPECT_EQ(LiteralSafeSqlMode(c.Given), c.Kept) << c.Given;
}

TEST_F(MysqlClientConnectTest, CompressionFollowsTheFlag) {
  for (bool compress : {true, false}) {
    TMysqlClient client;
    Configure(client);
    client.SetCompress(compress);
    ASSERT_TRUE(client.Connect()) << client.LastError();
    auto result = Exec(client, "SHOW SESSION STATUS LIKE 'Compression'");
    ASSERT_TRUE(result);
    // SHOW STATUS answers two columns, the variable's name and its value, so the value has index
    // 1.
    EXPECT_EQ(Text(*result, 1), compress ? "ON" : "OFF");
  }
}

TEST_F(MysqlClientConnectTest, AWrongPasswordIsRefusedWithTheServersText) {
  TMysqlClient client;
  Configure(client);
  client.SetPassword(Server().Password() + "x");
  EXPECT_FALSE(client.Connect());
  EXPECT_FALSE(client.Connected());
  // 1045 is the server's access-denied error, so the refusal came from the server and not from a
  // check in the client.
  EXPECT_EQ(client.LastErrorNo(), 1045u);
  EXPECT_NE(client.LastError().find("Access denied for user '" + Server().User() + "'"), std::string::npos)
      << client.LastError();
  // The error names neither the wrong password nor the right one.
  EXPECT_EQ(client.LastError().find(Server().Password()), std::string::npos);
  // Starts as true so that the failing Query has to clear it. A query on a client that is not
  // connected must fail with a text of its own.
  bool accepted = true;
  EXPECT_EQ(client.Query("SELECT 1", true, accepted), nullptr);
  EXPECT_FALSE(accepted);
  EXPECT_NE(client.LastError(), "");
}

TEST_F(MysqlClientConnectTest, NoServerOrABadPortIsAFailureWithAText) {
  TMysqlClient client;
  Configure(client);
  // Above 65535, the highest TCP port; the error has to name the number that was given.
  client.SetPort(70000);
  EXPECT_FALSE(client.Connect());
  EXPECT_NE(client.LastError().find("70000"), std::string::npos);
  // Nothing listens on port 1 of the loopback address.
  client.SetPort(1);
  EXPECT_FALSE(client.Connect());
  EXPECT_NE(client.LastErrorNo(), 0u);
  EXPECT_NE(client.LastError().find("Can't connect"), std::string::npos) << client.LastError();
}

TEST_F(MysqlClientConnectTest, AChangedSettingClosesTheConnectionAndAnEqualOneDoesNot) {
  // These three calls repeat the values in force, the compression flag being on by default, so the
  // session must survive them.
  Client.SetPort(Server().Port());
  Client.SetHost(Server().Host());
  Client.SetCompress(true);
  EXPECT_TRUE(Client.Connected());
  // The first real change. The setter itself drops the connection, so a caller has to connect
  // again before the next statement.
  Client.SetCompress(false);
  EXPECT_FALSE(Client.Connected());
  ASSERT_TRUE(Client.Connect()) << Client.LastError();
  // The name with "2" added is an account the server does not accept, which is why the new Connect
  // fails as well.
  Client.SetUser(Server().User() + "2");
  EXPECT_FALSE(Client.Connected());
  EXPECT_FALSE(Client.Connect());
}

TEST_F(MysqlClientConnectTest, SelectDbChangesTheSchemaOrFailsWithTheServersText) {
  TMysqlClient client;
  Configure(client);
  ASSERT_TRUE(client.Connect()) << client.LastError();
  EXPECT_FALSE(client.SelectDb("no_such_schema"));
  // 1044 is access denied to a schema. The server gives it instead of "unknown database" when the
  // account has no rights on the name.
  EXPECT_EQ(client.LastErrorNo(), 1044u) << client.LastError();
  EXPECT_TRUE(client.SelectDb(Schema()));
  // A success clears the text left by the failed call before it.
  EXPECT_EQ(client.LastError(), "");
  auto result = Exec(client, "SELECT DATABASE()");
  ASSERT_TRUE(result);
  EXPECT_EQ(Text(*result, 0), Schema());
  client.Close();
  // After Close the call has to fail with a text; it does not open a new connection by itself.
  EXPECT_FALSE(client.SelectDb(Schema()));
  EXPECT_NE(client.LastError(), "");
}

class MysqlClientQueryTest : public MysqlSuite {
protected:
  static void SetUpTestSuite() { MysqlSuite::SetUpTestSuite("query"); }
};

TEST_F(MysqlClientQueryTest, ARejectedStatementGivesTheServersErrorUntilTheNextSuccess) {
  bool accepted = true;
  EXPECT_EQ(Client.Query("SELEKT 1", true, accepted), nullptr);
  EXPECT_FALSE(accepted);
  // 1064 is the server's syntax error. It concerns the statement alone, so the connection stays
  // open and the next statement can run on it.
  EXPECT_EQ(Client.LastErrorNo(), 1064u);
  EXPECT_NE(Client.LastError().find("SELEKT"), std::string::npos) << Client.LastError();
  EXPECT_TRUE(Client.Connected());
  // DO evaluates an expression without producing rows, so Exec returns null here and the result
  // can be ignored.
  Exec(Client, "DO 1");
  EXPECT_EQ(Client.LastError(), "");
  EXPECT_EQ(Client.LastErrorNo(), 0u);
}

// The text after the semicolon makes the whole query a syntax error for the server, so the INSERT
// in front of it must not run either. A count of 0 shows both at once: the table still exists and
// is empty.
TEST_F(MysqlClientQueryTest, OneQueryRunsOneStatement) {
  Exec(Client, "CREATE TABLE one_statement (v INT)");
  bool accepted = true;
  EXPECT_EQ(Client.Query("INSERT INTO one_statement VALUES (1); DROP TABLE one_statement", true, accepted), nullptr);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(Server().Admin("SELECT COUNT(*) FROM one_statement", Schema()), "0\n");
}

TEST_F(MysqlClientQueryTest, InsertIdAndAffectedRows) {
  Exec(Client, "CREATE TABLE counted (id INT AUTO_INCREMENT PRIMARY KEY, v INT)");
  EXPECT_EQ(Exec(Client, "INSERT INTO counted SET v = 5"), nullptr);
  EXPECT_EQ(Client.LastInsertId(), 1u);
  EXPECT_EQ(Client.AffectedRows(), 1);
  // An id given explicitly is reported as well, and it moves the counter on, so the next generated
  // id is 42.
  Exec(Client, "INSERT INTO counted (id, v) VALUES (41, 6)");
  EXPECT_EQ(Client.LastInsertId(), 41u);
  Exec(Client, "INSERT INTO counted SET v = 7");
  EXPECT_EQ(Client.LastInsertId(), 42u);
  Exec(Client, "UPDATE counted SET v = v + 1 WHERE v > 5");
  // The rows with v = 6 and v = 7 match and become 7 and 8; the row with v = 5 stays. An UPDATE
  // generates no id, so LastInsertId falls back to 0.
  EXPECT_EQ(Client.AffectedRows(), 2);
  EXPECT_EQ(Client.LastInsertId(), 0u);
  Exec(Client, "DELETE FROM counted WHERE v = 99");
  EXPECT_EQ(Client.AffectedRows(), 0);
  EXPECT_EQ(Server().Admin("SELECT id, v FROM counted ORDER BY id", Schema()), "1\t5\n41\t7\n42\t8\n");
}

TEST_F(MysqlClientQueryTest, AStoredResultHoldsEveryRowAndGoesBackToTheFirst) {
  Exec(Client, "CREATE TABLE stored (id INT PRIMARY KEY, name VARCHAR(20), note TEXT)");
  Exec(Client, "INSERT INTO stored VALUES (1, 'one', NULL), (2, 'two', ''), (3, 'three', 'x')");
  auto result = Exec(Client, "SELECT id, name AS Name, note FROM stored ORDER BY id");
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->Streamed());
  EXPECT_EQ(result->FieldsCount(), 3);
  EXPECT_EQ(result->RowsCount(), 3u);
  EXPECT_EQ(result->FieldName(1), "Name");
  // There are three fields, 0 to 2, so index 3 is out of range and gives an empty name, not a
  // failure.
  EXPECT_EQ(result->FieldName(3), "");
  // The column is called "Name" here: lookup ignores case, while FieldName keeps the spelling of
  // the alias.
  EXPECT_EQ(result->FieldIndex("NAME"), 1);
  EXPECT_EQ(result->FieldIndex("nothing"), -1);
  // After a stored SELECT the affected rows are the number of rows fetched.
  EXPECT_EQ(Client.AffectedRows(), 3);

  ASSERT_FALSE(result->Eof());
  EXPECT_EQ(Text(*result, 0), "1");
  EXPECT_EQ(std::string(result->FieldValueByName("name")), "one");
  // NULL has no value; an empty text has one of length 0.
  EXPECT_EQ(result->FieldValue(2), nullptr);
  // The length alone cannot tell NULL from an empty text, since both give 0; only the pointer
  // does. Row 2 shows the other half of this.
  EXPECT_EQ(result->FieldLength(2), 0u);
  EXPECT_EQ(result->FieldValueByName("nothing"), nullptr);
  EXPECT_EQ(result->FieldValue(-1), nullptr);
  EXPECT_EQ(result->FieldValue(3), nullptr);
  EXPECT_TRUE(result->Next());
  ASSERT_NE(result->FieldValue(2), nullptr);
  EXPECT_EQ(result->FieldLength(2), 0u);
  EXPECT_TRUE(result->Next());
  EXPECT_EQ(Text(*result, 1), "three");
  EXPECT_FALSE(result->Next());
  EXPECT_TRUE(result->Eof());
  // Past the last row there is no current row, so field reads give null and Next keeps answering
  // false until First goes back.
  EXPECT_EQ(result->FieldValue(0), nullptr);
  EXPECT_FALSE(result->Next());
  EXPECT_TRUE(result->First());
  EXPECT_EQ(Text(*result, 1), "one");

  // A stored result outlives the connection it came from.
  Client.Close();
  EXPECT_TRUE(result->Next());
  EXPECT_EQ(Text(*result, 1), "two");

  ASSERT_TRUE(Client.Connect());
  auto empty = Exec(Client, "SELECT id FROM stored WHERE id > 10");
  ASSERT_TRUE(empty);
  // A SELECT without matches still gives a result object with its column; only the rows are
  // missing. Null is left to statements that have no columns at all.
  EXPECT_TRUE(empty->Eof());
  EXPECT_EQ(empty->RowsCount(), 0u);
  EXPECT_FALSE(empty->First());
  EXPECT_EQ(empty->FieldsCount(), 1);
}

class MysqlClientStreamTest : public MysqlSuite {
protected:
  static void SetUpTestSuite() {
    MysqlSuite::SetUpTestSuite("stream");
    // Enough rows that a streamed read is still going on at the server while
    // the test does other work.
    Server().Admin(
        "CREATE TABLE numbers (n INT PRIMARY KEY, t VARCHAR(40));"
        "INSERT INTO numbers SELECT seq, CONCAT('row ', seq) FROM seq_1_to_3000",
        SchemaName());
  }
};

TEST_F(MysqlClientStreamTest, AStreamedResultIsUndisturbedByASecondConnection) {
  auto stream = Exec(Client, "SELECT n, t FROM numbers ORDER BY n", false);
  ASSERT_TRUE(stream);
  EXPECT_TRUE(stream->Streamed());
  // A streamed result counts the rows fetched so far. The first row is loaded when the result is
  // made, so the count starts at 1.
  EXPECT_EQ(stream->RowsCount(), 1u);
  // Still on the first row, so there is nothing to go back over and First succeeds.
  EXPECT_TRUE(stream->First());
  int expected = 1;
  for (; expected <= 100; ++expected) {
    ASSERT_EQ(Text(*stream, 0), std::to_string(expected));
    stream->Next();
  }
  // Rows already passed are not kept. The failed First must leave the current row alone, which
  // after 100 steps is row 101.
  EXPECT_FALSE(stream->First());  // cannot go back
  EXPECT_EQ(Text(*stream, 0), "101");

  TMysqlClient second;
  Configure(second, Schema());
  ASSERT_TRUE(second.Connect()) << second.LastError();
  Exec(second, "CREATE TABLE side (v INT)");
  Exec(second, "INSERT INTO side VALUES (1), (2)");
  // Streamed too, so two unfinished reads exist at the same time on separate connections.
  auto other = Exec(second, "SELECT COUNT(*) FROM numbers", false);
  ASSERT_TRUE(other);
  EXPECT_EQ(Text(*other, 0), "3000");
  // The result is released before its client is closed.
  other.reset();
  second.Close();

  // Goes on from row 101 where the first loop stopped. After row 3000 the counter is raised once
  // more, hence 3001.
  for (; !stream->Eof(); ++expected) {
    ASSERT_EQ(Text(*stream, 0), std::to_string(expected));
    ASSERT_EQ(Text(*stream, 1), "row " + std::to_string(expected));
    stream->Next();
  }
  EXPECT_EQ(expected, 3001);
  EXPECT_EQ(stream->RowsCount(), 3000u);
  EXPECT_EQ(Client.LastError(), "");
  // The connection is free again.
  auto count = Exec(Client, "SELECT COUNT(*) FROM side");
  ASSERT_TRUE(count);
  EXPECT_EQ(Text(*count, 0), "2");
}

TEST_F(MysqlClientStreamTest, AFurtherStatementOnTheSameConnectionEndsTheStream) {
  auto stream = Exec(Client, "SELECT n FROM numbers ORDER BY n", false);
  ASSERT_TRUE(stream);
  stream->Next();
  EXPECT_EQ(Text(*stream, 0), "2");
  // The connection carries one result at a time, so the unread rows have to be given up before
  // this statement can run.
  auto next = Exec(Client, "SELECT MAX(n) FROM numbers");
  ASSERT_TRUE(next);
  EXPECT_EQ(Text(*next, 0), "3000");
  EXPECT_TRUE(stream->Eof());
  EXPECT_EQ(stream->FieldValue(0), nullptr);
  EXPECT_FALSE(stream->Next());
  // Row 1 came with the query and row 2 with Next. The rows given up are not counted.
  EXPECT_EQ(stream->RowsCount(), 2u);

  // So do SelectDb and Close; a result freed after its client is harmless.
  auto again = Exec(Client, "SELECT n FROM numbers", false);
  ASSERT_TRUE(again);
  EXPECT_TRUE(Client.SelectDb(Schema()));
  EXPECT_TRUE(again->Eof());
  auto last = Exec(Client, "SELECT n FROM numbers", false);
  ASSERT_TRUE(last);
  {
    TMysqlClient gone;
    Configure(gone, Schema());
    ASSERT_TRUE(gone.Connect());
    auto orphan = Exec(gone, "SELECT n FROM numbers", false);
    ASSERT_TRUE(orphan);
    gone.Close();
    EXPECT_TRUE(orphan->Eof());
  }
  // The stream in last is still unread at this point, and closing must turn it into an ended
  // result.
  Client.Close();
  EXPECT_TRUE(last->Eof());
}

TEST_F(MysqlClientStreamTest, AStreamWithoutRowsEndsAtOnce) {
  auto stream = Exec(Client, "SELECT n FROM numbers WHERE n < 0", false);
  ASSERT_TRUE(stream);
  // The result exists but has no current row from the start, so a loop on Eof does not run at all.
  EXPECT_TRUE(stream->Eof());
  EXPECT_FALSE(stream->First());
  EXPECT_EQ(stream->RowsCount(), 0u);
  // The ended stream is still held here, yet the connection already takes the next statement.
  auto after = Exec(Client, "SELECT 1");
  ASSERT_TRUE(after);
  EXPECT_EQ(Text(*after, 0), "1");
}

class MysqlClientTextTest : public MysqlSuite {
protected:
  static void SetUpTestSuite() {
    MysqlSuite::SetUpTestSuite("text");
    // The text column goes through character set handling while the blob keeps raw bytes, so the
    // same literal in both shows whether either path alters it.
    Server().Admin("CREATE TABLE texts (id INT PRIMARY KEY, v MEDIUMTEXT, b MEDIUMBLOB)", SchemaName());
  }
  // Writes Value through the client as a double-quoted, escaped literal,
  // into the text and the blob column of row Id.
  void Write(int Id, const std::string& Value) {
    // EscapeString returns the inside of the literal only; the surrounding quotes are the caller's
    // part.
    const std::string literal = "\"" + Client.EscapeString(Value) + "\"";
    Exec(Client, "INSERT INTO texts VALUES (" + std::to_string(Id) + ", " + literal + ", " + literal + ")");
  }
};

TEST_F(MysqlClientTextTest, EscapingCoversEverySpecialByte) {
  const struct {
    std::string Value;
    std::string Escaped;
  } cases[] = {
      {"\\", "\\\\"},
      {"'", "\\'"},
      {"\"", "\\\""},
      {std::string(1, '\0'), "\\0"},
      {"\n", "\\n"},
      {"\r", "\\r"},
      {"\x1a", "\\Z"},
      {"plain text", "plain text"},
      {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
  };
  // Escaping must not depend on a session, so a client that never connected has to give the same
  // text.
  TMysqlClient unconnected;
  for (const auto& c : cases) {
    EXPECT_EQ(Client.EscapeString(c.Value), c.Escaped) << TMysqlTestServer::Hex(c.Value);
    EXPECT_EQ(unconnected.EscapeString(c.Value), c.Escaped) << TMysqlTestServer::Hex(c.Value);
  }
}

TEST_F(MysqlClientTextTest, EverySpecialByteRoundTripsAndReadsTheSameInTheCommandLineClient) {
  // The mixed value is built with its length, 15, because a constructor that takes only the
  // pointer would stop at the zero byte after six characters.
  const std::string values[] = {
      "\\", "'", "\"", std::string(1, '\0'), "\n", "\r", "\x1a",
      std::string("a\\\"b'c\0d\ne\rf\x1ag\\", 15),
      // A backslash before a double quote stays two characters.
      "\\\"",
  };
  int id = 0;
  // The id is raised before the write, so values[i] is stored in row i + 1; the loop below relies
  // on that.
  for (const std::string& value : values) Write(++id, value);
  for (int i = 0; i < id; ++i) {
    const std::string& value = values[i];
    const std::string where = " FROM texts WHERE id = " + std::to_string(i + 1);
    // Compared in hex, because the command-line client would otherwise escape or break up tabs,
    // line feeds and zero bytes in its output. LENGTH counts bytes, so it must equal the size of
    // the string.
    EXPECT_EQ(Server().Admin("SELECT HEX(v), HEX(b), LENGTH(b)" + where, Schema()),
              TMysqlTestServer::Hex(value) + "\t" + TMysqlTestServer::Hex(value) + "\t" + std::to_string(value.size()) +
                  "\n");
    for (bool store : {true, false}) {
      auto result = Exec(Client, "SELECT v, b" + where, store);
      ASSERT_TRUE(result);
      ASSERT_FALSE(result->Eof());
      EXPECT_EQ(Text(*result, 0), value) << TMysqlTestServer::Hex(value);
      EXPECT_EQ(Text(*result, 1), value) << TMysqlTestServer::Hex(value);
    }
    // The same literal finds the row again.
    auto found = Exec(Client, "SELECT id FROM texts WHERE b = \"" + Client.EscapeString(value) + "\"");
    ASSERT_TRUE(found);
    EXPECT_EQ(Text(*found, 0), std::to_string(i + 1));
  }
}

TEST_F(MysqlClientTextTest, Utf8TextRoundTripsBothWays) {
  // The literal is split before the "e" because a hex escape takes all hex digits that follow, and
  // "\x9Fe" would be one escape.
  const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xE6\x9D\xB1\xE4\xBA\xAC";  // "Grüße 東京"
  Write(100, text);
  // The text has 14 bytes but 8 characters: four plain ones, two of 2 bytes and two of 3. A length
  // of 8 shows that the server took the bytes as UTF-8.
  EXPECT_EQ(Server().Admin("SELECT v, CHAR_LENGTH(v) FROM texts WHERE id = 100", Schema()), text + "\t8\n");
  // Written by the command-line client, read by ours.
  Server().Admin("INSERT INTO texts (id, v) VALUES (101, '" + text + "')", Schema());
  auto result = Exec(Client, "SELECT v, CHAR_LENGTH(v) FROM texts WHERE id = 101");
  ASSERT_TRUE(result);
  EXPECT_EQ(Text(*result, 0), text);
  EXPECT_EQ(Text(*result, 1), "8");
}

// Random byte strings, every byte value among them, written as escaped
// literals and read back unchanged, by the client and by HEX() on the
// server. VX_MYSQL_FUZZ_SEED replays a run, VX_MYSQL_FUZZ_ROUNDS sizes it.
TEST_F(MysqlClientTextTest, RandomBytesRoundTrip) {
  // The default is a fixed number, so ordinary runs repeat the same values. The failure messages
  // print the seed.
  const unsigned seed = EnvNumber("VX_MYSQL_FUZZ_SEED", 20261217u);
  const int rounds = static_cast<int>(EnvNumber("VX_MYSQL_FUZZ_ROUNDS", 40));
  std::mt19937 random(seed);
  Exec(Client, "CREATE TABLE random_bytes (id INT PRIMARY KEY, b MEDIUMBLOB)");
  std::vector<std::string> written;
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  written.push_back(all);
  // The special bytes are drawn far more often than their share.
  const char special[] = {'\\', '\'', '"', '\0', '\n', '\r', '\x1a'};
  for (int round = 0; round < rounds; ++round) {
    // Lengths run from 0 to 299, so the empty string can occur as well.
    std::string value(random() % 300, '\0');
    // One byte in three is picked from the seven special ones, the others from all 256 values.
    // That makes neighbours such as a backslash before a quote common.
    for (char& c : value) c = random() % 3 == 0 ? special[random() % 7] : static_cast<char>(random() % 256);
    written.push_back(value);
  }
  for (std::size_t i = 0; i < written.size(); ++i) {
    Exec(Client, "INSERT INTO random_bytes VALUES (" + std::to_string(i) + ", \"" + Client.EscapeString(written[i]) +
                    "\")");
  }
  // Streamed and sorted by id, so the rows arrive in the order of the vector, whose index was used
  // as the id.
  auto result = Exec(Client, "SELECT id, b FROM random_bytes ORDER BY id", false);
  ASSERT_TRUE(result);
  std::size_t i = 0;
  for (; !result->Eof(); result->Next(), ++i) {
    // Stops before an unexpected extra row would index past the end of the vector. Missing rows
    // are caught by the count after the loop.
    ASSERT_LT(i, written.size());
    ASSERT_EQ(Text(*result, 1), written[i]) << "seed " << seed << ", value " << i;
  }
  EXPECT_EQ(i, written.size());
  const std::string hexes = Server().Admin("SELECT HEX(b) FROM random_bytes ORDER BY id", Schema());
  std::string expected;
  for (const std::string& value : written) expected += TMysqlTestServer::Hex(value) + "\n";
  EXPECT_EQ(hexes, expected) << "seed " << seed;
}

}  // namespace
