// SQL text of any shape run through the query component against a small
// database, a fresh copy of it for every input: a text is parsed, planned
// and run (a query opened and read to its end, any other statement
// executed), or refused with an engine or dataset error, never a crash, a
// hang or a sanitizer report.
//
// Texts that name databases are not run: their statements create and delete
// files wherever the text says, which no run may do to the machine it runs
// on.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "FuzzDatabase.h"
#include "FuzzSupport.h"
#include "engine/components/Database.h"
#include "engine/components/EngineStartup.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/components/query/ZDRQuery.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"

namespace {

// Turns input bytes into SQL text and runs it against a small database restored from bytes held in
// memory. The engine builds that database once per process; its file is read back whole, and each
// accepted input writes those bytes over the same work file before opening it. The text then goes
// through a query component, either opened and read row by row or executed, and the database is
// disconnected. An engine Exception is an accepted outcome while the text runs or the database
// closes, but a refusal to open the fresh copy is a fault.
const std::filesystem::path& WorkFolder() {
  static const TFuzzWorkFolder folder("vx-sqlfuzz");
  return folder.Path;
}

std::unique_ptr<TZDRDatabase> NewDatabase(const std::filesystem::path& File) { return NewFuzzDatabase("SQLFUZZ", File); }

void Run(TZDRDatabase& Db, const WideString& Text) {
  TZDRQuery query(nullptr);
  query.SetDatabaseName(Db.DatabaseName());
  query.SQL().SetText(Text);
  query.ExecSQL();
}

// The database every input starts from: people with an auto-increment key,
// orders that refer to them, a table without rows.
const std::string& Template() {
  // The lambda runs on the first call alone; later calls return the same string, so the engine
  // builds the file once however many inputs follow.
  static const std::string bytes = [] {
    const std::filesystem::path file = WorkFolder() / "template.vxm";
    std::filesystem::remove(file);
    {
      auto db = NewDatabase(file);
      db->CreateDatabase();
      db->Open();
      Run(*db,
          u"CREATE TABLE PEOPLE (ID AUTOINC, NAME WIDESTRING(30), AGE INTEGER, BORN DATETIME, NOTE MEMO, "
          u"PRIMARY KEY PK_PEOPLE (ID));"
          u"CREATE INDEX BYNAME ON PEOPLE (NAME NOCASE);"
          u"CREATE TABLE ORDERS (ID INTEGER, PERSON INTEGER, AMOUNT FLOAT, PAID LOGICAL, PRIMARY KEY (ID));"
          u"CREATE INDEX BYPERSON ON ORDERS (PERSON);"
          u"CREATE TABLE EMPTY_T (A INTEGER, B VARCHAR(10))");
      // ID is left unset in the rows below, since the AUTOINC column supplies it.
      TZDRTable people(nullptr);
      people.SetDatabaseName(db->DatabaseName());
      people.SetTableName(u"PEOPLE");
      people.Open();
      const char* names[] = {"ann", "Bob", "cid", "dora", "Eve", "finn", "gus", "hal"};
      for (int i = 0; i < 8; ++i) {
        people.Append();
        people.FieldByName("NAME")->SetAsString(names[i]);
        // Rows 2 and 5 (cid and finn) get no AGE; the others run from 20 to 69, so comparisons
        // meet NULLs as well as values.
        if (i % 3 != 2) people.FieldByName("AGE")->SetAsInteger(20 + i * 7);
        people.FieldByName("BORN")->SetAsFloat(30000.5 + i * 400);
        // Even rows get a memo of 30 to 36 characters and odd rows none, which gives IS NOT NULL
        // rows to keep and rows to drop.
        if (i % 2 == 0) people.FieldByName("NOTE")->SetAsString(std::string(30 + i, 'n'));
        people.Post();
      }
      people.Close();
      TZDRTable orders(nullptr);
      orders.SetDatabaseName(db->DatabaseName());
      orders.SetTableName(u"ORDERS");
      orders.Open();
      for (int i = 0; i < 14; ++i) {
        orders.Append();
        orders.FieldByName("ID")->SetAsInteger(100 + i);
        // Fourteen orders give persons 0 to 8, then 0 to 4 again: five persons with two orders and
        // four with one, so a COUNT(*) > 1 over ORDERS has groups on both sides.
        orders.FieldByName("PERSON")->SetAsInteger(i % 9);
        // Amounts go from 0 to 32.5; order 8 gives exactly 20, the upper bound of the BETWEEN
        // seed.
        orders.FieldByName("AMOUNT")->SetAsFloat(i * 2.5);
        orders.FieldByName("PAID")->SetAsBoolean(i % 2 == 0);
        orders.Post();
      }
      orders.Close();
      // The file is read as plain bytes right after this block, so the database has to be closed
      // first.
      db->Disconnect();
    }
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

// Looks for the word anywhere and in any case, so a string literal or a column name that contains
// it also makes the input be skipped.
bool NamesADatabase(const std::string& Text) {
  std::string upper(Text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  return upper.find("DATABASE") != std::string::npos;
}

// Chooses between Open and ExecSQL from the first characters alone: after leading blanks, a
// parenthesis or the six letters SELECT in any case mean a query. "  select 1" is opened, "GET
// TABLES" is executed, and a blank text is executed too.
bool IsQuery(const std::string& Text) {
  size_t at = Text.find_first_not_of(" \t\r\n");
  if (at == std::string::npos) return false;
  if (Text[at] == '(') return true;
  std::string word = Text.substr(at, 6);
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::toupper(c); });
  return word == "SELECT";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(Data), Size);
  if (NamesADatabase(text)) return 0;
  const std::filesystem::path file = WorkFolder() / "run.vxm";
  {
    // The block closes the stream, so the bytes are on file before the engine opens it; trunc
    // drops what the previous input left there.
    const std::string& bytes = Template();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  auto db = NewDatabase(file);
  // The input has not been used yet and the engine wrote these bytes itself, so even an ordinary
  // engine error is a fault here.
  if (RefusedCleanly("opening the database", [&] { db->Open(); })) FuzzFault("opening the database", "refused");
  // The text as the program hands it on: each byte one character.
  WideString wide(text.begin(), text.end());
  // The cast through Byte keeps a signed char from being sign-extended: 0xE9 becomes U+00E9, not
  // U+FFE9.
  std::transform(text.begin(), text.end(), wide.begin(), [](char c) { return static_cast<char16_t>(static_cast<Byte>(c)); });
  // The query lives inside the action, so it is gone before the database disconnects, also when an
  // exception cuts the run short.
  RefusedCleanly("running SQL", [&] {
    TZDRQuery query(nullptr);
    query.SetDatabaseName(db->DatabaseName());
    query.SQL().SetText(wide);
    if (IsQuery(text)) {
      query.Open();
      Integer rows = 0;
      // The cap bounds the reading of large products: PEOPLE joined to itself six times over
      // without a condition has 8^6 = 262144 rows.
      for (query.First(); !query.Eof() && rows < 100000; query.Next(), ++rows)
        for (Integer i = 0; i < query.Fields().Count(); ++i)
          if (!query.Fields()[i]->IsNull()) query.Fields()[i]->AsString();
      query.Close();
    } else {
      query.ExecSQL();
    }
  });
  RefusedCleanly("closing the database", [&] { db->Disconnect(); });
  return 0;
}

// The driver asks for the seeds before its first run, so the template is built here, outside the
// handling of an input. The texts use the template's tables and columns, so that mutations start
// from statements that get past name lookup.
std::vector<std::string> VxFuzzSeeds() {
  Template();
  return {
      "SELECT * FROM PEOPLE",
      "SELECT NAME, AGE FROM PEOPLE WHERE AGE > 30 AND NAME LIKE '%a%' ORDER BY NAME DESC",
      "SELECT TOP 3 ID, UPPER(NAME) AS N FROM PEOPLE ORDER BY INDEX BYNAME",
      "SELECT P.NAME, COUNT(*), SUM(O.AMOUNT), AVG(O.AMOUNT) FROM PEOPLE P INNER JOIN ORDERS O ON O.PERSON = P.ID "
      "GROUP BY P.NAME HAVING COUNT(*) > 1",
      "SELECT P.NAME, O.ID FROM PEOPLE P LEFT JOIN ORDERS O ON O.PERSON = P.ID WHERE O.PAID = TRUE",
      "SELECT NAME FROM PEOPLE UNION ALL SELECT B FROM EMPTY_T EXCEPT SELECT NAME FROM PEOPLE WHERE ID = 1",
      "SELECT DISTINCT PERSON FROM ORDERS WHERE AMOUNT BETWEEN 2 AND 20 OR PERSON IN (1, 2, 3)",
      "SELECT * FROM (SELECT ID, NAME FROM PEOPLE WHERE NOTE IS NOT NULL) D WHERE D.ID < 5",
      "SELECT GROUP_CONCAT(NAME) FROM PEOPLE",
      "SELECT CAST(AGE AS VARCHAR(10)), TOSTRING(BORN), SUBSTRING(NAME FROM 2 FOR 2) FROM PEOPLE",
      "SELECT LASTAUTOINC(PEOPLE, ID) FROM EMPTY_T",
      "CREATE TABLE T2 (A AUTOINC (AUTOINC INITIALVALUE 0 INCREMENT 1 NOMINVALUE NOMAXVALUE NOCYCLED), "
      "B WIDECHAR (20), C BLOB BLOBBLOCKSIZE 512 BLOBCOMPRESSIONALGORITHM ZLIB BLOBCOMPRESSIONMODE 3, "
      "PRIMARY KEY PK (A));CREATE UNIQUE INDEX @a ON T2 (A);CREATE INDEX BYB ON T2 (B)",
      "ALTER TABLE PEOPLE ADD (CITY VARCHAR(20) DEFAULT 'x', RANK SMALLINT MINVALUE 0 MAXVALUE 9)",
      "ALTER TABLE ORDERS ADD FOREIGN KEY FK_P (PERSON) REFERENCES PEOPLE ON DELETE CASCADE",
      "DROP INDEX PEOPLE.BYNAME; RENAME TABLE EMPTY_T TO E2; DROP TABLE E2",
      "GET TABLES",
      "SELECT * FROM PEOPLE WHERE ID = :ID",
  };
}
