// CREATE DATABASE FILE name [PAGESIZE n] [MAXSESSIONSCOUNT n],
// CREATE DATABASE MEMORY name, DROP DATABASE FILE name and DROP DATABASE
// MEMORY name: statements over a database component of their own, which
// belongs to no session, so that no other component's name or state stands
// in the way of the database it creates or deletes.
//
// A file name is read as the text it is written in (usually a quoted
// string) and used as UTF-8, as every file name of the engine.
//
// Beyond the component, the statements refuse what a user would not want
// done without a word: CREATE does not write over a file that exists (it
// would be emptied) and leaves no half-made file when it fails, DROP
// deletes nothing that is not there and no file that
// is not a database from its first byte on (an ordinary file, or one that
// carries a database after other data, such as a program with a database
// appended, would be lost as a whole).
#pragma once

#include <memory>

#include "engine/sql/statements/SQLCommand.h"

// Native errors of the refusals above.
constexpr Integer ZDRErrorCreateDatabaseFileExists = 30470;
constexpr Integer ZDRErrorDropDatabaseFileMissing = 30471;
constexpr Integer ZDRErrorDropMemoryDatabaseMissing = 30472;
constexpr Integer ZDRErrorDropFileNotDatabase = 30473;

class TZDRDatabaseManagement : public TZDRSQLCommand {
public:
  using TZDRSQLCommand::TZDRSQLCommand;
  const char* ClassName() const override { return "TZDRDatabaseManagement"; }

  void Assign(const TZDRSQLCommand* Source) override;

  // With the statement base's InMemory and DatabaseName (for FILE the file
  // name again), the statement's database.
  AnsiString FileName;
  // 0: not given.
  Integer MaxSessionsCount = 0;
  Integer PageSize = 0;

protected:
  // The error codes of one statement's parse.
  struct TParseCodes {
    Integer Blank;       // nothing after DATABASE
    Integer NoName;      // not a name token after DATABASE
    Integer AfterFile;   // no name after FILE
    Integer AfterMemory; // no name after MEMORY
    Integer PlainName;   // a name without FILE or MEMORY
  };
  // From the current token DATABASE: FILE and its name, or MEMORY and its
  // name; the token after the file name is current then.
  void ParseTarget(const TParseCodes& Codes);
};

class TZDRCreateDatabase : public TZDRDatabaseManagement {
public:
  using TZDRDatabaseManagement::TZDRDatabaseManagement;
  const char* ClassName() const override { return "TZDRCreateDatabase"; }

  // 11748, 11749, 11755, 11750, 11756; after the file name the options
  // PAGESIZE and MAXSESSIONSCOUNT, each taking an integer that follows it
  // (anything else is passed over); the first token that is not a reserved
  // word ends them.
  void Parse() override;
  // 30470 for an existing file; the component's errors pass through, and
  // a file that a failed creation left is removed again.
  void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
               bool RequestLive) override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
};

class TZDRDropDatabase : public TZDRDatabaseManagement {
public:
  using TZDRDatabaseManagement::TZDRDatabaseManagement;
  const char* ClassName() const override { return "TZDRDropDatabase"; }

  // 11752, 11753, 11758, 11754, 11757; nothing after the name is read.
  void Parse() override;
  // 30471 for a missing file, 30472 for a missing memory database, 30473
  // for a file that is not a database file; the component's errors (a
  // database in use) pass through.
  void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
               bool RequestLive) override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
};
