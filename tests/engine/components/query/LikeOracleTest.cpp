// LIKE and NOT LIKE over text fields and memos of every kind, answered by
// the engine and by SQLite with case_sensitive_like, the dialect the
// engine's LIKE has (case-sensitive, "%" and "_", no escape). Random texts
// of a few letters in both cases and the wildcard characters themselves,
// from one character to several pages; memos plain over several blocks,
// compressed, of the default block size, single-byte and wide, and wide
// memos of an odd byte count (the last character's high byte left out,
// read as that character); random patterns as literals, as parameters,
// null, and from another column of the same row; LIKE inside NOT, AND and
// OR; rows changed between the runs of the prepared queries.
//
// Where the engine's LIKE differs from SQLite's by design, the oracle is
// asked the engine's question:
// - an empty text is kept as null: the oracle holds NULL where the engine
//   was given empty text, and an empty pattern is a null one;
// - a "%" is never tried against the empty rest of the value, and only a
//   rest of exactly "%" matches it: a pattern ending in two or more "%"
//   asks for at least one character after what comes before them ("_%").
//
// VX_LIKE_ORACLE_SEED replays a seed, VX_LIKE_ORACLE_ROUNDS and
// VX_LIKE_ORACLE_ROWS size a longer run.
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/db/Fields.h"
#include "platform/db/Params.h"
#include "platform/rtl/Streams.h"
#include "tests/engine/components/query/SelectTestSupport.h"
#include "tests/support/EnvNumber.h"

namespace like_oracle {
namespace {

using select_test::TOracle;
using select_test::TRows;

// Columns: name, engine type, whether a memo, whether wide, longest text.
struct TLikeColumn {
  const char* Name;
  const char* EngineType;
  bool Memo;
  bool Wide;
  size_t Longest;
};
const std::vector<TLikeColumn> LikeColumns = {
    {"S", "VARCHAR(40)", false, false, 40},
    {"W", "WIDESTRING(40)", false, true, 40},
    {"M", "MEMO BLOBBLOCKSIZE 100 BLOBCOMPRESSIONALGORITHM NONE", true, false, 9000},
    {"WM", "WIDEMEMO BLOBBLOCKSIZE 100 BLOBCOMPRESSIONALGORITHM NONE", true, true, 9000},
    {"WZ", "WIDEMEMO BLOBBLOCKSIZE 64 BLOBCOMPRESSIONALGORITHM ZLIB BLOBCOMPRESSIONMODE 1", true, true, 9000},
    {"WB", "WIDEMEMO", true, true, 9000},
};

class LikeOracleTest : public QueryTest {
protected:
  void SetUp() override {
    QueryTest::SetUp();
    Oracle.Exec("PRAGMA case_sensitive_like=ON");
    std::string engine = "CREATE TABLE L (ID INTEGER", oracle = "CREATE TABLE L (ID INTEGER";
    for (const TLikeColumn& c : LikeColumns) {
      engine += std::string(", ") + c.Name + " " + c.EngineType;
      oracle += std::string(", ") + c.Name + " TEXT";
    }
    NewQuery(engine + ", PRIMARY KEY PK (ID))").ExecSQL();
    Oracle.Exec(oracle + ", PRIMARY KEY (ID))");
  }

  int Pick(int n) { return static_cast<int>(Random() % static_cast<unsigned>(n)); }

  // A text of letters in both cases, a space and the wildcards; its length
  // now and then around a block's size or over several pages.
  std::string Text(size_t Longest) {
    static const char Letters[] = "abAB %_";
    size_t length;
    switch (Pick(10)) {
      case 0: length = 0; break;
      case 1: length = 1; break;
      case 2: length = static_cast<size_t>(45 + Pick(15)); break;
      case 3: length = static_cast<size_t>(Pick(9000)); break;
      default: length = static_cast<size_t>(1 + Pick(30)); break;
    }
    length = std::min(length, Longest);
    std::string text;
    for (size_t i = 0; i < length; ++i) text += Letters[Pick(static_cast<int>(sizeof(Letters) - 1))];
    return text;
  }

  // A pattern: wildcards around letters, now and then a piece of a stored
  // text so that long texts match somewhere.
  std::string Pattern() {
    static const char Parts[] = "abA%%__";
    if (Pick(4) == 0 && !Pieces.empty()) {
      const std::string& from = Pieces[static_cast<size_t>(Pick(static_cast<int>(Pieces.size())))];
      const size_t at = from.empty() ? 0 : static_cast<size_t>(Pick(static_cast<int>(from.size())));
      std::string piece = from.substr(at, static_cast<size_t>(1 + Pick(6)));
      return (Pick(3) ? "%" : "") + piece + (Pick(3) ? "%" : "");
    }
    std::string pattern;
    const int length = Pick(7);
    for (int i = 0; i < length; ++i) pattern += Parts[Pick(static_cast<int>(sizeof(Parts) - 1))];
    return pattern;
  }

  static std::string Quoted(const std::string& Text) {
    std::string s = "'";
    for (char c : Text) s += c == '\'' ? std::string("''") : std::string(1, c);
    return s + "'";
  }
  static std::string OracleValue(const std::string& Text) { return Text.empty() ? "NULL" : Quoted(Text); }
  static std::string OraclePattern(const std::string& Pattern) {
    const size_t kept = Pattern.find_last_not_of('%') + 1;  // 0 when all are "%"
    if (Pattern.size() - kept < 2) return OracleValue(Pattern);
    return Quoted(Pattern.substr(0, kept) + "_%");
  }

  // Writes row Id's texts through the table component (memos through BLOB
  // streams) and into the oracle.
  void WriteRow(TZDRTable& Table, Integer Id, bool Insert) {
    if (Insert) {
      Table.Append();
      Table.FieldByName("ID")->SetAsInteger(Id);
    } else {
      ASSERT_TRUE(Table.Locate("ID", Variant(Id), {}));
      Table.Edit();
    }
    std::string oracle;
    for (const TLikeColumn& c : LikeColumns) {
      const std::string text = Text(c.Longest);
      if (text.size() > 40) Pieces.push_back(text.substr(static_cast<size_t>(Pick(static_cast<int>(text.size() - 20))), 20));
      TField* field = Table.FieldByName(c.Name);
      if (text.empty()) {
        field->Clear();
      } else if (!c.Memo) {
        field->SetAsString(text);
      } else {
        std::string bytes;
        for (char ch : text) {
          bytes += ch;
          if (c.Wide) bytes += '\0';
        }
        // A wide memo of an odd byte count: its last character's high
        // byte, a zero, left out.
        if (c.Wide && Pick(4) == 0) bytes.pop_back();
        std::unique_ptr<TStream> stream = Table.CreateBlobStream(field, bmWrite);
        stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
      }
      oracle += (oracle.empty() ? "" : ", ") + std::string(c.Name) + " = " + OracleValue(text);
    }
    Table.Post();
    if (Insert) Oracle.Exec("INSERT INTO L (ID) VALUES (" + std::to_string(Id) + ")");
    Oracle.Exec("UPDATE L SET " + oracle + " WHERE ID = " + std::to_string(Id));
  }

  static std::set<std::string> Set(const TRows& Rows) { return {Rows.begin(), Rows.end()}; }

  // The rows only one side gives, for the failure's message.
  std::string Difference(const std::set<std::string>& Engine, const std::set<std::string>& Oracle) {
    std::string only;
    const auto row = [&](const std::string& Id) {
      TRows texts = this->Oracle.Rows("SELECT substr(S, 1, 50), substr(W, 1, 50), substr(M, 1, 50), length(M), "
                                      "substr(WM, 1, 50), length(WM), substr(WZ, 1, 50), length(WZ), "
                                      "substr(WB, 1, 50), length(WB) FROM L WHERE ID = " + Id);
      return texts.empty() ? std::string() : " [" + texts[0] + "]";
    };
    for (const std::string& id : Engine)
      if (!Oracle.count(id)) only += "\n engine " + id + row(id);
    for (const std::string& id : Oracle)
      if (!Engine.count(id)) only += "\n oracle " + id + row(id);
    return only;
  }

  // The engine's rows of SQL against the oracle's rows of OracleSQL.
  void ExpectSameIds(TZDRQuery& Query, const std::string& OracleSQL, const std::string& Shown) {
    const std::set<std::string> engine = EngineIds(Query), oracle = Set(Oracle.Rows(OracleSQL));
    EXPECT_TRUE(engine == oracle) << Shown << "\nonly in:" << Difference(engine, oracle);
  }

  std::set<std::string> EngineIds(TZDRQuery& Query) {
    std::set<std::string> ids;
    Query.Open();
    for (; !Query.Eof(); Query.Next()) ids.insert(std::to_string(Query.FieldByName("ID")->AsInteger()));
    Query.Close();
    return ids;
  }

  // A prepared engine query whose :p is the pattern, and the oracle's text
  // with the pattern written in.
  struct TParameterQuery {
    TZDRQuery* Query;
    std::string Before, After;  // the oracle's text around the pattern
    bool Wide;
  };

  std::mt19937 Random;
  std::vector<std::string> Pieces;
  TOracle Oracle;
};

TEST_F(LikeOracleTest, PatternsOverTextsAndMemosOfEveryKindAnswerAsSQLite) {
  const unsigned seed = EnvNumber("VX_LIKE_ORACLE_SEED", 20261218);
  const unsigned rounds = EnvNumber("VX_LIKE_ORACLE_ROUNDS", 3);
  const Integer rows = static_cast<Integer>(EnvNumber("VX_LIKE_ORACLE_ROWS", 120));
  SCOPED_TRACE("VX_LIKE_ORACLE_SEED=" + std::to_string(seed));
  Random.seed(seed);
  TZDRTable& table = NewTable(u"L");
  table.Open();
  for (Integer id = 1; id <= rows; ++id) WriteRow(table, id, true);

  // Prepared once, run every round with new patterns.
  std::vector<TParameterQuery> prepared;
  for (const TLikeColumn& c : LikeColumns) {
    for (const char* form : {" LIKE ", " NOT LIKE "}) {
      const std::string where = std::string("SELECT ID FROM L WHERE ") + c.Name + form;
      prepared.push_back({&NewQuery(where + ":p"), where, "", c.Wide});
      prepared.back().Query->Prepare();
    }
  }
  // A pattern from another column of the same row, null on some rows:
  // the oracle answers row by row for the pattern it is given.
  struct TCrossed {
    const char* Text;
    const char* Form;
    const char* Pattern;
  };
  const std::vector<TCrossed> crossed = {{"WM", " LIKE ", "S"}, {"M", " LIKE ", "W"},    {"WZ", " NOT LIKE ", "W"},
                                         {"WB", " LIKE ", "S"}, {"W", " LIKE ", "S"},    {"S", " NOT LIKE ", "W"},
                                         {"M", " LIKE ", "S"},  {"WM", " NOT LIKE ", "W"}};

  for (unsigned round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (int q = 0; q < 24; ++q) {
      const TLikeColumn& c = LikeColumns[static_cast<size_t>(Pick(static_cast<int>(LikeColumns.size())))];
      const std::string pattern = Pattern();
      const std::string form = Pick(2) ? " LIKE " : " NOT LIKE ";
      const std::string sql = std::string("SELECT ID FROM L WHERE ") + c.Name + form;
      // An empty literal is a null one in the engine.
      ExpectSameIds(NewQuery(sql + Quoted(pattern)), sql + OraclePattern(pattern), sql + Quoted(pattern));
      // Inside NOT, AND and OR, where unknown meets the other operand.
      const TLikeColumn& d = LikeColumns[static_cast<size_t>(Pick(static_cast<int>(LikeColumns.size())))];
      const std::string other = Pattern();
      const Integer above = static_cast<Integer>(Pick(rows + 1));
      const std::string compound = std::string("SELECT ID FROM L WHERE NOT (") + c.Name + " LIKE ";
      const std::string rest = std::string(") AND (") + d.Name + " LIKE ";
      const std::string tail = " OR ID > " + std::to_string(above) + ")";
      ExpectSameIds(NewQuery(compound + Quoted(pattern) + rest + Quoted(other) + tail),
                    compound + OraclePattern(pattern) + rest + OraclePattern(other) + tail,
                    compound + Quoted(pattern) + rest + Quoted(other) + tail);
    }
    for (TParameterQuery& p : prepared) {
      const std::string pattern = Pick(8) == 0 ? std::string() : Pattern();
      TParam* param = p.Query->ParamByName("p");
      if (pattern.empty())
        param->Clear();
      else if (p.Wide)
        param->SetAsWideString(AnsiToWide(pattern));
      else
        param->SetAsString(pattern);
      ExpectSameIds(*p.Query, p.Before + OraclePattern(pattern) + p.After, p.Before + ":p = " + Quoted(pattern));
    }
    for (const TCrossed& c : crossed) {
      const std::string sql = std::string("SELECT ID FROM L WHERE ") + c.Text + c.Form + c.Pattern;
      std::set<std::string> expected;
      for (const std::string& row : Oracle.Rows(std::string("SELECT ID, ") + c.Text + ", " + c.Pattern +
                                                " FROM L WHERE " + c.Text + " IS NOT NULL AND " + c.Pattern +
                                                " IS NOT NULL")) {
        // The texts hold no "|".
        const size_t a = row.find('|'), b = row.find('|', a + 1);
        const TRows answer = Oracle.Rows("SELECT " + Quoted(row.substr(a + 1, b - a - 1)) + c.Form +
                                         OraclePattern(row.substr(b + 1)));
        if (answer == TRows{"1"}) expected.insert(row.substr(0, a));
      }
      const std::set<std::string> engine = EngineIds(NewQuery(sql));
      EXPECT_TRUE(engine == expected) << sql << "\nonly in:" << Difference(engine, expected);
    }
    // Texts and memos change between the runs of the prepared queries.
    for (Integer change = 0; change < rows / 5; ++change)
      WriteRow(table, static_cast<Integer>(1 + Pick(rows)), false);
  }
}

}  // namespace
}  // namespace like_oracle
