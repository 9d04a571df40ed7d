// CREATE DATABASE and DROP DATABASE: their grammar with every refusal, and,
// run through queries, the files and memory databases they make and remove,
// with what they refuse to do to files that are not theirs to overwrite or
// delete.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ExecutionTestSupport.h"
#include "StatementTestSupport.h"
#include "engine/components/DatabaseParams.h"
#include "engine/sql/statements/DatabaseManagement.h"
#include "platform/db/DatabaseError.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"

namespace fs = std::filesystem;

namespace {

// ---- grammar --------------------------------------------------------------------

TEST(DatabaseGrammarTest, TheTargetAndTheOptionsAreReadAsWritten) {
  struct TCase {
    const char* Text;
    bool InMemory;
    const char* DatabaseName;
    const char* FileName;
    // Zero stands for "no value taken": a missing option, a word such as abc and 99999999999, too
    // large for an Integer, all leave it.
    Integer PageSize;
    Integer MaxSessionsCount;
  };
  // For FILE the one quoted text fills both DatabaseName and FileName; for MEMORY the name goes to
  // DatabaseName alone and FileName stays empty. The options may come in either order.
  const TCase cases[] = {
      {"CREATE DATABASE FILE 'x.db' PAGESIZE 8192 MAXSESSIONSCOUNT 20", false, "x.db", "x.db", 8192, 20},
      {"create database file \"x.db\" maxsessionscount 7 pagesize 1024", false, "x.db", "x.db", 1024, 7},
      {"CREATE DATABASE FILE 'x.db' PAGESIZE abc", false, "x.db", "x.db", 0, 0},
      {"CREATE DATABASE FILE 'x.db' PAGESIZE 99999999999", false, "x.db", "x.db", 0, 0},
      // A value that is no integer is passed over as the option's value.
      {"CREATE DATABASE FILE 'x.db' PAGESIZE 'x' MAXSESSIONSCOUNT 9", false, "x.db", "x.db", 0, 9},
      // Another reserved word is passed over; a word that is none ends the
      // options.
      {"CREATE DATABASE FILE 'x.db' NOCASE PAGESIZE 512", false, "x.db", "x.db", 512, 0},
      {"CREATE DATABASE FILE 'x.db' junk PAGESIZE 512", false, "x.db", "x.db", 0, 0},
      // An unquoted name is one word: "." ends it and the options.
      {"CREATE DATABASE FILE data.db PAGESIZE 512", false, "data", "data", 0, 0},
      {"CREATE DATABASE FILE '/tmp/gr\xc3\xbc\xc3\x9f" "e.db'", false, "/tmp/gr\xc3\xbc\xc3\x9f" "e.db",
       "/tmp/gr\xc3\xbc\xc3\x9f" "e.db", 0, 0},
      {"CREATE DATABASE MEMORY mydb", true, "mydb", "", 0, 0},
      {"CREATE DATABASE MEMORY [my db] PAGESIZE 8192", true, "my db", "", 0, 0},
      {"DROP DATABASE FILE 'x.db'", false, "x.db", "x.db", 0, 0},
      {"DROP DATABASE FILE 'x.db' PAGESIZE 8192", false, "x.db", "x.db", 0, 0},
      {"DROP DATABASE MEMORY mydb", true, "mydb", "", 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    // The lexer reads ANSI text; the name is given back as UTF-8.
    std::unique_ptr<TZDRSQLCommand> command;
    {
      // The processor and the lexer live only inside this block, so the checks below prove that
      // the parsed statement holds its values by itself.
      TZDRBaseSQLProcessor processor(nullptr, nullptr);
      TZDRLexer lexer(UTF8Decode(c.Text), nullptr);
      ASSERT_TRUE(lexer.NextCommand());
      TToken token;
      lexer.PeekToken(token);
      command = processor.CreateStatement(lexer, token);
      // The lexer is destroyed at the closing brace while the command lives on; without this line
      // the command would keep a pointer to a dead object, and Clone below would start from it.
      command->Lexer = nullptr;
    }
    // CREATE and DROP are both read through this common base. A null here means the text started
    // another kind of statement, and the ASSERT stops before it is dereferenced.
    auto* statement = dynamic_cast<TZDRDatabaseManagement*>(command.get());
    ASSERT_NE(statement, nullptr);
    EXPECT_EQ(statement->InMemory, c.InMemory);
    EXPECT_EQ(statement->DatabaseName, c.DatabaseName);
    EXPECT_EQ(statement->FileName, c.FileName);
    EXPECT_EQ(statement->PageSize, c.PageSize);
    EXPECT_EQ(statement->MaxSessionsCount, c.MaxSessionsCount);

    // A clone must carry each field as well as the class. The copy is compared with the case's
    // values, not with the source, so a field lost in either shows up.
    std::unique_ptr<TZDRSQLCommand> copy = TZDRSQLCommand::Clone(*statement, nullptr, nullptr);
    auto& same = dynamic_cast<TZDRDatabaseManagement&>(*copy);
    EXPECT_STREQ(copy->ClassName(), statement->ClassName());
    EXPECT_EQ(same.InMemory, c.InMemory);
    EXPECT_EQ(same.DatabaseName, c.DatabaseName);
    EXPECT_EQ(same.FileName, c.FileName);
    EXPECT_EQ(same.PageSize, c.PageSize);
    EXPECT_EQ(same.MaxSessionsCount, c.MaxSessionsCount);
  }
}

// Each place where the parse can stop has a code of its own, and CREATE and DROP do not share
// them: nothing after CREATE DATABASE gives 11748, after DROP DATABASE 11752.
TEST(DatabaseGrammarTest, AMissingTargetIsRefusedWithTheCodeOfItsPlace) {
  struct TCase {
    const char* Text;
    Integer Code;
    const char* Message;  // nullptr: not compared
  };
  // Columns count from 1: "CREATE DATABASE " takes 16 characters, so the word after it stands at
  // column 17, and after the 14 of "DROP DATABASE " at column 15. A lone ";" counts as a blank
  // command, with the same code as no text at all.
  const TCase cases[] = {
      {"CREATE DATABASE", 11748, "Blank SQL command - Native error: 11748"},
      {"CREATE DATABASE 42", 11749,
       "Error - database name or MEMORY keyword expected, but '42' found at line 1, column 17 - Native error: 11749"},
      {"CREATE DATABASE FILE 42", 11755, nullptr},
      {"CREATE DATABASE FILE", 30161, nullptr},
      {"CREATE DATABASE MEMORY 42", 11750, nullptr},
      {"CREATE DATABASE mydb", 11756,
       "Token 'MEMORY' expected, but 'mydb' found at line 1, column 17 - Native error: 11756"},
      {"CREATE DATABASE TABLE x", 11756, nullptr},
      {"DROP DATABASE", 11752, "Blank SQL command - Native error: 11752"},
      {"DROP DATABASE ;", 11752, nullptr},
      {"DROP DATABASE 42", 11753, nullptr},
      {"DROP DATABASE FILE 42", 11758, nullptr},
      {"DROP DATABASE MEMORY 42", 11754, nullptr},
      {"DROP DATABASE mydb", 11757,
       "Token 'MEMORY' expected, but 'mydb' found at line 1, column 15 - Native error: 11757"},
  };
  for (const TCase& c : cases) {
    AnsiString message;
    EXPECT_EQ(ParseError(c.Text, &message), c.Code) << c.Text;
    if (c.Message != nullptr) {
      EXPECT_EQ(message, c.Message) << c.Text;
    }
  }
}

// ---- through queries ---------------------------------------------------------------

class DatabaseManagementTest : public StatementExecutionTest {
protected:
  // The path in the test's folder, quoted for SQL.
  std::string Quoted(const std::string& File) const { return "'" + Path(File) + "'"; }

  // A component opened on a file of the folder; the caller frees it.
  std::unique_ptr<TZDRDatabase> OpenFile(const std::string& File) {
    // The counter goes up before use, so the components are called Opened_1, Opened_2 and so on,
    // and two of them open in one test never share a name.
    auto db = NewDatabase("Opened_" + std::to_string(++FOpened), File);
    db->Open();
    return db;
  }

  // Replaces whatever the file held. Binary mode keeps the bytes as given, which database content
  // needs, and the stream is closed on return, so the next statement finds the whole file on disk.
  static void WriteFile(const std::string& Path, const std::string& Content) {
    std::ofstream out(Path, std::ios::binary);
    out << Content;
  }

  Integer FOpened = 0;
};

// Opens the new file with a separate component, so the options compared are those the file gives
// back and not those the statement was told.
TEST_F(DatabaseManagementTest, CreateMakesADatabaseFileWithTheOptionsGiven) {
  Exec("CREATE DATABASE FILE " + Quoted("options.db") + " PAGESIZE 8192 MAXSESSIONSCOUNT 20");
  ASSERT_TRUE(fs::exists(Path("options.db")));
  {
    std::unique_ptr<TZDRDatabase> db = OpenFile("options.db");
    EXPECT_EQ(db->Options().PageSize(), 8192u);
    EXPECT_EQ(db->Options().MaxSessionCount(), 20u);
    TStringList names;
    db->GetTableNames(&names);
    EXPECT_EQ(names.Count(), 0);
  }

  // A value that is no integer leaves the default.
  Exec("CREATE DATABASE FILE " + Quoted("defaults.db") + " PAGESIZE abc");
  // The expected defaults come from a freshly made options editor instead of literals, so this
  // test keeps holding when a default is changed.
  const TZDROptionsEditor defaults;
  std::unique_ptr<TZDRDatabase> db = OpenFile("defaults.db");
  EXPECT_EQ(db->Options().PageSize(), defaults.PageSize());
  EXPECT_EQ(db->Options().MaxSessionCount(), defaults.MaxSessionCount());
}

// Checks three kinds of existing target (a plain file, a database, a folder). All get the same
// error code, and the first two are read back to show that nothing was written before the refusal.
TEST_F(DatabaseManagementTest, CreateNeverWritesOverAFileThatExists) {
  WriteFile(Path("notes.txt"), "a note worth keeping");
  AnsiString message;
  EXPECT_EQ(ExecError("CREATE DATABASE FILE " + Quoted("notes.txt"), &message), ZDRErrorCreateDatabaseFileExists);
  EXPECT_EQ(message, "Error - cannot create database file '" + Path("notes.txt") +
                         "': a file of that name exists - Native error: 30470");
  EXPECT_EQ(FileContent(Path("notes.txt")), "a note worth keeping");

  // Nor over a database: its tables and rows stay.
  MakeRowsTable();
  Insert(1, "kept");
  EXPECT_EQ(ExecError("CREATE DATABASE FILE " + Quoted("db.vxm")), ZDRErrorCreateDatabaseFileExists);
  EXPECT_EQ(ReadRows(), (TRowMap{{1, "kept"}}));
  // The first read could be answered by the database as it is already open; after closing and
  // opening it again the rows must come from the file.
  Reconnect();
  EXPECT_EQ(ReadRows(), (TRowMap{{1, "kept"}}));

  // Nor over a folder.
  fs::create_directory(Path("folder.db"));
  EXPECT_EQ(ExecError("CREATE DATABASE FILE " + Quoted("folder.db")), ZDRErrorCreateDatabaseFileExists);
}

TEST_F(DatabaseManagementTest, ABadFileNameIsAnErrorAndMakesNoFile) {
  for (const char* text : {"CREATE DATABASE FILE ''", "DROP DATABASE FILE ''"}) {
    const AnsiString message = RaisedDatabaseError([&] { Exec(text); });
    EXPECT_NE(message.find("Database name missing"), AnsiString::npos) << text << ": " << message;
  }
  // ExecError answers -1 only when the text runs, so this asks for some native error without
  // fixing which one. The check after it shows that the absent parent folder is not made on the
  // way.
  EXPECT_NE(ExecError("CREATE DATABASE FILE " + Quoted("missing/folder/x.db")), -1);
  EXPECT_FALSE(fs::exists(Path("missing")));
}

TEST_F(DatabaseManagementTest, ACreationThatFailsLeavesNoFileBehind) {
  // A disk that fills up at each write of the creation in turn.
  Integer failAt = 0;
  // Round failAt lets that many writes pass and fails the next one. If the creation made 10
  // writes, rounds 0 to 9 would fail and round 10 would get through and end the loop.
  for (;; ++failAt) {
    SCOPED_TRACE("write " + std::to_string(failAt));
    Integer writes = 0;
    TFileFaultHook previous = SetFileFaultHookForTesting([&](TFileOperation Operation, THandle) -> Cardinal {
      // The && order matters: writes is only raised for write operations, so reads and others do
      // not shift the count. Answering 0 lets the operation go on.
      return Operation == TFileOperation::Write && writes++ == failAt ? ERROR_DISK_FULL : 0;
    });
    const Integer code = ExecError("CREATE DATABASE FILE " + Quoted("full.db"));
    // Put back before any check, since an ASSERT or the break would otherwise leave the hook
    // installed with a reference to this round's writes, which is gone by then.
    SetFileFaultHookForTesting(previous);
    // Must come before the checks for absent files: in this round the creation succeeded and
    // full.db is meant to exist.
    if (code == -1) break;
    ASSERT_FALSE(fs::exists(Path("full.db")));
    ASSERT_FALSE(fs::exists(Path("full.db.journal")));
    // Bounds the loop, which would otherwise run forever if the creation failed for a reason other
    // than the injected one.
    ASSERT_LT(failAt, 200) << "the creation never got through";
  }
  // failAt now equals the number of rounds that failed. Were the hook never reached, the first
  // round would succeed and the test would have proved nothing.
  EXPECT_GT(failAt, 5);
  // The creation that got through made a database.
  std::unique_ptr<TZDRDatabase> db = NewDatabase("Full", "full.db");
  EXPECT_TRUE(db->IsValidDatabaseFile());
  db->Open();
  EXPECT_TRUE(db->Connected());
}

// DROP needs more than an existing path: a missing file and a file that is no database are told
// apart by their codes, and the refused files must keep their content byte for byte.
TEST_F(DatabaseManagementTest, DropDeletesADatabaseFileAndNothingElse) {
  Exec("CREATE DATABASE FILE " + Quoted("gone.db"));
  ASSERT_TRUE(fs::exists(Path("gone.db")));
  Exec("DROP DATABASE FILE " + Quoted("gone.db"));
  EXPECT_FALSE(fs::exists(Path("gone.db")));

  AnsiString message;
  EXPECT_EQ(ExecError("DROP DATABASE FILE " + Quoted("gone.db"), &message), ZDRErrorDropDatabaseFileMissing);
  EXPECT_EQ(message, "Error - cannot drop database: database file '" + Path("gone.db") +
                         "' does not exist - Native error: 30471");

  // An ordinary file, an empty one, a folder and a database after other
  // data (a program with a database appended) all stay.
  WriteFile(Path("notes.txt"), "a note worth keeping");
  WriteFile(Path("empty.db"), "");
  fs::create_directory(Path("folder.db"));
  Exec("CREATE DATABASE FILE " + Quoted("inner.db"));
  // Here the database does not begin at the first byte. IsValidDatabaseFile accepts such a file,
  // yet DROP must refuse it, because deleting it would take the program in front along with the
  // database.
  WriteFile(Path("appended.db"), "a program's own bytes" + FileContent(Path("inner.db")));
  {
    // The appended database is one the engine can open.
    std::unique_ptr<TZDRDatabase> db = NewDatabase("Appended", "appended.db");
    EXPECT_TRUE(db->IsValidDatabaseFile());
  }
  for (const char* file : {"notes.txt", "empty.db", "folder.db", "appended.db"}) {
    SCOPED_TRACE(file);
    // A folder has no content to read, so it gets an empty text here and the comparison after the
    // refusal is skipped; only its existence is checked.
    const std::string before = fs::is_directory(Path(file)) ? "" : FileContent(Path(file));
    EXPECT_EQ(ExecError("DROP DATABASE FILE " + Quoted(file), &message), ZDRErrorDropFileNotDatabase);
    EXPECT_EQ(message, "Error - file '" + Path(file) + "' is not a database file; it is not deleted - Native error: 30473");
    ASSERT_TRUE(fs::exists(Path(file)));
    if (!fs::is_directory(Path(file))) {
      EXPECT_EQ(FileContent(Path(file)), before);
    }
  }
}

// The journals a process left beside its database (the rollback journal and
// the pending-page file of each session slot, as a crash leaves them) go with
// the database; files that only look alike stay.
TEST_F(DatabaseManagementTest, DropDeletesTheJournalsOfTheDatabase) {
  Exec("CREATE DATABASE FILE " + Quoted("kept.db"));
  // Searching backwards from position 0 can match only at the very start of the name, which makes
  // rfind a prefix test.
  auto startsWith = [](const std::string& Name, const std::string& Prefix) { return Name.rfind(Prefix, 0) == 0; };
  // Takes a snapshot of the test's folder, content by file name, for the names with the given
  // prefix.
  auto filesOf = [&](const std::string& Prefix) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(Path("")))
      if (startsWith(entry.path().filename().string(), Prefix))
        files[entry.path().filename().string()] = FileContent(entry.path().string());
    return files;
  };
  std::map<std::string, std::string> left;
  {
    auto db = OpenFile("kept.db");
    TZDRQuery q(nullptr);
    q.SetDatabaseName(db->DatabaseName());
    q.SQL().SetText(u"CREATE TABLE T (ID INTEGER)");
    q.ExecSQL();
    q.SQL().SetText(u"INSERT INTO T (ID) VALUES (1)");
    q.ExecSQL();
    // Taken while the database is still open, because its journals are sure to be there only then.
    // They are written back after the disconnect, as if the process had ended without cleaning up.
    left = filesOf("kept.db.journal");
    q.Close();
    q.SetDatabaseName("");
    db->Disconnect();
  }
  ASSERT_FALSE(left.empty()) << "an open database has its journals";
  // Adds a slot number that this single connection need not have used, so the deletion has to go
  // by the form of the name and not by the slots in use.
  left["kept.db.journal-7"] = "";
  for (const auto& [name, content] : left) WriteFile(Path(name), content);
  // Near misses of the journal names: a longer word, a suffix that is no number, an empty number,
  // another extension, and the journals of a different database.
  const std::vector<std::string> others = {"kept.db.journalist", "kept.db.journal-x", "kept.db.journal-", "kept.dbx",
                                           "other.db.journal", "other.db.journal-1"};
  for (const std::string& name : others) WriteFile(Path(name), "not the database's");

  Exec("DROP DATABASE FILE " + Quoted("kept.db"));
  EXPECT_FALSE(fs::exists(Path("kept.db")));
  for (const auto& [name, content] : left) EXPECT_FALSE(fs::exists(Path(name))) << name;
  for (const std::string& name : others) EXPECT_EQ(FileContent(Path(name)), "not the database's") << name;
}

// Both an ordinary connection and an exclusive one block the drop with 12166, and the refusal must
// leave the file and the connection as they were.
TEST_F(DatabaseManagementTest, DropRefusesADatabaseFileInUse) {
  // The query's own database.
  const std::string own = "DROP DATABASE FILE " + Quoted("db.vxm");
  AnsiString message;
  EXPECT_EQ(ExecError(own, &message), 12166);
  EXPECT_EQ(message, "Error - cannot delete database file '" + Path("db.vxm") +
                         "'. It is probably opened by other sessions - Native error: 12166");
  EXPECT_TRUE(fs::exists(Path("db.vxm")));
  EXPECT_TRUE(Db->Connected());

  // Another component's, opened exclusively.
  Exec("CREATE DATABASE FILE " + Quoted("used.db"));
  auto used = NewDatabase("Used", "used.db");
  used->SetExclusive(true);
  used->Open();
  EXPECT_EQ(ExecError("DROP DATABASE FILE " + Quoted("used.db")), 12166);
  EXPECT_TRUE(fs::exists(Path("used.db")));
  used->Disconnect();
  // The same text succeeds once the component has disconnected, so the refusal above was due to
  // the use and not to the file.
  Exec("DROP DATABASE FILE " + Quoted("used.db"));
  EXPECT_FALSE(fs::exists(Path("used.db")));
}

TEST_F(DatabaseManagementTest, ANonAsciiFileNameIsUsedAsUtf8) {
  // The literal is split because a hex escape takes every hex digit that follows: the "e" would
  // become part of \x9f.
  const std::string name = "gr\xc3\xbc\xc3\x9f" "e.db";
  TZDRQuery& create = NewQuery();
  // Exec would convert the text with AnsiToWide; the name is UTF-8, so the query is filled by hand
  // through UTF8Decode.
  create.SQL().SetText(UTF8Decode("CREATE DATABASE FILE '" + Path(name) + "'"));
  create.ExecSQL();
  EXPECT_TRUE(fs::exists(fs::u8path(Path(name))));
  TZDRQuery& drop = NewQuery();
  drop.SQL().SetText(UTF8Decode("DROP DATABASE FILE '" + Path(name) + "'"));
  drop.ExecSQL();
  EXPECT_FALSE(fs::exists(fs::u8path(Path(name))));
}

TEST_F(DatabaseManagementTest, MemoryDatabasesAreCreatedAndDroppedByName) {
  Exec("CREATE DATABASE MEMORY SqlMemory");
  // The query that created the database is already freed and no component has opened it, so a
  // memory database lives on by itself until it is dropped.
  EXPECT_NE(FindOpenDatabaseData(true, false, "SqlMemory", u""), nullptr);
  {
    // Usable by a component of that name.
    auto memory = std::make_unique<TZDRDatabase>(nullptr);
    memory->SetDatabaseName("SqlMemory");
    memory->SetInMemory(true);
    memory->Open();
    EXPECT_TRUE(memory->Connected());

    // Not created twice, not dropped while in use.
    AnsiString message;
    EXPECT_EQ(ExecError("CREATE DATABASE MEMORY SqlMemory", &message), 20092);
    EXPECT_EQ(ExecError("DROP DATABASE MEMORY SqlMemory", &message), 11945);
    EXPECT_EQ(message, "Error - database 'SqlMemory' is used by other sessions, count = 1 - Native error: 11945");
    EXPECT_TRUE(memory->Connected());
    // The component is the one user counted in the message above; it has to let go before the DROP
    // below can succeed.
    memory->Disconnect();
  }
  Exec("DROP DATABASE MEMORY SqlMemory");
  EXPECT_EQ(FindOpenDatabaseData(true, false, "SqlMemory", u""), nullptr);

  AnsiString message;
  EXPECT_EQ(ExecError("DROP DATABASE MEMORY SqlMemory", &message), ZDRErrorDropMemoryDatabaseMissing);
  EXPECT_EQ(message,
            "Error - cannot drop database: in-memory database 'SqlMemory' does not exist - Native error: 30472");
}

TEST_F(DatabaseManagementTest, TheStatementsComponentStandsInNoOtherComponentsWay) {
  // A component of the same name, registered and open, is neither asked nor
  // changed: the statement's own component belongs to no session.
  auto named = std::make_unique<TZDRDatabase>(nullptr);
  named->SetDatabaseName(Path("named.db"));
  // The component's name is the path of one file while its data lies in another. A statement that
  // looked the name up among the open components would hit other.db instead of named.db.
  named->SetDatabaseFileName(Path("other.db"));
  named->CreateDatabase();
  named->Open();
  const Integer before = DefaultSession()->DatabaseCount();
  Exec("CREATE DATABASE FILE " + Quoted("named.db"));
  // An unchanged count shows that the statement left no component registered in the session.
  EXPECT_EQ(DefaultSession()->DatabaseCount(), before);
  EXPECT_TRUE(fs::exists(Path("named.db")));
  EXPECT_TRUE(named->Connected());
  Exec("DROP DATABASE FILE " + Quoted("named.db"));
  EXPECT_FALSE(fs::exists(Path("named.db")));
  EXPECT_TRUE(named->Connected());
  EXPECT_TRUE(fs::exists(Path("other.db")));
}

TEST_F(DatabaseManagementTest, APrivateComponentAsksAboutItsFileButNeverConnects) {
  const Integer before = DefaultSession()->DatabaseCount();
  // The TPrivate tag picks the constructor that registers with no session, hence the unchanged
  // count and the null Session.
  TZDRDatabase own(nullptr, TZDRDatabase::TPrivate{});
  EXPECT_EQ(DefaultSession()->DatabaseCount(), before);
  EXPECT_EQ(own.Session(), nullptr);
  own.SetDatabaseName("Private");
  own.SetDatabaseFileName(Path("private.db"));
  EXPECT_FALSE(own.Exists());
  own.CreateDatabase();
  EXPECT_TRUE(own.Exists());
  EXPECT_TRUE(own.IsValidDatabaseFile());
  EXPECT_FALSE(own.IsDatabaseEncrypted());
  // File operations work without a session, but Open raises. The component stays usable
  // afterwards, as DeleteDatabase shows.
  const AnsiString message = RaisedDatabaseError([&] { own.Open(); });
  EXPECT_NE(message.find("belongs to no session"), AnsiString::npos) << message;
  EXPECT_FALSE(own.Connected());
  own.DeleteDatabase();
  EXPECT_FALSE(fs::exists(Path("private.db")));
}

}  // namespace
